// Makes a volume, saves it, loads it back and prints what it holds.
#include <cstdio>
#include <memory>

#include "gvxUtil.h"

int main(int argc, char** argv)
{
  const char* path = argc > 1 ? argv[1] : "example.gvx";
  std::unique_ptr<gvxVolume> v(gvxCreateRawVolume(64, 48, 32, gvxUInt16Type, 1));
  v->setVal(10, 20, 5, 1234.0f, 0);
  v->save(path);  // a path that cannot be written ends the process
  std::unique_ptr<gvxVolume> w(gvxLoadRawVolume(path));
  if (!w)
    return std::fprintf(stderr, "%s: %s\n", path, gvxErrorMsg[gvxErrorCode]), 1;
  std::printf("%d x %d x %d, %d band, voxel (10, 20, 5) = %g, largest %g\n", w->getNX(0), w->getNY(0),
              w->getNZ(0), w->getNBands(), w->getVal(10, 20, 5, 0), w->getAbsMax(0));
}
