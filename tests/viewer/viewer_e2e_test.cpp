// The gvxview program on its own X server, worked with xdotool and checked
// by screenshots: start-up, slices and markers, readouts, sliders, slice
// export, rotation, Save As and reloading, failed loads, and ending.
#include "viewer_levels.h"
#include "viewer_program.h"

#include <limits>
#include <memory>

#include "pictures/gvxView_xpm.xpm"
#include "pictures/rotx_xpm.xpm"
#include "pictures/roty_xpm.xpm"
#include "pictures/rotz_xpm.xpm"

// After the test headers: its macros (None) clash with names in them.
#include <X11/Xlib.h>

TEST_F(ViewerProgram, FrameSizeRuleHoldsForWelcomeLoadAndCommandLine)
{
  const std::string path = writeFixture("vol.gvx");
  const Layout l = layoutOf(kNX, kNY, kNZ);

  start({});
  const std::string id = mainWindow();
  ASSERT_FALSE(id.empty());
  const std::optional<Point> welcome = find(fromXpm(gvxView_xpm));
  ASSERT_TRUE(welcome) << "no welcome picture";
  const Geometry w = geometry(id);
  EXPECT_EQ(w.w, 281);
  const int extra = w.h - 289;  // status bar, tool bar and 26
  EXPECT_GT(extra, 26 + 40);

  keys("alt+f l");  // Load file
  answerFileDialog("Open gvx file", path);
  ASSERT_TRUE(panelCorner(l, kNZ / 2)) << "the loaded volume is not shown";
  // the frame-size rule around the panel (its window is 20 wider than the views)
  const auto sizedForVolume = [&](const std::string& window) {
    return eventually([&] {
      const Geometry g = geometry(window);
      return g.w == l.width() + 20 && g.h == l.height() + extra;
    });
  };
  EXPECT_TRUE(sizedForVolume(id)) << "after Load the window is " << geometry(id).w << " x " << geometry(id).h;

  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  start({path});
  const std::string again = mainWindow();
  ASSERT_TRUE(panelCorner(l, kNZ / 2));
  EXPECT_TRUE(sizedForVolume(again)) << "from the command line the window is " << geometry(again).w << " x "
                                     << geometry(again).h;
}

TEST_F(ViewerProgram, SlicesAndMarkersShowTheVolume)
{
  start({writeFixture("vol.gvx"), "ignored-second-argument"});
  const Layout l = layoutOf(kNX, kNY, kNZ);
  const std::optional<Point> panel = panelCorner(l, kNZ / 2);
  ASSERT_TRUE(panel);
  const int cut[3] = {kNX / 2, kNY / 2, kNZ / 2};
  expectViewsShow(l, *panel, cut[0], cut[1], cut[2]);

  const Picture shot = screenshot();
  const uint32_t blue = 0x0000ff;
  // column and row of the other cut planes in each view: X (z, y), Y (x, z), Z (x, y)
  const int marks[3][2] = {{cut[2], cut[1]}, {cut[0], cut[2]}, {cut[0], cut[1]}};
  const int sizes[3][2] = {{kNZ, kNY}, {kNX, kNZ}, {kNX, kNY}};
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(testing::Message() << "view " << d);
    const int left = panel->x + l.canvas(d).x, top = panel->y + l.canvas(d).y;
    const int right = left + sizes[d][0], bottom = top + sizes[d][1];
    const int col = left + marks[d][0], row = top + marks[d][1];
    const Box above = boxOfColour(shot, blue, col - 9, top - 12, col + 9, top - 1);
    EXPECT_EQ(above.left, col - 5);
    EXPECT_EQ(above.width(), 11);
    EXPECT_EQ(above.height(), 6);
    EXPECT_GE(above.bottom, top - 2);  // its window ends at the canvas
    const Box below = boxOfColour(shot, blue, col - 9, bottom, col + 9, bottom + 10);
    EXPECT_EQ(below.left, col - 5);
    EXPECT_EQ(below.top, bottom);
    EXPECT_EQ(below.width(), 11);
    EXPECT_EQ(below.height(), 6);
    const Box before = boxOfColour(shot, blue, left - 12, row - 9, left - 1, row + 9);
    EXPECT_EQ(before.top, row - 5);
    EXPECT_EQ(before.height(), 11);
    EXPECT_EQ(before.width(), 6);
    EXPECT_GE(before.right, left - 2);
    const Box after = boxOfColour(shot, blue, right, row - 9, right + 10, row + 9);
    EXPECT_EQ(after.top, row - 5);
    EXPECT_EQ(after.left, right);
    EXPECT_EQ(after.height(), 11);
    EXPECT_EQ(after.width(), 6);
  }
}

