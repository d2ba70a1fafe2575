// The gvxview program against what it cannot do: a volume with a side longer
// than an X drawable may be, and Save As onto a filesystem that is full.
#include "viewer_program.h"

#include <csignal>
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
  const std::string box = window("^Cannot save$");
  EXPECT_FALSE(box.empty()) << "no message about the failed save";
  if (!box.empty()) {
    focus(box);
    xdo("key Return");
  }
  EXPECT_TRUE(alive());
  EXPECT_EQ(readFile(target), old) << "the old file was damaged";
  expectViewsShow(l, *panel, kNX / 2, kNY / 2, kNZ / 2);
  if (mounted) umount2(disk.c_str(), MNT_DETACH);
}
