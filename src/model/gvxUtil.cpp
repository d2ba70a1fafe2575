// Volume factories: the one place where a voxel type code chooses a grid
// instance, the checked loader, type conversion and the stand-ins for volume
// layouts this library does not have.
#include "gvxUtil.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "gvxAssert.h"
#include "io/gvxConvert.h"
#include "gvxGrid.h"
#include "io/gvxSafeLoad.h"
#include "gvxTypes.h"

namespace {

template<class T>
using GridOf = gvxGrid<T, gvxRawRaster<T>>;

// What the factories need of one grid instance, without knowing its type.
struct Instance {
  size_t width; // bytes per element
  int index;    // position of the element type in the type list
  gvxVolume* (*create)(gvxHeader& hdr);
  // A grid whose stores are left unset, for callers that overwrite every
  // voxel. Inside a gvxAllocFailureThrows scope it throws std::bad_alloc when
  // memory runs out, leaving nothing allocated.
  gvxVolume* (*createUnfilled)(gvxHeader& hdr);
  bool (*holds)(const gvxVolume* v);
  int (*saveChecked)(const gvxVolume* v, const char* name);
};

template<class T>
gvxVolume* createGrid(gvxHeader& hdr)
{
  return gvxCheckAlloc(new (std::nothrow) GridOf<T>(hdr), "gvxCreateRawVolume");
}

template<class T>
gvxVolume* createUnfilledGrid(gvxHeader& hdr)
{
  return gvxCheckAlloc(new (std::nothrow) GridOf<T>(hdr, gvxNoFill), "gvxCreateRawVolume");
}

template<class T>
bool holdsGrid(const gvxVolume* v)
{
  return dynamic_cast<const GridOf<T>*>(v) != nullptr;
}

template<class T>
int saveGridChecked(const gvxVolume* v, const char* name)
{
  return static_cast<const GridOf<T>*>(v)->saveChecked(name);
}

template<class T>
const Instance* instance()
{
  static const Instance i = {sizeof(T), gvxElementIndex<T>(), createGrid<T>, createUnfilledGrid<T>,
                             holdsGrid<T>, saveGridChecked<T>};
  return &i;
}

// Voxel type code -> grid instance; null for a code outside 1 to 10.
const Instance* instanceFor(int dtype)
{
  switch (dtype) {
    case gvxUCharType: return instance<gvxUChar>();
    case gvxCharType: return instance<gvxChar>();
    case gvxUInt12Type:
    case gvxUInt16Type: return instance<gvxUInt16>();
    case gvxInt16Type:
    case gvxIntHUType: return instance<gvxInt16>();
    case gvxUInt32Type: return instance<gvxUInt32>();
    case gvxInt32Type: return instance<gvxInt32>();
    case gvxFloatType: return instance<gvxFloat>();
    case gvxDoubleType: return instance<gvxDouble>();
    default: return nullptr;
  }
}

// The instance that `v` is; null for a volume of no instance (or none at all).
const Instance* findInstance(const gvxVolume* v)
{
#define GVX_INSTANCE_OF(T) \
  if (instance<T>()->holds(v)) return instance<T>();
  GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANCE_OF)
#undef GVX_INSTANCE_OF
  return nullptr;
}

// As findInstance, but no instance ends the process, like every unrecognised
// operand of the library.
const Instance& instanceOf(const gvxVolume* v)
{
  if (const Instance* inst = findInstance(v)) return *inst;
  std::fprintf(stderr, "gvxConvertType - invalid RASTER type\n");
  std::exit(1);
}

[[noreturn]] void refuse(const char* line)
{
  std::fputs(line, stderr);
  std::exit(1);
}

// ---- loading ----------------------------------------------------------------

// Reads the nz * nbands slice records, z outermost and band innermost,
// straight into the bands' stores. 0 or an error code.
int readSlices(FILE* fp, gvxVolume* vol, const gvxHeader& hdr)
{
  const int vs = gvxVoxelSize(&hdr);
  const size_t slice = size_t(hdr.nx) * size_t(hdr.ny);
  gvxSliceScratch scratch = {nullptr, 0, nullptr};
  int rc = 0;
  for (int z = 0; z < hdr.nz && !rc; z++)
    for (int b = 0; b < hdr.nbands && !rc; b++) {
      unsigned char* dst = static_cast<unsigned char*>(vol->getStartPtr(b)) + size_t(z) * slice * vs;
      rc = gvxReadSliceChecked(fp, dst, hdr.endian, vs, slice, hdr.comptype, &scratch);
    }
  gvxFreeSliceScratch(&scratch);
  return rc;
}

