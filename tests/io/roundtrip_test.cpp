// Saving and loading: bit-exact round trips for every voxel type code and grid
// type, the file layout the grid writes (record order, icon, raw dump), files
// in the other byte order, and the file constructors.
#include <cmath>
#include <random>
#include <tuple>

#include "io/io_support.h"

using namespace iotest;

namespace {

// Fills every band with pseudo-random bytes, so that every bit pattern of an
// element (NaNs, infinities and 12-bit values above 4095 included) has to
// survive the trip.
void fillRandom(gvxVolume* v, size_t width, unsigned seed)
{
  std::mt19937 gen(seed);
  for (int b = 0; b < v->getNBands(); b++) {
    unsigned char* p = static_cast<unsigned char*>(v->getStartPtr(b));
    const size_t n = size_t(v->getNX(b)) * v->getNY(b) * v->getNZ(b) * width;
    for (size_t i = 0; i < n; i++) p[i] = static_cast<unsigned char>(gen());
  }
}

float* extents(std::initializer_list<float> values)
{
  float* a = static_cast<float*>(std::malloc(values.size() * sizeof(float)));
  std::copy(values.begin(), values.end(), a);
  return a;
}

const char* const kTF[5] = {"bone", "0 0 255 1", "0 0 255 0.5", "0 1 255 0", "0 0 100 0.25 255 1"};

// A 5 x 4 x 3 grid of three bands with every header feature the file carries.
// Odd type codes are stored compressed, even ones raw.
VolPtr richVolume(gvxDataType code, gvxGridType grid)
{
  gvxHeader h = gvxDefaultHeader(5, 4, 3, code, 3);
  h.comptype = code % 2 ? gvxCompZlib : gvxCompNone;
  h.vtype = grid;
  h.units = gvxUum;
  h.px = 0.5f;
  h.py = 1.25f;
  h.pz = 2.0f;
  if (grid == gvxRectZ) {
    h.rz = extents({0.5f, 1.0f, 2.5f});
  } else if (grid == gvxRectXYZ) {
    h.rx = extents({1, 2, 3, 4, 5});
    h.ry = extents({0.25f, 0.25f, 0.5f, 1});
    h.rz = extents({2, 0.5f, 0.125f});
  }
  h.bgtUsed = 1;
  h.bgtInt = -7;
  h.bgtFloat = 2.5f;
  gvxAddHdrComment(&h, "first comment");
  gvxAddHdrComment(&h, "second one, with spaces: and punctuation!");
  gvxAddHdrTF(&h, const_cast<const char**>(kTF));
  VolPtr v(gvxCreateRawVolume(h));
  gvxDelHeader(&h);
  return v;
}

// World sizes by hand from the extents above.
const float kWorld[5][3] = {
    {0, 0, 0}, {2.5f, 2.0f, 1.5f}, {2.5f, 5.0f, 6.0f}, {2.5f, 5.0f, 4.0f}, {15.0f, 2.0f, 2.625f}};

class RoundTrip : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RoundTrip, SaveThenLoadGivesBackEveryBitAndTheHeader)
{
  const gvxDataType code = gvxDataType(std::get<0>(GetParam()));
  const gvxGridType grid = gvxGridType(std::get<1>(GetParam()));
  const size_t width = size_t(gvxVoxelSizeFromType(code));
  VolPtr v = richVolume(code, grid);
  fillRandom(v.get(), width, unsigned(code * 10 + grid));
  TempDir dir;
  v->save(dir.file("v.gvx").c_str());

  VolPtr byPath(gvxLoadRawVolume(dir.file("v.gvx").c_str()));
  ASSERT_TRUE(byPath);
  VolPtr byStream = loadBytes(dir.read("v.gvx"));
  ASSERT_TRUE(byStream);
  for (gvxVolume* w : {byPath.get(), byStream.get()}) {
    EXPECT_EQ(storeBytes(w, width), storeBytes(v.get(), width));
    const gvxHeader h = w->getHeader();
    EXPECT_EQ(h.dtype, code);
    EXPECT_EQ(w->getDType(), code);
    EXPECT_EQ(h.vtype, grid);
    EXPECT_EQ(h.comptype, code % 2 ? gvxCompZlib : gvxCompNone);
    EXPECT_EQ(h.endian, gvxLittleEndian);
    EXPECT_EQ(h.units, gvxUum);
    EXPECT_EQ(w->getNBands(), 3);
    EXPECT_EQ(w->getNX(2), 5);
    EXPECT_EQ(w->getNY(2), 4);
    EXPECT_EQ(w->getNZ(2), 3);
    EXPECT_FLOAT_EQ(w->getGWSizeX(), kWorld[grid][0]);
    EXPECT_FLOAT_EQ(w->getGWSizeY(), kWorld[grid][1]);
    EXPECT_FLOAT_EQ(w->getGWSizeZ(), kWorld[grid][2]);
    EXPECT_EQ(h.bgtUsed, 1);
    if (code == gvxFloatType || code == gvxDoubleType)
      EXPECT_EQ(h.bgtFloat, 2.5f);
    else
      EXPECT_EQ(h.bgtInt, -7);
    ASSERT_EQ(w->getNComm(), 2);
    EXPECT_STREQ(w->getComm(0), "first comment");
    EXPECT_STREQ(w->getComm(1), "second one, with spaces: and punctuation!");
    ASSERT_EQ(h.tfnum, 1);
    for (int i = 0; i < 5; i++) EXPECT_STREQ(h.tf[i], kTF[i]);
    ASSERT_EQ(w->getTFNum(), 2);
    EXPECT_STREQ(w->getTFTitle(0), "Default TF");
    EXPECT_STREQ(w->getTFTitle(1), "bone");
  }
}

