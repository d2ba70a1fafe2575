// Voxel operations on one band of a 256 x 256 x 256 volume of 8- and 16-bit
// voxels (the quarter turns also on thin and flat bands of 16 MB), each beside
// a memcpy of the same band timed in the same run. The
// figure that matters is the ratio: time of the operation / time of the memcpy.
// The density window and the quarter turns are timed warm (the band just
// used) and cold (64 MiB written before every run, before the memcpy's too),
// the window over several windows and element types.
//
// threshold and the quarter turns allocate a new voxel array per call. By
// default the allocator is told to keep freed blocks (glibc), so that they
// measure the steady state of a program that keeps working on volumes; with
// --fresh-memory every such array is new memory from the system, whose first
// touch is what a single call in a new process pays.
#include "bench_util.h"
#include "gvxGrid.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

const int kN = 256;
const int kRepeats = 7;

double bestSeconds(const std::function<void()>& op, const std::function<void()>& prepare = [] {})
{
  return gvxBestSeconds(op, kRepeats, prepare);
}

// A volume with values spread over the whole type range, so that the clamps
// and comparisons see both outcomes.
template<class T>
std::unique_ptr<gvxVolume> makeVolume(gvxDataType code)
{
  std::unique_ptr<gvxVolume> v(new gvxGrid<T, gvxRawRaster<T>>(kN, kN, kN, code, 1));
  T* d = static_cast<T*>(v->getStartPtr(0));
  gvxBenchRandom random;
  for (size_t i = 0; i < size_t(kN) * kN * kN; i++) d[i] = T(random.next() >> 16);
  return v;
}

template<class T>
void measure(const char* name, gvxDataType code)
{
  std::unique_ptr<gvxVolume> v = makeVolume<T>(code), other = makeVolume<T>(code);
  const size_t bytes = size_t(kN) * kN * kN * sizeof(T);
  std::vector<unsigned char> copy(bytes, 1);
  const double tCopy = bestSeconds([&] { std::memcpy(copy.data(), v->getStartPtr(0), bytes); });
  const float mid = float(std::numeric_limits<T>::max()) / 2;

  struct Row {
    const char* op;
    double seconds;
  };
  std::unique_ptr<gvxVolume> result;
  gvxHeader h = v->getHeader();
  h.dtype = gvxUCharType;
  const Row rows[] = {
      {"(new 8-bit vol)",
       bestSeconds([&] { result.reset(new gvxGrid<gvxUChar, gvxRawRaster<gvxUChar>>(h)); },
                   [&] { result.reset(); })},
      {"arithF add", bestSeconds([&] { v->arithF(3, GVX_OP_ADD, 0); })},
      {"arith band add", bestSeconds([&] { v->arith(other.get(), GVX_OP_ADD, 0, 0); })},
      {"threshold",
       bestSeconds([&] { result.reset(v->threshold(mid / 2, mid, 0)); }, [&] { result.reset(); })},
      {"invert", bestSeconds([&] { v->invert(0); })},
  };
  std::printf("%s: memcpy of the band (%zu MB) %.2f ms\n", name, bytes >> 20, tCopy * 1e3);
  for (const Row& r : rows)
    std::printf("  %-15s %8.2f ms  %5.2f x memcpy\n", r.op, r.seconds * 1e3, r.seconds / tCopy);
}

// Best times of op warm and cold, with `prepare` (untimed) before each run.
struct WarmCold {
  double warm, cold;
};

WarmCold warmAndCold(const std::function<void()>& op, const std::function<void()>& prepare = [] {})
{
  return {bestSeconds(op, prepare), bestSeconds(op, [&] {
            prepare();
            gvxFlushCaches();
          })};
}

void printRow(const char* op, const WarmCold& t, const WarmCold& copy, double goal)
{
  std::printf("  %-30s warm %6.2f ms %5.2f x   cold %6.2f ms %5.2f x memcpy   (goal <= %g)\n", op, t.warm * 1e3,
              t.warm / copy.warm, t.cold * 1e3, t.cold / copy.cold, goal);
}

