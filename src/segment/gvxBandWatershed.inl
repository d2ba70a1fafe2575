// Regional minima of a band, the steepest-descent step and the watershed that
// carries seed labels down the descent paths.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "gvxAssert.h"
#include "gvxBand.h"
#include "gvxSegmentKernels.h"
#include "gvxTypes.h"

// Sets (x, y, z) to the lowest voxel of its block when that voxel is strictly
// lower than the voxel itself, the first of equal ones in reading order, and
// returns true; otherwise leaves the position and returns false (always so on
// NaN, which nothing is lower than).
template<class T>
inline bool gvxStepDown(const T* d, const gvxDims& s, int& x, int& y, int& z, size_t& at)
{
  T low = d[s.index(x, y, z)];
  bool moved = false;
  int bx = x, by = y, bz = z;
  size_t bi = 0;
  gvxForBlock(s, x, y, z, [&](size_t i, int xx, int yy, int zz) {
    if (low > d[i]) {
      low = d[i];
      bx = xx, by = yy, bz = zz, bi = i;
      moved = true;
    }
    return false;
  });
  if (moved) x = bx, y = by, z = bz, at = bi;
  return moved;
}

// Marks with 1 the voxels of regional minima of d: plateaus of one value,
// 26-connected, none of whose voxels has a strictly lower neighbour. A voxel
// without a lower neighbour is marked first; then every marked group that
// touches an unmarked voxel of its own value lies on a plateau with a lower
// rim and is erased as a whole.
template<class T>
void gvxMarkMinima(const T* d, unsigned char* m, const gvxDims& s)
{
  for (int z = 0; z < s.nz; z++)
    for (int y = 0; y < s.ny; y++)
      for (int x = 0; x < s.nx; x++) {
        const size_t i = s.index(x, y, z);
        const T v = d[i];
        const bool lower = gvxForBlock(s, x, y, z, [&](size_t j, int, int, int) { return v > d[j]; });
        m[i] = lower ? 0 : 1;
      }
  for (int z = 0; z < s.nz; z++)
    for (int y = 0; y < s.ny; y++)
      for (int x = 0; x < s.nx; x++) {
        const size_t i = s.index(x, y, z);
        if (m[i] == 0) continue;
        const T v = d[i];
        if (gvxForBlock(s, x, y, z, [&](size_t j, int, int, int) { return m[j] == 0 && d[j] == v; }))
          gvxEraseComponent<unsigned char>(m, s, x, y, z, "gvxBand<T, RASTER>::localMinima");
      }
}

// Gives every unlabelled voxel of lab the label of the first labelled voxel
// on its steepest-descent path through d. The outcome of each voxel is kept
// (a label, or "reaches no label"), so a descent stops at the first voxel
// whose outcome is known and no path is walked twice.
template<class T>
void gvxWatershedDescend(const T* d, uint32_t* lab, const gvxDims& s)
{
  const size_t n = s.count();
  std::unique_ptr<unsigned char[]> unseeded(
      gvxCheckAlloc(new (std::nothrow) unsigned char[n](), "gvxBand<T, RASTER>::watershed"));
  std::vector<size_t> path;
  for (int z = 0; z < s.nz; z++)
    for (int y = 0; y < s.ny; y++)
      for (int x = 0; x < s.nx; x++) {
        const size_t start = s.index(x, y, z);
        if (lab[start] != 0 || unseeded[start]) continue;
        path.clear();
        path.push_back(start);
        int cx = x, cy = y, cz = z;
        size_t at = start;
        uint32_t found = 0;
        while (gvxStepDown(d, s, cx, cy, cz, at)) {
          if (lab[at] != 0) {
            found = lab[at];
            break;
          }
          if (unseeded[at]) break;
          path.push_back(at);
        }
        for (size_t p : path) {
          if (found)
            lab[p] = found;
          else
            unseeded[p] = 1;
        }
      }
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::localMinima(gvxBand<unsigned char, gvxRawRaster<unsigned char>>* mb) const
{
  const gvxDims s = {nx, ny, nz};
  if (s.count() == 0) return;
  gvxMarkMinima<T>(raster->data, mb->rowStartPtr(0, 0), s);
}

template<class T, class RASTER>
bool gvxBand<T, RASTER>::getNextLower(gvxVector3D<int>* vox) const
{
  const gvxDims s = {nx, ny, nz};
  GVX_ASSERT(s.inside(vox->x, vox->y, vox->z));
  size_t at = 0;
  return gvxStepDown<T>(raster->data, s, vox->x, vox->y, vox->z, at);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::watershed(gvxBand<unsigned int, gvxRawRaster<unsigned int>>* objGrid) const
{
  const gvxDims s = {nx, ny, nz};
  if (s.count() == 0) return;
  gvxWatershedDescend<T>(raster->data, objGrid->rowStartPtr(0, 0), s);
}
