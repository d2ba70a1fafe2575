// Grid types, spacings and extents, world sizes and coordinate conversion.
//
// Grid coordinate 0 is world 0 on every axis. A spacing axis maps g to g * p;
// a rectilinear axis maps [i, i+1] linearly onto [S[i], S[i+1]].

#include "gvxExtents.h"

template<class T, class RASTER>
typename gvxGrid<T, RASTER>::Axis gvxGrid<T, RASTER>::axis(int a) const
{
  const int n[3] = {hdr.nx, hdr.ny, hdr.nz};
  const float spacing[3] = {hdr.px, hdr.py, hdr.pz};
  const float* const r[3] = {hdr.rx, hdr.ry, hdr.rz};
  const float* const S[3] = {Sx, Sy, Sz};
  Axis ax = {n[a], std::numeric_limits<float>::quiet_NaN(), nullptr, nullptr};
  const bool rect = hdr.vtype == gvxRectXYZ || (hdr.vtype == gvxRectZ && a == 2);
  if (rect) {
    ax.r = r[a];
    ax.S = S[a];
  } else if (hdr.vtype == gvxCubic) {
    ax.p = hdr.px;
  } else if (hdr.vtype == gvxRegular || hdr.vtype == gvxRectZ) {
    ax.p = spacing[a];
  }
  return ax;
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::worldSize(int a) const
{
  const Axis ax = axis(a);
  return ax.S ? ax.S[ax.n] : float(ax.n) * ax.p;
}

// The smallest extent of a rectilinear axis without voxels is 0.
template<class T, class RASTER>
float gvxGrid<T, RASTER>::minExtent(int a) const
{
  const Axis ax = axis(a);
  if (!ax.S) return ax.p;
  if (ax.n <= 0) return 0.0f;
  float m = ax.r[0];
  for (int i = 1; i < ax.n; i++)
    if (ax.r[i] < m) m = ax.r[i];
  return m;
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::toGridC(int a, float g) const
{
  const Axis ax = axis(a);
  return ax.S ? toGridAx(const_cast<float*>(ax.S), ax.n, g) : g / ax.p;
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::toVolumeC(int a, float g) const
{
  const Axis ax = axis(a);
  return ax.S ? toVolumeAx(const_cast<float*>(ax.S), ax.n, g) : g * ax.p;
}

template<class T, class RASTER>
gvxGridType gvxGrid<T, RASTER>::getGType() const
{
  return hdr.vtype;
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getGWSizeX() const
{
  return worldSize(0);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getGWSizeY() const
{
  return worldSize(1);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getGWSizeZ() const
{
  return worldSize(2);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getGWMinX() const
{
  return minExtent(0);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getGWMinY() const
{
  return minExtent(1);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getGWMinZ() const
{
  return minExtent(2);
}

template<class T, class RASTER>
gvxVectorF gvxGrid<T, RASTER>::toGrid(const gvxVectorF& p) const
{
  return gvxVectorF(toGridC(0, p.x), toGridC(1, p.y), toGridC(2, p.z));
}

template<class T, class RASTER>
gvxVectorF gvxGrid<T, RASTER>::toVolume(const gvxVectorF& p) const
{
  return gvxVectorF(toVolumeC(0, p.x), toVolumeC(1, p.y), toVolumeC(2, p.z));
}

// Extents come from the header's arrays; a rectilinear index is the integer
// part of the coordinate, which the caller keeps inside the axis.
template<class T, class RASTER>
gvxVector3D<float> gvxGrid<T, RASTER>::getVoxelDim(const gvxVector3D<float>& p) const
{
  const float g[3] = {p.x, p.y, p.z};
  float d[3];
  for (int a = 0; a < 3; a++) {
    const Axis ax = axis(a);
    d[a] = ax.S ? ax.r[int(g[a])] : ax.p;
  }
  return gvxVector3D<float>(d[0], d[1], d[2]);
}

template<class T, class RASTER>
gvxVector3D<float> gvxGrid<T, RASTER>::getMaxCoord(int band) const
{
  return validBand(band) ? bands[band]->getMaxCoord(band) : gvxVector3D<float>(0.0f, 0.0f, 0.0f);
}

// World to grid on a rectilinear axis with cumulative coordinates r[0..n].
template<class T, class RASTER>
float gvxGrid<T, RASTER>::toGridAx(float* r, int n, float x) const
{
  if (x == 0.0f) return 0.0f;
  if (x == r[n]) return float(n);
  GVX_ASSERT(x > 0);
  GVX_ASSERT(x < r[n]);
  int j = 0;
  while (x > r[j]) j++; // stops by j = n, since x < r[n]
  const int i = j - 1;  // r[i] < x <= r[i+1]
  return float(i) + (x - r[i]) / (r[i + 1] - r[i]);
}

// Grid to world on a rectilinear axis.
template<class T, class RASTER>
float gvxGrid<T, RASTER>::toVolumeAx(float* r, int n, float x) const
{
  if (x == 0.0f) return 0.0f;
  if (x == float(n)) return r[n];
  GVX_ASSERT(x > 0);
  GVX_ASSERT(x < n);
  const int i = int(x);
  return r[i] + (x - float(i)) * (r[i + 1] - r[i]);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::coordSum(float* dim, float** sum, int n)
{
  delete[] *sum;
  *sum = nullptr;
  float* s = new (std::nothrow) float[size_t(n < 0 ? 0 : n) + 1];
  GVX_ASSERT(s);
  s[0] = 0.0f;
  for (int i = 1; i <= n; i++) s[i] = s[i - 1] + dim[i - 1];
  *sum = s;
}

// Builds the cumulative coordinates of the axes the header's grid type makes
// rectilinear (x and y before z); other types leave the arrays as they are.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::coordsFromHeader()
{
  if (hdr.vtype == gvxRectXYZ) {
    coordSum(hdr.rx, &Sx, hdr.nx);
    coordSum(hdr.ry, &Sy, hdr.ny);
  }
  if (hdr.vtype == gvxRectZ || hdr.vtype == gvxRectXYZ) coordSum(hdr.rz, &Sz, hdr.nz);
}

// ---- setting, reading and scaling the geometry -----------------------------

// The extent arrays and cumulative coordinates an axis no longer uses are
// released when the grid type changes, so the header never keeps arrays its
// type does not name.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::setGDim(gvxGridType vtype, gvxUnitType units, float px)
{
  GVX_ASSERT(vtype == gvxCubic);
  hdr.vtype = gvxCubic;
  hdr.px = px;
  hdr.units = units;
  dropExtents(3);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setGDim(gvxGridType vtype, gvxUnitType units, float px, float py, float pz)
{
  GVX_ASSERT(vtype == gvxRegular);
  hdr.vtype = gvxRegular;
  hdr.px = px;
  hdr.py = py;
  hdr.pz = pz;
  hdr.units = units;
  dropExtents(3);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setGDim(gvxGridType vtype, gvxUnitType units, float px, float py, float* rz)
{
  GVX_ASSERT(vtype == gvxRectZ);
  hdr.px = px;
  hdr.py = py;
  hdr.vtype = gvxRectZ;
  hdr.units = units;
  dropExtents(2);
  hdr.rz = gvxReplaceExtents(hdr.rz, rz, hdr.nz);
  GVX_ASSERT(hdr.rz);
  coordSum(hdr.rz, &Sz, hdr.nz);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setGDim(gvxGridType vtype, gvxUnitType units, float* rx, float* ry, float* rz)
{
  GVX_ASSERT(vtype == gvxRectXYZ);
  hdr.units = units;
  hdr.vtype = gvxRectXYZ;
  hdr.rx = gvxReplaceExtents(hdr.rx, rx, hdr.nx);
  GVX_ASSERT(hdr.rx);
  coordSum(hdr.rx, &Sx, hdr.nx);
  hdr.ry = gvxReplaceExtents(hdr.ry, ry, hdr.ny);
  GVX_ASSERT(hdr.ry);
  coordSum(hdr.ry, &Sy, hdr.ny);
  hdr.rz = gvxReplaceExtents(hdr.rz, rz, hdr.nz);
  GVX_ASSERT(hdr.rz);
  coordSum(hdr.rz, &Sz, hdr.nz);
}

// Releases the extents and cumulative coordinates of the first `axes` axes.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::dropExtents(int axes)
{
  float** r[3] = {&hdr.rx, &hdr.ry, &hdr.rz};
  float** S[3] = {&Sx, &Sy, &Sz};
  for (int a = 0; a < axes; a++) {
    std::free(*r[a]);
    *r[a] = nullptr;
    delete[] *S[a];
    *S[a] = nullptr;
  }
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::getGDim(float* px) const
{
  *px = hdr.px;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::getGDim(float* px, float* py, float* pz) const
{
  *px = hdr.px;
  *py = hdr.py;
  *pz = hdr.pz;
}

// A new[] copy of the header's n extents that the caller releases with
// delete[]; zeros where the header holds no array. Null when the allocation
// failed.
static inline float* gvxCopyOutExtents(const float* src, int n)
{
  const size_t len = n > 0 ? size_t(n) : 0;
  float* d = new (std::nothrow) float[len];
  if (d) {
    for (size_t i = 0; i < len; i++) d[i] = src ? src[i] : 0.0f;
  }
  return d;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::getGDim(float* px, float* py, float** rz) const
{
  *px = hdr.px;
  *py = hdr.py;
  *rz = gvxCopyOutExtents(hdr.rz, getNZ(0));
  GVX_ASSERT(*rz);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::getGDim(float** rx, float** ry, float** rz) const
{
  *rx = gvxCopyOutExtents(hdr.rx, getNX(0));
  GVX_ASSERT(*rx);
  *ry = gvxCopyOutExtents(hdr.ry, getNY(0));
  GVX_ASSERT(*ry);
  *rz = gvxCopyOutExtents(hdr.rz, getNZ(0));
  GVX_ASSERT(*rz);
}

static inline void gvxDivideExtents(float* r, int n, float f)
{
  for (int i = 0; i < n; i++) r[i] = r[i] / f;
}

// The factors are divisors: 2 halves the voxel size. A cubic grid scaled
// unequally becomes regular, every spacing taken from the cubic one.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::scaleGDim(float x, float y, float z)
{
  switch (hdr.vtype) {
  case gvxCubic:
    if (x == y && y == z) {
      hdr.px = hdr.px / x;
    } else {
      const float p = hdr.px;
      hdr.vtype = gvxRegular;
      hdr.px = p / x;
      hdr.py = p / y;
      hdr.pz = p / z;
    }
    break;
  case gvxRegular:
    hdr.px = hdr.px / x;
    hdr.py = hdr.py / y;
    hdr.pz = hdr.pz / z;
    break;
  case gvxRectZ:
    hdr.px = hdr.px / x;
    hdr.py = hdr.py / y;
    gvxDivideExtents(hdr.rz, hdr.nz, z);
    coordSum(hdr.rz, &Sz, hdr.nz);
    break;
  case gvxRectXYZ:
    gvxDivideExtents(hdr.rx, hdr.nx, x);
    coordSum(hdr.rx, &Sx, hdr.nx);
    gvxDivideExtents(hdr.ry, hdr.ny, y);
    coordSum(hdr.ry, &Sy, hdr.ny);
    gvxDivideExtents(hdr.rz, hdr.nz, z);
    coordSum(hdr.rz, &Sz, hdr.nz);
    break;
  default:
    break;
  }
}
