// Connected-component labelling of a band over the 26-neighbourhood.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "gvxBand.h"
#include "gvxRawRaster.h"
#include "gvxSegmentKernels.h"
#include "gvxTypes.h"

// The first pass of the labelling: every non-zero voxel of fg receives in
// lab (which may be fg itself, labelled in place) a provisional label, that of
// a labelled neighbour among the 13 that precede it or else a new one, 1, 2,
// ... in visiting order (z, then y, then x); the sets of neighbours that meet
// are joined in `parent` by union of roots, the smaller root winning, so
// every component ends with one root. Voxels of lab that are background in fg
// must read 0. Counts the labels made in `made`; the voxel that would need
// label maxLabel + 1 stops the pass, which then returns false.
template<class T, class L>
bool gvxLabelFirstPass(const T* fg, L* lab, const gvxDims& s, uint64_t maxLabel,
                       std::vector<size_t>& parent, uint64_t& made)
{
  auto find = [&parent](size_t a) {
    while (parent[a] != a) {
      parent[a] = parent[parent[a]];
      a = parent[a];
    }
    return a;
  };
  const ptrdiff_t nx = s.nx, nxy = ptrdiff_t(s.nx) * s.ny;
  // The 13 neighbours that precede a voxel, in reading order: slice z-1, then
  // row y-1 of slice z, then (x-1, y, z).
  ptrdiff_t off[13];
  int ddx[13], ddy[13], ddz[13];
  for (int k = 0; k < 13; k++) {
    ddx[k] = k % 3 - 1;
    ddy[k] = k % 9 / 3 - 1;
    ddz[k] = k / 9 - 1;
    off[k] = ddx[k] + ddy[k] * nx + ddz[k] * nxy;
  }
  for (int z = 0; z < s.nz; z++)
    for (int y = 0; y < s.ny; y++) {
      // The neighbours present for the first, the inner and the last voxel of
      // this row, and those with dx = +1 alone.
      int list[4][13], count[4] = {0, 0, 0, 0};
      for (int k = 0; k < 13; k++) {
        if (z + ddz[k] < 0 || y + ddy[k] < 0 || y + ddy[k] >= s.ny) continue;
        if (ddx[k] == 0 || (ddx[k] == 1 && s.nx > 1)) list[0][count[0]++] = k;
        list[1][count[1]++] = k;
        if (ddx[k] <= 0) list[2][count[2]++] = k;
        if (ddx[k] == 1) list[3][count[3]++] = k;
      }
      const T* const frow = fg + s.index(0, y, z);
      L* const row = lab + s.index(0, y, z);
      size_t prev = 0; // the label of (x-1, y, z), 0 for background
      for (int x = 0; x < s.nx; x++) {
        if (frow[x] == T(0)) {
          prev = 0;
          continue;
        }
        // Behind a foreground voxel only the neighbours ahead of it in x can
        // bring a set that it has not already joined.
        const int which = prev ? (x == s.nx - 1 ? -1 : 3) : (x == 0 ? 0 : (x == s.nx - 1 ? 2 : 1));
        size_t label = prev;
        L last = L(0);
        for (int j = 0; which >= 0 && j < count[which]; j++) {
          const L nb = row[x + off[list[which][j]]];
          if (nb == L(0) || nb == last) continue;
          last = nb;
          const size_t l = size_t(nb);
          if (label == 0) {
            label = l;
            continue;
          }
          size_t ra = find(label), rb = find(l);
          if (ra == rb) continue;
          if (ra < rb) std::swap(ra, rb);
          parent[ra] = rb;
        }
        if (label == 0) {
          if (made >= maxLabel) return false;
          label = size_t(++made);
          parent.push_back(label);
        }
        row[x] = L(label);
        prev = label;
      }
    }
  return true;
}

