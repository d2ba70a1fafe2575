// Quarter turns about the three axes and the point-mirroring octant exchange
// of a band.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gvxTurnTiles.h"
#include "gvxVoxelOps.h"

// Asks for the cache lines of a row read soon: the rows of a plane lie far
// apart, too many for the processor's own stream detection.
static inline void gvxPrefetchRow(const void* row, size_t bytes)
{
  const char* const p = static_cast<const char*>(row);
  for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(p + i);
  __builtin_prefetch(p + bytes - 1);
}

// A tile cut by the plane's edge: `rows` x `cols` elements (each at most L)
// through a whole tile in `pad`, 2 * 64 * 64 bytes.
template<size_t E>
static void gvxTransposeEdgeTile(const unsigned char* in, ptrdiff_t inStride, unsigned char* out, ptrdiff_t outStride,
                                 int rows, int cols, gvxTileFn tile, unsigned char* pad)
{
  constexpr size_t L = 64 / E;
  unsigned char* const turned = pad + 64 * L;
  for (int r = 0; r < rows; r++) std::memcpy(pad + r * 64, in + r * inStride, cols * E);
  tile(pad, 64, turned, 64);
  for (int j = 0; j < cols; j++) std::memcpy(out + j * outStride, turned + j * 64, rows * E);
}

// A row of `bytes` in a buffer: an odd number of whole cache lines, so that
// the rows of a tile never lie a power of two apart and fall into as many
// cache sets as there are rows.
static inline size_t gvxPaddedRow(size_t bytes)
{
  return (((bytes + 63) >> 6) | 1) << 6;
}

// Old columns in one strip of gvxTurnPlane: about 128 KiB a buffer, in whole
// tiles.
template<class T>
static int gvxTurnStrip(int rows, int cols)
{
  constexpr int L = int(64 / sizeof(T));
  const size_t fit = (size_t(128) << 10) / (size_t(rows) * sizeof(T));
  return int(std::min(size_t(cols), std::max(size_t(L), fit / L * L)));
}

// Bytes of the scratch that gvxTurnPlane needs, 64-byte aligned: the strip,
// its turned form and the pad of the edge tiles.
template<class T>
static size_t gvxTurnScratch(int rows, int cols)
{
  const size_t strip = size_t(gvxTurnStrip<T>(rows, cols));
  return gvxPaddedRow(strip * sizeof(T)) * rows + gvxPaddedRow(size_t(rows) * sizeof(T)) * strip + 2 * 64 * 64;
}

// `ahead` is the offset from src to the plane turned next (0: none), whose
// far rows are fetched while this one turns.
template<class T>
static void gvxTurnPlane(T* dst, ptrdiff_t dstRow, const T* src, ptrdiff_t srcRow, int rows,
                         int cols, ptrdiff_t ahead, unsigned char* scratch)
{
  constexpr size_t E = sizeof(T);
  constexpr int L = int(64 / E);
  const int strip = gvxTurnStrip<T>(rows, cols);
  // Old rows close enough that a tile's lines span at most 32 KiB are read
  // where they are; new rows that close are written by the tiles themselves,
  // others are gathered whole first.
  const bool near = size_t(std::abs(srcRow)) * E * L <= 32768;
  const bool nearOut = size_t(std::abs(dstRow)) * E * L <= 32768;
  const ptrdiff_t aStride = near ? srcRow * ptrdiff_t(E) : ptrdiff_t(gvxPaddedRow(size_t(strip) * E));
  const ptrdiff_t bStride = nearOut ? -dstRow * ptrdiff_t(E) : ptrdiff_t(gvxPaddedRow(size_t(rows) * E));
  unsigned char* const a = scratch;
  unsigned char* const b = scratch + gvxPaddedRow(size_t(strip) * E) * rows;
  unsigned char* const pad = b + gvxPaddedRow(size_t(rows) * E) * strip;
  const gvxTileFn tile = gvxTileTransposer<E>();
  for (int c0 = 0; c0 < cols; c0 += strip) {
    const int w = std::min(strip, cols - c0);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(src + c0);
    if (!near) {
      for (int r = 0; r < rows; r++) {
        if (ahead) gvxPrefetchRow(src + ahead + r * srcRow + c0, w * E);
        std::memcpy(a + r * aStride, src + r * srcRow + c0, w * E);
      }
      in = a;
    }
    // New row q = cols-1-(c0+j) holds old column c0+j: turned[j][r] = in[r][j],
    // tile by tile; the tiles cut by the edges go through a whole one.
    unsigned char* const turned = nearOut ? reinterpret_cast<unsigned char*>(dst + (cols - 1 - c0) * dstRow) : b;
    for (int r = 0; r < rows; r += L)
      for (int j = 0; j < w; j += L) {
        const unsigned char* const from = in + r * aStride + j * ptrdiff_t(E);
        unsigned char* const to = turned + j * bStride + r * ptrdiff_t(E);
        if (r + L <= rows && j + L <= w)
          tile(from, aStride, to, bStride);
        else
          gvxTransposeEdgeTile<E>(from, aStride, to, bStride, std::min(L, rows - r), std::min(L, w - j), tile, pad);
      }
    if (!nearOut)
      for (int j = 0; j < w; j++) std::memcpy(dst + (cols - 1 - (c0 + j)) * dstRow, b + j * bStride, rows * E);
  }
}

