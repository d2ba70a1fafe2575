// The one-dimensional interpolation and derivative kernels: values at and
// around the piece boundaries, NaN and degenerate widths, symmetry, and the
// sums that make them interpolate and differentiate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gvxFilters.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct KernelCase {
  const char* name;
  gvxKernelFunc f;
  float t, w;
  double expected; // NaN: the kernel must give NaN
};

std::ostream& operator<<(std::ostream& os, const KernelCase& c)
{
  return os << c.name << "(" << c.t << ", " << c.w << ")";
}

// Normal density and its derivative, written out independently of the kernels.
const double kPi = 3.14159265358979323846;
double density(double t, double w) { return std::exp(-t * t / (2 * w * w)) / (std::fabs(w) * std::sqrt(2 * kPi)); }
double densityDeriv(double t, double w) { return -t / (w * w) * std::exp(-t * t / (2 * w * w)) / (w * std::sqrt(2 * kPi)); }

const KernelCase kCases[] = {
  // h01: half-open box, 1 on [-0.5, 0.5)
  {"h01", h01, -0.5f, 1, 1}, {"h01", h01, 0.5f, 1, 0}, {"h01", h01, 0.4999f, 1, 1},
  {"h01", h01, -0.5001f, 1, 0}, {"h01", h01, 0, 1, 1}, {"h01", h01, 1, 1, 0}, {"h01", h01, -1, 1, 0},
  {"h01", h01, kNaN, 1, 0},
  // h02
  {"h02", h02, 0.25f, 1, 0.75}, {"h02", h02, -0.25f, 1, 0.75}, {"h02", h02, -1, 1, 0}, {"h02", h02, 1, 1, 0},
  {"h02", h02, 0, 1, 1}, {"h02", h02, -1.5f, 1, 0}, {"h02", h02, 2, 1, 0}, {"h02", h02, kNaN, 1, 0},
  // h13
  {"h13", h13, 0.5f, 1, 0.5625}, {"h13", h13, -0.5f, 1, 0.5625}, {"h13", h13, 1.5f, 1, -0.0625},
  {"h13", h13, -1.5f, 1, -0.0625}, {"h13", h13, 0, 1, 1}, {"h13", h13, 1, 1, 0}, {"h13", h13, -1, 1, 0},
  {"h13", h13, 2, 1, 0}, {"h13", h13, -2, 1, 0}, {"h13", h13, -3, 1, 0}, {"h13", h13, 3, 1, 0},
  {"h13", h13, kNaN, 1, 0},
  // dx2
  {"dx2", dx2, -1.5f, 1, 0.25}, {"dx2", dx2, 0.5f, 1, -0.25}, {"dx2", dx2, -0.5f, 1, 0.25},
  {"dx2", dx2, 1.5f, 1, -0.25}, {"dx2", dx2, -1, 1, 0.5}, {"dx2", dx2, 1, 1, -0.5}, {"dx2", dx2, 0, 1, 0},
  {"dx2", dx2, -2, 1, 0}, {"dx2", dx2, 2, 1, 0}, {"dx2", dx2, -3, 1, 0}, {"dx2", dx2, 3, 1, 0},
  {"dx2", dx2, kNaN, 1, 0},
  // d12
  {"d12", d12, -0.5f, 1, 0.625}, {"d12", d12, 0.5f, 1, -0.625}, {"d12", d12, -1.5f, 1, 0.125},
  {"d12", d12, 1.5f, 1, -0.125}, {"d12", d12, -1, 1, 0.5}, {"d12", d12, 1, 1, -0.5}, {"d12", d12, 0, 1, 0},
  {"d12", d12, -2, 1, 0}, {"d12", d12, 2, 1, 0}, {"d12", d12, -3, 1, 0}, {"d12", d12, 3, 1, 0},
  {"d12", d12, kNaN, 1, 0},
  // d13
  {"d13", d13, -0.5f, 1, 11.0 / 12}, {"d13", d13, 0.5f, 1, -11.0 / 12}, {"d13", d13, 2.5f, 1, 1.0 / 48},
  {"d13", d13, -2.5f, 1, -1.0 / 48}, {"d13", d13, -1.5f, 1, 1.0 / 16}, {"d13", d13, 1.5f, 1, -1.0 / 16},
  {"d13", d13, -2, 1, -1.0 / 12}, {"d13", d13, 2, 1, 1.0 / 12}, {"d13", d13, -1, 1, 2.0 / 3},
  {"d13", d13, 1, 1, -2.0 / 3}, {"d13", d13, 0, 1, 0}, {"d13", d13, -3, 1, 0}, {"d13", d13, 3, 1, 0},
  {"d13", d13, kNaN, 1, 0},
  // gauss and gabor: the normal density with deviation w and its derivative
  {"gauss", gauss, 0, 1, 0.3989422804014327}, {"gauss", gauss, 1, 1, 0.24197072451914337},
  {"gauss", gauss, -1, 1, 0.24197072451914337}, {"gauss", gauss, 1, 2, density(1, 2)},
  {"gauss", gauss, 3, 0.5f, density(3, 0.5)}, {"gauss", gauss, 2, -2, density(2, 2)},
  {"gabor", gabor, 0, 1, 0}, {"gabor", gabor, 0, 3, 0}, {"gabor", gabor, 1, 1, -0.24197072451914337},
  {"gabor", gabor, -1, 1, 0.24197072451914337}, {"gabor", gabor, 1.5f, 2, densityDeriv(1.5, 2)},
  {"gabor", gabor, 1.5f, -2, -densityDeriv(1.5, 2)},
  // a deviation of 0 gives NaN everywhere
  {"gauss", gauss, 0, 0, NAN}, {"gauss", gauss, 1, 0, NAN}, {"gauss", gauss, -2, 0, NAN},
  {"gabor", gabor, 0, 0, NAN}, {"gabor", gabor, 1, 0, NAN}, {"gabor", gabor, -2, 0, NAN},
};

