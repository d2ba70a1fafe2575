// The tile transposes of the quarter turns, the SSE2 form and, where the
// processor has it, the AVX2 form, against the definition: element (i, j) of
// the tile goes to (j, i), for every element size, with unaligned rows and
// the new rows going backwards as the turns write them; nothing outside the
// tile is written.
#include "voxelops/gvxTurnTiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

template<size_t E>
void checkTile(gvxTileFn tile, const char* name)
{
  constexpr int L = int(64 / E);
  const ptrdiff_t inStride = L * ptrdiff_t(E) + 13, outStride = L * ptrdiff_t(E) + 7;
  std::vector<unsigned char> in(L * inStride), out(L * outStride + 64, 0xAB);
  for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<unsigned char>(i * 131 + 7);
  unsigned char* const last = out.data() + 32 + (L - 1) * outStride;
  tile(in.data(), inStride, last, -outStride);
  int wrong = 0;
  for (int i = 0; i < L; i++)
    for (int j = 0; j < L; j++) wrong += std::memcmp(last - j * outStride + i * E, in.data() + i * inStride + j * E, E) != 0;
  EXPECT_EQ(wrong, 0) << name << ", " << E << "-byte elements";
  // Between the rows and around them, the filler is left.
  int touched = 0;
  for (size_t k = 0; k < out.size(); k++) {
    const ptrdiff_t off = ptrdiff_t(k) - 32;
    const bool inTile = off >= 0 && off % outStride < L * ptrdiff_t(E) && off / outStride < L;
    touched += !inTile && out[k] != 0xAB;
  }
  EXPECT_EQ(touched, 0) << name << ", " << E << "-byte elements";
}

template<size_t E>
void checkBothForms()
{
  checkTile<E>(gvxTransposeTile<E>, "SSE2");
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) checkTile<E>(gvxTransposeTileAvx2<E>, "AVX2");
#endif
}

TEST(TurnTiles, BothFormsTransposeEveryElementSize)
{
  checkBothForms<1>();
  checkBothForms<2>();
  checkBothForms<4>();
  checkBothForms<8>();
}

}  // namespace
