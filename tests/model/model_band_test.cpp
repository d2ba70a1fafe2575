// Bands and their element-type rules: the saturating conversion, the type-range
// table, scalar arithmetic, copying and the lookup table.

#include "model_support.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads and writes the protected fields of a band (a member pointer taken
// through the derived class reaches them on any band object).
#define FIELD(TYPE, NAME) \
  static TYPE& NAME##_(B& b) { return b.*(&Fields::NAME); }
// Only the static accessors of Fields are ever called; each returns a reference into the band it
// is given, so a test can read a protected field or overwrite it before copying.
template<class T>
struct Fields : BandOf<T> {
  // The accessors take the base type, so they work on bands built by newBand, by Dup, by the copy
  // constructor and by assignment alike.
  typedef BandOf<T> B;
  FIELD(float, m_ka)
  FIELD(float, m_kd)
  FIELD(float, m_ks)
  FIELD(float, m_hl)
  FIELD(float, m_kd1)
  FIELD(float, m_kd2)
  FIELD(float, m_gopa)
  FIELD(float, m_cs)
  FIELD(float, gss2)
  FIELD(float, gbs)
  FIELD(float, gss2g)
  FIELD(gvxVector3D<float>, m_lightdir)
  FIELD(gvxKernelFunc, fi)
  FIELD(gvxKernelFunc, fg)
  FIELD(gvxKernelFunc, fgi)
  FIELD(int, wi)
  FIELD(int, wg)
  FIELD(int, wgi)
  FIELD(gvxTFLookup*, lt)
  FIELD(gvxRawRaster<T>*, raster)
};
#undef FIELD

// Builds a single-band header of the given size and type code and hands the new band to the
// caller, who owns it. The code need not be the usual one for T, e.g. gvxUInt12Type on a gvxUInt16
// band.
template<class T>
BandOf<T>* newBand(int nx, int ny, int nz, gvxDataType code)
{
  gvxHeader h = gvxDefaultHeader(nx, ny, nz, code, 1);
  return new BandOf<T>(h);
}

// Integer targets truncate toward zero and then clamp: -0.9 becomes 0 and -3.9 becomes -3, while
// 256.0 and 1e20 stop at the type's maximum, -infinity at its minimum, and NaN gives 0.
TEST(Saturate, IntegerTypesTruncateAndClamp)
{
  EXPECT_EQ(gvxSaturate<gvxUChar>(255.9), 255);
  EXPECT_EQ(gvxSaturate<gvxUChar>(256.0), 255);
  EXPECT_EQ(gvxSaturate<gvxUChar>(-0.9), 0);
  EXPECT_EQ(gvxSaturate<gvxUChar>(-1.0), 0);
  EXPECT_EQ(gvxSaturate<gvxUChar>(kNaN), 0);
  EXPECT_EQ(gvxSaturate<gvxChar>(127.5), 127);
  EXPECT_EQ(gvxSaturate<gvxChar>(-128.9), -128);
  EXPECT_EQ(gvxSaturate<gvxChar>(-129.0), -128);
  EXPECT_EQ(gvxSaturate<gvxChar>(-3.9), -3);
  EXPECT_EQ(gvxSaturate<gvxInt16>(40000.0), 32767);
  EXPECT_EQ(gvxSaturate<gvxUInt16>(65535.5), 65535);
  EXPECT_EQ(gvxSaturate<gvxUInt32>(4294967295.5), 4294967295u);
  EXPECT_EQ(gvxSaturate<gvxUInt32>(1e20), 4294967295u);
  EXPECT_EQ(gvxSaturate<gvxInt32>(-2147483648.9), -2147483647 - 1);
  EXPECT_EQ(gvxSaturate<gvxInt32>(2147483647.9), 2147483647);
  EXPECT_EQ(gvxSaturate<gvxInt32>(-std::numeric_limits<double>::infinity()), -2147483647 - 1);
  EXPECT_EQ(gvxSaturate<gvxInt32>(kNaN), 0);
}

