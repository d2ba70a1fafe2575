// The text header: the exact bytes the writer produces, what the reader
// accepts and rejects (one table of error codes), and numbers in any locale.
#include "formatTestUtil.h"
#include "gvx.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using gvxtest::extents;
using gvxtest::headerBody;
using gvxtest::headerFile;
using gvxtest::exactly;
using gvxtest::readCode;
using gvxtest::Stream;
using gvxtest::TempDir;
using gvxtest::writtenBy;

namespace {

// One transfer function's five texts: a title and four value texts, written as the d, r, g, b and
// a lines.
const char* kRamp[5] = {"Ramp", "0 0 255 1", "0 0 255 0.5", "0 1 255 0", "0 0 255 1"};
// Twelve bytes, one per pixel of the 4x3 grey icon written below; the file must carry them
// unchanged.
const unsigned char kIcon[12] = {0, 1, 2, 3, 10, 11, 12, 13, 250, 251, 252, 255};

std::string spaces(size_t n)
{
  return std::string(n, ' ');
}

// The six banner lines, with the 54 characters of the address line as "x".
std::string bannerWithMaskedAddress()
{
  // Each banner line is 63 characters before its newline: "#" and 62 stars, or a "#**"..."**"
  // frame around 58 inner characters.
  const std::string stars(62, '*');
  return "#" + stars + "\n" +                                             //
         "#**" + spaces(26) + "gvx" + spaces(29) + "**\n" +               //
         "#**      Format for storage of 3D volumetric data sets       **\n" +
         "#**" + spaces(58) + "**\n" +                                    //
         "#**  " + std::string(54, 'x') + "  **\n" +                      //
         "#" + stars + "\n";
}

// Replaces the 54 address characters of banner line 5 by "x", after checking
// that the line has its frame.
std::string maskAddress(std::string text)
{
  size_t start = 0;
  for (int line = 0; line < 7; ++line)
    start = text.find('\n', start) + 1;
  EXPECT_EQ(text.substr(start, 5), "#**  ");
  // The frame's closing "  **\n" begins 59 characters in: 5 for "#**  " plus the 54 masked
  // characters.
  EXPECT_EQ(text.substr(start + 59, 5), "  **\n");
  return text.replace(start + 5, 54, std::string(54, 'x'));
}

// A z-rectilinear header: px and py are fixed spacings, rz holds one extent per slice (two for nz
// = 2), and every optional line is set so the writer prints all of them.
gvxHeader rectZHeader()
{
  gvxHeader h = gvxDefaultHeader(4, 3, 2, gvxInt16Type, 1);
  h.vtype = gvxRectZ;
  h.comptype = gvxCompNone;
  h.px = 0.5f;
  h.py = 0.25f;
  h.rz = extents({1.0f, 2.5f});
  h.units = gvxUum;
  h.bgtUsed = 1;
  h.bgtInt = -7;
  gvxAddHdrComment(&h, "first");
  gvxAddHdrComment(&h, "second line");
  gvxAddHdrTF(&h, kRamp);
  return h;
}

TEST(HeaderWriter, WritesTheFileHeadByteForByte)
{
  gvxHeader h = rectZHeader();
  // One band gives a grey icon, so the type line is P5 and 4x3 = 12 icon bytes follow the maximum
  // line.
  std::string written = writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, kIcon, 4, 3); });
  const std::string expected =
      "P5\n4 3\n#!gvx   \t6.0\n" + bannerWithMaskedAddress() +
      "#!endian \tgvxLittleEndian\n"
      "#!compression \tnone\n"
      "#!vdim  \t4 3 2\n"
      "#!vtype \tgvxRectZ\n"
      "#!px\t0.500000\n"
      "#!py\t0.250000\n"
      "#!pz\t1.000000\n"
      "#!pz\t2.500000\n"
      "#!nbands \t1\n"
      "#!dtype \tgvxInt16\n"
      "#!units \tgvxUum\n"
      "#!bgthreshold \t-7\n"
      "#!comment \tfirst\n"
      "#!comment \tsecond line\n"
      "#!tfnum \t1\n"
      "#!tfdata \td Ramp\n"
      "#!tfdata \tr 0 0 255 1\n"
      "#!tfdata \tg 0 0 255 0.5\n"
      "#!tfdata \tb 0 1 255 0\n"
      "#!tfdata \ta 0 0 255 1\n"
      "#!last\n255\n" +
      std::string(reinterpret_cast<const char*>(kIcon), 12);
  EXPECT_EQ(maskAddress(written), expected);
  gvxDelHeader(&h);
}

