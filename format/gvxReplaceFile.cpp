// The road of a save: how a file is written whole to a path. The entry
// point is gvxReplaceFile (at the foot of this file), through save().
//
// A save replaces the target (a new file beside it, renamed over it once
// whole) only where the new file can keep everything the old one was: no
// file yet, or a regular file with one link that is the caller's own, of a
// group he can give, that he may write, whose access list can be read and
// that a rename may take the place of, in a directory that lets a name go.
// Everything else is written in place through the kernel's own open, which
// resolves every link and applies its own protections.
//
// The steps of a replace, each a function below:
//   1. save(): the directory is opened once from the path, and wanted()
//      looks at the target's name in it: a replace, or in place.
//   2. replace(): the new file is made (NewFile::make: unnamed where it can
//      be) and `write` fills it.
//   3. wanted() looks again: the target as it is now decides by the rule of
//      the start, so that saves of one name by several processes each rename
//      a whole file over it and the last one wins. fit() gives the new file
//      the group, access list and mode the target calls for, and it is
//      synced.
//   4. A look finds the target as fitted: the file is named, looked at once
//      more and renamed over the target, and the directory is synced. A
//      change either look finds takes the name away and fits the file anew;
//      at the 8th fit the file takes what the look after its sync finds and
//      is named and renamed. Every rename follows a look made after the
//      file's last sync, and a look that finds what no replace keeps (a
//      link, say) sends the finished file's bytes in place (writeInPlace).
//
// The target is looked at only through its directory and its name, and what
// the new file is given is read through a descriptor of the very file looked
// at: another party who exchanges a directory of the path meanwhile cannot
// show the save a file of his in place of the one it replaces. The looks open
// the file only as a path and read its access list through /proc, so that
// the caller's own locks and leases on it stay as they are; only without
// /proc is it opened for reading, and its close drops his locks.
#include "gvxInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/syscall.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using gvxfmt::fatal;

namespace {

typedef int (*Writer)(FILE* fp, void* context);

// An open descriptor, closed with its holder.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  void reset(int fd = -1)
  {
    if (fd_ >= 0)
      close(fd_);
    fd_ = fd;
  }
  int release()
  {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

// The name under which the kernel reaches an open file from this process.
std::string procName(int fd)
{
  return "/proc/self/fd/" + std::to_string(fd);
}

// A name nobody can foresee: 64 bits from the kernel's generator, or where it
// cannot answer at once, the clock, the process and a count mixed.
std::string randomName()
{
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits)) {
    static std::atomic<uint64_t> count{0};
    timespec now = {0, 0};
    clock_gettime(CLOCK_REALTIME, &now);
    bits = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    bits ^= (uint64_t(getpid()) << 40) ^ ((count++ + 1) * 0x9e3779b97f4a7c15u);
    // splitmix64's finaliser spreads every input bit over the whole name
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
  }
  char name[32];
  std::snprintf(name, sizeof name, ".gvxsave-%016llx", static_cast<unsigned long long>(bits));
  return name;
}

// How often a random name that exists is drawn again before the save gives up.
const int kNameAttempts = 100;

// Calls `take` with random names until it takes one (true) or fails for
// another reason than the name's existing; the name taken is left in
// *taken. 0 or the errno of the failure.
template <class Take>
int underRandomName(Take take, std::string* taken)
{
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = randomName();
    if (take(name)) {
      *taken = name;
      return 0;
    }
    if (errno != EEXIST)
      return errno;
  }
  return EEXIST;
}

