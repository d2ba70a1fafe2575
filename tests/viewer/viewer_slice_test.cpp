// Slice canvases and views: which voxel each pixel shows, the grey and colour
// mapping, the layout, the cut markers, and the slider and mouse handlers.
#include <functional>

#include "viewer_inproc.h"
#include "viewer_levels.h"

namespace {

// The voxel that pixel (i, j) of the view of direction d shows.
void voxelOf(int d, int i, int j, int& x, int& y, int& z)
{
  switch (d) {
  case 0:  // X view: columns run along z, rows along y
    x = XPos, y = j, z = i;
    break;
  case 1:  // Y view: columns along x, rows along z
    x = i, y = YPos, z = j;
    break;
  default:  // Z view: columns along x, rows along y
    x = i, y = j, z = ZPos;
  }
}

// Every pixel of the view of direction d shows the colour that want gives for
// its voxel (x, y, z).
void expectEveryPixel(int d, const std::function<Rgb(int x, int y, int z)>& want)
{
  const wxImage& img = *sliceView(d)->canvas->img;
  int bad = 0;
  for (int j = 0; j < img.GetHeight(); ++j)
    for (int i = 0; i < img.GetWidth(); ++i) {
      int x, y, z;
      voxelOf(d, i, j, x, y, z);
      const Rgb w = want(x, y, z);
      if (!(pixel(img, i, j) == w) && bad++ < 5)
        ADD_FAILURE() << "view " << d << " pixel (" << i << ", " << j << ") is " << pixel(img, i, j) << ", voxel ("
                      << x << ", " << y << ", " << z << ") wants " << w;
    }
  EXPECT_EQ(bad, 0) << "view " << d;
}

// Every pixel of the view of direction d shows its voxel of f as grey.
void expectSliceShows(int d, const VoxelFn& f)
{
  expectEveryPixel(d, [&f](int x, int y, int z) {
    const int g = static_cast<int>(f(x, y, z, 0));
    return Rgb{g, g, g};
  });
}

void sendMouse(ImgCanvas* c, wxEventType type, int x, int y, bool leftHeld = false)
{
  wxMouseEvent e(type);
  e.SetPosition(wxPoint(x, y));
  e.m_leftDown = leftHeld;
  e.SetEventObject(c);
  c->GetEventHandler()->ProcessEvent(e);
}

void moveSlider(ImgView* v, int value)
{
  v->slider->SetValue(value);
  wxCommandEvent e(wxEVT_SLIDER, ID_SLIDER);
  e.SetInt(value);
  e.SetEventObject(v->slider);
  v->slider->GetEventHandler()->ProcessEvent(e);
}

std::vector<wxString> texts(MyText3* t)
{
  return {t->val1->GetValue(), t->val2->GetValue(), t->val3->GetValue()};
}

using Texts = std::vector<wxString>;
}  // namespace

using ViewerSliceCanvas = ViewerTest;

TEST_F(ViewerSliceCanvas, EachDirectionShowsItsSliceUnmirrored)
{
  const GreyPattern f{7, 5, 3};
  loadVolume(7, 5, 3, gvxUCharType, 1, f);
  ASSERT_NE(sVol, nullptr);
  EXPECT_EQ(viewX->canvas->img->GetSize(), wxSize(3, 5));  // ZDim x YDim
  EXPECT_EQ(viewY->canvas->img->GetSize(), wxSize(7, 3));  // XDim x ZDim
  EXPECT_EQ(viewZ->canvas->img->GetSize(), wxSize(7, 5));  // XDim x YDim
  // spot checks straight from the direction table
  EXPECT_EQ(pixel(*viewX->canvas->img, 0, 0), (Rgb{int(f(3, 0, 0)), int(f(3, 0, 0)), int(f(3, 0, 0))}));
  EXPECT_EQ(pixel(*viewY->canvas->img, 6, 1).r, int(f(6, 2, 1)));
  EXPECT_EQ(pixel(*viewX->canvas->img, 2, 4).r, int(f(3, 4, 2)));
  for (int d = 0; d < 3; ++d)
    for (int p = 0; p < sliceDim(d); ++p) {
      sliceView(d)->canvas->setSlice(p);
      EXPECT_EQ(slicePos(d), p);
      expectSliceShows(d, f);
    }
}

