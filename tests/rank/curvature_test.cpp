// Curvature filter (divergence of the normalised gradient): the paraboloid's
// values in each plane, bands that have no curvature, integer truncation, and
// a direct evaluation of the formula on a random 3-D band.

#include <array>
#include <functional>
#include <random>

#include "voxelops/voxelops_support.h"

namespace {

// The 5x5 paraboloid (a-2)^2 + (b-2)^2 laid in the plane of two axes; the
// third axis has one voxel.
struct Plane {
  const char* name;
  int nx, ny, nz;
  std::function<std::array<int, 2>(int, int, int)> ab;
};
const Plane kPlanes[] = {
    {"xy", 5, 5, 1, [](int x, int y, int) { return std::array<int, 2>{x, y}; }},
    {"xz", 5, 1, 5, [](int x, int, int z) { return std::array<int, 2>{x, z}; }},
    {"yz", 1, 5, 5, [](int, int y, int z) { return std::array<int, 2>{y, z}; }},
};

double paraboloidCurvature(int a, int b)
{
  if (a == 1 && b == 1) return 0.4831531;
  const std::array<int, 2> half[] = {{2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}};
  for (const auto& h : half)
    if (h[0] == a && h[1] == b) return 0.2415766;
  return 0;
}

TEST(Curvature, ParaboloidInEachPlane)
{
  for (gvxDataType code : {gvxFloatType, gvxDoubleType, gvxInt32Type, gvxInt16Type})
    for (const Plane& p : kPlanes) {
      VolPtr v = makeVol(code, p.nx, p.ny, p.nz);
      fillExact(v.get(), 0, [&](int x, int y, int z) {
        const std::array<int, 2> ab = p.ab(x, y, z);
        return (ab[0] - 2) * (ab[0] - 2) + (ab[1] - 2) * (ab[1] - 2);
      });
      v->divgradnorm(0);
      const bool integer = code != gvxFloatType && code != gvxDoubleType;
      for (int z = 0; z < p.nz; z++)
        for (int y = 0; y < p.ny; y++)
          for (int x = 0; x < p.nx; x++) {
            const std::array<int, 2> ab = p.ab(x, y, z);
            // An integer band keeps only components of -1, 0 and +1, whose
            // limited differences all vanish.
            const double want = integer ? 0 : paraboloidCurvature(ab[0], ab[1]);
            // The example values are single-precision results; a double band
            // keeps its components unrounded, which moves the 8th digit.
            EXPECT_NEAR(at(v.get(), x, y, z), want, code == gvxDoubleType ? 1e-6 : 5e-8)
                << p.name << " code " << code << " at " << ab[0] << "," << ab[1];
          }
    }
}

template<class T>
class CurvatureTyped : public ::testing::Test {};
TYPED_TEST_SUITE(CurvatureTyped, ElementTypes, ElementTypeNames);

// Constants, ramps, a planar step and a band of one voxel have no curvature.
TYPED_TEST(CurvatureTyped, FlatBandsGiveZero)
{
  const struct {
    const char* name;
    int nx, ny, nz;
    std::function<int(int, int, int)> f;
  } cases[] = {
      {"constant", 4, 5, 3, [](int, int, int) { return 7; }},
      {"ramp x", 6, 3, 3, [](int x, int, int) { return x; }},
      {"ramp x+y", 5, 5, 3, [](int x, int y, int) { return x + y; }},
      {"ramp z", 3, 3, 6, [](int, int, int z) { return 2 * z; }},
      {"step", 6, 4, 4, [](int x, int, int) { return x >= 3 ? 1 : 0; }},
      {"one voxel", 1, 1, 1, [](int, int, int) { return 9; }},
  };
  for (const auto& c : cases) {
    VolPtr v = makeVol(ElemCode<TypeParam>::value, c.nx, c.ny, c.nz);
    fillExact(v.get(), 0, c.f);
    v->divgradnorm(0);
    int nonzero = 0;
    for (int z = 0; z < c.nz; z++)
      for (int y = 0; y < c.ny; y++)
        for (int x = 0; x < c.nx; x++) nonzero += at(v.get(), x, y, z) != 0;
    EXPECT_EQ(nonzero, 0) << c.name;
  }
}

float minmod(float a, float b)
{
  if (double(a * b) <= 1e-8) return 0;
  return a > 0 ? std::min(a, b) : std::max(a, b);
}

// The formula evaluated directly on a float band: one-sided differences that
// are 0 where they would leave the band, minmod-limited, the components'
// roots and divisions in double.
TEST(Curvature, RandomBandMatchesTheFormula)
{
  const int n[3] = {4, 5, 6};
  std::mt19937 rng(5);
  std::vector<float> u(size_t(n[0]) * n[1] * n[2]);
  for (float& f : u) f = float(std::uniform_real_distribution<double>(-3, 3)(rng));
  auto idx = [&](const int* p) { return size_t(p[0]) + size_t(n[0]) * (size_t(p[1]) + size_t(n[1]) * size_t(p[2])); };
  // Forward (s = +1) or backward (s = -1) difference of field g along axis a.
  auto diff = [&](const std::vector<float>& g, const int* p, int a, int s) -> float {
    int q[3] = {p[0], p[1], p[2]};
    q[a] += s;
    if (q[a] < 0 || q[a] >= n[a]) return 0;
    return s > 0 ? g[idx(q)] - g[idx(p)] : g[idx(p)] - g[idx(q)];
  };
  std::vector<float> comp[3];
  for (auto& c : comp) c.resize(u.size());
  for (int z = 0; z < n[2]; z++)
    for (int y = 0; y < n[1]; y++)
      for (int x = 0; x < n[0]; x++) {
        const int p[3] = {x, y, z};
        float m[3];
        for (int a = 0; a < 3; a++) m[a] = minmod(diff(u, p, a, 1), diff(u, p, a, -1));
        for (int a = 0; a < 3; a++) {
          const float d = diff(u, p, a, 1), o1 = m[(a + 1) % 3], o2 = m[(a + 2) % 3];
          const float den = a == 0 ? d * d + o1 * o1 + o2 * o2
                          : a == 1 ? o2 * o2 + d * d + o1 * o1
                                   : o1 * o1 + o2 * o2 + d * d;
          comp[a][idx(p)] = den <= 1e-8f ? 0.0f : float(double(d) / std::sqrt(double(den)));
        }
      }
  VolPtr v = makeVol(gvxFloatType, n[0], n[1], n[2]);
  std::copy(u.begin(), u.end(), static_cast<float*>(v->getStartPtr(0)));
  v->divgradnorm(0);
  int wrong = 0;
  for (int z = 0; z < n[2]; z++)
    for (int y = 0; y < n[1]; y++)
      for (int x = 0; x < n[0]; x++) {
        const int p[3] = {x, y, z};
        float r = 0;
        for (int a = 0; a < 3; a++) r += minmod(diff(comp[a], p, a, 1), diff(comp[a], p, a, -1));
        wrong += float(at(v.get(), x, y, z)) != r;
      }
  EXPECT_EQ(wrong, 0);
}

} // namespace
