// Whole volumes held as one band-outermost buffer: read and write a file.
#include "gvxAssert.h"
#include "gvxInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using gvxfmt::fatal;

namespace {

// Bytes of one slice and of the whole buffer; false when they overflow.
struct VolumeBytes {
  size_t slice;     // voxels per slice
  size_t sliceBytes;
  size_t total;
};

bool volumeBytes(const gvxHeader* h, VolumeBytes* v)
{
  size_t voxelBytes = size_t(gvxVoxelSize(h));
  size_t slices;
  return gvxfmt::planeSize(h->nx, h->ny, 1, &v->slice) &&
         gvxfmt::mulSize(v->slice, voxelBytes, &v->sliceBytes) &&
         gvxfmt::planeSize(h->nz, h->nbands, 1, &slices) &&
         gvxfmt::mulSize(v->sliceBytes, slices, &v->total);
}

// Calls f(offset) for every slice record in file order: band outermost.
template <class F>
void forEachSlice(const gvxHeader* h, const VolumeBytes& v, F f)
{
  for (int b = 0; b < h->nbands; ++b)
    for (int z = 0; z < h->nz; ++z)
      f((size_t(b) * size_t(h->nz) + size_t(z)) * v.sliceBytes);
}

// ---- the road of a save ---------------------------------------------------
//
// A save replaces the target (a new file beside it, renamed over it once
// whole) only where the new file can keep everything the old one was: no
// file yet, or a regular file with one link that is the caller's own, of a
// group he can give, that he may write and that a rename may take the place
// of. The target as it is when the new file is whole decides again by the
// same rule, so that saves of one name by several processes each rename a
// whole file over it and the last one wins. Everything else is written in
// place, opened as fopen(path, "wb") opens it, so that the kernel resolves
// every link and applies its own protections to the one open it makes.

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

// Whether the kernel is known to refuse renaming a file over `name`: a file
// mounted on its own (its mount is not its directory's) or one marked
// append-only or immutable. Such a target is written in place from the
// start, with room for one volume. False where the kernel cannot say (no
// mount ids before Linux 5.8): the rename tells then.
bool renameRefused(int dir, const char* name)
{
  struct statx in, at;
  if (statx(dir, "", AT_EMPTY_PATH, STATX_MNT_ID, &in) != 0 ||
      statx(dir, name, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &at) != 0)
    return false;
  const uint64_t fixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (at.stx_attributes & at.stx_attributes_mask & fixed) != 0 ||
         ((in.stx_mask & at.stx_mask & STATX_MNT_ID) != 0 && in.stx_mnt_id != at.stx_mnt_id);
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

// A new file keeps all a regular file with one link was when the caller owns
// it, can give it its group and may write it, and a rename may replace it.
Found look(int dir, const char* name, struct stat* st)
{
  // A file found with no link left was renamed over between the lookup and
  // the stat: the name holds another one by now.
  for (int attempt = 1;; ++attempt) {
    if (fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Found::absent : Found::other;
    if (st->st_nlink != 0 || attempt >= kFitAttempts)
      break;
  }
  const bool own = S_ISREG(st->st_mode) && st->st_nlink == 1 && st->st_uid == geteuid() &&
                   mayGiveGroup(st->st_gid) &&
                   faccessat(dir, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 &&
                   !renameRefused(dir, name);
  return own ? Found::own : Found::other;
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

// What the target `name` in `dir`, reached as `path`, calls for now. The ACL
// is read through the path, its last component not followed: fgetxattr
// would need the file open for reading, which its owner may not be allowed,
// and a descriptor's /proc name needs /proc. It counts only where the path
// still reaches the file looked at once it is read; where another has taken
// the name meanwhile, that one is looked at.
Wanted wanted(int dir, const char* name, const char* path)
{
  Wanted w;
  for (int attempt = 0; attempt < kFitAttempts; ++attempt) {
    struct stat st, after;
    w.found = look(dir, name, &st);
    if (w.found != Found::own)
      return w;
    w.gid = st.st_gid;
    w.mode = st.st_mode & 07777;
    if (!readAcl([&](void* buf, size_t size) { return lgetxattr(path, kAccessAcl, buf, size); }, &w.acl))
      break;
    if (lstat(path, &after) == 0 && sameFile(after, st))
      return w;
  }
  w.found = Found::other;
  return w;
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

// The new file of a replace, in the target's directory. Where the file
// system offers unnamed files it gets a name only just before the rename, so
// that a process killed while writing leaves nothing behind; elsewhere it is
// made under a random name. Removed unless published.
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
      if (reachedThroughProc())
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

  // Removes the name, keeping the open file.
  void unname()
  {
    if (!name_.empty())
      unlinkat(dir_, name_.c_str(), 0);
    name_.clear();
  }

  // The name now is the target's, or what the target reaches.
  void published() { name_.clear(); }

  bool is(const struct stat& st) const
  {
    struct stat self;
    return fstat(fd(), &self) == 0 && sameFile(self, st);
  }

private:
  // Whether the unnamed file can be named through /proc (mounted, and ours).
  bool reachedThroughProc() const
  {
    struct stat proc;
    return stat(procName(fd()).c_str(), &proc) == 0 && is(proc);
  }

  int dir_;
  Descriptor fd_;
  std::string name_;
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
  const int fd = probe.fd();
  return readAcl([fd](void* buf, size_t size) { return fgetxattr(fd, kAccessAcl, buf, size); }, &w->acl);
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

// Writes the target in place: `path` as given, opened as fopen(path, "wb")
// opens it. `done`, when given, is the finished new file of a replace that
// could not be made: its bytes are copied in, so that `write` runs once
// whichever road the save ends on. What is a regular file is synced.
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
    // Its own name goes where another name keeps the file (a hard link),
    // and stays where a symbolic link may name it.
    if (st.st_nlink > 1)
      done->unname();
    else
      done->published();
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

  Wanted want = wanted(dir, name, path);
  for (int attempt = 1;; ++attempt) {
    if (want.found == Found::other)
      return writeInPlace(path, write, context, &file);
    if (want.found == Found::own || !asOpen) {
      Wanted fit = want;
      if ((want.found == Found::absent && !asOpenMakes(dir, &fit)) || !give(file.fd(), fit))
        return writeInPlace(path, write, context, &file);
      asOpen = want.found == Found::absent;
    }
    // The data and what was given reach the disk before the new file takes
    // the target's name, and the name after, so that no crash can leave the
    // name on a file whose data never arrived.
    if (fsync(file.fd()) != 0 || file.giveName() != 0)
      return GVX_FILE_WRITE;
    Wanted now = wanted(dir, name, path);
    if (now == want || (attempt >= kFitAttempts && now.found != Found::other))
      break;
    want = std::move(now);
  }
  if (renameat(dir, file.name().c_str(), dir, name) != 0) {
    // A rename the kernel refuses although the checks passed: a file
    // mounted on its own where the kernel gives no mount ids, a directory
    // that forbids removing names.
    if (errno == EBUSY || errno == EXDEV || errno == EPERM || errno == EACCES)
      return writeInPlace(path, write, context, &file);
    return GVX_FILE_WRITE;
  }
  file.published();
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
  const Found found = dir.get() < 0 ? Found::other : wanted(dir.get(), name.c_str(), path).found;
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

void gvxReadGrid(const char* name, void** buf, gvxHeader* hdr)
{
  FILE* fp = gvxReadHeader(name, hdr);
  if (!fp)
    fatal(1, "gvxReadHeader error: %s (%s)\n", gvxErrorMsg[gvxErrorCode], name);
  VolumeBytes v;
  unsigned char* data = nullptr;
  if (volumeBytes(hdr, &v))
    data = static_cast<unsigned char*>(std::calloc(v.total ? v.total : 1, 1));
  if (!data)
    fatal(1, "gvxReadGrid: Allocation Error\n");
  int vs = gvxVoxelSize(hdr);
  gvxSliceScratch scratch = {nullptr, 0, nullptr};
  forEachSlice(hdr, v, [&](size_t offset) {
    gvxReadSliceScratch(fp, data + offset, hdr->endian, vs, v.slice, hdr->comptype, &scratch);
  });
  gvxFreeSliceScratch(&scratch);
  std::fclose(fp);
  *buf = data;
}

void gvxReadCubGrid(const char* name, void** buf, int* nx, int* ny, int* nz, int* nbands,
                    gvxDataType* dtype, char*** txt, int* ntxt)
{
  gvxHeader h;
  gvxReadGrid(name, buf, &h);
  if (h.commentLines > 0) {
    char** lines = static_cast<char**>(std::calloc(size_t(h.commentLines), sizeof(char*)));
    if (!lines)
      fatal(-1, "gvxReadCubGrid:: allocation error.\n");
    for (int i = 0; i < h.commentLines; ++i)
      if (!(lines[i] = gvxfmt::copyText(h.comment[i])))
        fatal(-1, "gvxReadCubGrid:: allocation error.\n");
    *ntxt = h.commentLines;
    *txt = lines;
  }
  *nx = h.nx;
  *ny = h.ny;
  *nz = h.nz;
  *nbands = h.nbands;
  *dtype = h.dtype;
  gvxDelHeader(&h);
}

namespace {

// A whole volume made ready to be written: its icon and sizes are worked out
// before any file is touched, so that what ends the process there leaves no
// new file behind.
class GridWrite {
public:
  GridWrite(const void* buf, const gvxHeader* hdr)
      : buf_(static_cast<const unsigned char*>(buf)), hdr_(hdr),
        img_(gvxCreateIconImage(buf, hdr, &iw_, &ih_))
  {
    GVX_ASSERT(volumeBytes(hdr, &v_));
  }
  ~GridWrite() { std::free(img_); }
  GridWrite(const GridWrite&) = delete;
  GridWrite& operator=(const GridWrite&) = delete;

  // Header, icon and records; `checked` stops at the first failure and
  // returns its code, otherwise the writers report on their own and 0 is
  // returned.
  int write(FILE* fptr, bool checked) const
  {
    gvxHeader written = *hdr_;  // shallow: only the byte order differs
    written.endian = gvxEndianType(gvxHostType());
    int rc = GVX_NO_ERROR;
    if (checked)
      rc = gvxWriteHeaderChecked(fptr, &written, img_, iw_, ih_);
    else
      gvxWriteHeader(fptr, &written, img_, iw_, ih_);
    const int vs = gvxVoxelSize(hdr_);
    gvxSliceScratch scratch = {nullptr, 0, nullptr};
    forEachSlice(hdr_, v_, [&](size_t offset) {
      if (rc != GVX_NO_ERROR)
        return;
      if (checked)
        rc = gvxWriteSliceChecked(fptr, buf_ + offset, vs, v_.slice, hdr_->comptype, &scratch);
      else
        gvxWriteSliceScratch(fptr, buf_ + offset, vs, v_.slice, hdr_->comptype, &scratch);
    });
    gvxFreeSliceScratch(&scratch);
    return rc;
  }

  // Replaces the file `name`; every failure ends the process, `who` naming
  // the writer in the line of a file that cannot be written.
  void replace(const char* name, const char* who)
  {
    gvxHeaderRefusalOrExit(hdr_, img_, iw_, ih_);
    auto writeChecked = [](FILE* fp, void* self) { return static_cast<GridWrite*>(self)->write(fp, true); };
    gvxReplaceFileOrExit(name, writeChecked, this, who);
  }

private:
  const unsigned char* buf_;
  const gvxHeader* hdr_;
  int iw_ = 0, ih_ = 0;
  unsigned char* img_;
  VolumeBytes v_;
};

}  // namespace

void gvxWriteGridF(FILE* fptr, const void* buf, gvxHeader* hdr)
{
  GridWrite(buf, hdr).write(fptr, false);
}

// Saved as gvxReplaceFile saves: a file of the caller's own is replaced by a
// new one only once it is whole, other targets are written in place.
void gvxWriteGrid(const char* name, const void* buf, gvxHeader* hdr)
{
  GridWrite(buf, hdr).replace(name, "gvxWriteGrid: :");
}

void gvxWriteCubGridF(FILE* fptr, const void* buf, int nx, int ny, int nz, int nbands,
                      gvxDataType dtype, char** txt, int ntxt)
{
  gvxHeader h = gvxDefaultHeader(nx, ny, nz, dtype, nbands);
  gvxSetHdrComment(&h, ntxt, txt);
  gvxWriteGridF(fptr, buf, &h);
  gvxDelHeader(&h);
}

void gvxWriteCubGrid(const char* name, const void* buf, int nx, int ny, int nz, int nbands,
                     gvxDataType dtype, char** txt, int ntxt)
{
  gvxHeader h = gvxDefaultHeader(nx, ny, nz, dtype, nbands);
  gvxSetHdrComment(&h, ntxt, txt);
  GridWrite(buf, &h).replace(name, "gvxWriteCubGrid: :");
  gvxDelHeader(&h);
}
