// Quarter turns about the three axes and the point-mirroring octant exchange
// of a band.

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gvxVoxelOps.h"

// Transposes an L x L tile of E-byte elements, L = 64 / E (one cache line per
// tile row): element (i, j), at in + i*inStride + j*E, goes to
// out + j*outStride + i*E. With SSE2 the tile goes in blocks of 16 / E rows,
// each transposed in registers by log2(16 / E) rounds of interleaving rows i
// and i + half (the perfect shuffle of the row index).
template<size_t E>
static void gvxTransposeTile(const unsigned char* in, size_t inStride, unsigned char* out,
                             size_t outStride)
{
  constexpr int L = int(64 / E);
#if defined(__SSE2__)
  constexpr int N = int(16 / E);
  for (int bi = 0; bi < L; bi += N)
    for (int bj = 0; bj < L; bj += N) {
      __m128i v[N], w[N];
      // Fully unrolled, the rows stay in registers.
#pragma GCC unroll 16
      for (int i = 0; i < N; i++)
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (bi + i) * inStride + bj * E));
#pragma GCC unroll 4
      for (int round = 1; round < N; round *= 2) {
#pragma GCC unroll 8
        for (int i = 0; i < N / 2; i++) {
          const __m128i a = v[i], b = v[i + N / 2];
          if constexpr (E == 1) {
            w[2 * i] = _mm_unpacklo_epi8(a, b);
            w[2 * i + 1] = _mm_unpackhi_epi8(a, b);
          } else if constexpr (E == 2) {
            w[2 * i] = _mm_unpacklo_epi16(a, b);
            w[2 * i + 1] = _mm_unpackhi_epi16(a, b);
          } else if constexpr (E == 4) {
            w[2 * i] = _mm_unpacklo_epi32(a, b);
            w[2 * i + 1] = _mm_unpackhi_epi32(a, b);
          } else {
            w[2 * i] = _mm_unpacklo_epi64(a, b);
            w[2 * i + 1] = _mm_unpackhi_epi64(a, b);
          }
        }
#pragma GCC unroll 16
        for (int i = 0; i < N; i++) v[i] = w[i];
      }
#pragma GCC unroll 16
      for (int j = 0; j < N; j++)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (bj + j) * outStride + bi * E), v[j]);
    }
#else
  for (int i = 0; i < L; i++)
    for (int j = 0; j < L; j++)
      std::memcpy(out + j * outStride + i * E, in + i * inStride + j * E, E);
#endif
}

// Writes one 64-byte line. The new raster is written once and not read back
// soon, so with SSE2 an aligned line bypasses the cache (a plain store would
// first fetch the line it overwrites whole).
static inline void gvxStoreLine(void* dst, const unsigned char* line)
{
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(dst) & 15) == 0) {
    __m128i* const d = static_cast<__m128i*>(dst);
    const __m128i* const l = reinterpret_cast<const __m128i*>(line);
    for (int i = 0; i < 4; i++) _mm_stream_si128(d + i, _mm_load_si128(l + i));
    return;
  }
#endif
  std::memcpy(dst, line, 64);
}

// dst[x + n[0]*(y + n[1]*z)] = src[x*s[0] + y*s[1] + z*s[2]] for every voxel of
// dst, src pointing at the voxel that dst's first voxel takes. When s[0] is 1
// the new rows are old rows. Otherwise the old voxels of a new row lie s[0]
// apart while along one other axis a (|s[a]| = 1) they are adjacent: the copy
// then runs in square tiles over x and a, one cache line long on each side.
// A tile's old lines are read whole into a buffer, transposed there and
// written whole as new lines, so the power-of-two distances between the lines
// of a tile never make them evict one another. Tiles cut by the band's edge go
// voxel by voxel.
template<class T>
static void gvxPermuteCopy(T* dst, const int n[3], const T* src, const ptrdiff_t s[3])
{
  const ptrdiff_t d[3] = {1, n[0], ptrdiff_t(n[0]) * n[1]};
  if (s[0] == 1) {
    for (int z = 0; z < n[2]; z++)
      for (int y = 0; y < n[1]; y++)
        std::memcpy(dst + y * d[1] + z * d[2], src + y * s[1] + z * s[2], size_t(n[0]) * sizeof(T));
    return;
  }
  const int a = (s[2] == 1 || s[2] == -1) ? 2 : 1;
  const int o = 3 - a;
  GVX_ASSERT(s[a] == 1 || s[a] == -1);
  constexpr int L = int(64 / sizeof(T));
  alignas(64) unsigned char lines[L * 64], turned[L * 64];
  const auto tile = [&](int io, int ta, int tx) {
    const T* const splane = src + io * s[o];
    T* const dplane = dst + io * d[o];
    if (ta + L <= n[a] && tx + L <= n[0]) {
      // Along a the old line runs backwards when s[a] is -1: its first
      // element in memory then belongs to the tile's last index.
      const int first = s[a] > 0 ? ta : ta + L - 1;
      for (int i = 0; i < L; i++) {
        const T* const line = splane + (tx + i) * s[0] + first * s[a];
#if defined(__SSE2__)
        // The same line of the next plane is wanted soon after this one.
        if (io + 1 < n[o]) _mm_prefetch(reinterpret_cast<const char*>(line + s[o]), _MM_HINT_T0);
#endif
        std::memcpy(lines + i * 64, line, 64);
      }
      gvxTransposeTile<sizeof(T)>(lines, 64, turned, 64);
      for (int k = 0; k < L; k++) {
        const int ia = s[a] > 0 ? ta + k : ta + L - 1 - k;
        gvxStoreLine(dplane + ia * d[a] + tx, turned + k * 64);
      }
    } else {
      const int ea = std::min(n[a], ta + L), ex = std::min(n[0], tx + L);
      for (int ia = ta; ia < ea; ia++)
        for (int x = tx; x < ex; x++) dplane[ia * d[a] + x] = splane[x * s[0] + ia * s[a]];
    }
  };
  // The third axis runs innermost when its lines lie closer together than
  // those of one tile, so that consecutive tiles share their memory pages.
  if (std::abs(s[o]) < std::abs(s[0])) {
    for (int ta = 0; ta < n[a]; ta += L)
      for (int tx = 0; tx < n[0]; tx += L)
        for (int io = 0; io < n[o]; io++) tile(io, ta, tx);
  } else {
    for (int io = 0; io < n[o]; io++)
      for (int ta = 0; ta < n[a]; ta += L)
        for (int tx = 0; tx < n[0]; tx += L) tile(io, ta, tx);
  }
#if defined(__SSE2__)
  _mm_sfence(); // the streamed lines are visible before the raster is used
#endif
}

// Of the two axes p < q that the turn exchanges, new coordinate p is old
// coordinate q and new coordinate q is old coordinate p reversed: new voxel
// (.., c_p, .., c_q) takes old voxel (.., n_p-1-c_q, .., c_p). The new raster
// is built before the old one goes, so an allocation failure leaves the band
// as it was.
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
  RASTER* r = new (std::nothrow) RASTER(n[0], n[1], n[2]);
  if (!r) {
    std::fprintf(stderr, "%s allocation error\n", names[about]);
    std::exit(1);
  }
  if (voxelCount() > 0) gvxPermuteCopy(r->data, n, raster->data + (old[p] - 1) * stride[p], s);
  delete raster;
  raster = r;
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
