// Kernel choices: the nine kernel fields of every band after defIntFilter and
// defGradFilter, refusals that leave fields unchanged, and their lifetime.

#include <cmath>
#include <limits>

#include "sample/sample_support.h"

namespace {

const KernelState kNew = {h02, 1, 0, dx2, 2, 0, h02, 1, 0};

struct Choice {
  const char* what;
  void (*apply)(gvxVolume*);
  KernelState want; // starting from kNew
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const Choice kChoices[] = {
    {"NN", [](gvxVolume* v) { v->defIntFilter(gvxIntNN, 3); }, {h01, 1, 0, dx2, 2, 0, h02, 1, 0}},
    {"Cub", [](gvxVolume* v) { v->defIntFilter(gvxIntCub, 0); }, {h13, 2, 0, dx2, 2, 0, h02, 1, 0}},
    {"Gauss 0.3", [](gvxVolume* v) { v->defIntFilter(gvxIntGauss, 0.3f); },
     {gauss, 2, 0.3f, dx2, 2, 0, h02, 1, 0}},
    {"Gauss 0.75", [](gvxVolume* v) { v->defIntFilter(gvxIntGauss, 0.75f); },
     {gauss, 3, 0.75f, dx2, 2, 0, h02, 1, 0}},
    {"Gauss 1", [](gvxVolume* v) { v->defIntFilter(gvxIntGauss, 1); }, {gauss, 4, 1, dx2, 2, 0, h02, 1, 0}},
    {"Gauss 1.99", [](gvxVolume* v) { v->defIntFilter(gvxIntGauss, 1.99f); },
     {gauss, 7, 1.99f, dx2, 2, 0, h02, 1, 0}},
    {"Gauss 5e8", [](gvxVolume* v) { v->defIntFilter(gvxIntGauss, 5e8f); },
     {gauss, 2000000000, 5e8f, dx2, 2, 0, h02, 1, 0}},
    {"Gauss then Lin keeps the deviation",
     [](gvxVolume* v) {
       v->defIntFilter(gvxIntGauss, 1.5f);
       v->defIntFilter(gvxIntLin, 9);
     },
     {h02, 1, 1.5f, dx2, 2, 0, h02, 1, 0}},
    {"codes 0 and 5", [](gvxVolume* v) {
       v->defIntFilter(intFilter(0), 1);
       v->defIntFilter(intFilter(5), 1);
     }, kNew},
    // Codes beyond the enumerations' own range, held as a caller holds a cast
    // of its input, from a choice that differs from the constructor's in
    // every field.
    {"codes far outside the lists",
     [](gvxVolume* v) {
       v->defIntFilter(gvxIntGauss, 0.75f);
       v->defGradFilter(gvxIntCub, gvxGradGabor, 0, 0.5f);
       struct Codes {
         intFilter f;
         gradFilter g;
       };
       const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
       const Codes codes[] = {{intFilter(-1), gradFilter(-1)},     {intFilter(8), gradFilter(8)},
                              {intFilter(1000), gradFilter(1000)}, {intFilter(lo), gradFilter(lo)},
                              {intFilter(hi), gradFilter(hi)}};
       for (const Codes& c : codes) {
         v->defIntFilter(c.f, 2);
         v->defGradFilter(c.f, c.g, 2, 2);
       }
     },
     {gauss, 3, 0.75f, gabor, 2, 0.5f, h13, 2, 0}},
    {"unusable deviations", [](gvxVolume* v) {
       for (float s : {0.0f, -1.0f, kNaN, kInf, 6e8f}) {
         v->defIntFilter(gvxIntGauss, s);
         v->defGradFilter(gvxIntGauss, gvxGradGabor, s, s);
       }
     }, kNew},
    // The narrowest deviations whose largest weight, cubed, is a finite
    // float: 1 / (1e-13 sqrt(2 pi)) = 3.99e12 for the Gaussian and
    // exp(-1/2) / (sqrt(2 pi) (2e-7)^2) = 6.05e12 for the Gabor kernel.
    {"Gauss 1e-13, Gabor 2e-7",
     [](gvxVolume* v) {
       v->defIntFilter(gvxIntGauss, 1e-13f);
       v->defGradFilter(gvxIntGauss, gvxGradGabor, 1e-13f, 2e-7f);
     },
     {gauss, 2, 1e-13f, gabor, 2, 2e-7f, gauss, 2, 1e-13f}},
    // Cubes of 7.98e12 and 1.08e13 pass the largest float.
    {"Gauss 5e-14, Gabor 1.5e-7 refused",
     [](gvxVolume* v) {
       v->defIntFilter(gvxIntGauss, 5e-14f);
       v->defGradFilter(gvxIntGauss, gradFilter(0), 5e-14f, 0);
       v->defGradFilter(intFilter(0), gvxGradGabor, 0, 1.5e-7f);
     },
     kNew},
    {"Cub across, bad derivative", [](gvxVolume* v) { v->defGradFilter(gvxIntCub, gradFilter(7), 0, 0); },
     {h02, 1, 0, dx2, 2, 0, h13, 2, 0}},
    {"bad cross, Quad3", [](gvxVolume* v) { v->defGradFilter(intFilter(9), gvxGradQuad3EF, 0, 0); },
     {h02, 1, 0, d13, 3, 0, h02, 1, 0}},
    {"Lin, Gabor 0.4", [](gvxVolume* v) { v->defGradFilter(gvxIntLin, gvxGradGabor, 1, 0.4f); },
     {h02, 1, 0, gabor, 2, 0.4f, h02, 1, 0}},
    {"Gauss across, Quad2", [](gvxVolume* v) { v->defGradFilter(gvxIntGauss, gvxGradQuad2EF, 1.25f, 9); },
     {h02, 1, 0, d12, 2, 0, gauss, 5, 1.25f}},
    {"NN across like the density", [](gvxVolume* v) { v->defGradFilter(gvxIntNN, gvxGradLin, 0, 0); },
     {h02, 1, 0, dx2, 2, 0, h01, 1, 0}},
};

void PrintTo(const Choice& c, std::ostream* os)
{
  *os << c.what;
}

class KernelChoice : public ::testing::TestWithParam<Choice> {};

} // namespace

// Every band of a three-band grid takes the choice.
TEST_P(KernelChoice, SetsTheFieldsOfEveryBand)
{
  VolPtr v = makeVol(gvxInt16Type, 3, 3, 3, 3);
  for (int b = 0; b < 3; b++) ASSERT_EQ(kernelsOf<gvxInt16>(v.get(), b), kNew);
  GetParam().apply(v.get());
  for (int b = 0; b < 3; b++) EXPECT_EQ(kernelsOf<gvxInt16>(v.get(), b), GetParam().want) << b;
}
INSTANTIATE_TEST_SUITE_P(Sample, KernelChoice, ::testing::ValuesIn(kChoices));

// Copies keep the choice; a band added later starts from the constructor's.
TEST(KernelChoiceLifetime, CopiesKeepNewBandsStartAfresh)
{
  VolPtr v = makeVol(gvxFloatType, 3, 3, 3, 2);
  v->defIntFilter(gvxIntCub, 0);
  v->defGradFilter(gvxIntCub, gvxGradQuad2EF, 0, 0);
  const KernelState cub = {h13, 2, 0, d12, 2, 0, h13, 2, 0};
  v->addBand(-1);
  EXPECT_EQ(kernelsOf<gvxFloat>(v.get(), 2), kNew);
  v->dupBand(0);
  EXPECT_EQ(kernelsOf<gvxFloat>(v.get(), 3), cub);
  VolPtr d(v->Dup());
  EXPECT_EQ(kernelsOf<gvxFloat>(d.get(), 1), cub);
  EXPECT_EQ(kernelsOf<gvxFloat>(d.get(), 2), kNew);
}

// Deviations so small that the kernel's weights overflow a float (1e-30 makes
// the Gaussian's 2 s^2 vanish, 0/0) are refused: a band sampling with a
// Gaussian keeps its choice, and its samples of a constant band stay what
// they were, never NaN.
TEST(KernelChoice, VanishingDeviationsKeepTheChoice)
{
  VolPtr v = makeVol(gvxFloatType, 8, 8, 8);
  fillExact(v.get(), 0, [](int, int, int) { return 100; });
  v->defIntFilter(gvxIntGauss, 0.75f);
  v->defGradFilter(gvxIntGauss, gvxGradGabor, 1.25f, 0.5f);
  const KernelState chosen = {gauss, 3, 0.75f, gabor, 2, 0.5f, gauss, 5, 1.25f};
  ASSERT_EQ(kernelsOf<gvxFloat>(v.get()), chosen);
  const V3 points[] = {V3(3, 3, 3), V3(3.5f, 3.25f, 3.125f)};
  float dens[2];
  V3 grad[2];
  for (int i = 0; i < 2; i++) {
    dens[i] = v->intDens(points[i], 0);
    grad[i] = v->intGrad(points[i], 0);
  }
  for (float s : {1e-30f, 1e-20f}) {
    SCOPED_TRACE(s);
    v->defIntFilter(gvxIntGauss, s);
    v->defGradFilter(gvxIntGauss, gvxGradGabor, s, s);
    EXPECT_EQ(kernelsOf<gvxFloat>(v.get()), chosen);
    for (int i = 0; i < 2; i++) {
      const float d = v->intDens(points[i], 0);
      const V3 g = v->intGrad(points[i], 0);
      ASSERT_TRUE(std::isfinite(d) && std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z));
      EXPECT_EQ(d, dens[i]);
      EXPECT_EQ(g.x, grad[i].x);
      EXPECT_EQ(g.y, grad[i].y);
      EXPECT_EQ(g.z, grad[i].z);
    }
  }
}
