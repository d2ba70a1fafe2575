// What the segmentation kernels share: the sizes of a band as the kernels see
// it, the walk over the 3 x 3 x 3 block around a voxel, cut at the band's
// faces rather than reflected, and the erasure of a 26-connected component
// that the flood fill and the regional minima use.
#ifndef GVX_SEGMENT_KERNELS_H
#define GVX_SEGMENT_KERNELS_H

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// Sizes of a voxel store laid out x fastest, then y, then z.
struct gvxDims {
  int nx, ny, nz;
  size_t count() const
  {
    return (nx > 0 && ny > 0 && nz > 0) ? size_t(nx) * size_t(ny) * size_t(nz) : 0;
  }
  size_t index(int x, int y, int z) const
  {
    return size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(z));
  }
  bool inside(int x, int y, int z) const
  {
    return x >= 0 && x < nx && y >= 0 && y < ny && z >= 0 && z < nz;
  }
};

// Calls f(index, x, y, z) for every voxel of the block x-1..x+1, y-1..y+1,
// z-1..z+1 that lies inside the band, the centre included, z' outermost and x'
// innermost, all ascending. Stops at the first call that returns true and
// returns true then; false when the block was read to its end.
template<class F>
inline bool gvxForBlock(const gvxDims& d, int x, int y, int z, F f)
{
  const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, d.nx - 1);
  const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, d.ny - 1);
  const int z0 = std::max(z - 1, 0), z1 = std::min(z + 1, d.nz - 1);
  for (int zz = z0; zz <= z1; zz++)
    for (int yy = y0; yy <= y1; yy++) {
      size_t i = d.index(x0, yy, zz);
      for (int xx = x0; xx <= x1; xx++, i++)
        if (f(i, xx, yy, zz)) return true;
    }
  return false;
}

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

#endif
