// The square tiles of the quarter turns: an L x L tile of E-byte elements,
// L = 64 / E (one cache line per tile row), transposed in registers, with
// SSE2 on every x86-64 processor and with AVX2 where the processor has it.
#ifndef GVX_TURN_TILES_H
#define GVX_TURN_TILES_H

#include <cstddef>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
// The register operations of the transpose, for a 16-byte register and, with
// AVX2, a 32-byte one that holds the rows of two blocks side by side.
inline void gvxTileLoad(__m128i& v, const unsigned char* p)
{
  v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Interleaves a and b in E-byte elements: lo the low halves, hi the high.
template<size_t E>
inline void gvxTileInterleave(const __m128i& a, const __m128i& b, __m128i& lo, __m128i& hi)
{
  if constexpr (E == 1) {
    lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
  } else if constexpr (E == 2) {
    lo = _mm_unpacklo_epi16(a, b), hi = _mm_unpackhi_epi16(a, b);
  } else if constexpr (E == 4) {
    lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
  } else {
    lo = _mm_unpacklo_epi64(a, b), hi = _mm_unpackhi_epi64(a, b);
  }
}

// Stores the 16 bytes of block k of v.
inline void gvxTileStore(unsigned char* p, const __m128i& v, int)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline void gvxTileLoad(__m256i& v, const unsigned char* p)
{
  v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template<size_t E>
__attribute__((target("avx2"))) inline void gvxTileInterleave(const __m256i& a, const __m256i& b, __m256i& lo,
                                                              __m256i& hi)
{
  if constexpr (E == 1) {
    lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
  } else if constexpr (E == 2) {
    lo = _mm256_unpacklo_epi16(a, b), hi = _mm256_unpackhi_epi16(a, b);
  } else if constexpr (E == 4) {
    lo = _mm256_unpacklo_epi32(a, b), hi = _mm256_unpackhi_epi32(a, b);
  } else {
    lo = _mm256_unpacklo_epi64(a, b), hi = _mm256_unpackhi_epi64(a, b);
  }
}

__attribute__((target("avx2"))) inline void gvxTileStore(unsigned char* p, const __m256i& v, int k)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), k ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
}
#endif

// Element (i, j) of the tile, at in + i*inStride + j*E, goes to
// out + j*outStride + i*E. The tile goes in blocks of N = 16 / E rows and
// columns, `sizeof(V) / 16` blocks side by side in a register; each is
// transposed in registers by log2(N) rounds of interleaving rows i and
// i + N/2 (the perfect shuffle of the row index).
template<size_t E, class V>
inline void gvxTransposeBlocks(const unsigned char* in, ptrdiff_t inStride, unsigned char* out,
                               ptrdiff_t outStride)
{
  constexpr int L = int(64 / E), N = int(16 / E), B = int(sizeof(V) / 16);
  for (int bi = 0; bi < L; bi += N)
    for (int bj = 0; bj < L; bj += B * N) {
      V v[N], w[N];
      // Fully unrolled, the rows stay in registers.
#pragma GCC unroll 16
      for (int i = 0; i < N; i++) gvxTileLoad(v[i], in + (bi + i) * inStride + bj * ptrdiff_t(E));
#pragma GCC unroll 4
      for (int round = 1; round < N; round *= 2) {
#pragma GCC unroll 8
        for (int i = 0; i < N / 2; i++) gvxTileInterleave<E>(v[i], v[i + N / 2], w[2 * i], w[2 * i + 1]);
#pragma GCC unroll 16
        for (int i = 0; i < N; i++) v[i] = w[i];
      }
#pragma GCC unroll 16
      for (int j = 0; j < N; j++)
#pragma GCC unroll 2
        for (int k = 0; k < B; k++) gvxTileStore(out + (bj + k * N + j) * outStride + bi * ptrdiff_t(E), v[j], k);
    }
}

template<size_t E>
void gvxTransposeTile(const unsigned char* in, ptrdiff_t inStride, unsigned char* out, ptrdiff_t outStride)
{
#if defined(__SSE2__)
  gvxTransposeBlocks<E, __m128i>(in, inStride, out, outStride);
#else
  constexpr int L = int(64 / E);
  for (int i = 0; i < L; i++)
    for (int j = 0; j < L; j++) std::memcpy(out + j * outStride + i * E, in + i * inStride + j * E, E);
#endif
}

#if defined(__x86_64__)
// Everything inlined into this function, so that the AVX2 operations are.
template<size_t E>
__attribute__((target("avx2"), flatten)) void gvxTransposeTileAvx2(const unsigned char* in, ptrdiff_t inStride,
                                                                   unsigned char* out, ptrdiff_t outStride)
{
  gvxTransposeBlocks<E, __m256i>(in, inStride, out, outStride);
}
#endif

typedef void (*gvxTileFn)(const unsigned char*, ptrdiff_t, unsigned char*, ptrdiff_t);

// The fastest tile transpose of E-byte elements this processor runs.
template<size_t E>
gvxTileFn gvxTileTransposer()
{
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return gvxTransposeTileAvx2<E>;
#endif
  return gvxTransposeTile<E>;
}

#endif
