// The grid's correlation, Prewitt, Gaussian, Gabor and gradient-magnitude
// operations: which bands they filter, with which band filter, and the grid's
// operator ^=.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filters/filters_support.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Global rather than fixture members so the capture-free lambdas in operations can name them;
// SetUp refills both with the same seeded weights before every test, so each test sees identical
// kernels.
float g_k3[3][3][3];
float g_k5[5][5][5];

// One grid operation, and the band filter it must run on each chosen band.
template<class T>
struct Op {
  const char* name;
  // Takes the grid and a band index, where -1 stands for every band.
  std::function<void(gvxVolume*, int)> grid;
  // Runs the matching band filter on one band; the test calls it only on a duplicate grid to build
  // the expected contents.
  std::function<void(BandOf<T>*)> band;
};

// Builds a fresh table on each call. The generalFilter entries capture the kernel pointer by
// value, so the table is usable only while the fixture's kernel lives. Each one-deviation grid
// form is paired with the three-deviation band form with the deviation repeated, e.g.
// gaussFilter(0.7f, b) against gaussFilter(0.7f, 0.7f, 0.7f).
template<class T>
std::vector<Op<T>> operations(gvxVolume* kernel)
{
  typedef BandOf<T> B;
  return {
      {"generalFilter", [=](gvxVolume* v, int b) { v->generalFilter(kernel, b); },
       [=](B* b) { b->generalFilter(kernel); }},
      {"general3x3x3Filter", [](gvxVolume* v, int b) { v->general3x3x3Filter(g_k3, b); },
       [](B* b) { b->general3x3x3Filter(g_k3); }},
      {"general5x5x5Filter", [](gvxVolume* v, int b) { v->general5x5x5Filter(g_k5, b); },
       [](B* b) { b->general5x5x5Filter(g_k5); }},
      {"prewittMagFilter", [](gvxVolume* v, int b) { v->prewittMagFilter(b); },
       [](B* b) { b->prewittMagFilter(); }},
      {"prewittXFilter", [](gvxVolume* v, int b) { v->prewittXFilter(b); }, [](B* b) { b->prewittXFilter(); }},
      {"prewittYFilter", [](gvxVolume* v, int b) { v->prewittYFilter(b); }, [](B* b) { b->prewittYFilter(); }},
      {"prewittZFilter", [](gvxVolume* v, int b) { v->prewittZFilter(b); }, [](B* b) { b->prewittZFilter(); }},
      {"gaussFilter3", [](gvxVolume* v, int b) { v->gaussFilter(0.6f, 0.9f, 1.2f, b); },
       [](B* b) { b->gaussFilter(0.6f, 0.9f, 1.2f); }},
      {"gaussFilter1", [](gvxVolume* v, int b) { v->gaussFilter(0.7f, b); },
       [](B* b) { b->gaussFilter(0.7f, 0.7f, 0.7f); }},
      {"gaborFilterX3", [](gvxVolume* v, int b) { v->gaborFilterX(0.6f, 0.9f, 1.2f, b); },
       [](B* b) { b->gaborFilterX(0.6f, 0.9f, 1.2f); }},
      {"gaborFilterX1", [](gvxVolume* v, int b) { v->gaborFilterX(0.7f, b); },
       [](B* b) { b->gaborFilterX(0.7f, 0.7f, 0.7f); }},
      {"gaborFilterY3", [](gvxVolume* v, int b) { v->gaborFilterY(0.6f, 0.9f, 1.2f, b); },
       [](B* b) { b->gaborFilterY(0.6f, 0.9f, 1.2f); }},
      {"gaborFilterY1", [](gvxVolume* v, int b) { v->gaborFilterY(0.7f, b); },
       [](B* b) { b->gaborFilterY(0.7f, 0.7f, 0.7f); }},
      {"gaborFilterZ3", [](gvxVolume* v, int b) { v->gaborFilterZ(0.6f, 0.9f, 1.2f, b); },
       [](B* b) { b->gaborFilterZ(0.6f, 0.9f, 1.2f); }},
      {"gaborFilterZ1", [](gvxVolume* v, int b) { v->gaborFilterZ(0.7f, b); },
       [](B* b) { b->gaborFilterZ(0.7f, 0.7f, 0.7f); }},
      {"gradMagFilter3", [](gvxVolume* v, int b) { v->gradMagFilter(0.6f, 0.9f, 1.2f, b); },
       [](B* b) { b->gradMagFilter(0.6f, 0.9f, 1.2f); }},
      {"gradMagFilter1", [](gvxVolume* v, int b) { v->gradMagFilter(0.7f, b); },
       [](B* b) { b->gradMagFilter(0.7f, 0.7f, 0.7f); }},
  };
}

