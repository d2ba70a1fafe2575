// Segmentation operations of the grid: distance transforms, flood fill,
// labelling, regional minima and watershed. The work is done by the band
// methods; a band number that names no band of a grid stops the process at
// the precondition of the method that received it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "gvxAssert.h"
#include "gvxGrid.h"
#include "gvxSegmentKernels.h"
#include "gvxTypes.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each, for the explicit instantiations of gvxSegment.cpp.
#define GVX_SEGMENT_OPS(X, T) \
  X(T, void, distTransform, (DistType, int), ) \
  X(T, void, ffill, (gvxVectorI&, bool, int), ) \
  X(T, gvxVolume*, localMinima, (int), const) \
  X(T, int, label, (int), ) \
  X(T, void, watershed, (gvxVolume*, bool, int), const)

// The band methods behind them, instantiated in the same unit.
#define GVX_SEGMENT_BAND_OPS(X, T) \
  X(T, void, distTransform, (DistType), ) \
  X(T, void, ffill, (gvxVector3D<int>&, bool), ) \
  X(T, int, label, (), ) \
  X(T, void, localMinima, (gvxBand<unsigned char, gvxRawRaster<unsigned char>>*), const) \
  X(T, bool, getNextLower, (gvxVector3D<int>*), const) \
  X(T, void, watershed, (gvxBand<unsigned int, gvxRawRaster<unsigned int>>*), const)

// Rewrites each voxel of hi with the label of hi that covers most of the
// voxels of lo's label there; ties go to the smallest hi label, labels
// ordered as signed 32-bit values. Only the labels present are tabled, so a
// large label value costs nothing.
inline void gvxOverlapRename(const uint32_t* lo, uint32_t* hi, size_t n)
{
  const uint32_t flip = 0x80000000u; // unsigned order of the flipped value = signed order
  std::unique_ptr<uint64_t[]> pairs(
      gvxCheckAlloc(new (std::nothrow) uint64_t[n], "gvxGrid<T, RASTER>::watershed"));
  for (size_t i = 0; i < n; i++) pairs[i] = (uint64_t(lo[i]) << 32) | uint32_t(hi[i] ^ flip);
  std::sort(pairs.get(), pairs.get() + n);
  std::vector<uint32_t> from, to;
  for (size_t i = 0; i < n;) {
    const uint32_t l = uint32_t(pairs[i] >> 32);
    uint32_t best = 0;
    size_t bestCount = 0;
    while (i < n && uint32_t(pairs[i] >> 32) == l) {
      size_t j = i;
      while (j < n && pairs[j] == pairs[i]) j++;
      if (j - i > bestCount) {
        bestCount = j - i;
        best = uint32_t(pairs[i]) ^ flip;
      }
      i = j;
    }
    from.push_back(l);
    to.push_back(best);
  }
  size_t last = 0;
  for (size_t i = 0; i < n; i++) {
    if (from[last] != lo[i]) last = size_t(std::lower_bound(from.begin(), from.end(), lo[i]) - from.begin());
    hi[i] = to[last];
  }
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::distTransform(DistType dtype, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [dtype](Band* b) { b->distTransform(dtype); });
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::ffill(gvxVectorI& seed, bool keep, int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  forBands(band, [&seed, keep](Band* b) { b->ffill(seed, keep); });
}

// The result of the last band labelled; 0 when there is none.
template<class T, class RASTER>
int gvxGrid<T, RASTER>::label(int band)
{
  GVX_ASSERT(band == -1 || validBand(band));
  int result = 0;
  forBands(band, [&result](Band* b) { result = b->label(); });
  return result;
}

// The marks form an unsigned 8-bit grid on a copy of this grid's header, with
// one band when a single band is examined.
template<class T, class RASTER>
gvxVolume* gvxGrid<T, RASTER>::localMinima(int band) const
{
  GVX_ASSERT(band == -1 || validBand(band));
  typedef gvxGrid<unsigned char, gvxRawRaster<unsigned char>> MaskGrid;
  gvxHeader h = getHeader();
  h.dtype = gvxUCharType;
  if (band != -1) h.nbands = 1;
  MaskGrid* res = gvxCheckAlloc(new (std::nothrow) MaskGrid(h), "gvxGrid<T, RASTER>::localMinima");
  if (band == -1) {
    for (int i = 0; i < nbands; i++) bands[i]->localMinima(res->getBand(i));
  } else {
    bands[band]->localMinima(res->getBand(0));
  }
  return res;
}

// Every refusal comes before the first label is written.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::watershed(gvxVolume* labmin, bool overlap, int band) const
{
  typedef gvxGrid<unsigned int, gvxRawRaster<unsigned int>> LabelGrid;
  if (labmin && (getNX(0) != labmin->getNX(0) || getNY(0) != labmin->getNY(0) ||
                 getNZ(0) != labmin->getNZ(0))) {
    std::fputs("gvxGrid<T, RASTER>::watershed - volumes must have equal dimensions\n", stderr);
    std::exit(1);
  }
  LabelGrid* const lg = dynamic_cast<LabelGrid*>(labmin);
  if (!lg) {
    std::fputs("gvxGrid<T, RASTER>::watershed - only gvxUInt32 "
               "voxel type allowed for the labeled minima\n",
               stderr);
    std::exit(1);
  }
  const int nlab = lg->getNBands();
  const int missing = band == -1 ? (nlab < nbands ? nlab : -1) : (band >= nlab ? band : -1);
  if (missing >= 0) {
    std::fprintf(stderr, "gvxGrid<T, RASTER>::watershed - band %ddoes not exist in the label volume\n",
                 missing);
    std::exit(1);
  }
  GVX_ASSERT(band == -1 || validBand(band));
  if (band == -1) {
    for (int i = 0; i < nbands; i++) bands[i]->watershed(lg->getBand(i));
  } else {
    bands[band]->watershed(lg->getBand(band));
  }
  if (!overlap) return;
  for (int i = 0; i + 1 < nlab; i++) {
    const typename LabelGrid::Band* const lo = lg->getBand(i);
    const gvxDims s = {lo->getNX(), lo->getNY(), lo->getNZ()};
    if (s.count() == 0) continue;
    gvxOverlapRename(lo->rowStartPtr(0, 0), lg->getBand(i + 1)->rowStartPtr(0, 0), s.count());
  }
}
