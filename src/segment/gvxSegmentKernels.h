// What the segmentation kernels share: the sizes of a band as the kernels see
// it, the walk over the 3 x 3 x 3 block around a voxel, cut at the band's
// faces rather than reflected, and the search and erasure of a 26-connected
// component that the flood fill and the regional minima use.
#ifndef GVX_SEGMENT_KERNELS_H
#define GVX_SEGMENT_KERNELS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "gvxTypes.h"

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

// A set of the voxels of a band, one bit each.
class gvxVoxelBits {
public:
  gvxVoxelBits(size_t n, const char* who)
      : words((n + 63) / 64), bits(gvxCheckAlloc(new (std::nothrow) uint64_t[words](), who))
  {
  }
  bool has(size_t i) const { return (bits[i >> 6] >> (i & 63)) & 1; }
  uint64_t word(size_t k) const { return bits[k]; }
  void add(size_t first, size_t last) { change(first, last, true); }
  void remove(size_t first, size_t last) { change(first, last, false); }
  // The first voxel in the set at or after i, wrapping round to 0 past the
  // end; the set must not be empty.
  size_t nextFrom(size_t i) const
  {
    size_t k = i >> 6;
    uint64_t w = k < words ? bits[k] & (~uint64_t(0) << (i & 63)) : 0;
    while (w == 0) {
      k = k + 1 < words ? k + 1 : 0;
      w = bits[k];
    }
    return (k << 6) + size_t(__builtin_ctzll(w));
  }

private:
  void change(size_t first, size_t last, bool on)
  {
    while (first <= last) {
      const size_t k = first >> 6, lo = first & 63, hi = std::min<size_t>(63, lo + (last - first));
      const uint64_t m = (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo);
      bits[k] = on ? bits[k] | m : bits[k] & ~m;
      first += hi - lo + 1;
    }
  }
  size_t words;
  std::unique_ptr<uint64_t[]> bits;
};

// Finds the 26-connected component of the seed (x, y, z), which must lie in
// the band: the seed and every voxel reached from it through non-zero
// 26-neighbours (NaN counts as non-zero). The component is found as runs
// along x: the seed's maximal run of non-zero voxels (the seed alone when it
// is 0), then every maximal run that touches a run found. claim(first, last)
// is called once for each run, with the indices of its ends; claimed(i) tells
// whether the non-zero voxel i belongs to a run claimed already (claim may
// instead zero the run in d). The runs waiting to have their neighbours
// examined are held on a stack of at most count / 64 entries (a quarter of a
// byte per voxel); runs beyond that are parked in a bit set of the band and
// taken up when the stack runs dry, so whatever the component's shape the
// search needs no more than some three eighths of a byte per voxel.
template<class T, class Claimed, class Claim>
void gvxWalkComponent(const T* d, const gvxDims& s, int x, int y, int z, const char* who, Claimed claimed,
                      Claim claim)
{
  struct Run {
    int x0, x1, y, z;
  };
  const size_t n = s.count(), stackBound = std::max<size_t>(4096, n / 64);
  std::vector<Run> stack;
  std::unique_ptr<gvxVoxelBits> parked;
  size_t parkedRuns = 0, cursor = 0;
  const auto found = [&](int x0, int x1, int yy, int zz) {
    const size_t row = s.index(0, yy, zz);
    claim(row + size_t(x0), row + size_t(x1));
    if (stack.size() < stackBound) {
      if (stack.size() == stack.capacity()) stack.reserve(std::min(stackBound, 2 * stack.size() + 64));
      stack.push_back({x0, x1, yy, zz});
      return;
    }
    if (!parked) parked.reset(new gvxVoxelBits(n, who));
    parked->add(row + size_t(x0), row + size_t(x1));
    parkedRuns++;
  };
  // Two runs parked in one row lie apart: a zero voxel ends each.
  const auto unpark = [&]() {
    const size_t i = parked->nextFrom(cursor), row = i / size_t(s.nx);
    const int x0 = int(i - row * size_t(s.nx));
    int x1 = x0;
    while (x1 + 1 < s.nx && parked->has(i + size_t(x1 + 1 - x0))) x1++;
    parked->remove(i, i + size_t(x1 - x0));
    parkedRuns--;
    cursor = i + size_t(x1 - x0) + 1;
    return Run{x0, x1, int(row % size_t(s.ny)), int(row / size_t(s.ny))};
  };
  const size_t seedRow = s.index(0, y, z);
  if (d[seedRow + size_t(x)] == T(0)) {
    claim(seedRow + size_t(x), seedRow + size_t(x));
    stack.push_back({x, x, y, z});
  } else {
    int x0 = x, x1 = x;
    while (x0 > 0 && d[seedRow + size_t(x0 - 1)] != T(0)) x0--;
    while (x1 + 1 < s.nx && d[seedRow + size_t(x1 + 1)] != T(0)) x1++;
    found(x0, x1, y, z);
  }
  while (!stack.empty() || parkedRuns > 0) {
    Run r;
    if (!stack.empty()) {
      r = stack.back();
      stack.pop_back();
    } else {
      r = unpark();
    }
    // The rows of the 3 x 3 block of rows around the run's, its own
    // included (a zero seed's neighbours along x are not part of its run),
    // from one voxel before the run to one after it.
    const int a = std::max(r.x0 - 1, 0), b = std::min(r.x1 + 1, s.nx - 1);
    for (int zz = std::max(r.z - 1, 0); zz <= std::min(r.z + 1, s.nz - 1); zz++)
      for (int yy = std::max(r.y - 1, 0); yy <= std::min(r.y + 1, s.ny - 1); yy++) {
        const size_t rowStart = s.index(0, yy, zz);
        const T* row = d + rowStart;
        for (int xx = a; xx <= b; xx++) {
          if (row[xx] == T(0)) continue;
          if (claimed(rowStart + size_t(xx))) {
            while (xx < b && row[xx + 1] != T(0)) xx++;
            continue;
          }
          int x0 = xx;
          while (x0 > 0 && row[x0 - 1] != T(0)) x0--;
          while (xx + 1 < s.nx && row[xx + 1] != T(0)) xx++;
          found(x0, xx, yy, zz);
        }
      }
  }
}

// Zeroes the component of the seed (x, y, z) in d. Zeroing a run marks it as
// found, so the search needs no set of its own while its stack holds out.
template<class T>
void gvxEraseComponent(T* d, const gvxDims& s, int x, int y, int z, const char* who)
{
  gvxWalkComponent(
      d, s, x, y, z, who, [](size_t) { return false; },
      [d](size_t first, size_t last) { std::fill(d + first, d + last + 1, T(0)); });
}

#endif
