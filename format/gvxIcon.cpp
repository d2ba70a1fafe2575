// The icon of a volume buffer: slice z = 0 scaled to bytes, grey for one band,
// interleaved RGB from bands 0, 1 and 2 otherwise.
#include "gvxInternal.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

using gvxfmt::fatal;

namespace {

// The icon works on float values; out-of-range doubles become infinities.
float toFloat(double v)
{
  if (v > FLT_MAX)
    return INFINITY;
  if (v < -FLT_MAX)
    return -INFINITY;
  return float(v);
}

// Writes one channel of the icon: every `stride`-th byte from `out`, scaled so
// that the range from min(0, values) to max(0, values) maps onto 0..255.
// `load` is NULL for a band the volume does not have, which reads as 0.
void scaleChannel(const void* buf, size_t first, size_t count, double (*load)(const void*, size_t),
                  unsigned char* out, size_t stride)
{
  auto value = [&](size_t i) { return load ? toFloat(load(buf, first + i)) : 0.0f; };
  float vmin = 0.0f, vmax = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    float v = value(i);
    if (v < vmin)
      vmin = v;
    if (v > vmax)
      vmax = v;
  }
  for (size_t i = 0; i < count; ++i) {
    double q = vmax == vmin ? 0.0 : (double(value(i)) - vmin) * 255.0 / (double(vmax) - vmin);
    if (!std::isfinite(q) || q < 0.0)
      q = 0.0;
    out[i * stride] = static_cast<unsigned char>(q > 255.0 ? 255.0 : q);
  }
}

}  // namespace

unsigned char* gvxCreateIconImage(const void* buf, const gvxHeader* h, int* iw, int* ih)
{
  *iw = h->nx;
  *ih = h->ny;
  const size_t channels = h->nbands == 1 ? 1 : 3;
  size_t plane = 0, bytes = 0, bandStride = 0;
  unsigned char* icon = nullptr;
  if (gvxfmt::planeSize(h->nx, h->ny, 1, &plane) && gvxfmt::mulSize(plane, channels, &bytes))
    icon = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
  if (!icon)
    fatal(1, "gvxCreateIconImage -- allocation error)\n");
  double (*load)(const void*, size_t) = gvxfmt::typeInfo(h->dtype).load;
  if (!load)
    fatal(1, "gvxCreateIconImage: unknown voxel type\n");
  if (channels == 1) {
    scaleChannel(buf, 0, plane, load, icon, 1);
    return icon;
  }
  // Band b starts nz slices after band b - 1 in a band-outermost buffer.
  bool bandOffsetFits = h->nz >= 0 && gvxfmt::mulSize(plane, size_t(h->nz), &bandStride);
  for (size_t c = 0; c < channels; ++c) {
    bool present = int(c) < h->nbands && bandOffsetFits;
    scaleChannel(buf, c * bandStride, plane, present ? load : nullptr, icon + c, channels);
  }
  return icon;
}