// Planes that gvxTurnPlanes turns in one pass: about 128 KiB of old voxels,
// so that the rows of neighbouring planes, which lie side by side in both
// stores, are read and written as runs of several planes rather than as short
// rows a slice apart. Larger groups measured no faster.
template<class T>
static int gvxTurnGroup(int rows, int cols, int planes)
{
  const size_t plane = size_t(rows) * size_t(cols) * sizeof(T);
  return int(std::clamp((size_t(128) << 10) / plane, size_t(1), size_t(planes)));
}

// Bytes of the scratch that gvxTurnPlanes needs for `group` planes, 64-byte
// aligned: the old rows of the group, the new rows of one tile column and the
// pad of the edge tiles.
template<class T>
static size_t gvxTurnPlanesScratch(int rows, int cols, int group)
{
  constexpr size_t L = 64 / sizeof(T);
  return gvxPaddedRow(size_t(group) * cols * sizeof(T)) * rows +
         gvxPaddedRow(size_t(group) * rows * sizeof(T)) * L + 2 * 64 * 64;
}

// Turns `planes` neighbouring planes as gvxTurnPlane turns one: old row r of
// plane k is src + r*srcRow + k*cols, new row j of plane k is dst + j*dstRow +
// k*rows. Every old row of the group is read before any new one is written,
// so dst may be where src is.
template<class T>
static void gvxTurnPlanes(T* dst, ptrdiff_t dstRow, const T* src, ptrdiff_t srcRow, int rows, int cols,
                          int planes, unsigned char* scratch)
{
  constexpr size_t E = sizeof(T);
  constexpr int L = int(64 / E);
  const size_t inRun = size_t(planes) * cols * E, outRun = size_t(planes) * rows * E;
  const ptrdiff_t aStride = ptrdiff_t(gvxPaddedRow(inRun)), bStride = ptrdiff_t(gvxPaddedRow(outRun));
  unsigned char* const a = scratch;
  unsigned char* const b = a + aStride * rows;
  unsigned char* const pad = b + bStride * L;
  const gvxTileFn tile = gvxTileTransposer<E>();
  for (int r = 0; r < rows; r++) std::memcpy(a + r * aStride, src + r * srcRow, inRun);
  // New row cols-1-c of plane k holds old column c of plane k, one tile column
  // of every plane at a time.
  for (int c0 = 0; c0 < cols; c0 += L) {
    const int w = std::min(L, cols - c0);
    for (int k = 0; k < planes; k++)
      for (int r = 0; r < rows; r += L) {
        const unsigned char* const from = a + r * aStride + (size_t(k) * cols + c0) * E;
        unsigned char* const to = b + (size_t(k) * rows + r) * E;
        if (r + L <= rows && w == L)
          tile(from, aStride, to, bStride);
        else
          gvxTransposeEdgeTile<E>(from, aStride, to, bStride, std::min(L, rows - r), w, tile, pad);
      }
    for (int j = 0; j < w; j++) std::memcpy(dst + (cols - 1 - (c0 + j)) * dstRow, b + j * bStride, outRun);
  }
}

