// Readout panels: number formats by voxel type, band count and placeholders,
// and the panel's layout.
#include "viewer_inproc.h"

TEST(ViewerFormatters, FixedDecimalsAndPlainIntegers)
{
  const struct {
    float v;
    const char* text;
  } floats[] = {{1.5f, "1.50000"}, {0.25f, "0.25000"}, {123.456f, "123.45600"}, {-1.5f, "-1.50000"},
                {0.0f, "0.00000"}};
  for (const auto& c : floats)
    EXPECT_EQ(f2str(c.v), c.text) << c.v;
  EXPECT_EQ(int2str(12), "12");
  EXPECT_EQ(int2str(0), "0");
  EXPECT_EQ(int2str(-7), "-7");
}

namespace {
wxString box(wxTextCtrl* t)
{
  return t->GetValue();
}

// The texts of a readout's value boxes, first box first.
std::vector<wxString> values(PosDens* p)
{
  if (p->dTxt1)
    return {box(p->dTxt1->val)};
  return {box(p->dTxt3->val1), box(p->dTxt3->val2), box(p->dTxt3->val3)};
}

std::vector<wxString> coordinates(PosDens* p)
{
  return {box(p->cTxt3->val1), box(p->cTxt3->val2), box(p->cTxt3->val3)};
}

using Texts = std::vector<wxString>;
}  // namespace

using ViewerReadout = ViewerTest;

