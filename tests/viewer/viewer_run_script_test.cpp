// The run command as a new user starts it without a display: a sample volume
// piped into `run-viewer.sh -` has to reach the viewer and show in the
// screenshot the script saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "viewer_program.h"

namespace {

// The grey level the viewer gives value v in the window [lo, hi].
int level(float v, float lo, float hi)
{
  const double t = (double(v) - lo) * (255.0 / (double(hi) - lo));
  return t > 0 ? (t > 255 ? 255 : int(t)) : 0;
}

TEST(RunViewerScript, WithoutADisplayShowsAVolumeFromStandardInput)
{
  TempDir dir;
  const std::string sample = dir.file("sample.gvx");
  int status = 0;
  run(std::string(GVXMKSAMPLE_PATH) + " -n 32 " + sample, &status);
  ASSERT_EQ(status, 0);
  const std::string out = run("cat " + sample + " | env -u DISPLAY GVX_RUN_BUILD=" GVX_BUILD_TREE
                              " bash " GVX_RUN_SCRIPT " - 2>&1",
                              &status);
  ASSERT_EQ(status, 0) << out;
  const std::string saved = "its window is saved in ";
  const size_t at = out.find(saved);
  ASSERT_NE(at, std::string::npos) << out;
  std::string shotPath = out.substr(at + saved.size());
  shotPath.erase(shotPath.find_last_not_of("\n") + 1);
  const std::optional<Picture> shot = readImage(shotPath);
  std::remove(shotPath.c_str());
  ASSERT_TRUE(shot) << shotPath;

  // The Z view shows slice 16 of the sample, grey by the band's own range.
  std::unique_ptr<gvxVolume> v(gvxLoadRawVolume(sample.c_str()));
  ASSERT_TRUE(v);
  const float lo = v->getAbsMin(0), hi = v->getAbsMax(0);
  ASSERT_LT(lo, hi);
  const Picture zSlice =
      greyPicture(32, 32, [&](int i, int j) { return level(v->getVal(i, j, 16, 0), lo, hi); });
  EXPECT_EQ(findAll(*shot, zSlice).size(), 1u) << "the screenshot " << shotPath << " does not show the volume";
}

}  // namespace
