// The renderers on one thread, each beside a reference timed in the same run:
// - render (maximum projection) of 256^3 bands of unsigned 8-bit, unsigned
//   16-bit and float voxels along +z, -z, +y, -y, +x and -x, each as a ratio
//   to one memcpy of its band and to numpy's max along the same axis
//   (/usr/bin/python3), with the goals of both ratios;
// - renderTF of the 8-bit band along z, the same way;
// - renderTFarbitrary's rays, 256 x 256 through a 128^3 band with linear
//   interpolation, compositing without and with shading on one thread and
//   with shading on every core, in accepted samples per second: shading as a
//   ratio to the unshaded run, the threads to one thread. The transfer
//   function is faint, so no ray stops early and the accepted samples are
//   counted from the ray geometry alone;
// - renderTFarbitrary of 32 x 32 rays, shaded, one thread, a sample a voxel,
//   through volumes of about 4 M voxels: a cube (the reference), a band of
//   4,194,304 x 1 x 1 and one of 1,048,576 x 2 x 2, in processor time and in
//   samples the rays take.
#include "bench_util.h"
#include "gvxGrid.h"
#include "render/gvxRayCast.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

const int kRepeats = 5;

double bestSeconds(const std::function<void()>& op)
{
  return gvxBestSeconds(op, kRepeats);
}

typedef gvxGrid<gvxUChar, gvxRawRaster<gvxUChar>> Grid;

// An n^3 band of random voxels: the full range of an integer type, 0..1 for float.
template<class T>
std::unique_ptr<gvxGrid<T, gvxRawRaster<T>>> makeBand(int n, gvxDataType type)
{
  std::unique_ptr<gvxGrid<T, gvxRawRaster<T>>> v(new gvxGrid<T, gvxRawRaster<T>>(n, n, n, type, 1));
  T* d = static_cast<T*>(v->getStartPtr(0));
  gvxBenchRandom random;
  for (size_t i = 0; i < size_t(n) * n * n; i++) {
    const uint32_t r = random.next();
    d[i] = std::is_floating_point<T>::value ? T(double(r >> 8) / double(1 << 24)) : T(r >> 16);
  }
  return v;
}

std::unique_ptr<Grid> makeVolume(int n)
{
  return makeBand<gvxUChar>(n, gvxUCharType);
}

// numpy's max along axes 0, 1, 2 (z, y, x of the store) of 256^3 arrays of
// the three element types, best of kRepeats, in seconds, as "max_<type>_<axis>";
// empty when python or numpy is missing.
std::map<std::string, double> numpyMax()
{
  return gvxPythonPeer(
      "rng = np.random.default_rng(1)\n"
      "for name, a in (('u8', rng.integers(0, 256, size=(256,) * 3, dtype=np.uint8)),\n"
      "                ('u16', rng.integers(0, 65536, size=(256,) * 3, dtype=np.uint16)),\n"
      "                ('f32', rng.random(size=(256,) * 3, dtype=np.float32))):\n"
      "    for ax in (0, 1, 2):\n"
      "        print('max_%s_%d' % (name, ax), best(lambda: a.max(axis=ax), " +
      std::to_string(kRepeats) + "))\n");
}

const char* const kGoals = "goals: at most 2 x memcpy and 1.5 x numpy";

