// Transfer functions: the editable point form (gvxTransFunc) and the sampled
// table a renderer reads per sample (gvxTFLookup).
#ifndef GVX_TRANSFUNC_H
#define GVX_TRANSFUNC_H

#include <map>

// A title and four piecewise-linear channels (0 red, 1 green, 2 blue,
// 3 opacity), each an ordered set of points position -> value, with a cursor
// that walks the points of one channel.
class gvxTransFunc {
public:
  // Title txt[0]; channels parsed from txt[1] .. txt[4]. A malformed channel
  // text ends the process; check it first with isValidText when the texts come
  // from outside.
  explicit gvxTransFunc(const char* const* txt);
  // "Default TF": every channel _xmin -> 0, then _xmax -> 1.
  gvxTransFunc(float _xmin, float _xmax);
  gvxTransFunc(const gvxTransFunc& other);
  gvxTransFunc& operator=(const gvxTransFunc&) = delete;
  ~gvxTransFunc();

  gvxTransFunc* Dup() const;

  // True when txt holds a title and four well-formed channel texts, that is
  // when the constructor from texts accepts it.
  static bool isValidText(const char* const* txt);
  // True when txt is one well-formed channel text: one or more position-value
  // pairs separated by white space, with nothing after the last number.
  static bool isValidChannelText(const char* txt);

  void addValue(int c, float pos, float val);
  float getValue(int tf, float pos) const;
  float getXMin(int c) const;
  float getXMax(int c) const;
  char* getTFTitle() const { return title; }

  void setFirstPoint(int tf);
  bool setNextPoint();
  void getActualPoint(float& pos, float& val) const;
  void eraseActualPoint();

  void print() const;

private:
  typedef std::map<float, float> Channel;

  void copy(const gvxTransFunc& other);
  bool hasPoint() const { return actPoint != tfmap[actualColor].end(); }

  char* title; // owned, NUL-terminated
  Channel tfmap[4];
  Channel::iterator actPoint;
  int actualColor;
};

// A transfer function sampled into 4096 entries per channel over the channel's
// range. Entry j of channel c holds the value at xmin[c] + j / p[c].
class gvxTFLookup {
public:
  explicit gvxTFLookup(const gvxTransFunc* tf);
  // Ramp from 0 at _xmin to 1 at _xmax in every channel.
  gvxTFLookup(float _xmin, float _xmax);

  gvxTFLookup* Dup() const { return new gvxTFLookup(*this); }

  // Inline: the renderers read four channels for every sample.
  float getValue(int c, float v) const
  {
    if (c < 0 || c >= 4) return 0.0f;
    if (v < xmin[c]) return val[c][0];
    if (v > xmax[c]) return val[c][4095];
    // A NaN v, a one-point channel (0 times an infinite scale) and a scale
    // that overshoots the last entry must all land inside the table.
    const float f = (v - xmin[c]) * p[c];
    if (!(f > 0.0f)) return val[c][0];
    if (f >= 4095.0f) return val[c][4095];
    return val[c][int(f)];
  }

  float p[4];    // entries per unit of voxel value
  float xmin[4]; // voxel value of entry 0
  float xmax[4]; // voxel value of entry 4095
  float val[4][4096];
};

#endif
