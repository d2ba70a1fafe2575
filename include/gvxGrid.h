// The multi-band voxel grid: the one implementation of gvxVolume, a class
// template instantiated for the eight element types (RASTER is gvxRawRaster<T>).
//
// Method families live in src/<subsystem>/gvxGrid*.inl and are instantiated
// explicitly, each in the unit of its folder (see src/model/gvxFamily.h):
//   model/gvxGridCore.inl        construction, copying, destruction
//   model/gvxGridAccess.inl      band list, queries, header, comments, voxel access
//   model/gvxGridStats.inl       extrema, means, scaling, normalising
//   model/gvxGridGeometry.inl    grid types, world sizes, coordinate conversion
//   model/gvxGridTF.inl          transfer-function list
//                                (unit model/gvxInstantiate.cpp)
//   io/gvxGridIO.inl             file constructors, loading and saving
//                                (unit io/gvxIO.cpp)
//   voxelops/gvxGridVoxelOps.inl voxel operations (unit voxelops/gvxVoxelOps.cpp)
//   segment/gvxGridSegment.inl   distance transforms, flood fill, labelling,
//                                watershed (unit segment/gvxSegment.cpp)
//   filters/gvxGridRank.inl      rank, edge and curvature filters
//                                (unit filters/gvxRank.cpp)
//   filters/gvxGridFilters.inl   correlation, Prewitt, Gaussian, Gabor, gradient
//                                magnitude (unit filters/gvxFilters.cpp)
//   sample/gvxGridSample.inl     central-difference normal, kernel selection,
//                                interpolation (unit sample/gvxSample.cpp)
//   sample/gvxGridTransforms.inl resampling, affine transforms
//                                (unit sample/gvxTransforms.cpp)
//   render/gvxGridRender.inl     rendering, shading parameters
//                                (unit render/gvxRender.cpp)
//   fft/gvxGridFFT.inl           FFT and frequency-domain filters (unit fft/gvxFFT.cpp)
#ifndef GVX_GRID_H
#define GVX_GRID_H

#include <cstdio>
#include <vector>

#include "gvx.h"
#include "gvxAssert.h"
#include "gvxBand.h"
#include "gvxRawRaster.h"
#include "gvxTransFunc.h"
#include "gvxTypes.h"
#include "gvxVector.h"
#include "gvxVolume.h"

template<class T, class RASTER>
class gvxGrid : public gvxVolume {
public:
  typedef gvxBand<T, RASTER> Band;

  // ---- core (gvxGridCore.inl) ----------------------------------------------
  gvxGrid(int x, int y, int z, gvxDataType dt, int nb);
  explicit gvxGrid(gvxHeader& h);
  // As above, but the voxel stores' content is left unset: for callers that
  // write every voxel of every band before anything reads one. An allocation
  // failure inside a gvxAllocFailureThrows scope leaves nothing allocated.
  gvxGrid(gvxHeader& h, gvxNoFill_t);
  gvxGrid(const gvxGrid& other);
  const gvxGrid& operator=(const gvxGrid& other);
  ~gvxGrid() override;
  gvxVolume* Dup() const override;

