// Rank filters over the 3x3x3 block on 256^3 bands of noise, against
// scipy.ndimage's median, minimum and maximum filters (size 3, mirrored
// borders) timed in the same run on the same voxels, single-threaded.
//
// median26Filter gets a row for each element type (noise over the type's
// range; numbers of both signs for float and double, and one more float band
// with NaNs and signed zeros mixed in) with its goal; min26Filter and
// max26Filter one row each on the unsigned 8-bit band. Each row prints the
// best of several runs, the throughput and the ratio of our time to scipy's.
// The results are also compared voxel for voxel with scipy's output, or, for
// the band with NaNs (whose place scipy leaves undefined), with a plain sort
// of each block. Without /usr/bin/python3 with numpy and scipy the baseline
// is a memcpy of the band timed in the same run, and every median is compared
// with the plain sort.
#include "bench_util.h"
#include "gvxGrid.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kN = 256;
const int kRepeats = 5;
const int kPeerRepeats = 1; // scipy's median takes seconds a run
const size_t kVoxels = size_t(kN) * kN * kN;
const double kGoalMVoxels = 100; // median26Filter, every type

// The benches' xorshift noise, 32 bits a voxel.
std::vector<uint32_t> noiseBits()
{
  std::vector<uint32_t> v(kVoxels);
  unsigned s = 2463534242u;
  for (uint32_t& c : v) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    c = s;
  }
  return v;
}

int mirror(int c)
{
  return c < 0 ? -c : c >= kN ? 2 * kN - c - 2 : c;
}

// NaN after every number, -0 before +0.
template<class T>
bool medianBefore(T a, T b)
{
  if (a != a) return false;
  if (b != b) return true;
  return a < b || (a == b && std::signbit(double(a)) && !std::signbit(double(b)));
}

// The median of every 3x3x3 block by sorting its 27 values.
template<class T>
std::vector<T> sortedMedian(const std::vector<T>& in)
{
  std::vector<T> out(kVoxels);
  for (int z = 0; z < kN; z++)
    for (int y = 0; y < kN; y++)
      for (int x = 0; x < kN; x++) {
        T v[27];
        int k = 0;
        for (int dz = -1; dz <= 1; dz++)
          for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
              v[k++] = in[size_t(mirror(x + dx)) + kN * (size_t(mirror(y + dy)) + kN * size_t(mirror(z + dz)))];
        std::sort(v, v + 27, medianBefore<T>);
        out[size_t(x) + kN * (size_t(y) + kN * size_t(z))] = v[13];
      }
  return out;
}

template<class T>
std::vector<T> integerNoise(const std::vector<uint32_t>& bits)
{
  std::vector<T> v(kVoxels);
  for (size_t i = 0; i < kVoxels; i++) v[i] = T(bits[i] >> (32 - 8 * sizeof(T)));
  return v;
}

// Numbers of both signs over [-1000, 1000); with specials, one voxel in 16 a
// NaN, -0 or +0.
template<class T>
std::vector<T> floatNoise(const std::vector<uint32_t>& bits, bool specials)
{
  const T choice[] = {std::numeric_limits<T>::quiet_NaN(), T(-0.0), T(0.0)};
  std::vector<T> v(kVoxels);
  for (size_t i = 0; i < kVoxels; i++) {
    v[i] = T(double(bits[i]) / 4294967296.0 * 2000.0 - 1000.0);
    if (specials && bits[i] % 16 == 0) v[i] = choice[(bits[i] >> 4) % 3];
  }
  return v;
}

bool readFile(const std::string& path, std::vector<unsigned char>& out, size_t bytes)
{
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.resize(bytes);
  const bool ok = std::fread(out.data(), 1, bytes, f) == bytes;
  std::fclose(f);
  return ok;
}

// One row: a band of element type T made from the noise, and a filter.
struct RowSpec {
  const char* label; // printed
  const char* name;  // the files' and the peer's key
  const char* dtype; // numpy's name of the element type
  const char* peerFn; // scipy.ndimage's filter
  void (gvxVolume::*filter)(int);
  bool isMedian;      // has the goal, and a plain sort to compare with
  bool specials;      // NaNs and signed zeros mixed in: scipy's order is undefined there
};

const RowSpec kRows[] = {
    {"median26 float", "float", "float32", "median_filter", &gvxVolume::median26Filter, true, false},
    {"median26 float NaN,+-0", "floatspecial", "float32", "median_filter", &gvxVolume::median26Filter, true, true},
    {"median26 double", "double", "float64", "median_filter", &gvxVolume::median26Filter, true, false},
    {"median26 int16", "int16", "int16", "median_filter", &gvxVolume::median26Filter, true, false},
    {"median26 uint16", "uint16", "uint16", "median_filter", &gvxVolume::median26Filter, true, false},
    {"median26 int32", "int32", "int32", "median_filter", &gvxVolume::median26Filter, true, false},
    {"median26 uint32", "uint32", "uint32", "median_filter", &gvxVolume::median26Filter, true, false},
    {"median26 uint8", "uint8", "uint8", "median_filter", &gvxVolume::median26Filter, true, false},
    {"min26 uint8", "min8", "uint8", "minimum_filter", &gvxVolume::min26Filter, false, false},
    {"max26 uint8", "max8", "uint8", "maximum_filter", &gvxVolume::max26Filter, false, false},
};

