// What every bench needs: the best time of repeated runs, and the times of a
// peer written in Python (numpy, scipy, scikit-image) run in the same process
// tree, so that both sides see the same machine at the same moment.
#ifndef GVX_BENCH_UTIL_H
#define GVX_BENCH_UTIL_H

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

// Best time in seconds of `repeats` runs of op; prepare runs before each, untimed.
inline double gvxBestSeconds(const std::function<void()>& op, int repeats = 7,
                             const std::function<void()>& prepare = [] {})
{
  double best = 1e30;
  for (int i = 0; i < repeats; i++) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    op();
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    if (dt.count() < best) best = dt.count();
  }
  return best;
}

// Runs `body` with Debian's Python 3, single-threaded, after a prelude that
// imports numpy as np, time and os and defines best(f, repeats=7) (the best
// time of f() in seconds). Each line "name seconds" that it prints becomes an
// entry; other lines are shown as notes. Empty when Python or numpy is
// missing (say why in a line, and the rows that need the peer are skipped).
inline std::map<std::string, double> gvxPythonPeer(const std::string& body)
{
  const std::string script =
      "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 - 2>&1 <<'GVX_PEER_EOF'\n"
      "import os, time\n"
      "try:\n"
      "    import numpy as np\n"
      "except Exception as e:\n"
      "    print('peer missing:', e)\n"
      "    raise SystemExit(0)\n"
      "def best(f, repeats=7):\n"
      "    t = 1e30\n"
      "    for _ in range(repeats):\n"
      "        t0 = time.perf_counter(); f(); t = min(t, time.perf_counter() - t0)\n"
      "    return t\n" +
      body + "\nGVX_PEER_EOF\n";
  std::map<std::string, double> times;
  FILE* p = popen(script.c_str(), "r");
  if (!p) return times;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char name[128];
    double s;
    if (std::sscanf(line, "%127s %lf", name, &s) == 2)
      times[name] = s;
    else
      std::printf("  peer: %s", line);
  }
  pclose(p);
  return times;
}

// "  <label>  ours ms  peer ms  ratio x  (goal)" or a skip note.
inline void gvxPrintPeerRow(const char* label, double ours, const std::map<std::string, double>& peer,
                            const char* key, const char* goal)
{
  const auto it = peer.find(key);
  if (it == peer.end()) {
    std::printf("  %-28s %8.2f ms   peer skipped\n", label, ours * 1e3);
    return;
  }
  std::printf("  %-28s %8.2f ms  peer %8.2f ms  %5.2f x  (goal %s)\n", label, ours * 1e3,
              it->second * 1e3, ours / it->second, goal);
}

#endif
