// Shared enumerations of the filters, interpolation and distance code, and the
// one-dimensional interpolation and derivative kernels.
#ifndef GVX_FILTERS_H
#define GVX_FILTERS_H

// Every enumeration a caller passes in has a fixed underlying type: any int
// is then a value of the type, so a code outside the list (which the edge
// filter and the kernel selectors ignore and the distance transform refuses)
// is well defined until the library's own handling sees it.
enum NeighborhoodType : int { GVX_N6 = 1, GVX_N18 = 2, GVX_N26 = 3 };

// Distance metrics, unsigned and signed.
enum DistType : int { GVX_CDU = 1, GVX_CDS = 2, GVX_CBU = 3, GVX_CBS = 4, GVX_CHU = 5, GVX_CHS = 6 };

// Interpolation kernels: h01, h02, h13, gauss.
enum intFilter : int { gvxIntNN = 1, gvxIntLin = 2, gvxIntCub = 3, gvxIntGauss = 4 };

// Derivative kernels: dx2, d12, d13, gabor.
enum gradFilter : int { gvxGradLin = 1, gvxGradQuad2EF = 2, gvxGradQuad3EF = 3, gvxGradGabor = 4 };

// A kernel weight for the sample at signed distance t (in voxels) from the
// point of interest; w is the width parameter (the deviation of gauss and
// gabor, ignored by the fixed-support kernels).
typedef float (*gvxKernelFunc)(float t, float w);

// Interpolation kernels (even). Every piece is closed on the left and open on
// the right, and a t that falls in no piece (NaN) gives 0.
float h01(float t, float w);   // box, 1 on [-0.5, 0.5)
float h02(float t, float w);   // tent, support (-1, 1)
float h13(float t, float w);   // cubic convolution a = -0.5, support (-2, 2)
float gauss(float t, float w); // normal density with deviation w

// Derivative kernels (odd, positive at t = -1).
float dx2(float t, float w);   // piecewise linear, support (-2, 2)
float d12(float t, float w);   // piecewise quadratic, support (-2, 2)
float d13(float t, float w);   // piecewise quadratic, support (-3, 3)
float gabor(float t, float w); // derivative of the normal density with deviation w

// The bodies of h02 and dx2, inline for samplers that recognise the two
// kernels and spare the call per tap.
inline float gvxTent(float tf)
{
  const double t = tf;
  if (t < -1.0) return 0.0f;
  if (t < 0.0) return float(t + 1.0);
  if (t < 1.0) return float(1.0 - t);
  return 0.0f;
}

inline float gvxCentralSlope(float tf)
{
  const double t = tf;
  if (t < -2.0) return 0.0f;
  if (t < -1.0) return float(0.5 * (t + 2.0));
  if (t < 0.0) return float(0.5 - 0.5 * (t + 1.0));
  if (t < 1.0) return float(-0.5 * t);
  if (t < 2.0) return float(0.5 * (t - 1.0) - 0.5);
  return 0.0f;
}

#endif
