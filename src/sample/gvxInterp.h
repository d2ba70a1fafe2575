// Separable interpolation over a voxel store: 2w taps per axis around a
// coordinate, read at mirrored positions and weighted by a kernel, summed in
// single precision with the first axis outermost and the last innermost.
// Shared by the band's samplers and the lattice samplers of resampling.
#ifndef GVX_INTERP_H
#define GVX_INTERP_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "gvxFilters.h"
#include "gvxRawRaster.h"
#include "gvxVector.h"

// The taps of one axis of length n around coordinate c (0 < c < n): whole
// positions floor(c)+1-w .. floor(c)+w, tap t weighted by f(c - t, s) and read
// at its mirrored position, `stride` elements per step. Narrow kernels keep
// their weights and offsets here; wider ones (a broad Gaussian) are evaluated
// at each use, which gives the same values.
class gvxAxisTaps {
public:
  gvxAxisTaps(gvxKernelFunc f, int w, float s, float c, int n, size_t stride)
      : f_(f), s_(s), c_(c), n_(n), stride_(stride), count_(2LL * w),
        first_(static_cast<long long>(std::floor(c)) + 1 - w), cached_(count_ <= kCached)
  {
    if (!cached_) return;
    // The two kernels of the default choice are evaluated inline, and taps
    // that need no mirroring are placed without it.
    if (f == h02)
      weigh([](float t, float) { return gvxTent(t); });
    else if (f == dx2)
      weigh([](float t, float) { return gvxCentralSlope(t); });
    else
      weigh(f);
    const int k = int(count_);
    if (first_ >= 0 && first_ + count_ <= n)
      for (int i = 0; i < k; i++) off_[i] = size_t(first_ + i) * stride;
    else
      for (int i = 0; i < k; i++) off_[i] = computeOffset(i);
  }

  long long count() const { return count_; }
  bool cached() const { return cached_; }
  float weight(long long i) const { return cached_ ? wt_[i] : computeWeight(i); }
  size_t offset(long long i) const { return cached_ ? off_[i] : computeOffset(i); }
  // Only for taps that are cached.
  float cachedWeight(int i) const { return wt_[i]; }
  size_t cachedOffset(int i) const { return off_[i]; }

private:
  static const int kCached = 16;
  float computeWeight(long long i) const { return f_(c_ - float(first_ + i), s_); }
  template<class K>
  void weigh(K kernel)
  {
    for (int i = 0; i < int(count_); i++) wt_[i] = kernel(c_ - float(first_ + i), s_);
  }
  size_t computeOffset(long long i) const { return size_t(gvxReflect(first_ + i, n_)) * stride_; }

  gvxKernelFunc f_;
  float s_;
  float c_;
  int n_;
  size_t stride_;
  long long count_;
  long long first_;
  bool cached_;
  float wt_[kCached];
  size_t off_[kCached];
};

// Sum over outer taps a of w_a * (sum over middle taps b of w_b * (sum over
// inner taps c of w_c * voxel)), each sum started at 0 and taken in tap order.
// A, B, C are the tap counts of cached axes when known at compile time (the
// loops then unroll), 0 for counts read from the taps.
template<int A, int B, int C, class T>
float gvxSeparableSumOf(const T* data, const gvxAxisTaps& outer, const gvxAxisTaps& middle,
                        const gvxAxisTaps& inner)
{
  const long long na = A ? A : outer.count(), nb = B ? B : middle.count(),
                  nc = C ? C : inner.count();
  float sum = 0.0f;
  for (long long a = 0; a < na; a++) {
    float mid = 0.0f;
    for (long long b = 0; b < nb; b++) {
      const T* line = data + (A ? outer.cachedOffset(int(a)) : outer.offset(a)) +
                      (B ? middle.cachedOffset(int(b)) : middle.offset(b));
      float in = 0.0f;
      for (long long c = 0; c < nc; c++)
        in += (C ? inner.cachedWeight(int(c)) : inner.weight(c)) *
              float(line[C ? inner.cachedOffset(int(c)) : inner.offset(c)]);
      mid += (B ? middle.cachedWeight(int(b)) : middle.weight(b)) * in;
    }
    sum += (A ? outer.cachedWeight(int(a)) : outer.weight(a)) * mid;
  }
  return sum;
}

