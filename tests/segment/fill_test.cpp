// Flood fill: the 26-connected component of a seed kept alone or erased.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "voxelops/voxelops_support.h"

namespace {

typedef std::tuple<int, int, int> P;

// 6 x 4 x 3: component A of two voxels touching only at a corner and a 3
// beside a 7; component B apart from it; the zero voxel (3, 1, 1) touches both.
const std::set<P> kA = {P(0, 0, 0), P(1, 1, 1), P(2, 1, 1)};
const std::set<P> kB = {P(4, 1, 1), P(5, 3, 2)};
const std::set<P> kB2 = {P(5, 2, 2)}; // joins B's two voxels

VolPtr fixture(gvxDataType code)
{
  VolPtr v = makeVol(code, 6, 4, 3);
  put(v.get(), 0, 0, 0, 0, 3);
  put(v.get(), 1, 1, 1, 0, 7);
  put(v.get(), 2, 1, 1, 0, 4);
  put(v.get(), 4, 1, 1, 0, 2);
  put(v.get(), 5, 2, 2, 0, 5);
  put(v.get(), 5, 3, 2, 0, 6);
  return v;
}

void expectOnly(gvxVolume* v, const VolPtr& before, const std::set<P>& kept)
{
  for (int z = 0; z < v->getNZ(0); z++)
    for (int y = 0; y < v->getNY(0); y++)
      for (int x = 0; x < v->getNX(0); x++) {
        const double want = kept.count(P(x, y, z)) ? at(before.get(), x, y, z) : 0;
        ASSERT_EQ(at(v, x, y, z), want) << x << "," << y << "," << z;
      }
}

TEST(FloodFill, KeepAndClear)
{
  std::set<P> all = kA;
  all.insert(kB.begin(), kB.end());
  all.insert(kB2.begin(), kB2.end());
  std::set<P> b = kB;
  b.insert(kB2.begin(), kB2.end());
  auto without = [&](const std::set<P>& part) {
    std::set<P> r;
    for (const P& p : all)
      if (!part.count(p)) r.insert(p);
    return r;
  };
  struct Case {
    gvxVectorI seed;
    std::set<P> component;
  } cases[] = {
      {gvxVectorI(0, 0, 0), kA},              // corner seed, corner-touching voxels
      {gvxVectorI(2, 1, 1), kA},
      {gvxVectorI(5, 3, 2), b},
      {gvxVectorI(3, 1, 1), all},             // zero seed touching both components
      {gvxVectorI(0, 3, 2), {}},              // zero seed touching nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seed.x << "," << c.seed.y << "," << c.seed.z);
    VolPtr before = fixture(gvxInt16Type);
    VolPtr keep = fixture(gvxInt16Type), clear = fixture(gvxInt16Type);
    gvxVectorI s = c.seed;
    keep->ffill(s, true, 0);
    clear->ffill(s, false, 0);
    expectOnly(keep.get(), before, c.component);
    expectOnly(clear.get(), before, without(c.component));
  }
}

// A band wider than 256: positions are told apart over the whole band.
TEST(FloodFill, WideBand)
{
  VolPtr v = makeVol(gvxUCharType, 300, 3, 2);
  for (int x = 200; x < 300; x++) put(v.get(), x, 0, 0, 0, 1);
  put(v.get(), 4, 2, 1, 0, 9);   // apart from the row
  put(v.get(), 299, 2, 1, 0, 8); // apart too
  VolPtr before = makeVol(gvxUCharType, 300, 3, 2);
  for (int z = 0; z < 2; z++)
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 300; x++) put(before.get(), x, y, z, 0, at(v.get(), x, y, z));
  gvxVectorI seed(299, 0, 0);
  v->ffill(seed, true, 0);
  std::set<P> row;
  for (int x = 200; x < 300; x++) row.insert(P(x, 0, 0));
  expectOnly(v.get(), before, row);
}

TEST(FloodFill, SeedOutsideLeavesBand)
{
  for (gvxVectorI s : {gvxVectorI(-1, 0, 0), gvxVectorI(6, 0, 0), gvxVectorI(0, 4, 0), gvxVectorI(0, 0, 3),
                       gvxVectorI(0, 0, -7)})
    for (bool keep : {true, false}) {
      VolPtr before = fixture(gvxUCharType), v = fixture(gvxUCharType);
      v->ffill(s, keep, -1);
      std::set<P> all = kA;
      all.insert(kB.begin(), kB.end());
      all.insert(kB2.begin(), kB2.end());
      expectOnly(v.get(), before, all);
    }
}

// Each band searched from the same seed on its own voxels.
TEST(FloodFill, EveryBand)
{
  VolPtr v = makeVol(gvxFloatType, 4, 1, 1, 2);
  for (int x : {0, 1, 3}) put(v.get(), x, 0, 0, 0, 1);
  put(v.get(), 3, 0, 0, 1, 4);
  gvxVectorI seed(0, 0, 0);
  VolPtr c = makeVol(gvxFloatType, 4, 1, 1, 2);
  for (int b = 0; b < 2; b++)
    for (int x = 0; x < 4; x++) put(c.get(), x, 0, 0, b, at(v.get(), x, 0, 0, b));
  v->ffill(seed, true, -1);
  c->ffill(seed, false, -1);
  EXPECT_EQ(rowOf(v.get(), 0), (std::vector<double>{1, 1, 0, 0}));
  EXPECT_EQ(rowOf(v.get(), 1), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(rowOf(c.get(), 0), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(rowOf(c.get(), 1), (std::vector<double>{0, 0, 0, 4}));
  EXPECT_DEATH(v->ffill(seed, true, 2),
               assertionFailure("gvxGrid<T, RASTER>::ffill", "band == -1 || validBand(band)"));
}

// Any non-zero value joins, the extremes of each type and NaN included, and
// the kept voxels keep their exact values.
template<class T>
class FloodFillTyped : public ::testing::Test {};
TYPED_TEST_SUITE(FloodFillTyped, ElementTypes, ElementTypeNames);

TYPED_TEST(FloodFillTyped, ExtremesJoin)
{
  typedef TypeParam T;
  const T lo = std::numeric_limits<T>::lowest(), hi = std::numeric_limits<T>::max();
  const bool nan = std::numeric_limits<T>::has_quiet_NaN;
  VolPtr v = makeGrid<T>(6, 1, 1, 1);
  T* d = static_cast<T*>(v->getStartPtr(0));
  const T odd = nan ? std::numeric_limits<T>::quiet_NaN() : T(2);
  const T vals[6] = {hi, lo == T(0) ? T(1) : lo, odd, T(1), T(0), T(5)};
  std::copy(vals, vals + 6, d);
  gvxVectorI seed(0, 0, 0);
  v->ffill(seed, true, 0);
  EXPECT_EQ(d[0], vals[0]);
  EXPECT_EQ(d[1], vals[1]);
  if (nan)
    EXPECT_TRUE(std::isnan(d[2]));
  else
    EXPECT_EQ(d[2], vals[2]);
  EXPECT_EQ(d[3], vals[3]);
  EXPECT_EQ(d[4], T(0));
  EXPECT_EQ(d[5], T(0));
}

} // namespace
