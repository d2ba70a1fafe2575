// Type ranges and voxel arithmetic of a band.

#include "gvxVoxelOps.h"

// A code whose range does not fit T (asked of a narrower element type) is
// clamped to T's limits.
template<class T, class RASTER>
T gvxBand<T, RASTER>::getTypeMax(int t) const
{
  return gvxSaturate<T>(gvxTypeRangeOf(t < 0 ? int(dtype) : t).hi);
}

// Always the band's own type: every caller asks for that one.
template<class T, class RASTER>
T gvxBand<T, RASTER>::getTypeMin(int) const
{
  return gvxSaturate<T>(gvxTypeRangeOf(dtype).lo);
}

// Each result is computed exactly (see gvxWide), the 32-bit integer types then
// wrap as 32-bit arithmetic of their own signedness does, and the result is
// limited to the range of the band's own type code.
template<class T, class RASTER>
void gvxBand<T, RASTER>::arith(T p, int op)
{
  if ((op == GVX_OP_AND || op == GVX_OP_OR) && dtype == gvxFloatType) {
    std::fputs("gvxBand<T, RASTER>::bitop - AND and OR operations not allowed with float data\n",
               stderr);
    std::exit(1);
  }
  if (op == GVX_OP_DIV && p == T(0)) {
    set(T(0));
    return;
  }
  const T tmin = getTypeMin(-1), tmax = getTypeMax(-1);
  T* const v = raster->data;
  const size_t n = voxelCount();
  gvxDispatchOp(op, [&](auto code) {
    constexpr int OP = decltype(code)::value;
    typedef typename gvxWide<T, OP>::type W;
    const W lo = W(tmin), hi = W(tmax), b = W(p);
    gvxMapInPlace(v, n, [lo, hi, b](T x) {
      W r = gvxApplyOp<OP>(W(x), b);
      if constexpr (std::is_integral<T>::value && sizeof(T) == 4) r = W(T(r));
      if (r > hi) r = hi;
      if (r < lo) r = lo;
      return T(r);
    });
  });
}

// The results are exact before the store, which keeps their low bits: integer
// results wrap modulo 2 to the power of T's width, as T's own arithmetic would.
template<class T, class RASTER>
void gvxBand<T, RASTER>::arith(gvxBand* s2, int op)
{
  GVX_ASSERT(s2->nx == nx && s2->ny == ny && s2->nz == nz);
  T* const a = raster->data;
  const T* const b = s2->raster->data;
  const size_t n = voxelCount();
  gvxDispatchOp(op, [&](auto code) {
    constexpr int OP = decltype(code)::value;
    typedef typename gvxWide<T, OP>::type W;
    if (b == a)
      gvxMapInPlace(a, n, [](T x) { return T(gvxApplyOp<OP>(W(x), W(x))); });
    else
      gvxMapWith(a, b, n, [](T x, T y) { return T(gvxApplyOp<OP>(W(x), W(y))); });
  });
}
