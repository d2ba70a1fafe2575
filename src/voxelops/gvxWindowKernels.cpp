// Window kernels: a byte table applied with byte permutes, and the 16-bit
// window computed in vector registers once it is known to reproduce the
// table. Every kernel has a plain form for processors without the vector
// instructions; the choice is made per call, so nothing is kept between calls.

#include "gvxWindowKernels.h"

#include <algorithm>
#include <cmath>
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
#pragma GCC diagnostic ignored "-Wuninitialized"

// The highest kernel family the dispatch may choose: 2 AVX-512, 1 AVX2, 0 the
// plain loops. The tests build this unit again with lower caps, so that every
// family is checked on a processor that offers them all, and once with
// GVX_WINDOW_KERNEL_BOUNDED_FIRST, so that the bounded form of the 16-bit
// window takes every window it fits, also those a cheaper form would take.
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

// The window in single precision, shifted by an integer T0 and around an
// integer origin x0, with a bound on how far that value may lie from the
// formula's value in double, shifted alike: for d = v - x0 (clamped to
// +-dlim, beyond which every value is clamped anyway), t = d * (a + aLow) + b,
// and the formula's value minus T0 lies in t -+ (c1 * |t| + c0). Where the
// value stored (trunc of the clamped value; when no value is negative, T0 is
// the middle of the values met and floor serves) is the same at both ends of
// that interval, it is the table's value; elsewhere ("open" voxels, a few in
// a thousand) the table's value is one more or the same, which a bit map of
// every input holds (bit v: table[v] is the lower end's value + 1).
//
// Far from T0 the single-precision value cannot tell a value just above an
// integer from one just below, and a window whose such values fall there
// (the middle of the signed range has them at both ends) leaves many voxels
// open. The split form keeps the rounded part small: with aHi the slope cut
// to as many bits as leave d * aHi exact, the value is floor(d * aHi) + s,
// s = the rest of d * aHi plus d * (a - aHi + aLow) + b, and only s is
// rounded, to the precision of its own size. It carries no bound: it serves
// only where it gives the table's value on every input, with no open voxel
// and so no branch (the clamp then acts on integers, so lo and hi must be).
struct BoundedWindow {
  float a, aLow, b, c1, c0, lo, hi;
  int32_t x0, dlim, t0;
  bool floorMode;
  bool splittable;
  float aHi, aRest;
  int32_t loI, hiI;
};

// Coefficients for f, or false when the window has no finite slope or its
// ends are no floats (steps, NaN): then the other roads serve.
bool boundedCoefficients(const gvxAffine16& f, BoundedWindow& k)
{
  const double slope = f.span / f.width;
  if (!std::isfinite(slope) || slope == 0 || !std::isfinite(f.xmin) || double(float(f.lo)) != f.lo ||
      double(float(f.hi)) != f.hi || std::fabs(f.lo) > 65536 || std::fabs(f.hi) > 65536)
    return false;
  const auto clampValue = [&f](double r) { return std::min(f.hi, std::max(f.lo, r)); };
  k.floorMode = f.lo >= 0;
  double t0 = 0;
  if (k.floorMode) {
    const double first = f.isSigned ? -32768 : 0, last = first + 65535;
    t0 = std::nearbyint((clampValue(f.lo + (first - f.xmin) * slope) + clampValue(f.lo + (last - f.xmin) * slope)) / 2);
  }
  // x0 is the input that maps nearest to T0, so that b stays small.
  const double limit = double(1 << 20);
  const double x0 = std::min(limit, std::max(-limit, std::nearbyint(f.xmin + (t0 - f.lo) / slope)));
  const double b = f.lo + (x0 - f.xmin) * slope - t0;
  const double lo = f.lo - t0, hi = f.hi - t0;
  const double reach = std::fabs(lo) + std::fabs(hi) + std::fabs(b) + 2;
  const double dlim = std::min(2 * limit, std::ceil(reach / std::fabs(slope)) + 2);
  if (!(std::fabs(slope) * dlim + std::fabs(b) < 1e30)) return false;
  // With u = 2^-24: the two fused multiply-adds err by u of |t| and u of
  // about |b|, b by u of |b|, a + aLow by u^2 of the slope; the formula's own
  // double rounding stays below 2^-50 of the magnitudes. The interval's ends
  // are rounded outwards.
  const double u = std::ldexp(1.0, -24);
  k.a = float(slope);
  k.aLow = float(slope - double(k.a));
  k.b = float(b);
  k.c1 = float(1.125 * u);
  k.c0 = float(2.125 * u * (std::fabs(b) + 1) +
               std::ldexp(std::fabs(f.lo) + std::fabs(f.hi) + std::fabs(t0) + std::fabs(b) + 1, -40));
  k.lo = float(lo);
  k.hi = float(hi);
  k.x0 = int32_t(x0);
  k.dlim = int32_t(dlim);
  k.t0 = int32_t(t0);
  k.splittable = std::nearbyint(lo) == lo && std::nearbyint(hi) == hi;
  int exponent;
  std::frexp(double(k.a), &exponent);
  int dBits;
  std::frexp(dlim, &dBits);
  const int keep = 24 - dBits;
  k.aHi = float(std::ldexp(std::nearbyint(std::ldexp(double(k.a), keep - exponent)), exponent - keep));
  k.aRest = k.a - k.aHi;
  k.loI = int32_t(lo);
  k.hiI = int32_t(hi);
  return true;
}

