// Saves that another party, the caller himself or the kernel's own rules
// interfere with while they run: a directory of the path exchanged around
// the read of the target's access list, a directory that lets no name go,
// the target linked to the new file just before the rename or through /proc
// to the save's own descriptor, a target made a link at the last fit's
// sync, the caller's own lock and lease on the target, a target whose mode
// changes at every look. The calls where the interference happens are
// hooked in this test binary, the format library's calls included (it is
// linked in statically).
#include "io/io_support.h"
#include "robust/child.h"
#include "robust/save_support.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <vector>

using namespace iotest;
using namespace savetest;
using ::testing::ExitedWithCode;

namespace {

// What a test does around a call of this thread, when set. Each hook is
// taken away while it runs, so that the calls it makes itself pass
// unhooked.
thread_local std::function<ssize_t(const std::function<ssize_t()>& read)> aclReadHook;
thread_local std::function<void(int dir, const char* name)> statHook;
thread_local std::function<void(int dir, const char* from, const char* to)> renameHook;

// Runs `call(hook)` with the hook taken away meanwhile.
template <class Hook, class Call>
auto unhooked(Hook& slot, Call call)
{
  Hook held = std::move(slot);
  slot = nullptr;
  auto result = call(held);
  slot = std::move(held);
  return result;
}

template <class F>
F* realFunction(const char* symbol)
{
  return reinterpret_cast<F*>(dlsym(RTLD_NEXT, symbol));
}

// A read of an access list: `read` is the real call, run by the hook when
// there is one. Its errno is what the caller sees, whatever the hook did.
ssize_t aroundAclRead(const char* name, const std::function<ssize_t()>& read)
{
  if (!aclReadHook || std::strcmp(name, kAccessAcl) != 0) return read();
  int readErrno = 0;
  const ssize_t got = unhooked(aclReadHook, [&](const auto& hook) {
    return hook([&] {
      const ssize_t n = read();
      readErrno = errno;
      return n;
    });
  });
  errno = readErrno;
  return got;
}

// Named by their symbols, so that every call of the binary passes here.
extern "C" ssize_t hookedGetxattr(const char* path, const char* name, void* value, size_t size) __asm__("getxattr");
extern "C" ssize_t hookedLgetxattr(const char* path, const char* name, void* value, size_t size) __asm__("lgetxattr");
extern "C" ssize_t hookedFgetxattr(int fd, const char* name, void* value, size_t size) __asm__("fgetxattr");
extern "C" int hookedFstatat(int dir, const char* name, struct stat* st, int flags) __asm__("fstatat");
extern "C" int hookedRenameat(int fromDir, const char* from, int toDir, const char* to) __asm__("renameat");

}  // namespace

extern "C" ssize_t hookedGetxattr(const char* path, const char* name, void* value, size_t size)
{
  static const auto real = realFunction<ssize_t(const char*, const char*, void*, size_t)>("getxattr");
  return aroundAclRead(name, [&] { return real(path, name, value, size); });
}

extern "C" ssize_t hookedLgetxattr(const char* path, const char* name, void* value, size_t size)
{
  static const auto real = realFunction<ssize_t(const char*, const char*, void*, size_t)>("lgetxattr");
  return aroundAclRead(name, [&] { return real(path, name, value, size); });
}

extern "C" ssize_t hookedFgetxattr(int fd, const char* name, void* value, size_t size)
{
  static const auto real = realFunction<ssize_t(int, const char*, void*, size_t)>("fgetxattr");
  return aroundAclRead(name, [&] { return real(fd, name, value, size); });
}

extern "C" int hookedFstatat(int dir, const char* name, struct stat* st, int flags)
{
  static const auto real = realFunction<int(int, const char*, struct stat*, int)>("fstatat");
  if (statHook)
    unhooked(statHook, [&](const auto& hook) {
      hook(dir, name);
      return 0;
    });
  return real(dir, name, st, flags);
}

