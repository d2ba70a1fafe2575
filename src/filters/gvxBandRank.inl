// Neighbourhood rank filters (minimum, maximum, median) and the edge marker of
// a band, over the 6-, 18- and 26-neighbourhood.
//
// One driver runs them all: a window of three slice copies taken before the
// slices are overwritten, so that every result comes from the band's values
// before the call, while results go straight into the band. A neighbourhood is
// a table of offsets; the filters differ only in the selector applied to the
// values the table gathers (gvxRankKernel.h selects one row at a time). The
// medians hold their window as order keys and select on the keys with the
// processor's widest vectors (gvxMedianKeys.cpp). Borders follow the store's
// rule (gvxReflect): reflect once about the edge voxel, then clamp, so an axis
// of one voxel repeats its only voxel.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "gvxBand.h"
#include "gvxRankKernel.h"
#include "gvxMedianKeys.h"
#include "gvxRawRaster.h"

// ---- the three-slice window driver ----------------------------------------

// Walks the nx*ny*nz voxels of a band slice by slice with a window of three
// slice buffers of B, each holding a slice of the band as it was before the
// call (load(buffer, s) fills a buffer from slice s of the band, which is not
// yet written). For every row y of slice z, row(rows, z, y, scratch) gets
// rows[k], the window row that offset k of nb reads, and `extra` values of
// scratch. All the buffers are requested before anything is written; when
// they cannot be had, `failure` is written on stderr and the process ends
// with status 1, the band unchanged.
template<class B, int K, class Load, class Row>
void gvxWindowFilter(ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t nz, const gvxNeighbourhood<K>& nb, size_t extra,
                     const char* failure, Load load, Row row)
{
  size_t slice = 0, all = 0;
  const bool sizeOk = nx >= 0 && ny >= 0 && nz >= 0 &&
                      !__builtin_mul_overflow(size_t(nx), size_t(ny), &slice) &&
                      !__builtin_mul_overflow(slice, size_t(3), &all) &&
                      !__builtin_add_overflow(all, extra, &all) &&
                      all <= std::numeric_limits<size_t>::max() / sizeof(B);
  B* buf = sizeOk ? new (std::nothrow) B[all > 0 ? all : 1] : nullptr;
  if (!buf) {
    std::fprintf(stderr, "%sallocation error\n", failure);
    std::exit(1);
  }
  if (slice == 0 || nz == 0) {
    delete[] buf;
    return;
  }

  // held[i]: the slice whose values from before the call buffer i holds.
  B* ring[3] = {buf, buf + slice, buf + 2 * slice};
  B* scratch = buf + 3 * slice;
  ptrdiff_t held[3] = {-1, -1, -1};
  // The buffer holding the original values of slice s; one not needed for
  // slices keepA and keepB is loaded from the band when none holds s.
  auto fetch = [&](ptrdiff_t s, ptrdiff_t keepA, ptrdiff_t keepB) -> const B* {
    for (int i = 0; i < 3; i++)
      if (held[i] == s) return ring[i];
    int i = 0;
    while (held[i] == keepA || held[i] == keepB) i++;
    load(ring[i], s);
    held[i] = s;
    return ring[i];
  };

  for (ptrdiff_t z = 0; z < nz; z++) {
    // Slice z and the one below are held from the step before (or are still
    // unwritten); the one above is unwritten unless it reflects back onto
    // z - 1 (the last slice) or z (a single slice).
    const ptrdiff_t zs[3] = {gvxReflect(z - 1, int(nz)), z, gvxReflect(z + 1, int(nz))};
    const B* sl[3];
    sl[1] = fetch(zs[1], zs[0], zs[2]);
    sl[0] = fetch(zs[0], zs[1], zs[2]);
    sl[2] = fetch(zs[2], zs[0], zs[1]);
    for (ptrdiff_t y = 0; y < ny; y++) {
      const B* rows[K];
      for (int k = 0; k < K; k++)
        rows[k] = sl[nb.off[k].dz + 1] + size_t(gvxReflect(y + nb.off[k].dy, int(ny))) * size_t(nx);
      row(rows, z, y, scratch);
    }
  }
  delete[] buf;
}

// Runs selector S over neighbourhood nb on the band's voxels in place, the
// window holding plain copies of the slices.
template<class T, class S, int K>
void gvxRankFilter(T* data, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t nz, const gvxNeighbourhood<K>& nb,
                   const char* failure)
{
  const size_t slice = size_t(nx) * size_t(ny);
  gvxWindowFilter<T>(
      nx, ny, nz, nb, 0, failure,
      [&](T* buf, ptrdiff_t s) { std::memcpy(buf, data + size_t(s) * slice, slice * sizeof(T)); },
      [&](const T* const* rows, ptrdiff_t z, ptrdiff_t y, T*) {
        gvxRankRow<gvxBaseVectorBytes, S>(rows, nb, data + size_t(z) * slice + size_t(y) * size_t(nx), nx);
      });
}

// ---- medians over order keys ----------------------------------------------

