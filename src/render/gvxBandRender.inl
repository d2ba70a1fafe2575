// The band's renderers: axis projections, transfer-function compositing along
// the axes and ray casting in an arbitrary direction.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "gvxBand.h"
#include "gvxGrid.h"
#include "gvxMatrixF.h"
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

  int* iimg = gvxNewImage<int>(rows, cols, 1, msg);
  float* fimg = gvxNewImage<float>(rows, cols, 1, msg);
  const int axis = dir.rayAxis;
  // The unit normal's component along the ray; a voxel without a gradient
  // has no surface to shade.
  auto shade = [this, axis](int x, int y, int z) -> float {
    const gvxVector3D<float> g = getCDNormal(x, y, z);
    const float len = float(g.length());
    if (!(len > 0)) return 0.0f;
    const float c = axis == 0 ? g.x : axis == 1 ? g.y : g.z;
    return std::fabs(c) / len;
  };
  gvxProjectAxis(vol, gvxMaskView(m), dir, gvxProjectionMode(type, axis), shade, fimg, iimg);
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

namespace {

// Writes the percentage after row ix of rows when it is new, 1 or a multiple
// of 10, and below 100.
inline void gvxReportProgress(int ix, int rows, int& last)
{
  const int done = int(double(ix + 1) / double(rows) * 100.0);
  if (done != last && (done == 1 || done % 10 == 0) && done <= 99) std::cerr << done << "% ";
  last = done;
}

// The voxel index of grid coordinate t on an axis of n voxels: truncated, and
// kept inside the axis where rounding brought it up to n.
inline size_t gvxCellOf(float t, int n)
{
  if (!(t > 0)) return 0;
  if (t >= float(n - 1)) return size_t(n - 1);
  return std::min(size_t(t), size_t(n - 1));
}

} // namespace

