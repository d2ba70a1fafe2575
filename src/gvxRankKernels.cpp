// Median row kernels: one network over integer keys, unrolled for vectors of
// 16 bytes (every x86-64 processor), 32 bytes (AVX2) and 64 bytes (AVX-512).
// The 27 values of a voxel stay in registers only where the processor has 32
// of them, so the widest kernel is also the one that does not spill. The
// choice is made per call, so nothing is kept between calls.

#include "gvxRankKernels.h"

// The selectors return whole vectors; GCC notes that a 32- or 64-byte vector
// return would change the calling convention outside AVX code, but they are
// always inlined into the kernel of their width and never called.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "gvxRankKernel.h"

namespace {

// The highest kernel family the dispatch may choose: 2 AVX-512, 1 AVX2, 0 the
// 16-byte vectors. The tests build this unit again with lower caps, so that
// every family is checked on a processor that offers them all.
#ifndef GVX_RANK_KERNEL_CAP
#define GVX_RANK_KERNEL_CAP 2
#endif

template<int W, class U>
__attribute__((always_inline)) inline void medianRow(int values, const U* const* rows, U* out, ptrdiff_t nx)
{
  switch (values) {
  case 7: gvxRankRow<W, gvxMedianSelect>(rows, gvxN6Table, out, nx); break;
  case 19: gvxRankRow<W, gvxMedianSelect>(rows, gvxN18Table, out, nx); break;
  default: gvxRankRow<W, gvxMedianSelect>(rows, gvxN26Table, out, nx); break;
  }
}

template<class U>
void medianBase(int values, const U* const* rows, U* out, ptrdiff_t nx)
{
  medianRow<gvxBaseVectorBytes>(values, rows, out, nx);
}

#if defined(__x86_64__) || defined(__i386__)

template<class U>
__attribute__((target("avx2"))) void medianAvx2(int values, const U* const* rows, U* out, ptrdiff_t nx)
{
  medianRow<32>(values, rows, out, nx);
}

template<class U>
__attribute__((target("avx512f,avx512bw"))) void medianAvx512(int values, const U* const* rows, U* out,
                                                              ptrdiff_t nx)
{
  medianRow<64>(values, rows, out, nx);
}

template<class U>
void median(int values, const U* const* rows, U* out, ptrdiff_t nx)
{
  if (GVX_RANK_KERNEL_CAP >= 2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    medianAvx512(values, rows, out, nx);
  else if (GVX_RANK_KERNEL_CAP >= 1 && __builtin_cpu_supports("avx2"))
    medianAvx2(values, rows, out, nx);
  else
    medianBase(values, rows, out, nx);
}

#else

template<class U>
void median(int values, const U* const* rows, U* out, ptrdiff_t nx)
{
  medianBase(values, rows, out, nx);
}

#endif

} // namespace

void gvxMedianKeyRow(int values, const uint8_t* const* rows, uint8_t* out, ptrdiff_t nx)
{
  median(values, rows, out, nx);
}

void gvxMedianKeyRow(int values, const int16_t* const* rows, int16_t* out, ptrdiff_t nx)
{
  median(values, rows, out, nx);
}

void gvxMedianKeyRow(int values, const int32_t* const* rows, int32_t* out, ptrdiff_t nx)
{
  median(values, rows, out, nx);
}

void gvxMedianKeyRow(int values, const int64_t* const* rows, int64_t* out, ptrdiff_t nx)
{
  median(values, rows, out, nx);
}
