// Slice records: a 4-byte big-endian payload length followed by the slice's
// bytes, raw or as one zlib stream; conversion from the file's byte order.
#include "gvxAssert.h"
#include "gvxInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

using gvxfmt::fatal;

namespace {

// Lengths of 2^31 and more cannot come from a writer of this format.
const uint32_t kMaxRecordLength = 0x7fffffffu;

size_t sliceBytes(int voxelSize, size_t sliceSize)
{
  size_t n = 0;
  GVX_ASSERT(voxelSize >= 0 && gvxfmt::mulSize(size_t(voxelSize), sliceSize, &n));
  return n;
}

void writeLong(FILE* fp, uint32_t l)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    std::fputc(int((l >> shift) & 0xffu), fp);
}

uint32_t readLong(FILE* fp)
{
  uint32_t l = 0;
  for (int k = 1; k <= 4; ++k) {
    int c = std::fgetc(fp);
    if (c == EOF)
      fatal(1, "ReadLong error (%d)\n", k);
    l = (l << 8) | uint32_t(c);
  }
  return l;
}

void writeSliceDataN(FILE* fp, const void* buf, size_t n)
{
  if (n > kMaxRecordLength) {
    std::fprintf(stderr, "WriteSliceDataN: Write Error\n");
    return;
  }
  writeLong(fp, uint32_t(n));
  if (std::fwrite(buf, 1, n, fp) != n)
    std::fprintf(stderr, "WriteSliceDataN: Write Error\n");
}

void writeSliceDataZ(FILE* fp, const void* buf, size_t n)
{
  uLong capacity = compressBound(uLong(n));
  Bytef* packed = static_cast<Bytef*>(std::calloc(capacity, 1));
  if (!packed)
    fatal(1, "WriteSliceDataZ: Allocation Error\n");
  uLongf length = capacity;
  if (compress(packed, &length, static_cast<const Bytef*>(buf), uLong(n)) != Z_OK)
    fatal(1, "WriteSliceDataZ: Compression Error\n");
  if (length > kMaxRecordLength) {
    std::fprintf(stderr, "WriteSliceDataZ: Write Error\n");
  } else {
    writeLong(fp, uint32_t(length));
    if (std::fwrite(packed, 1, length, fp) != length)
      std::fprintf(stderr, "WriteSliceDataZ: Write Error\n");
  }
  std::free(packed);
}

void readSliceDataN(FILE* fp, void* buf, size_t n)
{
  uint32_t l = readLong(fp);
  if (l > kMaxRecordLength || l > n)
    fatal(1, "ReadSliceDataN: Incorrect record length (%u, %zu)\n", unsigned(l), n);
  if (std::fread(buf, 1, l, fp) != l)
    std::fprintf(stderr, "ReadSliceDataN: read error (trying to read %d bytes of data)\n", int(l));
}

void readSliceDataZ(FILE* fp, void* buf, size_t expected)
{
  uint32_t l = readLong(fp);
  uLong bound = compressBound(uLong(expected));
  if (l > kMaxRecordLength || l > bound)
    fatal(1, "ReadSliceDataZ: Incorrect record length (%u, %lu)\n", unsigned(l), bound);
  Bytef* packed = static_cast<Bytef*>(std::calloc(l ? l : 1, 1));
  if (!packed)
    fatal(1, "ReadSliceDataZ: Allocation error.\n");
  if (std::fread(packed, 1, l, fp) != l)
    std::fprintf(stderr, "ReadSliceDataZ: read error (trying to read %d bytes of data)\n", int(l));
  uLongf length = expected;
  int rc = uncompress(static_cast<Bytef*>(buf), &length, packed, l);
  std::free(packed);
  if (rc != Z_OK)
    fatal(1, "ReadSliceDataZ: Uncompression Error (%d)\n", rc);
  if (length != expected)
    std::fprintf(stderr, "ReadSliceDataZ: Incorrect data length (%lu, %zu)\n", length, expected);
}

template <size_t N>
void reverseItems(unsigned char* p, size_t count)
{
  for (size_t i = 0; i < count; ++i, p += N)
    std::reverse(p, p + N);
}

void swapOrder(void* buf, int voxelSize, size_t count)
{
  unsigned char* p = static_cast<unsigned char*>(buf);
  if (count == 0)
    return;
  switch (voxelSize) {
    case 1: return;
    case 2: return reverseItems<2>(p, count);
    case 4: return reverseItems<4>(p, count);
    case 8: return reverseItems<8>(p, count);
    default: fatal(-1, "SwapOrder:: Incorrect item size.\n");
  }
}

}  // namespace

void gvxWriteSlice(FILE* fptr, const void* buf, int voxelSize, size_t sliceSize, gvxCompType ctype)
{
  size_t n = sliceBytes(voxelSize, sliceSize);
  if (ctype == gvxCompNone)
    writeSliceDataN(fptr, buf, n);
  else if (ctype == gvxCompZlib)
    writeSliceDataZ(fptr, buf, n);
  std::fflush(fptr);
}

void gvxReadSlice(FILE* fptr, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                  gvxCompType ctype)
{
  size_t n = sliceBytes(voxelSize, sliceSize);
  if (ctype == gvxCompNone)
    readSliceDataN(fptr, buf, n);
  else if (ctype == gvxCompZlib)
    readSliceDataZ(fptr, buf, n);
  if (etype != gvxHostType())
    swapOrder(buf, voxelSize, sliceSize);
}
