// Ray casting in an arbitrary direction as a kernel over a band, apart from
// the band method's set-up: the rays of one image, cast by one or more
// threads, with the progress lines written in row order by the calling
// thread.
#ifndef GVX_RAY_CAST_H
#define GVX_RAY_CAST_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <ostream>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "gvxBand.h"
#include "gvxGrid.h"
#include "sample/gvxInterp.h"
#include "gvxMatrixF.h"
#include "gvxRenderAxis.h"
#include "gvxRenderFlags.h"
#include "gvxShade.h"
#include "gvxTransFunc.h"
#include "gvxVector.h"

// Samples per voxel of the volume's diagonal that a ray may take: a step
// below 1/1024 of a voxel ends the rays early instead of letting the sample
// count grow without bound.
const double kGvxRaySamplesPerVoxel = 1024.0;

// What every ray of one image shares, in the normalised frame: the ray
// direction g, the row and column directions u and v, the image centre S,
// the view vector handed to the colour model, the world box X, Y, Z, the
// scale rw2norm, the ray width and step in world units (after their
// defaults), the normalised step and the samples a ray may take at most.
struct gvxRayImage {
  gvxVector3D<float> g, u, v, S, lightdir;
  float X, Y, Z, rw2norm, rwidth, rdist, step;
  double maxSamples;
  int cols, rows, type;
};

// The sample cap of a ray with normalised step `step` through nx x ny x nz
// voxels: as many samples as the ray holds in exact arithmetic (a step too
// small to grow the running distance must still end the ray), and at most
// kGvxRaySamplesPerVoxel per voxel of the diagonal.
inline double gvxRaySampleCap(float step, int nx, int ny, int nz)
{
  const double n[3] = {double(std::max(nx, 0)), double(std::max(ny, 0)), double(std::max(nz, 0))};
  const double diagonal = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return std::min(std::ceil(1.0 / double(step)) + 1.0,
                  std::ceil(kGvxRaySamplesPerVoxel * diagonal));
}

// The view of an image from the angles phi and psi (degrees) of a volume
// whose world box is X x Y x Z: the directions, the image centre and the
// scale; the image and step fields are left for gvxRaySteps.
inline gvxRayImage gvxRayView(float phi, float psi, float X, float Y, float Z)
{
  const double kPi = 3.141592653589793;
  const float ph = float(phi * kPi / 180.0), ps = float(psi * kPi / 180.0);
  const gvxMatrixF mm = RotationZMatrixF(ph) * RotationXMatrixF(ps);
  gvxRayImage im{};
  im.X = X;
  im.Y = Y;
  im.Z = Z;
  im.g = gvxVector3D<float>(-mm.x[0][1], -mm.x[1][1], -mm.x[2][1]);
  im.u = gvxVector3D<float>(mm.x[0][2], mm.x[1][2], mm.x[2][2]);
  im.v = gvxVector3D<float>(mm.x[0][0], mm.x[1][0], mm.x[2][0]);
  im.S = im.g * -0.5f;
  im.lightdir = im.g * -1.0f;
  im.rw2norm = 1.0f / std::sqrt(X * X + Y * Y + Z * Z);
  return im;
}

// The image size, the mode and the steps of a view for a band of nx x ny x nz
// voxels: a ray width or step that is not positive takes its default, which
// is written to `log` as a line of its own.
inline void gvxRaySteps(gvxRayImage& im, int cols, int rows, float rwidth, float rdist, int type,
                        int nx, int ny, int nz, std::ostream& log)
{
  if (!(rwidth > 0)) {
    rwidth = 0.8f / float(std::max(rows, cols)) / im.rw2norm;
    log << "ray width (-pw): default " << double(rwidth) << " used" << std::endl;
  }
  if (!(rdist > 0) || !std::isfinite(rdist)) {
    rdist = 0.001953125f / im.rw2norm;
    log << "ray sampling distance (-ds): default " << double(rdist) << " used" << std::endl;
  }
  im.rwidth = rwidth;
  im.rdist = rdist;
  im.step = rdist * im.rw2norm;
  if (!(im.step > 0) || !std::isfinite(im.step)) im.step = 0.001953125f;
  im.maxSamples = gvxRaySampleCap(im.step, nx, ny, nz);
  im.cols = cols;
  im.rows = rows;
  im.type = type;
}

