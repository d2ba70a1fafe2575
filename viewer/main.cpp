// Program entry of gvxview.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gvxview.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
  // The toolkit turns its arguments into wide strings, which cannot carry
  // every file name; keep the first argument as the bytes we were given.
  MyApp::firstArg = argc > 1 ? argv[1] : nullptr;
  // The volume needs no window: it is read while the toolkit starts.
  VolumeLoad* load = MyApp::firstArg ? new VolumeLoad(MyApp::firstArg, std::strcmp(MyApp::firstArg, "-") == 0)
                                     : nullptr;
  MyApp::firstLoad = load;
  const int status = wxEntry(argc, argv);
  if (load && !load->taken()) {
    // The toolkit did not start, so no window took the volume: end without
    // waiting for a read that may never end (a terminal on standard input).
    std::fflush(nullptr);
    std::_Exit(status);
  }
  delete load;
  return status;
}
