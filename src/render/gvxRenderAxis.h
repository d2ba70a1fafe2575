// The axis projections as a kernel over a raw voxel store, apart from the
// band's bookkeeping: one float per ray from the ray's masked voxels.
#ifndef GVX_RENDER_AXIS_H
#define GVX_RENDER_AXIS_H

#include <algorithm>
#include <cstddef>

#include "gvxProjectKernels.h"
#include "gvxRenderFlags.h"
#include "gvxRenderImage.h"

// The projection a ray makes of its masked voxels: GVX_RENDER_MIN, _MAX,
// _SUM, _SURFACE, _DEPTH, or 0 for the value of the first one. The bits are
// weighed in a different order for rays along z.
inline int gvxProjectionMode(int type, int rayAxis)
{
  static const int alongXY[5] = {GVX_RENDER_DEPTH, GVX_RENDER_SURFACE, GVX_RENDER_MIN,
                                 GVX_RENDER_MAX, GVX_RENDER_SUM};
  static const int alongZ[5] = {GVX_RENDER_MIN, GVX_RENDER_MAX, GVX_RENDER_SUM, GVX_RENDER_SURFACE,
                                GVX_RENDER_DEPTH};
  const int* order = rayAxis == 2 ? alongZ : alongXY;
  for (int i = 0; i < 5; i++)
    if (type & order[i]) return order[i];
  return 0;
}

// A voxel store seen as three axes of n[a] voxels, `stride[a]` elements apart.
template<class V>
struct gvxStoreView {
  const V* data; // null for a missing mask
  size_t n[3];
  size_t stride[3];
};

// Projects every ray of direction `dir` into fimg: the ray of image row r and
// column coordinate c (the coordinate on the column axis, not yet mirrored)
// into fimg[r * n[colAxis] + c], 0 for a ray without a masked voxel. hit[i]
// receives the step of that ray's first masked voxel, or -1. shade(x, y, z)
// is the surface value of a hit voxel.
//
// The store is read in its own order: rays along x one contiguous run each,
// rays along y and z plane by plane across the rows of their pixels. Without
// a mask every ray starts at its first voxel, and the update of a plane is a
// plain loop over a contiguous row. Minima and maxima without a mask take
// gvxAxisExtremes instead, and are not for this function.
template<class T, class Shade>
void gvxProjectAxis(const gvxStoreView<T>& vol, const gvxStoreView<unsigned char>& mask,
                    const gvxAxisView& dir, int mode, Shade shade, float* fimg, int* hit)
{
  const int a = dir.rayAxis;
  const size_t len = vol.n[a], cols = vol.n[dir.colAxis], rows = vol.n[dir.rowAxis];
  std::fill(fimg, fimg + rows * cols, 0.0f);
  std::fill(hit, hit + rows * cols, -1);
  if (len == 0) return;

  const bool neg = dir.negative;
  auto coord = [&](size_t k) { return neg ? len - 1 - k : k; };
  auto start = [&](float v, size_t k, size_t x, size_t y, size_t z) -> float {
    if (mode == GVX_RENDER_DEPTH) return float(len - k);
    if (mode == GVX_RENDER_SURFACE) return shade(int(x), int(y), int(z));
    return v;
  };
  auto update = [mode](float& f, float v) {
    if (mode == GVX_RENDER_MIN) {
      if (v < f) f = v;
    } else if (mode == GVX_RENDER_MAX) {
      if (v > f) f = v;
    } else if (mode == GVX_RENDER_SUM) {
      f += v;
    }
  };
  const bool hitOnly = mode == 0 || mode == GVX_RENDER_SURFACE || mode == GVX_RENDER_DEPTH;

  if (a == 0) {
    for (size_t z = 0; z < rows; z++)
      for (size_t y = 0; y < cols; y++) {
        const T* p = vol.data + y * vol.stride[1] + z * vol.stride[2];
        const unsigned char* m =
            mask.data ? mask.data + y * mask.stride[1] + z * mask.stride[2] : nullptr;
        const size_t i = z * cols + y;
        size_t k = 0;
        if (m)
          while (k < len && !m[coord(k)]) k++;
        if (k == len) continue;
        hit[i] = int(k);
        float& f = fimg[i];
        f = start(float(p[coord(k)]), k, coord(k), y, z);
        if (hitOnly) continue;
        for (k++; k < len; k++) {
          const size_t c = coord(k);
          if (!m || m[c]) update(f, float(p[c]));
        }
      }
    return;
  }

  // Rays along y: one plane per row of a z slice, one pixel row per slice.
  // Rays along z: one plane per slice, all pixel rows at once.
  const size_t nx = vol.n[0];
  const size_t outer = a == 1 ? vol.n[2] : 1, planeRows = a == 1 ? 1 : vol.n[1];
  const size_t marchEnd = !mask.data && hitOnly ? 1 : len;
  for (size_t o = 0; o < outer; o++)
    for (size_t k = 0; k < marchEnd; k++) {
      const size_t c = coord(k);
      const T* plane = vol.data + c * vol.stride[a] + (a == 1 ? o * vol.stride[2] : 0);
      const unsigned char* mplane =
          mask.data ? mask.data + c * mask.stride[a] + (a == 1 ? o * mask.stride[2] : 0) : nullptr;
      for (size_t r = 0; r < planeRows; r++) {
        const T* row = plane + r * vol.stride[1];
        float* f = fimg + (o + r) * nx;
        int* h = hit + (o + r) * nx;
        const size_t y = a == 1 ? c : r, z = a == 1 ? o : c;
        if (!mplane) {
          if (k == 0) {
            for (size_t x = 0; x < nx; x++) {
              h[x] = 0;
              f[x] = start(float(row[x]), 0, x, y, z);
            }
          } else {
            for (size_t x = 0; x < nx; x++) f[x] += float(row[x]);
          }
          continue;
        }
        const unsigned char* mrow = mplane + r * mask.stride[1];
        for (size_t x = 0; x < nx; x++) {
          if (!mrow[x]) continue;
          const float v = float(row[x]);
          if (h[x] < 0) {
            h[x] = int(k);
            f[x] = start(v, k, x, y, z);
          } else if (!hitOnly) {
            update(f[x], v);
          }
        }
      }
    }
}