// Everything after a header that has been read: checks, the grid, its slice
// records. Takes the header over and releases it; on failure releases the
// grid too and leaves the reason in gvxErrorCode.
gvxVolume* loadAfterHeader(FILE* fp, gvxHeader& hdr)
{
  gvxVolume* vol = nullptr;
  const Instance* inst = instanceFor(hdr.dtype);
  int code = inst ? gvxCheckVolumeHeader(hdr, inst->width) : GVX_INCORR_DTYPE_VAL;
  if (code == 0)
    code = gvxCheckBodyLength(fp, hdr);
  if (code == 0) {
    try {
      gvxAllocFailureThrows throwing;
      vol = inst->createUnfilled(hdr);
    } catch (const std::bad_alloc&) {
      code = GVX_ALLOC_ERR;
    }
  }
  if (vol)
    code = readSlices(fp, vol, hdr);
  gvxDelHeader(&hdr);
  if (code != 0) {
    delete vol;
    vol = nullptr;
    gvxErrorCode = code;
  }
  return vol;
}

// Opens `name` "rb", hands the stream to `load` and closes it. When the file
// cannot be opened, code 1 and the result of `cannotOpen`.
template<class Load, class Fail>
gvxVolume* withFile(const char* name, Load load, Fail cannotOpen)
{
  FILE* fp = std::fopen(name, "rb");
  if (!fp) {
    gvxErrorCode = GVX_FILE_OPEN;
    return cannotOpen();
  }
  gvxVolume* vol = load(fp);
  std::fclose(fp);
  return vol;
}

// The path form of a loader that cannot continue without its file.
gvxVolume* loadOtherPath(const char* name, const char* who, gvxVolume* (*load)(FILE*))
{
  return withFile(name, load, [&]() -> gvxVolume* {
    std::fprintf(stderr, "%s: cannot open '%s'\n", who, name);
    std::exit(1);
  });
}

// Reads the header for a loader of another layout; a header that cannot be
// read ends the process with "ERROR -- <prefix><reason>".
gvxHeader readOtherHeader(FILE* fp, const char* prefix)
{
  gvxHeader hdr = {};
  if (!gvxReadHeaderF(fp, &hdr)) {
    std::fprintf(stderr, "ERROR -- %s%s\n", prefix, gvxErrorMsg[gvxErrorCode]);
    std::exit(1);
  }
  return hdr;
}

const char kCompanion[] = "gvxview: ";

// ---- conversion ---------------------------------------------------------------

typedef gvxConvertMapping Mapping;

Mapping chooseMapping(gvxVolume* in, gvxDataType s, gvxDataType t)
{
  Mapping m = {};
  // The ranges and spans are those of single precision, which decides the mode.
  const float smin = gvxMinT(s), tmin = gvxMinT(t);
  const float ispan = gvxMaxT(s) - smin, ospan = gvxMaxT(t) - tmin;
  m.lo = tmin;
  m.hi = gvxMaxT(t);
  if (ospan >= ispan) {
    if (tmin > smin)
      m.shift = -double(smin);
    else if (ospan == ispan && tmin < smin)
      m.shift = tmin;
  } else {
    m.rescale = true;
    m.xmin = in->getAbsMin(-1);
    const double xmax = in->getAbsMax(-1);
    m.flat = !(xmax != m.xmin);
    // Scaling before dividing maps the data's extremes exactly onto the range.
    m.span = m.hi - m.lo;
    m.width = xmax - m.xmin;
  }
  return m;
}

}  // namespace

gvxVolume* gvxCreateRawVolume(gvxHeader& hdr)
{
  const Instance* inst = instanceFor(hdr.dtype);
  if (!inst) refuse("gvxCreateRawVolume: Invalid voxel type\n");
  return inst->create(hdr);
}

gvxVolume* gvxCreateRawVolume(int x, int y, int z, gvxDataType dtype, int nb)
{
  gvxHeader hdr = gvxDefaultHeader(x, y, z, dtype, nb);
  gvxVolume* vol = gvxCreateRawVolume(hdr);
  gvxDelHeader(&hdr);
  return vol;
}

gvxVolume* gvxLoadRawVolume(FILE* fp)
{
  gvxHeader hdr = {};
  if (!gvxReadHeaderF(fp, &hdr)) return nullptr;
  return loadAfterHeader(fp, hdr);
}

