// Voxel operations of the grid: arithmetic and its operators, point
// operations, bounding box, crop and autocrop, masking and pasting, quarter
// turns and the octant exchange. A band number that names no band of a grid
// stops the process at the precondition of the method that received it.

#include <climits>

#include "gvxVoxelOps.h"
#include "model/gvxExtents.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each, for the explicit instantiations of gvxVoxelOps.cpp.
#define GVX_VOXELOPS_OPS(X, T) \
  X(T, void, arith, (gvxVolume*, int, int, int), ) \
  X(T, void, arith, (T, int, int), ) \
  X(T, void, arithF, (float, int, int), ) \
  X(T, void, arithI, (int, int, int), ) \
  X(T, gvxGridOf<T>&, operator+=, (gvxGridOf<T>&), ) \
  X(T, gvxGridOf<T>&, operator*=, (gvxGridOf<T>&), ) \
  X(T, gvxGridOf<T>&, operator/=, (gvxGridOf<T>&), ) \
  X(T, gvxGridOf<T>&, operator+=, (float), ) \
  X(T, gvxGridOf<T>&, operator-=, (float), ) \
  X(T, gvxGridOf<T>&, operator*=, (float&), ) \
  X(T, gvxGridOf<T>&, operator^=, (gvxVolume*), ) \
  X(T, void, invert, (int), ) \
  X(T, void, addGNoise, (float, int), ) \
  X(T, void, addPNoise, (int), ) \
  X(T, void, classexample, (float, int), ) \
  X(T, gvxVolume*, threshold, (float, float, int), ) \
  X(T, void, densityStretch, (float, float, int), ) \
  X(T, void, getBBox, (int*, int*, int*, int*, int*, int*, int), ) \
  X(T, void, crop, (int, int, int, int, int, int), ) \
  X(T, void, autocrop, (int, gvxVolume*), ) \
  X(T, void, mask, (gvxVolume*, bool), ) \
  X(T, void, pasteBand, (gvxVolume*, int, int, int, int, int, int), ) \
  X(T, void, quarterTurn, (int), ) \
  X(T, void, rotX90, (), ) \
  X(T, void, rotY90, (), ) \
  X(T, void, rotZ90, (), ) \
  X(T, void, transpose, (int), )

// The band methods behind them, instantiated in the same unit.
#define GVX_VOXELOPS_BAND_OPS(X, T) \
  X(T, T, getTypeMax, (int), const) \
  X(T, T, getTypeMin, (int), const) \
  X(T, void, arith, (T, int), ) \
  X(T, void, arith, (gvxBandOf<T>*, int), ) \
  X(T, void, invert, (), ) \
  X(T, void, threshold, (gvxBandOf<unsigned char>*, T, T), const) \
  X(T, void, addGNoise, (float), ) \
  X(T, void, addPNoise, (), ) \
  X(T, void, classexample, (T), ) \
  X(T, void, densityStretch, (float, float), ) \
  X(T, void, getBBox, (int*, int*, int*, int*, int*, int*), const) \
  X(T, void, crop, (int, int, int, int, int, int), ) \
  X(T, void, quarterTurn, (int), ) \
  X(T, void, rotX90, (), ) \
  X(T, void, rotY90, (), ) \
  X(T, void, rotZ90, (), ) \
  X(T, void, transpose, (), )

// ---- arithmetic -------------------------------------------------------------