// Whether a side of `a` or `b` voxels is shorter than a tile: every tile of
// such a plane is cut by its edge, and a whole tile turned for each cut one
// costs up to a tile's width times the voxels it holds.
template<class T>
static bool gvxShorterThanTile(int a, int b)
{
  return std::min(a, b) < int(64 / sizeof(T));
}

// Whether a new slice of the sizes n of a turn about y is shorter than a cache
// line: the new voxels along an old row then lie less than a line apart.
template<class T>
static bool gvxShortNewSlices(const int n[3])
{
  return size_t(n[0]) * size_t(n[1]) < 64 / sizeof(T);
}

// Whether gvxPermuteCopy turns voxel by voxel (q as there): when the old rows
// are shorter than a tile or, about z, the new rows are. About y, short new
// rows beside long old ones stay with the tiles: the new voxels along an old
// row lie a new slice apart there, so that copying along the old rows would
// write one cache line per voxel; unless a new slice is shorter than a line,
// when one pass over the whole band writes every line whole.
template<class T>
static bool gvxTurnDirect(const int n[3], int q)
{
  return gvxShorterThanTile<T>(n[q], q == 1 ? n[0] : n[q]) || (q == 2 && gvxShortNewSlices<T>(n));
}

// dst[i*d[0] + j*d[1] + k*d[2]] = src[i*s[0] + j*s[1] + k*s[2]] for i, j, k
// below n[0], n[1], n[2]. The innermost loop runs along the longest axis, in
// blocks of about 16 KiB of voxels across the other two, so that the lines a
// block reads and writes stay in the first-level cache while the loops cross
// it.
template<class T>
static void gvxCopyStrided(T* dst, const ptrdiff_t dstStride[3], const T* src, const ptrdiff_t srcStride[3],
                           const int size[3])
{
  ptrdiff_t d[3] = {dstStride[0], dstStride[1], dstStride[2]}, s[3] = {srcStride[0], srcStride[1], srcStride[2]};
  int n[3] = {size[0], size[1], size[2]};
  const int longest = int(std::max_element(n, n + 3) - n);
  std::swap(n[0], n[longest]), std::swap(d[0], d[longest]), std::swap(s[0], s[longest]);
  const size_t across = size_t(n[1]) * size_t(n[2]);
  // At least 16 voxels a block, but never more than the axis holds, which may
  // be fewer than 16.
  const int block = int(std::min(std::max((size_t(16) << 10) / sizeof(T) / across, size_t(16)), size_t(n[0])));
  for (int i0 = 0; i0 < n[0]; i0 += block) {
    const int i1 = std::min(n[0], i0 + block);
    for (int k = 0; k < n[2]; k++)
      for (int j = 0; j < n[1]; j++) {
        T* const out = dst + j * d[1] + k * d[2];
        const T* const in = src + j * s[1] + k * s[2];
        for (int i = i0; i < i1; i++) out[i * d[0]] = in[i * s[0]];
      }
  }
}

// The planes of axis o = 3 - q that gvxTurnDirectly takes at a time: about
// 128 KiB of them, or about y with new slices shorter than a line all of them,
// since a pass writes only the voxels of its planes in every new slice.
template<class T>
static int gvxTurnDirectGroup(const int n[3], int q)
{
  return q == 2 && gvxShortNewSlices<T>(n) ? n[1] : gvxTurnGroup<T>(n[0], n[q], n[3 - q]);
}

