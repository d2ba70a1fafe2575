// The slice viewer: one main window that shows three orthogonal slices of one
// volume, with readouts of the voxel under the cut planes and under the mouse.
#ifndef GVX_VIEW_H
#define GVX_VIEW_H

#include <string>
#include <thread>

#include <wx/wx.h>

#include "gvxVolume.h"

class ImgView;
class PosDens;
class LTableFrame;
class MyFrame;

// ---------------------------------------------------------------------------
// Viewer state: one set for the one main window, touched only on the GUI
// thread. Before the first successful load every pointer is null and every
// number 0; the view references are valid only while the view panel exists.

extern gvxVolume* sVol;
extern int nbands;
// The voxel type of the current volume.
extern gvxDataType sVolType;
extern int XDim, YDim, ZDim;
extern int XPos, YPos, ZPos;
extern float* sVolAbsMin;
extern float* sVolAbsMax;
extern float* sVolMin;
extern float* sVolMax;
extern ImgView* viewX;
extern ImgView* viewY;
extern ImgView* viewZ;
extern PosDens* cutView;
extern PosDens* cursView;

const int ID_SLIDER = 201;

// Slice directions: 0 cuts across x (the X view), 1 across y, 2 across z.
// A slice image runs along two other axes; pixel (i, j) is voxel coordinate i
// on the column axis and j on the row axis.
struct gvxSliceAxes {
  int column;
  int row;
};
const gvxSliceAxes gvxSliceAxesOf[3] = {{2, 1}, {0, 2}, {0, 1}};

// The cut position along axis d (0 x, 1 y, 2 z): reads or sets XPos, YPos, ZPos.
inline int& slicePos(int d)
{
  return d == 0 ? XPos : d == 1 ? YPos : ZPos;
}

// The volume size along axis d.
inline int sliceDim(int d)
{
  return d == 0 ? XDim : d == 1 ? YDim : ZDim;
}

// The slice view of direction d.
inline ImgView*& sliceView(int d)
{
  return d == 0 ? viewX : d == 1 ? viewY : viewZ;
}

// ---------------------------------------------------------------------------
// Readout panels

wxString int2str(int num);
wxString f2str(float num);

// A window that draws a titled frame bwidth pixels inside its edge; its inner
// area starts 2 * bwidth inside the edge.
class MyLabelWindow : public wxWindow {
public:
  MyLabelWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label, int bw);

  wxPoint GetUL() const;
  wxPoint GetUR() const;
  wxPoint GetLL() const;
  wxPoint GetLR() const;
  wxSize GetInnerSize() const;
  void SetInnerSize(const wxSize& size);

  void OnPaint(wxPaintEvent& event);

private:
  wxString labTxt;

protected:
  int bwidth;

  wxDECLARE_EVENT_TABLE();
};

// A label at the top-left corner followed by read-only value boxes: what the
// one-box and three-box lines share.
class MyTextLine : public wxWindow {
protected:
  MyTextLine(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label, int twidth);
  ~MyTextLine() override;

  // The next value box, sp pixels after the previous one.
  wxTextCtrl* addBox(const wxString& text);
  // The line's preferred size: label, boxes and the given number of spacings.
  wxSize measure(const wxTextCtrl* first, int spacings) const;

  wxStaticText* lbl;
  int sp;
  int lw;
  int valwidth;

private:
  int boxes;
};

// A label followed by one read-only value box.
class MyText1 : public MyTextLine {
public:
  MyText1(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label, const wxString& Val,
          int twidth);
  ~MyText1() override;

  void SetValue(wxString Val);
  // The line's own preferred size, measured from its label and first box.
  wxSize GetSize() const;

  wxTextCtrl* val;
};

// A label followed by three read-only value boxes.
class MyText3 : public MyTextLine {
public:
  MyText3(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label, const wxString& Val1,
          const wxString& Val2, const wxString& Val3, int twidth);
  ~MyText3() override;

  void SetValue(wxString Val1, wxString Val2, wxString Val3);
  wxSize GetSize() const;

