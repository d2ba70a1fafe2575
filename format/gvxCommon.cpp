/*
 * Shared helpers for the gvx format code: a fatal exit with a message, overflow-checked size
 * products, string copies, a per-voxel-type table of byte widths, value ranges and loaders, word
 * tables that map header keywords to values, a scope that switches the calling thread to the C
 * locale, and bounded stream reads and skips. valueOf returns 0 for a word not in its table, so
 * callers treat 0 as unrecognised.
 */
#include "gvxInternal.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace gvxfmt {

void fatal(int status, const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fflush(stderr);
  std::exit(status);
}

bool mulSize(size_t a, size_t b, size_t* out)
{
  return !__builtin_mul_overflow(a, b, out);
}

// Negative sizes are rejected rather than wrapped to huge size_t values, and each product is
// checked. For example, 1000 x 1000 x 3 gives 3,000,000.
bool planeSize(int nx, int ny, int channels, size_t* out)
{
  size_t n;
  if (nx < 0 || ny < 0 || channels < 0)
    return false;
  return mulSize(size_t(nx), size_t(ny), &n) && mulSize(n, size_t(channels), out);
}

char* copyText(const char* s)
{
  size_t n = std::strlen(s) + 1;
  char* c = static_cast<char*>(std::malloc(n));
  if (c)
    std::memcpy(c, s, n);
  return c;
}

template <class T>
static double loadAs(const void* buf, size_t i)
{
  T v;
  // memcpy reads element i from a byte buffer without needing T's alignment or breaking aliasing
  // rules.
  std::memcpy(&v, static_cast<const unsigned char*>(buf) + i * sizeof(T), sizeof(T));
  return double(v);
}

const TypeInfo& typeInfo(int dtype)
{
  static const TypeInfo table[] = {
      {0, 0.0f, 0.0f, nullptr},                                           // unknown
      {1, 0.0f, 255.0f, loadAs<unsigned char>},                           // gvxUCharType
      {1, -128.0f, 127.0f, loadAs<signed char>},                          // gvxCharType
      {2, 0.0f, 4095.0f, loadAs<unsigned short>},                         // gvxUInt12Type
      {2, 0.0f, 65535.0f, loadAs<unsigned short>},                        // gvxUInt16Type
      {2, -32768.0f, 32767.0f, loadAs<short>},                            // gvxInt16Type
      {2, -1000.0f, 3095.0f, loadAs<short>},                              // gvxIntHUType
      {4, 0.0f, 4294967295.0f, loadAs<unsigned int>},                     // gvxUInt32Type
      {4, -2147483648.0f, 2147483647.0f, loadAs<int>},                    // gvxInt32Type
      {4, -1e35f, 1e35f, loadAs<float>},                                  // gvxFloatType
      {8, -1e35f, 1e35f, loadAs<double>},                                 // gvxDoubleType
  };
  // A dtype outside the known range falls to row 0, which has 0 bytes and a null loader.
  // gvxVoxelSizeFromType treats 0 bytes as an unknown type.
  return table[(dtype >= gvxUCharType && dtype <= gvxDoubleType) ? dtype : 0];
}

#define GVX_WORDS(name, ...)                     \
  static const Word name##List[] = {__VA_ARGS__}; \
  const WordTable name = {name##List, sizeof name##List / sizeof name##List[0]};

GVX_WORDS(kEndianWords, {"gvxBigEndian", gvxBigEndian}, {"gvxLittleEndian", gvxLittleEndian})
GVX_WORDS(kCompWords, {"zlib", gvxCompZlib}, {"none", gvxCompNone})
GVX_WORDS(kGridWords, {"gvxCubic", gvxCubic}, {"gvxRegular", gvxRegular}, {"gvxRectZ", gvxRectZ},
          {"gvxRectXYZ", gvxRectXYZ})
GVX_WORDS(kCtypeWords, {"gvxMono", 1}, {"gvxColor", 3})
GVX_WORDS(kDtypeWords, {"gvxUChar", gvxUCharType}, {"gvxChar", gvxCharType},
          {"gvxUInt12", gvxUInt12Type}, {"gvxUInt16", gvxUInt16Type}, {"gvxInt16", gvxInt16Type},
          {"gvxIntHU", gvxIntHUType}, {"gvxUInt32", gvxUInt32Type}, {"gvxInt32", gvxInt32Type},
          {"gvxFloat", gvxFloatType}, {"gvxDouble", gvxDoubleType})
GVX_WORDS(kUnitWords, {"gvxUum", gvxUum}, {"gvxUmm", gvxUmm}, {"gvxUm", gvxUm})
#undef GVX_WORDS

int valueOf(const WordTable& t, const char* word)
{
  for (size_t i = 0; i < t.count; ++i)
    if (std::strcmp(t.words[i].text, word) == 0)
      return t.words[i].value;
  return 0;
}

const char* wordOf(const WordTable& t, int value)
{
  for (size_t i = 0; i < t.count; ++i)
    if (t.words[i].value == value)
      return t.words[i].text;
  return "unknown";
}

CNumericScope::CNumericScope()
{
  // The C locale is created once and shared by every scope. uselocale changes only the calling
  // thread, and the destructor restores the previous locale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  previous_ = uselocale(cLocale);
}

CNumericScope::~CNumericScope()
{
  uselocale(previous_);
}

int readAll(FILE* fp, size_t n, unsigned char** out)
{
  const size_t firstChunk = size_t(1) << 16;
  // The first allocation is capped at 64 KiB, so a large n taken from a file costs memory only as
  // data actually arrives.
  size_t cap = n < firstChunk ? n : firstChunk;
  size_t have = 0;
  // Even zero bytes get an allocation of their own, which the caller frees.
  unsigned char* buf = static_cast<unsigned char*>(std::malloc(cap ? cap : 1));
  *out = nullptr;
  if (!buf)
    return GVX_ALLOC_ERR;
  while (have < n) {
    if (have == cap) {
      // Capacity doubles until it passes half of n, then jumps to n exactly. With n = 200000:
      // 65536, then 131072, then 200000.
      size_t next = cap > n / 2 ? n : cap * 2;
      unsigned char* grown = static_cast<unsigned char*>(std::realloc(buf, next));
      if (!grown) {
        std::free(buf);
        return GVX_ALLOC_ERR;
      }
      buf = grown;
      cap = next;
    }
    size_t got = std::fread(buf + have, 1, cap - have, fp);
    // fread returns 0 at end of file or on error. The buffer is freed and *out stays null.
    if (got == 0) {
      std::free(buf);
      return GVX_ICON_IMAGE_ERROR;
    }
    have += got;
  }
  *out = buf;
  return 0;
}

bool skipBytes(FILE* fp, size_t n)
{
  // Skipped bytes are read into a 16 KiB stack buffer and discarded. A short stream returns false.
  unsigned char scratch[1 << 14];
  while (n > 0) {
    size_t want = n < sizeof scratch ? n : sizeof scratch;
    size_t got = std::fread(scratch, 1, want, fp);
    if (got == 0)
      return false;
    n -= got;
  }
  return true;
}

}  // namespace gvxfmt
