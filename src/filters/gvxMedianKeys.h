// The median filters' row kernels over order keys, each chosen at run time
// from what the processor offers; every kernel gives the same keys.
#ifndef GVX_MEDIAN_KEYS_H
#define GVX_MEDIAN_KEYS_H

#include <cstddef>
#include <cstdint>

// The median of each of the nx voxels of one row into out[0..nx): rows[k] is
// the window row that offset k of the neighbourhood with `values` values (7,
// 19 or 27) reads, its y and z already through the border rule; columns
// outside the row are reflected. Keys compare as plain integers. scratch holds
// gvxMedianKeyScratch(nx) keys.
void gvxMedianKeyRow(int values, const uint8_t* const* rows, uint8_t* out, ptrdiff_t nx, uint8_t* scratch);
void gvxMedianKeyRow(int values, const int16_t* const* rows, int16_t* out, ptrdiff_t nx, int16_t* scratch);
void gvxMedianKeyRow(int values, const int32_t* const* rows, int32_t* out, ptrdiff_t nx, int32_t* scratch);
void gvxMedianKeyRow(int values, const int64_t* const* rows, int64_t* out, ptrdiff_t nx, int64_t* scratch);

// The 26-neighbourhood's median sorts each column of nine values once for the
// three voxels that read it: nine rows of nx + 2 sorted keys.
inline size_t gvxMedianKeyScratch(ptrdiff_t nx)
{
  return 9 * (size_t(nx) + 2);
}

#endif
