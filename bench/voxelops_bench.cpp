// Voxel operations on one band of a 256 x 256 x 256 volume of 8- and 16-bit
// voxels, each beside a memcpy of the same band timed in the same run. The
// figure that matters is the ratio: time of the operation / time of the memcpy.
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
      {"densityStretch", bestSeconds([&] { v->densityStretch(mid, mid, 0); })},
      {"invert", bestSeconds([&] { v->invert(0); })},
      {"rotX90", bestSeconds([&] { v->rotX90(); })},
      {"rotY90", bestSeconds([&] { v->rotY90(); })},
      {"rotZ90", bestSeconds([&] { v->rotZ90(); })},
  };
  std::printf("%s: memcpy of the band (%zu MB) %.2f ms\n", name, bytes >> 20, tCopy * 1e3);
  for (const Row& r : rows)
    std::printf("  %-15s %8.2f ms  %5.2f x memcpy\n", r.op, r.seconds * 1e3, r.seconds / tCopy);
}

// Quarter turns of a band whose three sizes differ: the turns about x and y
// then build a new store (about z the planes keep their place and size).
template<class T>
void measureNewStoreTurns(const char* name, gvxDataType code)
{
  const int n[3] = {kN, kN - 32, kN - 64};
  std::unique_ptr<gvxVolume> v(new gvxGrid<T, gvxRawRaster<T>>(n[0], n[1], n[2], code, 1));
  T* d = static_cast<T*>(v->getStartPtr(0));
  const size_t count = size_t(n[0]) * n[1] * n[2], bytes = count * sizeof(T);
  for (size_t i = 0; i < count; i++) d[i] = T(i * 2654435761u >> 16);
  std::vector<unsigned char> copy(bytes, 1);
  const double tCopy = bestSeconds([&] { std::memcpy(copy.data(), v->getStartPtr(0), bytes); });
  std::printf("%s, %dx%dx%d: memcpy of the band (%zu MB) %.2f ms\n", name, n[0], n[1], n[2],
              bytes >> 20, tCopy * 1e3);
  const struct {
    const char* op;
    void (gvxVolume::*turn)();
  } turns[] = {{"rotX90", &gvxVolume::rotX90}, {"rotY90", &gvxVolume::rotY90}, {"rotZ90", &gvxVolume::rotZ90}};
  for (const auto& t : turns) {
    const double s = bestSeconds([&] { (v.get()->*t.turn)(); });
    std::printf("  %-15s %8.2f ms  %5.2f x memcpy\n", t.op, s * 1e3, s / tCopy);
  }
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
  measureNewStoreTurns<gvxUChar>("unsigned 8-bit", gvxUCharType);
  measureNewStoreTurns<gvxUInt16>("unsigned 16-bit", gvxUInt16Type);
  return 0;
}