TEST_F(ViewerProgram, HoverAndClickReadouts)
{
  start({writeFixture("vol.gvx")});
  const Layout l = layoutOf(kNX, kNY, kNZ);
  const std::optional<Point> panel = panelCorner(l, kNZ / 2);
  ASSERT_TRUE(panel);
  const Point z = {panel->x + l.canvas(2).x, panel->y + l.canvas(2).y};
  const Point cursor = {panel->x + l.cursorReadout().x, panel->y + l.cursorReadout().y};
  const Point cut = {panel->x + l.cutReadout().x, panel->y + l.cutReadout().y};
  const auto text = [](int v) { return std::to_string(v); };

  // a pointer that arrives by one jump has only entered; a hand moves on
  xdo("mousemove " + text(z.x + 11) + " " + text(z.y + 33));
  xdo("mousemove " + text(z.x + 12) + " " + text(z.y + 34));
  const std::vector<std::string> hovered = {"12", "34", "30", text(int(pattern(12, 34, 30)))};
  EXPECT_EQ(readoutShowing(cursor, hovered), hovered);
  // the cut readout still shows the centre
  const std::vector<std::string> centre = {"70", "65", "30", text(int(pattern(70, 65, 30)))};
  EXPECT_EQ(readoutShowing(cut, centre), centre);

  click({z.x + 20, z.y + 40});
  const std::vector<std::string> moved = {"20", "40", "30", text(int(pattern(20, 40, 30)))};
  EXPECT_EQ(readoutShowing(cut, moved), moved);
  EXPECT_EQ(readoutShowing(cursor, moved), moved);
  expectViewsShow(l, *panel, 20, 40, 30);
}

TEST_F(ViewerProgram, ReadoutsShowTheCutVoxelAtStartAndAfterARotation)
{
  start({writeFixture("vol.gvx")});
  const Layout l = layoutOf(kNX, kNY, kNZ);
  const std::optional<Point> panel = panelCorner(l, kNZ / 2);
  ASSERT_TRUE(panel);
  const auto text = [](int v) { return std::to_string(v); };
  const std::vector<std::string> centre = {"70", "65", "30", text(int(pattern(70, 65, 30)))};
  EXPECT_EQ(readoutShowing({panel->x + l.cutReadout().x, panel->y + l.cutReadout().y}, centre), centre);
  EXPECT_EQ(readoutShowing({panel->x + l.cursorReadout().x, panel->y + l.cursorReadout().y}, centre), centre);

  // about z: sizes 130 x 140 x 60, cut (65, 70, 30), which was voxel (139 - 70, 65, 30)
  const std::optional<Point> rotz = find(fromXpm(rotz_xpm));
  ASSERT_TRUE(rotz);
  click({rotz->x + 8, rotz->y + 8});
  const Layout t = layoutOf(kNY, kNX, kNZ);
  const std::optional<Point> z =
    find(greyPicture(kNY, kNX, [&](int i, int j) { return pattern(kNX - 1 - j, i, kNZ / 2); }));
  ASSERT_TRUE(z) << "the turned volume is not shown";
  const Point turned = {z->x - t.z.cx, z->y - t.z.cy};
  const std::vector<std::string> turnedCentre = {"65", "70", "30", text(int(pattern(kNX - 1 - 70, 65, 30)))};
  EXPECT_EQ(readoutShowing({turned.x + t.cutReadout().x, turned.y + t.cutReadout().y}, turnedCentre), turnedCentre);
  EXPECT_EQ(readoutShowing({turned.x + t.cursorReadout().x, turned.y + t.cursorReadout().y}, turnedCentre),
            turnedCentre);
}

