// Central-difference vectors, kernel choices, and density and gradient
// interpolation of a band.

#include <algorithm>
#include <cmath>
#include <limits>

#include "gvxInterp.h"

// Neighbours are read mirrored, so the component along an axis is 0 on its
// border voxels, and on an axis of one voxel both neighbours are that voxel.
// They are computed in 64 bits: a coordinate at an int limit has a neighbour
// beyond it, which the mirror then brings back into the band.
template<class T, class RASTER>
gvxVector3D<float> gvxBand<T, RASTER>::getCDNormal(int x, int y, int z) const
{
  const auto w = [this](long long i, long long j, long long k) {
    return float(raster->get(gvxReflect(i, nx), gvxReflect(j, ny), gvxReflect(k, nz)));
  };
  const long long X = x, Y = y, Z = z;
  return gvxVector3D<float>(w(X + 1, Y, Z) - w(X - 1, Y, Z), w(X, Y + 1, Z) - w(X, Y - 1, Z),
                            w(X, Y, Z + 1) - w(X, Y, Z - 1));
}

namespace {

// Half-width of a Gaussian kernel f (the density or its derivative) of
// deviation s: four deviations, at least 2 taps a side. False for a deviation
// that is not positive and finite, whose half-width does not fit an int, or
// so small that the product of three of the kernel's largest weights (its
// magnitude at `peak`), one per axis of a separable sample, is no finite
// float: such a sample of a constant band overflows, and an overflowed
// partial sum times a zero weight is NaN.
inline bool gvxGaussHalfWidth(gvxKernelFunc f, float s, float peak, int* w)
{
  if (!(s > 0.0f) || !std::isfinite(s)) return false;
  const double h = 4.0 * double(s);
  if (!(h < 2147483648.0)) return false;
  const double m = std::fabs(double(f(peak, s)));
  if (!(m * m * m <= double(std::numeric_limits<float>::max()))) return false;
  *w = std::max(2, int(h));
  return true;
}

// Sets the three fields of one kernel choice from interpolation code f:
// nearest neighbour, linear, cubic or Gaussian (deviation s). Other codes and
// unusable deviations leave the fields unchanged.
inline void gvxSelectInterp(int f, float s, gvxKernelFunc* fn, int* w, float* param)
{
  switch (f) {
  case gvxIntNN: *fn = h01; *w = 1; break;
  case gvxIntLin: *fn = h02; *w = 1; break;
  case gvxIntCub: *fn = h13; *w = 2; break;
  case gvxIntGauss:
    if (gvxGaussHalfWidth(gauss, s, 0.0f, w)) {
      *fn = gauss;
      *param = s;
    }
    break;
  default: break;
  }
}

} // namespace

template<class T, class RASTER>
void gvxBand<T, RASTER>::defIntFilter(intFilter f, float sigma)
{
  gvxSelectInterp(f, sigma, &fi, &wi, &gss2);
}

// The cross-axis kernel and the derivative kernel are chosen independently.
template<class T, class RASTER>
void gvxBand<T, RASTER>::defGradFilter(intFilter f, gradFilter g, float si, float sg)
{
  gvxSelectInterp(f, si, &fgi, &wgi, &gss2g);
  switch (g) {
  case gvxGradLin: fg = dx2; wg = 2; break;
  case gvxGradQuad2EF: fg = d12; wg = 2; break;
  case gvxGradQuad3EF: fg = d13; wg = 3; break;
  case gvxGradGabor:
    if (gvxGaussHalfWidth(gabor, sg, sg, &wg)) { // gabor is largest at +-sg
      fg = gabor;
      gbs = sg;
    }
    break;
  default: break;
  }
}

template<class T, class RASTER>
float gvxBand<T, RASTER>::intDens(const gvxVector3D<float>& p) const
{
  if (!isInside(p, 0)) return 0.0f;
  const gvxAxisTaps x(fi, wi, gss2, p.x, nx, 1), y(fi, wi, gss2, p.y, ny, size_t(nx)),
      z(fi, wi, gss2, p.z, nz, raster->nxy);
  return gvxSeparableSum(raster->data, x, y, z);
}

// Each gradient component runs the derivative kernel along its own axis as the
// innermost sum and the cross kernel along the two others.
template<class T, class RASTER>
float gvxBand<T, RASTER>::intGradX(const gvxVector3D<float>& p) const
{
  if (!isInside(p, 0)) return 0.0f;
  const gvxAxisTaps y(fgi, wgi, gss2g, p.y, ny, size_t(nx)),
      z(fgi, wgi, gss2g, p.z, nz, raster->nxy), x(fg, wg, gbs, p.x, nx, 1);
  return gvxSeparableSum(raster->data, y, z, x);
}

template<class T, class RASTER>
float gvxBand<T, RASTER>::intGradY(const gvxVector3D<float>& p) const
{
  if (!isInside(p, 0)) return 0.0f;
  const gvxAxisTaps z(fgi, wgi, gss2g, p.z, nz, raster->nxy), x(fgi, wgi, gss2g, p.x, nx, 1),
      y(fg, wg, gbs, p.y, ny, size_t(nx));
  return gvxSeparableSum(raster->data, z, x, y);
}

template<class T, class RASTER>
float gvxBand<T, RASTER>::intGradZ(const gvxVector3D<float>& p) const
{
  if (!isInside(p, 0)) return 0.0f;
  const gvxAxisTaps x(fgi, wgi, gss2g, p.x, nx, 1), y(fgi, wgi, gss2g, p.y, ny, size_t(nx)),
      z(fg, wg, gbs, p.z, nz, raster->nxy);
  return gvxSeparableSum(raster->data, x, y, z);
}

// The three components of intGradX, intGradY and intGradZ, in the same
// summation orders, with each axis's cross and derivative taps built once.
template<class T, class RASTER>
gvxVector3D<float> gvxBand<T, RASTER>::intGrad(const gvxVector3D<float>& p) const
{
  if (!isInside(p, 0)) return gvxVector3D<float>(0.0f, 0.0f, 0.0f);
  const gvxAxisTaps cx(fgi, wgi, gss2g, p.x, nx, 1), cy(fgi, wgi, gss2g, p.y, ny, size_t(nx)),
      cz(fgi, wgi, gss2g, p.z, nz, raster->nxy);
  const gvxAxisTaps dx(fg, wg, gbs, p.x, nx, 1), dy(fg, wg, gbs, p.y, ny, size_t(nx)),
      dz(fg, wg, gbs, p.z, nz, raster->nxy);
  return gvxGradientSums(raster->data, cx, cy, cz, dx, dy, dz);
}

// The band members of this file, one X(T, result, name, (parameters), qualifier)
// each, instantiated in gvxSample.cpp.
#define GVX_BAND_SAMPLE_OPS(X, T) \
  X(T, gvxVector3D<float>, getCDNormal, (int, int, int), const) \
  X(T, void, defIntFilter, (intFilter, float), ) \
  X(T, void, defGradFilter, (intFilter, gradFilter, float, float), ) \
  X(T, float, intDens, (const gvxVector3D<float>&), const) \
  X(T, gvxVector3D<float>, intGrad, (const gvxVector3D<float>&), const) \
  X(T, float, intGradX, (const gvxVector3D<float>&), const) \
  X(T, float, intGradY, (const gvxVector3D<float>&), const) \
  X(T, float, intGradZ, (const gvxVector3D<float>&), const)
