// Start-up: image handlers for slice export, the main window, and the volume
// named on the command line or the welcome picture.
#include <cstring>
#include <memory>

#include <wx/image.h>

#include "gvxview.h"

const char* MyApp::firstArg = nullptr;
VolumeLoad* MyApp::firstLoad = nullptr;

bool MyApp::OnInit()
{
  wxImage::AddHandler(new wxPNGHandler);
  wxImage::AddHandler(new wxPNMHandler);
  wxImage::AddHandler(new wxTIFFHandler);
  wxImage::AddHandler(new wxJPEGHandler);
  MyFrame* frame = OpenMainWindow(firstArg, firstLoad);
  frame->Show(true);
  return true;
}

MyFrame* MyApp::OpenMainWindow(const char* arg, VolumeLoad* started)
{
  // The volume needs no window: it is read while the window is built.
  std::unique_ptr<VolumeLoad> load;
  if (arg && !started) {
    load.reset(new VolumeLoad(arg, std::strcmp(arg, "-") == 0));
    started = load.get();
  }
  MyFrame* frame = new MyFrame(nullptr, "gvx Viewer");
  if (!arg) {
    frame->ShowWelcomeBmp();
  } else {
    // The library gets the argument's own bytes; the status line shows them
    // decoded as file-name text, or byte for byte when they do not decode.
    wxString name(arg, *wxConvFileName);
    if (name.empty())
      name = wxString::From8BitData(arg);
    frame->LoadGvxFile(name, *started);
  }
  return frame;
}
