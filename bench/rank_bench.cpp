// Rank filters over the 3x3x3 block on a 256^3 band of unsigned 8-bit noise,
// against scipy.ndimage's median, minimum and maximum filters (size 3, mirrored
// borders) timed in the same run on the same voxels, single-threaded.
//
// Each row prints the best of several runs, the throughput and the ratio of
// our time to scipy's. The results are also compared voxel for voxel: the
// median with a plain sort of each neighbourhood, and every filter with
// scipy's output. Without /usr/bin/python3 with numpy and scipy the peer
// columns are skipped with a note.
#include "bench_util.h"
#include "gvxGrid.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kN = 256;
const int kRepeats = 5;
const int kPeerRepeats = 2; // scipy's median takes seconds a run
const size_t kVoxels = size_t(kN) * kN * kN;

typedef gvxGrid<gvxUChar, gvxRawRaster<gvxUChar>> Grid;

std::vector<gvxUChar> noise()
{
  std::vector<gvxUChar> v(kVoxels);
  unsigned s = 2463534242u;
  for (gvxUChar& c : v) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    c = gvxUChar(s >> 24);
  }
  return v;
}

int mirror(int c)
{
  return c < 0 ? -c : c >= kN ? 2 * kN - c - 2 : c;
}

// The median of every 3x3x3 block by sorting its 27 values.
std::vector<gvxUChar> sortedMedian(const std::vector<gvxUChar>& in)
{
  std::vector<gvxUChar> out(kVoxels);
  for (int z = 0; z < kN; z++)
    for (int y = 0; y < kN; y++)
      for (int x = 0; x < kN; x++) {
        gvxUChar v[27];
        int k = 0;
        for (int dz = -1; dz <= 1; dz++)
          for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
              v[k++] = in[size_t(mirror(x + dx)) + kN * (size_t(mirror(y + dy)) + kN * size_t(mirror(z + dz)))];
        std::sort(v, v + 27);
        out[size_t(x) + kN * (size_t(y) + kN * size_t(z))] = v[13];
      }
  return out;
}

bool readFile(const std::string& path, std::vector<gvxUChar>& out)
{
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.resize(kVoxels);
  const bool ok = std::fread(out.data(), 1, kVoxels, f) == kVoxels;
  std::fclose(f);
  return ok;
}

// Runs the peer on dir/in.raw: it writes dir/<name>.raw for each filter and
// prints "<name> <best seconds>" lines. Returns false when it could not run.
bool runScipy(const std::string& dir, double seconds[3])
{
  const std::map<std::string, double> peer = gvxPythonPeer(
      "ndimage = need('scipy.ndimage')\n"
      "d = '" + dir + "'\n"
      "n = " + std::to_string(kN) + "\n"
      "a = np.fromfile(os.path.join(d, 'in.raw'), dtype=np.uint8).reshape(n, n, n)\n"
      "for name, fn in (('median', ndimage.median_filter), ('min', ndimage.minimum_filter),\n"
      "                 ('max', ndimage.maximum_filter)):\n"
      "    t = best(lambda: fn(a, size=3, mode='mirror'), " + std::to_string(kPeerRepeats) + ")\n"
      "    fn(a, size=3, mode='mirror').tofile(os.path.join(d, name + '.raw'))\n"
      "    print(name, t)\n");
  const char* names[3] = {"median", "min", "max"};
  for (int i = 0; i < 3; i++) {
    const auto it = peer.find(names[i]);
    if (it == peer.end()) return false;
    seconds[i] = it->second;
  }
  return true;
}

}  // namespace

int main()
{
  const std::vector<gvxUChar> in = noise();
  Grid g(kN, kN, kN, gvxUCharType, 1);
  gvxUChar* d = static_cast<gvxUChar*>(g.getStartPtr(0));
  auto reset = [&] { std::memcpy(d, in.data(), kVoxels); };

  struct Row {
    const char* name;
    const char* peer;
    void (gvxVolume::*filter)(int);
    double seconds;
    std::vector<gvxUChar> result;
  } rows[] = {
      {"median26Filter", "median", &gvxVolume::median26Filter, 0, {}},
      {"min26Filter", "min", &gvxVolume::min26Filter, 0, {}},
      {"max26Filter", "max", &gvxVolume::max26Filter, 0, {}},
  };
  for (Row& r : rows) {
    r.seconds = gvxBestSeconds([&] { (g.*r.filter)(0); }, kRepeats, reset);
    r.result.assign(d, d + kVoxels);
  }

  std::printf("rank filters on a %d^3 unsigned 8-bit band, best of %d runs, one thread\n", kN,
              kRepeats);
  std::printf("median26Filter equals the plain sort of each block: %s\n",
              rows[0].result == sortedMedian(in) ? "yes" : "NO");

  char tmpl[] = "/tmp/gvx-rank-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  double peer[3] = {0, 0, 0};
  bool havePeer = false;
  if (dir) {
    const std::string raw = std::string(dir) + "/in.raw";
    FILE* f = std::fopen(raw.c_str(), "wb");
    if (f) {
      havePeer = std::fwrite(in.data(), 1, kVoxels, f) == kVoxels;
      havePeer = std::fclose(f) == 0 && havePeer;
    }
    havePeer = havePeer && runScipy(dir, peer);
  }
  if (!havePeer) std::printf("note: /usr/bin/python3 with numpy and scipy did not run; no peer rows\n");
  for (int i = 0; i < 3; i++) {
    const Row& r = rows[i];
    std::printf("  %-15s %8.1f ms %7.1f M voxels/s", r.name, r.seconds * 1e3, kVoxels / r.seconds / 1e6);
    if (havePeer) {
      std::vector<gvxUChar> theirs;
      const bool same = readFile(std::string(dir) + "/" + r.peer + ".raw", theirs) && theirs == r.result;
      std::printf("  scipy %9.1f ms  %6.3f x scipy's time  same voxels: %s", peer[i] * 1e3,
                  r.seconds / peer[i], same ? "yes" : "NO");
    }
    std::printf("\n");
  }
  if (dir) {
    for (const char* f : {"in.raw", "median.raw", "min.raw", "max.raw"})
      std::remove((std::string(dir) + "/" + f).c_str());
    rmdir(dir);
  }
  return 0;
}