// After the first pass: writes the table's entry count (provisional labels
// plus one) to stderr, numbers the roots 1, 2, ... in ascending order and
// writes each voxel's final label from lab into d. Returns the number of
// labels, or -1 when it exceeds maxLabel, writing nothing into d then.
template<class T, class L>
long long gvxLabelFinish(T* d, const L* lab, size_t n, uint64_t maxLabel, std::vector<size_t>& parent)
{
  std::fprintf(stderr, "%llu\n", static_cast<unsigned long long>(parent.size()));
  std::fflush(stderr);
  // Roots are the smallest label of their set and every entry points lower,
  // so one ascending sweep gives each label its final number.
  size_t final = 0;
  for (size_t i = 1; i < parent.size(); i++) parent[i] = parent[i] == i ? ++final : parent[parent[i]];
  if (uint64_t(final) > maxLabel) return -1;
  for (size_t i = 0; i < n; i++)
    if (lab[i] != L(0)) d[i] = T(parent[size_t(lab[i])]);
  return static_cast<long long>(final);
}

// The first pass again, its provisional labels in a zeroed scratch of L, for
// a band whose type cannot hold them. The scratch is a voxel store: its pages
// come in large blocks, where page by page they would cost more than the pass.
template<class L, class T>
long long gvxLabelInScratch(T* d, const gvxDims& s, uint64_t maxLabel, std::vector<size_t>& parent)
{
  const size_t n = s.count();
  size_t bytes;
  void* const p = __builtin_mul_overflow(n, sizeof(L), &bytes) ? nullptr : gvxAllocStore(bytes);
  const std::unique_ptr<L, void (*)(void*)> lab(
      static_cast<L*>(gvxCheckAlloc(p, "gvxBand<T, RASTER>::label")), gvxFreeStore);
  std::memset(lab.get(), 0, bytes);
  uint64_t made = 0;
  // A label per voxel at most, and L holds the voxel count: the pass runs to
  // its end.
  gvxLabelFirstPass(d, lab.get(), s, std::numeric_limits<L>::max(), parent, made);
  return gvxLabelFinish(d, lab.get(), n, maxLabel, parent);
}

// Labels the non-zero voxels of d in place with 1, 2, ... by 26-connected
// component, numbered in the order of each component's first voxel (z, then
// y, then x), when there are at most `maxLabel` components; returns their
// number, or -1 when there are more. Writes the provisional-label table's
// entry count to stderr.
template<class T>
long long gvxLabelComponents(T* d, const gvxDims& s, uint64_t maxLabel)
{
  std::vector<size_t> parent(1, 0);
  uint64_t made = 0;
  const size_t n = s.count();
  if (gvxLabelFirstPass(d, d, s, maxLabel, parent, made)) return gvxLabelFinish(d, d, n, maxLabel, parent);
  // The provisional labels outgrew the band's type, though the components may
  // still fit: label again into a wider scratch. The voxels labelled so far
  // are non-zero, so the band still tells foreground from background.
  parent.assign(1, 0);
  if (n <= std::numeric_limits<uint32_t>::max()) return gvxLabelInScratch<uint32_t>(d, s, maxLabel, parent);
  return gvxLabelInScratch<uint64_t>(d, s, maxLabel, parent);
}

// The largest provisional label a band can hold: its type code's maximum, and
// for the floating types no more than the last integer they count exactly.
template<class T>
inline uint64_t gvxLabelLimit(T typeMax)
{
  if constexpr (std::is_floating_point<T>::value) {
    const double exact = double(uint64_t(1) << std::numeric_limits<T>::digits);
    return uint64_t(double(typeMax) < exact ? double(typeMax) : exact);
  } else {
    return uint64_t(typeMax);
  }
}

template<class T, class RASTER>
int gvxBand<T, RASTER>::label()
{
  const gvxDims s = {nx, ny, nz};
  const long long n = gvxLabelComponents(raster->data, s, gvxLabelLimit(getTypeMax(-1)));
  return int(n);
}