TEST_F(ViewerReadout, ValueFormatFollowsVoxelTypeAndBandCount)
{
  const struct {
    gvxDataType type;
    int nbands;
    std::vector<float> at;  // band values of voxel (1, 2, 3)
    Texts shown;
  } cases[] = {
    {gvxUCharType, 1, {200}, {"200"}},
    {gvxCharType, 1, {-5}, {"-5"}},
    {gvxFloatType, 1, {1.5f}, {"1.50000"}},
    {gvxDoubleType, 1, {123.456f}, {"123.45600"}},
    {gvxFloatType, 1, {-1.5f}, {"-1.50000"}},
    // above the int range: shown whole, not wrapped
    {gvxUInt32Type, 1, {4000000000.0f}, {"4000000000"}},
    {gvxInt16Type, 2, {7, -8}, {"7", "-8", "0"}},
    {gvxFloatType, 2, {0.25f, 2}, {"0.25000", "2.00000", "0.00000"}},
    {gvxInt32Type, 3, {1, 2, 3}, {"1", "2", "3"}},
    // a fourth band is not shown
    {gvxUInt16Type, 4, {10, 20, 30, 40}, {"10", "20", "30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.nbands << " bands");
    loadVolume(4, 5, 6, c.type, c.nbands,
               [&](int x, int y, int z, int b) { return x == 1 && y == 2 && z == 3 ? c.at[b] : 0.0f; });
    ASSERT_NE(cursView, nullptr);
    cursView->Update(1, 2, 3);
    EXPECT_EQ(coordinates(cursView), (Texts{"1", "2", "3"}));
    EXPECT_EQ(values(cursView), c.shown);
  }
}

// Both readouts show the voxel at the cut, its coordinates and its values,
// from the moment a volume is shown: after a load and after a rotation.
TEST_F(ViewerReadout, PanelsStartWithTheCutVoxel)
{
  // voxel (x, y, z) of band b holds x + 10 y + 100 z + 1000 b
  const VoxelFn f = [](int x, int y, int z, int b) { return float(x + 10 * y + 100 * z + 1000 * b); };
  loadVolume(6, 4, 3, gvxInt16Type, 1, f);  // cut (3, 2, 1)
  for (PosDens* p : {cutView, cursView}) {
    EXPECT_EQ(coordinates(p), (Texts{"3", "2", "1"}));
    EXPECT_EQ(values(p), Texts{"123"});
  }
  loadVolume(6, 4, 3, gvxFloatType, 3, f);
  for (PosDens* p : {cutView, cursView})
    EXPECT_EQ(values(p), (Texts{"123.00000", "1123.00000", "2123.00000"}));
  // about z: 4 x 6 x 3, cut (2, 3, 1), which was voxel (5 - 3, 2, 1)
  command(frame, ID_ROT_Z);
  for (PosDens* p : {cutView, cursView}) {
    EXPECT_EQ(coordinates(p), (Texts{"2", "3", "1"}));
    EXPECT_EQ(values(p), (Texts{"122.00000", "1122.00000", "2122.00000"}));
  }
}

TEST_F(ViewerReadout, ToolkitUpdateShowsTheCutPosition)
{
  loadVolume(6, 6, 6, gvxInt16Type, 1, [](int x, int y, int z, int) { return float(x + 10 * y + 100 * z); });
  XPos = 5;
  YPos = 0;
  ZPos = 2;
  // through the toolkit's own repaint call
  static_cast<wxWindow*>(cutView)->Update();
  EXPECT_EQ(coordinates(cutView), (Texts{"5", "0", "2"}));
  EXPECT_EQ(values(cutView), Texts{"205"});
}

TEST_F(ViewerReadout, LayoutOfPanelsAndLines)
{
  for (int nbands : {1, 3}) {
    SCOPED_TRACE(testing::Message() << nbands << " bands");
    // 130 voxels along z make the X view 182 wide: readouts 182 x 88
    loadVolume(128, 128, 130, gvxUCharType, nbands, [](int, int, int, int) { return 0.0f; });
    const int wZ = 128 + 52, hZ = 128 + 102, wX = 130 + 52;
    EXPECT_EQ(cutView->GetPosition(), wxPoint(wZ, hZ));
    EXPECT_EQ(cutView->GetSize(), wxSize(wX, 88));
    EXPECT_EQ(cursView->GetPosition(), wxPoint(wZ, hZ + 88));
    EXPECT_EQ(cursView->GetSize(), wxSize(wX, 88));

    MyText3* c = cursView->cTxt3;
    EXPECT_EQ(c->GetPosition(), wxPoint(20, 20));
    EXPECT_EQ(c->wxWindow::GetSize(), wxSize(wX - 40, 20));
    const int coordX[] = {31, 66, 101};
    wxTextCtrl* coordBoxes[] = {c->val1, c->val2, c->val3};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(coordBoxes[k]->GetPosition(), wxPoint(coordX[k], 0));
      EXPECT_EQ(coordBoxes[k]->GetSize().x, 32);
    }

    // the value line spans the inner width and ends at y = 68
    wxWindow* line = nbands == 1 ? static_cast<wxWindow*>(cursView->dTxt1) : cursView->dTxt3;
    EXPECT_EQ(nbands == 1, cursView->dTxt3 == nullptr);
    EXPECT_EQ(line->GetPosition().x, 20);
    EXPECT_EQ(line->wxWindow::GetSize().x, wX - 40);
    EXPECT_EQ(line->GetPosition().y + line->wxWindow::GetSize().y, 68);
    if (nbands == 1) {
      EXPECT_EQ(cursView->dTxt1->val->GetPosition(), wxPoint(31, 0));
      EXPECT_EQ(cursView->dTxt1->val->GetSize().x, 80);
    } else {
      // three boxes of 32 pixels hold "255" and fit the narrowest panel
      const int valueX[] = {31, 66, 101};
      wxTextCtrl* valueBoxes[] = {cursView->dTxt3->val1, cursView->dTxt3->val2, cursView->dTxt3->val3};
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(valueBoxes[k]->GetPosition(), wxPoint(valueX[k], 0));
        EXPECT_EQ(valueBoxes[k]->GetSize().x, 32);
      }
    }
  }
}

TEST_F(ViewerReadout, LineMeasuresLabelAndBoxes)
{
  loadVolume(4, 4, 4, gvxUCharType, 1, [](int, int, int, int) { return 0.0f; });
  MyText1* d = cursView->dTxt1;
  MyText3* c = cursView->cTxt3;
  int lw, lh, tw, th;
  d->GetTextExtent("D:   ", &lw, &lh);
  d->GetTextExtent("0.000", &tw, &th);
  EXPECT_EQ(d->GetSize(), wxSize(lw + 80 + 9, 6 + std::max(lh, th)));
  c->GetTextExtent("XYZ:", &lw, &lh);
  c->GetTextExtent("2", &tw, &th);
  EXPECT_EQ(c->GetSize(), wxSize(lw + 96 + 12, 6 + std::max(lh, th)));
}

