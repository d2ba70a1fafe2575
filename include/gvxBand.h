// One band (scalar channel) of a volume: its voxel store, cached extrema,
// kernel choices, shading parameters and sampled transfer function. A plain
// class template without virtual functions; RASTER is gvxRawRaster<T>.
//
// Method families live in src/gvxBand*.inl and are instantiated for the eight
// element types in src/gvxInstantiate.cpp, or in the unit of the grid family
// that uses them (see src/gvxFamily.h). A new family: declare its methods in its
// own section below, define them in a new src/gvxBand<Family>.inl and include
// that file in the unit that instantiates it.
#ifndef GVX_BAND_H
#define GVX_BAND_H

#include <cstddef>
#include <type_traits>

#include "gvx.h"
#include "gvxFilters.h"
#include "gvxRawRaster.h"
#include "gvxTransFunc.h"
#include "gvxTypes.h"
#include "gvxVector.h"

template<class T, class RASTER>
class gvxBand {
public:
  // Accumulator of voxel sums: exact for every integer element type.
  typedef typename std::conditional<std::is_integral<T>::value, __int128, double>::type SumT;

  // ---- core (gvxBandCore.inl) ----------------------------------------------
  explicit gvxBand(gvxHeader& hdr);
  gvxBand(const gvxBand& other);
  const gvxBand& operator=(const gvxBand& other);
  gvxBand* Dup() const;
  ~gvxBand();

  int getNX() const { return nx; }
  int getNY() const { return ny; }
  int getNZ() const { return nz; }
  RASTER* getRaster() { return raster; }

  gvxVector3D<float> getMinCoord(int) const { return gvxVector3D<float>(0.0f, 0.0f, 0.0f); }
  gvxVector3D<float> getMaxCoord(int) const
  {
    return gvxVector3D<float>(float(nx), float(ny), float(nz));
  }
  bool isInside(const gvxVector3D<float>& p, int band) const { return insideBox(p, band); }
  bool isInside(const gvxVector3D<double>& p, int band) const { return insideBox(p, band); }

  T* rowStartPtr(int y, int z) const { return raster->rowStartPtr(y, z); }
  T* rowEndPtr(int y, int z) const { return raster->rowEndPtr(y, z); }
  int rowStartX(int y, int z) const { return raster->rowStartX(y, z); }
  int rowCountX(int y, int z) const { return raster->rowCountX(y, z); }

  T get(const T* p) const { return raster->get(p); }
  T get(int x, int y, int z) const { return raster->get(x, y, z); }
  T getWrap(int x, int y, int z) const { return raster->getWrap(x, y, z); }
  void set(int x, int y, int z, T val) { raster->set(x, y, z, val); }
  void set(T* p, T val) { raster->set(p, val); }
  void set(T val) { raster->set(val); }
  void getSlice(T* slice, int z) const { raster->getSlice(slice, z); }
  void setSlice(const T* slice, int z) { raster->setSlice(slice, z); }

  // ---- statistics and scaling (gvxBandStats.inl) ---------------------------
  T getAbsMax();
  T getAbsMin();
  T getMean() const;
  void scale(float factor);
  void normalize();

  // ---- voxel operations (gvxBandArith.inl; point, box and segmentation
  //      operations join this section) ---------------------------------------
  T getTypeMax(int t) const;
  T getTypeMin(int t) const;
  void arith(T p, int op);
  void arith(gvxBand* s2, int op);
  // point operations (gvxBandPoint.inl; densityStretch in gvxBandStretch.inl)
  void invert();
  void threshold(gvxBand<unsigned char, gvxRawRaster<unsigned char>>* mb, T lo, T hi) const;
  void addGNoise(float sigma);
  void addPNoise();
  void classexample(T density);
  void densityStretch(float c, float w);
  // bounding box and crop (gvxBandBox.inl)
  void getBBox(int* zmin, int* zmax, int* ymin, int* ymax, int* xmin, int* xmax) const;
  void crop(int zmin, int zmax, int ymin, int ymax, int xmin, int xmax);
  // quarter turns and octant exchange (gvxBandRotate.inl)
  void rotX90();
  void rotY90();
  void rotZ90();
  void transpose();

  // ---- filters ---------------------------------------------------------------

  // rank and edge filters over the 6-, 18- and 26-neighbourhood (gvxBandRank.inl)
  void min6Filter();
  void min18Filter();
  void min26Filter();
  void max6Filter();
  void max18Filter();
  void max26Filter();
  void median6Filter();
  void median18Filter();
  void median26Filter();
  void edgeFilter(NeighborhoodType nt, int edgeVal);
  // curvature of the iso-surfaces (gvxBandCurvature.inl)
  void divgradnorm();

  // ---- interpolation, shading and rendering ----------------------------------

protected:
  // Quarter turn about axis 0 (x), 1 (y) or 2 (z) (gvxBandRotate.inl).
  void quarterTurn(int about);

  // Calls f(T&) for every voxel, z outermost, then y, then x along each row.
  template<class F>
  void forEachVoxel(F f) const
  {
    for (int z = 0; z < nz; z++)
      for (int y = 0; y < ny; y++)
        for (T *p = rowStartPtr(y, z), *e = rowEndPtr(y, z); p != e; ++p) f(*p);
  }
  size_t voxelCount() const { return raster->size(); }

  int nx, ny, nz;
  gvxDataType dtype;
  RASTER* raster;
  T absMin;
  T absMax;
  bool minmaxset;
  gvxKernelFunc fi;
  int wi;
  float gss2;
  gvxKernelFunc fg;
  int wg;
  float gbs;
  gvxKernelFunc fgi;
  int wgi;
  float gss2g;
  float m_ka;
  float m_kd;
  float m_ks;
  float m_hl;
  float m_kd1;
  float m_kd2;
  gvxVector3D<float> m_lightdir;
  float m_gopa;
  float m_cs;
  gvxTFLookup* lt;

private:
  // Strict on all six sides against the single-precision box; a NaN coordinate
  // fails its comparison.
  template<class P>
  bool insideBox(const gvxVector3D<P>& p, int band) const
  {
    const gvxVector3D<float> lo = getMinCoord(band), hi = getMaxCoord(band);
    return lo.x < p.x && p.x < hi.x && lo.y < p.y && p.y < hi.y && lo.z < p.z && p.z < hi.z;
  }
  void copy(const gvxBand& other);
  void release();
  void setExtrema();
};

#endif
