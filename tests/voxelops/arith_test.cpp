// Voxel arithmetic: the scalar form clamps to the range of the band's type
// code, the band-with-band form wraps like the element type, and the grid form
// refuses operands it cannot pair.

#include <climits>

#include "voxelops/voxelops_support.h"

namespace {

// The NaN is a scalar operand for arithF; the infinity is what band-with-band division by zero
// gives on the floating types.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---- scalar form ------------------------------------------------------------

struct ScalarCase {
  // The label that PrintTo shows and that failure messages carry.
  const char* what;
  // The scalar form clamps to the range that follows from this code: uint12 stops at 4095, and HU
  // stops at -1000 and 3095.
  gvxDataType code;
  double v;     // voxel before
  int op;
  double p;     // the scalar, passed through arithF (or arithI when integral)
  bool viaInt;  // true: arithI(int(p)), false: arithF(float(p))
  double want;  // voxel after
};

// Worked rows: char -128 * -1 is 128, which clamps to 127. The 32-bit codes wrap instead, so int32
// absdiff of 2147483647 and -1 is 2^31 and reads back as -2147483648. Float products of 1e30 by
// 1e10 stop at plus or minus 1e35. For a double, AND and OR use the integer parts: 3 AND 1 is 1,
// and 4 OR 3 is 7.
const ScalarCase kScalarCases[] = {
    {"uchar add saturates", gvxUCharType, 200, GVX_OP_ADD, 100, false, 255},
    {"uchar sub saturates at 0", gvxUCharType, 10, GVX_OP_SUB, 20, false, 0},
    {"uchar absdiff", gvxUCharType, 10, GVX_OP_ABSDIFF, 20, false, 10},
    {"uchar integer division", gvxUCharType, 7, GVX_OP_DIV, 2, false, 3},
    {"char division truncates toward zero", gvxCharType, -7, GVX_OP_DIV, 2, false, -3},
    {"char -128 * -1 clamps to 127", gvxCharType, -128, GVX_OP_MUL, -1, false, 127},
    {"char min", gvxCharType, 5, GVX_OP_MIN, -3, false, -3},
    {"char max", gvxCharType, 5, GVX_OP_MAX, -3, false, 5},
    {"uint12 add saturates at 4095", gvxUInt12Type, 4000, GVX_OP_ADD, 200, false, 4095},
    {"uint16 product beyond 32 bits clamps", gvxUInt16Type, 65535, GVX_OP_MUL, 65535, true, 65535},
    {"int16 -32768 / -1 clamps to 32767", gvxInt16Type, -32768, GVX_OP_DIV, -1, false, 32767},
    {"HU sub saturates at -1000", gvxIntHUType, -900, GVX_OP_SUB, 500, false, -1000},
    {"HU add saturates at 3095", gvxIntHUType, 3000, GVX_OP_ADD, 500, false, 3095},
    {"uint32 sub wraps", gvxUInt32Type, 10, GVX_OP_SUB, 20, true, 4294967286.0},
    {"int32 add wraps", gvxInt32Type, 2147483647, GVX_OP_ADD, 1, true, -2147483648.0},
    {"int32 INT_MIN / -1 wraps to INT_MIN", gvxInt32Type, -2147483648.0, GVX_OP_DIV, -1, true,
     -2147483648.0},
    {"int32 absdiff across the range wraps", gvxInt32Type, 2147483647, GVX_OP_ABSDIFF, -1, true,
     -2147483648.0},
    {"float product clamps to 1e35", gvxFloatType, 1e30, GVX_OP_MUL, 1e10, false, double(1e35f)},
    {"float product clamps to -1e35", gvxFloatType, -1e30, GVX_OP_MUL, 1e10, false, double(-1e35f)},
    {"double product clamps to 1e35", gvxDoubleType, 1e30, GVX_OP_MUL, 1e10, false, 1e35},
    {"double AND of the integer parts", gvxDoubleType, 3.7, GVX_OP_AND, 1, false, 1},
    {"double OR of the integer parts", gvxDoubleType, 4.9, GVX_OP_OR, 3, false, 7},
    {"uchar OR", gvxUCharType, 0x0F, GVX_OP_OR, 0xF0, false, 255},
    {"int16 AND", gvxInt16Type, -1, GVX_OP_AND, 0x1234, false, 0x1234},
    {"arithF truncates 0.5 to 0 before multiplying", gvxInt16Type, 9, GVX_OP_MUL, 0.5, false, 0},
    {"arithF truncates -2.9 to -2", gvxCharType, 5, GVX_OP_ADD, -2.9, false, 3},
    {"arithI keeps the low bits: 300 adds 44", gvxUCharType, 10, GVX_OP_ADD, 300, true, 54},
    {"arithF saturates 300.7 to 255", gvxUCharType, 10, GVX_OP_ADD, 300.7, false, 255},
    {"arithF saturates -5 to 0", gvxUCharType, 10, GVX_OP_ADD, -5, false, 10},
    {"arithF NaN becomes 0", gvxInt16Type, 10, GVX_OP_ADD, kNaN, false, 10},
    {"code 2 changes nothing", gvxInt16Type, 10, GVX_OP_REPLACE, 3, false, 10},
    {"code 0 changes nothing", gvxInt16Type, 10, 0, 3, false, 10},
    {"code 12 changes nothing", gvxInt16Type, 10, 12, 3, false, 10},
};

// Lets GoogleTest show each parameter by its label instead of its raw bytes.
void PrintTo(const ScalarCase& c, std::ostream* os)
{
  *os << c.what;
}

class ScalarArith : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarArith, ClampsToTheTypeCodeRange)
{
  const ScalarCase& c = GetParam();
  // Two voxels in each of two bands, all holding v, so the band -1 below must reach both bands.
  VolPtr v = rowVol(c.code, {c.v, c.v}, 2);
  // arithI converts the int to the element type first, so 300 on uchar keeps its low byte, 44, and
  // 10 + 44 = 54. arithF truncates toward zero and then saturates, so 300.7 becomes 255, -5
  // becomes 0 and adds nothing, and NaN becomes 0.
  if (c.viaInt)
    v->arithI(int(c.p), c.op, -1);
  else
    v->arithF(float(c.p), c.op, -1);
  for (int b = 0; b < 2; b++)
    for (int x = 0; x < 2; x++) EXPECT_EQ(at(v.get(), x, 0, 0, b), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScalarArith, ::testing::ValuesIn(kScalarCases));

TEST(ScalarArithBand, OnlyTheNamedBandChanges)
{
  // Three bands holding 1 and 2; only band 1 gets the 10.
  VolPtr v = rowVol(gvxInt16Type, {1, 2}, 3);
  v->arithI(10, GVX_OP_ADD, 1);
  EXPECT_EQ(rowOf(v.get(), 0), (std::vector<double>{1, 2}));
  EXPECT_EQ(rowOf(v.get(), 1), (std::vector<double>{11, 12}));
  EXPECT_EQ(rowOf(v.get(), 2), (std::vector<double>{1, 2}));
}

TEST(ScalarArithBand, ExtremaCachedBeforeStayStale)
{
  VolPtr v = rowVol(gvxUCharType, {3, 9});
  EXPECT_EQ(v->getAbsMax(0), 9.0f);
  v->arithF(100, GVX_OP_ADD, 0);
  EXPECT_EQ(rowOf(v.get()), (std::vector<double>{103, 109}));
  // The add moved the values to 103 and 109, yet the cached maximum and minimum still read 9 and
  // 3.
  EXPECT_EQ(v->getAbsMax(0), 9.0f);
  EXPECT_EQ(v->getAbsMin(0), 3.0f);
}

TEST(ScalarArithDeath, BitOperationsRefusedOnFloatCode)
{
  // The bit operations on float data end the process with status 1 and this message, whether the
  // band is named or -1, and whichever scalar form is used.
  const char* msg =
      "^gvxBand<T, RASTER>::bitop - AND and OR operations not allowed with float data\n$";
  EXPECT_EXIT(rowVol(gvxFloatType, {1})->arithF(1, GVX_OP_AND, 0), ::testing::ExitedWithCode(1),
              msg);
  EXPECT_EXIT(rowVol(gvxFloatType, {1})->arithI(1, GVX_OP_OR, -1), ::testing::ExitedWithCode(1),
              msg);
}

TEST(ScalarArithDeath, BandThatDoesNotExist)
{
  // Band 1 of a one-band volume fails the assertion, and so does -2: only -1 stands for every
  // band.
  EXPECT_DEATH(rowVol(gvxUCharType, {1})->arithF(1, GVX_OP_ADD, 1),
               assertionFailure("gvxGrid<T, RASTER>::arith", "band == -1 || validBand(band)"));
  EXPECT_DEATH(rowVol(gvxUCharType, {1})->arithI(1, GVX_OP_ADD, -2),
               assertionFailure("gvxGrid<T, RASTER>::arith", "band == -1 || validBand(band)"));
}

// ---- every element type -----------------------------------------------------

template<class T>
class ArithTyped : public ::testing::Test {};
// Runs each typed test once for every element type in ElementTypes.
TYPED_TEST_SUITE(ArithTyped, ElementTypes, ElementTypeNames);

TYPED_TEST(ArithTyped, ScalarDivisionByZeroZeroesEveryVoxel)
{
  // Two bands of 0, 1, 100 and 17. The divisor 0 sets every voxel to 0, the floating types
  // included, whereas band-with-band division gives infinity or NaN.
  VolPtr v = rowVol(ElemCode<TypeParam>::value, {0, 1, 100, 17}, 2);
  v->arithI(0, GVX_OP_DIV, -1);
  for (int b = 0; b < 2; b++) EXPECT_EQ(rowOf(v.get(), b), (std::vector<double>{0, 0, 0, 0}));
}

TYPED_TEST(ArithTyped, UnknownCodesChangeNothingInEitherForm)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  // None of these codes changes a, whether through the scalar call or through the band call with
  // b.
  for (int op : {int(GVX_OP_REPLACE), 0, 1, 12, -1}) {
    VolPtr a = rowVol(code, {3, 7}), b = rowVol(code, {1, 2});
    a->arithI(2, op, -1);
    a->arith(b.get(), op, -1, -1);
    EXPECT_EQ(rowOf(a.get()), (std::vector<double>{3, 7})) << "code " << op;
  }
}

