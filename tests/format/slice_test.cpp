// Slice records: the length field, raw and zlib payloads, byte order, and
// the handling of damaged records.
#include "formatTestUtil.h"
#include "gvx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

using gvxtest::exactly;
using gvxtest::literal;
using gvxtest::Stream;
using gvxtest::writtenBy;

namespace {

// Most significant byte first; for example 400 gives 00 00 01 90.
std::string bigEndian32(uint32_t v)
{
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A slice record as the readers expect it: a four-byte big-endian payload length followed by the
// payload.
std::string record(const std::string& payload)
{
  return bigEndian32(uint32_t(payload.size())) + payload;
}

// Compresses into a buffer of compressBound bytes, then shrinks it to the length compress reports
// through n.
std::string zlibOf(const std::string& bytes)
{
  uLongf n = compressBound(bytes.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(bytes.data()),
           bytes.size());
  out.resize(n);
  return out;
}

// Returns exactly the bytes one gvxWriteSlice call puts on a stream.
std::string sliceRecord(const void* buf, int voxelSize, size_t count, gvxCompType ctype)
{
  return writtenBy([&](FILE* fp) { gvxWriteSlice(fp, buf, voxelSize, count, ctype); });
}

TEST(SliceRecord, RawRecordIsLengthThenVoxelBytes)
{
  std::vector<float> slice(100);
  for (size_t i = 0; i < slice.size(); ++i)
    slice[i] = float(i) * 0.5f - 7.0f;
  std::string rec = sliceRecord(slice.data(), 4, 100, gvxCompNone);
  // 100 floats of 4 bytes make a 400-byte payload, 0x190 in the length field, plus 4 length bytes:
  // 404.
  ASSERT_EQ(rec.size(), 404u);
  EXPECT_EQ(rec.substr(0, 4), std::string("\x00\x00\x01\x90", 4));
  EXPECT_EQ(std::memcmp(rec.data() + 4, slice.data(), 400), 0);

  Stream s(rec);
  std::vector<float> back(100, 99.0f);
  gvxReadSlice(s.get(), back.data(), gvxLittleEndian, 4, 100, gvxCompNone);
  EXPECT_EQ(back, slice);
  // Position 404 shows the reader consumed exactly one record and nothing past it.
  EXPECT_EQ(s.position(), 404);
}

TEST(SliceRecord, CompressedRecordHoldsTheZlibStreamAndItsLength)
{
  std::vector<unsigned char> zeros(1000, 0);
  std::string rec = sliceRecord(zeros.data(), 1, zeros.size(), gvxCompZlib);
  ASSERT_GT(rec.size(), 4u);
  std::string payload = rec.substr(4);
  EXPECT_EQ(rec.substr(0, 4), bigEndian32(uint32_t(payload.size())));
  // A thousand zero bytes must shrink to fewer than 100, which shows the payload really is
  // compressed.
  EXPECT_LT(payload.size(), 100u);

  // Filled with ones, so every zero in the result must have come from uncompress.
  std::vector<unsigned char> inflated(1000, 1);
  uLongf n = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &n, reinterpret_cast<const Bytef*>(payload.data()),
                       payload.size()),
            Z_OK);
  EXPECT_EQ(n, 1000u);
  EXPECT_EQ(inflated, zeros);
}

// Inflates with zlib's own uncompress into capacity bytes and fails the test on any code other
// than Z_OK.
std::string inflatedByZlib(const std::string& payload, size_t capacity)
{
  std::string out(capacity, '\0');
  uLongf n = capacity;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(payload.data()),
                       payload.size()),
            Z_OK);
  out.resize(n);
  return out;
}

// Slices of varied content and size, an empty one among them.
std::vector<std::string> variedSlices()
{
  std::vector<std::string> slices;
  // The sizes include 0 and 1 and cross 65536. Byte i is ((i*i + n) % 251) * (i % 3), so every
  // third byte is zero; for example n = 300, i = 1 gives (1 + 300) % 251 = 50.
  for (size_t n : {5000u, 300u, 0u, 70000u, 1u}) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
      s[i] = char((i * i + n) % 251 * (i % 3));
    slices.push_back(s);
  }
  return slices;
}

