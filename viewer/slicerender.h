// Turning voxel values into the 8-bit levels of a slice image: the display
// window's formula, its table for the 8- and 16-bit element types, and the
// gather of a slice's levels straight from a voxel store. Kept apart from the
// windows so that every fast path can be checked against the plain formula.
#ifndef GVX_VIEW_SLICERENDER_H
#define GVX_VIEW_SLICERENDER_H

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

// The scale of a display window from m to hi: 255 over its width, held as a
// float. A zero-width window has an infinite scale. The width is a float
// difference, which the levels of every ordinary window rest on; only a
// window between finite ends wider than the float range (-3e38 to 3e38)
// takes its width in double, where it fits, its scale (about 255 / 6e38)
// still a float.
inline float gvxWindowScale(float m, float hi)
{
  const float width = hi - m;
  if (width == 0)
    return std::numeric_limits<float>::infinity();
  if (std::isfinite(width))
    return 255.0f / width;
  return static_cast<float>(255.0 / (static_cast<double>(hi) - static_cast<double>(m)));
}

// The value that a lookup-table slider position pos (0 to 255) stands for in
// a band whose values run from lo to hi: lo + pos * (hi - lo) / 255, stored as
// a float. The product is taken in float, unless it leaves the float range
// (a band wider than about 1.3e36): then all of it is taken in double.
inline float gvxSliderValue(float lo, float hi, int pos)
{
  const float step = pos * (hi - lo);
  if (std::isfinite(step))
    return static_cast<float>(lo + step / 255.0);
  return static_cast<float>(static_cast<double>(lo) +
                            pos * (static_cast<double>(hi) - static_cast<double>(lo)) / 255.0);
}

// A band's display range: the values its window spans at its widest.
struct gvxValueRange {
  float lo, hi;
};

// The smallest and largest of n floating-point values that are finite as the
// viewer reads them, in single precision (a double beyond the float range reads
// as infinite); nothing when there is none. A window through a NaN or an
// infinite end would give every value the level 0.
template<class T>
std::optional<gvxValueRange> gvxFiniteRange(const T* p, size_t n)
{
  static_assert(std::is_floating_point<T>::value, "integer values are all finite");
  const T big = static_cast<T>(std::numeric_limits<float>::max());
  T lo = big, hi = -big;
  for (size_t i = 0; i < n; ++i) {
    const T v = p[i];
    // NaN fails both comparisons
    if (v >= -big && v <= big) {
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
  }
  if (lo > hi)
    return std::nullopt;
  return gvxValueRange{static_cast<float>(lo), static_cast<float>(hi)};
}

// The level of value v in the display window that starts at m with the scale
// k, computed in double. A zero-width window's lower end gives NaN, which is
// tested before any conversion and maps to 0 like every value below.
inline unsigned char gvxDisplayLevel(float v, float m, float k)
{
  const double t = (static_cast<double>(v) - static_cast<double>(m)) * static_cast<double>(k);
  if (!(t > 0))
    return 0;
  if (t > 255)
    return 255;
  return static_cast<unsigned char>(t);
}

// The level of each value of element type T in one display window. A voxel
// reaches the formula as the float the volume's getVal gives; 8- and 16-bit
// types have so few values that a table of all of them is cheaper than the
// formula on a single large slice.
template<class T>
class gvxLevelMap {
public:
  static constexpr bool tabled = std::is_integral<T>::value && sizeof(T) <= 2;

  gvxLevelMap(float m, float k) : m_(m), k_(k)
  {
    if constexpr (tabled) {
      typedef typename std::make_unsigned<T>::type U;
      table_.resize(size_t(std::numeric_limits<U>::max()) + 1);
      for (size_t u = 0; u < table_.size(); ++u)
        table_[u] = gvxDisplayLevel(float(static_cast<T>(static_cast<U>(u))), m, k);
    }
  }

  unsigned char operator()(T v) const
  {
    if constexpr (tabled)
      return table_[static_cast<typename std::make_unsigned<T>::type>(v)];
    else
      return gvxDisplayLevel(float(v), m_, k_);
  }

private:
  float m_, k_;
  std::vector<unsigned char> table_;
};

// Levels of `rows` image rows of a slice, written row-major into out (row r at
// out + r * width). Pixel (i, r) is the voxel at src[i * si + r * sj]. When a
// row is not contiguous in the store (the X view's rows cross z planes), the
// rows are walked together, column by column, so that the reads of one column
// stay inside one plane.
template<class T, class Map>
void gvxSliceLevels(const T* src, ptrdiff_t si, ptrdiff_t sj, int width, int rows, const Map& map,
                    unsigned char* out)
{
  if (si == 1) {
    for (int r = 0; r < rows; ++r) {
      const T* p = src + r * sj;
      unsigned char* o = out + size_t(r) * size_t(width);
      for (int i = 0; i < width; ++i)
        o[i] = map(p[i]);
    }
  } else {
    for (int i = 0; i < width; ++i) {
      const T* p = src + i * si;
      for (int r = 0; r < rows; ++r)
        out[size_t(r) * size_t(width) + size_t(i)] = map(p[r * sj]);
    }
  }
}

#endif
