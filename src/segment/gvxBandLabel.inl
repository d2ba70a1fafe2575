// Connected-component labelling of a band over the 26-neighbourhood.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "gvxBand.h"
#include "gvxSegmentKernels.h"

// Labels the non-zero voxels of d in place with 1, 2, ... by 26-connected
// component, numbered in the order of each component's first voxel (z, then
// y, then x). Provisional labels are merged by union of roots, the smaller
// root winning, so every component ends with one label. At most `maxLabel`
// provisional labels are made: the next one stops the first pass, leaving
// the voxels already visited with their provisional labels. Writes the
// table's entry count (provisional labels plus one) to stderr and returns the
// number of labels, or -1 when the limit was reached.
template<class T>
long long gvxLabelComponents(T* d, const gvxDims& s, uint64_t maxLabel)
{
  std::vector<size_t> parent(1, 0);
  auto find = [&parent](size_t a) {
    while (parent[a] != a) {
      parent[a] = parent[parent[a]];
      a = parent[a];
    }
    return a;
  };
  uint64_t made = 0;
  bool overflow = false;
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
  for (int z = 0; z < s.nz && !overflow; z++)
    for (int y = 0; y < s.ny && !overflow; y++) {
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
      T* const row = d + s.index(0, y, z);
      size_t prev = 0; // the label of (x-1, y, z), 0 for background
      for (int x = 0; x < s.nx; x++) {
        T& v = row[x];
        if (v == T(0)) {
          prev = 0;
          continue;
        }
        // Behind a foreground voxel only the neighbours ahead of it in x can
        // bring a set that it has not already joined.
        const int which = prev ? (x == s.nx - 1 ? -1 : 3) : (x == 0 ? 0 : (x == s.nx - 1 ? 2 : 1));
        size_t label = prev;
        T last = T(0);
        for (int j = 0; which >= 0 && j < count[which]; j++) {
          const T nb = (&v)[off[list[which][j]]];
          if (nb == T(0) || nb == last) continue;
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
          if (made >= maxLabel) {
            overflow = true;
            break;
          }
          label = size_t(++made);
          parent.push_back(label);
        }
        v = T(label);
        prev = label;
      }
    }
  const uint64_t entries = made + (overflow ? 2 : 1);
  std::fprintf(stderr, "%llu\n", static_cast<unsigned long long>(entries));
  std::fflush(stderr);
  if (overflow) return -1;
  // Roots are the smallest label of their set and every entry points lower,
  // so one ascending sweep gives each label its final number.
  size_t final = 0;
  for (size_t i = 1; i < parent.size(); i++) parent[i] = parent[i] == i ? ++final : parent[parent[i]];
  const size_t n = s.count();
  for (size_t i = 0; i < n; i++)
    if (d[i] != T(0)) d[i] = T(parent[size_t(d[i])]);
  return static_cast<long long>(final);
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
