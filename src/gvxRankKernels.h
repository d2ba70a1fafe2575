// The median filters' row kernels over order keys, each chosen at run time
// from what the processor offers; every kernel gives the same keys.
#ifndef GVX_RANK_KERNELS_H
#define GVX_RANK_KERNELS_H

#include <cstddef>
#include <cstdint>

// The median of each of the nx voxels of one row into out[0..nx): rows[k] is
// the window row that offset k of the neighbourhood with `values` values (7,
// 19 or 27) reads, its y and z already through the border rule; columns
// outside the row are reflected. Keys compare as plain integers.
void gvxMedianKeyRow(int values, const uint8_t* const* rows, uint8_t* out, ptrdiff_t nx);
void gvxMedianKeyRow(int values, const int16_t* const* rows, int16_t* out, ptrdiff_t nx);
void gvxMedianKeyRow(int values, const int32_t* const* rows, int32_t* out, ptrdiff_t nx);
void gvxMedianKeyRow(int values, const int64_t* const* rows, int64_t* out, ptrdiff_t nx);

#endif
