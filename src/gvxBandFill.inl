// Flood fill of a band: the 26-connected component of non-zero voxels that a
// seed reaches, kept alone or erased.

#include <cstddef>
#include <utility>
#include <vector>

#include "gvxBand.h"
#include "gvxSegmentKernels.h"

// Erases the component of the seed (x, y, z) in d: the seed and every voxel
// reached from it through non-zero 26-neighbours become 0. A voxel is cleared
// when it is first reached, which also marks it as seen, so the search needs
// no visited set and each voxel enters the stack at most once. With `kept`
// given, each cleared voxel's index and value are appended to it. A seed
// outside the band changes nothing.
template<class T>
void gvxEraseComponent(T* d, const gvxDims& s, int x, int y, int z,
                       std::vector<std::pair<size_t, T>>* kept)
{
  if (!s.inside(x, y, z)) return;
  struct Pos {
    int x, y, z;
  };
  std::vector<Pos> stack;
  const size_t seed = s.index(x, y, z);
  if (kept) kept->emplace_back(seed, d[seed]);
  d[seed] = T(0);
  stack.push_back({x, y, z});
  while (!stack.empty()) {
    const Pos p = stack.back();
    stack.pop_back();
    gvxForBlock(s, p.x, p.y, p.z, [&](size_t i, int xx, int yy, int zz) {
      if (d[i] != T(0)) { // NaN too
        if (kept) kept->emplace_back(i, d[i]);
        d[i] = T(0);
        stack.push_back({xx, yy, zz});
      }
      return false;
    });
  }
}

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
