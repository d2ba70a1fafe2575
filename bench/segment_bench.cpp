// Segmentation beside the peer a user would pick, timed in the same run:
// labelling and the chessboard and city-block distance transforms of a 256^3
// 8-bit volume of random blobs (about 30 % object) against scipy.ndimage, and
// the watershed of a 128^3 smoothed float volume with 50 seeds against
// scikit-image. Each figure is the best of a few runs; the ratio is ours over
// the peer's. The peer runs in /usr/bin/python3 on the same voxels, written to
// a temporary file; when it cannot be run the row says so.
#include "bench_util.h"
#include "gvxGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kRepeats = 3;

double bestSeconds(const std::function<void()>& op, const std::function<void()>& prepare)
{
  return gvxBestSeconds(op, kRepeats, prepare);
}

// Uniform in [0, 1) from the top 24 bits of the benches' stream.
struct Lcg {
  gvxBenchRandom random;
  double uniform() { return (random.next() >> 8) / double(1u << 24); }
};

// Random balls of radius 3 to 9 until about 30 % of the voxels are object.
std::vector<unsigned char> blobs(int n)
{
  std::vector<unsigned char> v(size_t(n) * n * n, 0);
  Lcg r;
  size_t on = 0;
  while (on < v.size() * 3 / 10) {
    const int cx = int(r.uniform() * n), cy = int(r.uniform() * n), cz = int(r.uniform() * n);
    const int rad = 3 + int(r.uniform() * 7);
    for (int z = std::max(cz - rad, 0); z <= std::min(cz + rad, n - 1); z++)
      for (int y = std::max(cy - rad, 0); y <= std::min(cy + rad, n - 1); y++)
        for (int x = std::max(cx - rad, 0); x <= std::min(cx + rad, n - 1); x++) {
          const int dx = x - cx, dy = y - cy, dz = z - cz;
          if (dx * dx + dy * dy + dz * dz > rad * rad) continue;
          unsigned char& c = v[size_t(x) + size_t(n) * (y + size_t(n) * z)];
          if (!c) on++;
          c = 1;
        }
  }
  return v;
}

// Noise smoothed by three passes of a 7-voxel box along each axis.
std::vector<float> smoothNoise(int n)
{
  std::vector<float> v(size_t(n) * n * n), t(v.size());
  Lcg r;
  for (float& f : v) f = float(r.uniform());
  const size_t stride[3] = {1, size_t(n), size_t(n) * n};
  for (int pass = 0; pass < 3; pass++)
    for (int a = 0; a < 3; a++) {
      for (size_t i = 0; i < v.size(); i++) {
        const int c = int(i / stride[a] % n);
        float s = 0;
        int k = 0;
        for (int d = -3; d <= 3; d++)
          if (c + d >= 0 && c + d < n) s += v[i + d * ptrdiff_t(stride[a])], k++;
        t[i] = s / k;
      }
      v.swap(t);
    }
  return v;
}

// Runs the peer on `op` with the rest of its arguments and prints the row.
void row(const char* what, double ours, double ourCheck, const std::string& op, const std::string& args,
         const char* peerName)
{
  const std::map<std::string, double> peer = gvxPythonPeerScript(GVX_SEGMENT_PEER, op + args);
  const auto time = peer.find(op), figure = peer.find(op + ".check");
  if (time == peer.end() || figure == peer.end()) {
    std::printf("  %-26s ours %8.1f ms   %s not available, row skipped\n", what, ours * 1e3, peerName);
    return;
  }
  std::printf("  %-26s ours %8.1f ms   %s %8.1f ms   ratio %.2f   (check %.0f / %.0f)\n", what, ours * 1e3,
              peerName, time->second * 1e3, ours / time->second, ourCheck, figure->second);
}

} // namespace

