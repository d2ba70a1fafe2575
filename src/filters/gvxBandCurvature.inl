// Curvature of a band's iso-surfaces: every voxel becomes the divergence of
// the normalised gradient, both taken with one-sided differences limited by
// minmod. Differences that would reach outside the band count as 0 (no
// mirroring), so a band of any size, one voxel thin or empty included, is
// handled.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "gvxBand.h"
#include "gvxRawRaster.h"
#include "gvxTypes.h"

// The smaller-magnitude one of two differences of the same sign, else 0.
// The product is compared with a double threshold, so differences whose
// product is at most 1e-8 also count as opposite.
inline float gvxMinmod(float a, float b)
{
  if (a * b <= 1e-8) return 0.0f;
  return a > 0 ? std::min(a, b) : std::max(a, b);
}

// u(p) - u(q) as a single-precision float: integer voxels are converted
// before subtracting (so unsigned values do not wrap); a double difference is
// rounded once.
template<class T>
inline float gvxCurvDiff(T p, T q)
{
  if constexpr (std::is_same_v<T, double>)
    return float(p - q);
  else
    return float(p) - float(q);
}

// Forward and backward differences of s at element i along an axis of n
// voxels at stride `step`, c being the coordinate along that axis.
template<class T>
struct gvxCurvDiffs {
  float fwd, bwd;
  gvxCurvDiffs(const T* s, size_t i, ptrdiff_t c, ptrdiff_t n, size_t step)
      : fwd(c < n - 1 ? gvxCurvDiff(s[i + step], s[i]) : 0.0f),
        bwd(c > 0 ? gvxCurvDiff(s[i], s[i - step]) : 0.0f)
  {
  }
};

// One component of the normalised gradient: the forward difference d along
// its own axis over the norm whose squares were summed in x, y, z order. The
// root and the division are taken in double; an integer band keeps only the
// truncated component, -1, 0 or +1.
template<class T>
inline T gvxCurvComponent(float d, float denom)
{
  const float eps = 1e-8f;
  if (denom <= eps) return T(0);
  return gvxSaturate<T>(double(d) / std::sqrt(double(denom)));
}

// The filter on the nx*ny*nz voxels at u; bx, by, bz are scratch stores of
// the same size for the three components.
template<class T>
void gvxDivGradNorm(T* u, T* bx, T* by, T* bz, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t nz)
{
  const size_t sx = 1, sy = size_t(nx), sz = size_t(nx) * size_t(ny);
  size_t i = 0;
  for (ptrdiff_t z = 0; z < nz; z++)
    for (ptrdiff_t y = 0; y < ny; y++)
      for (ptrdiff_t x = 0; x < nx; x++, i++) {
        const gvxCurvDiffs<T> dx(u, i, x, nx, sx), dy(u, i, y, ny, sy), dz(u, i, z, nz, sz);
        const float mx = gvxMinmod(dx.fwd, dx.bwd), my = gvxMinmod(dy.fwd, dy.bwd),
                    mz = gvxMinmod(dz.fwd, dz.bwd);
        // Each component uses its own forward difference and the limited
        // differences of the two other axes.
        bx[i] = gvxCurvComponent<T>(dx.fwd, dx.fwd * dx.fwd + my * my + mz * mz);
        by[i] = gvxCurvComponent<T>(dy.fwd, mx * mx + dy.fwd * dy.fwd + mz * mz);
        bz[i] = gvxCurvComponent<T>(dz.fwd, mx * mx + my * my + dz.fwd * dz.fwd);
      }
  // The result reads only the components, so it can overwrite u in place.
  i = 0;
  for (ptrdiff_t z = 0; z < nz; z++)
    for (ptrdiff_t y = 0; y < ny; y++)
      for (ptrdiff_t x = 0; x < nx; x++, i++) {
        const gvxCurvDiffs<T> dx(bx, i, x, nx, sx), dy(by, i, y, ny, sy), dz(bz, i, z, nz, sz);
        const float r = (gvxMinmod(dx.fwd, dx.bwd) + gvxMinmod(dy.fwd, dy.bwd)) +
                        gvxMinmod(dz.fwd, dz.bwd);
        u[i] = gvxSaturate<T>(r);
      }
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::divgradnorm()
{
  if (voxelCount() == 0) return;
  // Scratch stores of the band's element type: the components are kept as
  // the band would keep them.
  RASTER cx(nx, ny, nz), cy(nx, ny, nz), cz(nx, ny, nz);
  gvxDivGradNorm<T>(raster->data, cx.data, cy.data, cz.data, nx, ny, nz);
}

#define GVX_BAND_CURVATURE_OPS(X, T) X(T, void, divgradnorm, (), )
