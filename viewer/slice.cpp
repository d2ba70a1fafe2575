// The slice canvas (one axis-aligned slice, one pixel per voxel) and the slice
// view around it (cut markers and slice slider). The three directions share
// this code through the axis map gvxSliceAxesOf.
#include <algorithm>
#include <limits>

#include "gvxview.h"

#include "pictures/arrowBT.xpm"
#include "pictures/arrowLR.xpm"
#include "pictures/arrowRL.xpm"
#include "pictures/arrowTB.xpm"

// A pointer or slider coordinate clamped into the volume along axis d.
static int clampToAxis(int c, int d)
{
  return std::max(0, std::min(c, sliceDim(d) - 1));
}

// The grey level of value v in the display window that starts at m with the
// scale k. A zero-width window has an infinite scale: its lower end gives NaN,
// which is tested before any conversion and maps to 0 like every value below.
static inline unsigned char toLevel(float v, float m, float k)
{
  const double t = (static_cast<double>(v) - static_cast<double>(m)) * static_cast<double>(k);
  if (!(t > 0))
    return 0;
  if (t > 255)
    return 255;
  return static_cast<unsigned char>(t);
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ImgCanvas, wxWindow)
  EVT_PAINT(ImgCanvas::OnPaint)
  EVT_MOTION(ImgCanvas::OnMouseEvent)
  EVT_MOUSE_EVENTS(ImgCanvas::OnMouseEvent)
wxEND_EVENT_TABLE()

ImgCanvas::ImgCanvas(wxWindow* parent, const wxPoint& Pos, const wxSize& Size, int Slices, int Dir)
  : wxWindow(parent, wxID_ANY, Pos, Size, 0, wxPanelNameStr),
    sliceDir(Dir),
    slices(Slices),
    sliceSize(Size),
    img(new wxImage(Size.x, Size.y, true)),
    bmap(nullptr)
{
  setImage();
  makeBitmap();
}

ImgCanvas::~ImgCanvas()
{
  delete img;
  delete bmap;
}

void ImgCanvas::makeBitmap()
{
  delete bmap;
  bmap = new wxBitmap(*img, -1);
  if (!bmap->IsOk()) {
    delete bmap;
    bmap = nullptr;
  }
}

void ImgCanvas::setImage()
{
  // One band gives grey; more give red, green and blue from bands 0 to 2.
  const int shown = nbands == 1 ? 1 : std::min(nbands, 3);
  float m[3] = {0, 0, 0};
  float k[3] = {0, 0, 0};
  for (int b = 0; b < shown; ++b) {
    m[b] = sVolMin[b];
    const float width = sVolMax[b] - m[b];
    k[b] = width != 0 ? 255.0f / width : std::numeric_limits<float>::infinity();
  }
  const gvxSliceAxes ax = gvxSliceAxesOf[sliceDir];
  int v[3];
  v[sliceDir] = slicePos(sliceDir);
  for (int i = 0; i < sliceSize.x; ++i) {
    v[ax.column] = i;
    for (int j = 0; j < sliceSize.y; ++j) {
      v[ax.row] = j;
      unsigned char c[3] = {0, 0, 0};
      for (int b = 0; b < shown; ++b)
        c[b] = toLevel(sVol->getVal(v[0], v[1], v[2], b), m[b], k[b]);
      if (shown == 1)
        img->SetRGB(i, j, c[0], c[0], c[0]);
      else
        img->SetRGB(i, j, c[0], c[1], c[2]);
    }
  }
}

void ImgCanvas::setSlice(int slice)
{
  // A slider may report a value past the last slice (GTK widens a 0..0 range).
  slicePos(sliceDir) = std::max(0, std::min(slice, slices - 1));
  setImage();
  makeBitmap();
}

void ImgCanvas::redraw()
{
  wxPaintDC dc(this);
  if (bmap)
    dc.DrawBitmap(*bmap, 0, 0, false);
}

void ImgCanvas::OnPaint(wxPaintEvent&)
{
  redraw();
}