INSTANTIATE_TEST_SUITE_P(AllTypesAndGrids, RoundTrip,
                         ::testing::Combine(::testing::Range(1, 11), ::testing::Range(1, 5)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return "type" + std::to_string(std::get<0>(info.param)) + "_grid" +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---- file layout --------------------------------------------------------------

// Band b, slice z of a 3 x 2 x 2 two-band raw 16-bit grid holds 100 b + 10 z + i.
TEST(SavedFile, RecordsRunZOutermostAndBandInnermost)
{
  gvxHeader h = gvxDefaultHeader(3, 2, 2, gvxUInt16Type, 2);
  h.comptype = gvxCompNone;
  VolPtr v(gvxCreateRawVolume(h));
  gvxDelHeader(&h);
  for (int b = 0; b < 2; b++)
    for (int z = 0; z < 2; z++)
      for (int i = 0; i < 6; i++) v->setVal(i % 3, i / 3, z, float(100 * b + 10 * z + i), b);
  const std::string file = savedBytes(v.get());
  size_t at = afterHeaderText(file);
  ASSERT_NE(at, std::string::npos);
  at += 3 * 6; // the colour icon of a two-band grid
  const int order[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}}; // (z, band)
  for (const auto& zb : order) {
    ASSERT_EQ(file.substr(at, 4), be32(12));
    for (int i = 0; i < 6; i++) {
      uint16_t value;
      std::memcpy(&value, file.data() + at + 4 + 2 * i, 2);
      EXPECT_EQ(value, 100 * zb[1] + 10 * zb[0] + i);
    }
    at += 16;
  }
  EXPECT_EQ(at, file.size());
}

// Sums along z of a 4 x 1 x 2 band: 0, 10, 20, 40. Icon bytes are
// (s - 0) * 255 / 40 truncated: 0, 63, 127, 255.
TEST(SavedFile, OneBandIconIsTheStretchedZSumInAGreyImage)
{
  VolPtr v(gvxCreateRawVolume(4, 1, 2, gvxInt16Type, 1));
  setVoxels<gvxInt16>(v.get(), 0, {0, 4, 15, 10, 0, 6, 5, 30});
  const std::string file = savedBytes(v.get());
  EXPECT_EQ(file.substr(0, 7), "P5\n4 1\n");
  const size_t at = afterHeaderText(file);
  EXPECT_EQ(file.substr(at, 4), std::string("\x00\x3f\x7f\xff", 4));
}

// Four bands; the fourth would make position 0 the largest if it counted.
// Sums over bands 0 to 2: 3, 0, 6 -> 127, 0, 255 (3 * 255 / 6 = 127.5).
TEST(SavedFile, ColourIconProjectsTheFirstThreeBandsAndZeroesTheRest)
{
  VolPtr v(gvxCreateRawVolume(3, 1, 1, gvxUCharType, 4));
  setVoxels<gvxUChar>(v.get(), 0, {1, 0, 2});
  setVoxels<gvxUChar>(v.get(), 1, {1, 0, 2});
  setVoxels<gvxUChar>(v.get(), 2, {1, 0, 2});
  setVoxels<gvxUChar>(v.get(), 3, {200, 0, 0});
  const std::string file = savedBytes(v.get());
  EXPECT_EQ(file.substr(0, 7), "P6\n3 1\n");
  const size_t at = afterHeaderText(file);
  EXPECT_EQ(file.substr(at, 9), std::string("\x7f\x00\xff\x00\x00\x00\x00\x00\x00", 9));
}

TEST(SavedFile, EqualSumsGiveAnIconOfZeros)
{
  VolPtr v(gvxCreateRawVolume(2, 2, 3, gvxFloatType, 1));
  v->setVal(-1.5f);
  const std::string file = savedBytes(v.get());
  EXPECT_EQ(file.substr(afterHeaderText(file), 4), std::string(4, '\0'));
}

// A 2-band 3 x 2 x 2 short grid: 48 bytes, band 0's twelve voxels first.
TEST(SavedFile, RawDumpIsBandAfterBandInHostOrderWithoutHeader)
{
  VolPtr v(gvxCreateRawVolume(3, 2, 2, gvxInt16Type, 2));
  std::vector<gvxInt16> b0(12), b1(12);
  for (int i = 0; i < 12; i++) {
    b0[i] = gvxInt16(i - 6);
    b1[i] = gvxInt16(1000 * i);
  }
  setVoxels(v.get(), 0, b0);
  setVoxels(v.get(), 1, b1);
  TempDir dir;
  v->saveRaw(dir.file("raw").c_str());
  const std::string raw = dir.read("raw");
  ASSERT_EQ(raw.size(), 48u);
  EXPECT_EQ(raw.substr(0, 24), std::string(reinterpret_cast<const char*>(b0.data()), 24));
  EXPECT_EQ(raw.substr(24), std::string(reinterpret_cast<const char*>(b1.data()), 24));
}

TEST(SavedFile, RawDumpToAMissingDirectoryReturnsSilently)
{
  VolPtr v(gvxCreateRawVolume(2, 2, 2, gvxUCharType, 1));
  testing::internal::CaptureStderr();
  v->saveRaw("/nonexistent-dir/raw");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(access("/nonexistent-dir/raw", F_OK), 0);
}

// The loader leaves the stream after the last record, so volumes that follow
// one another on a stream load one after the other.
TEST(SavedFile, StreamLoadStopsAfterTheLastRecord)
{
  VolPtr a(gvxCreateRawVolume(2, 3, 2, gvxUCharType, 2)), b(gvxCreateRawVolume(4, 1, 1, gvxFloatType, 1));
  a->setVal(9);
  b->setVal(-0.25f);
  Stream s(savedBytes(a.get()) + savedBytes(b.get()));
  VolPtr a2(gvxLoadRawVolume(s.get())), b2(gvxLoadRawVolume(s.get()));
  ASSERT_TRUE(a2 && b2);
  EXPECT_EQ(voxels<gvxUChar>(a2.get(), 1), std::vector<gvxUChar>(12, 9));
  EXPECT_EQ(voxels<gvxFloat>(b2.get(), 0), std::vector<gvxFloat>(4, -0.25f));
  EXPECT_EQ(std::fgetc(s.get()), EOF);
}

// ---- the other byte order -------------------------------------------------------

template<class T>
std::vector<T> samples()
{
  typedef std::numeric_limits<T> L;
  return {L::lowest(), T(1), T(2), L::max()};
}
template<>
std::vector<gvxFloat> samples<gvxFloat>()
{
  return {-1.5f, 1e-30f, 3.25f, 1e30f};
}
template<>
std::vector<gvxDouble> samples<gvxDouble>()
{
  return {-1.5, 1e-300, 0.1, 1e300};
}

// The bytes of each value reversed, as a big-endian writer stores them.
template<class T>
std::string bigEndian(const std::vector<T>& values)
{
  std::string bytes;
  for (T v : values) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    bytes.append(std::string(b, sizeof(T)).assign(std::rbegin(b), std::rend(b)));
  }
  return bytes;
}