extern "C" int hookedRenameat(int fromDir, const char* from, int toDir, const char* to)
{
  static const auto real = realFunction<int(int, const char*, int, const char*)>("renameat");
  if (renameHook && fromDir == toDir)
    unhooked(renameHook, [&](const auto& hook) {
      hook(fromDir, from, to);
      return 0;
    });
  return real(fromDir, from, toDir, to);
}

namespace {

// Whether `fd` is open on the directory `path`.
bool isDirectory(int fd, const std::string& path)
{
  struct stat at, there;
  return fstat(fd, &at) == 0 && stat(path.c_str(), &there) == 0 && at.st_dev == there.st_dev &&
         at.st_ino == there.st_ino;
}

// ---- a directory of the path exchanged --------------------------------------------

// A user who owns a directory above the saver's own exchanges it with a link
// to a directory of his (an exchanging rename, which needs no privilege over
// the saver's files) just before the saver reads the target's access list,
// and back just after. The saved file keeps its own list: the path then
// reaches a file of his, whose list gave his user access to the saver's
// file, and every later save kept it.
TEST(SaveInterference, ADirectoryOfThePathExchangedMeanwhileGivesTheFileNoOtherList)
{
  const Ids& ids = unusedIds();
  const std::string own = aclBytes(
      {{kUserObj, 6, kNoId}, {kUser, 4, ids.caller}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
  const std::string planted = aclBytes(
      {{kUserObj, 6, kNoId}, {kUser, 6, ids.other}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}});
  Scratch d;
  for (const char* dir : {"top", "top/sub", "theirs", "theirs/sub"}) ASSERT_EQ(mkdir(d.file(dir).c_str(), 0755), 0);
  d.write("top/sub/v.gvx", kOld);
  d.write("theirs/sub/v.gvx", kOld);
  ASSERT_EQ(chmod(d.file("top/sub/v.gvx").c_str(), 0640), 0);
  ASSERT_EQ(chmod(d.file("theirs/sub/v.gvx").c_str(), 0660), 0);
  std::string why;
  if (!setAcl(d.file("top/sub/v.gvx"), kAccessAcl, own, &why) ||
      !setAcl(d.file("theirs/sub/v.gvx"), kAccessAcl, planted, &why))
    GTEST_SKIP() << why;
  ASSERT_EQ(symlink("theirs", d.file("link").c_str()), 0);
  const std::string top = d.file("top"), link = d.file("link");
  auto exchange = [&] { return renameat2(AT_FDCWD, top.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0; };
  if (!exchange() || !exchange()) GTEST_SKIP() << "no exchanging rename here: " << std::strerror(errno);

  const std::string target = d.file("top/sub/v.gvx");
  VolPtr v = smallVolume();
  int reads = 0;
  {
    HookScope<decltype(aclReadHook)> hook(aclReadHook, [&](const std::function<ssize_t()>& read) {
      const bool swapped = exchange();
      const ssize_t n = read();
      if (swapped && exchange()) ++reads;
      return n;
    });
    EXPECT_EQ(statusSave(v.get(), target), 0);
  }
  EXPECT_GT(reads, 0) << "the directories were exchanged around a read";
  EXPECT_TRUE(S_ISDIR(d.status("top").st_mode)) << "exchanged back";
  EXPECT_EQ(aclOf(target), own) << "the file's own list, not the one the path reached meanwhile";
  EXPECT_EQ(d.status("top/sub/v.gvx").st_mode & 07777, 0640u);
  EXPECT_EQ(d.read("top/sub/v.gvx"), savedVolume());
  EXPECT_EQ(d.read("theirs/sub/v.gvx"), kOld);
  EXPECT_EQ(aclOf(d.file("theirs/sub/v.gvx")), planted);
}

// ---- a directory that lets no name go -------------------------------------------------

// A directory marked append-only lets names come but none go, and one marked
// immutable lets neither: a rename over the target, or of a new file's
// name, is refused there. Such a directory is known before anything is
// written, and the target is written in place with nothing beside it; a new
// name in an immutable directory cannot be made at all.
TEST(SaveInterference, AnAppendOnlyOrImmutableDirectoryGetsNothingBesideTheTarget)
{
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mark directories";
  struct Case {
    const char* what;
    int flag;
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"an old file in an append-only directory", int(FS_APPEND_FL), "v.gvx", 0},
      {"a new name in an append-only directory", int(FS_APPEND_FL), "new.gvx", 0},
      {"an old file in an immutable directory", int(FS_IMMUTABLE_FL), "v.gvx", 0},
      {"a new name in an immutable directory", int(FS_IMMUTABLE_FL), "new.gvx", GVX_FILE_OPEN},
  };
  VolPtr v = smallVolume();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch d;
    ASSERT_EQ(mkdir(d.file("dir").c_str(), 0755), 0);
    d.write("dir/v.gvx", kOld);
    const ino_t old = d.status("dir/v.gvx").st_ino;
    if (!setInodeFlags(d.file("dir"), c.flag, true)) GTEST_SKIP() << "no inode flags on this file system";
    struct Unmark {
      std::string path;
      int flag;
      ~Unmark() { setInodeFlags(path, flag, false); }
    } unmark = {d.file("dir"), c.flag};
    const std::string name = c.name;
    const std::string target = d.file("dir/" + name);
    EXPECT_EQ(statusSave(v.get(), target), c.code);
    if (c.code != 0) {
      EXPECT_EXIT(v->save(target.c_str()), ExitedWithCode(1),
                  exactly("gvxGrid<t>::save : " + target + " -- File open error\n"));
    }
    std::set<std::string> names = {"v.gvx"};
    if (c.code == 0) names.insert(name);
    EXPECT_EQ(d.names("dir"), names) << "nothing beside the target";
    EXPECT_EQ(d.status("dir/v.gvx").st_ino, old) << "written in place, or not at all";
    EXPECT_EQ(d.read("dir/v.gvx"), name == "v.gvx" ? savedVolume() : kOld);
    if (c.code == 0) {
      EXPECT_EQ(d.read("dir/" + name), savedVolume());
    }
  }
}

// ---- links to the new file ------------------------------------------------------------

// Another party who may write the directory makes the target a second link
// of the new file's name just before the rename. A rename of a name onto
// another link of the same file changes nothing, so the new file's own name
// would stay beside the target, which, with two links, every later save
// would write in place. The name goes; the target holds the volume with one
// link, and the next save replaces it.
TEST(SaveInterference, ATargetLinkedToTheNewFileJustBeforeTheRenameKeepsNoSecondName)
{
  Scratch d;
  d.write("v.gvx", kOld);
  const std::string target = d.file("v.gvx");
  VolPtr v = smallVolume();
  int linked = 0;
  {
    HookScope<decltype(renameHook)> hook(renameHook, [&](int dir, const char* from, const char* to) {
      if (isDirectory(dir, d.path()) && std::strcmp(to, "v.gvx") == 0 && unlinkat(dir, to, 0) == 0 &&
          linkat(dir, from, dir, to, 0) == 0)
        ++linked;
    });
    EXPECT_EQ(statusSave(v.get(), target), 0);
  }
  EXPECT_EQ(linked, 1) << "the target linked to the new file";
  EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"}) << "no name left beside the target";
  EXPECT_EQ(d.read("v.gvx"), savedVolume());
  const struct stat first = d.status("v.gvx");
  EXPECT_EQ(first.st_nlink, 1u);
  // Held open, the file keeps its inode from being given to the next one.
  const int held = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_EQ(statusSave(v.get(), target), 0);
  EXPECT_NE(d.status("v.gvx").st_ino, first.st_ino) << "the next save replaces it";
  close(held);
}

// Another descriptor of this process open on the file `fd` is open on; -1
// where there is none.
int otherDescriptorOf(int fd)
{
  struct stat self;
  if (fstat(fd, &self) != 0) return -1;
  int found = -1;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(dir)) {
      const int n = std::atoi(e->d_name);
      struct stat st;
      if (e->d_name[0] != '.' && n != fd && n != dirfd(dir) && fstat(n, &st) == 0 && st.st_dev == self.st_dev &&
          st.st_ino == self.st_ino)
        found = n;
    }
    closedir(dir);
  }
  return found;
}

