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
#include "gvxGrid.h"
#include "gvxMatrixF.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

double bestSeconds(int repeats, const std::function<void()>& op)
{
  double best = 1e30;
  for (int i = 0; i < repeats; i++) {
    const auto t0 = std::chrono::steady_clock::now();
    op();
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    best = std::min(best, dt.count());
  }
  return best;
}

std::unique_ptr<gvxVolume> makeVolume(int n)
{
  std::unique_ptr<gvxVolume> v(new gvxGrid<float, gvxRawRaster<float>>(n, n, n, gvxFloatType, 1));
  float* d = static_cast<float*>(v->getStartPtr(0));
  unsigned s = 12345;
  for (size_t i = 0; i < size_t(n) * n * n; i++) {
    s = s * 1664525u + 1013904223u;
    d[i] = float(s >> 16) / 65536.0f;
  }
  return v;
}

// Best time of scipy's affine_transform on the voxels of v (written to a raw
// file): `matrix` and `offset` are Python expressions of n, the output has
// `out` voxels a side. A negative result when scipy is not available.
double scipySeconds(gvxVolume* v, int n, int out, const char* matrix, const char* offset, int repeats)
{
  char path[] = "/tmp/gvx_sample_benchXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  const size_t bytes = size_t(n) * n * n * sizeof(float);
  const bool written = write(fd, v->getStartPtr(0), bytes) == ssize_t(bytes);
  close(fd);
  std::string script =
      "import os\nos.environ['OMP_NUM_THREADS']='1'\nos.environ['OPENBLAS_NUM_THREADS']='1'\n"
      "import time, numpy as np\nfrom scipy import ndimage\n"
      "n=" + std::to_string(n) + "\nout=" + std::to_string(out) + "\nreps=" + std::to_string(repeats) +
      "\nv=np.fromfile('" + path + "',dtype=np.float32).reshape(n,n,n)\n"
      "m=" + matrix + "\no=" + offset + "\nbest=1e30\n"
      "for i in range(reps):\n"
      "  t=time.perf_counter()\n"
      "  r=ndimage.affine_transform(v,m,offset=o,output_shape=(out,out,out),order=1,mode='mirror')\n"
      "  best=min(best,time.perf_counter()-t)\n  del r\n"
      "print(best)\n";
  double t = -1;
  if (written) {
    const std::string cmd = "/usr/bin/python3 - 2>/dev/null <<'EOF'\n" + script + "EOF\n";
    if (FILE* p = popen(cmd.c_str(), "r")) {
      if (std::fscanf(p, "%lf", &t) != 1) t = -1;
      pclose(p);
    }
  }
  unlink(path);
  return t;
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
    std::fflush(stderr);
    const int saved = dup(2); // the size line of each call is not part of the figures
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const double t = bestSeconds(repeats, [&] {
      r.reset();
      r.reset(v->resampleToIso(0.5f));
    });
    std::fflush(stderr);
    dup2(saved, 2);
    close(null);
    close(saved);
    r.reset();
    const double s = scipySeconds(v.get(), 256, 512, "np.full(3,0.5)", "0.0", repeats);
    row("resampleToIso 256^3 -> 512^3, linear", t, s);
  }
  {
    std::unique_ptr<gvxVolume> v = makeVolume(128);
    std::unique_ptr<gvxVolume> r;
    const float angle = 30.0f * 3.14159265f / 180.0f;
    gvxMatrixF rot = RotationZMatrixF(angle);
    const double t = bestSeconds(repeats, [&] {
      r.reset();
      r.reset(v->transform(1.0f, true, rot));
    });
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
