// File constructors, loading and saving. Slice records run z outermost and
// band innermost; voxels are held in host order and written unconverted.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "gvxSafeLoad.h"

// The grid operations of this family, one X(T, result, name, (parameters), qualifier)
// each, for the explicit instantiations of gvxIO.cpp.
#define GVX_IO_OPS(X, T) \
  X(T, , gvxGrid, (char*, gvxDataType), ) \
  X(T, , gvxGrid, (FILE*, gvxDataType), ) \
  X(T, void, loadFromFile, (FILE*, gvxDataType), ) \
  X(T, void, save, (const char*), const) \
  X(T, int, saveChecked, (const char*), const) \
  X(T, void, save, (FILE*), const) \
  X(T, int, replace, (const char*, const unsigned char*, bool), const) \
  X(T, int, write, (FILE*, const unsigned char*, bool), const) \
  X(T, void, saveRaw, (const char*), const)

// The stream of the constructor from a file name: opened before the grid is
// built from it and closed when that constructor has finished.
struct gvxGridInputFile {
  explicit gvxGridInputFile(const char* name) : fp(std::fopen(name, "rb"))
  {
    if (!fp) {
      std::fprintf(stderr, "gvxGrid<T, RASTER>::gvxGrid : %s -- File open error\n", name);
      std::exit(1);
    }
  }
  ~gvxGridInputFile() { std::fclose(fp); }
  gvxGridInputFile(const gvxGridInputFile&) = delete;
  gvxGridInputFile& operator=(const gvxGridInputFile&) = delete;
  FILE* fp;
};

template<class T, class RASTER>
gvxGrid<T, RASTER>::gvxGrid(char* name, gvxDataType dt) : gvxGrid(gvxGridInputFile(name).fp, dt)
{
}