// 7 and 100 combined with 3, the band operand on the right.
TYPED_TEST(ArithTyped, BandWithBandFollowsTheOperationTable)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  const struct {
    int op;
    double want[2];
  } cases[] = {
      {GVX_OP_ADD, {10, 103}},   {GVX_OP_SUB, {4, 97}},     {GVX_OP_MUL, {21, 300}},
      {GVX_OP_ABSDIFF, {4, 97}}, {GVX_OP_MIN, {3, 3}},      {GVX_OP_MAX, {7, 100}},
      {GVX_OP_AND, {3, 0}},      {GVX_OP_OR, {7, 103}},
  };
  for (const auto& c : cases) {
    // 7 * 3 = 21 and 100 * 3 = 300, which exceeds a one-byte element, so the product row is
    // skipped for those types. AND gives 3 and 0 because 100 is binary 1100100, whose low two bits
    // are clear; OR gives 7 and 103.
    if (c.op == GVX_OP_MUL && sizeof(TypeParam) == 1) continue; // 300 does not fit
    VolPtr a = rowVol(code, {7, 100}), b = rowVol(code, {3, 3});
    a->arith(b.get(), c.op, 0, 0);
    EXPECT_EQ(rowOf(a.get()), (std::vector<double>{c.want[0], c.want[1]})) << "code " << c.op;
    // The right operand is left as it was.
    EXPECT_EQ(rowOf(b.get()), (std::vector<double>{3, 3}));
  }
}

