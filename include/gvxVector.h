// Three-component vector: positions, normals, gradients, light directions and
// seed voxels.
#ifndef GVX_VECTOR_H
#define GVX_VECTOR_H

#include <cmath>

template<class T>
struct gvxVector3D {
  T x, y, z;

  // Every component starts at zero, so a default vector is the origin.
  gvxVector3D() : x(0), y(0), z(0) {}
  gvxVector3D(T _x, T _y, T _z) : x(_x), y(_y), z(_z) {}

  gvxVector3D operator+(const gvxVector3D& o) const { return gvxVector3D(x + o.x, y + o.y, z + o.z); }
  gvxVector3D operator-(const gvxVector3D& o) const { return gvxVector3D(x - o.x, y - o.y, z - o.z); }
  gvxVector3D operator*(T s) const { return gvxVector3D(x * s, y * s, z * s); }
  // With int components each quotient truncates toward zero: (7, -7, 2) / 2 gives (3, -3, 1).
  gvxVector3D operator/(T s) const { return gvxVector3D(x / s, y / s, z / s); }

  T dot(const gvxVector3D& o) const { return x * o.x + y * o.y + z * o.z; }
  // Right-handed: (1,0,0) cross (0,1,0) gives (0,0,1).
  gvxVector3D cross(const gvxVector3D& o) const {
    return gvxVector3D(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }
  // Euclidean length, formed in double; callers round it to their precision.
  double length() const {
    // The components are widened before squaring, so an int vector such as (50000, 0, 0) squares
    // to 2.5e9 without overflowing int.
    const double dx = x, dy = y, dz = z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};

// The scalar must have exactly the type T, since T is deduced from both arguments: 2.0 * a
// gvxVectorF does not compile, while 2.0f * a gvxVectorF does.
template<class T>
inline gvxVector3D<T> operator*(T s, const gvxVector3D<T>& v) { return v * s; }

typedef gvxVector3D<float> gvxVectorF;
typedef gvxVector3D<double> gvxVectorD;
typedef gvxVector3D<int> gvxVectorI;

#endif
