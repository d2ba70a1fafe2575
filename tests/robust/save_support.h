// Helpers of the tests that save to hostile or unusual targets: a scratch
// directory removed however deep, access control lists as the kernel stores
// them, an unprivileged caller, the volume the saves write and the two forms
// of a save, a mount namespace of a child's own, inode flags, what an
// openat call asks for, and the calls of the kernel a test steps into.
// Shared by more than one file of a test binary, so everything here is
// inline.
#ifndef GVX_TESTS_ROBUST_SAVE_SUPPORT_H
#define GVX_TESTS_ROBUST_SAVE_SUPPORT_H

#include "io/io_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <initializer_list>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace savetest {

using iotest::savedBytes;
using iotest::TempDir;
using iotest::VolPtr;

// ---- a directory of the test's own, subdirectories and all -----------------------

inline void removeTree(int parent, const char* name)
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

// All bytes of an open file, from its start.
inline std::string bytesAt(int fd)
{
  std::string bytes;
  char buf[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread(fd, buf, sizeof buf, at)) > 0; at += n) bytes.append(buf, size_t(n));
  return bytes;
}

// ---- access control lists, as the kernel stores them --------------------------------

inline const char kAccessAcl[] = "system.posix_acl_access";
inline const char kDefaultAcl[] = "system.posix_acl_default";

struct AclEntry {
  uint16_t tag, perm;
  uint32_t id;
};
inline const uint32_t kNoId = 0xffffffffu;
enum : uint16_t { kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20 };

// Version 2, then the entries, every field little-endian.
inline std::string aclBytes(std::initializer_list<AclEntry> entries)
{
  std::string b;
  auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += char((v >> (8 * i)) & 0xff);
  };
  put(2, 4);
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return b;
}

// The access list of a 0640 file that also lets user `reader` read.
inline std::string fileAclLetting(uid_t reader)
{
  return aclBytes({{kUserObj, 6, kNoId}, {kUser, 4, reader}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId},
                   {kOther, 0, kNoId}});
}

// The default list of a directory whose new files user `reader` may read.
inline std::string directoryAclLetting(uid_t reader)
{
  return aclBytes({{kUserObj, 7, kNoId}, {kUser, 5, reader}, {kGroupObj, 5, kNoId}, {kMask, 5, kNoId},
                   {kOther, 0, kNoId}});
}

// Sets list `which` of `path`; false (with *why) where the file system takes none.
inline bool setAcl(const std::string& path, const char* which, const std::string& acl, std::string* why)
{
  if (lsetxattr(path.c_str(), which, acl.data(), acl.size(), 0) == 0) return true;
  *why = std::string("access control lists: ") + std::strerror(errno);
  return false;
}

// The access list of `path`, empty where it has none.
inline std::string aclOf(const std::string& path)
{
  char buf[256];
  const ssize_t n = lgetxattr(path.c_str(), kAccessAcl, buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, size_t(n));
}

// ---- callers ------------------------------------------------------------------------

// Ids no user or group of this machine has: owners and callers of the test's
// own files.
struct Ids {
  uid_t other;   // owns files that are not the caller's (group: the same number)
  uid_t caller;  // the unprivileged caller (primary group: the same number)
  gid_t shared;  // a further group of the caller's
};

inline const Ids& unusedIds()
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
inline void becomeCaller()
{
  const Ids& ids = unusedIds();
  const gid_t groups[] = {ids.caller, ids.shared};
  if (setgroups(2, groups) != 0 || setgid(ids.caller) != 0 || setuid(ids.caller) != 0 ||
      prctl(PR_SET_DUMPABLE, 1) != 0)
    _exit(99);
}

// ---- what the saves write -------------------------------------------------------

inline VolPtr smallVolume()
{
  VolPtr v(gvxCreateRawVolume(5, 4, 3, gvxInt16Type, 2));
  v->setVal(4, 3, 2, -1234, 1);
  v->setVal(0, 1, 0, 77, 0);
  return v;
}

inline const std::string& savedVolume()
{
  static const std::string bytes = savedBytes(smallVolume().get());
  return bytes;
}

inline const std::string kOld = "the old content";

// ---- the two forms of a save -------------------------------------------------------

// The status form: its code, with nothing printed.
inline int statusSave(const gvxVolume* v, const std::string& target)
{
  gvxErrorCode = GVX_NO_ERROR;
  testing::internal::CaptureStderr();
  const int rc = gvxSaveVolume(v, target.c_str());
  const std::string printed = testing::internal::GetCapturedStderr();
  return printed.empty() && gvxErrorCode == rc ? rc : 100;
}

// The two forms of a save to a path: the status form and save(name).
enum class Form { status, grid };
inline const Form kForms[] = {Form::status, Form::grid};
inline const char* formName(Form f) { return f == Form::status ? "status form" : "save(name)"; }

// Saves through `form`: the status form's code, or 0 once save(name), which
// ends the process where it fails, has returned.
inline int saveThrough(Form form, const gvxVolume* v, const std::string& target)
{
  if (form == Form::status) return statusSave(v, target);
  v->save(target.c_str());
  return 0;
}

// ---- mounts, opens and inode flags ---------------------------------------------------

// Gives the calling child a mount namespace of its own, so that no mount it
// makes reaches another process.
inline bool ownMounts()
{
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Whether openat is asked for an unnamed file.
inline bool unnamedFile(int flags)
{
  return (flags & O_TMPFILE) == O_TMPFILE;
}

// Sets or clears inode flags (chattr's) of a file of the test's own; false
// where the file system keeps none.
inline bool setInodeFlags(const std::string& path, int flags, bool on)
{
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int now = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
  if (done) {
    now = on ? now | flags : now & ~flags;
    done = ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
  }
  close(fd);
  return done;
}

// ---- calls of the kernel a test steps into -----------------------------------------

// What openat and fsync do on this thread, when set: a test refuses unnamed
// files or plants a name through openHook (true: it has answered in
// *result), and watches the syncs of a save, or fails one, through
// syncHook. Every call of the test binary passes through them, the format
// library's included (it is linked in statically): openat is hooked in the
// target tests, fsync in the failure tests.
inline thread_local std::function<bool(int dir, const char* path, int flags, mode_t mode, int* result)> openHook;
inline thread_local std::function<int(int fd)> syncHook;

inline int realFsync(int fd)
{
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

// Sets a hook of this thread for the scope's life.
template <class Hook>
class HookScope {
public:
  HookScope(Hook& slot, Hook hook) : slot_(slot) { slot_ = std::move(hook); }
  ~HookScope() { slot_ = nullptr; }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;

private:
  Hook& slot_;
};

using OpenHookScope = HookScope<decltype(openHook)>;
using SyncHookScope = HookScope<decltype(syncHook)>;

}  // namespace savetest

#endif  // GVX_TESTS_ROBUST_SAVE_SUPPORT_H
