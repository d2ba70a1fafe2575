// Saves to every kind of target. A save replaces the target only where the
// new file keeps all the old one was (a new name, or a regular file of the
// caller's own with one link); everything else (links, pipes, devices,
// another user's file, a file with more names, a bind-mounted file) is
// written in place through the kernel's own open, which keeps what it is.
// Files the caller may not write are left alone, a killed save leaves
// nothing, long names and paths work, and what is saved loads back.
#include "io/io_support.h"
#include "robust/child.h"
#include "robust/save_support.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <set>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

using namespace iotest;
using namespace savetest;
using ::testing::ExitedWithCode;

namespace {

int realOpenat(int dir, const char* path, int flags, mode_t mode)
{
  static const auto real = reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, "openat"));
  return real(dir, path, flags, mode);
}

// Every openat of this test binary passes here, the format library's
// included (it is linked in statically). Named by its symbol so that the C
// library's own inline form of openat, where a build has one, stays apart.
extern "C" int hookedOpenat(int dir, const char* path, int flags, ...) __asm__("openat");

}  // namespace

extern "C" int hookedOpenat(int dir, const char* path, int flags, ...)
{
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = mode_t(va_arg(ap, unsigned));
    va_end(ap);
  }
  int result;
  if (openHook && openHook(dir, path, flags, mode, &result)) return result;
  return realOpenat(dir, path, flags, mode);
}

