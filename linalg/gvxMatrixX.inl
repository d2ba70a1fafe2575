// Operations of gvxMatrixF. Every element is stored as float; sums of
// products are formed in double and rounded once per element.

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

double det2x2(double a, double b, double c, double d)
{
  return a * d - b * c;
}

// Determinant of the 3x3 matrix whose columns are (a1, a2, a3), (b1, b2, b3),
// (c1, c2, c3).
double det3x3(double a1, double a2, double a3, double b1, double b2, double b3, double c1,
              double c2, double c3)
{
  return a1 * det2x2(b2, b3, c2, c3) - b1 * det2x2(a2, a3, c2, c3) + c1 * det2x2(a2, a3, b2, b3);
}

// Determinant of the 3x3 minor of m without row r and column c, its columns
// taken left to right.
double minor3x3(const float (&m)[4][4], int r, int c)
{
  double v[9];
  int n = 0;
  for (int j = 0; j < 4; j++) {
    if (j == c) continue;
    for (int i = 0; i < 4; i++)
      if (i != r) v[n++] = m[i][j];
  }
  return det3x3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

struct CosSin {
  float c, s;
  explicit CosSin(float angle)
      : c(float(std::cos(double(angle)))), s(float(std::sin(double(angle)))) {}
};

gvxVector3D<float> unit(const gvxVector3D<float>& w)
{
  return w / float(w.length());
}

// The row-vector product of (v, 1) with the upper three rows of M (row 3
// included only with `translate`), divided by the homogeneous term unless it
// is exactly 1.
gvxVector3D<float> mapPoint(const gvxMatrixF& M, const gvxVector3D<float>& v, bool translate)
{
  const double p[3] = {v.x, v.y, v.z};
  float r[4];
  for (int j = 0; j < 4; j++) {
    double s = p[0] * M.x[0][j] + p[1] * M.x[1][j] + p[2] * M.x[2][j];
    if (translate || j == 3) s += M.x[3][j];
    r[j] = float(s);
  }
  if (r[3] == 1.0f) return gvxVector3D<float>(r[0], r[1], r[2]);
  return gvxVector3D<float>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}

} // namespace

// ---- members -----------------------------------------------------------------

gvxMatrixF::gvxMatrixF()
{
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) x[i][j] = i == j ? 1.0f : 0.0f;
}

gvxMatrixF::gvxMatrixF(const float* p)
{
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) x[i][j] = p[4 * i + j];
}

gvxMatrixF& gvxMatrixF::operator+=(const gvxMatrixF& A)
{
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) x[i][j] += A.x[i][j];
  return *this;
}

gvxMatrixF& gvxMatrixF::operator-=(const gvxMatrixF& A)
{
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) x[i][j] -= A.x[i][j];
  return *this;
}

gvxMatrixF& gvxMatrixF::operator*=(float A)
{
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) x[i][j] *= A;
  return *this;
}

// The product is formed from a copy, so A may be this matrix itself.
gvxMatrixF& gvxMatrixF::operator*=(const gvxMatrixF& A)
{
  *this = *this * A;
  return *this;
}

void gvxMatrixF::Transpose()
{
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) {
      const float t = x[i][j];
      x[i][j] = x[j][i];
      x[j][i] = t;
    }
}

void gvxMatrixF::Adjoint()
{
  const gvxMatrixF old(*this);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      const double m = minor3x3(old.x, j, i);
      x[i][j] = float((i + j) % 2 ? -m : m);
    }
}

float gvxMatrixF::det4x4() const
{
  double d = 0.0;
  for (int k = 0; k < 4; k++) {
    const double term = x[0][k] * minor3x3(x, 0, k);
    d += k % 2 ? -term : term;
  }
  return float(d);
}

void gvxMatrixF::Invert()
{
  const float det = det4x4();
  Adjoint();
  if (std::fabs(double(det)) < 1e-12) {
    std::fputs("gvxMatrix::Invert - singular matrix, no inverse!\n", stderr);
    std::exit(1);
  }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) x[i][j] /= det;
}

// ---- builders ----------------------------------------------------------------

