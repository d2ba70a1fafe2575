// The main window: tool bar, menus, status line, the welcome picture, loading
// and rebuilding the views, and the commands that act on the volume.
#include <sys/stat.h>

#include <clocale>
#include <cstdio>

#include <wx/ffile.h>
#include <wx/wfstream.h>

#include "gvx.h"
#include "gvxUtil.h"
#include "gvxview.h"
#include "slicerender.h"

#include "pictures/gvxView_xpm.xpm"
#include "pictures/gvx_xpm.xpm"
#include "pictures/help_xpm.xpm"
#include "pictures/open_xpm.xpm"
#include "pictures/rotx_xpm.xpm"
#include "pictures/roty_xpm.xpm"
#include "pictures/rotz_xpm.xpm"
#include "pictures/savex_xpm.xpm"
#include "pictures/savey_xpm.xpm"
#include "pictures/savez_xpm.xpm"

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
  EVT_MENU(ID_QUIT, MyFrame::OnQuit)
  EVT_MENU(ID_ABOUT, MyFrame::OnAbout)
  EVT_MENU(ID_LOAD_FILE, MyFrame::OnLoadFile)
  EVT_MENU(wxID_OPEN, MyFrame::OnLoadFile)
  // A frame's character events stop once a child has the focus; the hook
  // sees every key pressed anywhere in the window.
  EVT_CHAR_HOOK(MyFrame::OnChar)
  EVT_MENU(ID_SAVE_AS, MyFrame::OnSaveAsFile)
  EVT_MENU(ID_SAVE_X, MyFrame::OnSaveX)
  EVT_MENU(ID_SAVE_Y, MyFrame::OnSaveY)
  EVT_MENU(ID_SAVE_Z, MyFrame::OnSaveZ)
  EVT_MENU(ID_ROT_X, MyFrame::OnRotX)
  EVT_MENU(ID_ROT_Y, MyFrame::OnRotY)
  EVT_MENU(ID_ROT_Z, MyFrame::OnRotZ)
  EVT_MENU(ID_LTABLE, MyFrame::OnLTable)
wxEND_EVENT_TABLE()

// The status line while no volume is shown.
static const char kIdleStatus[] = "gvx Viewer";

// A file name as the file system's bytes; empty when it has none.
static std::string fileSystemBytes(const wxString& name)
{
  const wxCharBuffer bytes = name.fn_str();
  return bytes.data() ? std::string(bytes.data()) : std::string();
}

namespace {
struct ToolEntry {
  int id;  // 0: a separator
  const char* const* picture;
  const char* tip;
  wxItemKind kind;
};

const ToolEntry tools[] = {
  {wxID_OPEN, open_xpm, "Open file", wxITEM_NORMAL},
  {ID_SAVE_X, savex_xpm, "Save X Slice", wxITEM_NORMAL},
  {ID_SAVE_Y, savey_xpm, "Save Y Slice", wxITEM_NORMAL},
  {ID_SAVE_Z, savez_xpm, "Save Z Slice", wxITEM_NORMAL},
  {0, nullptr, nullptr, wxITEM_NORMAL},
  {ID_ROT_X, rotx_xpm, "Rotate around X axis", wxITEM_NORMAL},
  {ID_ROT_Y, roty_xpm, "Rotate around Y axis", wxITEM_NORMAL},
  {ID_ROT_Z, rotz_xpm, "Rotate around Z axis", wxITEM_NORMAL},
  {0, nullptr, nullptr, wxITEM_NORMAL},
  {wxID_HELP, help_xpm, "Help button", wxITEM_CHECK},
};
}  // namespace

