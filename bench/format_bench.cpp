// Slice record throughput of the format library beside bare zlib on the same
// slices: a 256 x 256 x 256 volume of 16-bit voxels, written and read slice by
// slice. Figures are MB/s of voxel data in thread CPU time (the machine may be
// shared; waiting for a core is no part of either side's cost). The library
// runs on an in-memory stream, which measures its own cost over zlib, and on
// a temporary file, which adds the operating system's. Writing keeps one
// scratch over the volume's records, as the whole-volume writers do (goal:
// at most 1.05 x bare zlib); a line also gives single calls that keep nothing.
#include "bench_util.h"
#include "gvx.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>
#include <zlib.h>

namespace {

const int kN = 256;
const size_t kSlice = size_t(kN) * kN;
const int kRounds = 6;

// Best thread CPU time of each run over kRounds rounds in rotating order.
std::vector<double> bestTimes(const std::vector<std::function<void()>>& runs)
{
  return gvxBestTimes(runs, kRounds, gvxThreadCpuSeconds);
}

void report(const char* what, double megabytes, const std::vector<double>& t)
{
  std::printf("%-6s %12.1f %12.1f %12.1f %10.3f %10.3f\n", what, megabytes / t[0], megabytes / t[1],
              megabytes / t[2], t[1] / t[0], t[2] / t[0]);
}

}  // namespace

int main()
{
  std::vector<uint16_t> volume(kSlice * kN);
  gvxFillCtLike(volume.data());
  const double megabytes = double(volume.size() * sizeof(uint16_t)) / 1e6;
  const uint16_t* data = volume.data();
  std::vector<uint16_t> out(volume.size());

  std::vector<std::vector<Bytef>> packed(kN, std::vector<Bytef>(compressBound(kSlice * 2)));
  std::vector<uLongf> packedSize(kN);
  std::vector<char> memory(volume.size() * sizeof(uint16_t) + 1024 * kN);
  FILE* mem = fmemopen(memory.data(), memory.size(), "w+");
  FILE* file = std::tmpfile();
  if (!mem || !file) {
    std::fprintf(stderr, "no stream to write to\n");
    return 1;
  }

  // As the whole-volume writers do: one scratch kept over the volume's records.
  auto writeAll = [&](FILE* fp) {
    std::rewind(fp);
    gvxSliceScratch scratch = {nullptr, 0, nullptr};
    for (int z = 0; z < kN; ++z)
      gvxWriteSliceChecked(fp, data + z * kSlice, 2, kSlice, gvxCompZlib, &scratch);
    gvxFreeSliceScratch(&scratch);
  };
  // One record per call, nothing kept.
  auto writeSingly = [&](FILE* fp) {
    std::rewind(fp);
    for (int z = 0; z < kN; ++z)
      gvxWriteSlice(fp, data + z * kSlice, 2, kSlice, gvxCompZlib);
  };
  auto readAll = [&](FILE* fp) {
    std::rewind(fp);
    for (int z = 0; z < kN; ++z)
      gvxReadSlice(fp, out.data() + z * kSlice, gvxLittleEndian, 2, kSlice, gvxCompZlib);
  };
  std::vector<double> write = bestTimes({
      [&] {
        for (int z = 0; z < kN; ++z) {
          packedSize[z] = packed[z].size();
          compress(packed[z].data(), &packedSize[z], reinterpret_cast<const Bytef*>(data + z * kSlice),
                   kSlice * 2);
        }
      },
      [&] { writeAll(mem); },
      [&] { writeAll(file); },
      [&] { writeSingly(mem); },
  });
  long recordBytes = std::ftell(mem);
  std::vector<double> read = bestTimes({
      [&] {
        for (int z = 0; z < kN; ++z) {
          uLongf n = kSlice * 2;
          uncompress(reinterpret_cast<Bytef*>(out.data() + z * kSlice), &n, packed[z].data(), packedSize[z]);
        }
      },
      [&] { readAll(mem); },
      [&] { readAll(file); },
  });
  bool same = std::equal(out.begin(), out.end(), volume.begin());
  std::fclose(mem);
  std::fclose(file);
  if (!same) {
    std::fprintf(stderr, "read back differs from the volume\n");
    return 1;
  }

  std::printf("256^3 16-bit volume: %.1f MB of voxels, %.1f MB of slice records; best of %d rounds\n",
              megabytes, double(recordBytes) / 1e6, kRounds);
  std::printf("%-6s %12s %12s %12s %10s %10s\n", "MB/s", "bare zlib", "gvx memory", "gvx file", "mem/zlib",
              "file/zlib");
  report("write", megabytes, write);
  std::printf("write, one gvxWriteSlice call per record: %.1f MB/s in memory, %.3f x zlib\n",
              megabytes / write[3], write[3] / write[0]);
  report("read", megabytes, read);
  return 0;
}
