// The whole-store window kernels against their tables, on every input value,
// for each kernel family this build may choose (the unit under test is built
// once per family cap, see tests/kernels.cmake).
#include "voxelops/gvxWindowKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The window formula as the table holds it: lo + (v - xmin) * span / width,
// clamped to [lo, hi] (NaN to 0), truncated toward zero.
double byFormula(double v, const gvxAffine16& f)
{
  double r = f.lo + (v - f.xmin) * f.span / f.width;
  if (r > f.hi)
    r = f.hi;
  else if (r < f.lo)
    r = f.lo;
  return std::isnan(r) ? 0 : std::trunc(r);
}

gvxAffine16 window(bool isSigned, double xmin, double width, double lo, double hi)
{
  return gvxLinearWindow16(isSigned, xmin, hi - lo, width, lo, hi);
}

// Every 16-bit value three times over and a tail of odd length, through
// windows that the single-precision forms get right and wrong, onto 8- and
// 16-bit outputs; the result must be the table's, in place too.
TEST(WindowKernels, SixteenBitWindowsGiveTheTable)
{
  const gvxAffine16 windows[] = {
      window(false, 16383.75, 32767.5, 0, 65535), window(false, 0, 65535, 0, 255),
      window(false, 1000, 2000, 0, 4095),        window(true, -50, 100, -1000, 3095),
      window(true, -32768, 65535, -128, 127),   window(false, 7, 0, 0, 255),
      window(true, 3, std::nan(""), -32768, 32767)};
  const size_t n = 3 * 65536 + 11;
  std::vector<uint16_t> in(n);
  for (size_t i = 0; i < n; i++) in[i] = uint16_t(i * 40503u);
  for (const gvxAffine16& f : windows)
    for (int outBytes : {1, 2}) {
      if (outBytes == 1 && f.hi > 255) continue;
      std::vector<uint16_t> t16(65536);
      std::vector<uint8_t> t8(65536);
      for (size_t v = 0; v < 65536; v++) {
        const double r = byFormula(f.isSigned ? double(int16_t(v)) : double(v), f);
        t16[v] = uint16_t(int32_t(r));
        t8[v] = uint8_t(int32_t(r));
      }
      std::vector<uint16_t> out16(in);
      std::vector<uint8_t> out8(n);
      if (outBytes == 2)
        gvxApplyWindow16(out16.data(), out16.data(), 2, n, f, t16.data());
      else
        gvxApplyWindow16(in.data(), out8.data(), 1, n, f, t8.data());
      size_t wrong = 0;
      for (size_t i = 0; i < n; i++)
        wrong += outBytes == 2 ? out16[i] != t16[in[i]] : out8[i] != t8[in[i]];
      EXPECT_EQ(wrong, 0u) << "window from " << f.xmin << " width " << f.width << " onto " << f.lo
                           << ".." << f.hi << ", " << outBytes << "-byte output";
    }
}

// Windows as the density stretch makes them, centre c and width w onto the
// range [lo, hi]: the edges rounded to single precision.
gvxAffine16 stretchWindow(bool isSigned, float c, float w, double lo, double hi)
{
  const float xmin = c - w / 2, xmax = c + w / 2;
  return gvxLinearWindow16(isSigned, xmin, hi - lo, double(xmax) - double(xmin), lo, hi);
}

// Every input value through a window as the density stretch makes it, onto
// [lo, hi] in outBytes-byte elements, against the formula, in place for
// 16-bit outputs.
void expectFormulaOnEveryInput(bool isSigned, float c, float w, double lo, double hi, int outBytes)
{
  std::vector<uint16_t> in(65536 + 7);
  for (size_t i = 0; i < in.size(); i++) in[i] = uint16_t(i * 40503u);
  const gvxAffine16 f = stretchWindow(isSigned, c, w, lo, hi);
  std::vector<uint16_t> t16(65536);
  std::vector<uint8_t> t8(65536);
  for (size_t v = 0; v < 65536; v++) {
    const double y = byFormula(isSigned ? double(int16_t(v)) : double(v), f);
    t16[v] = uint16_t(int32_t(y));
    t8[v] = uint8_t(int32_t(y));
  }
  std::vector<uint16_t> out16(in);
  std::vector<uint8_t> out8(in.size());
  size_t wrong = 0;
  if (outBytes == 2) {
    gvxApplyWindow16(out16.data(), out16.data(), 2, in.size(), f, t16.data());
    for (size_t i = 0; i < in.size(); i++) wrong += out16[i] != t16[in[i]];
  } else {
    gvxApplyWindow16(in.data(), out8.data(), 1, in.size(), f, t8.data());
    for (size_t i = 0; i < in.size(); i++) wrong += out8[i] != t8[in[i]];
  }
  EXPECT_EQ(wrong, 0u) << "centre " << c << " width " << w << " onto " << lo << ".." << hi
                       << (isSigned ? ", signed input" : ", unsigned input");
}

