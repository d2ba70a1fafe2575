// Regional minima, the descent step and the watershed with its refusals and
// the overlap renaming.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "voxelops/voxelops_support.h"

namespace {

typedef gvxGrid<unsigned int, gvxRawRaster<unsigned int>> LabelGrid;

std::vector<double> marksOf(gvxVolume* v, int band = 0)
{
  std::unique_ptr<gvxVolume> m(v->localMinima(band));
  EXPECT_EQ(m->getDType(), gvxUCharType);
  std::vector<double> r;
  for (int z = 0; z < m->getNZ(0); z++)
    for (int y = 0; y < m->getNY(0); y++)
      for (int x = 0; x < m->getNX(0); x++) r.push_back(at(m.get(), x, y, z));
  return r;
}

TEST(LocalMinima, Profiles)
{
  struct Case {
    std::initializer_list<double> values;
    std::vector<double> marks;
  } cases[] = {
      {{4, 4, 4, 4}, {1, 1, 1, 1}},          // one plateau without a lower rim
      {{3, 1, 1, 2, 0}, {0, 1, 1, 0, 1}},
      {{2, 2, 1, 5}, {0, 0, 1, 0}},          // the plateau 2, 2 touches the lower 1
      {{1, 2, 2, 2, 3, 3, 1}, {1, 0, 0, 0, 0, 0, 1}},
      {{5, 3, 3, 3, 3, 4}, {0, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    VolPtr v = rowVol(gvxInt16Type, c.values);
    EXPECT_EQ(marksOf(v.get()), c.marks);
  }
}

// A plateau whose lower rim is far from the voxels that are marked first:
// one pit at (280, 1) of a 300 x 3 x 1 band gives exactly one mark.
TEST(LocalMinima, WidePlateauWithOnePit)
{
  VolPtr v = makeVol(gvxUCharType, 300, 3, 1);
  fillExact(v.get(), 0, [](int, int, int) { return 7; });
  put(v.get(), 280, 1, 0, 0, 3);
  const std::vector<double> m = marksOf(v.get());
  double total = 0;
  for (double d : m) total += d;
  EXPECT_EQ(total, 1);
  EXPECT_EQ(m[280 + 300], 1);
}

// Reference: the plateaus found by breadth-first search over equal values,
// marked when no voxel of the plateau has a strictly lower neighbour.
std::vector<double> referenceMinima(const std::vector<int>& d, int nx, int ny, int nz)
{
  std::vector<int> seen(d.size(), 0);
  std::vector<double> marks(d.size(), 0);
  auto each = [&](int x, int y, int z, auto f) {
    for (int c = std::max(z - 1, 0); c <= std::min(z + 1, nz - 1); c++)
      for (int b = std::max(y - 1, 0); b <= std::min(y + 1, ny - 1); b++)
        for (int a = std::max(x - 1, 0); a <= std::min(x + 1, nx - 1); a++)
          f(a, b, c, size_t(a) + size_t(nx) * (b + size_t(ny) * c));
  };
  for (size_t s = 0; s < d.size(); s++) {
    if (seen[s]) continue;
    std::vector<size_t> plateau{s};
    seen[s] = 1;
    bool lower = false;
    for (size_t k = 0; k < plateau.size(); k++) {
      const size_t i = plateau[k];
      each(int(i % nx), int(i / nx % ny), int(i / nx / ny), [&](int, int, int, size_t j) {
        if (d[j] < d[i]) lower = true;
        if (d[j] == d[i] && !seen[j]) {
          seen[j] = 1;
          plateau.push_back(j);
        }
      });
    }
    for (size_t i : plateau) marks[i] = lower ? 0 : 1;
  }
  return marks;
}

TEST(LocalMinima, AgreesWithPlateauReference)
{
  std::mt19937 rng(3);
  const int sizes[][3] = {{6, 5, 4}, {12, 3, 7}, {20, 20, 1}};
  for (const auto& sz : sizes)
    for (int levels : {2, 3, 6}) {
      SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << "x" << sz[2] << " levels " << levels);
      std::vector<int> d(size_t(sz[0]) * sz[1] * sz[2]);
      std::uniform_int_distribution<int> value(0, levels - 1);
      for (int& i : d) i = value(rng);
      VolPtr v = makeVol(gvxFloatType, sz[0], sz[1], sz[2]);
      for (size_t i = 0; i < d.size(); i++)
        put(v.get(), int(i % sz[0]), int(i / sz[0] % sz[1]), int(i / sz[0] / sz[1]), 0, d[i]);
      EXPECT_EQ(marksOf(v.get()), referenceMinima(d, sz[0], sz[1], sz[2]));
    }
}

// Band -1 marks each band into the same band of the result; a single band
// gives a one-band result.
TEST(LocalMinima, GridBands)
{
  VolPtr v = makeVol(gvxDoubleType, 3, 1, 1, 2);
  put(v.get(), 0, 0, 0, 0, 1);
  put(v.get(), 1, 0, 0, 1, -1);
  std::unique_ptr<gvxVolume> all(v->localMinima(-1)), one(v->localMinima(1));
  ASSERT_EQ(all->getNBands(), 2);
  ASSERT_EQ(one->getNBands(), 1);
  EXPECT_EQ(rowOf(all.get(), 0), (std::vector<double>{0, 1, 1}));
  EXPECT_EQ(rowOf(all.get(), 1), (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(rowOf(one.get(), 0), (std::vector<double>{0, 1, 0}));
  EXPECT_DEATH(v->localMinima(2),
               assertionFailure("gvxGrid<T, RASTER>::localMinima", "band == -1 || validBand(band)"));
}

TEST(Descent, StepToFirstLowest)
{
  VolPtr v = rowVol(gvxFloatType, {5, 1, 3, 1, 0});
  auto* g = static_cast<gvxGrid<float, gvxRawRaster<float>>*>(v.get());
  gvxVector3D<int> p(2, 0, 0);
  EXPECT_TRUE(g->getBand(0)->getNextLower(&p));
  EXPECT_EQ(p.x, 1);
  gvxVector3D<int> q(4, 0, 0);
  EXPECT_FALSE(g->getBand(0)->getNextLower(&q));
  EXPECT_EQ(q.x, 4);
  put(v.get(), 2, 0, 0, 0, std::nan(""));
  gvxVector3D<int> n(2, 0, 0);
  EXPECT_FALSE(g->getBand(0)->getNextLower(&n));
}

std::unique_ptr<LabelGrid> labelsLike(gvxVolume* v, int nb)
{
  return std::unique_ptr<LabelGrid>(new LabelGrid(v->getNX(0), v->getNY(0), v->getNZ(0), gvxUInt32Type, nb));
}

TEST(Watershed, Profiles)
{
  struct Case {
    std::initializer_list<double> density;
    std::vector<double> seeds, want;
  } cases[] = {
      {{5, 3, 1, 4, 2, 0, 6}, {0, 0, 1, 0, 0, 2, 0}, {1, 1, 1, 1, 2, 2, 2}},
      {{5, 3, 1, 4, 2, 0, 6}, {0, 0, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0}},
      {{1, 2, 3, 4}, {0, 0, 0, 7}, {0, 0, 0, 7}},                 // the seed on a peak catches nothing
      {{4, 3, 2, 1}, {0, 6, 0, 0}, {6, 6, 0, 0}},                 // the path stops at the first seed
      {{2, 2, 2}, {0, 3, 0}, {0, 3, 0}},                          // flat: no descent
  };
  for (const Case& c : cases) {
    VolPtr d = rowVol(gvxInt32Type, c.density);
    auto lab = labelsLike(d.get(), 1);
    for (size_t x = 0; x < c.seeds.size(); x++) put(lab.get(), int(x), 0, 0, 0, c.seeds[x]);
    d->watershed(lab.get(), false, 0);
    EXPECT_EQ(rowOf(lab.get()), c.want);
  }
}

// Reference: every unlabelled voxel walks its own path step by step and the
// labels are written as each path ends.
void referenceWatershed(gvxGrid<float, gvxRawRaster<float>>* d, std::vector<unsigned>& lab)
{
  const int nx = d->getNX(0), ny = d->getNY(0), nz = d->getNZ(0);
  for (int z = 0; z < nz; z++)
    for (int y = 0; y < ny; y++)
      for (int x = 0; x < nx; x++) {
        const size_t start = size_t(x) + size_t(nx) * (y + size_t(ny) * z);
        if (lab[start]) continue;
        std::vector<size_t> path{start};
        gvxVector3D<int> p(x, y, z);
        while (d->getBand(0)->getNextLower(&p)) {
          const size_t i = size_t(p.x) + size_t(nx) * (p.y + size_t(ny) * p.z);
          if (lab[i]) {
            for (size_t q : path) lab[q] = lab[i];
            break;
          }
          path.push_back(i);
        }
      }
}

TEST(Watershed, AgreesWithStepByStepReference)
{
  std::mt19937 rng(11);
  const int sizes[][3] = {{9, 7, 5}, {30, 4, 3}, {1, 1, 25}};
  for (const auto& sz : sizes)
    for (int seeds : {1, 4, 20}) {
      SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << "x" << sz[2] << " seeds " << seeds);
      VolPtr v = makeVol(gvxFloatType, sz[0], sz[1], sz[2]);
      std::uniform_int_distribution<int> level(0, 9);
      fillExact(v.get(), 0, [&](int, int, int) { return level(rng); });
      auto lab = labelsLike(v.get(), 1);
      const size_t n = size_t(sz[0]) * sz[1] * sz[2];
      std::vector<unsigned> want(n, 0);
      std::uniform_int_distribution<size_t> where(0, n - 1);
      for (int s = 0; s < seeds; s++) want[where(rng)] = unsigned(s + 1);
      std::copy(want.begin(), want.end(), static_cast<unsigned*>(lab->getStartPtr(0)));
      referenceWatershed(static_cast<gvxGrid<float, gvxRawRaster<float>>*>(v.get()), want);
      v->watershed(lab.get(), false, -1);
      const unsigned* got = static_cast<const unsigned*>(lab->getStartPtr(0));
      EXPECT_EQ(std::vector<unsigned>(got, got + n), want);
    }
}

TEST(Watershed, Overlap)
{
  struct Case {
    std::vector<double> lo, hi, want;
  } cases[] = {
      {{1, 1, 2, 2}, {5, 7, 7, 7}, {5, 5, 7, 7}},          // tie: the smaller label
      {{1, 1, 1, 2, 2}, {4, 4, 9, 9, 4}, {4, 4, 4, 4, 4}}, // both regions choose 4
      {{0, 0, 3, 3}, {6, 8, 8, 8}, {6, 6, 8, 8}},          // label 0 renamed too
      // Ties ordered as signed 32-bit: 3000000000 comes before 5.
      {{1, 1, 4000000000.0, 4000000000.0}, {5, 3000000000.0, 2, 2}, {3000000000.0, 3000000000.0, 2, 2}},
  };
  for (const Case& c : cases) {
    const int n = int(c.lo.size());
    VolPtr d = makeVol(gvxUCharType, n, 1, 1);
    auto lab = labelsLike(d.get(), 2);
    for (int x = 0; x < n; x++) {
      put(lab.get(), x, 0, 0, 0, c.lo[x]);
      put(lab.get(), x, 0, 0, 1, c.hi[x]);
    }
    d->watershed(lab.get(), true, 0);
    EXPECT_EQ(rowOf(lab.get(), 0), c.lo);
    EXPECT_EQ(rowOf(lab.get(), 1), c.want);
  }
}

// The overlap chains through the bands, each pair on the rewritten band, and
// sees labels written after the band's extrema were cached.
TEST(Watershed, OverlapChainsAndStaleCache)
{
  VolPtr d = makeVol(gvxUCharType, 4, 1, 1);
  auto lab = labelsLike(d.get(), 3);
  EXPECT_EQ(lab->getAbsMax(0), 0.0f); // cached before the labels are set
  const double b0[] = {1, 1, 9, 9}, b1[] = {2, 3, 3, 3}, b2[] = {8, 8, 8, 5};
  for (int x = 0; x < 4; x++) {
    put(lab.get(), x, 0, 0, 0, b0[x]);
    put(lab.get(), x, 0, 0, 1, b1[x]);
    put(lab.get(), x, 0, 0, 2, b2[x]);
  }
  d->watershed(lab.get(), true, 0);
  EXPECT_EQ(rowOf(lab.get(), 1), (std::vector<double>{2, 2, 3, 3}));
  EXPECT_EQ(rowOf(lab.get(), 2), (std::vector<double>{8, 8, 5, 5}));
}

TEST(WatershedDeath, Refusals)
{
  VolPtr d = makeVol(gvxFloatType, 3, 2, 1, 2);
  const char* dims = "^gvxGrid<T, RASTER>::watershed - volumes must have equal dimensions\n$";
  const char* type =
      "^gvxGrid<T, RASTER>::watershed - only gvxUInt32 voxel type allowed for the labeled minima\n$";
  std::unique_ptr<LabelGrid> narrow(new LabelGrid(3, 2, 2, gvxUInt32Type, 2));
  VolPtr bytes = makeVol(gvxUCharType, 3, 2, 1, 2), wrongBytes = makeVol(gvxUCharType, 2, 2, 1);
  auto two = labelsLike(d.get(), 2), one = labelsLike(d.get(), 1);
  EXPECT_EXIT(d->watershed(narrow.get(), false, 0), ::testing::ExitedWithCode(1), dims);
  EXPECT_EXIT(d->watershed(wrongBytes.get(), false, 0), ::testing::ExitedWithCode(1), dims);
  EXPECT_EXIT(d->watershed(bytes.get(), false, 0), ::testing::ExitedWithCode(1), type);
  EXPECT_EXIT(d->watershed(nullptr, false, 0), ::testing::ExitedWithCode(1), type);
  EXPECT_EXIT(d->watershed(two.get(), false, 2), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::watershed - band 2does not exist in the label volume\n$");
  EXPECT_EXIT(d->watershed(one.get(), true, -1), ::testing::ExitedWithCode(1),
              "^gvxGrid<T, RASTER>::watershed - band 1does not exist in the label volume\n$");
  const std::string badBand =
      assertionFailure("gvxGrid<T, RASTER>::watershed", "band == -1 || validBand(band)");
  EXPECT_DEATH(makeVol(gvxFloatType, 3, 2, 1, 1)->watershed(two.get(), false, 1), badBand);
  EXPECT_DEATH(d->watershed(two.get(), false, -3), badBand);
}

// Every density type descends by its own order (unsigned types see their
// largest values above 0); a NaN voxel starts no descent.
template<class T>
class WatershedTyped : public ::testing::Test {};
TYPED_TEST_SUITE(WatershedTyped, ElementTypes, ElementTypeNames);

TYPED_TEST(WatershedTyped, DescentOrder)
{
  typedef TypeParam T;
  typedef std::numeric_limits<T> L;
  VolPtr v = makeGrid<T>(5, 1, 1, 1);
  T* d = static_cast<T*>(v->getStartPtr(0));
  const T in[5] = {L::max(), T(1), L::lowest(), T(2), L::has_quiet_NaN ? L::quiet_NaN() : L::max()};
  std::copy(in, in + 5, d);
  auto lab = labelsLike(v.get(), 1);
  unsigned* l = static_cast<unsigned*>(lab->getStartPtr(0));
  l[2] = 4;
  v->watershed(lab.get(), false, 0);
  // Signed: 1 -> lowest (the seed), 2 -> lowest; unsigned: lowest is 0, also
  // the seed. The last voxel is NaN (no descent) or the largest (descends to 2).
  const unsigned want[5] = {4, 4, 4, 4, L::has_quiet_NaN ? 0u : 4u};
  EXPECT_EQ(std::vector<unsigned>(l, l + 5), std::vector<unsigned>(want, want + 5));
  std::unique_ptr<gvxVolume> m(v->localMinima(0));
  EXPECT_EQ(rowOf(m.get()), (std::vector<double>{0, 0, 1, 0, L::has_quiet_NaN ? 1.0 : 0.0}));
}

// A band without voxels: every operation of the family returns quietly
// (labelling prints its count line).
TEST(SegmentEmpty, EveryOperation)
{
  for (int axis = 0; axis < 3; axis++) {
    const int nx = axis == 0 ? 0 : 3, ny = axis == 1 ? 0 : 3, nz = axis == 2 ? 0 : 3;
    VolPtr v = makeVol(gvxFloatType, nx, ny, nz);
    v->distTransform(GVX_CHS, 0);
    gvxVectorI seed(0, 0, 0);
    v->ffill(seed, true, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(v->label(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "1\n");
    std::unique_ptr<gvxVolume> m(v->localMinima(0));
    EXPECT_EQ(m->getNX(0), nx);
    std::unique_ptr<LabelGrid> lab(new LabelGrid(nx, ny, nz, gvxUInt32Type, 2));
    v->watershed(lab.get(), true, 0);
  }
}

} // namespace