// The voxels that gvxTurnDirectly holds at a time: a group of planes of axis
// o = 3 - q, or none when it reads the old store where it is (not in place,
// about y every plane in one group).
template<class T>
static size_t gvxTurnDirectHeld(const int n[3], int q, bool inPlace)
{
  const int group = gvxTurnDirectGroup<T>(n, q);
  if (!inPlace && q == 2 && group == n[1]) return 0;
  return size_t(n[0]) * size_t(n[q]) * size_t(group);
}

// The direct road of gvxPermuteCopy. The old voxels of a group of planes of
// axis o are first gathered into `held`, in their own order but without the
// rest of the old store between them, so that the copy into the new store
// reads them a few voxels apart rather than a plane or a slice apart; and in
// place every old voxel of the group is read before its new ones, which lie
// where they were, are written. A group that is one block of the old store
// is read where it is, unless in place.
template<class T>
static void gvxTurnDirectly(T* dst, const int n[3], const T* src, const ptrdiff_t s[3], int q, bool inPlace,
                            T* held)
{
  const int o = 3 - q;
  const ptrdiff_t d[3] = {1, n[0], ptrdiff_t(n[0]) * n[1]};
  const int group = gvxTurnDirectGroup<T>(n, q);
  for (int io = 0; io < n[o]; io += group) {
    int m[3] = {n[0], n[1], n[2]};
    m[o] = std::min(group, n[o] - io);
    const T* const first = src + io * s[o] - (n[q] - 1);
    ptrdiff_t h[3] = {s[0], s[1], s[2]};
    // About z the planes of the group are one block of the old store; about y
    // its old rows are runs of neighbouring planes side by side, one block
    // when they follow each other.
    const size_t run = o == 2 ? size_t(m[0]) * m[1] * m[2] : size_t(m[1]) * size_t(m[2]);
    const bool block = o == 2 || ptrdiff_t(run) == s[0];
    const T* from = first;
    if (inPlace || !block) {
      for (int r = 0; r < (o == 2 ? 1 : m[0]); r++) std::memcpy(held + r * run, first + r * s[0], run * sizeof(T));
      if (o == 1) h[0] = ptrdiff_t(run), h[1] = m[2];
      from = held;
    }
    gvxCopyStrided(dst + io * d[o], d, from + (n[q] - 1), h, m);
  }
}

// The new raster dst (sizes n) from the old one: new voxel (x, y, z) is old
// voxel src[x*s[0] + y*s[1] + z*s[2]], src pointing at the voxel that new
// voxel (0, 0, 0) takes. When s[0] is 1 the new rows are old rows, copied
// whole. Otherwise new x runs along an old axis that is not x, and the old
// rows run along new axis q backwards (s[q] is -1): every plane of the third
// axis o is one turned plane. With `inPlace` dst and src share the store and
// each new plane lies where its old plane was, which is then read first.
// `scratch` holds gvxPermuteScratch bytes, 64-byte aligned.
//
// A new store one voxel wide along x whose z runs along the old rows
// backwards is a single turned plane of y and z, whichever the turn.
template<class T>
static bool gvxOnePlane(const int n[3], const ptrdiff_t s[3], bool inPlace)
{
  return n[0] == 1 && s[2] == -1 && !inPlace;
}

// About y the tiles take neighbouring planes together (gvxTurnPlanes), which
// gathers a group whole: in place, where a plane must be read before it is
// written, or while a plane is at most the 128 KiB of a group. A larger plane
// turns in strips (gvxTurnPlane), so that the scratch beside the new store is
// a strip, not a plane that may hold the whole band.
template<class T>
static bool gvxTurnPlanesTogether(const int n[3], bool inPlace)
{
  return inPlace || size_t(n[0]) * size_t(n[2]) * sizeof(T) <= (size_t(128) << 10);
}

