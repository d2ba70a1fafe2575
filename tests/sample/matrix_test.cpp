// 4x4 float matrices: builders, products, point mapping, adjugate, inverse,
// viewing transform and the text dump.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "gvxMatrixF.h"

namespace {

typedef gvxVector3D<float> V3;
const float kPi = 3.14159265358979f;

void expectNear(const V3& got, const V3& want, float tol = 1e-6f)
{
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

void expectMatrixNear(const gvxMatrixF& a, const gvxMatrixF& b, float tol)
{
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(a.x[i][j], b.x[i][j], tol) << i << "," << j;
}

// A regular matrix with no zero element and a translation.
gvxMatrixF general()
{
  const float v[16] = {2, 1, 0.5f, 0, -1, 3, 1, 0, 0.25f, -2, 4, 0, 5, -3, 7, 1};
  return gvxMatrixF(v);
}

} // namespace

TEST(Matrix, ConstructorsGiveIdentityAndReadRowMajor)
{
  const gvxMatrixF d;
  float v[16];
  for (int i = 0; i < 16; i++) v[i] = float(i);
  const gvxMatrixF m(v);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(d.x[i][j], i == j ? 1.0f : 0.0f);
      EXPECT_EQ(m.x[i][j], float(4 * i + j));
    }
  EXPECT_EQ(ZeroMatrixF().x[3][3], 0.0f);
}

// Row vectors: translation in row 3, A * B applies A first, and the divide
// only when the homogeneous term differs from 1.
TEST(Matrix, PointMapping)
{
  const V3 v(1, 2, 3), t(10, 20, 30);
  expectNear(IdentityMatrixF() * v, v, 0);
  expectNear(TranslationMatrixF(t) * v, V3(11, 22, 33), 0);
  expectNear(ScaleMatrixF(2, 3, 4) * V3(1, 1, 1), V3(2, 3, 4), 0);
  expectNear((TranslationMatrixF(t) * ScaleMatrixF(2, 3, 4)) * v, V3(22, 66, 132), 0);
  expectNear((ScaleMatrixF(2, 3, 4) * TranslationMatrixF(t)) * v, V3(12, 26, 42), 0);

  gvxMatrixF p; // column 3 = (0, 0, 1, 1)
  p.x[2][3] = 1;
  p.x[3][0] = 4;
  expectNear(p * V3(0, 0, 1), V3(2, 0, 0.5f), 0);  // denom 2
  expectNear(p * V3(0, 0, 0), V3(4, 0, 0), 0);     // denom 1, undivided
  expectNear(RotateOnly(p, V3(2, 0, 1)), V3(1, 0, 0.5f), 0);
  expectNear(RotateAndScaleOnly(p, V3(2, 0, 1)), V3(2, 0, 1), 0);
  EXPECT_TRUE(std::isinf((p * V3(0, 0, -1)).z) || std::isnan((p * V3(0, 0, -1)).z));
}

TEST(Matrix, RotationsAreRightHanded)
{
  const float a = kPi / 2;
  expectNear(RotationXMatrixF(a) * V3(0, 1, 0), V3(0, 0, 1));
  expectNear(RotationYMatrixF(a) * V3(0, 0, 1), V3(1, 0, 0));
  expectNear(RotationZMatrixF(a) * V3(1, 0, 0), V3(0, 1, 0));
  const struct {
    V3 axis;
    gvxMatrixF (*single)(float);
  } axes[] = {{V3(1, 0, 0), RotationXMatrixF}, {V3(0, 1, 0), RotationYMatrixF},
              {V3(0, 0, 1), RotationZMatrixF}};
  for (const auto& c : axes)
    for (float ang : {0.3f, -1.2f, 2.5f}) expectMatrixNear(RotationAxisMatrixF(c.axis, ang), c.single(ang), 1e-6f);

  const float h = 0.4f, pi = -0.7f, r = 1.1f;
  const gvxMatrixF ypr = RotationYPRMatrixF(h, pi, r);
  expectMatrixNear(ypr, RotationZMatrixF(r) * RotationXMatrixF(pi) * RotationYMatrixF(h), 1e-6f);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double dot = 0;
      for (int k = 0; k < 3; k++) dot += double(ypr.x[i][k]) * ypr.x[j][k];
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-6);
    }
}

TEST(Matrix, ArithmeticAndTranspose)
{
  const gvxMatrixF a = general(), b = RotationYPRMatrixF(0.2f, 0.3f, 0.4f);
  gvxMatrixF c = a;
  c *= b;
  const gvxMatrixF ab = a * b;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(c.x[i][j], ab.x[i][j]);
      EXPECT_EQ((a + b).x[i][j], a.x[i][j] + b.x[i][j]);
      EXPECT_EQ((a - b).x[i][j], a.x[i][j] - b.x[i][j]);
      EXPECT_EQ((a * 3.0f).x[i][j], a.x[i][j] * 3.0f);
      EXPECT_EQ(Transpose(a).x[i][j], a.x[j][i]);
      EXPECT_EQ(Transpose(Transpose(a)).x[i][j], a.x[i][j]);
    }
  gvxMatrixF self = a; // the product is formed from a copy of the old value
  self *= self;
  expectMatrixNear(self, a * a, 0);
  // (1 2 / 3 4) blocks on the diagonal: a hand-worked product.
  const float u[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const gvxMatrixF uu = gvxMatrixF(u) * gvxMatrixF(u);
  EXPECT_EQ(uu.x[0][0], 7);
  EXPECT_EQ(uu.x[0][1], 10);
  EXPECT_EQ(uu.x[1][0], 15);
  EXPECT_EQ(uu.x[1][1], 22);
  gvxMatrixF s = a;
  s += b;
  s -= b;
  s *= 2.0f;
  expectMatrixNear(s, a * 2.0f, 1e-6f);
}