TEST(HeaderWriter, SpacingLinesByGridTypeAndOptionalLines)
{
  struct Case {
    gvxGridType vtype;
    const char* spacing;
  };
  // A cubic grid writes a single px line with two tabs; a regular grid writes px, py and pz, one
  // tab each.
  const Case cases[] = {
      {gvxCubic, "#!vtype \tgvxCubic\n#!px\t\t0.500000\n#!nbands"},
      {gvxRegular, "#!vtype \tgvxRegular\n#!px\t0.500000\n#!py\t0.250000\n#!pz\t4.000000\n#!nbands"},
  };
  for (const Case& c : cases) {
    // Three float bands; only the spacing lines and the optional lines are checked here.
    gvxHeader h = gvxDefaultHeader(2, 2, 2, gvxFloatType, 3);
    h.vtype = c.vtype;
    h.px = 0.5f, h.py = 0.25f, h.pz = 4.0f;
    h.bgtUsed = 1;
    h.bgtFloat = -2.5f;
    std::string text = writtenBy([&](FILE* fp) { gvxPrintHeader(fp, &h); });
    EXPECT_NE(text.find(c.spacing), std::string::npos) << text;
    // With no comments and no transfer functions, the background-threshold line is followed
    // directly by the end marker.
    EXPECT_NE(text.find("#!units \tgvxUmm\n#!bgthreshold \t-2.500000\n#!last"), std::string::npos)
        << "no comment and no transfer-function lines: " << text;
    // gvxPrintHeader stops at "#!last" with no newline; the maximum line and the icon come from
    // gvxWriteHeader.
    EXPECT_EQ(text.substr(text.size() - 7), "\n#!last");
  }
}

TEST(HeaderWriter, ValuesWithoutAWordAreWrittenAsUnknown)
{
  // Each field is set to a value that has no word, and the writer prints "unknown" for each of
  // them.
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxDataType(0), 1);
  h.endian = gvxEndianType(0);
  h.comptype = gvxCompType(7);
  h.units = gvxUnitType(4);
  std::string text = writtenBy([&](FILE* fp) { gvxPrintHeader(fp, &h); });
  for (const char* line : {"#!endian \tunknown\n", "#!compression \tunknown\n", "#!dtype \tunknown\n",
                           "#!units \tunknown\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(HeaderWriter, ColourHeaderIsP6WithThreeBytesPerIconPixel)
{
  gvxHeader h = gvxDefaultHeader(2, 2, 1, gvxUCharType, 3);
  const unsigned char icon[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::string text = writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon, 2, 2); });
  // Three uchar bands give a P6 colour icon, so a 2x2 icon takes 2 * 2 * 3 = 12 bytes after the
  // maximum line.
  EXPECT_EQ(text.substr(0, 7), "P6\n2 2\n");
  EXPECT_EQ(text.substr(text.size() - 23),
            "#!last\n255\n" + std::string(reinterpret_cast<const char*>(icon), 12));
}

// Texts the reader could not take back are adjusted on the way out, so the
// file still loads; the header in memory keeps its texts.
TEST(HeaderWriter, AdjustsTextsTheReaderCannotReadBack)
{
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  gvxAddHdrComment(&h, "two\r\nlines");
  // The title holds parentheses and "!", and a value text holds a tab, a newline and "+". The
  // empty and blank titles test titles with nothing visible in them.
  const char* odd[5] = {"(x) y!", "0 0\t255\n1e+05", "0 1", "0 1", "0 1"};
  const char* empty[5] = {"", "0 1", "0 1", "0 1", "0 1"};
  const char* blank[5] = {" \t ", "0 1", "0 1", "0 1", "0 1"};
  gvxAddHdrTF(&h, odd);
  gvxAddHdrTF(&h, empty);
  gvxAddHdrTF(&h, blank);
  std::string text = writtenBy([&](FILE* fp) { gvxPrintHeader(fp, &h); });
  // The "\r\n" inside the comment is written as two spaces, keeping the comment on one line.
  EXPECT_NE(text.find("#!comment \ttwo  lines\n"), std::string::npos);
  // "(x) y!" goes out as "_x_ y_", and in "0 0\t255\n1e+05" the tab and newline become spaces and
  // the "+" is dropped.
  EXPECT_NE(text.find("#!tfdata \td _x_ y_\n#!tfdata \tr 0 0 255 1e05\n"), std::string::npos);
  // An empty title is never written as a bare "d " line.
  EXPECT_EQ(text.find("#!tfdata \td \n"), std::string::npos);
  // The adjustments apply only to the written text; the texts in memory keep their original
  // characters.
  EXPECT_STREQ(h.comment[0], "two\r\nlines");
  EXPECT_STREQ(h.tf[0], "(x) y!");
  EXPECT_STREQ(h.tf[1], "0 0\t255\n1e+05");

  const unsigned char icon[1] = {0};
  gvxHeader back;
  // Reading the written file back must succeed, which shows the adjusted texts are all readable.
  ASSERT_EQ(readCode(writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon, 1, 1); }), &back), 0);
  ASSERT_EQ(back.tfnum, 3);
  EXPECT_STREQ(back.comment[0], "two  lines");
  EXPECT_STREQ(back.tf[0], "_x_ y_");
  EXPECT_STREQ(back.tf[1], "0 0 255 1e05");
  // tf[5] and tf[10] are the titles of functions 1 and 2, the empty and the blank one; both come
  // back as "_".
  EXPECT_STREQ(back.tf[5], "_");
  EXPECT_STREQ(back.tf[10], "_");
  gvxDelHeader(&back);
  gvxDelHeader(&h);
}

