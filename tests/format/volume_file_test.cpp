// Whole volumes held in one band-outermost buffer, and their icons.
#include "formatTestUtil.h"
#include "gvx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using gvxtest::headerBody;
using gvxtest::headerFile;
using gvxtest::exactly;
using gvxtest::Stream;
using gvxtest::TempDir;
using gvxtest::writtenBy;

namespace {

TEST(VolumeFile, CubicGridRoundTripWithComments)
{
  // Voxel i holds 10 * i + 3, so 3, 13, up to 233: all 24 values are distinct and fit in a byte,
  // so the memcmp below catches any voxel out of place.
  std::vector<unsigned char> voxels(24);
  for (size_t i = 0; i < voxels.size(); ++i)
    voxels[i] = static_cast<unsigned char>(10 * i + 3);
  // The second comment is empty on purpose; the ASSERT_EQ on ntxt shows it is expected back as its
  // own entry rather than dropped.
  char* comments[] = {const_cast<char*>("made by a test"), const_cast<char*>("")};
  TempDir dir;
  const std::string path = dir.file("cub-roundtrip.gvx");
  // Arguments after the buffer are nx 4, ny 3, nz 2 and one band; the comment count of 2 must
  // match the array.
  gvxWriteCubGrid(path.c_str(), voxels.data(), 4, 3, 2, 1, gvxUCharType, comments, 2);

  void* buf = nullptr;
  int nx = 0, ny = 0, nz = 0, nbands = 0, ntxt = 0;
  // Type code 0 is unknown, as the icon death test below shows, so the later check proves the
  // reader set the type.
  gvxDataType dtype = gvxDataType(0);
  char** txt = nullptr;
  gvxReadCubGrid(path.c_str(), &buf, &nx, &ny, &nz, &nbands, &dtype, &txt, &ntxt);
  EXPECT_EQ(nx, 4);
  EXPECT_EQ(ny, 3);
  EXPECT_EQ(nz, 2);
  EXPECT_EQ(nbands, 1);
  EXPECT_EQ(dtype, gvxUCharType);
  EXPECT_EQ(std::memcmp(buf, voxels.data(), 24), 0);
  // ASSERT rather than EXPECT because txt is indexed next and would be read out of bounds if fewer
  // texts came back.
  ASSERT_EQ(ntxt, 2);
  EXPECT_STREQ(txt[0], "made by a test");
  EXPECT_STREQ(txt[1], "");
  // The reader hands each text, the text array and the voxel buffer to the caller, who releases
  // all of them with free.
  for (int i = 0; i < ntxt; ++i)
    std::free(txt[i]);
  std::free(txt);
  std::free(buf);
}

// With no comments in the file, the reader is expected to leave txt and ntxt as they were; mine
// and 42 act as markers for that.
TEST(VolumeFile, ReadCubGridWithoutCommentsLeavesTheCallersTexts)
{
  // One negative value and one above a byte's range, so only a true signed 16-bit round trip
  // reproduces both.
  const int16_t voxels[2] = {-5, 700};
  TempDir dir;
  const std::string path = dir.file("cub-nocomment.gvx");
  gvxWriteCubGrid(path.c_str(), voxels, 2, 1, 1, 1, gvxInt16Type, nullptr, 0);
  void* buf = nullptr;
  int nx, ny, nz, nbands;
  gvxDataType dtype;
  char* mine[1] = {nullptr};
  char** txt = mine;
  int ntxt = 42;
  gvxReadCubGrid(path.c_str(), &buf, &nx, &ny, &nz, &nbands, &dtype, &txt, &ntxt);
  EXPECT_EQ(txt, mine);
  EXPECT_EQ(ntxt, 42);
  EXPECT_EQ(dtype, gvxInt16Type);
  EXPECT_EQ(std::memcmp(buf, voxels, sizeof voxels), 0);
  std::free(buf);
}

// Two bands of 2 x 1 x 2 16-bit voxels; every voxel value is distinct.
TEST(VolumeFile, SlicesAreWrittenBandOutermostInHostOrder)
{
  // The high and low bytes of each value differ, so a read with the bytes swapped would give a
  // different value and fail the slice checks.
  const uint16_t voxels[8] = {0x0101, 0x0102, 0x0201, 0x0202, 0x1101, 0x1102, 0x1201, 0x1202};
  gvxHeader h = gvxDefaultHeader(2, 1, 2, gvxUInt16Type, 2);
  // The header asks for big-endian, yet the check below expects the written file to declare little
  // endian.
  h.endian = gvxBigEndian;
  // No compression, so each slice record can be read back raw with gvxReadSlice and the stream
  // must end right after the fourth.
  h.comptype = gvxCompNone;
  std::string file = writtenBy([&](FILE* fp) { gvxWriteGridF(fp, voxels, &h); });
  EXPECT_NE(file.find("#!endian \tgvxLittleEndian\n"), std::string::npos);
  EXPECT_EQ(h.endian, gvxBigEndian) << "the caller's header is not changed";

  Stream s(file);
  gvxHeader back;
  ASSERT_NE(gvxReadHeaderF(s.get(), &back), nullptr);
  // Each slice holds nx * ny = 2 voxels and the buffer is band outermost, then z, so record r
  // matches voxels 2r and 2r + 1.
  for (int record = 0; record < 4; ++record) {  // (band 0: z 0, z 1), (band 1: z 0, z 1)
    uint16_t slice[2] = {};
    gvxReadSlice(s.get(), slice, back.endian, 2, 2, back.comptype);
    EXPECT_EQ(slice[0], voxels[2 * record]) << record;
    EXPECT_EQ(slice[1], voxels[2 * record + 1]) << record;
  }
  // EOF here shows that nothing follows the four slice records.
  EXPECT_EQ(std::fgetc(s.get()), EOF);
  gvxDelHeader(&back);

  TempDir dir;
  const std::string path = dir.file("two-bands.gvx");
  // Same header, still asking for big-endian; reading the file back through a path must restore
  // the in-memory buffer byte for byte.
  gvxWriteGrid(path.c_str(), voxels, &h);
  void* buf = nullptr;
  gvxReadGrid(path.c_str(), &buf, &back);
  EXPECT_EQ(back.nbands, 2);
  EXPECT_EQ(std::memcmp(buf, voxels, sizeof voxels), 0);
  std::free(buf);
  gvxDelHeader(&back);
}

// Path-based header readers report failure by returning null and setting gvxErrorCode rather than
// ending the process.
TEST(VolumeFile, PathEntriesReportFilesThatDoNotOpen)
{
  gvxHeader h;
  unsigned char* img = nullptr;
  int w, hgt, color;
  // Resetting the code before each call makes sure the check sees a value set by that call.
  gvxErrorCode = 0;
  EXPECT_EQ(gvxReadHeader("/nonexistent/gvx/file.gvx", &h), nullptr);
  EXPECT_EQ(gvxErrorCode, GVX_FILE_OPEN);
  gvxErrorCode = 0;
  EXPECT_EQ(gvxReadHeaderAndIcon("/nonexistent/gvx/file.gvx", &h, &img, &w, &hgt, &color), nullptr);
  EXPECT_EQ(gvxErrorCode, GVX_FILE_OPEN);
}

TEST(VolumeFile, ReadHeaderAndIconFromAPath)
{
  TempDir dir;
  const std::string path = dir.file("p6-icon.gvx");
  {
    FILE* fp = std::fopen(path.c_str(), "wb");
    // An icon of 2 x 2 pixels with 12 data bytes; the P6 kind is expected to read back as colour
    // with 3 bytes per pixel, 2 * 2 * 3 = 12.
    std::string file = headerFile(headerBody(), "2 2", "abcdefghijkl", "P6");
    std::fwrite(file.data(), 1, file.size(), fp);
    std::fclose(fp);
  }
  gvxHeader h;
  unsigned char* img = nullptr;
  int w = 0, hgt = 0, color = 0;
  // The returned stream stays open and belongs to the caller, as do img and the header's
  // allocations.
  FILE* fp = gvxReadHeaderAndIcon(path.c_str(), &h, &img, &w, &hgt, &color);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(color, 1);
  EXPECT_EQ(w * hgt * 3, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img), 12), "abcdefghijkl");
  std::fclose(fp);
  std::free(img);
  gvxDelHeader(&h);
}

