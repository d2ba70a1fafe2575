// The separable Gaussian (deviation 2) and a 5x5x5 correlation on one
// 128 x 128 x 128 float band, each beside the scipy.ndimage call a user would
// pick instead, timed in the same run on one thread: gaussian_filter(sigma=2,
// truncate=4.0, mode='mirror'), which uses the same 17 taps per axis, and
// correlate(mode='mirror'). The figure that matters is the ratio: our time /
// scipy's time. Without /usr/bin/python3 and scipy the peer rows are skipped.
//
// The Gaussian writes its kernel-size line on stderr at every call.
#include "bench_util.h"
#include "gvxGrid.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

const int kN = 128;
const int kRepeats = 5;

// scipy's best times by row name; empty when the peer cannot run.
std::map<std::string, double> scipyTimes()
{
  return gvxPythonPeer(
      "ndimage = need('scipy.ndimage')\n"
      "rng = np.random.default_rng(1)\n"
      "a = (rng.random((128, 128, 128)) * 100).astype(np.float32)\n"
      "k = (rng.random((5, 5, 5)) - 0.5).astype(np.float32)\n"
      "print('gauss', best(lambda: ndimage.gaussian_filter(a, sigma=2, truncate=4.0, mode='mirror'), 5))\n"
      "print('correlate', best(lambda: ndimage.correlate(a, k, mode='mirror'), 5))\n");
}

void row(const char* name, double ours, const std::map<std::string, double>& peer, const char* key)
{
  auto it = peer.find(key);
  if (it == peer.end()) {
    std::printf("%-34s %8.1f ms   scipy: not available, row skipped\n", name, ours * 1e3);
    return;
  }
  std::printf("%-34s %8.1f ms   scipy %8.1f ms   ratio %.2f\n", name, ours * 1e3, it->second * 1e3,
              ours / it->second);
}

} // namespace

int main()
{
  typedef gvxGrid<float, gvxRawRaster<float>> Grid;
  std::unique_ptr<gvxVolume> v(new Grid(kN, kN, kN, gvxFloatType, 1));
  std::unique_ptr<gvxVolume> k(new Grid(5, 5, 5, gvxFloatType, 1));
  float* kd = static_cast<float*>(k->getStartPtr(0));
  gvxBenchRandom random;
  for (int i = 0; i < 125; i++) kd[i] = float(random.next() >> 8) / float(1 << 24) - 0.5f;
  auto refill = [&] {
    float* d = static_cast<float*>(v->getStartPtr(0));
    gvxBenchRandom r(777);
    for (size_t i = 0; i < size_t(kN) * kN * kN; i++) d[i] = float(r.next() >> 8) / float(1 << 24) * 100.0f;
  };

  const double gauss = gvxBestSeconds([&] { v->gaussFilter(2.0f, 0); }, kRepeats, refill);
  const double corr = gvxBestSeconds([&] { v->generalFilter(k.get(), 0); }, kRepeats, refill);
  const std::map<std::string, double> peer = scipyTimes();

  std::printf("filters on a %d^3 float band, best of %d runs, one thread\n", kN, kRepeats);
  row("gaussFilter(2)", gauss, peer, "gauss");
  row("generalFilter 5x5x5", corr, peer, "correlate");
  return 0;
}
