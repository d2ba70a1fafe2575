// Median row kernels over integer keys, unrolled for vectors of 16 bytes
// (every x86-64 processor), 32 bytes (AVX2) and 64 bytes (AVX-512): the 6- and
// 18-neighbourhoods through the rank filters' row kernel, the 26-neighbourhood
// in two steps through sorted columns. The 27 values of a voxel stay in
// registers only where the processor has 32 of them, so the widest kernel is
// also the one that does not spill. The choice is made per call, so nothing is
// kept between calls.

#include "gvxMedianKeys.h"

// The selectors return whole vectors; GCC notes that a 32- or 64-byte vector
// return would change the calling convention outside AVX code, but they are
// always inlined into the kernel of their width and never called.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "gvxRankKernel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// The highest kernel family the dispatch may choose: 2 AVX-512, 1 AVX2, 0 the
// 16-byte vectors. The tests build this unit again with lower caps, so that
// every family is checked on a processor that offers them all.
#ifndef GVX_RANK_KERNEL_CAP
#define GVX_RANK_KERNEL_CAP 2
#endif

// ---- the 26-neighbourhood in two steps --------------------------------------
//
// The nine values of a column (one x, every dy and dz) are sorted once and
// serve the three voxels x - 1, x and x + 1; each voxel's median is then
// selected from three sorted columns, which takes far fewer comparators than
// selecting from 27 unsorted values.

// A comparator list built at compile time: comparator c leaves the smaller
// value in slot lo[c] and the larger in hi[c].
struct Comparators {
  unsigned char lo[128] = {}, hi[128] = {};
  int size = 0;
};

constexpr void addComparator(Comparators& net, int lo, int hi)
{
  net.lo[net.size] = static_cast<unsigned char>(lo);
  net.hi[net.size] = static_cast<unsigned char>(hi);
  net.size++;
}

// Batcher's odd-even merge of the sorted slot lists a and b, of any lengths:
// the odd-numbered elements of both merged, the even-numbered ones merged,
// then neighbours of the interleaved result exchanged. merged receives the
// slots in ascending order of their values.
constexpr void oddEvenMerge(Comparators& net, const int* a, int na, const int* b, int nb, int* merged)
{
  if (na == 0 || nb == 0) {
    for (int i = 0; i < na; i++) merged[i] = a[i];
    for (int i = 0; i < nb; i++) merged[i] = b[i];
    return;
  }
  if (na == 1 && nb == 1) {
    addComparator(net, a[0], b[0]);
    merged[0] = a[0];
    merged[1] = b[0];
    return;
  }
  int odd[32] = {}, even[32] = {}, v[32] = {}, w[32] = {};
  int no = 0, ne = 0;
  for (int i = 0; i < na; i += 2) odd[no++] = a[i];
  const int noA = no;
  for (int i = 0; i < nb; i += 2) odd[no++] = b[i];
  for (int i = 1; i < na; i += 2) even[ne++] = a[i];
  const int neA = ne;
  for (int i = 1; i < nb; i += 2) even[ne++] = b[i];
  oddEvenMerge(net, odd, noA, odd + noA, no - noA, v);
  oddEvenMerge(net, even, neA, even + neA, ne - neA, w);
  int m = 0, i = 1, j = 0;
  merged[m++] = v[0];
  while (i < no || j < ne) {
    if (i < no && j < ne) {
      addComparator(net, w[j], v[i]);
      merged[m++] = w[j++];
      merged[m++] = v[i++];
    } else if (j < ne) {
      merged[m++] = w[j++];
    } else {
      merged[m++] = v[i++];
    }
  }
}

// Sorts slots [first, first + n) by merging sorted halves.
constexpr void mergeSort(Comparators& net, int first, int n, int* sorted)
{
  if (n == 1) {
    sorted[0] = first;
    return;
  }
  int a[32] = {}, b[32] = {};
  mergeSort(net, first, n / 2, a);
  mergeSort(net, first + n / 2, n - n / 2, b);
  oddEvenMerge(net, a, n / 2, b, n - n / 2, sorted);
}

// The nine values of a column sorted: order[r] is the slot of rank r.
struct ColumnSort {
  Comparators net;
  int order[9] = {};
};

constexpr ColumnSort buildColumnSort()
{
  ColumnSort s;
  mergeSort(s.net, 0, 9, s.order);
  return s;
}

// The median of three sorted columns in slots 0-8, 9-17 and 18-26: their
// merge, pruned to the comparators that can reach the middle output.
struct MedianOfColumns {
  Comparators net;
  int out = 0;
};

