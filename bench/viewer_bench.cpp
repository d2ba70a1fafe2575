// The viewer's speed on a private Xvfb, each row against a baseline timed in
// the same run:
//  1. start to first painted frame for a 256^3 16-bit volume file, along the
//     program's own start-up after the toolkit (the volume read while the main
//     window and its views are built, then all three slices painted), against
//     gvxLoadRawVolume of the same file alone; the figure also gives what the
//     start-up adds to the load;
//  2. a slider step in each view of a 1024^3 8-bit volume (the slice rendered
//     again, its bitmap made and the canvas repainted in a shown window),
//     against gathering the same voxels straight from the voxel store into a
//     grey image.
// Each figure is the best of several repeats; the machine is shared.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/wx.h>

#include "bench_util.h"
#include "gvxUtil.h"
#include "gvxview.h"
#include "viewer_xvfb.h"

namespace {

const int kRepeats = 7;

void pump()
{
  wxTheApp->Yield(true);
  wxTheApp->ProcessPendingEvents();
}

// A volume with structure along every axis; voxels written through the store.
gvxVolume* makeVolume(int n, gvxDataType type)
{
  gvxVolume* v = gvxCreateRawVolume(n, n, n, type, 1);
  const size_t count = size_t(n) * n * n;
  if (type == gvxUInt16Type) {
    uint16_t* p = static_cast<uint16_t*>(v->getStartPtr(0));
    for (size_t i = 0; i < count; ++i)
      p[i] = uint16_t((i * 2654435761u) >> 20);
  } else {
    uint8_t* p = static_cast<uint8_t*>(v->getStartPtr(0));
    const size_t m = size_t(n) - 1;  // n is a power of two
    for (size_t i = 0; i < count; ++i)
      p[i] = uint8_t((i & m) ^ ((i / size_t(n)) & m) ^ (i / (size_t(n) * n)));
  }
  return v;
}

// Waits until each of the chosen canvases has been painted.
class PaintWatch {
public:
  explicit PaintWatch(const bool (&which)[3] = all)
  {
    for (int d = 0; d < 3; ++d) {
      painted[d] = !which[d];
      if (which[d])
        sliceView(d)->canvas->Bind(wxEVT_PAINT, &PaintWatch::onPaint, this);
    }
  }
  ~PaintWatch()
  {
    for (int d = 0; d < 3; ++d)
      if (sliceView(d))
        sliceView(d)->canvas->Unbind(wxEVT_PAINT, &PaintWatch::onPaint, this);
  }
  void wait()
  {
    while (!(painted[0] && painted[1] && painted[2]))
      pump();
  }

private:
  void onPaint(wxPaintEvent& e)
  {
    for (int d = 0; d < 3; ++d)
      if (e.GetEventObject() == sliceView(d)->canvas)
        painted[d] = true;
    e.Skip();
  }
  static constexpr bool all[3] = {true, true, true};
  bool painted[3];
};

// From the start of the main window to the first paint of all three slice
// canvases.
double startToFirstFrame(const std::string& path)
{
  MyFrame* frame = nullptr;
  const double t = gvxWallSeconds([&] {
    frame = MyApp::OpenMainWindow(path.c_str());
    PaintWatch watch;
    frame->Show();
    watch.wait();
  });
  delete frame;
  pump();
  return t;
}

void row(const char* work, const char* figure, const char* baseline, double ratio, const char* goal, bool met)
{
  std::printf("%-44s %-34s %-44s ratio %6.2f   goal %-22s %s\n", work, figure, baseline, ratio, goal,
              met ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv)
{
  XvfbServer x;
  if (!x.startAsDisplay()) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return 1;
  }
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv))
    return 1;

  char dirName[] = "/tmp/gvxview-bench-XXXXXX";
  if (!mkdtemp(dirName))
    return 1;
  const std::string path = std::string(dirName) + "/v256.gvx";
  {
    gvxVolume* v = makeVolume(256, gvxUInt16Type);
    v->save(path.c_str());
    delete v;
  }
  // Interleaved, so that both see the same load on the machine.
  double load = 1e30, first = 1e30;
  for (int i = 0; i < kRepeats; ++i) {
    load = std::min(load, gvxWallSeconds([&] { delete gvxLoadRawVolume(path.c_str()); }));
    first = std::min(first, startToFirstFrame(path));
  }
  char figure[128], baseline[128];
  std::snprintf(figure, sizeof figure, "%.1f ms (load + %.1f ms)", 1e3 * first, 1e3 * (first - load));
  std::snprintf(baseline, sizeof baseline, "load alone %.1f ms", 1e3 * load);
  row("start to first painted frame, 256^3 16-bit", figure, baseline, first / load, "<= 1.20x the load",
      first / load <= 1.2);
  std::remove(path.c_str());
  std::remove(dirName);

  // A 1024^3 volume (1 GiB, built once) shown in a main window; each view
  // steps its slider.
  const size_t n = 1024;
  MyFrame* frame = new MyFrame(nullptr, "gvx Viewer");
  sVol = makeVolume(int(n), gvxUCharType);
  frame->rebuildAll();
  frame->Show();
  const uint8_t* store = static_cast<const uint8_t*>(sVol->getStartPtr(0));
  std::vector<uint8_t> grey(n * n);
  const char* names[3] = {"X", "Y", "Z"};
  for (int d = 0; d < 3; ++d) {
    ImgView* view = sliceView(d);
    {
      // The panel shows 650 pixels at most: bring the view's canvas into sight.
      bool which[3] = {false, false, false};
      which[d] = true;
      PaintWatch watch(which);
      const wxPoint at = view->GetPosition() + view->canvas->GetPosition();
      int ox, oy;
      frame->scroll->CalcUnscrolledPosition(at.x, at.y, &ox, &oy);
      frame->scroll->Scroll(ox / 2, oy / 2);
      view->canvas->Refresh(true);
      watch.wait();
    }
    int pos = 0;
    const double step = gvxBestSeconds([&] {
      view->canvas->setSlice(pos++ % int(n));
      view->canvas->Refresh(true);
      view->canvas->Update();
    }, kRepeats);
    // the same voxels in the same order as the renderer once took them
    // (columns outer), straight from the store
    const gvxSliceAxes ax = gvxSliceAxesOf[d];
    const size_t stride[3] = {1, n, n * n};
    const double gather = gvxBestSeconds([&] {
      const size_t base = stride[d] * size_t(pos++ % int(n));
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
          grey[j * n + i] = store[base + i * stride[ax.column] + j * stride[ax.row]];
    }, kRepeats);
    char work[64];
    std::snprintf(work, sizeof work, "slider step, 1024^3 8-bit, %s view", names[d]);
    std::snprintf(figure, sizeof figure, "%.2f ms = %.0f Hz", 1e3 * step, 1.0 / step);
    std::snprintf(baseline, sizeof baseline, "direct gather %.2f ms (pixel %d)", 1e3 * gather, int(grey[n + 1]));
    row(work, figure, baseline, step / gather, ">= 100 Hz (<= 10 ms)", step <= 0.010);
  }
  delete frame;
  wxEntryCleanup();
  return 0;
}