// The coefficients of a BoundedWindow in vector registers.
struct BoundedLanes {
  __m512i x0, dlim, negDlim, t0, loI, hiI;
  __m512 a, aLow, b, c1, c0, lo, hi, aHi, aRest;
};

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline BoundedLanes
boundedLanes(const BoundedWindow& k)
{
  return BoundedLanes{_mm512_set1_epi32(k.x0),  _mm512_set1_epi32(k.dlim), _mm512_set1_epi32(-k.dlim),
                      _mm512_set1_epi32(k.t0),  _mm512_set1_epi32(k.loI),  _mm512_set1_epi32(k.hiI),
                      _mm512_set1_ps(k.a),      _mm512_set1_ps(k.aLow),    _mm512_set1_ps(k.b),
                      _mm512_set1_ps(k.c1),     _mm512_set1_ps(k.c0),      _mm512_set1_ps(k.lo),
                      _mm512_set1_ps(k.hi),     _mm512_set1_ps(k.aHi),     _mm512_set1_ps(k.aRest)};
}

// 16 voxels: the value at the interval's lower end, and the mask of the open
// voxels, where the upper end's value differs (the split form: the value,
// and no open voxel).
template<bool isSigned, bool floorMode, bool split>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline __m512i
boundedStep(__m256i v, const BoundedLanes& k, __mmask16& open)
{
  constexpr int down = floorMode ? (_MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) : (_MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m512i w = isSigned ? _mm512_cvtepi16_epi32(v) : _mm512_cvtepu16_epi32(v);
  const __m512 d = _mm512_cvtepi32_ps(_mm512_min_epi32(_mm512_max_epi32(_mm512_sub_epi32(w, k.x0), k.negDlim), k.dlim));
  if constexpr (split) {
    constexpr int floorRound = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    const __m512 p = _mm512_mul_ps(d, k.aHi);
    const __m512i whole = _mm512_cvt_roundps_epi32(p, floorRound);
    const __m512 s = _mm512_add_ps(_mm512_sub_ps(p, _mm512_cvtepi32_ps(whole)),
                                   _mm512_fmadd_ps(d, k.aRest, _mm512_fmadd_ps(d, k.aLow, k.b)));
    __m512i r = _mm512_add_epi32(whole, _mm512_cvt_roundps_epi32(s, floorRound));
    if constexpr (!floorMode) {
      // Toward zero: the ceiling where the floor is negative.
      const __m512i up =
          _mm512_add_epi32(whole, _mm512_cvt_roundps_epi32(s, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
      r = _mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(r, _mm512_setzero_si512()), r, up);
    }
    open = 0;
    r = _mm512_min_epi32(_mm512_max_epi32(r, k.loI), k.hiI);
    return floorMode ? _mm512_add_epi32(r, k.t0) : r;
  }
  const __m512 t = _mm512_fmadd_ps(d, k.a, _mm512_fmadd_ps(d, k.aLow, k.b));
  const __m512 e = _mm512_fmadd_round_ps(_mm512_abs_ps(t), k.c1, k.c0, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  const __m512 l = _mm512_sub_round_ps(t, e, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512 h = _mm512_add_round_ps(t, e, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  const __m512i low = _mm512_cvt_roundps_epi32(_mm512_min_ps(_mm512_max_ps(l, k.lo), k.hi), down);
  const __m512i high = _mm512_cvt_roundps_epi32(_mm512_min_ps(_mm512_max_ps(h, k.lo), k.hi), down);
  open = _mm512_cmpneq_epi32_mask(low, high);
  return floorMode ? _mm512_add_epi32(low, k.t0) : low;
}

// Builds the bit map of `k` from the table and counts the open inputs, or -1
// when some voxel's value is not the lower end's or, for an open voxel, one
// more (which the bound rules out; the check makes the kernel exact whatever
// the arithmetic).
template<bool isSigned, bool floorMode, bool split, class O>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) int
boundedReproduces(const BoundedWindow& k, const O* table, std::vector<uint64_t>& plusOne)
{
  const BoundedLanes lanes = boundedLanes(k);
  plusOne.assign(65536 / 64, 0);
  int opens = 0;
  alignas(64) int32_t low[16];
  for (uint32_t v0 = 0; v0 < 65536; v0 += 16) {
    const __m256i v = _mm256_add_epi16(_mm256_set1_epi16(int16_t(v0)),
                                       _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    __mmask16 open;
    _mm512_store_si512(low, boundedStep<isSigned, floorMode, split>(v, lanes, open));
    opens += __builtin_popcount(open);
    for (uint32_t j = 0; j < 16; j++) {
      const O want = table[v0 + j], got = O(low[j]);
      if (want == got) continue;
      if (!((open >> j) & 1) || want != O(got + 1)) return -1;
      plusOne[(v0 + j) >> 6] |= uint64_t(1) << ((v0 + j) & 63);
    }
  }
  return opens;
}

template<bool isSigned, bool floorMode, bool split, class O>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void
boundedAvx512(const uint16_t* in, O* out, size_t n, const BoundedWindow& k, const uint64_t* plusOne,
              const O* table)
{
  const BoundedLanes lanes = boundedLanes(k);
  const __m512i one = _mm512_set1_epi32(1);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __mmask16 open;
    __m512i r =
        boundedStep<isSigned, floorMode, split>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), lanes, open);
    if (open) {
      // Read before the store, which may overwrite the input.
      unsigned plus = 0;
      for (unsigned m = open; m; m &= m - 1) {
        const unsigned j = unsigned(__builtin_ctz(m));
        const uint16_t x = in[i + j];
        plus |= unsigned((plusOne[x >> 6] >> (x & 63)) & 1) << j;
      }
      r = _mm512_mask_add_epi32(r, __mmask16(plus), r, one);
    }
    store16Lanes(out + i, r);
  }
  for (; i < n; i++) out[i] = table[in[i]];
}

// The bounded road for f when it fits the window: verified and run in the
// form for f's input signedness and rounding. Each open step costs a
// mispredicted branch, so past about one open input in a thousand (about
// one step in sixty on evenly spread voxels) the split form, as long a step
// but without the branch, serves where it gives the table outright.
template<bool isSigned, bool floorMode, class O>
bool runBounded(const uint16_t* in, O* out, size_t n, const BoundedWindow& k, const O* table)
{
  constexpr int splitFrom = 64;
  std::vector<uint64_t> plusOne;
  const int opens = boundedReproduces<isSigned, floorMode, false>(k, table, plusOne);
  if (opens < 0) return false;
  if (opens > splitFrom && k.splittable) {
    std::vector<uint64_t> none;
    if (boundedReproduces<isSigned, floorMode, true>(k, table, none) == 0) {
      boundedAvx512<isSigned, floorMode, true>(in, out, n, k, none.data(), table);
      return true;
    }
  }
  boundedAvx512<isSigned, floorMode, false>(in, out, n, k, plusOne.data(), table);
  return true;
}

template<class O>
bool tryBounded(const uint16_t* in, O* out, size_t n, const gvxAffine16& f, const O* table)
{
  BoundedWindow k;
  if (!hasAvx512() || !boundedCoefficients(f, k)) return false;
  if (f.isSigned)
    return k.floorMode ? runBounded<true, true>(in, out, n, k, table) : runBounded<true, false>(in, out, n, k, table);
  return k.floorMode ? runBounded<false, true>(in, out, n, k, table) : runBounded<false, false>(in, out, n, k, table);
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
  // The single precision forms when they happen to give the table; else the
  // bounded form, which fits every window with a finite slope; the double
  // formula for what remains.
#ifdef GVX_WINDOW_KERNEL_BOUNDED_FIRST
  if (tryBounded(in, out, n, f, table)) return;
#endif
  for (int c = 0; c < 2; c++)
    if (candidates[c] && reproducesTable(candidates[c], f, table)) return candidates[c](in, out, n, f);
  if (tryBounded(in, out, n, f, table)) return;
  if (candidates[2] && reproducesTable(candidates[2], f, table)) return candidates[2](in, out, n, f);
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
