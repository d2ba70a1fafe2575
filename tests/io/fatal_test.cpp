// The paths on which loading, saving and the factories end the process, each
// with its exact message and exit status.
#include "io/io_support.h"

using namespace iotest;

namespace {

using ::testing::ExitedWithCode;

// Four bytes, one per voxel of a 2 x 2 slice of unsigned bytes; two copies make the 8 bytes of the
// same slice in a 16-bit type.
const std::string kSlice("\x01\x02\x03\x04", 4);

// A valid one-slice file of 2 x 2 voxels of type `dtype`.
std::string smallFile(gvxDataType dtype, const std::string& payload)
{
  // One band and one slice, so the body after the header is exactly one record.
  gvxHeader h = gvxDefaultHeader(2, 2, 1, dtype, 1);
  // The icon is 2 x 2 zero bytes, matching the width and height given to gvxWriteHeader below.
  const unsigned char icon[4] = {};
  // The payload is not checked against `dtype`, so callers pass the bytes that type needs: 4 for
  // gvxUChar, 8 for a 16-bit type, 32 for gvxDouble (2 * 2 * 8).
  const std::string file =
      writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon, 2, 2); }) + zlibRecord(payload);
  // The header's owned parts are released once its text is in the returned string.
  gvxDelHeader(&h);
  return file;
}

// A grid that holds the file's header and stands at its first record, as the
// factory road leaves it before loadFromFile.
template<class T>
void loadAs(const std::string& file, gvxDataType dt)
{
  Stream s(file);
  gvxHeader h = {};
  // ASSERT_TRUE returns from this void helper on failure, so loadFromFile never runs on a header
  // that did not read.
  ASSERT_TRUE(gvxReadHeaderF(s.get(), &h));
  GridOf<T> g(h);
  // The type is passed apart from the header's, so a test can make the two disagree.
  g.loadFromFile(s.get(), dt);
}

TEST(LoadFromFileDeath, TypeAboveTenStopsBeforeReading)
{
  // Code 11 stops the load before any record is read, and the message shows the code as given.
  EXPECT_EXIT(loadAs<gvxUChar>(smallFile(gvxUCharType, kSlice), gvxDataType(11)), ExitedWithCode(1),
              exactly("gvxGrid::loadFromFile -- invalid voxel type (11)\n"));
}

TEST(LoadFromFileDeath, TypeOtherThanTheHeadersIsAConflict)
{
  // The header says gvxInt16Type and the caller says gvxUInt16Type; the 8-byte payload is correct,
  // so the mismatch between the two codes is the only fault.
  EXPECT_EXIT(loadAs<gvxUInt16>(smallFile(gvxInt16Type, kSlice + kSlice), gvxUInt16Type),
              ExitedWithCode(1), exactly("gvxGrid<T, RASTER>::loadFromFile -- Voxel type conflict\n"));
  // Code 0 gets the conflict message rather than the invalid-type one, since it differs from the
  // header's gvxUCharType.
  EXPECT_EXIT(loadAs<gvxUChar>(smallFile(gvxUCharType, kSlice), gvxDataType(0)), ExitedWithCode(1),
              exactly("gvxGrid<T, RASTER>::loadFromFile -- Voxel type conflict\n"));
}

TEST(LoadFromFileDeath, HeaderWidthOtherThanTheElementsIsAMismatch)
{
  // The codes agree, so the conflict check passes, but gvxDouble is 8 bytes wide and the grid's
  // gvxFloat elements are 4; the payload is 2 * 2 * 8 = 32 bytes.
  EXPECT_EXIT(loadAs<gvxFloat>(smallFile(gvxDoubleType, std::string(32, '\0')), gvxDoubleType),
              ExitedWithCode(1), exactly("gvxGrid<T, RASTER>::loadFromFile -- Voxel size mismatch\n"));
}

