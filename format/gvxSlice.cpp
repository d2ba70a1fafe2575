// Slice records: a 4-byte big-endian payload length followed by the slice's
// bytes, raw or as one zlib stream; conversion from the file's byte order.
// Records are deflated and inflated whole by libdeflate; zlib only speaks
// for a damaged record, so that it is refused with zlib's own verdict.
#include "gvxAssert.h"
#include "gvxInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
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

// What writing one record found. The historical writer (gvxWriteSlice)
// reports a short write and goes on, and ends the process when compression
// fails; the checked writer reports every failure to its caller.
enum WriteOutcome { kWritten, kShortWrite, kNoBuffer, kNotCompressed };

bool writeRecord(FILE* fp, const void* payload, size_t length)
{
  if (length > kMaxRecordLength)
    return false;
  writeLong(fp, uint32_t(length));
  return std::fwrite(payload, 1, length, fp) == length && !std::ferror(fp);
}

unsigned char* reserve(gvxSliceScratch* s, size_t n);

// zlib's default level, which the records have always been written at.
const int kLevel = 6;

// The compressor and decompressor of one scratch, made when first needed:
// the compressor is large, so a writer of many records keeps one for all.
struct Codecs {
  libdeflate_compressor* deflater;
  libdeflate_decompressor* inflater;
};

Codecs* codecsOf(gvxSliceScratch* s)
{
  if (!s->codecs)
    s->codecs = std::calloc(1, sizeof(Codecs));
  return static_cast<Codecs*>(s->codecs);
}

libdeflate_compressor* deflaterOf(gvxSliceScratch* s)
{
  Codecs* c = codecsOf(s);
  if (c && !c->deflater)
    c->deflater = libdeflate_alloc_compressor(kLevel);
  return c ? c->deflater : nullptr;
}

libdeflate_decompressor* inflaterOf(gvxSliceScratch* s)
{
  Codecs* c = codecsOf(s);
  if (c && !c->inflater)
    c->inflater = libdeflate_alloc_decompressor();
  return c ? c->inflater : nullptr;
}

// The payload of one zlib record into `packed` of `capacity` bytes. Readers
// refuse a record beyond zlib's bound, so data that libdeflate does not fit
// there is left to zlib, which always does (libdeflate asks for a little more
// room than it uses, so it gets its own bound).
bool deflateRecord(libdeflate_compressor* c, const void* buf, size_t n, Bytef* packed, size_t capacity,
                   uLongf* length)
{
  const uLong zlibBound = compressBound(uLong(n));
  const size_t done = libdeflate_zlib_compress(c, buf, n, packed, capacity);
  if (done && done <= zlibBound) {
    *length = uLongf(done);
    return true;
  }
  *length = zlibBound;
  return compress2(packed, length, static_cast<const Bytef*>(buf), uLong(n), kLevel) == Z_OK;
}

WriteOutcome writeSliceDataZ(FILE* fp, const void* buf, size_t n, gvxSliceScratch* scratch)
{
  libdeflate_compressor* deflater = deflaterOf(scratch);
  if (!deflater)
    return kNoBuffer;
  const size_t capacity = std::max<size_t>(compressBound(uLong(n)), libdeflate_zlib_compress_bound(deflater, n));
  Bytef* packed = reserve(scratch, capacity);
  if (!packed)
    return kNoBuffer;
  uLongf length;
  if (!deflateRecord(deflater, buf, n, packed, capacity, &length))
    return kNotCompressed;
  return writeRecord(fp, packed, length) ? kWritten : kShortWrite;
}

// A caller without a scratch gets one for this record alone.
WriteOutcome writeSlice(FILE* fp, const void* buf, size_t n, gvxCompType ctype, gvxSliceScratch* scratch)
{
  if (ctype == gvxCompNone)
    return writeRecord(fp, buf, n) ? kWritten : kShortWrite;
  if (ctype != gvxCompZlib)
    return kWritten;
  if (scratch)
    return writeSliceDataZ(fp, buf, n, scratch);
  gvxSliceScratch own = {nullptr, 0, nullptr};
  WriteOutcome o = writeSliceDataZ(fp, buf, n, &own);
  gvxFreeSliceScratch(&own);
  return o;
}

// What reading one record found. The historical reader (gvxReadSlice) reads
// a short raw record and goes on past short or wrongly sized data, and ends
// the process on the rest; the checked reader refuses every kind of damage.
enum Outcome { kIntact, kDamaged, kBroken, kNoMemory };

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
}

Outcome readLength(FILE* fp, uint32_t* length)
{
  uint32_t l = 0;
  for (int k = 1; k <= 4; ++k) {
    int c = std::fgetc(fp);
    if (c == EOF) {
      say("ReadLong error (%d)\n", k);
      return kBroken;
    }
    l = (l << 8) | uint32_t(c);
  }
  *length = l;
  return kIntact;
}

unsigned char* reserve(gvxSliceScratch* s, size_t n)
{
  if (!s->data || n > s->size) {
    std::free(s->data);
    s->size = 0;
    s->data = static_cast<unsigned char*>(std::malloc(n ? n : 1));
    if (s->data)
      s->size = n;
  }
  return s->data;
}

Outcome readRaw(FILE* fp, void* buf, size_t n, bool lenient)
{
  uint32_t l;
  if (Outcome o = readLength(fp, &l))
    return o;
  bool tooLong = l > kMaxRecordLength || l > n;
  if (tooLong || (!lenient && l != n)) {
    say("ReadSliceDataN: Incorrect record length (%u, %zu)\n", unsigned(l), n);
    return tooLong ? kBroken : kDamaged;
  }
  if (std::fread(buf, 1, l, fp) != l) {
    say("ReadSliceDataN: read error (trying to read %d bytes of data)\n", int(l));
    return kDamaged;
  }
  return kIntact;
}