// The target made, during the save, a symbolic link to /proc/<pid>/fd/N, N
// the save's own descriptor of its new file: the link reaches the new file,
// but only while the save runs, whether the file has no name yet (unnamed
// files) or only its temporary one (a file system that offers no unnamed
// files, such as NFS: an interposed openat refuses them here). The save
// fails instead of reporting the volume saved, and leaves no name of its
// own; where nobody links, it saves as ever.
TEST(SaveInterference, ALinkThroughProcToTheNewFileFailsTheSave)
{
  struct stat proc;
  if (stat("/proc/self/fd", &proc) != 0) GTEST_SKIP() << "no /proc";
  struct Case {
    const char* what;
    bool unnamed;  // the save may make its new file unnamed
    bool link;     // the target becomes the link through /proc meanwhile
    int code;
  };
  const Case cases[] = {
      {"a link to the unnamed new file", true, true, GVX_FILE_WRITE},
      {"a link to the named new file, where files cannot be unnamed", false, true, GVX_FILE_WRITE},
      {"no link, where files cannot be unnamed", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch d;
    d.write("v.gvx", kOld);
    OpenHookScope refuse(openHook, [&c](int, const char*, int flags, mode_t, int* result) {
      if (c.unnamed || !unnamedFile(flags)) return false;
      *result = -1;
      errno = EOPNOTSUPP;
      return true;
    });
    struct Job {
      const Case* c;
      Scratch* d;
      bool unnamed = false, linked = false;
    } job = {&c, &d};
    auto write = [](FILE* fp, void* context) {
      Job* j = static_cast<Job*>(context);
      struct stat st;
      j->unnamed = fstat(fileno(fp), &st) == 0 && st.st_nlink == 0;
      const int own = otherDescriptorOf(fileno(fp));
      if (j->c->link && own >= 0) {
        const std::string target = j->d->file("v.gvx");
        const std::string link = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(own);
        j->linked = unlink(target.c_str()) == 0 && symlink(link.c_str(), target.c_str()) == 0;
      }
      std::fputs("new", fp);
      return 0;
    };
    gvxErrorCode = GVX_NO_ERROR;
    const int rc = gvxReplaceFile(d.file("v.gvx").c_str(), write, &job);
    if (c.unnamed && !job.unnamed) {
      std::printf("no unnamed files on this file system: %s skipped\n", c.what);
      continue;
    }
    EXPECT_FALSE(!c.unnamed && job.unnamed) << "unnamed files refused";
    EXPECT_EQ(job.linked, c.link);
    EXPECT_EQ(rc, c.code) << "a failure, not a volume saved nowhere";
    EXPECT_EQ(gvxErrorCode, c.code);
    EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"}) << "nothing beside the target";
    if (c.code == 0) {
      EXPECT_EQ(d.read("v.gvx"), "new");
      EXPECT_EQ(d.status("v.gvx").st_nlink, 1u);
    }
  }
}

// ---- the last fit ------------------------------------------------------------------

// The target's mode changes at each sync of the new file, so that no look
// after a sync finds it as fitted, and at the sync of the last fit it
// becomes a link: a symbolic link to another file, or a second name of one.
// The look after that sync finds the link, which is written in place: it
// stays, and the file it names holds the volume.
TEST(SaveInterference, ATargetMadeALinkAtTheLastFitsSyncIsWrittenInPlace)
{
  const bool cases[] = {true, false};
  VolPtr v = smallVolume();
  for (bool symbolic : cases) {
    SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
    Scratch d;
    d.write("v.gvx", kOld);
    d.write("other", "the other file");
    const std::string target = d.file("v.gvx");
    const struct stat other = d.status("other");
    int syncs = 0;
    {
      SyncHookScope hook(syncHook, [&](int fd) {
        struct stat st;
        // The syncs of the new file: a regular file, not the other one.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino != other.st_ino && ++syncs <= 8) {
          if (syncs < 8) {
            if (chmod(target.c_str(), syncs % 2 ? 0600 : 0640) != 0) ADD_FAILURE() << std::strerror(errno);
          } else if (unlink(target.c_str()) != 0 ||
                     (symbolic ? symlink("other", target.c_str()) : link(d.file("other").c_str(), target.c_str())) != 0) {
            ADD_FAILURE() << "link: " << std::strerror(errno);
          }
        }
        return realFsync(fd);
      });
      EXPECT_EQ(statusSave(v.get(), target), 0);
    }
    EXPECT_EQ(syncs, 8) << "the new file synced at each of the 8 fits, then written in place";
    EXPECT_EQ(d.names(), (std::set<std::string>{"v.gvx", "other"})) << "nothing beside the target";
    EXPECT_EQ(d.read("other"), savedVolume()) << "the file the link names holds the volume";
    EXPECT_EQ(d.status("other").st_ino, other.st_ino);
    if (symbolic) {
      EXPECT_EQ(d.linkTarget("v.gvx"), "other") << "the link stays";
    } else {
      EXPECT_EQ(d.status("v.gvx").st_ino, other.st_ino) << "the link stays";
      EXPECT_EQ(d.status("other").st_nlink, 2u);
    }
  }
}

