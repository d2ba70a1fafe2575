// The lookup-table editor inside the test process: how it is built, how its
// sliders set the display windows and redraw the slices, how it is opened,
// raised and closed.
#include "ltable.h"
#include "ltable_expect.h"
#include "viewer_inproc.h"

namespace {

void openEditor(MyFrame* f)
{
  wxCommandEvent e(wxEVT_MENU, wxID_ANY);
  f->OnLTable(e);
  pump(50);
}

// Moves a slider as a drag would: the new value, then a scroll event from the
// slider, which travels up to the editor.
void moveSlider(wxSlider* s, int value)
{
  s->SetValue(value);
  wxScrollEvent e(wxEVT_SCROLL_THUMBTRACK, s->GetId(), value, wxHORIZONTAL);
  e.SetEventObject(s);
  s->ProcessWindowEvent(e);
}

// Sets both All sliders, then lets one scroll event apply them.
void setAll(LTableFrame* t, int lo, int hi)
{
  t->sliderMinA->SetValue(lo);
  moveSlider(t->sliderMaxA, hi);
}

// Every pixel of every canvas, image and bitmap alike, shows the bands of f
// through the windows [lo[b], hi[b]].
void expectCanvasesShow(const VoxelFn& f, int shown, const float lo[3], const float hi[3])
{
  for (int d = 0; d < 3; ++d) {
    const ImgCanvas* c = sliceView(d)->canvas;
    ASSERT_NE(c->bmap, nullptr);
    const wxImage onScreen = c->bmap->ConvertToImage();
    int bad = 0;
    for (int j = 0; j < c->img->GetHeight(); ++j)
      for (int i = 0; i < c->img->GetWidth(); ++i) {
        // X view: (XPos, j, i); Y view: (i, YPos, j); Z view: (i, j, ZPos)
        const int x = d == 0 ? XPos : i, y = d == 1 ? YPos : j, z = d == 0 ? i : d == 1 ? j : ZPos;
        int l[3] = {0, 0, 0};
        for (int b = 0; b < shown; ++b)
          l[b] = level(f(x, y, z, b), lo[b], hi[b]);
        const Rgb want = shown == 1 ? Rgb{l[0], l[0], l[0]} : Rgb{l[0], l[1], l[2]};
        if ((!(pixel(*c->img, i, j) == want) || !(pixel(onScreen, i, j) == want)) && bad++ < 5)
          ADD_FAILURE() << "view " << d << " pixel (" << i << ", " << j << ") is " << pixel(*c->img, i, j)
                        << " / " << pixel(onScreen, i, j) << ", expected " << want;
      }
    EXPECT_EQ(bad, 0) << "view " << d;
  }
}

// Editors that exist and are not on their way out.
int editorsOpen()
{
  int n = 0;
  for (wxWindow* w : wxTopLevelWindows)
    n += dynamic_cast<LTableFrame*>(w) && !wxTheApp->IsScheduledForDestruction(w);
  return n;
}

}  // namespace

using LookupTableEditor = ViewerTest;

