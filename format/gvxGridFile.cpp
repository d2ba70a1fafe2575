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
// group he can give, that he may write. Everything else is written in place,
// opened as fopen(path, "wb") opens it, so that the kernel resolves every
// link and applies its own protections to the one open it makes.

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

// What a save finds under the target's name, not followed.
enum class Found {
  absent,  // nothing yet: a new file is made there
  own,     // a file a new one can take the place of, keeping all it was
  other    // anything else: written in place
};

// A new file keeps all a regular file with one link was when the caller owns
// it, can give it its group and may write it.
Found look(int dir, const char* name, struct stat* st)
{
  if (fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Found::absent : Found::other;
  const bool own = S_ISREG(st->st_mode) && st->st_nlink == 1 && st->st_uid == geteuid() &&
                   mayGiveGroup(st->st_gid) &&
                   faccessat(dir, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
  return own ? Found::own : Found::other;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Still the same file, with the owner, group, mode and links it had when the
// new file took them over.
bool unchanged(const struct stat& a, const struct stat& b)
{
  return sameFile(a, b) && a.st_mode == b.st_mode && a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
         a.st_nlink == b.st_nlink;
}

const char kAccessAcl[] = "system.posix_acl_access";

// The access ACL of the file held by the path descriptor `fd`; empty where it
// has none. fgetxattr takes no path descriptor, and one opened for reading
// would need read access to the old file: its /proc name reaches the same
// file. False when the list cannot be read.
bool accessAcl(int fd, std::vector<char>* acl)
{
  const std::string self = procName(fd);
  acl->clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = getxattr(self.c_str(), kAccessAcl, nullptr, 0);
    if (size <= 0)
      return size == 0 || errno == ENODATA || errno == EOPNOTSUPP;
    acl->resize(size_t(size));
    const ssize_t got = getxattr(self.c_str(), kAccessAcl, acl->data(), acl->size());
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

// Gives the new file `fd` the group, the access ACL (none where the old one
// had none, whatever the directory's default list gave it) and the mode of
// the old file `old`, open as a path at `oldFd`. The mode comes last: a
// change of group clears the set-id bits, and an ACL sets the permission
// bits. False when any of them cannot be set, or the new file is not owned as
// the old one is.
bool takeOver(int fd, int oldFd, const struct stat& old)
{
  std::vector<char> acl;
  struct stat now;
  if (!accessAcl(oldFd, &acl) || fstat(fd, &now) != 0 || now.st_uid != old.st_uid)
    return false;
  if (now.st_gid != old.st_gid && fchown(fd, uid_t(-1), old.st_gid) != 0)
    return false;
  if (acl.empty() ? fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP
                  : fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) != 0)
    return false;
  const mode_t mode = old.st_mode & 07777;
  return fchmod(fd, mode) == 0 && fstat(fd, &now) == 0 && (now.st_mode & 07777) == mode &&
         now.st_uid == old.st_uid && now.st_gid == old.st_gid;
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

  // The name now is the target's.
  void published() { name_.clear(); }

private:
  // Whether the unnamed file can be named through /proc (mounted, and ours).
  bool reachedThroughProc() const
  {
    struct stat self, proc;
    return fstat(fd(), &self) == 0 && stat(procName(fd()).c_str(), &proc) == 0 && sameFile(self, proc);
  }

  int dir_;
  Descriptor fd_;
  std::string name_;
};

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
// opens it. `done`, when given, is a complete new file whose bytes are copied
// in, so that `write` runs once whichever road the save ends on. What is a
// regular file is synced.
int writeInPlace(const char* path, Writer write, void* context, int done = -1)
{
  Descriptor fd(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666));
  if (fd.get() < 0)
    return GVX_FILE_OPEN;
  int rc = done >= 0 ? copyAll(done, fd.get()) : writeTo(fd.get(), write, context);
  struct stat st;
  // EINVAL: a file system that has nothing to sync
  if (rc == GVX_NO_ERROR && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && fsync(fd.get()) != 0 &&
      errno != EINVAL)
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

// Replaces `name` in `dir`, found `found` (absent or own) at the start; falls
// back to writing `path` in place wherever the replace would not keep all
// the target was.
int replace(const char* path, int dir, const char* name, Found found, Writer write, void* context)
{
  NewFile file(dir);
  // While written, a file that is to take another's place is the caller's
  // alone; a file with no old one is made as open makes it.
  const int err = file.make(found == Found::absent ? 0666 : 0600);
  if (err != 0)
    return refusedHere(err) ? writeInPlace(path, write, context) : GVX_FILE_OPEN;
  const int rc = writeTo(file.fd(), write, context);
  if (rc != GVX_NO_ERROR)
    return rc;

  // The old file's group, ACL and mode as they are now, so that a change
  // made while the new file was written is kept; and the target has to be
  // still what it was.
  struct stat now;
  if (look(dir, name, &now) != found)
    return writeInPlace(path, write, context, file.fd());
  if (found == Found::own) {
    Descriptor old(openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat held;
    if (old.get() < 0 || fstat(old.get(), &held) != 0 || !unchanged(held, now) ||
        !takeOver(file.fd(), old.get(), now))
      return writeInPlace(path, write, context, file.fd());
  }
  // The data reach the disk before the new file takes the old one's name,
  // and the name after, so that no crash can leave the name on a file whose
  // data never arrived.
  if (fsync(file.fd()) != 0 || file.giveName() != 0)
    return GVX_FILE_WRITE;
  struct stat last;
  if (look(dir, name, &last) != found || (found == Found::own && !unchanged(last, now))) {
    file.unname();
    return writeInPlace(path, write, context, file.fd());
  }
  if (renameat(dir, file.name().c_str(), dir, name) != 0) {
    // A rename the kernel refuses although the checks passed: a file
    // mounted on its own, a directory that forbids removing names.
    const int renameErr = errno;
    file.unname();
    if (renameErr == EBUSY || renameErr == EXDEV || renameErr == EPERM || renameErr == EACCES)
      return writeInPlace(path, write, context, file.fd());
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
  struct stat st;
  const Found found = dir.get() < 0 ? Found::other : look(dir.get(), name.c_str(), &st);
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