// Records written with a kept scratch (one compressor for every record, its
// buffer reused for records of different sizes) are those single calls write,
// and each payload is a zlib stream that zlib's own uncompress turns back into
// its slice: any zlib reader reads the files.
TEST(SliceRecord, KeptScratchWritesZlibStreamsOfEachSlice)
{
  const std::vector<std::string> slices = variedSlices();
  // The reference output: each slice written by its own independent call, with no scratch.
  const std::string single = writtenBy([&](FILE* fp) {
    for (const std::string& s : slices) gvxWriteSlice(fp, s.data(), 1, s.size(), gvxCompZlib);
  });
  // An all-empty scratch; the first write allocates into it, and later writes of other sizes reuse
  // it.
  gvxSliceScratch scratch = {nullptr, 0, nullptr};
  // Both scratch writers must produce bytes identical to the single calls, record for record.
  EXPECT_EQ(writtenBy([&](FILE* fp) {
              for (const std::string& s : slices)
                ASSERT_EQ(gvxWriteSliceChecked(fp, s.data(), 1, s.size(), gvxCompZlib, &scratch),
                          GVX_NO_ERROR);
            }),
            single);
  EXPECT_EQ(writtenBy([&](FILE* fp) {
              for (const std::string& s : slices)
                gvxWriteSliceScratch(fp, s.data(), 1, s.size(), gvxCompZlib, &scratch);
            }),
            single);
  // Walks the records one by one. Each length is decoded by hand and bounds-checked before its
  // payload is inflated, so a wrong length fails the test instead of reading past the string.
  size_t at = 0;
  for (const std::string& s : slices) {
    ASSERT_LE(at + 4, single.size());
    const uint32_t length = uint32_t(uint8_t(single[at])) << 24 | uint32_t(uint8_t(single[at + 1])) << 16 |
                            uint32_t(uint8_t(single[at + 2])) << 8 | uint8_t(single[at + 3]);
    ASSERT_LE(at + 4 + length, single.size());
    // The capacity is one byte above the slice size, so a stream holding an extra byte still
    // inflates and then shows up as a size mismatch.
    EXPECT_EQ(inflatedByZlib(single.substr(at + 4, length), s.size() + 1), s) << s.size() << " bytes";
    at += 4 + length;
  }
  // The records must tile the output exactly, with no trailing bytes.
  EXPECT_EQ(at, single.size());

  // The same scratch then reads them back, through both readers.
  Stream in(single + single);
  for (int reader = 0; reader < 2; ++reader)
    for (const std::string& s : slices) {
      std::string back(s.size(), '.');
      if (reader == 0)
        gvxReadSliceScratch(in.get(), &back[0], gvxLittleEndian, 1, s.size(), gvxCompZlib, &scratch);
      else
        ASSERT_EQ(gvxReadSliceChecked(in.get(), &back[0], gvxLittleEndian, 1, s.size(), gvxCompZlib, &scratch),
                  GVX_NO_ERROR);
      EXPECT_EQ(back, s);
    }
  gvxFreeSliceScratch(&scratch);
  // Freeing must also reset the pointers, so that a scratch freed twice or reused starts out
  // empty.
  EXPECT_EQ(scratch.data, nullptr);
  EXPECT_EQ(scratch.codecs, nullptr);
}

