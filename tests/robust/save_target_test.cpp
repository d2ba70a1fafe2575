// Saves to targets that are not plain files of the caller's: pipes and
// devices are written in place, links are followed to the file they name,
// owner, group and mode are kept, files the caller may not write are left
// alone, long names and paths work, and what is saved loads back.
#include "io/io_support.h"
#include "robust/child.h"

#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

using namespace iotest;
using ::testing::ExitedWithCode;

namespace {

// ---- a directory of the test's own, subdirectories and all -----------------------

void removeTree(int parent, const char* name)
{
  struct stat st;
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* d = fd >= 0 ? fdopendir(fd) : nullptr) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) removeTree(fd, e->d_name);
      closedir(d);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
  } else {
    unlinkat(parent, name, 0);
  }
}

// The test's own directory, removed with everything in it, however deep.
class Scratch : public TempDir {
public:
  Scratch() = default;
  ~Scratch()
  {
    const int fd = open(path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names()) removeTree(fd, name.c_str());
    close(fd);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string path() const
  {
    const std::string slashed = file("");
    return slashed.substr(0, slashed.size() - 1);
  }
  std::set<std::string> names(const std::string& sub = "") const
  {
    std::set<std::string> found;
    if (DIR* d = opendir(file(sub).c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) found.insert(e->d_name);
      closedir(d);
    }
    return found;
  }
  struct stat status(const std::string& name) const
  {
    struct stat st = {};
    EXPECT_EQ(lstat(file(name).c_str(), &st), 0) << name;
    return st;
  }
  std::string linkTarget(const std::string& name) const
  {
    char buf[PATH_MAX];
    const ssize_t n = readlink(file(name).c_str(), buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, size_t(n));
  }
};

// ---- callers ------------------------------------------------------------------------

// Ids no user or group of this machine has: owners and callers of the test's
// own files.
struct Ids {
  uid_t other;   // owns files that are not the caller's (group: the same number)
  uid_t caller;  // the unprivileged caller (primary group: the same number)
  gid_t shared;  // a further group of the caller's
};

const Ids& unusedIds()
{
  static const Ids ids = [] {
    std::vector<unsigned> free;
    for (unsigned id = 47000; free.size() < 3; ++id)
      if (!getpwuid(id) && !getgrgid(id)) free.push_back(id);
    return Ids{free[0], free[1], free[2]};
  }();
  return ids;
}

// Becomes the unprivileged caller, a member of the shared group; only a
// process that may be ended (a child) calls this.
void becomeCaller()
{
  const Ids& ids = unusedIds();
  const gid_t groups[] = {ids.caller, ids.shared};
  if (setgroups(2, groups) != 0 || setgid(ids.caller) != 0 || setuid(ids.caller) != 0 ||
      prctl(PR_SET_DUMPABLE, 1) != 0)
    _exit(99);
}

enum class Caller {
  any,   // the test's own process, whoever runs it
  root,  // the test's own process, run as root
  user,  // a child that has become the unprivileged caller
  piped  // a child whose standard output is a pipe
};

// ---- what the saves write -------------------------------------------------------

VolPtr smallVolume()
{
  VolPtr v(gvxCreateRawVolume(5, 4, 3, gvxInt16Type, 2));
  v->setVal(4, 3, 2, -1234, 1);
  v->setVal(0, 1, 0, 77, 0);
  return v;
}

const std::string& savedVolume()
{
  static const std::string bytes = savedBytes(smallVolume().get());
  return bytes;
}

const std::string kOld = "the old content";

// A reader at a FIFO's other end, open before the save begins. It keeps a
// writer end itself, so that neither its open nor the save's blocks and its
// reading ends even when the save never opens the FIFO.
class FifoReader {
public:
  explicit FifoReader(const std::string& path)
      : keeper_(open(path.c_str(), O_RDWR | O_CLOEXEC)), fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
  {
    thread_ = std::thread([this] {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd_, buf, sizeof buf)) > 0) got_.append(buf, size_t(n));
    });
  }
  ~FifoReader()
  {
    if (thread_.joinable()) got();
  }
  // All that came through, once the save has let go.
  std::string got()
  {
    close(keeper_);
    thread_.join();
    close(fd_);
    return got_;
  }

