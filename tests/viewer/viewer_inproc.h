// Fixture of the in-process viewer tests: the viewer's windows driven inside
// the test process, on the private X server that the test main starts.
#ifndef GVX_TEST_VIEWER_INPROC_H
#define GVX_TEST_VIEWER_INPROC_H

#include <gtest/gtest.h>
#include <wx/modalhook.h>

#include <string>
#include <vector>

#include "gvxview.h"
#include "viewer_volumes.h"

// Lets the toolkit run its pending work for about ms milliseconds.
void pump(int ms = 50);

// Runs the command id in window w as a menu item or tool would.
void command(wxWindow* w, int id);

// A key pressed in window w as its window's key hook sees it; true when the
// handlers passed it on.
bool sendKey(wxWindow* w, int code);

// Stands in for the user at every modal dialog: records what was asked and
// answers with `answer` without showing anything.
class DialogRecorder : public wxModalDialogHook {
public:
  struct Seen {
    bool fileDialog;
    wxString title;    // a file dialog's title, a message box's caption
    wxString message;  // a message box's text
    wxString defaultName;
    wxString wildcard;
    long style;
  };
  std::vector<Seen> seen;
  int answer = wxID_CANCEL;

protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

class ViewerTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a volume into the test's directory and loads it through the frame.
  std::string loadVolume(int nx, int ny, int nz, gvxDataType type, int nbands, const VoxelFn& f,
                         const std::string& name = "volume.gvx");
  void load(const std::string& path) { frame->LoadGvxFile(wxString::FromUTF8(path.c_str())); }

  // True once the frame has gone (Escape, Exit); the fixture then leaves it
  // to the toolkit.
  bool frameClosing() const { return wxTheApp->IsScheduledForDestruction(frame); }

  TempDir dir;
  MyFrame* frame = nullptr;
  DialogRecorder dialogs;
};

// The red, green and blue levels of one image pixel.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);
Rgb pixel(const wxImage& img, int i, int j);

// Captures what the process writes on its standard error stream.
class StderrCapture {
public:
  StderrCapture();
  ~StderrCapture();
  std::string text();

private:
  int saved_;
  std::string path_;
};

#endif
