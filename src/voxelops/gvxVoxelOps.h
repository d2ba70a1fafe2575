// Pieces shared by the voxel operations of bands and grids: the arithmetic
// operation codes as compile-time operations with one dispatch point, the
// exact intermediate type of each operation, the resolution of a crop box,
// the axes a quarter turn exchanges and the library's random generator.
#ifndef GVX_VOXELOPS_H
#define GVX_VOXELOPS_H

#include <cstddef>
#include <type_traits>

#include "gvxTypes.h"

// r = a OP b for the codes GVX_OP_AND to GVX_OP_DIV, in the arithmetic of C.
// An integer zero divisor gives 0; a floating one divides as IEEE does. AND and
// OR on floating operands combine their 32-bit integer values. MIN and MAX pick
// b when a comparison meets a NaN.
template<int OP, class C>
inline C gvxApplyOp(C a, C b)
{
  if constexpr (OP == GVX_OP_AND || OP == GVX_OP_OR) {
    if constexpr (std::is_floating_point<C>::value) {
      const gvxInt32 ia = gvxSaturate<gvxInt32>(a), ib = gvxSaturate<gvxInt32>(b);
      return C(OP == GVX_OP_AND ? (ia & ib) : (ia | ib));
    } else {
      return OP == GVX_OP_AND ? C(a & b) : C(a | b);
    }
  } else if constexpr (OP == GVX_OP_ADD) {
    return a + b;
  } else if constexpr (OP == GVX_OP_SUB) {
    return a - b;
  } else if constexpr (OP == GVX_OP_MUL) {
    return a * b;
  } else if constexpr (OP == GVX_OP_ABSDIFF) {
    return a > b ? C(a - b) : C(b - a);
  } else if constexpr (OP == GVX_OP_MIN) {
    return a < b ? a : b;
  } else if constexpr (OP == GVX_OP_MAX) {
    return a > b ? a : b;
  } else {
    static_assert(OP == GVX_OP_DIV, "not an arithmetic operation code");
    if constexpr (std::is_integral<C>::value)
      return b == C(0) ? C(0) : C(a / b);
    else
      return a / b;
  }
}

// Calls f(std::integral_constant<int, OP>()) for a code from GVX_OP_AND to
// GVX_OP_DIV and returns true; any other code calls nothing and gives false.
// The switch runs once, so each voxel loop inside f is compiled per operation.
template<class F>
inline bool gvxDispatchOp(int op, F&& f)
{
  switch (op) {
#define GVX_OP_CASE(CODE)                          \
  case CODE:                                       \
    f(std::integral_constant<int, CODE>());        \
    return true;
    GVX_OP_CASE(GVX_OP_AND)
    GVX_OP_CASE(GVX_OP_OR)
    GVX_OP_CASE(GVX_OP_ADD)
    GVX_OP_CASE(GVX_OP_SUB)
    GVX_OP_CASE(GVX_OP_MUL)
    GVX_OP_CASE(GVX_OP_ABSDIFF)
    GVX_OP_CASE(GVX_OP_MIN)
    GVX_OP_CASE(GVX_OP_MAX)
    GVX_OP_CASE(GVX_OP_DIV)
#undef GVX_OP_CASE
  default:
    return false;
  }
}

// A type in which OP on two elements of T is exact and cannot overflow: int for
// the 8-bit types and for the 16-bit ones except their products, 64 bits for
// those products and the 32-bit types (unsigned for the unsigned 32-bit type),
// T itself for the floating types. Integer results are then either wrapped to
// T (by a plain conversion, which keeps the low bits) or clamped.
template<class T, int OP>
struct gvxWide {
  typedef typename std::conditional<
      std::is_floating_point<T>::value, T,
      typename std::conditional<
          (sizeof(T) == 1 || (sizeof(T) == 2 && OP != GVX_OP_MUL)), int,
          typename std::conditional<std::is_same<T, gvxUInt32>::value, unsigned long long,
                                    long long>::type>::type>::type type;
};

// Element-wise loops. The voxels run in blocks of a fixed length, which the
// compiler turns into vector code also where it vectorizes only loops of a
// known trip count (-O2); the last n mod 64 voxels go one at a time.
inline constexpr size_t gvxBlock = 64;

// v[i] = f(v[i]) for i < n.
template<class T, class F>
inline void gvxMapInPlace(T* v, size_t n, F f)
{
  size_t i = 0;
  for (; i + gvxBlock <= n; i += gvxBlock) {
    T* __restrict p = v + i;
    for (size_t k = 0; k < gvxBlock; k++) p[k] = f(p[k]);
  }
  for (; i < n; i++) v[i] = f(v[i]);
}

// out[i] = f(out[i], in[i]) for i < n; out and in are different arrays.
template<class O, class I, class F>
inline void gvxMapWith(O* __restrict out, const I* __restrict in, size_t n, F f)
{
  size_t i = 0;
  for (; i + gvxBlock <= n; i += gvxBlock) {
    O* __restrict p = out + i;
    const I* __restrict q = in + i;
    for (size_t k = 0; k < gvxBlock; k++) p[k] = f(p[k], q[k]);
  }
  for (; i < n; i++) out[i] = f(out[i], in[i]);
}

// Resolves one axis of a crop box over an axis of n voxels: the lower bound is
// limited to 0 .. n-1, an upper bound that is negative or at least n-1 reaches
// the last voxel. False when the resolved range holds no voxel.
inline bool gvxCropAxis(int n, int lo, int hi, int& first, int& last)
{
  if (n <= 0) return false;
  first = lo < 0 ? 0 : (lo > n - 1 ? n - 1 : lo);
  last = (hi < 0 || hi >= n - 1) ? n - 1 : hi;
  return first <= last;
}

// The two axes (0 x, 1 y, 2 z) that a quarter turn about each axis exchanges,
// the earlier one first.
inline constexpr int gvxTurnAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};

// The library's own pseudo-random generator: uniform integers 0 .. 32767 from
// one process-wide state that starts the same in every run of the process.
int gvxRand15();

#endif
