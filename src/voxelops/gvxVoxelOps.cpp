// Instantiation unit of the voxel operations for the eight element types.

#include "model/gvxFamily.h"

#include "gvxBandArith.inl"
#include "gvxBandBox.inl"
#include "gvxBandPoint.inl"
#include "gvxBandRotate.inl"
#include "gvxBandStretch.inl"
#include "gvxGridVoxelOps.inl"

#define GVX_INSTANTIATE(T)                  \
  GVX_VOXELOPS_OPS(GVX_GRID_MEMBER, T)      \
  GVX_VOXELOPS_BAND_OPS(GVX_BAND_MEMBER, T)
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