// Whether the caller can give a file of his the group `gid`: his effective
// group, a further group of his, or any group as root.
bool mayGiveGroup(gid_t gid)
{
  if (gid == getegid() || geteuid() == 0)
    return true;
  const int n = getgroups(0, nullptr);
  if (n <= 0)
    return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether two looks at one file saw one state of it: a change of its mode,
// owner, group, links or access list also moves its change time.
bool sameState(const struct stat& a, const struct stat& b)
{
  return sameFile(a, b) && a.st_mode == b.st_mode && a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
         a.st_nlink == b.st_nlink && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A new file keeps all a regular file with one link was when the caller owns
// it and can give it its group.
bool ownFile(const struct stat& st)
{
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() && mayGiveGroup(st.st_gid);
}

// The kernel's attributes (marks, mount) of an open file or directory; all
// unknown where it gives none.
struct statx attributesOf(int fd)
{
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0)
    std::memset(&sx, 0, sizeof sx);
  return sx;
}

// Marked append-only or immutable: a directory so marked lets no name go (a
// rename over the target takes one away), a file so marked can be neither
// renamed over nor emptied.
bool fixed(const struct statx& sx)
{
  const uint64_t marks = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (sx.stx_attributes & sx.stx_attributes_mask & marks) != 0;
}

// Whether the kernel is known to refuse renaming a file over the one open as
// `fd`, in a directory of attributes `in`: a file mounted on its own (its
// mount is not its directory's) or one marked append-only or immutable. Such
// a target is written in place from the start, with room for one volume.
// False where the kernel cannot say (no mount ids before Linux 5.8): the
// rename tells then.
bool renameRefused(const struct statx& in, int fd)
{
  const struct statx at = attributesOf(fd);
  return fixed(at) || ((in.stx_mask & at.stx_mask & STATX_MNT_ID) != 0 && in.stx_mnt_id != at.stx_mnt_id);
}

// What a save finds under the target's name, not followed.
enum class Found {
  absent,  // nothing: a new file takes the name
  own,     // a file a new one can take the place of, keeping all it was
  other    // anything else: written in place
};

// How often the target is looked at again, or the new file fitted to it
// again, where the file at the name changed meanwhile (another save renamed
// its file over it, say).
const int kFitAttempts = 8;

// How often a file found at the name with no link left is looked at again.
const int kUnlinkedLooks = 200;

// The file at `name`, not followed: `own` where it may be the caller's own
// file by its status alone.
Found look(int dir, const char* name, struct stat* st)
{
  // A file found with no link left is being renamed over: the name shows
  // it until the rename, which has taken its last link already, moves the
  // name on to the other file. A renamer that has lost its processor on a
  // busy machine can take milliseconds to get there.
  for (int attempt = 1;; ++attempt) {
    if (fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Found::absent : Found::other;
    if (st->st_nlink != 0 || attempt >= kUnlinkedLooks)
      break;
    const timespec pause = {0, 100000L * std::min(attempt, 10)};
    nanosleep(&pause, nullptr);
  }
  return ownFile(*st) ? Found::own : Found::other;
}

const char kAccessAcl[] = "system.posix_acl_access";

// An access ACL read through `get(buffer, size)`, a getxattr of kAccessAcl
// on one file; empty where the file has none. False when it cannot be read.
template <class Get>
bool readAcl(Get get, std::vector<char>* acl)
{
  acl->clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size <= 0)
      return size == 0 || errno == ENODATA || errno == EOPNOTSUPP;
    acl->resize(size_t(size));
    const ssize_t got = get(acl->data(), acl->size());
    if (got >= 0) {
      acl->resize(size_t(got));
      return true;
    }
    acl->clear();
    if (errno == ENODATA)
      return true;
    if (errno != ERANGE)  // ERANGE: the list grew meanwhile
      return false;
  }
  return false;
}

// The access ACL of the file open (not only as a path) as `fd`.
bool aclOfOpen(int fd, std::vector<char>* acl)
{
  return readAcl([fd](void* buf, size_t size) { return fgetxattr(fd, kAccessAcl, buf, size); }, acl);
}

// Whether the /proc name of `fd` reaches the file open as `fd` (/proc is
// mounted, and is this process's).
bool reachedThroughProc(int fd)
{
  struct stat self, there;
  return fstat(fd, &self) == 0 && stat(procName(fd).c_str(), &there) == 0 && sameFile(self, there);
}