template<class T, class RASTER>
void gvxGrid<T, RASTER>::arith(gvxVolume* s2, int op, int b1, int b2)
{
  gvxGrid* g = dynamic_cast<gvxGrid*>(s2);
  if (!g) {
    std::fputs(
        "gvxGrid<T, RASTER>::arith - operand volumes must have the same voxel and raster type\n",
        stderr);
    std::exit(1);
  }
  if (getNX(0) != g->getNX(0) || getNY(0) != g->getNY(0) || getNZ(0) != g->getNZ(0)) {
    std::fputs("gvxGrid<T, RASTER>::arith - volume dimensions must be equal\n", stderr);
    std::exit(1);
  }
  if (b1 == -1 && b2 == -1) {
    if (g->getNBands() != nbands) {
      std::fputs("gvxGrid<T, RASTER>::arith : Number of bands in operands not equal\n", stderr);
      std::exit(1);
    }
    for (int i = 0; i < nbands; i++) bands[i]->arith(g->bands[i], op);
    return;
  }
  GVX_ASSERT(b1 == -1 || validBand(b1));
  GVX_ASSERT(g->validBand(b2));
  forBands(b1, [&](Band* b) { b->arith(g->bands[b2], op); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::arith(T val, int op, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [&](Band* b) { b->arith(val, op); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::arithF(float val, int op, int band)
{
  arith(gvxSaturate<T>(val), op, band);
}

// An integer conversion: a narrower integer T keeps the low bits of val.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::arithI(int val, int op, int band)
{
  arith(static_cast<T>(val), op, band);
}

template<class T, class RASTER>
gvxGrid<T, RASTER>& gvxGrid<T, RASTER>::operator+=(gvxGrid& v)
{
  static_cast<gvxVolume*>(this)->arith(&v, GVX_OP_ADD, -1, -1);
  return *this;
}

template<class T, class RASTER>
gvxGrid<T, RASTER>& gvxGrid<T, RASTER>::operator*=(gvxGrid& v)
{
  static_cast<gvxVolume*>(this)->arith(&v, GVX_OP_MUL, -1, -1);
  return *this;
}

template<class T, class RASTER>
gvxGrid<T, RASTER>& gvxGrid<T, RASTER>::operator/=(gvxGrid& v)
{
  static_cast<gvxVolume*>(this)->arith(&v, GVX_OP_DIV, -1, -1);
  return *this;
}

template<class T, class RASTER>
gvxGrid<T, RASTER>& gvxGrid<T, RASTER>::operator+=(float v)
{
  arith(gvxSaturate<T>(v), GVX_OP_ADD, -1);
  return *this;
}

template<class T, class RASTER>
gvxGrid<T, RASTER>& gvxGrid<T, RASTER>::operator-=(float v)
{
  arith(gvxSaturate<T>(v), GVX_OP_SUB, -1);
  return *this;
}

template<class T, class RASTER>
gvxGrid<T, RASTER>& gvxGrid<T, RASTER>::operator*=(float& v)
{
  arith(gvxSaturate<T>(v), GVX_OP_MUL, -1);
  return *this;
}

template<class T, class RASTER>
gvxGrid<T, RASTER>& gvxGrid<T, RASTER>::operator^=(gvxVolume* kernel)
{
  static_cast<gvxVolume*>(this)->generalFilter(kernel, -1);
  return *this;
}

// ---- point operations -------------------------------------------------------

template<class T, class RASTER>
void gvxGrid<T, RASTER>::invert(int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [](Band* b) { b->invert(); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::addGNoise(float sigma, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [sigma](Band* b) { b->addGNoise(sigma); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::addPNoise(int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [](Band* b) { b->addPNoise(); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::classexample(float density, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  const T d = gvxSaturate<T>(density);
  forBands(band, [d](Band* b) { b->classexample(d); });
}

// The result is an unsigned 8-bit grid on a copy of this grid's header, with
// one band when a single band is thresholded.
template<class T, class RASTER>
gvxVolume* gvxGrid<T, RASTER>::threshold(float lo, float hi, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  typedef gvxGrid<unsigned char, gvxRawRaster<unsigned char>> MaskGrid;
  gvxHeader h = getHeader();
  h.dtype = gvxUCharType;
  if (band != -1) h.nbands = 1;
  // Every voxel of every band of the result is written below.
  MaskGrid* res =
      gvxCheckAlloc(new (std::nothrow) MaskGrid(h, gvxNoFill), "gvxGrid<T, RASTER>::threshold");
  const T l = gvxSaturate<T>(lo), u = gvxSaturate<T>(hi);
  if (band == -1) {
    for (int i = 0; i < nbands; i++) bands[i]->threshold(res->getBand(i), l, u);
  } else {
    bands[band]->threshold(res->getBand(0), l, u);
  }
  return res;
}

// ---- bounding box, crop and autocrop ----------------------------------------

// Any band number but -1 answers band 0's box. A grid without bands has no
// content: the box is the inverted start box of the header's sizes.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::getBBox(int* zmin, int* zmax, int* ymin, int* ymax, int* xmin, int* xmax,
                                 int band)
{
  if (nbands <= 0) {
    *zmin = hdr.nz - 1;
    *ymin = hdr.ny - 1;
    *xmin = hdr.nx - 1;
    *zmax = *ymax = *xmax = 0;
    return;
  }
  bands[0]->getBBox(zmin, zmax, ymin, ymax, xmin, xmax);
  if (band != -1) return;
  for (int i = 1; i < nbands; i++) {
    int b[6];
    bands[i]->getBBox(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    int* const lower[3] = {zmin, ymin, xmin};
    int* const upper[3] = {zmax, ymax, xmax};
    for (int a = 0; a < 3; a++) {
      *lower[a] = std::max(*lower[a], b[2 * a]);
      *upper[a] = std::min(*upper[a], b[2 * a + 1]);
    }
  }
}

// A box without voxels once its bounds are resolved leaves the grid as it was,
// with a warning. The extents of the rectilinear axes are cut to the voxels
// kept and their cumulative coordinates rebuilt.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::crop(int zmin, int zmax, int ymin, int ymax, int xmin, int xmax)
{
  if (nbands <= 0) return;
  int first[3], last[3];
  if (!gvxCropAxis(getNX(0), xmin, xmax, first[0], last[0]) ||
      !gvxCropAxis(getNY(0), ymin, ymax, first[1], last[1]) ||
      !gvxCropAxis(getNZ(0), zmin, zmax, first[2], last[2])) {
    std::fputs("gvxGrid<T, RASTER>::crop - the crop box holds no voxel, volume left unchanged\n",
               stderr);
    return;
  }
  for (Band* b : bands) b->crop(zmin, zmax, ymin, ymax, xmin, xmax);
  hdr.nx = bands[0]->getNX();
  hdr.ny = bands[0]->getNY();
  hdr.nz = bands[0]->getNZ();
  float** const extents[3] = {&hdr.rx, &hdr.ry, &hdr.rz};
  float** const sums[3] = {&Sx, &Sy, &Sz};
  const int from = hdr.vtype == gvxRectXYZ ? 0 : (hdr.vtype == gvxRectZ ? 2 : 3);
  for (int a = from; a < 3; a++) {
    if (!*extents[a]) continue;
    const int n = last[a] - first[a] + 1;
    *extents[a] = gvxReplaceExtents(*extents[a], *extents[a] + first[a], n);
    GVX_ASSERT(*extents[a]);
    coordSum(*extents[a], sums[a], n);
  }
}

// The widened bounds are formed without overflow and limited to int.
static inline int gvxWiden(int bound, long long by)
{
  const long long w = bound + by;
  return int(std::min<long long>(INT_MAX, std::max<long long>(INT_MIN, w)));
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::autocrop(int thickness, gvxVolume* cropvolume)
{
  if (nbands <= 0) return;
  int b[6];
  if (cropvolume)
    cropvolume->getBBox(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], 0);
  else
    static_cast<gvxVolume*>(this)->getBBox(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], -1);
  const long long t = thickness;
  static_cast<gvxVolume*>(this)->crop(gvxWiden(b[0], -t), gvxWiden(b[1], t), gvxWiden(b[2], -t),
                                      gvxWiden(b[3], t), gvxWiden(b[4], -t), gvxWiden(b[5], t));
}

// ---- masking and pasting ----------------------------------------------------

template<class T, class RASTER>
void gvxGrid<T, RASTER>::mask(gvxVolume* m, bool inv)
{
  GVX_ASSERT(m != nullptr);
  const int cx = std::min(getNX(0), m->getNX(0));
  const int cy = std::min(getNY(0), m->getNY(0));
  const int cz = std::min(getNZ(0), m->getNZ(0));
  for (int z = 0; z < cz; z++)
    for (int y = 0; y < cy; y++) {
      T* const row = bands[0]->rowStartPtr(y, z);
      for (int x = 0; x < cx; x++) {
        const float v = m->getVal(x, y, z, 0);
        if (inv ? v > 0.0f : !(v > 0.0f)) row[x] = T(0);
      }
    }
}

// The destination voxel is held in double, each result limited to band 0's
// type range; replacing stores the source value by the saturating conversion.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::pasteBand(gvxVolume* s2, int op, int b, int b2, int px, int py, int pz)
{
  GVX_ASSERT(s2 != nullptr);
  GVX_ASSERT(validBand(b));
  GVX_ASSERT(b2 >= 0 && b2 < s2->getNBands());
  if (op != GVX_OP_REPLACE && (op < GVX_OP_ADD || op > GVX_OP_DIV)) return;
  const int off[3] = {px, py, pz};
  const int size[3] = {getNX(0), getNY(0), getNZ(0)};
  const int ssize[3] = {s2->getNX(0), s2->getNY(0), s2->getNZ(0)};
  int lo[3], hi[3];
  for (int a = 0; a < 3; a++) {
    lo[a] = std::max(off[a], 0);
    hi[a] = int(std::min<long long>(size[a], (long long)off[a] + ssize[a]));
    if (lo[a] >= hi[a]) return;
  }
  Band* const dst = bands[b];
  const auto visit = [&](auto combine) {
    for (int z = lo[2]; z < hi[2]; z++)
      for (int y = lo[1]; y < hi[1]; y++) {
        T* const row = dst->rowStartPtr(y, z);
        for (int x = lo[0]; x < hi[0]; x++)
          row[x] = combine(row[x], s2->getVal(x - px, y - py, z - pz, b2));
      }
  };
  if (op == GVX_OP_REPLACE) {
    visit([](T, float s) { return gvxSaturate<T>(s); });
    return;
  }
  const double tmin = double(getTypeMin(-1, 0)), tmax = double(getTypeMax(-1, 0));
  gvxDispatchOp(op, [&](auto code) {
    constexpr int OP = decltype(code)::value;
    visit([tmin, tmax](T d, float s) {
      double r = gvxApplyOp<OP>(double(d), double(s));
      if (r < tmin) r = tmin;
      if (r > tmax) r = tmax;
      return gvxSaturate<T>(r);
    });
  });
}

// ---- quarter turns and octant exchange --------------------------------------

// Rectilinear grids are refused before anything changes. Every band turns, the
// header's sizes follow, and a regular grid's spacings follow their axes.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::quarterTurn(int about)
{
  static const char* const names[3] = {"rotX90", "rotY90", "rotZ90"};
  if (hdr.vtype > gvxRegular) {
    std::fprintf(stderr,
                 "ERROR -- gvxGrid<T, RASTER>::%s -- not implemented for rectilinear grids yet\n",
                 names[about]);
    std::exit(1);
  }
  for (Band* b : bands) {
    if (about == 0) b->rotX90();
    else if (about == 1) b->rotY90();
    else b->rotZ90();
  }
  const int p = gvxTurnAxes[about][0], q = gvxTurnAxes[about][1];
  int* const n[3] = {&hdr.nx, &hdr.ny, &hdr.nz};
  std::swap(*n[p], *n[q]);
  if (hdr.vtype == gvxRegular) {
    float* const spacing[3] = {&hdr.px, &hdr.py, &hdr.pz};
    std::swap(*spacing[p], *spacing[q]);
  }
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::rotX90()
{
  quarterTurn(0);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::rotY90()
{
  quarterTurn(1);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::rotZ90()
{
  quarterTurn(2);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::transpose(int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [](Band* b) { b->transpose(); });
}
