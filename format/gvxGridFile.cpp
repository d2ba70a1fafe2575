// Whole volumes held as one band-outermost buffer: read and write a file.
#include "gvxAssert.h"
#include "gvxInternal.h"

#include <cstdlib>
#include <cstring>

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

template <class Write>
void writeToPath(const char* name, const char* who, Write write)
{
  FILE* fp = std::fopen(name, "wb");
  if (!fp)
    fatal(1, "%s: : %s -- File open error\n", who, name);
  write(fp);
  std::fclose(fp);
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
  forEachSlice(hdr, v, [&](size_t offset) {
    gvxReadSlice(fp, data + offset, hdr->endian, vs, v.slice, hdr->comptype);
  });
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

void gvxWriteGridF(FILE* fptr, const void* buf, gvxHeader* hdr)
{
  int iw, ih;
  unsigned char* img = gvxCreateIconImage(buf, hdr, &iw, &ih);
  gvxHeader written = *hdr;  // shallow: only the byte order differs
  written.endian = gvxEndianType(gvxHostType());
  gvxWriteHeader(fptr, &written, img, iw, ih);
  std::free(img);
  VolumeBytes v;
  GVX_ASSERT(volumeBytes(hdr, &v));
  int vs = gvxVoxelSize(hdr);
  const unsigned char* data = static_cast<const unsigned char*>(buf);
  forEachSlice(hdr, v, [&](size_t offset) {
    gvxWriteSlice(fptr, data + offset, vs, v.slice, hdr->comptype);
  });
}

void gvxWriteGrid(const char* name, const void* buf, gvxHeader* hdr)
{
  writeToPath(name, "gvxWriteGrid", [&](FILE* fp) { gvxWriteGridF(fp, buf, hdr); });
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
  writeToPath(name, "gvxWriteCubGrid",
              [&](FILE* fp) { gvxWriteCubGridF(fp, buf, nx, ny, nz, nbands, dtype, txt, ntxt); });
}