// Floating targets do not clamp: 1e39 overflows float to infinity, and NaN passes through.
TEST(Saturate, FloatingTypesKeepTheValue)
{
  EXPECT_EQ(gvxSaturate<gvxFloat>(1e39), std::numeric_limits<float>::infinity());
  EXPECT_EQ(gvxSaturate<gvxFloat>(-1e39), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(gvxSaturate<gvxFloat>(3.9), 3.9f);
  EXPECT_TRUE(std::isnan(gvxSaturate<gvxFloat>(kNaN)));
  EXPECT_EQ(gvxSaturate<gvxDouble>(1e300), 1e300);
  EXPECT_TRUE(std::isnan(gvxSaturate<gvxDouble>(kNaN)));
}

// ---- type ranges --------------------------------------------------------------

template<class T>
void expectRange(gvxDataType code, double mx, double mn)
{
  std::unique_ptr<BandOf<T>> b(newBand<T>(1, 1, 1, code));
  EXPECT_EQ(double(b->getTypeMax(-1)), mx) << code;
  EXPECT_EQ(double(b->getTypeMin(-1)), mn) << code;
  // Codes 0 and 11 yield T(0) as the range end.
  EXPECT_EQ(b->getTypeMax(0), T(0)) << code;
  EXPECT_EQ(b->getTypeMax(11), T(0)) << code;
  // The grid forwards to its band.
  VolPtr v = makeGrid<T>(1, 1, 1, 1, code);
  // The second argument picks band 0 of the grid; the result must equal what the band itself
  // reports.
  EXPECT_EQ(double(dynamic_cast<GridOf<T>*>(v.get())->getTypeMax(-1, 0)), mx);
  EXPECT_EQ(double(dynamic_cast<GridOf<T>*>(v.get())->getTypeMin(-1, 0)), mn);
}

// The range comes from the code, not only from T: an int16 band with the HU code spans
// -1000..3095, and a uint16 band with the 12-bit code spans 0..4095. Float and double both use
// ±1e35.
TEST(TypeRange, FollowsTheTypeCode)
{
  expectRange<gvxUChar>(gvxUCharType, 255, 0);
  expectRange<gvxChar>(gvxCharType, 127, -128);
  expectRange<gvxUInt16>(gvxUInt12Type, 4095, 0);
  expectRange<gvxUInt16>(gvxUInt16Type, 65535, 0);
  expectRange<gvxInt16>(gvxInt16Type, 32767, -32768);
  expectRange<gvxInt16>(gvxIntHUType, 3095, -1000);
  expectRange<gvxUInt32>(gvxUInt32Type, 4294967295.0, 0);
  expectRange<gvxInt32>(gvxInt32Type, 2147483647.0, -2147483648.0);
  expectRange<gvxFloat>(gvxFloatType, double(1e35f), double(-1e35f));
  expectRange<gvxDouble>(gvxDoubleType, 1e35, -1e35);
}

TEST(TypeRange, OtherCodesOfTheBand)
{
  std::unique_ptr<BandOf<gvxChar>> c(newBand<gvxChar>(1, 1, 1, gvxCharType));
  // Asking a char band for the uchar code's maximum gives 127, because 255 does not fit in char.
  EXPECT_EQ(c->getTypeMax(gvxUCharType), 127); // does not fit: T's largest
  EXPECT_EQ(c->getTypeMax(gvxCharType), 127);
  std::unique_ptr<BandOf<gvxInt32>> i(newBand<gvxInt32>(1, 1, 1, gvxInt32Type));
  EXPECT_EQ(i->getTypeMax(gvxUInt12Type), 4095);
  // The minimum ignores the code passed in: an int32 band asked about uchar still reports its own
  // minimum.
  EXPECT_EQ(i->getTypeMin(gvxUCharType), -2147483647 - 1); // always the band's own
}

// ---- scalar arithmetic ----------------------------------------------------------

// One voxel v of element type T and type code `code`, combined with p by op.
template<class T>
double arithOne(gvxDataType code, double v, double p, int op)
{
  // v and p are converted to T before use, so fractions and out-of-range operands are cut before
  // arith sees them; the result is widened to double for comparison.
  std::unique_ptr<BandOf<T>> b(newBand<T>(1, 1, 1, code));
  b->set(0, 0, 0, T(v));
  b->arith(T(p), op);
  return double(b->get(0, 0, 0));
}

TEST(BandArith, ScalarResultsClampToTheTypeCodeRange)
{
  struct Case {
    const char* what;
    double got, want;
  };
  // Narrow types clamp to the code's range, but the 32-bit integer cases wrap. For example, 10 -
  // 20 in uint32 gives 2^32 - 10 = 4294967286, and 4.5e9 - 2^32 = 205032704. Division truncates
  // toward zero. Float products clamp to ±1e35f. Double AND and OR act on truncated values: 3 & 1
  // = 1 and 2 | 4 = 6.
  const Case cases[] = {
      {"uchar 200 + 100", arithOne<gvxUChar>(gvxUCharType, 200, 100, GVX_OP_ADD), 255},
      {"uchar 10 - 20", arithOne<gvxUChar>(gvxUCharType, 10, 20, GVX_OP_SUB), 0},
      {"uchar |10 - 20|", arithOne<gvxUChar>(gvxUCharType, 10, 20, GVX_OP_ABSDIFF), 10},
      {"uchar |20 - 10|", arithOne<gvxUChar>(gvxUCharType, 20, 10, GVX_OP_ABSDIFF), 10},
      {"uchar 200 * 2", arithOne<gvxUChar>(gvxUCharType, 200, 2, GVX_OP_MUL), 255},
      {"uchar 7 / 2", arithOne<gvxUChar>(gvxUCharType, 7, 2, GVX_OP_DIV), 3},
      {"uchar min", arithOne<gvxUChar>(gvxUCharType, 10, 20, GVX_OP_MIN), 10},
      {"uchar max", arithOne<gvxUChar>(gvxUCharType, 10, 20, GVX_OP_MAX), 20},
      {"uchar 6 and 3", arithOne<gvxUChar>(gvxUCharType, 6, 3, GVX_OP_AND), 2},
      {"uchar 6 or 3", arithOne<gvxUChar>(gvxUCharType, 6, 3, GVX_OP_OR), 7},
      {"char -100 - 100", arithOne<gvxChar>(gvxCharType, -100, 100, GVX_OP_SUB), -128},
      {"char 100 + 100", arithOne<gvxChar>(gvxCharType, 100, 100, GVX_OP_ADD), 127},
      {"char -7 / 2", arithOne<gvxChar>(gvxCharType, -7, 2, GVX_OP_DIV), -3},
      {"HU -900 - 500", arithOne<gvxInt16>(gvxIntHUType, -900, 500, GVX_OP_SUB), -1000},
      {"HU 3000 + 200", arithOne<gvxInt16>(gvxIntHUType, 3000, 200, GVX_OP_ADD), 3095},
      {"12-bit 4000 + 200", arithOne<gvxUInt16>(gvxUInt12Type, 4000, 200, GVX_OP_ADD), 4095},
      {"uint16 300 * 300", arithOne<gvxUInt16>(gvxUInt16Type, 300, 300, GVX_OP_MUL), 65535},
      {"uint16 60000 * 60000", arithOne<gvxUInt16>(gvxUInt16Type, 60000, 60000, GVX_OP_MUL), 65535},
      {"uint32 10 - 20", arithOne<gvxUInt32>(gvxUInt32Type, 10, 20, GVX_OP_SUB), 4294967286.0},
      {"uint32 4e9 + 5e8", arithOne<gvxUInt32>(gvxUInt32Type, 4e9, 5e8, GVX_OP_ADD), 205032704.0},
      {"int32 max + 1", arithOne<gvxInt32>(gvxInt32Type, 2147483647, 1, GVX_OP_ADD), -2147483648.0},
      {"int32 min / -1", arithOne<gvxInt32>(gvxInt32Type, -2147483648.0, -1, GVX_OP_DIV),
       -2147483648.0},
      {"int32 -7 / 2", arithOne<gvxInt32>(gvxInt32Type, -7, 2, GVX_OP_DIV), -3},
      {"float 1e30 * 1e10", arithOne<gvxFloat>(gvxFloatType, 1e30, 1e10, GVX_OP_MUL), double(1e35f)},
      {"float -1e30 * 1e10", arithOne<gvxFloat>(gvxFloatType, -1e30, 1e10, GVX_OP_MUL),
       double(-1e35f)},
      {"float 7 / 2", arithOne<gvxFloat>(gvxFloatType, 7, 2, GVX_OP_DIV), 3.5},
      {"double 1e30 * 1e10", arithOne<gvxDouble>(gvxDoubleType, 1e30, 1e10, GVX_OP_MUL), 1e35},
      {"double 3.7 and 1", arithOne<gvxDouble>(gvxDoubleType, 3.7, 1, GVX_OP_AND), 1},
      {"double 2.5 or 4", arithOne<gvxDouble>(gvxDoubleType, 2.5, 4, GVX_OP_OR), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

template<class T>
class BandTyped : public ::testing::Test {};
// ElementTypes and ElementTypeNames come from model_support.h; each typed test runs once per
// listed element type, with ElemCode giving the usual code.
TYPED_TEST_SUITE(BandTyped, ElementTypes, ElementTypeNames);

TYPED_TEST(BandTyped, DivisionByZeroAndUnknownCodes)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  // Division by zero leaves 0 in the voxel rather than failing.
  EXPECT_EQ(arithOne<TypeParam>(code, 9, 0, GVX_OP_DIV), 0.0);
  // GVX_OP_REPLACE and the unknown codes 0, 12 and -1 all leave the stored 9 as it was.
  for (int op : {int(GVX_OP_REPLACE), 0, 12, -1}) EXPECT_EQ(arithOne<TypeParam>(code, 9, 4, op), 9.0) << op;
  // The extrema cache is left as it was.
  std::unique_ptr<BandOf<TypeParam>> b(newBand<TypeParam>(2, 1, 1, code));
  b->set(1, 0, 0, TypeParam(3));
  // Reading the maximum first fills the extrema cache, so the check after arith shows whether
  // arith refreshes it.
  EXPECT_EQ(b->getAbsMax(), TypeParam(3));
  b->arith(TypeParam(50), GVX_OP_ADD);
  EXPECT_EQ(b->get(1, 0, 0), TypeParam(53));
  EXPECT_EQ(b->getAbsMax(), TypeParam(3));
}

TEST(BandArith, BitOperationsRefusedOnFloatData)
{
  std::unique_ptr<BandOf<gvxFloat>> b(newBand<gvxFloat>(1, 1, 1, gvxFloatType));
  // Each refused operation must end the process with code 1 and print exactly this message on
  // stderr.
  for (int op : {GVX_OP_AND, GVX_OP_OR})
    EXPECT_EXIT(b->arith(1.0f, op), ::testing::ExitedWithCode(1),
                "^gvxBand<T, RASTER>::bitop - AND and OR operations not allowed with float data\n$");
}

// ---- band core -------------------------------------------------------------------

TYPED_TEST(BandTyped, ConstructorDefaults)
{
  typedef Fields<TypeParam> F;
  std::unique_ptr<BandOf<TypeParam>> bp(newBand<TypeParam>(4, 3, 2, ElemCode<TypeParam>::value));
  BandOf<TypeParam>& b = *bp;
  EXPECT_EQ(F::fi_(b), &h02);
  EXPECT_EQ(F::fgi_(b), &h02);
  EXPECT_EQ(F::fg_(b), &dx2);
  EXPECT_EQ(F::wi_(b), 1);
  EXPECT_EQ(F::wgi_(b), 1);
  EXPECT_EQ(F::wg_(b), 2);
  EXPECT_EQ(F::m_ka_(b), 0.0f);
  EXPECT_EQ(F::m_kd_(b), 1.0f);
  EXPECT_EQ(F::m_ks_(b), 0.0f);
  EXPECT_EQ(F::m_hl_(b), 0.0f);
  EXPECT_EQ(F::m_kd1_(b), 0.1f);
  EXPECT_EQ(F::m_kd2_(b), 0.0f);
  EXPECT_EQ(F::m_gopa_(b), 0.02f);
  // Only the sum of the light direction is checked, not each component.
  EXPECT_EQ(F::m_lightdir_(b).x + F::m_lightdir_(b).y + F::m_lightdir_(b).z, 3.0f);
  // Fields the construction leaves open start at 0.
  EXPECT_EQ(F::m_cs_(b), 0.0f);
  EXPECT_EQ(F::gss2_(b), 0.0f);
  EXPECT_EQ(F::gbs_(b), 0.0f);
  EXPECT_EQ(F::gss2g_(b), 0.0f);
  // The lookup table is built when first asked for, and then kept; it ramps
  // over the type code's range.
  EXPECT_EQ(F::lt_(b), nullptr);
  // The first call builds the table and stores it in lt; the second call must return the same
  // pointer.
  const gvxTFLookup* lt = b.getLTable();
  EXPECT_EQ(F::lt_(b), lt);
  EXPECT_EQ(b.getLTable(), lt);
  EXPECT_EQ(lt->xmin[0], gvxMinT(ElemCode<TypeParam>::value));
  EXPECT_EQ(lt->xmax[3], gvxMaxT(ElemCode<TypeParam>::value));
  EXPECT_EQ(lt->getValue(1, gvxMinT(ElemCode<TypeParam>::value)), 0.0f);
  // The table's second row must hold 1 at index 4095.
  EXPECT_EQ(lt->val[1][4095], 1.0f);
}

// A copy has its own store and table and every field of its source, the
// shading and opacity parameters included.
TYPED_TEST(BandTyped, CopiesAreCompleteAndIndependent)
{
  typedef Fields<TypeParam> F;
  typedef BandOf<TypeParam> B;
  std::unique_ptr<B> src(newBand<TypeParam>(2, 2, 1, ElemCode<TypeParam>::value));
  B& s = *src;
  s.set(1, 1, 0, TypeParam(7));
  EXPECT_EQ(s.getAbsMax(), TypeParam(7));
  F::m_ka_(s) = 0.3f;
  F::m_kd_(s) = 0.4f;
  F::m_ks_(s) = 0.5f;
  F::m_hl_(s) = 8.0f;
  F::m_kd1_(s) = 0.6f;
  F::m_kd2_(s) = 0.7f;
  F::m_gopa_(s) = 0.8f;
  F::m_cs_(s) = 2.0f;
  F::m_lightdir_(s) = gvxVector3D<float>(0, 0, -1);
  F::fi_(s) = &h13;
  F::wi_(s) = 2;
  F::gss2_(s) = 1.5f;
  F::fg_(s) = &gabor;
  F::wg_(s) = 4;
  F::gbs_(s) = 1.25f;
  {
    // Taken before getLTable is ever called on s, so the duplicate shows whether copying creates a
    // table on its own.
    std::unique_ptr<B> tableless(s.Dup());
    EXPECT_EQ(F::lt_(*tableless), nullptr) << "a table never asked for is not made by copying";
  }
  // One altered entry marks the source's table, so each copy can be shown to carry its contents
  // rather than a fresh ramp.
  s.getLTable()->val[2][5] = 0.75f;

  std::unique_ptr<B> dup(s.Dup());
  // The three copy paths are Dup, the copy constructor and assignment over a band that already has
  // its own store and table.
  B viaCtor(s);
  B viaAssign(*dup);
  viaAssign = s;
  for (B* c : {dup.get(), &viaCtor, &viaAssign}) {
    EXPECT_EQ(F::m_ka_(*c), 0.3f);
    EXPECT_EQ(F::m_kd_(*c), 0.4f);
    EXPECT_EQ(F::m_ks_(*c), 0.5f);
    EXPECT_EQ(F::m_hl_(*c), 8.0f);
    EXPECT_EQ(F::m_kd1_(*c), 0.6f);
    EXPECT_EQ(F::m_kd2_(*c), 0.7f);
    EXPECT_EQ(F::m_gopa_(*c), 0.8f);
    EXPECT_EQ(F::m_cs_(*c), 2.0f);
    EXPECT_EQ(F::m_lightdir_(*c).z, -1.0f);
    EXPECT_EQ(F::fi_(*c), &h13);
    EXPECT_EQ(F::wi_(*c), 2);
    EXPECT_EQ(F::gss2_(*c), 1.5f);
    EXPECT_EQ(F::fg_(*c), &gabor);
    EXPECT_EQ(F::wg_(*c), 4);
    EXPECT_EQ(F::gbs_(*c), 1.25f);
    // The copies hold separate tables and rasters but the same contents.
    EXPECT_NE(F::lt_(*c), F::lt_(s));
    EXPECT_EQ(F::lt_(*c)->val[2][5], 0.75f);
    EXPECT_NE(F::raster_(*c), F::raster_(s));
    EXPECT_EQ(c->get(1, 1, 0), TypeParam(7));
    // The cached extrema travel with the copy, without a scan.
    c->set(0, 0, 0, TypeParam(9));
    // The 9 written after copying exceeds the cached 7, yet 7 is reported: the cached maximum came
    // along with the copy, and set does not update it.
    EXPECT_EQ(c->getAbsMax(), TypeParam(7));
  }
  // Writes to the copies never reach the source's store.
  EXPECT_EQ(s.get(0, 0, 0), TypeParam(0));
  // With the source destroyed, the duplicate's data and table must still be readable.
  src.reset();
  EXPECT_EQ(dup->get(1, 1, 0), TypeParam(7));
  EXPECT_EQ(F::lt_(*dup)->val[2][5], 0.75f);

  // Assigning a band to itself keeps its store and table.
  gvxRawRaster<TypeParam>* r = F::raster_(viaCtor);
  gvxTFLookup* lt = F::lt_(viaCtor);
  B& alias = viaCtor;
  // Self-assignment must not free and rebuild the store or table: the pointers and the 9 written
  // earlier survive.
  viaCtor = alias;
  EXPECT_EQ(F::raster_(viaCtor), r);
  EXPECT_EQ(F::lt_(viaCtor), lt);
  EXPECT_EQ(viaCtor.get(0, 0, 0), TypeParam(9));
}

TYPED_TEST(BandTyped, InsideTestIsStrict)
{
  std::unique_ptr<BandOf<TypeParam>> b(newBand<TypeParam>(4, 3, 2, ElemCode<TypeParam>::value));
  const struct {
    float x, y, z;
    bool in;
  } cases[] = {{0, 1, 1, false},        {0.5f, 1, 1, true},  {3.9f, 2.9f, 1.9f, true},
               {4, 1, 1, false},        {1, 3, 1, false},    {1, 1, 2, false},
               {1, 1, -0.1f, false},    {float(kNaN), 1, 1, false}};
  // A coordinate is inside only when it lies strictly between 0 and the size on that axis. For
  // example, with nx = 4, x = 3.9 is in but 4 and 0 are out. NaN fails every comparison, so it is
  // out. The second argument, 0 or 5, changes none of these results.
  for (const auto& c : cases) {
    EXPECT_EQ(b->isInside(gvxVector3D<float>(c.x, c.y, c.z), 0), c.in) << c.x << c.y << c.z;
    EXPECT_EQ(b->isInside(gvxVector3D<double>(c.x, c.y, c.z), 5), c.in) << c.x << c.y << c.z;
  }
  // The double point is compared in double: just below the face is inside,
  // although it rounds to the face in single precision.
  EXPECT_TRUE(b->isInside(gvxVector3D<double>(1, 1, 1.9999999999), 0));
  // 1.9999999999 rounds to 2.0f, which lies on the face and so is outside.
  EXPECT_FALSE(b->isInside(gvxVector3D<float>(1, 1, float(1.9999999999)), 0));
  EXPECT_FALSE(b->isInside(gvxVector3D<double>(1, 1, 2.0000000001), 0));
}

// ---- type-specific cases of the grid ----------------------------------------------

TEST(GridTypes, TwelveBitDataHasItsOwnDefaultRange)
{
  VolPtr v = makeGrid<gvxUInt16>(2, 2, 2, 1, gvxUInt12Type);
  // The 12-bit code maps 0..4095 onto 0..1, so 2047.5 gives 0.5. The HU grid maps -1000 to 0 and
  // 3095 to 1.
  EXPECT_EQ(v->getActualTFValue(0, 4095), 1.0f);
  EXPECT_FLOAT_EQ(v->getActualTFValue(0, 2047.5f), 0.5f);
  VolPtr hu = makeGrid<gvxInt16>(2, 2, 2, 1, gvxIntHUType);
  EXPECT_EQ(hu->getActualTFValue(3, -1000), 0.0f);
  EXPECT_EQ(hu->getActualTFValue(3, 3095), 1.0f);
}

TEST(GridTypes, EightBitDefaultTransferFunction)
{
  VolPtr v = makeGrid<gvxUChar>(2, 2, 2, 1);
  EXPECT_EQ(v->getActualTFValue(0, 127.5f), 0.5f);
  EXPECT_EQ(v->getActualTFValue(3, 255), 1.0f);
  // 300 lies past the 8-bit range yet still gives 1, the top of the ramp.
  EXPECT_EQ(v->getActualTFValue(0, 300), 1.0f);
}

TEST(GridTypes, WideExtremaAreExactInTheBandAndRoundedThroughTheInterface)
{
  VolPtr v = makeGrid<gvxUInt32>(2, 1, 1, 1);
  GridOf<gvxUInt32>* g = dynamic_cast<GridOf<gvxUInt32>*>(v.get());
  // 16777217 is 2^24 + 1, which float cannot hold; the band keeps it exactly, but the float
  // interface returns the nearest float, 16777216.
  g->set(1, 0, 0, 16777217u, 0);
  EXPECT_EQ(g->getBand(0)->getAbsMax(), 16777217u);
  EXPECT_EQ(v->getAbsMax(0), 16777216.0f);
}

TEST(GridTypes, MeanOfBandMeansInTheElementType)
{
  VolPtr u = makeGrid<gvxUChar>(2, 1, 1, 2);
  setRow(u.get(), 0, {0, 255});
  // The mean of 0 and 255 is 127.5 in exact arithmetic, but the band gives 127.
  EXPECT_EQ(u->getMean(0), 127.0f);
  setRow(u.get(), 0, {200, 200});
  setRow(u.get(), 1, {100, 100});
  // With -1, the two band means, 200 and 100, combine to 150.
  EXPECT_EQ(u->getMean(-1), 150.0f); // no overflow of the 8-bit sum
}

}  // namespace

TYPED_TEST(BandTyped, ExtremaAnywhereInALongStore)
{
  typedef std::numeric_limits<TypeParam> L;
  const gvxDataType code = ElemCode<TypeParam>::value;
  // 555 voxels: whole vector blocks and a remainder; the ends of the type's
  // range sit first, last and inside, the other voxels in between.
  const size_t places[][2] = {{0, 554}, {554, 0}, {300, 17}, {551, 552}, {1, 553}};
  for (const auto& pq : places) {
    std::unique_ptr<BandOf<TypeParam>> b(newBand<TypeParam>(37, 5, 3, code));
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) b->set(x, y, z, TypeParam(1 + (x + y + z) % 7));
    // The flat index maps to x = i % 37, y = i / 37 % 5 and z = i / 185. For example, 300 gives
    // (4, 3, 1).
    auto at = [](size_t i, int& x, int& y, int& z) { x = int(i % 37), y = int(i / 37 % 5), z = int(i / 185); };
    int x, y, z;
    at(pq[0], x, y, z);
    b->set(x, y, z, L::lowest());
    at(pq[1], x, y, z);
    b->set(x, y, z, L::max());
    // The band has just been built and filled, so this call must find the extremes by scanning the
    // whole store.
    EXPECT_EQ(b->getAbsMin(), L::lowest()) << pq[0];
    EXPECT_EQ(b->getAbsMax(), L::max()) << pq[1];
  }
}
