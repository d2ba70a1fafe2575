// Connected-component labelling: hand-worked tables, the limits of the label
// types, and agreement with a breadth-first reference labelling.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "voxelops/voxelops_support.h"

namespace {

// Labels band 0 and returns (result, what was written to stderr).
std::pair<int, std::string> labelled(gvxVolume* v, int band = 0)
{
  testing::internal::CaptureStderr();
  const int r = v->label(band);
  return {r, testing::internal::GetCapturedStderr()};
}

struct Voxel {
  int x, y, z;
  double label;
};

// Hand-worked bands: the voxels set (to 9 each), the result, the count line
// and every set voxel's final label.
TEST(Label, Tables)
{
  struct Case {
    const char* what;
    int nx, ny, nz;
    std::vector<Voxel> voxels;
    int result;
    const char* line;
  } cases[] = {
      {"no voxel", 3, 3, 3, {}, 0, "1\n"},
      {"one voxel", 3, 3, 3, {{1, 2, 0, 1}}, 1, "2\n"},
      {"corner contact", 3, 3, 3, {{0, 0, 0, 1}, {1, 1, 1, 1}}, 1, "2\n"},
      {"gap", 3, 1, 1, {{0, 0, 0, 1}, {2, 0, 0, 2}}, 2, "3\n"},
      {"first voxel in z, y, x order names 1", 6, 1, 2, {{0, 0, 1, 2}, {5, 0, 0, 1}}, 2, "3\n"},
      // One component reached through labels 1, 2 and 3 made apart.
      {"merged equivalences", 5, 3, 1,
       {{4, 0, 0, 1}, {0, 1, 0, 1}, {2, 1, 0, 1}, {3, 1, 0, 1}, {4, 1, 0, 1}, {0, 2, 0, 1}, {1, 2, 0, 1}},
       1, "4\n"},
      // A U whose arms meet only at the bottom, and a later voxel apart.
      {"U shape", 5, 3, 2,
       {{0, 0, 0, 1}, {4, 0, 0, 1}, {0, 1, 0, 1}, {4, 1, 0, 1}, {1, 2, 0, 1}, {2, 2, 0, 1},
        {3, 2, 0, 1}, {2, 0, 1, 2}},
       2, "4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VolPtr v = makeVol(gvxUInt16Type, c.nx, c.ny, c.nz);
    for (const Voxel& p : c.voxels) put(v.get(), p.x, p.y, p.z, 0, 9);
    const auto r = labelled(v.get());
    EXPECT_EQ(r.first, c.result);
    EXPECT_EQ(r.second, c.line);
    double sum = 0;
    for (const Voxel& p : c.voxels) {
      EXPECT_EQ(at(v.get(), p.x, p.y, p.z), p.label) << p.x << "," << p.y << "," << p.z;
      sum += p.label;
    }
    double total = 0;
    for (int z = 0; z < c.nz; z++)
      for (int y = 0; y < c.ny; y++)
        for (int x = 0; x < c.nx; x++) total += at(v.get(), x, y, z);
    EXPECT_EQ(total, sum) << "background stays 0";
  }
}

// n isolated voxels (every other voxel of every other row of a band of
// `side` x `side`), in visiting order.
VolPtr isolated(gvxDataType code, int side, int n)
{
  VolPtr v = makeVol(code, side, side, 1);
  for (int i = 0; i < n; i++) put(v.get(), 2 * (i % (side / 2)), 2 * (i / (side / 2)), 0, 0, 1);
  return v;
}

// The first provisional label past the type code's maximum stops the pass.
TEST(Label, LimitOfTheTypeCode)
{
  struct Case {
    gvxDataType code;
    int side, limit;
  } cases[] = {
      {gvxUCharType, 32, 255}, {gvxUInt12Type, 128, 4095}, {gvxIntHUType, 128, 3095}, {gvxCharType, 32, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    VolPtr ok = isolated(c.code, c.side, c.limit);
    const auto r = labelled(ok.get());
    EXPECT_EQ(r.first, c.limit);
    EXPECT_EQ(r.second, std::to_string(c.limit + 1) + "\n");
    EXPECT_EQ(at(ok.get(), 0, 0, 0), 1);
    EXPECT_EQ(at(ok.get(), 2, 0, 0), 2);
    const int last = c.limit - 1;
    EXPECT_EQ(at(ok.get(), 2 * (last % (c.side / 2)), 2 * (last / (c.side / 2)), 0), c.limit);

    VolPtr over = isolated(c.code, c.side, c.limit + 1);
    const auto o = labelled(over.get());
    EXPECT_EQ(o.first, -1);
    EXPECT_EQ(o.second, std::to_string(c.limit + 2) + "\n");
  }
}

// A comb of `teeth` teeth (every other voxel of row 0) on a full bar (row
// 1), then `dots` isolated voxels (every other voxel of row 3): one
// component plus the dots, but a provisional label per tooth and per dot.
VolPtr combThenDots(gvxDataType code, int teeth, int dots)
{
  VolPtr v = makeVol(code, 2 * teeth, 4, 1);
  for (int x = 0; x < 2 * teeth; x++) {
    if (x % 2 == 0) put(v.get(), x, 0, 0, 0, 1);
    put(v.get(), x, 1, 0, 0, 1);
  }
  for (int i = 0; i < dots; i++) put(v.get(), 2 * i, 3, 0, 0, 1);
  return v;
}

// Provisional labels beyond what the band's type holds do not matter while
// the components fit: the comb gets 1 and the dots 2, 3, ... in visiting
// order. One component more than the type holds gives -1.
TEST(Label, ManyProvisionalLabelsFewComponents)
{
  struct Case {
    gvxDataType code;
    int teeth, limit;
  } cases[] = {{gvxUCharType, 300, 255}, {gvxCharType, 200, 127}, {gvxUInt12Type, 5000, 4095}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    const int dots = c.limit - 1;
    VolPtr v = combThenDots(c.code, c.teeth, dots);
    const auto r = labelled(v.get());
    EXPECT_EQ(r.first, c.limit);
    EXPECT_EQ(r.second, std::to_string(c.teeth + dots + 1) + "\n");
    int wrong = 0;
    for (int x = 0; x < 2 * c.teeth; x++) {
      wrong += at(v.get(), x, 0, 0) != (x % 2 == 0 ? 1 : 0);
      wrong += at(v.get(), x, 1, 0) != 1;
      wrong += at(v.get(), x, 2, 0) != 0;
      wrong += at(v.get(), x, 3, 0) != (x % 2 == 0 && x / 2 < dots ? 2 + x / 2 : 0);
    }
    EXPECT_EQ(wrong, 0);

    VolPtr over = combThenDots(c.code, c.teeth, dots + 1);
    const auto o = labelled(over.get());
    EXPECT_EQ(o.first, -1);
    EXPECT_EQ(o.second, std::to_string(c.teeth + dots + 2) + "\n");
  }
}

// Labels of a reference: breadth-first search over 26-neighbours from each
// unlabelled foreground voxel in z, y, x order.
std::vector<int> reference(const std::vector<int>& in, int nx, int ny, int nz, int* count)
{
  std::vector<int> out(in.size(), 0);
  int next = 0;
  auto idx = [&](int x, int y, int z) { return size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * z); };
  for (int z = 0; z < nz; z++)
    for (int y = 0; y < ny; y++)
      for (int x = 0; x < nx; x++) {
        if (!in[idx(x, y, z)] || out[idx(x, y, z)]) continue;
        out[idx(x, y, z)] = ++next;
        std::deque<std::array<int, 3>> q{{x, y, z}};
        while (!q.empty()) {
          const auto p = q.front();
          q.pop_front();
          for (int dz = -1; dz <= 1; dz++)
            for (int dy = -1; dy <= 1; dy++)
              for (int dx = -1; dx <= 1; dx++) {
                const int a = p[0] + dx, b = p[1] + dy, c = p[2] + dz;
                if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) continue;
                const size_t i = idx(a, b, c);
                if (in[i] && !out[i]) {
                  out[i] = next;
                  q.push_back({a, b, c});
                }
              }
        }
      }
  *count = next;
  return out;
}

// Random voxels of `density` in a band of `code`, labelled by the band and
// by the reference.
void expectReferenceLabels(gvxDataType code, const int sz[3], double density, std::mt19937& rng)
{
  SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << "x" << sz[2] << " at " << density);
  const int nx = sz[0], ny = sz[1], nz = sz[2];
  std::vector<int> in(size_t(nx) * ny * nz);
  std::bernoulli_distribution on(density);
  std::uniform_int_distribution<int> value(-5, 5);
  for (int& i : in) {
    i = 0;
    if (on(rng))
      while (i == 0) i = value(rng);
  }
  VolPtr v = makeVol(code, nx, ny, nz);
  for (size_t i = 0; i < in.size(); i++)
    put(v.get(), int(i % nx), int(i / nx % ny), int(i / nx / ny), 0, in[i]);
  int count = 0;
  const std::vector<int> want = reference(in, nx, ny, nz, &count);
  EXPECT_EQ(labelled(v.get()).first, count);
  std::vector<int> got(in.size());
  for (size_t i = 0; i < in.size(); i++) got[i] = int(at(v.get(), int(i % nx), int(i / nx % ny), int(i / nx / ny)));
  ASSERT_EQ(got, want);
}