template<class T>
static size_t gvxPermuteScratch(const int n[3], const ptrdiff_t s[3], bool inPlace)
{
  if (gvxOnePlane<T>(n, s, inPlace)) return gvxShorterThanTile<T>(n[1], n[2]) ? 0 : gvxTurnScratch<T>(n[1], n[2]);
  if (s[0] == 1) return 0;
  const int q = s[1] == -1 ? 1 : 2;
  if (gvxTurnDirect<T>(n, q)) return gvxTurnDirectHeld<T>(n, q, inPlace) * sizeof(T);
  if (q == 2 && gvxTurnPlanesTogether<T>(n, inPlace))
    return gvxTurnPlanesScratch<T>(n[0], n[2], gvxTurnGroup<T>(n[0], n[2], n[1]));
  return gvxTurnScratch<T>(n[0], n[q]) + (inPlace ? size_t(n[0]) * gvxPaddedRow(n[q] * sizeof(T)) : 0);
}

template<class T>
static void gvxPermuteCopy(T* dst, const int n[3], const T* src, const ptrdiff_t s[3], bool inPlace,
                           unsigned char* scratch)
{
  const ptrdiff_t d[3] = {1, n[0], ptrdiff_t(n[0]) * n[1]};
  if (gvxOnePlane<T>(n, s, inPlace)) {
    if (gvxShorterThanTile<T>(n[1], n[2]))
      gvxCopyStrided(dst, d, src, s, n);
    else
      gvxTurnPlane(dst, d[2], src - (n[2] - 1), s[1], n[1], n[2], 0, scratch);
    return;
  }
  if (s[0] == 1) {
    // In place this is a band one voxel wide across the turn: its store
    // already reads in the new order.
    if (inPlace) return;
    for (int z = 0; z < n[2]; z++)
      for (int y = 0; y < n[1]; y++)
        std::memcpy(dst + y * d[1] + z * d[2], src + y * s[1] + z * s[2], size_t(n[0]) * sizeof(T));
    return;
  }
  const int q = s[1] == -1 ? 1 : 2, o = 3 - q;
  GVX_ASSERT(s[q] == -1);
  if (gvxTurnDirect<T>(n, q)) {
    gvxTurnDirectly(dst, n, src, s, q, inPlace, reinterpret_cast<T*>(scratch));
    return;
  }
  if (o == 1 && gvxTurnPlanesTogether<T>(n, inPlace)) {
    // Neighbouring planes lie one old row and one new row apart.
    GVX_ASSERT(s[1] == n[2]);
    const int group = gvxTurnGroup<T>(n[0], n[2], n[1]);
    for (int io = 0; io < n[1]; io += group)
      gvxTurnPlanes(dst + io * d[1], d[2], src + io * s[1] - (n[2] - 1), s[0], n[0], n[2],
                    std::min(group, n[1] - io), scratch);
    return;
  }
  // One plane at a time in strips: about z, and about y large planes into a
  // new store.
  unsigned char* const turn = scratch;
  T* const plane = reinterpret_cast<T*>(scratch + gvxTurnScratch<T>(n[0], n[q]));
  const size_t rowBytes = size_t(n[q]) * sizeof(T);
  for (int io = 0; io < n[o]; io++) {
    const T* rows = src + io * s[o] - (n[q] - 1);
    ptrdiff_t rowStride = s[0];
    const ptrdiff_t ahead = io + 1 < n[o] ? s[o] : 0;
    if (inPlace) {
      const ptrdiff_t padded = ptrdiff_t(gvxPaddedRow(rowBytes) / sizeof(T));
      for (int r = 0; r < n[0]; r++) {
        if (ahead) gvxPrefetchRow(rows + ahead + r * rowStride, rowBytes);
        std::memcpy(plane + r * padded, rows + r * rowStride, rowBytes);
      }
      rows = plane;
      rowStride = padded;
    }
    gvxTurnPlane(dst + io * d[o], d[q], rows, rowStride, n[0], n[q], inPlace ? 0 : ahead, turn);
  }
}

