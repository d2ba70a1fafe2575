// The abstract volume interface. Every volume that leaves the library, and
// every volume operand that enters it, is handled through a gvxVolume*; the
// only implementation is gvxGrid<T, gvxRawRaster<T>> for the eight element
// types. The declaration order is part of the contract and must not change.
//
// A band argument is a band number from 0; operations that work band by band
// also take -1 for every band in turn. A band that does not exist ends the
// process with an assertion line naming the operation (getNX, getNY and getNZ
// answer 0 instead).
#ifndef GVX_VOLUME_H
#define GVX_VOLUME_H

#include <cstdio>

#include "gvx.h"
#include "gvxFilters.h"
#include "gvxRenderFlags.h"
#include "gvxVector.h"

class gvxMatrixF;

class gvxVolume {
public:
  virtual ~gvxVolume() {}

  virtual gvxVolume* Dup() const = 0;
  virtual int addBand(int pos) = 0;
  virtual int dupBand(int b) = 0;
  virtual void delBand(int pos) = 0;
  virtual int getNX(int band) const = 0;
  virtual int getNY(int band) const = 0;
  virtual int getNZ(int band) const = 0;
  virtual int getNBands() const = 0;
  virtual gvxGridType getGType() const = 0;
  virtual gvxDataType getDType() const = 0;
  virtual float getGWSizeX() const = 0;
  virtual float getGWSizeY() const = 0;
  virtual float getGWSizeZ() const = 0;
  virtual gvxVectorF toGrid(const gvxVectorF& p) const = 0;
  virtual gvxVectorF toVolume(const gvxVectorF& p) const = 0;
  // The volume's header record by value. Its arrays (extents, comment lines,
  // transfer-function texts) are the volume's own: never pass the record to
  // gvxDelHeader, and read them only while the volume lives unchanged; take a
  // gvxDupHeader copy to keep or change them.
  virtual gvxHeader getHeader() const = 0;
  virtual int rowStartX(int y, int z, int band) const = 0;
  virtual int rowCountX(int y, int z, int band) const = 0;
  virtual float getVal(int x, int y, int z, int band) const = 0;
  virtual float getWrap(int x, int y, int z, int band) const = 0;
  virtual void setVal(int x, int y, int z, float val, int band) = 0;
  virtual void setVal(float val) = 0;
  virtual float getAbsMax(int band) = 0;
  virtual float getMean(int band) = 0;
  virtual float getAbsMin(int band) = 0;
  virtual void* getStartPtr(int band) = 0;
  virtual void invert(int band) = 0;
  virtual void normalize(int band) = 0;
  virtual void addGNoise(float sigma, int band) = 0;
  virtual void addPNoise(int band) = 0;
  virtual gvxVolume* threshold(float lo, float hi, int band) = 0;
  virtual void mask(gvxVolume* m, bool inv) = 0;
  // The three renderers return a new image, row-major, scaled onto 0..255:
  // grey, cols * rows bytes, from render; RGB, cols * rows * 3 bytes, from
  // renderTF and renderTFarbitrary. Each is an array made with new[]: the
  // caller releases it with delete[] (never free(), which releases the format
  // library's buffers, such as gvxCreateIconImage's, and not these).
  virtual unsigned char* render(int projDir, int type, int* ccols, int* rrows, gvxVolume* m, int band) = 0;
  virtual unsigned char* renderTF(int projDir, int mode, int* ccols, int* rrows, gvxVolume* m, int band) = 0;
  virtual unsigned char* renderTFarbitrary(float phi, float psi, int cols, int rows, float rwidth, float rdist, int type, gvxVolume* m, int band) = 0;
  virtual void save(const char* name) const = 0;
  virtual void save(FILE* fp) const = 0;
  virtual void saveRaw(const char* name) const = 0;
  virtual void loadFromFile(FILE* fp, gvxDataType dt) = 0;
  virtual void addComm(const char* txt) = 0;
  virtual void setComm(int n, char** txt) = 0;
  virtual int getNComm() const = 0;
  virtual char* getComm(int n) const = 0;
  virtual void densityStretch(float c, float w, int band) = 0;
  virtual void distTransform(DistType dtype, int band) = 0;
  virtual void transpose(int band) = 0;
  virtual void ffill(gvxVectorI& seed, bool keep, int band) = 0;
  virtual gvxVolume* localMinima(int band) const = 0;
  virtual int label(int band) = 0;
  virtual void watershed(gvxVolume* labmin, bool overlap, int band) const = 0;
  virtual void scale(float factor, int band) = 0;
  virtual void generalFilter(gvxVolume* f, int band) = 0;
  virtual void general3x3x3Filter(float (*kernel)[3][3], int band) = 0;
  virtual void general5x5x5Filter(float (*kernel)[5][5], int band) = 0;
  virtual void divgradnorm(int band) = 0;
  virtual void prewittMagFilter(int band) = 0;
  virtual void prewittXFilter(int band) = 0;
  virtual void prewittYFilter(int band) = 0;
  virtual void prewittZFilter(int band) = 0;
  virtual void edgeFilter(NeighborhoodType nt, int edgeVal, int band) = 0;
  virtual void gaussFilter(float sigmax, float sigmay, float sigmaz, int band) = 0;
  virtual void gaussFilter(float sigma, int band) = 0;
  virtual void gaborFilterX(float sigmax, float sigmay, float sigmaz, int band) = 0;
  virtual void gaborFilterX(float sigma, int band) = 0;
  virtual void gaborFilterY(float sigmax, float sigmay, float sigmaz, int band) = 0;
  virtual void gaborFilterY(float sigma, int band) = 0;
  virtual void gaborFilterZ(float sigmax, float sigmay, float sigmaz, int band) = 0;
  virtual void gaborFilterZ(float sigma, int band) = 0;
  virtual void gradMagFilter(float sigmax, float sigmay, float sigmaz, int band) = 0;
  virtual void gradMagFilter(float sigma, int band) = 0;
  virtual void min6Filter(int band) = 0;
  virtual void min18Filter(int band) = 0;
  virtual void min26Filter(int band) = 0;
  virtual void max6Filter(int band) = 0;
  virtual void max18Filter(int band) = 0;
  virtual void max26Filter(int band) = 0;
  virtual void median6Filter(int band) = 0;
  virtual void median18Filter(int band) = 0;
  virtual void median26Filter(int band) = 0;
  virtual void fft3D(int dir) = 0;
  virtual void fftlowpass(float px, float py, float pz) = 0;
  virtual void ffthighpass(float px, float py, float pz) = 0;
  virtual void fftfilter(gvxVolume* filter) = 0;
  virtual void arith(gvxVolume* s2, int op, int b1, int b2) = 0;
  virtual void arithF(float val, int op, int band) = 0;
  virtual void arithI(int val, int op, int band) = 0;
  virtual void getBBox(int* zmin, int* zmax, int* ymin, int* ymax, int* xmin, int* xmax, int band) = 0;
  virtual void crop(int zmin, int zmax, int ymin, int ymax, int xmin, int xmax) = 0;
  virtual void autocrop(int thickness, gvxVolume* cropvolume) = 0;
  virtual void pasteBand(gvxVolume* s2, int op, int b, int b2, int px, int py, int pz) = 0;
  virtual float intDens(const gvxVectorF& p, int band) const = 0;
  virtual gvxVectorF intGrad(const gvxVectorF& p, int band) const = 0;
  virtual float intGradX(const gvxVectorF& p, int band) const = 0;
  virtual float intGradY(const gvxVectorF& p, int band) const = 0;
  virtual float intGradZ(const gvxVectorF& p, int band) const = 0;
  virtual void defIntFilter(intFilter f, float sigma) = 0;
  virtual void defGradFilter(intFilter f, gradFilter g, float si, float sg) = 0;
  virtual gvxVectorF getCDNormal(int x, int y, int z, int band) const = 0;
  virtual gvxVolume* transform(float voxsize, bool keepdim, gvxMatrixF& mat) const = 0;
  virtual gvxVolume* resampleToIso(float voxsize) const = 0;
  virtual gvxVolume* subsample(int subx, int suby, int subz) const = 0;
  virtual gvxVolume* TPSWarp(gvxVectorF* cpref, gvxVectorF* cptarg, int nctrl, int nx, int ny, int nz) const = 0;
  virtual void rotX90() = 0;
  virtual void rotY90() = 0;
  virtual void rotZ90() = 0;
  virtual void setLightingParameters(gvxVectorF& ldir, float ka, float kd, float ks, float hl, float kd1, float kd2, int band) = 0;
  virtual void setGOpacity(float c, int band) = 0;
  virtual void setCSharpness(float c, int band) = 0;
  virtual int addDefaultTF() = 0;
  virtual int addTFFromTxt(char** txt) = 0;
  virtual void addTFsFromHeader(gvxHeader* hdr) = 0;
  virtual void addTFtoHdr(const char** txt) = 0;
  virtual void delTFinHdr(int act) = 0;
  virtual int dupTF(int tf) = 0;
  virtual void delTF(int n) = 0;
  virtual void setActiveTF(int n) = 0;
  virtual int getActiveTF() const = 0;
  virtual int getTFNum() const = 0;
  virtual char* getTFTitle(int n) const = 0;
  virtual void setFirstTFPoint(int tf) = 0;
  virtual bool setNextTFPoint() = 0;
  virtual void getActualTFPoint(float& pos, float& val) = 0;
  virtual float getActualTFValue(int tf, float pos) = 0;
  virtual void eraseActualTFPoint() = 0;
  virtual void addTFPoint(int tfi, int c, float x, float v) = 0;
  virtual void classexample(float density, int band) = 0;
};

#endif
