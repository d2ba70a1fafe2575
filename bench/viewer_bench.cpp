// The viewer's speed on a private Xvfb:
//  1. start to first painted frame for a 256^3 16-bit volume file (main
//     window built, volume loaded, views built, all three slices painted),
//     in ratio to gvxLoadRawVolume of the same file alone;
//  2. re-rendering one slice of a 512^3 volume in each direction (a slider
//     step), in ratio to gathering the same voxels straight from the voxel
//     store into a grey image.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/wx.h>

#include "gvxUtil.h"
#include "gvxview.h"
#include "viewer_xvfb.h"

namespace {

const int kRepeats = 5;

template<class F>
double seconds(F run)
{
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template<class F>
double best(F run)
{
  double b = 1e30;
  for (int i = 0; i < kRepeats; ++i)
    b = std::min(b, seconds(run));
  return b;
}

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
    for (size_t i = 0; i < count; ++i)
      p[i] = uint8_t((i % size_t(n)) ^ (i / size_t(n) % size_t(n)) ^ (i / (size_t(n) * n)));
  }
  return v;
}

// From a new main window to the first paint of all three slice canvases.
double startToFirstFrame(const std::string& path)
{
  MyFrame* frame = nullptr;
  const double t = seconds([&] {
    frame = new MyFrame(nullptr, "gvx Viewer");
    frame->LoadGvxFile(wxString::FromUTF8(path.c_str()));
    bool painted[3] = {false, false, false};
    for (int d = 0; d < 3; ++d)
      sliceView(d)->canvas->Bind(wxEVT_PAINT, [&painted, d](wxPaintEvent& e) {
        painted[d] = true;
        e.Skip();
      });
    frame->Show();
    while (!(painted[0] && painted[1] && painted[2]))
      pump();
  });
  delete frame;
  pump();
  return t;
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
  const double load = best([&] { delete gvxLoadRawVolume(path.c_str()); });
  const double first = best([&] { startToFirstFrame(path); });
  std::printf("256^3 16-bit file: gvxLoadRawVolume %.1f ms, start to first painted frame %.1f ms, ratio %.2f\n",
              1e3 * load, 1e3 * first, first / load);
  std::remove(path.c_str());
  std::remove(dirName);

  // A 512^3 volume shown in a main window; each direction re-renders its
  // slice as a slider step does.
  MyFrame* frame = new MyFrame(nullptr, "gvx Viewer");
  sVol = makeVolume(512, gvxUCharType);
  frame->rebuildAll();
  const uint8_t* store = static_cast<const uint8_t*>(sVol->getStartPtr(0));
  const size_t n = 512;
  std::vector<uint8_t> grey(n * n);
  const char* names[3] = {"X", "Y", "Z"};
  for (int d = 0; d < 3; ++d) {
    ImgCanvas* canvas = sliceView(d)->canvas;
    int pos = 0;
    const double render = best([&] { canvas->setSlice(pos++ % 512); });
    // the same voxels in the same order (columns outer), straight from the store
    const gvxSliceAxes ax = gvxSliceAxesOf[d];
    const size_t stride[3] = {1, n, n * n};
    const double gather = best([&] {
      const size_t base = stride[d] * size_t(pos++ % 512);
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
          grey[j * n + i] = store[base + i * stride[ax.column] + j * stride[ax.row]];
    });
    std::printf("512^3 %s slice: re-render %.2f ms, direct gather %.3f ms, ratio %.1f (pixel %d)\n", names[d],
                1e3 * render, 1e3 * gather, render / gather, int(grey[n + 1]));
  }
  delete frame;
  wxEntryCleanup();
  return 0;
}
