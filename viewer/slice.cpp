// The slice canvas (one axis-aligned slice, one pixel per voxel) and the slice
// view around it (cut markers and slice slider). The three directions share
// this code through the axis map gvxSliceAxesOf.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "gvxAssert.h"
#include "gvxGrid.h"
#include "gvxview.h"
#include "slicerender.h"

#include "pictures/arrowBT.xpm"
#include "pictures/arrowLR.xpm"
#include "pictures/arrowRL.xpm"
#include "pictures/arrowTB.xpm"

// A pointer or slider coordinate clamped into the volume along axis d.
static int clampToAxis(int c, int d)
{
  return std::max(0, std::min(c, sliceDim(d) - 1));
}

namespace {

// Where a slice lies in a band's store: pixel (i, j) is element
// origin + i * si + j * sj.
struct SliceWalk {
  size_t origin;
  ptrdiff_t si;
  ptrdiff_t sj;
};

// Rows of levels gathered at once: enough for the X view's column walk to read
// long runs inside each z plane, few enough to stay in the second-level cache.
const int kLevelRows = 64;

// Renders blocks of kLevelRows image rows, taking the next block not yet taken
// until none is left: levels of each band, then the pixels of those rows (one
// band gives grey, more give red, green and blue from bands 0 to 2). Threads
// that share `next` never write the same pixel, and one that the machine holds
// up leaves its blocks to the others.
template<class T>
void renderBlocks(const gvxGrid<T, gvxRawRaster<T>>* grid, const std::vector<gvxLevelMap<T>>& maps,
                  const SliceWalk& walk, int width, int height, std::atomic<int>& next, unsigned char* rgb)
{
  const int shown = static_cast<int>(maps.size());
  // A slice only a few rows high keeps its buffer to the rows it has.
  const size_t block = size_t(std::min(kLevelRows, height)) * size_t(width);
  // A band that is not shown keeps its zero levels.
  std::vector<unsigned char> levels(3 * block, 0);
  const unsigned char* l0 = levels.data();
  const unsigned char* l1 = l0 + block;
  const unsigned char* l2 = l1 + block;
  for (int blk = next++; blk < (height + kLevelRows - 1) / kLevelRows; blk = next++) {
    const int j = blk * kLevelRows;
    const int rows = std::min(kLevelRows, height - j);
    for (int b = 0; b < shown; ++b) {
      const T* src = grid->rowStartPtr(0, 0, b) + walk.origin + j * walk.sj;
      gvxSliceLevels(src, walk.si, walk.sj, width, rows, maps[b], levels.data() + size_t(b) * block);
    }
    unsigned char* o = rgb + size_t(j) * size_t(width) * 3;
    const size_t n = size_t(rows) * size_t(width);
    if (shown == 1) {
      for (size_t p = 0; p < n; ++p)
        o[3 * p] = o[3 * p + 1] = o[3 * p + 2] = l0[p];
    } else {
      for (size_t p = 0; p < n; ++p) {
        o[3 * p] = l0[p];
        o[3 * p + 1] = l1[p];
        o[3 * p + 2] = l2[p];
      }
    }
  }
}

// Slices of at least this many pixels are rendered by several threads: the X
// view of a large volume reads every voxel from another cache line of the
// store, and the waits of several threads overlap where one thread's add up.
const size_t kThreadedPixels = size_t(1) << 18;
const unsigned kMaxRenderThreads = 8;

// Calls f with the volume as the grid of its element type: every volume of
// the library is one.
template<class F>
void withGrid(const gvxVolume* vol, F&& f)
{
  bool done = false;
#define GVX_WITH_GRID(T)                                      \
  if (!done) {                                                \
    typedef gvxGrid<T, gvxRawRaster<T>> Grid;                 \
    if (const Grid* grid = dynamic_cast<const Grid*>(vol)) {  \
      f(grid);                                                \
      done = true;                                            \
    }                                                         \
  }
  GVX_FOR_EACH_ELEMENT_TYPE(GVX_WITH_GRID)
#undef GVX_WITH_GRID
  GVX_ASSERT(done);
}

// Renders the slice into the RGB pixels rgb (row-major, 3 bytes a pixel).
template<class T>
void renderGrid(const gvxGrid<T, gvxRawRaster<T>>* grid, int shown, const float* m, const float* k,
                const SliceWalk& walk, int width, int height, unsigned char* rgb)
{
  std::vector<gvxLevelMap<T>> maps;
  maps.reserve(size_t(shown));
  for (int b = 0; b < shown; ++b)
    maps.emplace_back(m[b], k[b]);
  unsigned threads = 1;
  if (size_t(width) * size_t(height) >= kThreadedPixels)
    threads = std::max(1u, std::min(kMaxRenderThreads, std::thread::hardware_concurrency()));
  std::atomic<int> next(0);
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(renderBlocks<T>, grid, std::cref(maps), std::cref(walk), width, height, std::ref(next),
                           rgb);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those running take the blocks left
    }
  }
  renderBlocks(grid, maps, walk, width, height, next, rgb);
  for (std::thread& t : helpers)
    t.join();
}

}  // namespace

gvxValueRange displayRange(gvxVolume* vol, int band)
{
  std::optional<gvxValueRange> finite;
  withGrid(vol, [&](const auto* grid) {
    if constexpr (std::is_floating_point<std::remove_pointer_t<decltype(grid->rowStartPtr(0, 0, band))>>::value)
      finite = gvxFiniteRange(grid->rowStartPtr(0, 0, band),
                              size_t(grid->getNX(band)) * size_t(grid->getNY(band)) * size_t(grid->getNZ(band)));
  });
  // Integer bands, and bands without a finite value, take the band's extrema.
  if (finite)
    return *finite;
  return {vol->getAbsMin(band), vol->getAbsMax(band)};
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
    img(nullptr),
    bmap(nullptr)
{
  // A view built while its volume is still being read renders once the
  // volume is there (setSlice).
  if (sVol) {
    setImage();
    makeBitmap();
  }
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
  const int width = sliceSize.x;
  const int height = sliceSize.y;
  if (!img)
    img = new wxImage(width, height, true);
  if (width <= 0 || height <= 0)
    return;
  // One band gives grey; more give red, green and blue from bands 0 to 2.
  const int shown = nbands == 1 ? 1 : std::min(nbands, 3);
  float m[3] = {0, 0, 0};
  float k[3] = {0, 0, 0};
  for (int b = 0; b < shown; ++b) {
    m[b] = sVolMin[b];
    k[b] = gvxWindowScale(m[b], sVolMax[b]);
  }
  unsigned char* rgb = img->GetData();
  if (shown <= 0) {
    std::fill(rgb, rgb + size_t(width) * size_t(height) * 3, 0);
    return;
  }
  // Element strides of the store along x, y and z.
  const ptrdiff_t stride[3] = {1, ptrdiff_t(XDim), ptrdiff_t(XDim) * ptrdiff_t(YDim)};
  const gvxSliceAxes ax = gvxSliceAxesOf[sliceDir];
  const SliceWalk walk = {size_t(slicePos(sliceDir)) * size_t(stride[sliceDir]), stride[ax.column], stride[ax.row]};
  withGrid(sVol, [&](const auto* grid) { renderGrid(grid, shown, m, k, walk, width, height, rgb); });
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