TYPED_TEST(ArithTyped, OperatorsThroughTheInterface)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  VolPtr a = rowVol(code, {0, 2, 6}, 2), b = rowVol(code, {1, 3, 2}, 2);
  GridOf<TypeParam>& ga = static_cast<GridOf<TypeParam>&>(*a);
  GridOf<TypeParam>& gb = static_cast<GridOf<TypeParam>&>(*b);
  ga += gb;  // 1 5 8
  ga += ga;  // 2 10 16: the grid with itself doubles
  ga -= 1.9f; // truncated to 1 on the integer types
  const bool integral = std::is_integral<TypeParam>::value;
  // On the integer types, taking the truncated 1 from 2, 10 and 16 gives 1, 9 and 15. On the
  // floating types the float 1.9 is subtracted as it is.
  const std::vector<double> afterSub =
      integral ? std::vector<double>{1, 9, 15}
               : std::vector<double>{2 - double(1.9f), 10 - double(1.9f), 16 - double(1.9f)};
  if (integral) {
    EXPECT_EQ(rowOf(a.get(), 1), afterSub);
    // Passed as a float variable so the check below can show that the multiplication leaves its
    // scalar operand unchanged.
    float two = 2.0f;
    ga *= two;     // 2 18 30
    ga *= gb;      // 2 54 60
    ga += 1.0f;    // 3 55 61
    ga /= gb;      // 3 18 30
    EXPECT_EQ(two, 2.0f);
    EXPECT_EQ(rowOf(a.get(), 0), (std::vector<double>{3, 18, 30}));
    // 3, 18 and 30 are all non-zero, so every voxel becomes 1.
    ga /= ga;      // 1 where non-zero
    EXPECT_EQ(rowOf(a.get(), 1), (std::vector<double>{1, 1, 1}));
  } else {
    // Compared with a float tolerance, since the float subtraction of 1.9 need not equal the
    // double one exactly.
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(float(at(a.get(), i, 0, 0, 1)), float(afterSub[i]));
  }
}

