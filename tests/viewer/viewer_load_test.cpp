// Reading a volume on a worker thread beside the window.
#include <memory>

#include "viewer_inproc.h"

// A load that is never taken gives its volume back (a leak shows in the
// sanitizer build); a taken one hands its volume over once; one of a missing
// file gives none.
TEST(ViewerVolumeLoad, HandsOverItsVolumeOnce)
{
  TempDir dir;
  writeVolume(dir.file("v.gvx"), 5, 4, 3, gvxInt16Type, 1, [](int x, int y, int z, int) { return float(x - y * z); });
  { VolumeLoad untaken(dir.file("v.gvx"), false); }
  VolumeLoad load(dir.file("v.gvx"), false);
  std::unique_ptr<gvxVolume> v(load.take());
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(load.taken());
  EXPECT_EQ(v->getVal(4, 3, 2, 0), 4.0f - 6.0f);
  EXPECT_EQ(load.take(), nullptr);
  VolumeLoad missing(dir.file("missing.gvx"), false);
  EXPECT_EQ(missing.take(), nullptr);
}