template<class T, class RASTER>
unsigned char* gvxBand<T, RASTER>::renderTFarbitrary(gvxVolume* volume, float phi, float psi,
                                                     int cols, int rows, float rwidth, float rdist,
                                                     int type, gvxMaskBand* mask)
{
  gvxCheckMaskCovers(mask, nx, ny, nz, "renderTFarbitrary");
  const double kPi = 3.141592653589793;
  const float ph = float(phi * kPi / 180.0), ps = float(psi * kPi / 180.0);
  const float X = volume->getGWSizeX(), Y = volume->getGWSizeY(), Z = volume->getGWSizeZ();
  const gvxMatrixF mm = RotationZMatrixF(ph) * RotationXMatrixF(ps);
  const gvxVector3D<float> g(-mm.x[0][1], -mm.x[1][1], -mm.x[2][1]);
  const gvxVector3D<float> u(mm.x[0][2], mm.x[1][2], mm.x[2][2]);
  const gvxVector3D<float> v(mm.x[0][0], mm.x[1][0], mm.x[2][0]);
  const gvxVector3D<float> S = g * -0.5f;
  gvxVector3D<float> lightdir = g * -1.0f;
  setLightDirection(lightdir);
  const char* const msg = "renderTFarbitrary:Image allocation error";
  if (rows < 1 || cols < 1) return gvxNewImage<unsigned char>(0, 0, 0, msg);

  float* fimg = gvxNewImage<float>(size_t(rows), size_t(cols), 3, msg);
  const float rw2norm = 1.0f / std::sqrt(X * X + Y * Y + Z * Z);
  if (!(rwidth > 0)) {
    rwidth = 0.8f / float(std::max(rows, cols)) / rw2norm;
    std::cerr << "ray width (-pw): default " << double(rwidth) << " used" << std::endl;
  }
  if (!(rdist > 0) || !std::isfinite(rdist)) {
    rdist = 0.001953125f / rw2norm;
    std::cerr << "ray sampling distance (-ds): default " << double(rdist) << " used" << std::endl;
  }
  std::cerr << "progress: ";

  // A step that the running distance can no longer grow by still ends the
  // ray: after as many samples as the ray would take in exact arithmetic.
  float step = rdist * rw2norm;
  if (!(step > 0) || !std::isfinite(step)) step = 0.001953125f;
  const double maxSamples = std::ceil(1.0 / double(step)) + 1.0;

  // One implementation of gvxVolume: its coordinate conversion without a
  // virtual call per sample.
  typedef gvxGrid<T, RASTER> Grid;
  const Grid* grid = dynamic_cast<const Grid*>(volume);
  auto toGrid = [grid, volume](const gvxVector3D<float>& p) {
    return grid ? grid->Grid::toGrid(p) : volume->toGrid(p);
  };
  const gvxStoreView<unsigned char> mv = gvxMaskView(mask);
  const bool noVoxels = nx <= 0 || ny <= 0 || nz <= 0;
  const int projMode = (type & GVX_RENDER_SUM)       ? GVX_RENDER_SUM
                       : (type & GVX_RENDER_MAX)     ? GVX_RENDER_MAX
                       : (type & GVX_RENDER_MIN)     ? GVX_RENDER_MIN
                       : (type & GVX_RENDER_SURFACE) ? GVX_RENDER_SURFACE
                       : (type & GVX_RENDER_DEPTH)   ? GVX_RENDER_DEPTH
                                                     : 0;
  const float extremeStart = (type & GVX_RENDER_MAX)   ? -1e35f
                             : (type & GVX_RENDER_MIN) ? 1e35f
                                                       : 0.0f;
  const bool needNormal = type & (GVX_RENDER_CONTOUR | GVX_RENDER_GOPACITY | GVX_RENDER_SHADE);
  const float hx = 0.5f * X * rw2norm, hy = 0.5f * Y * rw2norm, hz = 0.5f * Z * rw2norm;

  int lastDone = 0;
  for (int ix = 0; ix < rows; ix++) {
    for (int iy = 0; iy < cols; iy++) {
      gvxVector3D<float> col;
      float op = 0, distFirst = -1, extreme = extremeStart;
      const float a = float(ix - rows / 2), b = float(iy - cols / 2);
      const gvxVector3D<float> P = S + u * (a * rwidth * rw2norm) + v * (b * rwidth * rw2norm);
      float d3c = 0;
      for (double k = 0; d3c < 1 && k < maxSamples; k += 1, d3c += step) {
        const gvxVector3D<float> Q = P + g * d3c;
        const float q = float(Q.length());
        if (q > 0.5f) continue;
        const gvxVector3D<float> pw((Q.x + hx) / rw2norm, (Q.y + hy) / rw2norm,
                                    (Q.z + hz) / rw2norm);
        if (!(pw.x >= 0 && pw.x < X && pw.y >= 0 && pw.y < Y && pw.z >= 0 && pw.z < Z)) {
          if (distFirst >= 0) break;
          continue;
        }
        const gvxVector3D<float> t = toGrid(pw);
        if (mv.data &&
            (noVoxels || !mv.data[gvxCellOf(t.x, nx) + mv.stride[1] * gvxCellOf(t.y, ny) +
                                  mv.stride[2] * gvxCellOf(t.z, nz)]))
          continue; // masked out: neither accepted nor the end of the ray
        if (distFirst < 0) distFirst = q;
        const float dist = distFirst - q;

        if (projMode == GVX_RENDER_SURFACE) {
          const gvxVector3D<float> n = intGrad(t);
          const float len = float(n.length());
          const float s = len > 0 ? std::fabs((n / len).dot(g)) : 0.0f;
          col = gvxVector3D<float>(s, s, s);
          break;
        }
        if (projMode == GVX_RENDER_DEPTH) {
          col = gvxVector3D<float>(q, q, q);
          break;
        }
        const float value = intDens(t);
        if (projMode) {
          const gvxTFLookup* const table = getLTable();
          const float A = table->getValue(3, value);
          const gvxVector3D<float> c(table->getValue(0, value) * A, table->getValue(1, value) * A,
                                     table->getValue(2, value) * A);
          if (projMode == GVX_RENDER_SUM) {
            col = col + c;
          } else if (projMode == GVX_RENDER_MAX ? value > extreme : value < extreme) {
            extreme = value;
            col = c;
          }
          continue;
        }
        gvxVector3D<float> normal;
        if (needNormal) normal = intGrad(t);
        gvxVector3D<float> color;
        float opacity;
        getOpColor(value, normal, type, lightdir, dist, &color, &opacity);
        opacity = rdist * opacity;
        op = op + (1 - op) * opacity;
        col = col + color * (opacity * (1 - op));
        if (op >= 0.95f) break;
      }
      float* px = fimg + 3 * (size_t(ix) * size_t(cols) + size_t(iy));
      px[0] = col.x;
      px[1] = col.y;
      px[2] = col.z;
    }
    gvxReportProgress(ix, rows, lastDone);
  }
  std::cerr << "... done" << std::endl;

  unsigned char* img = gvxFloatsToBytes(fimg, size_t(rows) * size_t(cols) * 3,
                                        "renderTFarbitrary: Image allocation error");
  delete[] fimg;
  return img;
}