// zlib streams of other writers: every level and strategy, a small window, a
// stream of many flushed blocks. All read back through every reader.
TEST(SliceRecord, StreamsOfOtherZlibWritersRead)
{
  std::string slice(40000, '\0');
  // Every seventh byte is i * 13; the others are i / 300, which gives runs of 300 equal bytes.
  for (size_t i = 0; i < slice.size(); ++i)
    slice[i] = char(i % 7 == 0 ? i * 13 : i / 300);
  struct Writer {
    const char* name;
    int level, windowBits, memLevel, strategy, flushEvery;
  };
  const Writer writers[] = {
      {"level 0 (stored)", 0, 15, 8, Z_DEFAULT_STRATEGY, 0},
      {"level 1", 1, 15, 8, Z_DEFAULT_STRATEGY, 0},
      {"default level", Z_DEFAULT_COMPRESSION, 15, 8, Z_DEFAULT_STRATEGY, 0},
      {"level 9", 9, 15, 9, Z_DEFAULT_STRATEGY, 0},
      {"512-byte window", 6, 9, 1, Z_DEFAULT_STRATEGY, 0},
      {"Huffman only", 6, 15, 8, Z_HUFFMAN_ONLY, 0},
      {"run lengths", 6, 15, 8, Z_RLE, 0},
      {"fixed codes", 6, 15, 8, Z_FIXED, 0},
      {"full flush every 1000 bytes", 6, 15, 8, Z_DEFAULT_STRATEGY, 1000},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    z_stream zs = {};
    // windowBits 9 gives the 512-byte window; memLevel, strategy and level vary the shape of the
    // deflate output, not its content.
    ASSERT_EQ(deflateInit2(&zs, w.level, Z_DEFLATED, w.windowBits, w.memLevel, w.strategy), Z_OK);
    // The 1024 bytes beyond compressBound leave room for the extra empty blocks that each full
    // flush adds.
    std::string payload(compressBound(slice.size()) + 1024, '\0');
    zs.next_out = reinterpret_cast<Bytef*>(&payload[0]);
    zs.avail_out = uInt(payload.size());
    // A flushEvery of 0 feeds the whole slice in one call.
    const size_t step = w.flushEvery ? size_t(w.flushEvery) : slice.size();
    for (size_t at = 0; at < slice.size(); at += step) {
      const size_t n = std::min(step, slice.size() - at);
      zs.next_in = reinterpret_cast<Bytef*>(&slice[at]);
      zs.avail_in = uInt(n);
      const bool last = at + n == slice.size();
      // Intermediate chunks end with a full flush and must return Z_OK. The last chunk must return
      // Z_STREAM_END, which also proves the output buffer was large enough.
      ASSERT_EQ(deflate(&zs, last ? Z_FINISH : Z_FULL_FLUSH), last ? Z_STREAM_END : Z_OK);
    }
    payload.resize(zs.total_out);
    deflateEnd(&zs);

    // Three copies, one record for each reader, all read in order from one stream.
    Stream s(record(payload) + record(payload) + record(payload));
    std::string lenient(slice.size(), '.'), kept(slice.size(), '.'), checked(slice.size(), '.');
    gvxSliceScratch scratch = {nullptr, 0, nullptr};
    // A voxel size of 2 with 20000 items covers the same 40000 bytes.
    gvxReadSlice(s.get(), &lenient[0], gvxLittleEndian, 2, slice.size() / 2, gvxCompZlib);
    gvxReadSliceScratch(s.get(), &kept[0], gvxLittleEndian, 2, slice.size() / 2, gvxCompZlib, &scratch);
    EXPECT_EQ(gvxReadSliceChecked(s.get(), &checked[0], gvxLittleEndian, 2, slice.size() / 2, gvxCompZlib,
                                  &scratch),
              GVX_NO_ERROR);
    gvxFreeSliceScratch(&scratch);
    EXPECT_EQ(lenient, slice);
    EXPECT_EQ(kept, slice);
    EXPECT_EQ(checked, slice);
  }
}