MyFrame::MyFrame(wxFrame* parent, const wxString& title)
  : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, wxFrameNameStr),
    scroll(nullptr),
    pLTableFrame(nullptr),
    gvxWelcomeBmp(nullptr)
{
  wxToolBar* toolBar = CreateToolBar(wxNO_BORDER | wxTB_FLAT | wxTB_HORIZONTAL, wxID_ANY, "toolbar");
  toolBar->SetMargins(4, 4);
  for (const ToolEntry& t : tools) {
    if (t.id == 0)
      toolBar->AddSeparator();
    else
      toolBar->AddTool(t.id, wxEmptyString, wxBitmap(t.picture), t.tip, t.kind);
  }
  toolBar->Realize();

  CreateStatusBar(1, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
  SetStatusText(kIdleStatus, 0);
  SetIcon(wxICON(gvx));

  wxMenu* fileMenu = new wxMenu;
  fileMenu->Append(ID_LOAD_FILE, "&Load file", "Load file");
  fileMenu->Append(ID_SAVE_AS, "&Save As...", "Save As");
  fileMenu->Append(ID_SAVE_X, "Save &X slice", "Save X slice");
  fileMenu->Append(ID_SAVE_Y, "Save &Y slice", "Save Y slice");
  fileMenu->Append(ID_SAVE_Z, "Save &Z slice", "Save Z slice");
  fileMenu->Append(ID_QUIT, "E&xit", "Quit program");
  wxMenu* helpMenu = new wxMenu;
  helpMenu->Append(ID_ABOUT, "&About", "About gvx viewer");
  wxMenuBar* menuBar = new wxMenuBar;
  menuBar->Append(fileMenu, "&File");
  menuBar->Append(helpMenu, "&Help");
  SetMenuBar(menuBar);

  // Ctrl+L opens the lookup-table editor.
  wxAcceleratorEntry keys[1];
  keys[0].Set(wxACCEL_CTRL, 'L', ID_LTABLE);
  SetAcceleratorTable(wxAcceleratorTable(1, keys));

  // Keys reach the frame's key hook only through a focused window; with the
  // welcome picture or an empty client area the frame itself takes the focus.
  SetCanFocus(true);
}

MyFrame::~MyFrame()
{
  releaseVolume();
}

void MyFrame::SetSize(int w, int h)
{
  const int s = GetStatusBar() ? GetStatusBar()->GetSize().y : 0;
  // Until the frame is shown GTK reports a tool bar height of a few pixels;
  // its best height is the one it takes once shown.
  const int t = GetToolBar() ? GetToolBar()->GetBestSize().y : 0;
  DoSetSize(-1, -1, w, h + s + t + 26, wxSIZE_USE_EXISTING);
}

void MyFrame::SetSize(const wxSize& size)
{
  SetSize(size.x, size.y);
}

void MyFrame::ShowWelcomeBmp()
{
  const wxBitmap picture(gvxView_xpm);
  gvxWelcomeBmp = new wxStaticBitmap(this, wxID_ANY, picture, wxDefaultPosition,
                                     wxSize(picture.GetWidth() + 1, picture.GetHeight()), wxNO_BORDER, "staticBitmap");
  SetSize(picture.GetWidth(), picture.GetHeight());
}

void MyFrame::OnQuit(wxCommandEvent&)
{
  Close(true);
}

void MyFrame::OnAbout(wxCommandEvent&)
{
  wxMessageBox("gvx viewer\nby the gvx developers", "About gvx viewer", wxOK, nullptr);
}

void MyFrame::OnChar(wxKeyEvent& event)
{
  std::fputs("FFFFFFFFFFF\n", stderr);
  if (event.GetKeyCode() == WXK_ESCAPE) {
    Destroy();
    return;
  }
  event.Skip();
}

// ---------------------------------------------------------------------------
// Loading

void MyFrame::OnLoadFile(wxCommandEvent&)
{
  const wxString path = wxFileSelector("Open gvx file", wxEmptyString, wxEmptyString, "gvx",
                                       "gvx files (*.gvx)|*.gvx", 0, nullptr);
  if (!path.empty())
    LoadGvxFile(path);
}

void MyFrame::LoadGvxFile(wxString name)
{
  LoadGvxFile(name, fileSystemBytes(name));
}

// The X protocol gives a drawable's side 16 bits (signed): a slice image with
// a longer side cannot be made, and the server's refusal ends the program.
static const int kMaxSliceSide = 32767;

static bool showableShape(int nx, int ny, int nz)
{
  return nx > 0 && ny > 0 && nz > 0 && nx <= kMaxSliceSide && ny <= kMaxSliceSide && nz <= kMaxSliceSide;
}

static bool showable(const gvxVolume* v)
{
  return showableShape(v->getNX(0), v->getNY(0), v->getNZ(0));
}

void MyFrame::LoadGvxFile(const wxString& name, const std::string& path)
{
  // The shown volume goes before the next one is read: one at a time in memory.
  clearClientArea();
  VolumeLoad load(path, name == "-");
  LoadGvxFile(name, load);
}

// The shape of the volume in a file's header, read without the voxels; false
// when the file is not a regular file (a pipe gives its bytes once, to the
// load) or its header cannot be read.
static bool peekShape(const std::string& path, gvxHeader* hdr)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp)
    return false;
  // The load reads the same header and says what it has to say about the
  // locale's decimal separator; this second reading keeps quiet.
  const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const locale_t before = plain ? uselocale(plain) : locale_t(0);
  const bool read = gvxReadHeaderF(fp, hdr) != nullptr;
  if (plain) {
    uselocale(before);
    freelocale(plain);
  }
  std::fclose(fp);
  return read;
}

