// Kernel choices: the nine kernel fields of every band after defIntFilter and
// defGradFilter, refusals that leave fields unchanged, and their lifetime.

#include <cmath>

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
    {"unusable deviations", [](gvxVolume* v) {
       for (float s : {0.0f, -1.0f, kNaN, kInf, 6e8f}) {
         v->defIntFilter(gvxIntGauss, s);
         v->defGradFilter(gvxIntGauss, gvxGradGabor, s, s);
       }
     }, kNew},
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
