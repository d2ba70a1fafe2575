/*
 * Helpers for tests that check the viewer by its pixels. A Picture holds packed RGB bytes with a
 * per-pixel opaque flag; one is built from an XPM array or from PPM text that ImageMagick's
 * `convert` or `import` writes through `run`. `crop`, `matchesAt`, `findAll` and `boxOfColour`
 * compare and search Pictures by exact colour. `primarySelection` and `clearPrimarySelection` read
 * and clear the X PRIMARY selection over their own short-lived display connection.
 */
#include "viewer_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

// Pixels are row-major, three bytes each in R, G, B order, taken from c as 0xRRGGBB; for w = 4,
// pixel (2, 1) starts at byte 3 * (4 + 2) = 18.
void Picture::set(int x, int y, uint32_t c)
{
  const size_t k = 3 * (size_t(y) * w + x);
  rgb[k] = uint8_t(c >> 16);
  rgb[k + 1] = uint8_t(c >> 8);
  rgb[k + 2] = uint8_t(c);
}

Picture fromXpm(const char* const* xpm)
{
  Picture p;
  int colours = 0, cpp = 0;
  // The XPM header gives width, height, colour count and characters per pixel.
  std::sscanf(xpm[0], "%d %d %d %d", &p.w, &p.h, &colours, &cpp);
  std::map<std::string, std::optional<uint32_t>> palette;
  for (int k = 1; k <= colours; ++k) {
    const std::string line = xpm[k];
    const std::string key = line.substr(0, size_t(cpp));
    // The colour is the line's last space-separated word, either "None" or "#RRGGBB"; the + 1
    // skips the '#'.
    const std::string value = line.substr(line.rfind(' ') + 1);
    if (value == "None")
      palette[key] = std::nullopt;
    else
      palette[key] = uint32_t(std::strtoul(value.c_str() + 1, nullptr, 16));
  }
  p.rgb.assign(size_t(3) * p.w * p.h, 0);
  p.opaque.assign(size_t(p.w) * p.h, true);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      // Pixel rows follow the colour lines, cpp characters per pixel. A key missing from the
      // palette is inserted by operator[] as nullopt, so that pixel becomes transparent.
      const std::optional<uint32_t> c = palette[std::string(xpm[1 + colours + y] + x * cpp, size_t(cpp))];
      if (c)
        p.set(x, y, *c);
      else
        p.opaque[size_t(y) * p.w + x] = false;
    }
  return p;
}

static std::optional<Picture> parsePpm(const std::string& data)
{
  std::istringstream in(data);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Skips the single whitespace byte between the header's max value and the binary pixel data.
  in.get();
  if (magic != "P6" || max != 255 || w <= 0 || h <= 0)
    return std::nullopt;
  Picture p;
  p.w = w;
  p.h = h;
  p.rgb.resize(size_t(3) * w * h);
  in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
  // Output shorter than w * h * 3 bytes gives no Picture.
  if (size_t(in.gcount()) != p.rgb.size())
    return std::nullopt;
  return p;
}

std::string run(const std::string& command, int* status)
{
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) {
    if (status)
      *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    out.append(buf, n);
  // status is -1 when the command did not exit normally, for example when killed by a signal, and
  // otherwise its exit code.
  const int rc = pclose(f);
  if (status)
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::optional<Picture> readImage(const std::string& path)
{
  return parsePpm(run("convert '" + path + "' -depth 8 ppm:- 2>/dev/null"));
}

Picture screenshot()
{
  std::optional<Picture> p = parsePpm(run("import -window root -depth 8 ppm:- 2>/dev/null"));
  // A failed capture yields an empty Picture.
  return p ? *p : Picture();
}

Picture crop(const Picture& p, Point c, int w, int h)
{
  Picture part;
  part.w = w;
  part.h = h;
  part.rgb.resize(size_t(3) * w * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      part.set(i, j, p.at(c.x + i, c.y + j));
  return part;
}

bool matchesAt(const Picture& whole, const Picture& part, Point p, int* bad)
{
  // A part that does not lie wholly inside whole counts every one of its pixels as bad.
  if (p.x < 0 || p.y < 0 || p.x + part.w > whole.w || p.y + part.h > whole.h) {
    if (bad)
      *bad = part.w * part.h;
    return false;
  }
  int differ = 0;
  for (int j = 0; j < part.h; ++j)
    for (int i = 0; i < part.w; ++i)
      if (part.counts(i, j) && whole.at(p.x + i, p.y + j) != part.at(i, j)) {
        // Without bad, the check stops at the first differing pixel; with bad, it counts every
        // differing pixel that counts.
        if (!bad)
          return false;
        ++differ;
      }
  if (bad)
    *bad = differ;
  return differ == 0;
}

std::vector<Point> findAll(const Picture& whole, const Picture& part)
{
  std::vector<Point> found;
  // anchor on the first pixel that counts
  int ai = 0, aj = 0;
  while (aj < part.h && !part.counts(ai, aj))
    if (++ai == part.w)
      ai = 0, ++aj;
  // A part with no pixel that counts matches nowhere.
  if (aj == part.h)
    return found;
  const uint32_t anchor = part.at(ai, aj);
  // Comparing the anchor pixel first skips the full match at most positions.
  for (int y = 0; y + part.h <= whole.h; ++y)
    for (int x = 0; x + part.w <= whole.w; ++x)
      if (whole.at(x + ai, y + aj) == anchor && matchesAt(whole, part, {x, y}))
        found.push_back({x, y});
  return found;
}

Box boxOfColour(const Picture& p, uint32_t c, int left, int top, int right, int bottom)
{
  // The box starts inverted (left past right, top past bottom) and stays so when no pixel in the
  // rectangle has colour c.
  Box b = {right + 1, bottom + 1, left - 1, top - 1};
  for (int y = std::max(top, 0); y <= bottom && y < p.h; ++y)
    for (int x = std::max(left, 0); x <= right && x < p.w; ++x)
      if (p.at(x, y) == c) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

std::string primarySelection()
{
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    return "";
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom prop = XInternAtom(d, "GVX_TEST_SELECTION", False);
  // Asks the PRIMARY owner to convert the selection to UTF-8 text in a property on this window.
  XConvertSelection(d, XA_PRIMARY, utf8, prop, w, CurrentTime);
  XFlush(d);
  std::string text;
  pollfd p = {ConnectionNumber(d), POLLIN, 0};
  // Waits about 5 seconds at most, polling the connection in 100 ms steps.
  for (int waited = 0; waited < 5000;) {
    if (!XPending(d)) {
      poll(&p, 1, 100);
      waited += 100;
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != SelectionNotify)
      continue;
    // A None property means the conversion was refused, and the empty string is returned.
    if (e.xselection.property != None) {
      Atom type;
      int format;
      unsigned long n, left;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, w, prop, 0, 1 << 16, False, AnyPropertyType, &type, &format, &n, &left, &data) ==
            Success &&
          data) {
        text.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
      }
    }
    break;
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return text;
}

void clearPrimarySelection()
{
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    return;
  // Setting the owner to None clears the selection; XSync makes the server handle the request
  // before the display closes.
  XSetSelectionOwner(d, XA_PRIMARY, None, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}
