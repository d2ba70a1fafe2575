// Fast Fourier transform of a complex grid and frequency-domain filtering.
//
// A complex grid has two bands: band 0 the real part, band 1 the imaginary
// part. The axis passes work on the voxel stores directly (gvxFFTKernel.h)
// and give the values the line-by-line transform through getVal and setVal
// would give: every line through float, every result stored in the element
// type, so integer grids truncate after each pass.

#include <climits>
#include <memory>
#include <vector>

#include "gvxFFTKernel.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each; the explicit instantiations of gvxFFT.cpp use it.
#define GVX_FFT_OPS(X, T) \
  X(T, void, fft3D, (int), ) \
  X(T, void, fftlowpass, (float, float, float), ) \
  X(T, void, ffthighpass, (float, float, float), ) \
  X(T, void, fftfilter, (gvxVolume*), )

// A one-band grid becomes complex: its zero imaginary band is appended before
// the sizes are checked, and stays.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::fft3D(int dir)
{
  if (nbands > 2) {
    std::fputs("gvxGrid<T, RASTER>::fft3D - 1 and 2 band data supported only\n", stderr);
    std::exit(1);
  }
  if (nbands == 1) addBand(-1);
  const int n[3] = {getNX(0), getNY(0), getNZ(0)};
  for (int a = 0; a < 3; a++)
    if (!gvxIsPow2(n[a])) {
      std::fputs("gvxGrid<T, RASTER>::fft3D - volume dimensions must be powers of 2\n", stderr);
      std::exit(1);
    }
  // The imaginary band is read at the real band's coordinates.
  GVX_ASSERT(getNX(1) == n[0] && getNY(1) == n[1] && getNZ(1) == n[2]);
  static const char* const pass[3] = {"gvxGrid<T, RASTER>::fft1Dx", "gvxGrid<T, RASTER>::fft1Dy",
                                      "gvxGrid<T, RASTER>::fft1Dz"};
  T* const re = bands[0]->rowStartPtr(0, 0);
  T* const im = bands[1]->rowStartPtr(0, 0);
  for (int a = 0; a < 3; a++)
    if (!gvxFFTAxisPass(re, im, size_t(n[0]), size_t(n[1]), size_t(n[2]), a, dir))
      gvxCheckAlloc<void>(nullptr, pass[a]);
}

// ---- frequency-domain filters -------------------------------------------------

// A band of the volume to filter: its voxels and sizes, and the limits of its
// voxel type, held exactly.
template<class T>
struct gvxFFTSource {
  T* v;
  int n[3];
  double tmin, tmax;
};

// Smallest power of two not below n (1 for n <= 1), the size of a work grid
// axis; the process ends when it does not fit the grid's int sizes.
inline int gvxFFTExtent(int n)
{
  long long m = 1;
  while (m < n) m *= 2;
  if (m > INT_MAX) gvxCheckAlloc<void>(nullptr, "gvxRawRaster::create");
  return int(m);
}

// A complex work grid of element W with the power-of-two sizes that hold the
// source, its real band a copy of the source and zero elsewhere. Built from
// its sizes alone: the work grid's geometry is never observed.
template<class W, class T>
std::unique_ptr<gvxGrid<W, gvxRawRaster<W>>> gvxFFTWorkGrid(const gvxFFTSource<T>& s,
                                                             gvxDataType code)
{
  typedef gvxGrid<W, gvxRawRaster<W>> Work;
  std::unique_ptr<Work> g(gvxCheckAlloc(
      new (std::nothrow) Work(gvxFFTExtent(s.n[0]), gvxFFTExtent(s.n[1]), gvxFFTExtent(s.n[2]),
                              code, 2),
      "gvxGrid<T, RASTER>::gvxGrid"));
  const size_t mx = size_t(g->getNX(0)), mxy = mx * size_t(g->getNY(0));
  const size_t nx = size_t(s.n[0]), nxy = nx * size_t(s.n[1]);
  W* const re = g->getBand(0)->rowStartPtr(0, 0);
  for (size_t z = 0; z < size_t(s.n[2]); z++)
    for (size_t y = 0; y < size_t(s.n[1]); y++) {
      const T* const src = s.v + y * nx + z * nxy;
      W* const dst = re + y * mx + z * mxy;
      for (size_t x = 0; x < nx; x++) dst[x] = W(src[x]);
    }
  return g;
}

// The real part of the inverse transform over the source's own voxels, each
// value limited to the type's range in double (32-bit limits are not exact in
// float) and then stored by the saturating conversion.
template<class W, class T>
void gvxFFTWriteBack(const gvxGrid<W, gvxRawRaster<W>>& g, const gvxFFTSource<T>& s)
{
  const size_t mx = size_t(g.getNX(0)), mxy = mx * size_t(g.getNY(0));
  const size_t nx = size_t(s.n[0]), nxy = nx * size_t(s.n[1]);
  const W* const re = g.getBand(0)->rowStartPtr(0, 0);
  for (size_t z = 0; z < size_t(s.n[2]); z++)
    for (size_t y = 0; y < size_t(s.n[1]); y++) {
      const W* const src = re + y * mx + z * mxy;
      T* const dst = s.v + y * nx + z * nxy;
      for (size_t x = 0; x < nx; x++) {
        double v = double(src[x]);
        if (v > s.tmax) v = s.tmax;
        if (s.tmin > v) v = s.tmin;
        dst[x] = gvxSaturate<T>(v);
      }
    }
}

