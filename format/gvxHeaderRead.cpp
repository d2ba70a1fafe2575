// Text header reader and the header-reading entry points.
#include "gvxInternal.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

using gvxfmt::fatal;

namespace {

using gvxfmt::kHeaderLineBuffer;
const float kMinSpacing = 1e-20f;
const int kNoMatch = -1;       // a line rule did not recognise the line

float gvxHeader::*const kSpacing[3] = {&gvxHeader::px, &gvxHeader::py, &gvxHeader::pz};
float* gvxHeader::*const kExtents[3] = {&gvxHeader::rx, &gvxHeader::ry, &gvxHeader::rz};

// Every read first checks which decimal separator the process locale uses;
// the numbers themselves are then parsed in the C locale.
void probeDecimalSeparator()
{
  float point = 0.0f, comma = 0.0f;
  std::sscanf("0.5", "%f", &point);
  std::sscanf("0,5", "%f", &comma);
  if (point == 0.5f)
    return;
  if (comma == 0.5f) {
    std::fprintf(stderr, "Incorrect format of floats. Set environmet variable LC_NUMERIC to en_US \n");
    return;
  }
  fatal(1, "Unrecognized float format\n");
}

// sscanf's "%d" is undefined for numbers that do not fit an int, and header
// numbers come from the file. This reads the same patterns (literal
// characters, white space matching any run of white space, "%d" for a signed
// decimal number after optional white space) with a range check. Returns how
// many numbers were stored, as sscanf does; a number outside int's range
// stops the scan and sets *outOfRange.
int scanInts(const char* s, const char* pattern, bool* outOfRange, ...)
{
  va_list args;
  va_start(args, outOfRange);
  int stored = 0;
  *outOfRange = false;
  for (const char* p = pattern; *p; ++p) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    } else if (p[0] == '%' && p[1] == 'd') {
      ++p;
      while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
      const char* digits = s + (*s == '-' || *s == '+');
      if (!std::isdigit(static_cast<unsigned char>(*digits)))
        break;
      char* end;
      errno = 0;
      long long v = std::strtoll(s, &end, 10);
      if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        *outOfRange = true;
        break;
      }
      *va_arg(args, int*) = int(v);
      ++stored;
      s = end;
    } else if (*s == *p) {
      ++s;
    } else {
      break;
    }
  }
  va_end(args);
  return stored;
}

class HeaderReader {
 public:
  HeaderReader(FILE* fp, gvxHeader* h) : fp_(fp), h_(h) {}

  // Reads the PNM lines and the header up to the icon. Returns 0 or an error
  // code; `attached()` tells whether the header was taken over.
  int read(int* iconW, int* iconH, int* color);
  bool attached() const { return attached_; }

 private:
  // One rectilinear extent array as it fills: `length` entries are wanted
  // (the size at the vtype line), `count` have been read, `slots` allocated.
  // The array grows with the lines that actually arrive.
  struct Extent {
    size_t length, count, slots;
  };

  struct WordRule {
    const char* pattern;
    const gvxfmt::WordTable* words;
    int error;
    void (*apply)(HeaderReader&, int);
  };

  using Rule = int (*)(HeaderReader&);
  static const Rule kRules[];
  static const WordRule kCompRule, kEndianRule, kGridRule, kCtypeRule, kDtypeRule, kUnitRule;

  bool nextLine() { return std::fgets(line_, kHeaderLineBuffer, fp_) != nullptr; }
  int parseLine();
  int validate() const;
  int checkExtents(int axis, int size, int zeroCode, int sumCode) const;

  int vdimLine();
  int wordLine(const WordRule& rule);
  int nbandsLine();
  int bgthresholdLine();
  int commentLine();
  int spacingLine(int axis);
  int tfnumLine();
  int tfdataLine();

  void appendComment(const char* text);
  void makeExtents();
  int storeExtent(int axis, float v);

  FILE* fp_;
  gvxHeader* h_;
  bool attached_ = false;
  char line_[kHeaderLineBuffer] = {};
  Extent ext_[3] = {};
  size_t tfTexts_ = 0;
  size_t commentSlots_ = 0;
};

