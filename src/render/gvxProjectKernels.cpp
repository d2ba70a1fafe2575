// The extremes of the axis projections, written once over a vector width and
// built for each width the dispatch may choose: 64 bytes (AVX-512), 32 bytes
// (AVX2) and 16 bytes (the SSE2 baseline of x86-64, or plain code elsewhere).
// The vectors apply the scalar rule lane by lane, so that every element meets
// its values in the scalar order; where lanes are merged (the runs), only the
// sign of a zero can depend on the order, and it is taken from the run itself.

#include "gvxProjectKernels.h"

#include <cstring>
#include <type_traits>

#include "gvxTypes.h"

#if defined(__x86_64__) || defined(__i386__)
#define GVX_X86_KERNELS 1
#endif

// The highest kernel family the dispatch may choose: 2 AVX-512, 1 AVX2, 0 the
// baseline. The tests build this unit again with lower caps, so that every
// family is checked on a processor that offers them all.
#ifndef GVX_PROJECT_KERNEL_CAP
#define GVX_PROJECT_KERNEL_CAP 2
#endif

// The helpers take on the instruction set of the kernel they are inlined into.
#define GVX_KERNEL_INLINE inline __attribute__((always_inline))

namespace {

// The running extreme's rule, e taking v, for a scalar or lane by lane for a
// vector (by reference, so that no vector crosses a call's conventions).
template<bool Max, class V>
GVX_KERNEL_INLINE void keep(V& e, const V& v)
{
  e = Max ? (v > e ? v : e) : (v < e ? v : e);
}

// The extreme of the B bytes of lanes in `lanes`, halving the vector each step.
template<size_t B, bool Max, class T>
GVX_KERNEL_INLINE T mergeLanes(const T* lanes)
{
  if constexpr (B == sizeof(T)) {
    return lanes[0];
  } else if constexpr (B == 2 * sizeof(T)) {
    T e = lanes[0];
    keep<Max>(e, lanes[1]);
    return e;
  } else {
    typedef T H __attribute__((vector_size(B / 2)));
    H low, high;
    std::memcpy(&low, lanes, B / 2);
    std::memcpy(&high, lanes + B / 2 / sizeof(T), B / 2);
    keep<Max>(low, high);
    T half[B / 2 / sizeof(T)];
    std::memcpy(half, &low, B / 2);
    return mergeLanes<B / 2, Max>(half);
  }
}

// acc = the rule applied to K rows in their order, element by element. For
// the floating types the rule chains the K values of one element, so U
// vectors are taken a step, U chains that the processor can overlap; the
// integer extremes the compiler may regroup itself.
template<size_t B, bool Max, size_t K, class T>
GVX_KERNEL_INLINE void foldPass(T* acc, const T* const* row, size_t n)
{
  typedef T V __attribute__((vector_size(B)));
  constexpr size_t L = B / sizeof(T), U = std::is_floating_point<T>::value ? 4 : 1;
  size_t i = 0;
  for (; i + U * L <= n; i += U * L) {
    V e[U];
    std::memcpy(e, acc + i, U * B);
    for (size_t k = 0; k < K; k++)
      for (size_t u = 0; u < U; u++) {
        V v;
        std::memcpy(&v, row[k] + i + u * L, B);
        keep<Max>(e[u], v);
      }
    std::memcpy(acc + i, e, U * B);
  }
  for (; i + L <= n; i += L) {
    V e;
    std::memcpy(&e, acc + i, B);
    for (size_t k = 0; k < K; k++) {
      V v;
      std::memcpy(&v, row[k] + i, B);
      keep<Max>(e, v);
    }
    std::memcpy(acc + i, &e, B);
  }
  for (; i < n; i++) {
    T e = acc[i];
    for (size_t k = 0; k < K; k++) keep<Max>(e, row[k][i]);
    acc[i] = e;
  }
}

// The kernels, each a template over the vector width and the extreme.
struct FoldRows {
  template<size_t B, bool Max, class T>
  static GVX_KERNEL_INLINE void run(T* acc, const T* first, ptrdiff_t step, size_t rows, size_t n);
};

struct Runs {
  template<size_t B, bool Max, class T>
  static GVX_KERNEL_INLINE void run(T* out, const T* first, size_t count, size_t len, bool down);
};

template<size_t B, bool Max, class T>
GVX_KERNEL_INLINE void FoldRows::run(T* acc, const T* first, ptrdiff_t step, size_t rows, size_t n)
{
  std::memcpy(acc, first, n * sizeof(T));
  // Eight rows a pass, so that the accumulator is read and written once for
  // eight rows of voxels.
  constexpr size_t K = 8;
  size_t r = 1;
  for (; r + K <= rows; r += K) {
    const T* several[K];
    for (size_t k = 0; k < K; k++) several[k] = first + ptrdiff_t(r + k) * step;
    foldPass<B, Max, K>(acc, several, n);
  }
  for (; r < rows; r++) {
    const T* const one[1] = {first + ptrdiff_t(r) * step};
    foldPass<B, Max, 1>(acc, one, n);
  }
}

// The extreme of one run, met from p[len - 1] down or from p[0] up.
template<size_t B, bool Max, class T>
GVX_KERNEL_INLINE T runExtreme(const T* p, size_t len, bool down)
{
  const T first = down ? p[len - 1] : p[0];
  if (first != first) return first; // a NaN first value is never replaced
  typedef T V __attribute__((vector_size(B)));
  constexpr size_t L = B / sizeof(T);
  // Every lane starts at the first value, so no lane ever holds a NaN.
  T start[L];
  for (size_t j = 0; j < L; j++) start[j] = first;
  V lanes;
  std::memcpy(&lanes, start, B);
  size_t i = 0;
  for (; i + L <= len; i += L) {
    V v;
    std::memcpy(&v, p + i, B);
    keep<Max>(lanes, v);
  }
  T merged[L];
  std::memcpy(merged, &lanes, B);
  T e = mergeLanes<B, Max>(merged);
  for (; i < len; i++) keep<Max>(e, p[i]);
  if constexpr (std::is_floating_point<T>::value) {
    // Equal values differ only as -0 and +0, and the zero that stays is the
    // first one of the run: the extreme is 0, so every earlier value lay on
    // the losing side of it, and no later zero replaces it.
    if (e == T(0)) {
      for (size_t k = 0; k < len; k++) {
        const T v = p[down ? len - 1 - k : k];
        if (v == T(0)) return v;
      }
    }
  }
  return e;
}

template<size_t B, bool Max, class T>
GVX_KERNEL_INLINE void Runs::run(T* out, const T* first, size_t count, size_t len, bool down)
{
  for (size_t i = 0; i < count; i++) out[i] = runExtreme<B, Max>(first + i * len, len, down);
}

#ifdef GVX_X86_KERNELS

bool hasAvx512()
{
  return GVX_PROJECT_KERNEL_CAP >= 2 && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

bool hasAvx2()
{
  return GVX_PROJECT_KERNEL_CAP >= 1 && __builtin_cpu_supports("avx2");
}

template<class K, bool Max, class... A>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void onAvx512(A... a)
{
  K::template run<64, Max>(a...);
}

template<class K, bool Max, class... A>
__attribute__((target("avx2"))) void onAvx2(A... a)
{
  K::template run<32, Max>(a...);
}

#endif

// Kernel K on the widest vectors the processor offers.
template<class K, bool Max, class... A>
void widest(A... a)
{
#ifdef GVX_X86_KERNELS
  if (hasAvx512()) return onAvx512<K, Max>(a...);
  if (hasAvx2()) return onAvx2<K, Max>(a...);
#endif
  K::template run<16, Max>(a...);
}

template<class K, class... A>
void widestFor(bool max, A... a)
{
  if (max)
    widest<K, true>(a...);
  else
    widest<K, false>(a...);
}

} // namespace

template<class T>
void gvxFoldRowExtremes(T* acc, const T* first, ptrdiff_t step, size_t rows, size_t n, bool max)
{
  widestFor<FoldRows>(max, acc, first, step, rows, n);
}

template<class T>
void gvxRunExtremes(T* out, const T* first, size_t runs, size_t len, bool max, bool down)
{
  widestFor<Runs>(max, out, first, runs, len, down);
}

#define GVX_INSTANTIATE(T)                                                                   \
  template void gvxFoldRowExtremes<T>(T*, const T*, ptrdiff_t, size_t, size_t, bool); \
  template void gvxRunExtremes<T>(T*, const T*, size_t, size_t, bool, bool);
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
