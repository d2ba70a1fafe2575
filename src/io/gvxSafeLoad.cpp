// Checked loading: header sizes against the machine before anything is allocated.
#include "gvxSafeLoad.h"

#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

#include "gvxTransFunc.h"

namespace {

// A record length field is read as a signed 32-bit number by older readers.
const uint64_t kMaxRecordLength = 0x7fffffffu;

// Memory a band takes besides its voxels: the band and store objects and
// their allocation overhead (the lookup table is made only when used).
const uint64_t kBandOverhead = 1024;

// Deflate codes at most 258 bytes in 2 bits, so a zlib stream is at least
// its data's length / 1032 plus its 2-byte header and 4-byte checksum.
const uint64_t kZlibMaxRatio = 1032;
const uint64_t kZlibFraming = 6;
const uint64_t kLengthField = 4;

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
  if (!sliceBytes(h, uint64_t(gvxVoxelSize(&h)), &fileSlice) ||
      (h.comptype == gvxCompNone && fileSlice > kMaxRecordLength))
    return GVX_INCORR_DIM;
  if (!sliceBytes(h, elementBytes, &memSlice) ||
      __builtin_mul_overflow(memSlice, uint64_t(h.nz), &band) ||
      __builtin_add_overflow(band, kBandOverhead, &band) ||
      __builtin_mul_overflow(band, uint64_t(h.nbands), &total) || total > physicalMemory())
    return GVX_ALLOC_ERR;
  return 0;
}

int checkTransferFunctions(const gvxHeader& h)
{
  if (h.tfnum > 0 && !h.tf)
    return GVX_TF_MALFORMED;
  for (int i = 0; i < h.tfnum; i++)
    if (!gvxTransFunc::isValidText(h.tf + 5 * size_t(i)))
      return GVX_TF_MALFORMED;
  return 0;
}

}  // namespace

int gvxCheckBodyLength(FILE* fp, const gvxHeader& h)
{
  struct stat st;
  const int fd = fileno(fp);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  const long pos = std::ftell(fp);
  if (pos < 0)
    return 0;
  const uint64_t present = uint64_t(st.st_size) > uint64_t(pos) ? uint64_t(st.st_size) - uint64_t(pos) : 0;
  uint64_t slice, record, records, needed;
  if (!sliceBytes(h, uint64_t(gvxVoxelSize(&h)), &slice))
    return GVX_SLICE_DAMAGED;
  record = kLengthField + (h.comptype == gvxCompNone ? slice : slice / kZlibMaxRatio + kZlibFraming);
  if (__builtin_mul_overflow(uint64_t(h.nz), uint64_t(h.nbands), &records) ||
      __builtin_mul_overflow(records, record, &needed) || needed > present)
    return GVX_SLICE_DAMAGED;
  return 0;
}

int gvxCheckVolumeHeader(const gvxHeader& h, size_t elementBytes)
{
  if (int code = checkSizes(h, elementBytes))
    return code;
  return checkTransferFunctions(h);
}