template<class T>
class BigEndianFile : public ::testing::Test {};
TYPED_TEST_SUITE(BigEndianFile, ElementTypes);

TYPED_TEST(BigEndianFile, LoadsToHostValuesAndSavesAsLittleEndian)
{
  typedef TypeParam T;
  const std::vector<T> values = samples<T>();
  for (gvxCompType comp : {gvxCompNone, gvxCompZlib}) {
    gvxHeader h = gvxDefaultHeader(2, 2, 1, Code<T>::value, 1);
    h.endian = gvxBigEndian;
    h.comptype = comp;
    const unsigned char icon[4] = {};
    std::string file = writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon, 2, 2); });
    gvxDelHeader(&h);
    const std::string payload = bigEndian(values);
    file += comp == gvxCompNone ? rawRecord(payload) : zlibRecord(payload);
    ASSERT_NE(file.find("#!endian \tgvxBigEndian\n"), std::string::npos);

    VolPtr v = loadBytes(file);
    ASSERT_TRUE(v);
    EXPECT_EQ(voxels<T>(v.get(), 0), values);
    EXPECT_EQ(v->getHeader().endian, gvxBigEndian);
    const std::string again = savedBytes(v.get());
    EXPECT_NE(again.find("#!endian \tgvxLittleEndian\n"), std::string::npos);
    VolPtr w = loadBytes(again);
    ASSERT_TRUE(w);
    EXPECT_EQ(voxels<T>(w.get(), 0), values);
  }
}

