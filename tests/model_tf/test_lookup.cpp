// Lookup tables: the ramp, sampling a transfer function, and reading entries,
// including values outside the range, NaN and degenerate scales.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "gvxTransFunc.h"

namespace {

// Tests check that gvxTFLookup holds 4096 entries per channel, built either as a ramp over a given
// range or by sampling a gvxTransFunc over each channel's own xmin..xmax. getValue turns a value v
// into the entry at (v - xmin) * p and keeps that index inside the table. The tests read the
// public fields xmin, xmax, p and val directly, and overwrite some of them to probe the clamping.
// make builds a transfer function from a title followed by four channel texts.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<gvxTransFunc> make(const char* r, const char* g, const char* b, const char* a)
{
  // The first text is the title; the next four are channels 0 to 3 in that order.
  const char* txt[5] = {"T", r, g, b, a};
  return std::unique_ptr<gvxTransFunc>(new gvxTransFunc(txt));
}

TEST(TFLookup, RampTable)
{
  std::unique_ptr<gvxTFLookup> lt(new gvxTFLookup(0, 255));
  for (int c = 0; c < 4; c++) {
    EXPECT_EQ(lt->xmin[c], 0);
    EXPECT_EQ(lt->xmax[c], 255);
    // p is entries per unit: 4095 / (255 - 0) ≈ 16.06, so xmax lands on the last entry, 4095.
    EXPECT_FLOAT_EQ(lt->p[c], 4095.0f / 255);
    for (int j : {0, 1, 2047, 4094, 4095})
      EXPECT_FLOAT_EQ(lt->val[c][j], j / 4095.0f) << c << "/" << j;
    EXPECT_EQ(lt->getValue(c, -1), 0);
    EXPECT_EQ(lt->getValue(c, 256), 1);
    // 127.5 * 16.06 = 2047.5 reads entry 2047, so the index is truncated toward zero, not rounded.
    EXPECT_EQ(lt->getValue(c, 127.5f), lt->val[c][2047]);
    EXPECT_EQ(lt->getValue(c, 0), 0);
    EXPECT_EQ(lt->getValue(c, 1), lt->val[c][16]); // 4095/255 = 16.06 entries per unit
  }
}

TEST(TFLookup, SampledFromTransferFunction)
{
  auto tf = make("0 0 255 1", "100 1 200 0", "50 0.3", "0 0 10 1 20 0");
  gvxTFLookup lt(tf.get());
  EXPECT_EQ(lt.xmin[0], 0);
  EXPECT_EQ(lt.xmax[0], 255);
  EXPECT_NEAR(lt.val[0][0], 0, 1e-6);
  EXPECT_NEAR(lt.val[0][4095], 1, 1e-6);
  for (int j = 0; j < 4096; j++)
    ASSERT_NEAR(lt.val[0][j], j / 4095.0, 1e-6) << j;
  // Each channel has its own range and scale.
  EXPECT_EQ(lt.xmin[1], 100);
  EXPECT_EQ(lt.xmax[1], 200);
  EXPECT_FLOAT_EQ(lt.p[1], 40.95f);
  EXPECT_NEAR(lt.getValue(1, 150), 1 - 2047 / 4095.0, 1e-6); // (150 - 100) * 40.95 = 2047.5
  // Channel 1 falls from 1 at 100 to 0 at 200, so entry 0 holds 1, and a value below xmin reads
  // it.
  EXPECT_EQ(lt.getValue(1, 99), lt.val[1][0]);
  EXPECT_NEAR(lt.getValue(1, 99), 1, 1e-6);
  EXPECT_NEAR(lt.getValue(1, 1e9f), 0, 1e-6);
  // Alpha rises from 0 at 0 to 1 at 10 and falls back to 0 at 20; entry 2047 lies just below 10,
  // on the rising side.
  EXPECT_NEAR(lt.val[3][2047], 20.0 * 2047 / 4095 / 10, 1e-5); // entry j lies at 20 j / 4095
  // Entry 3071 lies near 15, on the falling side.
  EXPECT_NEAR(lt.val[3][3071], 1 - (20.0 * 3071 / 4095 - 10) / 10, 1e-5);
}

TEST(TFLookup, DefaultTransferFunctionSamplesToTheRamp)
{
  gvxTransFunc def(0, 255);
  gvxTFLookup sampled(&def), ramp(0, 255);
  for (int c = 0; c < 4; c++) {
    EXPECT_EQ(sampled.xmin[c], ramp.xmin[c]);
    EXPECT_EQ(sampled.xmax[c], ramp.xmax[c]);
    EXPECT_EQ(sampled.p[c], ramp.p[c]);
    for (int j = 0; j < 4096; j++)
      ASSERT_NEAR(sampled.val[c][j], ramp.val[c][j], 1e-6) << c << "/" << j;
  }
}

TEST(TFLookup, OnePointChannelReadsItsValueEverywhere)
{
  // Each channel has one point, so xmin equals xmax and the range is zero wide.
  auto tf = make("50 0.3", "50 0.3", "50 0.3", "-2 0.75");
  gvxTFLookup lt(tf.get());
  for (int j = 0; j < 4096; j++)
    ASSERT_EQ(lt.val[0][j], 0.3f) << j;
  for (float v : {50.0f, -1e30f, 49.0f, 51.0f, 1e30f, kNaN})
    EXPECT_EQ(lt.getValue(0, v), 0.3f) << v;
  EXPECT_EQ(lt.getValue(3, -2), 0.75f);
}

TEST(TFLookup, IndexStaysInsideTheTable)
{
  // NaN reads entry 0; a scale that overshoots or is infinite reads the last
  // entry instead of running past it.
  gvxTFLookup lt(0, 255);
  for (int c = 0; c < 4; c++) {
    lt.val[c][0] = -1;
    lt.val[c][4095] = 2;
  }
  EXPECT_EQ(lt.getValue(0, kNaN), -1);
  lt.p[1] = 1e6f;
  EXPECT_EQ(lt.getValue(1, 200), 2);
  lt.p[2] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(lt.getValue(2, 1), 2);
  // 0 times infinity is NaN, which reads entry 0 just as a NaN value does.
  EXPECT_EQ(lt.getValue(2, 0), -1); // 0 times infinity
  lt.p[3] = -5; // a negative scale cannot reach below entry 0
  EXPECT_EQ(lt.getValue(3, 100), -1);

  const float tiny = std::numeric_limits<float>::denorm_min();
  gvxTFLookup narrow(0, tiny); // 4095 / tiny overflows to infinity
  EXPECT_EQ(narrow.getValue(0, tiny), 1);
  EXPECT_EQ(narrow.getValue(0, 0), 0);
}

TEST(TFLookup, MissingChannelGivesZero)
{
  gvxTFLookup lt(0, 255);
  // A channel outside 0..3 reads 0 whatever the value.
  for (int c : {-1, 4, 1 << 20})
    EXPECT_EQ(lt.getValue(c, 300), 0) << c;
}

TEST(TFLookup, TableIsASnapshotAndCopiesAreIndependent)
{
  auto tf = make("0 0 255 1", "0 0", "0 0", "0 0");
  gvxTFLookup lt(tf.get());
  // The table was filled at construction, so a later change to the source, or deleting it, leaves
  // the table unchanged.
  tf->addValue(0, 100, 5);
  tf.reset();
  for (int j = 0; j < 4096; j++)
    ASSERT_NEAR(lt.val[0][j], j / 4095.0, 1e-6) << j;

  std::unique_ptr<gvxTFLookup> dup(lt.Dup());
  gvxTFLookup copy(lt);
  dup->val[0][7] = 42;
  dup->xmin[0] = -9;
  copy.val[3][4095] = 43;
  EXPECT_NEAR(lt.val[0][7], 7 / 4095.0, 1e-6);
  EXPECT_EQ(lt.xmin[0], 0);
  // Channel 3 was sampled from "0 0", so this entry stays 0 despite the write to copy.
  EXPECT_EQ(lt.val[3][4095], 0);
  EXPECT_EQ(dup->val[2][100], lt.val[2][100]);
  EXPECT_EQ(copy.p[0], lt.p[0]);
  EXPECT_EQ(dup->getValue(1, 200), lt.getValue(1, 200));
}

} // namespace