gvxMatrixF IdentityMatrixF()
{
  return gvxMatrixF();
}

gvxMatrixF ZeroMatrixF()
{
  gvxMatrixF M;
  M.x[0][0] = M.x[1][1] = M.x[2][2] = M.x[3][3] = 0.0f;
  return M;
}

gvxMatrixF TranslationMatrixF(const gvxVector3D<float>& Location)
{
  gvxMatrixF M;
  M.x[3][0] = Location.x;
  M.x[3][1] = Location.y;
  M.x[3][2] = Location.z;
  return M;
}

gvxMatrixF ScaleMatrixF(float X, float Y, float Z)
{
  gvxMatrixF M;
  M.x[0][0] = X;
  M.x[1][1] = Y;
  M.x[2][2] = Z;
  return M;
}

gvxMatrixF RotationXMatrixF(float Angle)
{
  const CosSin r(Angle);
  gvxMatrixF M;
  M.x[1][1] = r.c;
  M.x[1][2] = r.s;
  M.x[2][1] = -r.s;
  M.x[2][2] = r.c;
  return M;
}

gvxMatrixF RotationYMatrixF(float Angle)
{
  const CosSin r(Angle);
  gvxMatrixF M;
  M.x[0][0] = r.c;
  M.x[0][2] = -r.s;
  M.x[2][0] = r.s;
  M.x[2][2] = r.c;
  return M;
}

gvxMatrixF RotationZMatrixF(float Angle)
{
  const CosSin r(Angle);
  gvxMatrixF M;
  M.x[0][0] = r.c;
  M.x[0][1] = r.s;
  M.x[1][0] = -r.s;
  M.x[1][1] = r.c;
  return M;
}

// RotationZ(Roll) * RotationX(Pitch) * RotationY(Yaw), written out.
gvxMatrixF RotationYPRMatrixF(float Yaw, float Pitch, float Roll)
{
  const CosSin h(Yaw), p(Pitch), r(Roll);
  const double ch = h.c, sh = h.s, cp = p.c, sp = p.s, cr = r.c, sr = r.s;
  const double m[3][3] = {
      {ch * cr + sh * sp * sr, cp * sr, ch * sp * sr - sh * cr},
      {sh * sp * cr - ch * sr, cp * cr, ch * sp * cr + sh * sr},
      {sh * cp, -sp, ch * cp},
  };
  gvxMatrixF M;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) M.x[i][j] = float(m[i][j]);
  return M;
}

// The axis is taken as given: the caller supplies a unit vector.
gvxMatrixF RotationAxisMatrixF(const gvxVector3D<float>& axis, float angle)
{
  const CosSin r(angle);
  const double c = r.c, s = r.s, t = 1.0 - c;
  const double ax = axis.x, ay = axis.y, az = axis.z;
  const double m[3][3] = {
      {ax * ax * t + c, ax * ay * t + az * s, ax * az * t - ay * s},
      {ax * ay * t - az * s, ay * ay * t + c, ay * az * t + ax * s},
      {ax * az * t + ay * s, ay * az * t - ax * s, az * az * t + c},
  };
  gvxMatrixF M;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) M.x[i][j] = float(m[i][j]);
  return M;
}

// The three vectors become the columns of the upper 3x3 block.
gvxMatrixF GenRotationMatrix(const gvxVector3D<float>& x, const gvxVector3D<float>& y,
                             const gvxVector3D<float>& z)
{
  const gvxVector3D<float>* col[3] = {&x, &y, &z};
  gvxMatrixF M;
  for (int j = 0; j < 3; j++) {
    M.x[0][j] = col[j]->x;
    M.x[1][j] = col[j]->y;
    M.x[2][j] = col[j]->z;
  }
  return M;
}

gvxMatrixF QuadricMatrixF(float a, float b, float c, float d, float e, float f, float g, float h,
                          float j, float k)
{
  const float v[16] = {a, d, f, g, d, b, e, h, f, e, c, j, g, h, j, k};
  return gvxMatrixF(v);
}

