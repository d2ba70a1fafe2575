// Running a piece of a test in a child process, so that what it costs (peak
// memory, processor time) and what it does to the process (resource limits,
// an end) are measured and contained apart from the test runner.
#ifndef GVX_TESTS_ROBUST_CHILD_H
#define GVX_TESTS_ROBUST_CHILD_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace robust {

// AddressSanitizer reserves shadow memory up front, so that an address space
// limit cannot be set under it, and writes the shadow of released blocks.
#if defined(__SANITIZE_ADDRESS__)
const bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kAddressSanitizer = true;
#else
const bool kAddressSanitizer = false;
#endif
#else
const bool kAddressSanitizer = false;
#endif

struct ChildResult {
  bool exited = false;   // ended through _exit, not by a signal
  int status = -1;       // the exit status the child body returned
  double cpuSeconds = 0; // processor time (user and system) of the body
  long rssGrowthKiB = 0; // peak resident size above the size at the start
};

// Processor time the process has used, user and system. Unlike the time on
// the wall it does not grow when other processes take the processors.
inline double cpuSecondsUsed()
{
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1.
inline long statusKiB(const char* field)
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

// Sets the peak resident size back to the present one. A forked child
// starts with its parent's peak, which would count as its own growth.
inline bool resetPeakResident()
{
  FILE* const f = std::fopen("/proc/self/clear_refs", "w");
  const bool written = f && std::fputs("5", f) >= 0;
  return (f ? std::fclose(f) == 0 : false) && written;
}

inline long residentKiB()
{
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `body` in a forked child; its result is the child's exit status.
inline ChildResult runInChild(const std::function<int()>& body)
{
  int fds[2];
  ChildResult r;
  if (pipe(fds) != 0) return r;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (!resetPeakResident()) _exit(124);
    const long start = residentKiB();
    const double cpu0 = cpuSecondsUsed();
    const int status = body();
    ChildResult out;
    out.cpuSeconds = cpuSecondsUsed() - cpu0;
    out.rssGrowthKiB = statusKiB("VmHWM:") - start;
    out.exited = true;
    out.status = status;
    if (write(fds[1], &out, sizeof out) != ssize_t(sizeof out)) _exit(125);
    _exit(0);
  }
  close(fds[1]);
  const bool got = read(fds[0], &r, sizeof r) == ssize_t(sizeof r);
  close(fds[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  if (!got) {
    r = ChildResult();
    r.exited = WIFEXITED(ws);
    r.status = r.exited ? -WEXITSTATUS(ws) - 1000 : -1;
  }
  return r;
}

// Runs `body` in a forked child that ends with _exit(body()); returns its
// exit status, or 128 + the signal that ended it.
inline int exitStatusOf(const std::function<int()>& body)
{
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Pages of address space the process holds.
inline long virtualBytes()
{
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

// Lets the process take at most `bytes` of address space beyond what it
// holds now. Not under AddressSanitizer, which cannot run under such a
// limit: there the caller bounds the resident size instead.
inline void limitAddressSpaceAbove(size_t bytes)
{
  if (kAddressSanitizer) return;
  const rlim_t limit = rlim_t(virtualBytes()) + rlim_t(bytes);
  const rlimit as = {limit, limit};
  setrlimit(RLIMIT_AS, &as);
}

}  // namespace robust

#endif
