// The main window: its shell, the frame-size rule, loading and failed loads,
// the volume commands and the keys.
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "viewer_inproc.h"

using ViewerMainWindow = ViewerTest;

namespace {
// The viewer state after a failed load or before any.
void expectEmptyState(MyFrame* f)
{
  // Every viewer-wide pointer must be null: the volume, the frame's scroll window, the three slice
  // views, both readouts and the four per-band range arrays. It is checked after a failed load and
  // again after the volume commands, so anything those leave behind shows here.
  EXPECT_EQ(sVol, nullptr);
  EXPECT_EQ(f->scroll, nullptr);
  EXPECT_EQ(viewX, nullptr);
  EXPECT_EQ(viewY, nullptr);
  EXPECT_EQ(viewZ, nullptr);
  EXPECT_EQ(cutView, nullptr);
  EXPECT_EQ(cursView, nullptr);
  EXPECT_EQ(sVolAbsMin, nullptr);
  EXPECT_EQ(sVolAbsMax, nullptr);
  EXPECT_EQ(sVolMin, nullptr);
  EXPECT_EQ(sVolMax, nullptr);
}

// The welcome picture: a picture control right in the frame.
wxStaticBitmap* welcomePicture(MyFrame* f)
{
  // Only the frame's direct children are searched, and the first wxStaticBitmap found is taken;
  // nullptr means no welcome picture is present, which the load tests rely on.
  for (wxWindow* w : f->GetChildren())
    if (wxStaticBitmap* b = dynamic_cast<wxStaticBitmap*>(w))
      return b;
  return nullptr;
}

// The seven commands are sent to the empty viewer after each failed load; that test then expects
// no dialog and an unchanged empty state.
const int kCommandsNeedingAVolume[] = {ID_SAVE_AS, ID_SAVE_X, ID_SAVE_Y, ID_SAVE_Z, ID_ROT_X, ID_ROT_Y, ID_ROT_Z};
}  // namespace

// Besides the labels, the tool bar's count and two positions are pinned, so adding, dropping or
// moving a tool or separator fails here.
TEST_F(ViewerMainWindow, ShellHasTheToolsMenusAndStatusText)
{
  EXPECT_EQ(frame->GetTitle(), "gvx Viewer");
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "gvx Viewer");
  EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);

  wxToolBar* tb = frame->GetToolBar();
  const struct {
    int id;
    const char* tip;
    bool toggle;
  } tools[] = {{wxID_OPEN, "Open file", false},
               {ID_SAVE_X, "Save X Slice", false},
               {ID_SAVE_Y, "Save Y Slice", false},
               {ID_SAVE_Z, "Save Z Slice", false},
               {ID_ROT_X, "Rotate around X axis", false},
               {ID_ROT_Y, "Rotate around Y axis", false},
               {ID_ROT_Z, "Rotate around Z axis", false},
               {wxID_HELP, "Help button", true}};
  // The separators are counted by GetToolsCount but not listed in tools, so a failure here means a
  // tool or separator was added or removed.
  ASSERT_EQ(tb->GetToolsCount(), 10u);  // eight tools and two separators
  for (const auto& t : tools) {
    const wxToolBarToolBase* tool = tb->FindById(t.id);
    ASSERT_NE(tool, nullptr) << t.tip;
    EXPECT_EQ(tool->GetShortHelp(), t.tip);
    EXPECT_EQ(tool->CanBeToggled(), t.toggle) << t.tip;
  }
  // Position 9 of ten makes Help the last entry; position 5 for the first rotation tool means
  // exactly one separator stands among the entries before it.
  EXPECT_EQ(tb->GetToolPos(ID_ROT_X), 5);
  EXPECT_EQ(tb->GetToolPos(wxID_HELP), 9);

  wxMenuBar* mb = frame->GetMenuBar();
  ASSERT_EQ(mb->GetMenuCount(), 2u);
  EXPECT_EQ(mb->GetMenuLabel(0), "&File");
  EXPECT_EQ(mb->GetMenuLabel(1), "&Help");
  const struct {
    int menu, id;
    const char* label;
    const char* help;
  } items[] = {{0, ID_LOAD_FILE, "&Load file", "Load file"},   {0, ID_SAVE_AS, "&Save As...", "Save As"},
               {0, ID_SAVE_X, "Save &X slice", "Save X slice"}, {0, ID_SAVE_Y, "Save &Y slice", "Save Y slice"},
               {0, ID_SAVE_Z, "Save &Z slice", "Save Z slice"}, {0, ID_QUIT, "E&xit", "Quit program"},
               {1, ID_ABOUT, "&About", "About gvx viewer"}};
  // File items are listed in their menu order, so k is their position: Exit at position 5 holds
  // only if no separator comes before it. The single Help item is at position 0.
  for (size_t k = 0; k < sizeof items / sizeof items[0]; ++k) {
    wxMenu* m = mb->GetMenu(items[k].menu);
    const size_t pos = items[k].menu == 0 ? k : 0;
    ASSERT_LT(pos, m->GetMenuItemCount());
    const wxMenuItem* item = m->FindItemByPosition(pos);
    EXPECT_EQ(item->GetId(), items[k].id);
    EXPECT_EQ(item->GetItemLabel(), items[k].label);
    EXPECT_EQ(item->GetHelp(), items[k].help);
  }

  // The About box goes to the fixture's dialog recorder: exactly one is expected, with its title
  // and the start of its text.
  command(frame, ID_ABOUT);
  ASSERT_EQ(dialogs.seen.size(), 1u);
  EXPECT_EQ(dialogs.seen[0].title, "About gvx viewer");
  EXPECT_TRUE(dialogs.seen[0].message.StartsWith("gvx viewer\n"));
}

