// Helpers of the filter tests: typed grids filled with random or computed
// voxels, direct access to a band's store, and the border rule written out
// plainly for the reference filters.
#ifndef GVX_TESTS_FILTERS_SUPPORT_H
#define GVX_TESTS_FILTERS_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "model/model_support.h"

template<class T>
T* store(gvxVolume* v, int b = 0)
{
  return static_cast<T*>(v->getStartPtr(b));
}

template<class T>
size_t voxels(gvxVolume* v, int b = 0)
{
  return size_t(v->getNX(b)) * size_t(v->getNY(b)) * size_t(v->getNZ(b));
}

template<class T>
std::vector<T> contents(gvxVolume* v, int b = 0)
{
  return std::vector<T>(store<T>(v, b), store<T>(v, b) + voxels<T>(v, b));
}

// Voxel values spread over a good part of T's range, negatives included for
// the signed types.
template<class T>
void fillRandom(gvxVolume* v, int b, unsigned seed)
{
  std::mt19937 gen(seed);
  T* p = store<T>(v, b);
  for (size_t i = 0, n = voxels<T>(v, b); i < n; i++) {
    if constexpr (std::is_floating_point<T>::value) {
      p[i] = T(std::uniform_real_distribution<double>(-100.0, 100.0)(gen));
    } else {
      const double lo = double(std::numeric_limits<T>::lowest()) / 2;
      const double hi = double(std::numeric_limits<T>::max()) / 2;
      p[i] = T(std::uniform_real_distribution<double>(lo, hi)(gen));
    }
  }
}

template<class T, class F>
void fillWith(gvxVolume* v, int b, F f)
{
  T* p = store<T>(v, b);
  for (int z = 0; z < v->getNZ(b); z++)
    for (int y = 0; y < v->getNY(b); y++)
      for (int x = 0; x < v->getNX(b); x++)
        *p++ = T(f(x, y, z));
}

// A position on an axis of n voxels: mirrored once about the edge voxel, and
// taken to the edge when even the mirror lies outside.
inline int mirror(int c, int n)
{
  if (c < 0) c = -c;
  if (c > n - 1) c = 2 * (n - 1) - c;
  return c < 0 ? 0 : c;
}

inline size_t index3(int x, int y, int z, int nx, int ny)
{
  return size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(z));
}

#endif