TEST_F(ViewerSliceCanvas, DisplayWindowMapsValuesToGrey)
{
  const struct {
    const char* what;
    std::vector<float> values;  // along x of an n x 1 x 1 volume
    bool setWindow;
    float lo, hi;
    std::vector<int> grey;
  } cases[] = {
    {"window of width 7: the float scale leaves the top at 254", {10, 17, 13.5f}, false, 0, 0, {0, 254, 127}},
    {"window of width 3", {0, 3, 1}, false, 0, 0, {0, 255, 85}},
    {"window of width 255, truncation", {0, 255, 100.7f}, false, 0, 0, {0, 255, 100}},
    {"constant band", {42, 42, 42}, false, 0, 0, {0, 0, 0}},
    {"narrowed window clamps", {0, 255, 25, 19, 31}, true, 20, 30, {0, 255, 127, 0, 255}},
    {"zero-width window", {4, 5, 6}, true, 5, 5, {0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.values.size());
    loadVolume(n, 1, 1, gvxFloatType, 1, [&](int x, int, int, int) { return c.values[x]; });
    ASSERT_NE(viewZ, nullptr);
    if (c.setWindow) {
      sVolMin[0] = c.lo;
      sVolMax[0] = c.hi;
      viewZ->canvas->setSlice(ZPos);
    }
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(pixel(*viewZ->canvas->img, i, 0), (Rgb{c.grey[i], c.grey[i], c.grey[i]})) << "value " << c.values[i];
  }
}

TEST_F(ViewerSliceCanvas, BandsGiveRedGreenAndBlue)
{
  // Each band has its own window: band 0 spans 0..3 (scale 85), band 1
  // 100..105 (51), band 2 185..200 (17).
  const VoxelFn f = [](int x, int y, int, int b) {
    const float v[] = {float(x), 100.0f + y, 200.0f - 5 * x, 255.0f * (x % 2)};
    return v[b];
  };
  for (int nbands : {2, 4}) {
    SCOPED_TRACE(testing::Message() << nbands << " bands");
    loadVolume(4, 6, 2, gvxInt16Type, nbands, f);
    ASSERT_NE(viewZ, nullptr);
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 4; ++i) {
        const int blue = nbands == 2 ? 0 : 255 - 85 * i;  // band 3 is never shown
        EXPECT_EQ(pixel(*viewZ->canvas->img, i, j), (Rgb{85 * i, 51 * j, blue})) << i << ", " << j;
      }
  }
}

namespace {
// Every pixel of the view of direction d shows the levels of its voxel's
// bands 0 to 2 in the current display windows: grey for one band, red and
// green (blue 0) for two, red, green and blue for more.
void expectSliceFollowsWindows(int d)
{
  expectEveryPixel(d, [](int x, int y, int z) {
    int level[3] = {0, 0, 0};
    for (int b = 0; b < std::min(nbands, 3); ++b)
      level[b] = referenceLevel(sVol->getVal(x, y, z, b), sVolMin[b], sVolMax[b]);
    return nbands == 1 ? Rgb{level[0], level[0], level[0]} : Rgb{level[0], level[1], level[2]};
  });
}

// Values spread over lo..hi, different in every band and along every axis.
VoxelFn spread(float lo, float hi)
{
  return [lo, hi](int x, int y, int z, int b) {
    return lo + float((x * 7 + y * 13 + z * 29 + b * 5) % 31) / 30.0f * (hi - lo);
  };
}
}  // namespace

TEST_F(ViewerSliceCanvas, EveryVoxelTypeAndBandCountFollowsItsWindows)
{
  const gvxDataType types[] = {gvxUCharType,  gvxCharType,  gvxUInt12Type, gvxUInt16Type, gvxInt16Type,
                               gvxIntHUType,  gvxUInt32Type, gvxInt32Type, gvxFloatType,  gvxDoubleType};
  for (gvxDataType type : types)
    for (int nb : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << nb << " bands");
      // The whole range of the type, within a million for the floating types.
      const float lo = std::max(gvxMinT(type), -1e6f);
      const float hi = std::min(gvxMaxT(type), 1e6f);
      loadVolume(6, 5, 4, type, nb, spread(lo, hi));
      ASSERT_NE(viewZ, nullptr);
      for (bool narrowed : {false, true}) {
        if (narrowed)
          // values fall on both sides of the window
          for (int b = 0; b < nb; ++b) {
            sVolMin[b] = lo + 0.3f * (hi - lo);
            sVolMax[b] = lo + 0.55f * (hi - lo);
          }
        for (int d = 0; d < 3; ++d)
          for (int p : {0, sliceDim(d) - 1}) {
            sliceView(d)->canvas->setSlice(p);
            expectSliceFollowsWindows(d);
          }
      }
    }
}

