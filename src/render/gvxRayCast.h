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
#include <limits>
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

// The running sum of a ray's samples after d: d + step repeated in single
// precision, as the walk forms it, until the sum reaches `target` or the
// sample index k reaches kmax. Gives the same sum and index, bit for bit, as
// taking the additions one by one, in a few operations per power of two the
// sum passes: once an addition both starts and ends inside one interval
// [2^e, 2^(e+1)), every later addition there rounds to the same increment
// (a tie goes to the even neighbour, which fixes the parity from then on),
// so the sums of a run of them are d plus multiples of that increment, each
// of which is a float of that interval and formed exactly.
inline float gvxRaySumTo(float d, float step, double target, double& k, double kmax)
{
  while (d < target && k < kmax) {
    const float prev = d;
    d = d + step;
    k += 1;
    if (d == prev) { // the step no longer grows the sum: it stays below target
      k = kmax;
      break;
    }
    int ep, ed, en;
    std::frexp(prev, &ep);
    std::frexp(d, &ed);
    const float next = d + step;
    std::frexp(next, &en);
    if (!(prev > 0) || ep != ed || ed != en) continue;
    const float inc = next - d; // exact: both lie in one interval
    if (!(inc > 0)) continue;
    const double top = std::ldexp(1.0, ed),
                 ulp = std::max(std::ldexp(1.0, ed - 24),
                                double(std::numeric_limits<float>::denorm_min()));
    // Jump to the last sum that stays below target and whose next addition,
    // being within half a unit of inc, cannot round out of the interval.
    const double j = std::min({std::floor((target - d) / inc) - 1.0,
                               std::floor((top - ulp - d) / inc) - 1.0, kmax - k});
    if (j >= 1) {
      d = float(double(d) + j * double(inc));
      k += j;
    }
  }
  return d;
}

// The interval [lo, hi] of the ray parameter over which a sample at P + d g
// can pass the box test of the walk, for the box of half sizes hx, hy, hz
// about the origin (normalised frame); lo > hi when the ray misses the box.
// Each bound is widened by far more than the rounding of the sample's world
// position can move a face, so no sample the walk accepts falls outside.
inline void gvxRayClip(const gvxVector3D<float>& P, const gvxVector3D<float>& g, float hx,
                       float hy, float hz, double& lo, double& hi)
{
  lo = -HUGE_VAL;
  hi = HUGE_VAL;
  const double p[3] = {P.x, P.y, P.z}, dir[3] = {g.x, g.y, g.z}, h[3] = {hx, hy, hz};
  // A box without a finite scale (no voxels, or sizes whose squares
  // overflow) is not clipped: the ray tests every sample.
  if (!std::isfinite(h[0]) || !std::isfinite(h[1]) || !std::isfinite(h[2])) return;
  for (int a = 0; a < 3; a++) {
    if (!std::isfinite(p[a]) || !std::isfinite(dir[a])) {
      lo = 1; // a position without a number is never inside
      hi = 0;
      return;
    }
    const double margin = std::ldexp(1.0 + std::fabs(p[a]), -19);
    const double below = -h[a] - margin - p[a], above = h[a] + margin - p[a];
    if (dir[a] == 0) {
      if (below > 0 || above < 0) {
        lo = 1;
        hi = 0;
        return;
      }
      continue;
    }
    const double t0 = below / dir[a], t1 = above / dir[a];
    lo = std::max(lo, std::min(t0, t1));
    hi = std::min(hi, std::max(t0, t1));
  }
}

// What one image's rays share in casting (the view, the band, its lookup
// table and shading, the mask) and the processing of one sample of a ray.
template<class T, class RASTER>
class gvxRaySampler {
public:
  // One ray's colour and state.
  struct Ray {
    gvxVector3D<float> col;
    float op, distFirst, extreme;
  };

