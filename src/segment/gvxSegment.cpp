// Instantiation unit of the segmentation family for the eight element types.

#include "model/gvxFamily.h"

#include "gvxBandDistance.inl"
#include "gvxBandFill.inl"
#include "gvxBandLabel.inl"
#include "gvxBandWatershed.inl"
#include "gvxGridSegment.inl"

#define GVX_INSTANTIATE(T)                  \
  GVX_SEGMENT_OPS(GVX_GRID_MEMBER, T)       \
  GVX_SEGMENT_BAND_OPS(GVX_BAND_MEMBER, T)
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
