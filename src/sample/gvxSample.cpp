// Instantiation unit of one method family for the eight element types.

#include "model/gvxFamily.h"

#include "gvxGridSample.inl"

#define GVX_INSTANTIATE(T) \
  GVX_SAMPLE_OPS(GVX_GRID_MEMBER, T) \
  GVX_BAND_SAMPLE_OPS(GVX_BAND_MEMBER, T)
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