// Calls f with the row's band of noise, as a vector of its element type.
template<class F>
void withBand(const RowSpec& r, const std::vector<uint32_t>& bits, F f)
{
  const std::string t = r.dtype;
  if (t == "float32")
    f(floatNoise<float>(bits, r.specials), gvxFloatType);
  else if (t == "float64")
    f(floatNoise<double>(bits, r.specials), gvxDoubleType);
  else if (t == "int16")
    f(integerNoise<gvxInt16>(bits), gvxInt16Type);
  else if (t == "uint16")
    f(integerNoise<gvxUInt16>(bits), gvxUInt16Type);
  else if (t == "int32")
    f(integerNoise<gvxInt32>(bits), gvxInt32Type);
  else if (t == "uint32")
    f(integerNoise<gvxUInt32>(bits), gvxUInt32Type);
  else
    f(integerNoise<gvxUChar>(bits), gvxUCharType);
}

bool writeFile(const std::string& path, const void* data, size_t bytes)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
  return std::fclose(f) == 0 && ok;
}

// Runs scipy on dir/<name>.in for every row: it writes dir/<name>.out and
// prints "<name> <best seconds>" lines.
std::map<std::string, double> runScipy(const std::string& dir)
{
  std::string list;
  for (const RowSpec& r : kRows)
    list += std::string("('") + r.name + "', '" + r.dtype + "', '" + r.peerFn + "'),\n";
  return gvxPythonPeer("ndimage = need('scipy.ndimage')\n"
                       "d = '" + dir + "'\n"
                       "n = " + std::to_string(kN) + "\n"
                       "for name, dtype, fn in (" + list + "):\n"
                       "    a = np.fromfile(os.path.join(d, name + '.in'), dtype=dtype).reshape(n, n, n)\n"
                       "    f = getattr(ndimage, fn)\n"
                       "    t = best(lambda: f(a, size=3, mode='mirror'), " + std::to_string(kPeerRepeats) + ")\n"
                       "    f(a, size=3, mode='mirror').tofile(os.path.join(d, name + '.out'))\n"
                       "    print(name, t)\n");
}

} // namespace

int main()
{
  const std::vector<uint32_t> bits = noiseBits();
  const size_t nRows = sizeof kRows / sizeof kRows[0];

  // scipy first, on the bands written to files; each band is made again for
  // our run, so that only one is held at a time.
  char tmpl[] = "/tmp/gvx-rank-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  std::map<std::string, double> peer;
  if (dir) {
    bool written = true;
    for (const RowSpec& r : kRows)
      withBand(r, bits, [&](const auto& v, gvxDataType) {
        written = written && writeFile(std::string(dir) + "/" + r.name + ".in", v.data(), v.size() * sizeof(v[0]));
      });
    if (written) peer = runScipy(dir);
  }
  const bool havePeer = peer.size() == nRows;

  std::printf("rank filters on %d^3 bands, best of %d runs (scipy: best of %d), one thread\n", kN, kRepeats,
              kPeerRepeats);
  if (!havePeer)
    std::printf("note: /usr/bin/python3 with numpy and scipy did not run; the baseline is memcpy of the band\n");
  for (const RowSpec& r : kRows)
    withBand(r, bits, [&](const auto& in, gvxDataType code) {
      typedef std::decay_t<decltype(in[0])> T;
      const size_t bytes = in.size() * sizeof(T);
      std::unique_ptr<gvxVolume> g(new gvxGrid<T, gvxRawRaster<T>>(kN, kN, kN, code, 1));
      T* d = static_cast<T*>(g->getStartPtr(0));
      const double ours = gvxBestSeconds([&] { (g.get()->*r.filter)(0); }, kRepeats,
                                         [&] { std::memcpy(d, in.data(), bytes); });
      const double mvox = kVoxels / ours / 1e6;
      std::printf("  %-24s %8.1f ms %7.1f M voxels/s", r.label, ours * 1e3, mvox);
      if (r.isMedian)
        std::printf("  goal >= %.0f %s", kGoalMVoxels, mvox >= kGoalMVoxels ? "met    " : "NOT met");
      else
        std::printf("  %18s", "");
      if (havePeer) {
        const double theirs = peer[r.name];
        std::printf("  scipy %8.1f ms  %6.3f x scipy's time", theirs * 1e3, ours / theirs);
      } else {
        std::vector<T> copy(in.size());
        const double base = gvxBestSeconds([&] { std::memcpy(copy.data(), in.data(), bytes); }, kRepeats);
        std::printf("  memcpy %7.2f ms  %7.1f x memcpy's time", base * 1e3, ours / base);
      }
      std::vector<unsigned char> out;
      if (havePeer && !r.specials) {
        const bool same = readFile(std::string(dir) + "/" + r.name + ".out", out, bytes) &&
                          std::memcmp(out.data(), d, bytes) == 0;
        std::printf("  same voxels as scipy: %s", same ? "yes" : "NO");
      } else if (r.isMedian) {
        const std::vector<T> want = sortedMedian(in);
        std::printf("  equals the plain sort: %s", std::memcmp(want.data(), d, bytes) == 0 ? "yes" : "NO");
      }
      std::printf("\n");
      std::fflush(stdout);
    });
  if (dir) {
    for (const RowSpec& r : kRows)
      for (const char* ext : {".in", ".out"}) std::remove((std::string(dir) + "/" + r.name + ext).c_str());
    rmdir(dir);
  }
  return 0;
}
