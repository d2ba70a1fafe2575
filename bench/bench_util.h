// What every bench needs: the best time of repeated runs, and the times of a
// peer written in Python (numpy, scipy, scikit-image) run in the same process
// tree, so that both sides see the same machine at the same moment.
#ifndef GVX_BENCH_UTIL_H
#define GVX_BENCH_UTIL_H

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

// A clock: the seconds one run of op takes.
typedef double (*gvxBenchClock)(const std::function<void()>& op);

// Wall-clock seconds of one run of op.
inline double gvxWallSeconds(const std::function<void()>& op)
{
  const auto t0 = std::chrono::steady_clock::now();
  op();
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  return dt.count();
}

// CPU seconds of this thread (system time included) of one run of op: on a
// shared machine, waiting for a core is no part of either side's cost.
inline double gvxThreadCpuSeconds(const std::function<void()>& op)
{
  timespec start, end;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  op();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
}

// Best time in seconds of `repeats` runs of op; prepare runs before each, untimed.
inline double gvxBestSeconds(const std::function<void()>& op, int repeats = 7,
                             const std::function<void()>& prepare = [] {},
                             gvxBenchClock clock = gvxWallSeconds)
{
  double best = 1e30;
  for (int i = 0; i < repeats; i++) {
    prepare();
    best = std::min(best, clock(op));
  }
  return best;
}

// Best time of each of several runs over `rounds` rounds; the order rotates
// from round to round so that none always follows the same neighbour and all
// see the same conditions.
inline std::vector<double> gvxBestTimes(const std::vector<std::function<void()>>& runs, int rounds,
                                        gvxBenchClock clock = gvxWallSeconds)
{
  std::vector<double> best(runs.size(), 1e30);
  for (int round = 0; round < rounds; ++round)
    for (size_t k = 0; k < runs.size(); ++k) {
      const size_t i = (k + size_t(round)) % runs.size();
      best[i] = std::min(best[i], clock(runs[i]));
    }
  return best;
}

// Evicts this core's caches and the shared last level: writes 64 MiB, more
// than any last-level cache the benches meet, and reads one byte of each line
// back, so that whatever runs next starts from memory. Each call writes
// another value, so the writes cannot be skipped.
inline void gvxFlushCaches()
{
  static std::vector<unsigned char> junk(size_t(64) << 20);
  static unsigned char round = 0;
  std::fill(junk.begin(), junk.end(), ++round);
  volatile unsigned sum = 0;
  for (size_t i = 0; i < junk.size(); i += 64) sum = sum + junk[i];
}

// The benches' pseudo-random stream, a 32-bit linear congruential generator:
// the same voxels in every run and on every machine.
class gvxBenchRandom {
public:
  explicit gvxBenchRandom(uint32_t seed = 12345) : s_(seed) {}
  uint32_t next()
  {
    s_ = s_ * 1664525u + 1013904223u;
    return s_;
  }

private:
  uint32_t s_;
};

// A CT-like 256^3 volume of 16-bit voxels, x fastest: nested soft spheres
// with a little noise, which compresses as scans do.
inline void gvxFillCtLike(uint16_t* v)
{
  const int n = 256;
  gvxBenchRandom random;
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double r = std::sqrt(double((x - 128) * (x - 128) + (y - 120) * (y - 120) + (z - 136) * (z - 136)));
        const double level = r < 100 ? (r < 60 ? 1800.0 : 1100.0) : 40.0;
        v[(size_t(z) * n + size_t(y)) * n + size_t(x)] = uint16_t(level + (random.next() >> 28));
      }
}

// The payloads of a run of slice records (4-byte big-endian length, then the
// payload) that starts at `offset` of `bytes` and runs to its end.
inline std::vector<std::string> gvxRecordPayloads(const std::string& bytes, size_t offset)
{
  std::vector<std::string> payloads;
  while (offset + 4 <= bytes.size()) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    const size_t length = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
    payloads.push_back(bytes.substr(offset + 4, length));
    offset += 4 + length;
  }
  return payloads;
}

inline size_t gvxTotalBytes(const std::vector<std::string>& payloads)
{
  size_t n = 0;
  for (const std::string& p : payloads) n += p.size();
  return n;
}

// The zlib baselines of the record benches. Writing: plain zlib, one z_stream
// at the format's level (zlib's default) reset before each slice; `packed`
// must hold compressBound(sliceBytes) bytes per slice. Reading: zlib's
// uncompress of each record into its slice.
class gvxZlibSlices {
public:
  gvxZlibSlices() { deflateInit(&zs_, Z_DEFAULT_COMPRESSION); }
  ~gvxZlibSlices() { deflateEnd(&zs_); }
  gvxZlibSlices(const gvxZlibSlices&) = delete;
  gvxZlibSlices& operator=(const gvxZlibSlices&) = delete;