// The density window over windows the benches' own choice (the middle of
// the range) does not cover: CT-like windows, negative centres on signed
// types, tiny, huge and inverted widths. Each run starts from the same
// voxels.
template<class T>
void measureStretch(const char* name, gvxDataType code)
{
  std::unique_ptr<gvxVolume> v = makeVolume<T>(code);
  const size_t bytes = size_t(kN) * kN * kN * sizeof(T);
  std::vector<unsigned char> start(bytes), copy(bytes, 1);
  std::memcpy(start.data(), v->getStartPtr(0), bytes);
  const WarmCold tCopy = warmAndCold([&] { std::memcpy(copy.data(), v->getStartPtr(0), bytes); });
  std::printf("%s, densityStretch: memcpy of the band (%zu MB) warm %.2f ms, cold %.2f ms\n", name, bytes >> 20,
              tCopy.warm * 1e3, tCopy.cold * 1e3);
  const float mid = float(std::numeric_limits<T>::max()) / 2;
  const bool isSigned = std::numeric_limits<T>::is_signed;
  const struct {
    const char* label;
    float c, w;
  } windows[] = {{"middle of the range", mid, mid},
                 {"CT soft tissue 40/400", isSigned ? 40.0f : 1064.0f, 400},
                 {"CT lung -600/1500", isSigned ? -600.0f : 424.0f, 1500},
                 {"CT bone 1500/3000", 1500, 3000},
                 {"fractional 99.3/1234.7", 99.3f, 1234.7f},
                 {"tiny width 0.01", isSigned ? -7.5f : 30.5f, 0.01f},
                 {"huge width 1e7", 0, 1e7f},
                 {"inverted 1000/-2500", 1000, -2500}};
  for (const auto& w : windows) {
    const WarmCold t = warmAndCold([&] { v->densityStretch(w.c, w.w, 0); },
                                   [&] { std::memcpy(v->getStartPtr(0), start.data(), bytes); });
    printRow(w.label, t, tCopy, 2);
  }
}

long statusKiB(const char* field)
{
  long kib = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, field, n) == 0) kib = std::atol(line + n);
    std::fclose(f);
  }
  return kib;
}

// Run as `--turn-peak nx ny nz axis` in a process of its own, whose peaks
// start with it: builds an 8-bit band, turns it once about the axis (0 x, 1
// y, 2 z) and prints how far the resident size and the address space rose
// above what the process held with the band, in KiB.
int turnPeak(char** argv)
{
  const int n[3] = {std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2])}, axis = std::atoi(argv[3]);
  std::unique_ptr<gvxVolume> v(new gvxGrid<gvxUChar, gvxRawRaster<gvxUChar>>(n[0], n[1], n[2], gvxUCharType, 1));
  std::memset(v->getStartPtr(0), 7, size_t(n[0]) * n[1] * n[2]);
  const long rss0 = statusKiB("VmRSS:"), vm0 = statusKiB("VmSize:");
  (v.get()->*(axis == 0 ? &gvxVolume::rotX90 : axis == 1 ? &gvxVolume::rotY90 : &gvxVolume::rotZ90))();
  std::printf("%ld %ld\n", statusKiB("VmHWM:") - rss0, statusKiB("VmPeak:") - vm0);
  return 0;
}

// The peaks of turnPeak, in MiB, from a fresh run of this program.
struct PeakGrowth {
  double residentMiB = -1, addressMiB = -1;
};

PeakGrowth turnPeakOf(const int n[3], int axis)
{
  char command[256];
  std::snprintf(command, sizeof command, "/proc/%d/exe --turn-peak %d %d %d %d", int(getpid()), n[0], n[1], n[2],
                axis);
  PeakGrowth g;
  if (FILE* p = popen(command, "r")) {
    long rss = 0, vm = 0;
    if (std::fscanf(p, "%ld %ld", &rss, &vm) == 2) g = {rss / 1024.0, vm / 1024.0};
    pclose(p);
  }
  return g;
}