TEST_F(ViewerMainWindow, WelcomePictureSizesTheFrame)
{
  // The welcome bitmap is 281 x 289, and the frame is sized from it: with, say, a 23-pixel status
  // bar and a 38-pixel tool bar the frame must be 281 x (289 + 23 + 38 + 26) = 281 x 376.
  frame->ShowWelcomeBmp();
  wxStaticBitmap* picture = welcomePicture(frame);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetBitmap().GetSize(), wxSize(281, 289));
  frame->Show();
  // Bar heights are read only after showing and pumping events, so they are the settled sizes the
  // frame was laid out with.
  pump(100);
  const int s = frame->GetStatusBar()->GetSize().y;
  const int t = frame->GetToolBar()->GetSize().y;
  EXPECT_GT(t, 20);  // a real tool bar, not the few pixels GTK reports before showing
  EXPECT_EQ(frame->GetSize(), wxSize(281, 289 + s + t + 26));
}

TEST_F(ViewerMainWindow, FrameSizeIsTheSameWhenLoadingBeforeOrAfterShowing)
{
  // The second frame must reach the same size, whether the volume comes before showing or after
  // it.
  writeVolume(dir.file("v.gvx"), 40, 30, 20, gvxUCharType, 1, [](int x, int, int, int) { return float(x); });
  load(dir.file("v.gvx"));  // as from the command line: not shown yet
  frame->Show();
  pump(100);
  const wxSize atStart = frame->GetSize();

  // This frame is created and freed by the test; the fixture's own frame stays as the reference.
  MyFrame* later = new MyFrame(nullptr, "gvx Viewer");
  later->Show();
  pump(100);
  later->LoadGvxFile(wxString::FromUTF8(dir.file("v.gvx").c_str()));  // as from the Load command
  pump(100);
  EXPECT_EQ(later->GetSize(), atStart);
  delete later;
}

