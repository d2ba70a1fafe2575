// What the end-to-end tests see and do on the X server: screenshots, pixel
// pictures and searches in them, xdotool commands, the PRIMARY selection.
#ifndef GVX_TEST_VIEWER_SCREEN_H
#define GVX_TEST_VIEWER_SCREEN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An RGB picture; alpha marks pixels that a search ignores (transparent).
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  std::vector<bool> opaque;  // empty: every pixel counts

  uint32_t at(int x, int y) const
  {
    const size_t k = 3 * (size_t(y) * w + x);
    return uint32_t(rgb[k]) << 16 | uint32_t(rgb[k + 1]) << 8 | rgb[k + 2];
  }
  void set(int x, int y, uint32_t c);
  bool counts(int x, int y) const { return opaque.empty() || opaque[size_t(y) * w + x]; }
};

struct Point {
  int x, y;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// A picture of w x h pixels, each grey level given by f(i, j).
template<class F>
Picture greyPicture(int w, int h, F f)
{
  Picture p;
  p.w = w;
  p.h = h;
  p.rgb.resize(size_t(3) * w * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const uint32_t g = uint32_t(f(i, j)) & 0xff;
      p.set(i, j, g << 16 | g << 8 | g);
    }
  return p;
}

// The picture held by XPM source data.
Picture fromXpm(const char* const* xpm);

// Reads an image file of any format ImageMagick knows.
std::optional<Picture> readImage(const std::string& path);

// The w x h part of p whose corner is at c.
Picture crop(const Picture& p, Point c, int w, int h);

// Every place where `part` lies in `whole`, pixel for pixel (ignoring the
// part's transparent pixels).
std::vector<Point> findAll(const Picture& whole, const Picture& part);

// True when `part` lies at p in `whole`; counts the differing pixels in *bad.
bool matchesAt(const Picture& whole, const Picture& part, Point p, int* bad = nullptr);

// The bounding box of the pixels of colour c inside the rectangle.
struct Box {
  int left, top, right, bottom;  // inclusive; right < left when empty
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
Box boxOfColour(const Picture& p, uint32_t c, int left, int top, int right, int bottom);

// Runs a shell command and returns what it printed; *status gets its exit status.
std::string run(const std::string& command, int* status = nullptr);

// The screen of the current DISPLAY.
Picture screenshot();

// The text of the PRIMARY selection on the current DISPLAY ("" if none).
std::string primarySelection();

// Leaves the PRIMARY selection without an owner, so that the next text to be
// selected shows as a new one.
void clearPrimarySelection();

#endif
