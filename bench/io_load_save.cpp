// Saving a whole 256 x 256 x 256 volume of 16-bit voxels with the grid's save
// and loading it with gvxLoadRawVolume, beside bare zlib compress/uncompress
// of the same slice records in memory, timed in the same run. The ratio of
// each pair is the figure that matters. A save to a path, which syncs the new
// file and its directory, is timed on the wall clock (a sync waits for the
// disk, which costs no processor time) with its syncs and without them, in a
// new directory under the directory given as the first argument (/tmp if
// none).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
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

// Set while a save runs as it did before it synced anything.
thread_local bool skipSyncs = false;

int realFsync(int fd)
{
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

// Best thread CPU times of two runs, taken turn about so that both see the same conditions.
void bestOfPair(const std::function<void()>& runA, const std::function<void()>& runB, double* secondsA,
                double* secondsB)
{
  const std::vector<double> best = gvxBestTimes({runA, runB}, kRepeats, gvxThreadCpuSeconds);
  *secondsA = best[0];
  *secondsB = best[1];
}

} // namespace

// Every fsync of this program passes here, the format library's included (it
// is linked in statically).
extern "C" int fsync(int fd)
{
  return skipSyncs ? 0 : realFsync(fd);
}

int main(int argc, char** argv)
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
  auto compressAll = [&] {
    for (int z = 0; z < kN; ++z) {
      packedSize[z] = packed[z].size();
      compress(packed[z].data(), &packedSize[z], reinterpret_cast<const Bytef*>(data + z * kSlice),
               kSlice * 2);
    }
  };
  bestOfPair(
      compressAll,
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

  std::string dir = std::string(argc > 1 ? argv[1] : "/tmp") + "/gvx-io-bench-XXXXXX";
  if (!mkdtemp(&dir[0])) {
    std::fprintf(stderr, "no directory to save in\n");
    return 1;
  }
  const std::string path = dir + "/v.gvx";
  bool saved = true;
  auto saveToPath = [&](bool sync) {
    skipSyncs = !sync;
    saved = gvxSaveVolume(volume.get(), path.c_str()) == 0 && saved;
    skipSyncs = false;
  };
  const std::vector<double> wall = gvxBestTimes(
      {compressAll, [&] { saveToPath(true); }, [&] { saveToPath(false); }}, kRepeats, gvxWallSeconds);
  std::remove(path.c_str());
  rmdir(dir.c_str());
  if (!saved) {
    std::fprintf(stderr, "a save to a path failed\n");
    return 1;
  }

  std::printf("256^3 16-bit volume, %.1f MB of voxels, %.1f MB file (best of %d runs, thread CPU time)\n",
              megabytes, double(fileBytes) / 1e6, kRepeats);
  std::printf("%-32s %10s %10s %12s\n", "", "gvx MB/s", "zlib MB/s", "gvx / zlib");
  std::printf("%-32s %10.1f %10.1f %12.3f\n", "save (grid save)", megabytes / save, megabytes / zCompress,
              save / zCompress);
  std::printf("%-32s %10.1f %10.1f %12.3f\n", "load (gvxLoadRawVolume)", megabytes / load,
              megabytes / zUncompress, load / zUncompress);
  std::printf("save to a path in %s (best of %d runs, wall time)\n", argc > 1 ? argv[1] : "/tmp", kRepeats);
  std::printf("%-32s %10.1f %10.1f %12.3f\n", "save to a path, synced", megabytes / wall[1],
              megabytes / wall[0], wall[1] / wall[0]);
  std::printf("%-32s %10.1f %10.1f %12.3f\n", "save to a path, syncs skipped", megabytes / wall[2],
              megabytes / wall[0], wall[2] / wall[0]);
  return 0;
}
