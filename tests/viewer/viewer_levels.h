// The display window's mapping of a voxel value to a grey level, written out
// on its own from its definition, for checking the renderer against.
#ifndef GVX_TEST_VIEWER_LEVELS_H
#define GVX_TEST_VIEWER_LEVELS_H

#include <cmath>
#include <limits>

// v in the window lo..hi: t = (v - lo) * k with k = 255 / (hi - lo) held as a
// float (infinite for a window of zero width), t computed in double; below 0
// or no number gives 0, above 255 gives 255, else t truncated. The width is a
// float where it fits in one, else a double (finite ends more than the float
// range apart).
inline int referenceLevel(float v, float lo, float hi)
{
  const float width = hi - lo;
  float k = width == 0 ? std::numeric_limits<float>::infinity() : 255.0f / width;
  if (std::isinf(width) && std::isfinite(lo) && std::isfinite(hi))
    k = float(255.0 / (double(hi) - double(lo)));
  const double t = (double(v) - double(lo)) * double(k);
  if (std::isnan(t) || t < 0)
    return 0;
  if (t > 255)
    return 255;
  return int(std::trunc(t));
}

#endif
