// Neighbourhood rank filters (minimum, maximum, median) and the edge marker of
// a band, over the 6-, 18- and 26-neighbourhood.
//
// One driver runs them all: a window of three slice copies taken before the
// slices are overwritten, so that every result comes from the band's values
// before the call, while results go straight into the band. A neighbourhood is
// a table of offsets; the filters differ only in the selector applied to the
// values the table gathers. Voxels are selected a vector of lanes at a time
// (one lane per voxel along x): interior voxels straight from the window's
// rows, the two border columns gathered lane by lane through the border rule.
// Borders follow the store's rule (gvxReflect): reflect once about the edge
// voxel, then clamp, so an axis of one voxel repeats its only voxel.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "gvxBand.h"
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

constexpr gvxNeighbourhood<7> gvxN6Table = {
    {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 0, 0}}};
constexpr gvxNeighbourhood<19> gvxN18Table = gvxRasterNeighbourhood<19>(2);
constexpr gvxNeighbourhood<27> gvxN26Table = gvxRasterNeighbourhood<27>(3);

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

// A vector register's worth of voxels, one per lane: the selectors work on
// whole blocks of lanes with the compiler's portable vector operations.
template<class T>
struct gvxLanes {
  typedef T vec __attribute__((vector_size(16)));
  static constexpr size_t count = 16 / sizeof(T);
};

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

