// Whole-store conversion kernels. Each pair of element types gets its own loop
// with the arithmetic that gives the mapping's exact result: integer shifts in
// 64-bit integers, small integers to floating types by direct conversion, and
// the values of 8- and 16-bit sources through a table of every value; only
// what remains goes value by value through doubles. This unit is compiled with
// loop vectorisation.

#include "gvxConvert.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "gvxTypes.h"
#include "voxelops/gvxWindowKernels.h"

namespace {

template<class S, class D>
void convertPair(const void* vin, void* vout, size_t n, const gvxConvertMapping& m)
{
  const S* __restrict in = static_cast<const S*>(vin);
  D* __restrict out = static_cast<D*>(vout);
  constexpr bool smallS = std::is_integral<S>::value && sizeof(S) <= 2;
  if (!m.rescale) {
    if constexpr (std::is_integral<S>::value && std::is_integral<D>::value) {
      typedef std::numeric_limits<S> LS;
      typedef std::numeric_limits<D> LD;
      if (m.shift == 0 && double(LD::lowest()) <= double(LS::lowest()) && double(LD::max()) >= double(LS::max())) {
        for (size_t i = 0; i < n; i++) out[i] = D(in[i]);
        return;
      }
      // Integers and an integer shift: exact in 32 bits for 8- and 16-bit
      // types (a shift below 2^17), else in 64, then clamped as the saturating
      // store would.
      typedef typename std::conditional<sizeof(S) <= 2 && sizeof(D) <= 2, int32_t, int64_t>::type W;
      const W shift = W(m.shift), lo = W(LD::lowest()), hi = W(LD::max());
      for (size_t i = 0; i < n; i++) {
        const W v = W(in[i]) + shift;
        out[i] = D(v < lo ? lo : (v > hi ? hi : v));
      }
      return;
    } else if constexpr (smallS && std::is_floating_point<D>::value) {
      // Every 8- or 16-bit value plus a shift below 2^17 is exact in float.
      const D shift = D(m.shift);
      for (size_t i = 0; i < n; i++) out[i] = D(in[i]) + shift;
      return;
    }
  } else if constexpr (smallS) {
    typedef typename std::make_unsigned<S>::type U;
    const size_t values = size_t(1) << (8 * sizeof(S));
    if (n > values) {
      std::vector<D> table(values);
      for (size_t u = 0; u < values; u++) table[u] = gvxSaturate<D>(m(double(float(S(U(u))))));
      if constexpr (sizeof(S) == 2 && std::is_integral<D>::value && sizeof(D) <= 2) {
        if (!m.flat) {
          // The rescale as a window the vector kernels can compute: the data's
          // range [xmin, xmin + width] onto [lo, hi].
          const gvxAffine16 f =
              gvxLinearWindow16(std::is_signed<S>::value, m.xmin, m.span, m.width, m.lo, m.hi);
          gvxApplyWindow16(reinterpret_cast<const uint16_t*>(in), out, int(sizeof(D)), n, f, table.data());
          return;
        }
      }
      const D* __restrict t = table.data();
      for (size_t i = 0; i < n; i++) out[i] = t[U(in[i])];
      return;
    }
  }
  for (size_t i = 0; i < n; i++)
    out[i] = gvxSaturate<D>(m(m.rescale ? double(float(in[i])) : double(in[i])));
}

typedef void (*PairKernel)(const void*, void*, size_t, const gvxConvertMapping&);

template<class S>
struct FromTable {
  static const PairKernel* row()
  {
#define GVX_PAIR(D) convertPair<S, D>,
    static const PairKernel table[] = {GVX_FOR_EACH_ELEMENT_TYPE(GVX_PAIR)};
#undef GVX_PAIR
    return table;
  }
};

const PairKernel* const kFrom[] = {
#define GVX_ROW(S) FromTable<S>::row(),
    GVX_FOR_EACH_ELEMENT_TYPE(GVX_ROW)
#undef GVX_ROW
};

}  // namespace

void gvxConvertStore(int from, const void* in, int to, void* out, size_t n, const gvxConvertMapping& m)
{
  kFrom[from][to](in, out, n, m);
}

template<class T>
int gvxElementIndex()
{
  int i = 0, found = -1;
#define GVX_INDEX(U) \
  if (std::is_same<T, U>::value) found = i; \
  i++;
  GVX_FOR_EACH_ELEMENT_TYPE(GVX_INDEX)
#undef GVX_INDEX
  return found;
}

#define GVX_INSTANTIATE(T) template int gvxElementIndex<T>();
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