TEST(HeaderRoundTrip, ReadingBackGivesTheWrittenValues)
{
  gvxHeader h = gvxDefaultHeader(3, 2, 1, gvxFloatType, 2);
  h.vtype = gvxRectXYZ;
  h.rx = extents({0.1234567f, 2.0f, 3.0f});
  h.ry = extents({4.0f, 5.5f});
  h.rz = extents({0.75f});
  h.units = gvxUm;
  h.endian = gvxBigEndian;
  h.bgtUsed = 1;
  h.bgtFloat = 0.25f;
  // Comments of 2500 and 1999 characters test the reader's length limit on a comment line.
  const std::string longComment(2500, 'c'), edgeComment(1999, 'e');
  gvxAddHdrComment(&h, "plain");
  gvxAddHdrComment(&h, longComment.c_str());
  gvxAddHdrComment(&h, edgeComment.c_str());
  gvxAddHdrTF(&h, kRamp);
  gvxAddHdrTF(&h, kRamp);
  // The 18 icon bytes give 3 bytes per pixel for the 3x2 icon; the stream lands on "first" only if
  // the writer writes them all and the reader consumes them all.
  std::vector<unsigned char> icon(18, 7);

  gvxHeader back;
  std::string file = writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon.data(), 3, 2); });
  // The appended text stands for the data that follows the head, so the reader must stop exactly
  // after the icon.
  Stream s(file + "first record");
  // A preset nonzero code shows that a successful read does not reset it.
  gvxErrorCode = 17;
  ASSERT_EQ(gvxReadHeaderF(s.get(), &back), s.get());
  EXPECT_EQ(gvxErrorCode, 17) << "success leaves the code alone";
  char next[6] = {};
  EXPECT_EQ(std::fread(next, 1, 5, s.get()), 5u);
  EXPECT_STREQ(next, "first");

  EXPECT_EQ(back.versMaj, 6);
  EXPECT_EQ(back.versMin, 0);
  EXPECT_EQ(back.comptype, gvxCompZlib);
  EXPECT_EQ(back.endian, gvxBigEndian);
  EXPECT_EQ(back.nx, 3);
  EXPECT_EQ(back.ny, 2);
  EXPECT_EQ(back.nz, 1);
  EXPECT_EQ(back.vtype, gvxRectXYZ);
  // The writer's six decimals turn 0.1234567 into 0.123457, which is what comes back.
  EXPECT_EQ(back.rx[0], 0.123457f);
  EXPECT_EQ(back.rx[2], 3.0f);
  EXPECT_EQ(back.ry[1], 5.5f);
  EXPECT_EQ(back.rz[0], 0.75f);
  EXPECT_EQ(back.units, gvxUm);
  EXPECT_EQ(back.nbands, 2);
  EXPECT_EQ(back.dtype, gvxFloatType);
  EXPECT_EQ(back.bgtUsed, 1);
  EXPECT_EQ(back.bgtFloat, 0.25f);
  ASSERT_EQ(back.commentLines, 3);
  EXPECT_STREQ(back.comment[0], "plain");
  EXPECT_EQ(std::string(back.comment[1]), longComment.substr(0, 1998));
  EXPECT_EQ(std::string(back.comment[2]), edgeComment);
  ASSERT_EQ(back.tfnum, 2);
  for (int k = 0; k < 10; ++k)
    EXPECT_STREQ(back.tf[k], kRamp[k % 5]);
  gvxDelHeader(&back);
  gvxDelHeader(&h);
}