  wxTextCtrl* val1;
  wxTextCtrl* val2;
  wxTextCtrl* val3;
};

// Coordinates and voxel values of one voxel: the cut-plane intersection or the
// voxel under the mouse pointer.
class PosDens : public MyLabelWindow {
public:
  PosDens(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& label);
  ~PosDens() override;

  void Update(int x, int y, int z);
  // Also the toolkit's immediate-repaint call: refreshes the readout from the
  // cut position.
  void Update() override;

  MyText1* dTxt1;
  MyText3* cTxt3;
  MyText3* dTxt3;
};

// ---------------------------------------------------------------------------
// Slice canvas and slice view

struct gvxValueRange;
// The values a band's display window spans at its widest: its smallest and
// largest finite value, or, when it has none, its extrema.
gvxValueRange displayRange(gvxVolume* vol, int band);

// One axis-aligned slice, one pixel per voxel, painted unscaled.
class ImgCanvas : public wxWindow {
public:
  ImgCanvas(wxWindow* parent, const wxPoint& Pos, const wxSize& Size, int Slices, int Dir);
  ~ImgCanvas() override;

  void setImage();
  void setSlice(int slice);
  void redraw();

  void OnPaint(wxPaintEvent& event);
  void OnMouseEvent(wxMouseEvent& event);

private:
  void makeBitmap();

  int sliceDir;
  int slices;
  wxSize sliceSize;

public:
  wxImage* img;
  wxBitmap* bmap;

private:
  wxDECLARE_EVENT_TABLE();
};

// A titled frame holding a slice canvas, the four cut markers around it and
// the slider that picks the slice.
class ImgView : public MyLabelWindow {
public:
  ImgView(wxWindow* parent, const wxPoint& pos, const wxSize& Size, int slices, int Dir, const wxString& label);
  ~ImgView() override;

  void SetSize(const wxSize& size);
  void SetArrowPosition();
  void OnSliderUpdate(wxCommandEvent& event);

private:
  int gw;
  int sh;
  int sliceDir;
  wxSize sliceSize;
  wxBitmap bmTB;
  wxBitmap bmBT;
  wxBitmap bmLR;
  wxBitmap bmRL;
  wxPoint canvasUL;
  wxPoint canvasBR;

public:
  ImgCanvas* canvas;
  wxSlider* slider;
  wxStaticBitmap* bbTB;
  wxStaticBitmap* bbBT;
  wxStaticBitmap* bbLR;
  wxStaticBitmap* bbRL;

private:
  wxDECLARE_EVENT_TABLE();
};

// ---------------------------------------------------------------------------
// Slice panel: the Z view top left, the X view top right, the Y view bottom
// left, the two readouts stacked bottom right.

class MyScroll : public wxScrolledWindow {
public:
  // Built hidden: the frame shows it once its slices are rendered.
  explicit MyScroll(wxWindow* parent);

  void SetSize(int w, int h);
  int getMinSize() const { return minSize; }
  int getMaxSize() const { return maxSize; }

private:
  int minSize;
  int maxSize;
};

// ---------------------------------------------------------------------------
// Loading

// A volume read from a file, or from standard input, on a worker thread that
// touches no window, so that the window can be built meanwhile. A load that
// cannot have a thread runs when its volume is taken.
class VolumeLoad {
public:
  VolumeLoad(const std::string& path, bool fromStdin);
  // Waits for the worker; a volume that nobody took is deleted.
  ~VolumeLoad();
  VolumeLoad(const VolumeLoad&) = delete;
  VolumeLoad& operator=(const VolumeLoad&) = delete;

  // Waits for the worker and hands over the volume (the caller owns it), or
  // null when it could not be read.
  gvxVolume* take();
  // Whether take() has been called.
  bool taken() const { return done; }
  // Why take() gave no volume: the loader's error code.
  int errorCode() const { return error; }
  // The path as the file system's bytes; unused for standard input.
  const std::string& filePath() const { return path; }
  bool readsStdin() const { return fromStdin; }

private:
  void run();