bool MyFrame::buildPanelAhead(const VolumeLoad& load)
{
  gvxHeader hdr = {};
  if (load.readsStdin() || !peekShape(load.filePath(), &hdr))
    return false;
  const bool shown = showableShape(hdr.nx, hdr.ny, hdr.nz) && hdr.nbands > 0 && hdr.dtype >= gvxUCharType &&
                     hdr.dtype <= gvxDoubleType;
  if (shown) {
    setViewState(hdr.nx, hdr.ny, hdr.nz, hdr.nbands, hdr.dtype);
    buildPanel();
  }
  gvxDelHeader(&hdr);
  return shown;
}

void MyFrame::LoadGvxFile(const wxString& name, VolumeLoad& load)
{
  clearClientArea();
  // The window is built from the header while the voxels are read.
  bool ahead = buildPanelAhead(load);
  sVol = load.take();
  wxString failure;
  if (!sVol) {
    const int code = load.errorCode();
    failure = code > GVX_NO_ERROR && code < GVX_ERROR_COUNT ? gvxErrorMsg[code] : "cannot be read";
  } else if (!showable(sVol)) {
    failure = wxString::Format("a side of more than %d voxels cannot be shown", kMaxSliceSide);
    delete sVol;
    sVol = nullptr;
  }
  if (!sVol) {
    releaseViews();
    // The window stays empty; the status line and the standard error stream
    // say which file failed and why.
    const bool fromStdin = load.readsStdin();
    SetStatusText((fromStdin ? wxString("standard input") : name) + ": " + failure, 0);
    std::fprintf(stderr, "gvxview: %s: %s\n", fromStdin ? "standard input" : load.filePath().c_str(),
                 failure.utf8_str().data());
    SetFocus();
    return;
  }
  SetStatusText(name, 0);
  // A file that changed between the two readings of its header gets a panel
  // of its own.
  ahead = ahead && sVol->getNBands() == nbands && sVol->getNX(0) == XDim && sVol->getNY(0) == YDim &&
          sVol->getNZ(0) == ZDim && sVol->getDType() == sVolType;
  if (!ahead) {
    rebuildAll();
    return;
  }
  setValueRanges();
  showPanel();
}

void MyFrame::clearClientArea()
{
  if (gvxWelcomeBmp) {
    gvxWelcomeBmp->Destroy();
    gvxWelcomeBmp = nullptr;
  }
  releaseVolume();
}

