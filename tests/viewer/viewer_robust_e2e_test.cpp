// The gvxview program against what it cannot do and at the ends of what it
// can: a volume with a side longer than an X drawable may be, Save As onto a
// filesystem that is full, slice exports cut short by a file-size limit, and
// the five-digit coordinates of the longest side it shows.
#include "viewer_levels.h"
#include "viewer_program.h"

#include <csignal>
#include <filesystem>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

size_t count(const std::string& text, const std::string& what)
{
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The bounding box of the text's ink, the dark pixels, inside the rectangle.
Box inkOf(const Picture& p, int left, int top, int right, int bottom)
{
  Box b = {right + 1, bottom + 1, left - 1, top - 1};
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const uint32_t c = p.at(x, y);
      if ((c >> 16 & 0xff) < 128 && (c >> 8 & 0xff) < 128 && (c & 0xff) < 128) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
    }
  return b;
}

}  // namespace

TEST_F(ViewerProgram, AVolumeTooLongToShowIsAFailedLoad)
{
  const std::string longest = dir.file("32767.gvx"), tooLong = dir.file("32768.gvx");
  // values rising from 0 to 250 along the first 251 voxels, then 250
  const VoxelFn f = [](int x, int, int, int) { return float(std::min(x, 250)); };
  writeVolume(longest, 32767, 1, 1, gvxUCharType, 1, f);
  writeVolume(tooLong, 32768, 1, 1, gvxUCharType, 1, f);

  start({tooLong});
  ASSERT_FALSE(mainWindow().empty());
  EXPECT_TRUE(eventually([&] { return count(readFile(errPath), "32767") == 1; }))
    << "stderr: " << readFile(errPath);
  EXPECT_EQ(count(readFile(errPath), "\n"), 1u) << "one line naming the limit";
  EXPECT_NE(readFile(errPath).find(tooLong), std::string::npos);

  // the program goes on: a volume within the limit loads after it, its one
  // row shown by the Z and the Y view in the window 0 to 250
  keys("alt+f l");
  answerFileDialog("Open gvx file", longest);
  const float k = 255.0f / 250.0f;
  const Picture row = greyPicture(200, 1, [&](int i, int) { return int(double(i) * k); });
  EXPECT_TRUE(eventually([&] { return findAll(screenshot(), row).size() == 2; }, 60000))
    << "the volume within the limit is not shown";
  EXPECT_TRUE(alive());
  EXPECT_EQ(count(readFile(errPath), "32767"), 1u);
  keys("Escape");
  EXPECT_EQ(waitExit(), 0);
}