// A quarter turn about x of a band whose y and z sizes are equal m, in place:
// new row (y, z) is old row (m-1-z, y), so the rows go round in cycles of four.
// `held` holds one row.
template<class T>
static void gvxTurnRowsInPlace(T* data, int nx, int m, T* held)
{
  const size_t bytes = size_t(nx) * sizeof(T);
  const auto row = [=](int y, int z) { return data + size_t(nx) * (y + size_t(m) * z); };
  for (int y = 0; y < m / 2; y++)
    for (int z = 0; z < (m + 1) / 2; z++) {
      T* const a = row(y, z);
      T* const b = row(m - 1 - z, y);
      T* const c = row(m - 1 - y, m - 1 - z);
      T* const e = row(z, m - 1 - y);
      std::memcpy(held, a, bytes);
      std::memcpy(a, b, bytes);
      std::memcpy(b, c, bytes);
      std::memcpy(c, e, bytes);
      std::memcpy(e, held, bytes);
    }
}

// Of the two axes p < q that the turn exchanges, new coordinate p is old
// coordinate q and new coordinate q is old coordinate p reversed: new voxel
// (.., c_p, .., c_q) takes old voxel (.., n_p-1-c_q, .., c_p). A turn about z,
// or about another axis when p and q have one size, keeps every new plane
// where its old plane was and is made in place; otherwise the new raster is
// built before the old one goes, so an allocation failure leaves the band as
// it was.
template<class T, class RASTER>
void gvxBand<T, RASTER>::quarterTurn(int about)
{
  static const char* const names[3] = {"gvxBand<T, RASTER>::rotX90", "gvxBand<T, RASTER>::rotY90",
                                       "gvxBand<T, RASTER>::rotZ90"};
  const int p = gvxTurnAxes[about][0], q = gvxTurnAxes[about][1];
  const int old[3] = {nx, ny, nz};
  const ptrdiff_t stride[3] = {1, nx, ptrdiff_t(nx) * ny};
  int n[3] = {nx, ny, nz};
  n[p] = old[q];
  n[q] = old[p];
  ptrdiff_t s[3] = {stride[0], stride[1], stride[2]};
  s[p] = stride[q];
  s[q] = -stride[p];
  const bool inPlace = about == 2 || old[p] == old[q];
  const T* const from = raster->data + (old[p] - 1) * stride[p];
  const size_t scratchBytes =
      voxelCount() == 0 ? 0
      : inPlace && about == 0 ? size_t(nx) * sizeof(T)
                              : gvxPermuteScratch<T>(n, s, inPlace);
  RASTER* r = inPlace ? raster : new (std::nothrow) RASTER(n[0], n[1], n[2]);
  unsigned char* const scratch =
      scratchBytes ? static_cast<unsigned char*>(gvxAllocStore(scratchBytes)) : nullptr;
  if (!r || (scratchBytes && !scratch)) {
    std::fprintf(stderr, "%s allocation error\n", names[about]);
    std::exit(1);
  }
  if (voxelCount() > 0) {
    if (inPlace && about == 0)
      gvxTurnRowsInPlace(raster->data, nx, ny, reinterpret_cast<T*>(scratch));
    else
      gvxPermuteCopy(r->data, n, from, s, inPlace, scratch);
  }
  gvxFreeStore(scratch);
  if (inPlace) {
    raster->nx = n[0];
    raster->ny = n[1];
    raster->nz = n[2];
    raster->nxy = size_t(n[0]) * size_t(n[1]);
  } else {
    delete raster;
    raster = r;
  }
  nx = n[0];
  ny = n[1];
  nz = n[2];
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::rotX90()
{
  quarterTurn(0);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::rotY90()
{
  quarterTurn(1);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::rotZ90()
{
  quarterTurn(2);
}

// The octant below half of every size trades places with the opposite octant,
// each voxel with its mirror through the centre; the middle plane of an odd
// size and the six other octants stay.
template<class T, class RASTER>
void gvxBand<T, RASTER>::transpose()
{
  const int hx = nx / 2, hy = ny / 2, hz = nz / 2;
  for (int z = 0; z < hz; z++)
    for (int y = 0; y < hy; y++) {
      T* const a = rowStartPtr(y, z);
      T* const b = rowStartPtr(ny - 1 - y, nz - 1 - z);
      for (int x = 0; x < hx; x++) std::swap(a[x], b[nx - 1 - x]);
    }
}