template<int K>
struct gvxMedianNet {
  static constexpr gvxMedianNetwork<K> net = gvxBuildMedianNetwork<K>();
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

// ---- the three-slice window driver ----------------------------------------

// Runs selector S over neighbourhood nb on the nx*ny*nz voxels at data, in
// place. The three slice buffers are requested before anything is written;
// when they cannot be had, `failure` is written on stderr and the process
// ends with status 1, the band unchanged.
template<class T, class S, int K>
void gvxRankFilter(T* data, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t nz,
                   const gvxNeighbourhood<K>& nb, const char* failure)
{
  typedef typename gvxLanes<T>::vec V;
  constexpr ptrdiff_t L = ptrdiff_t(gvxLanes<T>::count);
  size_t slice = 0, all = 0;
  const bool sizeOk = nx >= 0 && ny >= 0 && nz >= 0 &&
                      !__builtin_mul_overflow(size_t(nx), size_t(ny), &slice) &&
                      !__builtin_mul_overflow(slice, size_t(3), &all) &&
                      all <= std::numeric_limits<size_t>::max() / sizeof(T);
  T* buf = sizeOk ? new (std::nothrow) T[all > 0 ? all : 1] : nullptr;
  if (!buf) {
    std::fprintf(stderr, "%sallocation error\n", failure);
    std::exit(1);
  }
  if (slice == 0 || nz == 0) {
    delete[] buf;
    return;
  }

  // held[i]: the slice whose values from before the call buffer i holds.
  T* ring[3] = {buf, buf + slice, buf + 2 * slice};
  ptrdiff_t held[3] = {-1, -1, -1};
  // The buffer holding the original values of slice s; one not needed for
  // slices keepA and keepB takes a copy from the band when none holds s.
  auto fetch = [&](ptrdiff_t s, ptrdiff_t keepA, ptrdiff_t keepB) -> const T* {
    for (int i = 0; i < 3; i++)
      if (held[i] == s) return ring[i];
    int i = 0;
    while (held[i] == keepA || held[i] == keepB) i++;
    std::memcpy(ring[i], data + size_t(s) * slice, slice * sizeof(T));
    held[i] = s;
    return ring[i];
  };

  for (ptrdiff_t z = 0; z < nz; z++) {
    // Slice z and the one below are held from the step before (or are still
    // unwritten); the one above is unwritten unless it reflects back onto
    // z - 1 (the last slice) or z (a single slice).
    const ptrdiff_t zs[3] = {gvxReflect(z - 1, nz), z, gvxReflect(z + 1, nz)};
    const T* sl[3];
    sl[1] = fetch(zs[1], zs[0], zs[2]);
    sl[0] = fetch(zs[0], zs[1], zs[2]);
    sl[2] = fetch(zs[2], zs[0], zs[1]);
    for (ptrdiff_t y = 0; y < ny; y++) {
      const T* row[K];
      for (int k = 0; k < K; k++)
        row[k] = sl[nb.off[k].dz + 1] + gvxReflect(y + nb.off[k].dy, ny) * nx;
      T* out = data + size_t(z) * slice + size_t(y) * size_t(nx);

      // Interior voxels a block of lanes at a time: no reflection along x.
      // A row whose interior does not fill whole blocks ends with one block
      // that overlaps the one before; the voxels computed twice come out the
      // same, since the window holds the values from before the call.
      auto block = [&](ptrdiff_t x0) {
        V v[K];
        for (int k = 0; k < K; k++) std::memcpy(&v[k], row[k] + x0 + nb.off[k].dx, sizeof(V));
        const V r = S::template pick<K>(v);
        std::memcpy(out + x0, &r, sizeof(V));
      };
      ptrdiff_t x = 1;
      for (; x + L <= nx - 1; x += L) block(x);
      if (x < nx - 1 && x > 1) {
        block(nx - 1 - L);
        x = nx - 1;
      }
      // The rest, with the two border voxels, gathered lane by lane through
      // the border rule (spare lanes repeat the first voxel).
      ptrdiff_t rest[L + 2];
      int nrest = 0;
      rest[nrest++] = 0;
      for (; x < nx - 1; x++) rest[nrest++] = x;
      if (nx > 1) rest[nrest++] = nx - 1;
      for (int first = 0; first < nrest; first += int(L)) {
        const int lanes = std::min(int(L), nrest - first);
        T lane[K][L];
        V v[K];
        for (int k = 0; k < K; k++)
          for (ptrdiff_t i = 0; i < L; i++)
            lane[k][i] = row[k][gvxReflect(rest[first + (i < lanes ? i : 0)] + nb.off[k].dx, nx)];
        for (int k = 0; k < K; k++) std::memcpy(&v[k], lane[k], sizeof(V));
        const V r = S::template pick<K>(v);
        for (int i = 0; i < lanes; i++) out[rest[first + i]] = r[i];
      }
    }
  }
  delete[] buf;
}

// ---- band methods ----------------------------------------------------------

// Failure texts: min6Filter names itself; the other filters share one text.
#define GVX_RANK_FAILURE_MIN6 "gvxBand<T, RASTER>::min6Filter "
#define GVX_RANK_FAILURE "gvxBand<T, RASTER>::{min|max|median}{6|18|26}Filter "

#define GVX_RANK_BAND_FILTER(NAME, SELECT, TABLE, FAILURE)                                 \
  template<class T, class RASTER>                                                          \
  void gvxBand<T, RASTER>::NAME()                                                          \
  {                                                                                        \
    gvxRankFilter<T, SELECT>(raster->data, nx, ny, nz, TABLE, FAILURE);                    \
  }

GVX_RANK_BAND_FILTER(min6Filter, gvxMinSelect, gvxN6Table, GVX_RANK_FAILURE_MIN6)
GVX_RANK_BAND_FILTER(min18Filter, gvxMinSelect, gvxN18Table, GVX_RANK_FAILURE)
GVX_RANK_BAND_FILTER(min26Filter, gvxMinSelect, gvxN26Table, GVX_RANK_FAILURE)
GVX_RANK_BAND_FILTER(max6Filter, gvxMaxSelect, gvxN6Table, GVX_RANK_FAILURE)
GVX_RANK_BAND_FILTER(max18Filter, gvxMaxSelect, gvxN18Table, GVX_RANK_FAILURE)
GVX_RANK_BAND_FILTER(max26Filter, gvxMaxSelect, gvxN26Table, GVX_RANK_FAILURE)
GVX_RANK_BAND_FILTER(median6Filter, gvxMedianSelect, gvxN6Table, GVX_RANK_FAILURE)
GVX_RANK_BAND_FILTER(median18Filter, gvxMedianSelect, gvxN18Table, GVX_RANK_FAILURE)
GVX_RANK_BAND_FILTER(median26Filter, gvxMedianSelect, gvxN26Table, GVX_RANK_FAILURE)

#undef GVX_RANK_BAND_FILTER

// The marker values are always 1 and 0: edgeVal is accepted and not read.
template<class T, class RASTER>
void gvxBand<T, RASTER>::edgeFilter(NeighborhoodType nt, int /*edgeVal*/)
{
  switch (nt) {
  case GVX_N6:
    gvxRankFilter<T, gvxEdgeSelect>(raster->data, nx, ny, nz, gvxN6Table, GVX_RANK_FAILURE);
    break;
  case GVX_N18:
    gvxRankFilter<T, gvxEdgeSelect>(raster->data, nx, ny, nz, gvxN18Table, GVX_RANK_FAILURE);
    break;
  case GVX_N26:
    gvxRankFilter<T, gvxEdgeSelect>(raster->data, nx, ny, nz, gvxN26Table, GVX_RANK_FAILURE);
    break;
  default:
    break;
  }
}

#undef GVX_RANK_FAILURE_MIN6
#undef GVX_RANK_FAILURE

// The band methods of this file, one X(T, result, name, (parameters), qualifier)
// each, for the explicit instantiations of the unit.
#define GVX_BAND_RANK_OPS(X, T)                 \
  X(T, void, min6Filter, (), )                  \
  X(T, void, min18Filter, (), )                 \
  X(T, void, min26Filter, (), )                 \
  X(T, void, max6Filter, (), )                  \
  X(T, void, max18Filter, (), )                 \
  X(T, void, max26Filter, (), )                 \
  X(T, void, median6Filter, (), )               \
  X(T, void, median18Filter, (), )              \
  X(T, void, median26Filter, (), )              \
  X(T, void, edgeFilter, (NeighborhoodType, int), )