// A header that cannot be read, or whose volume could not be held or built
// (the checks of the factory loader), ends the process naming the reason.
template<class T, class RASTER>
gvxGrid<T, RASTER>::gvxGrid(FILE* fp, gvxDataType dt)
    : hdr(), tfnum(0), activetf(0), nbands(0), Sx(nullptr), Sy(nullptr), Sz(nullptr)
{
  int code = gvxReadHeaderF(fp, &hdr) ? gvxCheckVolumeHeader(hdr, sizeof(T)) : gvxErrorCode;
  if (code != 0) {
    std::fprintf(stderr, "ERROR -- gvxGrid<T, RASTER>::gvxGrid -- %s\n", gvxErrorMsg[code]);
    std::exit(1);
  }
  nbands = hdr.nbands;
  create(true);
  addDefaultTF();
  addTFsFromHeader(&hdr);
  loadFromFile(fp, dt);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::loadFromFile(FILE* fp, gvxDataType dt)
{
  if (dt > gvxDoubleType) {
    std::fprintf(stderr, "gvxGrid::loadFromFile -- invalid voxel type (%d)\n", int(dt));
    std::exit(1);
  }
  if (dt != hdr.dtype) {
    std::fprintf(stderr, "gvxGrid<T, RASTER>::loadFromFile -- Voxel type conflict\n");
    std::exit(1);
  }
  if (gvxVoxelSize(&hdr) != int(sizeof(T))) {
    std::fprintf(stderr, "gvxGrid<T, RASTER>::loadFromFile -- Voxel size mismatch\n");
    std::exit(1);
  }
  // The records are sized by the header; every band has to match it.
  GVX_ASSERT(nbands == hdr.nbands && nbands == int(bands.size()));
  for (Band* b : bands)
    GVX_ASSERT(b->getNX() == hdr.nx && b->getNY() == hdr.ny && b->getNZ() == hdr.nz);
  const size_t slice = size_t(hdr.nx) * size_t(hdr.ny);
  T* buf = new (std::nothrow) T[slice]();
  if (!buf) {
    std::fprintf(stderr, "gvxGrid<T, RASTER>::loadFromFile -- allocation error %zubytes required)\n",
                 slice * sizeof(T));
    std::exit(1);
  }
  gvxSliceScratch scratch = {nullptr, 0, nullptr};
  for (int z = 0; z < hdr.nz; z++)
    for (int b = 0; b < nbands; b++) {
      gvxReadSliceScratch(fp, buf, hdr.endian, int(sizeof(T)), slice, hdr.comptype, &scratch);
      bands[b]->setSlice(buf, z);
    }
  gvxFreeSliceScratch(&scratch);
  delete[] buf;
  if (hdr.vtype == gvxRectZ) {
    coordSum(hdr.rz, &Sz, hdr.nz);
  } else if (hdr.vtype == gvxRectXYZ) {
    coordSum(hdr.rx, &Sx, hdr.nx);
    coordSum(hdr.ry, &Sy, hdr.ny);
    coordSum(hdr.rz, &Sz, hdr.nz);
  }
}

// Icon of nx x ny pixels (x 3 bytes for more than one band): the sums along z
// of the first three bands, accumulated in float band by band and slice by
// slice, stretched from their smallest to their largest onto 0..255. Only the
// first nx * ny bytes carry the picture; a colour icon's other bytes are 0.
// A grid without bands has no icon to give (*icon stays null); false when
// the buffers cannot be had.
template<class Band>
static bool gvxGridIcon(const std::vector<Band*>& bands, std::unique_ptr<unsigned char[]>* icon)
{
  if (bands.empty()) return true;
  const int nx = bands[0]->getNX(), ny = bands[0]->getNY(), nz = bands[0]->getNZ();
  const size_t plane = size_t(nx) * size_t(ny);
  const size_t iconBytes = bands.size() == 1 ? plane : 3 * plane;
  std::unique_ptr<float[]> fbuf(new (std::nothrow) float[plane]());
  std::unique_ptr<unsigned char[]> cbuf(new (std::nothrow) unsigned char[iconBytes]());
  if (!fbuf || !cbuf) return false;
  const size_t projected = bands.size() < 3 ? bands.size() : 3;
  for (size_t b = 0; b < projected; b++)
    for (int z = 0; z < nz; z++) {
      const auto* p = bands[b]->rowStartPtr(0, z);
      for (size_t i = 0; i < plane; i++) fbuf[i] += p[i];
    }
  float minproj = 1e30f, maxproj = -1e30f;
  for (size_t i = 0; i < plane; i++) {
    if (fbuf[i] < minproj) minproj = fbuf[i];
    if (fbuf[i] > maxproj) maxproj = fbuf[i];
  }
  if (maxproj != minproj)
    for (size_t i = 0; i < plane; i++)
      cbuf[i] = gvxSaturate<unsigned char>((double(fbuf[i]) - minproj) * 255.0 /
                                           (double(maxproj) - minproj));
  *icon = std::move(cbuf);
  return true;
}

// What keeps the stores from being written as the header describes them:
// GVX_NO_ERROR, or the code of the mismatch. Records are written from the
// stores as they lie, so each band must have band 0's sizes and the header's
// voxel width must be the element's. A grid without bands is left to the
// header writer, which refuses it.
template<class Band>
static int gvxSaveRefusal(const std::vector<Band*>& bands, const gvxHeader& hdr, size_t width)
{
  if (bands.empty()) return GVX_NO_ERROR;
  for (const Band* b : bands)
    if (b->getNX() != bands[0]->getNX() || b->getNY() != bands[0]->getNY() ||
        b->getNZ() != bands[0]->getNZ())
      return GVX_INCORR_DIM;
  return gvxVoxelSize(&hdr) == int(width) ? GVX_NO_ERROR : GVX_INCORR_DTYPE_VAL;
}

// The icon of a save whose failures end the process. What cannot be written
// fails an assertion here, before any file is touched.
template<class Band>
static std::unique_ptr<unsigned char[]> gvxAssertedIcon(const std::vector<Band*>& bands, int refusal)
{
  GVX_ASSERT(refusal == GVX_NO_ERROR);
  std::unique_ptr<unsigned char[]> icon;
  const bool made = gvxGridIcon(bands, &icon);
  GVX_ASSERT(made);
  return icon;
}

// Saved as gvxReplaceFile saves (a file of the caller's own replaced only
// once the new one is written and on the disk, other targets written in
// place); a failure ends the process with the line of the writer that
// failed.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::save(const char* name) const
{
  replace(name, gvxAssertedIcon(bands, gvxSaveRefusal(bands, hdr, sizeof(T))).get(), true);
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::saveChecked(const char* name) const
{
  int rc = gvxSaveRefusal(bands, hdr, sizeof(T));
  std::unique_ptr<unsigned char[]> icon;
  if (rc == GVX_NO_ERROR && !gvxGridIcon(bands, &icon)) rc = GVX_ALLOC_ERR;
  if (rc != GVX_NO_ERROR) return gvxErrorCode = rc;
  return replace(name, icon.get(), false);
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::replace(const char* name, const unsigned char* icon, bool orExit) const
{
  struct Job {
    const gvxGrid* grid;
    const unsigned char* icon;
  } job = {this, icon};
  auto write = [](FILE* fp, void* context) {
    const Job* j = static_cast<const Job*>(context);
    return j->grid->write(fp, j->icon, true);
  };
  // A header the writer refuses is refused before the target is opened,
  // which empties one written in place.
  const int nx = bands.empty() ? 0 : bands[0]->getNX();
  const int ny = bands.empty() ? 0 : bands[0]->getNY();
  if (!orExit) {
    if (const int refused = gvxHeaderRefusal(&hdr, icon, nx, ny)) return gvxErrorCode = refused;
    return gvxReplaceFile(name, write, &job);
  }
  gvxHeaderRefusalOrExit(&hdr, icon, nx, ny);
  gvxReplaceFileOrExit(name, write, &job, "gvxGrid<t>::save :");
  return GVX_NO_ERROR;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::save(FILE* fp) const
{
  write(fp, gvxAssertedIcon(bands, gvxSaveRefusal(bands, hdr, sizeof(T))).get(), false);
}

// Header, icon and slice records, from stores that gvxSaveRefusal passes.
// `checked` stops at the first failure and returns its code, printing
// nothing; otherwise the format library's writers report failures their own
// way and 0 is returned.
template<class T, class RASTER>
int gvxGrid<T, RASTER>::write(FILE* fp, const unsigned char* icon, bool checked) const
{
  gvxHeader h = hdr;  // shallow: only the byte order differs
  h.endian = gvxEndianType(gvxHostType());
  const int nx = bands.empty() ? 0 : bands[0]->getNX();
  const int ny = bands.empty() ? 0 : bands[0]->getNY();
  const int nz = bands.empty() ? 0 : bands[0]->getNZ();
  int rc = GVX_NO_ERROR;
  if (checked)
    rc = gvxWriteHeaderChecked(fp, &h, icon, nx, ny);
  else
    gvxWriteHeader(fp, &h, icon, nx, ny);
  const size_t slice = size_t(nx) * size_t(ny);
  gvxSliceScratch scratch = {nullptr, 0, nullptr};
  for (int z = 0; z < nz && rc == GVX_NO_ERROR; z++)
    for (size_t b = 0; b < bands.size() && rc == GVX_NO_ERROR; b++) {
      const T* p = bands[b]->rowStartPtr(0, z);
      if (checked)
        rc = gvxWriteSliceChecked(fp, p, int(sizeof(T)), slice, h.comptype, &scratch);
      else
        gvxWriteSliceScratch(fp, p, int(sizeof(T)), slice, h.comptype, &scratch);
    }
  gvxFreeSliceScratch(&scratch);
  return rc;
}

// Failures to open or write leave the file missing or short, unreported.
// Each band's store is one block, written in one call.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::saveRaw(const char* name) const
{
  FILE* out = std::fopen(name, "wb");
  if (!out) return;
  const int nb = getNBands(), nx = getNX(0), ny = getNY(0), nz = getNZ(0);
  const size_t voxels = nx > 0 && ny > 0 && nz > 0 ? size_t(nx) * size_t(ny) * size_t(nz) : 0;
  for (int b = 0; b < nb; b++) {
    GVX_ASSERT(bands[b]->getNX() == nx && bands[b]->getNY() == ny && bands[b]->getNZ() == nz);
    if (voxels && std::fwrite(bands[b]->rowStartPtr(0, 0), sizeof(T), voxels, out) != voxels) break;
  }
  std::fclose(out);
}