// Six decimals would write these sizes as 0, which the reader refuses; they
// keep their value in exponent form, and ordinary sizes keep "%f".
TEST(HeaderRoundTrip, SizesBelowSixDecimalsKeepTheirValue)
{
  gvxHeader h = gvxDefaultHeader(1, 1, 2, gvxUCharType, 1);
  h.vtype = gvxRectZ;
  // With "%f" both 2e-7 and 4e-7 would be written as 0.000000, which the reader refuses as a zero
  // size.
  h.px = 0.0000002f;
  h.py = 1.5f;
  h.rz = extents({0.0000004f, 0.25f});
  const unsigned char icon[1] = {0};
  std::string file = writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon, 1, 1); });
  // Small sizes are written in exponent form with enough digits to return the same float; 1.5 and
  // 0.25 keep six decimals.
  EXPECT_NE(file.find("#!px\t2.00000002e-07\n#!py\t1.500000\n#!pz\t4.00000005e-07\n#!pz\t0.250000\n"),
            std::string::npos)
      << file;
  Stream s(file);
  gvxHeader back;
  ASSERT_NE(gvxReadHeaderF(s.get(), &back), nullptr) << gvxErrorCode;
  EXPECT_EQ(back.px, 0.0000002f);
  EXPECT_EQ(back.rz[0], 0.0000004f);
  EXPECT_EQ(back.rz[1], 0.25f);
  gvxDelHeader(&back);
  gvxDelHeader(&h);
}

