// The header record: creation, copying, release, comment and transfer-function
// texts, voxel-type tables and the error table.
#include "gvxInternal.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

using gvxfmt::fatal;

thread_local int gvxErrorCode = GVX_NO_ERROR;

const char* const gvxErrorMsg[GVX_ERROR_COUNT] = {
    "no gvx error",
    "file open error",
    "PNM header error",
    "incorrect PNM type",
    "icon image error",
    "not an gvx format file",
    "error reading PNM header line",
    "unknown 'endian' value",
    "unknown 'vtype' value",
    "unknown 'ctype' value",
    "unknown 'nbands' value",
    "unknown 'dtype' value",
    "unknown 'units' value",
    "comment line allocation error",
    "allocation error",
    "gvx format error - endian missing",
    "gvx format error - incorrect volume dimensions",
    "gvx format error - vtype missing",
    "gvx format error - units missing",
    "gvx format error - nbands missing",
    "gvx format error - dtype missing",
    "gvx format error - comments missing",
    "gvx format error - px equal 0 or missing",
    "gvx format error - py equal 0 or missing",
    "gvx format error - pz equal 0 or missing",
    "gvx format error - rx sum is 0",
    "gvx format error - ry sum is 0",
    "gvx format error - rz sum is 0",
    "gvx format error - rx equal 0",
    "gvx format error - ry equal 0",
    "gvx format error - rz equal 0",
    "gvx format error - too many transfer functions",
    "gvx format error - too few transfer functions",
    "gvx format error - transfer function array allocation error",
    "gvx format error - tfnum missing",
    "Version of the input gvx file is newer than version of your software, please upgrade",
    "gvx format error - compression type missing",
    "gvx format error - slice data damaged or missing",
    "gvx format error - malformed transfer function text",
    "file write error",
    "transfer function text too long",
};

// ---- transfer-function text arrays ----------------------------------------
//
// A header and its gvxDupHeader copies hold the same tf array. The library
// counts the holders of every array it made and how many texts the array owns;
// a holder that changes a shared array first takes a private copy, and the
// last holder to let go frees it. Arrays the library did not make are never
// freed by it.

namespace {

struct TfArray {
  size_t holders;
  size_t texts;  // leading slots that hold owned strings
  size_t slots;  // allocated length
};

// Headers sharing an array may live in different threads, so the table and
// the counts in it change only under this lock. Recursive: the public entry
// points lock and then call one another.
std::recursive_mutex tfMutex;

std::unique_lock<std::recursive_mutex> tfLock()
{
  return std::unique_lock<std::recursive_mutex>(tfMutex);
}

std::unordered_map<char* const*, TfArray>& tfArrays()
{
  static std::unordered_map<char* const*, TfArray> arrays;
  return arrays;
}

TfArray* findTf(char** tf)
{
  auto it = tfArrays().find(tf);
  return it == tfArrays().end() ? nullptr : &it->second;
}

void freeTexts(char** texts, size_t n)
{
  for (size_t i = 0; i < n; ++i)
    std::free(texts[i]);
}

// Makes h->tf an array held by h alone. False when memory runs out; h is then
// unchanged.
bool tfUnshare(gvxHeader* h)
{
  TfArray* a = findTf(h->tf);
  if (!h->tf || (a && a->holders == 1))
    return true;
  size_t n = a ? a->texts : 5 * size_t(h->tfnum > 0 ? h->tfnum : 0);
  char** copy = static_cast<char**>(std::calloc(n ? n : 1, sizeof(char*)));
  if (!copy)
    return false;
  for (size_t i = 0; i < n; ++i) {
    if (h->tf[i] && !(copy[i] = gvxfmt::copyText(h->tf[i]))) {
      freeTexts(copy, i);
      std::free(copy);
      return false;
    }
  }
  if (a)
    --a->holders;
  h->tf = copy;
  tfArrays()[copy] = TfArray{1, n, n ? n : 1};
  return true;
}

// Resizes h's private array to `slots` (freeing it at 0). False when memory
// runs out; the array is then unchanged.
bool tfResize(gvxHeader* h, size_t slots)
{
  TfArray info = *findTf(h->tf);
  tfArrays().erase(h->tf);
  if (slots == 0) {
    std::free(h->tf);
    h->tf = nullptr;
    return true;
  }
  char** grown = static_cast<char**>(std::realloc(h->tf, slots * sizeof(char*)));
  if (!grown) {
    tfArrays()[h->tf] = info;
    return false;
  }
  h->tf = grown;
  info.slots = slots;
  tfArrays()[grown] = info;
  return true;
}

}  // namespace