// Quarter turns of a band of sizes n, warm and cold, each run on the band as
// it was made (a turn changes the sizes, and a turned band may be turned
// another way): the cube keeps every plane's place and size (made in place),
// the box makes the turns about x and y build a new store, and the thin and
// flat bands have axes shorter than a tile of the turn. With `peak` (8-bit
// only), the memory one turn takes beyond the band.
template<class T>
void measureTurns(const char* name, gvxDataType code, const int n[3], bool peak = false)
{
  const size_t count = size_t(n[0]) * n[1] * n[2], bytes = count * sizeof(T);
  std::vector<T> start(count);
  for (size_t i = 0; i < count; i++) start[i] = T(i * 2654435761u >> 16);
  std::unique_ptr<gvxVolume> v;
  const auto remake = [&] {
    v.reset();
    v.reset(new gvxGrid<T, gvxRawRaster<T>>(n[0], n[1], n[2], code, 1));
    std::memcpy(v->getStartPtr(0), start.data(), bytes);
  };
  remake();
  std::vector<unsigned char> copy(bytes, 1);
  const WarmCold tCopy = warmAndCold([&] { std::memcpy(copy.data(), v->getStartPtr(0), bytes); });
  std::printf("%s, %dx%dx%d turns: memcpy of the band (%zu MB) warm %.2f ms, cold %.2f ms\n", name, n[0], n[1],
              n[2], bytes >> 20, tCopy.warm * 1e3, tCopy.cold * 1e3);
  const struct {
    const char* op;
    void (gvxVolume::*turn)();
  } turns[] = {{"rotX90", &gvxVolume::rotX90}, {"rotY90", &gvxVolume::rotY90}, {"rotZ90", &gvxVolume::rotZ90}};
  for (int axis = 0; axis < 3; axis++) {
    printRow(turns[axis].op, warmAndCold([&] { (v.get()->*turns[axis].turn)(); }, remake), tCopy, 3);
    if (peak) {
      const PeakGrowth g = turnPeakOf(n, axis);
      std::printf("  %-30s peak above the band (%.1f MiB): resident %.1f MiB, address space %.1f MiB\n", "",
                  bytes / 1048576.0, g.residentMiB, g.addressMiB);
    }
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 6 && std::strcmp(argv[1], "--turn-peak") == 0) return turnPeak(argv + 2);
  const bool fresh = argc > 1 && std::strcmp(argv[1], "--fresh-memory") == 0;
#if defined(__GLIBC__)
  if (!fresh) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
#endif
  std::printf("voxel operations on a %d^3 band, best of %d runs%s\n", kN, kRepeats,
              fresh ? ", new arrays from fresh memory" : "");
  measure<gvxUChar>("unsigned 8-bit", gvxUCharType);
  measure<gvxUInt16>("unsigned 16-bit", gvxUInt16Type);
  measureStretch<gvxUChar>("unsigned 8-bit", gvxUCharType);
  measureStretch<gvxChar>("signed 8-bit", gvxCharType);
  measureStretch<gvxUInt16>("unsigned 16-bit", gvxUInt16Type);
  measureStretch<gvxInt16>("signed 16-bit", gvxInt16Type);
  measureStretch<gvxInt16>("signed 16-bit, HU range", gvxIntHUType);
  const int cube[3] = {kN, kN, kN}, box[3] = {kN, kN - 32, kN - 64};
  measureTurns<gvxUChar>("unsigned 8-bit", gvxUCharType, cube);
  measureTurns<gvxUInt16>("unsigned 16-bit", gvxUInt16Type, cube);
  measureTurns<gvxUChar>("unsigned 8-bit", gvxUCharType, box);
  measureTurns<gvxUInt16>("unsigned 16-bit", gvxUInt16Type, box);
  // Long along y, along z and along x; the last thin across z or across y.
  const int thin[][3] = {{2, 8000000, 1},   {1, 16000000, 1}, {2, 4000000, 2},   {2, 1, 8000000},
                         {8000000, 2, 1},   {16000000, 1, 1}, {8000000, 1, 2},   {4000000, 1, 4},
                         {2000000, 1, 8}};
  for (const auto& n : thin) measureTurns<gvxUChar>("unsigned 8-bit", gvxUCharType, n, true);
  const int flat[3] = {4096, 4096, 1};
  measureTurns<gvxUChar>("unsigned 8-bit", gvxUCharType, flat, true);
  return 0;
}