// ---- the caller's own locks and leases ------------------------------------------------

// A process of its own that tells whether a lock is held on the file `path`
// names when it starts: asked through a pipe, it looks with F_GETLK through
// a descriptor it opened then, so that it asks of that file whatever has
// become of its name.
class LockWatcher {
public:
  explicit LockWatcher(const std::string& path)
  {
    int ask[2], answer[2];
    if (pipe2(ask, O_CLOEXEC) != 0 || pipe2(answer, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(ask[1]);
      close(answer[0]);
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char c;
      while (read(ask[0], &c, 1) == 1) {
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const char said = fd < 0 || fcntl(fd, F_GETLK, &probe) != 0 ? '?' : probe.l_type == F_UNLCK ? 'U' : 'L';
        if (write(answer[1], &said, 1) != 1) break;
      }
      _exit(0);
    }
    close(ask[0]);
    close(answer[1]);
    ask_ = ask[1];
    answer_ = answer[0];
  }
  ~LockWatcher()
  {
    close(ask_);
    close(answer_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  LockWatcher(const LockWatcher&) = delete;
  LockWatcher& operator=(const LockWatcher&) = delete;

  // "locked", "unlocked", or what went wrong.
  std::string ask() const
  {
    char said = 0;
    if (write(ask_, "?", 1) != 1 || read(answer_, &said, 1) != 1) return "no answer";
    return said == 'L' ? "locked" : said == 'U' ? "unlocked" : "cannot tell";
  }

private:
  pid_t pid_ = -1;
  int ask_ = -1, answer_ = -1;
};

// A program holds a lock on its own target and saves it. Closing any
// descriptor of a file drops every lock the process holds on it, so a look
// at the target that opened it for reading and closed it again dropped the
// lock: another process found the file unlocked while the volume was
// written and after. The lock holds throughout, with both forms of a save.
TEST(SaveInterference, TheCallersOwnLockOnTheTargetHoldsWhileAndAfterItIsSaved)
{
  VolPtr v = smallVolume();
  for (bool replaceFile : {true, false}) {
    SCOPED_TRACE(replaceFile ? "gvxReplaceFile" : "gvxSaveVolume");
    Scratch d;
    d.write("v.gvx", kOld);
    const std::string target = d.file("v.gvx");
    const int held = open(target.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0) << std::strerror(errno);
    const LockWatcher watcher(target);
    ASSERT_EQ(watcher.ask(), "locked") << "before the save";
    // Asked while the volume is written, and at each sync of the save.
    std::vector<std::string> during;
    {
      SyncHookScope hook(syncHook, [&](int fd) {
        during.push_back(watcher.ask());
        return realFsync(fd);
      });
      if (replaceFile) {
        struct Job {
          const LockWatcher* watcher;
          std::vector<std::string>* during;
        } job = {&watcher, &during};
        auto write = [](FILE* fp, void* context) {
          const Job* j = static_cast<const Job*>(context);
          j->during->push_back(j->watcher->ask());
          return std::fputs("new", fp) < 0 ? 90 : 0;
        };
        EXPECT_EQ(gvxReplaceFile(target.c_str(), write, &job), 0);
      } else {
        EXPECT_EQ(statusSave(v.get(), target), 0);
      }
    }
    EXPECT_FALSE(during.empty());
    for (const std::string& said : during) EXPECT_EQ(said, "locked") << "while the save runs";
    EXPECT_EQ(watcher.ask(), "locked") << "after the save";
    EXPECT_EQ(d.read("v.gvx"), replaceFile ? std::string("new") : savedVolume());
    close(held);
  }
}

// A program holds a write lease on its own target and saves it. An open of
// the file breaks the lease, even the holder's own, and the kernel tells the
// holder with SIGIO, which ends a program that does not catch it: a look
// that opened the target for reading killed the saving process before
// anything was saved. The save succeeds, with both forms.
TEST(SaveInterference, TheCallersOwnLeaseOnTheTargetLetsItBeSaved)
{
  const int kNoLease = 77;
  VolPtr v = smallVolume();
  for (Form form : kForms) {
    SCOPED_TRACE(formName(form));
    Scratch d;
    d.write("v.gvx", kOld);
    const std::string target = d.file("v.gvx");
    // In a child: a broken lease ends the process that holds it.
    const int status = robust::exitStatusOf([&] {
      const int fd = open(target.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return kNoLease;
      const int rc = saveThrough(form, v.get(), target);
      return fcntl(fd, F_GETLEASE) == F_WRLCK ? rc : 100 + rc;
    });
    if (status == kNoLease) GTEST_SKIP() << "leases refused here";
    EXPECT_EQ(status, 0) << "157: ended by SIGIO; 100 and more: the lease broken";
    EXPECT_EQ(d.read("v.gvx"), savedVolume());
    EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
  }
}

// ---- a target that changes at every look -------------------------------------------

// The target's mode changes at every look (its owner, or root, at work on
// it). The new file is fitted to each state found and named only once a
// look finds the target as fitted, so no look ever finds it under a name;
// where the fit never settles, the file renamed over the target carries
// the state last read: its mode, and the access list that goes with that
// mode (a change of mode sets the list's mask from the group bits).
TEST(SaveInterference, ATargetChangingAtEveryLookGetsAFileOfTheStateLastRead)
{
  const uid_t reader = unusedIds().other;
  auto listFor = [reader](mode_t mode) {
    return aclBytes({{kUserObj, uint16_t((mode >> 6) & 7), kNoId},
                     {kUser, 4, reader},
                     {kGroupObj, 4, kNoId},
                     {kMask, uint16_t((mode >> 3) & 7), kNoId},
                     {kOther, uint16_t(mode & 7), kNoId}});
  };
  Scratch d;
  d.write("v.gvx", kOld);
  const std::string target = d.file("v.gvx");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::string why;
  const bool acl = setAcl(target, kAccessAcl, listFor(0640), &why);
  const mode_t modes[] = {0600, 0640, 0660, 0604, 0644};
  int looks = 0, named = 0;
  mode_t last = 0640;
  VolPtr v = smallVolume();
  {
    HookScope<decltype(statHook)> hook(statHook, [&](int dir, const char* name) {
      if (!isDirectory(dir, d.path()) || std::strcmp(name, "v.gvx") != 0) return;
      for (const std::string& n : d.names())
        if (n.rfind(".gvxsave-", 0) == 0) ++named;
      last = modes[looks++ % 5];
      if (chmod(target.c_str(), last) != 0) ADD_FAILURE() << "chmod: " << std::strerror(errno);
    });
    EXPECT_EQ(statusSave(v.get(), target), 0);
  }
  EXPECT_GT(looks, 2) << "the target looked at again";
  EXPECT_EQ(named, 0) << "looks that found the new file under a name";
  EXPECT_EQ(d.status("v.gvx").st_mode & 07777, last);
  if (acl) {
    EXPECT_EQ(aclOf(target), listFor(last));
  }
  EXPECT_EQ(d.read("v.gvx"), savedVolume());
  EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
}

// The target's mode changes while each look reads its access list, so that
// no look finds one state of it: the target is still replaced, not written
// in place where readers would find it half written, and the new file
// carries the mode read last.
TEST(SaveInterference, ATargetChangingWhileEveryLookReadsItIsStillReplaced)
{
  Scratch d;
  d.write("v.gvx", kOld);
  const std::string target = d.file("v.gvx");
  const ino_t old = d.status("v.gvx").st_ino;
  // Held open, the old file keeps its inode from being given to the new one.
  const int held = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const mode_t modes[] = {0600, 0640, 0604};
  int reads = 0;
  mode_t last = 0;
  VolPtr v = smallVolume();
  {
    HookScope<decltype(aclReadHook)> hook(aclReadHook, [&](const std::function<ssize_t()>& read) {
      last = modes[reads++ % 3];
      if (chmod(target.c_str(), last) != 0) ADD_FAILURE() << "chmod: " << std::strerror(errno);
      return read();
    });
    EXPECT_EQ(statusSave(v.get(), target), 0);
  }
  close(held);
  EXPECT_GT(reads, 2);
  const struct stat st = d.status("v.gvx");
  EXPECT_NE(st.st_ino, old) << "replaced";
  EXPECT_EQ(st.st_mode & 07777, last);
  EXPECT_EQ(d.read("v.gvx"), savedVolume());
  EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
}

// The target changes just after the new file is named, at the look that
// comes before the rename: the name goes again before the file is fitted to
// the change, and the file is renamed once named anew and found as fitted.
TEST(SaveInterference, ATargetChangedOnceTheNewFileIsNamedHasItFittedAgainWithoutAName)
{
  Scratch d;
  d.write("v.gvx", kOld);
  const std::string target = d.file("v.gvx");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::vector<bool> namedAtLook;
  bool changed = false;
  VolPtr v = smallVolume();
  {
    HookScope<decltype(statHook)> hook(statHook, [&](int dir, const char* name) {
      if (!isDirectory(dir, d.path()) || std::strcmp(name, "v.gvx") != 0) return;
      bool named = false;
      for (const std::string& n : d.names()) named = named || n.rfind(".gvxsave-", 0) == 0;
      namedAtLook.push_back(named);
      if (named && !changed) {
        changed = true;
        if (chmod(target.c_str(), 0604) != 0) ADD_FAILURE() << "chmod: " << std::strerror(errno);
      }
    });
    EXPECT_EQ(statusSave(v.get(), target), 0);
  }
  ASSERT_TRUE(changed) << "no look found the new file named";
  const size_t first = size_t(std::find(namedAtLook.begin(), namedAtLook.end(), true) - namedAtLook.begin());
  ASSERT_LT(first + 2, namedAtLook.size()) << "looked at again after the change, and once named anew";
  EXPECT_FALSE(namedAtLook[first + 1]) << "the name went before the file was fitted again";
  EXPECT_TRUE(namedAtLook.back()) << "the rename follows a look after naming";
  EXPECT_EQ(d.status("v.gvx").st_mode & 07777, 0604u) << "fitted to the change";
  EXPECT_EQ(d.read("v.gvx"), savedVolume());
  EXPECT_EQ(d.names(), std::set<std::string>{"v.gvx"});
}

}  // namespace