void ImgCanvas::OnMouseEvent(wxMouseEvent& event)
{
  const gvxSliceAxes ax = gvxSliceAxesOf[sliceDir];
  const wxPoint p = event.GetPosition();
  if (event.Moving()) {
    int v[3];
    v[sliceDir] = slicePos(sliceDir);
    v[ax.column] = clampToAxis(p.x, ax.column);
    v[ax.row] = clampToAxis(p.y, ax.row);
    cursView->Update(v[0], v[1], v[2]);
  } else if (event.LeftDown()) {
    slicePos(ax.column) = clampToAxis(p.x, ax.column);
    slicePos(ax.row) = clampToAxis(p.y, ax.row);
    for (int d = 0; d < 3; ++d) {
      ImgView* view = sliceView(d);
      view->canvas->setSlice(slicePos(d));
      view->canvas->Refresh(true);
      view->SetArrowPosition();
      view->slider->SetValue(slicePos(d));
    }
    cursView->Update();
    cutView->Update();
  }
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ImgView, MyLabelWindow)
  EVT_SLIDER(ID_SLIDER, ImgView::OnSliderUpdate)
wxEND_EVENT_TABLE()

ImgView::ImgView(wxWindow* parent, const wxPoint& pos, const wxSize& Size, int slices, int Dir,
                 const wxString& label)
  : MyLabelWindow(parent, pos, wxDefaultSize, label, 10), gw(10), sh(40), sliceDir(Dir), sliceSize(Size)
{
  bmLR = wxBitmap(arrowLR);
  bmRL = wxBitmap(arrowRL);
  bmTB = wxBitmap(arrowTB);
  bmBT = wxBitmap(arrowBT);
  SetSize(sliceSize);
  const wxSize s = wxWindow::GetSize();
  canvasUL = wxPoint((s.x - sliceSize.x) / 2, (s.y - sh - gw - sliceSize.y) / 2);
  canvas = new ImgCanvas(this, canvasUL, sliceSize, slices, sliceDir);
  canvasBR = canvasUL + sliceSize;
  slider = new wxSlider(this, ID_SLIDER, slicePos(sliceDir), 0, slices - 1,
                        wxPoint(2 * bwidth, s.y - 2 * bwidth - sh - gw), wxSize(s.x - 4 * bwidth, sh),
                        wxSL_HORIZONTAL, wxDefaultValidator, "slider");
  // GTK shows a 0..0 range as 0..1; a single slice has nothing to choose.
  if (slices <= 1)
    slider->Disable();
  bbLR = new wxStaticBitmap(this, wxID_ANY, bmLR, wxDefaultPosition, wxSize(bmLR.GetWidth() + 1, bmLR.GetHeight()),
                            wxBORDER_NONE);
  bbRL = new wxStaticBitmap(this, wxID_ANY, bmRL, wxDefaultPosition, bmRL.GetSize(), wxBORDER_NONE);
  bbTB = new wxStaticBitmap(this, wxID_ANY, bmTB, wxDefaultPosition, wxSize(bmTB.GetWidth(), bmTB.GetHeight() + 1),
                            wxBORDER_NONE);
  bbBT = new wxStaticBitmap(this, wxID_ANY, bmBT, wxDefaultPosition, bmBT.GetSize(), wxBORDER_NONE);
  SetArrowPosition();
}

ImgView::~ImgView()
{
  delete canvas;
  delete slider;
}

void ImgView::SetSize(const wxSize& size)
{
  const int w = std::max(size.x, 128) + bmLR.GetWidth() + bmRL.GetWidth() + 4 * bwidth;
  const int h = std::max(size.y, 128) + bmTB.GetHeight() + bmBT.GetHeight() + sh + gw + 4 * bwidth;
  wxWindow::SetSize(wxSize(w, h));
}

void ImgView::SetArrowPosition()
{
  const gvxSliceAxes ax = gvxSliceAxesOf[sliceDir];
  const int x = slicePos(ax.column);
  const int y = slicePos(ax.row);
  bbLR->Move(canvasUL.x - bmLR.GetWidth() - 1, canvasUL.y + y - bmLR.GetHeight() / 2);
  bbRL->Move(canvasBR.x, canvasUL.y + y - bmRL.GetHeight() / 2);
  bbTB->Move(canvasUL.x + x - bmTB.GetWidth() / 2, canvasUL.y - bmTB.GetHeight() - 1);
  bbBT->Move(canvasUL.x + x - bmBT.GetWidth() / 2, canvasBR.y);
}

void ImgView::OnSliderUpdate(wxCommandEvent&)
{
  canvas->setSlice(slider->GetValue());
  canvas->Refresh(true);
  for (int d = 0; d < 3; ++d)
    if (d != sliceDir)
      sliceView(d)->SetArrowPosition();
  cutView->Update();
}