class KernelValue : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelValue, MatchesFormula)
{
  const KernelCase& c = GetParam();
  const float got = c.f(c.t, c.w);
  if (std::isnan(c.expected))
    EXPECT_TRUE(std::isnan(got)) << got;
  else
    EXPECT_FLOAT_EQ(got, float(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelValue, ::testing::ValuesIn(kCases));

struct NamedKernel {
  const char* name;
  gvxKernelFunc f;
};
const NamedKernel kInterp[] = {{"h01", h01}, {"h02", h02}, {"h13", h13}};
const NamedKernel kDeriv[] = {{"dx2", dx2}, {"d12", d12}, {"d13", d13}};

TEST(Kernels, FixedSupportIgnoresWidth)
{
  const float widths[] = {0.0f, -3.0f, 1e30f, kNaN, 0.25f};
  for (const auto& set : {kInterp, kDeriv})
    for (int k = 0; k < 3; k++)
      for (int i = -32; i <= 32; i++) {
        const float t = i / 8.0f;
        const float ref = set[k].f(t, 1.0f);
        for (float w : widths)
          EXPECT_EQ(set[k].f(t, w), ref) << set[k].name << " t=" << t << " w=" << w;
      }
}

TEST(Kernels, InterpolationEvenDerivativeOdd)
{
  for (int i = 0; i <= 32; i++) {
    const float t = i / 8.0f + 1.0f / 64; // off the breakpoints, where h01 is deliberately one-sided
    for (const auto& k : kInterp)
      EXPECT_FLOAT_EQ(k.f(-t, 1), k.f(t, 1)) << k.name << " t=" << t;
    for (const auto& k : kDeriv)
      EXPECT_FLOAT_EQ(k.f(-t, 1), -k.f(t, 1)) << k.name << " t=" << t;
    EXPECT_FLOAT_EQ(gauss(-t, 1.5f), gauss(t, 1.5f)) << "t=" << t;
    EXPECT_FLOAT_EQ(gabor(-t, 1.5f), -gabor(t, 1.5f)) << "t=" << t;
  }
  // On the breakpoints the pieces meet, so symmetry holds there too.
  for (int i = 0; i <= 3; i++) {
    for (const auto& k : {kInterp[1], kInterp[2]})
      EXPECT_FLOAT_EQ(k.f(-float(i), 1), k.f(float(i), 1)) << k.name << " t=" << i;
    for (const auto& k : kDeriv)
      EXPECT_FLOAT_EQ(k.f(-float(i), 1), -k.f(float(i), 1)) << k.name << " t=" << i;
  }
}

// Sampling at whole-voxel distances: the interpolation weights around any x sum
// to 1, and the derivative weights recover the slope 1 of f(i) = i at x = 0.
TEST(Kernels, WeightSums)
{
  for (int s = 0; s < 16; s++) {
    const float x = s / 16.0f;
    for (const auto& k : kInterp) {
      double sum = 0;
      for (int i = -4; i <= 4; i++)
        sum += k.f(x - i, 1);
      EXPECT_NEAR(sum, 1.0, 1e-6) << k.name << " x=" << x;
    }
  }
  for (const auto& k : kDeriv) {
    double sum = 0;
    for (int i = -4; i <= 4; i++)
      sum += i * k.f(0.0f - i, 1);
    EXPECT_NEAR(sum, 1.0, 1e-6) << k.name;
  }
}

} // namespace