// The minimum (or with `max` the maximum) image of a store without a mask,
// kept in the element type: every voxel counts, so every ray starts at its
// first voxel, and the conversion to float keeps the order, so that the
// extreme of the converted values is the converted extreme; only a ray's
// first voxel decides about a NaN. e[r * cols + c] for image row r and
// column c, the columns mirrored for the negative directions. Every axis of
// the store holds at least one voxel.
template<class T>
void gvxAxisExtremes(const gvxStoreView<T>& vol, const gvxAxisView& dir, bool max, T* e)
{
  const size_t nx = vol.n[0], ny = vol.n[1], nz = vol.n[2];
  const bool neg = dir.negative;
  // The first plane a ray meets, and the step from one plane to the next.
  auto march = [neg](const T* base, size_t planes, size_t stride, const T** first) {
    *first = neg ? base + (planes - 1) * stride : base;
    return neg ? -ptrdiff_t(stride) : ptrdiff_t(stride);
  };
  const T* first;
  if (dir.rayAxis == 0) {
    gvxRunExtremes(e, vol.data, ny * nz, nx, max, neg);
  } else if (dir.rayAxis == 1) {
    // One z slice after the other: a row of extremes folded over its rows.
    for (size_t z = 0; z < nz; z++) {
      const ptrdiff_t step = march(vol.data + z * vol.stride[2], ny, vol.stride[1], &first);
      gvxFoldRowExtremes(e + z * nx, first, step, ny, nx, max);
    }
  } else {
    const ptrdiff_t step = march(vol.data, nz, vol.stride[2], &first);
    gvxFoldRowExtremes(e, first, step, nz, nx * ny, max);
  }
  if (neg) {
    const size_t cols = vol.n[dir.colAxis], rows = vol.n[dir.rowAxis];
    for (size_t r = 0; r < rows; r++) std::reverse(e + r * cols, e + (r + 1) * cols);
  }
}

#endif