Outcome readZlib(FILE* fp, void* buf, size_t expected, bool lenient, gvxSliceScratch* scratch)
{
  uint32_t l;
  if (Outcome o = readLength(fp, &l))
    return o;
  uLong bound = compressBound(uLong(expected));
  if (l > kMaxRecordLength || l > bound) {
    say("ReadSliceDataZ: Incorrect record length (%u, %lu)\n", unsigned(l), bound);
    return kBroken;
  }
  unsigned char* packed = reserve(scratch, l);
  if (!packed) {
    say("ReadSliceDataZ: Allocation error.\n");
    return kNoMemory;
  }
  size_t got = std::fread(packed, 1, l, fp);
  if (got != l) {
    say("ReadSliceDataZ: read error (trying to read %d bytes of data)\n", int(l));
    if (!lenient)
      return kDamaged;
    std::memset(packed + got, 0, l - got);
  }
  // The length is known, so the stream must fill the slice exactly; any
  // other outcome is told the way zlib tells it.
  libdeflate_decompressor* inflater = inflaterOf(scratch);
  if (!inflater) {
    say("ReadSliceDataZ: Allocation error.\n");
    return kNoMemory;
  }
  if (libdeflate_zlib_decompress(inflater, packed, l, buf, expected, nullptr) == LIBDEFLATE_SUCCESS)
    return kIntact;
  uLongf length = expected;
  int rc = uncompress(static_cast<Bytef*>(buf), &length, packed, l);
  if (rc != Z_OK) {
    say("ReadSliceDataZ: Uncompression Error (%d)\n", rc);
    return lenient ? kBroken : kDamaged;
  }
  if (length != expected) {
    say("ReadSliceDataZ: Incorrect data length (%lu, %zu)\n", length, expected);
    return kDamaged;
  }
  return kIntact;
}

Outcome readRecord(FILE* fp, void* buf, size_t n, gvxCompType ctype, bool lenient,
                   gvxSliceScratch* scratch)
{
  if (ctype == gvxCompNone)
    return readRaw(fp, buf, n, lenient);
  if (ctype == gvxCompZlib)
    return readZlib(fp, buf, n, lenient, scratch);
  return lenient ? kIntact : kDamaged;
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

void gvxWriteSliceScratch(FILE* fptr, const void* buf, int voxelSize, size_t sliceSize,
                          gvxCompType ctype, gvxSliceScratch* scratch)
{
  switch (writeSlice(fptr, buf, sliceBytes(voxelSize, sliceSize), ctype, scratch)) {
    case kWritten: break;
    case kShortWrite:
      std::fprintf(stderr, ctype == gvxCompNone ? "WriteSliceDataN: Write Error\n"
                                                : "WriteSliceDataZ: Write Error\n");
      break;
    case kNoBuffer: fatal(1, "WriteSliceDataZ: Allocation Error\n");
    case kNotCompressed: fatal(1, "WriteSliceDataZ: Compression Error\n");
  }
  std::fflush(fptr);
}

void gvxWriteSlice(FILE* fptr, const void* buf, int voxelSize, size_t sliceSize, gvxCompType ctype)
{
  gvxWriteSliceScratch(fptr, buf, voxelSize, sliceSize, ctype, nullptr);
}

int gvxWriteSliceChecked(FILE* fptr, const void* buf, int voxelSize, size_t sliceSize,
                         gvxCompType ctype, gvxSliceScratch* scratch)
{
  switch (writeSlice(fptr, buf, sliceBytes(voxelSize, sliceSize), ctype, scratch)) {
    case kWritten: return GVX_NO_ERROR;
    case kNoBuffer: return GVX_ALLOC_ERR;
    default: return GVX_FILE_WRITE;
  }
}

void gvxReadSlice(FILE* fptr, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                  gvxCompType ctype)
{
  gvxReadSliceScratch(fptr, buf, etype, voxelSize, sliceSize, ctype, nullptr);
}

void gvxReadSliceScratch(FILE* fptr, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                         gvxCompType ctype, gvxSliceScratch* scratch)
{
  size_t n = sliceBytes(voxelSize, sliceSize);
  gvxSliceScratch own = {nullptr, 0, nullptr};
  Outcome o = readRecord(fptr, buf, n, ctype, true, scratch ? scratch : &own);
  gvxFreeSliceScratch(&own);
  if (o == kBroken || o == kNoMemory)
    std::exit(1);
  if (etype != gvxHostType())
    swapOrder(buf, voxelSize, sliceSize);
}

int gvxReadSliceChecked(FILE* fptr, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                        gvxCompType ctype, gvxSliceScratch* scratch)
{
  size_t n = sliceBytes(voxelSize, sliceSize);
  gvxSliceScratch own = {nullptr, 0, nullptr};
  Outcome o = readRecord(fptr, buf, n, ctype, false, scratch ? scratch : &own);
  gvxFreeSliceScratch(&own);
  if (o == kNoMemory)
    return GVX_ALLOC_ERR;
  if (o != kIntact)
    return GVX_SLICE_DAMAGED;
  if (etype != gvxHostType())
    swapOrder(buf, voxelSize, sliceSize);
  return GVX_NO_ERROR;
}

void gvxFreeSliceScratch(gvxSliceScratch* scratch)
{
  std::free(scratch->data);
  scratch->data = nullptr;
  scratch->size = 0;
  if (Codecs* c = static_cast<Codecs*>(scratch->codecs)) {
    libdeflate_free_compressor(c->deflater);
    libdeflate_free_decompressor(c->inflater);
    std::free(c);
    scratch->codecs = nullptr;
  }
}
