// Titled frames and the readout panels that show a voxel's coordinates and values.
#include <algorithm>

#include "gvxTypes.h"
#include "gvxview.h"

wxString int2str(int num)
{
  return wxString::Format("%d", num);
}

wxString f2str(float num)
{
  return wxString::Format("%7.5f", static_cast<double>(num));
}

// Integer voxel values go through 64 bits: an unsigned 32-bit value above
// 2^31 - 1 has no room in an int.
static wxString value2str(float v, bool isFloat)
{
  return isFloat ? f2str(v) : wxString::Format("%lld", static_cast<long long>(v));
}

// Characters of the widest value a voxel of type t shows: the longer end of the
// type's range in the integer format. Floating values have no useful bound;
// they get the nine characters of "-99.99999" or "123.45600".
static int widestValue(gvxDataType t)
{
  if (t > 8)
    return 9;
  const gvxTypeRange r = gvxTypeRangeOf(t);
  const size_t lo = value2str(float(r.lo), false).length(), hi = value2str(float(r.hi), false).length();
  return int(std::max(lo, hi));
}

// Characters of the widest coordinate of the current volume, its largest
// voxel index; a box is never narrower than four characters.
static int widestCoordinate()
{
  const int largest = std::max({XDim, YDim, ZDim}) - 1;
  return std::max(4, int(int2str(largest).length()) + 1);
}

// Right edge of n value boxes of 8 x valwidth pixels placed as addBox places
// them after a label column of 25 pixels, 3 pixels apart.
static int boxesEnd(int n, int valwidth)
{
  return 25 + (n + 1) * 3 + n * 8 * valwidth;
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(MyLabelWindow, wxWindow)
  EVT_PAINT(MyLabelWindow::OnPaint)
wxEND_EVENT_TABLE()

MyLabelWindow::MyLabelWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label, int bw)
  : wxWindow(parent, wxID_ANY, pos, wxSize(size.x + 4 * bw, size.y + 4 * bw), 0, wxPanelNameStr),
    labTxt(label),
    bwidth(bw)
{
}

wxPoint MyLabelWindow::GetUL() const
{
  return wxPoint(2 * bwidth, 2 * bwidth);
}

wxPoint MyLabelWindow::GetUR() const
{
  return wxPoint(wxWindow::GetSize().x - 2 * bwidth, 2 * bwidth);
}

wxPoint MyLabelWindow::GetLL() const
{
  return wxPoint(2 * bwidth, wxWindow::GetSize().y - 2 * bwidth);
}

wxPoint MyLabelWindow::GetLR() const
{
  wxSize s = wxWindow::GetSize();
  return wxPoint(s.x - 2 * bwidth, s.y - 2 * bwidth);
}

wxSize MyLabelWindow::GetInnerSize() const
{
  wxSize s = wxWindow::GetSize();
  return wxSize(s.x - 4 * bwidth, s.y - 4 * bwidth);
}

void MyLabelWindow::SetInnerSize(const wxSize& size)
{
  wxWindow::SetSize(wxSize(size.x + 4 * bwidth, size.y + 4 * bwidth));
}

void MyLabelWindow::OnPaint(wxPaintEvent&)
{
  wxPaintDC dc(this);
  PrepareDC(dc);
  const wxSize s = wxWindow::GetSize();
  const int b = bwidth;
  const wxColour bg = GetBackgroundColour();
  dc.SetBrush(wxBrush(bg, wxBRUSHSTYLE_SOLID));
  dc.DrawRectangle(b, b, s.x - 2 * b, s.y - 2 * b);
  // The title sits on its own opaque ground, breaking the frame's top line.
  dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
  dc.SetTextBackground(bg);
  dc.DrawText(labTxt, 2 * b, static_cast<int>(0.4 * b));
}

// ---------------------------------------------------------------------------

MyTextLine::MyTextLine(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label, int twidth)
  : wxWindow(parent, wxID_ANY, pos, size, 0, wxPanelNameStr), sp(3), lw(25), valwidth(twidth), boxes(0)
{
  lbl = new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
}

MyTextLine::~MyTextLine()
{
  delete lbl;
}

wxTextCtrl* MyTextLine::addBox(const wxString& text)
{
  // Borderless: a framed GTK entry clips three digits in 32 pixels.
  wxTextCtrl* box = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                                   wxDefaultValidator, "text");
  box->SetSize(8 * valwidth, box->wxWindow::GetSize().y);
  box->SetEditable(false);
  box->Move(lw + (boxes + 2) * sp + boxes * 8 * valwidth, 0);
  ++boxes;
  return box;
}