private:
  int keeper_, fd_;
  std::thread thread_;
  std::string got_;
};

// ---- the table of targets ---------------------------------------------------------

struct Setting {
  Scratch dir;
  std::string target;  // the path saved to
  std::unique_ptr<FifoReader> reader;
  std::string piped;   // what came through the standard output of a piped caller
};

struct TargetCase {
  const char* what;
  Caller caller;
  std::function<void(Setting&)> make;  // makes the target and sets `target`
  int code;                            // of the status form: 0 or GVX_FILE_OPEN
  std::function<void(Setting&)> check; // the state after the save
};

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

// A regular file `name` of `before` (in a directory anyone may write, for
// the unprivileged caller); after the save it is of `after` and holds the
// volume, or its old content when the save is refused.
TargetCase ownedFile(const char* what, Caller caller, const std::string& name, Owner before, int code,
                     Owner after)
{
  return {what, caller,
          [=](Setting& s) {
            if (caller == Caller::user) {
              ASSERT_EQ(chmod(s.dir.path().c_str(), 0777), 0);
            }
            s.target = s.dir.file(name);
            s.dir.write(name, kOld);
            ASSERT_EQ(chown(s.target.c_str(), before.uid, before.gid), 0);
            ASSERT_EQ(chmod(s.target.c_str(), before.mode), 0);
          },
          code,
          [=](Setting& s) {
            const struct stat st = s.dir.status(name);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, after.uid);
            EXPECT_EQ(st.st_gid, after.gid);
            EXPECT_EQ(st.st_mode & 07777, after.mode);
            EXPECT_EQ(s.dir.read(name), code == 0 ? savedVolume() : kOld);
            EXPECT_EQ(s.dir.names(), std::set<std::string>{name});
          }};
}

