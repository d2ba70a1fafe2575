// The scrolled panel that lays out the three slice views and the two readouts.
#include <algorithm>

#include "gvxview.h"

MyScroll::MyScroll(wxWindow* parent) : minSize(100), maxSize(200)
{
  Hide();
  Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "panel");
  // The views place their markers and render while they are built, so the
  // viewer state must be complete before the panel is; only the volume and
  // its value ranges may come later.
  viewZ = new ImgView(this, wxPoint(0, 0), wxSize(XDim, YDim), ZDim, 2, " Slice Z ");
  const wxSize z = viewZ->GetSize();
  viewY = new ImgView(this, wxPoint(0, z.y), wxSize(XDim, ZDim), YDim, 1, " Slice Y ");
  viewX = new ImgView(this, wxPoint(z.x, 0), wxSize(ZDim, YDim), XDim, 0, " Slice X ");
  const wxSize readout(viewX->GetInnerSize().x, 48);
  cutView = new PosDens(this, wxPoint(z.x, z.y), readout, " Cut plane intersection ");
  cursView = new PosDens(this, wxPoint(z.x, z.y + cutView->GetSize().y), readout, " Cursor position ");
  // A readout grows beyond the X view when its value boxes need the room.
  SetSize(z.x + std::max(viewX->GetSize().x, cutView->GetSize().x), z.y + viewY->GetSize().y);
}

void MyScroll::SetSize(int w, int h)
{
  SetScrollbars(2, 2, w / 2, h / 2, 0, 0, false);
  wxScrolledWindow::SetSize(wxSize(std::min(w + 20, 650), std::min(h, 650)));
}