// The access ACL of the file found as `name` in `dir` and held as `fd`,
// open only as a path, of status `held`: 0, ENOENT where the name no longer shows that file,
// or the errno of a list that cannot be read. The kernel reads no attribute
// through a descriptor open only as a path, but does through its /proc name
// once that is known to reach the file, with no open of the file: an open
// breaks the caller's own lease on it, and the close of a descriptor open
// for reading drops every lock he holds on it. Only where /proc cannot reach
// it is the list read through a descriptor of the name open for reading.
int readAclOf(int dir, const char* name, int fd, const struct stat& held, std::vector<char>* acl)
{
  if (reachedThroughProc(fd)) {
    const std::string self = procName(fd);
    return readAcl([&self](void* buf, size_t size) { return getxattr(self.c_str(), kAccessAcl, buf, size); }, acl)
               ? 0
               : EACCES;
  }
  // Should the name have become a FIFO or a device since it was looked at,
  // the open neither waits for a writer nor takes a terminal.
  const Descriptor readable(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (readable.get() < 0)
    return errno;
  struct stat opened;
  if (fstat(readable.get(), &opened) != 0 || !sameFile(held, opened))
    return ENOENT;
  return aclOfOpen(readable.get(), acl) ? 0 : EACCES;
}

// What the target calls for in the file that is to take its name: found
// `own`, the group, access ACL (empty: none) and mode of the file there;
// found `absent`, a file as open makes it; found `other`, no replace.
struct Wanted {
  Found found = Found::other;
  gid_t gid = 0;
  mode_t mode = 0;
  std::vector<char> acl;

  bool operator==(const Wanted& o) const
  {
    return found == o.found && gid == o.gid && mode == o.mode && acl == o.acl;
  }
};

// What the target `name` in `dir` calls for now. The group, mode and list
// are one state of the file looked at, read through a descriptor of it:
// where the file changes while it is read, it is read again, and where it
// changes at every read, the state last read counts (the mode and group
// read after the list: the mode sets the list's mask when it is given).
// Where another file takes the name meanwhile, the name is looked at again.
Wanted wanted(int dir, const char* name)
{
  const struct statx in = attributesOf(dir);
  if (fixed(in))
    return Wanted();
  for (int attempt = 1; attempt <= kFitAttempts; ++attempt) {
    Wanted w;
    struct stat st, before, after;
    w.found = look(dir, name, &st);
    if (w.found != Found::own)
      return w;
    const Descriptor fd(openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == ENOENT)
        continue;
      break;
    }
    if (fstat(fd.get(), &before) != 0 || !sameFile(before, st))
      continue;
    const int read = readAclOf(dir, name, fd.get(), before, &w.acl);
    if (read == ENOENT)
      continue;
    if (read != 0)
      break;
    // A file renamed over since it was looked at has no link left: another
    // holds the name.
    if (fstat(fd.get(), &after) != 0 || after.st_nlink == 0)
      continue;
    if (faccessat(dir, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT)
        continue;
      break;
    }
    if (!ownFile(after) || renameRefused(in, fd.get()))
      break;
    w.gid = after.st_gid;
    w.mode = after.st_mode & 07777;
    if (sameState(before, after) || attempt == kFitAttempts)
      return w;
  }
  return Wanted();
}

// Gives the file `fd` the group `w.gid`, the access ACL `w.acl` (none where
// it is empty, whatever the directory's default list gave the file) and the
// mode `w.mode`. The mode comes last: a change of group clears the set-id
// bits, and an ACL sets the permission bits. False when any of them cannot
// be set.
bool give(int fd, const Wanted& w)
{
  struct stat now;
  if (fstat(fd, &now) != 0 || (now.st_gid != w.gid && fchown(fd, uid_t(-1), w.gid) != 0))
    return false;
  if (w.acl.empty() ? fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP
                    : fsetxattr(fd, kAccessAcl, w.acl.data(), w.acl.size(), 0) != 0)
    return false;
  return fchmod(fd, w.mode) == 0 && fstat(fd, &now) == 0 && (now.st_mode & 07777) == w.mode &&
         now.st_gid == w.gid;
}

// Copies the whole file `from` to `to`.
int copyAll(int from, int to)
{
  std::vector<char> buf(size_t(1) << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(from, buf.data(), buf.size(), at);
    if (n == 0)
      return GVX_NO_ERROR;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return GVX_FILE_WRITE;
    }
    at += n;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buf.data() + done, size_t(n - done));
      if (w < 0 && errno != EINTR)
        return GVX_FILE_WRITE;
      done += w < 0 ? 0 : w;
    }
  }
}

