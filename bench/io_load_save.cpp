// Saving a whole 256 x 256 x 256 volume of 16-bit voxels with the grid's save
// and loading it with gvxLoadRawVolume, beside bare zlib compress/uncompress
// of the same slice records in memory, timed in the same run. The ratio of
// each pair is the figure that matters.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <zlib.h>

#include "bench_util.h"
#include "gvx.h"
#include "gvxUtil.h"
#include "gvxVolume.h"

namespace {

const int kN = 256;
const size_t kSlice = size_t(kN) * kN;
const int kRepeats = 6;

// Best thread CPU times of two runs, taken turn about so that both see the same conditions.
void bestOfPair(const std::function<void()>& runA, const std::function<void()>& runB, double* secondsA,
                double* secondsB)
{
  const std::vector<double> best = gvxBestTimes({runA, runB}, kRepeats, gvxThreadCpuSeconds);
  *secondsA = best[0];
  *secondsB = best[1];
}

} // namespace

int main()
{
  std::unique_ptr<gvxVolume> volume(gvxCreateRawVolume(kN, kN, kN, gvxUInt16Type, 1));
  uint16_t* data = static_cast<uint16_t*>(volume->getStartPtr(0));
  gvxFillCtLike(data);
  const double megabytes = double(kSlice * kN * sizeof(uint16_t)) / 1e6;

  std::vector<std::vector<Bytef>> packed(kN, std::vector<Bytef>(compressBound(kSlice * 2)));
  std::vector<uLongf> packedSize(kN);
  std::vector<uint16_t> out(kSlice * kN);
  FILE* fp = std::tmpfile();
  double zCompress, save, zUncompress, load;
  bestOfPair(
      [&] {
        for (int z = 0; z < kN; ++z) {
          packedSize[z] = packed[z].size();
          compress(packed[z].data(), &packedSize[z], reinterpret_cast<const Bytef*>(data + z * kSlice),
                   kSlice * 2);
        }
      },
      [&] {
        std::rewind(fp);
        volume->save(fp);
      },
      &zCompress, &save);
  const long fileBytes = std::ftell(fp);
  std::unique_ptr<gvxVolume> loaded;
  bestOfPair(
      [&] {
        for (int z = 0; z < kN; ++z) {
          uLongf n = kSlice * 2;
          uncompress(reinterpret_cast<Bytef*>(out.data() + z * kSlice), &n, packed[z].data(), packedSize[z]);
        }
      },
      [&] {
        loaded.reset();
        std::rewind(fp);
        loaded.reset(gvxLoadRawVolume(fp));
      },
      &zUncompress, &load);
  std::fclose(fp);
  if (!loaded || std::memcmp(loaded->getStartPtr(0), data, kSlice * kN * 2) != 0 ||
      !std::equal(out.begin(), out.end(), data)) {
    std::fprintf(stderr, "a volume read back differs from the one written\n");
    return 1;
  }

  std::printf("256^3 16-bit volume, %.1f MB of voxels, %.1f MB file (best of %d runs, thread CPU time)\n",
              megabytes, double(fileBytes) / 1e6, kRepeats);
  std::printf("%-32s %10s %10s %12s\n", "", "gvx MB/s", "zlib MB/s", "gvx / zlib");
  std::printf("%-32s %10.1f %10.1f %12.3f\n", "save (grid save)", megabytes / save, megabytes / zCompress,
              save / zCompress);
  std::printf("%-32s %10.1f %10.1f %12.3f\n", "load (gvxLoadRawVolume)", megabytes / load,
              megabytes / zUncompress, load / zUncompress);
  return 0;
}