// ---- band with band: wrap-around and division --------------------------------

const OpCase kBandCases[] = {
    {"uchar 200 + 100 wraps to 44", gvxUCharType, 200, 100, GVX_OP_ADD, 44},
    {"uchar 10 - 20 wraps to 246", gvxUCharType, 10, 20, GVX_OP_SUB, 246},
    {"uchar absdiff never goes negative", gvxUCharType, 10, 20, GVX_OP_ABSDIFF, 10},
    {"char 100 + 100 wraps to -56", gvxCharType, 100, 100, GVX_OP_ADD, -56},
    {"char -128 / -1 wraps to -128", gvxCharType, -128, -1, GVX_OP_DIV, -128},
    {"uint12 is not clamped here", gvxUInt12Type, 4000, 200, GVX_OP_ADD, 4200},
    {"uint16 65535 * 65535 wraps to 1", gvxUInt16Type, 65535, 65535, GVX_OP_MUL, 1},
    {"int16 300 * 300 wraps to 24464", gvxInt16Type, 300, 300, GVX_OP_MUL, 24464},
    {"HU is not clamped here", gvxIntHUType, -900, 500, GVX_OP_SUB, -1400},
    {"uint32 10 - 20 wraps", gvxUInt32Type, 10, 20, GVX_OP_SUB, 4294967286.0},
    {"uint32 product wraps", gvxUInt32Type, 65536, 65537, GVX_OP_MUL, 65536},
    {"int32 INT_MAX + 1 wraps", gvxInt32Type, 2147483647, 1, GVX_OP_ADD, -2147483648.0},
    {"int32 INT_MIN / -1 wraps to INT_MIN", gvxInt32Type, -2147483648.0, -1, GVX_OP_DIV,
     -2147483648.0},
    {"int32 product wraps", gvxInt32Type, 65536, 65536, GVX_OP_MUL, 0},
    {"int 7 / 2", gvxInt16Type, 7, 2, GVX_OP_DIV, 3},
    {"int -7 / 2 truncates toward zero", gvxInt32Type, -7, 2, GVX_OP_DIV, -3},
    {"int zero divisor gives 0", gvxUCharType, 7, 0, GVX_OP_DIV, 0},
    {"int32 zero divisor gives 0", gvxInt32Type, -7, 0, GVX_OP_DIV, 0},
    {"float zero divisor gives infinity", gvxFloatType, 7, 0, GVX_OP_DIV, kInf},
    {"double negative over zero", gvxDoubleType, -7, 0, GVX_OP_DIV, -kInf},
    {"float AND of the integer parts", gvxFloatType, 3.7, 1.2, GVX_OP_AND, 1},
    {"double AND saturates beyond 32 bits", gvxDoubleType, 1e20, 3, GVX_OP_AND, 3},
    {"double not clamped to 1e35", gvxDoubleType, 1e30, 1e10, GVX_OP_MUL, 1e40},
};

class BandArith : public ::testing::TestWithParam<OpCase> {};

