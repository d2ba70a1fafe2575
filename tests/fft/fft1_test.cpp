// The line transform: hand-worked cases, a direct DFT on random data, the
// round trip and the refused lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fft/fft_support.h"
#include "gvxFFT.h"

namespace {

// Tests fft1, the in-place transform of one line held as separate real and imaginary float arrays.
// The hand cases fix its conventions: dir 1 is the forward transform with a negative exponent and
// no scaling, dir -1 uses a positive exponent and divides by n, and the other dirs tried (0, 2, 3)
// use a positive exponent without scaling. Random lines are checked against the double-precision
// dftLine reference, and a forward result transformed back must restore its input. A length that
// is not a power of two ends the process with code 1 and one message line.
struct HandCase {
  const char* what;
  int dir;
  std::vector<float> re, im;       // input
  std::vector<float> wantRe, wantIm;
};

TEST(Fft1, HandWorkedTransforms)
{
  // h is cos(pi/4), the value at samples 1, 3, 5 and 7 of an 8-point cosine of frequency 1.
  const float h = float(std::sqrt(0.5));
  // In the n=2 case, forward gives (3+5, 3-5) = (8, -2) and (1+2, 1-2) = (3, -1); the inverse
  // halves these to (4, -1) and (1.5, -0.5).
  const HandCase cases[] = {
      {"n=1 forward", 1, {3}, {-2}, {3}, {-2}},
      {"n=1 inverse", -1, {3}, {-2}, {3}, {-2}},
      {"n=2 forward: sum and difference", 1, {3, 5}, {1, 2}, {8, -2}, {3, -1}},
      {"n=2 inverse halves", -1, {3, 5}, {1, 2}, {4, -1}, {1.5f, -0.5f}},
      {"n=4 forward of a shifted impulse", 1, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, -1, 0}, {0, -1, 0, 1}},
      {"n=4 inverse: positive exponent over n", -1, {0, 1, 0, 0}, {0, 0, 0, 0},
       {0.25f, 0, -0.25f, 0}, {0, 0.25f, 0, -0.25f}},
      {"n=4 other dir: positive exponent unscaled", 0, {0, 1, 0, 0}, {0, 0, 0, 0},
       {1, 0, -1, 0}, {0, 1, 0, -1}},
      {"n=4 dir 2 as dir 0", 2, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, -1, 0}, {0, 1, 0, -1}},
      {"n=8 impulse at 0", 1, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
       {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"n=8 constant", 1, {2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0},
       {16, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"n=8 cosine of frequency 1", 1, {1, h, 0, -h, -1, -h, 0, h}, {0, 0, 0, 0, 0, 0, 0, 0},
       {0, 4, 0, 0, 0, 0, 0, 4}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"n=8 inverse of the cosine's spectrum", -1, {0, 4, 0, 0, 0, 0, 0, 4}, {0, 0, 0, 0, 0, 0, 0, 0},
       {1, h, 0, -h, -1, -h, 0, h}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> re = c.re, im = c.im;
    fft1(re.data(), im.data(), int(re.size()), c.dir);
    for (size_t k = 0; k < re.size(); k++) {
      EXPECT_NEAR(re[k], c.wantRe[k], 1e-5) << "k=" << k;
      EXPECT_NEAR(im[k], c.wantIm[k], 1e-5) << "k=" << k;
    }
  }
}

TEST(Fft1, LengthZeroTouchesNothing)
{
  // With length 0 the null arrays must never be read; the test passes if the calls return.
  fft1(nullptr, nullptr, 0, 1);
  fft1(nullptr, nullptr, 0, -1);
}

TEST(Fft1, MatchesDirectTransformAndRoundTrips)
{
  for (int n : {2, 4, 16, 64, 512}) {
    for (int dir : {1, -1, 3}) {
      SCOPED_TRACE("n=" + std::to_string(n) + " dir=" + std::to_string(dir));
      std::vector<float> re = randomFloats(size_t(n), unsigned(n * 7 + dir + 10));
      std::vector<float> im = randomFloats(size_t(n), unsigned(n * 13 + dir + 10));
      std::vector<cplx> ref(static_cast<size_t>(n));
      for (int k = 0; k < n; k++) ref[size_t(k)] = cplx(re[size_t(k)], im[size_t(k)]);
      // The reference uses a negative exponent only for dir 1, matching dir 3 to the unscaled
      // positive-exponent case.
      dftLine(ref.data(), size_t(n), 1, dir == 1 ? -1 : 1);
      // Only dir -1 divides by n, so dir 3 is compared unscaled.
      const double scale = dir == -1 ? 1.0 / n : 1.0;
      std::vector<float> r2 = re, i2 = im;
      fft1(r2.data(), i2.data(), n, dir);
      // Random values of magnitude <= 1: a coefficient is at most n, and the
      // float error of log2 n radix-2 stages stays well within this bound.
      const double tol = 2e-6 * n * std::log2(double(n) + 1) * scale + 1e-6;
      for (int k = 0; k < n; k++) {
        EXPECT_NEAR(r2[size_t(k)], ref[size_t(k)].real() * scale, tol) << "k=" << k;
        EXPECT_NEAR(i2[size_t(k)], ref[size_t(k)].imag() * scale, tol) << "k=" << k;
      }
      if (dir == 1) {
        // Twiddles by recurrence gather rounding error linearly in n.
        const double back = 1e-7 * n + 1e-6;
        fft1(r2.data(), i2.data(), n, -1);
        for (int k = 0; k < n; k++) {
          EXPECT_NEAR(r2[size_t(k)], re[size_t(k)], back) << "k=" << k;
          EXPECT_NEAR(i2[size_t(k)], im[size_t(k)], back) << "k=" << k;
        }
      }
    }
  }
}

TEST(Fft1DeathTest, RefusesLengthsThatAreNotPowersOfTwo)
{
  std::vector<float> re(16), im(16);
  // Negative lengths are refused as well; EXPECT_EXIT needs exit code 1 and exactly this one line
  // on stderr.
  for (int n : {3, 6, 12, -1, -4}) {
    SCOPED_TRACE(n);
    EXPECT_EXIT(fft1(re.data(), im.data(), n, 1), ::testing::ExitedWithCode(1),
                "^fft1 - length must be a power of 2\n$");
  }
}

} // namespace
