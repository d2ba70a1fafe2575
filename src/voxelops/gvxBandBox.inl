// Bounding box of a band's content and cropping a band to a box.

#include "gvxVoxelOps.h"

// Content is every voxel that differs from voxel (0, 0, 0) by T's inequality
// (a NaN differs from everything, itself included). Without content the box
// keeps its start, inverted on every axis longer than one voxel; a band
// without voxels has no content and reads nothing.
template<class T, class RASTER>
void gvxBand<T, RASTER>::getBBox(int* zmin, int* zmax, int* ymin, int* ymax, int* xmin,
                                 int* xmax) const
{
  int z0 = nz - 1, z1 = 0, y0 = ny - 1, y1 = 0, x0 = nx - 1, x1 = 0;
  if (voxelCount() > 0) {
    const T ref = raster->data[0];
    for (int z = 0; z < nz; z++)
      for (int y = 0; y < ny; y++) {
        const T* const row = rowStartPtr(y, z);
        int first = 0;
        while (first < nx && row[first] == ref) first++;
        if (first == nx) continue;
        int last = nx - 1;
        while (row[last] == ref) last--;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
        z0 = std::min(z0, z);
        z1 = std::max(z1, z);
      }
  }
  *zmin = z0;
  *zmax = z1;
  *ymin = y0;
  *ymax = y1;
  *xmin = x0;
  *xmax = x1;
}

// The bounds are resolved by gvxCropAxis; a box that holds no voxel after that
// leaves the band as it was. The kept rows are copied straight into the new
// raster, and the extrema are computed afresh on the next request.
template<class T, class RASTER>
void gvxBand<T, RASTER>::crop(int zmin, int zmax, int ymin, int ymax, int xmin, int xmax)
{
  int x0, x1, y0, y1, z0, z1;
  if (!gvxCropAxis(nx, xmin, xmax, x0, x1) || !gvxCropAxis(ny, ymin, ymax, y0, y1) ||
      !gvxCropAxis(nz, zmin, zmax, z0, z1))
    return;
  const int cx = x1 - x0 + 1, cy = y1 - y0 + 1, cz = z1 - z0 + 1;
  RASTER* r = gvxCheckAlloc(new (std::nothrow) RASTER(cx, cy, cz), "gvxRawRaster::create");
  for (int z = 0; z < cz; z++)
    for (int y = 0; y < cy; y++)
      std::memcpy(r->rowStartPtr(y, z), rowStartPtr(y0 + y, z0 + z) + x0, size_t(cx) * sizeof(T));
  delete raster;
  raster = r;
  nx = cx;
  ny = cy;
  nz = cz;
  minmaxset = false;
}