const HeaderReader::WordRule HeaderReader::kCompRule = {
    "#!compression %2049s", &gvxfmt::kCompWords, GVX_INCORR_ENDIAN_VAL,
    [](HeaderReader& r, int v) { r.h_->comptype = gvxCompType(v); }};
const HeaderReader::WordRule HeaderReader::kEndianRule = {
    "#!endian %2049s", &gvxfmt::kEndianWords, GVX_INCORR_ENDIAN_VAL,
    [](HeaderReader& r, int v) { r.h_->endian = gvxEndianType(v); }};
const HeaderReader::WordRule HeaderReader::kGridRule = {
    "#!vtype %2049s", &gvxfmt::kGridWords, GVX_INCORR_VTYPE_VAL, [](HeaderReader& r, int v) {
      r.h_->vtype = gvxGridType(v);
      r.makeExtents();
    }};
const HeaderReader::WordRule HeaderReader::kCtypeRule = {
    "#!ctype %2049s", &gvxfmt::kCtypeWords, GVX_INCORR_CTYPE_VAL,
    [](HeaderReader& r, int v) { r.h_->nbands = v; }};
const HeaderReader::WordRule HeaderReader::kDtypeRule = {
    "#!dtype %2049s", &gvxfmt::kDtypeWords, GVX_INCORR_DTYPE_VAL,
    [](HeaderReader& r, int v) { r.h_->dtype = gvxDataType(v); }};
const HeaderReader::WordRule HeaderReader::kUnitRule = {
    "#!units %2049s", &gvxfmt::kUnitWords, GVX_INCORR_UNITS_VAL,
    [](HeaderReader& r, int v) { r.h_->units = gvxUnitType(v); }};

// The header line rules, tried in this order; the first that recognises a
// line acts on it, and a line no rule recognises is ignored.
const HeaderReader::Rule HeaderReader::kRules[] = {
    [](HeaderReader& r) { return r.vdimLine(); },
    [](HeaderReader& r) { return r.wordLine(kCompRule); },
    [](HeaderReader& r) { return r.wordLine(kEndianRule); },
    [](HeaderReader& r) { return r.wordLine(kGridRule); },
    [](HeaderReader& r) { return r.wordLine(kCtypeRule); },
    [](HeaderReader& r) { return r.nbandsLine(); },
    [](HeaderReader& r) { return r.wordLine(kDtypeRule); },
    [](HeaderReader& r) { return r.wordLine(kUnitRule); },
    [](HeaderReader& r) { return r.bgthresholdLine(); },
    [](HeaderReader& r) { return r.commentLine(); },
    [](HeaderReader& r) { return r.spacingLine(0); },
    [](HeaderReader& r) { return r.spacingLine(1); },
    [](HeaderReader& r) { return r.spacingLine(2); },
    [](HeaderReader& r) { return r.tfnumLine(); },
    [](HeaderReader& r) { return r.tfdataLine(); },
};

int HeaderReader::read(int* iconW, int* iconH, int* color)
{
  probeDecimalSeparator();
  gvxfmt::CNumericScope cNumbers;

  int pnmType = 0;
  bool huge;
  if (!nextLine() || (scanInts(line_, "P%d", &huge, &pnmType) != 1 && !huge))
    return GVX_PNM_HEADER_ERROR;
  if (huge || (pnmType != 5 && pnmType != 6))
    return GVX_INCORR_PNM_TYPE;
  *color = pnmType == 6 ? 1 : 0;
  if (!nextLine() || scanInts(line_, "%d %d", &huge, iconW, iconH) != 2)
    return huge ? GVX_ICON_IMAGE_ERROR : GVX_NOT_GVX_FORMAT;

  gvxfmt::zeroHeader(h_);
  h_->comptype = gvxCompZlib;  // a file without a compression line is zlib-compressed
  attached_ = true;

  if (!nextLine() || scanInts(line_, "#!gvx %d.%d", &huge, &h_->versMaj, &h_->versMin) != 2)
    return GVX_NOT_GVX_FORMAT;
  if (h_->versMaj > 6)
    return GVX_NOT_CURRENT;

  while (std::strncmp(line_, "#!las", 5) != 0) {
    if (!nextLine())
      return GVX_READ_HDR_LINE_ERROR;
    if (int rc = parseLine())
      return rc;
  }
  if (tfTexts_ < 5 * size_t(h_->tfnum))
    return GVX_TF_FEW;
  if (!nextLine())  // the PNM maximum line; its value is not used
    return GVX_READ_HDR_LINE_ERROR;
  return validate();
}