// The new file of a replace, in the target's directory. Where the file
// system offers unnamed files and /proc is mounted (an unnamed file is named
// through its /proc name) it gets a name only just before the rename, so
// that a process killed while writing leaves nothing behind; elsewhere it is
// made under a random name, which a killed process leaves. Removed unless
// published.
class NewFile {
public:
  explicit NewFile(int dir) : dir_(dir) {}
  ~NewFile() { unname(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }

  // Makes the file with `mode` (less the umask, with the directory's default
  // ACL, as open makes a file); 0 or the errno of the failure.
  int make(mode_t mode)
  {
    const int fd = openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
      fd_.reset(fd);
      // It is named later through its /proc name.
      unnamed_ = reachedThroughProc(fd);
      if (unnamed_)
        return 0;
      fd_.reset();
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // EISDIR and EINVAL: a kernel without unnamed files.
      return errno;
    }
    return underRandomName(
        [&](const std::string& name) {
          const int named =
              openat(dir_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
          if (named < 0)
            return false;
          fd_.reset(named);
          return true;
        },
        &name_);
  }

  // Gives an unnamed file a random name in the directory; 0 or an errno.
  // linkat of the descriptor itself (AT_EMPTY_PATH) takes a privilege; its
  // /proc name followed takes none.
  int giveName()
  {
    if (!name_.empty())
      return 0;
    const std::string self = procName(fd());
    return underRandomName(
        [&](const std::string& name) {
          return linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        },
        &name_);
  }

  // Takes the name away again, so that the file is not seen under a name
  // while it is fitted again: where it was made unnamed. The kernel names
  // a file made unnamed only once, so its bytes move to a new unnamed file,
  // made the caller's alone (0600) until it is fitted. 0 or the code of the
  // failure.
  int hide()
  {
    if (!unnamed_ || name_.empty())
      return GVX_NO_ERROR;
    unname();
    Descriptor old(fd_.release());
    if (make(0600) != 0)
      return GVX_FILE_WRITE;
    return copyAll(old.get(), fd());
  }

  // Removes the name, keeping the open file.
  void unname()
  {
    if (!name_.empty())
      unlinkat(dir_, name_.c_str(), 0);
    name_.clear();
  }

  // The name now is the target's, or what the target reaches.
  void published() { name_.clear(); }

  // The file has been renamed over the target. Where the target had become
  // another link to this very file just before, the rename changed nothing
  // (as it does for two links to one file) and the file's own name remains:
  // it goes, while it still names the file.
  void renamed()
  {
    struct stat st;
    if (fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && is(st))
      unlinkat(dir_, name_.c_str(), 0);
    name_.clear();
  }

  bool is(const struct stat& st) const
  {
    struct stat self;
    return fstat(fd(), &self) == 0 && sameFile(self, st);
  }

private:
  int dir_;
  Descriptor fd_;
  std::string name_;
  bool unnamed_ = false;
};

// What open gives a new file in `dir` (the umask, the directory's default
// ACL, its group where the directory hands its own on), learnt from a file
// made there as open makes one and removed at once.
bool asOpenMakes(int dir, Wanted* w)
{
  NewFile probe(dir);
  struct stat st;
  if (probe.make(0666) != 0 || fstat(probe.fd(), &st) != 0)
    return false;
  w->gid = st.st_gid;
  w->mode = st.st_mode & 07777;
  return aclOfOpen(probe.fd(), &w->acl);
}

// Gives the new file what `want` calls for: the group, access list and mode
// of the file it is to replace, or for a free name what open would give
// (nothing to do while it is as it was made, *asOpen). False where any of it
// cannot be given.
bool fit(int dir, const Wanted& want, NewFile* file, bool* asOpen)
{
  if (want.found == Found::absent && *asOpen)
    return true;
  Wanted given = want;
  if ((want.found == Found::absent && !asOpenMakes(dir, &given)) || !give(file->fd(), given))
    return false;
  *asOpen = want.found == Found::absent;
  return true;
}

// Runs `write` on a stream of `fd`, which stays open, and flushes it; the
// first failure's code.
int writeTo(int fd, Writer write, void* context)
{
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* fp = copy >= 0 ? fdopen(copy, "wb") : nullptr;
  if (!fp) {
    if (copy >= 0)
      close(copy);
    return GVX_FILE_WRITE;
  }
  int rc = write(fp, context);
  if (rc == GVX_NO_ERROR && (std::fflush(fp) != 0 || std::ferror(fp)))
    rc = GVX_FILE_WRITE;
  if (std::fclose(fp) != 0 && rc == GVX_NO_ERROR)
    rc = GVX_FILE_WRITE;
  return rc;
}

// Whether `path` reaches the file `st` through names alone, with no magic
// link of /proc (/proc/PID/fd/N, /dev/fd/N) on the way: such a link reaches
// a file only while its descriptor is open. A kernel that cannot tell
// (before Linux 5.6) answers no.
bool reachedThroughNames(const char* path, const struct stat& st)
{
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  const Descriptor fd(int(syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how)));
  struct stat there;
  return fd.get() >= 0 && fstat(fd.get(), &there) == 0 && sameFile(there, st);
}

