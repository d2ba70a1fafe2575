// Program entry of gvxview.
#include "gvxview.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
  // The toolkit turns its arguments into wide strings, which cannot carry
  // every file name; keep the first argument as the bytes we were given.
  MyApp::firstArg = argc > 1 ? argv[1] : nullptr;
  return wxEntry(argc, argv);
}