// Writes the percentage after row ix of rows when it is new, 1 or a multiple
// of 10, and below 100.
inline void gvxReportRayProgress(std::ostream& out, int ix, int rows, int& last)
{
  const int done = int(double(ix + 1) / double(rows) * 100.0);
  if (done != last && (done == 1 || done % 10 == 0) && done <= 99) out << done << "% ";
  last = done;
}

// The voxel index of grid coordinate t on an axis of n voxels: truncated, and
// kept inside the axis where rounding brought it up to n.
inline size_t gvxRayCellOf(float t, int n)
{
  if (!(t > 0)) return 0;
  if (t >= float(n - 1)) return size_t(n - 1);
  return std::min(size_t(t), size_t(n - 1));
}

// The density at grid point t and, when `grad` is given, the gradient, from
// one set of taps: what intDens and intGrad give, bit for bit.
template<class T, class RASTER>
float gvxSampleDensityGradient(const gvxBand<T, RASTER>& band, const gvxVector3D<float>& t,
                               gvxVector3D<float>* grad)
{
  if (!band.isInside(t, 0)) {
    if (grad) *grad = gvxVector3D<float>(0.0f, 0.0f, 0.0f);
    return 0.0f;
  }
  if (!grad) return band.intDens(t);
  return gvxDensityGradient(band.rowStartPtr(0, 0), band.getNX(), band.getNY(), band.getNZ(),
                            band.densityKernel(), band.crossKernel(), band.derivativeKernel(), t,
                            grad);
}