namespace gvxfmt {

void tfShare(char** tf)
{
  auto lock = tfLock();
  if (TfArray* a = findTf(tf))
    ++a->holders;
}

void tfDrop(gvxHeader* h)
{
  auto lock = tfLock();
  TfArray* a = findTf(h->tf);
  if (a && --a->holders == 0) {
    freeTexts(h->tf, a->texts);
    tfArrays().erase(h->tf);
    std::free(h->tf);
  }
  h->tf = nullptr;
  h->tfnum = 0;
}

bool tfPush(gvxHeader* h, char* text, size_t limit)
{
  auto lock = tfLock();
  if (!h->tf) {
    h->tf = static_cast<char**>(std::calloc(1, sizeof(char*)));
    if (!h->tf) {
      std::free(text);
      return false;
    }
    tfArrays()[h->tf] = TfArray{1, 0, 1};
  }
  if (!tfUnshare(h)) {
    std::free(text);
    return false;
  }
  TfArray* a = findTf(h->tf);
  if (a->texts == a->slots) {
    size_t want = a->slots < 5 ? 5 : (a->slots > limit / 2 ? limit : a->slots * 2);
    if (want <= a->slots || !tfResize(h, want)) {
      std::free(text);
      return false;
    }
    a = findTf(h->tf);
  }
  h->tf[a->texts++] = text;
  return true;
}

void zeroHeader(gvxHeader* h)
{
  int versMaj = h->versMaj, versMin = h->versMin;
  std::memset(h, 0, sizeof *h);
  h->versMaj = versMaj;
  h->versMin = versMin;
}

void releaseAttached(gvxHeader* h)
{
  std::free(h->rx);
  std::free(h->ry);
  std::free(h->rz);
  h->rx = h->ry = h->rz = nullptr;
  gvxDelHdrComment(h);
  tfDrop(h);
}

}  // namespace gvxfmt

// ---- header record --------------------------------------------------------

gvxHeader gvxDefaultHeader(int nx, int ny, int nz, gvxDataType dtype, int nbands)
{
  gvxHeader h;
  std::memset(&h, 0, sizeof h);
  h.versMaj = 6;
  h.versMin = 0;
  h.comptype = gvxCompZlib;
  h.endian = gvxEndianType(gvxHostType());
  h.nx = nx;
  h.ny = ny;
  h.nz = nz;
  h.vtype = gvxCubic;
  h.px = h.py = h.pz = 1.0f;
  h.units = gvxUmm;
  h.nbands = nbands;
  h.dtype = dtype;
  return h;
}

static float* dupExtents(const float* src, int n)
{
  if (!src || n <= 0)
    return nullptr;
  float* copy = static_cast<float*>(std::calloc(size_t(n), sizeof(float)));
  if (!copy)
    fatal(1, "gvxDupHeader: Allocation Error\n");
  std::memcpy(copy, src, size_t(n) * sizeof(float));
  return copy;
}

gvxHeader gvxDupHeader(const gvxHeader* h)
{
  gvxHeader copy = *h;
  copy.rx = copy.ry = copy.rz = nullptr;
  if (h->vtype == gvxRectXYZ) {
    copy.rx = dupExtents(h->rx, h->nx);
    copy.ry = dupExtents(h->ry, h->ny);
  }
  if (h->vtype == gvxRectZ || h->vtype == gvxRectXYZ)
    copy.rz = dupExtents(h->rz, h->nz);
  copy.commentLines = 0;
  copy.comment = nullptr;
  gvxSetHdrComment(&copy, h->commentLines, h->comment);
  gvxfmt::tfShare(copy.tf);
  return copy;
}