// The low band of an axis of extended size m and half-width s: the constant
// term and the frequencies 1 to s - 1 and -1 to -s. Index 0 stays low even at
// s = 0, where the axis keeps only its mean.
inline std::vector<char> gvxFFTLowBand(int m, int s)
{
  std::vector<char> low(static_cast<size_t>(m));
  for (int k = 0; k < m; k++) low[size_t(k)] = k == 0 || k < s || k >= m - s;
  return low;
}

// A cut-off as a fraction of the Nyquist frequency of an axis of n voxels:
// above 1 acts as 1, and below 1/n (or not a number) as 1/n, the lowest
// frequency the axis resolves.
inline float gvxFFTCutoff(float p, int n)
{
  if (p > 1.0f) p = 1.0f;
  const float least = float(1.0 / n);
  if (!(p >= least)) p = least;
  return p;
}

// Ideal box filter of a complex spectrum: the low-pass clears every
// coefficient that lies in the high band of any axis, the high-pass every one
// that lies in the low bands of all three.
inline void gvxFFTBoxMask(float* re, float* im, const int m[3], const float cut[3], bool lowpass)
{
  std::vector<char> low[3];
  for (int a = 0; a < 3; a++) low[a] = gvxFFTLowBand(m[a], int(m[a] * cut[a] * 0.5));
  size_t i = 0;
  for (int z = 0; z < m[2]; z++)
    for (int y = 0; y < m[1]; y++) {
      const bool lowYZ = low[1][size_t(y)] && low[2][size_t(z)];
      for (int x = 0; x < m[0]; x++, i++) {
        const bool allLow = lowYZ && low[0][size_t(x)];
        if (allLow != lowpass) re[i] = im[i] = 0.0f;
      }
    }
}

// The band to filter, or false when there is nothing to filter: a volume
// without bands or without voxels is left as it is. Only a single band is
// filtered.
template<class T, class RASTER>
bool gvxFFTSourceOf(const gvxGrid<T, RASTER>& g, gvxFFTSource<T>& s)
{
  if (g.getNBands() > 1) {
    std::fputs("gvxGrid<T, RASTER>::fft3D - Single band data supported only\n", stderr);
    std::exit(1);
  }
  if (g.getNBands() == 0) return false;
  s.v = g.getBand(0)->rowStartPtr(0, 0);
  s.n[0] = g.getNX(0);
  s.n[1] = g.getNY(0);
  s.n[2] = g.getNZ(0);
  s.tmin = double(g.getTypeMin(-1, 0));
  s.tmax = double(g.getTypeMax(-1, 0));
  return s.n[0] > 0 && s.n[1] > 0 && s.n[2] > 0;
}

// Box low-pass or high-pass of band 0, the cut-offs given per axis as
// fractions of the Nyquist frequency; the transform runs in float.
template<class T, class RASTER>
void gvxFFTBoxFilter(gvxGrid<T, RASTER>& g, float px, float py, float pz, bool lowpass)
{
  gvxFFTSource<T> s;
  if (!gvxFFTSourceOf(g, s)) return;
  auto aux = gvxFFTWorkGrid<float>(s, gvxFloatType);
  aux->fft3D(1);
  const int m[3] = {aux->getNX(0), aux->getNY(0), aux->getNZ(0)};
  // The clamp uses the volume's own sizes, the half-widths the extended ones.
  const float cut[3] = {gvxFFTCutoff(px, s.n[0]), gvxFFTCutoff(py, s.n[1]),
                        gvxFFTCutoff(pz, s.n[2])};
  gvxFFTBoxMask(aux->getBand(0)->rowStartPtr(0, 0), aux->getBand(1)->rowStartPtr(0, 0), m, cut,
                lowpass);
  aux->fft3D(-1);
  gvxFFTWriteBack(*aux, s);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::fftlowpass(float px, float py, float pz)
{
  gvxFFTBoxFilter(*this, px, py, pz, true);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::ffthighpass(float px, float py, float pz)
{
  gvxFFTBoxFilter(*this, px, py, pz, false);
}

// Circular convolution of band 0 with the filter volume's band 0 over the
// extended sizes, the filter's voxel (0, 0, 0) the kernel's origin: the
// product of the two spectra, in double. Filter voxels beyond the extended
// grid are left out; a filter without bands is an all-zero kernel.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::fftfilter(gvxVolume* filter)
{
  GVX_ASSERT(filter != nullptr);
  if (filter->getNBands() > 1) {
    std::fputs("gvxGrid<T, RASTER>::fft3D - Single band data supported only\n", stderr);
    std::exit(1);
  }
  gvxFFTSource<T> s;
  if (!gvxFFTSourceOf(*this, s)) return;
  auto aux = gvxFFTWorkGrid<double>(s, gvxDoubleType);
  aux->fft3D(1);
  gvxGrid<double, gvxRawRaster<double>> faux(aux->getNX(0), aux->getNY(0), aux->getNZ(0),
                                             gvxDoubleType, 2);
  if (filter->getNBands() == 1) faux.pasteBand(filter, GVX_OP_REPLACE, 0, 0, 0, 0, 0);
  faux.fft3D(1);
  double* const a = aux->getBand(0)->rowStartPtr(0, 0);
  double* const b = aux->getBand(1)->rowStartPtr(0, 0);
  const double* const c = faux.getBand(0)->rowStartPtr(0, 0);
  const double* const d = faux.getBand(1)->rowStartPtr(0, 0);
  const size_t count = size_t(aux->getNX(0)) * size_t(aux->getNY(0)) * size_t(aux->getNZ(0));
  for (size_t i = 0; i < count; i++) {
    const double re = a[i] * c[i] - b[i] * d[i];
    b[i] = a[i] * d[i] + b[i] * c[i];
    a[i] = re;
  }
  aux->fft3D(-1);
  gvxFFTWriteBack(*aux, s);
}
