// Helpers of the spectral tests: a direct discrete Fourier transform in double
// as the reference, and random fills.
#ifndef GVX_TESTS_FFT_SUPPORT_H
#define GVX_TESTS_FFT_SUPPORT_H

#include <cmath>
#include <complex>
#include <random>
#include <vector>

typedef std::complex<double> cplx;

// The O(n^2) DFT with the exponent's sign s (-1 forward) over `count` values
// `stride` apart, unscaled.
inline void dftLine(cplx* a, size_t count, size_t stride, int s)
{
  std::vector<cplx> out(count);
  for (size_t k = 0; k < count; k++) {
    cplx sum = 0;
    for (size_t m = 0; m < count; m++)
      sum += a[m * stride] * std::polar(1.0, s * 2.0 * M_PI * double(m * k % count) / double(count));
    out[k] = sum;
  }
  for (size_t k = 0; k < count; k++) a[k * stride] = out[k];
}

// The 3-D DFT of an nx x ny x nz array (x fastest), axis by axis.
inline void dft3(std::vector<cplx>& a, size_t nx, size_t ny, size_t nz, int s)
{
  for (size_t z = 0; z < nz; z++)
    for (size_t y = 0; y < ny; y++) dftLine(&a[nx * (y + ny * z)], nx, 1, s);
  for (size_t z = 0; z < nz; z++)
    for (size_t x = 0; x < nx; x++) dftLine(&a[x + nx * ny * z], ny, nx, s);
  for (size_t i = 0; i < nx * ny; i++) dftLine(&a[i], nz, nx * ny, s);
}

inline std::vector<float> randomFloats(size_t n, unsigned seed, float lo = -1.0f, float hi = 1.0f)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(lo, hi);
  std::vector<float> v(n);
  for (float& f : v) f = u(rng);
  return v;
}

#endif
