// The one translation unit that defines the method families of the voxel
// store, the band and the grid, and instantiates them for the eight element
// types. A new method family file is added to the include list below.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "gvxAssert.h"
#include "gvxBand.h"
#include "gvxGrid.h"
#include "gvxRawRaster.h"
#include "gvxTypes.h"

#include "gvxBandArith.inl"
#include "gvxBandBox.inl"
#include "gvxBandCore.inl"
#include "gvxBandPoint.inl"
#include "gvxBandRotate.inl"
#include "gvxBandStats.inl"
#include "gvxBandStretch.inl"

#include "gvxGridAccess.inl"
#include "gvxGridCore.inl"
#include "gvxGridGeometry.inl"
#include "gvxGridStats.inl"
#include "gvxGridTF.inl"

#include "gvxGridFilters.inl"
#include "gvxGridIO.inl"
#include "gvxGridRender.inl"
#include "gvxGridTransforms.inl"
#include "gvxGridSegment.inl"
#include "gvxGridVoxelOps.inl"

#define GVX_INSTANTIATE(T)                   \
  template class gvxRawRaster<T>;            \
  template class gvxBand<T, gvxRawRaster<T>>; \
  template class gvxGrid<T, gvxRawRaster<T>>;
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
