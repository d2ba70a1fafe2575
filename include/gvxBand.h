// One band (scalar channel) of a volume: its voxel store, cached extrema,
// kernel choices, shading parameters and sampled transfer function. A plain
// class template without virtual functions; RASTER is gvxRawRaster<T>.
//
// Method families live in src/<subsystem>/gvxBand*.inl and are instantiated for
// the eight element types in the unit of their subsystem's folder (see
// src/model/gvxFamily.h). A new family: declare its methods in its own section
// below, define them in a new gvxBand<Family>.inl in its subsystem's folder and
// include that file in the unit that instantiates it.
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

class gvxVolume;

// __int128 is a GCC and Clang extension; marked so, it leaves a consumer's
// -pedantic -Werror build alone.
__extension__ typedef __int128 gvxInt128;

template<class T, class RASTER>
class gvxBand {
public:
  // Accumulator of voxel sums: exact for every integer element type.
  typedef typename std::conditional<std::is_integral<T>::value, gvxInt128, double>::type SumT;

  // ---- core (gvxBandCore.inl) ----------------------------------------------
  // Every voxel 0.
  explicit gvxBand(gvxHeader& hdr);
  // The store's content is left unset: the caller writes every voxel.
  gvxBand(gvxHeader& hdr, gvxNoFill_t);
  gvxBand(const gvxBand& other);
  const gvxBand& operator=(const gvxBand& other);
  gvxBand* Dup() const;
  ~gvxBand();

  int getNX() const { return nx; }
  int getNY() const { return ny; }
  int getNZ() const { return nz; }
  RASTER* getRaster() { return raster; }
  // The band's lookup table, built on first use as the ramp over the value
  // range of the band's voxel type.
  gvxTFLookup* getLTable() const;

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

  // ---- segmentation (gvxBandDistance.inl, gvxBandFill.inl, gvxBandLabel.inl,
  //      gvxBandWatershed.inl; instantiated in gvxSegment.cpp) ---------------
  void distTransform(DistType distType);
  void ffill(gvxVector3D<int>& seed, bool keep);
  int label();
  void localMinima(gvxBand<unsigned char, gvxRawRaster<unsigned char>>* mb) const;
  bool getNextLower(gvxVector3D<int>* vox) const;
  void watershed(gvxBand<unsigned int, gvxRawRaster<unsigned int>>* objGrid) const;

  // ---- filters ---------------------------------------------------------------

  // correlation with a kernel volume or array, Prewitt derivatives
  // (gvxBandCorrelate.inl). Kernel arrays are indexed [z][y][x], x fastest.
  void generalFilter(gvxVolume* f);
  void general3x3x3Filter(float (*kernel)[3][3]);
  void general5x5x5Filter(float (*kernel)[5][5]);
  void nonseparableFilter(float* kernel, int dx, int dy, int dz);
  void generalSeparableFilter(float* kernelX, int dx, float* kernelY, int dy, float* kernelZ, int dz);
  void prewittXFilter();
  void prewittYFilter();
  void prewittZFilter();
  void prewittMagFilter();
  // separable Gaussian and Gaussian-derivative filters (gvxBandSeparable.inl)
  void gaussFilter(float sigmax, float sigmay, float sigmaz);
  void gaussFilter(float sigma) { gaussFilter(sigma, sigma, sigma); }
  void gaborFilterX(float sigmax, float sigmay, float sigmaz);
  void gaborFilterX(float sigma) { gaborFilterX(sigma, sigma, sigma); }
  void gaborFilterY(float sigmax, float sigmay, float sigmaz);
  void gaborFilterY(float sigma) { gaborFilterY(sigma, sigma, sigma); }
  void gaborFilterZ(float sigmax, float sigmay, float sigmaz);
  void gaborFilterZ(float sigma) { gaborFilterZ(sigma, sigma, sigma); }
  void gradMagFilter(float sigmax, float sigmay, float sigmaz);
  void gradMagFilter(float sigma) { gradMagFilter(sigma, sigma, sigma); }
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
  // Sampling (gvxBandSample.inl): the central-difference vector at a voxel
  // (not halved, not normalised); the kernel choices; densities and gradients
  // at points in voxel units, 0 outside the open box 0 < p < (nx, ny, nz).
  gvxVector3D<float> getCDNormal(int x, int y, int z) const;
  void defIntFilter(intFilter f, float sigma);
  void defGradFilter(intFilter f, gradFilter g, float si, float sg);
  float intDens(const gvxVector3D<float>& p) const;
  gvxVector3D<float> intGrad(const gvxVector3D<float>& p) const;
  float intGradX(const gvxVector3D<float>& p) const;
  float intGradY(const gvxVector3D<float>& p) const;
  float intGradZ(const gvxVector3D<float>& p) const;
  // One axis of a separable kernel: function, half-width, parameter.
  struct Kernel {
    gvxKernelFunc f;
    int w;
    float s;
  };
  Kernel densityKernel() const { return Kernel{fi, wi, gss2}; }
  Kernel crossKernel() const { return Kernel{fgi, wgi, gss2g}; }
  Kernel derivativeKernel() const { return Kernel{fg, wg, gbs}; }

  // colour and opacity of one sample, shading parameters (gvxBandShade.inl)
  void getOpColor(float value, gvxVector3D<float>& cdn, int mode, gvxVector3D<float>& view,
                  float dist, gvxVector3D<float>* _color, float* _opacity) const;
  void setLTable(gvxTransFunc* tf);
  void setLightingParameters(gvxVector3D<float>& ldir, float ka, float kd, float ks, float hl,
                             float kd1, float kd2);
  void setLightDirection(gvxVector3D<float>& dir) { m_lightdir = dir; }
  gvxVector3D<float> getLightDirection() const { return m_lightdir; }
  void setGOpacity(float c) { m_gopa = c; }
  float getGOpacity() const { return m_gopa; }
  void setCSharpness(float c) { m_cs = c; }
  float getCSharpness() const { return m_cs; }
  float getAmbient() const { return m_ka; }
  float getDiffuse() const { return m_kd; }
  float getSpecular() const { return m_ks; }
  float getHighlight() const { return m_hl; }
  float getDepthCue1() const { return m_kd1; }
  float getDepthCue2() const { return m_kd2; }
  // renderers (gvxBandRender.inl); each returns a new image made with new[],
  // which the caller releases with delete[]
  unsigned char* render(int projDir, int type, int* ccols, int* rrows,
                        gvxBand<unsigned char, gvxRawRaster<unsigned char>>* m);
  unsigned char* renderTF(int projDir, int mode, int* ccols, int* rrows,
                          gvxBand<unsigned char, gvxRawRaster<unsigned char>>* m);
  unsigned char* renderTFarbitrary(gvxVolume* volume, float phi, float psi, int cols, int rows,
                                   float rwidth, float rdist, int type,
                                   gvxBand<unsigned char, gvxRawRaster<unsigned char>>* mask);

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
  // Null until the table is first asked for through getLTable: a band that
  // is never rendered never pays for its 64 KiB table.
  mutable gvxTFLookup* lt;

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
