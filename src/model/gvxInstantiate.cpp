// The unit that defines the core method families of the voxel store, the band
// and the grid, and instantiates the three classes for the eight element types
// (only the members defined here; the larger families have units of their own,
// see gvxFamily.h).

#include "gvxFamily.h"

#include "gvxBandCore.inl"
#include "gvxBandStats.inl"

#include "gvxGridAccess.inl"
#include "gvxGridCore.inl"
#include "gvxGridGeometry.inl"
#include "gvxGridStats.inl"
#include "gvxGridTF.inl"

#define GVX_INSTANTIATE(T)                   \
  template class gvxRawRaster<T>;            \
  template class gvxBand<T, gvxRawRaster<T>>; \
  template class gvxGrid<T, gvxRawRaster<T>>;
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
