// Flood fill of a band: the 26-connected component of non-zero voxels that a
// seed reaches, kept alone or erased.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gvxBand.h"
#include "gvxSegmentKernels.h"

// Keeps the component of the seed (x, y, z), which must lie in the band, and
// zeroes every other voxel of d. The component is marked one bit per voxel
// while d is left as it is, and then the voxels outside it are cleared a word
// of bits at a time.
template<class T>
void gvxKeepComponent(T* d, const gvxDims& s, int x, int y, int z, const char* who)
{
  const size_t n = s.count();
  gvxVoxelBits in(n, who);
  gvxWalkComponent(
      d, s, x, y, z, who, [&in](size_t i) { return in.has(i); },
      [&in](size_t first, size_t last) { in.add(first, last); });
  for (size_t k = 0, lo = 0; lo < n; k++, lo += 64) {
    const uint64_t w = in.word(k);
    if (w == ~uint64_t(0)) continue;
    const size_t hi = std::min(n, lo + 64);
    if (w == 0) {
      std::fill(d + lo, d + hi, T(0));
      continue;
    }
    for (size_t i = lo; i < hi; i++)
      if (!((w >> (i - lo)) & 1)) d[i] = T(0);
  }
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::ffill(gvxVector3D<int>& seed, bool keep)
{
  const gvxDims s = {nx, ny, nz};
  if (!s.inside(seed.x, seed.y, seed.z)) return;
  const char* const who = "gvxBand<T, RASTER>::ffill";
  if (keep)
    gvxKeepComponent(raster->data, s, seed.x, seed.y, seed.z, who);
  else
    gvxEraseComponent(raster->data, s, seed.x, seed.y, seed.z, who);
}