// gvxSeparableSumOf with the tap counts of the usual kernels unrolled: linear
// densities (2, 2, 2), linear across with a derivative of half-width 2
// (2, 2, 4), cubic (4, 4, 4). The sums are the same, term for term.
template<class T>
float gvxSeparableSum(const T* data, const gvxAxisTaps& outer, const gvxAxisTaps& middle,
                      const gvxAxisTaps& inner)
{
  if (outer.cached() && middle.cached() && inner.cached()) {
    const long long a = outer.count(), b = middle.count(), c = inner.count();
    if (a == 2 && b == 2 && c == 2) return gvxSeparableSumOf<2, 2, 2>(data, outer, middle, inner);
    if (a == 2 && b == 2 && c == 4) return gvxSeparableSumOf<2, 2, 4>(data, outer, middle, inner);
    if (a == 4 && b == 4 && c == 4) return gvxSeparableSumOf<4, 4, 4>(data, outer, middle, inner);
  }
  return gvxSeparableSumOf<0, 0, 0>(data, outer, middle, inner);
}

// The three gradient components of a store of n[0] x n[1] x n[2] voxels at
// a point inside it, from the cross taps c* and the derivative taps d* of
// each axis: x in the order y, z, x; y in z, x, y; z in x, y, z (the
// derivative axis innermost).
template<class T>
gvxVector3D<float> gvxGradientSums(const T* data, const gvxAxisTaps& cx, const gvxAxisTaps& cy,
                                   const gvxAxisTaps& cz, const gvxAxisTaps& dx,
                                   const gvxAxisTaps& dy, const gvxAxisTaps& dz)
{
  return gvxVector3D<float>(gvxSeparableSum(data, cy, cz, dx), gvxSeparableSum(data, cz, cx, dy),
                            gvxSeparableSum(data, cx, cy, dz));
}

// The density (x outer, z inner) and the gradient at p, a point inside the
// open box of a store of nx x ny x nz voxels, bit for bit what the separate
// samplers give, with every axis's taps built once: the density shares the
// cross taps when it uses the same kernel. K is a kernel choice with the
// function f, the half-width w and the parameter s.
template<class T, class K>
float gvxDensityGradient(const T* data, int nx, int ny, int nz, const K& dens, const K& cross,
                         const K& deriv, const gvxVector3D<float>& p, gvxVector3D<float>* grad)
{
  const size_t sy = size_t(nx), sz = size_t(nx) * size_t(ny);
  const gvxAxisTaps cx(cross.f, cross.w, cross.s, p.x, nx, 1),
      cy(cross.f, cross.w, cross.s, p.y, ny, sy), cz(cross.f, cross.w, cross.s, p.z, nz, sz);
  const gvxAxisTaps dx(deriv.f, deriv.w, deriv.s, p.x, nx, 1),
      dy(deriv.f, deriv.w, deriv.s, p.y, ny, sy), dz(deriv.f, deriv.w, deriv.s, p.z, nz, sz);
  *grad = gvxGradientSums(data, cx, cy, cz, dx, dy, dz);
  if (dens.f == cross.f && dens.w == cross.w && dens.s == cross.s)
    return gvxSeparableSum(data, cx, cy, cz);
  const gvxAxisTaps ix(dens.f, dens.w, dens.s, p.x, nx, 1), iy(dens.f, dens.w, dens.s, p.y, ny, sy),
      iz(dens.f, dens.w, dens.s, p.z, nz, sz);
  return gvxSeparableSum(data, ix, iy, iz);
}

// The taps of every output index of one lattice axis, n inputs long: output i
// samples the running single-precision sum i * step (0 plus step, i times).
// Indices whose coordinate lies outside the open axis have no taps.
class gvxLatticeAxis {
public:
  gvxLatticeAxis(gvxKernelFunc f, int w, float s, int n, size_t stride, int count, float step)
      : taps_(2LL * w)
  {
    size_t len;
    if (count < 0 || __builtin_mul_overflow(size_t(count), size_t(taps_), &len)) return;
    wt_.reset(new (std::nothrow) float[len ? len : 1]);
    off_.reset(new (std::nothrow) size_t[len ? len : 1]);
    inside_.reset(new (std::nothrow) bool[count ? count : 1]);
    if (!wt_ || !off_ || !inside_) return;
    float c = 0.0f;
    for (int i = 0; i < count; i++, c += step) {
      inside_[i] = 0.0f < c && c < float(n);
      if (!inside_[i]) continue;
      const gvxAxisTaps t(f, w, s, c, n, stride);
      for (long long k = 0; k < taps_; k++) {
        wt_[size_t(i) * size_t(taps_) + size_t(k)] = t.weight(k);
        off_[size_t(i) * size_t(taps_) + size_t(k)] = t.offset(k);
      }
    }
    ok_ = true;
  }