// Windows whose values come within a few millionths of whole numbers far
// from the middle of the output (at both ends of the middle of the signed
// range, with a slope just over 4), so that single precision at their size
// cannot round them; onto signed outputs, whose rounding toward zero turns
// at 0, and unsigned ones.
TEST(WindowKernels, WindowsWithValuesNearWholeNumbersFarFromTheMiddle)
{
  const struct {
    bool isSigned;
    float c, w;
    double lo, hi;
    int outBytes;
  } windows[] = {{true, 16383.5f, 16383.5f, -32768, 32767, 2}, {false, 16383.5f, 16383.5f, -32768, 32767, 2},
                 {true, 16383.5f, 16383.5f, 0, 65535, 2},      {false, 16383.5f, 16383.5f, 0, 65535, 2},
                 {true, -16383.5f, 16383.5f, -32768, 32767, 2}, {true, 0.5f, 16383.5f, -32768, 32767, 2},
                 {true, 63.5f, 63.5f, -128, 127, 1},            {true, 16383.5f, 16383.5f, -1000, 3095, 2}};
  for (const auto& w : windows) expectFormulaOnEveryInput(w.isSigned, w.c, w.w, w.lo, w.hi, w.outBytes);
}

// Many random windows, most of which no single-precision form reproduces:
// CT-like ones (centre and width in the thousands, negative centres on signed
// inputs), fractional edges, tiny, huge and negative widths, onto the 8- and
// 16-bit ranges of the element types and type codes. Every input value, every
// window, against the formula.
TEST(WindowKernels, RandomWindowsGiveTheFormulaOnEveryInput)
{
  struct Range {
    double lo, hi;
    int outBytes;
  } const ranges[] = {{0, 65535, 2}, {-32768, 32767, 2}, {0, 4095, 2}, {-1000, 3095, 2}, {0, 255, 1}, {-128, 127, 1}};
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 360; trial++) {
    const Range& r = ranges[trial % 6];
    const bool isSigned = (trial / 6) % 2 == 1;
    float c, w;
    switch ((trial / 12) % 5) {
    case 0: // CT-like, whole numbers
      c = float(std::floor((isSigned ? -2000 : 0) + unit(random) * 4000));
      w = float(std::floor(1 + unit(random) * 5000));
      break;
    case 1: // CT-like, fractional edges
      c = float((isSigned ? -3000 : -100) + unit(random) * 6000);
      w = float(0.5 + unit(random) * 6000);
      break;
    case 2: // tiny
      c = float((isSigned ? -30000 : 0) + unit(random) * 60000);
      w = float(std::ldexp(1.0, -int(unit(random) * 100)));
      break;
    case 3: // huge
      c = float((unit(random) - 0.5) * 1e6);
      w = float(std::exp(10 + unit(random) * 20));
      break;
    default: // inverted
      c = float((isSigned ? -20000 : 0) + unit(random) * 40000);
      w = -float(1 + unit(random) * 40000);
      break;
    }
    expectFormulaOnEveryInput(isSigned, c, w, r.lo, r.hi, r.outBytes);
  }
}

TEST(WindowKernels, ByteTablesApplyToEveryByte)
{
  std::vector<unsigned char> table(256), p(3 * 256 + 61);
  for (int v = 0; v < 256; v++) table[v] = static_cast<unsigned char>((v * 167 + 13) % 256);
  for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<unsigned char>(i * 7);
  const std::vector<unsigned char> in(p);
  gvxApplyByteTable(p.data(), p.size(), table.data());
  for (size_t i = 0; i < p.size(); i++) ASSERT_EQ(p[i], table[in[i]]) << "byte " << i;
}

}  // namespace