// The median's order as keys that compare as plain integers of the element's
// width: uint8_t for the 8-bit types, and int16_t, int32_t, int64_t for the
// wider ones (the sign bit flipped where the element's signedness differs).
// Floating point: -inf first, -0 just before +0, +inf, then every NaN (the
// positive ones, then the negative ones). Each element bit pattern has its
// own key, so a median key gives back exactly the voxel it came from.
template<class T>
struct gvxMedianOrder {
  typedef std::conditional_t<sizeof(T) == 1, uint8_t,
                             std::conditional_t<sizeof(T) == 2, int16_t,
                                                std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>
      Key;
  typedef std::make_unsigned_t<Key> Bits;
  static constexpr bool floating = std::is_floating_point_v<T>;
  static constexpr Bits sign = Bits(Bits(1) << (8 * sizeof(T) - 1));
  // Integers: the sign bit flips when the key's signedness is not the element's.
  static constexpr Bits flip = !floating && std::is_signed_v<T> != std::is_signed_v<Key> ? sign : 0;
  // Floating point: how many negative NaNs there are, moved above +NaN.
  static constexpr Bits negativeNaNs = floating ? Bits((Bits(1) << (std::numeric_limits<T>::digits - 1)) - 1) : 0;

  // Every bit but the sign where the sign is set, without a branch, so that
  // whole slices convert in vector registers.
  static Bits negativeMask(Bits b) { return Bits(Bits(Key(b) >> (8 * sizeof(T) - 1)) & Bits(~sign)); }

  static Key key(T v)
  {
    Bits b;
    std::memcpy(&b, &v, sizeof b);
    if constexpr (floating) {
      // Negative numbers: magnitude bits inverted, so that larger magnitudes
      // come first; then the negative NaNs, now lowest, wrap round to the top.
      b ^= negativeMask(b);
      b = Bits(b - negativeNaNs);
    } else {
      b ^= flip;
    }
    Key k;
    std::memcpy(&k, &b, sizeof k);
    return k;
  }
  static T value(Key k)
  {
    Bits b;
    std::memcpy(&b, &k, sizeof b);
    if constexpr (floating) {
      b = Bits(b + negativeNaNs);
      b ^= negativeMask(b);
    } else {
      b ^= flip;
    }
    T v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  }
};

// The median of the voxel at x when its list may hold NaNs of different bit
// patterns. NaNs tie in the median's order, so which of them the median is
// depends on the selection network; this is the network the filters have
// always run, lane by lane.
template<class T, int K, class Key>
T gvxMedianAmongNaNs(const Key* const* rows, const gvxNeighbourhood<K>& nb, ptrdiff_t x, ptrdiff_t nx)
{
  typedef T V __attribute__((vector_size(gvxBaseVectorBytes)));
  V v[K];
  for (int k = 0; k < K; k++) {
    const T t = gvxMedianOrder<T>::value(rows[k][gvxReflect(x + nb.off[k].dx, int(nx))]);
    for (size_t i = 0; i < sizeof(V) / sizeof(T); i++) v[k][i] = t;
  }
  return gvxMedianSelect::pick<K>(v)[0];
}

// The median filters: the window holds the slices as keys, converted once as
// each slice is loaded; a row of median keys comes from the processor's
// fastest kernel and goes back into the band as the voxels it names.
template<class T, int K>
void gvxMedianFilter(T* data, ptrdiff_t nx, ptrdiff_t ny, ptrdiff_t nz, const gvxNeighbourhood<K>& nb,
                     const char* failure)
{
  typedef gvxMedianOrder<T> O;
  typedef typename O::Key Key;
  const size_t slice = size_t(nx) * size_t(ny);
  // NaN keys lie above the key of +infinity.
  const Key lastNumber = O::floating ? O::key(std::numeric_limits<T>::infinity()) : Key(0);
  gvxWindowFilter<Key>(
      nx, ny, nz, nb, size_t(nx) + gvxMedianKeyScratch(nx), failure,
      [&](Key* buf, ptrdiff_t s) {
        const T* in = data + size_t(s) * slice;
        for (size_t i = 0; i < slice; i++) buf[i] = O::key(in[i]);
      },
      [&](const Key* const* rows, ptrdiff_t z, ptrdiff_t y, Key* medians) {
        gvxMedianKeyRow(K, rows, medians, nx, medians + nx);
        T* out = data + size_t(z) * slice + size_t(y) * size_t(nx);
        for (ptrdiff_t x = 0; x < nx; x++) out[x] = O::value(medians[x]);
        if constexpr (O::floating) {
          // A NaN median is exact when every NaN of the list is that one.
          for (ptrdiff_t x = 0; x < nx; x++) {
            if (medians[x] <= lastNumber) continue;
            bool mixed = false;
            for (int k = 0; k < K; k++) {
              const Key c = rows[k][gvxReflect(x + nb.off[k].dx, int(nx))];
              mixed = mixed || (c > lastNumber && c != medians[x]);
            }
            if (mixed) out[x] = gvxMedianAmongNaNs<T>(rows, nb, x, nx);
          }
        }
      });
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

#undef GVX_RANK_BAND_FILTER

#define GVX_MEDIAN_BAND_FILTER(NAME, TABLE)                                                 \
  template<class T, class RASTER>                                                          \
  void gvxBand<T, RASTER>::NAME()                                                          \
  {                                                                                        \
    gvxMedianFilter<T>(raster->data, nx, ny, nz, TABLE, GVX_RANK_FAILURE);                  \
  }

GVX_MEDIAN_BAND_FILTER(median6Filter, gvxN6Table)
GVX_MEDIAN_BAND_FILTER(median18Filter, gvxN18Table)
GVX_MEDIAN_BAND_FILTER(median26Filter, gvxN26Table)

#undef GVX_MEDIAN_BAND_FILTER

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
