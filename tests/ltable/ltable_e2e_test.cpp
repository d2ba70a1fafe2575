// The lookup-table editor in the running gvxview program: opened with Ctrl+L,
// its All sliders worked with keys, the slices checked on the screen; raised
// by a second Ctrl+L, closed by Escape, and taken along by the main window.
#include "ltable_expect.h"
#include "viewer_program.h"

namespace {

int countOf(const std::string& text, const std::string& line)
{
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
    ++n;
  return n;
}

}  // namespace

class LookupTableProgram : public ViewerProgram {
protected:
  static constexpr int nx = 70, ny = 60, nz = 40;

  std::string writeColourVolume()
  {
    const std::string path = dir.file("colour.gvx");
    writeVolume(path, nx, ny, nz, gvxInt16Type, 3, colour);
    return path;
  }

  // The picture of the view of direction d at the centre cut, with the All
  // sliders at lo and hi.
  Picture expectedSlice(int d, int lo, int hi) const
  {
    const int w = d == 0 ? nz : nx, h = d == 1 ? nz : ny;
    Picture p = greyPicture(w, h, [](int, int) { return 0; });
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const int x = d == 0 ? nx / 2 : i, y = d == 1 ? ny / 2 : j, z = d == 0 ? i : d == 1 ? j : nz / 2;
        uint32_t c = 0;
        for (int b = 0; b < 3; ++b)
          c = c << 8 | uint32_t(level(colour(x, y, z, b), colour.windowEndOf(b, lo), colour.windowEndOf(b, hi)));
        p.set(i, j, c);
      }
    return p;
  }

  // The panel's corner on the screen, found from the Z slice.
  std::optional<Point> colourPanelCorner(int lo, int hi)
  {
    const std::optional<Point> z = find(expectedSlice(2, lo, hi));
    if (!z)
      return std::nullopt;
    return Point{z->x - layout.canvas(2).x, z->y - layout.canvas(2).y};
  }

  // True once all three views show the slices for the sliders lo and hi. Up
  // to two hundred key presses each redraw the three views: on a machine
  // busy with other work the sanitizer build takes far longer than the usual
  // wait to reach the last of them.
  bool viewsShow(Point panel, int lo, int hi)
  {
    return eventually([&] {
      const Picture shot = screenshot();
      for (int d = 0; d < 3; ++d) {
        const Point c = layout.canvas(d);
        if (!matchesAt(shot, expectedSlice(d, lo, hi), {panel.x + c.x, panel.y + c.y}))
          return false;
      }
      return true;
    }, 120000);
  }

  std::string openEditor()
  {
    keys("ctrl+l");
    return window("^Lookup Table$");
  }

  // Sets the All page's sliders of an editor just opened, whose focus is
  // still on the page tabs: the last tab, then its Min and Max sliders.
  void setAllSliders(const std::string& editor, int lo, int hi)
  {
    focus(editor);
    xdo("key --delay 100 End Tab Home");
    if (lo > 0)
      xdo("key --delay 15 --repeat " + std::to_string(lo) + " Right");
    xdo("key --delay 100 Tab End");
    if (hi < 255)
      xdo("key --delay 15 --repeat " + std::to_string(255 - hi) + " Left");
  }

  const ColourBands colour{{nx, ny, nz}};
  const Layout layout = layoutOf(nx, ny, nz);
};

TEST_F(LookupTableProgram, CtrlLOpensTheEditorAndItsSlidersNarrowTheBands)
{
  start({writeColourVolume()});
  const std::string main = mainWindow();
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(colourPanelCorner(0, 255)) << "the volume is not shown";

  const std::string editor = openEditor();
  ASSERT_FALSE(editor.empty()) << "Ctrl+L opens no editor";
  const Geometry g = geometry(editor);
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, 15);
  EXPECT_EQ(g.w, 350);
  EXPECT_EQ(g.h, 200);

  // out from under the editor
  xdo("windowmove --sync " + main + " 460 240");
  const std::optional<Point> panel = colourPanelCorner(0, 255);
  ASSERT_TRUE(panel);

  const int linesBefore = countOf(readFile(errPath), "FFFFFFFFFFF\n");
  setAllSliders(editor, 51, 153);
  EXPECT_TRUE(viewsShow(*panel, 51, 153)) << "the views do not show the windows of sliders 51 and 153";
  // the keys were the editor's: the main window wrote nothing for them
  EXPECT_EQ(countOf(readFile(errPath), "FFFFFFFFFFF\n"), linesBefore);
  EXPECT_TRUE(alive());
}