// A loader refuses a file whose body is shorter than nz * nbands records of at
// least slice / 1032 + 6 bytes each (deflate's best ratio and the zlib
// framing). The writer's records of all-zero slices, its best case, stay
// above that; and no record, not even of incompressible data, exceeds zlib's
// bound, beyond which readers refuse a record.
TEST(SliceRecord, RecordSizesStayWithinTheReadersBounds)
{
  std::vector<size_t> sizes;
  // Every size from 0 to 2100, then sizes just around multiples of 1032. The largest, 1032 × 16257
  // = 16777224, lies just past 2^24 = 16777216.
  for (size_t n = 0; n <= 2100; ++n) sizes.push_back(n);
  for (size_t k : {3u, 64u, 65u, 1000u, 4000u, 16257u})
    for (size_t n : {1032 * k - 1, 1032 * k, 1032 * k + 1}) sizes.push_back(n);
  for (size_t n : {size_t(65535), size_t(65536), size_t(1) << 20, size_t(3) << 22}) sizes.push_back(n);
  const size_t largest = *std::max_element(sizes.begin(), sizes.end());
  std::string zeros(largest, '\0'), noise(largest, '\0');
  uint32_t r = 1;
  // A fixed linear congruential sequence: the top byte of each state becomes one noise byte, so
  // the data is the same on every run.
  for (char& c : noise) c = char((r = r * 1664525u + 1013904223u) >> 24);

  gvxSliceScratch scratch = {nullptr, 0, nullptr};
  for (size_t n : sizes) {
    for (const std::string* data : {&zeros, &noise}) {
      // Noise is written only for sizes up to 1 MiB; zeros are written at every size.
      if (data == &noise && n > (size_t(1) << 20)) continue;
      const std::string rec = writtenBy([&](FILE* fp) {
        ASSERT_EQ(gvxWriteSliceChecked(fp, data->data(), 1, n, gvxCompZlib, &scratch), GVX_NO_ERROR);
      });
      ASSERT_GE(rec.size(), 4u);
      const size_t payload = rec.size() - 4;
      if (data == &zeros) {
        // For example, 2064 zero bytes must give a payload above 2064 / 1032 + 6 = 8 bytes, and an
        // empty slice a payload above 6 bytes.
        EXPECT_GT(payload, n / 1032 + 6) << n << " zero bytes";
      }
      EXPECT_LE(payload, compressBound(n)) << n << (data == &zeros ? " zero bytes" : " noise bytes");
    }
  }
  gvxFreeSliceScratch(&scratch);
}

// What a damaged zlib payload gives: zlib's own error code, or both lengths
// when the stream ends early; each reader as it always has.
struct DamagedCase {
  // message is the exact stderr text expected, and fatal says whether gvxReadSlice ends the
  // process for this damage.
  const char* name;
  std::string payload;
  std::string message;
  bool fatal;  // for the reader that goes on where it can
};

std::vector<DamagedCase> damagedCases(const std::string& slice)
{
  const std::string good = zlibOf(slice);
  // Returns the good stream with one byte XORed by mask.
  auto flipped = [&](size_t at, char mask) {
    std::string p = good;
    p[at] = char(p[at] ^ mask);
    return p;
  };
  const std::string dataError = "ReadSliceDataZ: Uncompression Error (" + std::to_string(Z_DATA_ERROR) + ")\n";
  const std::string bufError = "ReadSliceDataZ: Uncompression Error (" + std::to_string(Z_BUF_ERROR) + ")\n";
  // The low four bits of a zlib stream's first byte hold its compression method, so flipping bit 0
  // turns method 8 into 9. Bit 0x20 of the second byte asks for a preset dictionary, and the last
  // byte belongs to the Adler-32 checksum.
  return {
      {"compression method 9", flipped(0, 0x01), dataError, true},
      {"header check bits", flipped(1, 0x01), dataError, true},
      {"preset dictionary asked for", flipped(1, 0x20), dataError, true},
      {"Adler-32 of other data", flipped(good.size() - 1, 0x40), dataError, true},
      {"cut inside the deflate data", good.substr(0, good.size() / 2), dataError, true},
      // zlib filled the slice, then ran out of input: no room was missing, but
      // its code is the buffer error.
      {"cut before the Adler-32", good.substr(0, good.size() - 4), bufError, true},
      {"inflates to fewer bytes", zlibOf(slice.substr(0, 200)),
       "ReadSliceDataZ: Incorrect data length (200, " + std::to_string(slice.size()) + ")\n", false},
      {"inflates to more bytes", zlibOf(slice + "!"), bufError, true},
  };
}

