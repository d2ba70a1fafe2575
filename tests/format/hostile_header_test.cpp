// Hostile and malformed headers: every case must end in a clean result or
// error code, with nothing read out of bounds, allocated in proportion to a
// number in the file, or leaked (the suite runs under ASan, UBSan and LSan).
#include "formatTestUtil.h"
#include "gvx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using gvxtest::headerBody;
using gvxtest::headerFile;
using gvxtest::readCode;
using gvxtest::Stream;

namespace {

// Appends n copies of line; zero or a negative n gives an empty string.
std::string repeat(const std::string& line, int n)
{
  std::string s;
  for (int i = 0; i < n; ++i)
    s += line;
  return s;
}

// Passes headerBody a vdim line (by default a 2 by 2 by 1 grid), a gvxRectXYZ vtype line and the
// given lines under the keys vdim, vtype and spacing, then wraps the body with headerFile.
std::string rectXYZ(const std::string& lines, const std::string& vdim = "#!vdim 2 2 1\n")
{
  return headerFile(headerBody({{"vdim", vdim}, {"vtype", "#!vtype gvxRectXYZ\n"}, {"spacing", lines}}));
}

// Writes a tfnum line, then five tfdata lines for each function: the first of each five (i % 5 ==
// 0) holds the one-character title and the other four hold "0 1". For example, count 2 with 'A'
// gives "#!tfnum 2" followed by ten tfdata lines, with A at positions 0 and 5.
std::string tfLines(int count, char title)
{
  std::string s = "#!tfnum " + std::to_string(count) + "\n";
  for (int i = 0; i < 5 * count; ++i)
    s += std::string("#!tfdata r ") + (i % 5 == 0 ? std::string(1, title) : "0 1") + "\n";
  return s;
}

// One hostile input: what labels a failing expectation, file holds the whole file's bytes, and
// code is the result readCode must return, with 0 meaning success.
struct HostileCase {
  const char* what;
  std::string file;
  int code;
};

std::vector<HostileCase> hostileCases()
{
  // Two px, two py and one pz value, matching the default 2 by 2 by 1 grid of rectXYZ.
  const std::string xyzLines = "#!px 1\n#!px 2\n#!py 3\n#!py 4\n#!pz 5\n";
  const std::string big = "2147483647";
  // 429496730 × 5 = 2147483650 passes int's largest value 2147483647, while 429496729 × 5 =
  // 2147483645 still fits. 4294967297 is 2^32 + 1 and 4294967301 is 2^32 + 5, so keeping only
  // their low 32 bits would give 1 and 5; the expected codes show neither is accepted as such.
  return {
      {"more extent lines than the grid has", rectXYZ(repeat("#!px 1\n", 9) + repeat("#!py 2\n", 7) + repeat("#!pz 3\n", 5)), 0},
      {"vtype before vdim (rectxyz)",
       headerFile("#!vtype gvxRectXYZ\n" + headerBody({{"vtype", ""}, {"spacing", repeat("#!px 1\n#!py 1\n#!pz 1\n", 4)}})),
       GVX_RX_ZERO},
      {"vtype before vdim (rectz)",
       headerFile("#!vtype gvxRectZ\n" + headerBody({{"vtype", ""}, {"spacing", "#!px 1\n#!py 1\n#!pz 1\n#!pz 1\n"}})),
       GVX_RZ_ZERO},
      {"second vdim larger", rectXYZ(xyzLines + "#!vdim 3 2 1\n"), GVX_RX_ZERO},
      {"second vdim smaller", rectXYZ("#!px 1\n#!px 2\n#!px 3\n#!py 3\n#!py 4\n#!pz 5\n#!vdim 2 2 1\n", "#!vdim 3 2 1\n"), 0},
      {"huge sizes with a rectilinear grid", rectXYZ(xyzLines, "#!vdim " + big + " " + big + " " + big + "\n"), GVX_RX_ZERO},
      {"negative sizes with a rectilinear grid", rectXYZ(xyzLines, "#!vdim -5 -5 -5\n"), GVX_INCORR_DIM},
      {"vtype repeated", rectXYZ("#!px 9\n#!px 9\n#!vtype gvxRectXYZ\n" + xyzLines), 0},
      {"rectilinear then cubic", headerFile(headerBody({{"vtype", "#!vtype gvxRectXYZ\n#!px 1\n#!vtype gvxCubic\n"}})), 0},
      {"negative icon size", headerFile(headerBody(), "5 -1"), GVX_ICON_IMAGE_ERROR},
      {"huge colour icon", headerFile(headerBody(), big + " " + big, "only a few bytes", "P6"), GVX_ICON_IMAGE_ERROR},
      {"huge tfnum", headerFile(headerBody({}, "#!tfnum " + big + "\n")), GVX_TF_ALLOC},
      {"tfnum whose five-fold overflows", headerFile(headerBody({}, "#!tfnum 429496730\n")), GVX_TF_ALLOC},
      {"largest tfnum with one text", headerFile(headerBody({}, "#!tfnum 429496729\n#!tfdata d T\n")), GVX_TF_FEW},
      {"tfnum repeated after its texts", headerFile(headerBody({}, tfLines(1, 'A') + "#!tfnum 1\n")), GVX_TF_FEW},
      {"tfnum repeated with fewer functions", headerFile(headerBody({}, tfLines(2, 'A') + tfLines(1, 'B'))), 0},
      {"line longer than the buffer", headerFile(headerBody({}, "#!px " + std::string(5000, '7') + "\n")), 0},
      {"tfdata text longer than the buffer",
       headerFile(headerBody({}, "#!tfnum 1\n#!tfdata d " + std::string(3000, 't') + "\n" + repeat("#!tfdata r 0 1\n", 4))), 0},
      {"many comment lines", headerFile(headerBody({}, repeat("#!comment \tsome text\n", 20000))), 0},
      {"comment keyword at end of file", "P5\n0 0\n#!gvx 6.0\n" + headerBody() + "#!comment", GVX_READ_HDR_LINE_ERROR},
      {"NUL bytes inside lines", headerFile(headerBody({{"vdim", std::string("#!vdim 4 3 2\0junk\n", 18)}}), "0 0"), 0},
      // Numbers beyond int's range are refused by the line's own code.
      {"vdim beyond int", headerFile(headerBody({{"vdim", "#!vdim 99999999999 64 64\n"}})), GVX_INCORR_DIM},
      {"last vdim number beyond int", headerFile(headerBody({{"vdim", "#!vdim 4 3 2147483648\n"}})), GVX_INCORR_DIM},
      {"negative vdim beyond int", headerFile(headerBody({{"vdim", "#!vdim 4 -99999999999999999999999 2\n"}})), GVX_INCORR_DIM},
      {"vdim at int's limit", headerFile(headerBody({{"vdim", "#!vdim 2147483647 1 1\n"}})), 0},
      {"nbands beyond int", headerFile(headerBody({{"nbands", "#!nbands 99999999999\n"}})), GVX_INCORR_NBANDS_VAL},
      {"tfnum beyond int", headerFile(headerBody({}, "#!tfnum 4294967301\n")), GVX_TF_ALLOC},
      {"version beyond int", headerFile(headerBody(), "0 0", "", "P5", "#!gvx 99999999999.0"), GVX_NOT_GVX_FORMAT},
      {"icon size beyond int", headerFile(headerBody(), "4294967297 1"), GVX_ICON_IMAGE_ERROR},
      {"PNM type beyond int", headerFile(headerBody(), "0 0", "", "P4294967301"), GVX_INCORR_PNM_TYPE},
      {"bgthreshold beyond int is ignored", headerFile(headerBody({}, "#!bgthreshold 99999999999\n")), 0},
      {"binary size line", std::string("P5\n\xff\xfe\x00\x01\n", 8), GVX_NOT_GVX_FORMAT},
      {"only a type line", "P6", GVX_NOT_GVX_FORMAT},
  };
}

TEST(HostileHeader, ReadersSurviveAndReportTheExpectedCode)
{
  // Each file is read through both entry points, and they must agree: readCode's code must match
  // the case, and gvxReadHeaderAndIconF must succeed exactly when that code is 0.
  for (const HostileCase& c : hostileCases()) {
    int code = readCode(c.file);
    EXPECT_EQ(code, c.code) << c.what;

    Stream s(c.file);
    gvxHeader h;
    unsigned char* img = nullptr;
    int w, hgt, color;
    // Preset to -1 so that a failure which leaves gvxErrorCode unset shows up as a mismatch,
    // instead of passing on the value the readCode call above left behind.
    gvxErrorCode = -1;
    if (gvxReadHeaderAndIconF(s.get(), &h, &img, &w, &hgt, &color)) {
      EXPECT_EQ(0, code) << c.what << ": both entries agree";
      gvxDelHeader(&h);
    } else {
      EXPECT_EQ(gvxErrorCode, code) << c.what << ": both entries agree";
    }
    // img starts as nullptr, so freeing it is harmless when no icon was allocated; it is freed on
    // success and on failure alike.
    std::free(img);
  }
}

TEST(HostileHeader, RepeatedLinesStartTheirArraysAfresh)
{
  gvxHeader h;
  // The two "#!px 9" lines come before the second vtype line, so rx must hold only the 1 and 2
  // that follow it.
  ASSERT_EQ(readCode(rectXYZ("#!px 9\n#!px 9\n#!vtype gvxRectXYZ\n#!px 1\n#!px 2\n#!py 3\n#!py 4\n#!pz 5\n"), &h), 0);
  EXPECT_EQ(h.rx[0], 1.0f);
  EXPECT_EQ(h.rx[1], 2.0f);
  gvxDelHeader(&h);

  // A second tfnum of 1 after a full set of two functions must replace that set, not add to it.
  ASSERT_EQ(readCode(headerFile(headerBody({}, tfLines(2, 'A') + tfLines(1, 'B'))), &h), 0);
  EXPECT_EQ(h.tfnum, 1);
  EXPECT_STREQ(h.tf[0], "B");
  gvxDelHeader(&h);

  ASSERT_EQ(readCode(headerFile(headerBody({}, "#!tfnum 1\n#!tfdata d " + std::string(3000, 't') + "\n" +
                                                   repeat("#!tfdata r 0 1\n", 4))),
                     &h),
            0);
  // 2049 - 11 = 2038 't' characters remain. The 11 subtracted are the characters of the "#!tfdata
  // d " prefix, which share the cut line with the text.
  EXPECT_EQ(std::string(h.tf[0]), std::string(2049 - 11, 't')) << "the text ends where the line is cut";
  gvxDelHeader(&h);
}

}  // namespace
