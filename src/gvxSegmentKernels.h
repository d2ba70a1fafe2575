// What the segmentation kernels share: the sizes of a band as the kernels see
// it and the walk over the 3 x 3 x 3 block around a voxel, cut at the band's
// faces rather than reflected.
#ifndef GVX_SEGMENT_KERNELS_H
#define GVX_SEGMENT_KERNELS_H

#include <algorithm>
#include <cstddef>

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

#endif