  std::string path;
  bool fromStdin;
  gvxVolume* vol;
  int error = 0;
  bool done = false;
  std::thread worker;
};

// ---------------------------------------------------------------------------
// Application and main window

enum {
  ID_ABOUT = 100,
  ID_LOAD_FILE = 101,
  ID_SAVE_AS = 102,
  ID_QUIT = 109,
  ID_SAVE_X = 110,
  ID_SAVE_Y = 111,
  ID_SAVE_Z = 112,
  ID_ROT_X = 113,
  ID_ROT_Y = 114,
  ID_ROT_Z = 115,
  ID_LTABLE = 116,
};

class MyApp : public wxApp {
public:
  bool OnInit() override;

  // The main window, not yet shown, for the program's first argument: the
  // welcome picture when there is none, else the volume it names ("-":
  // standard input). The volume is read while the window is built; `started`
  // is its load when one is already running, else one is started here.
  static MyFrame* OpenMainWindow(const char* arg, VolumeLoad* started = nullptr);

  // The program's first argument as the bytes the process was given, set by
  // main before the toolkit starts; null when there is none.
  static const char* firstArg;
  // The load of that argument, started by main before the toolkit; null when
  // there is none.
  static VolumeLoad* firstLoad;
};

class MyFrame : public wxFrame {
public:
  MyFrame(wxFrame* parent, const wxString& title);
  ~MyFrame() override;

  void OnLoadFile(wxCommandEvent& event);
  void OnSaveAsFile(wxCommandEvent& event);
  void OnSaveX(wxCommandEvent& event);
  void OnSaveY(wxCommandEvent& event);
  void OnSaveZ(wxCommandEvent& event);
  void OnRotX(wxCommandEvent& event);
  void OnRotY(wxCommandEvent& event);
  void OnRotZ(wxCommandEvent& event);
  void OnQuit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  // Opens the lookup-table editor; defined with the editor.
  void OnLTable(wxCommandEvent& event);
  void OnChar(wxKeyEvent& event);

  // Replaces the current volume by the one in the named file ("-": standard
  // input). The second form takes the file system's bytes of the path apart
  // from the name shown in the status line.
  void LoadGvxFile(wxString name);
  void LoadGvxFile(const wxString& name, const std::string& path);
  // The same with the volume of a load already running.
  void LoadGvxFile(const wxString& name, VolumeLoad& load);
  void ShowWelcomeBmp();
  void rebuildAll();
  void SaveSlice(wxString title, wxString name, wxImage* image);

  // Writes the volume to path; when the place cannot be written, says so in a
  // message box, writes nothing and answers false.
  bool saveVolumeAs(const wxString& path);
  // Writes image in the format the file name selects; false, with the reason
  // in *why, when the name selects none or the write fails.
  static bool writeSliceImage(const wxString& path, wxImage* image, wxString* why = nullptr);
  // The image type that the last path component selects, or
  // wxBITMAP_TYPE_INVALID.
  static wxBitmapType sliceImageType(const wxString& path);

  void SetSize(int w, int h);
  void SetSize(const wxSize& size);

  MyScroll* scroll;
  LTableFrame* pLTableFrame;

private:
  void releaseViews();
  void releaseVolume();
  // The sizes, band count, type and centred cut position of a volume.
  void setViewState(int nx, int ny, int nz, int bands, gvxDataType type);
  // Each band's value range and display window, from the volume.
  void setValueRanges();
  // A new view panel from the view state; its slices are rendered when the
  // volume is there, else by showPanel.
  void buildPanel();
  // Renders what the panel has not rendered yet, shows it and sizes the
  // frame around it.
  void showPanel();
  // Builds the panel while the volume is read, from the file's header; false
  // when the header cannot be read ahead (standard input, a pipe).
  bool buildPanelAhead(const VolumeLoad& load);
  // Removes the welcome picture, the views and the volume.
  void clearClientArea();
  void saveSliceOf(int d);
  void rotate(void (gvxVolume::*turn)());

  wxStaticBitmap* gvxWelcomeBmp;

  wxDECLARE_EVENT_TABLE();
};

#endif
