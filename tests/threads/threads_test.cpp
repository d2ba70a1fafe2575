// Several threads at once, each on its own volumes: loading, operating,
// converting and saving must neither crash nor race (this test is run under
// ThreadSanitizer by the test command) nor let one thread see another's
// error code or shift another's noise sequence.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gvx.h"
#include "gvxGrid.h"
#include "render/gvxRayCast.h"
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

// Ray casting shares its rows out to threads of its own. Two callers at once,
// each on its own volume, through the band method on bands whose lookup
// table does not exist yet (it is made on first use), and the kernel with a
// forced count of four threads: no race, and the images of one thread.
TEST(Threads, RayCastingSharesRowsOutToThreads)
{
  typedef gvxGrid<gvxInt16, gvxRawRaster<gvxInt16>> Grid;
  auto volume = [](int seed) {
    std::unique_ptr<Grid> v(new Grid(16, 14, 12, gvxInt16Type, 1));
    for (int z = 0; z < 12; z++)
      for (int y = 0; y < 14; y++)
        for (int x = 0; x < 16; x++) v->setVal(x, y, z, float((x * 7 + y * 13 + z * seed) % 300), 0);
    return v;
  };
  std::unique_ptr<Grid> vols[2] = {volume(5), volume(11)};
  const int type = GVX_RENDER_SHADE | GVX_RENDER_GOPACITY;
  std::vector<unsigned char> images[2];
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; i++)
    callers.emplace_back([&, i] {
      unsigned char* img = vols[i]->getBand(0)->renderTFarbitrary(vols[i].get(), 30.0f * i, 20, 64, 64,
                                                                  0, 0, type, nullptr);
      images[i].assign(img, img + 64 * 64 * 3);
      delete[] img;
    });
  for (std::thread& t : callers) t.join();

  for (int i = 0; i < 2; i++) {
    unsigned char* again = vols[i]->getBand(0)->renderTFarbitrary(vols[i].get(), 30.0f * i, 20, 64,
                                                                  64, 0, 0, type, nullptr);
    EXPECT_EQ(std::memcmp(again, images[i].data(), images[i].size()), 0) << i;
    delete[] again;

    gvxRayImage im = gvxRayView(30.0f * i, 20, 16, 14, 12);
    std::ostringstream log;
    gvxRaySteps(im, 64, 64, 0, 0, type, 16, 14, 12, log);
    const gvxStoreView<unsigned char> none{nullptr, {0, 0, 0}, {0, 0, 0}};
    std::vector<float> one(64 * 64 * 3), four(64 * 64 * 3);
    gvxCastRays(*vols[i]->getBand(0), *vols[i], im, none, one.data(), 1, log);
    gvxCastRays(*vols[i]->getBand(0), *vols[i], im, none, four.data(), 4, log);
    EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0) << i;
  }
}

}  // namespace
