// Creating volumes by type code and converting them to other voxel types.
#include <cmath>

#include "io/io_support.h"

using namespace iotest;

namespace {

// A one-band row volume of type `code` holding `values` (as doubles, stored
// through the typed store so that no value passes through a float).
VolPtr rowVolume(gvxDataType code, const std::vector<double>& values)
{
  // A one-row volume as long as values; every store casts from double straight to the element
  // type.
  VolPtr v(gvxCreateRawVolume(int(values.size()), 1, 1, code, 1));
  void* p = v->getStartPtr(0);
  for (size_t i = 0; i < values.size(); i++) {
    switch (code) {
      case gvxUCharType: static_cast<gvxUChar*>(p)[i] = gvxUChar(values[i]); break;
      case gvxCharType: static_cast<gvxChar*>(p)[i] = gvxChar(values[i]); break;
      // The 12-bit code is stored in unsigned 16-bit elements, as the CreateRawVolume test below
      // expects.
      case gvxUInt12Type:
      case gvxUInt16Type: static_cast<gvxUInt16*>(p)[i] = gvxUInt16(values[i]); break;
      // The IntHU code shares signed 16-bit storage with Int16.
      case gvxInt16Type:
      case gvxIntHUType: static_cast<gvxInt16*>(p)[i] = gvxInt16(values[i]); break;
      case gvxUInt32Type: static_cast<gvxUInt32*>(p)[i] = gvxUInt32(values[i]); break;
      case gvxInt32Type: static_cast<gvxInt32*>(p)[i] = gvxInt32(values[i]); break;
      case gvxFloatType: static_cast<gvxFloat*>(p)[i] = gvxFloat(values[i]); break;
      // Any code not listed, the double type included, is written as double.
      default: static_cast<gvxDouble*>(p)[i] = values[i]; break;
    }
  }
  return v;
}

// Reads band 0's row back as doubles, choosing the element type by the volume's code, so that
// expected values compare exactly.
std::vector<double> rowValues(gvxVolume* v)
{
  const void* p = v->getStartPtr(0);
  std::vector<double> out;
  for (int i = 0; i < v->getNX(0); i++) {
    switch (v->getDType()) {
      case gvxUCharType: out.push_back(static_cast<const gvxUChar*>(p)[i]); break;
      case gvxCharType: out.push_back(static_cast<const gvxChar*>(p)[i]); break;
      case gvxUInt12Type:
      case gvxUInt16Type: out.push_back(static_cast<const gvxUInt16*>(p)[i]); break;
      case gvxInt16Type:
      case gvxIntHUType: out.push_back(static_cast<const gvxInt16*>(p)[i]); break;
      case gvxUInt32Type: out.push_back(static_cast<const gvxUInt32*>(p)[i]); break;
      case gvxInt32Type: out.push_back(static_cast<const gvxInt32*>(p)[i]); break;
      case gvxFloatType: out.push_back(static_cast<const gvxFloat*>(p)[i]); break;
      default: out.push_back(static_cast<const gvxDouble*>(p)[i]); break;
    }
  }
  return out;
}

// in and out pair up element by element; the large-store test below repeats both with the same
// index, so they must be of equal length.
struct ConvertCase {
  const char* name;
  gvxDataType from, to;
  std::vector<double> in, out;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ConvertCase& c, std::ostream* os)
{
  *os << c.name;
}

// Expected values by hand from the shift and rescale rules.
const ConvertCase kCases[] = {
    {"UCharToChar", gvxUCharType, gvxCharType, {0, 100, 255}, {-128, -28, 127}},
    {"CharToUChar", gvxCharType, gvxUCharType, {-128, -28, 127}, {0, 100, 255}},
    {"UInt16ToInt16", gvxUInt16Type, gvxInt16Type, {0, 40000, 65535}, {-32768, 7232, 32767}},
    {"Int16ToUInt16", gvxInt16Type, gvxUInt16Type, {-32768, 0, 32767}, {0, 32768, 65535}},
    {"UInt12ToIntHU", gvxUInt12Type, gvxIntHUType, {0, 1000, 4095}, {-1000, 0, 3095}},
    {"IntHUToUInt16", gvxIntHUType, gvxUInt16Type, {-1000, 3095}, {0, 4095}},
    {"UInt32ToInt32", gvxUInt32Type, gvxInt32Type, {0, 4294967295.0, 2147483649.0},
     {-2147483648.0, 2147483647, 1}},
    {"Int32ToUInt32", gvxInt32Type, gvxUInt32Type, {-2147483648.0, 2147483647, -1},
     {0, 4294967295.0, 2147483647}},
    {"UCharToInt16", gvxUCharType, gvxInt16Type, {0, 7, 255}, {0, 7, 255}},
    {"CharToFloat", gvxCharType, gvxFloatType, {-5, 127}, {-5, 127}},
    {"FloatToDouble", gvxFloatType, gvxDoubleType, {double(0.1f), -3.5}, {double(0.1f), -3.5}},
    {"DoubleToFloat", gvxDoubleType, gvxFloatType, {0.1, 1e300}, {double(0.1f), HUGE_VAL}},
    // Same type: a copy, exact also where a float could not hold the value.
    {"Int32Copy", gvxInt32Type, gvxInt32Type, {16777217, -2147483647}, {16777217, -2147483647}},
    {"DoubleCopy", gvxDoubleType, gvxDoubleType, {0.1, 1e-300}, {0.1, 1e-300}},
    // [-50, 950] onto [0, 255]: k = 0.255; 50 * 0.255 = 12.75.
    {"Int16ToUCharRescale", gvxInt16Type, gvxUCharType, {-50, 0, 950}, {0, 12, 255}},
    // The data's own range: [0, 1e6] onto [0, 65535]; 250000 -> 16383.75.
    {"FloatToUInt16Rescale", gvxFloatType, gvxUInt16Type, {0, 1e6, 250000}, {0, 65535, 16383}},
    {"Int32ToInt16Rescale", gvxInt32Type, gvxInt16Type, {-10, 10, 0}, {-32768, 32767, 0}},
    // A wider target keeps the values; a narrower 12-bit one rescales:
    // 32768 * 4095 / 65535 = 2047.53.
    {"UCharToUInt12", gvxUCharType, gvxUInt12Type, {0, 51, 255}, {0, 51, 255}},
    {"UInt16ToUInt12Rescale", gvxUInt16Type, gvxUInt12Type, {0, 32768, 65535}, {0, 2047, 4095}},
    // One value: everything becomes the target's lowest value.
    {"FlatInt16ToUChar", gvxInt16Type, gvxUCharType, {7, 7, 7}, {0, 0, 0}},
    {"FlatFloatToChar", gvxFloatType, gvxCharType, {3.5, 3.5}, {-128, -128}},
    // 12-bit data beyond 4095 shifted past the signed 16-bit limit saturates.
    {"UInt12AboveRangeToIntHU", gvxUInt12Type, gvxIntHUType, {65535, 33767, 4096},
     {32767, 32767, 3096}},
};

class Convert : public ::testing::TestWithParam<ConvertCase> {};

// Checks the new type code, the converted values, and that the input was left as built.
TEST_P(Convert, MapsValuesByTheTypesRanges)
{
  const ConvertCase& c = GetParam();
  VolPtr in = rowVolume(c.from, c.in);
  // ASSERT first, since the checks that follow dereference out.
  VolPtr out(gvxConvertType(in.get(), c.to));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->getDType(), c.to);
  EXPECT_EQ(rowValues(out.get()), c.out);
  // The input is compared with a freshly built volume of the same case, so any write into it
  // during conversion shows up.
  EXPECT_EQ(rowValues(in.get()), rowValues(rowVolume(c.from, c.in).get())); // input unchanged
}

