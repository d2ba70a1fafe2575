// The band's renderers: axis projections, transfer-function compositing along
// the axes and ray casting in an arbitrary direction.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "gvxBand.h"
#include "gvxGrid.h"
#include "gvxRayCast.h"
#include "gvxRenderAxis.h"
#include "gvxRenderImage.h"

typedef gvxBand<unsigned char, gvxRawRaster<unsigned char>> gvxMaskBand;

// A mask is read at the coordinates of the rendered voxels, so it has to
// cover the band on every axis.
inline void gvxCheckMaskCovers(gvxMaskBand* m, int nx, int ny, int nz, const char* op)
{
  if (m && (m->getNX() < nx || m->getNY() < ny || m->getNZ() < nz)) {
    std::fprintf(stderr, "gvxGrid<T, RASTER>::%s - mask smaller than the volume\n", op);
    std::exit(1);
  }
}

inline gvxStoreView<unsigned char> gvxMaskView(gvxMaskBand* m)
{
  if (!m) return gvxStoreView<unsigned char>{nullptr, {0, 0, 0}, {0, 0, 0}};
  const size_t mx = size_t(std::max(m->getNX(), 0)), my = size_t(std::max(m->getNY(), 0));
  return gvxStoreView<unsigned char>{
      m->rowStartPtr(0, 0), {mx, my, size_t(std::max(m->getNZ(), 0))}, {1, mx, mx * my}};
}

template<class T, class RASTER>
unsigned char* gvxBand<T, RASTER>::render(int projDir, int type, int* ccols, int* rrows,
                                          gvxMaskBand* m)
{
  if (!m && (type & (GVX_RENDER_SURFACE | GVX_RENDER_DEPTH))) {
    std::fputs("gvxBand<T, RASTER>::render - mask must be defined for surface rendering\n", stderr);
    std::exit(1);
  }
  const gvxAxisView& dir = gvxAxisViewOrExit(projDir, "render");
  gvxCheckMaskCovers(m, nx, ny, nz, "render");
  const char* const msg = "render:Image allocation error";

  const size_t sx = size_t(std::max(nx, 0)), sy = size_t(std::max(ny, 0)),
               sz = size_t(std::max(nz, 0));
  const gvxStoreView<T> vol{rowStartPtr(0, 0), {sx, sy, sz}, {1, sx, sx * sy}};
  const size_t cols = vol.n[dir.colAxis], rows = vol.n[dir.rowAxis];
  *ccols = int(cols);
  *rrows = int(rows);
  if (rows == 0 || cols == 0) return gvxNewImage<unsigned char>(0, 0, 0, msg);

  const int axis = dir.rayAxis, mode = gvxProjectionMode(type, axis);
  if (!m && (mode == GVX_RENDER_MIN || mode == GVX_RENDER_MAX) && vol.n[axis] > 0) {
    // Scaled straight from the element type: no working images to fill.
    T* e = gvxNewImage<T>(rows, cols, 1, msg);
    gvxAxisExtremes(vol, dir, mode == GVX_RENDER_MAX, e);
    unsigned char* img = gvxValuesToBytes(e, rows * cols, msg);
    delete[] e;
    return img;
  }

  int* iimg = gvxNewImage<int>(rows, cols, 1, msg);
  float* fimg = gvxNewImage<float>(rows, cols, 1, msg);
  // The unit normal's component along the ray; a voxel without a gradient
  // has no surface to shade.
  auto shade = [this, axis](int x, int y, int z) -> float {
    const gvxVector3D<float> g = getCDNormal(x, y, z);
    const float len = float(g.length());
    if (!(len > 0)) return 0.0f;
    const float c = axis == 0 ? g.x : axis == 1 ? g.y : g.z;
    return std::fabs(c) / len;
  };
  gvxProjectAxis(vol, gvxMaskView(m), dir, mode, shade, fimg, iimg);
  if (dir.negative)
    for (size_t r = 0; r < rows; r++) std::reverse(fimg + r * cols, fimg + (r + 1) * cols);

  unsigned char* img = gvxFloatsToBytes(fimg, rows * cols, msg);
  delete[] fimg;
  delete[] iimg;
  return img;
}

