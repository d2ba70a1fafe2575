// Rank filters (minimum, maximum, median over 6, 18 and 26 neighbours) and the
// edge marker: hand-worked bands, the element types' orders, short axes, and a
// voxel-by-voxel comparison with a direct reference on random bands.

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

#include "voxelops/voxelops_support.h"

namespace {

typedef std::tuple<int, int, int> Pos;

enum Sel { kMin, kMax, kMedian, kEdge };

// Each filter of the band as a case: its selector and neighbourhood size.
struct Filter {
  const char* name;
  Sel sel;
  int n; // 6, 18 or 26
};
const Filter kFilters[] = {
    {"min6", kMin, 6},       {"min18", kMin, 18},       {"min26", kMin, 26},
    {"max6", kMax, 6},       {"max18", kMax, 18},       {"max26", kMax, 26},
    {"median6", kMedian, 6}, {"median18", kMedian, 18}, {"median26", kMedian, 26},
    {"edge6", kEdge, 6},     {"edge18", kEdge, 18},     {"edge26", kEdge, 26},
};

template<class T>
void runOn(BandOf<T>* b, const Filter& f)
{
  switch (f.sel) {
  case kMin: f.n == 6 ? b->min6Filter() : f.n == 18 ? b->min18Filter() : b->min26Filter(); break;
  case kMax: f.n == 6 ? b->max6Filter() : f.n == 18 ? b->max18Filter() : b->max26Filter(); break;
  case kMedian:
    f.n == 6 ? b->median6Filter() : f.n == 18 ? b->median18Filter() : b->median26Filter();
    break;
  case kEdge: b->edgeFilter(f.n == 6 ? GVX_N6 : f.n == 18 ? GVX_N18 : GVX_N26, 0); break;
  }
}

void runOn(gvxVolume* v, const Filter& f)
{
  withElement(v->getDType(), [&](auto t) {
    runOn(static_cast<GridOf<decltype(t)>*>(v)->getBand(0), f);
  });
}

// The offsets in the order the values are listed: the 6-neighbourhood as
// (-x, +x, -y, +y, -z, +z, self), the others in raster order.
std::vector<Pos> offsets(int n)
{
  if (n == 6)
    return {Pos{-1, 0, 0}, Pos{1, 0, 0}, Pos{0, -1, 0}, Pos{0, 1, 0},
            Pos{0, 0, -1}, Pos{0, 0, 1}, Pos{0, 0, 0}};
  std::vector<Pos> r;
  for (int dz = -1; dz <= 1; dz++)
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++)
        if (n == 26 || (dx != 0) + (dy != 0) + (dz != 0) <= 2) r.push_back(Pos{dx, dy, dz});
  return r;
}

// Reflect once, then clamp into the axis.
int mirror(int c, int n)
{
  if (c < 0) c = -c;
  if (c >= n) c = 2 * n - c - 2;
  return std::min(std::max(c, 0), n - 1);
}

// NaN after every number, -0 before +0.
template<class T>
bool medianLess(T a, T b)
{
  if (std::isnan(double(a))) return false;
  if (std::isnan(double(b))) return true;
  return a < b || (a == b && std::signbit(double(a)) && !std::signbit(double(b)));
}

// The filter computed voxel by voxel from a copy of the band, by the
// selectors' definitions.
template<class T>
std::vector<T> reference(const std::vector<T>& in, int nx, int ny, int nz, const Filter& f)
{
  const std::vector<Pos> off = offsets(f.n);
  std::vector<T> out(in.size());
  for (int z = 0; z < nz; z++)
    for (int y = 0; y < ny; y++)
      for (int x = 0; x < nx; x++) {
        std::vector<T> v;
        for (const Pos& o : off) {
          const int xx = mirror(x + std::get<0>(o), nx), yy = mirror(y + std::get<1>(o), ny),
                    zz = mirror(z + std::get<2>(o), nz);
          v.push_back(in[size_t(xx) + size_t(nx) * (size_t(yy) + size_t(ny) * size_t(zz))]);
        }
        T r = v[0];
        switch (f.sel) {
        case kMin:
          for (T t : v)
            if (t < r) r = t;
          break;
        case kMax:
          for (T t : v)
            if (t > r) r = t;
          break;
        case kMedian:
          std::sort(v.begin(), v.end(), medianLess<T>);
          r = v[v.size() / 2];
          break;
        case kEdge: {
          bool d = false;
          for (size_t i = 1; i + 1 < v.size(); i++) d = d || v[i] != v[0];
          r = d ? T(1) : T(0);
          break;
        }
        }
        out[size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(z))] = r;
      }
  return out;
}

