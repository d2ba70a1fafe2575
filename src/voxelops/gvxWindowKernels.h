// Whole-store kernels of linear value windows (the density window, and the
// rescaling of a type conversion) for 8- and 16-bit voxels, each chosen at run
// time from what the processor offers. The exact values are always those of a
// table of every input value; a kernel that computes instead of looking up is
// used only after it reproduced that table.
#ifndef GVX_WINDOW_KERNELS_H
#define GVX_WINDOW_KERNELS_H

#include <cstddef>
#include <cstdint>

// p[i] = table[p[i]] for n bytes.
void gvxApplyByteTable(unsigned char* p, size_t n, const unsigned char table[256]);

// A linear window on 16-bit values: the value v (signed or unsigned by
// `isSigned`) maps to trunc(min(max(r, lo), hi)), r computed either in single
// precision as v * a + b, or as the window formula in double,
// lo + (v - xmin) * span / width. lo and hi lie in the output element's range.
struct gvxAffine16 {
  bool isSigned;
  float a, b;
  double xmin, span, width, lo, hi;
};

// The window [xmin, xmin + width] onto [lo, lo + span], with the single
// precision coefficients derived from the formula.
inline gvxAffine16 gvxLinearWindow16(bool isSigned, double xmin, double span, double width, double lo,
                                     double hi)
{
  gvxAffine16 f;
  f.isSigned = isSigned;
  f.xmin = xmin;
  f.span = span;
  f.width = width;
  f.lo = lo;
  f.hi = hi;
  f.a = float(span / width);
  f.b = float(lo - xmin * span / width);
  return f;
}

// out[i] = table[in[i]] (the table indexed by the input's unsigned bit
// pattern; elements of `outBytes`, 1 or 2, signed or not) for n voxels, with
// the fastest kernel of `f` that gives the table's value for all 65536 inputs,
// or through the table itself. `out` may be `in` when both are 16-bit.
void gvxApplyWindow16(const uint16_t* in, void* out, int outBytes, size_t n, const gvxAffine16& f,
                      const void* table);

#endif
