// The one-dimensional complex fast Fourier transform of the volume library.
// Volumes are transformed through gvxVolume::fft3D; this is the line transform
// underneath, for callers with lines of their own.
#ifndef GVX_FFT_H
#define GVX_FFT_H

// Transforms the n complex values real[k] + i*imag[k] in place.
//   dir 1:  X[k] = sum over m of x[m] * exp(-2 pi i m k / n), unscaled;
//   dir -1: x[m] = (1/n) * sum over k of X[k] * exp(+2 pi i m k / n);
//   any other dir: the positive exponent without the division by n.
// n must be a power of two; 0 and 1 leave the arrays as they are, any other
// length ends the process with "fft1 - length must be a power of 2".
// Radix-2 in single precision throughout, so a forward and an inverse
// transform return the input within float rounding.
void fft1(float* real, float* imag, int n, int dir);

#endif