// The coordinate boxes hold the volume's largest coordinate, its longest side
// less one, with a character to spare: four characters up to three digits,
// five for four, six for the five digits of the longest side shown, 32767.
// The panel grows beyond the X view only when the boxes need the room.
TEST_F(ViewerReadout, CoordinateBoxesHoldTheLargestCoordinate)
{
  const struct {
    int nx, ny, nz;
    const char* largest;
    int width;  // of each box, 8 pixels a character
  } cases[] = {
    {8, 8, 8, "7", 32},          {1000, 2, 2, "999", 32},      {2, 1001, 2, "1000", 40},
    {2, 2, 10000, "9999", 40},   {10001, 2, 2, "10000", 48},  {1, 1, 32767, "32766", 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz);
    loadVolume(c.nx, c.ny, c.nz, gvxUCharType, 1, [](int, int, int, int) { return 0.0f; });
    for (PosDens* p : {cutView, cursView}) {
      MyText3* line = p->cTxt3;
      int tw, th;
      line->GetTextExtent(c.largest, &tw, &th);
      const wxTextCtrl* boxes[] = {line->val1, line->val2, line->val3};
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(boxes[k]->GetPosition(), wxPoint(31 + k * (c.width + 3), 0));
        EXPECT_EQ(boxes[k]->GetSize().x, c.width);
        EXPECT_LE(tw + 4, boxes[k]->GetSize().x);
      }
      const int end = 20 + 31 + 3 * c.width + 2 * 3;
      EXPECT_LE(end, 20 + p->GetInnerSize().x);
      EXPECT_EQ(p->GetSize().x > viewX->GetSize().x, end > viewX->GetSize().x - 20);
    }
    // a frame below its width limit makes room for the wider readout
    const int right = cursView->GetPosition().x + cursView->GetSize().x;
    if (right + 20 <= 650) {
      EXPECT_GE(frame->GetClientSize().x, right);
    }
  }
}

// Every value box shows the widest value of the volume's type whole: the box is
// wide enough for its text and lies inside its line and its panel, which grows
// beyond the X view only when the boxes need the room.
TEST_F(ViewerReadout, WidestValueOfTheTypeFitsEveryBox)
{
  const struct {
    gvxDataType type;
    float widest;  // a value with the most characters the type shows
    bool grows;    // whether 3-band readouts outgrow a 180-pixel X view
  } cases[] = {
    {gvxUCharType, 255, false},         {gvxCharType, -128, true},
    {gvxUInt16Type, 65535, true},       {gvxInt16Type, -32768, true},
    {gvxUInt32Type, 4294967295.0f, true}, {gvxInt32Type, -2147483648.0f, true},
    {gvxFloatType, -99.99999f, true},   {gvxDoubleType, 123.456f, true},
  };
  for (const auto& c : cases)
    for (int nbands : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << nbands << " bands");
      loadVolume(8, 8, 8, c.type, nbands, [&](int x, int, int, int) { return x == 1 ? c.widest : 0.0f; });
      cursView->Update(1, 0, 0);
      const int inner = cursView->GetInnerSize().x;
      if (nbands == 1 || !c.grows) {
        EXPECT_EQ(inner, 140);
      }
      EXPECT_EQ(cursView->GetSize().x > viewX->GetSize().x, nbands == 3 && c.grows);
      wxWindow* line = nbands == 1 ? static_cast<wxWindow*>(cursView->dTxt1) : cursView->dTxt3;
      EXPECT_LE(line->GetPosition().x + line->wxWindow::GetSize().x, 20 + inner);
      std::vector<wxTextCtrl*> boxes = {nbands == 1 ? cursView->dTxt1->val : cursView->dTxt3->val1};
      if (nbands == 3) {
        boxes.push_back(cursView->dTxt3->val2);
        boxes.push_back(cursView->dTxt3->val3);
      }
      for (wxTextCtrl* b : boxes) {
        int tw, th;
        b->GetTextExtent(b->GetValue(), &tw, &th);
        EXPECT_LE(tw + 4, b->GetSize().x) << b->GetValue();
        EXPECT_LE(b->GetPosition().x + b->GetSize().x, line->wxWindow::GetSize().x) << b->GetValue();
      }
      // the frame makes room for the wider readout
      EXPECT_GE(frame->GetClientSize().x, cursView->GetPosition().x + cursView->GetSize().x);
    }
}
