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
// Radix-2 in single precision throughout, with twiddle factors from a
// recurrence rather than a table, so the error grows with the length: against
// an exact transform of random input the normwise error is about 2e-6 at 128
// points, 1.4e-4 at 1024, 3e-4 at 2048 and 5.4e-4 at 4096. A forward
// transform followed by an inverse one returns the input with an error that
// grows alike: 2^14 values whose parts are up to 10 in magnitude come back off
// by up to about 0.4.
void fft1(float* real, float* imag, int n, int dir);

#endif