template<class T>
std::vector<T> randomValues(size_t n, std::mt19937& rng, bool fewValues)
{
  std::vector<T> r(n);
  typedef std::numeric_limits<T> L;
  for (T& t : r) {
    if (fewValues) {
      t = T(rng() % 4); // many ties and constant runs
    } else if constexpr (std::is_floating_point_v<T>) {
      const T special[] = {L::quiet_NaN(), T(-0.0), T(0.0), L::infinity(), -L::infinity()};
      t = rng() % 8 == 0 ? special[rng() % 5] : T(std::uniform_real_distribution<double>(-1e3, 1e3)(rng));
    } else {
      t = T(std::uniform_int_distribution<long long>(L::lowest(), L::max())(rng));
    }
  }
  return r;
}

template<class T>
class RankTyped : public ::testing::Test {};
TYPED_TEST_SUITE(RankTyped, ElementTypes, ElementTypeNames);

// Every filter, bit for bit, on bands whose sizes cover axes of 1 and 2
// voxels, rows of fewer and of more voxels than one block of lanes, and
// random values with many ties or over the whole range (NaN, signed zeros
// and infinities in the floating types).
TYPED_TEST(RankTyped, MatchesTheDirectDefinitionOnRandomBands)
{
  typedef TypeParam T;
  const int sizes[][3] = {{1, 1, 1}, {2, 2, 2}, {1, 4, 3}, {5, 5, 1}, {3, 1, 4},
                          {7, 6, 5}, {70, 3, 4}, {2, 9, 2}, {131, 2, 3}};
  std::mt19937 rng(13);
  for (const Filter& f : kFilters)
    for (const auto& s : sizes)
      for (bool few : {true, false}) {
        VolPtr v = makeGrid<T>(s[0], s[1], s[2], 1);
        BandOf<T>* b = static_cast<GridOf<T>*>(v.get())->getBand(0);
        const size_t n = size_t(s[0]) * s[1] * s[2];
        const std::vector<T> in = randomValues<T>(n, rng, few);
        T* data = static_cast<T*>(v->getStartPtr(0));
        std::copy(in.begin(), in.end(), data);
        runOn(b, f);
        const std::vector<T> want = reference(in, s[0], s[1], s[2], f);
        size_t wrong = 0;
        for (size_t i = 0; i < n; i++) wrong += std::memcmp(&want[i], &data[i], sizeof(T)) != 0;
        EXPECT_EQ(wrong, 0u) << f.name << " " << s[0] << "x" << s[1] << "x" << s[2]
                             << (few ? " few values" : " full range");
      }
}

// The set of voxels holding `val` in band 0.
std::set<Pos> where(gvxVolume* v, double val)
{
  std::set<Pos> r;
  for (int z = 0; z < v->getNZ(0); z++)
    for (int y = 0; y < v->getNY(0); y++)
      for (int x = 0; x < v->getNX(0); x++)
        if (at(v, x, y, z) == val) r.insert(Pos{x, y, z});
  return r;
}

std::set<Pos> around(Pos c, int n, Pos without = Pos{9, 9, 9})
{
  std::set<Pos> r;
  for (const Pos& o : offsets(n)) {
    const Pos p{std::get<0>(c) + std::get<0>(o), std::get<1>(c) + std::get<1>(o),
                std::get<2>(c) + std::get<2>(o)};
    if (o != without) r.insert(p);
  }
  return r;
}

// One voxel of 9 among 0s: the maximum spreads to exactly the neighbourhood
// (no further, although results are written as the filter goes); minimum and
// median remove it. The reverse, a 0 among 9s, is filled by every median.
TYPED_TEST(RankTyped, IsolatedVoxel)
{
  const gvxDataType code = ElemCode<TypeParam>::value;
  const Pos c{3, 3, 3};
  for (const Filter& f : kFilters) {
    if (f.sel == kEdge) continue;
    VolPtr v = makeVol(code, 7, 7, 7);
    put(v.get(), 3, 3, 3, 0, 9);
    runOn(v.get(), f);
    if (f.sel == kMax)
      EXPECT_EQ(where(v.get(), 9), around(c, f.n)) << f.name;
    else
      EXPECT_TRUE(where(v.get(), 9).empty()) << f.name;
    if (f.sel != kMedian) continue;
    VolPtr w = makeVol(code, 7, 7, 7);
    fillExact(w.get(), 0, [](int, int, int) { return 9; });
    put(w.get(), 3, 3, 3, 0, 0);
    runOn(w.get(), f);
    EXPECT_TRUE(where(w.get(), 0).empty()) << f.name;
  }
}

