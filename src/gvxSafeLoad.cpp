// Checked loading: header sizes against the machine, and slice records read
// without trusting their length fields.
#include "gvxSafeLoad.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <zlib.h>

#include "gvxAssert.h"
#include "gvxTransFunc.h"

namespace {

// A record length field is read as a signed 32-bit number by older readers.
const uint64_t kMaxRecordLength = 0x7fffffffu;

// Memory a band takes besides its voxels: its lookup table, the band and
// store objects and their allocation overhead.
const uint64_t kBandOverhead = sizeof(gvxTFLookup) + 1024;

// A failing sysconf or an overflowing product gives UINT64_MAX, so the memory test in checkSizes
// then passes instead of refusing every volume.
uint64_t physicalMemory()
{
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  uint64_t bytes;
  if (pages <= 0 || pageSize <= 0 ||
      __builtin_mul_overflow(uint64_t(pages), uint64_t(pageSize), &bytes))
    return UINT64_MAX;
  return bytes;
}

// Bytes of one slice of one band in elements of `width` bytes; false on overflow.
bool sliceBytes(const gvxHeader& h, uint64_t width, uint64_t* out)
{
  uint64_t n;
  return !__builtin_mul_overflow(uint64_t(h.nx), uint64_t(h.ny), &n) &&
         !__builtin_mul_overflow(n, width, out);
}

int checkSizes(const gvxHeader& h, uint64_t elementBytes)
{
  uint64_t fileSlice, memSlice, band, total;
  if (h.nx <= 0 || h.ny <= 0 || h.nz <= 0 || h.nbands <= 0)
    return GVX_INCORR_DIM;
  // The file slice uses the header's voxel size, the memory slice the caller's element size.
  // Example: nx = ny = 32768 with 2-byte voxels gives 2^31 bytes, one over kMaxRecordLength, so an
  // uncompressed file is refused. Compressed records are not bounded here.
  if (!sliceBytes(h, uint64_t(gvxVoxelSize(&h)), &fileSlice) ||
      (h.comptype == gvxCompNone && fileSlice > kMaxRecordLength))
    return GVX_INCORR_DIM;
  // The memory needed is (nx * ny * elementBytes * nz + kBandOverhead) * nbands, and each step is
  // checked for overflow.
  if (!sliceBytes(h, elementBytes, &memSlice) ||
      __builtin_mul_overflow(memSlice, uint64_t(h.nz), &band) ||
      __builtin_add_overflow(band, kBandOverhead, &band) ||
      __builtin_mul_overflow(band, uint64_t(h.nbands), &total) || total > physicalMemory())
    return GVX_ALLOC_ERR;
  return 0;
}

int checkTransferFunctions(const gvxHeader& h)
{
  // A null text array with a positive count is refused before any text is read. Entry i is read at
  // h.tf + 5 * i.
  if (h.tfnum > 0 && !h.tf)
    return GVX_TF_MALFORMED;
  for (int i = 0; i < h.tfnum; i++)
    if (!gvxTransFunc::isValidText(h.tf + 5 * size_t(i)))
      return GVX_TF_MALFORMED;
  return 0;
}

// Writes the slice reader's message and returns GVX_SLICE_DAMAGED, so a check can end with `return
// damaged(...)`. The format attribute lets the compiler check the arguments.
int damaged(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int damaged(const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  return GVX_SLICE_DAMAGED;
}

// The big-endian length field, or -1 when the stream ends inside it.
int64_t readLength(FILE* fp)
{
  // Bytes come most significant first: 00 00 01 00 gives 256. k in the message counts the byte
  // that was missing. The result is 64-bit so that every 32-bit length and -1 both fit.
  uint32_t l = 0;
  for (int k = 1; k <= 4; ++k) {
    const int c = std::fgetc(fp);
    if (c == EOF) {
      damaged("ReadLong error (%d)\n", k);
      return -1;
    }
    l = (l << 8) | uint32_t(c);
  }
  return l;
}

int readRaw(FILE* fp, void* buf, size_t n, uint32_t l)
{
  // A raw record must hold exactly the slice's bytes. A short read counts as damage as well.
  if (l != n)
    return damaged("ReadSliceDataN: Incorrect record length (%u, %zu)\n", unsigned(l), n);
  if (std::fread(buf, 1, n, fp) != n)
    return damaged("ReadSliceDataN: read error (trying to read %d bytes of data)\n", int(l));
  return 0;
}

int readZlib(FILE* fp, void* buf, size_t n, uint32_t l, gvxSliceScratch& scratch)
{
  // The length is bounded by the largest zlib stream for n bytes before the scratch is sized, so a
  // forged length cannot demand a huge allocation.
  const uLong bound = compressBound(uLong(n));
  if (l > kMaxRecordLength || l > bound)
    return damaged("ReadSliceDataZ: Incorrect record length (%u, %lu)\n", unsigned(l), bound);
  unsigned char* packed = scratch.reserve(l);
  if (!packed) {
    std::fprintf(stderr, "ReadSliceDataZ: Allocation error.\n");
    return GVX_ALLOC_ERR;
  }
  if (std::fread(packed, 1, l, fp) != l)
    return damaged("ReadSliceDataZ: read error (trying to read %d bytes of data)\n", int(l));
  // On input this is the room in buf, and uncompress replaces it with the bytes it produced. A
  // stream that expands to fewer bytes is damage.
  uLongf length = n;
  const int rc = uncompress(static_cast<Bytef*>(buf), &length, packed, l);
  if (rc != Z_OK)
    return damaged("ReadSliceDataZ: Uncompression Error (%d)\n", rc);
  if (length != n)
    return damaged("ReadSliceDataZ: Incorrect data length (%lu, %zu)\n", length, n);
  return 0;
}

// Reverses each N-byte item in place. For N = 4 it swaps bytes 0 and 3, then 1 and 2.
template<size_t N>
void reverseItems(unsigned char* p, size_t count)
{
  for (size_t i = 0; i < count; ++i, p += N)
    for (size_t a = 0, b = N - 1; a < b; ++a, --b) std::swap(p[a], p[b]);
}

void toHostOrder(void* buf, int voxelSize, size_t count)
{
  unsigned char* p = static_cast<unsigned char*>(buf);
  // One-byte voxels and any other size are left as they are.
  switch (voxelSize) {
    case 2: return reverseItems<2>(p, count);
    case 4: return reverseItems<4>(p, count);
    case 8: return reverseItems<8>(p, count);
    default: return;
  }
}

}  // namespace

int gvxCheckVolumeHeader(const gvxHeader& h, size_t elementBytes)
{
  if (int code = checkSizes(h, elementBytes))
    return code;
  return checkTransferFunctions(h);
}

gvxSliceScratch::~gvxSliceScratch()
{
  std::free(data_);
}

unsigned char* gvxSliceScratch::reserve(size_t n)
{
  // Reallocates only to grow, or when no buffer is held, and the old contents are not kept. A
  // request for 0 bytes still asks for 1. After a failure size_ is 0, so the next call tries
  // again.
  if (n > size_ || !data_) {
    std::free(data_);
    size_ = 0;
    data_ = static_cast<unsigned char*>(std::malloc(n ? n : 1));
    if (data_)
      size_ = n;
  }
  return data_;
}

int gvxReadSliceChecked(FILE* fp, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                        gvxCompType ctype, gvxSliceScratch& scratch)
{
  // The caller's sizes come from a header that passed gvxCheckVolumeHeader.
  size_t n;
  GVX_ASSERT(voxelSize > 0 && !__builtin_mul_overflow(size_t(voxelSize), sliceSize, &n));
  const int64_t l = readLength(fp);
  if (l < 0)
    return GVX_SLICE_DAMAGED;
  int rc;
  if (ctype == gvxCompNone)
    rc = readRaw(fp, buf, n, uint32_t(l));
  else if (ctype == gvxCompZlib)
    rc = readZlib(fp, buf, n, uint32_t(l), scratch);
  else
    rc = GVX_SLICE_DAMAGED;
  // Byte order is converted only after a successful read, and only when the file's order differs
  // from the host's.
  if (rc == 0 && etype != gvxHostType())
    toHostOrder(buf, voxelSize, sliceSize);
  return rc;
}
