// What the three renderers share: the table of the six axis directions, the
// checked allocation of an image and the scaling of a float image onto bytes.
#ifndef GVX_RENDER_IMAGE_H
#define GVX_RENDER_IMAGE_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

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

#endif
