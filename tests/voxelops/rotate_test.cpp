// Quarter turns of bands and grids (voxel maps, header sizes and spacings,
// refusal of rectilinear grids) and the octant exchange named transpose.

#include <array>
#include <cstdio>
#include <functional>
#include <vector>

#include "robust/child.h"
#include "voxelops/voxelops_support.h"

namespace {

typedef std::array<int, 3> Size;

Size sizeOf(gvxVolume* v, int band = 0)
{
  return Size{v->getNX(band), v->getNY(band), v->getNZ(band)};
}

// A value below 100 that differs between neighbouring voxels and between the
// voxels of small bands, representable in every element type.
int pattern(int x, int y, int z)
{
  return (x * 7 + y * 13 + z * 31) % 97;
}

// The old voxel that new voxel (x, y, z) takes, for old sizes n.
typedef std::function<Size(int, int, int, const Size&)> Source;
const struct Turn {
  const char* name;
  void (gvxVolume::*turn)();
  Size (*newSize)(const Size&);
  Source from;
} kTurns[] = {
    {"rotX90", &gvxVolume::rotX90, [](const Size& n) { return Size{n[0], n[2], n[1]}; },
     [](int x, int y, int z, const Size& n) { return Size{x, n[1] - 1 - z, y}; }},
    {"rotY90", &gvxVolume::rotY90, [](const Size& n) { return Size{n[2], n[1], n[0]}; },
     [](int x, int y, int z, const Size& n) { return Size{n[0] - 1 - z, y, x}; }},
    {"rotZ90", &gvxVolume::rotZ90, [](const Size& n) { return Size{n[1], n[0], n[2]}; },
     [](int x, int y, int z, const Size& n) { return Size{n[0] - 1 - y, x, z}; }},
};

template<class T>
class RotateTyped : public ::testing::Test {};
TYPED_TEST_SUITE(RotateTyped, ElementTypes, ElementTypeNames);

// Turns a two-band volume of element code `code` and sizes n and checks both
// bands and the header against the map.
void checkTurn(gvxDataType code, const Turn& t, const Size& n)
{
  VolPtr v = makeVol(code, n[0], n[1], n[2], 2);
  fillExact(v.get(), 0, pattern);
  fillExact(v.get(), 1, [](int x, int y, int z) { return pattern(x, y, z) + 1; });
  (v.get()->*t.turn)();
  const Size m = t.newSize(n);
  ASSERT_EQ(sizeOf(v.get(), 1), m) << t.name;
  const gvxHeader h = v->getHeader();
  EXPECT_EQ((Size{h.nx, h.ny, h.nz}), m) << t.name;
  int wrong = 0;
  for (int b = 0; b < 2; b++)
    for (int z = 0; z < m[2]; z++)
      for (int y = 0; y < m[1]; y++)
        for (int x = 0; x < m[0]; x++) {
          const Size o = t.from(x, y, z, n);
          wrong += at(v.get(), x, y, z, b) != pattern(o[0], o[1], o[2]) + b;
        }
  EXPECT_EQ(wrong, 0) << t.name << " of " << n[0] << "x" << n[1] << "x" << n[2];
}

// Small sizes, a single slice, sizes that cross the copy's tiles, planes whose
// rows lie over 4 KiB apart, planes too large for one strip of the turn, and
// equal sizes across a turn (made in place; odd and even). The turn about y
// takes neighbouring planes of y together: the sizes from 70x61x65 on give it
// several groups with a short one at the end for every voxel size, in whole
// and cut tiles, made in place and into a new store, and one voxel wide
// across y. Thin bands, whose planes of the turn are shorter than a tile
// along one side or both: one or two voxels across and thousands long, in
// place and into a new store, one plane or many planes at a time with a
// short group at the end for the wider voxels, from 2x3000x2 on. Bands long
// along x and thin across, turned about y: new slices shorter than a cache
// line, copied in one pass (3000x1x5, 2000x3x2), and planes of y over 128 KiB
// (2100x1x64 for every voxel size, 3300x2x40 in cut tiles for bytes), turned
// in strips.
TYPED_TEST(RotateTyped, EveryVoxelGoesWhereTheMapSends)
{
  const Size sizes[] = {{2, 3, 4},    {4, 3, 1},     {1, 1, 5},     {67, 5, 66},  {9, 70, 17},
                        {67, 70, 3},  {130, 1100, 1}, {5, 7, 7},    {3, 8, 8},    {66, 3, 66},
                        {7, 2, 7},    {70, 61, 65},  {66, 61, 66},  {128, 9, 192}, {192, 11, 192},
                        {1, 300, 70}, {70, 300, 1},  {65, 1, 130},  {2, 5000, 1}, {1, 9000, 1},
                        {2, 3000, 2}, {3, 2, 5000},  {5000, 2, 3},  {60, 40, 60}, {3, 100, 500},
                        {3000, 1, 5}, {2000, 3, 2},  {2100, 1, 64}, {3300, 2, 40}};
  for (const Turn& t : kTurns)
    for (const Size& n : sizes) checkTurn(ElemCode<TypeParam>::value, t, n);
}

// Every band of sides 1 to 3 about every axis: all of its axes are shorter
// than anything the copy takes in one piece, which once made it ask the
// standard library for a range whose upper end lay below its lower one.
TYPED_TEST(RotateTyped, ShortSidesTurnAboutEveryAxis)
{
  for (const Turn& t : kTurns)
    for (int nz = 1; nz <= 3; nz++)
      for (int ny = 1; ny <= 3; ny++)
        for (int nx = 1; nx <= 3; nx++) checkTurn(ElemCode<TypeParam>::value, t, Size{nx, ny, nz});
}

// A turn about y of bytes whose old rows lie a plane apart, on planes too
// large to be turned more than one at a time.
TEST(Rotate, LargeFarApartPlanesInStrips)
{
  const Size n = {70, 65, 1100};
  VolPtr v = makeVol(gvxUCharType, n[0], n[1], n[2], 1);
  auto* d = static_cast<unsigned char*>(v->getStartPtr(0));
  for (int z = 0; z < n[2]; z++)
    for (int y = 0; y < n[1]; y++)
      for (int x = 0; x < n[0]; x++) d[x + n[0] * (y + size_t(n[1]) * z)] = pattern(x, y, z);
  v->rotY90();
  d = static_cast<unsigned char*>(v->getStartPtr(0));
  size_t wrong = 0;
  for (int z = 0; z < n[0]; z++)
    for (int y = 0; y < n[1]; y++)
      for (int x = 0; x < n[2]; x++)
        wrong += d[x + n[2] * (y + size_t(n[1]) * z)] != pattern(n[0] - 1 - z, y, x);
  EXPECT_EQ(wrong, 0u);
}

// Quarter turns of 16 MB 8-bit bands one to eight voxels across take memory
// in proportion to the band, not to a padded row or strip per voxel (once 250
// to 520 MiB above the band, so that the turn under an address space limit
// ended in its allocation error) nor to a gathered copy of a plane that holds
// the whole band beside the new store (once 35 MiB above the band for bands
// long along x and thin along z, turned about y), and work in proportion to
// it, not a whole tile per voxel (once seconds of processor time). Each turn
// runs in a child: under an address space limit of three bands above what it
// holds with the band, its peak resident size (reset once the band is made,
// since a forked child starts with its parent's peak) at most two bands above
// the band.
TEST(RotateCost, ThinBandsTurnInProportionToTheBand)
{
  struct Case {
    Size n;
    int about;
  };
  std::vector<Case> cases = {{{2, 8000000, 1}, 0}, {{2, 8000000, 1}, 1}, {{2, 8000000, 1}, 2},
                             {{1, 16000000, 1}, 1}, {{2, 4000000, 2}, 1}, {{2, 4000000, 2}, 2},
                             {{2, 1, 8000000}, 1}, {{2, 1, 8000000}, 2}};
  // Long along x, thin across y or across z, about every axis; the last one's
  // plane of y, the whole band, turns about y in whole tiles. About z the
  // thin planes take the direct road, whose new rows are the short old
  // columns; the tiles would turn a whole tile for every cut one (30 to 70
  // times the processor time under the sanitizers, past the bound below for
  // all but 8000000x2x1).
  for (const Size& n : {Size{8000000, 2, 1}, Size{16000000, 1, 1}, Size{8000000, 1, 2}, Size{4000000, 1, 4},
                        Size{2000000, 1, 8}, Size{250000, 1, 64}})
    for (int about = 0; about < 3; about++) cases.push_back({n, about});
  void (gvxVolume::*const turns[3])() = {&gvxVolume::rotX90, &gvxVolume::rotY90, &gvxVolume::rotZ90};
  const long bandMiB = 16000000 >> 20;
  for (const Case& c : cases) {
    const robust::ChildResult r = robust::runInChild([&] {
      VolPtr v = makeVol(gvxUCharType, c.n[0], c.n[1], c.n[2], 1);
      std::memset(v->getStartPtr(0), 7, 16000000);
      robust::limitAddressSpaceAbove(3 * size_t(16000000));
      if (!robust::resetPeakResident()) return -2;
      const long start = robust::statusKiB("VmRSS:");
      (v.get()->*turns[c.about])();
      return int((robust::statusKiB("VmHWM:") - start) >> 10);
    });
    const std::string name = std::string(kTurns[c.about].name) + " of " + std::to_string(c.n[0]) + "x" +
                             std::to_string(c.n[1]) + "x" + std::to_string(c.n[2]);
    ASSERT_TRUE(r.exited) << name << " ended by a signal";
    ASSERT_NE(r.status, -2) << "the peak resident size cannot be reset";
    EXPECT_GE(r.status, 0) << name << " ended the process (" << r.status << ")";
    EXPECT_LE(r.status, 2 * bandMiB) << name << ": MiB above the band";
    // A copy of the band takes about 0.01 s; a whole tile per voxel, seconds.
    EXPECT_LT(r.cpuSeconds, 2.0) << name;
  }
}

// Old voxel (1, 0, 3) of a band of sizes (2, 3, 4).
TEST(Rotate, WorkedExamples)
{
  const struct {
    void (gvxVolume::*turn)();
    Size size, at;
  } cases[] = {
      {&gvxVolume::rotX90, {2, 4, 3}, {1, 3, 2}},
      {&gvxVolume::rotY90, {4, 3, 2}, {3, 0, 0}},
      {&gvxVolume::rotZ90, {3, 2, 4}, {0, 0, 3}},
  };
  for (const auto& c : cases) {
    VolPtr v = makeVol(gvxInt32Type, 2, 3, 4, 1);
    put(v.get(), 1, 0, 3, 0, 42);
    (v.get()->*c.turn)();
    EXPECT_EQ(sizeOf(v.get()), c.size);
    EXPECT_EQ(at(v.get(), c.at[0], c.at[1], c.at[2]), 42);
    EXPECT_EQ(v->getAbsMax(0), 42.0f);
  }
  // Row y = 2 of a single slice becomes slice z = 0, row y = 0 slice z = 2.
  VolPtr s = makeVol(gvxUCharType, 4, 3, 1, 1);
  fillExact(s.get(), 0, [](int x, int y, int) { return 10 * y + x; });
  s->rotX90();
  EXPECT_EQ(sizeOf(s.get()), (Size{4, 1, 3}));
  EXPECT_EQ(at(s.get(), 3, 0, 0), 23);
  EXPECT_EQ(at(s.get(), 1, 0, 2), 1);
}

TEST(Rotate, RepeatedTurns)
{
  VolPtr v = makeVol(gvxFloatType, 3, 4, 5, 1);
  fillExact(v.get(), 0, pattern);
  for (int i = 0; i < 4; i++) v->rotY90();
  EXPECT_EQ(sizeOf(v.get()), (Size{3, 4, 5}));
  int wrong = 0;
  for (int z = 0; z < 5; z++)
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 3; x++) wrong += at(v.get(), x, y, z) != pattern(x, y, z);
  EXPECT_EQ(wrong, 0);
  v->rotZ90();
  v->rotZ90(); // the half turn: (x, y, z) goes to (nx-1-x, ny-1-y, z)
  EXPECT_EQ(sizeOf(v.get()), (Size{3, 4, 5}));
  for (int z = 0; z < 5; z++)
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 3; x++) wrong += at(v.get(), 2 - x, 3 - y, z) != pattern(x, y, z);
  EXPECT_EQ(wrong, 0);
}