// Stores of more voxels than an 8- or 16-bit type has values go through a
// table of every value: the same cases repeated over 65536 voxels and more.
TEST_P(Convert, LargeStoresMapAsSmallOnes)
{
  const ConvertCase& c = GetParam();
  std::vector<double> in, out;
  // 65536 + 7 voxels is more than any 16-bit type has values; i % size repeats each case's values
  // while keeping out aligned with in.
  for (size_t i = 0; i < 65536 + 7; i++) {
    in.push_back(c.in[i % c.in.size()]);
    out.push_back(c.out[i % c.out.size()]);
  }
  VolPtr v(gvxConvertType(rowVolume(c.from, in).get(), c.to));
  EXPECT_EQ(rowValues(v.get()), out);
}

// The case names become test names, so each must be a valid and unique gtest name.
INSTANTIATE_TEST_SUITE_P(Table, Convert, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConvertCase>& info) {
                           return std::string(info.param.name);
                         });

// Everything of the header but the voxel type comes along.
TEST(ConvertHeader, KeepsGeometryBandsCommentsAndTransferFunctions)
{
  // A 3 x 2 x 2 volume with two bands, a RectZ voxel layout, y spacing 2 and per-slice z positions
  // in rz.
  gvxHeader h = gvxDefaultHeader(3, 2, 2, gvxInt16Type, 2);
  h.vtype = gvxRectZ;
  h.py = 2.0f;
  // rz needs one entry per slice, here nz = 2.
  h.rz = static_cast<float*>(std::malloc(2 * sizeof(float)));
  h.rz[0] = 1.0f;
  h.rz[1] = 3.0f;
  h.comptype = gvxCompNone;
  gvxAddHdrComment(&h, "kept");
  const char* tf[5] = {"t", "0 0 1 1", "0 0 1 1", "0 0 1 1", "0 0 1 1"};
  gvxAddHdrTF(&h, tf);
  VolPtr in(gvxCreateRawVolume(h));
  // h is deleted right after the volume is created, so the volume is expected not to rely on h's
  // allocations.
  gvxDelHeader(&h);
  in->setVal(1, 1, 1, 500.0f, 1);
  VolPtr out(gvxConvertType(in.get(), gvxFloatType));
  const gvxHeader o = out->getHeader();
  EXPECT_EQ(o.dtype, gvxFloatType);
  EXPECT_EQ(o.vtype, gvxRectZ);
  EXPECT_EQ(o.comptype, gvxCompNone);
  EXPECT_EQ(out->getNBands(), 2);
  EXPECT_EQ(out->getNX(1), 3);
  EXPECT_FLOAT_EQ(out->getGWSizeZ(), 4.0f);
  ASSERT_EQ(out->getNComm(), 1);
  EXPECT_STREQ(out->getComm(0), "kept");
  EXPECT_EQ(out->getTFNum(), 2);
  // 500 set in band 1 survives as a float exactly, while band 0 keeps its zero.
  EXPECT_EQ(out->getVal(1, 1, 1, 1), 500.0f);
  EXPECT_EQ(out->getVal(1, 1, 1, 0), 0.0f);
}