TEST_F(LookupTableEditor, IsBuiltWithItsMenuPagesAndSliders)
{
  openEditor(frame);
  LTableFrame* t = frame->pLTableFrame;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetParent(), frame);
  EXPECT_EQ(t->GetTitle(), "Lookup Table");
  EXPECT_TRUE(t->IsShown());
  EXPECT_EQ(t->GetPosition(), wxPoint(100, 15));
  EXPECT_EQ(t->GetSize(), wxSize(350, 200));
  const long style = t->GetWindowStyleFlag();
  for (long on : {wxCAPTION, wxSYSTEM_MENU, wxMINIMIZE_BOX, wxMAXIMIZE_BOX})
    EXPECT_TRUE(style & on) << on;
  for (long off : {wxRESIZE_BORDER, wxCLOSE_BOX})
    EXPECT_FALSE(style & off) << off;

  ASSERT_EQ(t->GetMenuBar(), t->menuBar);
  ASSERT_EQ(t->menuBar->GetMenuCount(), 1u);
  EXPECT_EQ(t->menuBar->GetMenuLabel(0), "&Close");
  EXPECT_EQ(t->menuBar->GetMenu(0), t->winMenu);
  ASSERT_EQ(t->winMenu->GetMenuItemCount(), 1u);
  const wxMenuItem* exit = t->winMenu->FindItemByPosition(0);
  EXPECT_EQ(exit->GetId(), ID_LT_EXIT);
  EXPECT_EQ(exit->GetItemLabel(), "Exit");
  EXPECT_EQ(exit->GetHelp(), "");
  EXPECT_EQ(exit->GetKind(), wxITEM_NORMAL);

  wxNotebook* nb = t->myNotebook;
  EXPECT_EQ(nb->GetId(), ID_LT_NOTEBOOK);
  EXPECT_EQ(nb->GetName(), "notebook");
  EXPECT_EQ(nb->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(nb->GetSize(), t->GetClientSize());
  const struct {
    const char* name;
    wxPanel* panel;
    wxSlider* min;
    wxSlider* max;
  } pages[] = {{"Red", t->panelR, t->sliderMinR, t->sliderMaxR},
               {"Green", t->panelG, t->sliderMinG, t->sliderMaxG},
               {"Blue", t->panelB, t->sliderMinB, t->sliderMaxB},
               {"All", t->panelA, t->sliderMinA, t->sliderMaxA}};
  ASSERT_EQ(nb->GetPageCount(), 4u);
  EXPECT_EQ(nb->GetSelection(), 3);
  for (size_t k = 0; k < 4; ++k) {
    const auto& p = pages[k];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(nb->GetPageText(k), p.name);
    ASSERT_EQ(nb->GetPage(k), p.panel);
    EXPECT_EQ(p.panel->GetName(), "panel");
    EXPECT_TRUE(p.panel->HasFlag(wxTAB_TRAVERSAL));
    // the page's children in order: "Min:", its slider, "Max:", its slider
    const wxWindowList& kids = p.panel->GetChildren();
    ASSERT_EQ(kids.size(), 4u);
    const struct {
      const char* label;
      wxPoint labelAt;
      wxSlider* slider;
      int value;
      wxPoint sliderAt;
    } rows[] = {{"Min:", {10, 25}, p.min, 0, {40, 5}}, {"Max:", {10, 70}, p.max, 255, {40, 50}}};
    for (int r = 0; r < 2; ++r) {
      const wxStaticText* label = dynamic_cast<wxStaticText*>(kids[2 * r]);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->GetLabel(), rows[r].label);
      EXPECT_EQ(label->GetPosition(), rows[r].labelAt);
      EXPECT_EQ(label->GetName(), "staticText");
      wxSlider* s = rows[r].slider;
      ASSERT_EQ(kids[2 * r + 1], s);
      EXPECT_EQ(s->GetId(), ID_LT_SLIDER);
      EXPECT_EQ(s->GetValue(), rows[r].value);
      EXPECT_EQ(s->GetMin(), 0);
      EXPECT_EQ(s->GetMax(), 255);
      EXPECT_EQ(s->GetPosition(), rows[r].sliderAt);
      EXPECT_EQ(s->GetSize(), wxSize(250, 40));
      EXPECT_EQ(s->GetName(), "slider");
      EXPECT_TRUE(s->HasFlag(wxSL_AUTOTICKS));
      EXPECT_TRUE(s->HasFlag(wxSL_LABELS));
      EXPECT_FALSE(s->HasFlag(wxSL_VERTICAL));
    }
  }
}

TEST_F(LookupTableEditor, AllSlidersSetTheWindowsOfTheFirstThreeBands)
{
  // bands b = 0..4 run from -100 b to 255 + 155 b
  const VoxelFn f = [](int x, int y, int z, int b) {
    return x + y + z == 0 ? -100.0f * b : x + y + z == 6 ? 255.0f + 155.0f * b : 7.0f;
  };
  const struct {
    int bands, lo, hi;
  } cases[] = {
    {1, 64, 191}, {2, 10, 250}, {3, 0, 255}, {3, 1, 2},
    {5, 51, 204},  // bands 3 and 4 keep their windows
    {3, 200, 100},  // Min above Max: the window is inverted, nothing adjusted
    {3, 128, 128},  // equal positions: a window of width zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bands << " bands, sliders " << c.lo << " and " << c.hi);
    loadVolume(3, 3, 3, gvxInt16Type, c.bands, f);
    if (!frame->pLTableFrame)
      openEditor(frame);
    setAll(frame->pLTableFrame, c.lo, c.hi);
    for (int b = 0; b < c.bands; ++b) {
      const float a = -100.0f * b, z = 255.0f + 155.0f * b;
      ASSERT_EQ(sVolAbsMin[b], a);
      ASSERT_EQ(sVolAbsMax[b], z);
      EXPECT_EQ(sVolMin[b], b < 3 ? windowEnd(a, z, c.lo) : a) << "band " << b;
      EXPECT_EQ(sVolMax[b], b < 3 ? windowEnd(a, z, c.hi) : z) << "band " << b;
    }
  }
}

