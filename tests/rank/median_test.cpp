// The three median filters against the plain definition, bit for bit, on every
// element type: sort the listed values (NaN after every number, -0 before +0)
// and take the middle one. The values are the ones an order can get wrong:
// NaNs of several bit patterns, signed zeros, infinities, denormals and the
// type's extremes; the shapes have one-voxel and two-voxel axes, and rows that
// end just before, on and after a whole vector of lanes of every width. This
// file is built once for each median kernel the processor may run.

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>

#include "voxelops/voxelops_support.h"

namespace {

// The offsets each median lists (the order does not matter to a median).
std::vector<std::tuple<int, int, int>> medianOffsets(int n)
{
  std::vector<std::tuple<int, int, int>> r;
  for (int dz = -1; dz <= 1; dz++)
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++) {
        const int nonZero = (dx != 0) + (dy != 0) + (dz != 0);
        if (nonZero <= (n == 6 ? 1 : n == 18 ? 2 : 3)) r.emplace_back(dx, dy, dz);
      }
  return r;
}

// Reflect once about the edge voxel, then clamp into the axis.
int reflect(int c, int n)
{
  if (c < 0) c = -c;
  if (c >= n) c = 2 * n - c - 2;
  return std::min(std::max(c, 0), n - 1);
}

template<class T>
bool isNaN(T v)
{
  return v != v;
}

// The stated order: NaN after every number (NaNs tie), -0 before +0.
template<class T>
bool before(T a, T b)
{
  if (isNaN(a)) return false;
  if (isNaN(b)) return true;
  if (a == b) return std::signbit(double(a)) && !std::signbit(double(b));
  return a < b;
}

