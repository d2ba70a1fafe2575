// What the three renderers share: the table of the six axis directions, the
// checked allocation of an image and the scaling of a float image onto bytes.
#ifndef GVX_RENDER_IMAGE_H
#define GVX_RENDER_IMAGE_H

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "gvxVector.h"

// One axis direction: the axis the rays march along, the axes of the image's
// columns and rows (0 x, 1 y, 2 z), whether the rays march downwards (which
// also mirrors the columns; rows never are), and the view vector of the
// compositing renderer, which looks along the ray for x and against it for y
// and z.
struct gvxAxisView {
  int rayAxis;
  int colAxis;
  int rowAxis;
  bool negative;
  gvxVector3D<float> view;
};

// The entry of a projDir code, or null for a code outside 1..6.
const gvxAxisView* gvxAxisViewOf(int projDir);

// The entry of a projDir code; a code outside 1..6 ends the process with
// "gvxBand<T, RASTER>::<op> - invalid projection direction".
const gvxAxisView& gvxAxisViewOrExit(int projDir, const char* op);

// Ends the process with the line msg.
[[noreturn]] void gvxRenderExit(const char* msg);

// A new array of rows * cols * channels elements; a count that does not fit
// in memory, or a failed allocation, ends the process with the line msg.
template<class P>
P* gvxNewImage(size_t rows, size_t cols, size_t channels, const char* msg)
{
  size_t n = 0;
  if (__builtin_mul_overflow(rows, cols, &n) || __builtin_mul_overflow(n, channels, &n) ||
      n > size_t(-1) / sizeof(P) / 2)
    gvxRenderExit(msg);
  P* p = new (std::nothrow) P[n];
  if (!p) gvxRenderExit(msg);
  return p;
}

// Scales the n floats of f onto bytes, one scale for all of them: the least
// finite value becomes 0 and the greatest 255, each byte the truncated
// (v - least) * 255 / (greatest - least), every byte 0 when the two are equal.
// Values that are not finite take no part in the range: NaN and -inf give 0,
// +inf gives 255. The byte array comes from gvxNewImage with msg.
unsigned char* gvxFloatsToBytes(const float* f, size_t n, const char* msg);

// gvxFloatsToBytes of the values of f, each converted to float first.
template<class V>
unsigned char* gvxValuesToBytes(const V* f, size_t n, const char* msg)
{
  bool any = false;
  float lo = 0, hi = 0;
  V least = 0, most = 0;
  if constexpr (std::is_integral<V>::value) {
    // Every value is finite, and the conversion keeps the order: the range
    // is that of the integers, found in plain loops that vectorise.
    if (n) {
      least = most = f[0];
      for (size_t i = 0; i < n; i++) least = f[i] < least ? f[i] : least;
      for (size_t i = 0; i < n; i++) most = f[i] > most ? f[i] : most;
      lo = float(least);
      hi = float(most);
      any = true;
    }
  } else {
    for (size_t i = 0; i < n; i++) {
      const float v = float(f[i]);
      if (!std::isfinite(v)) continue;
      if (!any) {
        lo = hi = v;
        any = true;
      }
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  unsigned char* img = gvxNewImage<unsigned char>(n, 1, 1, msg);
  // In double, so that a range wider than the largest float cannot overflow.
  const double range = double(hi) - double(lo);
  auto byteOf = [lo, hi, range](float v) -> unsigned char {
    if (!std::isfinite(v)) return v > 0 ? 255 : 0;
    if (!(hi > lo)) return 0;
    const double s = (double(v) - double(lo)) * 255.0 / range;
    return s >= 255.0 ? 255 : static_cast<unsigned char>(s);
  };
  if constexpr (std::is_integral<V>::value) {
    // Fewer integers in the range than values: each integer is scaled once,
    // into a table that the values then index.
    const unsigned long long span = (unsigned long long)((long long)most - (long long)least);
    if (any && span < n) {
      unsigned char* table = gvxNewImage<unsigned char>(size_t(span) + 1, 1, 1, msg);
      for (size_t k = 0; k <= span; k++) table[k] = byteOf(float(V((long long)least + (long long)k)));
      for (size_t i = 0; i < n; i++) img[i] = table[(long long)f[i] - (long long)least];
      delete[] table;
      return img;
    }
  }
  for (size_t i = 0; i < n; i++) img[i] = byteOf(float(f[i]));
  return img;
}

#endif
