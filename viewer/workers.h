// Work shared by a few threads of the viewer: the slice renderer and the value
// ranges of a newly loaded volume. Nothing here touches a window.
#ifndef GVX_VIEW_WORKERS_H
#define GVX_VIEW_WORKERS_H

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Threads for a job of `items` items: one below `threshold`, otherwise as many
// as the machine has cores, at most 8.
inline unsigned gvxWorkerCount(size_t items, size_t threshold)
{
  if (items < threshold)
    return 1;
  return std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
}

// Runs work() on the calling thread and on up to threads - 1 helpers, and
// returns when all are done. The callers' work takes its share from a counter
// that all share, so a helper that cannot be started, or one that the machine
// holds up, leaves its share to the others.
template<class Work>
void gvxRunShared(unsigned threads, const Work& work)
{
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&work] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : helpers)
    t.join();
}

#endif
