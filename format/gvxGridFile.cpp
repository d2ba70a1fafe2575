// Whole volumes held as one band-outermost buffer: read and write a file.
#include "gvxAssert.h"
#include "gvxInternal.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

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
