// Fast Fourier transforms and frequency-domain filters: not built yet.

#include "gvxGridScaffold.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the stubs below and the explicit instantiations of gvxFFT.cpp use it.
#define GVX_FFT_OPS(X, T) \
  X(T, void, fft3D, (int), ) \
  X(T, void, fftlowpass, (float, float, float), ) \
  X(T, void, ffthighpass, (float, float, float), ) \
  X(T, void, fftfilter, (gvxVolume*), )

GVX_FFT_OPS(GVX_GRID_STUB_T, _)