void MyFrame::releaseViews()
{
  delete[] sVolAbsMax;
  delete[] sVolAbsMin;
  delete[] sVolMax;
  delete[] sVolMin;
  sVolAbsMax = sVolAbsMin = sVolMax = sVolMin = nullptr;
  if (scroll) {
    scroll->Destroy();
    scroll = nullptr;
    viewX = viewY = viewZ = nullptr;
    cutView = cursView = nullptr;
  }
}

void MyFrame::releaseVolume()
{
  // The views read the volume until they are gone.
  releaseViews();
  delete sVol;
  sVol = nullptr;
}

void MyFrame::setViewState(int nx, int ny, int nz, int bands, gvxDataType type)
{
  nbands = bands;
  sVolType = type;
  XDim = nx;
  YDim = ny;
  ZDim = nz;
  XPos = XDim / 2;
  YPos = YDim / 2;
  ZPos = ZDim / 2;
}

void MyFrame::setValueRanges()
{
  const int n = sVol->getNBands();
  sVolAbsMax = new float[n];
  sVolMax = new float[n];
  sVolAbsMin = new float[n];
  sVolMin = new float[n];
  for (int b = 0; b < n; ++b) {
    const gvxValueRange r = displayRange(sVol, b);
    sVolAbsMin[b] = sVolMin[b] = r.lo;
    sVolAbsMax[b] = sVolMax[b] = r.hi;
  }
}

void MyFrame::buildPanel()
{
  scroll = new MyScroll(this);
}

void MyFrame::showPanel()
{
  for (int d = 0; d < 3; ++d)
    if (!sliceView(d)->canvas->img)
      sliceView(d)->canvas->setSlice(slicePos(d));
  // The readouts show the voxel at the cut until the pointer picks another.
  cutView->Update();
  cursView->Update();
  scroll->Show();
  SetSize(scroll->GetSize());
}

void MyFrame::rebuildAll()
{
  releaseViews();
  setViewState(sVol->getNX(0), sVol->getNY(0), sVol->getNZ(0), sVol->getNBands(), sVol->getDType());
  setValueRanges();
  buildPanel();
  showPanel();
}

// ---------------------------------------------------------------------------
// Volume commands

// The status form of saving: a file that cannot be made or written is
// reported and the program goes on, and the file that was there stays whole.
bool MyFrame::saveVolumeAs(const wxString& path)
{
  if (gvxSaveVolume(sVol, fileSystemBytes(path).c_str()) != 0) {
    wxMessageBox("Cannot write the file " + path, "Cannot save", wxOK | wxICON_ERROR, this);
    return false;
  }
  return true;
}

void MyFrame::OnSaveAsFile(wxCommandEvent&)
{
  if (!sVol)
    return;
  const wxString path = wxFileSelector("Save gvx file", wxEmptyString, wxEmptyString, "gvx",
                                       "gvx files (*.gvx)|*.gvx", wxFD_SAVE, nullptr);
  if (!path.empty())
    saveVolumeAs(path);
}

wxBitmapType MyFrame::sliceImageType(const wxString& path)
{
  static const struct {
    const char* key;
    wxBitmapType type;
  } kinds[] = {{"tif", wxBITMAP_TYPE_TIF}, {"pnm", wxBITMAP_TYPE_PNM}, {"png", wxBITMAP_TYPE_PNG},
               {"jpg", wxBITMAP_TYPE_JPEG}};
  // Only the file's own name counts: a directory called "tifs" says nothing
  // about the format. A name that ends in a format's extension is that
  // format, whatever it holds before ("motif.png" is no TIFF); any other
  // takes the first key found in it.
  const wxString file = path.AfterLast('/');
  for (const auto& k : kinds)
    if (file.EndsWith(wxString(".") + k.key))
      return k.type;
  for (const auto& k : kinds)
    if (file.Find(k.key) != wxNOT_FOUND)
      return k.type;
  return wxBITMAP_TYPE_INVALID;
}