int HeaderReader::parseLine()
{
  for (Rule rule : kRules) {
    int rc = rule(*this);
    if (rc != kNoMatch)
      return rc;
  }
  return 0;
}

int HeaderReader::vdimLine()
{
  // Numbers before a failing one are kept, as the line is parsed in place.
  bool huge;
  if (scanInts(line_, "#!vdim %d %d %d", &huge, &h_->nx, &h_->ny, &h_->nz) == 3)
    return 0;
  return huge ? GVX_INCORR_DIM : kNoMatch;
}

int HeaderReader::wordLine(const WordRule& rule)
{
  char word[kHeaderLineBuffer];
  if (std::sscanf(line_, rule.pattern, word) != 1)
    return kNoMatch;
  int value = gvxfmt::valueOf(*rule.words, word);
  if (value == 0)
    return rule.error;
  rule.apply(*this, value);
  return 0;
}

int HeaderReader::nbandsLine()
{
  int n;
  bool huge;
  if (scanInts(line_, "#!nbands %d", &huge, &n) != 1)
    return huge ? GVX_INCORR_NBANDS_VAL : kNoMatch;
  if (n <= 0)
    return GVX_INCORR_NBANDS_VAL;
  h_->nbands = n;
  return 0;
}

int HeaderReader::bgthresholdLine()
{
  if (std::strncmp(line_, "#!bgt", 5) != 0)
    return kNoMatch;
  if (h_->dtype == gvxFloatType || h_->dtype == gvxDoubleType) {
    if (std::sscanf(line_, "#!bgthreshold %f", &h_->bgtFloat) == 1)
      h_->bgtUsed = 1;
  } else if (bool huge; scanInts(line_, "#!bgthreshold %d", &huge, &h_->bgtInt) == 1) {
    h_->bgtUsed = 1;
  }
  return 0;
}

int HeaderReader::commentLine()
{
  const size_t keyword = 9;  // "#!comment"
  if (std::strncmp(line_, "#!comment", keyword) != 0)
    return kNoMatch;
  size_t len = std::strlen(line_);
  line_[--len] = '\0';  // the line feed, or the last character of a cut line
  const char* text = line_ + (len < keyword ? len : keyword);
  while (std::isspace(static_cast<unsigned char>(*text)))
    ++text;
  appendComment(text);
  return 0;
}

// Like gvxAddHdrComment, but the array grows by doubling: a file with many
// comment lines must not cost a copy of the whole array per line.
void HeaderReader::appendComment(const char* text)
{
  size_t n = size_t(h_->commentLines);
  if (n == commentSlots_) {
    size_t slots = n ? 2 * n : 16;
    char** grown = n < INT_MAX ? static_cast<char**>(std::realloc(h_->comment, slots * sizeof(char*)))
                               : nullptr;
    if (!grown)
      fatal(1, "gvxAddHdrComment: Allocation Error\n");
    h_->comment = grown;
    commentSlots_ = slots;
  }
  if (!(h_->comment[n] = gvxfmt::copyText(text)))
    fatal(1, "gvxAddHdrComment: Allocation Error\n");
  h_->commentLines = int(n + 1);
}