TEST_F(ViewerProgram, SaveAsOntoAFullFilesystemSaysSoAndKeepsTheOldFile)
{
  // A 64 KiB tmpfs filled up, where mounting is allowed; else a file-size
  // limit that the viewer inherits.
  const std::string disk = dir.file("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const bool mounted = mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0;
  const std::string target = disk + "/old.gvx";
  writeVolume(target, 20, 20, 4, gvxUCharType, 1, [](int x, int y, int, int) { return float(x + y); });
  const std::string old = readFile(target);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  if (mounted) {
    struct statvfs fs;
    ASSERT_EQ(statvfs(disk.c_str(), &fs), 0);
    writeFile(disk + "/filler", std::string(size_t(fs.f_bavail) * fs.f_frsize, 'f'));
  } else {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit lim = {4096, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  start({writeFixture("vol.gvx")});
  setrlimit(RLIMIT_FSIZE, &saved);
  const Layout l = layoutOf(kNX, kNY, kNZ);
  const std::optional<Point> panel = panelCorner(l, kNZ / 2);
  ASSERT_TRUE(panel);

  keys("alt+f s");
  answerFileDialog("Save gvx file", target);
  EXPECT_TRUE(dismissMessage("Cannot save")) << "no message about the failed save";
  EXPECT_TRUE(alive());
  EXPECT_EQ(readFile(target), old) << "the old file was damaged";
  expectViewsShow(l, *panel, kNX / 2, kNY / 2, kNZ / 2);
  if (mounted) umount2(disk.c_str(), MNT_DETACH);
}

// Slice exports that the file-size limit cuts short: a noisy Z slice, which
// no format packs into the limit, to a new name and over an old file of each
// format. Each says so in a message, leaves no file of its own, new or part
// written, and leaves the old file as it was.
TEST_F(ViewerProgram, SliceExportsCutShortSayWhyAndLeaveNoPartialFile)
{
  const std::string vol = dir.file("noise.gvx");
  uint32_t s = 2463534242u;
  std::vector<float> noise(size_t(kNX) * kNY * kNZ);
  for (float& v : noise) {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    v = float(s % 256);
  }
  writeVolume(vol, kNX, kNY, kNZ, gvxUCharType, 1,
              [&](int x, int y, int z, int) { return noise[(size_t(z) * kNY + y) * kNX + x]; });
  const std::string out = dir.file("out");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const std::string oldBytes = "an old image that must stay whole\n";
  std::vector<std::string> kept;
  for (const char* ext : {"png", "jpg", "pnm", "tif"}) {
    const std::string old = std::string("old.") + ext;
    writeFile(out + "/" + old, oldBytes);
    kept.push_back(old);
  }
  std::sort(kept.begin(), kept.end());
  childFileSizeLimit = 400;
  start({vol});
  ASSERT_FALSE(mainWindow().empty());
  // the Z slice at the centre cut
  ASSERT_TRUE(find(greyPicture(kNX, kNY, [&](int i, int j) {
    return int(noise[(size_t(kNZ / 2) * kNY + j) * kNX + i]);
  }))) << "the noisy volume is not shown";

  for (const char* ext : {"png", "jpg", "pnm", "tif"})
    for (const char* name : {"new.", "old."}) {
      const std::string target = out + "/" + name + ext;
      SCOPED_TRACE(target);
      keys("alt+f z");  // Save Z slice
      answerFileDialog("Save Z slice to image", target);
      EXPECT_TRUE(dismissMessage("Cannot save slice")) << "no message about the failed export";
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(out))
        names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, kept) << "files beside the old ones";
      const std::string now = readFile(out + "/old." + ext);
      EXPECT_TRUE(now == oldBytes) << "the old file was damaged: " << now.size() << " bytes now";
    }
  EXPECT_TRUE(alive());
}

// A 1 x 1 x 32767 volume, the longest the viewer shows, whose voxels hold
// their z. The coordinate boxes show five digits whole: the z box shows the
// cut's z as the ten-character value box beside it shows the same number,
// pixel for pixel, at the start (16383) and at the last slice (32766).
TEST_F(ViewerProgram, CoordinateBoxesShowFiveDigitsWhole)
{
  const int nz = 32767;
  const std::string path = dir.file("long.gvx");
  writeVolume(path, 1, 1, nz, gvxInt16Type, 1, [](int, int, int z, int) { return float(z); });
  start({path});
  const Layout l = layoutOf(1, 1, nz);
  // the start of the X view's one row: the levels of z in the window 0..32766
  const std::optional<Point> row =
    find(greyPicture(300, 1, [](int i, int) { return referenceLevel(float(i), 0, 32766); }));
  ASSERT_TRUE(row) << "the X view is not on the screen";
  const Point panel = {row->x - l.canvas(0).x, row->y - l.canvas(0).y};
  const Point cut = {panel.x + l.cutReadout().x, panel.y + l.cutReadout().y};
  const Point cursor = {panel.x + l.cursorReadout().x, panel.y + l.cursorReadout().y};

  // Boxes of a readout whose corner is r: the coordinates line at (20, 20),
  // 20 high, boxes of 8 x 6 pixels after a 25-pixel label, 3 apart; the value
  // line ends at 68, its one box 80 wide.
  const int coordW = 48;
  const auto zBox = [&](Point r) { return Point{r.x + 20 + 31 + 2 * (coordW + 3), r.y + 20}; };
  const auto valueBox = [&](Point r) { return Point{r.x + 20 + 31, r.y + 44}; };
  // True when the coordinates line shows the picture of the value box's text
  // once: the x and y boxes show 0, the z box the value.
  const auto zShowsTheValue = [&](const Picture& shot, Point r) {
    const Point v = valueBox(r);
    const Box ink = inkOf(shot, v.x, v.y, v.x + 79, v.y + 23);
    if (ink.width() <= 0)
      return false;
    const Picture text = crop(shot, {ink.left, ink.top}, ink.width(), ink.height());
    return findAll(crop(shot, {r.x + 20, r.y + 20}, 31 + 3 * (coordW + 3), 20), text).size() == 1;
  };
  EXPECT_TRUE(eventually([&] {
    const Picture shot = screenshot();
    return zShowsTheValue(shot, cut) && zShowsTheValue(shot, cursor);
  })) << "the z boxes do not show 16383 whole";

  // the Z view's slider to its end: the cut readout shows the last slice
  click({panel.x + 20 + (l.z.w - 40) / 2, panel.y + l.z.h - 70 + 20});
  xdo("key End");
  const auto zText = [&](Point r) { return Point{zBox(r).x + 16, r.y + 28}; };
  const auto valueText = [&](Point r) { return Point{valueBox(r).x + 40, r.y + 56}; };
  EXPECT_TRUE(eventually([&] { return boxText(zText(cut)) == "32766"; })) << boxText(zText(cut));
  // a box read is focused, its text selected: the focus moves on to the
  // cursor readout, where nothing changes
  EXPECT_EQ(boxText(zText(cursor)), "16383");
  EXPECT_TRUE(eventually([&] { return zShowsTheValue(screenshot(), cut); })) << "the z box does not show 32766 whole";
  EXPECT_EQ(boxText(valueText(cut)), "32766");
  EXPECT_EQ(boxText(valueText(cursor)), "16383");
}
