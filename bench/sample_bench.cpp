// Resampling and the affine transform of float volumes, single thread, beside
// scipy.ndimage.affine_transform (order 1, mirrored borders) sampling the same
// number of points of the same voxels in the same run. The figures that matter
// are the ratios: gvx time / scipy time.
//
//   resampleToIso  256^3 -> 512^3, half the voxel size, linear kernel
//   transform      128^3, 30 degrees about z, counts kept, linear kernel
//
// The voxels go to scipy through a raw file in the temporary directory; scipy
// runs in /usr/bin/python3 with one thread. Usage: gvx_sample_bench [repeats]
#include "bench_util.h"
#include "gvxGrid.h"
#include "gvxMatrixF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

std::unique_ptr<gvxVolume> makeVolume(int n)
{
  std::unique_ptr<gvxVolume> v(new gvxGrid<float, gvxRawRaster<float>>(n, n, n, gvxFloatType, 1));
  float* d = static_cast<float*>(v->getStartPtr(0));
  gvxBenchRandom random;
  for (size_t i = 0; i < size_t(n) * n * n; i++) d[i] = float(random.next() >> 16) / 65536.0f;
  return v;
}

// Best time of scipy's affine_transform on the voxels of v (written to a raw
// file): `matrix` and `offset` are Python expressions of n, the output has
// `out` voxels a side. A negative result when scipy is not available.
double scipySeconds(gvxVolume* v, int n, int out, const char* matrix, const char* offset, int repeats)
{
  const gvxTempFile raw(v->getStartPtr(0), size_t(n) * n * n * sizeof(float));
  if (raw.path.empty()) return -1;
  const std::map<std::string, double> peer = gvxPythonPeer(
      "ndimage = need('scipy.ndimage')\n"
      "import warnings\n"
      "warnings.simplefilter('ignore')  # a diagonal given as a vector draws a note on every call\n"
      "n = " + std::to_string(n) + "\nout = " + std::to_string(out) +
      "\nv = np.fromfile('" + raw.path + "', dtype=np.float32).reshape(n, n, n)\n"
      "m = " + matrix + "\no = " + offset + "\n"
      "print('affine', best(lambda: ndimage.affine_transform(v, m, offset=o, output_shape=(out, out, out), "
      "order=1, mode='mirror'), " + std::to_string(repeats) + "))\n");
  const auto it = peer.find("affine");
  return it == peer.end() ? -1 : it->second;
}

void row(const char* what, double gvx, double peer)
{
  if (peer > 0)
    std::printf("%-44s gvx %8.3f s   scipy %8.3f s   ratio %5.2fx\n", what, gvx, peer, gvx / peer);
  else
    std::printf("%-44s gvx %8.3f s   (scipy not available: no ratio)\n", what, gvx);
}

} // namespace

int main(int argc, char** argv)
{
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  {
    std::unique_ptr<gvxVolume> v = makeVolume(256);
    std::unique_ptr<gvxVolume> r;
    double t;
    {
      const gvxQuietStderr quiet; // the size line of each call is not part of the figures
      t = gvxBestSeconds([&] {
        r.reset();
        r.reset(v->resampleToIso(0.5f));
      }, repeats);
    }
    r.reset();
    const double s = scipySeconds(v.get(), 256, 512, "np.full(3,0.5)", "0.0", repeats);
    row("resampleToIso 256^3 -> 512^3, linear", t, s);
  }
  {
    std::unique_ptr<gvxVolume> v = makeVolume(128);
    std::unique_ptr<gvxVolume> r;
    const float angle = 30.0f * 3.14159265f / 180.0f;
    gvxMatrixF rot = RotationZMatrixF(angle);
    const double t = gvxBestSeconds([&] {
      r.reset();
      r.reset(v->transform(1.0f, true, rot));
    }, repeats);
    r.reset();
    // Arrays are indexed (z, y, x): the rotation acts on the last two axes
    // about the centre.
    const double s = scipySeconds(
        v.get(), 128, 128,
        "np.array([[1,0,0],[0,np.cos(0.5235988),-np.sin(0.5235988)],[0,np.sin(0.5235988),np.cos(0.5235988)]])",
        "np.array([n/2]*3)-m.dot(np.array([n/2]*3))", repeats);
    row("transform 128^3, 30 degrees about z, linear", t, s);
  }
  return 0;
}