// Casts the rays of rows r0..r1-1 into fimg (3 floats a pixel, row by row);
// returns the samples visited.
template<class T, class RASTER>
size_t gvxCastRayRows(const gvxBand<T, RASTER>& band, const gvxVolume& volume,
                      const gvxRayImage& im, const gvxStoreView<unsigned char>& mask, int r0,
                      int r1, float* fimg)
{
  typedef gvxGrid<T, RASTER> Grid;
  const Grid* grid = dynamic_cast<const Grid*>(&volume);
  // The band's own grid converts without a virtual call per sample.
  auto toGrid = [grid, &volume](const gvxVector3D<float>& p) {
    return grid ? grid->Grid::toGrid(p) : volume.toGrid(p);
  };
  const int nx = band.getNX(), ny = band.getNY(), nz = band.getNZ();
  const bool noVoxels = nx <= 0 || ny <= 0 || nz <= 0;
  const int type = im.type;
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
  const float rw2norm = im.rw2norm, step = im.step, rdist = im.rdist;
  const float X = im.X, Y = im.Y, Z = im.Z;
  const float hx = 0.5f * X * rw2norm, hy = 0.5f * Y * rw2norm, hz = 0.5f * Z * rw2norm;
  const gvxVector3D<float> g = im.g;
  const gvxTFLookup* const table = band.getLTable();
  const gvxSampleShader shader(table, band.getAmbient(), band.getDiffuse(), band.getSpecular(),
                               band.getHighlight(), band.getDepthCue1(), band.getDepthCue2(),
                               band.getGOpacity(), band.getCSharpness(),
                               band.getLightDirection(), im.lightdir);
  size_t visited = 0;

  for (int ix = r0; ix < r1; ix++)
    for (int iy = 0; iy < im.cols; iy++) {
      gvxVector3D<float> col;
      float op = 0, distFirst = -1, extreme = extremeStart;
      const float a = float(ix - im.rows / 2), b = float(iy - im.cols / 2);
      const gvxVector3D<float> P =
          im.S + im.u * (a * im.rwidth * rw2norm) + im.v * (b * im.rwidth * rw2norm);
      float d3c = 0;
      for (double k = 0; d3c < 1 && k < im.maxSamples; k += 1, d3c += step) {
        visited++;
        const gvxVector3D<float> Q = P + g * d3c;
        // Well outside the sphere by the single-precision square: the test
        // below cannot pass there, and its double root is spared.
        if (Q.x * Q.x + Q.y * Q.y + Q.z * Q.z > 0.2501f) continue;
        const float q = float(Q.length());
        if (q > 0.5f) continue;
        const gvxVector3D<float> pw((Q.x + hx) / rw2norm, (Q.y + hy) / rw2norm,
                                    (Q.z + hz) / rw2norm);
        if (!(pw.x >= 0 && pw.x < X && pw.y >= 0 && pw.y < Y && pw.z >= 0 && pw.z < Z)) {
          if (distFirst >= 0) break;
          continue;
        }
        const gvxVector3D<float> t = toGrid(pw);
        if (mask.data &&
            (noVoxels || !mask.data[gvxRayCellOf(t.x, nx) + mask.stride[1] * gvxRayCellOf(t.y, ny) +
                                    mask.stride[2] * gvxRayCellOf(t.z, nz)]))
          continue; // masked out: neither accepted nor the end of the ray
        if (distFirst < 0) distFirst = q;
        const float dist = distFirst - q;

        if (projMode == GVX_RENDER_SURFACE) {
          const gvxVector3D<float> n = band.intGrad(t);
          const float len = float(n.length());
          const float s = len > 0 ? std::fabs((n / len).dot(g)) : 0.0f;
          col = gvxVector3D<float>(s, s, s);
          break;
        }
        if (projMode == GVX_RENDER_DEPTH) {
          col = gvxVector3D<float>(q, q, q);
          break;
        }
        gvxVector3D<float> normal;
        const float value = gvxSampleDensityGradient(band, t, needNormal && !projMode ? &normal : nullptr);
        if (projMode) {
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
        gvxVector3D<float> color;
        float opacity;
        shader.shade(value, normal, type, dist, &color, &opacity);
        opacity = rdist * opacity;
        op = op + (1 - op) * opacity;
        col = col + color * (opacity * (1 - op));
        if (op >= 0.95f) break;
      }
      float* px = fimg + 3 * (size_t(ix) * size_t(im.cols) + size_t(iy));
      px[0] = col.x;
      px[1] = col.y;
      px[2] = col.z;
    }
  return visited;
}

// Casts every ray of the image into fimg with `threads` threads (at least
// one; the caller's thread is one of them), which take blocks of rows in
// turn; the caller's thread writes the progress of each row to `progress`
// in row order, as one thread would. The band's lookup table must exist
// before the call (getLTable creates it lazily). Returns the samples visited.
template<class T, class RASTER>
size_t gvxCastRays(const gvxBand<T, RASTER>& band, const gvxVolume& volume, const gvxRayImage& im,
                   const gvxStoreView<unsigned char>& mask, float* fimg, unsigned threads,
                   std::ostream& progress)
{
  if (im.rows < 1 || im.cols < 1) return 0;
  // Blocks of about 1024 rays: enough of them to even out rays of unequal
  // length between the threads.
  const int blockRows = std::max(1, 1024 / im.cols);
  const int blocks = (im.rows - 1) / blockRows + 1;
  threads = std::max(1u, std::min(threads, unsigned(blocks)));
  std::unique_ptr<std::atomic<bool>[]> done;
  if (threads > 1) {
    done.reset(new (std::nothrow) std::atomic<bool>[size_t(blocks)]);
    if (!done) threads = 1;
  }
  std::atomic<int> next(0);
  std::atomic<size_t> visited(0);
  auto work = [&](bool reports) {
    int reported = 0, last = 0;
    size_t mine = 0;
    for (int blk; (blk = next.fetch_add(1)) < blocks;) {
      const int r0 = blk * blockRows, r1 = std::min(im.rows, r0 + blockRows);
      mine += gvxCastRayRows(band, volume, im, mask, r0, r1, fimg);
      if (done) done[blk].store(true, std::memory_order_release);
      if (!reports) continue;
      // The rows of the blocks finished so far without a gap before them.
      for (int b = reported / blockRows;
           b < blocks && (done ? done[b].load(std::memory_order_acquire) : b <= blk); b++)
        for (const int end = std::min(im.rows, (b + 1) * blockRows); reported < end; reported++)
          gvxReportRayProgress(progress, reported, im.rows, last);
    }
    visited.fetch_add(mine);
    return std::pair<int, int>(reported, last);
  };
  if (done)
    for (int b = 0; b < blocks; b++) done[b].store(false, std::memory_order_relaxed);

  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; t++) {
    try {
      helpers.emplace_back(work, false);
    } catch (const std::exception&) {
      break; // no more threads to be had: those running take the blocks left
    }
  }
  std::pair<int, int> state = work(true);
  for (std::thread& t : helpers) t.join();
  for (int& r = state.first; r < im.rows; r++) gvxReportRayProgress(progress, r, im.rows, state.second);
  return visited.load();
}

#endif
