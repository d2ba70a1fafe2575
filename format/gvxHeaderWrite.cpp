// Text header writer.
#include "gvxAssert.h"
#include "gvxInternal.h"

#include <cctype>
#include <cmath>
#include <cstring>

using gvxfmt::fatal;

namespace {

// Banner line 5 frames a 54-character address between "**  " and "  **".
const char kAddress[] = "https://gvx-volume-format.example.org/download/latest/";
static_assert(sizeof kAddress - 1 == 54, "the banner frames exactly 54 characters");

const char* const kBanner[6] = {
    "**************************************************************",
    "**                          gvx                             **",
    "**      Format for storage of 3D volumetric data sets       **",
    "**                                                          **",
    nullptr,  // the address line, composed below
    "**************************************************************",
};

// Comments longer than this are written cut to kCommentCut characters.
const size_t kCommentMax = 1999;
const size_t kCommentCut = 1998;

// Characters the reader takes into a transfer-function text.
bool isTfTextChar(unsigned char c)
{
  return c == ' ' || c == '\t' || c == '.' || c == '_' || c == '-' || std::isalnum(c);
}

// How a text is adjusted on its way into a header line so that the reader
// gets back a text it can use. Returns the character to write, or 0 to drop.
using CharFilter = char (*)(char);

char commentChar(char c)
{
  return (c == '\r' || c == '\n') ? ' ' : c;
}

char titleChar(char c)
{
  return isTfTextChar(static_cast<unsigned char>(c)) ? c : '_';
}

char channelChar(char c)
{
  if (c == '+')
    return 0;
  return std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
}

void writeFiltered(FILE* fp, const char* text, size_t len, CharFilter filter)
{
  for (size_t i = 0; i < len; ++i)
    if (char c = filter(text[i]))
      std::fputc(c, fp);
}

// Characters writeFiltered writes of a whole text.
size_t filteredLength(const char* text, CharFilter filter)
{
  size_t n = 0;
  for (; *text; ++text)
    n += filter(*text) != 0;
  return n;
}

void writeComment(FILE* fp, const char* text)
{
  size_t len = std::strlen(text);
  std::fputs("#!comment \t", fp);
  writeFiltered(fp, text, len > kCommentMax ? kCommentCut : len, commentChar);
  std::fputc('\n', fp);
}

// What comes before the text on a transfer-function line: the key and the
// channel letter.
const char kTfLineStart[] = "#!tfdata \t%c ";
const size_t kTfLineStartLength = sizeof "#!tfdata \tr " - 1;

// The reader skips the blanks before a text, so a title without anything
// else would be lost; it is written as "_".
void writeTfText(FILE* fp, char letter, const char* text, bool title)
{
  std::fprintf(fp, kTfLineStart, letter);
  if (title && std::strspn(text, " \t") == std::strlen(text))
    std::fputc('_', fp);
  else
    writeFiltered(fp, text, std::strlen(text), title ? titleChar : channelChar);
  std::fputc('\n', fp);
}

// A text on a line longer than the reader's buffer would come back cut: a
// title shortened, a list of points that no longer loads. Such a header is
// refused whole, before anything is written. Returns GVX_TF_TOO_LONG or 0.
int tfTextRefusal(const gvxHeader* hdr)
{
  const size_t room = size_t(gvxfmt::kHeaderLineBuffer) - 1 - kTfLineStartLength - 1;  // line feed
  for (size_t i = 0; i < 5 * size_t(hdr->tfnum > 0 ? hdr->tfnum : 0); ++i)
    if (filteredLength(hdr->tf[i], i % 5 == 0 ? titleChar : channelChar) > room)
      return GVX_TF_TOO_LONG;
  return GVX_NO_ERROR;
}

// One size line. "%f" keeps six decimals, so a size below 0.0000005 would be
// written as 0, which the reader refuses: such a value is written in
// exponent form instead, which the reader takes as well.
void writeSize(FILE* fp, const char* prefix, double v)
{
  if (v != 0 && std::fabs(v) < 0.0000005)
    std::fprintf(fp, "%s%.9g\n", prefix, v);
  else
    std::fprintf(fp, "%s%f\n", prefix, v);
}

void writeExtents(FILE* fp, const char* key, const float* values, int n)
{
  GVX_ASSERT(values != nullptr || n <= 0);
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "#!%s\t", key);
  for (int i = 0; i < n; ++i)
    writeSize(fp, prefix, double(values[i]));
}

// False for a grid type that has no spacing lines.
bool writeSpacings(FILE* fp, const gvxHeader* h)
{
  switch (h->vtype) {
    case gvxCubic:
      writeSize(fp, "#!px\t\t", double(h->px));
      break;
    case gvxRegular:
      writeSize(fp, "#!px\t", double(h->px));
      writeSize(fp, "#!py\t", double(h->py));
      writeSize(fp, "#!pz\t", double(h->pz));
      break;
    case gvxRectZ:
      writeSize(fp, "#!px\t", double(h->px));
      writeSize(fp, "#!py\t", double(h->py));
      writeExtents(fp, "pz", h->rz, h->nz);
      break;
    case gvxRectXYZ:
      writeExtents(fp, "px", h->rx, h->nx);
      writeExtents(fp, "py", h->ry, h->ny);
      writeExtents(fp, "pz", h->rz, h->nz);
      break;
    default:
      return false;
  }
  return true;
}