// The grid's own loading keeps the slice reader's way with damage.
TEST(LoadFromFileDeath, DamagedRecordEndsWithTheSliceReadersMessage)
{
  const std::string good = smallFile(gvxUCharType, kSlice);
  // Skips the 4 icon bytes (2 x 2) that follow the header text, landing on the first record's
  // length field.
  const size_t records = afterHeaderText(good) + 4;
  // The cut keeps only 2 of the length field's 4 bytes.
  EXPECT_EXIT(loadAs<gvxUChar>(good.substr(0, records + 2), gvxUCharType), ExitedWithCode(1),
              exactly("ReadLong error (3)\n"));
  // A correct length of 8 over bytes that are not a zlib stream; -3 is zlib's Z_DATA_ERROR.
  EXPECT_EXIT(loadAs<gvxUChar>(good.substr(0, records) + rawRecord("garbage!"), gvxUCharType),
              ExitedWithCode(1), exactly("ReadSliceDataZ: Uncompression Error (-3)\n"));
}

TEST(FileConstructorDeath, MissingFile)
{
  // The path constructor takes a non-const char*, hence the cast; it exits when it cannot open the
  // file.
  EXPECT_EXIT(GridOf<gvxUChar>(const_cast<char*>("/nonexistent-dir/v.gvx"), gvxUCharType),
              ExitedWithCode(1),
              exactly("gvxGrid<T, RASTER>::gvxGrid : /nonexistent-dir/v.gvx -- File open error\n"));
}

// Header failures, and headers the loader refuses, name the reason.
TEST(FileConstructorDeath, UnreadableOrUnloadableHeader)
{
  // Each case is a file and the reason printed after the constructor's shared "ERROR --" prefix.
  struct {
    std::string file;
    const char* reason;
  } cases[] = {
      {"P5\n1 1\n#!vgx 6.0\n", "not an gvx format file"},
      {head(lines("2 2 1", "zlib", "", "gvxUChar", "2000000000")), "allocation error"},
      {head(lines("100000 100000 1", "none")), "gvx format error - incorrect volume dimensions"},
      {head(lines("2 2 1", "zlib",
                  "#!tfnum \t1\n#!tfdata \td t\n#!tfdata \tr 0\n#!tfdata \tg 0 0\n"
                  "#!tfdata \tb 0 0\n#!tfdata \ta 0 0\n")),
       "gvx format error - malformed transfer function text"},
  };
  // Every case runs through both the path constructor and the stream constructor, and both must
  // print the same line.
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("h.gvx", c.file);
    const std::string path = dir.file("h.gvx");
    EXPECT_EXIT(GridOf<gvxUChar>(const_cast<char*>(path.c_str()), gvxUCharType), ExitedWithCode(1),
                exactly(std::string("ERROR -- gvxGrid<T, RASTER>::gvxGrid -- ") + c.reason + "\n"));
    // The Stream and the grid are made inside the statement, so they exist only in the child
    // process that dies.
    EXPECT_EXIT({
      Stream s(c.file);
      GridOf<gvxUChar> g(s.get(), gvxUCharType);
    }, ExitedWithCode(1), exactly(std::string("ERROR -- gvxGrid<T, RASTER>::gvxGrid -- ") + c.reason + "\n"));
  }
}

TEST(SaveDeath, UnwritablePath)
{
  // One band of 2 x 2 x 2 unsigned bytes, valid in itself, so only the path can fail.
  VolPtr v(gvxCreateRawVolume(2, 2, 2, gvxUCharType, 1));
  EXPECT_EXIT(v->save("/nonexistent-dir/v.gvx"), ExitedWithCode(1),
              exactly("gvxGrid<t>::save : /nonexistent-dir/v.gvx -- File open error\n"));
}

