// The lookup-table editor: a small window whose two sliders narrow the display
// windows of the first three bands and redraw the three slice views at once.
#ifndef GVX_LTABLE_H
#define GVX_LTABLE_H

#include <wx/notebook.h>
#include <wx/wx.h>

// wxWidgets 3.2 takes window ids up to 32767 only.
enum {
  ID_LT_EXIT = 25550,
  ID_LT_SLIDER = 25552,
  ID_LT_NOTEBOOK = 25555,
};

class LTableFrame : public wxFrame {
public:
  LTableFrame(wxFrame* parent, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
  ~LTableFrame() override;

  // Builds one notebook page with a Min and a Max slider; the sliders of the
  // pages "Red", "Green", "Blue" and "All" are kept in the fields below.
  wxPanel* ltablePanel(wxString name);

  void OnChangeSlider(wxScrollEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnExit(wxCommandEvent& event);

  wxSlider* sliderMinR;
  wxSlider* sliderMaxR;
  wxSlider* sliderMinG;
  wxSlider* sliderMaxG;
  wxSlider* sliderMinB;
  wxSlider* sliderMaxB;
  // The only sliders whose values are read.
  wxSlider* sliderMinA;
  wxSlider* sliderMaxA;
  wxNotebook* myNotebook;
  wxMenu* winMenu;
  wxMenuBar* menuBar;
  wxPanel* panelR;
  wxPanel* panelG;
  wxPanel* panelB;
  wxPanel* panelA;

private:
  // Clears the main window's reference to this editor.
  void leaveOpener();

  wxFrame* parent;

  wxDECLARE_EVENT_TABLE();
};

#endif