int main()
{
  const int n = 256;
  std::printf("segmentation, best of %d runs, single thread\n", kRepeats);
  const std::vector<unsigned char> vol = blobs(n);
  const gvxTempFile raw(vol.data(), vol.size());
  typedef gvxGrid<gvxUChar, gvxRawRaster<gvxUChar>> ByteGrid;
  std::unique_ptr<ByteGrid> g(new ByteGrid(n, n, n, gvxUCharType, 1));
  gvxUChar* d = static_cast<gvxUChar*>(g->getStartPtr(0));
  auto load = [&] { std::memcpy(d, vol.data(), vol.size()); };
  const std::string file = " '" + raw.path + "' " + std::to_string(n);

  // 8-bit labels overflow on this volume, so the labels are 32-bit.
  typedef gvxGrid<gvxUInt32, gvxRawRaster<gvxUInt32>> WordGrid;
  std::unique_ptr<WordGrid> w(new WordGrid(n, n, n, gvxUInt32Type, 1));
  gvxUInt32* wd = static_cast<gvxUInt32*>(w->getStartPtr(0));
  int labels = 0;
  double tLabel;
  {
    const gvxQuietStderr quiet; // the count line of each run is not part of the report
    tLabel = bestSeconds([&] { labels = w->label(0); }, [&] { std::copy(vol.begin(), vol.end(), wd); });
  }
  row("label (uint32 labels)", tLabel, labels, "label", file, "scipy.ndimage.label");

  double maxDist = 0;
  for (DistType t : {GVX_CDU, GVX_CBU}) {
    const double tDist = bestSeconds([&] { g->distTransform(t, 0); }, load);
    maxDist = 0;
    for (size_t i = 0; i < vol.size(); i++) maxDist = std::max(maxDist, double(d[i]));
    row(t == GVX_CDU ? "distance chessboard" : "distance city block", tDist, maxDist,
        t == GVX_CDU ? "chessboard" : "taxicab", file, "scipy cdt");
  }

  // Flood fill has no peer here: the component of the first blob voxel (the
  // check counts the voxels left), kept or erased, and the whole band as one
  // component kept.
  const size_t first = size_t(std::find(vol.begin(), vol.end(), 1) - vol.begin());
  gvxVectorI seed(int(first % n), int(first / n % n), int(first / n / n));
  for (bool keep : {true, false}) {
    const double tFill = bestSeconds([&] { g->ffill(seed, keep, 0); }, load);
    std::printf("  %-26s ours %8.1f ms   (check %zu)\n", keep ? "fill keep, blobs" : "fill erase, blobs", tFill * 1e3,
                size_t(std::count_if(d, d + vol.size(), [](gvxUChar c) { return c != 0; })));
  }
  {
    gvxVectorI corner(0, 0, 0);
    const double tFull = bestSeconds([&] { g->ffill(corner, true, 0); }, [&] { std::memset(d, 3, vol.size()); });
    std::printf("  %-26s ours %8.1f ms   (check %zu)\n", "fill keep, full band", tFull * 1e3,
                size_t(std::count(d, d + vol.size(), gvxUChar(3))));
  }

  const int m = 128;
  const std::vector<float> dens = smoothNoise(m);
  typedef gvxGrid<gvxFloat, gvxRawRaster<gvxFloat>> FloatGrid;
  std::unique_ptr<FloatGrid> f(new FloatGrid(m, m, m, gvxFloatType, 1));
  std::copy(dens.begin(), dens.end(), static_cast<gvxFloat*>(f->getStartPtr(0)));
  // The seeds sit on 50 of the regional minima, spread over the volume, as a
  // user would place markers; basins of the other minima stay unlabelled.
  std::vector<unsigned> seeds(dens.size(), 0);
  {
    std::unique_ptr<gvxVolume> marks(f->localMinima(0));
    const gvxUChar* mk = static_cast<const gvxUChar*>(marks->getStartPtr(0));
    std::vector<size_t> minima;
    for (size_t i = 0; i < seeds.size(); i++)
      if (mk[i]) minima.push_back(i);
    const size_t k = std::min<size_t>(50, minima.size());
    for (size_t s = 0; s < k; s++) seeds[minima[s * minima.size() / k]] = unsigned(s + 1);
    std::printf("  (%zu regional minima in the float volume)\n", minima.size());
  }
  const gvxTempFile rawF(dens.data(), dens.size() * sizeof(float));
  const gvxTempFile rawS(seeds.data(), seeds.size() * sizeof(unsigned));
  std::unique_ptr<WordGrid> lab(new WordGrid(m, m, m, gvxUInt32Type, 1));
  unsigned* ld = static_cast<unsigned*>(lab->getStartPtr(0));
  const double tWs = bestSeconds([&] { f->watershed(lab.get(), false, 0); },
                                 [&] { std::copy(seeds.begin(), seeds.end(), ld); });
  size_t labelled = 0;
  for (size_t i = 0; i < seeds.size(); i++) labelled += ld[i] != 0;
  row("watershed 128^3, 50 seeds", tWs, double(labelled),
      "watershed", " '" + rawF.path + "' " + std::to_string(m) + " '" + rawS.path + "'", "skimage watershed");
  return 0;
}