int HeaderReader::spacingLine(int axis)
{
  static const char* const patterns[3] = {"#!px %f", "#!py %f", "#!pz %f"};
  float v;
  if (std::sscanf(line_, patterns[axis], &v) != 1)
    return kNoMatch;
  if (h_->vtype == gvxRectXYZ || (axis == 2 && h_->vtype == gvxRectZ))
    return storeExtent(axis, v);
  h_->*kSpacing[axis] = v;
  if (axis == 0 && h_->vtype == gvxCubic)
    h_->py = h_->pz = v;
  return 0;
}

int HeaderReader::tfnumLine()
{
  int n;
  bool huge;
  if (scanInts(line_, "#!tfnum %d", &huge, &n) != 1)
    return huge ? GVX_TF_ALLOC : kNoMatch;
  if (n < 0 || n > INT_MAX / 5)
    return GVX_TF_ALLOC;
  gvxfmt::tfDrop(h_);  // a repeated count starts the texts afresh
  h_->tfnum = n;
  tfTexts_ = 0;
  return 0;
}

int HeaderReader::tfdataLine()
{
  char letter;
  char text[kHeaderLineBuffer];
  if (std::sscanf(line_, "#!tfdata %c %2049[ \t.0-9_a-zA-Z-] ", &letter, text) != 2)
    return kNoMatch;
  if (h_->tfnum == 0)
    return GVX_TFNUM_MISS;
  size_t limit = 5 * size_t(h_->tfnum);
  if (tfTexts_ >= limit)
    return GVX_TF_MANY;
  char* copy = gvxfmt::copyText(text);
  if (!copy || !gvxfmt::tfPush(h_, copy, limit))
    return GVX_TF_ALLOC;
  ++tfTexts_;
  return 0;
}

void HeaderReader::makeExtents()
{
  const int sizes[3] = {h_->nx, h_->ny, h_->nz};
  for (int axis = 0; axis < 3; ++axis) {
    std::free(h_->*kExtents[axis]);
    h_->*kExtents[axis] = nullptr;
    bool used = h_->vtype == gvxRectXYZ || (axis == 2 && h_->vtype == gvxRectZ);
    ext_[axis] = Extent{used && sizes[axis] > 0 ? size_t(sizes[axis]) : 0, 0, 0};
  }
}

int HeaderReader::storeExtent(int axis, float v)
{
  Extent& e = ext_[axis];
  if (e.count >= e.length)
    return 0;  // more lines than the array holds: ignored
  float*& array = h_->*kExtents[axis];
  if (e.count == e.slots) {
    size_t slots = e.slots < 64 ? 64 : e.slots * 2;
    if (slots > e.length)
      slots = e.length;
    float* grown = static_cast<float*>(std::realloc(array, slots * sizeof(float)));
    if (!grown)
      return GVX_ALLOC_ERR;
    array = grown;
    e.slots = slots;
  }
  array[e.count++] = v;
  return 0;
}

// Entries that never arrived count as 0, so a short array fails like a zero.
int HeaderReader::checkExtents(int axis, int size, int zeroCode, int sumCode) const
{
  const Extent& e = ext_[axis];
  const float* array = h_->*kExtents[axis];
  float sum = 0.0f;
  for (size_t i = 0; i < size_t(size); ++i) {
    float v = i < e.count ? array[i] : 0.0f;
    if (v < kMinSpacing)
      return zeroCode;
    sum += v;
  }
  return sum < kMinSpacing ? sumCode : 0;
}

