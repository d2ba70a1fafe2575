// Fixture of the end-to-end viewer tests: the gvxview program on a private X
// server, worked with xdotool and seen through screenshots, with the layout
// rules of the slice panel to find things on the screen.
#ifndef GVX_TEST_VIEWER_PROGRAM_H
#define GVX_TEST_VIEWER_PROGRAM_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "viewer_screen.h"
#include "viewer_volumes.h"
#include "viewer_xvfb.h"

inline void sleepMs(int ms)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls f until it holds or about ms milliseconds have passed.
template<class F>
bool eventually(F f, int ms = 20000)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    sleepMs(100);
  }
  return true;
}

inline std::string xdo(const std::string& args)
{
  return run("xdotool " + args + " 2>/dev/null");
}

// A view of a slice of sw x sh voxels: its size and its canvas corner, by
// the layout rule of the slice views.
struct ViewGeom {
  int w, h, cx, cy;
};
inline ViewGeom viewGeom(int sw, int sh)
{
  const int w = std::max(sw, 128) + 52, h = std::max(sh, 128) + 102;
  return {w, h, (w - sw) / 2, (h - 50 - sh) / 2};
}

// Where everything of a volume's panel lies, relative to the panel's corner.
struct Layout {
  int nx, ny, nz;
  ViewGeom x, y, z;
  Point canvas(int d) const  // canvas corner of the view of direction d
  {
    switch (d) {
    case 0:
      return {z.w + x.cx, x.cy};
    case 1:
      return {y.cx, z.h + y.cy};
    default:
      return {z.cx, z.cy};
    }
  }
  Point cursorReadout() const { return {z.w, z.h + 88}; }
  Point cutReadout() const { return {z.w, z.h}; }
  int width() const { return z.w + x.w; }
  int height() const { return z.h + y.h; }
};
inline Layout layoutOf(int nx, int ny, int nz)
{
  return {nx, ny, nz, viewGeom(nz, ny), viewGeom(nx, nz), viewGeom(nx, ny)};
}

// The picture that the view of direction d shows at cut (cx, cy, cz).
inline Picture slicePicture(const Layout& l, const VoxelFn& f, int d, int cx, int cy, int cz)
{
  switch (d) {
  case 0:
    return greyPicture(l.nz, l.ny, [&](int i, int j) { return f(cx, j, i, 0); });
  case 1:
    return greyPicture(l.nx, l.nz, [&](int i, int j) { return f(i, cy, j, 0); });
  default:
    return greyPicture(l.nx, l.ny, [&](int i, int j) { return f(i, j, cz, 0); });
  }
}

struct Geometry {
  int x, y, w, h;
};

