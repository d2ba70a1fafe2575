// Radix-2 line transforms over batches of lines, and the axis passes of a
// complex volume built from them.
//
// Every line goes through exactly the arithmetic of one fft1 call: the same
// bit-reversed order, the same twiddle factors (stage rotations halved by
// square roots and advanced by recurrence, all in float), the same butterflies
// in the same order of operations. Batching lines side by side only decides
// which lines share a loop, so a volume pass gives fft1's values bit for bit,
// and the tables merely store what the recurrence computes.
#ifndef GVX_FFT_KERNEL_H
#define GVX_FFT_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "gvxTypes.h"

// A fused multiply-add would round the butterflies differently from line to
// line. GCC contracts nothing in ISO mode; clang is told so.
#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

inline bool gvxIsPow2(long long n)
{
  return n > 0 && (n & (n - 1)) == 0;
}

// Twiddle factors and bit-reversed order of one power-of-two line length.
struct gvxFFTPlan {
  size_t n = 0;
  int dir = 0;
  // The stage of half-length h uses entries h - 1 to 2h - 2 (n - 1 in all).
  std::unique_ptr<float[]> wr, wi;
  // Position k of the reordered line holds element rev[k] of the line.
  std::unique_ptr<uint32_t[]> rev;

  // n a power of two up to 2^31. False when a table cannot be allocated.
  bool init(size_t n, int dir);
};

// Four lanes of float, for the butterflies of batched lines: the vector
// operations are the scalar ones lane by lane, and they vectorise at any
// optimisation level.
typedef float gvxFloat4 __attribute__((vector_size(16)));