// Every error code the reader can set. Codes 13 and 21 are never set (comment
// allocation failures end the process; comment lines always come with their
// array), 14 only when memory runs out, and 25 to 27 cannot follow from
// extents that each passed the 28 to 30 checks.
TEST(HeaderReader, ErrorCodes)
{
  // A one-function header needs exactly five tfdata lines after its tfnum line; the strings give
  // five, six and three of them.
  const std::string tfnum1 = "#!tfnum \t1\n";
  const std::string tfText = "#!tfdata \tr 0 1\n";
  std::string five, six, three;
  for (int i = 0; i < 5; ++i)
    five += tfText;
  six = five + tfText;
  three = tfText + tfText + tfText;
  const std::string xyz431 = "#!vdim  \t4 3 1\n";
  // Writes nx px lines, ny py lines and nz pz lines, all 1.5 except the one at position zeroAt on
  // axis zeroAxis, which is 0.0; e.g. rect(4, 3, 1, 0, 3) zeroes the fourth px.
  auto rect = [](int nx, int ny, int nz, int zeroAxis, int zeroAt) {
    std::string s;
    const char* keys[3] = {"#!px\t", "#!py\t", "#!pz\t"};
    const int sizes[3] = {nx, ny, nz};
    for (int axis = 0; axis < 3; ++axis)
      for (int i = 0; i < sizes[axis]; ++i)
        s += std::string(keys[axis]) + (axis == zeroAxis && i == zeroAt ? "0.0" : "1.5") + "\n";
    return s;
  };
  struct Case {
    const char* what;
    std::string file;
    int code;
  };
  // Each case changes one thing in an otherwise valid header and names the code the reader must
  // set.
  const Case cases[] = {
      {"type line without a number", headerFile(headerBody(), "0 0", "", "PX"), GVX_PNM_HEADER_ERROR},
      {"empty file", "", GVX_PNM_HEADER_ERROR},
      {"PNM type 4", headerFile(headerBody(), "0 0", "", "P4"), GVX_INCORR_PNM_TYPE},
      {"icon shorter than its size", headerFile(headerBody(), "2 2", "abc"), GVX_ICON_IMAGE_ERROR},
      {"colour icon shorter", headerFile(headerBody(), "1 1", "ab", "P6"), GVX_ICON_IMAGE_ERROR},
      {"negative icon size", headerFile(headerBody(), "-1 3"), GVX_ICON_IMAGE_ERROR},
      {"size line with one number", headerFile(headerBody(), "4"), GVX_NOT_GVX_FORMAT},
      {"magic line without version", headerFile(headerBody(), "0 0", "", "P5", "#!gvx   \tx"),
       GVX_NOT_GVX_FORMAT},
      {"no magic line", "P5\n0 0\n", GVX_NOT_GVX_FORMAT},
      {"end of file before the marker", "P5\n0 0\n#!gvx 6.0\n" + headerBody(), GVX_READ_HDR_LINE_ERROR},
      {"no maximum line", "P5\n0 0\n#!gvx 6.0\n" + headerBody() + "#!last", GVX_READ_HDR_LINE_ERROR},
      {"lower-case endian", headerFile(headerBody({{"endian", "#!endian \tgvxlittleendian\n"}})),
       GVX_INCORR_ENDIAN_VAL},
      {"gzip compression", headerFile(headerBody({{"compression", "#!compression \tgzip\n"}})),
       GVX_INCORR_ENDIAN_VAL},
      {"unknown grid type", headerFile(headerBody({{"vtype", "#!vtype \tgvxCube\n"}})),
       GVX_INCORR_VTYPE_VAL},
      {"unknown ctype", headerFile(headerBody({}, "#!ctype \tgvxGrey\n")), GVX_INCORR_CTYPE_VAL},
      {"zero bands", headerFile(headerBody({{"nbands", "#!nbands \t0\n"}})), GVX_INCORR_NBANDS_VAL},
      {"negative bands", headerFile(headerBody({{"nbands", "#!nbands \t-2\n"}})),
       GVX_INCORR_NBANDS_VAL},
      {"unknown dtype", headerFile(headerBody({{"dtype", "#!dtype \tgvxUInt8\n"}})),
       GVX_INCORR_DTYPE_VAL},
      {"unknown units", headerFile(headerBody({{"units", "#!units \tgvxKm\n"}})), GVX_INCORR_UNITS_VAL},
      {"no endian", headerFile(headerBody({{"endian", ""}})), GVX_END_MISS},
      {"zero ny", headerFile(headerBody({{"vdim", "#!vdim  \t4 0 2\n"}})), GVX_INCORR_DIM},
      {"negative nz", headerFile(headerBody({{"vdim", "#!vdim  \t4 3 -2\n"}})), GVX_INCORR_DIM},
      {"no vdim", headerFile(headerBody({{"vdim", ""}})), GVX_INCORR_DIM},
      {"no vtype", headerFile(headerBody({{"vtype", ""}})), GVX_VTYPE_MISS},
      {"no units", headerFile(headerBody({{"units", ""}})), GVX_UNITS_MISS},
      {"no nbands", headerFile(headerBody({{"nbands", ""}})), GVX_NBANDS_MISS},
      {"no dtype", headerFile(headerBody({{"dtype", ""}})), GVX_DTYPE_MISS},
      {"cubic px 0", headerFile(headerBody({{"spacing", "#!px\t\t0.0\n"}})), GVX_PX_MISS},
      {"cubic without spacing", headerFile(headerBody({{"spacing", ""}})), GVX_PX_MISS},
      {"regular py 0",
       headerFile(headerBody({{"vtype", "#!vtype \tgvxRegular\n"}, {"spacing", "#!px\t1\n#!py\t0\n#!pz\t1\n"}})),
       GVX_PY_MISS},
      {"regular py and pz 0",
       headerFile(headerBody({{"vtype", "#!vtype \tgvxRegular\n"}, {"spacing", "#!px\t1\n#!py\t0\n#!pz\t0\n"}})),
       GVX_PZ_MISS},
      {"regular without spacing", headerFile(headerBody({{"vtype", "#!vtype \tgvxRegular\n"}, {"spacing", ""}})),
       GVX_PZ_MISS},
      {"rectz px 0",
       headerFile(headerBody({{"vtype", "#!vtype \tgvxRectZ\n"}, {"spacing", "#!px\t0\n#!py\t1\n#!pz\t1\n#!pz\t1\n"}})),
       GVX_PX_MISS},
      {"rectz py 0",
       headerFile(headerBody({{"vtype", "#!vtype \tgvxRectZ\n"}, {"spacing", "#!px\t1\n#!py\t0\n#!pz\t1\n#!pz\t1\n"}})),
       GVX_PY_MISS},
      {"rectz one extent missing",
       headerFile(headerBody({{"vtype", "#!vtype \tgvxRectZ\n"}, {"spacing", "#!px\t1\n#!py\t1\n#!pz\t1\n"}})),
       GVX_RZ_ZERO},
      {"rectxyz rx[3] 0",
       headerFile(headerBody({{"vdim", xyz431}, {"vtype", "#!vtype \tgvxRectXYZ\n"}, {"spacing", rect(4, 3, 1, 0, 3)}})),
       GVX_RX_ZERO},
      {"rectxyz ry[1] 0",
       headerFile(headerBody({{"vdim", xyz431}, {"vtype", "#!vtype \tgvxRectXYZ\n"}, {"spacing", rect(4, 3, 1, 1, 1)}})),
       GVX_RY_ZERO},
      {"rectxyz rz[0] 0",
       headerFile(headerBody({{"vdim", xyz431}, {"vtype", "#!vtype \tgvxRectXYZ\n"}, {"spacing", rect(4, 3, 1, 2, 0)}})),
       GVX_RZ_ZERO},
      {"rectxyz without spacing",
       headerFile(headerBody({{"vdim", xyz431}, {"vtype", "#!vtype \tgvxRectXYZ\n"}, {"spacing", ""}})), GVX_RX_ZERO},
      {"sixth text for one function", headerFile(headerBody({}, tfnum1 + six)), GVX_TF_MANY},
      {"three texts for one function", headerFile(headerBody({}, tfnum1 + three)), GVX_TF_FEW},
      {"negative tfnum", headerFile(headerBody({}, "#!tfnum \t-1\n")), GVX_TF_ALLOC},
      {"text before tfnum", headerFile(headerBody({}, tfText + tfnum1 + five)), GVX_TFNUM_MISS},
      {"text after tfnum 0", headerFile(headerBody({}, "#!tfnum \t0\n" + tfText)), GVX_TFNUM_MISS},
      {"version 7.0", headerFile(headerBody(), "0 0", "", "P5", "#!gvx   \t7.0"), GVX_NOT_CURRENT},
  };
  // readCode resets the code to -1 before each read, so a stale code from an earlier case cannot
  // pass.
  for (const Case& c : cases)
    EXPECT_EQ(readCode(c.file), c.code) << c.what;
}

