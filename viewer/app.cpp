// Start-up: image handlers for slice export, the main window, and the volume
// named on the command line or the welcome picture.
#include <wx/image.h>

#include "gvxview.h"

const char* MyApp::firstArg = nullptr;

bool MyApp::OnInit()
{
  wxImage::AddHandler(new wxPNGHandler);
  wxImage::AddHandler(new wxPNMHandler);
  wxImage::AddHandler(new wxTIFFHandler);
  wxImage::AddHandler(new wxJPEGHandler);
  MyFrame* frame = new MyFrame(nullptr, "gvx Viewer");
  if (!firstArg) {
    frame->ShowWelcomeBmp();
  } else {
    // The library gets the argument's own bytes; the status line shows them
    // decoded as file-name text, or byte for byte when they do not decode.
    wxString name(firstArg, *wxConvFileName);
    if (name.empty())
      name = wxString::From8BitData(firstArg);
    frame->LoadGvxFile(name, firstArg);
  }
  frame->Show(true);
  return true;
}