// Each band's values start at 1007 b at voxel (0, 0, 0) and rise with x, y and z, so every band
// has its own distinct range.
TEST_F(ViewerMainWindow, LoadingFillsTheViewerState)
{
  // three bands, each with its own range
  const std::string path = loadVolume(6, 5, 4, gvxUInt16Type, 3, [](int x, int y, int z, int b) {
    return float(1000 * b + x + 10 * y + 100 * z + 7 * b);
  });
  ASSERT_NE(sVol, nullptr);
  EXPECT_EQ(nbands, 3);
  EXPECT_EQ(XDim, 6);
  EXPECT_EQ(YDim, 5);
  EXPECT_EQ(ZDim, 4);
  // The cut starts at the centre by integer halving: 6 / 2 = 3, 5 / 2 = 2, 4 / 2 = 2.
  EXPECT_EQ(XPos, 3);
  EXPECT_EQ(YPos, 2);
  EXPECT_EQ(ZPos, 2);
  for (int b = 0; b < 3; ++b) {
    // The top voxel (5, 4, 3) adds 5 + 40 + 300 = 345, so band 1 spans 1007 to 1352; the display
    // window starts at the full range.
    const float lo = 1000 * b + 7 * b, hi = lo + 5 + 40 + 300;
    EXPECT_EQ(sVolAbsMin[b], lo) << b;
    EXPECT_EQ(sVolAbsMax[b], hi) << b;
    EXPECT_EQ(sVolMin[b], lo) << b;
    EXPECT_EQ(sVolMax[b], hi) << b;
  }
  EXPECT_NE(frame->scroll, nullptr);
  EXPECT_NE(viewX, nullptr);
  EXPECT_NE(cursView, nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString::FromUTF8(path.c_str()));
}

// Each band's display window, and the lookup-table editor's range, span its
// finite values: NaN and infinite voxels, wherever they lie, are left out. A
// band without a finite value takes its extrema as the library gives them.
TEST_F(ViewerMainWindow, BandRangesSpanTheFiniteValues)
{
  // The plain values x + 10 y - 20 z run from -60 at (0, 0, 3) to 45 at (5, 4, 0), so a finite
  // special voxel only widens the range when it lies outside that, as -100 does in the second
  // case.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    gvxDataType type;
    float special[3];  // at voxels 0, 1 and the last; the others hold x + 10 y - 20 z
    float lo, hi;
  } cases[] = {
    {"+inf first, NaN last", gvxFloatType, {inf, 5, nan}, -60, 45},
    {"-inf and NaN in between", gvxFloatType, {-100, -inf, nan}, -100, 45},
    {"NaN first, +inf last", gvxDoubleType, {nan, 1, inf}, -60, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int nx = 6, ny = 5, nz = 4;
    loadVolume(nx, ny, nz, c.type, 3, [&](int x, int y, int z, int b) {
      // k is the storage index, x fastest: voxels 0 and 1 are (0, 0, 0) and (1, 0, 0), and the
      // last is (5, 4, 3).
      const int k = x + nx * (y + ny * z);
      // band 0 has the special voxels, band 1 none, band 2 nothing else
      if (b == 2)
        return k == 0 ? -inf : inf;
      if (b == 0 && (k <= 1 || k == nx * ny * nz - 1))
        return c.special[k <= 1 ? k : 2];
      return float(x + 10 * y - 20 * z);
    });
    ASSERT_NE(sVol, nullptr);
    // Band 2 holds only -inf and +inf, so its extrema come out as the infinities themselves.
    const float lo[3] = {c.lo, -60, -inf}, hi[3] = {c.hi, 45, inf};
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(sVolAbsMin[b], lo[b]) << b;
      EXPECT_EQ(sVolAbsMax[b], hi[b]) << b;
      EXPECT_EQ(sVolMin[b], lo[b]) << b;
      EXPECT_EQ(sVolMax[b], hi[b]) << b;
    }
  }

  // doubles beyond the float range read as infinite
  gvxVolume* v = makeVolume(4, 3, 2, gvxDoubleType, 1, [](int x, int, int, int) { return float(x); });
  // In a 4 x 3 x 2 volume, indexes 5 and 6 are voxels (1, 1, 0) and (2, 1, 0); with both left out,
  // the x values 0 to 3 set the range.
  static_cast<double*>(v->getStartPtr(0))[5] = 1e300;
  static_cast<double*>(v->getStartPtr(0))[6] = -1e300;
  v->save(dir.file("beyond.gvx").c_str());
  delete v;
  load(dir.file("beyond.gvx"));
  ASSERT_NE(sVol, nullptr);
  EXPECT_EQ(sVolAbsMin[0], 0);
  EXPECT_EQ(sVolAbsMax[0], 3);
}