void gvxDelHeader(gvxHeader* h)
{
  if (h->vtype == gvxRectXYZ) {
    std::free(h->rx);
    std::free(h->ry);
  }
  if (h->vtype == gvxRectZ || h->vtype == gvxRectXYZ)
    std::free(h->rz);
  h->rx = h->ry = h->rz = nullptr;
  gvxDelHdrComment(h);
  gvxfmt::tfDrop(h);
}

// ---- comments -------------------------------------------------------------

void gvxAddHdrComment(gvxHeader* h, const char* txt)
{
  size_t n = size_t(h->commentLines > 0 ? h->commentLines : 0);
  char* line = gvxfmt::copyText(txt);
  char** grown = h->commentLines < 0x7fffffff
                     ? static_cast<char**>(std::realloc(h->comment, (n + 1) * sizeof(char*)))
                     : nullptr;
  if (!line || !grown)
    fatal(1, "gvxAddHdrComment: Allocation Error\n");
  grown[n] = line;
  h->comment = grown;
  h->commentLines = int(n + 1);
}

void gvxSetHdrComment(gvxHeader* h, int n, char** txt)
{
  // The new texts may be the header's own lines: copy them before releasing.
  char** lines = nullptr;
  if (n > 0) {
    lines = static_cast<char**>(std::calloc(size_t(n), sizeof(char*)));
    if (!lines)
      fatal(1, "gvxSetHdrComment: Allocation Error\n");
    for (int i = 0; i < n; ++i)
      if (!(lines[i] = gvxfmt::copyText(txt[i])))
        fatal(1, "gvxSetHdrComment: Allocation Error\n");
  }
  gvxDelHdrComment(h);
  if (n > 0) {
    h->commentLines = n;
    h->comment = lines;
  }
}

void gvxDelHdrComment(gvxHeader* h)
{
  if (h->commentLines == 0)
    return;
  for (int i = 0; i < h->commentLines; ++i)
    std::free(h->comment[i]);
  std::free(h->comment);
  h->comment = nullptr;
  h->commentLines = 0;
}

// ---- transfer-function texts ----------------------------------------------

void gvxAddHdrTF(gvxHeader* h, const char** txt)
{
  // Copy first: the texts may come from this header's own array.
  char* texts[5];
  for (int i = 0; i < 5; ++i)
    if (!(texts[i] = gvxfmt::copyText(txt[i])))
      fatal(1, "gvxAddHdrTF: Allocation Error\n");
  size_t limit = 5 * (size_t(h->tfnum > 0 ? h->tfnum : 0) + 1);
  for (int i = 0; i < 5; ++i)
    if (!gvxfmt::tfPush(h, texts[i], limit))
      fatal(1, "gvxAddHdrTF: Allocation Error\n");
  ++h->tfnum;
}

void gvxDelHdrTF(gvxHeader* h, int which)
{
  if (which < 0 || which >= h->tfnum)
    fatal(1, "gvxDelHdrTF: Incorrect TF number\n");
  auto lock = tfLock();
  if (!tfUnshare(h))
    fatal(1, "gvxDelHdrTF: Allocation Error\n");
  if (h->tfnum == 1) {
    gvxfmt::tfDrop(h);
    return;
  }
  size_t first = 5 * size_t(which);
  size_t total = 5 * size_t(h->tfnum);
  freeTexts(h->tf + first, 5);
  std::memmove(h->tf + first, h->tf + first + 5, (total - first - 5) * sizeof(char*));
  findTf(h->tf)->texts = total - 5;
  --h->tfnum;
  if (!tfResize(h, total - 5))
    fatal(1, "gvxDelHdrTF: Allocation Error\n");
}

// ---- voxel types ----------------------------------------------------------

int gvxHostType()
{
  return gvxLittleEndian;
}

int gvxVoxelSize(const gvxHeader* hdr)
{
  return gvxVoxelSizeFromType(hdr->dtype);
}

int gvxVoxelSizeFromType(gvxDataType dtype)
{
  int bytes = gvxfmt::typeInfo(dtype).bytes;
  if (bytes == 0)
    fatal(1, "gvxVoxelSize: unknown voxel type\n");
  return bytes;
}

float gvxMinT(gvxDataType dtype)
{
  return gvxfmt::typeInfo(dtype).minT;
}

float gvxMaxT(gvxDataType dtype)
{
  return gvxfmt::typeInfo(dtype).maxT;
}