inline gvxFloat4 gvxLoad4(const float* p)
{
  gvxFloat4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void gvxStore4(float* p, gvxFloat4 v)
{
  std::memcpy(p, &v, sizeof v);
}

// The butterfly stages over L interleaved lines (element k of lane b at
// k * L + b), already in bit-reversed order. Within a stage every pair is
// touched once, so the loops may run in any order; this one keeps the pairs
// of a block together and the lanes innermost.
template<int L>
void gvxFFTStages(float* re, float* im, size_t n, const float* wr, const float* wi)
{
  for (size_t h = 1; h < n; h *= 2) {
    const float* const cr = wr + h - 1;
    const float* const ci = wi + h - 1;
    for (size_t i0 = 0; i0 < n; i0 += 2 * h)
      for (size_t j = 0; j < h; j++) {
        float* const ar = re + (i0 + j) * L;
        float* const ai = im + (i0 + j) * L;
        float* const br = ar + h * L;
        float* const bi = ai + h * L;
        const float u1 = cr[j], u2 = ci[j];
        if constexpr (L % 4 == 0) {
          for (int b = 0; b < L; b += 4) {
            const gvxFloat4 xr = gvxLoad4(br + b), xi = gvxLoad4(bi + b);
            const gvxFloat4 yr = gvxLoad4(ar + b), yi = gvxLoad4(ai + b);
            const gvxFloat4 t1 = u1 * xr - u2 * xi;
            const gvxFloat4 t2 = u1 * xi + u2 * xr;
            gvxStore4(br + b, yr - t1);
            gvxStore4(bi + b, yi - t2);
            gvxStore4(ar + b, yr + t1);
            gvxStore4(ai + b, yi + t2);
          }
        } else {
          for (int b = 0; b < L; b++) {
            const float t1 = u1 * br[b] - u2 * bi[b];
            const float t2 = u1 * bi[b] + u2 * br[b];
            br[b] = ar[b] - t1;
            bi[b] = ai[b] - t2;
            ar[b] = ar[b] + t1;
            ai[b] = ai[b] + t2;
          }
        }
      }
  }
}

// The inverse divides by n; n is a power of two, so multiplying by 1/n gives
// the same value as the division.
inline float gvxFFTScale(size_t n, int dir)
{
  return dir == -1 ? 1.0f / float(n) : 1.0f;
}

// A computed value stored as the volume would store it through setVal.
template<class T>
inline T gvxFFTStore(float v)
{
  if constexpr (std::is_same_v<T, float>) return v;
  else return gvxSaturate<T>(double(v));
}

// Transforms L lines of the complex store (re, im): lane b starts at
// start + b * laneStep, its elements lie `stride` apart. br and bi hold
// n * L floats each.
template<class T, int L>
void gvxFFTBatch(T* re, T* im, size_t start, size_t laneStep, size_t stride, const gvxFFTPlan& p,
                 float* br, float* bi)
{
  const size_t n = p.n;
  const uint32_t* const rev = p.rev.get();
  // Adjacent lanes read one run per element; lanes far apart read one line
  // each, which keeps both ways in step with the cache.
  if (laneStep == 1) {
    for (size_t k = 0; k < n; k++) {
      const size_t off = start + size_t(rev[k]) * stride;
      for (int b = 0; b < L; b++) {
        br[k * L + b] = float(re[off + b]);
        bi[k * L + b] = float(im[off + b]);
      }
    }
  } else {
    for (int b = 0; b < L; b++) {
      const T* const lr = re + start + b * laneStep;
      const T* const li = im + start + b * laneStep;
      for (size_t k = 0; k < n; k++) {
        br[k * L + b] = float(lr[size_t(rev[k]) * stride]);
        bi[k * L + b] = float(li[size_t(rev[k]) * stride]);
      }
    }
  }
  gvxFFTStages<L>(br, bi, n, p.wr.get(), p.wi.get());
  const float s = gvxFFTScale(n, p.dir);
  if (laneStep == 1) {
    for (size_t k = 0; k < n; k++) {
      const size_t off = start + k * stride;
      for (int b = 0; b < L; b++) {
        re[off + b] = gvxFFTStore<T>(br[k * L + b] * s);
        im[off + b] = gvxFFTStore<T>(bi[k * L + b] * s);
      }
    }
  } else {
    for (int b = 0; b < L; b++) {
      T* const lr = re + start + b * laneStep;
      T* const li = im + start + b * laneStep;
      for (size_t k = 0; k < n; k++) {
        lr[k * stride] = gvxFFTStore<T>(br[k * L + b] * s);
        li[k * stride] = gvxFFTStore<T>(bi[k * L + b] * s);
      }
    }
  }
}

// Transforms every line along axis `axis` (0 x, 1 y, 2 z) of the complex
// volume (re, im) of nx * ny * nz elements, every size a power of two. Values
// are read as float and each result is stored back in the element type, as
// getVal and setVal would do line by line. False when the scratch memory
// cannot be allocated.
template<class T>
bool gvxFFTAxisPass(T* re, T* im, size_t nx, size_t ny, size_t nz, int axis, int dir)
{
  const size_t kMaxBatched = 4096; // keeps a batch's buffer within the L2 cache
  const size_t nxy = nx * ny;
  const size_t n = axis == 0 ? nx : axis == 1 ? ny : nz;
  const size_t stride = axis == 0 ? 1 : axis == 1 ? nx : nxy;
  const size_t lines = nxy * nz / n;
  // Consecutive lines r, r + 1, ... lie laneStep apart over runs of `run`
  // lines: rows along x, neighbouring x along y (within one slice) and z.
  const size_t laneStep = axis == 0 ? nx : 1;
  const size_t run = axis == 0 ? lines : axis == 1 ? nx : nxy;
  // Sixteen lanes are four vectors and one cache line of float per element;
  // along z, whose elements lie a slice apart, two cache lines per element
  // read faster.
  size_t lanes = axis == 2 ? 32 : 16;
  if (n > kMaxBatched || run % lanes != 0) lanes = 1;

  gvxFFTPlan p;
  if (!p.init(n, dir)) return false;
  std::unique_ptr<float[]> buf(new (std::nothrow) float[2 * n * lanes]);
  if (!buf) return false;
  float* const br = buf.get();
  float* const bi = br + n * lanes;
  for (size_t r = 0; r < lines; r += lanes) {
    const size_t start = axis == 0 ? r * nx : axis == 1 ? r % nx + r / nx * nxy : r;
    if (lanes == 32) gvxFFTBatch<T, 32>(re, im, start, laneStep, stride, p, br, bi);
    else if (lanes == 16) gvxFFTBatch<T, 16>(re, im, start, laneStep, stride, p, br, bi);
    else gvxFFTBatch<T, 1>(re, im, start, laneStep, stride, p, br, bi);
  }
  return true;
}

#endif
