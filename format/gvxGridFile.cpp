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

// The file a path names once symbolic links are followed: replacing the file
// must not replace a link by a copy. A path that names nothing yet is itself.
std::string finalTarget(const char* path)
{
  char* resolved = realpath(path, nullptr);
  if (!resolved)
    return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

// Opens a new file next to `target` for writing; its name is returned in
// *name. The mode asked for is the usual one, which the umask then narrows,
// so that no process-wide umask call is needed.
int openSibling(const std::string& target, std::string* name)
{
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = target + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
    int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

// Writes a whole volume; 0 or an error code.
int writeGridChecked(FILE* fptr, const void* buf, const gvxHeader* hdr);

int writeGridToFile(FILE* fp, void* context)
{
  auto args = static_cast<std::pair<const void*, const gvxHeader*>*>(context);
  return writeGridChecked(fp, args->first, args->second);
}

void writeGridToPath(const char* name, const char* who, const void* buf, const gvxHeader* hdr)
{
  std::pair<const void*, const gvxHeader*> args(buf, hdr);
  if (gvxReplaceFile(name, writeGridToFile, &args) != 0)
    fatal(1, "%s: : %s -- File open error\n", who, name);
}

}  // namespace

int gvxReplaceFile(const char* path, int (*write)(FILE* fp, void* context), void* context)
{
  const std::string target = finalTarget(path);
  std::string temp;
  int fd = openSibling(target, &temp);
  FILE* fp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!fp) {
    if (fd >= 0) {
      close(fd);
      unlink(temp.c_str());
    }
    return gvxErrorCode = GVX_FILE_OPEN;
  }
  struct stat old;
  int rc = GVX_NO_ERROR;
  if (stat(target.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0)
    rc = GVX_FILE_WRITE;
  if (rc == GVX_NO_ERROR)
    rc = write(fp, context);
  if (rc == GVX_NO_ERROR && (std::fflush(fp) != 0 || std::ferror(fp)))
    rc = GVX_FILE_WRITE;
  if (std::fclose(fp) != 0 && rc == GVX_NO_ERROR)
    rc = GVX_FILE_WRITE;
  if (rc == GVX_NO_ERROR && std::rename(temp.c_str(), target.c_str()) != 0)
    rc = GVX_FILE_WRITE;
  if (rc != GVX_NO_ERROR) {
    unlink(temp.c_str());
    gvxErrorCode = rc;
  }
  return rc;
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

// Header, icon and records; `checked` stops at the first failure and returns
// its code, otherwise the writers report on their own and 0 is returned.
static int writeGrid(FILE* fptr, const void* buf, const gvxHeader* hdr, bool checked)
{
  int iw, ih;
  unsigned char* img = gvxCreateIconImage(buf, hdr, &iw, &ih);
  gvxHeader written = *hdr;  // shallow: only the byte order differs
  written.endian = gvxEndianType(gvxHostType());
  int rc = GVX_NO_ERROR;
  if (checked)
    rc = gvxWriteHeaderChecked(fptr, &written, img, iw, ih);
  else
    gvxWriteHeader(fptr, &written, img, iw, ih);
  std::free(img);
  VolumeBytes v;
  GVX_ASSERT(volumeBytes(hdr, &v));
  int vs = gvxVoxelSize(hdr);
  const unsigned char* data = static_cast<const unsigned char*>(buf);
  gvxSliceScratch scratch = {nullptr, 0, nullptr};
  forEachSlice(hdr, v, [&](size_t offset) {
    if (rc != GVX_NO_ERROR)
      return;
    if (checked)
      rc = gvxWriteSliceChecked(fptr, data + offset, vs, v.slice, hdr->comptype, &scratch);
    else
      gvxWriteSliceScratch(fptr, data + offset, vs, v.slice, hdr->comptype, &scratch);
  });
  gvxFreeSliceScratch(&scratch);
  return rc;
}

namespace {
int writeGridChecked(FILE* fptr, const void* buf, const gvxHeader* hdr)
{
  return writeGrid(fptr, buf, hdr, true);
}
}  // namespace

void gvxWriteGridF(FILE* fptr, const void* buf, gvxHeader* hdr)
{
  writeGrid(fptr, buf, hdr, false);
}

// Written to a new file and renamed over the old one: a failed write leaves
// the old file as it was. Every failure ends the process with the line of a
// file that cannot be written.
void gvxWriteGrid(const char* name, const void* buf, gvxHeader* hdr)
{
  writeGridToPath(name, "gvxWriteGrid", buf, hdr);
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
  writeGridToPath(name, "gvxWriteCubGrid", buf, &h);
  gvxDelHeader(&h);
}
