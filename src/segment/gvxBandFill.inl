// Flood fill of a band: the 26-connected component of non-zero voxels that a
// seed reaches, kept alone or erased.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "gvxBand.h"
#include "gvxSegmentKernels.h"

template<class T, class RASTER>
void gvxBand<T, RASTER>::ffill(gvxVector3D<int>& seed, bool keep)
{
  const gvxDims s = {nx, ny, nz};
  if (!s.inside(seed.x, seed.y, seed.z)) return;
  T* const d = raster->data;
  if (!keep) {
    gvxEraseComponent<T>(d, s, seed.x, seed.y, seed.z, nullptr);
    return;
  }
  std::vector<std::pair<size_t, T>> kept;
  gvxEraseComponent(d, s, seed.x, seed.y, seed.z, &kept);
  std::fill(d, d + s.count(), T(0));
  for (const auto& k : kept) d[k.first] = k.second;
}