// One +inf, one -inf and one NaN voxel, on none of the shown slices, leave the
// display window to the finite values 0 to 255: every voxel shows as its own
// grey level.
TEST_F(ViewerProgram, NonFiniteVoxelsLeaveTheSlicesTheirFiniteRange)
{
  const int nx = 40, ny = 30, nz = 20;  // cut (20, 15, 10)
  const float inf = std::numeric_limits<float>::infinity();
  const VoxelFn f = [&](int x, int y, int z, int) {
    if (x == 1 && y == 1 && z == 1)
      return inf;
    if (x == 2 && y == 2 && z == 2)
      return -inf;
    // the last voxel: extrema taken in storage order end on it
    if (x == nx - 1 && y == ny - 1 && z == nz - 1)
      return std::numeric_limits<float>::quiet_NaN();
    if (x == 3 && y == 4 && z == 5)
      return 255.0f;
    return float((x * 37 + y * 11 + z * 53) % 255);
  };
  const std::string path = dir.file("nonfinite.gvx");
  writeVolume(path, nx, ny, nz, gvxFloatType, 1, f);
  start({path});
  const Layout l = layoutOf(nx, ny, nz);
  const std::optional<Point> panel = panelCorner(l, f, 20, 15, 10);
  ASSERT_TRUE(panel) << "the Z slice is not on the screen";
  expectViewsShow(l, f, *panel, 20, 15, 10);
}

// A float band whose values span more than the float range: rows above the
// cut ramp along x from -3e38 to 3e38, the rows from the cut on hold -3e38 on
// the left half and 3e38 on the right. The window's width, 6e38, has no
// float, yet the slices rise across the canvas as the window's formula says.
TEST_F(ViewerProgram, AFloatBandWiderThanTheFloatRangeShowsItsRamp)
{
  const int nx = 40, ny = 30, nz = 20;  // cut (20, 15, 10)
  const VoxelFn f = [](int x, int y, int, int) {
    if (y >= 15)
      return x < 20 ? -3e38f : 3e38f;
    return float(-3e38 + 6e38 * (x / 39.0));
  };
  const std::string path = dir.file("wide.gvx");
  writeVolume(path, nx, ny, nz, gvxFloatType, 1, f);
  const float lo = -3e38f, hi = 3e38f;
  const VoxelFn level = [&](int x, int y, int z, int b) { return float(referenceLevel(f(x, y, z, b), lo, hi)); };
  // the ramp rises from black to white
  ASSERT_EQ(level(0, 0, 0, 0), 0);
  ASSERT_GE(level(39, 0, 0, 0), 254);
  for (int x = 1; x < nx; ++x)
    ASSERT_GE(level(x, 0, 0, 0), level(x - 1, 0, 0, 0) + 6) << x;

  start({path});
  const Layout l = layoutOf(nx, ny, nz);
  const std::optional<Point> panel = panelCorner(l, level, 20, 15, 10);
  ASSERT_TRUE(panel) << "the Z slice is not on the screen";
  expectViewsShow(l, level, *panel, 20, 15, 10);
}

TEST_F(ViewerProgram, SliderChoosesTheSlice)
{
  start({writeFixture("vol.gvx")});
  const Layout l = layoutOf(kNX, kNY, kNZ);
  const std::optional<Point> panel = panelCorner(l, kNZ / 2);
  ASSERT_TRUE(panel);
  const Point cut = {panel->x + l.cutReadout().x, panel->y + l.cutReadout().y};
  // the z box of the cut readout
  const Point zBox = {cut.x + 20 + 101 + 16, cut.y + 28};
  // the Z view's slider: (20, h - 70), w - 40 wide and 40 high
  click({panel->x + 20 + (l.z.w - 40) / 5, panel->y + l.z.h - 70 + 20});
  int z1 = kNZ / 2;
  EXPECT_TRUE(eventually([&] { return (z1 = std::atoi(boxText(zBox).c_str())) < kNZ / 2; }))
    << "the cut is still at z " << z1;
  expectViewsShow(l, *panel, kNX / 2, kNY / 2, z1);
  // the X view's top marker follows z
  int xTopLeft = -1;
  EXPECT_TRUE(eventually([&] {
    xTopLeft = boxOfColour(screenshot(), 0x0000ff, panel->x + l.canvas(0).x - 6, panel->y + l.canvas(0).y - 12,
                           panel->x + l.canvas(0).x + kNZ + 6, panel->y + l.canvas(0).y - 1)
                 .left;
    return xTopLeft == panel->x + l.canvas(0).x + z1 - 5;
  })) << "the marker's left edge is at " << xTopLeft;

  // keys move the focused slider one slice
  click({panel->x + 20 + (l.z.w - 40) / 5, panel->y + l.z.h - 70 + 20});
  xdo("key Right");
  std::string z2;
  EXPECT_TRUE(eventually([&] { return (z2 = boxText(zBox)) == std::to_string(z1 + 1); }))
    << "the cut is at z " << z2 << ", not " << z1 + 1;
  expectViewsShow(l, *panel, kNX / 2, kNY / 2, z1 + 1);
}