int HeaderReader::validate() const
{
  const gvxHeader& h = *h_;
  if (h.endian == 0)
    return GVX_END_MISS;
  if (h.nx <= 0 || h.ny <= 0 || h.nz <= 0)
    return GVX_INCORR_DIM;
  if (h.vtype == 0)
    return GVX_VTYPE_MISS;
  if (h.units == 0)
    return GVX_UNITS_MISS;
  if (h.nbands == 0)
    return GVX_NBANDS_MISS;
  if (h.dtype == 0)
    return GVX_DTYPE_MISS;
  if (h.commentLines != 0 && !h.comment)
    return GVX_COMM_MISS;
  switch (h.vtype) {
    case gvxCubic:
      return h.px < kMinSpacing ? GVX_PX_MISS : 0;
    case gvxRegular:
      if (h.pz < kMinSpacing)
        return GVX_PZ_MISS;
      if (h.py < kMinSpacing)
        return GVX_PY_MISS;
      return h.px < kMinSpacing ? GVX_PX_MISS : 0;
    case gvxRectZ:
      if (h.px < kMinSpacing)
        return GVX_PX_MISS;
      if (h.py < kMinSpacing)
        return GVX_PY_MISS;
      return checkExtents(2, h.nz, GVX_RZ_ZERO, GVX_RZ_MISS);
    case gvxRectXYZ:
      if (int rc = checkExtents(0, h.nx, GVX_RX_ZERO, GVX_RX_MISS))
        return rc;
      if (int rc = checkExtents(1, h.ny, GVX_RY_ZERO, GVX_RY_MISS))
        return rc;
      return checkExtents(2, h.nz, GVX_RZ_ZERO, GVX_RZ_MISS);
  }
  return 0;
}

// Reads the header; on failure sets gvxErrorCode and leaves nothing attached.
FILE* readHeader(FILE* fp, gvxHeader* h, int* iconW, int* iconH, int* color)
{
  HeaderReader reader(fp, h);
  int rc = reader.read(iconW, iconH, color);
  if (rc == 0)
    return fp;
  if (reader.attached())
    gvxfmt::releaseAttached(h);
  gvxErrorCode = rc;
  return nullptr;
}

// Bytes of the icon, or an error code when its size line is unusable.
int iconBytes(int w, int h, int color, size_t* n)
{
  if (w < 0 || h < 0)
    return GVX_ICON_IMAGE_ERROR;
  return gvxfmt::planeSize(w, h, color ? 3 : 1, n) ? 0 : GVX_ALLOC_ERR;
}

FILE* iconFailure(gvxHeader* h, int rc)
{
  gvxfmt::releaseAttached(h);
  gvxErrorCode = rc;
  return nullptr;
}

}  // namespace

FILE* gvxReadHeaderF(FILE* fptr, gvxHeader* hdr)
{
  int w, h, color;
  size_t n;
  if (!readHeader(fptr, hdr, &w, &h, &color))
    return nullptr;
  if (int rc = iconBytes(w, h, color, &n))
    return iconFailure(hdr, rc);
  if (!gvxfmt::skipBytes(fptr, n))
    return iconFailure(hdr, GVX_ICON_IMAGE_ERROR);
  return fptr;
}

FILE* gvxReadHeaderAndIconF(FILE* fptr, gvxHeader* hdr, unsigned char** img, int* nx, int* ny,
                            int* color)
{
  size_t n;
  if (!readHeader(fptr, hdr, nx, ny, color))
    return nullptr;
  *img = nullptr;
  if (int rc = iconBytes(*nx, *ny, *color, &n))
    return iconFailure(hdr, rc);
  if (int rc = gvxfmt::readAll(fptr, n, img))
    return iconFailure(hdr, rc);
  return fptr;
}

// Opens `path` for reading and runs `read` on it; the stream is closed again
// when reading fails.
template <class Read>
static FILE* openAndRead(const char* path, Read read)
{
  FILE* fp = std::fopen(path, "rb");
  if (!fp) {
    gvxErrorCode = GVX_FILE_OPEN;
    return nullptr;
  }
  if (!read(fp)) {
    std::fclose(fp);
    return nullptr;
  }
  return fp;
}

FILE* gvxReadHeaderAndIcon(const char* path, gvxHeader* hdr, unsigned char** img, int* nx, int* ny,
                           int* color)
{
  return openAndRead(path, [&](FILE* fp) { return gvxReadHeaderAndIconF(fp, hdr, img, nx, ny, color); });
}

FILE* gvxReadHeader(const char* path, gvxHeader* hdr)
{
  return openAndRead(path, [&](FILE* fp) { return gvxReadHeaderF(fp, hdr); });
}
