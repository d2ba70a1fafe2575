// What the lookup-table editor's sliders should make of a volume: the display
// window a slider position gives a band, the level a value gets in a window,
// and a three-band fixture whose bands have ranges of their own.
#ifndef GVX_TEST_LTABLE_EXPECT_H
#define GVX_TEST_LTABLE_EXPECT_H

#include <cmath>

#include "viewer_levels.h"
#include "viewer_volumes.h"

// The display window end that slider position pos gives a band whose values
// run from a to b.
inline float windowEnd(float a, float b, int pos)
{
  return static_cast<float>(a + pos * (static_cast<double>(b) - a) / 255.0);
}

// The level of value v in the display window [m, M]: the scale 255 / (M - m)
// held as a float, clamped to 0..255, a zero-width window's lower end 0.
inline int level(float v, float m, float M)
{
  return referenceLevel(v, m, M);
}

// Three bands over a grey pattern, with the ranges 0..255, 1000..1510 and
// -510..0.
struct ColourBands {
  GreyPattern grey;
  static constexpr float from[3] = {0, 1000, -510};
  static constexpr float to[3] = {255, 1510, 0};

  float operator()(int x, int y, int z, int b) const
  {
    const float g = grey(x, y, z);
    return b == 0 ? g : b == 1 ? 1000 + 2 * g : -2 * g;
  }
  // The end of band b's display window for slider position pos.
  float windowEndOf(int b, int pos) const { return windowEnd(from[b], to[b], pos); }
};

#endif