// Five files fail in different ways: missing, cut 40 bytes short, cut inside the header, plain
// text, and a header claiming 30000 cubed voxels.
TEST_F(ViewerMainWindow, FailedLoadSaysWhyAndLeavesAnEmptyLiveViewer)
{
  const std::string good = dir.file("good.gvx");
  writeVolume(good, 20, 10, 6, gvxInt16Type, 1, [](int x, int y, int z, int) { return float(x * y - z); });
  const std::string whole = readFile(good);
  writeFile(dir.file("truncated.gvx"), whole.substr(0, whole.size() - 40));
  writeFile(dir.file("cut-in-header.gvx"), whole.substr(0, 30));
  writeFile(dir.file("text.gvx"), "hello, not a volume\n");
  // a sound header that claims far more voxels than any memory holds: the
  // views are built from it while the load refuses it
  std::string huge = whole;
  const size_t dims = huge.find("#!vdim");
  ASSERT_NE(dims, std::string::npos);
  huge.replace(dims, huge.find('\n', dims) - dims, "#!vdim \t30000 30000 30000");
  writeFile(dir.file("huge.gvx"), huge);
  const char* bad[] = {"missing.gvx", "truncated.gvx", "cut-in-header.gvx", "text.gvx", "huge.gvx"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    // the library's own reason, from a load in this thread
    ASSERT_EQ(gvxLoadRawVolume(path.c_str()), nullptr);
    ASSERT_NE(gvxErrorCode, GVX_NO_ERROR);
    const std::string why = gvxErrorMsg[gvxErrorCode];
    // A good volume is loaded first on each round, so the failed load has to tear down a full
    // viewer, not an empty one.
    load(good);
    ASSERT_NE(sVol, nullptr);
    frame->Show();
    pump(50);
    const wxSize before = frame->GetSize();
    gvxErrorCode = GVX_NO_ERROR;  // the reason must come from the load's own thread
    StderrCapture err;
    load(path);
    // one line of the viewer's own, after what the library may have said
    const std::string said = err.text(), line = "gvxview: " + path + ": " + why + "\n";
    // The expected line has to be the last thing written, whatever the library printed before it.
    EXPECT_TRUE(said.size() >= line.size() && said.compare(said.size() - line.size(), line.size(), line) == 0)
      << said;
    // The first "gvxview:" sitting exactly at the final line's start means the viewer wrote only
    // that one line of its own.
    EXPECT_EQ(said.find("gvxview:"), said.size() - line.size()) << said;
    expectEmptyState(frame);
    pump(50);
    // Tearing down the views must not resize the frame.
    EXPECT_EQ(frame->GetSize(), before);
    // the status line names the file that failed and says why
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString::FromUTF8((path + ": " + why).c_str()));
    // the commands that need a volume do nothing and ask nothing
    for (int id : kCommandsNeedingAVolume)
      command(frame, id);
    EXPECT_TRUE(dialogs.seen.empty());
    expectEmptyState(frame);
  }
}

TEST_F(ViewerMainWindow, LoadOverTheWelcomePictureRemovesIt)
{
  // A fresh frame per round, so each load meets the welcome picture; it has to go whether the load
  // fails or succeeds.
  for (bool succeeds : {false, true}) {
    delete frame;
    frame = new MyFrame(nullptr, "gvx Viewer");
    frame->ShowWelcomeBmp();
    ASSERT_NE(welcomePicture(frame), nullptr);
    if (succeeds)
      loadVolume(3, 3, 3, gvxUCharType, 1, [](int, int, int, int) { return 1.0f; });
    else
      load(dir.file("missing.gvx"));
    EXPECT_EQ(welcomePicture(frame), nullptr) << succeeds;
    EXPECT_EQ(sVol != nullptr, succeeds);
  }
}