TEST_F(LookupTableProgram, MinAboveMaxInvertsTheViews)
{
  start({writeColourVolume()});
  ASSERT_FALSE(mainWindow().empty());
  ASSERT_TRUE(colourPanelCorner(0, 255));
  const std::string editor = openEditor();
  ASSERT_FALSE(editor.empty());
  xdo("windowmove --sync " + mainWindow() + " 460 240");
  const std::optional<Point> panel = colourPanelCorner(0, 255);
  ASSERT_TRUE(panel);
  setAllSliders(editor, 200, 40);
  EXPECT_TRUE(viewsShow(*panel, 200, 40));
}

TEST_F(LookupTableProgram, SecondCtrlLRaisesTheSameEditorAndEscapeClosesIt)
{
  start({writeColourVolume()});
  const std::string main = mainWindow();
  ASSERT_TRUE(colourPanelCorner(0, 255));
  const std::string editor = openEditor();
  ASSERT_FALSE(editor.empty());
  // the editor as it shows once drawn: not one colour, and two screenshots alike
  const Geometry g = geometry(editor);
  Picture shown, before;
  ASSERT_TRUE(eventually([&] {
    before = shown;
    shown = crop(screenshot(), {g.x, g.y}, g.w, g.h);
    const bool drawn = std::count(shown.rgb.begin(), shown.rgb.end(), shown.rgb[0]) < long(shown.rgb.size());
    return drawn && shown.rgb == before.rgb;
  })) << "the editor is not drawn or keeps changing";
  const int area = g.w * g.h;

  // the main window on top hides the editor; Ctrl+L brings the same one back
  xdo("windowraise " + main);
  int bad = 0;
  ASSERT_TRUE(eventually([&] {
    matchesAt(screenshot(), shown, {g.x, g.y}, &bad);
    return bad > area / 4;
  })) << "the main window does not cover the editor: " << bad << " pixels differ";
  keys("ctrl+l");
  EXPECT_TRUE(eventually([&] {
    matchesAt(screenshot(), shown, {g.x, g.y}, &bad);
    return bad < area / 20;
  })) << "the editor is not raised: " << bad << " pixels differ";
  EXPECT_EQ(xdo("search --onlyvisible --name '^Lookup Table$'"), editor + "\n");

  // Escape in the editor closes it and only it
  focus(editor);
  xdo("key Escape");
  EXPECT_TRUE(eventually([&] { return xdo("search --onlyvisible --name '^Lookup Table$'").empty(); }));
  // a key that reached the main window would end the program about now
  sleepMs(500);
  EXPECT_TRUE(alive());
  EXPECT_FALSE(mainWindow().empty());

  // and the next Ctrl+L opens a new one
  EXPECT_FALSE(openEditor().empty());
}

TEST_F(LookupTableProgram, ClosingTheMainWindowWithTheEditorOpenIsClean)
{
  const std::string path = writeColourVolume();
  const struct {
    const char* how;
    const char* keys;
  } ways[] = {{"Escape", "Escape"}, {"Exit", "alt+f Up Return"}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    start({path});
    ASSERT_FALSE(mainWindow().empty());
    ASSERT_TRUE(colourPanelCorner(0, 255));
    const std::string editor = openEditor();
    ASSERT_FALSE(editor.empty());
    setAllSliders(editor, 10, 250);
    keys(w.keys);
    EXPECT_EQ(waitExit(), 0);
    const std::string err = readFile(errPath);
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}