class ViewerProgram : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(xserver.startAsDisplay()) << "cannot start Xvfb";
    errPath = dir.file("stderr.txt");
  }

  void TearDown() override
  {
    // A failure says what the program was doing: alive or not, and what it wrote.
    if (HasFailure()) {
      if (pid > 0) {
        const bool ended = waitpid(pid, nullptr, WNOHANG) == pid;
        std::fprintf(stderr, "gvxview %s\n", ended ? "has ended" : "is still running");
        if (ended) pid = -1;
      }
      if (FILE* f = std::fopen(errPath.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) std::fprintf(stderr, "gvxview stderr: %s", line);
        std::fclose(f);
      }
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Starts gvxview with the arguments, standard input from stdinPath; its
  // standard error goes to errPath. The program may write no file beyond
  // childFileSizeLimit bytes.
  void start(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null")
  {
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int in = open(stdinPath.c_str(), O_RDONLY);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const int out = open("/dev/null", O_WRONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (childFileSizeLimit != RLIM_INFINITY) {
        // a write past the limit fails with EFBIG instead of ending the program
        signal(SIGXFSZ, SIG_IGN);
        const rlimit lim = {childFileSizeLimit, childFileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(GVXVIEW_PATH));
      for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(GVXVIEW_PATH, argv.data());
      _exit(127);
    }
  }

  // The exit status of the program once it has ended, or -1 after ms.
  int waitExit(int ms = 20000)
  {
    int status = 0;
    const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
    if (!ended)
      return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  bool alive() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

  // The id of the visible window whose title matches the pattern.
  std::string window(const std::string& title, int ms = 30000)
  {
    std::string id;
    eventually(
      [&] {
        const std::string ids = xdo("search --onlyvisible --name '" + title + "'");
        id = ids.substr(0, ids.find('\n'));
        return !id.empty();
      },
      ms);
    return id;
  }

  std::string mainWindow() { return window("^gvx Viewer$"); }

  Geometry geometry(const std::string& id)
  {
    Geometry g = {0, 0, 0, 0};
    const std::string s = xdo("getwindowgeometry --shell " + id);
    std::sscanf(s.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.w, &g.h);
    return g;
  }

  // Gives the window the input focus and waits until it has it.
  void focus(const std::string& id)
  {
    xdo("windowfocus --sync " + id);
    EXPECT_TRUE(eventually([&] { return xdo("getwindowfocus") == id + "\n"; }, 5000)) << "no focus for " << id;
  }

  // Answers the message box titled exactly `title` with Return and waits
  // until it has gone; false when no such box comes up.
  bool dismissMessage(const std::string& title)
  {
    const std::string box = window("^" + title + "$");
    if (box.empty())
      return false;
    focus(box);
    xdo("key Return");
    EXPECT_TRUE(eventually([&] { return xdo("search --onlyvisible --name '^" + title + "$'").empty(); }))
        << "the box \"" << title << "\" stays open";
    return true;
  }

  // Keys to the main window.
  void keys(const std::string& keys)
  {
    focus(mainWindow());
    xdo("key --delay 150 " + keys);
  }

  // Answers the file dialog titled `title` with path.
  void answerFileDialog(const std::string& title, const std::string& path)
  {
    const std::string id = window("^" + title + "$");
    ASSERT_FALSE(id.empty()) << "no dialog " << title;
    // The location entry takes a whole path, in save and open dialogs alike.
    // It holds the path once selecting all of it selects the path; a dialog
    // still setting itself up may take the first keys elsewhere.
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
      focus(id);
      xdo("key ctrl+l ctrl+a");
      xdo("type --delay 20 '" + path + "'");
      clearPrimarySelection();
      xdo("key ctrl+a");
      typed = eventually([&] { return primarySelection() == path; }, 5000);
    }
    ASSERT_TRUE(typed) << title << " holds \"" << primarySelection() << "\", not the path";
    // A completion list that the entry opens meanwhile takes a Return of its own.
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
      xdo("key Return");
      closed = eventually([&] { return xdo("search --onlyvisible --name '^" + title + "$'").empty(); }, 7000);
    }
    EXPECT_TRUE(closed) << title << " stays open";
  }

  // Waits for the picture somewhere on the screen; its top-left corner. The
  // first picture of a sanitizer build started beside a full parallel test
  // run can take long.
  std::optional<Point> find(const Picture& part, int ms = 60000)
  {
    std::optional<Point> at;
    eventually(
      [&] {
        const std::vector<Point> found = findAll(screenshot(), part);
        if (found.size() == 1)
          at = found[0];
        return at.has_value();
      },
      ms);
    return at;
  }

  // The text of the read-only box under point p, selected by a triple click
  // ("" when nothing is selected).
  std::string boxText(Point p)
  {
    clearPrimarySelection();
    xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    xdo("click --repeat 3 --delay 60 1");
    std::string text;
    eventually([&] { return !(text = primarySelection()).empty(); }, 5000);
    return text;
  }

  // The coordinate and value texts of the readout whose panel corner is r.
  std::vector<std::string> readout(Point r)
  {
    return {boxText({r.x + 20 + 31 + 16, r.y + 28}), boxText({r.x + 20 + 66 + 16, r.y + 28}),
            boxText({r.x + 20 + 101 + 16, r.y + 28}), boxText({r.x + 20 + 31 + 40, r.y + 56})};
  }

  // The texts of the readout at r once they are `texts`, or the last texts
  // seen when they do not come.
  std::vector<std::string> readoutShowing(Point r, const std::vector<std::string>& texts)
  {
    std::vector<std::string> seen;
    eventually([&] { return (seen = readout(r)) == texts; });
    return seen;
  }

  void click(Point p)
  {
    xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
  }

  std::string writeFixture(const std::string& name)
  {
    const std::string path = dir.file(name);
    writeVolume(path, kNX, kNY, kNZ, gvxUCharType, 1, pattern);
    return path;
  }

  // The panel's corner on the screen, found from the Z slice of the grey
  // pattern at cut cz, or of the levels f at cut (cx, cy, cz).
  std::optional<Point> panelCorner(const Layout& l, int cz) { return panelCorner(l, pattern, 0, 0, cz); }
  std::optional<Point> panelCorner(const Layout& l, const VoxelFn& f, int cx, int cy, int cz)
  {
    const std::optional<Point> z = find(slicePicture(l, f, 2, cx, cy, cz));
    if (!z)
      return std::nullopt;
    return Point{z->x - l.z.cx, z->y - l.z.cy};
  }

  // The three views show the cut (cx, cy, cz) of the grey pattern, or of the
  // levels f. The views are painted one after another, so a screenshot taken
  // as soon as one of them is seen may still hold the others' earlier
  // content: wait until all three match.
  void expectViewsShow(const Layout& l, Point panel, int cx, int cy, int cz)
  {
    expectViewsShow(l, pattern, panel, cx, cy, cz);
  }
  void expectViewsShow(const Layout& l, const VoxelFn& f, Point panel, int cx, int cy, int cz)
  {
    int bad[3] = {0, 0, 0};
    const auto allMatch = [&] {
      const Picture shot = screenshot();
      bool all = true;
      for (int d = 0; d < 3; ++d) {
        const Point c = l.canvas(d);
        bad[d] = 0;
        all = matchesAt(shot, slicePicture(l, f, d, cx, cy, cz), {panel.x + c.x, panel.y + c.y}, &bad[d]) && all;
      }
      return all;
    };
    if (!eventually(allMatch, 20000)) {
      for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(bad[d], 0) << "view " << d << " at cut " << cx << ", " << cy << ", " << cz << ": " << bad[d]
                             << " pixels differ";
      }
    }
  }

  static constexpr int kNX = 140, kNY = 130, kNZ = 60;
  const GreyPattern pattern{kNX, kNY, kNZ};
  XvfbServer xserver;
  TempDir dir;
  std::string errPath;
  rlim_t childFileSizeLimit = RLIM_INFINITY;
  pid_t pid = -1;
};

#endif