TEST(Matrix, DeterminantAdjugateInverse)
{
  EXPECT_FLOAT_EQ(det4x4(ScaleMatrixF(2, 3, 4)), 24.0f);
  EXPECT_FLOAT_EQ(det4x4(RotationYPRMatrixF(1, 2, 3)), 1.0f);
  const gvxMatrixF a = general();
  const float d = a.det4x4();
  EXPECT_NEAR(d, 32.875f, 1e-5f); // upper 3x3 block expanded by hand
  expectMatrixNear(Adjoint(a) * a, IdentityMatrixF() * d, 1e-4f);
  expectMatrixNear(a * Invert(a), IdentityMatrixF(), 1e-6f);
  expectMatrixNear(Invert(a) * a, IdentityMatrixF(), 1e-6f);
  const gvxMatrixF small = ScaleMatrixF(0.01f, 0.01f, 0.01f); // det 1e-6
  gvxMatrixF tiny = small;
  tiny.x[3][3] = 0.01f; // det 1e-8: still invertible
  expectMatrixNear(Invert(tiny) * tiny, IdentityMatrixF(), 1e-5f);
  EXPECT_EQ(Invert(a).x[0][0], [&] { gvxMatrixF m = a; m.Invert(); return m.x[0][0]; }());
  expectMatrixNear(Invert(TranslationMatrixF(V3(1, 2, 3))), TranslationMatrixF(V3(-1, -2, -3)), 0);
}

TEST(MatrixDeathTest, SingularMatrixEndsTheProcess)
{
  const char* msg = "^gvxMatrix::Invert - singular matrix, no inverse!\n$";
  EXPECT_EXIT(Invert(ZeroMatrixF()), ::testing::ExitedWithCode(1), msg);
  gvxMatrixF m = ScaleMatrixF(1e-4f, 1e-4f, 1e-5f); // det 1e-13
  EXPECT_EXIT(m.Invert(), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(PlaneRotate(ZeroMatrixF(), V3(1, 0, 0)), ::testing::ExitedWithCode(1), msg);
}

TEST(Matrix, RotationOnlyAndPlaneRotate)
{
  expectMatrixNear(RotationOnlyMatrixF(TranslationMatrixF(V3(4, 5, 6))), IdentityMatrixF(), 0);
  // A plane normal under a non-uniform scale goes through the inverse transpose.
  expectNear(PlaneRotate(ScaleMatrixF(2, 4, 8), V3(1, 1, 1)), V3(0.5f, 0.25f, 0.125f));
  const gvxMatrixF g = GenRotationMatrix(V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9));
  EXPECT_EQ(g.x[1][0], 2);
  EXPECT_EQ(g.x[0][1], 4);
  EXPECT_EQ(g.x[2][2], 9);
  const gvxMatrixF q = QuadricMatrixF(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  const float want[4][4] = {{1, 4, 6, 7}, {4, 2, 5, 8}, {6, 5, 3, 9}, {7, 8, 9, 10}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(q.x[i][j], want[i][j]);
  expectNear(MirrorYMatrixF() * V3(1, 2, 3), V3(1, -2, 3), 0);
}

TEST(Matrix, ViewMatrix)
{
  const gvxMatrixF v = ViewMatrixF(V3(0, 0, 0), V3(0, 0, 5), V3(0, 1, 0));
  expectMatrixNear(v, TranslationMatrixF(V3(0, 0, -5)), 0);
  expectNear(v * V3(0, 0, 0), V3(0, 0, -5), 0);
  // Eye on +x looking at the origin, up +z: p maps to ((p-E).U, (p-E).V, (p-E).N).
  const gvxMatrixF w = ViewMatrixF(V3(0, 0, 0), V3(3, 0, 0), V3(0, 0, 2));
  // N = (1,0,0), V = (0,0,1), U = V x N = (0,1,0).
  expectNear(w * V3(1, 2, 3), V3(2, 3, -2));
  // LookAt is subtracted from the unit up vector before orthogonalising:
  // moving both points by (0, 2, 0) turns V from +y to -y, and U with it.
  const gvxMatrixF moved = ViewMatrixF(V3(0, 2, 0), V3(0, 2, 5), V3(0, 1, 0));
  EXPECT_NEAR(moved.x[1][1], -1.0f, 1e-6f);
  EXPECT_NEAR(moved.x[0][0], -1.0f, 1e-6f);
}

TEST(Matrix, TextDump)
{
  std::ostringstream s;
  s << IdentityMatrixF();
  EXPECT_EQ(s.str(), "1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n");
  std::ostringstream t;
  t << ScaleMatrixF(0.1f, 2.5f, -3);
  EXPECT_EQ(t.str().substr(0, 10), "0.1 0 0 0 ");
}
