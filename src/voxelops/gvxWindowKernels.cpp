// Window kernels: a byte table applied with byte permutes, and the 16-bit
// window computed in vector registers once it is known to reproduce the
// table. Every kernel has a plain form for processors without the vector
// instructions; the choice is made per call, so nothing is kept between calls.

#include "gvxWindowKernels.h"

#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GVX_X86_KERNELS 1
#endif

namespace {

void byteTablePlain(unsigned char* __restrict p, size_t n, const unsigned char* __restrict t)
{
  for (size_t i = 0; i < n; i++) p[i] = t[p[i]];
}

#ifdef GVX_X86_KERNELS

// GCC 12 warns that the AVX-512 headers' own "undefined" source registers are
// used uninitialised when their conversions are inlined; they are not read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The highest kernel family the dispatch may choose: 2 AVX-512, 1 AVX2, 0 the
// plain loops. The tests build this unit again with lower caps, so that every
// family is checked on a processor that offers them all.
#ifndef GVX_WINDOW_KERNEL_CAP
#define GVX_WINDOW_KERNEL_CAP 2
#endif

bool hasAvx512Vbmi()
{
  return GVX_WINDOW_KERNEL_CAP >= 2 && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
}

bool hasAvx512()
{
  return GVX_WINDOW_KERNEL_CAP >= 2 && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl");
}

bool hasAvx2()
{
  return GVX_WINDOW_KERNEL_CAP >= 1 && __builtin_cpu_supports("avx2");
}

// Two 128-entry permutes cover the table; the top bit of each byte picks one.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
byteTableVbmi(unsigned char* p, size_t n, const unsigned char* t)
{
  const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
  const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(p + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_storeu_si512(p + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
  }
  byteTablePlain(p + i, n - i, t);
}

// Sixteen 16-entry shuffles, one per high nibble, each kept where the byte's
// high nibble selects it.
__attribute__((target("avx2"))) void byteTableAvx2(unsigned char* p, size_t n,
                                                   const unsigned char* t)
{
  __m256i sub[16];
  for (int k = 0; k < 16; k++)
    sub[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k)));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i lowNibble = _mm256_and_si256(v, nibble);
    const __m256i highNibble = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    __m256i r = _mm256_setzero_si256();
    for (int k = 0; k < 16; k++) {
      const __m256i pick = _mm256_cmpeq_epi8(highNibble, _mm256_set1_epi8(char(k)));
      r = _mm256_or_si256(r, _mm256_and_si256(pick, _mm256_shuffle_epi8(sub[k], lowNibble)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), r);
  }
  byteTablePlain(p + i, n - i, t);
}

// Narrows 32-bit lanes (already inside the output's range) to O.
template<class O>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline void
store16Lanes(O* out, __m512i v)
{
  if constexpr (sizeof(O) == 1)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(v));
  else
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtepi32_epi16(v));
}

template<class O>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline void
store8Lanes(O* out, __m256i v)
{
  if constexpr (sizeof(O) == 1)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_cvtepi32_epi8(v));
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvtepi32_epi16(v));
}

// The scalar form of a kernel computing in R, for the last voxels: `window`
// maps a voxel, signed or not as the input, to the value before the clamp.
template<class R, class O, class Window>
inline void scalarTail(const uint16_t* in, O* out, size_t i, size_t n, const gvxAffine16& f,
                       Window window)
{
  const R lo = R(f.lo), hi = R(f.hi);
  for (; i < n; i++) {
    const R v = f.isSigned ? R(int16_t(in[i])) : R(in[i]);
    R r = window(v);
    r = r > lo ? r : lo; // as the vector max and min, NaN included
    r = r < hi ? r : hi;
    out[i] = O(int32_t(r));
  }
}

template<class O>
inline void affineFloatTail(const uint16_t* in, O* out, size_t i, size_t n, const gvxAffine16& f)
{
  scalarTail<float>(in, out, i, n, f, [&f](float v) { return v * f.a + f.b; });
}

// 16 voxels a step in single precision.
template<class O>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void
affineFloatAvx512(const uint16_t* in, O* out, size_t n, const gvxAffine16& f)
{
  const __m512 a = _mm512_set1_ps(f.a), b = _mm512_set1_ps(f.b);
  const __m512 lo = _mm512_set1_ps(float(f.lo)), hi = _mm512_set1_ps(float(f.hi));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m512i w = f.isSigned ? _mm512_cvtepi16_epi32(v) : _mm512_cvtepu16_epi32(v);
    __m512 r = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(w), a), b);
    r = _mm512_min_ps(_mm512_max_ps(r, lo), hi);
    store16Lanes(out + i, _mm512_cvttps_epi32(r));
  }
  affineFloatTail(in, out, i, n, f);
}

