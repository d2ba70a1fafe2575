// What every instantiation unit of the voxel store, band and grid templates
// includes, and the macros that instantiate one member for one element type.
//
// The core families are defined and instantiated whole in gvxInstantiate.cpp.
// Every other family has a unit of its own in its subsystem's folder (see the
// list in gvxGrid.h) so that the build stays parallel: the unit includes the
// family's .inl files and instantiates each member it defines for the eight
// element types from the one list, GVX_FOR_EACH_ELEMENT_TYPE. A member is instantiated in exactly one
// unit, the one that sees its definition.
#ifndef GVX_FAMILY_H
#define GVX_FAMILY_H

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

// The grid and band instances of one element type, for member signatures.
template<class T>
using gvxGridOf = gvxGrid<T, gvxRawRaster<T>>;
template<class T>
using gvxBandOf = gvxBand<T, gvxRawRaster<T>>;

// GVX_GRID_MEMBER(T, result, name, (parameter types), qualifier) and the band's
// counterpart: the explicit instantiation of one member for element type T.
#define GVX_GRID_MEMBER(T, RESULT, NAME, PARAMS, QUAL) \
  template RESULT gvxGrid<T, gvxRawRaster<T>>::NAME PARAMS QUAL;
#define GVX_BAND_MEMBER(T, RESULT, NAME, PARAMS, QUAL) \
  template RESULT gvxBand<T, gvxRawRaster<T>>::NAME PARAMS QUAL;

// The grid form of a band filter without arguments: band `band`, or every
// band for -1; any other number stops at the assertion.
#define GVX_GRID_BAND_FILTER(NAME)                 \
  template<class T, class RASTER>                  \
  void gvxGrid<T, RASTER>::NAME(int band)          \
  {                                                \
    GVX_ASSERT(band == -1 || validBand(band));     \
    forBands(band, [](Band* b) { b->NAME(); });    \
  }

#endif