// The maximum projections of a 256^3 band of T in the six directions.
template<class T>
void maxRows(const char* name, gvxDataType type, const std::map<std::string, double>& np)
{
  std::unique_ptr<gvxGrid<T, gvxRawRaster<T>>> v = makeBand<T>(256, type);
  const size_t bytes = size_t(256) * 256 * 256 * sizeof(T);
  std::vector<unsigned char> copy(bytes, 1);
  const double tCopy = bestSeconds([&] { std::memcpy(copy.data(), v->getStartPtr(0), bytes); });
  std::printf("256^3 %s band: memcpy %.2f ms (%s)\n", name, tCopy * 1e3, kGoals);
  const struct {
    const char* name;
    int dir, npAxis;
  } dirs[] = {{"+z", gvxZPDir, 0}, {"-z", gvxZNDir, 0}, {"+y", gvxYPDir, 1},
              {"-y", gvxYNDir, 1}, {"+x", gvxXPDir, 2}, {"-x", gvxXNDir, 2}};
  for (const auto& d : dirs) {
    int c, r;
    const double t =
        bestSeconds([&] { delete[] v->render(d.dir, GVX_RENDER_MAX, &c, &r, nullptr, 0); });
    std::printf("  render MAX along %s %8.2f ms  %5.2f x memcpy", d.name, t * 1e3, t / tCopy);
    const auto it = np.find(std::string("max_") + name + "_" + std::to_string(d.npAxis));
    if (it != np.end())
      std::printf("  %5.2f x numpy max(axis=%d) (%.2f ms)", t / it->second, d.npAxis,
                  it->second * 1e3);
    std::printf("\n");
  }
}

// Samples that ray casting accepts for an image of cols x rows rays with the
// default ray width and step: inside the sphere and the box, up to the first
// sample that leaves the box again.
double acceptedSamples(const gvxVolume* v, int cols, int rows)
{
  const float X = v->getGWSizeX(), Y = v->getGWSizeY(), Z = v->getGWSizeZ();
  const float rw2norm = 1.0f / std::sqrt(X * X + Y * Y + Z * Z);
  const float rwidth = 0.8f / float(std::max(rows, cols)) / rw2norm;
  const float step = (0.001953125f / rw2norm) * rw2norm;
  double n = 0;
  for (int ix = 0; ix < rows; ix++)
    for (int iy = 0; iy < cols; iy++) {
      // phi = psi = 0: rays along -y from (0, 0.5, 0), rows along z, columns along x.
      const float qx = float(iy - cols / 2) * rwidth * rw2norm,
                  qz = float(ix - rows / 2) * rwidth * rw2norm;
      bool in = false;
      for (float d = 0; d < 1; d += step) {
        const float qy = 0.5f - d;
        if (std::sqrt(qx * qx + qy * qy + qz * qz) > 0.5f) continue;
        const float px = (qx + 0.5f * X * rw2norm) / rw2norm,
                    py = (qy + 0.5f * Y * rw2norm) / rw2norm,
                    pz = (qz + 0.5f * Z * rw2norm) / rw2norm;
        if (!(px >= 0 && px < X && py >= 0 && py < Y && pz >= 0 && pz < Z)) {
          if (in) break;
          continue;
        }
        in = true;
        n += 1;
      }
    }
  return n;
}

} // namespace