TEST(HeaderReader, AcceptedVariants)
{
  gvxHeader h;
  const std::string rectxyz =
      headerBody({{"vdim", "#!vdim  \t2 2 1\n"},
                  {"vtype", "#!vtype \tgvxRectXYZ\n"},
                  {"spacing", "#!px\t1\n#!px\t2\n#!py\t3\n#!py\t4\n#!pz\t5\n"}});
  struct Case {
    const char* what;
    std::string file;
  };
  // Versions 5.9 and 6.7 are accepted, while the 7.0 case above is rejected as newer than the
  // software.
  const Case cases[] = {
      {"version 5.9", headerFile(headerBody(), "0 0", "", "P5", "#!gvx 5.9")},
      {"version 6.7", headerFile(headerBody(), "0 0", "", "P5", "#!gvx 6.7")},
      {"endian followed by more words", headerFile(headerBody({{"endian", "#!endian gvxLittleEndian and more\n"}}))},
      {"rectilinear, nz 1", headerFile(rectxyz)},
      {"five texts all with letter r", headerFile(headerBody({}, "#!tfnum 1\n"
                                                                   "#!tfdata r T\n#!tfdata r 1\n#!tfdata r 2\n"
                                                                   "#!tfdata r 3\n#!tfdata r 4\n"))},
      {"ignored tfdata lines", headerFile(headerBody({}, "#!tfnum 1\n#!tfdata r\n#!tfdata r (0 1)\n"
                                                          "#!tfdata d A\n#!tfdata r 1\n#!tfdata r 2\n"
                                                          "#!tfdata r 3\n#!tfdata r 4\n"))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readCode(c.file), 0) << c.what;

  ASSERT_EQ(readCode(headerFile(rectxyz), &h), 0);
  EXPECT_EQ(h.rx[1], 2.0f);
  EXPECT_EQ(h.ry[0], 3.0f);
  EXPECT_EQ(h.rz[0], 5.0f);
  gvxDelHeader(&h);

  ASSERT_EQ(readCode(headerFile(headerBody({{"compression", ""}})), &h), 0);
  EXPECT_EQ(h.comptype, gvxCompZlib) << "no compression line reads as zlib";
  gvxDelHeader(&h);

  // The ctype line comes after the nbands 1 line and sets the band count to 3.
  ASSERT_EQ(readCode(headerFile(headerBody({}, "#!ctype \tgvxColor\n")), &h), 0);
  EXPECT_EQ(h.nbands, 3);
  gvxDelHeader(&h);
}

TEST(HeaderReader, TransferFunctionTextsFillSlotsInArrivalOrder)
{
  gvxHeader h;
  // Texts fill the slots in arrival order whatever their letter. Whitespace after the letter is
  // skipped, a parenthesised text is dropped, a text ends at a comma ("2 , 3" gives "2 ") and
  // trailing spaces stay.
  const std::string lines =
      "#!tfnum \t1\n#!tfdata \tr Title one\n#!tfdata \tr \t0 0.5 1e-3 x\n#!tfdata \tb (skipped)\n"
      "#!tfdata \tr 2 , 3\n#!tfdata \tg 3\n#!tfdata \ta 4-5_6.7 \n";
  ASSERT_EQ(readCode(headerFile(headerBody({}, lines)), &h), 0);
  ASSERT_EQ(h.tfnum, 1);
  EXPECT_STREQ(h.tf[0], "Title one");
  EXPECT_STREQ(h.tf[1], "0 0.5 1e-3 x");
  EXPECT_STREQ(h.tf[2], "2 ");
  EXPECT_STREQ(h.tf[3], "3");
  EXPECT_STREQ(h.tf[4], "4-5_6.7 ");
  gvxDelHeader(&h);
}

TEST(HeaderReader, BackgroundThresholdFollowsTheTypeReadSoFar)
{
  struct Case {
    const char* what;
    std::string body;
    int used, asInt;
    float asFloat;
  };
  // The threshold is stored by the dtype known when its line is read. For an integer type 12.5 is
  // cut to 12, and before the dtype line it is also taken as an integer, though the final type is
  // float.
  const Case cases[] = {
      {"integer type", headerBody({{"dtype", "#!dtype \tgvxUInt16\n"}}, "#!bgthreshold \t12.5\n"), 1, 12, 0.0f},
      {"float type", headerBody({{"dtype", "#!dtype \tgvxFloat\n"}}, "#!bgthreshold \t12.5\n"), 1, 0, 12.5f},
      {"before the dtype line",
       "#!bgthreshold 12.5\n" + headerBody({{"dtype", "#!dtype \tgvxFloat\n"}}), 1, 12, 0.0f},
      {"no number", headerBody({}, "#!bgthreshold \tnone\n"), 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    gvxHeader h;
    ASSERT_EQ(readCode(headerFile(c.body), &h), 0) << c.what;
    EXPECT_EQ(h.bgtUsed, c.used) << c.what;
    EXPECT_EQ(h.bgtInt, c.asInt) << c.what;
    EXPECT_EQ(h.bgtFloat, c.asFloat) << c.what;
    gvxDelHeader(&h);
  }
}

TEST(HeaderReader, CommentLines)
{
  gvxHeader h;
  // The whole line has 2049 characters with its prefix. The reader keeps 2038 of the 2039 "k"s,
  // and a line starting "#!commentary" counts as a comment with the text "ary".
  const std::string exact = "#!comment " + std::string(2039, 'k');  // 2049 characters
  ASSERT_EQ(readCode(headerFile(headerBody({}, "#!comment\n#!comment \t \n#!comment\t  spaced  out\n" +
                                                   exact + "\n#!commentary\n")),
                     &h),
            0);
  ASSERT_EQ(h.commentLines, 5);
  EXPECT_STREQ(h.comment[0], "");
  EXPECT_STREQ(h.comment[1], "");
  EXPECT_STREQ(h.comment[2], "spaced  out");
  EXPECT_EQ(std::string(h.comment[3]), std::string(2038, 'k')) << "the cut line loses a real character";
  EXPECT_STREQ(h.comment[4], "ary");
  gvxDelHeader(&h);
}

TEST(HeaderReader, AnyLineStartingWithLasEndsTheHeader)
{
  // Any line beginning "#!las" ends the header. The next line is then taken as the maximum line
  // and "I" as the 1x1 grey icon, so the stream must be left at "rest".
  std::string file = "P5\n1 1\n#!gvx 6.0\n" + headerBody() + "#!lasagna and more\nnot examined\nI";
  Stream s(file + "rest");
  gvxHeader h;
  ASSERT_NE(gvxReadHeaderF(s.get(), &h), nullptr);
  char rest[5] = {};
  EXPECT_EQ(std::fread(rest, 1, 4, s.get()), 4u);
  EXPECT_STREQ(rest, "rest");
  gvxDelHeader(&h);
}

TEST(HeaderReaderIcon, ReadHeaderAndIconKeepsTheIcon)
{
  // A 2x2 colour icon needs 2 * 2 * 3 = 12 bytes, exactly the letters given.
  Stream s(headerFile(headerBody(), "2 2", "abcdefghijkl", "P6") + "next");
  gvxHeader h;
  unsigned char* img = nullptr;
  int w = 0, hgt = 0, color = 0;
  ASSERT_EQ(gvxReadHeaderAndIconF(s.get(), &h, &img, &w, &hgt, &color), s.get());
  EXPECT_EQ(w, 2);
  EXPECT_EQ(hgt, 2);
  EXPECT_EQ(color, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img), 12), "abcdefghijkl");
  char next[5] = {};
  EXPECT_EQ(std::fread(next, 1, 4, s.get()), 4u);
  EXPECT_STREQ(next, "next");
  std::free(img);
  gvxDelHeader(&h);
}

