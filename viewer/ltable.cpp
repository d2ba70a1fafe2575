// The lookup-table editor window and its opener in the main window.
#include "ltable.h"

#include <algorithm>

#include "gvxview.h"
#include "slicerender.h"

wxBEGIN_EVENT_TABLE(LTableFrame, wxFrame)
  EVT_COMMAND_SCROLL(ID_LT_SLIDER, LTableFrame::OnChangeSlider)
  EVT_MENU(ID_LT_EXIT, LTableFrame::OnExit)
  // A frame's character events stop once a child has the focus; the hook
  // sees every key pressed anywhere in the editor.
  EVT_CHAR_HOOK(LTableFrame::OnChar)
wxEND_EVENT_TABLE()

LTableFrame::LTableFrame(wxFrame* parent, const wxString& title, const wxPoint& pos, const wxSize& size, long style)
  : wxFrame(parent, wxID_ANY, title, pos, size, style, wxFrameNameStr),
    sliderMinR(nullptr),
    sliderMaxR(nullptr),
    sliderMinG(nullptr),
    sliderMaxG(nullptr),
    sliderMinB(nullptr),
    sliderMaxB(nullptr),
    sliderMinA(nullptr),
    sliderMaxA(nullptr),
    parent(parent)
{
  // Keys and commands of the editor are its own: a skipped key would
  // otherwise travel on to the main window's key handler.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);

  menuBar = new wxMenuBar;
  winMenu = new wxMenu;
  winMenu->Append(ID_LT_EXIT, "Exit", "", wxITEM_NORMAL);
  menuBar->Append(winMenu, "&Close");
  SetMenuBar(menuBar);

  int w, h;
  GetClientSize(&w, &h);
  myNotebook = new wxNotebook(this, ID_LT_NOTEBOOK, wxPoint(0, 0), wxSize(w, h), 0, "notebook");
  panelR = ltablePanel("Red");
  panelG = ltablePanel("Green");
  panelB = ltablePanel("Blue");
  panelA = ltablePanel("All");
  myNotebook->AddPage(panelR, "Red", true);
  myNotebook->AddPage(panelG, "Green", true);
  myNotebook->AddPage(panelB, "Blue", true);
  myNotebook->AddPage(panelA, "All", true);

  Show(true);
}

LTableFrame::~LTableFrame()
{
  leaveOpener();
}

void LTableFrame::leaveOpener()
{
  // A main window that is going destroys its children from its base-class
  // destructors, when it is no longer a MyFrame: leave it alone then.
  wxWindow* opener = GetParent();
  if (!opener || opener->IsBeingDeleted())
    return;
  MyFrame* main = static_cast<MyFrame*>(parent);
  if (main->pLTableFrame == this)
    main->pLTableFrame = nullptr;
}

wxPanel* LTableFrame::ltablePanel(wxString name)
{
  wxPanel* panel = new wxPanel(myNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                               "panel");
  new wxStaticText(panel, wxID_ANY, "Min:", wxPoint(10, 25), wxDefaultSize, 0, "staticText");
  wxSlider* min = new wxSlider(panel, ID_LT_SLIDER, 0, 0, 255, wxPoint(40, 5), wxSize(250, 40),
                               wxSL_AUTOTICKS | wxSL_LABELS, wxDefaultValidator, "slider");
  new wxStaticText(panel, wxID_ANY, "Max:", wxPoint(10, 70), wxDefaultSize, 0, "staticText");
  wxSlider* max = new wxSlider(panel, ID_LT_SLIDER, 255, 0, 255, wxPoint(40, 50), wxSize(250, 40),
                               wxSL_AUTOTICKS | wxSL_LABELS, wxDefaultValidator, "slider");

  static const struct {
    const char* name;
    wxSlider* LTableFrame::*min;
    wxSlider* LTableFrame::*max;
  } pages[] = {{"Red", &LTableFrame::sliderMinR, &LTableFrame::sliderMaxR},
               {"Green", &LTableFrame::sliderMinG, &LTableFrame::sliderMaxG},
               {"Blue", &LTableFrame::sliderMinB, &LTableFrame::sliderMaxB},
               {"All", &LTableFrame::sliderMinA, &LTableFrame::sliderMaxA}};
  for (const auto& p : pages)
    if (name == p.name) {
      this->*p.min = min;
      this->*p.max = max;
      break;
    }
  return panel;
}

void LTableFrame::OnChangeSlider(wxScrollEvent&)
{
  if (!viewX)
    return;
  // Slider positions 0 and 255 stand for a band's smallest and largest value.
  const int lo = sliderMinA->GetValue();
  const int hi = sliderMaxA->GetValue();
  for (int b = 0; b < std::min(nbands, 3); ++b) {
    sVolMin[b] = gvxSliderValue(sVolAbsMin[b], sVolAbsMax[b], lo);
    sVolMax[b] = gvxSliderValue(sVolAbsMin[b], sVolAbsMax[b], hi);
  }
  for (int d = 0; d < 3; ++d) {
    ImgCanvas* canvas = sliceView(d)->canvas;
    canvas->setSlice(slicePos(d));
    // The canvas paints its bitmap unscaled at its corner, over what is there.
    canvas->Refresh(false);
    canvas->Update();
  }
}

void LTableFrame::OnChar(wxKeyEvent& event)
{
  if (event.GetKeyCode() == WXK_ESCAPE) {
    leaveOpener();
    Destroy();
  } else {
    event.Skip();
  }
  Refresh();
}

void LTableFrame::OnExit(wxCommandEvent&)
{
}

// ---------------------------------------------------------------------------

void MyFrame::OnLTable(wxCommandEvent&)
{
  if (pLTableFrame) {
    pLTableFrame->Raise();
    pLTableFrame->SetFocus();
    return;
  }
  pLTableFrame = new LTableFrame(this, "Lookup Table", wxPoint(100, 15), wxSize(350, 200),
                                 wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX);
}