// Writes the target in place: `path` as given, opened as fopen(path, "wb")
// opens it, so that the kernel resolves every link. `done`, when given,
// is the finished new file of a replace that could not be made: its bytes
// are copied in, so that `write` runs once whichever road the save ends on.
// What is a regular file is synced.
int writeInPlace(const char* path, Writer write, void* context, NewFile* done = nullptr)
{
  // A target that is the new file itself, reached through a link made to it
  // during the save, holds the volume already and must not be emptied: it is
  // emptied only once known to be another file.
  Descriptor fd(open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (done ? 0 : O_TRUNC), 0666));
  if (fd.get() < 0)
    return GVX_FILE_OPEN;
  struct stat st;
  const bool regular = fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  int rc = GVX_NO_ERROR;
  if (!done) {
    rc = writeTo(fd.get(), write, context);
  } else if (regular && done->is(st)) {
    // A link through /proc to the save's own descriptor reaches the file
    // only while the save runs, whether the file has no name yet or only its
    // temporary one: that is a failure, not a save, and the temporary name
    // goes. Reached through names, its own name goes where another name
    // keeps the file (a hard link), and stays where a symbolic link may name
    // it.
    if (!reachedThroughNames(path, st)) {
      done->unname();
      rc = GVX_FILE_WRITE;
    } else if (st.st_nlink > 1) {
      done->unname();
    } else {
      done->published();
    }
  } else {
    done->unname();
    rc = regular && ftruncate(fd.get(), 0) != 0 ? GVX_FILE_WRITE : copyAll(done->fd(), fd.get());
  }
  // EINVAL: a file system that has nothing to sync
  if (rc == GVX_NO_ERROR && regular && fsync(fd.get()) != 0 && errno != EINVAL)
    rc = GVX_FILE_WRITE;
  if (close(fd.release()) != 0 && rc == GVX_NO_ERROR)
    rc = GVX_FILE_WRITE;
  return rc;
}

// Makes the names in the directory durable, the one just renamed among them.
// A directory open only as a path (the caller may search and write it but
// not read it), or a file system that does not sync directories, allows no
// more, and the save stands.
bool syncDirectory(int dir)
{
  return fsync(dir) == 0 || errno == EINVAL || errno == EBADF;
}

// Refusals of a directory that writing in place may still get past: it is
// the kernel's open that decides then.
bool refusedHere(int err)
{
  return err == EACCES || err == EPERM || err == EROFS;
}

