// Transfer functions: parsing channel texts (well-formed and hostile),
// piecewise-linear evaluation, the point cursor, copies and printing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gvxTransFunc.h"

namespace {

// These tests cover gvxTransFunc, built from a title and four channel texts of position-value
// pairs. On malformed text the constructor ends the process with code 1 and a fixed message;
// isValidText and isValidChannelText give the same verdict without exiting. getValue interpolates
// linearly between a channel's points, which are sorted by position, and holds the end values
// beyond them. Each function has one cursor, moved with setFirstPoint and setNextPoint, read with
// getActualPoint and used by eraseActualPoint. The points helper lists a channel by walking that
// cursor.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
typedef std::vector<std::pair<float, float>> Points;

std::unique_ptr<gvxTransFunc> make(const char* title, const char* r, const char* g, const char* b, const char* a)
{
  const char* txt[5] = {title, r, g, b, a};
  return std::unique_ptr<gvxTransFunc>(new gvxTransFunc(txt));
}

std::unique_ptr<gvxTransFunc> makeRed(const char* red)
{
  // The other three channels hold a single point at 0, so the text stays valid and only red
  // varies.
  return make("T", red, "0 0", "0 0", "0 0");
}

// The points of one channel, walked with the cursor as the grid's point
// operations walk them.
Points points(gvxTransFunc& tf, int c)
{
  Points out;
  tf.setFirstPoint(c);
  // The current point is read before the cursor advances, so a one-point channel still yields its
  // pair.
  for (bool more = true; more; more = tf.setNextPoint()) {
    // getActualPoint leaves its arguments alone when the cursor names no point, so a NaN position
    // here marks an empty channel.
    float pos = kNaN, val = kNaN;
    tf.getActualPoint(pos, val);
    if (std::isnan(pos)) break; // the cursor names no point: empty channel
    out.push_back({pos, val});
  }
  return out;
}

// A cursor that names no point leaves the arguments of getActualPoint alone
// and cannot advance.
void expectNoPointUnderCursor(gvxTransFunc& tf)
{
  float pos = -7, val = -9;
  tf.getActualPoint(pos, val);
  EXPECT_EQ(pos, -7);
  EXPECT_EQ(val, -9);
  EXPECT_FALSE(tf.setNextPoint());
}

// EXPECT_EXIT matches this pattern against the child's stderr; the anchors require the output to
// be exactly this one line.
const char* const kMsg = "^gvxTransFunc::gvxTransFunc -- wrong lookup table format\n$";

TEST(TransFuncParse, WellFormedChannelTexts)
{
  const std::string tiny = "0." + std::string(400, '0') + "1 7"; // underflows to 0, which is no failure
  struct Case {
    const char* text;
    Points expected;
  } const cases[] = {
    {"0 0 255 1", {{0, 0}, {255, 1}}},
    {"255 1 0 0", {{0, 0}, {255, 1}}},
    {"0 0 0 0.5", {{0, 0.5f}}},
    {" \t\n10 0.5", {{10, 0.5f}}},
    {"-1.5e2 -2 +3 .5", {{-150, -2}, {3, 0.5f}}},
    {"1e2 2E-1", {{100, 0.2f}}},
    {"1\t2\n3\v4", {{1, 2}, {3, 4}}},
    {"5 1 1 2 3 3", {{1, 2}, {3, 3}, {5, 1}}},
    {"1.5.25 3 4", {{1.5f, 0.25f}, {3, 4}}}, // a number ends where the longest decimal prefix ends
    {tiny.c_str(), {{0, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(gvxTransFunc::isValidChannelText(c.text));
    for (int ch = 0; ch < 4; ch++) {
      // The other channels stay "0 0", and each case is tried in each of the four channel
      // positions.
      const char* txt[5] = {"T", "0 0", "0 0", "0 0", "0 0"};
      txt[ch + 1] = c.text;
      EXPECT_TRUE(gvxTransFunc::isValidText(txt));
      gvxTransFunc tf(txt);
      EXPECT_EQ(points(tf, ch), c.expected) << "channel " << ch;
    }
  }
}

// A program-wide locale with a decimal comma does not change how texts read.
TEST(TransFuncParse, DecimalPointWhateverTheLocale)
{
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // std::locale::global returns the old global locale, which is restored once the calls under the
  // comma locale are done and before their results are checked.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const bool pointOk = gvxTransFunc::isValidChannelText("0.5 1.25");
  const bool commaOk = gvxTransFunc::isValidChannelText("0,5 1");
  Points got;
  // makeRed would end the process on a text it refuses, so it runs only after that text was
  // validated.
  if (pointOk)
    got = points(*makeRed("0.5 1.25"), 0);
  std::locale::global(previous);
  EXPECT_TRUE(pointOk);
  EXPECT_FALSE(commaOk);
  EXPECT_EQ(got, (Points{{0.5f, 1.25f}}));
}

TEST(TransFuncParse, LongTextKeepsEveryPoint)
{
  std::string text;
  const int n = 20000;
  // Positions 0..n-1 alternate between values 0 and 1, and no space follows the last pair.
  for (int i = 0; i < n; i++)
    text += std::to_string(i) + " " + std::to_string(i % 2) + (i + 1 < n ? " " : "");
  auto tf = makeRed(text.c_str());
  EXPECT_EQ(points(*tf, 0).size(), size_t(n));
  // 12344.25 lies between 12344 (value 0) and 12345 (value 1), so interpolation gives 0.25.
  EXPECT_FLOAT_EQ(tf->getValue(0, 12344.25f), 0.25f);
  EXPECT_FLOAT_EQ(tf->getXMax(0), float(n - 1));
}

TEST(TransFuncParseDeathTest, MalformedTextsEndTheProcess)
{
  // A 401-digit integer is too large for a float, unlike the tiny value, which underflows to 0 and
  // is accepted.
  const std::string hugeNumber = "1" + std::string(400, '0') + " 1";
  const char* const bad[] = {
    "", "   ", "0 0 255", "0 0 255 1 ", "0 0 255 1\n", "0 0 abc 1", "1e39 0", "0 -1e39",
    hugeNumber.c_str(), "nan 1", "inf 1", "0x10 1", "0,5 1", "1 2;", "1 2 3 4 5", "- 1", "1e 2", nullptr,
  };
  int k = 0;
  for (const char* text : bad) {
    const int ch = k++ % 4; // every channel is checked, not only red
    SCOPED_TRACE(text ? text : "(null)");
    const char* txt[5] = {"T", "0 0", "0 0", "0 0", "0 0"};
    txt[ch + 1] = text;
    EXPECT_FALSE(gvxTransFunc::isValidChannelText(text));
    EXPECT_FALSE(gvxTransFunc::isValidText(txt));
    // The block runs in a child process; the test passes if that child exits with code 1 and
    // prints kMsg.
    EXPECT_EXIT({ gvxTransFunc tf(txt); }, ::testing::ExitedWithCode(1), kMsg);
  }
  EXPECT_FALSE(gvxTransFunc::isValidText(nullptr));
  // A null array of texts also ends the process with the same message.
  EXPECT_EXIT(gvxTransFunc(static_cast<char**>(nullptr)), ::testing::ExitedWithCode(1), kMsg);
}

TEST(TransFuncParse, TitleTakenUnchanged)
{
  auto tf = make("  Bone & Skin\t", "0 0", "0 0", "0 0", "0 0");
  EXPECT_STREQ(tf->getTFTitle(), "  Bone & Skin\t");
  auto untitled = make(nullptr, "0 0", "0 0", "0 0", "0 0");
  // A null title reads back as an empty string.
  EXPECT_STREQ(untitled->getTFTitle(), "");
}

TEST(TransFuncEval, RampInEveryChannel)
{
  auto tf = make("Ramp", "0 0 255 1", "0 0 255 1", "0 0 255 1", "0 0 255 1");
  EXPECT_STREQ(tf->getTFTitle(), "Ramp");
  EXPECT_FLOAT_EQ(tf->getValue(0, 127.5f), 0.5f);
  EXPECT_FLOAT_EQ(tf->getValue(0, -5), 0);
  EXPECT_FLOAT_EQ(tf->getValue(0, 300), 1);
  EXPECT_FLOAT_EQ(tf->getValue(3, 255), 1);
  EXPECT_FLOAT_EQ(tf->getValue(2, 51), 0.2f);
  EXPECT_EQ(tf->getXMin(1), 0);
  EXPECT_EQ(tf->getXMax(1), 255);
}

TEST(TransFuncEval, PiecewiseLinearWithEndValues)
{
  auto tf = makeRed("0 0.2 100 0.4 200 1");
  const struct {
    float pos, expected;
  } cases[] = {
    {100, 0.4f}, {150, 0.7f}, {0, 0.2f}, {50, 0.3f}, {200, 1}, {199.5f, 0.997f}, {0.5f, 0.201f},
    {-1, 0.2f}, {1000, 1}, {-kInf, 0.2f}, {kInf, 1}, {kNaN, 1},
  };
  // For example, 199.5 lies on the segment from (100, 0.4) to (200, 1): 0.4 + 0.6 * 99.5 / 100 =
  // 0.997; NaN reads the last value, as it does beyond the upper end.
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(tf->getValue(0, c.pos), c.expected) << "pos " << c.pos;
  EXPECT_EQ(tf->getXMin(0), 0);
  EXPECT_EQ(tf->getXMax(0), 200);
}

TEST(TransFuncEval, SinglePointIsConstant)
{
  auto tf = makeRed("50 0.3");
  for (float pos : {-1e30f, 0.0f, 49.99f, 50.0f, 50.01f, 1e30f, kNaN, -kInf})
    EXPECT_FLOAT_EQ(tf->getValue(0, pos), 0.3f) << "pos " << pos;
  EXPECT_EQ(tf->getXMin(0), 50);
  EXPECT_EQ(tf->getXMax(0), 50);
}

TEST(TransFuncEval, ChannelsAreSeparate)
{
  auto tf = make("C", "0 1", "0 0 10 1", "10 1 20 0", "-5 0.5 5 -0.5");
  EXPECT_FLOAT_EQ(tf->getValue(0, 5), 1);
  EXPECT_FLOAT_EQ(tf->getValue(1, 5), 0.5f);
  EXPECT_FLOAT_EQ(tf->getValue(2, 15), 0.5f);
  // 0 lies midway between (-5, 0.5) and (5, -0.5).
  EXPECT_FLOAT_EQ(tf->getValue(3, 0), 0); // values are not limited to 0..1
  EXPECT_FLOAT_EQ(tf->getValue(3, 5), -0.5f);
  EXPECT_EQ(tf->getXMin(2), 10);
  EXPECT_EQ(tf->getXMax(3), 5);
}

TEST(TransFuncEval, AddValueInsertsOrReplaces)
{
  auto tf = makeRed("0 0 255 1");
  tf->addValue(0, 100, 0.9f);
  tf->addValue(0, 255, 0.5f);
  tf->addValue(0, kNaN, 3); // an unordered position is refused
  tf->addValue(4, 10, 3);   // no such channel
  tf->addValue(-1, 10, 3);
  // 100 is inserted between the ends, 255 keeps its place with the new value, and the refused
  // calls add nothing.
  EXPECT_EQ(points(*tf, 0), (Points{{0, 0}, {100, 0.9f}, {255, 0.5f}}));
  // 50 lies halfway between (0, 0) and (100, 0.9), giving 0.45.
  EXPECT_FLOAT_EQ(tf->getValue(0, 50), 0.45f);
  EXPECT_EQ(points(*tf, 1), (Points{{0, 0}}));
}

TEST(TransFuncEval, MissingChannelOrNoPointsGiveZero)
{
  auto tf = makeRed("50 0.3");
  for (int c : {-1, 4, 1000}) {
    EXPECT_EQ(tf->getValue(c, 50), 0) << c;
    EXPECT_EQ(tf->getXMin(c), 0) << c;
    EXPECT_EQ(tf->getXMax(c), 0) << c;
  }
  tf->setFirstPoint(0);
  // Erasing red's only point leaves it empty, and an empty channel reads 0 like a missing one.
  tf->eraseActualPoint();
  EXPECT_TRUE(points(*tf, 0).empty());
  EXPECT_EQ(tf->getValue(0, 50), 0);
  EXPECT_EQ(tf->getXMin(0), 0);
  EXPECT_EQ(tf->getXMax(0), 0);
}

TEST(TransFuncDefault, TwoPointsPerChannel)
{
  gvxTransFunc tf(0, 255);
  EXPECT_STREQ(tf.getTFTitle(), "Default TF");
  for (int c = 0; c < 4; c++)
    EXPECT_EQ(points(tf, c), (Points{{0, 0}, {255, 1}})) << c;
  gvxTransFunc signedRange(-32768, 32767);
  // -0.5 is midway between -32768 and 32767, so the default ramp gives 0.5 there.
  EXPECT_FLOAT_EQ(signedRange.getValue(2, -0.5f), 0.5f);
  // Equal ends: the second point replaces the first.
  gvxTransFunc flat(0, 0);
  for (int c = 0; c < 4; c++)
    EXPECT_EQ(points(flat, c), (Points{{0, 1}})) << c;
}

TEST(TransFuncCursor, WalkAndEnd)
{
  gvxTransFunc tf(0, 255);
  expectNoPointUnderCursor(tf); // a new function's cursor names no point
  tf.setFirstPoint(3);
  float pos = -1, val = -1;
  tf.getActualPoint(pos, val);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(val, 0);
  EXPECT_TRUE(tf.setNextPoint());
  tf.getActualPoint(pos, val);
  EXPECT_EQ(pos, 255);
  EXPECT_EQ(val, 1);
  EXPECT_FALSE(tf.setNextPoint());
  expectNoPointUnderCursor(tf);
  tf.eraseActualPoint(); // nothing to erase
  EXPECT_EQ(points(tf, 3).size(), 2u);
  tf.setFirstPoint(4);
  expectNoPointUnderCursor(tf);
  // -1 names no channel, so the erase that follows does nothing.
  tf.setFirstPoint(-1);
  tf.eraseActualPoint();
  for (int c = 0; c < 4; c++)
    EXPECT_EQ(points(tf, c).size(), 2u) << c;
}

TEST(TransFuncCursor, EraseUnderCursor)
{
  auto tf = makeRed("0 0 100 0.5 255 1");
  tf->setFirstPoint(0);
  // Erasing leaves the cursor naming no point rather than moving it on to the next one.
  tf->eraseActualPoint();
  expectNoPointUnderCursor(*tf);
  EXPECT_EQ(points(*tf, 0), (Points{{100, 0.5f}, {255, 1}}));
  // With the point at 0 gone, positions below 100 read the new first value, 0.5.
  EXPECT_FLOAT_EQ(tf->getValue(0, 50), 0.5f);

  auto mid = makeRed("0 0 100 0.5 255 1");
  mid->setFirstPoint(0);
  ASSERT_TRUE(mid->setNextPoint());
  mid->eraseActualPoint();
  EXPECT_EQ(points(*mid, 0), (Points{{0, 0}, {255, 1}}));
  // 51 / 255 = 0.2 on the remaining segment from (0, 0) to (255, 1).
  EXPECT_FLOAT_EQ(mid->getValue(0, 51), 0.2f);
  // Emptying a channel: its cursor then finds no first point.
  mid->setFirstPoint(0);
  // Each setFirstPoint and erase pair removes the current first point; the two remaining points go
  // one after the other.
  mid->eraseActualPoint();
  mid->setFirstPoint(0);
  mid->eraseActualPoint();
  mid->setFirstPoint(0);
  expectNoPointUnderCursor(*mid);
  EXPECT_EQ(points(*mid, 1), (Points{{0, 0}})); // other channels untouched
}

TEST(TransFuncCopy, DupIsIndependentAndHasNoCursor)
{
  auto src = make("Src", "0 0 255 1", "0 0.5", "0 0", "0 1");
  src->setFirstPoint(0);
  ASSERT_TRUE(src->setNextPoint());
  std::unique_ptr<gvxTransFunc> dup(src->Dup());
  expectNoPointUnderCursor(*dup);
  EXPECT_STREQ(dup->getTFTitle(), "Src");
  // The pointers differ, so the copy holds its own title text.
  EXPECT_NE(dup->getTFTitle(), src->getTFTitle());
  dup->addValue(0, 100, 0.9f);
  dup->addValue(1, 7, 0.1f);
  EXPECT_EQ(points(*dup, 0), (Points{{0, 0}, {100, 0.9f}, {255, 1}}));
  // The source's points and its own cursor are as they were.
  float pos = -1, val = -1;
  src->getActualPoint(pos, val);
  // The source's cursor still names its second point after Dup.
  EXPECT_EQ(pos, 255);
  EXPECT_EQ(points(*src, 0), (Points{{0, 0}, {255, 1}}));
  EXPECT_EQ(points(*src, 1), (Points{{0, 0.5f}}));
  EXPECT_EQ(points(*src, 3), points(*dup, 3));
}

TEST(TransFuncCopy, CopyOutlivesSource)
{
  auto src = makeRed("0 0 100 0.5 255 1");
  src->setFirstPoint(0);
  ASSERT_TRUE(src->setNextPoint());
  gvxTransFunc copy(*src);
  src.reset();
  // A cursor taken over from the source would now point into freed memory.
  copy.eraseActualPoint();
  expectNoPointUnderCursor(copy);
  // The copy's cursor named no point, so the erase removed nothing.
  EXPECT_EQ(points(copy, 0), (Points{{0, 0}, {100, 0.5f}, {255, 1}}));
}

TEST(TransFuncPrint, AllChannelsOnOneLine)
{
  gvxTransFunc def(0, 255);
  ::testing::internal::CaptureStdout();
  // Each channel prints as its index and a colon, then each point as (pos|val) followed by a
  // space, with one newline at the end.
  def.print();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "0: (0|0) (255|1) 1: (0|0) (255|1) 2: (0|0) (255|1) 3: (0|0) (255|1) \n");

  auto tf = make("P", "-1.5 0.333333333 2 1", "1e7 2", "0 0", "0.000123456789 -1");
  tf->setFirstPoint(2);
  tf->eraseActualPoint();
  ::testing::internal::CaptureStdout();
  tf->print();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "0: (-1.5|0.333333) (2|1) 1: (1e+07|2) 2: 3: (0.000123457|-1) \n");
}

} // namespace