TEST_F(ViewerSliceCanvas, LargeSlicesOfEveryAxis)
{
  // Slices this large are rendered in several parts at once; each axis walks
  // the store its own way.
  const struct {
    int nx, ny, nz;
    gvxDataType type;
    int nbands;
    int d;  // the view with the large slice
  } cases[] = {
    {3, 512, 512, gvxUCharType, 1, 0},
    {512, 3, 512, gvxInt16Type, 3, 1},
    {512, 512, 3, gvxFloatType, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz);
    loadVolume(c.nx, c.ny, c.nz, c.type, c.nbands, [](int x, int y, int z, int b) {
      return float((x * 37 + y * 11 + z * 53 + b * 101) % 256);
    });
    ASSERT_NE(viewZ, nullptr);
    for (int p : {0, 1, sliceDim(c.d) - 1}) {
      sliceView(c.d)->canvas->setSlice(p);
      expectSliceFollowsWindows(c.d);
    }
  }
}

using ViewerSliceView = ViewerTest;

TEST_F(ViewerSliceView, LayoutFollowsSliceSizes)
{
  const struct {
    int nx, ny, nz;
    wxSize view[3];      // X, Y, Z views
    wxPoint canvas[3];   // canvas corner in each view
    wxSize area;         // scrolled area in pixels: the odd pixel is lost
    wxSize window;       // the panel's size as the frame takes it
  } cases[] = {
    {100, 80, 20, {{180, 230}, {180, 230}, {180, 230}}, {{80, 50}, {40, 80}, {40, 50}}, {360, 460}, {380, 460}},
    {256, 256, 256, {{308, 358}, {308, 358}, {308, 358}}, {{26, 26}, {26, 26}, {26, 26}}, {616, 716}, {636, 650}},
    {10, 10, 10, {{180, 230}, {180, 230}, {180, 230}}, {{85, 85}, {85, 85}, {85, 85}}, {360, 460}, {380, 460}},
    {129, 128, 1, {{180, 230}, {181, 230}, {181, 230}}, {{89, 26}, {26, 89}, {26, 26}}, {360, 460}, {381, 460}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz);
    delete frame;
    frame = new MyFrame(nullptr, "gvx Viewer");
    loadVolume(c.nx, c.ny, c.nz, gvxUCharType, 1, [](int, int, int, int) { return 0.0f; });
    ASSERT_NE(frame->scroll, nullptr);
    for (int d = 0; d < 3; ++d) {
      ImgView* v = sliceView(d);
      EXPECT_EQ(v->GetSize(), c.view[d]) << "view " << d;
      EXPECT_EQ(v->canvas->GetPosition(), c.canvas[d]) << "view " << d;
      EXPECT_EQ(v->canvas->GetSize(), v->canvas->img->GetSize());
      // the slider fills the inner width, ending 10 pixels above the inner bottom
      EXPECT_EQ(v->slider->GetPosition(), wxPoint(20, c.view[d].y - 70)) << "view " << d;
      EXPECT_EQ(v->slider->GetSize(), wxSize(c.view[d].x - 40, 40)) << "view " << d;
    }
    const wxSize z = c.view[2];
    EXPECT_EQ(viewZ->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(viewY->GetPosition(), wxPoint(0, z.y));
    EXPECT_EQ(viewX->GetPosition(), wxPoint(z.x, 0));

    // The frame takes the panel's size plus the status bar, the tool bar and
    // 26, measured here as they are once the frame is shown.
    frame->Show();
    pump(100);
    const int s = frame->GetStatusBar()->GetSize().y;
    const int t = frame->GetToolBar()->GetSize().y;
    EXPECT_EQ(frame->GetSize(), wxSize(c.window.x, c.window.y + s + t + 26));

    // In a smaller window the panel scrolls over the whole area, 2 pixels a unit.
    frame->wxWindow::SetSize(150, 200);
    pump(100);
    int ux, uy;
    frame->scroll->GetScrollPixelsPerUnit(&ux, &uy);
    EXPECT_EQ(ux, 2);
    EXPECT_EQ(uy, 2);
    EXPECT_EQ(frame->scroll->GetVirtualSize(), c.area);
  }
}

TEST_F(ViewerSliceView, OddSizesCentreDownAndSingleSliceAxes)
{
  loadVolume(5, 1, 4, gvxUCharType, 1, [](int x, int, int z, int) { return float(x + z); });
  EXPECT_EQ(XPos, 2);
  EXPECT_EQ(YPos, 0);
  EXPECT_EQ(ZPos, 2);
  EXPECT_EQ(viewX->slider->GetValue(), 2);
  EXPECT_EQ(viewZ->slider->GetValue(), 2);
  // One slice along y: nothing to choose.
  EXPECT_EQ(viewY->slider->GetValue(), 0);
  EXPECT_FALSE(viewY->slider->IsEnabled());
  EXPECT_TRUE(viewX->slider->IsEnabled());
  EXPECT_EQ(viewX->slider->GetMax(), 4);
}

TEST_F(ViewerSliceView, SliderOfSingleSliceAxisNeverLeavesTheVolume)
{
  // GTK widens the slider's 0..0 range to 0..1; the value 1 must not select
  // a slice past the volume.
  const GreyPattern f{6, 4, 1};
  loadVolume(6, 4, 1, gvxUCharType, 1, f);
  moveSlider(viewZ, 1);
  EXPECT_EQ(ZPos, 0);
  expectSliceShows(2, f);
  EXPECT_EQ(texts(cutView->cTxt3), (Texts{"3", "2", "0"}));
}

namespace {
struct MarkerPlaces {
  wxPoint lr, rl, tb, bt;
};

void expectMarkers(ImgView* v, const MarkerPlaces& m, const char* which)
{
  EXPECT_EQ(v->bbLR->GetPosition(), m.lr) << which;
  EXPECT_EQ(v->bbRL->GetPosition(), m.rl) << which;
  EXPECT_EQ(v->bbTB->GetPosition(), m.tb) << which;
  EXPECT_EQ(v->bbBT->GetPosition(), m.bt) << which;
}
}  // namespace

TEST_F(ViewerSliceView, MarkersPointAtTheOtherCutPlanes)
{
  // 100 x 80 x 20: every view is 180 x 230; the canvases sit at X (80, 50)
  // 20 x 80, Y (40, 80) 100 x 20, Z (40, 50) 100 x 80. Cut (50, 40, 10).
  loadVolume(100, 80, 20, gvxUCharType, 1, GreyPattern{100, 80, 20});
  for (int d = 0; d < 3; ++d) {
    ImgView* v = sliceView(d);
    EXPECT_EQ(v->bbLR->GetSize(), wxSize(7, 11));
    EXPECT_EQ(v->bbRL->GetSize(), wxSize(6, 11));
    EXPECT_EQ(v->bbTB->GetSize(), wxSize(11, 7));
    EXPECT_EQ(v->bbBT->GetSize(), wxSize(11, 6));
  }
  // left marker: (left - 7, top + row - 5); right: (right, top + row - 5);
  // top: (left + column - 5, top - 7); bottom: (left + column - 5, bottom)
  expectMarkers(viewZ, {{33, 85}, {140, 85}, {85, 43}, {85, 130}}, "Z view at x 50, y 40");
  expectMarkers(viewX, {{73, 85}, {100, 85}, {85, 43}, {85, 130}}, "X view at z 10, y 40");
  expectMarkers(viewY, {{33, 85}, {140, 85}, {85, 73}, {85, 100}}, "Y view at x 50, z 10");

  sendMouse(viewZ->canvas, wxEVT_LEFT_DOWN, 10, 70);  // cut (10, 70, 10)
  expectMarkers(viewZ, {{33, 115}, {140, 115}, {45, 43}, {45, 130}}, "Z view at x 10, y 70");
  expectMarkers(viewX, {{73, 115}, {100, 115}, {85, 43}, {85, 130}}, "X view at z 10, y 70");
  expectMarkers(viewY, {{33, 85}, {140, 85}, {45, 73}, {45, 100}}, "Y view at x 10, z 10");
}

using ViewerSliceEvents = ViewerTest;

TEST_F(ViewerSliceEvents, SliderMovesItsSliceTheOtherMarkersAndTheCutReadout)
{
  const GreyPattern f{100, 80, 20};
  loadVolume(100, 80, 20, gvxUCharType, 1, f);
  moveSlider(viewZ, 3);
  EXPECT_EQ(ZPos, 3);
  expectSliceShows(2, f);
  // the X view's top marker and the Y view's side markers follow z
  EXPECT_EQ(viewX->bbTB->GetPosition(), wxPoint(80 + 3 - 5, 43));
  EXPECT_EQ(viewY->bbLR->GetPosition(), wxPoint(33, 80 + 3 - 5));
  EXPECT_EQ(viewZ->bbTB->GetPosition(), wxPoint(85, 43));  // its own markers stay
  EXPECT_EQ(texts(cutView->cTxt3), (Texts{"50", "40", "3"}));
  EXPECT_EQ(cutView->dTxt1->val->GetValue(), int2str(int(f(50, 40, 3))));
  // the cursor readout is not touched: it still shows the first cut voxel
  EXPECT_EQ(texts(cursView->cTxt3), (Texts{"50", "40", "10"}));
  EXPECT_EQ(cursView->dTxt1->val->GetValue(), int2str(int(f(50, 40, 10))));

  moveSlider(viewX, 99);
  EXPECT_EQ(XPos, 99);
  expectSliceShows(0, f);
  EXPECT_EQ(viewZ->bbTB->GetPosition(), wxPoint(40 + 99 - 5, 43));
}

TEST_F(ViewerSliceEvents, MotionShowsTheVoxelUnderThePointer)
{
  const GreyPattern f{100, 80, 20};
  loadVolume(100, 80, 20, gvxUCharType, 1, f);  // cut (50, 40, 10)
  const struct {
    int view, cx, cy;
    int x, y, z;
  } cases[] = {
    {2, 12, 34, 12, 34, 10},  // Z view: (cx, cy, ZPos)
    {0, 5, 60, 50, 60, 5},    // X view: (XPos, cy, cx)
    {1, 70, 15, 70, 40, 15},  // Y view: (cx, YPos, cy)
    {2, 150, -3, 99, 0, 10},  // outside the canvas: clamped into the volume
    {0, 25, 90, 50, 79, 19},
  };
  for (const auto& c : cases) {
    sendMouse(sliceView(c.view)->canvas, wxEVT_MOTION, c.cx, c.cy);
    EXPECT_EQ(texts(cursView->cTxt3), (Texts{int2str(c.x), int2str(c.y), int2str(c.z)}))
      << "view " << c.view << " at " << c.cx << ", " << c.cy;
    EXPECT_EQ(cursView->dTxt1->val->GetValue(), int2str(int(f(c.x, c.y, c.z))));
  }
  // dragging and leaving keep the last voxel; nothing moves the cut
  sendMouse(viewZ->canvas, wxEVT_MOTION, 1, 2, true);
  sendMouse(viewZ->canvas, wxEVT_LEAVE_WINDOW, 3, 4);
  EXPECT_EQ(texts(cursView->cTxt3), (Texts{"50", "79", "19"}));
  EXPECT_EQ(texts(cutView->cTxt3), (Texts{"50", "40", "10"}));
}

TEST_F(ViewerSliceEvents, LeftClickMovesTheCutOfTheTwoShownAxes)
{
  const GreyPattern f{100, 80, 20};
  const struct {
    int view, cx, cy;
    int x, y, z;  // the cut afterwards, starting from (50, 40, 10)
  } cases[] = {
    {0, 7, 33, 50, 33, 7},      // X view: z from the column, y from the row
    {1, 60, 5, 60, 40, 5},      // Y view: x and z
    {2, 10, 70, 10, 70, 10},    // Z view: x and y
    {2, 500, 500, 99, 79, 10},  // a click outside the slice stays in the volume
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.view << " at " << c.cx << ", " << c.cy);
    loadVolume(100, 80, 20, gvxUCharType, 1, f);
    sendMouse(sliceView(c.view)->canvas, wxEVT_LEFT_DOWN, c.cx, c.cy);
    EXPECT_EQ(XPos, c.x);
    EXPECT_EQ(YPos, c.y);
    EXPECT_EQ(ZPos, c.z);
    // all three views show the new cut, sliders included
    for (int d = 0; d < 3; ++d) {
      expectSliceShows(d, f);
      EXPECT_EQ(sliceView(d)->slider->GetValue(), slicePos(d));
    }
    const Texts cut{int2str(c.x), int2str(c.y), int2str(c.z)};
    EXPECT_EQ(texts(cutView->cTxt3), cut);
    EXPECT_EQ(texts(cursView->cTxt3), cut);
    EXPECT_EQ(cutView->dTxt1->val->GetValue(), int2str(int(f(c.x, c.y, c.z))));
    EXPECT_EQ(cursView->dTxt1->val->GetValue(), int2str(int(f(c.x, c.y, c.z))));
  }
}