  gvxRaySampler(const gvxBand<T, RASTER>& band, const gvxVolume& volume, const gvxRayImage& im,
                const gvxStoreView<unsigned char>& mask)
      : band_(band), volume_(volume), grid_(dynamic_cast<const gvxGrid<T, RASTER>*>(&volume)),
        im_(im), mask_(mask), nx_(band.getNX()), ny_(band.getNY()), nz_(band.getNZ()),
        noVoxels_(nx_ <= 0 || ny_ <= 0 || nz_ <= 0),
        projMode_((im.type & GVX_RENDER_SUM)       ? GVX_RENDER_SUM
                  : (im.type & GVX_RENDER_MAX)     ? GVX_RENDER_MAX
                  : (im.type & GVX_RENDER_MIN)     ? GVX_RENDER_MIN
                  : (im.type & GVX_RENDER_SURFACE) ? GVX_RENDER_SURFACE
                  : (im.type & GVX_RENDER_DEPTH)   ? GVX_RENDER_DEPTH
                                                   : 0),
        needNormal_(im.type & (GVX_RENDER_CONTOUR | GVX_RENDER_GOPACITY | GVX_RENDER_SHADE)),
        hx_(0.5f * im.X * im.rw2norm), hy_(0.5f * im.Y * im.rw2norm), hz_(0.5f * im.Z * im.rw2norm),
        table_(band.getLTable()),
        shader_(table_, band.getAmbient(), band.getDiffuse(), band.getSpecular(),
                band.getHighlight(), band.getDepthCue1(), band.getDepthCue2(), band.getGOpacity(),
                band.getCSharpness(), band.getLightDirection(), im.lightdir)
  {
  }

  Ray start() const
  {
    const float extreme = (im_.type & GVX_RENDER_MAX)   ? -1e35f
                          : (im_.type & GVX_RENDER_MIN) ? 1e35f
                                                        : 0.0f;
    return Ray{gvxVector3D<float>(), 0.0f, -1.0f, extreme};
  }

  // The origin of the ray of image row ix and column iy, on the image plane.
  gvxVector3D<float> origin(int ix, int iy) const
  {
    const float a = float(ix - im_.rows / 2), b = float(iy - im_.cols / 2);
    return im_.S + im_.u * (a * im_.rwidth * im_.rw2norm) + im_.v * (b * im_.rwidth * im_.rw2norm);
  }

  // The parameters of the ray from P between which its samples may be
  // inside the box; lo > hi when none is.
  void clip(const gvxVector3D<float>& P, double& lo, double& hi) const
  {
    gvxRayClip(P, im_.g, hx_, hy_, hz_, lo, hi);
  }