// No band, or a band of width 0, leaves nothing to make an icon of.
TEST(SaveDeath, NoIconToWrite)
{
  VolPtr none(gvxCreateRawVolume(2, 2, 2, gvxUCharType, 1));
  // Deleting the only band leaves none; the ASSERT confirms this before the save is tried.
  none->delBand(0);
  ASSERT_EQ(none->getNBands(), 0);
  EXPECT_EXIT(savedBytes(none.get()), ExitedWithCode(1), exactly("writeGvxHeader: Empty icon image\n"));
  // nx of 0 gives a band of width 0, so the icon would have no pixels.
  VolPtr flat(gvxCreateRawVolume(0, 2, 2, gvxFloatType, 1));
  EXPECT_EXIT(savedBytes(flat.get()), ExitedWithCode(1), exactly("writeGvxHeader: Empty icon image\n"));
}

// A grid whose header names a type of another width cannot write its records
// from its stores.
TEST(SaveDeath, HeaderTypeOfAnotherWidth)
{
  // The header names 1-byte gvxUChar while the stores hold 4-byte floats. EXPECT_DEATH is used
  // because a failed assertion does not exit with status 1.
  GridOf<gvxFloat> g(2, 2, 2, gvxUCharType, 1);
  EXPECT_DEATH(savedBytes(&g), assertionFailure("gvxAssertedIcon", "refusal == GVX_NO_ERROR"));
}

// ---- factories ---------------------------------------------------------------------

TEST(FactoryDeath, CreateWithACodeOutsideOneToTen)
{
  // Codes below and above the range are refused alike.
  for (int code : {0, 11, -1})
    EXPECT_EXIT(gvxCreateRawVolume(2, 2, 2, gvxDataType(code), 1), ExitedWithCode(1),
                exactly("gvxCreateRawVolume: Invalid voxel type\n"));
}

TEST(FactoryDeath, ConvertWithoutAVolume)
{
  // Both overloads, with and without the two float arguments, refuse a null volume with the same
  // message.
  EXPECT_EXIT(gvxConvertType(nullptr, gvxUCharType), ExitedWithCode(1),
              exactly("gvxConvertType - invalid RASTER type\n"));
  EXPECT_EXIT(gvxConvertType(nullptr, gvxUCharType, 1.0f, 2.0f), ExitedWithCode(1),
              exactly("gvxConvertType - invalid RASTER type\n"));
}

TEST(FactoryDeath, ConvertToACodeOutsideOneToTen)
{
  VolPtr v(gvxCreateRawVolume(2, 2, 2, gvxUCharType, 1));
  // The conversion creates its target through gvxCreateRawVolume, so that creator's message
  // appears.
  EXPECT_EXIT(gvxConvertType(v.get(), gvxDataType(12)), ExitedWithCode(1),
              exactly("gvxCreateRawVolume: Invalid voxel type\n"));
}

// The creators of other layouts refuse whatever they are given.
TEST(FactoryDeath, OtherLayoutCreators)
{
  // A valid header; the creators below exit anyway.
  gvxHeader h = gvxDefaultHeader(2, 2, 2, gvxUCharType, 1);
  EXPECT_EXIT(gvxCreateSwappedVolume(h), ExitedWithCode(1), exactly("gvxCreateSwappedVolume: Invalid voxel type\n"));
  EXPECT_EXIT(gvxCreateSwappedVolume(2, 2, 2, gvxUCharType, 1), ExitedWithCode(1),
              exactly("gvxCreateSwappedVolume: Invalid voxel type\n"));
  EXPECT_EXIT(gvxCreatePackVolume(h), ExitedWithCode(1), exactly("gvxCreatePackVolume: Invalid voxel type\n"));
  EXPECT_EXIT(gvxCreateSlicedVolume(h), ExitedWithCode(1), exactly("gvxCreateSlicedVolume: Invalid voxel type\n"));
  EXPECT_EXIT(gvxCreateSlicedVolume(2, 2, 2, gvxUCharType, 1), ExitedWithCode(1),
              exactly("gvxCreateSlicedVolume: Invalid voxel type\n"));
  EXPECT_EXIT(gvxCreateSIMDVolume(h), ExitedWithCode(1), exactly("gvxCreateSIMDVolume: Not compiled in\n"));
  EXPECT_EXIT(gvxCreateSIMDVolume(2, 2, 2, gvxUCharType, 1), ExitedWithCode(1),
              exactly("gvxCreateSIMDVolume: Not compiled in\n"));
  // Only the parent reaches this, since every child above ends in exit.
  gvxDelHeader(&h);
}