template<class T, class RASTER>
unsigned char* gvxBand<T, RASTER>::renderTF(int projDir, int mode, int* ccols, int* rrows,
                                            gvxMaskBand* m)
{
  const gvxAxisView& dir = gvxAxisViewOrExit(projDir, "renderTF");
  gvxCheckMaskCovers(m, nx, ny, nz, "renderTF");
  const size_t n[3] = {size_t(std::max(nx, 0)), size_t(std::max(ny, 0)), size_t(std::max(nz, 0))};
  const size_t cols = n[dir.colAxis], rows = n[dir.rowAxis], len = n[dir.rayAxis];
  gvxVector3D<float> view = dir.view;
  m_lightdir = view;
  if (rows == 0 || cols == 0) {
    *ccols = int(cols);
    *rrows = int(rows);
    return gvxNewImage<unsigned char>(0, 0, 0, "renderTF: Image allocation error");
  }
  float* fimg = gvxNewImage<float>(rows, cols, 3, "renderTF:Image allocation error");

  const T* data = rowStartPtr(0, 0);
  const size_t stride[3] = {1, n[0], n[0] * n[1]};
  const gvxStoreView<unsigned char> mv = gvxMaskView(m);
  const int a = dir.rayAxis;
  for (size_t r = 0; r < rows; r++)
    for (size_t c = 0; c < cols; c++) {
      size_t p[3];
      p[dir.rowAxis] = r;
      p[dir.colAxis] = dir.negative ? cols - 1 - c : c;
      float A = 0;
      gvxVector3D<float> col;
      for (size_t k = 0; k < len; k++) {
        p[a] = dir.negative ? len - 1 - k : k;
        if (mv.data && !mv.data[p[0] + mv.stride[1] * p[1] + mv.stride[2] * p[2]]) continue;
        const float value = float(data[p[0] + stride[1] * p[1] + stride[2] * p[2]]);
        gvxVector3D<float> cdn = getCDNormal(int(p[0]), int(p[1]), int(p[2]));
        gvxVector3D<float> color;
        float op;
        getOpColor(value, cdn, mode, view, dir.negative ? -float(k) : float(k), &color, &op);
        // The weight takes the opacity after this sample has been added.
        const float A1 = A + (1 - A) * op;
        col = col + color * (op * (1 - A1));
        A = A1;
        if (!(A < 1)) break;
      }
      float* px = fimg + 3 * (r * cols + c);
      px[0] = col.x;
      px[1] = col.y;
      px[2] = col.z;
    }

  unsigned char* img = gvxFloatsToBytes(fimg, rows * cols * 3, "renderTF: Image allocation error");
  *ccols = int(cols);
  *rrows = int(rows);
  delete[] fimg;
  return img;
}

template<class T, class RASTER>
unsigned char* gvxBand<T, RASTER>::renderTFarbitrary(gvxVolume* volume, float phi, float psi,
                                                     int cols, int rows, float rwidth, float rdist,
                                                     int type, gvxMaskBand* mask)
{
  gvxCheckMaskCovers(mask, nx, ny, nz, "renderTFarbitrary");
  const float X = volume->getGWSizeX(), Y = volume->getGWSizeY(), Z = volume->getGWSizeZ();
  gvxRayImage im = gvxRayView(phi, psi, X, Y, Z);
  setLightDirection(im.lightdir);
  const char* const msg = "renderTFarbitrary:Image allocation error";
  if (rows < 1 || cols < 1) return gvxNewImage<unsigned char>(0, 0, 0, msg);

  float* fimg = gvxNewImage<float>(size_t(rows), size_t(cols), 3, msg);
  gvxRaySteps(im, cols, rows, rwidth, rdist, type, nx, ny, nz, std::cerr);
  std::cerr << "progress: ";

  // Rows are shared out to threads only where there are enough rays to pay
  // for starting them. The table is made here, before any thread reads it.
  getLTable();
  const unsigned threads =
      size_t(rows) * size_t(cols) >= 4096 ? std::thread::hardware_concurrency() : 1;
  gvxCastRays(*this, *volume, im, gvxMaskView(mask), fimg, threads, std::cerr);
  std::cerr << "... done" << std::endl;

  unsigned char* img = gvxFloatsToBytes(fimg, size_t(rows) * size_t(cols) * 3,
                                        "renderTFarbitrary: Image allocation error");
  delete[] fimg;
  return img;
}