int main()
{
  const std::map<std::string, double> np = numpyMax();
  std::printf("One thread, best of %d runs\n", kRepeats);
  if (np.empty()) std::printf("  (numpy not found under /usr/bin/python3: its ratios are skipped)\n");
  maxRows<gvxUChar>("u8", gvxUCharType, np);
  maxRows<gvxUInt16>("u16", gvxUInt16Type, np);
  maxRows<gvxFloat>("f32", gvxFloatType, np);

  std::unique_ptr<Grid> v = makeVolume(256);
  const size_t bytes = size_t(256) * 256 * 256;
  std::vector<unsigned char> copy(bytes, 1);
  const double tCopy = bestSeconds([&] { std::memcpy(copy.data(), v->getStartPtr(0), bytes); });
  {
    int c, r;
    const double t = bestSeconds([&] { delete[] v->renderTF(gvxZPDir, 0, &c, &r, nullptr, 0); });
    std::printf("  renderTF along z (u8) %8.2f ms  %5.2f x memcpy", t * 1e3, t / tCopy);
    const auto it = np.find("max_u8_0");
    if (it != np.end()) std::printf("  %5.2f x numpy max(axis=0)", t / it->second);
    std::printf("\n");
  }

  std::unique_ptr<Grid> small = makeVolume(128);
  const char* tf[5] = {"faint", "0 0 255 1", "0 1 255 0", "0 0.5 255 0.5", "0 0.01 255 0.01"};
  small->setActiveTF(small->addTFFromTxt(const_cast<char**>(tf)));
  {
    const gvxQuietStderr quiet; // the table from the transfer function, the light direction
    delete[] small->renderTFarbitrary(0, 0, 1, 1, 0, 0, 0, nullptr, 0);
  }
  const double samples = acceptedSamples(small.get(), 256, 256);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf(
      "renderTFarbitrary 256 x 256 rays through 128^3, linear interpolation, %.0f samples;\n"
      "  the rays cast by the library's kernel with the thread count forced\n",
      samples);
  std::vector<float> fimg(size_t(256) * 256 * 3);
  auto cast = [&](int type, unsigned threads) {
    gvxRayImage im = gvxRayView(0, 0, small->getGWSizeX(), small->getGWSizeY(), small->getGWSizeZ());
    std::ostringstream log; // the default lines and the progress are no part of the figures
    gvxRaySteps(im, 256, 256, 0, 0, type, 128, 128, 128, log);
    return bestSeconds([&] {
      gvxCastRays(*small->getBand(0), *small, im, gvxStoreView<unsigned char>{nullptr, {0, 0, 0}, {0, 0, 0}},
                  fimg.data(), threads, log);
    });
  };
  const double plain = cast(0, 1), shaded = cast(GVX_RENDER_SHADE, 1),
               threaded = cast(GVX_RENDER_SHADE, cores);
  std::printf("  without shading, 1 thread  %8.1f ms  %6.2f M samples/s (the baseline)\n",
              plain * 1e3, samples / plain * 1e-6);
  std::printf("  with shading, 1 thread     %8.1f ms  %6.2f M samples/s  %5.2f x the baseline's "
              "time (goal: at least 8 M samples/s)\n",
              shaded * 1e3, samples / shaded * 1e-6, shaded / plain);
  std::printf("  with shading, %2u threads   %8.1f ms  %6.2f M samples/s  %5.2f x one thread "
              "(goal: at least 5 x on 8 cores)\n",
              cores, threaded * 1e3, samples / threaded * 1e-6, shaded / threaded);

  std::printf("renderTFarbitrary 32 x 32 rays, shaded, 1 thread, default width, step of 1 voxel\n");
  const struct {
    int nx, ny, nz;
  } shapes[] = {{161, 161, 161}, {4194304, 1, 1}, {1048576, 2, 2}};
  for (const auto& s : shapes) {
    std::unique_ptr<Grid> vol(new Grid(s.nx, s.ny, s.nz, gvxUCharType, 1));
    vol->setVal(100.0f);
    vol->setActiveTF(vol->addTFFromTxt(const_cast<char**>(tf)));
    {
      const gvxQuietStderr quiet;
      delete[] vol->renderTFarbitrary(0, 0, 1, 1, 0, 0, 0, nullptr, 0);
    }
    gvxRayImage im = gvxRayView(0, 0, vol->getGWSizeX(), vol->getGWSizeY(), vol->getGWSizeZ());
    std::ostringstream log;
    gvxRaySteps(im, 32, 32, 0, 1, GVX_RENDER_SHADE, s.nx, s.ny, s.nz, log);
    std::vector<float> img(32 * 32 * 3);
    size_t taken = 0;
    const double t = gvxBestSeconds(
        [&] {
          taken = gvxCastRays(*vol->getBand(0), *vol, im,
                                gvxStoreView<unsigned char>{nullptr, {0, 0, 0}, {0, 0, 0}},
                                img.data(), 1, log);
        },
        3, [] {}, gvxThreadCpuSeconds);
    std::printf("  %7d x %3d x %3d  %11.3f ms CPU  %10zu samples taken\n", s.nx, s.ny, s.nz,
                t * 1e3, taken);
  }
  return 0;
}
