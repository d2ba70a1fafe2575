// Saving a whole 256 x 256 x 256 volume of 16-bit CT-like voxels with the
// grid's save and loading it with gvxLoadRawVolume, each beside its zlib
// baseline timed in the same run: saving beside plain zlib (one z_stream at
// the same level, reset before each slice), loading beside zlib's uncompress
// of the file's own records in memory. The ratios are the figures that
// matter; the file is also set against the one plain zlib's records would
// make.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "gvx.h"
#include "gvxUtil.h"
#include "gvxVolume.h"

namespace {

const int kN = 256;
const size_t kSlice = size_t(kN) * kN;
const size_t kSliceBytes = kSlice * sizeof(uint16_t);
const int kRepeats = 6;

// Best thread CPU times of two runs, taken turn about so that both see the same conditions.
void bestOfPair(const std::function<void()>& runA, const std::function<void()>& runB, double* secondsA,
                double* secondsB)
{
  const std::vector<double> best = gvxBestTimes({runA, runB}, kRepeats, gvxThreadCpuSeconds);
  *secondsA = best[0];
  *secondsB = best[1];
}

std::string contentOf(FILE* fp)
{
  std::string bytes(size_t(std::ftell(fp)), '\0');
  std::rewind(fp);
  if (std::fread(&bytes[0], 1, bytes.size(), fp) != bytes.size()) bytes.clear();
  return bytes;
}

} // namespace

int main()
{
  std::unique_ptr<gvxVolume> volume(gvxCreateRawVolume(kN, kN, kN, gvxUInt16Type, 1));
  uint16_t* data = static_cast<uint16_t*>(volume->getStartPtr(0));
  gvxFillCtLike(data);
  const double megabytes = double(kSlice * kN * sizeof(uint16_t)) / 1e6;

  gvxZlibSlices zlib;
  std::vector<std::string> zlibRecords(kN);
  std::vector<uint16_t> out(kSlice * kN);
  FILE* fp = std::tmpfile();
  double zDeflate, save, zUncompress, load;
  bestOfPair([&] { zlib.deflateAll(data, kSliceBytes, &zlibRecords); },
             [&] {
               std::rewind(fp);
               volume->save(fp);
             },
             &zDeflate, &save);

  // The file's own records, and the file plain zlib's records would make.
  const std::string file = contentOf(fp);
  const size_t body = file.find("#!last\n255\n") + 11 + kSlice;
  const std::vector<std::string> records = gvxRecordPayloads(file, body);
  const double zlibFileBytes = double(file.size() - gvxTotalBytes(records) + gvxTotalBytes(zlibRecords));

  std::unique_ptr<gvxVolume> loaded;
  bestOfPair([&] { gvxZlibSlices::inflateAll(records, out.data(), kSliceBytes); },
             [&] {
               loaded.reset();
               std::rewind(fp);
               loaded.reset(gvxLoadRawVolume(fp));
             },
             &zUncompress, &load);
  std::fclose(fp);
  if (records.size() != size_t(kN) || !loaded ||
      std::memcmp(loaded->getStartPtr(0), data, kSlice * kN * 2) != 0 || !std::equal(out.begin(), out.end(), data)) {
    std::fprintf(stderr, "a volume read back differs from the one written\n");
    return 1;
  }

  std::printf("256^3 16-bit CT-like volume, %.1f MB of voxels (best of %d runs, thread CPU time)\n", megabytes,
              kRepeats);
  std::printf("%-28s %10s %10s %12s %8s\n", "", "gvx MB/s", "zlib MB/s", "gvx / zlib", "goal");
  std::printf("%-28s %10.1f %10.1f %12.3f %8s\n", "save (grid save)", megabytes / save, megabytes / zDeflate,
              save / zDeflate, "<= 0.70");
  std::printf("%-28s %10.1f %10.1f %12.3f %8s\n", "load (gvxLoadRawVolume)", megabytes / load,
              megabytes / zUncompress, load / zUncompress, "<= 0.70");
  std::printf("%-28s %10.2f %10.2f %12.4f %8s\n", "file MB (gvx, zlib records)", double(file.size()) / 1e6,
              zlibFileBytes / 1e6, double(file.size()) / zlibFileBytes, "<= 1.02");
  return 0;
}