TEST_F(ViewerMainWindow, DashReadsTheVolumeFromStandardInput)
{
  // The cut starts at z = 7 / 2 = 3, which is why the Z view's pixel (5, 6) is compared with voxel
  // (5, 6, 3).
  const GreyPattern f{9, 8, 7};
  writeVolume(dir.file("in.gvx"), 9, 8, 7, gvxUCharType, 1, f);
  // stdin is duplicated first so descriptor 0 can be put back after the load; clearerr then drops
  // any end-of-file flag the load left on the stream.
  const int saved = dup(0);
  ASSERT_TRUE(std::freopen(dir.file("in.gvx").c_str(), "rb", stdin));
  frame->LoadGvxFile("-");
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  ASSERT_NE(sVol, nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "-");
  EXPECT_EQ(XDim, 9);
  EXPECT_EQ(pixel(*viewZ->canvas->img, 5, 6).r, int(f(5, 6, 3)));
}

TEST_F(ViewerMainWindow, NonAsciiFileNamesReachTheFileSystemUnchanged)
{
  // The two bytes are the UTF-8 encoding of é; the status text must show the name decoded from
  // UTF-8.
  const std::string in = dir.file("volum\xc3\xa9.gvx");  // "volumé.gvx"
  writeVolume(in, 4, 4, 4, gvxUCharType, 1, [](int x, int, int, int) { return float(x); });
  load(in);
  ASSERT_NE(sVol, nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString::FromUTF8(in.c_str()));

  // Save As writes the very name chosen, not one with "_" in place of "é"
  const std::string out = dir.file("sorti\xc3\xa9.gvx");
  EXPECT_TRUE(frame->saveVolumeAs(wxString::FromUTF8(out.c_str())));
  EXPECT_TRUE(fileExists(out));
  // One or two underscores would replace é's one or two bytes if the name were narrowed; neither
  // of those files may appear.
  EXPECT_FALSE(fileExists(dir.file("sorti_.gvx")));
  EXPECT_FALSE(fileExists(dir.file("sorti__.gvx")));
}

TEST_F(ViewerMainWindow, SaveAsWritesTheVolumeAndOverwritesWithoutAsking)
{
  // Every value of f is a sum of halves and small integers, which a float holds exactly, so the
  // check below can use exact equality.
  const VoxelFn f = [](int x, int y, int z, int b) { return 0.5f * x - 3.0f * y + z + 100.0f * b; };
  loadVolume(5, 4, 3, gvxFloatType, 2, f);
  const std::string out = dir.file("copy.gvx");
  // The file already exists, so an empty recorder afterwards shows Save As replaced it without
  // asking.
  writeFile(out, "old contents");
  ASSERT_TRUE(frame->saveVolumeAs(wxString::FromUTF8(out.c_str())));
  EXPECT_TRUE(dialogs.seen.empty());
  gvxVolume* back = gvxLoadRawVolume(out.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getNBands(), 2);
  EXPECT_EQ(back->getDType(), gvxFloatType);
  for (int b = 0; b < 2; ++b)
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
          EXPECT_EQ(back->getVal(x, y, z, b), f(x, y, z, b));
  delete back;
}

TEST_F(ViewerMainWindow, SaveAsToAnUnwritablePlaceSaysSoAndKeepsTheVolume)
{
  loadVolume(5, 4, 3, gvxUCharType, 1, [](int x, int, int, int) { return float(x); });
  gvxVolume* shown = sVol;
  // Two places that cannot take the file: one inside a directory that does not exist, and the test
  // directory itself.
  const std::string places[] = {dir.file("no-such-dir/x.gvx"), dir.path()};
  for (const std::string& p : places) {
    dialogs.seen.clear();
    EXPECT_FALSE(frame->saveVolumeAs(wxString::FromUTF8(p.c_str()))) << p;
    ASSERT_EQ(dialogs.seen.size(), 1u) << p;
    // The single dialog is a message, not a file dialog, and it names the path that failed.
    EXPECT_FALSE(dialogs.seen[0].fileDialog);
    EXPECT_TRUE(dialogs.seen[0].message.Contains(wxString::FromUTF8(p.c_str())));
    EXPECT_EQ(sVol, shown);
    EXPECT_NE(viewZ, nullptr);
  }
  // A failed save must not create the missing directory.
  EXPECT_FALSE(fileExists(dir.file("no-such-dir")));
}