TEST_F(ViewerProgram, ExportsTheZSliceInEachFormat)
{
  start({writeFixture("vol.gvx")});
  const Layout l = layoutOf(kNX, kNY, kNZ);
  ASSERT_TRUE(panelCorner(l, kNZ / 2));
  const Picture expected = slicePicture(l, pattern, 2, 0, 0, kNZ / 2);
  for (const char* ext : {"png", "tif", "pnm", "jpg"}) {
    SCOPED_TRACE(ext);
    const std::string out = dir.file(std::string("slice.") + ext);
    keys("alt+f z");  // Save Z slice
    answerFileDialog("Save Z slice to image", out);
    // read until the file is whole: a file being written may read as a picture
    const bool lossy = std::string(ext) == "jpg";
    std::optional<Picture> back;
    int bad = -1;
    double meanDiff = -1;
    const auto written = [&] {
      back = readImage(out);
      if (!back || back->w != kNX || back->h != kNY)
        return false;
      if (!lossy)
        return matchesAt(*back, expected, {0, 0}, &bad);
      long diff = 0;
      for (size_t k = 0; k < back->rgb.size(); ++k)
        diff += std::abs(int(back->rgb[k]) - int(expected.rgb[k]));
      meanDiff = double(diff) / back->rgb.size();
      return meanDiff < 8.0;
    };
    EXPECT_TRUE(eventually(written)) << out << ": "
                                     << (back ? std::to_string(back->w) + " x " + std::to_string(back->h) : "none")
                                     << ", " << bad << " pixels differ, mean difference " << meanDiff;
  }
  EXPECT_TRUE(alive());
}