gvxVolume* gvxLoadRawVolume(const char* name)
{
  return withFile(
      name, [](FILE* fp) { return gvxLoadRawVolume(fp); }, []() -> gvxVolume* { return nullptr; });
}

int gvxSaveVolume(const gvxVolume* vol, const char* name)
{
  const Instance* inst = findInstance(vol);
  if (!inst) return gvxErrorCode = GVX_INCORR_DTYPE_VAL;
  return inst->saveChecked(vol, name);
}

// Shift mode keeps every value exactly (a same-type conversion is a copy);
// rescale mode reads values as the float that getVal reports, the precision
// in which the data's extremes are known.
gvxVolume* gvxConvertType(gvxVolume* in, gvxDataType otype)
{
  const Instance& src = instanceOf(in);
  gvxHeader hdr = in->getHeader(); // shares the grid's arrays; not released
  const gvxDataType s = hdr.dtype;
  hdr.dtype = otype;
  const Instance* dstp = instanceFor(otype);
  if (!dstp) refuse("gvxCreateRawVolume: Invalid voxel type\n");
  const Instance& dst = *dstp;
  // Every voxel of every band is written below.
  gvxVolume* out = dst.createUnfilled(hdr);
  const Mapping f = chooseMapping(in, s, otype);
  const int nx = in->getNX(0), ny = in->getNY(0), nz = in->getNZ(0);
  const size_t voxels = nx > 0 && ny > 0 && nz > 0 ? size_t(nx) * size_t(ny) * size_t(nz) : 0;
  for (int b = 0; b < in->getNBands(); b++) {
    GVX_ASSERT(in->getNX(b) == nx && in->getNY(b) == ny && in->getNZ(b) == nz);
    gvxConvertStore(src.index, in->getStartPtr(b), dst.index, out->getStartPtr(b), voxels, f);
  }
  return out;
}

gvxVolume* gvxConvertType(gvxVolume* in, gvxDataType otype, float c, float w)
{
  instanceOf(in);
  in->densityStretch(c, w, -1);
  return gvxConvertType(in, otype);
}

// ---- other layouts --------------------------------------------------------------

// The four entries of a layout whose creators refuse: creating from a header
// or from sizes, loading from a stream (the header is read first) or a path.
#define GVX_REFUSED_LAYOUT(LAYOUT, REFUSAL, HEADER_PREFIX)                      \
  gvxVolume* gvxCreate##LAYOUT##Volume(gvxHeader&) { refuse(REFUSAL); }         \
  gvxVolume* gvxCreate##LAYOUT##Volume(int, int, int, gvxDataType, int)         \
  {                                                                             \
    refuse(REFUSAL);                                                            \
  }                                                                             \
  gvxVolume* gvxLoad##LAYOUT##Volume(FILE* fp)                                  \
  {                                                                             \
    gvxHeader hdr = readOtherHeader(fp, HEADER_PREFIX);                         \
    return gvxCreate##LAYOUT##Volume(hdr);                                      \
  }                                                                             \
  gvxVolume* gvxLoad##LAYOUT##Volume(const char* name)                          \
  {                                                                             \
    return loadOtherPath(name, "gvxLoad" #LAYOUT "Volume", gvxLoad##LAYOUT##Volume); \
  }

GVX_REFUSED_LAYOUT(Swapped, "gvxCreateSwappedVolume: Invalid voxel type\n", kCompanion)
GVX_REFUSED_LAYOUT(Sliced, "gvxCreateSlicedVolume: Invalid voxel type\n", kCompanion)
GVX_REFUSED_LAYOUT(SIMD, "gvxCreateSIMDVolume: Not compiled in\n", "gvxLoadSIMDVolume: ")
#undef GVX_REFUSED_LAYOUT

// Packed volumes exist only with a background threshold; without one the
// file loads as a plain grid.
gvxVolume* gvxCreatePackVolume(gvxHeader&)
{
  refuse("gvxCreatePackVolume: Invalid voxel type\n");
}

gvxVolume* gvxLoadPackVolume(FILE* fp)
{
  gvxHeader hdr = readOtherHeader(fp, kCompanion);
  if (hdr.bgtUsed) {
    std::fprintf(stderr, "Loading packed volume \n");
    return gvxCreatePackVolume(hdr);
  }
  return loadAfterHeader(fp, hdr);
}

gvxVolume* gvxLoadPackVolume(const char* name)
{
  return loadOtherPath(name, "gvxLoadPackVolume", gvxLoadPackVolume);
}