TEST_F(ViewerMainWindow, CommandsAskWithTheirTitlesNamesAndFilters)
{
  // With sizes 1 x 6 x 9 the cut is (0, 3, 4), so the slice names default to X0, Y3 and Z4: the
  // axis letter and its cut index.
  loadVolume(1, 6, 9, gvxUCharType, 1, [](int, int y, int, int) { return float(y); });  // cut (0, 3, 4)
  const wxString imageFilter = "PNG image (*.png)|*.png|TIFF image (*.tif)|*.tif|PNM image (*.pnm)|*.pnm|"
                               "JPEG image (*.jpg)|*.jpg";
  const struct {
    int id;
    const char* title;
    const char* name;
    wxString filter;
    bool save;
  } cases[] = {
    {ID_SAVE_X, "Save X slice to image", "X0", imageFilter, true},
    {ID_SAVE_Y, "Save Y slice to image", "Y3", imageFilter, true},
    {ID_SAVE_Z, "Save Z slice to image", "Z4", imageFilter, true},
    {ID_SAVE_AS, "Save gvx file", "", "gvx files (*.gvx)|*.gvx", true},
    {ID_LOAD_FILE, "Open gvx file", "", "gvx files (*.gvx)|*.gvx", false},
    {wxID_OPEN, "Open gvx file", "", "gvx files (*.gvx)|*.gvx", false},
  };
  gvxVolume* shown = sVol;
  const wxSize size = frame->GetSize();
  for (const auto& c : cases) {
    dialogs.seen.clear();
    command(frame, c.id);  // answered with Cancel
    ASSERT_EQ(dialogs.seen.size(), 1u) << c.title;
    const DialogRecorder::Seen& s = dialogs.seen[0];
    EXPECT_TRUE(s.fileDialog);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.defaultName, c.name) << c.title;
    EXPECT_EQ(s.wildcard, c.filter) << c.title;
    // a save dialog lets the user type a new name
    EXPECT_EQ((s.style & wxFD_SAVE) != 0, c.save) << c.title;
  }
  // cancelling changes nothing
  EXPECT_EQ(sVol, shown);
  EXPECT_EQ(frame->GetSize(), size);
  // The cut stays where it was after every cancelled command.
  EXPECT_EQ(XPos, 0);
}

// The name's own extension, matched case-sensitively, picks the format; a name without one takes
// the first key found in it, "tif" first, as in motif.png.bak, where "tif" sits inside "motif".
// Keys in directory names are ignored.
TEST(ViewerSliceExport, FormatComesFromTheFileNameItself)
{
  const struct {
    const char* path;
    wxBitmapType type;
  } cases[] = {
    {"/data/tifs/slice.png", wxBITMAP_TYPE_PNG},  // a directory name says nothing
    {"/data/pngs/slice", wxBITMAP_TYPE_INVALID},
    {"slice.png", wxBITMAP_TYPE_PNG},
    {"slice.tif", wxBITMAP_TYPE_TIF},
    {"slice.tiff", wxBITMAP_TYPE_TIF},
    {"slice.pnm", wxBITMAP_TYPE_PNM},
    {"slice.jpg", wxBITMAP_TYPE_JPEG},
    {"png-of.tif", wxBITMAP_TYPE_TIF},  // "tif" is looked for first
    // a name ending in a format's extension is that format
    {"motif.png", wxBITMAP_TYPE_PNG},
    {"stiff.jpg", wxBITMAP_TYPE_JPEG},
    {"tiff.pnm", wxBITMAP_TYPE_PNM},
    {"/data/tifs/jpg.tif", wxBITMAP_TYPE_TIF},
    {"spng.jpg", wxBITMAP_TYPE_JPEG},
    {"motif.png.bak", wxBITMAP_TYPE_TIF},  // no extension of a format: the first key
    {"slice.tiff.jpgx", wxBITMAP_TYPE_TIF},
    {"slice.PNG", wxBITMAP_TYPE_INVALID},
    {"slice.jpeg", wxBITMAP_TYPE_INVALID},
    {"slice.bmp", wxBITMAP_TYPE_INVALID},
    {"", wxBITMAP_TYPE_INVALID},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MyFrame::sliceImageType(c.path), c.type) << c.path;
}

