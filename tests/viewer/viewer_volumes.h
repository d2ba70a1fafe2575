// Fixture volumes for the viewer's tests, made with the volume library itself.
#ifndef GVX_TEST_VIEWER_VOLUMES_H
#define GVX_TEST_VIEWER_VOLUMES_H

#include <functional>
#include <string>

#include "gvxUtil.h"

// The value of voxel (x, y, z) in band b.
using VoxelFn = std::function<float(int x, int y, int z, int b)>;

// A new cubic volume whose voxels hold f.
gvxVolume* makeVolume(int nx, int ny, int nz, gvxDataType type, int nbands, const VoxelFn& f);

// Writes such a volume to path with the grid's own save.
void writeVolume(const std::string& path, int nx, int ny, int nz, gvxDataType type, int nbands, const VoxelFn& f);

// An unsigned 8-bit pattern whose values differ along every axis, 0 at the
// origin and 255 at the far corner, so that the display window is 0..255 and
// each voxel shows as its own grey level.
struct GreyPattern {
  int nx, ny, nz;
  float operator()(int x, int y, int z, int = 0) const
  {
    if (x == nx - 1 && y == ny - 1 && z == nz - 1)
      return 255;
    return static_cast<float>((x * 37 + y * 11 + z * 53) % 255);
  }
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

bool fileExists(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

#endif