// Unlike the path readers above, these functions print a message and exit with code 1, so each
// call runs in a death test.
TEST(VolumeFileDeathTest, FailuresOfTheWholeVolumeFunctionsEndTheProcess)
{
  const unsigned char voxel[1] = {0};
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  void* buf;
  EXPECT_EXIT(gvxReadGrid("/nonexistent/in.gvx", &buf, &h), testing::ExitedWithCode(1),
              exactly("gvxReadHeader error: file open error (/nonexistent/in.gvx)\n"));
  EXPECT_EXIT(gvxWriteGrid("/nonexistent/out.gvx", voxel, &h), testing::ExitedWithCode(1),
              exactly("gvxWriteGrid: : /nonexistent/out.gvx -- File open error\n"));
  EXPECT_EXIT(gvxWriteCubGrid("/nonexistent/out.gvx", voxel, 1, 1, 1, 1, gvxUCharType, nullptr, 0),
              testing::ExitedWithCode(1), exactly("gvxWriteCubGrid: : /nonexistent/out.gvx -- File open error\n"));

  TempDir dir;
  const std::string huge = dir.file("huge.gvx");
  FILE* fp = std::fopen(huge.c_str(), "wb");
  // A header claiming 2147483647 voxels on each axis, as many bands, and doubles; no buffer that
  // large can be allocated, and the expected outcome is the allocation message and exit code 1.
  std::string file = headerFile(headerBody({{"vdim", "#!vdim 2147483647 2147483647 2147483647\n"},
                                            {"nbands", "#!nbands 2147483647\n"},
                                            {"dtype", "#!dtype gvxDouble\n"}}));
  std::fwrite(file.data(), 1, file.size(), fp);
  std::fclose(fp);
  EXPECT_EXIT(gvxReadGrid(huge.c_str(), &buf, &h), testing::ExitedWithCode(1),
              exactly("gvxReadGrid: Allocation Error\n"));
}