namespace {

// fs.protected_regular, read only: from 1 on, the kernel refuses to open for
// creation a file another user owns in a sticky directory anyone may write.
int protectedRegular()
{
  int value = 0;
  if (FILE* f = std::fopen("/proc/sys/fs/protected_regular", "r")) {
    if (std::fscanf(f, "%d", &value) != 1) value = 0;
    std::fclose(f);
  }
  return value;
}

// ---- callers ------------------------------------------------------------------------

enum class Caller {
  any,   // the test's own process, whoever runs it
  root,  // the test's own process, run as root
  user,  // a child that has become the unprivileged caller
  piped  // a child whose standard output is a pipe
};

// ---- what the saves write -------------------------------------------------------

// A reader at a FIFO's other end, open before the save begins: a child
// process, so that the saving child is forked while the test has no thread
// beside its own (a fork while a thread holds a lock, the sanitizer
// allocator's among them, leaves the child waiting on it for ever). The test
// keeps an end open for reading and writing, so that neither the reader's
// open nor the save's blocks and the reading ends even when the save never
// opens the FIFO; the reader sends all it read back through a pipe and ends
// once every writer end has closed.
class FifoReader {
public:
  explicit FifoReader(const std::string& path) : keeper_(open(path.c_str(), O_RDWR | O_CLOEXEC))
  {
    // Opened here rather than in the child: a child that came to its open
    // only after got() let go of the keeper would wait for a writer for ever.
    const int fifo = keeper_ < 0 ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int result[2];
    if (fifo < 0 || pipe2(result, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no reader for " << path << ": " << std::strerror(errno);
      if (fifo >= 0) close(fifo);
      return;
    }
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // Its copy of the keeper would be a writer end that never closes.
      close(keeper_);
      close(result[0]);
      char buf[4096];
      for (;;) {
        const ssize_t n = read(fifo, buf, sizeof buf);
        if (n == 0) _exit(0);
        if (n < 0 && errno != EINTR) _exit(1);
        for (ssize_t at = 0; at < n;) {
          const ssize_t w = write(result[1], buf + at, size_t(n - at));
          if (w > 0)
            at += w;
          else if (errno != EINTR)
            _exit(2);
        }
      }
    }
    // Closed at once: the child's end then brings the end of file.
    close(result[1]);
    close(fifo);
    if (pid_ < 0) {
      ADD_FAILURE() << "no reader for " << path << ": " << std::strerror(errno);
      close(result[0]);
      return;
    }
    result_ = result[0];
  }
  ~FifoReader()
  {
    if (keeper_ >= 0) close(keeper_);
    if (result_ >= 0) close(result_);
    end(SIGKILL);
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // All that came through, once the save has let go. A reader that sends
  // nothing for a minute has stalled: what it sent until then, and a failure.
  std::string got()
  {
    if (keeper_ >= 0) close(keeper_);
    keeper_ = -1;
    std::string bytes;
    bool whole = false;  // the reader's end of file came
    char buf[4096];
    pollfd ready = {result_, POLLIN, 0};
    while (result_ >= 0 && !whole) {
      const int r = poll(&ready, 1, 60000);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      const ssize_t n = read(result_, buf, sizeof buf);
      if (n > 0)
        bytes.append(buf, size_t(n));
      else if (n == 0)
        whole = true;
      else if (errno != EINTR)
        break;
    }
    if (result_ >= 0) close(result_);
    result_ = -1;
    EXPECT_TRUE(whole) << "the FIFO's reader stalled, or its pipe failed";
    EXPECT_EQ(end(whole ? 0 : SIGKILL), 0) << "the FIFO's reader: 1, 2 when one of its reads, writes failed";
    return bytes;
  }

private:
  // Waits for the reader, sent `sig` first unless that is 0; its exit
  // status, or 128 + the signal that ended it.
  int end(int sig)
  {
    if (pid_ <= 0) return -1;
    if (sig) kill(pid_, sig);
    int ws = 0;
    while (waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }

  int keeper_;
  int result_ = -1;
  pid_t pid_ = -1;
};

// ---- the table of targets ---------------------------------------------------------

struct Setting {
  Scratch dir;
  std::string target;  // the path saved to
  std::unique_ptr<FifoReader> reader;
  std::string piped;   // what came through the standard output of a piped caller
  ino_t ino = 0;       // of the file the save is to write, before it
  int fd = -1;         // a file the saving child inherits
  std::string skip;    // why the case cannot be set up here
  ~Setting()
  {
    if (fd >= 0) close(fd);
  }
};

struct TargetCase {
  const char* what;
  Caller caller;
  std::function<void(Setting&)> make;  // makes the target and sets `target`
  int code;                            // of the status form: 0 or GVX_FILE_OPEN
  std::function<void(Setting&)> check; // the state after the save
  // Run in the saving child, before the save and after it.
  std::function<void(Setting&)> before = nullptr, after = nullptr;
};

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

// Which road a save of a file takes, as seen from outside.
enum class Road {
  replaced,  // a new file has the name: another inode
  inPlace,   // the same inode holds the volume
  refused    // code 1, the same inode holds the old content
};

// A regular file `name` of `before`, in a directory of mode `dirMode` (0:
// as made, or 0777 for the unprivileged caller); after the save it is of
// `after` and holds the volume, or its old content when the save is refused.
TargetCase ownedFile(const char* what, Caller caller, const std::string& name, Owner before, Road road,
                     Owner after, mode_t dirMode = 0)
{
  return {what, caller,
          [=](Setting& s) {
            s.target = s.dir.file(name);
            s.dir.write(name, kOld);
            ASSERT_EQ(chown(s.target.c_str(), before.uid, before.gid), 0);
            ASSERT_EQ(chmod(s.target.c_str(), before.mode), 0);
            s.ino = s.dir.status(name).st_ino;
            const mode_t mode = dirMode ? dirMode : caller == Caller::user ? 0777 : 0;
            if (mode) {
              ASSERT_EQ(chmod(s.dir.path().c_str(), mode), 0);
            }
          },
          road == Road::refused ? GVX_FILE_OPEN : 0,
          [=](Setting& s) {
            const struct stat st = s.dir.status(name);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, after.uid);
            EXPECT_EQ(st.st_gid, after.gid);
            EXPECT_EQ(st.st_mode & 07777, after.mode);
            EXPECT_EQ(s.dir.read(name), road == Road::refused ? kOld : savedVolume());
            if (road == Road::replaced)
              EXPECT_NE(st.st_ino, s.ino) << "replaced";
            else
              EXPECT_EQ(st.st_ino, s.ino) << "written in place, or not at all";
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
      {"/dev/stdout, standard output appending to a file", Caller::any,
       [](Setting& s) {
         struct stat st;
         if (stat("/dev/stdout", &st) != 0) {
           s.skip = "no /dev/stdout";
           return;
         }
         s.dir.write("log", "earlier output\n");
         s.fd = open(s.dir.file("log").c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(s.fd, 0);
         s.ino = s.dir.status("log").st_ino;
         s.target = "/dev/stdout";
       },
       0,
       [](Setting& s) {
         // What fopen("/dev/stdout", "wb") gives: the file emptied, the
         // volume written, and what the program prints after it appended.
         EXPECT_EQ(s.dir.read("log"), savedVolume() + "later output\n");
         EXPECT_EQ(s.dir.status("log").st_ino, s.ino);
         EXPECT_EQ(s.dir.names(), std::set<std::string>{"log"});
       },
       [](Setting& s) {
         if (dup2(s.fd, 1) != 1) _exit(97);
       },
       [](Setting&) {
         if (write(1, "later output\n", 13) != 13) _exit(96);
       }},
      {"/proc/self/fd/N of a file that has no name", Caller::any,
       [](Setting& s) {
         s.dir.write("f", kOld);
         s.fd = open(s.dir.file("f").c_str(), O_RDWR);
         ASSERT_GE(s.fd, 0);
         ASSERT_EQ(unlink(s.dir.file("f").c_str()), 0);
         s.target = "/proc/self/fd/" + std::to_string(s.fd);
       },
       0,
       [](Setting& s) {
         EXPECT_EQ(bytesAt(s.fd), savedVolume()) << "the open file gets the volume";
         EXPECT_EQ(s.dir.names(), std::set<std::string>()) << "and no file is made";
       }},
      {"a link to a file of the caller's", Caller::any,
       [](Setting& s) {
         s.dir.write("file.gvx", kOld);
         ASSERT_EQ(chmod(s.dir.file("file.gvx").c_str(), 0640), 0);
         s.ino = s.dir.status("file.gvx").st_ino;
         s.target = s.dir.file("link");
         ASSERT_EQ(symlink("file.gvx", s.target.c_str()), 0);
       },
       0,
       [](Setting& s) {
         EXPECT_EQ(s.dir.linkTarget("link"), "file.gvx") << "the link stays";
         EXPECT_EQ(s.dir.read("file.gvx"), savedVolume());
         const struct stat st = s.dir.status("file.gvx");
         EXPECT_EQ(st.st_ino, s.ino) << "the file the link names is written, not replaced";
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_EQ(s.dir.names(), (std::set<std::string>{"link", "file.gvx"}));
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
      {"a file with a second name", Caller::any,
       [](Setting& s) {
         s.dir.write("a.gvx", kOld);
         ASSERT_EQ(link(s.dir.file("a.gvx").c_str(), s.dir.file("b.gvx").c_str()), 0);
         s.ino = s.dir.status("a.gvx").st_ino;
         s.target = s.dir.file("a.gvx");
       },
       0,
       [](Setting& s) {
         EXPECT_EQ(s.dir.read("a.gvx"), savedVolume());
         EXPECT_EQ(s.dir.read("b.gvx"), savedVolume()) << "both names show the volume";
         const struct stat st = s.dir.status("a.gvx");
         EXPECT_EQ(st.st_ino, s.ino);
         EXPECT_EQ(st.st_nlink, 2u);
         EXPECT_EQ(s.dir.names(), (std::set<std::string>{"a.gvx", "b.gvx"}));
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
      {"a name with a trailing slash", Caller::any, [](Setting& s) { s.target = s.dir.file("new.gvx/"); },
       GVX_FILE_OPEN, [](Setting& s) { EXPECT_EQ(s.dir.names(), std::set<std::string>()); }},
      {"a file without an access list in a directory whose default list lets another user read",
       Caller::any,
       [ids](Setting& s) {
         s.dir.write("old.gvx", kOld);
         ASSERT_EQ(chmod(s.dir.file("old.gvx").c_str(), 0640), 0);
         s.ino = s.dir.status("old.gvx").st_ino;
         if (!setAcl(s.dir.path(), kDefaultAcl, directoryAclLetting(ids.other), &s.skip)) return;
         s.target = s.dir.file("old.gvx");
       },
       0,
       [](Setting& s) {
         EXPECT_EQ(aclOf(s.dir.file("old.gvx")), "") << "none, as the old file had none";
         const struct stat st = s.dir.status("old.gvx");
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_NE(st.st_ino, s.ino) << "replaced";
         EXPECT_EQ(s.dir.read("old.gvx"), savedVolume());
         EXPECT_EQ(s.dir.names(), std::set<std::string>{"old.gvx"});
       }},
      {"a file whose access list lets another user read", Caller::any,
       [ids](Setting& s) {
         s.dir.write("old.gvx", kOld);
         ASSERT_EQ(chmod(s.dir.file("old.gvx").c_str(), 0640), 0);
         s.ino = s.dir.status("old.gvx").st_ino;
         if (!setAcl(s.dir.file("old.gvx"), kAccessAcl, fileAclLetting(ids.other), &s.skip)) return;
         s.target = s.dir.file("old.gvx");
       },
       0,
       [ids](Setting& s) {
         EXPECT_EQ(aclOf(s.dir.file("old.gvx")), fileAclLetting(ids.other)) << "the list is kept";
         const struct stat st = s.dir.status("old.gvx");
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_NE(st.st_ino, s.ino) << "replaced";
         EXPECT_EQ(s.dir.read("old.gvx"), savedVolume());
         EXPECT_EQ(s.dir.names(), std::set<std::string>{"old.gvx"});
       }},
      ownedFile("a name of 255 bytes", Caller::any, std::string(251, 'n') + ".gvx", mine, Road::replaced, mine),
      ownedFile("an old 0600 file", Caller::any, "old.gvx", {me, myGroup, 0600}, Road::replaced,
                {me, myGroup, 0600}),
      ownedFile("a write-protected file, for root", Caller::root, "old.gvx", {0, 0, 0444}, Road::replaced,
                {0, 0, 0444}),
      ownedFile("another user's 0640 file, for root", Caller::root, "old.gvx", {ids.other, ids.other, 0640},
                Road::inPlace, {ids.other, ids.other, 0640}),
      ownedFile("another user's set-user-id file, for root", Caller::root, "tool",
                {ids.other, ids.other, 04755}, Road::inPlace, {ids.other, ids.other, 04755}),
      ownedFile("another user's file in a sticky directory anyone may write, for root", Caller::root,
                "planted.gvx", {ids.other, ids.other, 0644},
                protectedRegular() >= 1 ? Road::refused : Road::inPlace, {ids.other, ids.other, 0644}, 01777),
      ownedFile("root's 0666 file in a sticky directory anyone may write", Caller::user, "shared.gvx",
                {0, 0, 0666}, Road::inPlace, {0, 0, 0666}, 01777),
      ownedFile("the caller's file of a group he belongs to", Caller::user, "shared.gvx",
                {ids.caller, ids.shared, 0664}, Road::replaced, {ids.caller, ids.shared, 0664}),
      // A write by a user without the privilege clears the set-user-id bit.
      ownedFile("another user's set-user-id file the caller's group may write", Caller::user, "tool",
                {ids.other, ids.shared, 04775}, Road::inPlace, {ids.other, ids.shared, 0775}),
      ownedFile("another user's 0644 file in a directory anyone may write", Caller::user, "theirs.gvx",
                {ids.other, ids.other, 0644}, Road::refused, {ids.other, ids.other, 0644}),
      ownedFile("a write-protected file of the caller's", Caller::user, "mine.gvx",
                {ids.caller, ids.caller, 0444}, Road::refused, {ids.caller, ids.caller, 0444}),
      // Its access list is read through /proc, the file being open only as a path.
      ownedFile("a file of the caller's he may write but not read", Caller::user, "mine.gvx",
                {ids.caller, ids.caller, 0200}, Road::replaced, {ids.caller, ids.caller, 0200}),
      ownedFile("the caller's file in a directory he may not write", Caller::user, "mine.gvx",
                {ids.caller, ids.caller, 0644}, Road::inPlace, {ids.caller, ids.caller, 0644}, 0555),
      ownedFile("the caller's file in a directory he may search and write but not read", Caller::user,
                "mine.gvx", {ids.caller, ids.caller, 0644}, Road::replaced, {ids.caller, ids.caller, 0644},
                0333),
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

// Saves through the status form, then (afresh) through save(name), the way
// the case's caller does, and checks the code or the end, then the state.
// Each save runs in a child, so that one which ends the process, or changes
// its user, ends no more than that. An empty result: the case ran.
std::string runCase(const TargetCase& c)
{
  VolPtr v = smallVolume();
  EXPECT_LT(savedVolume().size(), size_t(PIPE_BUF * 16)) << "what a pipe holds";
  const bool user = c.caller == Caller::user;
  for (Form form : kForms) {
    SCOPED_TRACE(std::string(c.what) + ", " + formName(form));
    Setting s;
    c.make(s);
    if (!s.skip.empty()) return s.skip;
    if (testing::Test::HasFatalFailure()) return "";
    const std::function<int()> save = [&] {
      if (c.before) c.before(s);
      if (user) becomeCaller();
      const int rc = saveThrough(form, v.get(), s.target);
      if (c.after) c.after(s);
      return rc;
    };
    if (form == Form::grid && c.code != 0)
      EXPECT_EXIT(save(), ExitedWithCode(1), exactly("gvxGrid<t>::save : " + s.target + " -- File open error\n"));
    else if (c.caller == Caller::piped)
      EXPECT_EQ(withPipedStdout(save, &s.piped), c.code);
    else
      EXPECT_EQ(robust::exitStatusOf(save), c.code);
    c.check(s);
  }
  return "";
}

TEST(SaveTarget, EachTargetKeepsWhatItIsAndGetsTheVolume)
{
  const bool root = geteuid() == 0;
  std::vector<std::string> skipped;
  for (const TargetCase& c : targetCases()) {
    if (c.caller != Caller::any && c.caller != Caller::piped && !root) {
      skipped.push_back(std::string(c.what) + ": needs root, to make a device, give files away or become another user");
      continue;
    }
    const std::string why = runCase(c);
    if (!why.empty()) skipped.push_back(std::string(c.what) + ": " + why);
  }
  if (!skipped.empty()) {
    std::string list;
    for (const std::string& s : skipped) list += "\n  " + s;
    GTEST_SKIP() << skipped.size() << " cases skipped:" << list;
  }
}

// A pipe whose reader goes while the save writes raises SIGPIPE, as any
// write to it does; a caller that ignores the signal gets code 39.
TEST(SaveTarget, APipeWhoseReaderHasGoneRaisesSigpipeOrGivesCode39)
{
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "ignored" : "not ignored");
    Scratch d;
    const std::string target = d.file("out");
    ASSERT_EQ(symlink("/proc/self/fd/1", target.c_str()), 0);
    const int status = robust::exitStatusOf([&] {
      int fds[2];
      if (pipe(fds) != 0 || dup2(fds[1], 1) != 1 || signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL) == SIG_ERR)
        return 98;
      close(fds[1]);
      auto write = [](FILE* fp, void* reader) {
        close(*static_cast<int*>(reader));  // the reader goes
        std::fputs("new", fp);
        return 0;
      };
      return gvxReplaceFile(target.c_str(), write, &fds[0]);
    });
    EXPECT_EQ(status, ignored ? GVX_FILE_WRITE : 128 + SIGPIPE);
  }
}

// ---- changes made while a save runs ---------------------------------------------------

// What the target is while `write` fills the new file is what counts: the
// mode, group and access list as they are then are kept, and a target that
// has become something a replace would not keep is written in place.
TEST(SaveTarget, TheTargetAsItIsAtTheEndOfTheSaveCounts)
{
  struct Case {
    const char* what;
    std::function<void(Scratch&)> change;  // made while the save writes
    std::function<void(Scratch&, ino_t before)> check;
    bool needsAcl;
  };
  const uid_t other = unusedIds().other;
  const Case cases[] = {
      {"its mode narrowed to 0600",
       [](Scratch& d) { ASSERT_EQ(chmod(d.file("v.gvx").c_str(), 0600), 0); },
       [](Scratch& d, ino_t before) {
         const struct stat st = d.status("v.gvx");
         EXPECT_EQ(st.st_mode & 07777, 0600u);
         EXPECT_NE(st.st_ino, before) << "replaced";
         EXPECT_EQ(d.read("v.gvx"), "new");
       },
       false},
      {"an access list given to it",
       [other](Scratch& d) {
         std::string why;
         ASSERT_TRUE(setAcl(d.file("v.gvx"), kAccessAcl, fileAclLetting(other), &why)) << why;
       },
       [other](Scratch& d, ino_t) {
         EXPECT_EQ(aclOf(d.file("v.gvx")), fileAclLetting(other));
         EXPECT_EQ(d.status("v.gvx").st_mode & 07777, 0640u);
         EXPECT_EQ(d.read("v.gvx"), "new");
       },
       true},
      {"a second name given to it",
       [](Scratch& d) { ASSERT_EQ(link(d.file("v.gvx").c_str(), d.file("w.gvx").c_str()), 0); },
       [](Scratch& d, ino_t before) {
         EXPECT_EQ(d.status("v.gvx").st_ino, before) << "written in place";
         EXPECT_EQ(d.read("w.gvx"), "new") << "both names show the new content";
         EXPECT_EQ(d.names(), (std::set<std::string>{"v.gvx", "w.gvx"}));
       },
       false},
      {"replaced by a link to another file",
       [](Scratch& d) {
         d.write("other.gvx", kOld);
         ASSERT_EQ(unlink(d.file("v.gvx").c_str()), 0);
         ASSERT_EQ(symlink("other.gvx", d.file("v.gvx").c_str()), 0);
       },
       [](Scratch& d, ino_t) {
         EXPECT_EQ(d.linkTarget("v.gvx"), "other.gvx") << "the link stays";
         EXPECT_EQ(d.read("other.gvx"), "new") << "written through it";
         EXPECT_EQ(d.names(), (std::set<std::string>{"v.gvx", "other.gvx"}));
       },
       false},
      {"removed", [](Scratch& d) { ASSERT_EQ(unlink(d.file("v.gvx").c_str()), 0); },
       [](Scratch& d, ino_t) {
         EXPECT_EQ(d.read("v.gvx"), "new");
         EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch d;
    d.write("v.gvx", kOld);
    ASSERT_EQ(chmod(d.file("v.gvx").c_str(), 0640), 0);
    if (c.needsAcl) {
      std::string why;
      if (!setAcl(d.file("v.gvx"), kAccessAcl, aclBytes({{kUserObj, 6, kNoId}, {kGroupObj, 4, kNoId},
                                                           {kOther, 0, kNoId}}),
                  &why))
        continue;  // no access lists on this file system
    }
    const ino_t before = d.status("v.gvx").st_ino;
    struct Job {
      const Case* c;
      Scratch* d;
    } job = {&c, &d};
    auto write = [](FILE* fp, void* context) {
      const Job* j = static_cast<const Job*>(context);
      j->c->change(*j->d);
      std::fputs("new", fp);
      return 0;
    };
    EXPECT_EQ(gvxReplaceFile(d.file("v.gvx").c_str(), write, &job), 0);
    c.check(d, before);
  }
}

// ---- saves that end before their file is whole ---------------------------------------

// A save killed while it writes (a file-size limit of 16 KiB, whose signal
// ends the process) leaves the old file as it was and nothing beside it.
TEST(SaveTarget, AKilledSaveLeavesNothingBesideTheTarget)
{
  VolPtr v = rawRecordVolume(64, 64, 16);  // a file of 64 KiB and more
  for (const char* name : {"old.gvx", "new.gvx"})
    for (Form form : kForms) {
      SCOPED_TRACE(std::string(name) + ", " + formName(form));
      Scratch d;
      d.write("old.gvx", kOld);
      const std::string target = d.file(name);
      const int status = robust::exitStatusOf([&] {
        // No core file: the signal's default action would write one.
        const rlimit none = {0, 0}, room = {16384, 16384};
        if (setrlimit(RLIMIT_CORE, &none) != 0 || prctl(PR_SET_DUMPABLE, 0) != 0 ||
            signal(SIGXFSZ, SIG_DFL) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &room) != 0)
          return 98;
        if (form == Form::status) return gvxSaveVolume(v.get(), target.c_str());
        v->save(target.c_str());
        return 0;
      });
      EXPECT_EQ(status, 128 + SIGXFSZ) << "the save is killed";
      EXPECT_EQ(d.names(), std::set<std::string>{"old.gvx"});
      EXPECT_EQ(d.read("old.gvx"), kOld);
    }
}

// ---- names others may plant ---------------------------------------------------------

// Runs `body` in a child that first waits until `prepare(its pid)` has run
// here; returns its exit status.
int exitStatusAfter(const std::function<void(pid_t)>& prepare, const std::function<int()>& body)
{
  int go[2];
  if (pipe(go) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(go[1]);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(97);
    _exit(body());
  }
  close(go[0]);
  prepare(pid);
  if (write(go[1], "g", 1) != 1) ADD_FAILURE() << "child not started";
  close(go[1]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Links another user could plant in a directory he may write, under names
// derived from the saving process, do not stop the save, and nothing is
// written where they point; nor does a name that comes to exist just as the
// save would make its new file under it. Both with unnamed files and where
// the file system refuses them.
TEST(SaveTarget, PlantedNamesNeitherStopNorRedirectASave)
{
  VolPtr v = smallVolume();
  for (bool unnamed : {true, false})
    for (const char* name : {"old.gvx", "new.gvx"})
      for (Form form : kForms) {
        SCOPED_TRACE(std::string(unnamed ? "unnamed files" : "no unnamed files") + ", " + name + ", " +
                     formName(form));
        Scratch d;
        d.write("old.gvx", kOld);
        const std::string target = d.file(name);
        std::set<std::string> planted;
        const int status = exitStatusAfter(
            [&](pid_t pid) {
              for (int i = 0; i < 2000; ++i) {
                const std::string p = ".gvxsave" + std::to_string(pid) + "." + std::to_string(i);
                ASSERT_EQ(symlink("elsewhere", d.file(p).c_str()), 0);
                planted.insert(p);
              }
            },
            [&] {
              // Where unnamed files are refused, the first three names the
              // save draws exist by the time it makes its file.
              int taken = 0;
              struct stat scratch;
              if (stat(d.path().c_str(), &scratch) != 0) return 95;
              OpenHookScope hook(openHook, [&](int dir, const char* path, int flags, mode_t, int* result) {
                struct stat at;
                if (fstat(dir, &at) != 0 || at.st_dev != scratch.st_dev || at.st_ino != scratch.st_ino)
                  return false;  // not the test's directory
                if (!unnamed && unnamedFile(flags)) {
                  *result = -1;
                  errno = EOPNOTSUPP;
                  return true;
                }
                if (!unnamed && (flags & O_CREAT) && (flags & O_EXCL) && taken < 3) {
                  ++taken;
                  if (symlinkat("elsewhere", dir, path) != 0 && errno != EEXIST) _exit(96);
                }
                return false;
              });
              return saveThrough(form, v.get(), target);
            });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(d.read(name), savedVolume());
        EXPECT_FALSE(d.exists("elsewhere")) << "nothing written where a planted link points";
        std::set<std::string> names = d.names();
        for (const std::string& p : planted) EXPECT_EQ(names.erase(p), 1u) << p;
        // What the hook planted where unnamed files are refused.
        size_t hooked = 0;
        for (auto it = names.begin(); it != names.end();)
          if (d.linkTarget(*it) == "elsewhere" && *it != name) {
            it = names.erase(it);
            ++hooked;
          } else {
            ++it;
          }
        EXPECT_EQ(hooked, unnamed ? 0u : 3u) << "three drawn names existed, and were drawn again";
        EXPECT_EQ(names, (std::set<std::string>{"old.gvx", name})) << "no new file left beside the target";
        if (std::string(name) == "new.gvx") {
          EXPECT_EQ(d.read("old.gvx"), kOld);
        }
      }
}

// ---- a file mounted on its own --------------------------------------------------------

// A file bind-mounted over another cannot be renamed over: the kernel
// refuses the rename although every check passed, and the save writes it in
// place instead, with no new file left. In a mount namespace of a child's
// own, so that no mount reaches the rest of the machine.
TEST(SaveTarget, ABindMountedFileIsWrittenInPlace)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
  const int kNotPermitted = 77;
  VolPtr v = smallVolume();
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    Scratch d;
    d.write("source.gvx", kOld);
    d.write("target.gvx", kOld);
    const std::string target = d.file("target.gvx");
    // The child reports what it finds in its own namespace: 0 when all is
    // as it should be.
    const int status = robust::exitStatusOf([&] {
      if (!ownMounts() || mount(d.file("source.gvx").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return kNotPermitted;
      if (const int rc = saveThrough(form, v.get(), target)) return rc;
      if (d.read("target.gvx") != savedVolume()) return 20;
      if (d.read("source.gvx") != savedVolume()) return 21;  // the mounted file itself
      if (d.names() != std::set<std::string>{"source.gvx", "target.gvx"}) return 22;
      return 0;
    });
    if (status == kNotPermitted) GTEST_SKIP() << "no mount namespace of its own allowed here";
    EXPECT_EQ(status, 0) << "20, 21: the target, the mounted file without the volume; 22: a file left";
    EXPECT_EQ(d.names(), (std::set<std::string>{"source.gvx", "target.gvx"}));
  }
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

// ---- saves of one name by several processes ---------------------------------------

// A volume whose voxels tell which save wrote it: voxel (0, 0, 0) holds the
// save's token, every other voxel a value that follows from the token and
// the voxel's place.
const int kTokenSide = 32;

int tokenVoxel(int token, int x, int y, int z)
{
  return (token + 7 * x + 131 * y + 3371 * z) & 0xffff;
}

VolPtr tokenVolume(int token)
{
  VolPtr v(gvxCreateRawVolume(kTokenSide, kTokenSide, kTokenSide, gvxUInt16Type, 1));
  for (int z = 0; z < kTokenSide; ++z)
    for (int y = 0; y < kTokenSide; ++y)
      for (int x = 0; x < kTokenSide; ++x) v->setVal(x, y, z, float(tokenVoxel(token, x, y, z)), 0);
  return v;
}

// The token of a volume whose every voxel is as one save wrote it; -1 for
// anything else.
int tokenOf(const gvxVolume* v)
{
  if (!v || v->getNBands() != 1 || v->getNX(0) != kTokenSide || v->getNY(0) != kTokenSide ||
      v->getNZ(0) != kTokenSide)
    return -1;
  const int token = int(v->getVal(0, 0, 0, 0));
  for (int z = 0; z < kTokenSide; ++z)
    for (int y = 0; y < kTokenSide; ++y)
      for (int x = 0; x < kTokenSide; ++x)
        if (int(v->getVal(x, y, z, 0)) != tokenVoxel(token, x, y, z)) return -1;
  return token;
}

// A child started now, running `body` alongside the test and the other
// children; what it reports comes back through a pipe.
struct Running {
  pid_t pid = -1;
  int report = -1;
};

template <class Report>
Running start(const std::function<Report()>& body)
{
  Running r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  std::fflush(nullptr);
  r.pid = fork();
  if (r.pid == 0) {
    close(fds[0]);
    const Report out = body();
    _exit(write(fds[1], &out, sizeof out) == ssize_t(sizeof out) ? 0 : 1);
  }
  close(fds[1]);
  r.report = fds[0];
  return r;
}

// What the child reported; false when it ended without a report.
template <class Report>
bool finish(Running& r, Report* out)
{
  const bool got = r.report >= 0 && read(r.report, out, sizeof *out) == ssize_t(sizeof *out);
  if (r.report >= 0) close(r.report);
  int ws = 0;
  if (r.pid > 0) waitpid(r.pid, &ws, 0);
  return got && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

// Several processes save one name over and over, through both forms, while
// others load it: every load is a whole volume of one save, and the name
// ends on the last save of one of the writers. A save that went in place
// because another had renamed its file over the name meanwhile showed
// readers half-written volumes.
TEST(SaveTarget, SavesOfOneNameByManyProcessesStayWhole)
{
  const int kWriters = 3, kReaders = 2, kSaves = 40;
  Scratch d;
  const std::string target = d.file("v.gvx");
  ASSERT_EQ(gvxSaveVolume(tokenVolume(0).get(), target.c_str()), 0);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);

  struct Loads {
    int done = 0, failed = 0, mixed = 0;
  };
  std::vector<Running> readers;
  for (int r = 0; r < kReaders; ++r)
    readers.push_back(start<Loads>([&] {
      close(stop[1]);
      // A failed load says why on the standard error stream: counted, not shown.
      const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (quiet < 0 || dup2(quiet, 2) < 0) _exit(98);
      Loads loads;
      pollfd ended = {stop[0], POLLIN, 0};
      while (poll(&ended, 1, 0) == 0) {
        VolPtr v(gvxLoadRawVolume(target.c_str()));
        ++loads.done;
        if (!v)
          ++loads.failed;
        else if (tokenOf(v.get()) < 0)
          ++loads.mixed;
      }
      return loads;
    }));
  std::vector<Running> writers;
  for (int w = 1; w <= kWriters; ++w)
    writers.push_back(start<int>([&, w] {
      for (int i = 0; i < kSaves; ++i) {
        VolPtr v = tokenVolume(1000 * w + i);
        if (i % 2 == 0) {
          if (const int rc = gvxSaveVolume(v.get(), target.c_str())) return rc;
        } else {
          v->save(target.c_str());
        }
      }
      return 0;
    }));
  for (Running& w : writers) {
    int rc = -1;
    EXPECT_TRUE(finish(w, &rc)) << "a writer ended without a report";
    EXPECT_EQ(rc, 0) << "a save's status";
  }
  close(stop[1]);
  close(stop[0]);
  for (Running& r : readers) {
    Loads loads;
    ASSERT_TRUE(finish(r, &loads)) << "a reader ended without a report";
    EXPECT_GT(loads.done, 0);
    EXPECT_EQ(loads.failed, 0) << "of " << loads.done << " loads";
    EXPECT_EQ(loads.mixed, 0) << "of " << loads.done << " loads";
  }
  VolPtr last(gvxLoadRawVolume(target.c_str()));
  const int token = tokenOf(last.get());
  EXPECT_TRUE(token / 1000 >= 1 && token / 1000 <= kWriters && token % 1000 == kSaves - 1)
      << "the last save of a writer, not " << token;
  EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
}

// Once the new file is whole, the target as it is then decides by the rule
// of the start: a file of the caller's own, whichever it now is, or a free
// name is replaced, taking what that file is or what open makes.
TEST(SaveTarget, TheTargetAtTheEndDecidesByTheRuleOfTheStart)
{
  struct Case {
    const char* what;
    bool old;     // an old file at the start
    mode_t made;  // 0: the name is freed meanwhile; else the mode of a file renamed over it
  };
  const Case cases[] = {
      {"another file of the caller's renamed over the old one", true, 0604},
      {"a file of the caller's renamed over a free name", false, 0604},
      {"the old file removed", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch d;
    if (c.old) d.write("v.gvx", kOld);
    struct Job {
      const Case* c;
      Scratch* d;
      ino_t renamed;
    } job = {&c, &d, 0};
    auto write = [](FILE* fp, void* context) {
      Job* j = static_cast<Job*>(context);
      if (j->c->made) {
        j->d->write("other.gvx", kOld);
        if (chmod(j->d->file("other.gvx").c_str(), j->c->made) != 0) return 90;
        j->renamed = j->d->status("other.gvx").st_ino;
        if (rename(j->d->file("other.gvx").c_str(), j->d->file("v.gvx").c_str()) != 0) return 91;
      } else if (unlink(j->d->file("v.gvx").c_str()) != 0) {
        return 92;
      }
      std::fputs("new", fp);
      return 0;
    };
    const mode_t mask = umask(027);
    const int rc = gvxReplaceFile(d.file("v.gvx").c_str(), write, &job);
    umask(mask);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(d.read("v.gvx"), "new");
    EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
    const struct stat st = d.status("v.gvx");
    if (c.made) {
      EXPECT_NE(st.st_ino, job.renamed) << "replaced, not written in place";
      EXPECT_EQ(st.st_mode & 07777, c.made) << "the mode of the file it replaced";
    } else {
      EXPECT_EQ(st.st_mode & 07777, 0640u) << "as open makes a file under umask 027";
    }
  }
}

// ---- a file mounted on its own, on a small file system --------------------------------

// A file bind-mounted on itself is written in place from the start, so that
// a file system with room for one volume takes it: a save that wrote a new
// file first, then found the rename refused, had to copy it in and ran out
// of room with the target emptied. In a mount namespace of a child's own.
TEST(SaveTarget, AFileMountedOnItsOwnIsWrittenInPlaceWithRoomForOneVolume)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
  const int kNotPermitted = 77;
  VolPtr v = rawRecordVolume(256, 256, 66);  // 4.3 MB
  const std::string& bytes = savedBytes(v.get());
  ASSERT_GT(bytes.size(), size_t(4300000));
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    Scratch d;
    ASSERT_EQ(mkdir(d.file("small").c_str(), 0755), 0);
    const std::string target = d.file("small/v.gvx");
    const int status = robust::exitStatusOf([&] {
      if (!ownMounts() || mount("tmpfs", d.file("small").c_str(), "tmpfs", 0, "size=6m") != 0)
        return kNotPermitted;
      d.write("small/v.gvx", std::string(100000, 'o'));
      if (mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return kNotPermitted;
      if (const int rc = saveThrough(form, v.get(), target)) return rc;
      if (d.read("small/v.gvx") != bytes) return 20;
      if (d.names("small") != std::set<std::string>{"v.gvx"}) return 21;
      return 0;
    });
    if (status == kNotPermitted) GTEST_SKIP() << "no mount namespace of its own allowed here";
    EXPECT_EQ(status, 0) << "20: the target without the volume; 21: a file left beside it";
  }
}

// ---- without /proc --------------------------------------------------------------------

// Where /proc is not mounted (a chroot, a small container), the caller's own
// file is still replaced: a new file beside it that takes its mode and
// access list, so that a save that fails leaves the old file whole. /proc
// is hidden in a mount namespace of a child's own.
TEST(SaveTarget, WithoutProcTheCallersOwnFileIsStillReplaced)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
  const int kNotPermitted = 77, kNoAcl = 78;
  const uid_t other = unusedIds().other;
  VolPtr v = smallVolume();
  Scratch d;
  d.write("v.gvx", kOld);
  ASSERT_EQ(chmod(d.file("v.gvx").c_str(), 0640), 0);
  std::string why;
  const bool acl = setAcl(d.file("v.gvx"), kAccessAcl, fileAclLetting(other), &why);
  const std::string target = d.file("v.gvx");
  // Held open, the old file keeps its inode from being given to a new one.
  const int old = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old, 0);
  struct stat before;
  ASSERT_EQ(fstat(old, &before), 0);
  const int status = robust::exitStatusOf([&] {
    struct stat proc;
    if (!ownMounts() || mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") != 0 || stat("/proc/self/fd", &proc) == 0)
      return kNotPermitted;
    // A save that fails leaves the old file.
    auto failing = [](FILE* fp, void*) { return std::fputs("half", fp) < 0 ? 1 : GVX_FILE_WRITE; };
    if (gvxReplaceFile(target.c_str(), failing, nullptr) != GVX_FILE_WRITE) return 10;
    if (d.read("v.gvx") != kOld || d.names() != std::set<std::string>{"v.gvx"}) return 11;
    if (statusSave(v.get(), target) != 0) return 12;
    v->save(target.c_str());
    return acl ? 0 : kNoAcl;
  });
  if (status == kNotPermitted) GTEST_SKIP() << "no mount namespace of its own allowed here";
  EXPECT_TRUE(status == 0 || status == kNoAcl)
      << status << "; 10, 11: the failed save did not leave the old file; 12: the save failed";
  EXPECT_EQ(d.read("v.gvx"), savedVolume());
  EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
  const struct stat st = d.status("v.gvx");
  EXPECT_NE(st.st_ino, before.st_ino) << "replaced, not written in place";
  EXPECT_EQ(bytesAt(old), kOld) << "the old file untouched";
  close(old);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (acl) {
    EXPECT_EQ(aclOf(target), fileAclLetting(other));
  }
}

// ---- a link to the new file made during the save ---------------------------------------

// Where the name has become a link to the save's own new file by the time it
// is whole, the save writes in place onto that file, which holds the volume
// already: it is neither emptied nor left without a name the link reaches.
TEST(SaveTarget, ALinkToTheNewFileMadeDuringTheSaveKeepsTheVolume)
{
  struct Case {
    const char* what;
    bool unnamed;   // the new file is made unnamed
    bool symbolic;  // the name becomes a symbolic link to the new file's name; else a hard link
  };
  const Case cases[] = {
      {"a hard link to the unnamed new file", true, false},
      {"a hard link to the named new file", false, false},
      {"a symbolic link to the named new file", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch d;
    d.write("v.gvx", kOld);
    struct stat scratch;
    ASSERT_EQ(stat(d.path().c_str(), &scratch), 0);
    // The name the save gives its new file, where it makes it named.
    std::string made;
    OpenHookScope hook(openHook, [&](int dir, const char* path, int flags, mode_t, int* result) {
      struct stat at;
      if (fstat(dir, &at) != 0 || at.st_dev != scratch.st_dev || at.st_ino != scratch.st_ino) return false;
      if (!c.unnamed && unnamedFile(flags)) {
        *result = -1;
        errno = EOPNOTSUPP;
        return true;
      }
      if ((flags & O_CREAT) && (flags & O_EXCL)) made = path;
      return false;
    });
    struct Job {
      const Case* c;
      Scratch* d;
      const std::string* made;
    } job = {&c, &d, &made};
    auto write = [](FILE* fp, void* context) {
      const Job* j = static_cast<const Job*>(context);
      const std::string target = j->d->file("v.gvx");
      if (unlink(target.c_str()) != 0) return 90;
      if (j->c->unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fileno(fp));
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) return 91;
      } else if (j->made->empty()) {
        return 92;
      } else if (j->c->symbolic ? symlink(j->made->c_str(), target.c_str()) != 0
                                : link(j->d->file(*j->made).c_str(), target.c_str()) != 0) {
        return 93;
      }
      std::fputs("new", fp);
      return 0;
    };
    EXPECT_EQ(gvxReplaceFile(d.file("v.gvx").c_str(), write, &job), 0);
    EXPECT_EQ(d.read("v.gvx"), "new");
    if (c.symbolic) {
      EXPECT_EQ(d.linkTarget("v.gvx"), made);
      EXPECT_EQ(d.names(), (std::set<std::string>{"v.gvx", made}));
    } else {
      EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
      EXPECT_EQ(d.status("v.gvx").st_nlink, 1u);
    }
  }
}

// ---- files the kernel marks ------------------------------------------------------------

// A file marked append-only or immutable can be neither replaced nor
// emptied: the save is refused with the open error before any new file is
// made, and the file keeps its content.
TEST(SaveTarget, AppendOnlyAndImmutableFilesAreRefusedBeforeAnyFileIsMade)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mark files";
  VolPtr v = smallVolume();
  for (int flag : {int(FS_APPEND_FL), int(FS_IMMUTABLE_FL)}) {
    SCOPED_TRACE(flag == int(FS_APPEND_FL) ? "append-only" : "immutable");
    Scratch d;
    d.write("v.gvx", kOld);
    const std::string target = d.file("v.gvx");
    if (!setInodeFlags(target, flag, true)) GTEST_SKIP() << "no inode flags on this file system";
    struct Unmark {
      std::string path;
      int flag;
      ~Unmark() { setInodeFlags(path, flag, false); }
    } unmark = {target, flag};
    struct stat scratch;
    ASSERT_EQ(stat(d.path().c_str(), &scratch), 0);
    int made = 0;
    OpenHookScope hook(openHook, [&](int dir, const char*, int flags, mode_t, int*) {
      struct stat at;
      if (fstat(dir, &at) == 0 && at.st_dev == scratch.st_dev && at.st_ino == scratch.st_ino &&
          ((flags & O_CREAT) || unnamedFile(flags)))
        ++made;
      return false;
    });
    EXPECT_EQ(statusSave(v.get(), target), GVX_FILE_OPEN);
    EXPECT_EQ(made, 0) << "a new file made for a target that cannot be replaced";
    EXPECT_EXIT(v->save(target.c_str()), ExitedWithCode(1),
                exactly("gvxGrid<t>::save : " + target + " -- File open error\n"));
    EXPECT_EQ(d.read("v.gvx"), kOld);
    EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
  }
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
    // A link is written in place, so the refusal has to come before its open.
    ASSERT_EQ(symlink("old.gvx", d.file("link.gvx").c_str()), 0);
    for (const char* name : {"old.gvx", "new.gvx", "link.gvx"}) {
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
      EXPECT_EQ(d.names(), (std::set<std::string>{"old.gvx", "link.gvx"})) << c.what << " to " << name;
      EXPECT_EQ(d.read("old.gvx"), kOld) << c.what << " to " << name;
    }
    if (!c.fits) {
      EXPECT_EQ(statusSave(v.get(), d.file("missing/new.gvx")), GVX_TF_TOO_LONG)
          << c.what << ": the refusal comes before the open error";
      // The stream form and the whole-volume writer share the header writer.
      EXPECT_EXIT(v->save(tmpfile()), ExitedWithCode(1), exactly(refusal)) << c.what;
      const gvxHeader held = v->getHeader();
      gvxHeader h = gvxDupHeader(&held);
      h.nbands = 1;
      const std::vector<gvxInt16> buf(5 * 4 * 3, 1);
      for (const char* name : {"old.gvx", "link.gvx"})
        EXPECT_EXIT(gvxWriteGrid(d.file(name).c_str(), buf.data(), &h), ExitedWithCode(1),
                    exactly(refusal))
            << c.what << " to " << name;
      gvxDelHeader(&h);
      EXPECT_EQ(d.read("old.gvx"), kOld) << c.what;
    }
  }
}

}  // namespace
