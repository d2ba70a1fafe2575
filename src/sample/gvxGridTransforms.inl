// Resampling to cubic voxels, subsampling, the affine transform and the
// thin-plate-spline entry point. Each makes a new grid of the same element
// type from band 0 of this one; the other bands of the result stay 0.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "gvxInterp.h"
#include "gvxMatrixF.h"
#include "io/gvxSafeLoad.h"

namespace {

[[noreturn]] inline void gvxTransformFail(const char* method, const char* what)
{
  std::fprintf(stderr, "gvxGrid<T, RASTER>::%s - %s\n", method, what);
  std::exit(1);
}

// A lattice without voxels: its sampling loops must not walk the rows of
// its other axes, which can number in the millions.
inline bool gvxEmptyLattice(const int n[3])
{
  return n[0] == 0 || n[1] == 0 || n[2] == 0;
}

// Output counts of a lattice of cubic voxels of edge v over the extents ext:
// each quotient truncated toward zero. False when v is not a positive finite
// number, a count is not a number or does not fit an int, or a grid of these
// counts would not fit the machine's memory.
inline bool gvxLatticeCounts(const float ext[3], float v, int nbands, gvxDataType dt,
                             size_t elementBytes, int n[3])
{
  if (!(v > 0.0f) || !std::isfinite(v)) return false;
  for (int a = 0; a < 3; a++) {
    const float q = ext[a] / v;
    if (!(q >= 0.0f && q < 2147483648.0f)) return false;
    n[a] = int(q);
  }
  if (gvxEmptyLattice(n)) return true; // an empty result costs nothing
  return gvxCheckVolumeHeader(gvxDefaultHeader(n[0], n[1], n[2], dt, nbands), elementBytes) == 0;
}

} // namespace

// The least voxel edge over the three axes; NaN when the geometry gives none.
template<class T, class RASTER>
static float gvxSmallestVoxel(const gvxGrid<T, RASTER>& g)
{
  const float m[3] = {g.getGWMinX(), g.getGWMinY(), g.getGWMinZ()};
  float least = m[0];
  for (float x : m) {
    if (std::isnan(x)) return x;
    least = std::min(least, x);
  }
  return least;
}

template<class T, class RASTER>
gvxVolume* gvxGrid<T, RASTER>::resampleToIso(float voxsize) const
{
  GVX_ASSERT(validBand(0));
  if (voxsize < 0) voxsize = gvxSmallestVoxel(*this);
  const float ext[3] = {getGWSizeX(), getGWSizeY(), getGWSizeZ()};
  int n[3];
  if (!gvxLatticeCounts(ext, voxsize, hdr.nbands, hdr.dtype, sizeof(T), n))
    gvxTransformFail("resampleToIso", "invalid voxel size");
  gvxGrid* iv = gvxCheckAlloc(new (std::nothrow) gvxGrid(n[0], n[1], n[2], hdr.dtype, hdr.nbands),
                              "gvxGrid<T, RASTER>::resampleToIso");
  iv->setGDim(gvxCubic, hdr.units, voxsize);
  std::cerr << double(voxsize) << ' ' << n[0] << ' ' << n[1] << ' ' << n[2] << std::endl;
  if (gvxEmptyLattice(n)) return iv;

  const Band& src = *bands[0];
  const int in[3] = {src.getNX(), src.getNY(), src.getNZ()};
  const float step[3] = {float(in[0]) / float(n[0]), float(in[1]) / float(n[1]),
                         float(in[2]) / float(n[2])};
  T* dst = iv->bands[0]->rowStartPtr(0, 0);
  const typename Band::Kernel k = src.densityKernel();
  auto put = [dst](size_t i, float v) { dst[i] = gvxSaturate<T>(v); };
  if (gvxSampleLattice(src.rowStartPtr(0, 0), in, k.f, k.w, k.s, n, step, put)) return iv;

  // Without scratch memory for the weight tables, or for a lattice much
  // sparser than the input's slices: one sample per point.
  gvxVectorF p(0.0f, 0.0f, 0.0f);
  for (int z = 0; z < n[2]; z++, p.z += step[2]) {
    p.y = 0.0f;
    for (int y = 0; y < n[1]; y++, p.y += step[1]) {
      p.x = 0.0f;
      for (int x = 0; x < n[0]; x++, p.x += step[0])
        put(size_t(x) + size_t(n[0]) * (size_t(y) + size_t(n[1]) * size_t(z)), src.intDens(p));
    }
  }
  return iv;
}

template<class T, class RASTER>
gvxVolume* gvxGrid<T, RASTER>::subsample(int subx, int suby, int subz) const
{
  GVX_ASSERT(validBand(0));
  if (subx < 1 || suby < 1 || subz < 1)
    gvxTransformFail("subsample", "factors must be at least 1");
  const Band& src = *bands[0];
  const int n[3] = {src.getNX() / subx, src.getNY() / suby, src.getNZ() / subz};
  gvxGrid* iv = gvxCheckAlloc(new (std::nothrow) gvxGrid(n[0], n[1], n[2], hdr.dtype, hdr.nbands),
                              "gvxGrid<T, RASTER>::subsample");
  T* dst = iv->bands[0]->rowStartPtr(0, 0);
  for (int z = 0; z < n[2]; z++)
    for (int y = 0; y < n[1]; y++) {
      const T* s = src.rowStartPtr(y * suby, z * subz);
      for (int x = 0; x < n[0]; x++) *dst++ = s[size_t(x) * size_t(subx)];
    }
  return iv;
}