// Builds the icon for a copy of h, checks that it is nx by ny, and copies out one byte per pixel
// for one band or three for more.
std::vector<unsigned char> iconOf(const void* buf, gvxHeader h)
{
  int w = 0, hgt = 0;
  unsigned char* icon = gvxCreateIconImage(buf, &h, &w, &hgt);
  EXPECT_EQ(w, h.nx);
  EXPECT_EQ(hgt, h.ny);
  std::vector<unsigned char> bytes(icon, icon + size_t(w) * size_t(hgt) * (h.nbands == 1 ? 1 : 3));
  std::free(icon);
  return bytes;
}

// Byte = (v - vmin) * 255 / (vmax - vmin) with the range widened to hold 0.
TEST(Icon, OneBandScalesSliceZeroFromZero)
{
  using Bytes = std::vector<unsigned char>;
  // Slice 0 is {10, 20, 30}; the range widened to hold 0 is [0, 30], so 10 * 255 / 30 = 85, 20
  // gives 170 and 30 gives 255.
  const unsigned char tens[4] = {10, 20, 30, 99};  // the second slice is not looked at
  EXPECT_EQ(iconOf(tens, gvxDefaultHeader(3, 1, 2, gvxUCharType, 1)), Bytes({85, 170, 255}));

  // Range [-4, 0]: -4 maps to 0 and 0 to 255.
  const signed char negative[2] = {-4, 0};
  EXPECT_EQ(iconOf(negative, gvxDefaultHeader(2, 1, 1, gvxCharType, 1)), Bytes({0, 255}));

  // A slice with no spread, all zeros, is expected to map to 0 everywhere.
  const int32_t zeros[3] = {0, 0, 0};
  EXPECT_EQ(iconOf(zeros, gvxDefaultHeader(3, 1, 1, gvxInt32Type, 1)), Bytes({0, 0, 0}));

  // Range [0, 4e9]; 1e9 * 255 / 4e9 = 63.75, truncated to 63.
  const uint32_t large[2] = {4000000000u, 1000000000u};  // unsigned, not wrapped to negative
  EXPECT_EQ(iconOf(large, gvxDefaultHeader(2, 1, 1, gvxUInt32Type, 1)), Bytes({255, 63}));

  // With three voxels {1, NaN, 2} the range is [0, 2]: 1 gives 127.5, truncated to 127, NaN gives
  // 0 and 2 gives 255.
  const float odd[4] = {1.0f, NAN, 2.0f, INFINITY};
  EXPECT_EQ(iconOf(odd, gvxDefaultHeader(3, 1, 1, gvxFloatType, 1)), Bytes({127, 0, 255}));
  EXPECT_EQ(iconOf(odd, gvxDefaultHeader(4, 1, 1, gvxFloatType, 1)), Bytes({0, 0, 0, 0}))
      << "an infinite maximum gives 0 quotients (finite values) and NaN ones (itself)";

  // A maximum of 1e300 is expected to give all zeros, just as the infinite maximum does above.
  const double beyondFloat[2] = {1e300, 5.0};
  EXPECT_EQ(iconOf(beyondFloat, gvxDefaultHeader(2, 1, 1, gvxDoubleType, 1)), Bytes({0, 0}));
}

// Several bands: interleaved RGB from slice 0 of bands 0, 1 and 2, each
// channel scaled on its own; a band the volume lacks gives 0.
TEST(Icon, SeveralBandsGiveInterleavedChannels)
{
  using Bytes = std::vector<unsigned char>;
  // 2 x 1 x 2 voxels per band, band outermost: band b, slice z at 4b + 2z.
  const unsigned char two[8] = {0, 50, 9, 9, 100, 25, 9, 9};
  // Red is band 0 slice 0 {0, 50}, range [0, 50]: 0 and 255. Green is band 1 slice 0 {100, 25},
  // range [0, 100]: 255 and 63.75 truncated to 63. With no third band, blue is 0.
  EXPECT_EQ(iconOf(two, gvxDefaultHeader(2, 1, 2, gvxUCharType, 2)), Bytes({0, 255, 0, 255, 63, 0}));

  // Bands 0 to 2 give {1, 2} over [0, 2], {3, 4} over [0, 4] and {5, 6} over [0, 6]: 127, 191 and
  // 212 for the first pixel, 255 for each channel of the second; band 3 is not used.
  const uint16_t four[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 2 x 1 x 1, four bands
  EXPECT_EQ(iconOf(four, gvxDefaultHeader(2, 1, 1, gvxUInt16Type, 4)),
            Bytes({127, 191, 212, 255, 255, 255}));
}

TEST(IconDeathTest, UnknownVoxelTypeEndsTheProcess)
{
  const unsigned char voxel[1] = {0};
  // Type code 0 matches none of the known voxel types.
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxDataType(0), 1);
  int w, hgt;
  EXPECT_EXIT(gvxCreateIconImage(voxel, &h, &w, &hgt), testing::ExitedWithCode(1),
              exactly("gvxCreateIconImage: unknown voxel type\n"));
}

}  // namespace
