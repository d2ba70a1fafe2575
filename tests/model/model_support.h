// Shared helpers of the data-model tests: the element types with their voxel
// type codes, grid creation and filling.
#ifndef GVX_TESTS_MODEL_SUPPORT_H
#define GVX_TESTS_MODEL_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "gvxGrid.h"
#include "format/formatTestUtil.h"

// Maps each of the eight element types to its voxel type code and a printable name, and builds and
// fills grids for the typed volume suites. ElementTypes drives every typed suite, and
// ElementTypeNames reads ElemCode to give each instantiation its suffix. makeGrid creates a
// raw-raster grid whose type code defaults to T's own but can be passed as another. fillBand and
// setRow write through the volume's float setVal, so every written value goes through the grid's
// conversion to T.
template<class T> struct ElemCode;
template<> struct ElemCode<gvxChar> { static constexpr gvxDataType value = gvxCharType; static constexpr const char* name = "Char"; };
template<> struct ElemCode<gvxUChar> { static constexpr gvxDataType value = gvxUCharType; static constexpr const char* name = "UChar"; };
template<> struct ElemCode<gvxInt16> { static constexpr gvxDataType value = gvxInt16Type; static constexpr const char* name = "Int16"; };
template<> struct ElemCode<gvxUInt16> { static constexpr gvxDataType value = gvxUInt16Type; static constexpr const char* name = "UInt16"; };
template<> struct ElemCode<gvxInt32> { static constexpr gvxDataType value = gvxInt32Type; static constexpr const char* name = "Int32"; };
template<> struct ElemCode<gvxUInt32> { static constexpr gvxDataType value = gvxUInt32Type; static constexpr const char* name = "UInt32"; };
template<> struct ElemCode<gvxFloat> { static constexpr gvxDataType value = gvxFloatType; static constexpr const char* name = "Float"; };
template<> struct ElemCode<gvxDouble> { static constexpr gvxDataType value = gvxDoubleType; static constexpr const char* name = "Double"; };

using ElementTypes =
    ::testing::Types<gvxChar, gvxUChar, gvxInt16, gvxUInt16, gvxInt32, gvxUInt32, gvxFloat, gvxDouble>;

// GoogleTest calls GetName with the type's index in the list; the index is ignored because
// ElemCode already names each type.
struct ElementTypeNames {
  template<class T>
  static std::string GetName(int) { return ElemCode<T>::name; }
};

template<class T>
using GridOf = gvxGrid<T, gvxRawRaster<T>>;

template<class T>
using BandOf = gvxBand<T, gvxRawRaster<T>>;

typedef std::unique_ptr<gvxVolume> VolPtr;

using gvxtest::assertionFailure;

// The caller owns the grid through the unique_ptr; the grid constructor takes the type code before
// the band count.
template<class T>
VolPtr makeGrid(int x, int y, int z, int nb, gvxDataType code = ElemCode<T>::value)
{
  return VolPtr(new GridOf<T>(x, y, z, code, nb));
}

// Sets every voxel of one band to f(x, y, z).
template<class F>
void fillBand(gvxVolume* v, int band, F f)
{
  // The extents are read per band, so a band index with no voxels gives zero counts and the loops
  // write nothing.
  for (int z = 0; z < v->getNZ(band); z++)
    for (int y = 0; y < v->getNY(band); y++)
      for (int x = 0; x < v->getNX(band); x++) v->setVal(x, y, z, float(f(x, y, z)), band);
}

// Sets the voxels of a band of nx x 1 x 1 voxels to the listed values.
inline void setRow(gvxVolume* v, int band, std::initializer_list<float> vals)
{
  // Values go to x = 0, 1, 2 and so on, in list order, along the row y = 0, z = 0.
  int x = 0;
  for (float f : vals) v->setVal(x++, 0, 0, f, band);
}

#endif