// A name that ends in a format's extension is written in that format, though
// another format's key comes earlier in it: "tif" in motif.png, stiff.jpg and
// tiff.pnm.
TEST_F(ViewerProgram, TheExtensionChoosesTheExportFormat)
{
  start({writeFixture("vol.gvx")});
  ASSERT_TRUE(panelCorner(layoutOf(kNX, kNY, kNZ), kNZ / 2));
  const struct {
    const char* name;
    std::string signature;
  } cases[] = {
    {"motif.png", "\x89PNG\r\n\x1a\n"},
    {"stiff.jpg", "\xff\xd8\xff"},
    {"tiff.pnm", "P6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file(c.name);
    keys("alt+f z");  // Save Z slice
    answerFileDialog("Save Z slice to image", out);
    std::optional<Picture> back;
    EXPECT_TRUE(eventually([&] { return (back = readImage(out)) && back->w == kNX && back->h == kNY; }))
      << "no image of the slice";
    EXPECT_EQ(readFile(out).substr(0, c.signature.size()), c.signature);
  }
  EXPECT_TRUE(alive());
}

TEST_F(ViewerProgram, FailedSliceExportsSayWhyAndWriteNothing)
{
  start({writeFixture("vol.gvx")});
  ASSERT_TRUE(panelCorner(layoutOf(kNX, kNY, kNZ), kNZ / 2));
  // names that select no format, and a place that cannot be written
  for (const std::string& out : {dir.file("slice.bmp"), dir.file("slice.PNG"), std::string("/proc/gvx-slice.png")}) {
    SCOPED_TRACE(out);
    keys("alt+f z");  // Save Z slice
    answerFileDialog("Save Z slice to image", out);
    ASSERT_TRUE(dismissMessage("Cannot save slice")) << "no message about the failed export";
    EXPECT_FALSE(fileExists(out));
  }
  EXPECT_TRUE(alive());
}

TEST_F(ViewerProgram, SaveAsWritesTheVolumeAndLoadBringsItBack)
{
  start({writeFixture("vol.gvx")});
  const Layout l = layoutOf(kNX, kNY, kNZ);
  const std::optional<Point> panel = panelCorner(l, kNZ / 2);
  ASSERT_TRUE(panel);

  const std::string copy = dir.file("copy.gvx");
  keys("alt+f s");  // Save As...
  answerFileDialog("Save gvx file", copy);
  ASSERT_TRUE(eventually([&] {
    gvxVolume* v = fileExists(copy) ? gvxLoadRawVolume(copy.c_str()) : nullptr;
    const bool ok = v != nullptr;
    delete v;
    return ok;
  }));
  gvxVolume* back = gvxLoadRawVolume(copy.c_str());
  ASSERT_NE(back, nullptr);
  int bad = 0;
  for (int z = 0; z < kNZ; ++z)
    for (int y = 0; y < kNY; ++y)
      for (int x = 0; x < kNX; ++x)
        bad += back->getVal(x, y, z, 0) != pattern(x, y, z);
  EXPECT_EQ(bad, 0);
  delete back;

  // move the cut, then load the copy: the views start from the centre again
  click({panel->x + l.canvas(2).x + 5, panel->y + l.canvas(2).y + 6});
  expectViewsShow(l, *panel, 5, 6, kNZ / 2);
  keys("alt+f l");
  answerFileDialog("Open gvx file", copy);
  ASSERT_TRUE(panelCorner(l, kNZ / 2));
  expectViewsShow(l, *panel, kNX / 2, kNY / 2, kNZ / 2);

  // a place that cannot be written: a message, and the viewer goes on
  keys("alt+f s");
  answerFileDialog("Save gvx file", "/proc/gvx-cannot-write-here.gvx");
  ASSERT_TRUE(dismissMessage("Cannot save")) << "no message about the failed save";
  EXPECT_TRUE(alive());
  expectViewsShow(l, *panel, kNX / 2, kNY / 2, kNZ / 2);
}

TEST_F(ViewerProgram, RotateToolsTurnTheVolume)
{
  start({writeFixture("vol.gvx")});
  const std::string id = mainWindow();
  const Layout l = layoutOf(kNX, kNY, kNZ);
  ASSERT_TRUE(panelCorner(l, kNZ / 2));
  const int extra = geometry(id).h - std::min(l.height(), 650);

  // about z: (x, y, z) shows the former (nx - 1 - y, x, z); sizes 130 x 140 x 60
  const std::optional<Point> rotz = find(fromXpm(rotz_xpm));
  ASSERT_TRUE(rotz) << "no rotate-about-z tool";
  click({rotz->x + 8, rotz->y + 8});
  const Layout turned = layoutOf(kNY, kNX, kNZ);
  const Picture zSlice = greyPicture(kNY, kNX, [&](int i, int j) { return pattern(kNX - 1 - j, i, kNZ / 2); });
  EXPECT_TRUE(find(zSlice)) << "the Z view does not show the turned volume";
  EXPECT_TRUE(eventually([&] {
    const Geometry g = geometry(id);
    return g.w == turned.width() + 20 && g.h == turned.height() + extra;
  })) << "the window is " << geometry(id).w << " x " << geometry(id).h;

  // about x: sizes (nx, nz, ny); about y: (nz, ny, nx)
  const std::optional<Point> rotx = find(fromXpm(rotx_xpm));
  ASSERT_TRUE(rotx);
  click({rotx->x + 8, rotx->y + 8});
  const Layout afterX = layoutOf(kNY, kNZ, kNX);
  EXPECT_TRUE(eventually([&] { return geometry(id).w == afterX.width() + 20; }));
  const std::optional<Point> roty = find(fromXpm(roty_xpm));
  ASSERT_TRUE(roty);
  click({roty->x + 8, roty->y + 8});
  const Layout afterY = layoutOf(kNX, kNZ, kNY);
  EXPECT_TRUE(eventually([&] { return geometry(id).w == afterY.width() + 20; }));
  EXPECT_TRUE(alive());
}

TEST_F(ViewerProgram, EscapeAndExitEndWithStatusZero)
{
  const std::string path = writeFixture("vol.gvx");
  start({path});
  ASSERT_FALSE(mainWindow().empty());
  ASSERT_TRUE(panelCorner(layoutOf(kNX, kNY, kNZ), kNZ / 2));
  keys("a b Escape");
  EXPECT_EQ(waitExit(), 0);
  const std::string err = readFile(errPath);
  EXPECT_GE(std::count(err.begin(), err.end(), 'F'), 3 * 11);
  EXPECT_NE(err.find("FFFFFFFFFFF\n"), std::string::npos);

  start({path});
  ASSERT_FALSE(mainWindow().empty());
  keys("alt+f Up Return");  // the last item of the File menu: Exit
  EXPECT_EQ(waitExit(), 0);

  start({});  // Escape on the welcome picture
  ASSERT_TRUE(find(fromXpm(gvxView_xpm)));
  keys("Escape");
  EXPECT_EQ(waitExit(), 0);
}

TEST_F(ViewerProgram, FailedLoadsSayWhyAndLeaveTheViewerRunning)
{
  const std::string good = writeFixture("vol.gvx");
  const std::string whole = readFile(good);
  const std::string cut = dir.file("truncated.gvx");
  writeFile(cut, whole.substr(0, whole.size() / 2));
  // the library's own reason for refusing the file
  ASSERT_EQ(gvxLoadRawVolume(cut.c_str()), nullptr);
  ASSERT_NE(gvxErrorCode, GVX_NO_ERROR);
  const std::string line = "gvxview: " + cut + ": " + gvxErrorMsg[gvxErrorCode] + "\n";
  const auto said = [&](size_t times) {
    const bool ok = eventually([&] {
      const std::string err = readFile(errPath);
      size_t n = 0;
      for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1))
        ++n;
      return n == times;
    });
    return ok ? testing::AssertionSuccess() : testing::AssertionFailure() << "stderr: " << readFile(errPath);
  };
  start({cut});
  ASSERT_FALSE(mainWindow().empty());
  EXPECT_TRUE(said(1)) << "the failed load from the command line is not reported";
  EXPECT_TRUE(alive());

  // then a good volume through the Load command, then a damaged one again
  const Layout l = layoutOf(kNX, kNY, kNZ);
  keys("alt+f l");
  answerFileDialog("Open gvx file", good);
  ASSERT_TRUE(panelCorner(l, kNZ / 2));
  keys("alt+f l");
  answerFileDialog("Open gvx file", cut);
  EXPECT_TRUE(eventually([&] { return findAll(screenshot(), slicePicture(l, pattern, 2, 0, 0, kNZ / 2)).empty(); }))
    << "the views stay after a failed load";
  EXPECT_TRUE(said(2)) << "the failed load from the menu is not reported";
  EXPECT_TRUE(alive());
  keys("Escape");
  EXPECT_EQ(waitExit(), 0);
}

