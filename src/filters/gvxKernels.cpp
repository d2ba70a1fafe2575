// One-dimensional interpolation and derivative kernels. Every piece is closed
// on the left and open on the right; the chains test "t < breakpoint" only, so
// a NaN t satisfies no test and falls through to 0.
#include "gvxFilters.h"

#include <cmath>

float h01(float t, float)
{
  // Half-open like the other kernels: nearest-neighbour sampling half-way
  // between two voxels takes the upper one instead of giving 0.
  if (t < -0.5f) return 0.0f;
  if (t < 0.5f) return 1.0f;
  return 0.0f;
}

float h02(float t, float)
{
  return gvxTent(t);
}

float h13(float tf, float)
{
  const double t = tf;
  if (t < -2.0) return 0.0f;
  if (t < -1.0) {
    const double u = t + 2.0;
    return float(0.5 * u * u * u - 0.5 * u * u);
  }
  if (t < 0.0) {
    const double u = t + 1.0;
    return float(-1.5 * u * u * u + 2.0 * u * u + 0.5 * u);
  }
  if (t < 1.0) return float(1.5 * t * t * t - 2.5 * t * t + 1.0);
  if (t < 2.0) {
    const double u = t - 1.0;
    return float(-0.5 * u * u * u + u * u - 0.5 * u);
  }
  return 0.0f;
}

float gauss(float tf, float w)
{
  const double pi = 3.141592653589793;
  const float s = float(2.0 * double(w) * double(w));
  const double t = tf;
  return float(std::exp(-t * t / s) / std::sqrt(pi * s));
}

float dx2(float t, float)
{
  return gvxCentralSlope(t);
}

float d12(float tf, float)
{
  const double t = tf;
  if (t < -2.0) return 0.0f;
  if (t < -1.0) return float(0.5 * (t + 2.0) * (t + 2.0));
  if (t < 0.0) {
    const double u = t + 1.0;
    return float(u - 1.5 * u * u + 0.5);
  }
  if (t < 1.0) return float(1.5 * t * t - 2.0 * t);
  if (t < 2.0) {
    const double u = t - 1.0;
    return float(u - 0.5 * u * u - 0.5);
  }
  return 0.0f;
}

float d13(float tf, float)
{
  const double twelfth = 0.08333333333333333, twoThirds = 0.6666666666666666;
  const double t = tf;
  if (t < -3.0) return 0.0f;
  if (t < -2.0) {
    const double u = t + 3.0;
    return float(-u * u / 12.0);
  }
  if (t < -1.0) {
    const double u = t + 2.0;
    return float(11.0 * u * u / 12.0 - u / 6.0 - twelfth);
  }
  if (t < 0.0) {
    const double u = t + 1.0;
    return float(-7.0 * u * u / 3.0 + 5.0 * u / 3.0 + twoThirds);
  }
  if (t < 1.0) return float(7.0 * t * t / 3.0 - 3.0 * t);
  if (t < 2.0) {
    const double u = t - 1.0;
    return float(-11.0 * u * u / 12.0 + 5.0 * u / 3.0 - twoThirds);
  }
  if (t < 3.0) {
    const double u = t - 2.0;
    return float(u * u / 12.0 - u / 6.0 + twelfth);
  }
  return 0.0f;
}

float gabor(float tf, float wf)
{
  const double sqrt2pi = 2.5066282746310002;
  const double t = tf, w = wf;
  const double s = w * w;
  return float((-t / (sqrt2pi * w * s)) * std::exp(-t * t / (2.0 * s)));
}