// The edge marker compares every listed value but the last with the first:
// around one voxel of 1, the voxel itself takes no part in the 6-neighbour
// comparison, and the neighbour for which it is the last listed value stays 0.
TYPED_TEST(RankTyped, EdgeMarkerAroundOneVoxel)
{
  const Pos c{3, 3, 3};
  struct Case {
    NeighborhoodType nt;
    std::set<Pos> ones;
  } cases[] = {
      {GVX_N6, around(c, 6, Pos{0, 0, 0})},
      {GVX_N18, around(c, 18, Pos{0, -1, -1})},
      {GVX_N26, around(c, 26, Pos{-1, -1, -1})},
  };
  for (const Case& k : cases)
    for (int edgeVal : {0, 99}) {
      VolPtr v = makeVol(ElemCode<TypeParam>::value, 7, 7, 7);
      put(v.get(), 3, 3, 3, 0, 1);
      v->edgeFilter(k.nt, edgeVal, 0);
      EXPECT_EQ(where(v.get(), 1), k.ones) << k.nt;
      EXPECT_EQ(where(v.get(), 1).size() + where(v.get(), 0).size(), 343u);
    }
}

// A constant band: the rank filters keep it, the marker clears it; an unknown
// neighbourhood leaves the band alone.
TYPED_TEST(RankTyped, ConstantBandAndUnknownNeighbourhood)
{
  for (const Filter& f : kFilters) {
    VolPtr v = makeVol(ElemCode<TypeParam>::value, 4, 3, 5);
    fillExact(v.get(), 0, [](int, int, int) { return 7; });
    runOn(v.get(), f);
    EXPECT_EQ(where(v.get(), f.sel == kEdge ? 0 : 7).size(), 60u) << f.name;
  }
  for (int nt : {0, 4, -1}) {
    VolPtr v = makeVol(ElemCode<TypeParam>::value, 4, 3, 5);
    fillExact(v.get(), 0, [](int x, int y, int z) { return (x + 2 * y + 3 * z) % 5; });
    v->edgeFilter(NeighborhoodType(nt), 1, 0);
    int wrong = 0;
    for (int z = 0; z < 5; z++)
      for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) wrong += at(v.get(), x, y, z) != (x + 2 * y + 3 * z) % 5;
    EXPECT_EQ(wrong, 0) << nt;
  }
}

// Borders: on a 2-voxel axis both neighbours are the other column; the outer
// planes of the last slice are the slice before it as it was before the call.
TEST(RankBorders, TwoVoxelAxisAndLastSlices)
{
  const struct {
    Filter f;
    double at0, at1;
  } columns[] = {{kFilters[3], 5, 5}, {kFilters[0], 0, 0}, {kFilters[6], 0, 5}};
  for (const auto& c : columns) {
    VolPtr v = makeVol(gvxInt16Type, 2, 4, 4);
    fillExact(v.get(), 0, [](int x, int, int) { return x == 1 ? 5 : 0; });
    runOn(v.get(), c.f);
    int wrong = 0;
    for (int z = 0; z < 4; z++)
      for (int y = 0; y < 4; y++)
        wrong += at(v.get(), 0, y, z) != c.at0 || at(v.get(), 1, y, z) != c.at1;
    EXPECT_EQ(wrong, 0) << c.f.name;
  }
  // Last two slices 5 of 5: min6 clears slice 3, slice 4 keeps its 5s.
  VolPtr v = makeVol(gvxUCharType, 3, 3, 5);
  fillExact(v.get(), 0, [](int, int, int z) { return z >= 3 ? 5 : 0; });
  v->min6Filter(0);
  for (int z = 0; z < 5; z++) EXPECT_EQ(at(v.get(), 1, 1, z), z == 4 ? 5 : 0) << z;
  // First two slices 5: slice 0 keeps them.
  VolPtr w = makeVol(gvxUCharType, 3, 3, 5);
  fillExact(w.get(), 0, [](int, int, int z) { return z <= 1 ? 5 : 0; });
  w->min6Filter(0);
  for (int z = 0; z < 5; z++) EXPECT_EQ(at(w.get(), 1, 1, z), z == 0 ? 5 : 0) << z;
}

