// Reading a volume on a worker thread while the window is built.
#include <cstdio>
#include <system_error>

#include "gvx.h"
#include "gvxUtil.h"
#include "gvxview.h"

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
  // The code is the reading thread's own: take it along for the window.
  error = vol ? GVX_NO_ERROR : gvxErrorCode;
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