  void deflateAll(const void* data, size_t sliceBytes, std::vector<std::string>* packed)
  {
    const Bytef* in = static_cast<const Bytef*>(data);
    for (std::string& p : *packed) {
      deflateReset(&zs_);
      p.resize(compressBound(sliceBytes));
      zs_.next_in = const_cast<Bytef*>(in);
      zs_.avail_in = uInt(sliceBytes);
      zs_.next_out = reinterpret_cast<Bytef*>(&p[0]);
      zs_.avail_out = uInt(p.size());
      deflate(&zs_, Z_FINISH);
      p.resize(zs_.total_out);
      in += sliceBytes;
    }
  }

  static void inflateAll(const std::vector<std::string>& packed, void* out, size_t sliceBytes)
  {
    Bytef* dst = static_cast<Bytef*>(out);
    for (const std::string& p : packed) {
      uLongf n = sliceBytes;
      uncompress(dst, &n, reinterpret_cast<const Bytef*>(p.data()), p.size());
      dst += sliceBytes;
    }
  }

private:
  z_stream zs_ = {};
};

// Keeps stderr out of the figures while it lives: some operations write a
// line there at every call.
class gvxQuietStderr {
public:
  gvxQuietStderr()
  {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~gvxQuietStderr()
  {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  gvxQuietStderr(const gvxQuietStderr&) = delete;
  gvxQuietStderr& operator=(const gvxQuietStderr&) = delete;

private:
  int saved_;
};

// A temporary file holding `bytes` bytes of data, removed with the object;
// the way voxels reach a peer. path is empty when it could not be written.
class gvxTempFile {
public:
  gvxTempFile(const void* data, size_t bytes)
  {
    char name[] = "/tmp/gvx-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    path = name;
    const char* p = static_cast<const char*>(data);
    while (bytes) {
      const ssize_t w = write(fd, p, bytes);
      if (w <= 0) break;
      p += w, bytes -= size_t(w);
    }
    close(fd);
    if (bytes) {
      unlink(name);
      path.clear();
    }
  }
  ~gvxTempFile()
  {
    if (!path.empty()) unlink(path.c_str());
  }
  gvxTempFile(const gvxTempFile&) = delete;
  gvxTempFile& operator=(const gvxTempFile&) = delete;

  std::string path;
};

// Runs a peer's shell command line and reads what it prints: each line
// "name value" becomes an entry, other lines are shown as notes. Empty when
// the command does not run.
inline std::map<std::string, double> gvxReadPeer(const std::string& command)
{
  std::map<std::string, double> times;
  FILE* p = popen(command.c_str(), "r");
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

// Debian's Python 3 (the one with numpy, scipy and scikit-image), kept to one thread.
#define GVX_PEER_PYTHON "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 /usr/bin/python3"

// Runs `body` with Debian's Python 3, single-threaded, after a prelude that
// imports numpy as np, time and os and defines best(f, repeats=7) (the best
// time of f() in seconds) and need(module) (the module imported, or the peer
// ends with a note when it is missing). Each line "name seconds" that it
// prints becomes an entry; other lines are shown as notes. Empty when Python
// or numpy is missing (say why in a line, and the rows that need the peer are
// skipped).
inline std::map<std::string, double> gvxPythonPeer(const std::string& body)
{
  return gvxReadPeer(GVX_PEER_PYTHON " - 2>&1 <<'GVX_PEER_EOF'\n"
                     "import importlib, os, time\n"
                     "def need(module):\n"
                     "    try:\n"
                     "        return importlib.import_module(module)\n"
                     "    except Exception as e:\n"
                     "        print('peer missing:', e)\n"
                     "        raise SystemExit(0)\n"
                     "np = need('numpy')\n"
                     "def best(f, repeats=7):\n"
                     "    t = 1e30\n"
                     "    for _ in range(repeats):\n"
                     "        t0 = time.perf_counter(); f(); t = min(t, time.perf_counter() - t0)\n"
                     "    return t\n" +
                     body + "\nGVX_PEER_EOF\n");
}

// Runs the Python script file `script` with `args` (already quoted for the
// shell) the same way; it prints "name value" lines as a body would.
inline std::map<std::string, double> gvxPythonPeerScript(const std::string& script, const std::string& args)
{
  return gvxReadPeer(GVX_PEER_PYTHON " '" + script + "' " + args + " 2>&1");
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