// An axis of one voxel repeats that voxel instead of reading outside the
// band: a 5x5x1 band spreads only in its plane.
TEST(RankBorders, SingleSliceSpreadsInPlane)
{
  VolPtr v = makeVol(gvxFloatType, 5, 5, 1);
  put(v.get(), 2, 2, 0, 0, 9);
  v->max6Filter(0);
  EXPECT_EQ(where(v.get(), 9),
            (std::set<Pos>{Pos{2, 2, 0}, Pos{1, 2, 0}, Pos{3, 2, 0}, Pos{2, 1, 0}, Pos{2, 3, 0}}));
  VolPtr one = makeVol(gvxInt32Type, 1, 1, 1);
  put(one.get(), 0, 0, 0, 0, -7);
  for (const Filter& f : kFilters) {
    runOn(one.get(), f);
    if (f.sel == kEdge) {
      EXPECT_EQ(at(one.get(), 0, 0, 0), 0) << f.name;
      put(one.get(), 0, 0, 0, 0, -7);
    } else {
      EXPECT_EQ(at(one.get(), 0, 0, 0), -7) << f.name;
    }
  }
}

// Values compare in the element type's own order: the centre voxel's seven
// 6-neighbourhood values (-x, +x, -y, +y, -z, +z, self; every other voxel
// holds the last) give a result that another order would not.
TEST(RankOrder, ElementTypesCompareTheirOwnWay)
{
  const struct {
    gvxDataType code;
    void (gvxVolume::*filter)(int);
    double vals[7];
    double want;
  } cases[] = {
      {gvxUCharType, &gvxVolume::max6Filter, {200, 100, 100, 100, 100, 100, 100}, 200},
      // The same byte, 200, reads -56 in a char band.
      {gvxCharType, &gvxVolume::max6Filter, {-56, 100, 100, 100, 100, 100, 100}, 100},
      {gvxUInt16Type, &gvxVolume::median6Filter, {65535, 65535, 65535, 2, 1, 1, 1}, 2},
      {gvxInt16Type, &gvxVolume::median6Filter, {-1, -1, -1, 2, 1, 1, 1}, 1},
      {gvxUInt32Type, &gvxVolume::max26Filter, {5, 4294967295.0, 5, 5, 5, 5, 5}, 4294967295.0},
      {gvxInt32Type, &gvxVolume::min18Filter, {5, 5, 5, 5, -2147483648.0, 5, 5}, -2147483648.0},
  };
  const Pos list[] = {Pos{0, 1, 1}, Pos{2, 1, 1}, Pos{1, 0, 1}, Pos{1, 2, 1},
                      Pos{1, 1, 0}, Pos{1, 1, 2}, Pos{1, 1, 1}};
  for (const auto& c : cases) {
    VolPtr v = makeVol(c.code, 3, 3, 3);
    fillExact(v.get(), 0, [&](int, int, int) { return c.vals[6]; });
    for (int i = 0; i < 7; i++)
      put(v.get(), std::get<0>(list[i]), std::get<1>(list[i]), std::get<2>(list[i]), 0, c.vals[i]);
    (v.get()->*c.filter)(0);
    EXPECT_EQ(at(v.get(), 1, 1, 1), c.want) << c.code;
  }
}

// The median orders NaN after every number, so it is the same however the
// values arrive: with four numbers and three NaNs among seven it is the
// largest number, with four NaNs it is NaN.
TEST(RankOrder, NaNSortsLastInTheMedian)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int nans : {3, 4}) {
    VolPtr v = makeVol(gvxFloatType, 3, 3, 3);
    // Centre (1,1,1) and its six face neighbours: NaN first in list order.
    const Pos list[] = {Pos{0, 1, 1}, Pos{2, 1, 1}, Pos{1, 0, 1}, Pos{1, 2, 1},
                        Pos{1, 1, 0}, Pos{1, 1, 2}, Pos{1, 1, 1}};
    for (int i = 0; i < 7; i++)
      put(v.get(), std::get<0>(list[i]), std::get<1>(list[i]), std::get<2>(list[i]), 0,
          i < nans ? nan : float(10 + i));
    v->median6Filter(0);
    const double m = at(v.get(), 1, 1, 1);
    if (nans == 3)
      EXPECT_EQ(m, 16);
    else
      EXPECT_TRUE(std::isnan(m));
  }
}

// Filters leave the cached extrema as they were.
TEST(RankOrder, CachedExtremaStayStale)
{
  VolPtr v = makeVol(gvxInt16Type, 5, 5, 5);
  put(v.get(), 2, 2, 2, 0, 100);
  EXPECT_EQ(v->getAbsMax(0), 100);
  v->min6Filter(0);
  EXPECT_TRUE(where(v.get(), 100).empty());
  EXPECT_EQ(v->getAbsMax(0), 100);
}

} // namespace
