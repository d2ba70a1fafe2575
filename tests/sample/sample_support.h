// Helpers of the sampling tests: typed suites over the eight element types,
// exact voxel access, and the band's kernel fields read through member
// pointers taken in a derived class.
#ifndef GVX_TESTS_SAMPLE_SUPPORT_H
#define GVX_TESTS_SAMPLE_SUPPORT_H

#include "voxelops/voxelops_support.h"

typedef gvxVector3D<float> V3;

// A value below 100 that varies along every axis and between neighbours.
inline int pattern(int x, int y, int z)
{
  return (x * 7 + y * 13 + z * 31) % 97;
}

template<class T>
BandOf<T>* bandOf(gvxVolume* v, int b = 0)
{
  return static_cast<GridOf<T>*>(v)->getBand(b);
}

// The nine kernel fields of a band.
struct KernelState {
  gvxKernelFunc fi;
  int wi;
  float gss2;
  gvxKernelFunc fg;
  int wg;
  float gbs;
  gvxKernelFunc fgi;
  int wgi;
  float gss2g;
  bool operator==(const KernelState& o) const
  {
    return fi == o.fi && wi == o.wi && gss2 == o.gss2 && fg == o.fg && wg == o.wg && gbs == o.gbs &&
           fgi == o.fgi && wgi == o.wgi && gss2g == o.gss2g;
  }
};

template<class T>
struct KernelPeek : BandOf<T> {
  static KernelState of(const BandOf<T>& b)
  {
    return KernelState{b.*(&KernelPeek::fi), b.*(&KernelPeek::wi), b.*(&KernelPeek::gss2),
                       b.*(&KernelPeek::fg), b.*(&KernelPeek::wg), b.*(&KernelPeek::gbs),
                       b.*(&KernelPeek::fgi), b.*(&KernelPeek::wgi), b.*(&KernelPeek::gss2g)};
  }
};

template<class T>
KernelState kernelsOf(gvxVolume* v, int b = 0)
{
  return KernelPeek<T>::of(*bandOf<T>(v, b));
}

#endif
