// Helpers of the voxel-operation tests: volumes of any voxel type code, exact
// voxel reads and writes (getVal and setVal pass through float, which loses the
// low bits of large 32-bit values), and filling a band from a function.
#ifndef GVX_TESTS_VOXELOPS_SUPPORT_H
#define GVX_TESTS_VOXELOPS_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/model_support.h"

// Calls f(T()) with the element type that holds voxel type code `code`.
template<class F>
void withElement(gvxDataType code, F f)
{
  switch (code) {
  case gvxUCharType: f(gvxUChar()); break;
  case gvxCharType: f(gvxChar()); break;
  case gvxUInt12Type:
  case gvxUInt16Type: f(gvxUInt16()); break;
  case gvxInt16Type:
  case gvxIntHUType: f(gvxInt16()); break;
  case gvxUInt32Type: f(gvxUInt32()); break;
  case gvxInt32Type: f(gvxInt32()); break;
  case gvxFloatType: f(gvxFloat()); break;
  case gvxDoubleType: f(gvxDouble()); break;
  default: FAIL() << "no element type for code " << int(code);
  }
}

inline VolPtr makeVol(gvxDataType code, int nx, int ny, int nz, int nb = 1)
{
  VolPtr v;
  withElement(code, [&](auto t) { v = makeGrid<decltype(t)>(nx, ny, nz, nb, code); });
  return v;
}

// Voxel (x, y, z) of band b read from the voxel array as a double: exact for
// every element type.
inline double at(gvxVolume* v, int x, int y, int z, int b = 0)
{
  double r = 0;
  const size_t i = size_t(x) + size_t(v->getNX(b)) * (size_t(y) + size_t(v->getNY(b)) * size_t(z));
  withElement(v->getDType(), [&](auto t) {
    r = double(static_cast<const decltype(t)*>(v->getStartPtr(b))[i]);
  });
  return r;
}

// Writes val (which must be a value of the element type) into voxel (x, y, z).
inline void put(gvxVolume* v, int x, int y, int z, int b, double val)
{
  const size_t i = size_t(x) + size_t(v->getNX(b)) * (size_t(y) + size_t(v->getNY(b)) * size_t(z));
  withElement(v->getDType(), [&](auto t) {
    typedef decltype(t) T;
    static_cast<T*>(v->getStartPtr(b))[i] = static_cast<T>(val);
  });
}

// Sets every voxel of band b to f(x, y, z) through the exact write.
template<class F>
void fillExact(gvxVolume* v, int b, F f)
{
  for (int z = 0; z < v->getNZ(b); z++)
    for (int y = 0; y < v->getNY(b); y++)
      for (int x = 0; x < v->getNX(b); x++) put(v, x, y, z, b, double(f(x, y, z)));
}

// The values of band b along x (y = z = 0).
inline std::vector<double> rowOf(gvxVolume* v, int b = 0)
{
  std::vector<double> r;
  for (int x = 0; x < v->getNX(b); x++) r.push_back(at(v, x, 0, 0, b));
  return r;
}

// A volume of nx x 1 x 1 voxels of type code `code` holding the listed values.
inline VolPtr rowVol(gvxDataType code, std::initializer_list<double> vals, int nb = 1)
{
  VolPtr v = makeVol(code, int(vals.size()), 1, 1, nb);
  for (int b = 0; b < nb; b++) {
    int x = 0;
    for (double d : vals) put(v.get(), x++, 0, 0, b, d);
  }
  return v;
}

// One voxel combined with one operand by an operation code: the type code of
// the volume changed, the voxel, the operand, the code and the voxel expected.
struct OpCase {
  const char* what;
  gvxDataType code;
  double left, right;
  int op;
  double want;
};

inline void PrintTo(const OpCase& c, std::ostream* os)
{
  *os << c.what;
}

#endif
