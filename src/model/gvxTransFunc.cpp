// Transfer functions and their sampled lookup tables.
#include "gvxTransFunc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <locale>
#include <sstream>

namespace {

// The channel count: the text form holds a title in txt[0] and one channel text in each of txt[1]
// to txt[4].
const int kChannels = 4;
const int kEntries = 4096;

bool validChannel(int c) { return c >= 0 && c < kChannels; }

// A null text copies as the empty string. The caller owns the new[] buffer and releases it with
// delete[], as the destructor and copy do.
char* copyText(const char* s)
{
  if (!s) s = "";
  const size_t n = std::strlen(s) + 1;
  char* r = new char[n];
  std::memcpy(r, s, n);
  return r;
}

// Reads position-value pairs from txt into out (when given). A text is
// well-formed when it is one or more pairs and ends right after the last
// number; the number of points is bounded by the text's length.
bool parseChannel(const char* txt, std::map<float, float>* out)
{
  if (!txt) return false;
  std::istringstream in(txt);
  in.imbue(std::locale::classic());
  for (;;) {
    float x, y;
    // A text that ends right after a position is a point without a value, so it is rejected.
    if (!(in >> x) || in.eof()) return false;
    if (!(in >> y)) return false;
    // A repeated position keeps the value read last.
    if (out) (*out)[x] = y;
    // Success needs end of input right after a value: "0 0 1 1" is accepted, but "0 0 1 1 " fails
    // on the next read of a position.
    if (in.eof()) return true;
  }
}

} // namespace

// Any missing or malformed channel text ends the process. The cursor starts at the end, so there
// is no actual point until setFirstPoint.
gvxTransFunc::gvxTransFunc(const char* const* txt)
  : title(copyText(txt ? txt[0] : nullptr)), actualColor(0)
{
  for (int c = 0; c < kChannels; c++) {
    if (!txt || !parseChannel(txt[c + 1], &tfmap[c])) {
      std::fprintf(stderr, "gvxTransFunc::gvxTransFunc -- wrong lookup table format\n");
      std::exit(1);
    }
  }
  actPoint = tfmap[0].end();
}

// Each channel ramps from 0 at _xmin to 1 at _xmax. When the two are equal, the second point
// overwrites the first and leaves one point of value 1.
gvxTransFunc::gvxTransFunc(float _xmin, float _xmax)
  : title(copyText("Default TF")), actualColor(0)
{
  for (int c = 0; c < kChannels; c++) {
    addValue(c, _xmin, 0.0f);
    addValue(c, _xmax, 1.0f);
  }
  actPoint = tfmap[0].end();
}

// title starts null so that copy's delete[] releases nothing.
gvxTransFunc::gvxTransFunc(const gvxTransFunc& other) : title(nullptr)
{
  copy(other);
}

gvxTransFunc::~gvxTransFunc()
{
  delete[] title;
}

void gvxTransFunc::copy(const gvxTransFunc& other)
{
  delete[] title;
  title = copyText(other.title);
  for (int c = 0; c < kChannels; c++)
    tfmap[c] = other.tfmap[c];
  // The source's cursor points into the source's maps: never carry it over.
  actualColor = 0;
  actPoint = tfmap[0].end();
}

gvxTransFunc* gvxTransFunc::Dup() const
{
  return new gvxTransFunc(*this);
}

bool gvxTransFunc::isValidText(const char* const* txt)
{
  if (!txt) return false;
  for (int c = 0; c < kChannels; c++)
    if (!isValidChannelText(txt[c + 1])) return false;
  return true;
}

bool gvxTransFunc::isValidChannelText(const char* txt)
{
  return parseChannel(txt, nullptr);
}

void gvxTransFunc::addValue(int c, float pos, float val)
{
  // A NaN position has no place in an ordered channel.
  if (!validChannel(c) || std::isnan(pos)) return;
  tfmap[c][pos] = val;
}

// Below the first point this gives the first value and above the last point the last value.
// Between points it interpolates linearly in double: with points (0,0) and (10,1), pos 2.5 finds
// (10,1) and its predecessor, giving 0.25.
float gvxTransFunc::getValue(int tf, float pos) const
{
  if (!validChannel(tf) || tfmap[tf].empty()) return 0.0f;
  const Channel& m = tfmap[tf];
  Channel::const_iterator k = m.begin();
  if (pos <= k->first) return k->second;
  k = m.upper_bound(pos); // first point above pos; none for a NaN pos
  if (k == m.end()) return m.rbegin()->second;
  Channel::const_iterator j = std::prev(k);
  const double x0 = j->first, y0 = j->second, x1 = k->first, y1 = k->second;
  return float(y0 + (y1 - y0) / (x1 - x0) * (double(pos) - x0));
}

float gvxTransFunc::getXMin(int c) const
{
  if (!validChannel(c) || tfmap[c].empty()) return 0.0f;
  return tfmap[c].begin()->first;
}

float gvxTransFunc::getXMax(int c) const
{
  if (!validChannel(c) || tfmap[c].empty()) return 0.0f;
  return tfmap[c].rbegin()->first;
}

// An invalid channel keeps actualColor but ends the cursor, so hasPoint is false.
void gvxTransFunc::setFirstPoint(int tf)
{
  if (validChannel(tf)) {
    actualColor = tf;
    actPoint = tfmap[tf].begin();
  } else {
    actPoint = tfmap[actualColor].end();
  }
}

bool gvxTransFunc::setNextPoint()
{
  if (!hasPoint()) return false;
  ++actPoint;
  return hasPoint();
}

void gvxTransFunc::getActualPoint(float& pos, float& val) const
{
  if (!hasPoint()) return;
  pos = actPoint->first;
  val = actPoint->second;
}

void gvxTransFunc::eraseActualPoint()
{
  if (!hasPoint()) return;
  tfmap[actualColor].erase(actPoint);
  // Erasing invalidates the iterator, so the cursor is set to the end and a walk must restart with
  // setFirstPoint.
  actPoint = tfmap[actualColor].end();
}

void gvxTransFunc::print() const
{
  for (int c = 0; c < kChannels; c++) {
    std::cout << c << ": ";
    for (const auto& pt : tfmap[c])
      std::cout << "(" << double(pt.first) << "|" << double(pt.second) << ") ";
  }
  std::cout << std::endl;
}

gvxTFLookup::gvxTFLookup(const gvxTransFunc* tf)
{
  for (int c = 0; c < kChannels; c++) {
    xmin[c] = tf->getXMin(c);
    xmax[c] = tf->getXMax(c);
    // Entry j samples xmin + j / p, so entry 4095 lands on xmax: with xmin 0 and xmax 100, p is
    // 40.95.
    p[c] = 4095.0f / (xmax[c] - xmin[c]);
    for (int j = 0; j < kEntries; j++)
      val[c][j] = tf->getValue(c, xmin[c] + float(j) / p[c]);
  }
}

// Every channel is the identity ramp j / 4095 over [_xmin, _xmax].
gvxTFLookup::gvxTFLookup(float _xmin, float _xmax)
{
  for (int c = 0; c < kChannels; c++) {
    xmin[c] = _xmin;
    xmax[c] = _xmax;
    p[c] = 4095.0f / (_xmax - _xmin);
    for (int j = 0; j < kEntries; j++)
      val[c][j] = float(j) / 4095.0f;
  }
}
