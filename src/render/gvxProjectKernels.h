// The extremes of the axis projections over a raw voxel store, in the
// element type, with the widest vectors the processor offers (chosen per
// call; nothing is kept between calls).
//
// The running extreme e of a ray takes a new value v as v > e ? v : e for the
// maximum and v < e ? v : e for the minimum, and starts at the ray's first
// value. For the floating types that rule decides more than the value: a NaN
// first value stays, later NaNs are passed over, and of two equal values
// (-0 and +0) the one met first stays. The kernels keep all of it.
#ifndef GVX_PROJECT_KERNELS_H
#define GVX_PROJECT_KERNELS_H

#include <cstddef>

// acc[i], i < n, becomes the extreme of element i of `rows` >= 1 rows met in
// order, row r starting at first + r * step.
template<class T>
void gvxFoldRowExtremes(T* acc, const T* first, ptrdiff_t step, size_t rows, size_t n, bool max);

// out[i], i < runs, becomes the extreme of the i-th of `runs` contiguous runs
// of len >= 1 elements (run i at first + i * len), met from its last element
// down when `down`, from its first up otherwise.
template<class T>
void gvxRunExtremes(T* out, const T* first, size_t runs, size_t len, bool max, bool down);

#endif