  // ---- band list, queries, header, comments, voxel access (gvxGridAccess.inl)
  // A band argument names an existing band (-1, for every band, only where an
  // operation says so); any other value stops the process at the assertion of
  // the operation that received it, which names that operation.
  int addBand(int pos) override;
  int dupBand(int b) override;
  void delBand(int pos) override;
  int getNX(int band) const override;
  int getNY(int band) const override;
  int getNZ(int band) const override;
  int getNBands() const override;
  gvxDataType getDType() const override;
  gvxHeader getHeader() const override;
  int rowStartX(int y, int z, int band) const override;
  int rowCountX(int y, int z, int band) const override;
  float getVal(int x, int y, int z, int band) const override;
  float getWrap(int x, int y, int z, int band) const override;
  void setVal(int x, int y, int z, float val, int band) override;
  void setVal(float val) override;
  void* getStartPtr(int band) override;
  void addComm(const char* txt) override;
  void setComm(int n, char** txt) override;
  int getNComm() const override;
  char* getComm(int n) const override;
  Band* getBand(int band) const { GVX_ASSERT(validBand(band)); return bands[band]; }
  void setDType(gvxDataType dtype) { hdr.dtype = dtype; }
  T get(const T* p, int) const { return *p; }
  T get(int x, int y, int z, int band) const { GVX_ASSERT(validBand(band)); return bands[band]->get(x, y, z); }
  void set(T* p, T val, int) { *p = val; }
  void set(int x, int y, int z, T val, int band) { GVX_ASSERT(validBand(band)); bands[band]->set(x, y, z, val); }
  void set(T val);
  void getSlice(T* slice, int z, int band) const { GVX_ASSERT(validBand(band)); bands[band]->getSlice(slice, z); }
  void setSlice(const T* slice, int z, int band) { GVX_ASSERT(validBand(band)); bands[band]->setSlice(slice, z); }
  T* rowStartPtr(int y, int z, int band) const { GVX_ASSERT(validBand(band)); return bands[band]->rowStartPtr(y, z); }
  T* rowEndPtr(int y, int z, int band) const { GVX_ASSERT(validBand(band)); return bands[band]->rowEndPtr(y, z); }
  T getTypeMax(int t, int band) const { GVX_ASSERT(validBand(band)); return bands[band]->getTypeMax(t); }
  T getTypeMin(int t, int band) const { GVX_ASSERT(validBand(band)); return bands[band]->getTypeMin(t); }

  // ---- statistics and scaling (gvxGridStats.inl) -------------------------
  float getAbsMax(int band) override;
  float getMean(int band) override;
  float getAbsMin(int band) override;
  void normalize(int band) override;
  void scale(float factor, int band) override;

  // ---- geometry (gvxGridGeometry.inl) --------------------------------------
  gvxGridType getGType() const override;
  float getGWSizeX() const override;
  float getGWSizeY() const override;
  float getGWSizeZ() const override;
  gvxVectorF toGrid(const gvxVectorF& p) const override;
  gvxVectorF toVolume(const gvxVectorF& p) const override;
  gvxUnitType getGUnits() const { return hdr.units; }
  void setGDim(gvxGridType vtype, gvxUnitType units, float px);
  void setGDim(gvxGridType vtype, gvxUnitType units, float px, float py, float pz);
  void setGDim(gvxGridType vtype, gvxUnitType units, float px, float py, float* rz);
  void setGDim(gvxGridType vtype, gvxUnitType units, float* rx, float* ry, float* rz);
  void getGDim(float* px) const;
  void getGDim(float* px, float* py, float* pz) const;
  void getGDim(float* px, float* py, float** rz) const;
  void getGDim(float** rx, float** ry, float** rz) const;
  void scaleGDim(float x, float y, float z);
  float getGWMinX() const;
  float getGWMinY() const;
  float getGWMinZ() const;
  gvxVector3D<float> getVoxelDim(const gvxVector3D<float>& p) const;
  gvxVector3D<float> getMinCoord(int) const { return gvxVector3D<float>(0.0f, 0.0f, 0.0f); }
  gvxVector3D<float> getMaxCoord(int band) const;

  // ---- transfer-function list (gvxGridTF.inl) ----------------------------
  int addDefaultTF() override;
  int addTFFromTxt(char** txt) override;
  void addTFsFromHeader(gvxHeader* hdr) override;
  void addTFtoHdr(const char** txt) override;
  void delTFinHdr(int act) override;
  int dupTF(int tf) override;
  void delTF(int n) override;
  void setActiveTF(int n) override;
  int getActiveTF() const override;
  int getTFNum() const override;
  char* getTFTitle(int n) const override;
  void setFirstTFPoint(int tf) override;
  bool setNextTFPoint() override;
  void getActualTFPoint(float& pos, float& val) override;
  float getActualTFValue(int tf, float pos) override;
  void eraseActualTFPoint() override;
  void addTFPoint(int tfi, int c, float x, float v) override;

