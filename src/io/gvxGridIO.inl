// File constructors, loading and saving. Slice records run z outermost and
// band innermost; voxels are held in host order and written unconverted.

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
  X(T, int, write, (FILE*, bool), const) \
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
  for (int z = 0; z < hdr.nz; z++)
    for (int b = 0; b < nbands; b++) {
      gvxReadSlice(fp, buf, hdr.endian, int(sizeof(T)), slice, hdr.comptype);
      bands[b]->setSlice(buf, z);
    }
  delete[] buf;
  if (hdr.vtype == gvxRectZ) {
    coordSum(hdr.rz, &Sz, hdr.nz);
  } else if (hdr.vtype == gvxRectXYZ) {
    coordSum(hdr.rx, &Sx, hdr.nx);
    coordSum(hdr.ry, &Sy, hdr.ny);
    coordSum(hdr.rz, &Sz, hdr.nz);
  }
}

// A failure to write ends the process like a file that cannot be opened; the
// file that was there before is left as it was.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::save(const char* name) const
{
  if (saveChecked(name) != GVX_NO_ERROR) {
    std::fprintf(stderr, "gvxGrid<t>::save : %s -- File open error\n", name);
    std::exit(1);
  }
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::saveChecked(const char* name) const
{
  auto write = [](FILE* fp, void* self) { return static_cast<const gvxGrid*>(self)->write(fp, true); };
  return gvxReplaceFile(name, write, const_cast<gvxGrid*>(this));
}

// Icon of nx x ny pixels (x 3 bytes for more than one band): the sums along z
// of the first three bands, accumulated in float band by band and slice by
// slice, stretched from their smallest to their largest onto 0..255. Only the
// first nx * ny bytes carry the picture; a colour icon's other bytes are 0.
template<class Band>
static unsigned char* gvxGridIcon(const std::vector<Band*>& bands, int nx, int ny, int nz)
{
  const size_t plane = size_t(nx) * size_t(ny);
  const size_t iconBytes = bands.size() == 1 ? plane : 3 * plane;
  float* fbuf = new (std::nothrow) float[plane]();
  unsigned char* cbuf = new (std::nothrow) unsigned char[iconBytes]();
  GVX_ASSERT(fbuf);
  GVX_ASSERT(cbuf);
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
  delete[] fbuf;
  return cbuf;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::save(FILE* fp) const
{
  write(fp, false);
}

// Header, icon and slice records. A grid without bands has no icon to give
// and is refused by the header writer. `checked` stops at the first failure
// and returns its code, printing nothing; otherwise the format library's
// writers report failures their own way and 0 is returned.
template<class T, class RASTER>
int gvxGrid<T, RASTER>::write(FILE* fp, bool checked) const
{
  gvxHeader h = gvxDupHeader(&hdr);
  h.endian = gvxEndianType(gvxHostType());
  auto writeHeader = [&](const unsigned char* icon, int iw, int ih) -> int {
    if (checked) return gvxWriteHeaderChecked(fp, &h, icon, iw, ih);
    gvxWriteHeader(fp, &h, icon, iw, ih);
    return GVX_NO_ERROR;
  };
  if (bands.empty()) {
    const int rc = writeHeader(nullptr, 0, 0);
    gvxDelHeader(&h);
    return rc;
  }
  // Records are written from the stores as they lie: each band has band 0's
  // sizes and the header's voxel width is the element's.
  const int nx = bands[0]->getNX(), ny = bands[0]->getNY(), nz = bands[0]->getNZ();
  for (Band* b : bands) GVX_ASSERT(b->getNX() == nx && b->getNY() == ny && b->getNZ() == nz);
  GVX_ASSERT(gvxVoxelSize(&h) == int(sizeof(T)));
  unsigned char* icon = gvxGridIcon(bands, nx, ny, nz);
  int rc = writeHeader(icon, nx, ny);
  delete[] icon;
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
  gvxDelHeader(&h);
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
