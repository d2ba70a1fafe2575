// Element types of the volume library, the list used for every explicit
// instantiation, the one saturating float-to-element conversion, the range
// table of the voxel type codes and the arithmetic operation codes.
#ifndef GVX_TYPES_H
#define GVX_TYPES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

typedef signed char gvxChar;
typedef unsigned char gvxUChar;
typedef short gvxInt16;
typedef unsigned short gvxUInt16;
typedef int gvxInt32;
typedef unsigned int gvxUInt32;
typedef float gvxFloat;
typedef double gvxDouble;
// 12-bit data lives in the unsigned 16-bit element, HU data in the signed one.
typedef unsigned short gvxUInt12;
typedef short gvxIntHU;

// X(T) once for each of the eight element types.
#define GVX_FOR_EACH_ELEMENT_TYPE(X) \
  X(gvxChar)                         \
  X(gvxUChar)                        \
  X(gvxInt16)                        \
  X(gvxUInt16)                       \
  X(gvxInt32)                        \
  X(gvxUInt32)                       \
  X(gvxFloat)                        \
  X(gvxDouble)

// Converts a computed value to the element type T. Integer types: NaN gives 0,
// otherwise truncation toward zero, clamped to T's limits (so a value outside
// T's range never wraps and never reaches an undefined conversion). Floating
// types keep the value, NaN and infinities included; a finite value beyond the
// type's largest magnitude becomes the infinity of its sign, as IEEE rounding
// would give.
template<class T>
inline T gvxSaturate(double v)
{
  typedef std::numeric_limits<T> L;
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isfinite(v) && std::fabs(v) > double(L::max()))
      return v > 0 ? L::infinity() : -L::infinity();
    return static_cast<T>(v);
  } else {
    if (std::isnan(v)) return T(0);
    if (v >= double(L::max())) return L::max();
    if (v <= double(L::lowest())) return L::lowest();
    return static_cast<T>(v);
  }
}

// Value range of a voxel type code (1 to 10); any other code has the range 0..0.
// This is the band's own range table; it follows the type code, not the element
// type (12-bit data ends at 4095, HU data spans -1000 to 3095).
struct gvxTypeRange {
  double lo, hi;
};

inline gvxTypeRange gvxTypeRangeOf(int code)
{
  static const gvxTypeRange table[] = {
      {0.0, 0.0},                  // no type
      {0.0, 255.0},                // gvxUCharType
      {-128.0, 127.0},             // gvxCharType
      {0.0, 4095.0},               // gvxUInt12Type
      {0.0, 65535.0},              // gvxUInt16Type
      {-32768.0, 32767.0},         // gvxInt16Type
      {-1000.0, 3095.0},           // gvxIntHUType
      {0.0, 4294967295.0},         // gvxUInt32Type
      {-2147483648.0, 2147483647.0}, // gvxInt32Type
      {-1e35, 1e35},               // gvxFloatType
      {-1e35, 1e35},               // gvxDoubleType
  };
  const int n = int(sizeof(table) / sizeof(table[0]));
  return (code > 0 && code < n) ? table[code] : table[0];
}

// Tag of the constructors that leave a voxel store's content unset: for
// callers that write every voxel before anything reads one, and should not
// pay (in time, and in pages touched) for a fill that is overwritten anyway.
struct gvxNoFill_t {
  explicit gvxNoFill_t() = default;
};
inline constexpr gvxNoFill_t gvxNoFill{};

// While one of these lives in a thread, gvxCheckAlloc throws std::bad_alloc
// there instead of ending the process, so that a caller which promises never
// to end the process (the checked loader) can release what it built and
// report the failure.
class gvxAllocFailureThrows {
public:
  gvxAllocFailureThrows() { ++depth(); }
  ~gvxAllocFailureThrows() { --depth(); }
  gvxAllocFailureThrows(const gvxAllocFailureThrows&) = delete;
  gvxAllocFailureThrows& operator=(const gvxAllocFailureThrows&) = delete;
  static bool active() { return depth() > 0; }

private:
  static int& depth()
  {
    thread_local int d = 0;
    return d;
  }
};

// Returns p; when an allocation gave null, writes "<who> - allocation error"
// and ends the process with status 1, the library's way with allocation
// failures (inside a gvxAllocFailureThrows scope it throws instead).
template<class P>
inline P* gvxCheckAlloc(P* p, const char* who)
{
  if (!p) {
    if (gvxAllocFailureThrows::active()) throw std::bad_alloc();
    std::fprintf(stderr, "%s - allocation error\n", who);
    std::exit(1);
  }
  return p;
}

// Operation codes of voxel arithmetic and pasting; other codes change nothing.
typedef int arithOp;
enum {
  GVX_OP_REPLACE = 2,
  GVX_OP_AND = 3,
  GVX_OP_OR = 4,
  GVX_OP_ADD = 5,
  GVX_OP_SUB = 6,
  GVX_OP_MUL = 7,
  GVX_OP_ABSDIFF = 8,
  GVX_OP_MIN = 9,
  GVX_OP_MAX = 10,
  GVX_OP_DIV = 11
};

#endif