  // ---- file constructors, loading and saving (gvxGridIO.inl) ---------------
  gvxGrid(char* name, gvxDataType dt);
  gvxGrid(FILE* fp, gvxDataType dt);
  void save(const char* name) const override;
  // save(name) that reports instead of ending the process: 0 or the error
  // code (also left in gvxErrorCode); prints nothing. A file of the caller's
  // own is replaced only once the new one is completely written and synced
  // to the disk; other targets are written in place (see gvxReplaceFile).
  int saveChecked(const char* name) const;
  void save(FILE* fp) const override;
  void saveRaw(const char* name) const override;
  void loadFromFile(FILE* fp, gvxDataType dt) override;

  // ---- voxel operations and segmentation (gvxGridVoxelOps.inl) -------------
  void invert(int band) override;
  void addGNoise(float sigma, int band) override;
  void addPNoise(int band) override;
  gvxVolume* threshold(float lo, float hi, int band) override;
  void mask(gvxVolume* m, bool inv) override;
  void densityStretch(float c, float w, int band) override;
  void distTransform(DistType dtype, int band) override;
  void transpose(int band) override;
  void ffill(gvxVectorI& seed, bool keep, int band) override;
  gvxVolume* localMinima(int band) const override;
  int label(int band) override;
  void watershed(gvxVolume* labmin, bool overlap, int band) const override;
  void arith(gvxVolume* s2, int op, int b1, int b2) override;
  void arithF(float val, int op, int band) override;
  void arithI(int val, int op, int band) override;
  void getBBox(int* zmin, int* zmax, int* ymin, int* ymax, int* xmin, int* xmax, int band) override;
  void crop(int zmin, int zmax, int ymin, int ymax, int xmin, int xmax) override;
  void autocrop(int thickness, gvxVolume* cropvolume) override;
  void pasteBand(gvxVolume* s2, int op, int b, int b2, int px, int py, int pz) override;
  void rotX90() override;
  void rotY90() override;
  void rotZ90() override;
  void classexample(float density, int band) override;
  void arith(T val, int op, int band);
  gvxGrid& operator+=(gvxGrid& v);
  gvxGrid& operator*=(gvxGrid& v);
  gvxGrid& operator/=(gvxGrid& v);
  gvxGrid& operator+=(float v);
  gvxGrid& operator-=(float v);
  gvxGrid& operator*=(float& v);
  gvxGrid& operator^=(gvxVolume* kernel);

  // ---- filters (gvxGridFilters.inl) ----------------------------------------
  void generalFilter(gvxVolume* f, int band) override;
  void general3x3x3Filter(float (*kernel)[3][3], int band) override;
  void general5x5x5Filter(float (*kernel)[5][5], int band) override;
  void divgradnorm(int band) override;
  void prewittMagFilter(int band) override;
  void prewittXFilter(int band) override;
  void prewittYFilter(int band) override;
  void prewittZFilter(int band) override;
  void edgeFilter(NeighborhoodType nt, int edgeVal, int band) override;
  void gaussFilter(float sigmax, float sigmay, float sigmaz, int band) override;
  void gaussFilter(float sigma, int band) override;
  void gaborFilterX(float sigmax, float sigmay, float sigmaz, int band) override;
  void gaborFilterX(float sigma, int band) override;
  void gaborFilterY(float sigmax, float sigmay, float sigmaz, int band) override;
  void gaborFilterY(float sigma, int band) override;
  void gaborFilterZ(float sigmax, float sigmay, float sigmaz, int band) override;
  void gaborFilterZ(float sigma, int band) override;
  void gradMagFilter(float sigmax, float sigmay, float sigmaz, int band) override;
  void gradMagFilter(float sigma, int band) override;
  void min6Filter(int band) override;
  void min18Filter(int band) override;
  void min26Filter(int band) override;
  void max6Filter(int band) override;
  void max18Filter(int band) override;
  void max26Filter(int band) override;
  void median6Filter(int band) override;
  void median18Filter(int band) override;
  void median26Filter(int band) override;

