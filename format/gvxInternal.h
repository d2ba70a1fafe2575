// Shared plumbing of the format library; not part of the public interface.
#ifndef GVX_FORMAT_GVXINTERNAL_H
#define GVX_FORMAT_GVXINTERNAL_H

#include "gvx.h"

#include <clocale>
#include <cstddef>
#include <locale.h>

namespace gvxfmt {

// The reader's buffer for one header line: a line holds at most
// kHeaderLineBuffer - 1 characters, its line feed included; the rest of a
// longer one is read as the next line.
const int kHeaderLineBuffer = 2050;

// Prints the formatted line on stderr and ends the process with `status`.
[[noreturn]] void fatal(int status, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Sets every field but the version numbers to zero; releases nothing.
void zeroHeader(gvxHeader* h);

// a * b, or false when the product does not fit in size_t.
bool mulSize(size_t a, size_t b, size_t* out);

// Element count of an nx * ny (* 3 for colour) plane; false on overflow or a
// negative size.
bool planeSize(int nx, int ny, int channels, size_t* out);

// malloc copy of `s`, or NULL when memory runs out.
char* copyText(const char* s);

// Per voxel type: width, value range and a loader that reads element i of a
// buffer of that type as double. Index 0 stands for every unknown code.
struct TypeInfo {
  int bytes;
  float minT;
  float maxT;
  double (*load)(const void* buf, size_t i);
};
const TypeInfo& typeInfo(int dtype);

// The words of header lines and the codes they stand for; shared by the
// reader and the writer so the two always agree.
struct Word {
  const char* text;
  int value;
};
struct WordTable {
  const Word* words;
  size_t count;
};
extern const WordTable kEndianWords, kCompWords, kGridWords, kCtypeWords, kDtypeWords, kUnitWords;
int valueOf(const WordTable& t, const char* word);    // 0 for an unknown word
const char* wordOf(const WordTable& t, int value);     // "unknown" for an unknown value

// The line with which the header writer refuses what its checked form
// returns as `code` (GVX_ICON_IMAGE_ERROR, GVX_TF_TOO_LONG,
// GVX_INCORR_VTYPE_VAL); NULL for any other code.
const char* headerRefusal(int code);

// Frees every array and text the reader attached to h (extents whatever the
// grid type, comments, transfer-function texts) and nulls the pointers.
void releaseAttached(gvxHeader* h);

// Reference-counted transfer-function text arrays (see gvxHeader::tf).
void tfShare(char** tf);         // one more header holds `tf`
void tfDrop(gvxHeader* h);       // h lets go of its array; tf = NULL, tfnum = 0
// Appends an owned text to h->tf (taken over by the array), growing the array
// by doubling up to `limit` slots. False when memory runs out (text freed).
bool tfPush(gvxHeader* h, char* text, size_t limit);

// Switches the calling thread to the C locale for its lifetime, so numbers in
// header text use "." whatever the process locale says.
class CNumericScope {
 public:
  CNumericScope();
  ~CNumericScope();
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

 private:
  locale_t previous_;
};

// Reads exactly n bytes into a buffer that grows with the data actually
// delivered, so a hostile size cannot force a large allocation up front.
// Returns 0 and *out on success, else GVX_ALLOC_ERR or GVX_ICON_IMAGE_ERROR
// (*out is then NULL).
int readAll(FILE* fp, size_t n, unsigned char** out);

// Reads and discards n bytes through a fixed scratch buffer; false when the
// stream ends first.
bool skipBytes(FILE* fp, size_t n);

}  // namespace gvxfmt

#endif