TEST_F(ViewerMainWindow, SliceExportWritesTheCanvasImage)
{
  // Each view's canvas image is written in each format and read back: lossless formats must match
  // pixel for pixel, JPEG only within 48 on the red channel.
  loadVolume(7, 5, 3, gvxUCharType, 1, GreyPattern{7, 5, 3});
  for (int d = 0; d < 3; ++d) {
    const wxImage& shown = *sliceView(d)->canvas->img;
    for (const char* ext : {"png", "tif", "pnm", "jpg"}) {
      const wxString path = wxString::FromUTF8(dir.file("slice" + std::to_string(d) + "." + ext).c_str());
      ASSERT_TRUE(MyFrame::writeSliceImage(path, sliceView(d)->canvas->img)) << path;
      wxImage back;
      ASSERT_TRUE(back.LoadFile(path)) << path;
      ASSERT_EQ(back.GetSize(), shown.GetSize()) << path;
      const bool lossy = std::string(ext) == "jpg";
      for (int j = 0; j < shown.GetHeight(); ++j)
        for (int i = 0; i < shown.GetWidth(); ++i) {
          const Rgb a = pixel(back, i, j), b = pixel(shown, i, j);
          if (lossy)
            EXPECT_NEAR(a.r, b.r, 48) << path << " " << i << ", " << j;
          else
            EXPECT_EQ(a, b) << path << " " << i << ", " << j;
        }
    }
  }
  // names that select no format, and a place that cannot be written: the
  // reason names the file
  for (const std::string& path :
       {dir.file("slice.PNG"), dir.file("slice.jpeg"), dir.file("slice.bmp"), dir.file("no-such-dir/slice.png")}) {
    // Each failure must leave its reason naming the file, and leave no file behind.
    const wxString name = wxString::FromUTF8(path.c_str());
    wxString why;
    EXPECT_FALSE(MyFrame::writeSliceImage(name, viewZ->canvas->img, &why)) << path;
    EXPECT_TRUE(why.Contains(name)) << why;
    EXPECT_FALSE(fileExists(path)) << path;
  }
}

TEST_F(ViewerMainWindow, RotationTurnsTheVolumeAndRebuildsTheViews)
{
  // Each coordinate has its own decimal place in f, so any swapped or mirrored axis changes the
  // value.
  const VoxelFn f = [](int x, int y, int z, int) { return float(x + 100 * y + 10000 * z); };
  loadVolume(100, 50, 20, gvxInt32Type, 1, f);
  // A narrowed display window, set by hand, checks that rotating puts it back at the full range.
  sVolMin[0] = 5;  // as the lookup-table editor would
  command(frame, ID_ROT_Z);
  ASSERT_NE(sVol, nullptr);
  EXPECT_EQ(XDim, 50);
  EXPECT_EQ(YDim, 100);
  EXPECT_EQ(ZDim, 20);
  // The cut is recentred on the new sizes: 50 / 2, 100 / 2 and 20 / 2.
  EXPECT_EQ(XPos, 25);
  EXPECT_EQ(YPos, 50);
  EXPECT_EQ(ZPos, 10);
  EXPECT_EQ(sVolMin[0], sVolAbsMin[0]);  // display window back at the full range
  EXPECT_EQ(viewZ->canvas->img->GetSize(), wxSize(50, 100));
  // about z the voxel at (x, y, z) came from (nx - 1 - y, x, z)
  EXPECT_EQ(sVol->getVal(3, 7, 2, 0), f(99 - 7, 3, 2, 0));

  // Three more turns make four in all, which must bring back the original volume; a sparse grid of
  // voxels is compared.
  for (int turn = 1; turn < 4; ++turn)
    command(frame, ID_ROT_Z);
  EXPECT_EQ(XDim, 100);
  for (int z = 0; z < 20; z += 7)
    for (int y = 0; y < 50; y += 9)
      for (int x = 0; x < 100; x += 13)
        EXPECT_EQ(sVol->getVal(x, y, z, 0), f(x, y, z, 0));

  command(frame, ID_ROT_X);  // (nx, ny, nz) -> (nx, nz, ny)
  EXPECT_EQ(XDim, 100);
  EXPECT_EQ(YDim, 20);
  EXPECT_EQ(ZDim, 50);
  command(frame, ID_ROT_Y);  // -> (nz, ny, nx)
  EXPECT_EQ(XDim, 50);
  EXPECT_EQ(YDim, 20);
  EXPECT_EQ(ZDim, 100);
  // No rotation of this regular grid raised any dialog.
  EXPECT_TRUE(dialogs.seen.empty());
}