TEST(SliceRecord, DamagedStreamsGiveZlibsVerdictToTheCheckedReader)
{
  std::string slice(600, '\0');
  // A 600-byte slice whose bytes cycle through i * 7 % 13.
  for (size_t i = 0; i < slice.size(); ++i) slice[i] = char(i * 7 % 13);
  for (const DamagedCase& c : damagedCases(slice)) {
    SCOPED_TRACE(c.name);
    Stream s(record(c.payload));
    std::string buf(slice.size(), '.');
    testing::internal::CaptureStderr();
    // No scratch is passed; the checked reader must still return GVX_SLICE_DAMAGED for every case,
    // whether the lenient reader exits or goes on.
    EXPECT_EQ(gvxReadSliceChecked(s.get(), &buf[0], gvxLittleEndian, 1, slice.size(), gvxCompZlib, nullptr),
              GVX_SLICE_DAMAGED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST(SliceRecordDeathTest, DamagedStreamsEndTheHistoricalReaderAsZlibDid)
{
  std::string slice(600, '\0');
  for (size_t i = 0; i < slice.size(); ++i) slice[i] = char(i * 7 % 13);
  for (const DamagedCase& c : damagedCases(slice)) {
    SCOPED_TRACE(c.name);
    // Bytes after the record show where the reader leaves the stream.
    Stream s(record(c.payload) + "after");
    std::string buf(slice.size(), '.');
    // Fatal cases must exit with code 1 and print exactly the case's message and nothing else.
    if (c.fatal) {
      EXPECT_EXIT(gvxReadSlice(s.get(), &buf[0], gvxLittleEndian, 1, slice.size(), gvxCompZlib),
                  testing::ExitedWithCode(1), exactly(c.message));
      continue;
    }
    testing::internal::CaptureStderr();
    gvxReadSlice(s.get(), &buf[0], gvxLittleEndian, 1, slice.size(), gvxCompZlib);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    // The short stream still fills its first 200 bytes.
    EXPECT_EQ(buf.substr(0, 200), slice.substr(0, 200));
    char after[6] = {};
    // The stream must sit just past the damaged record, so reading can go on with the next one.
    EXPECT_EQ(std::fread(after, 1, 5, s.get()), 5u);
    EXPECT_STREQ(after, "after");
  }
}

TEST(SliceRecord, RoundTripOfEveryWidthAndCompression)
{
  for (int voxelSize : {1, 2, 4, 8}) {
    for (gvxCompType ctype : {gvxCompNone, gvxCompZlib}) {
      SCOPED_TRACE(testing::Message() << "voxel size " << voxelSize << ", compression " << ctype);
      const size_t count = 37;
      // 37 items at each width; the "tail" after the record checks that the reader stops at the
      // record's end for both compressions.
      std::vector<unsigned char> slice(count * size_t(voxelSize));
      for (size_t i = 0; i < slice.size(); ++i)
        slice[i] = static_cast<unsigned char>(i * 31 + 7);
      Stream s(sliceRecord(slice.data(), voxelSize, count, ctype) + "tail");
      std::vector<unsigned char> back(slice.size(), 0xee);
      gvxReadSlice(s.get(), back.data(), gvxLittleEndian, voxelSize, count, ctype);
      EXPECT_EQ(back, slice);
      char tail[5] = {};
      EXPECT_EQ(std::fread(tail, 1, 4, s.get()), 4u);
      EXPECT_STREQ(tail, "tail");
    }
  }
}

TEST(SliceRecord, EmptyCompressedSliceRoundTrips)
{
  // One sentinel byte: a zero-item read must leave it as it was.
  unsigned char nothing[1] = {0x5a};
  std::string rec = sliceRecord(nothing, 2, 0, gvxCompZlib);
  // Even an empty slice compresses to a non-empty zlib stream, so the record is longer than its
  // length field.
  ASSERT_GT(rec.size(), 4u);
  Stream s(rec);
  gvxReadSlice(s.get(), nothing, gvxLittleEndian, 2, 0, gvxCompZlib);
  EXPECT_EQ(nothing[0], 0x5a);
}

TEST(SliceRecord, ReadingConvertsFromTheFilesByteOrder)
{
  const unsigned char stored[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  const std::string payload(reinterpret_cast<const char*>(stored), 8);
  struct Case {
    int voxelSize;
    gvxEndianType order;
    unsigned char expected[8];
  };
  // The table expects big-endian files to have each voxel's bytes reversed, in groups of the voxel
  // size, and little-endian files left as stored; one-byte voxels never change.
  const Case cases[] = {
      {1, gvxBigEndian, {1, 2, 3, 4, 5, 6, 7, 8}},
      {2, gvxBigEndian, {2, 1, 4, 3, 6, 5, 8, 7}},
      {2, gvxLittleEndian, {1, 2, 3, 4, 5, 6, 7, 8}},
      {4, gvxBigEndian, {4, 3, 2, 1, 8, 7, 6, 5}},
      {8, gvxBigEndian, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    for (gvxCompType ctype : {gvxCompNone, gvxCompZlib}) {
      SCOPED_TRACE(testing::Message() << "voxel size " << c.voxelSize << ", order " << c.order);
      Stream s(record(ctype == gvxCompZlib ? zlibOf(payload) : payload));
      unsigned char buf[8] = {};
      gvxReadSlice(s.get(), buf, c.order, c.voxelSize, size_t(8 / c.voxelSize), ctype);
      EXPECT_EQ(std::memcmp(buf, c.expected, 8), 0);
    }
  }
}

TEST(SliceRecord, WritingNeverConverts)
{
  const uint16_t v[2] = {0x0102, 0x0304};
  std::string rec = sliceRecord(v, 2, 2, gvxCompNone);
  // The record holds the values' bytes as they lie in memory; the expected bytes 02 01 04 03 are
  // those of a little-endian host.
  EXPECT_EQ(rec, std::string("\x00\x00\x00\x04\x02\x01\x04\x03", 8));
}

TEST(SliceRecord, UnknownCompressionWritesAndReadsNothingButStillSwaps)
{
  const uint16_t v[2] = {0x0102, 0x0304};
  // Compression type 3 writes no bytes at all, not even a length field.
  EXPECT_EQ(sliceRecord(v, 2, 2, gvxCompType(3)), "");

  Stream s("\x00\x00\x00\x04");
  uint16_t buf[2] = {0x0102, 0x0304};
  // Type 0 reads nothing here either: the position stays at 0, yet the big-endian swap still turns
  // 0x0102 into 0x0201.
  gvxReadSlice(s.get(), buf, gvxBigEndian, 2, 2, gvxCompType(0));
  EXPECT_EQ(s.position(), 0);
  EXPECT_EQ(buf[0], 0x0201);
  EXPECT_EQ(buf[1], 0x0403);
}

TEST(SliceRecord, ShortRawPayloadIsReportedAndReadingGoesOn)
{
  // The length field promises 8 bytes but only 3 follow. The reader reports this, keeps those 3,
  // and leaves the rest of the buffer untouched.
  Stream s(bigEndian32(8) + "abc");
  char buf[8] = {'.', '.', '.', '.', '.', '.', '.', '.'};
  testing::internal::CaptureStderr();
  gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 8, gvxCompNone);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ReadSliceDataN: read error (trying to read 8 bytes of data)\n");
  EXPECT_EQ(std::string(buf, 8), "abc.....");
}

TEST(SliceRecord, ShorterRawRecordFillsOnlyItsLength)
{
  // A record of 2 bytes inside a 4-byte slice fills only the first 2 bytes.
  Stream s(record("xy"));
  char buf[4] = {'.', '.', '.', '.'};
  gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompNone);
  EXPECT_EQ(std::string(buf, 4), "xy..");
}

TEST(SliceRecord, CompressedPayloadThatExpandsToLessReportsBothLengths)
{
  // 50 bytes inflated into a 100-byte slice: the message gives the inflated length, then the
  // expected one, and byte 51 keeps its '.'.
  Stream s(record(zlibOf(std::string(50, 'q'))));
  std::vector<char> buf(100, '.');
  testing::internal::CaptureStderr();
  gvxReadSlice(s.get(), buf.data(), gvxLittleEndian, 1, 100, gvxCompZlib);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ReadSliceDataZ: Incorrect data length (50, 100)\n");
  EXPECT_EQ(std::string(buf.data(), 51), std::string(50, 'q') + ".");
}

TEST(SliceRecordDeathTest, LengthFieldCutShortNamesTheMissingByte)
{
  const std::string full = bigEndian32(4);
  for (int k = 1; k <= 4; ++k) {
    // A stream of k - 1 bytes, so byte k is the first one missing; k = 1 is the empty stream.
    Stream s(full.substr(0, size_t(k - 1)));
    char buf[4];
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompNone),
                testing::ExitedWithCode(1), exactly("ReadLong error (" + std::to_string(k) + ")\n"));
  }
}

// Lengths that the caller's buffer or a 32-bit signed count cannot hold are
// damage: nothing is read past the buffer.
TEST(SliceRecordDeathTest, RawLengthBeyondTheSliceIsDamage)
{
  char buf[4];
  {
    Stream s(record("12345"));
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompNone),
                testing::ExitedWithCode(1), exactly("ReadSliceDataN: Incorrect record length (5, 4)\n"));
  }
  {
    // 0x80000000 is 2147483648, one past the largest 32-bit signed count; the message prints it
    // unsigned.
    Stream s(bigEndian32(0x80000000u) + "1234");
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompNone),
                testing::ExitedWithCode(1),
                exactly("ReadSliceDataN: Incorrect record length (2147483648, 4)\n"));
  }
}