gvxMatrixF MirrorXMatrixF()
{
  return ScaleMatrixF(-1.0f, 1.0f, 1.0f);
}

gvxMatrixF MirrorYMatrixF()
{
  return ScaleMatrixF(1.0f, -1.0f, 1.0f);
}

gvxMatrixF MirrorZMatrixF()
{
  return ScaleMatrixF(1.0f, 1.0f, -1.0f);
}

// World to eye coordinates: U, V, N become the columns and the eye the origin.
// The up reference is made unit length before LookAt is subtracted from it,
// so a LookAt away from the origin tilts the frame.
gvxMatrixF ViewMatrixF(const gvxVector3D<float>& LookAt, const gvxVector3D<float>& Viewer,
                       const gvxVector3D<float>& UpL)
{
  const gvxVector3D<float> N = unit(Viewer - LookAt);
  const gvxVector3D<float> Q = unit(UpL) - LookAt;
  const gvxVector3D<float> V = unit(Q - N * Q.dot(N));
  const gvxVector3D<float> U = V.cross(N);
  const gvxVector3D<float>* col[3] = {&U, &V, &N};
  gvxMatrixF M;
  for (int j = 0; j < 3; j++) {
    M.x[0][j] = col[j]->x;
    M.x[1][j] = col[j]->y;
    M.x[2][j] = col[j]->z;
    M.x[3][j] = -col[j]->dot(Viewer);
  }
  return M;
}

gvxMatrixF RotationOnlyMatrixF(const gvxMatrixF& x)
{
  gvxMatrixF M(x);
  M.x[3][0] = M.x[3][1] = M.x[3][2] = 0.0f;
  return M;
}

// ---- free operators and helpers ------------------------------------------------

gvxMatrixF operator+(const gvxMatrixF& A, const gvxMatrixF& B)
{
  gvxMatrixF M(A);
  return M += B;
}

gvxMatrixF operator-(const gvxMatrixF& A, const gvxMatrixF& B)
{
  gvxMatrixF M(A);
  return M -= B;
}

gvxMatrixF operator*(const gvxMatrixF& A, const gvxMatrixF& B)
{
  gvxMatrixF M;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      double s = 0.0;
      for (int k = 0; k < 4; k++) s += double(A.x[i][k]) * B.x[k][j];
      M.x[i][j] = float(s);
    }
  return M;
}

gvxMatrixF operator*(const gvxMatrixF& A, float B)
{
  gvxMatrixF M(A);
  return M *= B;
}

gvxVector3D<float> operator*(const gvxMatrixF& M, const gvxVector3D<float>& v)
{
  return mapPoint(M, v, true);
}

gvxVector3D<float> RotateAndScaleOnly(const gvxMatrixF& M, const gvxVector3D<float>& v)
{
  const double p[3] = {v.x, v.y, v.z};
  float r[3];
  for (int j = 0; j < 3; j++) r[j] = float(p[0] * M.x[0][j] + p[1] * M.x[1][j] + p[2] * M.x[2][j]);
  return gvxVector3D<float>(r[0], r[1], r[2]);
}

gvxVector3D<float> RotateOnly(const gvxMatrixF& M, const gvxVector3D<float>& v)
{
  return mapPoint(M, v, false);
}

gvxVector3D<float> PlaneRotate(const gvxMatrixF& tform, const gvxVector3D<float>& p)
{
  return RotateOnly(Transpose(Invert(tform)), p);
}

gvxMatrixF Transpose(const gvxMatrixF& M)
{
  gvxMatrixF R(M);
  R.Transpose();
  return R;
}

gvxMatrixF Adjoint(const gvxMatrixF& M)
{
  gvxMatrixF R(M);
  R.Adjoint();
  return R;
}

gvxMatrixF Invert(const gvxMatrixF& M)
{
  gvxMatrixF R(M);
  R.Invert();
  return R;
}

float det4x4(const gvxMatrixF& m)
{
  return m.det4x4();
}

std::ostream& operator<<(std::ostream& s, const gvxMatrixF& M)
{
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) s << double(M.x[i][j]) << ' ';
    s << '\n';
  }
  return s;
}
