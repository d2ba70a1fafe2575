// Compressed records across writers: files whose records zlib's compress made
// (earlier writers, other programs) load on every road, and every record the
// library writes is a zlib stream that zlib's own uncompress reads.
#include "io/io_support.h"

using namespace iotest;

namespace {

const int kNX = 37, kNY = 23, kNZ = 4, kBands = 2;
const size_t kSliceBytes = size_t(kNX) * kNY * sizeof(gvxUInt16);

// A two-band volume whose slices compress to streams of several kinds:
// runs, a ramp and some noise.
VolPtr sampleVolume()
{
  VolPtr v(gvxCreateRawVolume(kNX, kNY, kNZ, gvxUInt16Type, kBands));
  uint32_t r = 7;
  for (int b = 0; b < kBands; b++)
    for (int z = 0; z < kNZ; z++)
      for (int y = 0; y < kNY; y++)
        for (int x = 0; x < kNX; x++) {
          r = r * 1664525u + 1013904223u;
          const float value = y < 5 ? 1000.0f * b : float(x * 40 + z * 3 + (r >> 29));
          v->setVal(x, y, z, value, b);
        }
  return v;
}

// Slice z of band b from band-outermost store bytes.
std::string sliceOf(const std::string& store, int b, int z)
{
  return store.substr((size_t(b) * kNZ + size_t(z)) * kSliceBytes, kSliceBytes);
}

// The payloads of a file's records, each inflated by zlib's uncompress; the
// icon that precedes them is nx * ny bytes, three times that for colour.
std::vector<std::string> inflatedRecords(const std::string& file, size_t iconBytes)
{
  std::vector<std::string> slices;
  size_t at = afterHeaderText(file);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no header end";
    return slices;
  }
  at += iconBytes;
  while (at < file.size()) {
    if (at + 4 > file.size()) {
      ADD_FAILURE() << "file ends inside a length field";
      break;
    }
    const uint32_t length = uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
                            uint32_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
    at += 4;
    if (at + length > file.size()) {
      ADD_FAILURE() << "file ends inside a record";
      break;
    }
    std::string slice(kSliceBytes + 1, '\0');
    uLongf n = slice.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&slice[0]), &n,
                         reinterpret_cast<const Bytef*>(file.data() + at), length),
              Z_OK);
    slice.resize(n);
    slices.push_back(slice);
    at += length;
  }
  return slices;
}

// A file of the volume whose records zlib's compress made, in the grid's
// record order (z outermost) or the whole-volume functions' (band outermost).
std::string fileOfZlibRecords(const std::string& store, bool bandOutermost)
{
  gvxHeader h = gvxDefaultHeader(kNX, kNY, kNZ, gvxUInt16Type, kBands);
  std::vector<unsigned char> icon(3 * size_t(kNX) * kNY, 0);
  std::string file = writtenBy([&](FILE* fp) { gvxWriteHeader(fp, &h, icon.data(), kNX, kNY); });
  gvxDelHeader(&h);
  for (int outer = 0; outer < (bandOutermost ? kBands : kNZ); outer++)
    for (int inner = 0; inner < (bandOutermost ? kNZ : kBands); inner++)
      file += bandOutermost ? zlibRecord(sliceOf(store, outer, inner)) : zlibRecord(sliceOf(store, inner, outer));
  return file;
}

TEST(ZlibRecords, FilesOfZlibsCompressLoadOnEveryRoad)
{
  VolPtr v = sampleVolume();
  const std::string store = storeBytes(v.get(), sizeof(gvxUInt16));
  TempDir dir;
  dir.write("z.gvx", fileOfZlibRecords(store, false));
  dir.write("bands.gvx", fileOfZlibRecords(store, true));
  const std::string path = dir.file("z.gvx");

  VolPtr byPath(gvxLoadRawVolume(path.c_str()));
  ASSERT_TRUE(byPath);
  EXPECT_EQ(storeBytes(byPath.get(), sizeof(gvxUInt16)), store);
  VolPtr piped = loadPiped(dir.read("z.gvx"));
  ASSERT_TRUE(piped);
  EXPECT_EQ(storeBytes(piped.get(), sizeof(gvxUInt16)), store);
  GridOf<gvxUInt16> grid(const_cast<char*>(path.c_str()), gvxUInt16Type);
  EXPECT_EQ(storeBytes(&grid, sizeof(gvxUInt16)), store);

  void* buf = nullptr;
  gvxHeader h;
  gvxReadGrid(dir.file("bands.gvx").c_str(), &buf, &h);
  EXPECT_EQ(std::string(static_cast<const char*>(buf), store.size()), store);
  std::free(buf);
  gvxDelHeader(&h);
}

TEST(ZlibRecords, EveryRecordWrittenInflatesWithZlibToItsSlice)
{
  VolPtr v = sampleVolume();
  const std::string store = storeBytes(v.get(), sizeof(gvxUInt16));
  const size_t colourIcon = 3 * size_t(kNX) * kNY;

  // The grid's save: z outermost, band innermost.
  const std::vector<std::string> saved = inflatedRecords(savedBytes(v.get()), colourIcon);
  ASSERT_EQ(saved.size(), size_t(kNZ * kBands));
  for (int z = 0; z < kNZ; z++)
    for (int b = 0; b < kBands; b++)
      EXPECT_EQ(saved[size_t(z) * kBands + b], sliceOf(store, b, z)) << "z " << z << ", band " << b;

  // The whole-volume writer: band outermost.
  gvxHeader h = gvxDefaultHeader(kNX, kNY, kNZ, gvxUInt16Type, kBands);
  const std::vector<std::string> written =
      inflatedRecords(writtenBy([&](FILE* fp) { gvxWriteGridF(fp, store.data(), &h); }), colourIcon);
  gvxDelHeader(&h);
  ASSERT_EQ(written.size(), size_t(kNZ * kBands));
  for (int b = 0; b < kBands; b++)
    for (int z = 0; z < kNZ; z++)
      EXPECT_EQ(written[size_t(b) * kNZ + z], sliceOf(store, b, z)) << "band " << b << ", z " << z;
}

} // namespace