TEST_F(ViewerMainWindow, RectilinearVolumeIsNotRotatedAndTheViewerGoesOn)
{
  // The grid is rectilinear along z: rz holds one coordinate per z slice, 1 and 2.5 for nz = 2.
  gvxHeader h = gvxDefaultHeader(4, 3, 2, gvxUCharType, 1);
  h.vtype = gvxRectZ;
  h.rz = static_cast<float*>(calloc(2, sizeof(float)));
  h.rz[0] = 1;
  h.rz[1] = 2.5f;
  gvxVolume* v = gvxCreateRawVolume(h);
  gvxDelHeader(&h);
  // This single marked voxel shows the data was not rearranged by a refused rotation.
  v->setVal(1, 2, 1, 50, 0);
  v->save(dir.file("rect.gvx").c_str());
  delete v;
  load(dir.file("rect.gvx"));
  ASSERT_NE(sVol, nullptr);
  gvxVolume* shown = sVol;
  // Each rotation is refused with one message, not a file dialog, and leaves the volume object,
  // its sizes and its data as they were.
  for (int id : {ID_ROT_X, ID_ROT_Y, ID_ROT_Z}) {
    dialogs.seen.clear();
    command(frame, id);
    ASSERT_EQ(dialogs.seen.size(), 1u) << id;
    EXPECT_FALSE(dialogs.seen[0].fileDialog);
    EXPECT_EQ(sVol, shown);
    EXPECT_EQ(XDim, 4);
    EXPECT_EQ(YDim, 3);
    EXPECT_EQ(ZDim, 2);
    EXPECT_EQ(sVol->getVal(1, 2, 1, 0), 50);
  }
}

TEST_F(ViewerMainWindow, EveryKeyWritesALineAndEscapeCloses)
{
  loadVolume(3, 3, 3, gvxUCharType, 1, [](int, int, int, int) { return 0.0f; });
  StderrCapture err;
  // Both keys report as handled, and each adds one line to stderr without closing the frame.
  EXPECT_TRUE(sendKey(frame, 'a'));  // passed on to normal handling
  EXPECT_TRUE(sendKey(frame, WXK_LEFT));
  EXPECT_FALSE(frameClosing());
  EXPECT_EQ(err.text(), "FFFFFFFFFFF\nFFFFFFFFFFF\n");
  // Escape also writes its line before the frame starts to close.
  sendKey(frame, WXK_ESCAPE);
  EXPECT_EQ(err.text(), "FFFFFFFFFFF\nFFFFFFFFFFF\nFFFFFFFFFFF\n");
  EXPECT_TRUE(frameClosing());
}

TEST_F(ViewerMainWindow, ExitClosesTheWindow)
{
  loadVolume(3, 3, 3, gvxUCharType, 1, [](int, int, int, int) { return 0.0f; });
  // The Exit command needs no confirmation: the frame is closing right after it.
  command(frame, ID_QUIT);
  EXPECT_TRUE(frameClosing());
}