template<class T>
class GridFiltersTyped : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A fixed seed gives the same kernel weights on every run; one generator feeds g_k3 first and
    // then g_k5, so changing the order changes both tables.
    std::mt19937 gen(3);
    // The reinterpret_cast views the 3x3x3 array as 27 flat floats so a range-for can reach every
    // weight.
    for (float& w : reinterpret_cast<float(&)[27]>(g_k3)) w = std::uniform_real_distribution<float>(-1, 1)(gen);
    for (float& w : reinterpret_cast<float(&)[125]>(g_k5)) w = std::uniform_real_distribution<float>(-1, 1)(gen);
    // A 3x1x3 single-band float volume used as the generalFilter kernel, filled from seed 4 and
    // then scaled by 0.01.
    kernel = makeGrid<float>(3, 1, 3, 1);
    fillRandom<float>(kernel.get(), 0, 4);
    kernel->arithF(0.01f, GVX_OP_MUL, 0);
  }
  // Three bands of distinct contents.
  VolPtr grid()
  {
    // A 6x5x4 grid with three bands; seeds 100, 101 and 102 give each band different contents, so
    // a filter applied to the wrong band shows up.
    VolPtr v = makeGrid<T>(6, 5, 4, 3);
    for (int b = 0; b < 3; b++) fillRandom<T>(v.get(), b, 100 + b);
    return v;
  }
  VolPtr kernel;
};
TYPED_TEST_SUITE(GridFiltersTyped, ElementTypes, ElementTypeNames);

// Each operation runs its band filter on the chosen band and leaves the
// others alone; -1 runs it once on every band.
TYPED_TEST(GridFiltersTyped, EachOperationFiltersTheChosenBands)
{
  typedef TypeParam T;
  for (const Op<T>& op : operations<T>(this->kernel.get())) {
    SCOPED_TRACE(op.name);
    // Choosing band 1 leaves bands 0 and 2 on both sides to check that they are untouched; -1
    // covers the every-band path.
    for (int chosen : {1, -1}) {
      VolPtr v = this->grid();
      // The expected grid is a duplicate filtered band by band through the band filter. The grid
      // operation's own band dispatch is therefore checked against an independent route.
      VolPtr want(v->Dup());
      for (int b = 0; b < 3; b++)
        if (chosen == -1 || chosen == b) op.band(static_cast<GridOf<T>*>(want.get())->getBand(b));
      // Stderr is captured only to keep the kernel-size report lines the filters print out of the
      // test log.
      CaptureStderr();
      op.grid(v.get(), chosen);
      GetCapturedStderr();
      for (int b = 0; b < 3; b++) {
        EXPECT_EQ(contents<T>(v.get(), b), contents<T>(want.get(), b)) << "band " << b << " for " << chosen;
        if (chosen == b || chosen == -1) {
          // this->grid() rebuilds the unfiltered contents from the same seeds; a filter that left
          // a chosen band unchanged would otherwise pass the equality check trivially.
          EXPECT_NE(contents<T>(v.get(), b), contents<T>(this->grid().get(), b)) << "band " << b << " unfiltered";
        }
      }
    }
  }
}

// Every band for -1 of a grid without bands: nothing changes, nothing is said.
TYPED_TEST(GridFiltersTyped, GridWithoutBands)
{
  typedef TypeParam T;
  for (const Op<T>& op : operations<T>(this->kernel.get())) {
    // A 4x4x4 grid with zero bands, so -1 must select no band at all.
    VolPtr v = makeGrid<T>(4, 4, 4, 0);
    CaptureStderr();
    op.grid(v.get(), -1);
    EXPECT_EQ(GetCapturedStderr(), "") << op.name;
    EXPECT_EQ(v->getNBands(), 0);
  }
}