template<class T>
bool sameBits(T a, T b)
{
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template<class T>
T fromBits(uint64_t bits)
{
  T v;
  std::memcpy(&v, &bits, sizeof(T)); // little-endian: the low bytes
  return v;
}

// The numbers an order can get wrong, for each element type.
template<class T>
std::vector<T> extremeValues()
{
  typedef std::numeric_limits<T> L;
  std::vector<T> v = {L::lowest(), L::max(), T(0), T(1), T(L::lowest() + 1), T(L::max() - 1)};
  if constexpr (std::is_floating_point_v<T>)
    v.insert(v.end(), {T(-0.0), L::infinity(), -L::infinity(), L::denorm_min(), -L::denorm_min(), L::min(),
                       -L::min(), T(-1)});
  return v;
}

// NaNs of one bit pattern, or of several (none for the integer types).
template<class T>
std::vector<T> nanValues(bool oneNaN)
{
  if constexpr (!std::is_floating_point_v<T>) {
    return {};
  } else {
    const bool isFloat = sizeof(T) == 4;
    const uint64_t nans[] = {
        isFloat ? 0xffc00000u : 0xfff8000000000000u, // as x86 arithmetic makes it
        isFloat ? 0x7fc00000u : 0x7ff8000000000000u, // the quiet NaN
        isFloat ? 0x7f800001u : 0x7ff0000000000001u, // the smallest payload, signalling
        isFloat ? 0xffffffffu : 0xffffffffffffffffu, // every bit set
        isFloat ? 0x7fc12345u : 0x7ff8000012345678u, // a payload
    };
    std::vector<T> v;
    for (uint64_t n : nans) v.push_back(fromBits<T>(n));
    if (oneNaN) v.resize(1);
    return v;
  }
}

// Random bands: values from the pool above three times in eight, else drawn
// over the type's range; with fewValues, only a handful of values (the zeros,
// infinities and NaNs of the floating types), so that lists hold many ties.
template<class T>
std::vector<T> mixedValues(size_t n, std::mt19937& rng, bool oneNaN, bool fewValues)
{
  std::vector<T> pool = extremeValues<T>();
  if (fewValues) {
    if constexpr (std::is_floating_point_v<T>)
      pool = {T(-0.0), T(0.0), std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity()};
    else
      pool.resize(4);
  }
  for (T t : nanValues<T>(oneNaN)) pool.push_back(t);
  std::vector<T> r(n);
  for (T& t : r) {
    if (fewValues || rng() % 8 < 3) {
      t = pool[rng() % pool.size()];
    } else if constexpr (std::is_floating_point_v<T>) {
      t = T(std::uniform_real_distribution<double>(-1e3, 1e3)(rng));
    } else {
      t = fromBits<T>((uint64_t(rng()) << 32) | rng());
    }
  }
  return r;
}

template<class T>
class MedianTyped : public ::testing::Test {};
TYPED_TEST_SUITE(MedianTyped, ElementTypes, ElementTypeNames);

// Each voxel's median is the middle of its sorted list, the very bit pattern;
// when the middle is a NaN and the list holds NaNs of several bit patterns,
// the NaNs tie and the result is one of them.
TYPED_TEST(MedianTyped, EveryVoxelIsTheMiddleOfItsSortedList)
{
  typedef TypeParam T;
  // Rows of 1 to 131 voxels: around the 2, 4, 8, 16, 32 and 64 lanes of the
  // vectors, with one-voxel and two-voxel y and z axes.
  const int sizes[][3] = {{1, 1, 1},  {1, 1, 5},  {1, 6, 1},  {2, 1, 1},  {2, 2, 2},  {3, 3, 3},
                          {4, 1, 3},  {5, 2, 1},  {6, 3, 2},  {9, 2, 2},  {10, 1, 3}, {11, 2, 2},
                          {17, 3, 1}, {18, 2, 2}, {19, 1, 2}, {33, 2, 2}, {34, 2, 1}, {35, 1, 3},
                          {65, 2, 2}, {66, 1, 2}, {67, 2, 1}, {131, 2, 3}};
  std::mt19937 rng(21);
  for (int n : {6, 18, 26})
    for (const auto& s : sizes)
      for (int variant = 0; variant < 3; variant++) {
        const bool oneNaN = variant != 1, few = variant == 2;
        VolPtr v = makeGrid<T>(s[0], s[1], s[2], 1);
        BandOf<T>* b = static_cast<GridOf<T>*>(v.get())->getBand(0);
        const size_t count = size_t(s[0]) * s[1] * s[2];
        const std::vector<T> in = mixedValues<T>(count, rng, oneNaN, few);
        T* data = static_cast<T*>(v->getStartPtr(0));
        std::copy(in.begin(), in.end(), data);
        n == 6 ? b->median6Filter() : n == 18 ? b->median18Filter() : b->median26Filter();

        size_t wrong = 0, nanTies = 0;
        for (int z = 0; z < s[2]; z++)
          for (int y = 0; y < s[1]; y++)
            for (int x = 0; x < s[0]; x++) {
              std::vector<T> list;
              for (const auto& o : medianOffsets(n))
                list.push_back(in[size_t(reflect(x + std::get<0>(o), s[0])) +
                                  size_t(s[0]) * (size_t(reflect(y + std::get<1>(o), s[1])) +
                                                  size_t(s[1]) * size_t(reflect(z + std::get<2>(o), s[2])))]);
              std::vector<T> sorted = list;
              std::stable_sort(sorted.begin(), sorted.end(), before<T>);
              const T want = sorted[sorted.size() / 2];
              const T got = data[size_t(x) + size_t(s[0]) * (size_t(y) + size_t(s[1]) * size_t(z))];
              bool ok = sameBits(got, want);
              if (!ok && isNaN(want) && isNaN(got)) {
                // NaNs of several patterns tie: any of the list's NaNs.
                ok = std::any_of(list.begin(), list.end(), [&](T t) { return sameBits(t, got); });
                nanTies += ok;
              }
              wrong += !ok;
            }
        EXPECT_EQ(wrong, 0u) << "median" << n << " " << s[0] << "x" << s[1] << "x" << s[2] << " variant "
                             << variant;
        if (oneNaN) {
          EXPECT_EQ(nanTies, 0u) << "one NaN pattern has no ties to choose from";
        }
      }
}

// Hand-made lists where the order decides: the centre voxel of a 3x3x3 band
// whose every other voxel holds `rest`, its six face neighbours and itself
// holding the seven values (median6 takes the 4th smallest of them).
TEST(MedianOrder, SignedZerosInfinitiesAndNaNs)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double vals[7];
    double want;
    bool wantNegative;
  } cases[] = {
      // -0 before +0: three -0 and four +0 leave +0 in the middle, four -0 leave -0.
      {{-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, 0.0}, 0.0, false},
      {{0.0, -0.0, 0.0, -0.0, -0.0, 0.0, -0.0}, 0.0, true},
      // NaN after +inf: three NaNs and four numbers give the largest number.
      {{nan, inf, nan, -inf, nan, 1, 2}, inf, false},
      {{nan, -inf, nan, -inf, -inf, 5, -inf}, -inf, true},
      // The smallest denormals sit either side of the zeros.
      {{4.9e-324, -4.9e-324, 0.0, -0.0, 1, -1, 4.9e-324}, 0.0, false},
  };
  const int list[7][3] = {{0, 1, 1}, {2, 1, 1}, {1, 0, 1}, {1, 2, 1}, {1, 1, 0}, {1, 1, 2}, {1, 1, 1}};
  for (const auto& c : cases) {
    VolPtr v = makeVol(gvxDoubleType, 3, 3, 3);
    for (int i = 0; i < 7; i++) put(v.get(), list[i][0], list[i][1], list[i][2], 0, c.vals[i]);
    v->median6Filter(0);
    const double m = at(v.get(), 1, 1, 1);
    EXPECT_EQ(m, c.want);
    EXPECT_EQ(std::signbit(m), c.wantNegative) << c.want;
  }
}

} // namespace
