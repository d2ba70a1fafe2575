// Saves that fail (a disk that fills up, a sync that fails, a volume the
// writers refuse): the old file keeps its bytes, the failure is reported (a
// code from the status form, the failing writer's line and exit status 1
// from the others), and no new file is left behind.
#include "io/io_support.h"
#include "robust/child.h"
#include "robust/save_support.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <dlfcn.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace iotest;
using savetest::realFsync;
using savetest::syncHook;
using savetest::SyncHookScope;
using ::testing::ExitedWithCode;

// Every fsync of this test binary passes here, the format library's included
// (it is linked in statically).
extern "C" int fsync(int fd)
{
  return syncHook ? syncHook(fd) : realFsync(fd);
}

namespace {

// Names in a directory.
std::set<std::string> namesIn(const std::string& dir)
{
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

// A directory holding "old.gvx" where new files may take only a little room:
// a 64 KiB tmpfs where the process may mount one (filled up to leave the
// room), else a plain directory with a file-size limit.
class SmallDisk {
public:
  explicit SmallDisk(const std::string& oldFile)
  {
    // GVX_TEST_NO_MOUNT tries the file-size limit where mounting would work.
    mounted_ = !std::getenv("GVX_TEST_NO_MOUNT") &&
               mount("tmpfs", dir_.file("").c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    dir_.write("old.gvx", oldFile);
  }
  ~SmallDisk()
  {
    if (mounted_) umount2(dir_.file("").c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Leaves `room` bytes for new files. Call it in the process that writes:
  // the file-size limit holds for that process only.
  void leaveRoom(size_t room) const
  {
    if (!mounted_) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit lim = {room, room};
      setrlimit(RLIMIT_FSIZE, &lim);
      return;
    }
    struct statvfs fs;
    ASSERT_EQ(statvfs(dir_.file("").c_str(), &fs), 0);
    const size_t free = size_t(fs.f_bavail) * fs.f_frsize;
    ASSERT_GE(free, room);
    dir_.write("filler", std::string(free - room, 'f'));
  }

  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return dir_.read(name); }
  // Names in the directory other than the old file and the filler.
  std::set<std::string> strays() const
  {
    std::set<std::string> names = namesIn(dir_.file(""));
    names.erase("old.gvx");
    names.erase("filler");
    return names;
  }

private:
  TempDir dir_;
  bool mounted_ = false;
};

// A small valid volume file: what is on disk before the failed save.
std::string oldVolumeFile()
{
  VolPtr v(gvxCreateRawVolume(30, 30, 4, gvxUCharType, 1));
  v->setVal(3, 4, 2, 77, 0);
  return savedBytes(v.get());
}

// A volume whose header and icon take about 1 KiB and whose records (raw)
// take 80 KB: more than the small disk holds.
VolPtr largeVolume() { return rawRecordVolume(20, 20, 200); }

struct Room {
  const char* what;
  size_t bytes;
};
const Room kRooms[] = {{"nothing fits", 0}, {"the header fits, the records do not", 8192}};

TEST(SaveFailure, StatusFormReportsAndKeepsTheOldFile)
{
  const std::string old = oldVolumeFile();
  for (const Room& room : kRooms) {
    SmallDisk disk(old);
    const std::string target = disk.path("old.gvx");
    const int status = robust::exitStatusOf([&] {
      disk.leaveRoom(room.bytes);
      VolPtr v = largeVolume();
      testing::internal::CaptureStderr();
      gvxErrorCode = GVX_NO_ERROR;
      const int rc = gvxSaveVolume(v.get(), target.c_str());
      const bool quiet = testing::internal::GetCapturedStderr().empty();
      return rc == GVX_FILE_WRITE && gvxErrorCode == GVX_FILE_WRITE && quiet ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << room.what << ": code 39, set and returned, nothing printed";
    EXPECT_EQ(disk.read("old.gvx"), old) << room.what;
    EXPECT_EQ(disk.strays(), std::set<std::string>()) << room.what;
  }
}

TEST(SaveFailure, GridSaveEndsWithTheMessageAndKeepsTheOldFile)
{
  const std::string old = oldVolumeFile();
  SmallDisk disk(old);
  const std::string target = disk.path("old.gvx");
  EXPECT_EXIT(
      {
        disk.leaveRoom(8192);
        largeVolume()->save(target.c_str());
      },
      ::testing::ExitedWithCode(1), exactly("gvxGrid<t>::save : " + target + " -- File open error\n"));
  EXPECT_EQ(disk.read("old.gvx"), old);
  EXPECT_EQ(disk.strays(), std::set<std::string>());
}

TEST(SaveFailure, WholeVolumeWriterEndsWithTheMessageAndKeepsTheOldFile)
{
  const std::string old = oldVolumeFile();
  SmallDisk disk(old);
  const std::string target = disk.path("old.gvx");
  gvxHeader h = gvxDefaultHeader(20, 20, 200, gvxUCharType, 1);
  h.comptype = gvxCompNone;
  const std::vector<unsigned char> buf(20 * 20 * 200, 9);
  EXPECT_EXIT(
      {
        disk.leaveRoom(8192);
        gvxWriteGrid(target.c_str(), buf.data(), &h);
      },
      ::testing::ExitedWithCode(1), exactly("gvxWriteGrid: : " + target + " -- File open error\n"));
  gvxDelHeader(&h);
  EXPECT_EQ(disk.read("old.gvx"), old);
  EXPECT_EQ(disk.strays(), std::set<std::string>());
}

// When writing succeeds the new file takes the old one's place, with its
// permission bits; through a symbolic link the linked file is written.
TEST(SaveReplace, TakesThePlaceAndModeOfTheOldFile)
{
  TempDir dir;
  dir.write("old.gvx", oldVolumeFile());
  chmod(dir.file("old.gvx").c_str(), 0604);
  ASSERT_EQ(symlink(dir.file("old.gvx").c_str(), dir.file("link.gvx").c_str()), 0);
  VolPtr v(gvxCreateRawVolume(5, 4, 3, gvxInt16Type, 2));
  v->setVal(4, 3, 2, -1234, 1);
  for (const char* name : {"old.gvx", "link.gvx"}) {
    ASSERT_EQ(gvxSaveVolume(v.get(), dir.file(name).c_str()), 0) << name;
    struct stat st, lst;
    ASSERT_EQ(stat(dir.file("old.gvx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
    ASSERT_EQ(lstat(dir.file("link.gvx").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode)) << name << ": the link stays a link";
    EXPECT_EQ(dir.read("old.gvx"), savedBytes(v.get())) << name;
  }
  unlink(dir.file("link.gvx").c_str());

  // A new file gets the usual mode, narrowed by the umask.
  const mode_t mask = umask(022);
  ASSERT_EQ(gvxSaveVolume(v.get(), dir.file("new.gvx").c_str()), 0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(dir.file("new.gvx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  VolPtr back(gvxLoadRawVolume(dir.file("new.gvx").c_str()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getVal(4, 3, 2, 1), -1234.0f);
}

TEST(SaveReplace, ATargetThatCannotBeCreatedGivesCodeOne)
{
  VolPtr v(gvxCreateRawVolume(2, 2, 1, gvxUCharType, 1));
  testing::internal::CaptureStderr();
  EXPECT_EQ(gvxSaveVolume(v.get(), "/nonexistent-dir/v.gvx"), GVX_FILE_OPEN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(gvxErrorCode, GVX_FILE_OPEN);
}

// ---- refusals of the writers ---------------------------------------------------

// A directory holding "old.gvx" and nothing else, as a failed save must
// leave it; or with "link.gvx" beside it, a link to it, which a save writes
// in place: its open empties the old file, so a refusal has to come before.
struct OldFileDir {
  TempDir dir;
  std::string old = oldVolumeFile();
  std::set<std::string> names{"old.gvx"};
  explicit OldFileDir(bool linked = false)
  {
    dir.write("old.gvx", old);
    if (linked && symlink("old.gvx", dir.file("link.gvx").c_str()) == 0) names.insert("link.gvx");
  }
  bool untouched() const { return namesIn(dir.file("")) == names && dir.read("old.gvx") == old; }
};

struct Refusal {
  const char* what;
  std::function<gvxVolume*()> make;
  int code;          // returned by the status form
  const char* line;  // printed by save(name)
};

std::vector<Refusal> refusals()
{
  return {
      {"no band",
       [] {
         gvxVolume* v = gvxCreateRawVolume(2, 2, 2, gvxUCharType, 1);
         v->delBand(0);
         return v;
       },
       GVX_ICON_IMAGE_ERROR, "writeGvxHeader: Empty icon image\n"},
      {"band 0 zero voxels wide", [] { return gvxCreateRawVolume(0, 2, 2, gvxFloatType, 1); },
       GVX_ICON_IMAGE_ERROR, "writeGvxHeader: Empty icon image\n"},
      {"unknown grid type",
       [] {
         gvxHeader h = gvxDefaultHeader(3, 2, 2, gvxInt16Type, 2);
         h.vtype = gvxGridType(7);
         gvxVolume* v = gvxCreateRawVolume(h);
         gvxDelHeader(&h);
         return v;
       },
       GVX_INCORR_VTYPE_VAL, "writeGvxHeader: Unknown grid type\n"},
  };
}

// Over an old file, through a link to it and towards a new name alike; in a
// directory that does not exist, the refusal comes before the open error.
const char* const kTargets[] = {"old.gvx", "link.gvx", "new.gvx", "missing/new.gvx"};

TEST(SaveRefusal, StatusFormReturnsTheCodeAndLeavesNoFile)
{
  for (const Refusal& r : refusals())
    for (const char* name : kTargets) {
      OldFileDir d(true);
      const std::string target = d.dir.file(name);
      // In a child, as a save that ends the process must not end the runner.
      const int status = robust::exitStatusOf([&] {
        VolPtr v(r.make());
        testing::internal::CaptureStderr();
        gvxErrorCode = GVX_NO_ERROR;
        const int rc = gvxSaveVolume(v.get(), target.c_str());
        const bool quiet = testing::internal::GetCapturedStderr().empty();
        return quiet && gvxErrorCode == rc ? rc : 100;
      });
      EXPECT_EQ(status, r.code) << r.what << " to " << name << ": the code, set, nothing printed";
      EXPECT_TRUE(d.untouched()) << r.what << " to " << name;
    }
}

TEST(SaveRefusal, GridSaveEndsWithTheRefusingWritersLineAndLeavesNoFile)
{
  for (const Refusal& r : refusals())
    for (const char* name : kTargets) {
      OldFileDir d(true);
      const std::string target = d.dir.file(name);
      EXPECT_EXIT(VolPtr(r.make())->save(target.c_str()), ExitedWithCode(1), exactly(r.line))
          << r.what << " to " << name;
      EXPECT_TRUE(d.untouched()) << r.what << " to " << name;
    }
}

// Stores that cannot be written as the header describes them: a code from
// the status form, an assertion from save(name), before any file is made.
TEST(SaveRefusal, StoresOfAnotherWidthThanTheHeadersAreRefusedBeforeAnyFile)
{
  OldFileDir d;
  const std::string target = d.dir.file("old.gvx");
  GridOf<gvxFloat> g(2, 2, 2, gvxUCharType, 1);
  EXPECT_EQ(robust::exitStatusOf([&] { return g.saveChecked(target.c_str()); }), GVX_INCORR_DTYPE_VAL);
  EXPECT_DEATH(g.save(target.c_str()), assertionFailure("gvxAssertedIcon", "refusal == GVX_NO_ERROR"));
  EXPECT_TRUE(d.untouched());
}

TEST(SaveRefusal, WholeVolumeWriterEndsWithTheRefusingLineAndLeavesNoFile)
{
  struct Case {
    const char* what;
    int nx;
    gvxGridType vtype;
    gvxDataType dtype;
    const char* line;
  };
  const Case cases[] = {
      {"unknown grid type", 2, gvxGridType(7), gvxUCharType, "writeGvxHeader: Unknown grid type\n"},
      {"zero voxels wide", 0, gvxCubic, gvxUCharType, "writeGvxHeader: Empty icon image\n"},
      {"unknown voxel type", 2, gvxCubic, gvxDataType(0), "gvxCreateIconImage: unknown voxel type\n"},
  };
  const std::vector<unsigned char> buf(2 * 2 * 2, 5);
  for (const Case& c : cases)
    for (const char* name : kTargets) {
      OldFileDir d(true);
      gvxHeader h = gvxDefaultHeader(c.nx, 2, 2, c.dtype, 1);
      h.vtype = c.vtype;
      EXPECT_EXIT(gvxWriteGrid(d.dir.file(name).c_str(), buf.data(), &h), ExitedWithCode(1),
                  exactly(c.line))
          << c.what << " to " << name;
      gvxDelHeader(&h);
      EXPECT_TRUE(d.untouched()) << c.what << " to " << name;
    }
}

// ---- syncs -------------------------------------------------------------------------

// The bytes of a file, by any path that names it.
std::string bytesOf(const std::string& path)
{
  std::string bytes;
  if (FILE* fp = std::fopen(path.c_str(), "rb")) {
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, fp)) > 0) bytes.append(b, n);
    std::fclose(fp);
  }
  return bytes;
}

bool isDirectory(int fd)
{
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// The new file reaches the disk whole before it takes the old one's name, and
// its directory after, so that a crash leaves the old file or the new one.
TEST(SaveSync, TheNewFileIsSyncedBeforeItsRenameAndTheDirectoryAfter)
{
  OldFileDir d;
  const std::string target = d.dir.file("old.gvx");
  VolPtr v(gvxCreateRawVolume(5, 4, 3, gvxInt16Type, 2));
  v->setVal(1, 2, 1, -77, 1);
  const std::string saved = savedBytes(v.get());
  struct Seen {
    bool directory;
    std::string synced;  // the content of a synced file
    std::string target;  // the content under the target's name meanwhile
  };
  std::vector<Seen> seen;
  {
    SyncHookScope hook(syncHook, [&](int fd) {
      const bool directory = isDirectory(fd);
      const std::string synced = directory ? "" : bytesOf("/proc/self/fd/" + std::to_string(fd));
      seen.push_back({directory, synced, d.dir.read("old.gvx")});
      return realFsync(fd);
    });
    ASSERT_EQ(gvxSaveVolume(v.get(), target.c_str()), 0);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].directory);
  EXPECT_EQ(seen[0].synced, saved) << "the new file is synced whole";
  EXPECT_EQ(seen[0].target, d.old) << "before the rename";
  EXPECT_TRUE(seen[1].directory);
  EXPECT_EQ(seen[1].target, saved) << "the directory is synced after the rename";
  EXPECT_EQ(namesIn(d.dir.file("")), std::set<std::string>{"old.gvx"});
}

// A failed sync is a failed save: code 39 from the status form, the
// open-error line from save(name). Before the rename the old file stays;
// after it the new file has taken its place and only the report is left.
TEST(SaveSync, AFailedSyncFailsTheSave)
{
  struct Case {
    const char* what;
    bool failDirectory;
  };
  const Case cases[] = {{"the new file's sync", false}, {"the directory's sync", true}};
  VolPtr v(gvxCreateRawVolume(5, 4, 3, gvxInt16Type, 2));
  v->setVal(1, 2, 1, -77, 1);
  const std::string saved = savedBytes(v.get());
  for (const Case& c : cases)
    for (bool exits : {false, true}) {
      OldFileDir d;
      const std::string target = d.dir.file("old.gvx");
      auto failing = [&](int fd) {
        if (isDirectory(fd) != c.failDirectory) return realFsync(fd);
        errno = EIO;
        return -1;
      };
      if (exits) {
        EXPECT_EXIT(
            {
              SyncHookScope hook(syncHook, failing);
              v->save(target.c_str());
            },
            ExitedWithCode(1), exactly("gvxGrid<t>::save : " + target + " -- File open error\n"))
            << c.what;
      } else {
        SyncHookScope hook(syncHook, failing);
        testing::internal::CaptureStderr();
        EXPECT_EQ(gvxSaveVolume(v.get(), target.c_str()), GVX_FILE_WRITE) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
      }
      EXPECT_EQ(d.dir.read("old.gvx"), c.failDirectory ? saved : d.old) << c.what;
      EXPECT_EQ(namesIn(d.dir.file("")), std::set<std::string>{"old.gvx"}) << c.what;
    }
}

}  // namespace
