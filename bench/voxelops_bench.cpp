// Voxel operations on one band of a 256 x 256 x 256 volume of 8- and 16-bit
// voxels, each beside a memcpy of the same band timed in the same run. The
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

#include <cstdio>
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

// Quarter turns of a band of sizes n, warm and cold: the cube keeps every
// plane's place and size (made in place), the other sizes make the turns
// about x and y build a new store.
template<class T>
void measureTurns(const char* name, gvxDataType code, const int n[3])
{
  std::unique_ptr<gvxVolume> v(new gvxGrid<T, gvxRawRaster<T>>(n[0], n[1], n[2], code, 1));
  T* d = static_cast<T*>(v->getStartPtr(0));
  const size_t count = size_t(n[0]) * n[1] * n[2], bytes = count * sizeof(T);
  for (size_t i = 0; i < count; i++) d[i] = T(i * 2654435761u >> 16);
  std::vector<unsigned char> copy(bytes, 1);
  const WarmCold tCopy = warmAndCold([&] { std::memcpy(copy.data(), v->getStartPtr(0), bytes); });
  std::printf("%s, %dx%dx%d turns: memcpy of the band (%zu MB) warm %.2f ms, cold %.2f ms\n", name, n[0], n[1],
              n[2], bytes >> 20, tCopy.warm * 1e3, tCopy.cold * 1e3);
  const struct {
    const char* op;
    void (gvxVolume::*turn)();
  } turns[] = {{"rotX90", &gvxVolume::rotX90}, {"rotY90", &gvxVolume::rotY90}, {"rotZ90", &gvxVolume::rotZ90}};
  for (const auto& t : turns) printRow(t.op, warmAndCold([&] { (v.get()->*t.turn)(); }), tCopy, 3);
}

}  // namespace

int main(int argc, char** argv)
{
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
  return 0;
}