// Stream loaders: a header failure names the companion program (the SIMD
// loader names itself); a readable header goes on to the refusing creator.
TEST(FactoryDeath, OtherLayoutStreamLoaders)
{
  const std::string bad = "P5\n1 1\n#!vgx 6.0\n";
  const std::string good = smallFile(gvxUCharType, kSlice);
  // A background threshold sends the pack loader off the raw road, where it prints its notice
  // before its creator exits.
  const std::string withThreshold = head(lines("2 2 1", "zlib", "#!bgthreshold \t3\n")) + zlibRecord(kSlice);
  struct {
    // The pointer's type picks the FILE* overload of each loader.
    gvxVolume* (*load)(FILE*);
    std::string file, message;
  } cases[] = {
      {gvxLoadSwappedVolume, bad, "ERROR -- gvxview: not an gvx format file\n"},
      {gvxLoadSwappedVolume, good, "gvxCreateSwappedVolume: Invalid voxel type\n"},
      {gvxLoadSlicedVolume, bad, "ERROR -- gvxview: not an gvx format file\n"},
      {gvxLoadSlicedVolume, good, "gvxCreateSlicedVolume: Invalid voxel type\n"},
      {gvxLoadPackVolume, bad, "ERROR -- gvxview: not an gvx format file\n"},
      {gvxLoadPackVolume, withThreshold, "Loading packed volume \ngvxCreatePackVolume: Invalid voxel type\n"},
      {gvxLoadSIMDVolume, bad, "ERROR -- gvxLoadSIMDVolume: not an gvx format file\n"},
      {gvxLoadSIMDVolume, good, "gvxCreateSIMDVolume: Not compiled in\n"},
  };
  // Streaming the message labels which case failed.
  for (const auto& c : cases)
    EXPECT_EXIT({
      Stream s(c.file);
      c.load(s.get());
    }, ExitedWithCode(1), exactly(c.message)) << c.message;
}

TEST(FactoryDeath, OtherLayoutPathLoadersCannotOpen)
{
  struct {
    // The pointer's type picks the path overload of each loader.
    gvxVolume* (*load)(const char*);
    const char* who;
  } cases[] = {{gvxLoadSwappedVolume, "gvxLoadSwappedVolume"},
               {gvxLoadPackVolume, "gvxLoadPackVolume"},
               {gvxLoadSlicedVolume, "gvxLoadSlicedVolume"},
               {gvxLoadSIMDVolume, "gvxLoadSIMDVolume"}};
  for (const auto& c : cases)
    EXPECT_EXIT(c.load("/nonexistent-dir/v.gvx"), ExitedWithCode(1),
                exactly(std::string(c.who) + ": cannot open '/nonexistent-dir/v.gvx'\n"));
}

TEST(FactoryPath, PackLoaderByPathLoadsAndCloses)
{
  TempDir dir;
  dir.write("p.gvx", smallFile(gvxUCharType, kSlice));
  // Counting descriptors before and after the load shows that the path loader closed the file it
  // opened.
  const int before = openDescriptors();
  VolPtr v(gvxLoadPackVolume(dir.file("p.gvx").c_str()));
  ASSERT_TRUE(v);
  // The voxels are kSlice's bytes, read back in order.
  EXPECT_EQ(voxels<gvxUChar>(v.get(), 0), (std::vector<gvxUChar>{1, 2, 3, 4}));
  EXPECT_EQ(openDescriptors(), before);
}

} // namespace