TEST(Label, AgreesWithBreadthFirstReference)
{
  std::mt19937 rng(7);
  const int sizes[][3] = {{7, 5, 3}, {16, 16, 16}, {33, 9, 5}, {1, 40, 3}, {40, 1, 1}};
  for (const auto& sz : sizes)
    for (double density : {0.1, 0.3, 0.5, 0.8}) expectReferenceLabels(gvxInt32Type, sz, density, rng);
}

// Random voxels at 30 % in a signed 8-bit band: hundreds of provisional
// labels that merge into a few components, which the band holds.
TEST(Label, AgreesWithTheReferenceInAnEightBitBand)
{
  std::mt19937 rng(11);
  const int sz[3] = {40, 40, 40};
  expectReferenceLabels(gvxCharType, sz, 0.3, rng);
}

// Band -1 labels each band with a line of its own and answers the last band;
// a grid without bands answers 0 and prints nothing.
TEST(LabelGrid, EveryBand)
{
  VolPtr v = makeVol(gvxFloatType, 4, 1, 1, 3);
  put(v.get(), 0, 0, 0, 0, 1);
  put(v.get(), 0, 0, 0, 2, 1);
  put(v.get(), 2, 0, 0, 2, 1);
  const auto r = labelled(v.get(), -1);
  EXPECT_EQ(r.first, 2);
  EXPECT_EQ(r.second, "2\n1\n3\n");
  EXPECT_EQ(rowOf(v.get(), 2), (std::vector<double>{1, 0, 2, 0}));

  VolPtr none = makeVol(gvxFloatType, 4, 1, 1, 1);
  none->delBand(0);
  ASSERT_EQ(none->getNBands(), 0);
  const auto n = labelled(none.get(), -1);
  EXPECT_EQ(n.first, 0);
  EXPECT_EQ(n.second, "");
  const std::string line = assertionFailure("gvxGrid<T, RASTER>::label", "band == -1 || validBand(band)");
  EXPECT_DEATH(v->label(3), line);
  EXPECT_DEATH(v->label(-2), line);
}

// Every type: a negative value or NaN is foreground, labels are exact values.
template<class T>
class LabelTyped : public ::testing::Test {};
TYPED_TEST_SUITE(LabelTyped, ElementTypes, ElementTypeNames);

TYPED_TEST(LabelTyped, ForegroundAndLabels)
{
  typedef TypeParam T;
  VolPtr v = makeGrid<T>(7, 1, 1, 1);
  T* d = static_cast<T*>(v->getStartPtr(0));
  // NaN, or the most negative value, or the largest.
  const T odd = std::numeric_limits<T>::has_quiet_NaN ? std::numeric_limits<T>::quiet_NaN()
                : std::numeric_limits<T>::is_signed ? std::numeric_limits<T>::lowest()
                                                    : std::numeric_limits<T>::max();
  const T in[7] = {std::numeric_limits<T>::max(), odd, T(0), T(1), T(0), T(0), odd};
  std::copy(in, in + 7, d);
  testing::internal::CaptureStderr();
  EXPECT_EQ(v->label(0), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "4\n");
  const T want[7] = {T(1), T(1), T(0), T(2), T(0), T(0), T(3)};
  for (int i = 0; i < 7; i++) EXPECT_EQ(d[i], want[i]) << i;
}

} // namespace