  // Processes the sample at P + d3c g of the ray from P; false when the
  // sample ends the ray.
  bool take(Ray& r, const gvxVector3D<float>& P, float d3c) const
  {
    const float rw2norm = im_.rw2norm;
    const gvxVector3D<float> Q = P + im_.g * d3c;
    // Well outside the sphere by the single-precision square: the test
    // below cannot pass there, and its double root is spared.
    if (Q.x * Q.x + Q.y * Q.y + Q.z * Q.z > 0.2501f) return true;
    const float q = float(Q.length());
    if (q > 0.5f) return true;
    const gvxVector3D<float> pw((Q.x + hx_) / rw2norm, (Q.y + hy_) / rw2norm,
                                (Q.z + hz_) / rw2norm);
    if (!(pw.x >= 0 && pw.x < im_.X && pw.y >= 0 && pw.y < im_.Y && pw.z >= 0 && pw.z < im_.Z))
      return r.distFirst < 0;
    // The band's own grid converts without a virtual call per sample.
    const gvxVector3D<float> t = grid_ ? grid_->gvxGrid<T, RASTER>::toGrid(pw) : volume_.toGrid(pw);
    if (mask_.data &&
        (noVoxels_ ||
         !mask_.data[gvxRayCellOf(t.x, nx_) + mask_.stride[1] * gvxRayCellOf(t.y, ny_) +
                     mask_.stride[2] * gvxRayCellOf(t.z, nz_)]))
      return true; // masked out: neither accepted nor the end of the ray
    if (r.distFirst < 0) r.distFirst = q;
    const float dist = r.distFirst - q;

    if (projMode_ == GVX_RENDER_SURFACE) {
      const gvxVector3D<float> n = band_.intGrad(t);
      const float len = float(n.length());
      const float s = len > 0 ? std::fabs((n / len).dot(im_.g)) : 0.0f;
      r.col = gvxVector3D<float>(s, s, s);
      return false;
    }
    if (projMode_ == GVX_RENDER_DEPTH) {
      r.col = gvxVector3D<float>(q, q, q);
      return false;
    }
    gvxVector3D<float> normal;
    const float value =
        gvxSampleDensityGradient(band_, t, needNormal_ && !projMode_ ? &normal : nullptr);
    if (projMode_) {
      const float A = table_->getValue(3, value);
      const gvxVector3D<float> c(table_->getValue(0, value) * A, table_->getValue(1, value) * A,
                                 table_->getValue(2, value) * A);
      if (projMode_ == GVX_RENDER_SUM) {
        r.col = r.col + c;
      } else if (projMode_ == GVX_RENDER_MAX ? value > r.extreme : value < r.extreme) {
        r.extreme = value;
        r.col = c;
      }
      return true;
    }
    gvxVector3D<float> color;
    float opacity;
    shader_.shade(value, normal, im_.type, dist, &color, &opacity);
    opacity = im_.rdist * opacity;
    r.op = r.op + (1 - r.op) * opacity;
    r.col = r.col + color * (opacity * (1 - r.op));
    return r.op < 0.95f;
  }

private:
  const gvxBand<T, RASTER>& band_;
  const gvxVolume& volume_;
  const gvxGrid<T, RASTER>* grid_;
  const gvxRayImage& im_;
  const gvxStoreView<unsigned char> mask_;
  const int nx_, ny_, nz_;
  const bool noVoxels_;
  const int projMode_;
  const bool needNormal_;
  const float hx_, hy_, hz_;
  const gvxTFLookup* const table_;
  const gvxSampleShader shader_;
};

// Casts the rays of rows r0..r1-1 into fimg (3 floats a pixel, row by row);
// returns the samples the rays took. A ray is clipped to the box first: it
// starts at its first sample that may lie inside, at the position the
// running sum from the sphere gives there, and stops once past the box, so
// the samples it skips are those the walk would find outside the box.
template<class T, class RASTER>
size_t gvxCastRayRows(const gvxBand<T, RASTER>& band, const gvxVolume& volume,
                      const gvxRayImage& im, const gvxStoreView<unsigned char>& mask, int r0,
                      int r1, float* fimg)
{
  const gvxRaySampler<T, RASTER> sampler(band, volume, im, mask);
  size_t taken = 0;
  for (int ix = r0; ix < r1; ix++)
    for (int iy = 0; iy < im.cols; iy++) {
      typename gvxRaySampler<T, RASTER>::Ray ray = sampler.start();
      const gvxVector3D<float> P = sampler.origin(ix, iy);
      double lo, hi;
      sampler.clip(P, lo, hi);
      if (lo <= hi) {
        double k = 0;
        float d3c = gvxRaySumTo(0.0f, im.step, std::min(lo, 1.0), k, im.maxSamples);
        for (; d3c < 1 && k < im.maxSamples && d3c <= hi; k += 1, d3c += im.step) {
          taken++;
          if (!sampler.take(ray, P, d3c)) break;
        }
      }
      float* px = fimg + 3 * (size_t(ix) * size_t(im.cols) + size_t(iy));
      px[0] = ray.col.x;
      px[1] = ray.col.y;
      px[2] = ray.col.z;
    }
  return taken;
}

// Casts every ray of the image into fimg with `threads` threads (at least
// one; the caller's thread is one of them), which take blocks of rows in
// turn; the caller's thread writes the progress of each row to `progress`
// in row order, as one thread would. The band's lookup table must exist
// before the call (getLTable creates it lazily). Returns the samples the
// rays took.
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
