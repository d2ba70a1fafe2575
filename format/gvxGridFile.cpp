// Whole volumes held as one band-outermost buffer: read and write a file.
#include "gvxAssert.h"
#include "gvxInternal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// Symbolic links followed from the name given, as many as the kernel follows
// in one path.
const int kMaxLinks = 40;

// A name in an open directory: where a save writes. Working relative to the
// directory keeps every path as short as the one the caller gave, however
// deep the directory lies.
class Place {
public:
  Place() = default;
  ~Place()
  {
    if (dir_ >= 0)
      close(dir_);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  int dir() const { return dir_; }
  const char* name() const { return name_.c_str(); }

  // Moves to `path`, relative to the directory `at` (AT_FDCWD for the
  // current one). False, with errno set, when its directory cannot be opened
  // or it names no entry in one (a trailing slash).
  bool moveTo(int at, const std::string& path)
  {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dirPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty()) {
      errno = EISDIR;
      return false;
    }
    // A directory that may be written and searched but not read still takes
    // the new file; it only cannot be synced.
    int fd = openat(at, dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
      fd = openat(at, dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return false;
    if (dir_ >= 0)
      close(dir_);
    dir_ = fd;
    name_ = name;
    return true;
  }

  // Moves to where the symbolic link at this place points.
  bool followLink()
  {
    char target[PATH_MAX + 1];
    const ssize_t n = readlinkat(dir_, name_.c_str(), target, sizeof target);
    if (n < 0 || size_t(n) >= sizeof target)
      return false;
    return moveTo(dir_, std::string(target, size_t(n)));
  }

private:
  int dir_ = -1;
  std::string name_;
};

// What a save finds at the place a path leads to.
enum class Target {
  refused,  // nothing to write to: a directory, a link loop, no way there
  absent,   // no file yet: a new one is made there
  file,     // a regular file: replaced by a new one
  other     // a pipe, a device and the like: written in place
};

// Follows `path` through symbolic links to the entry it names, as an open
// would: a link that names nothing yet leads to the name it gives, so that
// the link stays and the file is made where it points. *st describes what is
// found there.
Target resolve(const char* path, Place* at, struct stat* st)
{
  if (!at->moveTo(AT_FDCWD, path))
    return Target::refused;
  for (int links = 0;; ++links) {
    if (fstatat(at->dir(), at->name(), st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Target::absent : Target::refused;
    if (S_ISLNK(st->st_mode)) {
      // A link that leads to something other than a regular file is written
      // through as it is: some (the descriptors of /proc) name no path.
      if (fstatat(at->dir(), at->name(), st, 0) == 0) {
        if (!S_ISREG(st->st_mode))
          return S_ISDIR(st->st_mode) ? Target::refused : Target::other;
      } else if (errno != ENOENT) {
        return Target::refused;
      }
      if (links == kMaxLinks || !at->followLink())
        return Target::refused;
      continue;
    }
    if (S_ISDIR(st->st_mode))
      return Target::refused;
    return S_ISREG(st->st_mode) ? Target::file : Target::other;
  }
}

// Opens a new file with a short name of its own in the directory of `at`,
// for writing, with `mode` less the umask; its name is returned in *name.
int openSibling(const Place& at, mode_t mode, std::string* name)
{
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = ".gvxsave" + std::to_string(getpid()) + "." + std::to_string(counter++);
    int fd = openat(at.dir(), name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

// Gives the new file `fd` the owner, group and mode of the file `old` it
// replaces. The owner and group are given where the
// caller may: root always, another user only a group he belongs to. A
// set-id bit whose owner or group could not be kept is dropped, as a write
// by another user would drop it; the mode comes after the owner, whose
// change clears those bits. False when the mode cannot be set.
bool takeOver(int fd, const struct stat* old)
{
  struct stat now;
  if (fstat(fd, &now) != 0)
    return false;
  if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
      fchown(fd, old->st_uid, old->st_gid) != 0 && fchown(fd, uid_t(-1), old->st_gid) != 0) {
    // Neither may be given: the new file stays the caller's own.
  }
  if (fstat(fd, &now) != 0)
    return false;
  mode_t mode = old->st_mode & 07777;
  if (now.st_uid != old->st_uid)
    mode &= ~mode_t(S_ISUID);
  if (now.st_gid != old->st_gid)
    mode &= ~mode_t(S_ISGID);
  return fchmod(fd, mode) == 0;
}

// Makes the names in the directory durable, the name of a file just renamed
// into it among them. Where the directory could only be opened as a path, or
// its file system does not sync directories, there is nothing more that can
// be done, and the save stands.
bool syncDirectory(const Place& at)
{
  return fsync(at.dir()) == 0 || errno == EINVAL || errno == EBADF;
}

// Runs `write` on the stream of `fd`, then `seal(fd)` on the written file,
// and closes it; the first failure's code.
template <class Seal>
int writeAndClose(int fd, int (*write)(FILE* fp, void* context), void* context, Seal seal)
{
  FILE* fp = fdopen(fd, "wb");
  if (!fp) {
    close(fd);
    return GVX_FILE_WRITE;
  }
  int rc = write(fp, context);
  if (rc == GVX_NO_ERROR && (std::fflush(fp) != 0 || std::ferror(fp)))
    rc = GVX_FILE_WRITE;
  if (rc == GVX_NO_ERROR && !seal(fd))
    rc = GVX_FILE_WRITE;
  if (std::fclose(fp) != 0 && rc == GVX_NO_ERROR)
    rc = GVX_FILE_WRITE;
  return rc;
}

}  // namespace

int gvxReplaceFile(const char* path, int (*write)(FILE* fp, void* context), void* context)
{
  Place at;
  struct stat old;
  const Target target = resolve(path, &at, &old);
  // A file the caller may not write is not replaced either, although the
  // directory would let him.
  if (target == Target::refused ||
      (target == Target::file && faccessat(at.dir(), at.name(), W_OK, AT_EACCESS) != 0))
    return gvxErrorCode = GVX_FILE_OPEN;

  // A pipe or a device takes the bytes as they come, as a plain open for
  // writing gives them; there is no file to keep.
  if (target == Target::other) {
    const int fd = openat(at.dir(), at.name(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    const int rc = fd < 0 ? GVX_FILE_OPEN : writeAndClose(fd, write, context, [](int) { return true; });
    if (rc != GVX_NO_ERROR)
      gvxErrorCode = rc;
    return rc;
  }

  // A file that replaces another is the caller's alone until it is whole
  // and takes the old one's owner and mode; a new one is made as open makes
  // it (umask, the directory's default access list).
  const bool replacing = target == Target::file;
  std::string temp;
  const int fd = openSibling(at, replacing ? 0600 : 0666, &temp);
  if (fd < 0)
    return gvxErrorCode = GVX_FILE_OPEN;
  // The data reach the disk before the new file takes the old one's name and
  // the name after, so that no crash can leave the name on a file whose data
  // never arrived.
  int rc = writeAndClose(fd, write, context, [replacing, &old](int fd) {
    return (!replacing || takeOver(fd, &old)) && fsync(fd) == 0;
  });
  if (rc == GVX_NO_ERROR && renameat(at.dir(), temp.c_str(), at.dir(), at.name()) != 0)
    rc = GVX_FILE_WRITE;
  if (rc != GVX_NO_ERROR)
    unlinkat(at.dir(), temp.c_str(), 0);
  else if (!syncDirectory(at))
    rc = GVX_FILE_WRITE;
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

// Written to a new file and renamed over the old one: a failed write leaves
// the old file as it was.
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
