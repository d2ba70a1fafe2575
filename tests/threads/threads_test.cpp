// Several threads at once, each on its own volumes: loading, operating,
// converting and saving must neither crash nor race (this test is run under
// ThreadSanitizer by the test command) nor let one thread see another's
// error code or shift another's noise sequence.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gvx.h"
#include "gvxUtil.h"
#include "gvxVolume.h"

namespace {

typedef std::unique_ptr<gvxVolume> VolPtr;
const int kThreads = 4;
const int kRounds = 3;

std::string tempName(int thread, const char* what)
{
  return "/tmp/gvx-threads-" + std::to_string(getpid()) + "-" + std::to_string(thread) + what;
}

// What one thread found; checked in the main thread.
struct Outcome {
  bool roundTrip = true;
  int missingCode = -1;   // gvxErrorCode after loading a file that is not there
  int badMagicCode = -1;  // after loading a file that is not a volume
  std::vector<float> noise;
  int tfnum = -1;
};

void work(int id, const gvxHeader& shared, std::atomic<int>& ready, Outcome& out)
{
  ready.fetch_add(1);
  while (ready.load() < kThreads) {}
  const std::string volumePath = tempName(id, ".gvx"), badPath = tempName(id, "-bad.gvx");
  if (FILE* fp = std::fopen(badPath.c_str(), "wb")) {
    std::fputs("P5\n1 1\n#!vgx 6.0\n", fp);
    std::fclose(fp);
  }
  for (int round = 0; round < kRounds; round++) {
    // The headers of every thread's volumes share one transfer-function array.
    gvxHeader h = gvxDupHeader(&shared);
    VolPtr v(gvxCreateRawVolume(h));
    gvxDelHeader(&h);
    for (int z = 0; z < 3; z++)
      for (int y = 0; y < 5; y++)
        for (int x = 0; x < 6; x++) v->setVal(x, y, z, float(id * 100 + x + y + z), z % 2);
    v->invert(0);
    out.tfnum = v->getHeader().tfnum;

    ASSERT_EQ(gvxSaveVolume(v.get(), volumePath.c_str()), 0);
    VolPtr back(gvxLoadRawVolume(volumePath.c_str()));
    ASSERT_TRUE(back);
    for (int x = 0; x < 6; x++)
      out.roundTrip = out.roundTrip && back->getVal(x, 2, 1, 1) == v->getVal(x, 2, 1, 1) &&
                      back->getVal(x, 4, 2, 0) == v->getVal(x, 4, 2, 0);
    VolPtr converted(gvxConvertType(back.get(), gvxFloatType));
    VolPtr copy(converted->Dup());
    out.roundTrip = out.roundTrip && copy->getAbsMax(1) == back->getAbsMax(1);

    // Each thread's failures leave its own code, whatever the others do.
    if (id % 2 == 0) {
      VolPtr none(gvxLoadRawVolume("/nonexistent-dir/none.gvx"));
      std::this_thread::yield();
      out.missingCode = none ? -2 : gvxErrorCode;
    } else {
      VolPtr none(gvxLoadRawVolume(badPath.c_str()));
      std::this_thread::yield();
      out.badMagicCode = none ? -2 : gvxErrorCode;
    }
  }
  // Noise from a fresh thread's generator: the same in every thread.
  VolPtr n(gvxCreateRawVolume(8, 1, 1, gvxFloatType, 1));
  n->addGNoise(10.0f, 0);
  for (int x = 0; x < 8; x++) out.noise.push_back(n->getVal(x, 0, 0, 0));
  std::remove(volumePath.c_str());
  std::remove(badPath.c_str());
}

TEST(Threads, FourThreadsLoadOperateAndSaveTheirOwnVolumes)
{
  gvxHeader shared = gvxDefaultHeader(6, 5, 3, gvxInt16Type, 2);
  const char* tf[5] = {"ramp", "0 0 100 1", "0 0 100 1", "0 0 100 1", "0 0 100 1"};
  gvxAddHdrTF(&shared, tf);
  gvxAddHdrTF(&shared, tf);

  std::atomic<int> ready{0};
  std::vector<Outcome> outcomes(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++)
    threads.emplace_back(work, i, std::cref(shared), std::ref(ready), std::ref(outcomes[i]));
  for (std::thread& t : threads) t.join();
  gvxDelHeader(&shared);

  for (int i = 0; i < kThreads; i++) {
    const Outcome& o = outcomes[i];
    EXPECT_TRUE(o.roundTrip) << i;
    EXPECT_EQ(o.tfnum, 2) << i;
    if (i % 2 == 0)
      EXPECT_EQ(o.missingCode, GVX_FILE_OPEN) << i;
    else
      EXPECT_EQ(o.badMagicCode, GVX_NOT_GVX_FORMAT) << i;
    EXPECT_EQ(o.noise, outcomes[0].noise) << i << ": every thread's generator starts alike";
  }
  EXPECT_NE(outcomes[0].noise, std::vector<float>(8, 0.0f));
}

}  // namespace
