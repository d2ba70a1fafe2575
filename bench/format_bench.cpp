// Slice record throughput of the format library beside bare zlib on the same
// slices: a 256 x 256 x 256 volume of 16-bit voxels, written and read slice by
// slice. Figures are MB/s of voxel data in thread CPU time (the machine may be
// shared; waiting for a core is no part of either side's cost). The library
// runs on an in-memory stream, which measures its own cost over zlib, and on
// a temporary file, which adds the operating system's. Writing keeps one
// scratch over the volume's records, as the whole-volume writers do, beside
// plain zlib (one z_stream at the same level reset before each slice); a line
// also gives single calls that keep nothing. Reading is set beside zlib's
// uncompress of the library's own records. Goal: at most 0.7 x zlib both
// ways, with records at most 2 % larger than zlib's.
#include "bench_util.h"
#include "gvx.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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
  std::printf("%-6s %12.1f %12.1f %12.1f %10.3f %10.3f  <= 0.70\n", what, megabytes / t[0], megabytes / t[1],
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

  gvxZlibSlices zlib;
  std::vector<std::string> zlibRecords(kN);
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
    gvxSliceScratch scratch = {nullptr, 0, nullptr};
    for (int z = 0; z < kN; ++z)
      gvxReadSliceScratch(fp, out.data() + z * kSlice, gvxLittleEndian, 2, kSlice, gvxCompZlib, &scratch);
    gvxFreeSliceScratch(&scratch);
  };
  std::vector<double> write = bestTimes({
      [&] { zlib.deflateAll(data, kSlice * 2, &zlibRecords); },
      [&] { writeAll(mem); },
      [&] { writeAll(file); },
      [&] { writeSingly(mem); },
  });
  writeAll(mem);
  std::fflush(mem);
  const long recordBytes = std::ftell(mem);
  const std::vector<std::string> records = gvxRecordPayloads(std::string(memory.data(), size_t(recordBytes)), 0);
  std::vector<double> read = bestTimes({
      [&] { gvxZlibSlices::inflateAll(records, out.data(), kSlice * 2); },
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
  std::printf("%-6s %12s %12s %12s %10s %10s  %s\n", "MB/s", "bare zlib", "gvx memory", "gvx file", "mem/zlib",
              "file/zlib", "goal");
  report("write", megabytes, write);
  report("read", megabytes, read);
  std::printf("write, one gvxWriteSlice call per record: %.1f MB/s in memory, %.3f x zlib\n",
              megabytes / write[3], write[3] / write[0]);
  std::printf("record bytes: gvx %zu, zlib %zu, gvx / zlib %.4f (goal <= 1.02)\n", gvxTotalBytes(records),
              gvxTotalBytes(zlibRecords), double(gvxTotalBytes(records)) / double(gvxTotalBytes(zlibRecords)));
  return 0;
}
