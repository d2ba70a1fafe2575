// The child runner measures what the memory tests bound: the peak resident
// size a body reaches, not what it still holds when it returns. A body that
// frees what it used before returning would otherwise pass any bound.
#include "robust/child.h"

#include <cstring>
#include <sys/mman.h>

namespace {

const size_t kMiB = size_t(1) << 20;

// Maps, touches and unmaps `bytes` of memory, so that the pages reach the
// resident size and leave it again before the body returns, under any
// allocator or sanitizer.
int touchAndRelease(size_t bytes)
{
  void* const p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return 2;
  std::memset(p, 1, bytes);
  return munmap(p, bytes) == 0 ? 0 : 3;
}

// The kernel counts resident pages per processor and adds them up in batches
// of 32 pages or more, so on a busy machine a reading may fall short of the
// pages touched by up to a batch a processor: the bound leaves 8 MiB for that.
// A measure of what is still resident at the end sees well under 1 MiB here.
TEST(ChildRunner, ReportsThePeakGrowthOfMemoryReleasedBeforeTheBodyReturns)
{
  const robust::ChildResult r = robust::runInChild([] { return touchAndRelease(32 * kMiB); });
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0);
  EXPECT_GE(r.rssGrowthKiB, long(24 * kMiB / 1024));
}

}  // namespace