// Rescaling uses the extremes over all bands.
TEST(ConvertBands, RescaleSpansEveryBand)
{
  // Band 0 holds the minimum -100 and band 1 the maximum 155, so only a range taken over both
  // bands gives the offsets checked below.
  VolPtr in(gvxCreateRawVolume(2, 1, 1, gvxInt16Type, 2));
  in->setVal(0, 0, 0, -100, 0);
  in->setVal(1, 0, 0, 0, 0);
  in->setVal(0, 0, 0, 0, 1);
  in->setVal(1, 0, 0, 155, 1);
  VolPtr out(gvxConvertType(in.get(), gvxUCharType));
  // [-100, 155] onto [0, 255]: k = 1, so v + 100.
  EXPECT_EQ(out->getVal(0, 0, 0, 0), 0.0f);
  EXPECT_EQ(out->getVal(1, 0, 0, 0), 100.0f);
  EXPECT_EQ(out->getVal(0, 0, 0, 1), 100.0f);
  EXPECT_EQ(out->getVal(1, 0, 0, 1), 255.0f);
}

// The four-argument form stretches the input itself, then converts it:
// window [96, 160] on bytes gives 0, 127, 255, shifted by -128 to signed.
TEST(ConvertWithWindow, StretchesTheInputThenConverts)
{
  // Centre 128 and width 64 give the window [96, 160]: 90 lies below it and gives 0, 128 gives 32
  // * 255 / 64 = 127.5, truncated to 127, and 200 lies above it and gives 255.
  VolPtr in = rowVolume(gvxUCharType, {90, 128, 200});
  VolPtr out(gvxConvertType(in.get(), gvxCharType, 128.0f, 64.0f));
  // The stretch is written into the input volume itself, so in changes too.
  EXPECT_EQ(rowValues(in.get()), (std::vector<double>{0, 127, 255}));
  // The byte-to-signed shift of -128 then gives -128, -1 and 127.
  EXPECT_EQ(rowValues(out.get()), (std::vector<double>{-128, -1, 127}));
}

TEST(CreateRawVolume, TwelveBitCodeLivesInUnsignedSixteenBitAndKeepsItsCode)
{
  // A new volume is expected to default to a cubic grid in millimetres, to have a grid width in x
  // equal to nx, here 4, and to start zero-filled, so its absolute maximum is 0.
  VolPtr v(gvxCreateRawVolume(4, 3, 2, gvxUInt12Type, 1));
  EXPECT_NE(dynamic_cast<GridOf<gvxUInt16>*>(v.get()), nullptr);
  EXPECT_EQ(v->getDType(), gvxUInt12Type);
  EXPECT_EQ(v->getGType(), gvxCubic);
  EXPECT_EQ(v->getHeader().units, gvxUmm);
  EXPECT_FLOAT_EQ(v->getGWSizeX(), 4.0f);
  EXPECT_EQ(v->getNZ(0), 2);
  EXPECT_EQ(v->getAbsMax(0), 0.0f);
}

// Each code lands in the instance of its element type.
TEST(CreateRawVolume, EveryCodeChoosesItsInstance)
{
  // Captureless lambdas convert to the plain function pointer held in is.
  struct {
    gvxDataType code;
    bool (*is)(gvxVolume*);
  } cases[] = {
      {gvxUCharType, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxUChar>*>(v) != nullptr; }},
      {gvxCharType, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxChar>*>(v) != nullptr; }},
      {gvxUInt12Type, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxUInt16>*>(v) != nullptr; }},
      {gvxUInt16Type, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxUInt16>*>(v) != nullptr; }},
      {gvxInt16Type, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxInt16>*>(v) != nullptr; }},
      {gvxIntHUType, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxInt16>*>(v) != nullptr; }},
      {gvxUInt32Type, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxUInt32>*>(v) != nullptr; }},
      {gvxInt32Type, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxInt32>*>(v) != nullptr; }},
      {gvxFloatType, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxFloat>*>(v) != nullptr; }},
      {gvxDoubleType, [](gvxVolume* v) { return dynamic_cast<GridOf<gvxDouble>*>(v) != nullptr; }},
  };
  for (const auto& c : cases) {
    VolPtr v(gvxCreateRawVolume(1, 1, 1, c.code, 1));
    // Streaming the code names the failing case in the test output.
    EXPECT_TRUE(c.is(v.get())) << c.code;
    EXPECT_EQ(v->getDType(), c.code);
  }
}

} // namespace
