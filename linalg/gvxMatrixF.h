// Single-precision 4x4 matrices for homogeneous transforms of 3-D points.
//
// A point p is the row vector (p.x, p.y, p.z, 1) and maps as p * M, so the
// translation sits in row 3 and the product A * B applies A first. Angles are
// in radians; rotations are right-handed (RotationXMatrixF turns +y toward +z).
#ifndef GVX_MATRIXF_H
#define GVX_MATRIXF_H

#include <ostream>

#include "gvxVector.h"

class gvxMatrixF {
public:
  // The identity: a matrix that is used before a builder fills it maps points
  // unchanged instead of through whatever the stack held.
  gvxMatrixF();
  // Sixteen values row by row: x[i][j] = p[4 * i + j].
  explicit gvxMatrixF(const float* p);
  gvxMatrixF(const gvxMatrixF& A) = default;
  gvxMatrixF& operator=(const gvxMatrixF& A) = default;

  gvxMatrixF& operator+=(const gvxMatrixF& A);
  gvxMatrixF& operator-=(const gvxMatrixF& A);
  gvxMatrixF& operator*=(float A);
  gvxMatrixF& operator*=(const gvxMatrixF& A);

  void Transpose();
  void Adjoint();
  float det4x4() const;
  // Ends the process with a message when |det| < 1e-12.
  void Invert();

  float x[4][4];
};

gvxMatrixF IdentityMatrixF();
gvxMatrixF ZeroMatrixF();
gvxMatrixF TranslationMatrixF(const gvxVector3D<float>& Location);
gvxMatrixF ScaleMatrixF(float X, float Y, float Z);
gvxMatrixF RotationXMatrixF(float Angle);
gvxMatrixF RotationYMatrixF(float Angle);
gvxMatrixF RotationZMatrixF(float Angle);
gvxMatrixF RotationYPRMatrixF(float Yaw, float Pitch, float Roll);
gvxMatrixF RotationAxisMatrixF(const gvxVector3D<float>& axis, float angle);
gvxMatrixF GenRotationMatrix(const gvxVector3D<float>& x, const gvxVector3D<float>& y,
                             const gvxVector3D<float>& z);
gvxMatrixF QuadricMatrixF(float a, float b, float c, float d, float e, float f, float g, float h,
                          float j, float k);
gvxMatrixF MirrorXMatrixF();
gvxMatrixF MirrorYMatrixF();
gvxMatrixF MirrorZMatrixF();
gvxMatrixF ViewMatrixF(const gvxVector3D<float>& LookAt, const gvxVector3D<float>& Viewer,
                       const gvxVector3D<float>& UpL);
gvxMatrixF RotationOnlyMatrixF(const gvxMatrixF& x);

gvxMatrixF operator+(const gvxMatrixF& A, const gvxMatrixF& B);
gvxMatrixF operator-(const gvxMatrixF& A, const gvxMatrixF& B);
gvxMatrixF operator*(const gvxMatrixF& A, const gvxMatrixF& B);
gvxMatrixF operator*(const gvxMatrixF& A, float B);
// The image of the point v; divided by the homogeneous term unless it is 1.
gvxVector3D<float> operator*(const gvxMatrixF& M, const gvxVector3D<float>& v);
gvxVector3D<float> RotateAndScaleOnly(const gvxMatrixF& M, const gvxVector3D<float>& v);
gvxVector3D<float> RotateOnly(const gvxMatrixF& M, const gvxVector3D<float>& v);
// A direction (a plane normal) through the inverse transpose of tform.
gvxVector3D<float> PlaneRotate(const gvxMatrixF& tform, const gvxVector3D<float>& p);

gvxMatrixF Transpose(const gvxMatrixF& M);
gvxMatrixF Adjoint(const gvxMatrixF& M);
gvxMatrixF Invert(const gvxMatrixF& M);
float det4x4(const gvxMatrixF& m);

// Four lines, each element followed by a blank.
std::ostream& operator<<(std::ostream& s, const gvxMatrixF& M);

#endif
