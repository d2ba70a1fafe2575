// Type ranges and voxel arithmetic of a band.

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

template<class T, class RASTER>
bool gvxBand<T, RASTER>::arithCalc(CalcT a, CalcT b, int op, CalcT& r)
{
  switch (op) {
  case GVX_OP_AND:
  case GVX_OP_OR:
    if constexpr (std::is_floating_point<T>::value) {
      // Floating operands take part with their 32-bit integer value.
      const gvxInt32 ia = gvxSaturate<gvxInt32>(a), ib = gvxSaturate<gvxInt32>(b);
      r = CalcT(op == GVX_OP_AND ? (ia & ib) : (ia | ib));
    } else {
      r = op == GVX_OP_AND ? (a & b) : (a | b);
    }
    return true;
  case GVX_OP_ADD:
    r = a + b;
    return true;
  case GVX_OP_SUB:
    r = a - b;
    return true;
  case GVX_OP_MUL:
    r = a * b;
    return true;
  case GVX_OP_ABSDIFF:
    r = a > b ? a - b : b - a;
    return true;
  case GVX_OP_MIN:
    r = a < b ? a : b;
    return true;
  case GVX_OP_MAX:
    r = a > b ? a : b;
    return true;
  case GVX_OP_DIV:
    if (std::is_integral<T>::value && b == CalcT(0))
      r = CalcT(0);
    else
      r = a / b;
    return true;
  default:
    return false;
  }
}

// Each result is limited to the range of the band's own type code. The signed
// 32-bit type wraps like 32-bit arithmetic before that (its range is T's).
template<class T, class RASTER>
void gvxBand<T, RASTER>::arith(T p, int op)
{
  if ((op == GVX_OP_AND || op == GVX_OP_OR) && dtype == gvxFloatType) {
    std::fputs("gvxBand<T, RASTER>::bitop - AND and OR operations not allowed with float data\n",
               stderr);
    std::exit(1);
  }
  if (op < GVX_OP_AND || op > GVX_OP_DIV) return;
  if (op == GVX_OP_DIV && p == T(0)) {
    set(T(0));
    return;
  }
  const CalcT lo = CalcT(getTypeMin(-1)), hi = CalcT(getTypeMax(-1)), b = CalcT(p);
  forEachVoxel([&](T& v) {
    CalcT r;
    arithCalc(CalcT(v), b, op, r);
    if constexpr (std::is_same<T, gvxInt32>::value) r = CalcT(gvxInt32(gvxUInt32(r)));
    if (r > hi) r = hi;
    if (r < lo) r = lo;
    v = T(r);
  });
}