TEST(SliceRecordDeathTest, CompressedLengthBeyondTheBoundIsDamage)
{
  char buf[4];
  // Lengths are checked against compressBound of the slice size. The 64 'z' bytes that follow
  // ensure the length check, not short input, is what ends the process.
  const unsigned long bound = compressBound(4);
  for (uint32_t length : {uint32_t(bound + 1), 0xffffffffu}) {
    Stream s(bigEndian32(length) + std::string(64, 'z'));
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompZlib),
                testing::ExitedWithCode(1),
                exactly("ReadSliceDataZ: Incorrect record length (" + std::to_string(length) + ", " +
                        std::to_string(bound) + ")\n"));
  }
}

TEST(SliceRecordDeathTest, ZlibErrorsEndTheProcessWithZlibsCode)
{
  char buf[10];
  {
    // Eleven bytes inflated into a 10-byte buffer give zlib's Z_BUF_ERROR; the bytes of "not a
    // zlib stream" give Z_DATA_ERROR.
    Stream s(record(zlibOf(std::string(11, 'q'))));  // one byte too many
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 10, gvxCompZlib),
                testing::ExitedWithCode(1),
                exactly("ReadSliceDataZ: Uncompression Error (" + std::to_string(Z_BUF_ERROR) + ")\n"));
  }
  {
    Stream s(record("not a zlib stream"));
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 10, gvxCompZlib),
                testing::ExitedWithCode(1),
                exactly("ReadSliceDataZ: Uncompression Error (" + std::to_string(Z_DATA_ERROR) + ")\n"));
  }
  {
    std::string payload = zlibOf(std::string(10, 'q'));
    // The full length followed by only 3 payload bytes: the short read is reported first, then the
    // inflate failure, whose code the pattern accepts as any integer.
    Stream s(bigEndian32(uint32_t(payload.size())) + payload.substr(0, 3));
    // Which error zlib finds in the zero-filled rest is zlib's own affair.
    const std::string lines = "ReadSliceDataZ: read error (trying to read " + std::to_string(payload.size()) +
                              " bytes of data)\nReadSliceDataZ: Uncompression Error (";
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 10, gvxCompZlib),
                testing::ExitedWithCode(1), "^" + literal(lines) + "-?[0-9]+\\)\n$");
  }
}

TEST(SliceRecordDeathTest, SwappingAnOddItemSizeEndsTheProcess)
{
  Stream s(record("123456"));
  char buf[6];
  // A 3-byte item cannot be byte-swapped; this failure exits with 255, not the 1 of the record
  // errors.
  EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxBigEndian, 3, 2, gvxCompNone),
              testing::ExitedWithCode(255), exactly("SwapOrder:: Incorrect item size.\n"));
}

TEST(SliceRecord, FailedPayloadWritesAreReportedAndWritingGoesOn)
{
  // Every write to /dev/full fails. Without buffering, the failure surfaces inside each
  // gvxWriteSlice call rather than at fclose.
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  const char slice[16] = "sixteen bytes..";
  testing::internal::CaptureStderr();
  gvxWriteSlice(full, slice, 1, 16, gvxCompNone);
  gvxWriteSlice(full, slice, 1, 16, gvxCompZlib);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WriteSliceDataN: Write Error\nWriteSliceDataZ: Write Error\n");
  std::fclose(full);
}

}  // namespace