wxSize MyTextLine::measure(const wxTextCtrl* first, int spacings) const
{
  int labelW, labelH, textW, textH;
  GetTextExtent(lbl->GetLabel(), &labelW, &labelH);
  GetTextExtent(first->GetLineText(0), &textW, &textH);
  return wxSize(labelW + boxes * 8 * valwidth + spacings * sp, 2 * sp + std::max(textH, labelH));
}

MyText1::MyText1(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label,
                 const wxString& Val, int twidth)
  : MyTextLine(parent, pos, size, label, twidth), val(addBox(Val))
{
}

MyText1::~MyText1()
{
  delete val;
}

void MyText1::SetValue(wxString Val)
{
  val->SetValue(Val);
}

wxSize MyText1::GetSize() const
{
  return measure(val, 3);
}

MyText3::MyText3(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label,
                 const wxString& Val1, const wxString& Val2, const wxString& Val3, int twidth)
  : MyTextLine(parent, pos, size, label, twidth), val1(addBox(Val1)), val2(addBox(Val2)), val3(addBox(Val3))
{
}

MyText3::~MyText3()
{
  delete val1;
  delete val2;
  delete val3;
}

void MyText3::SetValue(wxString Val1, wxString Val2, wxString Val3)
{
  val1->SetValue(Val1);
  val2->SetValue(Val2);
  val3->SetValue(Val3);
}

wxSize MyText3::GetSize() const
{
  return measure(val1, 4);
}

// ---------------------------------------------------------------------------

PosDens::PosDens(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label)
  : MyLabelWindow(parent, pos, size, label, 10), dTxt1(nullptr), cTxt3(nullptr), dTxt3(nullptr)
{
  // Each value box holds the widest value of the volume's type with a
  // character to spare for the box's own margin (the one-band box is never
  // narrower than 10), each coordinate box the volume's largest coordinate
  // with one to spare; a panel too narrow for its boxes grows, so that no box
  // is cut off at its edge.
  // The band count, type and sizes are known from the file's header before
  // its voxels are read.
  const bool oneBand = nbands == 1;
  const int valwidth = std::max(oneBand ? 10 : 0, widestValue(sVolType) + 1);
  const int coordwidth = widestCoordinate();
  const int needed = std::max(boxesEnd(oneBand ? 1 : 3, valwidth), boxesEnd(3, coordwidth));
  if (needed > GetInnerSize().x)
    SetInnerSize(wxSize(needed, GetInnerSize().y));
  const wxSize s = wxWindow::GetSize();
  cTxt3 = new MyText3(this, GetUL(), wxSize(s.x - 40, 20), "XYZ:", int2str(XPos), int2str(YPos), int2str(ZPos),
                      coordwidth);
  wxWindow* line;
  int lineHeight;
  if (oneBand) {
    dTxt1 = new MyText1(this, wxDefaultPosition, wxDefaultSize, "D:   ", "0.000", valwidth);
    line = dTxt1;
    lineHeight = dTxt1->GetSize().y;
  } else {
    dTxt3 = new MyText3(this, wxDefaultPosition, wxDefaultSize, "RGB:", "0.000", "0.000", "0.000", valwidth);
    line = dTxt3;
    lineHeight = dTxt3->GetSize().y;
  }
  // The value line spans the inner width and ends at the inner area's bottom.
  line->SetSize(GetLL().x, GetLL().y - lineHeight, s.x - 40, lineHeight);
}

PosDens::~PosDens()
{
  delete dTxt1;
  delete dTxt3;
}

void PosDens::Update(int x, int y, int z)
{
  cTxt3->SetValue(int2str(x), int2str(y), int2str(z));
  const bool isFloat = sVol->getDType() > 8;
  const int n = sVol->getNBands();
  if (n == 1) {
    dTxt1->SetValue(value2str(sVol->getVal(x, y, z, 0), isFloat));
    return;
  }
  const float b0 = sVol->getVal(x, y, z, 0);
  const float b1 = sVol->getVal(x, y, z, 1);
  const float b2 = n > 2 ? sVol->getVal(x, y, z, 2) : 0.0f;
  dTxt3->SetValue(value2str(b0, isFloat), value2str(b1, isFloat), value2str(b2, isFloat));
}

void PosDens::Update()
{
  Update(XPos, YPos, ZPos);
}
