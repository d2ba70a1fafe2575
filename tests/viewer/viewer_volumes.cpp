/*
 * Builds test volumes from a voxel function with the volume library itself, saves them through the
 * volume's own save, and gives the tests a scratch directory and whole-file read and write
 * helpers. makeVolume leaves the new volume to its caller; writeVolume deletes its volume once it
 * is saved.
 */
#include "viewer_volumes.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

gvxVolume* makeVolume(int nx, int ny, int nz, gvxDataType type, int nbands, const VoxelFn& f)
{
  gvxVolume* v = gvxCreateRawVolume(nx, ny, nz, type, nbands);
  for (int b = 0; b < nbands; ++b)
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
          v->setVal(x, y, z, f(x, y, z, b), b);
  return v;
}

void writeVolume(const std::string& path, int nx, int ny, int nz, gvxDataType type, int nbands, const VoxelFn& f)
{
  gvxVolume* v = makeVolume(nx, ny, nz, type, nbands, f);
  v->save(path.c_str());
  delete v;
}

TempDir::TempDir()
{
  const char* base = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the X's in place, so afterwards
  // pattern names the new directory.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/gvxview-test-XXXXXX";
  if (!mkdtemp(&pattern[0]))
    throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir()
{
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool fileExists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}
