// The rank filters' neighbourhoods, selectors and row kernel: the results of
// one row of voxels from the window rows its neighbourhood reads, a vector of
// lanes at a time (one lane per voxel along x), interior voxels straight from
// the rows and the border columns gathered lane by lane through the border
// rule. Shared by the band's filters and the processor-dependent median
// kernels, which instantiate the row for wider vectors.
#ifndef GVX_RANK_KERNEL_H
#define GVX_RANK_KERNEL_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gvxRawRaster.h"

// ---- neighbourhoods ---------------------------------------------------------

struct gvxOffset3 {
  signed char dx, dy, dz;
};

// The gathering order matters to the edge marker, which compares every listed
// value but the last with the first: the 6-neighbourhood lists its two x
// neighbours, then y, then z, and the voxel itself last; the 18- and
// 26-neighbourhoods list their offsets in raster order (z slowest, x fastest).
template<int K>
struct gvxNeighbourhood {
  gvxOffset3 off[K];
};

// Every offset of the 3x3x3 block with at most maxNonZero non-zero components,
// in raster order.
template<int K>
constexpr gvxNeighbourhood<K> gvxRasterNeighbourhood(int maxNonZero)
{
  gvxNeighbourhood<K> nb{};
  int k = 0;
  for (int dz = -1; dz <= 1; dz++)
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++)
        if ((dx != 0) + (dy != 0) + (dz != 0) <= maxNonZero)
          nb.off[k++] = gvxOffset3{static_cast<signed char>(dx), static_cast<signed char>(dy),
                                   static_cast<signed char>(dz)};
  return nb;
}

inline constexpr gvxNeighbourhood<7> gvxN6Table = {
    {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 0, 0}}};
inline constexpr gvxNeighbourhood<19> gvxN18Table = gvxRasterNeighbourhood<19>(2);
inline constexpr gvxNeighbourhood<27> gvxN26Table = gvxRasterNeighbourhood<27>(3);

// ---- the median's comparator network ----------------------------------------

// A selection network: the comparators of Batcher's odd-even merge sort on 32
// wires, the wires beyond K holding +infinity (their comparators are resolved
// at compile time), pruned to those that can reach the middle output. After
// the network, slot `out` holds the element of rank K/2.
template<int K>
struct gvxMedianNetwork {
  static constexpr int maxSize = 191; // Batcher's comparator count for 32 wires
  unsigned char lo[maxSize] = {}, hi[maxSize] = {};
  int size = 0;
  int out = 0;
};

template<int K>
constexpr gvxMedianNetwork<K> gvxBuildMedianNetwork()
{
  static_assert(K <= 32, "the network sorts at most 32 values");
  constexpr int n = 32, inf = -1;
  gvxMedianNetwork<K> all{}, net{};
  int slot[n] = {};
  for (int w = 0; w < n; w++) slot[w] = w < K ? w : inf;
  for (int p = 1; p < n; p <<= 1)
    for (int k = p; k >= 1; k >>= 1)
      for (int j = k % p; j + k < n; j += 2 * k)
        for (int i = 0; i < k && i + j + k < n; i++) {
          const int a = i + j, b = i + j + k;
          if ((a / (2 * p)) != (b / (2 * p))) continue;
          if (slot[b] == inf) continue; // the maximum is already in place
          if (slot[a] == inf) {         // the finite value moves down
            slot[a] = slot[b];
            slot[b] = inf;
            continue;
          }
          all.lo[all.size] = static_cast<unsigned char>(slot[a]);
          all.hi[all.size] = static_cast<unsigned char>(slot[b]);
          all.size++;
        }
  // Walk back from the output: a comparator matters when it writes a slot that
  // a later kept comparator (or the output) reads.
  bool needed[n] = {};
  const int out = slot[K / 2];
  needed[out] = true;
  bool keep[gvxMedianNetwork<K>::maxSize] = {};
  for (int c = all.size - 1; c >= 0; c--)
    if (needed[all.lo[c]] || needed[all.hi[c]]) {
      keep[c] = true;
      needed[all.lo[c]] = needed[all.hi[c]] = true;
    }
  for (int c = 0; c < all.size; c++)
    if (keep[c]) {
      net.lo[net.size] = all.lo[c];
      net.hi[net.size] = all.hi[c];
      net.size++;
    }
  net.out = out;
  return net;
}

template<int K>
struct gvxMedianNet {
  static constexpr gvxMedianNetwork<K> net = gvxBuildMedianNetwork<K>();
};

// ---- selectors ---------------------------------------------------------------

// Selectors work on whole vectors of lanes, one voxel per lane, with the
// compiler's portable vector operations; every processor offers 16 bytes.
inline constexpr int gvxBaseVectorBytes = 16;

// The median's order, lane by lane (a mask of all ones where a precedes b).
// Integers: their own order. Floating point: numbers in their own order with
// -0 before +0, and NaN after every number, so that the median is the same
// whatever sort produced it (a comparison that is false both ways for NaN is
// no order at all).
template<class V>
inline auto gvxMedianLess(V a, V b)
{
  if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(a[0])>>) {
    typedef decltype(a < b) M;
    M ai, bi;
    std::memcpy(&ai, &a, sizeof(M));
    std::memcpy(&bi, &b, sizeof(M));
    const M negZeroFirst = (a == b) & (ai < 0) & (bi >= 0);
    return ~(a != a) & ((b != b) | (a < b) | negZeroFirst);
  } else {
    return a < b;
  }
}