TEST(HeaderReaderIcon, ShortIconFailsAndLeavesNothingAttached)
{
  Stream s(headerFile(headerBody({}, "#!comment \tkept?\n#!tfnum 1\n#!tfdata d a\n#!tfdata r 1\n"
                                       "#!tfdata g 1\n#!tfdata b 1\n#!tfdata a 1\n"),
                      "3 3", "12345"));
  gvxHeader h;
  // img starts as a non-null pointer, so the test can see the failed read reset it to null.
  unsigned char* img = reinterpret_cast<unsigned char*>(&h);
  int w, hgt, color;
  EXPECT_EQ(gvxReadHeaderAndIconF(s.get(), &h, &img, &w, &hgt, &color), nullptr);
  EXPECT_EQ(gvxErrorCode, GVX_ICON_IMAGE_ERROR);
  EXPECT_EQ(img, nullptr);
  // On failure the reader releases what it had already attached to the header, leaving the comment
  // and tf pointers null.
  EXPECT_EQ(h.comment, nullptr);
  EXPECT_EQ(h.tf, nullptr);
}

TEST(HeaderWriterDeathTest, RefusesAnEmptyIconAndWritesNothing)
{
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  const unsigned char icon[1] = {0};
  const TempDir dir;
  const std::string path = dir.file("empty-icon.gvx");
  struct Case {
    const unsigned char* img;
    int w, h;
  };
  // A null image, a zero width, a zero height and a negative width must each end the process.
  for (const Case& c : {Case{nullptr, 1, 1}, Case{icon, 0, 1}, Case{icon, 1, 0}, Case{icon, -1, 1}}) {
    // Each case starts with no file; the child creates it with fopen, so a size of 0 shows that
    // nothing was written before the exit.
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
          FILE* fp = std::fopen(path.c_str(), "wb");
          gvxWriteHeader(fp, &h, c.img, c.w, c.h);
        },
        testing::ExitedWithCode(1), exactly("writeGvxHeader: Empty icon image\n"));
    // std::ios::ate opens at the end of the file, so tellg reports its size.
    std::ifstream written(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(written.tellg(), 0);
  }
}

