/*
 * Helpers for the in-process viewer tests: they pump toolkit events, send menu commands and keys,
 * record modal dialogs, build and tear down the frame per test, read image pixels and capture
 * standard error. Dialogs are answered by the hook without showing.
 */
#include "viewer_inproc.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

void pump(int ms)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // A do-while, so even pump(0) yields once.
  do {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    wxMilliSleep(5);
  } while (std::chrono::steady_clock::now() < end);
}

void command(wxWindow* w, int id)
{
  wxCommandEvent e(wxEVT_MENU, id);
  e.SetEventObject(w);
  w->ProcessWindowEvent(e);
}

bool sendKey(wxWindow* w, int code)
{
  wxKeyEvent e(wxEVT_CHAR_HOOK);
  e.m_keyCode = code;
  e.SetEventObject(w);
  w->ProcessWindowEvent(e);
  // Skipped means a handler called Skip, passing the key on.
  return e.GetSkipped();
}

int DialogRecorder::Enter(wxDialog* dialog)
{
  Seen s = {false, dialog->GetTitle(), wxString(), wxString(), wxString(), dialog->GetWindowStyleFlag()};
  if (wxFileDialog* f = dynamic_cast<wxFileDialog*>(dialog)) {
    s.fileDialog = true;
    // A file dialog's message replaces the window title recorded above.
    s.title = f->GetMessage();
    s.defaultName = f->GetFilename();
    s.wildcard = f->GetWildcard();
  } else if (wxMessageDialog* m = dynamic_cast<wxMessageDialog*>(dialog)) {
    s.message = m->GetMessage();
  }
  seen.push_back(s);
  // Returning anything but wxID_NONE makes ShowModal return it without showing the dialog.
  return answer;
}

void ViewerTest::SetUp()
{
  // Registered before the frame exists, so dialogs during its construction are recorded too.
  dialogs.Register();
  frame = new MyFrame(nullptr, "gvx Viewer");
}

void ViewerTest::TearDown()
{
  // The toolkit deletes a scheduled frame when idle; deleting it here as well would free it twice.
  if (frameClosing())
    pump(20);
  else
    delete frame;
  frame = nullptr;
  dialogs.Unregister();
}

std::string ViewerTest::loadVolume(int nx, int ny, int nz, gvxDataType type, int nbands, const VoxelFn& f,
                                   const std::string& name)
{
  const std::string path = dir.file(name);
  writeVolume(path, nx, ny, nz, type, nbands, f);
  load(path);
  return path;
}

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb pixel(const wxImage& img, int i, int j)
{
  return {img.GetRed(i, j), img.GetGreen(i, j), img.GetBlue(i, j)};
}

StderrCapture::StderrCapture()
{
  char name[] = "/tmp/gvxview-stderr-XXXXXX";
  const int fd = mkstemp(name);
  path_ = name;
  // Flushing first sends text buffered so far to the old stream.
  std::fflush(stderr);
  saved_ = dup(2);
  dup2(fd, 2);
  // Descriptor 2 now holds the file, so fd is no longer needed.
  close(fd);
}

StderrCapture::~StderrCapture()
{
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  unlink(path_.c_str());
}

std::string StderrCapture::text()
{
  std::fflush(stderr);
  return readFile(path_);
}
