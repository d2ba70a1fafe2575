// Dense voxel store of one element type: voxel (x, y, z) is element
// x + nx*(y + ny*z), so x varies fastest and each z slice is one block.
#ifndef GVX_RAWRASTER_H
#define GVX_RAWRASTER_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <stdint.h>
#include <sys/mman.h>

#include "gvx.h"
#include "gvxTypes.h"

// Reflects a coordinate once about the edge voxel without repeating it:
// -1 reads 1, n reads n - 2. What one reflection leaves outside the axis (an
// axis of one voxel, or |c| > 2n - 2) is clamped into 0..n-1, so that
// no coordinate reads outside the store. n must be at least 1.
inline int gvxReflect(long long c, int n)
{
  long long a = c < 0 ? -c : c;
  if (a >= n) a = 2LL * n - a - 2;
  if (a < 0) a = 0;
  return static_cast<int>(a);
}

// Asks the kernel for huge pages over the 2 MiB-aligned interior of a large
// store: a freshly allocated volume is otherwise filled mostly in page faults.
inline void gvxAdviseHugePages(void* p, size_t bytes)
{
#ifdef MADV_HUGEPAGE
  const uintptr_t huge = uintptr_t(2) << 20;
  const uintptr_t begin = (uintptr_t(p) + huge - 1) & ~(huge - 1);
  const uintptr_t end = (uintptr_t(p) + bytes) & ~(huge - 1);
  if (end > begin)
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

template<class T, class RASTER> class gvxBand;

template<class T>
class gvxRawRaster {
public:
  explicit gvxRawRaster(gvxHeader& hdr) : gvxRawRaster(hdr.nx, hdr.ny, hdr.nz) {}
  gvxRawRaster(int _nx, int _ny, int _nz) : nx(_nx), ny(_ny), nz(_nz), nxy(0), data(nullptr)
  {
    create();
    nxy = size_t(nx) * size_t(ny);
  }
  gvxRawRaster(const gvxRawRaster& r) : data(nullptr) { copy(r); }
  gvxRawRaster& operator=(const gvxRawRaster&) = delete;
  ~gvxRawRaster() { destroy(); }

  int getNX() const { return nx; }
  int getNY() const { return ny; }
  int getNZ() const { return nz; }

  T get(int x, int y, int z) const { return data[getShift(x, y, z)]; }
  void set(int x, int y, int z, T val) { data[getShift(x, y, z)] = val; }
  T getWrap(int x, int y, int z) const
  {
    return get(gvxReflect(x, nx), gvxReflect(y, ny), gvxReflect(z, nz));
  }
  T get(const T* p) const { return *p; }
  void set(T* p, T val) { *p = val; }
  void set(T val)
  {
    const size_t n = size();
    std::fill(data, data + n, val);
  }

  T* rowStartPtr(int y, int z) const { return data + getShift(0, y, z); }
  T* rowEndPtr(int y, int z) const { return data + getShift(0, y, z) + nx; }
  int rowStartX(int, int) const { return 0; }
  int rowCountX(int, int) const { return nx; }

  void getRow(T* buf, int y, int z) const { std::memcpy(buf, rowStartPtr(y, z), rowBytes()); }
  void setRow(const T* buf, int y, int z) { std::memcpy(rowStartPtr(y, z), buf, rowBytes()); }
  void getSlice(T* slice, int z) const
  {
    z = gvxReflect(z, nz);
    for (int y = 0; y < ny; y++) getRow(slice + size_t(y) * nx, y, z);
  }
  void setSlice(const T* slice, int z)
  {
    for (int y = 0; y < ny; y++) setRow(slice + size_t(y) * nx, y, z);
  }

private:
  template<class, class> friend class gvxBand;

  // Element count; 0 when a size is not positive.
  size_t size() const
  {
    if (nx <= 0 || ny <= 0 || nz <= 0) return 0;
    return size_t(nx) * size_t(ny) * size_t(nz);
  }
  size_t getShift(int x, int y, int z) const
  {
    return size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(z));
  }
  size_t rowBytes() const { return nx > 0 ? size_t(nx) * sizeof(T) : 0; }

  void create()
  {
    // Sizes come from file headers: the byte count must not wrap around.
    size_t n = 1;
    bool ok = nx >= 0 && ny >= 0 && nz >= 0 &&
              !__builtin_mul_overflow(size_t(nx), size_t(ny), &n) &&
              !__builtin_mul_overflow(n, size_t(nz), &n) &&
              n <= std::numeric_limits<size_t>::max() / sizeof(T);
    data = gvxCheckAlloc(ok ? new (std::nothrow) T[n] : nullptr, "gvxRawRaster::create");
    gvxAdviseHugePages(data, n * sizeof(T));
  }
  void copy(const gvxRawRaster& r)
  {
    nx = r.nx;
    ny = r.ny;
    nz = r.nz;
    nxy = r.nxy;
    create();
    if (size()) std::memcpy(data, r.data, size() * sizeof(T));
  }
  void destroy()
  {
    delete[] data;
    data = nullptr;
  }

  int nx;
  int ny;
  int nz;
  size_t nxy; // voxels in one z slice, nx * ny
  T* data;
};

#endif