// Replaces `name` in `dir`, found `found` (absent or own) at the start. Once
// the new file is whole, the target as it is then decides: a file of the
// caller's own or a free name is replaced, anything else written in place.
int replace(const char* path, int dir, const char* name, Found found, Writer write, void* context)
{
  NewFile file(dir);
  // While written, a file that is to take another's place is the caller's
  // alone; a file with no old one is made as open makes it.
  bool asOpen = found == Found::absent;
  const int err = file.make(asOpen ? 0666 : 0600);
  if (err != 0)
    return refusedHere(err) ? writeInPlace(path, write, context) : GVX_FILE_OPEN;
  const int rc = writeTo(file.fd(), write, context);
  if (rc != GVX_NO_ERROR)
    return rc;
  // Where the target takes no replace after all: the finished file's bytes
  // go in place.
  auto inPlace = [&] { return writeInPlace(path, write, context, &file); };

  // The file is fitted to the target as a look finds it, synced, and named
  // only once the next look finds the target as fitted; the rename follows
  // the look after naming. A change either look finds takes the name away
  // again and the file is fitted anew. At the last attempt the file takes
  // what the look after its sync finds, unnamed, and is named and renamed
  // with no sync between that look and the rename: its data is on the disk
  // already, and only what that fit changed may reach it after the rename.
  // Whatever a look finds that no replace keeps (a link, say) is written in
  // place.
  Wanted want = wanted(dir, name);
  for (int attempt = 1;; ++attempt) {
    if (want.found == Found::other || !fit(dir, want, &file, &asOpen))
      return inPlace();
    // The data and what was given reach the disk before the new file takes
    // the target's name, and the name after, so that no crash can leave the
    // name on a file whose data never arrived.
    if (fsync(file.fd()) != 0)
      return GVX_FILE_WRITE;
    Wanted now = wanted(dir, name);
    if (now.found == Found::other)
      return inPlace();
    if (attempt >= kFitAttempts) {
      if (!(now == want) && !fit(dir, now, &file, &asOpen))
        return inPlace();
      break;
    }
    if (now == want) {
      if (file.giveName() != 0)
        return GVX_FILE_WRITE;
      now = wanted(dir, name);
      if (now == want)
        break;
      if (now.found == Found::other)
        return inPlace();
      const int hidden = file.hide();
      if (hidden != GVX_NO_ERROR)
        return hidden;
      asOpen = false;
    }
    want = std::move(now);
  }
  if (file.giveName() != 0)
    return GVX_FILE_WRITE;
  if (renameat(dir, file.name().c_str(), dir, name) != 0) {
    // A rename the kernel refuses although the checks passed: a file
    // mounted on its own where the kernel gives no mount ids, a directory
    // that forbids removing names.
    if (errno == EBUSY || errno == EXDEV || errno == EPERM || errno == EACCES)
      return inPlace();
    return GVX_FILE_WRITE;
  }
  file.renamed();
  return syncDirectory(dir) ? GVX_NO_ERROR : GVX_FILE_WRITE;
}

int save(const char* path, Writer write, void* context)
{
  const std::string whole(path);
  const size_t slash = whole.rfind('/');
  const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
  // No name, or a trailing slash: no file is named.
  if (name.empty())
    return GVX_FILE_OPEN;
  const std::string dirPath = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
  // A directory that may be written and searched but not read still takes
  // the new file; it only cannot be synced.
  Descriptor dir(open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 && errno == EACCES)
    dir.reset(open(dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const Found found = dir.get() < 0 ? Found::other : wanted(dir.get(), name.c_str()).found;
  if (found == Found::other)
    return writeInPlace(path, write, context);
  return replace(path, dir.get(), name.c_str(), found, write, context);
}

}  // namespace

int gvxReplaceFile(const char* path, int (*write)(FILE* fp, void* context), void* context)
{
  const int rc = save(path, write, context);
  if (rc != GVX_NO_ERROR)
    gvxErrorCode = rc;
  return rc;
}

void gvxReplaceFileOrExit(const char* path, int (*write)(FILE* fp, void* context), void* context,
                          const char* who)
{
  const int rc = gvxReplaceFile(path, write, context);
  if (rc == GVX_NO_ERROR)
    return;
  if (const char* refusal = gvxfmt::headerRefusal(rc))
    fatal(1, "%s", refusal);
  if (rc == GVX_ALLOC_ERR)
    fatal(1, "WriteSliceDataZ: Allocation Error\n");
  fatal(1, "%s %s -- File open error\n", who, path);
}
