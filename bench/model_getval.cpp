// getVal over a whole 256 x 256 x 256 volume, one virtual call per voxel, beside
// a plain loop over the same band's voxel array in the same run. Figures are
// voxels per second; the ratio to the plain loop is what matters.
#include "bench_util.h"
#include "gvxGrid.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const int kN = 256;
const int kRepeats = 5;

// Best time of kRepeats runs; what each run sums goes to sink, so that no
// loop is optimised away.
double bestSeconds(const std::function<double()>& run, double* sink)
{
  return gvxBestSeconds([&] { *sink += run(); }, kRepeats);
}

template<class T>
void measure(const char* name, gvxDataType code)
{
  std::unique_ptr<gvxVolume> v(new gvxGrid<T, gvxRawRaster<T>>(kN, kN, kN, code, 1));
  for (int z = 0; z < kN; z++)
    for (int y = 0; y < kN; y++)
      for (int x = 0; x < kN; x++) v->setVal(x, y, z, float((x + y + z) & 127), 0);
  const gvxVolume* cv = v.get();
  const T* data = static_cast<const T*>(v->getStartPtr(0));
  const size_t n = size_t(kN) * kN * kN;

  double sink = 0;
  const double tGet = bestSeconds([&] {
    double s = 0;
    for (int z = 0; z < kN; z++)
      for (int y = 0; y < kN; y++)
        for (int x = 0; x < kN; x++) s += cv->getVal(x, y, z, 0);
    return s;
  }, &sink);
  const double tRaw = bestSeconds([&] {
    double s = 0;
    for (size_t i = 0; i < n; i++) s += float(data[i]);
    return s;
  }, &sink);
  std::printf("%-7s getVal %8.1f Mvoxel/s   plain loop %8.1f Mvoxel/s   ratio %.2f   (%g)\n", name,
              n / tGet / 1e6, n / tRaw / 1e6, tRaw / tGet, sink);
}

}  // namespace

int main()
{
  std::printf("getVal over a %d^3 volume, best of %d runs\n", kN, kRepeats);
  measure<gvxUChar>("uchar", gvxUCharType);
  measure<gvxInt16>("int16", gvxInt16Type);
  measure<gvxFloat>("float", gvxFloatType);
  measure<gvxDouble>("double", gvxDoubleType);
  return 0;
}