constexpr MedianOfColumns buildMedianOfColumns()
{
  Comparators all;
  int a[9] = {}, b[9] = {}, c[9] = {}, ab[18] = {}, abc[27] = {};
  for (int i = 0; i < 9; i++) {
    a[i] = i;
    b[i] = 9 + i;
    c[i] = 18 + i;
  }
  oddEvenMerge(all, a, 9, b, 9, ab);
  oddEvenMerge(all, ab, 18, c, 9, abc);
  MedianOfColumns m;
  m.out = abc[13];
  bool needed[27] = {}, keep[128] = {};
  needed[m.out] = true;
  for (int k = all.size - 1; k >= 0; k--)
    if (needed[all.lo[k]] || needed[all.hi[k]]) {
      keep[k] = true;
      needed[all.lo[k]] = needed[all.hi[k]] = true;
    }
  for (int k = 0; k < all.size; k++)
    if (keep[k]) addComparator(m.net, all.lo[k], all.hi[k]);
  return m;
}

constexpr ColumnSort kColumnSort = buildColumnSort();
constexpr MedianOfColumns kMedianOfColumns = buildMedianOfColumns();
// The comparator lists again as variables of their own, to be template arguments.
constexpr Comparators kColumnSortNet = kColumnSort.net;
constexpr Comparators kMedianOfColumnsNet = kMedianOfColumns.net;

constexpr void runComparators(const Comparators& net, int* v)
{
  for (int k = 0; k < net.size; k++) {
    const int lo = std::min(v[net.lo[k]], v[net.hi[k]]), hi = std::max(v[net.lo[k]], v[net.hi[k]]);
    v[net.lo[k]] = lo;
    v[net.hi[k]] = hi;
  }
}

// Both networks checked on every input of zeros and ones (for a comparator
// network that settles every input).
constexpr bool columnSortSorts()
{
  for (int bits = 0; bits < 512; bits++) {
    int v[9] = {};
    for (int i = 0; i < 9; i++) v[i] = bits >> i & 1;
    runComparators(kColumnSort.net, v);
    for (int r = 1; r < 9; r++)
      if (v[kColumnSort.order[r - 1]] > v[kColumnSort.order[r]]) return false;
  }
  return true;
}

constexpr bool medianOfColumnsSelects()
{
  for (int za = 0; za <= 9; za++)
    for (int zb = 0; zb <= 9; zb++)
      for (int zc = 0; zc <= 9; zc++) {
        int v[27] = {};
        for (int i = 0; i < 9; i++) {
          v[i] = i >= za;
          v[9 + i] = i >= zb;
          v[18 + i] = i >= zc;
        }
        runComparators(kMedianOfColumns.net, v);
        if (v[kMedianOfColumns.out] != (za + zb + zc <= 13)) return false;
      }
  return true;
}

static_assert(columnSortSorts(), "the column sort must sort nine values");
static_assert(medianOfColumnsSelects(), "the merge must select the 14th of 27 values");

template<const Comparators& N, class V, size_t... C>
__attribute__((always_inline)) inline void exchangeAll(V* v, std::index_sequence<C...>)
{
  (gvxMedianSelect::exchange(v[N.lo[C]], v[N.hi[C]]), ...);
}

// Up to one vector of keys from p, or to p: the last block of a row may hold
// fewer lanes than the vector (the spare lanes are zeros and are not kept).
template<class V, class U>
__attribute__((always_inline)) inline void loadLanes(V& v, const U* p, size_t lanes)
{
  if (lanes * sizeof(U) == sizeof(V)) {
    std::memcpy(&v, p, sizeof(V));
  } else {
    v = V{};
    std::memcpy(&v, p, lanes * sizeof(U));
  }
}

template<class V, class U>
__attribute__((always_inline)) inline void storeLanes(U* p, const V& v, size_t lanes)
{
  if (lanes * sizeof(U) == sizeof(V))
    std::memcpy(p, &v, sizeof(V));
  else
    std::memcpy(p, &v, lanes * sizeof(U));
}

// The loops over the nine ranks unrolled at compile time, so that every
// vector is named by a constant and stays in its register.

// v[r] from the nine window rows, the block at x0.
template<class V, class U, size_t... R>
__attribute__((always_inline)) inline void loadColumn(V* v, const U* const* column, ptrdiff_t x0, size_t lanes,
                                                      std::index_sequence<R...>)
{
  (loadLanes(v[R], column[R] + x0, lanes), ...);
}

// Rank r of the sorted block to row r of the sorted columns.
template<class V, class U, size_t... R>
__attribute__((always_inline)) inline void storeSorted(U* columns, size_t stride, const V* v, size_t lanes,
                                                       std::index_sequence<R...>)
{
  (storeLanes(columns + R * stride, v[kColumnSort.order[R]], lanes), ...);
}

// The sorted columns x0 - 1 + dx of the block into slots 9 * dx to 9 * dx + 8.
template<class V, class U, size_t... S>
__attribute__((always_inline)) inline void loadThreeColumns(V* v, const U* columns, size_t stride, ptrdiff_t x0,
                                                            size_t lanes, std::index_sequence<S...>)
{
  (loadLanes(v[S], columns + (S % 9) * stride + size_t(x0) + S / 9, lanes), ...);
}