TEST(HeaderWriterDeathTest, UnknownGridTypeStopsAfterTheVtypeLine)
{
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  // Grid type 9 has no word; the writer prints "unknown" on the vtype line and then ends the
  // process.
  h.vtype = gvxGridType(9);
  const TempDir dir;
  const std::string path = dir.file("unknown-grid.gvx");
  EXPECT_EXIT(
      {
        FILE* fp = std::fopen(path.c_str(), "wb");
        gvxPrintHeader(fp, &h);
      },
      testing::ExitedWithCode(1), exactly("writeGvxHeader: Unknown grid type\n"));
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string tail = "#!vdim  \t1 1 1\n#!vtype \tunknown\n";
  ASSERT_GE(text.str().size(), tail.size());
  // The file must end right after the vtype line, so the spacing lines and everything after them
  // were never written.
  EXPECT_EQ(text.str().substr(text.str().size() - tail.size()), tail);
}

TEST(HeaderWriterDeathTest, FailedIconWriteEndsTheProcess)
{
  gvxHeader h = gvxDefaultHeader(1, 1, 1, gvxUCharType, 1);
  const unsigned char icon[1] = {0};
  // Unbuffered, so the write error on /dev/full surfaces at the writer's own fwrite, where it is
  // checked, rather than at a later flush.
  EXPECT_EXIT(
      {
        FILE* full = std::fopen("/dev/full", "wb");
        std::setvbuf(full, nullptr, _IONBF, 0);
        gvxWriteHeader(full, &h, icon, 1, 1);
      },
      testing::ExitedWithCode(1), exactly("writeGvxHeader: File write error\n"));
}

// Switches the whole process to a locale built for the tests.
class ProcessLocale {
 public:
  explicit ProcessLocale(const char* name)
  {
    // LOCPATH makes setlocale search the directory of locales built for the tests; active_ records
    // whether the named locale was found.
    setenv("LOCPATH", GVX_TEST_LOCALES, 1);
    active_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ProcessLocale()
  {
    // Restores the "C" locale so later tests in the same process parse numbers with a point again.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool active() const { return active_; }

 private:
  bool active_;
};

TEST(HeaderLocale, CommaLocaleWarnsOnEveryReadAndKeepsNumbersIntact)
{
  ProcessLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.active()) << "test locale missing under " << GVX_TEST_LOCALES;
  gvxHeader h = gvxDefaultHeader(2, 1, 1, gvxFloatType, 1);
  h.px = 0.5f;
  h.bgtUsed = 1;
  h.bgtFloat = 1.25f;
  const unsigned char icon[2] = {0, 0};
  std::string file = writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon, 2, 1); });
  // Even under a comma locale the writer puts a decimal point into the numbers.
  EXPECT_NE(file.find("#!px\t\t0.500000\n"), std::string::npos);
  EXPECT_NE(file.find("#!bgthreshold \t1.250000\n"), std::string::npos);

  // The warning must appear on each of the two reads, not only on the first, and the numbers must
  // still read back exactly.
  const std::string warning = "Incorrect format of floats. Set environmet variable LC_NUMERIC to en_US \n";
  for (int read = 0; read < 2; ++read) {
    testing::internal::CaptureStderr();
    gvxHeader back;
    int code = readCode(file, &back);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(back.px, 0.5f);
    EXPECT_EQ(back.bgtFloat, 1.25f);
    gvxDelHeader(&back);
  }
}

TEST(HeaderLocaleDeathTest, UnrecognisedDecimalSeparatorEndsTheProcess)
{
  // A test locale whose decimal separator is neither a point nor a comma; reading a header there
  // must end the process with the one message.
  ProcessLocale colon("colon.UTF-8");
  ASSERT_TRUE(colon.active()) << "test locale missing under " << GVX_TEST_LOCALES;
  EXPECT_EXIT(readCode(headerFile(headerBody())), testing::ExitedWithCode(1),
              exactly("Unrecognized float format\n"));
}

}  // namespace
