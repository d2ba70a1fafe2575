// Distance transforms of a band: two-pass propagation of 3 x 3 x 3 chamfer
// weights (chessboard, city block, 3-4-5), unsigned or signed.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gvxBand.h"
#include "gvxSegmentKernels.h"

// Object test of the first propagation: greater than 0, and for the floating
// types anything that is not at most 0, so that NaN is object.
template<class T>
inline bool gvxDistObject(T v)
{
  return !(v <= T(0));
}

// One propagation step of a neighbour nb at weight w. Outward (Neg false) a
// candidate is kept when smaller, inward when larger. Every sum stays inside T:
// the far values leave room for the largest weight.
template<class T, bool Neg>
struct gvxDistStep {
  static T candidate(T nb, T w)
  {
    if constexpr (Neg)
      return nb <= T(0) ? T(nb - w) : T(T(0) - w);
    else
      return T(nb + w);
  }
  static T better(T a, T b)
  {
    if constexpr (Neg)
      return b > a ? b : a;
    else
      return b < a ? b : a;
  }
  static bool processed(T v)
  {
    if constexpr (Neg)
      return v <= T(0);
    else
      return gvxDistObject(v);
  }
};

// One raster pass (Dir +1 forward, -1 backward) over the inner voxels of d.
// Each row is done in two sweeps: the neighbours in rows already finished by
// this pass go first, one contiguous sweep per neighbour (which vectorises),
// then the neighbour along the row itself, which a voxel reads after its
// predecessor was written. The result is that of visiting the 13 neighbours
// one voxel at a time.
template<class T, bool Neg, int Dir>
void gvxDistPass(T* d, const gvxDims& s, const T* table, std::vector<T>& row)
{
  typedef gvxDistStep<T, Neg> Step;
  const ptrdiff_t nx = s.nx, nxy = ptrdiff_t(s.nx) * s.ny;
  ptrdiff_t off[12];
  T w[12];
  int n = 0;
  for (int k = 0; k < 12; k++) {
    if (table[k] == T(0)) continue;
    const ptrdiff_t dx = k % 3 - 1, dy = k % 9 / 3 - 1, dz = k / 9 - 1;
    off[n] = Dir * (dx + dy * nx + dz * nxy);
    w[n++] = table[k];
  }
  const T wRow = table[12];
  const ptrdiff_t len = nx - 2;
  for (int zi = 1; zi <= s.nz - 2; zi++) {
    const int z = Dir > 0 ? zi : s.nz - 1 - zi;
    for (int yi = 1; yi <= s.ny - 2; yi++) {
      const int y = Dir > 0 ? yi : s.ny - 1 - yi;
      // The inner voxels of the row in the pass's own order.
      T* const first = d + s.index(Dir > 0 ? 1 : s.nx - 2, y, z);
      T* const r = row.data();
      for (ptrdiff_t i = 0; i < len; i++) r[i] = first[Dir * i];
      for (int j = 0; j < n; j++) {
        const T* const src = first + off[j];
        const T wj = w[j];
        for (ptrdiff_t i = 0; i < len; i++) r[i] = Step::better(r[i], Step::candidate(src[Dir * i], wj));
      }
      T prev = first[-Dir];
      for (ptrdiff_t i = 0; i < len; i++) {
        T& v = first[Dir * i];
        if (Step::processed(v)) {
          T m = r[i];
          if (wRow != T(0)) m = Step::better(m, Step::candidate(prev, wRow));
          v = m;
        }
        prev = v;
      }
    }
  }
}

// The outermost layer of each axis takes the values of the layer inside it,
// x first, then y, then z. An axis of a single voxel has no inner layer and
// keeps its values.
template<class T>
void gvxDistBorderCopy(T* d, const gvxDims& s)
{
  const size_t nx = size_t(s.nx), nxy = nx * size_t(s.ny);
  if (s.nx >= 2)
    for (int z = 0; z < s.nz; z++)
      for (int y = 0; y < s.ny; y++) {
        T* const r = d + s.index(0, y, z);
        r[0] = r[1];
        r[nx - 1] = r[nx - 2];
      }
  if (s.ny >= 2)
    for (int z = 0; z < s.nz; z++) {
      T* const sl = d + s.index(0, 0, z);
      std::copy(sl + nx, sl + 2 * nx, sl);
      std::copy(sl + nxy - 2 * nx, sl + nxy - nx, sl + nxy - nx);
    }
  if (s.nz >= 2) {
    std::copy(d + nxy, d + 2 * nxy, d);
    T* const last = d + s.index(0, 0, s.nz - 1);
    std::copy(last - nxy, last, last);
  }
}

// One propagation: initialisation, forward and backward pass, border copy.
// Outward, object voxels start at 0 and the others at `far`; inward, the
// voxels at 0 start at `farNeg` and the propagation gives the object voxels
// minus their distance to the positive voxels.
template<class T>
void gvxDistPropagate(T* d, const gvxDims& s, const T* table, bool negDist, T far, T farNeg)
{
  const size_t n = s.count();
  if (n == 0) return;
  if (negDist) {
    for (size_t i = 0; i < n; i++)
      if (d[i] == T(0)) d[i] = farNeg;
  } else {
    for (size_t i = 0; i < n; i++) d[i] = gvxDistObject(d[i]) ? T(0) : far;
  }
  if (s.nx >= 3 && s.ny >= 3 && s.nz >= 3) {
    std::vector<T> row(size_t(s.nx));
    if (negDist) {
      gvxDistPass<T, true, 1>(d, s, table, row);
      gvxDistPass<T, true, -1>(d, s, table, row);
    } else {
      gvxDistPass<T, false, 1>(d, s, table, row);
      gvxDistPass<T, false, -1>(d, s, table, row);
    }
  }
  gvxDistBorderCopy(d, s);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::distTransform(DistType distType)
{
  // Weights of the 13 neighbours that precede a voxel in raster order (dz, then
  // dy, then dx from -1); the backward pass mirrors them.
  static const int chess[13] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  static const int cityBlock[13] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1};
  static const int chamfer[13] = {5, 4, 5, 4, 3, 4, 5, 4, 5, 4, 3, 4, 3};
  const int* weights;
  switch (distType) {
  case GVX_CDU:
  case GVX_CDS: weights = chess; break;
  case GVX_CBU:
  case GVX_CBS: weights = cityBlock; break;
  case GVX_CHU:
  case GVX_CHS: weights = chamfer; break;
  default:
    std::fputs("gvxBand < T, RASTER >::distTransform: unkdown transform type\n", stderr);
    std::exit(1);
  }
  const gvxDims s = {nx, ny, nz};
  if (s.count() == 0) return;
  T table[13];
  for (int k = 0; k < 13; k++) table[k] = T(weights[k]);
  const T far = T(getTypeMax(-1) - T(10)), farNeg = T(getTypeMin(-1) + T(10));
  T* const d = raster->data;
  gvxDistPropagate(d, s, table, false, far, farNeg);
  const bool isSigned = distType == GVX_CDS || distType == GVX_CBS || distType == GVX_CHS;
  if (isSigned) gvxDistPropagate(d, s, table, true, far, farNeg);
  if (weights == chamfer) {
    const size_t n = s.count();
    for (size_t i = 0; i < n; i++) d[i] = T(d[i] / T(3));
  }
}
