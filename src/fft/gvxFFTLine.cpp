// The line transform fft1 and the tables shared with the volume passes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "gvxFFT.h"
#include "gvxFFTKernel.h"

bool gvxFFTPlan::init(size_t len, int d)
{
  n = len;
  dir = d;
  const size_t w = n > 1 ? n - 1 : 1;
  wr.reset(new (std::nothrow) float[w]);
  wi.reset(new (std::nothrow) float[w]);
  if (!wr || !wi) return false;
  // The stage rotation starts at the angle pi and is halved by the half-angle
  // formulas; a stage's twiddles are its successive powers.
  float c1 = -1.0f, c2 = 0.0f;
  for (size_t h = 1; h < n; h *= 2) {
    float u1 = 1.0f, u2 = 0.0f;
    for (size_t j = 0; j < h; j++) {
      wr[h - 1 + j] = u1;
      wi[h - 1 + j] = u2;
      const float z = u1 * c1 - u2 * c2;
      u2 = u1 * c2 + u2 * c1;
      u1 = z;
    }
    c2 = float(std::sqrt((1.0 - c1) * 0.5));
    if (dir == 1) c2 = -c2;
    c1 = float(std::sqrt((1.0 + c1) * 0.5));
  }
  rev.reset(new (std::nothrow) uint32_t[n]);
  if (!rev) return false;
  for (size_t i = 0; i < n; i++) rev[i] = uint32_t(i);
  for (size_t i = 0, j = 0; i + 1 < n; i++) {
    if (i < j) std::swap(rev[i], rev[j]);
    size_t k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  return true;
}

void fft1(float* real, float* imag, int n, int dir)
{
  if (n == 0 || n == 1) return;
  if (!gvxIsPow2(n)) {
    std::fputs("fft1 - length must be a power of 2\n", stderr);
    std::exit(1);
  }
  gvxFFTPlan p;
  if (!p.init(size_t(n), dir)) {
    std::fputs("fft1 - allocation error\n", stderr);
    std::exit(1);
  }
  // Bit reversal pairs the positions up, so one exchange per pair reorders.
  for (int i = 0; i < n; i++) {
    const int j = int(p.rev[i]);
    if (i < j) {
      std::swap(real[i], real[j]);
      std::swap(imag[i], imag[j]);
    }
  }
  gvxFFTStages<1>(real, imag, size_t(n), p.wr.get(), p.wi.get());
  const float s = gvxFFTScale(size_t(n), dir);
  if (s != 1.0f)
    for (int k = 0; k < n; k++) {
      real[k] *= s;
      imag[k] *= s;
    }
}
