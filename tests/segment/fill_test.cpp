// Flood fill: the 26-connected component of a seed kept alone or erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <queue>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "robust/child.h"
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

// The component of a seed by a plain breadth-first search over the 26
// neighbours of each voxel: the seed, and every non-zero voxel reached
// through non-zero voxels.
std::vector<bool> referenceComponent(const std::vector<unsigned char>& v, int nx, int ny, int nz, P seed)
{
  auto index = [&](int x, int y, int z) { return size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(z)); };
  std::vector<bool> in(v.size(), false);
  std::queue<P> todo;
  in[index(std::get<0>(seed), std::get<1>(seed), std::get<2>(seed))] = true;
  todo.push(seed);
  while (!todo.empty()) {
    const P p = todo.front();
    todo.pop();
    for (int dz = -1; dz <= 1; dz++)
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int x = std::get<0>(p) + dx, y = std::get<1>(p) + dy, z = std::get<2>(p) + dz;
          if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz) continue;
          const size_t i = index(x, y, z);
          if (v[i] == 0 || in[i]) continue;
          in[i] = true;
          todo.push(P(x, y, z));
        }
  }
  return in;
}

// The band the fill should leave: the component alone, or all but it.
std::vector<unsigned char> filled(const std::vector<unsigned char>& v, const std::vector<bool>& in, bool keep)
{
  std::vector<unsigned char> r(v);
  for (size_t i = 0; i < r.size(); i++)
    if (in[i] != keep) r[i] = 0;
  return r;
}

// An 8-bit grid of one band holding v.
VolPtr byteGrid(const std::vector<unsigned char>& v, int nx, int ny, int nz)
{
  VolPtr g = makeVol(gvxUCharType, nx, ny, nz);
  std::copy(v.begin(), v.end(), static_cast<unsigned char*>(g->getStartPtr(0)));
  return g;
}

// Non-zero values from 1 to 255 with the given chance, the rest 0.
std::vector<unsigned char> randomBand(size_t n, double density, unsigned seed)
{
  std::mt19937 r(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> value(1, 255);
  std::vector<unsigned char> v(n);
  for (unsigned char& c : v) c = u(r) < density ? (unsigned char)value(r) : 0;
  return v;
}

// Random bands of every thinness and density against the breadth-first
// search, seeded on every corner, on edges and faces, inside and on a zero
// voxel. The largest band's component has more runs waiting at once than the
// search holds on its stack, so parked runs are taken up too.
TEST(FloodFill, AgreesWithBreadthFirstSearch)
{
  struct Shape {
    int nx, ny, nz;
    double density;
  } shapes[] = {
      {9, 7, 5, 0.3},  {9, 7, 5, 0.55}, {9, 7, 5, 0.8}, {1, 1, 40, 0.7}, {40, 1, 1, 0.7}, {1, 40, 1, 0.7},
      {2, 2, 2, 1.0},  {1, 1, 1, 1.0},  {33, 17, 9, 0.45}, {20, 20, 20, 0.1}, {48, 48, 48, 0.3},
  };
  unsigned randomSeed = 1;
  for (const Shape& sh : shapes) {
    const int nx = sh.nx, ny = sh.ny, nz = sh.nz;
    const std::vector<unsigned char> v = randomBand(size_t(nx) * ny * nz, sh.density, randomSeed++);
    std::vector<P> seeds;
    for (int c = 0; c < 8; c++) seeds.push_back(P(c & 1 ? nx - 1 : 0, c & 2 ? ny - 1 : 0, c & 4 ? nz - 1 : 0));
    seeds.push_back(P(nx / 2, 0, nz - 1));     // an edge
    seeds.push_back(P(nx - 1, ny / 2, nz / 2)); // a face
    seeds.push_back(P(nx / 2, ny / 2, nz / 2));
    for (size_t i = 0; i < v.size(); i++)
      if (v[i] == 0) {
        seeds.push_back(P(int(i % nx), int(i / nx % ny), int(i / nx / ny)));
        break;
      }
    for (const P& seed : seeds) {
      SCOPED_TRACE(testing::Message() << nx << "x" << ny << "x" << nz << " density " << sh.density << " seed "
                                      << std::get<0>(seed) << "," << std::get<1>(seed) << "," << std::get<2>(seed));
      const std::vector<bool> in = referenceComponent(v, nx, ny, nz, seed);
      for (bool keep : {true, false}) {
        VolPtr g = byteGrid(v, nx, ny, nz);
        gvxVectorI s(std::get<0>(seed), std::get<1>(seed), std::get<2>(seed));
        g->ffill(s, keep, 0);
        const unsigned char* d = static_cast<const unsigned char*>(g->getStartPtr(0));
        const std::vector<unsigned char> want = filled(v, in, keep);
        const auto diff = std::mismatch(want.begin(), want.end(), d);
        ASSERT_TRUE(diff.first == want.end()) << "keep " << keep << ": first difference at index "
                                              << (diff.first - want.begin());
      }
    }
  }
}

// What the fill needs besides the band is a fraction of it, whatever the
// component's shape: the band in one piece (runs as long as the band is
// wide), and single voxels touching at their edges, the most runs at once,
// with a wall of other voxels apart from them. Each fill runs in a child that
// may take no more than three times the band's bytes of address space beyond
// what it holds; under AddressSanitizer, which cannot run under such a limit,
// the growth of the child's resident size is held to the same bound.
TEST(FloodFill, MemoryIsAFractionOfTheBand)
{
  const int n = 128;
  const size_t count = size_t(n) * n * n, bound = 3 * count;
  std::vector<unsigned char> whole(count, 5), lattice(count, 0);
  std::vector<bool> all(count, true), even(count, false);
  for (int z = 0; z < n; z++)
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        const size_t i = size_t(x) + size_t(n) * (y + size_t(n) * z);
        if (x == n - 1) lattice[i] = 9;
        if (x < n - 2 && (x + y + z) % 2 == 0) {
          lattice[i] = (unsigned char)(1 + x % 7);
          even[i] = true;
        }
      }
  struct Shape {
    const char* name;
    const std::vector<unsigned char>& v;
    const std::vector<bool>& in;
  } shapes[] = {{"whole", whole, all}, {"lattice", lattice, even}};
  for (const Shape& sh : shapes)
    for (bool keep : {true, false}) {
      SCOPED_TRACE(testing::Message() << sh.name << " keep " << keep);
      const std::vector<unsigned char> want = filled(sh.v, sh.in, keep);
      VolPtr g = byteGrid(sh.v, n, n, n);
      const robust::ChildResult r = robust::runInChild([&] {
        robust::limitAddressSpaceAbove(bound);
        gvxVectorI seed(0, 0, 0);
        try {
          g->ffill(seed, keep, 0);
        } catch (const std::bad_alloc&) {
          return 2;
        }
        const unsigned char* d = static_cast<const unsigned char*>(g->getStartPtr(0));
        return std::equal(want.begin(), want.end(), d) ? 0 : 1;
      });
      ASSERT_TRUE(r.exited) << "the fill ended the process";
      EXPECT_EQ(r.status, 0) << "1: a wrong band; 2: out of memory; below 0: the fill ended the process";
      EXPECT_LT(r.rssGrowthKiB, long(bound / 1024));
    }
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