template<int W, class U>
__attribute__((always_inline)) inline void median26Row(const U* const* rows, U* out, ptrdiff_t nx, U* columns)
{
  typedef U V __attribute__((vector_size(W)));
  constexpr ptrdiff_t L = W / ptrdiff_t(sizeof(U));
  const size_t stride = size_t(nx) + 2;
  // The rows of the nine offsets with dx = 0.
  const U* column[9] = {};
  for (int k = 0, n = 0; k < 27; k++)
    if (gvxN26Table.off[k].dx == 0) column[n++] = rows[k];
  // Sorted columns for x = -1 to nx at columns[r * stride + x + 1], rank r.
  for (ptrdiff_t x0 = 0; x0 < nx; x0 += L) {
    const size_t lanes = size_t(std::min(L, nx - x0));
    V v[9];
    loadColumn(v, column, x0, lanes, std::make_index_sequence<9>());
    exchangeAll<kColumnSortNet>(v, std::make_index_sequence<size_t(kColumnSortNet.size)>());
    storeSorted(columns + 1 + x0, stride, v, lanes, std::make_index_sequence<9>());
  }
  const size_t before = size_t(1 + gvxReflect(-1, int(nx))), after = size_t(1 + gvxReflect(nx, int(nx)));
  for (size_t r = 0; r < 9; r++) {
    columns[r * stride] = columns[r * stride + before];
    columns[r * stride + size_t(nx) + 1] = columns[r * stride + after];
  }
  // Each voxel's median from the sorted columns x - 1, x and x + 1.
  for (ptrdiff_t x0 = 0; x0 < nx; x0 += L) {
    const size_t lanes = size_t(std::min(L, nx - x0));
    V v[27];
    loadThreeColumns(v, columns, stride, x0, lanes, std::make_index_sequence<27>());
    exchangeAll<kMedianOfColumnsNet>(v, std::make_index_sequence<size_t(kMedianOfColumnsNet.size)>());
    storeLanes(out + x0, v[kMedianOfColumns.out], lanes);
  }
}

template<int W, class U>
__attribute__((always_inline)) inline void medianRow(int values, const U* const* rows, U* out, ptrdiff_t nx,
                                                     U* scratch)
{
  switch (values) {
  case 7: gvxRankRow<W, gvxMedianSelect>(rows, gvxN6Table, out, nx); break;
  case 19: gvxRankRow<W, gvxMedianSelect>(rows, gvxN18Table, out, nx); break;
  default: median26Row<W>(rows, out, nx, scratch); break;
  }
}

template<class U>
void medianBase(int values, const U* const* rows, U* out, ptrdiff_t nx, U* scratch)
{
  medianRow<gvxBaseVectorBytes>(values, rows, out, nx, scratch);
}

#if defined(__x86_64__) || defined(__i386__)

template<class U>
__attribute__((target("avx2"))) void medianAvx2(int values, const U* const* rows, U* out, ptrdiff_t nx, U* scratch)
{
  medianRow<32>(values, rows, out, nx, scratch);
}

template<class U>
__attribute__((target("avx512f,avx512bw"))) void medianAvx512(int values, const U* const* rows, U* out,
                                                              ptrdiff_t nx, U* scratch)
{
  medianRow<64>(values, rows, out, nx, scratch);
}

template<class U>
void median(int values, const U* const* rows, U* out, ptrdiff_t nx, U* scratch)
{
  if (GVX_RANK_KERNEL_CAP >= 2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    medianAvx512(values, rows, out, nx, scratch);
  else if (GVX_RANK_KERNEL_CAP >= 1 && __builtin_cpu_supports("avx2"))
    medianAvx2(values, rows, out, nx, scratch);
  else
    medianBase(values, rows, out, nx, scratch);
}

#else

template<class U>
void median(int values, const U* const* rows, U* out, ptrdiff_t nx, U* scratch)
{
  medianBase(values, rows, out, nx, scratch);
}

#endif

} // namespace

void gvxMedianKeyRow(int values, const uint8_t* const* rows, uint8_t* out, ptrdiff_t nx, uint8_t* scratch)
{
  median(values, rows, out, nx, scratch);
}

void gvxMedianKeyRow(int values, const int16_t* const* rows, int16_t* out, ptrdiff_t nx, int16_t* scratch)
{
  median(values, rows, out, nx, scratch);
}

void gvxMedianKeyRow(int values, const int32_t* const* rows, int32_t* out, ptrdiff_t nx, int32_t* scratch)
{
  median(values, rows, out, nx, scratch);
}

void gvxMedianKeyRow(int values, const int64_t* const* rows, int64_t* out, ptrdiff_t nx, int64_t* scratch)
{
  median(values, rows, out, nx, scratch);
}
