// Damaged, truncated and oversized files: the loader returns NULL with the
// reason in gvxErrorCode, prints what the slice reader prints, releases what
// it built (LeakSanitizer watches) and never ends the process.
#include "io/io_support.h"

#include <set>

using namespace iotest;

namespace {

// 2 x 2 x 1 unsigned bytes in one record.
const std::string kSlice("\x01\x02\x03\x04", 4);

struct HostileCase {
  const char* name;
  std::string file;
  int code;
  std::string message; // exactly what goes to the standard error stream
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
  *os << c.name;
}

std::vector<HostileCase> hostileCases()
{
  const std::string rawHead = head(lines("2 2 1", "none"));
  const std::string zHead = head(lines("2 2 1", "zlib"));
  const std::string z = zlibStream(kSlice);
  const std::string validTF = "#!tfnum \t1\n#!tfdata \td t\n#!tfdata \tr 0 0 1 1\n"
                              "#!tfdata \tg 0 0 1 1\n#!tfdata \tb 0 0 1 1\n";
  return {
      {"RawLengthZero", rawHead + record("", 0), GVX_SLICE_DAMAGED,
       "ReadSliceDataN: Incorrect record length (0, 4)\n"},
      {"RawLengthShort", rawHead + record(kSlice.substr(0, 3), 3), GVX_SLICE_DAMAGED,
       "ReadSliceDataN: Incorrect record length (3, 4)\n"},
      {"RawLengthLong", rawHead + record(kSlice + "x", 5), GVX_SLICE_DAMAGED,
       "ReadSliceDataN: Incorrect record length (5, 4)\n"},
      {"RawLength7FFFFFFF", rawHead + record(kSlice, 0x7fffffffu), GVX_SLICE_DAMAGED,
       "ReadSliceDataN: Incorrect record length (2147483647, 4)\n"},
      {"RawLengthFFFFFFF0", rawHead + record(kSlice, 0xfffffff0u), GVX_SLICE_DAMAGED,
       "ReadSliceDataN: Incorrect record length (4294967280, 4)\n"},
      {"RawPayloadCut", rawHead + record(kSlice.substr(0, 2), 4), GVX_SLICE_DAMAGED,
       "ReadSliceDataN: read error (trying to read 4 bytes of data)\n"},
      {"NoRecord", rawHead, GVX_SLICE_DAMAGED, "ReadLong error (1)\n"},
      {"CutInThirdLengthByte", rawHead + be32(4).substr(0, 2), GVX_SLICE_DAMAGED,
       "ReadLong error (3)\n"},
      // zlib calls an empty stream with room left for output a data error.
      {"ZlibLengthZero", zHead + record("", 0), GVX_SLICE_DAMAGED,
       "ReadSliceDataZ: Uncompression Error (-3)\n"},
      {"ZlibLength7FFFFFFF", zHead + record(z, 0x7fffffffu), GVX_SLICE_DAMAGED,
       "ReadSliceDataZ: Incorrect record length (2147483647, 17)\n"},
      {"ZlibLengthFFFFFFF0", zHead + record(z, 0xfffffff0u), GVX_SLICE_DAMAGED,
       "ReadSliceDataZ: Incorrect record length (4294967280, 17)\n"},
      {"ZlibGarbage", zHead + rawRecord("this is not zlib"), GVX_SLICE_DAMAGED,
       "ReadSliceDataZ: Uncompression Error (-3)\n"},
      {"ZlibPayloadCut", zHead + record(z.substr(0, 5), uint32_t(z.size())), GVX_SLICE_DAMAGED,
       "ReadSliceDataZ: read error (trying to read " + std::to_string(z.size()) +
           " bytes of data)\n"},
      {"ZlibTooFewBytes", zHead + zlibRecord(kSlice.substr(0, 3)), GVX_SLICE_DAMAGED,
       "ReadSliceDataZ: Incorrect data length (3, 4)\n"},
      {"ZlibTooManyBytes", zHead + zlibRecord(kSlice + "xyz"), GVX_SLICE_DAMAGED,
       "ReadSliceDataZ: Uncompression Error (-5)\n"},
      {"SecondSliceMissing", head(lines("2 2 2", "zlib")) + zlibRecord(kSlice), GVX_SLICE_DAMAGED,
       "ReadLong error (1)\n"},
      // 10^10 bytes per slice: too much for a raw record, and 10^15 in all.
      {"HugeRawVolume", head(lines("100000 100000 100000", "none")), GVX_INCORR_DIM, ""},
      {"HugeZlibVolume", head(lines("100000 100000 100000", "zlib")), GVX_ALLOC_ERR, ""},
      {"SliceBytesOverflow", head(lines("2147483647 2147483647 1", "zlib", "", "gvxDouble")),
       GVX_INCORR_DIM, ""},
      {"VolumeBytesOverflow", head(lines("65536 65536 2147483647", "zlib", "", "gvxDouble")),
       GVX_ALLOC_ERR, ""},
      // Tiny bands, but two billion of them with their tables.
      {"TwoBillionBands", head(lines("2 2 1", "zlib", "", "gvxUChar", "2000000000")),
       GVX_ALLOC_ERR, ""},
      {"OddChannelText",
       head(lines("2 2 1", "zlib", validTF + "#!tfdata \ta 0 0 1\n")) + zlibRecord(kSlice),
       GVX_TF_MALFORMED, ""},
      {"LetterInChannel",
       head(lines("2 2 1", "zlib", validTF + "#!tfdata \ta 0 0 x 1\n")) + zlibRecord(kSlice),
       GVX_TF_MALFORMED, ""},
      {"NoPairInChannel",
       head(lines("2 2 1", "zlib", validTF + "#!tfdata \ta -\n")) + zlibRecord(kSlice),
       GVX_TF_MALFORMED, ""},
      {"BadMagic", "P5\n1 1\n#!vgx 6.0\n", GVX_NOT_GVX_FORMAT, ""},
  };
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

// Through a pipe every record is read until the damage shows; from a file the
// same damage may be found before reading (a body too short for its
// records), but the code is the same.
TEST_P(Hostile, GivesNullWithTheCodeAndTheSliceReadersMessage)
{
  const HostileCase& c = GetParam();
  gvxErrorCode = GVX_NO_ERROR;
  testing::internal::CaptureStderr();
  VolPtr v = loadPiped(c.file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  EXPECT_FALSE(v);
  EXPECT_EQ(gvxErrorCode, c.code) << gvxErrorMsg[gvxErrorCode];

  gvxErrorCode = GVX_NO_ERROR;
  testing::internal::CaptureStderr();
  v = loadBytes(c.file);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(v);
  EXPECT_EQ(gvxErrorCode, c.code) << "from a file: " << gvxErrorMsg[gvxErrorCode];
}

INSTANTIATE_TEST_SUITE_P(Table, Hostile, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

// The same file with a well-formed last channel loads: the table above fails
// on the text alone.
TEST(HostileControl, TheTableFilesLoadWhenTheirFaultIsMended)
{
  const std::string tf = "#!tfnum \t1\n#!tfdata \td t\n#!tfdata \tr 0 0 1 1\n"
                         "#!tfdata \tg 0 0 1 1\n#!tfdata \tb 0 0 1 1\n#!tfdata \ta 0 0 1 1\n";
  for (const std::string& file :
       {head(lines("2 2 1", "none")) + rawRecord(kSlice), head(lines("2 2 1", "zlib")) + zlibRecord(kSlice),
        head(lines("2 2 1", "zlib", tf)) + zlibRecord(kSlice)}) {
    VolPtr v = loadBytes(file);
    ASSERT_TRUE(v);
    EXPECT_EQ(voxels<gvxUChar>(v.get(), 0), (std::vector<gvxUChar>{1, 2, 3, 4}));
  }
}

// Every prefix of a small valid file of two bands and two slices fails: in the
// header text with one of the reader's codes the README lists for such a
// cut (2, 4, 5, 6, 7, 8, 11, 12), inside the icon with 4, from the first
// record on with 37.
TEST(Truncation, EveryCutOfAValidFileGivesNull)
{
  for (gvxCompType comp : {gvxCompZlib, gvxCompNone}) {
    gvxHeader h = gvxDefaultHeader(3, 2, 2, gvxInt16Type, 2);
    h.comptype = comp;
    gvxAddHdrComment(&h, "cut me");
    VolPtr v(gvxCreateRawVolume(h));
    gvxDelHeader(&h);
    for (int b = 0; b < 2; b++) setVoxels<gvxInt16>(v.get(), b, std::vector<gvxInt16>(12, gvxInt16(b + 1)));
    const std::string file = savedBytes(v.get());
    const size_t records = afterHeaderText(file) + 3 * 6;
    ASSERT_TRUE(loadBytes(file));
    for (size_t cut = 0; cut < file.size(); cut++) {
      gvxErrorCode = GVX_NO_ERROR;
      testing::internal::CaptureStderr();
      VolPtr w = loadBytes(file.substr(0, cut));
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(w) << "cut at " << cut;
      if (cut >= records) {
        EXPECT_EQ(gvxErrorCode, GVX_SLICE_DAMAGED) << "cut at " << cut;
      } else if (cut >= afterHeaderText(file)) {
        EXPECT_EQ(gvxErrorCode, GVX_ICON_IMAGE_ERROR) << "cut at " << cut;
        EXPECT_EQ(err, "") << "cut at " << cut;
      } else {
        const std::set<int> listed = {GVX_PNM_HEADER_ERROR,    GVX_ICON_IMAGE_ERROR,  GVX_NOT_GVX_FORMAT,
                                      GVX_READ_HDR_LINE_ERROR, GVX_INCORR_ENDIAN_VAL, GVX_INCORR_VTYPE_VAL,
                                      GVX_INCORR_DTYPE_VAL,    GVX_INCORR_UNITS_VAL};
        EXPECT_EQ(listed.count(gvxErrorCode), 1u) << "cut at " << cut << ": " << gvxErrorCode;
        EXPECT_EQ(err, "") << "cut at " << cut;
      }
    }
  }
}

TEST(LoadByPath, MissingFileGivesCodeOne)
{
  gvxErrorCode = GVX_NO_ERROR;
  EXPECT_EQ(gvxLoadRawVolume("/nonexistent-dir/none.gvx"), nullptr);
  EXPECT_EQ(gvxErrorCode, GVX_FILE_OPEN);
}

// Success and each kind of failure close the file they opened.
TEST(LoadByPath, ClosesTheFileWhateverHappens)
{
  TempDir dir;
  VolPtr v(gvxCreateRawVolume(2, 2, 2, gvxUCharType, 1));
  v->save(dir.file("good.gvx").c_str());
  const std::string good = dir.read("good.gvx");
  dir.write("magic.gvx", "P5\n1 1\n#!vgx 6.0\n");
  dir.write("cut.gvx", good.substr(0, good.size() - 3));
  const int before = openDescriptors();
  VolPtr ok(gvxLoadRawVolume(dir.file("good.gvx").c_str()));
  EXPECT_TRUE(ok);
  EXPECT_EQ(gvxLoadRawVolume(dir.file("magic.gvx").c_str()), nullptr);
  EXPECT_EQ(gvxErrorCode, GVX_NOT_GVX_FORMAT);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gvxLoadRawVolume(dir.file("cut.gvx").c_str()), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gvxErrorCode, GVX_SLICE_DAMAGED);
  EXPECT_EQ(openDescriptors(), before);
}

// The loader of packed volumes takes the raw road for a header without a
// background threshold, damaged files included.
TEST(LoadPack, WithoutThresholdLoadsLikeTheRawLoader)
{
  VolPtr v = [] {
    Stream s(head(lines("2 2 1", "none")) + rawRecord(kSlice));
    return VolPtr(gvxLoadPackVolume(s.get()));
  }();
  ASSERT_TRUE(v);
  EXPECT_EQ(voxels<gvxUChar>(v.get(), 0), (std::vector<gvxUChar>{1, 2, 3, 4}));
  Stream cut(head(lines("2 2 1", "none")) + record(kSlice, 9));
  testing::internal::CaptureStderr();
  EXPECT_EQ(gvxLoadPackVolume(cut.get()), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gvxErrorCode, GVX_SLICE_DAMAGED);
}

} // namespace