// Header lines 1 to 20. An unknown grid type stops it after the vtype line,
// returning false.
bool printHeader(FILE* fptr, const gvxHeader* hdr)
{
  gvxfmt::CNumericScope cNumbers;
  std::fprintf(fptr, "#!%s   \t%s\n", "gvx", "6.0");
  for (const char* line : kBanner) {
    if (line)
      std::fprintf(fptr, "#%s\n", line);
    else
      std::fprintf(fptr, "#**  %s  **\n", kAddress);
  }
  std::fprintf(fptr, "#!endian \t%s\n", gvxfmt::wordOf(gvxfmt::kEndianWords, hdr->endian));
  std::fprintf(fptr, "#!compression \t%s\n", gvxfmt::wordOf(gvxfmt::kCompWords, hdr->comptype));
  std::fprintf(fptr, "#!vdim  \t%d %d %d\n", hdr->nx, hdr->ny, hdr->nz);
  std::fprintf(fptr, "#!vtype \t%s\n", gvxfmt::wordOf(gvxfmt::kGridWords, hdr->vtype));
  if (!writeSpacings(fptr, hdr))
    return false;
  std::fprintf(fptr, "#!nbands \t%d\n", hdr->nbands);
  std::fprintf(fptr, "#!dtype \t%s\n", gvxfmt::wordOf(gvxfmt::kDtypeWords, hdr->dtype));
  std::fprintf(fptr, "#!units \t%s\n", gvxfmt::wordOf(gvxfmt::kUnitWords, hdr->units));
  if (hdr->bgtUsed) {
    if (hdr->dtype == gvxFloatType || hdr->dtype == gvxDoubleType)
      std::fprintf(fptr, "#!bgthreshold \t%f\n", double(hdr->bgtFloat));
    else
      std::fprintf(fptr, "#!bgthreshold \t%d\n", hdr->bgtInt);
  }
  for (int i = 0; i < hdr->commentLines; ++i)
    writeComment(fptr, hdr->comment[i]);
  if (hdr->tfnum != 0)
    std::fprintf(fptr, "#!tfnum \t%d\n", hdr->tfnum);
  static const char kLetters[5] = {'d', 'r', 'g', 'b', 'a'};
  for (int i = 0; i < hdr->tfnum; ++i)
    for (int k = 0; k < 5; ++k)
      writeTfText(fptr, kLetters[k], hdr->tf[5 * size_t(i) + size_t(k)], k == 0);
  std::fputs("#!last", fptr);
  return true;
}

}  // namespace

const char* gvxfmt::headerRefusal(int code)
{
  switch (code) {
    case GVX_ICON_IMAGE_ERROR: return "writeGvxHeader: Empty icon image\n";
    case GVX_TF_TOO_LONG: return "writeGvxHeader: Transfer function text too long\n";
    case GVX_INCORR_VTYPE_VAL: return "writeGvxHeader: Unknown grid type\n";
    default: return nullptr;
  }
}

void gvxPrintHeader(FILE* fptr, const gvxHeader* hdr)
{
  if (tfTextRefusal(hdr) != GVX_NO_ERROR)
    fatal(1, "%s", gvxfmt::headerRefusal(GVX_TF_TOO_LONG));
  if (!printHeader(fptr, hdr))
    fatal(1, "%s", gvxfmt::headerRefusal(GVX_INCORR_VTYPE_VAL));
}

int gvxHeaderRefusal(const gvxHeader* hdr, const unsigned char* img, int iw, int ih)
{
  // Negative sizes are as unusable as zero ones: nothing to write.
  if (!img || iw <= 0 || ih <= 0)
    return GVX_ICON_IMAGE_ERROR;
  if (int rc = tfTextRefusal(hdr))
    return rc;
  // The grid types that have spacing lines.
  switch (hdr->vtype) {
    case gvxCubic:
    case gvxRegular:
    case gvxRectZ:
    case gvxRectXYZ:
      return GVX_NO_ERROR;
    default:
      return GVX_INCORR_VTYPE_VAL;
  }
}

void gvxHeaderRefusalOrExit(const gvxHeader* hdr, const unsigned char* img, int iw, int ih)
{
  if (const char* refusal = gvxfmt::headerRefusal(gvxHeaderRefusal(hdr, img, iw, ih)))
    fatal(1, "%s", refusal);
}

int gvxWriteHeaderChecked(FILE* fptr, const gvxHeader* hdr, const unsigned char* img, int iw,
                          int ih)
{
  if (int rc = gvxHeaderRefusal(hdr, img, iw, ih))
    return rc;
  size_t row;
  if (!gvxfmt::planeSize(iw, hdr->nbands == 1 ? 1 : 3, 1, &row))
    return GVX_FILE_WRITE;
  std::fprintf(fptr, "%s\n", hdr->nbands == 1 ? "P5" : "P6");
  std::fprintf(fptr, "%d %d\n", iw, ih);
  if (!printHeader(fptr, hdr))
    return GVX_INCORR_VTYPE_VAL;
  std::fputs("\n255\n", fptr);
  if (std::fwrite(img, row, size_t(ih), fptr) != size_t(ih) || std::ferror(fptr))
    return GVX_FILE_WRITE;
  return GVX_NO_ERROR;
}

void gvxWriteHeader(FILE* fptr, const gvxHeader* hdr, const unsigned char* img, int iw, int ih)
{
  const int rc = gvxWriteHeaderChecked(fptr, hdr, img, iw, ih);
  if (const char* refusal = gvxfmt::headerRefusal(rc))
    fatal(1, "%s", refusal);
  if (rc != GVX_NO_ERROR)
    fatal(1, "writeGvxHeader: File write error\n");
  std::fflush(fptr);
}