// Each selector picks the result of every lane from the K values v[k] of the
// neighbourhood's offsets k in their table order.
struct gvxMinSelect {
  template<int K, class V>
  __attribute__((always_inline)) static V pick(V* v)
  {
    // A later value replaces the running one only when it is smaller, so the
    // first of equal values (and a leading NaN) stays.
    V r = v[0];
    for (int k = 1; k < K; k++) r = v[k] < r ? v[k] : r;
    return r;
  }
};

struct gvxMaxSelect {
  template<int K, class V>
  __attribute__((always_inline)) static V pick(V* v)
  {
    V r = v[0];
    for (int k = 1; k < K; k++) r = r < v[k] ? v[k] : r;
    return r;
  }
};

struct gvxMedianSelect {
  template<class V>
  __attribute__((always_inline)) static void exchange(V& a, V& b)
  {
    if constexpr (std::is_integral_v<std::remove_reference_t<decltype(a[0])>>) {
      // Written as plain minimum and maximum, which compilers map to single
      // instructions; equal integers are indistinguishable.
      const V lo = a < b ? a : b, hi = a < b ? b : a;
      a = lo;
      b = hi;
    } else {
      const auto swap = gvxMedianLess(b, a);
      const V lo = swap ? b : a, hi = swap ? a : b;
      a = lo;
      b = hi;
    }
  }
  // The network unrolled at compile time keeps the values in registers.
  template<int K, class V, size_t... C>
  __attribute__((always_inline)) static void network(V* v, std::index_sequence<C...>)
  {
    constexpr const gvxMedianNetwork<K>& net = gvxMedianNet<K>::net;
    (exchange(v[net.lo[C]], v[net.hi[C]]), ...);
  }
  template<int K, class V>
  __attribute__((always_inline)) static V pick(V* v)
  {
    network<K>(v, std::make_index_sequence<size_t(gvxMedianNet<K>::net.size)>());
    return v[gvxMedianNet<K>::net.out];
  }
};

// 1 where a value other than the first and the last differs from the first
// (a NaN differs from everything), else 0.
struct gvxEdgeSelect {
  template<int K, class V>
  __attribute__((always_inline)) static V pick(V* v)
  {
    auto differs = v[1] != v[0];
    for (int k = 2; k < K - 1; k++) differs |= v[k] != v[0];
    const V zero = {};
    return differs ? zero + 1 : zero;
  }
};

// ---- one row of results ------------------------------------------------------

// row[k] is the start of the window row that offset k of nb reads, its y and z
// already through the border rule; results go to out. W is the width of the
// vectors in bytes.

// Interior voxels x0 to x0 + lanes - 1: no reflection along x.
template<int W, class S, int K, class T>
__attribute__((always_inline)) inline void gvxRankBlock(const T* const* row, const gvxNeighbourhood<K>& nb,
                                                        T* out, ptrdiff_t x0)
{
  typedef T V __attribute__((vector_size(W)));
  V v[K];
  for (int k = 0; k < K; k++) std::memcpy(&v[k], row[k] + x0 + nb.off[k].dx, sizeof(V));
  const V r = S::template pick<K>(v);
  std::memcpy(out + x0, &r, sizeof(V));
}

// The voxels x[0..count) of one row, gathered lane by lane through the border
// rule in vectors of W bytes.
template<int W, class S, int K, class T>
__attribute__((always_inline)) inline void gvxRankGathered(const T* const* row, const gvxNeighbourhood<K>& nb,
                                                           T* out, ptrdiff_t nx, const ptrdiff_t* x, int count)
{
  typedef T V __attribute__((vector_size(W)));
  constexpr int L = W / int(sizeof(T));
  for (int first = 0; first < count; first += L) {
    const int lanes = std::min(L, count - first);
    // Spare lanes select from zeros; their results are not kept.
    T lane[K][L] = {};
    V v[K];
    for (int k = 0; k < K; k++)
      for (int i = 0; i < lanes; i++) lane[k][i] = row[k][gvxReflect(x[first + i] + nb.off[k].dx, int(nx))];
    for (int k = 0; k < K; k++) std::memcpy(&v[k], lane[k], sizeof(V));
    const V r = S::template pick<K>(v);
    for (int i = 0; i < lanes; i++) out[x[first + i]] = r[i];
  }
}

// The nx results of one row, a vector of W bytes of lanes at a time.
template<int W, class S, int K, class T>
__attribute__((always_inline)) inline void gvxRankRow(const T* const* row, const gvxNeighbourhood<K>& nb, T* out,
                                                      ptrdiff_t nx)
{
  constexpr ptrdiff_t L = W / ptrdiff_t(sizeof(T));
  // A row whose interior does not fill whole blocks ends with one block that
  // overlaps the one before; the voxels computed twice come out the same,
  // since the window holds the values from before the call.
  ptrdiff_t x = 1;
  for (; x + L <= nx - 1; x += L) gvxRankBlock<W, S>(row, nb, out, x);
  if (x < nx - 1 && x > 1) {
    gvxRankBlock<W, S>(row, nb, out, nx - 1 - L);
    x = nx - 1;
  }
  // The rest, with the two border voxels, in the narrowest vectors: in a long
  // row only the two border voxels are left.
  ptrdiff_t rest[L + 2];
  int nrest = 0;
  rest[nrest++] = 0;
  for (; x < nx - 1; x++) rest[nrest++] = x;
  if (nx > 1) rest[nrest++] = nx - 1;
  gvxRankGathered<gvxBaseVectorBytes, S>(row, nb, out, nx, rest, nrest);
}

#endif