// The one-deviation forms reach the three-deviation forms through the
// interface, so a subclass that overrides those sees every call.
struct CountingGrid : GridOf<float> {
  // A 4x4x4 float grid with two bands; its contents are never filtered, only the arguments of each
  // call are recorded.
  CountingGrid() : GridOf<float>(4, 4, 4, gvxFloatType, 2) {}
  void gaussFilter(float a, float b, float c, int band) override { log(a, b, c, band); }
  void gaborFilterX(float a, float b, float c, int band) override { log(a, b, c, band); }
  void gaborFilterY(float a, float b, float c, int band) override { log(a, b, c, band); }
  void gaborFilterZ(float a, float b, float c, int band) override { log(a, b, c, band); }
  void gradMagFilter(float a, float b, float c, int band) override { log(a, b, c, band); }
  using GridOf<float>::gaussFilter;
  using GridOf<float>::gaborFilterX;
  using GridOf<float>::gaborFilterY;
  using GridOf<float>::gaborFilterZ;
  using GridOf<float>::gradMagFilter;
  // std::to_string prints a float with six decimals, so a deviation of 1.5 is logged as
  // "1.500000".
  void log(float a, float b, float c, int band)
  {
    calls += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
             std::to_string(band) + ";";
  }
  std::string calls;
};

TEST(GridFilters, OneDeviationFormsCallTheThreeDeviationForms)
{
  CountingGrid g;
  // The calls go through a base-class reference, so the one-deviation forms in GridOf<float> run,
  // and they reach the logging overrides only through virtual dispatch.
  GridOf<float>& base = g;
  base.gaussFilter(1.5f, -1);
  base.gaborFilterX(1.5f, 1);
  base.gaborFilterY(1.5f, 0);
  base.gaborFilterZ(1.5f, -1);
  base.gradMagFilter(1.5f, 1);
  const std::string one = "1.500000,1.500000,1.500000,";
  // Each call must arrive once, in order, with its deviation copied to all three axes and its band
  // index unchanged.
  EXPECT_EQ(g.calls, one + "-1;" + one + "1;" + one + "0;" + one + "-1;" + one + "1;");
}

// operator ^= correlates every band with the kernel volume.
TEST(GridFilters, CorrelationOperator)
{
  // Two int16 bands from seeds 7 and 8; integer voxels make the comparison exact.
  VolPtr v = makeGrid<gvxInt16>(5, 4, 3, 2);
  for (int b = 0; b < 2; b++) fillRandom<gvxInt16>(v.get(), b, 7 + b);
  VolPtr k = makeGrid<float>(3, 3, 1, 1);
  fillRandom<float>(k.get(), 0, 9);
  k->arithF(0.01f, GVX_OP_MUL, 0);
  VolPtr want(v->Dup());
  // The expected result is generalFilter on every band (-1). operator ^= must give the same
  // contents for both bands.
  want->generalFilter(k.get(), -1);
  *static_cast<GridOf<gvxInt16>*>(v.get()) ^= k.get();
  for (int b = 0; b < 2; b++) EXPECT_EQ(contents<gvxInt16>(v.get(), b), contents<gvxInt16>(want.get(), b));
}

// A filter leaves the cached extrema as they were.
TEST(GridFilters, CachedExtremaStayStale)
{
  VolPtr v = makeGrid<float>(5, 5, 5, 1);
  // Reading getAbsMax right after setVal caches 100 as the band's extremum before the filter runs.
  v->setVal(2, 2, 2, 100.0f, 0);
  EXPECT_EQ(v->getAbsMax(0), 100.0f);
  CaptureStderr();
  v->gaussFilter(1.0f, 0);
  GetCapturedStderr();
  EXPECT_LT(v->getVal(2, 2, 2, 0), 100.0f);
  // The voxel dropped below 100, yet the cached maximum still reports 100.
  EXPECT_EQ(v->getAbsMax(0), 100.0f);
}

} // namespace
