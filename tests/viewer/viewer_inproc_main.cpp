// Entry of the in-process viewer tests: a private X server, then the toolkit,
// then the tests. Listing the tests needs neither.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/wx.h>

#include <cstdio>
#include <cstdlib>

#include "viewer_xvfb.h"

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests))
    return RUN_ALL_TESTS();
  XvfbServer x;
  if (!x.startAsDisplay()) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return 1;
  }
  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  if (!wxEntryStart(wxArgc, wxArgv)) {
    std::fprintf(stderr, "cannot start the toolkit on %s\n", x.display().c_str());
    return 1;
  }
  wxImage::AddHandler(new wxPNGHandler);
  wxImage::AddHandler(new wxPNMHandler);
  wxImage::AddHandler(new wxTIFFHandler);
  wxImage::AddHandler(new wxJPEGHandler);
  const int result = RUN_ALL_TESTS();
  wxEntryCleanup();
  return result;
}
