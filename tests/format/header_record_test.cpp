// The header record: defaults, copies, comments, transfer-function texts,
// the voxel-type table and the error table.
#include "formatTestUtil.h"
#include "gvx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using gvxtest::extents;
using gvxtest::exactly;

namespace {

// One transfer function is five texts, a title and four value texts; the header stores function
// i's texts at tf[5 * i] through tf[5 * i + 4].
const char* kRamp[5] = {"Ramp", "0 0 255 1", "0 0 255 0.5", "0 1 255 0", "0 0 255 1"};
const char* kFlat[5] = {"Flat", "0 1", "0 1", "0 1", "0 0.25"};

// Compares the five slots starting at 5 * function with the given texts, naming the failing slot.
void expectTexts(const gvxHeader& h, int function, const char* const* texts)
{
  for (int k = 0; k < 5; ++k)
    EXPECT_STREQ(h.tf[5 * function + k], texts[k]) << "function " << function << " text " << k;
}

TEST(HeaderRecord, DefaultHeaderIsCubicMillimetreZlibInHostOrder)
{
  gvxHeader h = gvxDefaultHeader(64, 32, 16, gvxUInt16Type, 1);
  EXPECT_EQ(h.versMaj, 6);
  EXPECT_EQ(h.versMin, 0);
  EXPECT_EQ(h.comptype, gvxCompZlib);
  EXPECT_EQ(h.endian, gvxLittleEndian);
  // The default header takes the host's byte order; this line pins the suite to little-endian
  // hosts.
  EXPECT_EQ(gvxHostType(), gvxLittleEndian);
  EXPECT_EQ(h.nx, 64);
  EXPECT_EQ(h.ny, 32);
  EXPECT_EQ(h.nz, 16);
  EXPECT_EQ(h.vtype, gvxCubic);
  EXPECT_EQ(h.px, 1.0f);
  EXPECT_EQ(h.py, 1.0f);
  EXPECT_EQ(h.pz, 1.0f);
  EXPECT_EQ(h.rx, nullptr);
  EXPECT_EQ(h.ry, nullptr);
  EXPECT_EQ(h.rz, nullptr);
  EXPECT_EQ(h.units, gvxUmm);
  EXPECT_EQ(h.nbands, 1);
  EXPECT_EQ(h.dtype, gvxUInt16Type);
  EXPECT_EQ(h.bgtUsed, 0);
  EXPECT_EQ(h.commentLines, 0);
  EXPECT_EQ(h.comment, nullptr);
  EXPECT_EQ(h.tfnum, 0);
  EXPECT_EQ(h.tf, nullptr);
  // gvxVoxelSize follows the header's dtype, 2 bytes for gvxUInt16Type.
  EXPECT_EQ(gvxVoxelSize(&h), 2);
  gvxDelHeader(&h);
}

TEST(HeaderRecord, VoxelTypeTable)
{
  struct Row {
    int code, bytes;
    float min, max;
  };
  // Each row is a type code with its byte size and the minimum and maximum gvxMinT and gvxMaxT
  // report for it.
  const Row rows[] = {
      {gvxUCharType, 1, 0.0f, 255.0f},          {gvxCharType, 1, -128.0f, 127.0f},
      {gvxUInt12Type, 2, 0.0f, 4095.0f},        {gvxUInt16Type, 2, 0.0f, 65535.0f},
      {gvxInt16Type, 2, -32768.0f, 32767.0f},   {gvxIntHUType, 2, -1000.0f, 3095.0f},
      {gvxUInt32Type, 4, 0.0f, 4294967296.0f},  {gvxInt32Type, 4, -2147483648.0f, 2147483648.0f},
      {gvxFloatType, 4, -1e35f, 1e35f},         {gvxDoubleType, 8, -1e35f, 1e35f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(gvxVoxelSizeFromType(gvxDataType(r.code)), r.bytes);
    EXPECT_EQ(gvxMinT(gvxDataType(r.code)), r.min);
    EXPECT_EQ(gvxMaxT(gvxDataType(r.code)), r.max);
  }
  // Codes outside the table give 0 for both limits instead of ending the process, unlike
  // gvxVoxelSizeFromType below.
  for (int unknown : {0, 11, -3}) {
    EXPECT_EQ(gvxMinT(gvxDataType(unknown)), 0.0f);
    EXPECT_EQ(gvxMaxT(gvxDataType(unknown)), 0.0f);
  }
}

TEST(HeaderRecordDeathTest, UnknownVoxelTypeHasNoSize)
{
  const std::string message = exactly("gvxVoxelSize: unknown voxel type\n");
  // An unknown code makes the size lookup exit with status 1 after the one message line.
  EXPECT_EXIT(gvxVoxelSizeFromType(gvxDataType(0)), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(gvxVoxelSizeFromType(gvxDataType(11)), testing::ExitedWithCode(1), message);
  // The header is built with an unknown dtype, so gvxVoxelSize reaches the same failing lookup
  // through the header.
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxDataType(12), 1);
  EXPECT_EXIT(gvxVoxelSize(&h), testing::ExitedWithCode(1), message);
}

TEST(HeaderRecord, ErrorTableHasFortyOneDistinctTexts)
{
  std::set<std::string> texts;
  // Every slot up to GVX_ERROR_COUNT must hold a text; putting the texts in a set and expecting 41
  // entries proves that no two are equal.
  for (int i = 0; i < GVX_ERROR_COUNT; ++i) {
    ASSERT_NE(gvxErrorMsg[i], nullptr) << i;
    texts.insert(gvxErrorMsg[i]);
  }
  EXPECT_EQ(GVX_ERROR_COUNT, 41);
  EXPECT_EQ(texts.size(), 41u);
  EXPECT_STREQ(gvxErrorMsg[GVX_NO_ERROR], "no gvx error");
  EXPECT_STREQ(gvxErrorMsg[GVX_NOT_GVX_FORMAT], "not an gvx format file");
  EXPECT_STREQ(gvxErrorMsg[GVX_PX_MISS], "gvx format error - px equal 0 or missing");
  EXPECT_STREQ(gvxErrorMsg[GVX_NOT_CURRENT],
               "Version of the input gvx file is newer than version of your software, please upgrade");
  EXPECT_STREQ(gvxErrorMsg[GVX_COMP_MISS], "gvx format error - compression type missing");
  // Codes 37 and 38 are checked by number, since no named constant for them is used here.
  EXPECT_STREQ(gvxErrorMsg[37], "gvx format error - slice data damaged or missing");
  EXPECT_STREQ(gvxErrorMsg[GVX_FILE_WRITE], "file write error");
  EXPECT_STREQ(gvxErrorMsg[38], "gvx format error - malformed transfer function text");
  EXPECT_STREQ(gvxErrorMsg[GVX_TF_TOO_LONG], "transfer function text too long");
}

// A rectilinear header with every owned array filled.
gvxHeader rectXYZHeader()
{
  // The extent arrays come from extents, which allocates with calloc as the library does, so
  // gvxDelHeader can free them.
  gvxHeader h = gvxDefaultHeader(2, 3, 1, gvxFloatType, 1);
  h.vtype = gvxRectXYZ;
  h.rx = extents({0.5f, 1.5f});
  h.ry = extents({1.0f, 2.0f, 3.0f});
  h.rz = extents({7.0f});
  gvxAddHdrComment(&h, "first");
  gvxAddHdrComment(&h, "second");
  gvxAddHdrTF(&h, kRamp);
  return h;
}

TEST(HeaderRecord, DupHeaderCopiesArraysAndCommentsAndSharesTransferFunctions)
{
  gvxHeader src = rectXYZHeader();
  // The copy gets its own extent arrays and comment lines, but the transfer-function array is
  // shared, so copy.tf equals src.tf.
  gvxHeader copy = gvxDupHeader(&src);

  EXPECT_NE(copy.rx, src.rx);
  EXPECT_NE(copy.ry, src.ry);
  EXPECT_NE(copy.rz, src.rz);
  EXPECT_EQ(copy.rx[1], 1.5f);
  EXPECT_EQ(copy.ry[2], 3.0f);
  EXPECT_EQ(copy.rz[0], 7.0f);
  ASSERT_EQ(copy.commentLines, 2);
  EXPECT_NE(copy.comment, src.comment);
  EXPECT_NE(copy.comment[0], src.comment[0]);
  EXPECT_STREQ(copy.comment[1], "second");
  EXPECT_EQ(copy.tfnum, 1);
  EXPECT_EQ(copy.tf, src.tf);

  // Releasing the copy first must leave the source's extents, comments and shared texts readable.
  gvxDelHeader(&copy);
  EXPECT_EQ(src.ry[1], 2.0f);
  EXPECT_STREQ(src.comment[0], "first");
  expectTexts(src, 0, kRamp);
  gvxDelHeader(&src);
}

TEST(HeaderRecord, DupHeaderOfNonRectilinearGridHasNoExtentArrays)
{
  gvxHeader src = gvxDefaultHeader(2, 2, 2, gvxUCharType, 1);
  // The default header already has no extents; with a regular grid type the copy must not allocate
  // any either.
  src.vtype = gvxRegular;
  gvxHeader copy = gvxDupHeader(&src);
  EXPECT_EQ(copy.rx, nullptr);
  EXPECT_EQ(copy.rz, nullptr);
  EXPECT_EQ(copy.comment, nullptr);
  gvxDelHeader(&copy);
  gvxDelHeader(&src);
}

TEST(HeaderRecord, CommentLines)
{
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  // Deleting comments from a header that has none is allowed and leaves the count at 0.
  gvxDelHdrComment(&h);  // nothing to release
  EXPECT_EQ(h.commentLines, 0);

  char text[] = "changed after adding";
  gvxAddHdrComment(&h, text);
  // Changing the caller's buffer after adding must not change the stored line, which shows the
  // text was copied.
  text[0] = 'X';
  gvxAddHdrComment(&h, "");
  ASSERT_EQ(h.commentLines, 2);
  EXPECT_STREQ(h.comment[0], "changed after adding");
  EXPECT_STREQ(h.comment[1], "");

  // The header's own lines handed back to it are copied before release.
  gvxSetHdrComment(&h, h.commentLines, h.comment);
  // Handing the header its own array keeps both lines intact, because the lines are copied before
  // the old ones are released.
  ASSERT_EQ(h.commentLines, 2);
  EXPECT_STREQ(h.comment[0], "changed after adding");

  char* three[] = {const_cast<char*>("a"), const_cast<char*>("b"), const_cast<char*>("c")};
  gvxSetHdrComment(&h, 3, three);
  ASSERT_EQ(h.commentLines, 3);
  EXPECT_STREQ(h.comment[2], "c");
  // The new lines are copies, not the caller's pointers.
  EXPECT_NE(h.comment[2], three[2]);

  // A count of 0 with a null array clears the comments and leaves the array null.
  gvxSetHdrComment(&h, 0, nullptr);
  EXPECT_EQ(h.commentLines, 0);
  EXPECT_EQ(h.comment, nullptr);
  gvxDelHeader(&h);
}

TEST(HeaderRecord, AddAndDeleteTransferFunctionTexts)
{
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  gvxAddHdrTF(&h, kRamp);
  gvxAddHdrTF(&h, kFlat);
  ASSERT_EQ(h.tfnum, 2);
  expectTexts(h, 0, kRamp);
  expectTexts(h, 1, kFlat);

  // Deleting function 0 moves function 1's five texts down into slots 0 to 4.
  gvxDelHdrTF(&h, 0);
  ASSERT_EQ(h.tfnum, 1);
  expectTexts(h, 0, kFlat);

  // Deleting the last function leaves tf null, not an empty array.
  gvxDelHdrTF(&h, 0);
  EXPECT_EQ(h.tfnum, 0);
  EXPECT_EQ(h.tf, nullptr);
  gvxDelHeader(&h);
}

TEST(HeaderRecord, AddTransferFunctionFromOwnTexts)
{
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  gvxAddHdrTF(&h, kRamp);
  // Reading the texts from h.tf itself checks that the add copies them before the array it reads
  // from moves.
  gvxAddHdrTF(&h, const_cast<const char**>(h.tf));  // the array moves while the texts are read
  ASSERT_EQ(h.tfnum, 2);
  expectTexts(h, 1, kRamp);
  gvxDelHeader(&h);
}

// Copies share one array; a change through one header must leave every other
// holder with valid texts, and the last release frees everything (LSan).
TEST(HeaderRecord, SharedTransferFunctionsSurviveChangesThroughAnyHolder)
{
  gvxHeader a = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  gvxAddHdrTF(&a, kRamp);
  gvxHeader b = gvxDupHeader(&a);
  gvxHeader c = gvxDupHeader(&b);
  // Both duplicates share a's single array before any change.
  ASSERT_EQ(b.tf, a.tf);
  ASSERT_EQ(c.tf, a.tf);

  // Adding through a gives a a new two-function array; b and c keep the old one-function array.
  gvxAddHdrTF(&a, kFlat);
  EXPECT_EQ(a.tfnum, 2);
  EXPECT_EQ(b.tfnum, 1);
  expectTexts(a, 0, kRamp);
  expectTexts(a, 1, kFlat);
  expectTexts(b, 0, kRamp);

  // Deleting through b empties only b; c still reads the texts from the old array.
  gvxDelHdrTF(&b, 0);
  EXPECT_EQ(b.tfnum, 0);
  EXPECT_EQ(b.tf, nullptr);
  expectTexts(c, 0, kRamp);

  gvxDelHeader(&c);  // the source of c's array is gone from a and b by now
  gvxDelHeader(&a);
  gvxDelHeader(&b);
}

TEST(HeaderRecord, CopyKeepsTextsAfterSourceIsReleased)
{
  gvxHeader a = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  gvxAddHdrTF(&a, kRamp);
  gvxHeader b = gvxDupHeader(&a);
  // Releasing the source must not free texts that the copy still shares.
  gvxDelHeader(&a);
  expectTexts(b, 0, kRamp);
  gvxDelHdrTF(&b, 0);
  gvxDelHeader(&b);
}

TEST(HeaderRecordDeathTest, DeletingAMissingTransferFunctionEndsTheProcess)
{
  const std::string message = exactly("gvxDelHdrTF: Incorrect TF number\n");
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  // No function at index 0, index 1 past the end and -1 all end the process with the same message
  // and status 1.
  EXPECT_EXIT(gvxDelHdrTF(&h, 0), testing::ExitedWithCode(1), message);
  gvxAddHdrTF(&h, kRamp);
  EXPECT_EXIT(gvxDelHdrTF(&h, 1), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(gvxDelHdrTF(&h, -1), testing::ExitedWithCode(1), message);
  gvxDelHeader(&h);
}

}  // namespace