template<class T, class RASTER>
gvxVolume* gvxGrid<T, RASTER>::transform(float voxsize, bool keepdim, gvxMatrixF& mat) const
{
  GVX_ASSERT(validBand(0));
  // Checked before anything else: with keepdim the counts do not pass
  // through the transformed box, so nothing below would notice.
  for (const auto& row : mat.x)
    for (float e : row)
      if (!std::isfinite(e)) gvxTransformFail("transform", "matrix entries must be finite");
  if (voxsize < 0) voxsize = gvxSmallestVoxel(*this);
  const Band& src = *bands[0];
  const int in[3] = {src.getNX(), src.getNY(), src.getNZ()};
  const float sx = getGWSizeX() / float(in[0]), sy = getGWSizeY() / float(in[1]),
              sz = getGWSizeZ() / float(in[2]);
  const gvxMatrixF umat = ScaleMatrixF(sx, sy, sz);

  // The output box holds the transformed input box; its extents do not depend
  // on the translation of mat.
  float ext[3];
  if (keepdim) {
    for (int a = 0; a < 3; a++) ext[a] = float(in[a]) * voxsize;
  } else {
    const gvxMatrixF amat = umat * mat;
    const float X = float(in[0]), Y = float(in[1]), Z = float(in[2]);
    const gvxVectorF corners[8] = {gvxVectorF(0, 0, 0), gvxVectorF(0, 0, Z), gvxVectorF(0, Y, 0),
                                   gvxVectorF(X, 0, 0), gvxVectorF(0, Y, Z), gvxVectorF(X, 0, Z),
                                   gvxVectorF(X, Y, 0), gvxVectorF(X, Y, Z)};
    gvxVectorF bmin = amat * corners[0], bmax = bmin;
    for (int c = 1; c < 8; c++) {
      const gvxVectorF q = amat * corners[c];
      bmin = gvxVectorF(std::min(bmin.x, q.x), std::min(bmin.y, q.y), std::min(bmin.z, q.z));
      bmax = gvxVectorF(std::max(bmax.x, q.x), std::max(bmax.y, q.y), std::max(bmax.z, q.z));
    }
    ext[0] = bmax.x - bmin.x;
    ext[1] = bmax.y - bmin.y;
    ext[2] = bmax.z - bmin.z;
  }
  int n[3];
  if (!gvxLatticeCounts(ext, voxsize, hdr.nbands, hdr.dtype, sizeof(T), n))
    gvxTransformFail("transform", "invalid voxel size");
  if (keepdim)
    for (int a = 0; a < 3; a++) n[a] = in[a];
  gvxGrid* iv = gvxCheckAlloc(new (std::nothrow) gvxGrid(n[0], n[1], n[2], hdr.dtype, hdr.nbands),
                              "gvxGrid<T, RASTER>::transform");
  iv->setGDim(gvxCubic, hdr.units, voxsize);

  // Input grid coordinates about the input's centre, to physical lengths,
  // through mat, to output coordinates about the output's centre; sampling
  // runs the other way.
  gvxMatrixF tmat = TranslationMatrixF(gvxVectorF(-float(in[0]) / 2, -float(in[1]) / 2, -float(in[2]) / 2));
  tmat *= umat;
  tmat *= mat;
  tmat *= TranslationMatrixF(
      gvxVectorF(iv->getGWSizeX() / 2, iv->getGWSizeY() / 2, iv->getGWSizeZ() / 2));
  const gvxMatrixF inv = Invert(tmat);
  if (gvxEmptyLattice(n)) return iv;

  T* dst = iv->bands[0]->rowStartPtr(0, 0);
  gvxVectorF p(0.0f, 0.0f, 0.0f);
  for (int z = 0; z < n[2]; z++, p.z += voxsize) {
    p.y = 0.0f;
    for (int y = 0; y < n[1]; y++, p.y += voxsize) {
      p.x = 0.0f;
      for (int x = 0; x < n[0]; x++, p.x += voxsize) *dst++ = gvxSaturate<T>(src.intDens(inv * p));
    }
  }
  return iv;
}

template<class T, class RASTER>
gvxVolume* gvxGrid<T, RASTER>::TPSWarp(gvxVectorF*, gvxVectorF*, int, int, int, int) const
{
  std::cerr << "gvxGrid<T, RASTER>::TPSWarp: "
            << "No Numerical Recipes library, noTPS warp. " << std::endl;
  std::cerr << "Output data is identical to input." << std::endl;
  return Dup();
}

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each, instantiated in gvxTransforms.cpp.
#define GVX_TRANSFORMS_OPS(X, T) \
  X(T, gvxVolume*, transform, (float, bool, gvxMatrixF&), const) \
  X(T, gvxVolume*, resampleToIso, (float), const) \
  X(T, gvxVolume*, subsample, (int, int, int), const) \
  X(T, gvxVolume*, TPSWarp, (gvxVectorF*, gvxVectorF*, int, int, int, int), const)
