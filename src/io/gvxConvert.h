// The value mapping of a type conversion and the kernel that applies it to a
// whole voxel store, for every pair of the eight element types.
#ifndef GVX_CONVERT_H
#define GVX_CONVERT_H

#include <cstddef>

// The value mapping of a conversion from one type code to another.
struct gvxConvertMapping {
  bool rescale;
  double shift;             // shift mode: v + shift (an integer)
  double xmin, span, width; // rescale mode: (v - xmin) * span / width + lo, clamped
  double lo, hi;            // the target range
  bool flat;                // rescale of data with one value: everything becomes lo

  double operator()(double v) const
  {
    if (!rescale) return v + shift;
    if (flat) return lo;
    const double r = (v - xmin) * span / width + lo;
    return r > hi ? hi : (r < lo ? lo : r);
  }
};

// out[i] = the target element of m(in[i]) for n voxels: in shift mode the
// exact value, in rescale mode the value as the float that getVal reports;
// stored by the saturating conversion. `from` and `to` are positions in the
// element type list (GVX_FOR_EACH_ELEMENT_TYPE, from 0).
void gvxConvertStore(int from, const void* in, int to, void* out, size_t n, const gvxConvertMapping& m);

// The position of T in the element type list.
template<class T>
int gvxElementIndex();

#endif
