// The separable Gaussian (deviation 2) and a 5x5x5 correlation on one
// 128 x 128 x 128 float band, each beside the scipy.ndimage call a user would
// pick instead, timed in the same run on one thread: gaussian_filter(sigma=2,
// truncate=4.0, mode='mirror'), which uses the same 17 taps per axis, and
// correlate(mode='mirror'). The figure that matters is the ratio: our time /
// scipy's time. Without /usr/bin/python3 and scipy the peer rows are skipped.
//
// The Gaussian writes its kernel-size line on stderr at every call.
#include "gvxGrid.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

const int kN = 128;
const int kRepeats = 5;

double bestSeconds(const std::function<void()>& op, const std::function<void()>& prepare)
{
  double best = 1e30;
  for (int i = 0; i < kRepeats; i++) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    op();
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    if (dt.count() < best) best = dt.count();
  }
  return best;
}

// scipy's best times by row name; empty when the peer cannot run.
std::map<std::string, double> scipyTimes()
{
  static const char script[] =
      "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 - 2>&1 <<'EOF'\n"
      "import time\n"
      "try:\n"
      "    import numpy as np\n"
      "    from scipy import ndimage\n"
      "except Exception as e:\n"
      "    print('missing', e)\n"
      "    raise SystemExit(0)\n"
      "rng = np.random.default_rng(1)\n"
      "a = (rng.random((128, 128, 128)) * 100).astype(np.float32)\n"
      "k = (rng.random((5, 5, 5)) - 0.5).astype(np.float32)\n"
      "def best(f):\n"
      "    t = 1e30\n"
      "    for _ in range(5):\n"
      "        t0 = time.perf_counter(); f(); t = min(t, time.perf_counter() - t0)\n"
      "    return t\n"
      "print('gauss', best(lambda: ndimage.gaussian_filter(a, sigma=2, truncate=4.0, mode='mirror')))\n"
      "print('correlate', best(lambda: ndimage.correlate(a, k, mode='mirror')))\n"
      "EOF\n";
  std::map<std::string, double> t;
  FILE* p = popen(script, "r");
  if (!p) return t;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char name[64];
    double s;
    if (std::sscanf(line, "%63s %lf", name, &s) == 2)
      t[name] = s;
    else
      std::printf("scipy: %s", line);
  }
  pclose(p);
  return t;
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
  unsigned s = 12345;
  for (int i = 0; i < 125; i++) {
    s = s * 1664525u + 1013904223u;
    kd[i] = float(s >> 8) / float(1 << 24) - 0.5f;
  }
  auto refill = [&] {
    float* d = static_cast<float*>(v->getStartPtr(0));
    unsigned r = 777;
    for (size_t i = 0; i < size_t(kN) * kN * kN; i++) {
      r = r * 1664525u + 1013904223u;
      d[i] = float(r >> 8) / float(1 << 24) * 100.0f;
    }
  };

  const double gauss = bestSeconds([&] { v->gaussFilter(2.0f, 0); }, refill);
  const double corr = bestSeconds([&] { v->generalFilter(k.get(), 0); }, refill);
  const std::map<std::string, double> peer = scipyTimes();

  std::printf("filters on a %d^3 float band, best of %d runs, one thread\n", kN, kRepeats);
  row("gaussFilter(2)", gauss, peer, "gauss");
  row("generalFilter 5x5x5", corr, peer, "correlate");
  return 0;
}
