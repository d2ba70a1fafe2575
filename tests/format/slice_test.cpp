// Slice records: the length field, raw and zlib payloads, byte order, and
// the handling of damaged records.
#include "formatTestUtil.h"
#include "gvx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

using gvxtest::literal;
using gvxtest::Stream;
using gvxtest::writtenBy;

namespace {

std::string bigEndian32(uint32_t v)
{
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string record(const std::string& payload)
{
  return bigEndian32(uint32_t(payload.size())) + payload;
}

std::string zlibOf(const std::string& bytes)
{
  uLongf n = compressBound(bytes.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(bytes.data()),
           bytes.size());
  out.resize(n);
  return out;
}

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
  ASSERT_EQ(rec.size(), 404u);
  EXPECT_EQ(rec.substr(0, 4), std::string("\x00\x00\x01\x90", 4));
  EXPECT_EQ(std::memcmp(rec.data() + 4, slice.data(), 400), 0);

  Stream s(rec);
  std::vector<float> back(100, 99.0f);
  gvxReadSlice(s.get(), back.data(), gvxLittleEndian, 4, 100, gvxCompNone);
  EXPECT_EQ(back, slice);
  EXPECT_EQ(s.position(), 404);
}

TEST(SliceRecord, CompressedRecordHoldsTheZlibStreamAndItsLength)
{
  std::vector<unsigned char> zeros(1000, 0);
  std::string rec = sliceRecord(zeros.data(), 1, zeros.size(), gvxCompZlib);
  ASSERT_GT(rec.size(), 4u);
  std::string payload = rec.substr(4);
  EXPECT_EQ(rec.substr(0, 4), bigEndian32(uint32_t(payload.size())));
  EXPECT_LT(payload.size(), 100u);

  std::vector<unsigned char> inflated(1000, 1);
  uLongf n = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &n, reinterpret_cast<const Bytef*>(payload.data()),
                       payload.size()),
            Z_OK);
  EXPECT_EQ(n, 1000u);
  EXPECT_EQ(inflated, zeros);
}

// Records written with a kept scratch (its stream reset for each record, its
// buffer reused for records of different sizes) are the bytes compress()
// gives each slice alone, through both writers.
TEST(SliceRecord, KeptScratchWritesTheRecordsOfSingleCalls)
{
  std::vector<std::string> slices;
  for (size_t n : {5000u, 300u, 0u, 7000u, 1u}) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
      s[i] = char((i * i + n) % 251 * (i % 3));
    slices.push_back(s);
  }
  std::string expected;
  for (const std::string& s : slices) expected += record(zlibOf(s));
  gvxSliceScratch scratch = {nullptr, 0, nullptr};
  EXPECT_EQ(writtenBy([&](FILE* fp) {
              for (const std::string& s : slices)
                ASSERT_EQ(gvxWriteSliceChecked(fp, s.data(), 1, s.size(), gvxCompZlib, &scratch),
                          GVX_NO_ERROR);
            }),
            expected);
  EXPECT_EQ(writtenBy([&](FILE* fp) {
              for (const std::string& s : slices)
                gvxWriteSliceScratch(fp, s.data(), 1, s.size(), gvxCompZlib, &scratch);
            }),
            expected);
  gvxFreeSliceScratch(&scratch);
  EXPECT_EQ(scratch.data, nullptr);
  EXPECT_EQ(scratch.deflater, nullptr);
}

