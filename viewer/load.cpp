// Reading a volume on a worker thread while the window is built, and the value
// ranges of its bands.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <type_traits>

#include "gvxGrid.h"
#include "gvxUtil.h"
#include "gvxview.h"
#include "workers.h"

VolumeLoad::VolumeLoad(const std::string& path, bool fromStdin) : path(path), fromStdin(fromStdin), vol(nullptr)
{
  try {
    worker = std::thread(&VolumeLoad::run, this);
  } catch (const std::system_error&) {
    // No thread to be had: take() reads the volume itself.
  }
}

VolumeLoad::~VolumeLoad()
{
  delete take();
}

void VolumeLoad::run()
{
  vol = fromStdin ? gvxLoadRawVolume(stdin) : gvxLoadRawVolume(path.c_str());
}

gvxVolume* VolumeLoad::take()
{
  if (worker.joinable())
    worker.join();
  else if (!done)
    run();
  done = true;
  gvxVolume* v = vol;
  vol = nullptr;
  return v;
}

namespace {

// Voxels of a band from which its range is found by several threads.
const size_t kThreadedVoxels = size_t(1) << 22;
// Voxels that one thread takes at a time.
const size_t kRangeChunk = size_t(1) << 20;

// The smallest and largest voxel of band b when vol holds integer elements of
// type T; false otherwise. Integers have no NaN, so the range of the whole is
// the range of the parts' ranges whatever the order the parts are taken in.
template<class T>
bool integerRange(gvxVolume* vol, int b, size_t n, float* lo, float* hi)
{
  if constexpr (!std::is_integral<T>::value) {
    return false;
  } else {
    if (!dynamic_cast<gvxGrid<T, gvxRawRaster<T>>*>(vol))
      return false;
    const T* data = static_cast<const T*>(vol->getStartPtr(b));
    T mn = data[0], mx = data[0];
    std::mutex merge;
    std::atomic<size_t> next(0);
    gvxRunShared(gvxWorkerCount(n, kThreadedVoxels), [&] {
      T a = data[0], z = data[0];
      for (size_t start = next.fetch_add(kRangeChunk); start < n; start = next.fetch_add(kRangeChunk)) {
        const size_t end = std::min(n, start + kRangeChunk);
        for (size_t i = start; i < end; ++i) {
          a = data[i] < a ? data[i] : a;
          z = data[i] > z ? data[i] : z;
        }
      }
      const std::lock_guard<std::mutex> hold(merge);
      mn = std::min(mn, a);
      mx = std::max(mx, z);
    });
    *lo = float(mn);
    *hi = float(mx);
    return true;
  }
}

}  // namespace

void gvxBandRange(gvxVolume* vol, int b, float* lo, float* hi)
{
  const size_t n = size_t(vol->getNX(b)) * size_t(vol->getNY(b)) * size_t(vol->getNZ(b));
  bool done = false;
  if (vol->getNX(b) > 0 && vol->getNY(b) > 0 && vol->getNZ(b) > 0) {
#define GVX_RANGE_AS(T) done = done || integerRange<T>(vol, b, n, lo, hi);
    GVX_FOR_EACH_ELEMENT_TYPE(GVX_RANGE_AS)
#undef GVX_RANGE_AS
  }
  if (!done) {
    // Floating values keep the band's own rule for NaN.
    *hi = vol->getAbsMax(b);
    *lo = vol->getAbsMin(b);
  }
}