// 16 voxels a step with the window formula in single precision (exact where
// the scaled difference and the quotient round as in double, which the
// table decides).
template<class O>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void
formulaFloatAvx512(const uint16_t* in, O* out, size_t n, const gvxAffine16& f)
{
  const __m512 xmin = _mm512_set1_ps(float(f.xmin)), span = _mm512_set1_ps(float(f.span));
  const __m512 width = _mm512_set1_ps(float(f.width));
  const __m512 lo = _mm512_set1_ps(float(f.lo)), hi = _mm512_set1_ps(float(f.hi));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m512i w = f.isSigned ? _mm512_cvtepi16_epi32(v) : _mm512_cvtepu16_epi32(v);
    __m512 r = _mm512_div_ps(_mm512_mul_ps(_mm512_sub_ps(_mm512_cvtepi32_ps(w), xmin), span), width);
    r = _mm512_add_ps(lo, r);
    r = _mm512_min_ps(_mm512_max_ps(r, lo), hi);
    store16Lanes(out + i, _mm512_cvttps_epi32(r));
  }
  scalarTail<float>(in, out, i, n, f, [&f](float v) {
    return float(f.lo) + (v - float(f.xmin)) * float(f.span) / float(f.width);
  });
}

// 8 voxels a step with the window formula in double.
template<class O>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void
affineDoubleAvx512(const uint16_t* in, O* out, size_t n, const gvxAffine16& f)
{
  const __m512d xmin = _mm512_set1_pd(f.xmin), span = _mm512_set1_pd(f.span);
  const __m512d width = _mm512_set1_pd(f.width);
  const __m512d lo = _mm512_set1_pd(f.lo), hi = _mm512_set1_pd(f.hi);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m256i w = f.isSigned ? _mm256_cvtepi16_epi32(v) : _mm256_cvtepu16_epi32(v);
    __m512d r = _mm512_div_pd(_mm512_mul_pd(_mm512_sub_pd(_mm512_cvtepi32_pd(w), xmin), span), width);
    r = _mm512_add_pd(lo, r);
    r = _mm512_min_pd(_mm512_max_pd(r, lo), hi);
    store8Lanes(out + i, _mm512_cvttpd_epi32(r));
  }
  scalarTail<double>(in, out, i, n, f, [&f](double v) { return f.lo + (v - f.xmin) * f.span / f.width; });
}

// 8 voxels a step in single precision.
template<class O>
__attribute__((target("avx2"))) void affineFloatAvx2(const uint16_t* in, O* out, size_t n,
                                                     const gvxAffine16& f)
{
  const __m256 a = _mm256_set1_ps(f.a), b = _mm256_set1_ps(f.b);
  const __m256 lo = _mm256_set1_ps(float(f.lo)), hi = _mm256_set1_ps(float(f.hi));
  const bool outSigned = f.lo < 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m256i w = f.isSigned ? _mm256_cvtepi16_epi32(v) : _mm256_cvtepu16_epi32(v);
    __m256 r = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(w), a), b);
    r = _mm256_min_ps(_mm256_max_ps(r, lo), hi);
    const __m256i t = _mm256_cvttps_epi32(r);
    // Clamped into the output's range, so no pack saturates.
    const __m128i l = _mm256_castsi256_si128(t), h = _mm256_extracti128_si256(t, 1);
    const __m128i words = outSigned ? _mm_packs_epi32(l, h) : _mm_packus_epi32(l, h);
    if constexpr (sizeof(O) == 1)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i),
                       outSigned ? _mm_packs_epi16(words, words) : _mm_packus_epi16(words, words));
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), words);
  }
  affineFloatTail(in, out, i, n, f);
}

template<class O>
using Kernel16 = void (*)(const uint16_t*, O*, size_t, const gvxAffine16&);

// True when `k` gives table[v] for every 16-bit pattern v.
template<class O>
bool reproducesTable(Kernel16<O> k, const gvxAffine16& f, const O* table)
{
  std::vector<uint16_t> all(65536);
  std::vector<O> out(65536);
  for (size_t v = 0; v < all.size(); v++) all[v] = uint16_t(v);
  k(all.data(), out.data(), all.size(), f);
  for (size_t v = 0; v < all.size(); v++)
    if (out[v] != table[v]) return false;
  return true;
}

#pragma GCC diagnostic pop
#endif

template<class O>
void applyWindow16(const uint16_t* in, O* out, size_t n, const gvxAffine16& f, const O* table)
{
#ifdef GVX_X86_KERNELS
  Kernel16<O> candidates[3] = {nullptr, nullptr, nullptr};
  if (hasAvx512()) {
    candidates[0] = affineFloatAvx512<O>;
    candidates[1] = formulaFloatAvx512<O>;
    candidates[2] = affineDoubleAvx512<O>;
  } else if (hasAvx2()) {
    candidates[0] = affineFloatAvx2<O>;
  }
  for (Kernel16<O> k : candidates)
    if (k && reproducesTable(k, f, table)) return k(in, out, n, f);
#else
  (void)f;
#endif
  for (size_t i = 0; i < n; i++) out[i] = table[in[i]];
}

}  // namespace

void gvxApplyByteTable(unsigned char* p, size_t n, const unsigned char table[256])
{
#ifdef GVX_X86_KERNELS
  if (hasAvx512Vbmi()) return byteTableVbmi(p, n, table);
  if (hasAvx2()) return byteTableAvx2(p, n, table);
#endif
  byteTablePlain(p, n, table);
}

void gvxApplyWindow16(const uint16_t* in, void* out, int outBytes, size_t n, const gvxAffine16& f,
                      const void* table)
{
  if (outBytes == 1)
    applyWindow16(in, static_cast<uint8_t*>(out), n, f, static_cast<const uint8_t*>(table));
  else
    applyWindow16(in, static_cast<uint16_t*>(out), n, f, static_cast<const uint16_t*>(table));
}