// ---- file constructors ------------------------------------------------------------

template<class T>
class FileConstructor : public ::testing::Test {};
TYPED_TEST_SUITE(FileConstructor, ElementTypes);

// A RectZ file with three transfer functions in its header, read by both
// constructors: voxels, "Default TF" plus the header's three, cumulative z.
// A RectXYZ file gets its cumulative x and y too.
TYPED_TEST(FileConstructor, BuildsTheGridItsHeaderAndTransferFunctions)
{
  typedef TypeParam T;
  gvxHeader h = gvxDefaultHeader(3, 2, 3, Code<T>::value, 2);
  h.vtype = gvxRectZ;
  h.py = 1.0f;
  h.rz = extents({1.0f, 0.5f, 2.0f});
  for (int i = 0; i < 3; i++) gvxAddHdrTF(&h, const_cast<const char**>(kTF));
  VolPtr v(gvxCreateRawVolume(h));
  gvxDelHeader(&h);
  fillRandom(v.get(), sizeof(T), 7);
  TempDir dir;
  const std::string path = dir.file("c.gvx");
  v->save(path.c_str());

  std::unique_ptr<GridOf<T>> byName(new GridOf<T>(const_cast<char*>(path.c_str()), Code<T>::value));
  FILE* fp = std::fopen(path.c_str(), "rb");
  std::unique_ptr<GridOf<T>> byStream(new GridOf<T>(fp, Code<T>::value));
  EXPECT_EQ(std::fgetc(fp), EOF); // left after the last record, still open
  std::fclose(fp);
  for (GridOf<T>* g : {byName.get(), byStream.get()}) {
    EXPECT_EQ(storeBytes(g, sizeof(T)), storeBytes(v.get(), sizeof(T)));
    EXPECT_EQ(g->getTFNum(), 4);
    EXPECT_EQ(g->getActiveTF(), 0);
    EXPECT_STREQ(g->getTFTitle(0), "Default TF");
    EXPECT_STREQ(g->getTFTitle(3), "bone");
    // Cumulative z: 0, 1, 1.5, 3.5 -> grid z 2.5 lies at world 2.5.
    EXPECT_FLOAT_EQ(g->toVolume(gvxVectorF(0, 0, 2.5f)).z, 2.5f);
    EXPECT_FLOAT_EQ(g->toVolume(gvxVectorF(0, 0, 1.5f)).z, 1.25f);
    EXPECT_FLOAT_EQ(g->getGWSizeZ(), 3.5f);
  }

  h = gvxDefaultHeader(3, 2, 1, Code<T>::value, 1);
  h.vtype = gvxRectXYZ;
  h.rx = extents({1, 2, 4});
  h.ry = extents({0.5f, 0.25f});
  h.rz = extents({3});
  VolPtr xyz(gvxCreateRawVolume(h));
  gvxDelHeader(&h);
  xyz->save(path.c_str());
  GridOf<T> g(const_cast<char*>(path.c_str()), Code<T>::value);
  // Cumulative x 0, 1, 3, 7; y 0, 0.5, 0.75; z 0, 3.
  EXPECT_FLOAT_EQ(g.toVolume(gvxVectorF(2.5f, 1.0f, 0.5f)).x, 5.0f);
  EXPECT_FLOAT_EQ(g.toVolume(gvxVectorF(2.5f, 1.0f, 0.5f)).y, 0.5f);
  EXPECT_FLOAT_EQ(g.toVolume(gvxVectorF(2.5f, 1.0f, 0.5f)).z, 1.5f);
}

// An unsigned 16-bit grid reading a signed 16-bit file under the file's own
// code keeps the bytes: -1 reads as 65535.
TEST(LoadFromFile, SameWidthUnderTheHeadersCodeKeepsTheBytes)
{
  gvxHeader h = gvxDefaultHeader(2, 1, 1, gvxInt16Type, 1);
  const unsigned char icon[2] = {};
  const std::string file = writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon, 2, 1); }) +
                           zlibRecord(std::string("\xff\xff\x02\x00", 4));
  Stream s(file);
  GridOf<gvxUInt16> g(s.get(), gvxInt16Type);
  gvxDelHeader(&h);
  EXPECT_EQ(voxels<gvxUInt16>(&g, 0), (std::vector<gvxUInt16>{65535, 2}));
  EXPECT_EQ(g.getDType(), gvxInt16Type);
}

} // namespace