std::vector<TargetCase> targetCases()
{
  const Ids& ids = unusedIds();
  const uid_t me = geteuid();
  const gid_t myGroup = getegid();
  const Owner mine = {me, myGroup, 0644};
  return {
      {"a FIFO with a reader", Caller::any,
       [](Setting& s) {
         s.target = s.dir.file("fifo");
         ASSERT_EQ(mkfifo(s.target.c_str(), 0600), 0);
         s.reader.reset(new FifoReader(s.target));
       },
       0,
       [](Setting& s) {
         EXPECT_EQ(s.reader->got(), savedVolume()) << "the reader gets the file";
         EXPECT_TRUE(S_ISFIFO(s.dir.status("fifo").st_mode)) << "the FIFO stays";
         EXPECT_EQ(s.dir.names(), std::set<std::string>{"fifo"});
       }},
      {"a character device of the test's own", Caller::root,
       [](Setting& s) {
         s.target = s.dir.file("null");
         ASSERT_EQ(mknod(s.target.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
       },
       0,
       [](Setting& s) {
         const struct stat st = s.dir.status("null");
         EXPECT_TRUE(S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) << "the device stays";
         EXPECT_EQ(s.dir.names(), std::set<std::string>{"null"});
       }},
      {"a link to standard output, a pipe", Caller::piped,
       [](Setting& s) {
         s.target = s.dir.file("out");
         ASSERT_EQ(symlink("/proc/self/fd/1", s.target.c_str()), 0);
       },
       0,
       [](Setting& s) {
         EXPECT_EQ(s.piped, savedVolume()) << "the pipe gets the file";
         EXPECT_EQ(s.dir.linkTarget("out"), "/proc/self/fd/1") << "the link stays";
         EXPECT_EQ(s.dir.names(), std::set<std::string>{"out"});
       }},
      {"a dangling link", Caller::any,
       [](Setting& s) {
         s.target = s.dir.file("link");
         ASSERT_EQ(symlink("made.gvx", s.target.c_str()), 0);
       },
       0,
       [](Setting& s) {
         EXPECT_EQ(s.dir.linkTarget("link"), "made.gvx") << "the link stays";
         EXPECT_EQ(s.dir.read("made.gvx"), savedVolume()) << "the file is made where it points";
         EXPECT_EQ(s.dir.names(), (std::set<std::string>{"link", "made.gvx"}));
       }},
      {"a chain of links through a directory, its end missing", Caller::any,
       [](Setting& s) {
         s.target = s.dir.file("link");
         ASSERT_EQ(mkdir(s.dir.file("sub").c_str(), 0755), 0);
         ASSERT_EQ(symlink("sub/mid", s.target.c_str()), 0);
         ASSERT_EQ(symlink("../made.gvx", s.dir.file("sub/mid").c_str()), 0);
       },
       0,
       [](Setting& s) {
         EXPECT_EQ(s.dir.linkTarget("link"), "sub/mid");
         EXPECT_EQ(s.dir.linkTarget("sub/mid"), "../made.gvx") << "relative to its own directory";
         EXPECT_EQ(s.dir.read("made.gvx"), savedVolume());
         EXPECT_EQ(s.dir.names(), (std::set<std::string>{"link", "made.gvx", "sub"}));
         EXPECT_EQ(s.dir.names("sub"), std::set<std::string>{"mid"});
       }},
      {"a link loop", Caller::any,
       [](Setting& s) {
         s.target = s.dir.file("a");
         ASSERT_EQ(symlink("b", s.dir.file("a").c_str()), 0);
         ASSERT_EQ(symlink("a", s.dir.file("b").c_str()), 0);
       },
       GVX_FILE_OPEN,
       [](Setting& s) {
         EXPECT_EQ(s.dir.linkTarget("a"), "b");
         EXPECT_EQ(s.dir.linkTarget("b"), "a");
         EXPECT_EQ(s.dir.names(), (std::set<std::string>{"a", "b"}));
       }},
      {"a directory", Caller::any,
       [](Setting& s) {
         s.target = s.dir.file("dir");
         ASSERT_EQ(mkdir(s.target.c_str(), 0755), 0);
       },
       GVX_FILE_OPEN,
       [](Setting& s) {
         EXPECT_TRUE(S_ISDIR(s.dir.status("dir").st_mode));
         EXPECT_EQ(s.dir.names(), std::set<std::string>{"dir"});
         EXPECT_EQ(s.dir.names("dir"), std::set<std::string>());
       }},
      ownedFile("a name of 255 bytes", Caller::any, std::string(251, 'n') + ".gvx", mine, 0, mine),
      ownedFile("an old 0600 file", Caller::any, "old.gvx", {me, myGroup, 0600}, 0, {me, myGroup, 0600}),
      ownedFile("a write-protected file, for root", Caller::root, "old.gvx", {0, 0, 0444}, 0, {0, 0, 0444}),
      ownedFile("another user's 0640 file, for root", Caller::root, "old.gvx",
                {ids.other, ids.other, 0640}, 0, {ids.other, ids.other, 0640}),
      ownedFile("another user's set-user-id file, for root", Caller::root, "tool",
                {ids.other, ids.other, 04755}, 0, {ids.other, ids.other, 04755}),
      ownedFile("the caller's file of a group he belongs to", Caller::user, "shared.gvx",
                {ids.caller, ids.shared, 0664}, 0, {ids.caller, ids.shared, 0664}),
      // The owner cannot be given back, so the set-user-id bit goes.
      ownedFile("another user's set-user-id file the caller's group may write", Caller::user, "tool",
                {ids.other, ids.shared, 04775}, 0, {ids.caller, ids.shared, 0775}),
      ownedFile("another user's 0644 file in a directory anyone may write", Caller::user, "theirs.gvx",
                {ids.other, ids.other, 0644}, GVX_FILE_OPEN, {ids.other, ids.other, 0644}),
      ownedFile("a write-protected file of the caller's", Caller::user, "mine.gvx",
                {ids.caller, ids.caller, 0444}, GVX_FILE_OPEN, {ids.caller, ids.caller, 0444}),
      {"a link into a directory the caller cannot search", Caller::user,
       [](Setting& s) {
         ASSERT_EQ(chmod(s.dir.path().c_str(), 0777), 0);
         ASSERT_EQ(mkdir(s.dir.file("locked").c_str(), 0700), 0);
         s.target = s.dir.file("link");
         ASSERT_EQ(symlink("locked/x.gvx", s.target.c_str()), 0);
       },
       GVX_FILE_OPEN,
       [](Setting& s) {
         EXPECT_EQ(s.dir.linkTarget("link"), "locked/x.gvx");
         EXPECT_EQ(s.dir.names(), (std::set<std::string>{"link", "locked"}));
         EXPECT_EQ(s.dir.names("locked"), std::set<std::string>());
       }},
  };
}

// Runs `body` in a child whose standard output is a pipe; returns its exit
// status and puts what came through the pipe in *out. What the child writes
// must fit in the pipe, which is read once the child has ended.
int withPipedStdout(const std::function<int()>& body, std::string* out)
{
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const int status = robust::exitStatusOf([&] {
    if (dup2(fds[1], 1) < 0) return 98;
    close(fds[1]);
    close(fds[0]);
    return body();
  });
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  out->clear();
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
  close(fds[0]);
  return status;
}

// The status form: its code, with nothing printed.
int statusSave(const gvxVolume* v, const std::string& target)
{
  gvxErrorCode = GVX_NO_ERROR;
  testing::internal::CaptureStderr();
  const int rc = gvxSaveVolume(v, target.c_str());
  const std::string printed = testing::internal::GetCapturedStderr();
  return printed.empty() && gvxErrorCode == rc ? rc : 100;
}

// Saves through the status form, then (afresh) through save(name), the way
// the case's caller does, and checks the code or the end, then the state.
// Each save runs in a child, so that one which ends the process, or changes
// its user, ends no more than that.
void runCase(const TargetCase& c)
{
  VolPtr v = smallVolume();
  ASSERT_LT(savedVolume().size(), size_t(PIPE_BUF * 16)) << "what a pipe holds";
  const bool user = c.caller == Caller::user;
  for (bool grid : {false, true}) {
    SCOPED_TRACE(std::string(c.what) + (grid ? ", save(name)" : ", status form"));
    Setting s;
    c.make(s);
    if (testing::Test::HasFatalFailure()) return;
    const std::function<int()> save = [&] {
      if (user) becomeCaller();
      if (!grid) return statusSave(v.get(), s.target);
      v->save(s.target.c_str());
      return 0;
    };
    if (grid && c.code != 0)
      EXPECT_EXIT(save(), ExitedWithCode(1), exactly("gvxGrid<t>::save : " + s.target + " -- File open error\n"));
    else if (c.caller == Caller::piped)
      EXPECT_EQ(withPipedStdout(save, &s.piped), c.code);
    else
      EXPECT_EQ(robust::exitStatusOf(save), c.code);
    c.check(s);
  }
}

TEST(SaveTarget, EachTargetKeepsWhatItIsAndGetsTheVolume)
{
  const bool root = geteuid() == 0;
  int skipped = 0;
  for (const TargetCase& c : targetCases()) {
    if (c.caller != Caller::any && c.caller != Caller::piped && !root) {
      ++skipped;
      continue;
    }
    runCase(c);
  }
  if (skipped) GTEST_SKIP() << skipped << " cases need root: to make a device, give files away, become another user";
}

// While it is written, a file that replaces another is the caller's alone:
// a reader who opened it then would keep the whole new content, whatever
// mode the old file had. A file with no old one is made as open makes it.
TEST(SaveTarget, TheNewFileIsTheCallersAloneWhileItIsWritten)
{
  struct Case {
    const char* what;
    mode_t old;  // 0: no old file
  };
  const Case cases[] = {{"an old 0600 file", 0600}, {"an old 0644 file", 0644}, {"a new file", 0}};
  for (const Case& c : cases) {
    Scratch d;
    if (c.old) {
      d.write("v.gvx", kOld);
      ASSERT_EQ(chmod(d.file("v.gvx").c_str(), c.old), 0);
    }
    struct Seen {
      mode_t mode = 07777;
      uid_t uid = uid_t(-1);
    } seen;
    auto write = [](FILE* fp, void* context) {
      struct stat st;
      if (fstat(fileno(fp), &st) == 0)
        *static_cast<Seen*>(context) = {st.st_mode & 07777, st.st_uid};
      std::fputs("new", fp);
      return 0;
    };
    const mode_t mask = umask(022);
    EXPECT_EQ(gvxReplaceFile(d.file("v.gvx").c_str(), write, &seen), 0) << c.what;
    umask(mask);
    EXPECT_EQ(seen.mode, c.old ? 0600u : 0644u) << c.what << ": while written";
    EXPECT_EQ(seen.uid, geteuid()) << c.what;
    EXPECT_EQ(d.status("v.gvx").st_mode & 07777, c.old ? c.old : 0644u) << c.what << ": when complete";
    EXPECT_EQ(d.read("v.gvx"), "new") << c.what;
  }
}

// ---- long names and paths -----------------------------------------------------------

// A directory whose absolute path leaves exactly room for "/v.gvx" within
// the longest path the kernel takes; *fd is left open on it.
std::string deepDirectory(const Scratch& d, int* fd)
{
  std::string path = d.path();
  *fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const size_t want = PATH_MAX - 1 - std::strlen("/v.gvx");
  while (path.size() < want) {
    const size_t left = want - path.size() - 1;  // after the slash
    const std::string name(left > 200 ? 200 : left, 'd');
    if (mkdirat(*fd, name.c_str(), 0755) != 0) return "";
    const int next = openat(*fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(*fd);
    *fd = next;
    path += "/" + name;
  }
  return path;
}

// A target whose path is as long as the kernel takes, given whole or from
// its own directory, is saved new and then over the old file, through both
// forms; the new file's name fits wherever the target's does.
TEST(SaveTarget, PathsAsLongAsTheKernelTakes)
{
  VolPtr v = smallVolume();
  Scratch d;
  int fd;
  const std::string deep = deepDirectory(d, &fd);
  ASSERT_EQ(deep.size() + std::strlen("/v.gvx"), size_t(PATH_MAX - 1));
  const std::string whole = deep + "/v.gvx";
  struct Case {
    const char* what;
    bool relative;
  };
  for (const Case& c : {Case{"the whole path", false}, Case{"from the directory", true}}) {
    unlinkat(fd, "v.gvx", 0);
    // In a child, which may change its current directory.
    const int status = robust::exitStatusOf([&] {
      if (c.relative && fchdir(fd) != 0) return 98;
      const char* target = c.relative ? "v.gvx" : whole.c_str();
      for (int i = 0; i < 2; ++i) {
        if (gvxSaveVolume(v.get(), target) != 0) return 10 + i;
        v->save(target);
      }
      return 0;
    });
    EXPECT_EQ(status, 0) << c.what << ": 10, 11 when the first, second status save failed, 1 when save(name) did";
    VolPtr back(gvxLoadRawVolume(whole.c_str()));
    EXPECT_TRUE(back && back->getVal(4, 3, 2, 1) == -1234.0f) << c.what << ": loads back";
  }
  close(fd);
}

// ---- texts a header line cannot hold ------------------------------------------------

// A channel text of `length` characters: one point, its value written with
// as many zeros as it takes.
std::string channelText(size_t length)
{
  return "0 0." + std::string(length - 4, '0');
}

// A transfer function is written as "#!tfdata \t<letter> <text>\n" and read
// back from lines of at most 2049 characters, the line feed included: a text
// of up to 2036 characters comes back whole. A longer line is split, which
// parts a text of 2037 from its line feed and cuts any longer one, so the
// save refuses such a text before any file is made, in whichever of the
// volume's functions it stands.
TEST(SaveText, ATransferFunctionTextTheReaderWouldCutIsRefused)
{
  struct Case {
    const char* what;
    std::string title, opacity;
    bool fits;
    int earlier;  // functions of short texts added before this one
  };
  const Case cases[] = {
      {"an opacity text of 2036 characters", "T", channelText(2036), true, 0},
      {"a title of 2036 characters", std::string(2036, 't'), channelText(4), true, 0},
      {"an opacity text of 2037 characters", "T", channelText(2037), false, 0},
      {"an opacity text of 2500 characters", "T", channelText(2500), false, 0},
      {"a title of 2500 characters", std::string(2500, 't'), channelText(4), false, 0},
      {"a second function's opacity text of 2036 characters", "T", channelText(2036), true, 1},
      {"a second function's opacity text of 2500 characters", "T", channelText(2500), false, 1},
      {"a third function's title of 2500 characters", std::string(2500, 't'), channelText(4), false, 2},
  };
  const std::string refusal = "writeGvxHeader: Transfer function text too long\n";
  for (const Case& c : cases) {
    VolPtr v = smallVolume();
    const char* shortTexts[5] = {"S", "0 0 1 1", "0 0 1 1", "0 0 1 1", "0 0 1 1"};
    for (int i = 0; i < c.earlier; ++i) v->addTFtoHdr(shortTexts);
    const char* texts[5] = {c.title.c_str(), "0 0 1 1", "0 0 1 1", "0 0 1 1", c.opacity.c_str()};
    v->addTFtoHdr(texts);
    Scratch d;
    d.write("old.gvx", kOld);
    for (const char* name : {"old.gvx", "new.gvx"}) {
      const std::string target = d.file(name);
      if (c.fits) {
        ASSERT_EQ(statusSave(v.get(), target), 0) << c.what;
        VolPtr back(gvxLoadRawVolume(target.c_str()));
        ASSERT_TRUE(back) << c.what;
        const gvxHeader h = back->getHeader();
        ASSERT_EQ(h.tfnum, c.earlier + 1) << c.what;
        EXPECT_EQ(std::string(h.tf[5 * c.earlier]), c.title) << c.what;
        EXPECT_EQ(std::string(h.tf[5 * c.earlier + 4]), c.opacity) << c.what;
        continue;
      }
      EXPECT_EQ(statusSave(v.get(), target), GVX_TF_TOO_LONG) << c.what << " to " << name;
      EXPECT_EXIT(v->save(target.c_str()), ExitedWithCode(1), exactly(refusal)) << c.what;
      EXPECT_EQ(d.names(), std::set<std::string>{"old.gvx"}) << c.what << " to " << name;
      EXPECT_EQ(d.read("old.gvx"), kOld) << c.what << " to " << name;
    }
    if (!c.fits) {
      // The stream form and the whole-volume writer share the header writer.
      EXPECT_EXIT(v->save(tmpfile()), ExitedWithCode(1), exactly(refusal)) << c.what;
      const gvxHeader held = v->getHeader();
      gvxHeader h = gvxDupHeader(&held);
      h.nbands = 1;
      const std::vector<gvxInt16> buf(5 * 4 * 3, 1);
      EXPECT_EXIT(gvxWriteGrid(d.file("old.gvx").c_str(), buf.data(), &h), ExitedWithCode(1),
                  exactly(refusal))
          << c.what;
      gvxDelHeader(&h);
      EXPECT_EQ(d.read("old.gvx"), kOld) << c.what;
    }
  }
}

}  // namespace