// A float band from -3e38 to 3e38 is wider than the float range: the
// sliders still give windows between its ends, and the views show them.
TEST_F(LookupTableEditor, ABandWiderThanTheFloatRangeGetsWindowsWithinIt)
{
  const int nx = 40, ny = 6, nz = 4;
  const VoxelFn f = [](int x, int, int, int) { return float(-3e38 + 6e38 * (x / 39.0)); };
  loadVolume(nx, ny, nz, gvxFloatType, 1, f);
  ASSERT_EQ(sVolAbsMin[0], -3e38f);
  ASSERT_EQ(sVolAbsMax[0], 3e38f);
  openEditor(frame);
  const struct {
    int lo, hi;
  } cases[] = {{0, 255}, {64, 191}, {1, 2}, {200, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sliders " << c.lo << " and " << c.hi);
    setAll(frame->pLTableFrame, c.lo, c.hi);
    const float lo[3] = {windowEnd(-3e38f, 3e38f, c.lo), 0, 0}, hi[3] = {windowEnd(-3e38f, 3e38f, c.hi), 0, 0};
    EXPECT_EQ(sVolMin[0], lo[0]);
    EXPECT_EQ(sVolMax[0], hi[0]);
    expectCanvasesShow(f, 1, lo, hi);
  }
}

TEST_F(LookupTableEditor, SliderMovesRedrawTheThreeCanvases)
{
  const int nx = 20, ny = 16, nz = 12;
  const GreyPattern g{nx, ny, nz};
  const struct {
    int bands, lo, hi;
  } cases[] = {{1, 64, 191}, {1, 200, 100}, {1, 128, 128}, {3, 51, 153}, {3, 255, 0}, {3, 0, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bands << " bands, sliders " << c.lo << " and " << c.hi);
    const ColourBands colour{g};
    const VoxelFn f = [&](int x, int y, int z, int b) { return c.bands == 1 ? g(x, y, z) : colour(x, y, z, b); };
    loadVolume(nx, ny, nz, gvxInt16Type, c.bands, f);
    // an off-centre cut, so that each view shows a slice of its own
    XPos = 3, YPos = 11, ZPos = 7;
    if (!frame->pLTableFrame)
      openEditor(frame);
    setAll(frame->pLTableFrame, c.lo, c.hi);
    float lo[3], hi[3];
    for (int b = 0; b < 3; ++b) {
      lo[b] = colour.windowEndOf(b, c.lo);
      hi[b] = colour.windowEndOf(b, c.hi);
    }
    expectCanvasesShow(f, c.bands, lo, hi);
  }
}

TEST_F(LookupTableEditor, OnlyTheAllSlidersAreRead)
{
  const GreyPattern g{10, 9, 8};
  loadVolume(10, 9, 8, gvxUCharType, 1, g);
  openEditor(frame);
  LTableFrame* t = frame->pLTableFrame;

  // a move on the Red, Green or Blue page applies the All page's positions
  t->sliderMinA->SetValue(40);
  t->sliderMaxA->SetValue(90);
  for (wxSlider* s : {t->sliderMinR, t->sliderMaxG, t->sliderMinB}) {
    sVolMin[0] = 0, sVolMax[0] = 255;
    moveSlider(s, 5);
    EXPECT_EQ(sVolMin[0], 40);
    EXPECT_EQ(sVolMax[0], 90);
  }
  const float lo[3] = {40, 0, 0}, hi[3] = {90, 0, 0};
  expectCanvasesShow(g, 1, lo, hi);

  // a rebuild resets the windows but not the sliders; the next move applies them again
  command(frame, ID_ROT_Z);
  EXPECT_EQ(sVolMin[0], 0);
  EXPECT_EQ(sVolMax[0], 255);
  EXPECT_EQ(t->sliderMinA->GetValue(), 40);
  moveSlider(t->sliderMaxR, 17);
  EXPECT_EQ(sVolMin[0], 40);
  EXPECT_EQ(sVolMax[0], 90);
}

TEST_F(LookupTableEditor, WithoutAVolumeSlidersChangeNothing)
{
  openEditor(frame);
  setAll(frame->pLTableFrame, 10, 20);
  EXPECT_EQ(sVolMin, nullptr);

  // after a failed load too
  loadVolume(4, 4, 4, gvxUCharType, 1, GreyPattern{4, 4, 4});
  load(dir.file("missing.gvx"));
  setAll(frame->pLTableFrame, 30, 40);
  EXPECT_EQ(viewX, nullptr);
  EXPECT_EQ(sVolMin, nullptr);
}

TEST_F(LookupTableEditor, OpenerKeepsOneEditorAndEscapeClosesIt)
{
  loadVolume(5, 5, 5, gvxUCharType, 1, GreyPattern{5, 5, 5});
  openEditor(frame);
  LTableFrame* first = frame->pLTableFrame;
  ASSERT_NE(first, nullptr);
  setAll(first, 30, 60);

  // a second call brings the same editor forward
  openEditor(frame);
  EXPECT_EQ(frame->pLTableFrame, first);
  EXPECT_EQ(editorsOpen(), 1);

  // keys in the editor are the editor's own: the main window writes nothing
  StderrCapture err;
  EXPECT_TRUE(sendKey(first->sliderMinA, 'a'));
  EXPECT_TRUE(sendKey(first->sliderMaxA, WXK_LEFT));
  pump(20);
  EXPECT_EQ(frame->pLTableFrame, first);
  EXPECT_FALSE(sendKey(first->sliderMinA, WXK_ESCAPE));
  EXPECT_EQ(frame->pLTableFrame, nullptr);
  pump(50);
  EXPECT_EQ(editorsOpen(), 0);
  EXPECT_EQ(err.text(), "");
  EXPECT_FALSE(frameClosing());

  // the next call builds a fresh editor; the windows stay as they were set
  openEditor(frame);
  ASSERT_NE(frame->pLTableFrame, nullptr);
  EXPECT_EQ(editorsOpen(), 1);
  EXPECT_EQ(frame->pLTableFrame->sliderMinA->GetValue(), 0);
  EXPECT_EQ(frame->pLTableFrame->sliderMaxA->GetValue(), 255);
  EXPECT_EQ(sVolMin[0], 30);
  EXPECT_EQ(sVolMax[0], 60);
}

TEST_F(LookupTableEditor, ExitItemDoesNothing)
{
  loadVolume(5, 5, 5, gvxUCharType, 1, GreyPattern{5, 5, 5});
  openEditor(frame);
  LTableFrame* t = frame->pLTableFrame;
  setAll(t, 20, 40);
  command(t, ID_LT_EXIT);
  pump(20);
  EXPECT_EQ(frame->pLTableFrame, t);
  EXPECT_EQ(editorsOpen(), 1);
  EXPECT_FALSE(frameClosing());
  EXPECT_EQ(sVolMin[0], 20);
  EXPECT_EQ(sVolMax[0], 40);
}

TEST_F(LookupTableEditor, ClosingTheMainWindowTakesTheEditorAlong)
{
  const std::string path = dir.file("v.gvx");
  writeVolume(path, 6, 5, 4, gvxUCharType, 1, GreyPattern{6, 5, 4});
  const struct {
    const char* how;
    void (*close)(MyFrame*);
  } ways[] = {
    {"Exit", [](MyFrame* f) { command(f, ID_QUIT); }},
    {"Escape", [](MyFrame* f) { sendKey(f, WXK_ESCAPE); }},
    {"delete", [](MyFrame* f) { delete f; }},
    {"delete after Escape in the editor", [](MyFrame* f) {
       sendKey(f->pLTableFrame, WXK_ESCAPE);
       delete f;
     }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    MyFrame* f = new MyFrame(nullptr, "gvx Viewer");
    f->LoadGvxFile(wxString::FromUTF8(path.c_str()));
    f->Show();
    openEditor(f);
    ASSERT_NE(f->pLTableFrame, nullptr);
    setAll(f->pLTableFrame, 10, 20);
    w.close(f);
    pump(50);
    EXPECT_EQ(editorsOpen(), 0);
    EXPECT_EQ(sVol, nullptr);
  }
}
