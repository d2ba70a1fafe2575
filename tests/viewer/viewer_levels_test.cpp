// The level map of the slice renderer against the display window's definition:
// every value of the 8- and 16-bit element types (which go through a table),
// edge and scattered values of the others, over windows of every kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "gvxTypes.h"
#include "slicerender.h"
#include "viewer_levels.h"

namespace {

struct Window {
  float lo, hi;
};

const Window kWindows[] = {
  {0, 255},         // scale 1
  {10, 17},         // width 7: the float scale leaves the top at 254
  {0, 3},           // scale 85
  {5, 5},           // zero width: the lower end has no number, above is 255
  {-128, 127},      // a signed byte's range
  {-1000, 3095},    // HU data
  {0, 65535},       // 16-bit range
  {65535, 0},       // reversed: a negative scale
  {-0.5f, 0.25f},   // narrower than one step
  {40000, 40001},   // a window of one step inside the 16-bit range
  {1e6f, 2e6f},     // above every 16-bit value
  {-3e9f, 5e9f},    // beyond every 32-bit value
  {-3e38f, 3e38f},  // wider than the float range
  {3e38f, -3e38f},  // the same, reversed
  {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},  // the widest of all
};

// Counts the values of `values` whose level differs from the definition and
// reports the first few.
template<class T>
void expectLevels(const std::vector<T>& values)
{
  for (const Window& w : kWindows) {
    SCOPED_TRACE(testing::Message() << "window " << w.lo << " .. " << w.hi);
    const float k = gvxWindowScale(w.lo, w.hi);
    const gvxLevelMap<T> map(w.lo, k);
    int bad = 0;
    for (T v : values) {
      const int want = referenceLevel(float(v), w.lo, w.hi);
      if (map(v) != want && bad++ < 5)
        ADD_FAILURE() << "value " << double(v) << " gives " << int(map(v)) << ", not " << want;
    }
    EXPECT_EQ(bad, 0);
  }
}

template<class T>
class ViewerLevelMap : public testing::Test {};

using ElementTypes = testing::Types<gvxChar, gvxUChar, gvxInt16, gvxUInt16, gvxInt32, gvxUInt32, gvxFloat, gvxDouble>;
TYPED_TEST_SUITE(ViewerLevelMap, ElementTypes);

TYPED_TEST(ViewerLevelMap, EveryValueMapsAsTheWindowDefinesIt)
{
  typedef TypeParam T;
  typedef std::numeric_limits<T> L;
  std::vector<T> values;
  if constexpr (std::is_integral<T>::value && sizeof(T) <= 2) {
    // all of them
    for (int64_t v = int64_t(L::lowest()); v <= int64_t(L::max()); ++v)
      values.push_back(T(v));
  } else {
    // The type's ends, values that float cannot hold exactly, values next to
    // the windows' ends, and a spread across the type's whole range.
    const double edges[] = {0, 1, -1, 3, 4.999, 5, 5.001, 16777217, 2147483647, 4294967295.0, 40000.5,
                            254.999, 255.0001, -3e9, 5e9, 1e30, -3e38, 3e38};
    values = {L::lowest(), L::max()};
    for (double e : edges)
      if (e >= double(L::lowest()) && e <= double(L::max()))
        values.push_back(T(e));
    uint64_t s = 88172645463325252ull;
    for (int i = 0; i < 100000; ++i) {
      s ^= s << 13, s ^= s >> 7, s ^= s << 17;
      const double f = double(s >> 11) / double(uint64_t(1) << 53);
      // half of them anywhere in the type's range, half near the windows
      const double v = i % 2 ? double(L::lowest()) + f * (double(L::max()) - double(L::lowest()))
                             : -70000 + f * 140000;
      if (v >= double(L::lowest()) && v <= double(L::max()))
        values.push_back(T(v));
    }
    if constexpr (std::is_floating_point<T>::value) {
      values.push_back(L::infinity());
      values.push_back(-L::infinity());
      values.push_back(L::quiet_NaN());
    }
  }
  expectLevels(values);
}

}  // namespace
