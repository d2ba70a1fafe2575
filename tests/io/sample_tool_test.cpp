// The sample-volume program: every variant it offers loads through the
// library with the sizes, type, bands and geometry asked for.
#include <sys/wait.h>

#include "io/io_support.h"

using namespace iotest;

namespace {

// Runs the sample program through the shell with stderr discarded, so arguments may carry
// redirections. Returns the exit code, or -1 when the program did not exit normally, for example
// when a signal killed it.
int run(const std::string& args)
{
  const int status = std::system((std::string(GVX_MKSAMPLE) + " " + args + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SampleTool, DefaultIsAGreyCubicPhantomOf128Cubed)
{
  TempDir dir;
  // Only an output path is given, so every size, type, band count and grid comes from the
  // program's defaults.
  ASSERT_EQ(run(dir.file("s.gvx")), 0);
  VolPtr v(gvxLoadRawVolume(dir.file("s.gvx").c_str()));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->getDType(), gvxUCharType);
  EXPECT_EQ(v->getGType(), gvxCubic);
  EXPECT_EQ(v->getNBands(), 1);
  EXPECT_EQ(v->getNX(0), 128);
  EXPECT_EQ(v->getNY(0), 128);
  EXPECT_EQ(v->getNZ(0), 128);
  // Gradient near the low-x corner, the dense core at the centre, the cavity.
  EXPECT_LT(v->getVal(2, 2, 2, 0), 10.0f);
  EXPECT_NEAR(v->getVal(57, 66, 64, 0), 200.0f, 3.0f);
  EXPECT_NEAR(v->getVal(38, 77, 51, 0), 20.0f, 3.0f);
}

TEST(SampleTool, VariantsOnRequest)
{
  struct {
    std::string args;
    gvxDataType dtype;
    int bands;
    gvxGridType grid;
    float worldZ; // by hand from the spacings the program documents
  } cases[] = {
      {"-t u16 -n 16", gvxUInt16Type, 1, gvxCubic, 16.0f},
      {"-t f32 -n 16 -g regular", gvxFloatType, 1, gvxRegular, 32.0f},
      {"-b 3 -n 16 -g rectz", gvxUCharType, 3, gvxRectZ, 16 * 1.25f},
      {"-b 3 -t f32 -n 8 -g rectxyz", gvxFloatType, 3, gvxRectXYZ, 8 * 1.25f},
  };
  // Each case gets its own TempDir, so no case can load a file left by an earlier one.
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(run(c.args + " " + dir.file("s.gvx")), 0) << c.args;
    VolPtr v(gvxLoadRawVolume(dir.file("s.gvx").c_str()));
    ASSERT_TRUE(v) << c.args;
    EXPECT_EQ(v->getDType(), c.dtype) << c.args;
    EXPECT_EQ(v->getNBands(), c.bands) << c.args;
    EXPECT_EQ(v->getGType(), c.grid) << c.args;
    EXPECT_FLOAT_EQ(v->getGWSizeZ(), c.worldZ) << c.args;
    // Band -1 takes the extrema over all bands; a strict inequality rules out a constant volume.
    EXPECT_GT(v->getAbsMax(-1), v->getAbsMin(-1)) << c.args;
  }
}

TEST(SampleTool, WritesToStandardOutputAndRefusesBadArguments)
{
  TempDir dir;
  // "-" sends the volume to standard output, which the shell redirect writes into the file.
  ASSERT_EQ(run("-n 4 - > " + dir.file("s.gvx")), 0);
  VolPtr v(gvxLoadRawVolume(dir.file("s.gvx").c_str()));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->getNX(0), 4);
  // Each bad argument list must exit with status 2. The empty list and "a b" test the output path:
  // none given, or two.
  for (const char* bad : {"", "-t s8 x.gvx", "-b 2 x.gvx", "-n 1 x.gvx", "-g round x.gvx", "a b"})
    EXPECT_EQ(run(bad), 2) << bad;
}

} // namespace