TEST(SliceRecord, RoundTripOfEveryWidthAndCompression)
{
  for (int voxelSize : {1, 2, 4, 8}) {
    for (gvxCompType ctype : {gvxCompNone, gvxCompZlib}) {
      SCOPED_TRACE(testing::Message() << "voxel size " << voxelSize << ", compression " << ctype);
      const size_t count = 37;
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
  unsigned char nothing[1] = {0x5a};
  std::string rec = sliceRecord(nothing, 2, 0, gvxCompZlib);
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
  EXPECT_EQ(rec, std::string("\x00\x00\x00\x04\x02\x01\x04\x03", 8));
}

TEST(SliceRecord, UnknownCompressionWritesAndReadsNothingButStillSwaps)
{
  const uint16_t v[2] = {0x0102, 0x0304};
  EXPECT_EQ(sliceRecord(v, 2, 2, gvxCompType(3)), "");

  Stream s("\x00\x00\x00\x04");
  uint16_t buf[2] = {0x0102, 0x0304};
  gvxReadSlice(s.get(), buf, gvxBigEndian, 2, 2, gvxCompType(0));
  EXPECT_EQ(s.position(), 0);
  EXPECT_EQ(buf[0], 0x0201);
  EXPECT_EQ(buf[1], 0x0403);
}

TEST(SliceRecord, ShortRawPayloadIsReportedAndReadingGoesOn)
{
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
  Stream s(record("xy"));
  char buf[4] = {'.', '.', '.', '.'};
  gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompNone);
  EXPECT_EQ(std::string(buf, 4), "xy..");
}

TEST(SliceRecord, CompressedPayloadThatExpandsToLessReportsBothLengths)
{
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
    Stream s(full.substr(0, size_t(k - 1)));
    char buf[4];
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompNone),
                testing::ExitedWithCode(1), literal("ReadLong error (" + std::to_string(k) + ")\n"));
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
                testing::ExitedWithCode(1), literal("ReadSliceDataN: Incorrect record length (5, 4)"));
  }
  {
    Stream s(bigEndian32(0x80000000u) + "1234");
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompNone),
                testing::ExitedWithCode(1),
                literal("ReadSliceDataN: Incorrect record length (2147483648, 4)"));
  }
}

TEST(SliceRecordDeathTest, CompressedLengthBeyondTheBoundIsDamage)
{
  char buf[4];
  const unsigned long bound = compressBound(4);
  for (uint32_t length : {uint32_t(bound + 1), 0xffffffffu}) {
    Stream s(bigEndian32(length) + std::string(64, 'z'));
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 4, gvxCompZlib),
                testing::ExitedWithCode(1),
                literal("ReadSliceDataZ: Incorrect record length (" + std::to_string(length) + ", " +
                        std::to_string(bound) + ")"));
  }
}

TEST(SliceRecordDeathTest, ZlibErrorsEndTheProcessWithZlibsCode)
{
  char buf[10];
  {
    Stream s(record(zlibOf(std::string(11, 'q'))));  // one byte too many
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 10, gvxCompZlib),
                testing::ExitedWithCode(1),
                literal("ReadSliceDataZ: Uncompression Error (" + std::to_string(Z_BUF_ERROR) + ")"));
  }
  {
    Stream s(record("not a zlib stream"));
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 10, gvxCompZlib),
                testing::ExitedWithCode(1),
                literal("ReadSliceDataZ: Uncompression Error (" + std::to_string(Z_DATA_ERROR) + ")"));
  }
  {
    std::string payload = zlibOf(std::string(10, 'q'));
    Stream s(bigEndian32(uint32_t(payload.size())) + payload.substr(0, 3));
    EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxLittleEndian, 1, 10, gvxCompZlib),
                testing::ExitedWithCode(1),
                literal("ReadSliceDataZ: read error (trying to read " + std::to_string(payload.size()) +
                        " bytes of data)\nReadSliceDataZ: Uncompression Error ("));
  }
}

TEST(SliceRecordDeathTest, SwappingAnOddItemSizeEndsTheProcess)
{
  Stream s(record("123456"));
  char buf[6];
  EXPECT_EXIT(gvxReadSlice(s.get(), buf, gvxBigEndian, 3, 2, gvxCompNone),
              testing::ExitedWithCode(255), literal("SwapOrder:: Incorrect item size.\n"));
}

TEST(SliceRecord, FailedPayloadWritesAreReportedAndWritingGoesOn)
{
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