TEST_P(BandArith, WrapsLikeTheElementType)
{
  const OpCase& c = GetParam();
  // One voxel each; a takes the result and b stays the right operand.
  VolPtr a = rowVol(c.code, {c.left}), b = rowVol(c.code, {c.right});
  // Worked wraps: char 100 + 100 = 200 reads back as -56. int16 300 * 300 = 90000, less 65536, is
  // 24464. uint32 65536 * 65537 = 2^32 + 65536, leaving 65536. int32 65536 * 65536 = 2^32, leaving
  // 0. Unlike the scalar form, uint12 and HU are not held to their code's range here.
  a->arith(b.get(), c.op, -1, -1);
  EXPECT_EQ(at(a.get(), 0, 0, 0), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, BandArith, ::testing::ValuesIn(kBandCases));

TEST(BandArithFloat, ZeroOverZeroIsNaN)
{
  VolPtr a = rowVol(gvxFloatType, {0}), b = rowVol(gvxFloatType, {0});
  // Float 0 / 0 gives NaN, which EXPECT_EQ cannot match, so this case needs a test of its own.
  a->arith(b.get(), GVX_OP_DIV, 0, 0);
  EXPECT_TRUE(std::isnan(at(a.get(), 0, 0, 0)));
}

// Bands picked by b1 and b2: one with one, every band with one band.
TEST(GridArith, BandSelection)
{
  VolPtr a = rowVol(gvxInt16Type, {1}, 3), b = rowVol(gvxInt16Type, {0}, 2);
  put(b.get(), 0, 0, 0, 0, 10);
  put(b.get(), 0, 0, 0, 1, 20);
  // Band 2 of a adds band 1 of b: 1 + 20 = 21; bands 0 and 1 of a stay 1.
  a->arith(b.get(), GVX_OP_ADD, 2, 1);
  EXPECT_EQ(at(a.get(), 0, 0, 0, 0), 1);
  EXPECT_EQ(at(a.get(), 0, 0, 0, 1), 1);
  EXPECT_EQ(at(a.get(), 0, 0, 0, 2), 21);
  // A b1 of -1 adds band 0 of b, which is 10, to every band of a: 11, 11, and 21 + 10 = 31.
  a->arith(b.get(), GVX_OP_ADD, -1, 0);
  EXPECT_EQ(at(a.get(), 0, 0, 0, 0), 11);
  EXPECT_EQ(at(a.get(), 0, 0, 0, 1), 11);
  EXPECT_EQ(at(a.get(), 0, 0, 0, 2), 31);
}

TEST(GridArithDeath, RefusedOperands)
{
  const char* type =
      "^gvxGrid<T, RASTER>::arith - operand volumes must have the same voxel and raster type\n$";
  const char* dims = "^gvxGrid<T, RASTER>::arith - volume dimensions must be equal\n$";
  const char* count = "^gvxGrid<T, RASTER>::arith : Number of bands in operands not equal\n$";
  VolPtr a = makeVol(gvxInt16Type, 4, 3, 2, 2);
  // A null operand is reported as a type mismatch.
  EXPECT_EXIT(a->arith(nullptr, GVX_OP_ADD, -1, -1), ::testing::ExitedWithCode(1), type);
  // gvxIntHUType lives in the same element type, so only the element type counts.
  EXPECT_EXIT(a->arith(makeVol(gvxUInt16Type, 4, 3, 2, 2).get(), GVX_OP_ADD, -1, -1),
              ::testing::ExitedWithCode(1), type);
  // A third size of 3 against 2 is refused as a dimension mismatch.
  EXPECT_EXIT(a->arith(makeVol(gvxInt16Type, 4, 3, 3, 2).get(), GVX_OP_ADD, -1, -1),
              ::testing::ExitedWithCode(1), dims);
  // Naming bands 0 and 0 does not skip the size check.
  EXPECT_EXIT(a->arith(makeVol(gvxInt16Type, 5, 3, 2, 2).get(), GVX_OP_ADD, 0, 0),
              ::testing::ExitedWithCode(1), dims);
  // The same sizes with three bands against two.
  EXPECT_EXIT(a->arith(makeVol(gvxInt16Type, 4, 3, 2, 3).get(), GVX_OP_ADD, -1, -1),
              ::testing::ExitedWithCode(1), count);
  // The type is tested before the sizes, the sizes before the band counts.
  EXPECT_EXIT(a->arith(makeVol(gvxFloatType, 1, 1, 1, 1).get(), GVX_OP_ADD, -1, -1),
              ::testing::ExitedWithCode(1), type);
  // This int16 volume shares the type but differs in its sizes and its band count, and the sizes
  // are what is reported.
  EXPECT_EXIT(a->arith(makeVol(gvxInt16Type, 1, 1, 1, 1).get(), GVX_OP_ADD, -1, -1),
              ::testing::ExitedWithCode(1), dims);
}

TEST(GridArithDeath, BandsThatDoNotExist)
{
  VolPtr a = makeVol(gvxUCharType, 2, 2, 2, 2);
  VolPtr b = makeVol(gvxUCharType, 2, 2, 2, 2);
  // A b1 of 2 on a two-band volume fails. For b2, -1 is not accepted either, unlike for b1.
  EXPECT_DEATH(a->arith(b.get(), GVX_OP_ADD, 2, 0),
               assertionFailure("gvxGrid<T, RASTER>::arith", "b1 == -1 || validBand(b1)"));
  EXPECT_DEATH(a->arith(b.get(), GVX_OP_ADD, 0, -1), assertionFailure("gvxGrid<T, RASTER>::arith", "g->validBand(b2)"));
  EXPECT_DEATH(a->arith(b.get(), GVX_OP_ADD, -1, 2), assertionFailure("gvxGrid<T, RASTER>::arith", "g->validBand(b2)"));
}

} // namespace
