// Separable interpolation over a voxel store: 2w taps per axis around a
// coordinate, read at mirrored positions and weighted by a kernel, summed in
// single precision with the first axis outermost and the last innermost.
// Shared by the band's samplers and the lattice samplers of resampling.
#ifndef GVX_INTERP_H
#define GVX_INTERP_H

#include <cmath>
#include <cstddef>

#include "gvxFilters.h"
#include "gvxRawRaster.h"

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
    if (cached_)
      for (int i = 0; i < count_; i++) {
        wt_[i] = computeWeight(i);
        off_[i] = computeOffset(i);
      }
  }

  long long count() const { return count_; }
  float weight(long long i) const { return cached_ ? wt_[i] : computeWeight(i); }
  size_t offset(long long i) const { return cached_ ? off_[i] : computeOffset(i); }

private:
  static const int kCached = 16;
  float computeWeight(long long i) const { return f_(c_ - float(first_ + i), s_); }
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
template<class T>
float gvxSeparableSum(const T* data, const gvxAxisTaps& outer, const gvxAxisTaps& middle,
                      const gvxAxisTaps& inner)
{
  float sum = 0.0f;
  for (long long a = 0; a < outer.count(); a++) {
    float mid = 0.0f;
    for (long long b = 0; b < middle.count(); b++) {
      const T* line = data + outer.offset(a) + middle.offset(b);
      float in = 0.0f;
      for (long long c = 0; c < inner.count(); c++) in += inner.weight(c) * float(line[inner.offset(c)]);
      mid += middle.weight(b) * in;
    }
    sum += outer.weight(a) * mid;
  }
  return sum;
}

#endif