// Spacings (1, 2, 3) become (1, 3, 2), (3, 2, 1) and (2, 1, 3).
TEST(Rotate, RegularSpacingsFollowTheirAxesCubicStays)
{
  const struct {
    void (gvxVolume::*turn)();
    float p[3];
  } cases[] = {
      {&gvxVolume::rotX90, {1, 3, 2}},
      {&gvxVolume::rotY90, {3, 2, 1}},
      {&gvxVolume::rotZ90, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<GridOf<gvxInt16>> g(new GridOf<gvxInt16>(2, 3, 4, gvxInt16Type, 1));
    g->setGDim(gvxRegular, gvxUmm, 1.0f, 2.0f, 3.0f);
    (g.get()->*c.turn)();
    float px, py, pz;
    g->getGDim(&px, &py, &pz);
    EXPECT_EQ(px, c.p[0]);
    EXPECT_EQ(py, c.p[1]);
    EXPECT_EQ(pz, c.p[2]);
    std::unique_ptr<GridOf<gvxInt16>> cube(new GridOf<gvxInt16>(2, 3, 4, gvxInt16Type, 1));
    cube->setGDim(gvxCubic, gvxUmm, 0.5f);
    (cube.get()->*c.turn)();
    float p;
    cube->getGDim(&p);
    EXPECT_EQ(p, 0.5f);
    EXPECT_EQ(cube->getGType(), gvxCubic);
  }
}

TEST(Rotate, GridWithoutBandsExchangesItsHeaderSizes)
{
  std::unique_ptr<GridOf<gvxUChar>> g(new GridOf<gvxUChar>(2, 3, 4, gvxUCharType, 1));
  g->setGDim(gvxRegular, gvxUmm, 1.0f, 2.0f, 3.0f);
  g->delBand(0);
  g->rotX90();
  const gvxHeader h = g->getHeader();
  EXPECT_EQ((Size{h.nx, h.ny, h.nz}), (Size{2, 4, 3}));
  EXPECT_EQ(h.py, 3.0f);
  EXPECT_EQ(h.pz, 2.0f);
}

TEST(Rotate, ExtremaCarryOver)
{
  VolPtr v = makeVol(gvxCharType, 3, 4, 5, 1);
  fillExact(v.get(), 0, [](int x, int y, int z) { return pattern(x, y, z) - 50; });
  const float mx = v->getAbsMax(0), mn = v->getAbsMin(0);
  v->rotX90();
  v->rotY90();
  v->rotZ90();
  v->transpose(-1);
  EXPECT_EQ(v->getAbsMax(0), mx);
  EXPECT_EQ(v->getAbsMin(0), mn);
}

TEST(RotateDeath, RectilinearGridsAreRefused)
{
  float rx[2] = {1, 2}, ry[3] = {1, 2, 3}, rz[4] = {1, 2, 3, 4};
  std::unique_ptr<GridOf<gvxUChar>> z(new GridOf<gvxUChar>(2, 3, 4, gvxUCharType, 1));
  z->setGDim(gvxRectZ, gvxUmm, 1.0f, 1.0f, rz);
  std::unique_ptr<GridOf<gvxFloat>> xyz(new GridOf<gvxFloat>(2, 3, 4, gvxFloatType, 2));
  xyz->setGDim(gvxRectXYZ, gvxUmm, rx, ry, rz);
  for (gvxVolume* v : {static_cast<gvxVolume*>(z.get()), static_cast<gvxVolume*>(xyz.get())}) {
    EXPECT_EXIT(
        v->rotX90(), ::testing::ExitedWithCode(1),
        "^ERROR -- gvxGrid<T, RASTER>::rotX90 -- not implemented for rectilinear grids yet\n$");
    EXPECT_EXIT(
        v->rotY90(), ::testing::ExitedWithCode(1),
        "^ERROR -- gvxGrid<T, RASTER>::rotY90 -- not implemented for rectilinear grids yet\n$");
    EXPECT_EXIT(
        v->rotZ90(), ::testing::ExitedWithCode(1),
        "^ERROR -- gvxGrid<T, RASTER>::rotZ90 -- not implemented for rectilinear grids yet\n$");
  }
}

// ---- transpose --------------------------------------------------------------

// The voxel that ends up at (x, y, z): mirrored through the centre in the low
// octant and its opposite, in place everywhere else.
Size transposedFrom(int x, int y, int z, const Size& n)
{
  const int h[3] = {n[0] / 2, n[1] / 2, n[2] / 2};
  const int c[3] = {x, y, z};
  bool low = true, high = true;
  for (int a = 0; a < 3; a++) {
    low = low && c[a] < h[a];
    high = high && c[a] >= n[a] - h[a];
  }
  if (low || high) return Size{n[0] - 1 - x, n[1] - 1 - y, n[2] - 1 - z};
  return Size{x, y, z};
}

TYPED_TEST(RotateTyped, TransposeExchangesOppositeOctants)
{
  const Size sizes[] = {{2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 4, 3}, {1, 4, 4}, {6, 1, 7}};
  for (const Size& n : sizes) {
    VolPtr v = makeVol(ElemCode<TypeParam>::value, n[0], n[1], n[2], 1);
    fillExact(v.get(), 0, pattern);
    v->transpose(0);
    int moved = 0, wrong = 0;
    for (int z = 0; z < n[2]; z++)
      for (int y = 0; y < n[1]; y++)
        for (int x = 0; x < n[0]; x++) {
          const Size o = transposedFrom(x, y, z, n);
          moved += o != Size{x, y, z};
          wrong += at(v.get(), x, y, z) != pattern(o[0], o[1], o[2]);
        }
    EXPECT_EQ(wrong, 0) << n[0] << "x" << n[1] << "x" << n[2];
    // 2 of 8, 2 of 27 and 16 of 64 voxels move; none when a size is below 2.
    const int expectMoved = 2 * (n[0] / 2) * (n[1] / 2) * (n[2] / 2);
    EXPECT_EQ(moved, expectMoved);
    v->transpose(-1);
    for (int z = 0; z < n[2]; z++)
      for (int y = 0; y < n[1]; y++)
        for (int x = 0; x < n[0]; x++) wrong += at(v.get(), x, y, z) != pattern(x, y, z);
    EXPECT_EQ(wrong, 0) << "two transposes restore the band";
  }
}

TEST(Transpose, GridFormPicksBands)
{
  VolPtr v = makeVol(gvxUInt16Type, 2, 2, 2, 3);
  for (int b = 0; b < 3; b++) put(v.get(), 0, 0, 0, b, 5);
  v->transpose(1);
  EXPECT_EQ(at(v.get(), 0, 0, 0, 0), 5);
  EXPECT_EQ(at(v.get(), 1, 1, 1, 1), 5);
  EXPECT_EQ(at(v.get(), 0, 0, 0, 2), 5);
  v->transpose(-1);
  EXPECT_EQ(at(v.get(), 1, 1, 1, 0), 5);
  EXPECT_EQ(at(v.get(), 0, 0, 0, 1), 5);
  EXPECT_EQ(at(v.get(), 1, 1, 1, 2), 5);
  EXPECT_EQ(sizeOf(v.get(), 2), (Size{2, 2, 2}));
}

TEST(TransposeDeath, BandThatDoesNotExist)
{
  EXPECT_DEATH(makeVol(gvxUCharType, 2, 2, 2, 3)->transpose(3),
               assertionFailure("gvxGrid<T, RASTER>::transpose", "band == -1 || validBand(band)"));
}

} // namespace