  // ---- rendering, interpolation, shading parameters (gvxGridRender.inl) ----
  unsigned char* render(int projDir, int type, int* ccols, int* rrows, gvxVolume* m, int band) override;
  unsigned char* renderTF(int projDir, int mode, int* ccols, int* rrows, gvxVolume* m, int band) override;
  unsigned char* renderTFarbitrary(float phi, float psi, int cols, int rows, float rwidth, float rdist, int type, gvxVolume* m, int band) override;
  float intDens(const gvxVectorF& p, int band) const override;
  gvxVectorF intGrad(const gvxVectorF& p, int band) const override;
  float intGradX(const gvxVectorF& p, int band) const override;
  float intGradY(const gvxVectorF& p, int band) const override;
  float intGradZ(const gvxVectorF& p, int band) const override;
  void defIntFilter(intFilter f, float sigma) override;
  void defGradFilter(intFilter f, gradFilter g, float si, float sg) override;
  gvxVectorF getCDNormal(int x, int y, int z, int band) const override;
  void setLightingParameters(gvxVectorF& ldir, float ka, float kd, float ks, float hl, float kd1, float kd2, int band) override;
  void setGOpacity(float c, int band) override;
  void setCSharpness(float c, int band) override;

  // ---- FFT (gvxGridFFT.inl), resampling, transforms (gvxGridTransforms.inl) --
  void fft3D(int dir) override;
  void fftlowpass(float px, float py, float pz) override;
  void ffthighpass(float px, float py, float pz) override;
  void fftfilter(gvxVolume* filter) override;
  gvxVolume* transform(float voxsize, bool keepdim, gvxMatrixF& mat) const override;
  gvxVolume* resampleToIso(float voxsize) const override;
  gvxVolume* subsample(int subx, int suby, int subz) const override;
  gvxVolume* TPSWarp(gvxVectorF* cpref, gvxVectorF* cptarg, int nctrl, int nx, int ny, int nz) const override;

protected:
  // Runs f(Band*) on band `band`, or on every band in turn from band 0 for -1.
  template<class F>
  void forBands(int band, F f)
  {
    if (band == -1) {
      for (Band* b : bands) f(b);
    } else {
      f(bands[band]);
    }
  }

  gvxHeader hdr;
  int tfnum;
  int activetf;
  std::vector<gvxTransFunc*> tfuncs;
  int nbands;
  std::vector<Band*> bands;
  float* Sx;
  float* Sy;
  float* Sz;

private:
  void create(bool fill);
  // Saving (gvxGridIO.inl): the file `name` replaced by the grid, with the
  // icon made beforehand; a failure ends the process when `orExit`, else its
  // code is returned. write puts header, icon and records on a stream.
  int replace(const char* name, const unsigned char* icon, bool orExit) const;
  int write(FILE* fp, const unsigned char* icon, bool checked) const;
  void copy(const gvxGrid& other);
  void destroy();
  float extremum(int band, T (Band::*get)(), bool largest);
  bool validBand(int band) const { return band >= 0 && band < nbands; }
  int appendTF(gvxTransFunc* tf);
  // The active transfer function, or null when the active index names none.
  gvxTransFunc* activeTF() const { return validTF(activetf) ? tfuncs[activetf] : nullptr; }
  bool validTF(int n) const { return n >= 0 && n < tfnum; }
  // How the grid type describes axis a (0 x, 1 y, 2 z): a spacing, or extents
  // with their cumulative coordinates. An invalid grid type gives a NaN
  // spacing, so that every geometry query answers NaN.
  struct Axis {
    int n;
    float p;
    const float* r; // extents, on a rectilinear axis
    const float* S; // cumulative coordinates, on a rectilinear axis
  };
  Axis axis(int a) const;
  float worldSize(int a) const;
  float minExtent(int a) const;
  float toGridC(int a, float g) const;
  float toVolumeC(int a, float g) const;
  void dropExtents(int axes);
  void coordsFromHeader();
  void coordSum(float* dim, float** sum, int n);
  void quarterTurn(int about); // about 0 (x), 1 (y) or 2 (z), gvxGridVoxelOps.inl
  float toGridAx(float* r, int n, float x) const;
  float toVolumeAx(float* r, int n, float x) const;
};

#endif