  bool ok() const { return ok_; }
  long long taps() const { return taps_; }
  bool inside(int i) const { return inside_[i]; }
  const float* weights(int i) const { return wt_.get() + size_t(i) * size_t(taps_); }
  const size_t* offsets(int i) const { return off_.get() + size_t(i) * size_t(taps_); }

private:
  long long taps_;
  bool ok_ = false;
  std::unique_ptr<float[]> wt_;
  std::unique_ptr<size_t[]> off_;
  std::unique_ptr<bool[]> inside_;
};

// dst[e] = sum over taps t of w[t] * src[off[t] + e] for e below len, each
// sum started at 0 and taken in tap order: one axis of gvxSeparableSum for a
// whole line or plane at once.
template<class S>
void gvxWeightedLines(float* dst, size_t len, const S* src, const float* w, const size_t* off,
                      long long taps)
{
  std::fill(dst, dst + len, 0.0f);
  for (long long t = 0; t < taps; t++) {
    const S* line = src + off[t];
    const float wt = w[t];
    for (size_t e = 0; e < len; e++) dst[e] += wt * float(line[e]);
  }
}

// Samples a store of in[0] x in[1] x in[2] voxels on a lattice of out[0] x
// out[1] x out[2] points, point (i, j, k) at (i, j, k) * step as running
// sums, and calls put(element index, value) for each point inside the open
// box. The sums of gvxSeparableSum (x outer, z inner) are formed one axis at a
// time: z into a plane per output slice, then y into a row per output row,
// then x, which keeps every value bit-identical to the sample at that point
// while the weights are computed once per axis. False, with nothing written,
// when the scratch memory is not available, or when the lattice is so much
// sparser than the input across z that the planes and rows, each as large as
// the input's, would cost far more than taps^3 reads per point: a needle of
// output voxels through wide slices must cost its voxels, not the slices.
template<class T, class PUT>
bool gvxSampleLattice(const T* data, const int in[3], gvxKernelFunc f, int w, float s,
                      const int out[3], const float step[3], PUT put)
{
  const double t = 2.0 * double(w);
  if (double(in[0]) * double(in[1]) + double(out[1]) * double(in[0]) >
      16.0 * double(out[0]) * double(out[1]) * t * t)
    return false;
  const size_t nx = size_t(in[0]), nxy = nx * size_t(in[1]);
  const gvxLatticeAxis ax(f, w, s, in[0], 1, out[0], step[0]);
  const gvxLatticeAxis ay(f, w, s, in[1], nx, out[1], step[1]);
  const gvxLatticeAxis az(f, w, s, in[2], nxy, out[2], step[2]);
  std::unique_ptr<float[]> plane(new (std::nothrow) float[nxy ? nxy : 1]);
  std::unique_ptr<float[]> row(new (std::nothrow) float[nx ? nx : 1]);
  if (!ax.ok() || !ay.ok() || !az.ok() || !plane || !row) return false;
  const long long taps = ax.taps();
  float* const P = plane.get();
  float* const R = row.get();
  for (int k = 0; k < out[2]; k++) {
    if (!az.inside(k)) continue;
    gvxWeightedLines(P, nxy, data, az.weights(k), az.offsets(k), taps);
    for (int j = 0; j < out[1]; j++) {
      if (!ay.inside(j)) continue;
      gvxWeightedLines(R, nx, P, ay.weights(j), ay.offsets(j), taps);
      const size_t rowStart = size_t(out[0]) * (size_t(j) + size_t(out[1]) * size_t(k));
      for (int i = 0; i < out[0]; i++) {
        if (!ax.inside(i)) continue;
        const float* wx = ax.weights(i);
        const size_t* ox = ax.offsets(i);
        float v = 0.0f;
        for (long long t = 0; t < taps; t++) v += wx[t] * R[ox[t]];
        put(rowStart + size_t(i), v);
      }
    }
  }
  return true;
}

#endif