// The window is built from a file's header while its voxels are read; when
// the load then fails, the window that shows is the one of a file that could
// not be opened at all: its default size and an empty client area. Only the
// status lines differ, each naming its own file and reason.
TEST_F(ViewerProgram, StartUpLoadFailingAfterItsHeaderShowsTheEmptyWindow)
{
  const std::string whole = readFile(writeFixture("vol.gvx"));
  writeFile(dir.file("truncated.gvx"), whole.substr(0, whole.size() - 100));
  std::string huge = whole;
  const size_t dims = huge.find("#!vdim");
  ASSERT_NE(dims, std::string::npos);
  huge.replace(dims, huge.find('\n', dims) - dims, "#!vdim \t30000 30000 30000");
  writeFile(dir.file("huge.gvx"), huge);
  // The X server starts afresh when its last client goes, and refuses the
  // clients that come meanwhile: this one stays from one program to the next.
  const std::unique_ptr<Display, int (*)(Display*)> keep(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_NE(keep, nullptr);

  // What the window shows once it has settled, two screenshots alike;
  // nothing when it never settles.
  const auto settledWindow = [&](const std::string& file, Geometry* g) -> std::optional<Picture> {
    start({dir.file(file)});
    const std::string id = mainWindow();
    Picture now, before;
    const bool settled = eventually([&] {
      sleepMs(300);
      *g = geometry(id);
      before = now;
      const Picture shot = screenshot();
      now = greyPicture(g->w, g->h, [](int, int) { return 0; });
      for (int j = 0; j < g->h; ++j)
        for (int i = 0; i < g->w; ++i)
          now.set(i, j, shot.at(g->x + i, g->y + j));
      return !id.empty() && now.w > 0 && now.w == before.w && now.h == before.h && now.rgb == before.rgb;
    });
    EXPECT_TRUE(alive()) << file;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return settled ? std::optional<Picture>(now) : std::nullopt;
  };
  Geometry missing, g;
  const std::optional<Picture> settledEmpty = settledWindow("missing.gvx", &missing);
  ASSERT_TRUE(settledEmpty) << "the window of a missing file never settles";
  const Picture& empty = *settledEmpty;
  ASSERT_GT(empty.h, 40);
  // the window above its status line, which is less than 40 pixels high
  const Picture emptyTop = crop(empty, {0, 0}, empty.w, empty.h - 40);
  for (const char* file : {"truncated.gvx", "huge.gvx"}) {
    SCOPED_TRACE(file);
    const std::optional<Picture> settled = settledWindow(file, &g);
    ASSERT_TRUE(settled) << "the window never settles";
    const Picture& shown = *settled;
    EXPECT_EQ(g.w, missing.w);
    EXPECT_EQ(g.h, missing.h);
    int bad = -1;
    EXPECT_TRUE(shown.w == empty.w && shown.h == empty.h && matchesAt(shown, emptyTop, {0, 0}, &bad))
      << bad << " pixels differ from the window of a missing file";
  }
}

TEST_F(ViewerProgram, ShowsTheToolsSamplesAndRefusesToRotateARectilinearGrid)
{
  // a 16-bit phantom: each band value maps through the band's own range
  const std::string sample = dir.file("phantom.gvx");
  int status = -1;
  run(std::string(GVXMKSAMPLE_PATH) + " -t u16 -n 64 '" + sample + "'", &status);
  ASSERT_EQ(status, 0);
  gvxVolume* v = gvxLoadRawVolume(sample.c_str());
  ASSERT_NE(v, nullptr);
  const float lo = v->getAbsMin(0), hi = v->getAbsMax(0);
  const float k = 255.0f / (hi - lo);
  const Picture z = greyPicture(64, 64, [&](int i, int j) {
    const double t = (double(v->getVal(i, j, 32, 0)) - lo) * k;
    return t > 0 ? (t < 255 ? int(t) : 255) : 0;
  });
  delete v;
  start({sample});
  EXPECT_TRUE(find(z)) << "the phantom's Z slice is not on the screen";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  const std::string rect = dir.file("rect.gvx");
  run(std::string(GVXMKSAMPLE_PATH) + " -g rectz -n 32 '" + rect + "'", &status);
  ASSERT_EQ(status, 0);
  start({rect});
  const std::string id = mainWindow();
  ASSERT_FALSE(id.empty());
  const Geometry before = geometry(id);
  const std::optional<Point> rotz = find(fromXpm(rotz_xpm));
  ASSERT_TRUE(rotz);
  click({rotz->x + 8, rotz->y + 8});
  ASSERT_TRUE(dismissMessage("Cannot rotate")) << "no message about the refused rotation";
  EXPECT_TRUE(alive());
  const Geometry after = geometry(id);
  EXPECT_EQ(after.w, before.w);
  EXPECT_EQ(after.h, before.h);
}

TEST_F(ViewerProgram, NonAsciiPathOnTheCommandLineLoads)
{
  const std::string path = dir.file("volum\xc3\xa9.gvx");  // "volumé.gvx"
  writeVolume(path, kNX, kNY, kNZ, gvxUCharType, 1, pattern);
  start({path});
  const Layout l = layoutOf(kNX, kNY, kNZ);
  const std::optional<Point> panel = panelCorner(l, kNZ / 2);
  ASSERT_TRUE(panel) << "the volume named with a non-ASCII letter is not shown";
  expectViewsShow(l, *panel, kNX / 2, kNY / 2, kNZ / 2);
}

TEST_F(ViewerProgram, DashReadsStandardInput)
{
  start({"-"}, writeFixture("vol.gvx"));
  const Layout l = layoutOf(kNX, kNY, kNZ);
  const std::optional<Point> panel = panelCorner(l, kNZ / 2);
  ASSERT_TRUE(panel);
  expectViewsShow(l, *panel, kNX / 2, kNY / 2, kNZ / 2);
}