namespace {
struct SliceImageWrite {
  const wxImage* image;
  wxBitmapType type;
};

// Writes the image into the stream of a file being made. The image handlers
// do not all see a failed write (libpng and libjpeg write on regardless), so
// the stream's own state decides, and the bytes still buffered must reach the
// file too.
int writeSliceImageTo(FILE* fp, void* context)
{
  const SliceImageWrite* w = static_cast<const SliceImageWrite*>(context);
  wxFFile file(fp);  // borrowed: the caller closes it
  bool written;
  {
    wxFFileOutputStream out(file);
    written = w->image->SaveFile(out, w->type) && out.GetLastError() == wxSTREAM_NO_ERROR;
  }
  file.Detach();
  if (!written || std::fflush(fp) != 0 || std::ferror(fp))
    return GVX_FILE_WRITE;
  return GVX_NO_ERROR;
}
}  // namespace

bool MyFrame::writeSliceImage(const wxString& path, wxImage* image, wxString* why)
{
  const wxBitmapType type = sliceImageType(path);
  if (type == wxBITMAP_TYPE_INVALID) {
    if (why)
      *why = "The file name " + path + " names no image format: it needs \"png\", \"tif\", \"pnm\" or \"jpg\".";
    return false;
  }
  // The caller says why; the toolkit's log would say it again, later.
  wxLogNull quiet;
  // The image goes to a new file beside the target, which takes the target's
  // place only once it is whole: a failed export leaves no partial file, and
  // the file that was there stays as it was.
  SliceImageWrite w = {image, type};
  if (gvxReplaceFile(fileSystemBytes(path).c_str(), writeSliceImageTo, &w) != GVX_NO_ERROR) {
    if (why)
      *why = "Cannot write the file " + path;
    return false;
  }
  return true;
}

void MyFrame::SaveSlice(wxString title, wxString name, wxImage* image)
{
  const wxString filter = "PNG image (*.png)|*.png|TIFF image (*.tif)|*.tif|PNM image (*.pnm)|*.pnm|"
                          "JPEG image (*.jpg)|*.jpg";
  // A save dialog: an open dialog would not take a new name.
  const wxString path = wxFileSelector(title, wxEmptyString, name, "png", filter, wxFD_SAVE, nullptr);
  wxString why;
  if (!path.empty() && !writeSliceImage(path, image, &why))
    wxMessageBox(why, "Cannot save slice", wxOK | wxICON_ERROR, this);
}

void MyFrame::saveSliceOf(int d)
{
  const wxString letter = wxString(wxUniChar("XYZ"[d]));
  const wxString name = letter + int2str(slicePos(d));
  ImgView* view = sliceView(d);
  if (!view)
    return;
  SaveSlice("Save " + letter + " slice to image", name, view->canvas->img);
}

void MyFrame::OnSaveX(wxCommandEvent&)
{
  saveSliceOf(0);
}

void MyFrame::OnSaveY(wxCommandEvent&)
{
  saveSliceOf(1);
}

void MyFrame::OnSaveZ(wxCommandEvent&)
{
  saveSliceOf(2);
}

void MyFrame::rotate(void (gvxVolume::*turn)())
{
  if (!sVol)
    return;
  const gvxGridType grid = sVol->getGType();
  if (grid == gvxRectZ || grid == gvxRectXYZ) {
    wxMessageBox("Rotation is not available for rectilinear grids.", "Cannot rotate", wxOK | wxICON_INFORMATION, this);
    return;
  }
  (sVol->*turn)();
  rebuildAll();
}

void MyFrame::OnRotX(wxCommandEvent&)
{
  rotate(&gvxVolume::rotX90);
}

void MyFrame::OnRotY(wxCommandEvent&)
{
  rotate(&gvxVolume::rotY90);
}

void MyFrame::OnRotZ(wxCommandEvent&)
{
  rotate(&gvxVolume::rotZ90);
}
