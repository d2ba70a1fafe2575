// The fast paths of ray casting against the plain ones, bit for bit: the
// unrolled separable sums, the one-pass density and gradient sampler against
// the separate samplers, rows shared out to threads against one thread, the
// jumps of the running sum against the additions one by one, and rays
// clipped to the box against the walk through every sample of the sphere;
// the samples a ray takes; and the sample cap that ends the rays of a tiny
// step.
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "sample/gvxInterp.h"
#include "render/gvxRayCast.h"
#include "render/render_support.h"

namespace {

template<class T>
VolPtr randomGrid(int nx, int ny, int nz, unsigned seed, double lo, double hi)
{
  VolPtr v = makeGrid<T>(nx, ny, nz, 1);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  fillBand(v.get(), 0, [&](int, int, int) { return d(gen); });
  return v;
}

bool sameBits(float a, float b)
{
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Points inside the open box of nx x ny x nz voxels, each coordinate drawn
// from the borders (just above 0, within a quarter voxel and just below the
// upper face, where mirrored taps are read), whole and half positions, and
// random positions.
std::vector<V3> probePoints(int nx, int ny, int nz, unsigned seed)
{
  std::mt19937 gen(seed);
  auto coordinate = [&](int n) {
    const float fixed[] = {1e-6f, 0.25f, 0.5f, 1.0f, float(n) - 1.0f, float(n) - 0.75f,
                           float(n) - 0.5f, std::nextafter(float(n), 0.0f)};
    const int pick = std::uniform_int_distribution<int>(0, 11)(gen);
    if (pick < 8) return fixed[pick];
    return std::uniform_real_distribution<float>(0.0f, float(n))(gen);
  };
  std::vector<V3> p;
  for (int i = 0; i < 400; i++) p.push_back(V3(coordinate(nx), coordinate(ny), coordinate(nz)));
  return p;
}

struct KernelCase {
  const char* name;
  intFilter dens;
  float densSigma;
  intFilter cross;
  gradFilter deriv;
  float crossSigma, derivSigma;
};

// Every tap-count path of the sums: 2-2-2 and 2-2-4 (linear with dx2, the
// density sharing the cross taps), 4-4-4 (cubic with d12), counts read at run
// time (d13, the Gaussians) and taps too many to cache (half-width 10).
const KernelCase kKernelCases[] = {
    {"linear, dx2", gvxIntLin, 0, gvxIntLin, gvxGradLin, 0, 0},
    {"cubic, d12", gvxIntCub, 0, gvxIntCub, gvxGradQuad2EF, 0, 0},
    {"nearest; linear, d13", gvxIntNN, 0, gvxIntLin, gvxGradQuad3EF, 0, 0},
    {"gauss 1; gauss 0.75, gabor 0.5", gvxIntGauss, 1.0f, gvxIntGauss, gvxGradGabor, 0.75f, 0.5f},
    {"gauss 2.5; linear, gabor 2.6", gvxIntGauss, 2.5f, gvxIntLin, gvxGradGabor, 0, 2.6f},
};

template<class T>
void checkSampler(const KernelCase& c)
{
  VolPtr v = randomGrid<T>(12, 11, 13, 7, -100, 250);
  v->defIntFilter(c.dens, c.densSigma);
  v->defGradFilter(c.cross, c.deriv, c.crossSigma, c.derivSigma);
  const BandOf<T>& band = *static_cast<GridOf<T>*>(v.get())->getBand(0);
  int mismatches = 0;
  for (const V3& p : probePoints(12, 11, 13, 3)) {
    V3 g(-7, -7, -7);
    const float d = gvxSampleDensityGradient(band, p, &g);
    const float d1 = gvxSampleDensityGradient(band, p, nullptr);
    const bool same = sameBits(d, band.intDens(p)) && sameBits(d1, d) &&
                      sameBits(g.x, band.intGradX(p)) && sameBits(g.y, band.intGradY(p)) &&
                      sameBits(g.z, band.intGradZ(p));
    if (!same && mismatches++ < 5)
      ADD_FAILURE() << c.name << " at (" << p.x << ", " << p.y << ", " << p.z << "): " << d << " "
                    << g.x << " " << g.y << " " << g.z;
  }
  // On a face, or with no number, the point is outside: all zero.
  for (const V3& p : {V3(0, 5, 5), V3(12, 5, 5), V3(3, 11, 2), V3(3, 2, NAN)}) {
    V3 g(-7, -7, -7);
    EXPECT_EQ(gvxSampleDensityGradient(band, p, &g), 0.0f);
    EXPECT_EQ(g.x, 0.0f);
    EXPECT_EQ(g.y, 0.0f);
    EXPECT_EQ(g.z, 0.0f);
  }
}

// The unrolled sums against the same sums with the counts read at run time.
void checkUnrolledSums(int w1, int w2, int w3)
{
  VolPtr v = randomGrid<gvxInt16>(9, 8, 10, 11, -3000, 3000);
  const gvxInt16* data = static_cast<GridOf<gvxInt16>*>(v.get())->getBand(0)->rowStartPtr(0, 0);
  const gvxKernelFunc f[4] = {nullptr, h02, h13, d13};
  int mismatches = 0;
  for (const V3& p : probePoints(9, 8, 10, 5)) {
    const gvxAxisTaps a(f[w1], w1, 0, p.x, 9, 1), b(f[w2], w2, 0, p.y, 8, 9),
        c(w3 == 2 ? dx2 : f[w3], w3, 0, p.z, 10, 72);
    if (!sameBits(gvxSeparableSum(data, a, b, c), gvxSeparableSumOf<0, 0, 0>(data, a, b, c)) &&
        mismatches++ < 5)
      ADD_FAILURE() << w1 << w2 << w3 << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
  }
}

} // namespace

TEST(RayKernels, DensityGradientSamplerMatchesTheSeparateSamplers)
{
  for (const KernelCase& c : kKernelCases) {
    SCOPED_TRACE(c.name);
    checkSampler<gvxUChar>(c);
    checkSampler<gvxInt16>(c);
    checkSampler<gvxUInt32>(c);
    checkSampler<gvxDouble>(c);
  }
  checkUnrolledSums(1, 1, 1);
  checkUnrolledSums(1, 1, 2);
  checkUnrolledSums(2, 2, 2);
  checkUnrolledSums(2, 1, 3);
}

namespace {

struct Cast {
  std::vector<float> fimg;
  std::string lines;
  size_t visited = 0;
};

// The rays of a 256 x 20 image (five blocks of four rows) cast by
// `threads` threads through the kernel.
Cast castWith(gvxVolume* v, const gvxStoreView<unsigned char>& mask, int type, unsigned threads)
{
  BandOf<gvxUInt16>* band = static_cast<GridOf<gvxUInt16>*>(v)->getBand(0);
  gvxRayImage im = gvxRayView(35, -20, v->getGWSizeX(), v->getGWSizeY(), v->getGWSizeZ());
  std::ostringstream log;
  gvxRaySteps(im, 256, 20, 0.1f, 0.7f, type, band->getNX(), band->getNY(), band->getNZ(), log);
  Cast c;
  c.fimg.assign(256 * 20 * 3, -1.0f);
  c.visited = gvxCastRays(*band, *v, im, mask, c.fimg.data(), threads, log);
  c.lines = log.str();
  return c;
}

} // namespace

// Threads take blocks of rows; the image, the progress lines and the work
// done are those of one thread, in every mode, with and without a mask.
TEST(RayKernels, ThreadsGiveTheImageOfOneThread)
{
  VolPtr v = randomGrid<gvxUInt16>(20, 18, 16, 9, 0, 4000);
  useTF(v.get(), "0 0 4000 1", "0 1 2000 0.2 4000 0", "0 0.5 4000 0.5", "0 0.2 3000 0.9 4000 0.1");
  GridOf<gvxUInt16>* grid = static_cast<GridOf<gvxUInt16>*>(v.get());
  arbitraryImage(v.get(), 0, 0, 1, 1, 0, 0, 0); // the table from the function
  grid->getBand(0)->setCSharpness(0.7f);
  VolPtr m = makeMask(20, 18, 16, [](int x, int y, int z) { return (x + 2 * y + z) % 5 != 0; });
  const gvxStoreView<unsigned char> masks[2] = {
      {nullptr, {0, 0, 0}, {0, 0, 0}},
      {static_cast<MaskGrid*>(m.get())->getBand(0)->rowStartPtr(0, 0), {20, 18, 16}, {1, 20, 360}}};
  const int types[] = {0,
                       GVX_RENDER_SHADE | GVX_RENDER_CONTOUR | GVX_RENDER_GOPACITY,
                       GVX_RENDER_SUM,
                       GVX_RENDER_MAX,
                       GVX_RENDER_MIN,
                       GVX_RENDER_SURFACE,
                       GVX_RENDER_DEPTH};
  for (const auto& mask : masks)
    for (int type : types) {
      SCOPED_TRACE("type " + std::to_string(type) + (mask.data ? " masked" : ""));
      const Cast one = castWith(v.get(), mask, type, 1);
      EXPECT_EQ(one.lines, "10% 20% 30% 40% 50% 60% 70% 80% 90% ");
      bool lit = false;
      for (float f : one.fimg) lit = lit || f != 0.0f;
      EXPECT_TRUE(lit);
      for (unsigned threads : {2u, 3u, 16u}) {
        const Cast many = castWith(v.get(), mask, type, threads);
        EXPECT_EQ(std::memcmp(many.fimg.data(), one.fimg.data(), one.fimg.size() * sizeof(float)),
                  0)
            << threads << " threads";
        EXPECT_EQ(many.lines, one.lines) << threads << " threads";
        EXPECT_EQ(many.visited, one.visited) << threads << " threads";
      }
    }
}

// A step of 1e-30 world units on 7 x 5 x 3 voxels: every ray stops after
// ceil(1024 * sqrt(7^2 + 5^2 + 3^2)) = ceil(9329.08) = 9330 samples. Seen
// along -y, those samples all lie by the sphere, far from the box, so none
// of the 12 rays takes a sample.
TEST(RayKernels, TinyStepIsCappedByTheDiagonal)
{
  VolPtr v = makeGrid<gvxUChar>(7, 5, 3, 1);
  v->setVal(9.0f);
  BandOf<gvxUChar>* band = static_cast<GridOf<gvxUChar>*>(v.get())->getBand(0);
  gvxRayImage im = gvxRayView(0, 0, v->getGWSizeX(), v->getGWSizeY(), v->getGWSizeZ());
  std::ostringstream log;
  gvxRaySteps(im, 4, 3, 0, 1e-30f, 0, 7, 5, 3, log);
  EXPECT_EQ(im.maxSamples, 9330.0);
  std::vector<float> fimg(4 * 3 * 3);
  band->getLTable();
  EXPECT_EQ(gvxCastRays(*band, *v, im, gvxStoreView<unsigned char>{nullptr, {0, 0, 0}, {0, 0, 0}},
                        fimg.data(), 1, log),
            size_t(0));
  EXPECT_EQ(fimg, std::vector<float>(36, 0.0f));

  // The default step is never cut: 512 samples of the diameter on the
  // smallest volume, whose diagonal allows 1774.
  gvxRaySteps(im, 4, 3, 0, 0, 0, 1, 1, 1, log);
  EXPECT_EQ(im.maxSamples, 513.0);
}

namespace {

// Renders the tiny step in three modes under a limit of 60 s of processor
// time, then ends the process with status 0.
void renderTinyStepsAndExit(gvxVolume* v)
{
  rlimit cpu;
  cpu.rlim_cur = cpu.rlim_max = 60;
  setrlimit(RLIMIT_CPU, &cpu);
  for (int type : {0, int(GVX_RENDER_SHADE), int(GVX_RENDER_SUM)})
    delete[] v->renderTFarbitrary(10, 80, 16, 16, 0, 1e-30f, type, nullptr, 0);
  std::exit(0);
}

} // namespace

// The same through the volume interface, in a child whose processor time is
// limited, so that a ray that never ends fails the test instead of hanging it.
TEST(RayKernelsDeathTest, TinyStepFinishes)
{
  VolPtr v = makeGrid<gvxUChar>(7, 5, 3, 1);
  v->setVal(9.0f);
  EXPECT_EXIT(renderTinyStepsAndExit(v.get()), ::testing::ExitedWithCode(0), "");
}

namespace {

// The sum and the sample index the walk reaches by adding step to d3c one
// sample at a time, from 0, until the sum is at least target or the index
// reaches kmax.
std::pair<float, double> sumByAdditions(float step, double target, double kmax)
{
  float d = 0;
  double k = 0;
  while (d < target && k < kmax) {
    d += step;
    k += 1;
  }
  return {d, k};
}

} // namespace

// The jumps of the running sum land on the sum and index of the additions,
// bit for bit: steps of the default for some volumes, powers of two, steps
// whose low bit makes the rounding a tie in a later binade (the tie goes to
// the even sum, so the first increment there can differ from the rest),
// steps too small to grow the sum before the target (it stalls), and random
// steps of every size down to 1e-5, against targets below, inside and
// beyond the unit range and sample caps that stop the sum first.
TEST(RayKernels, RunningSumJumpsLikeTheAdditions)
{
  std::vector<float> steps = {0.001953125f,
                              float(0.001953125f / (1.0f / std::sqrt(3.0f * 64 * 64))) *
                                  (1.0f / std::sqrt(3.0f * 64 * 64)),
                              std::ldexp(1.0f, -12),
                              std::ldexp(1.0f, -20),
                              std::ldexp(3.0f, -16),
                              std::ldexp(1.0f + std::ldexp(1.0f, -23), -9),
                              std::ldexp(1.0f + std::ldexp(1.0f, -20), -14),
                              std::ldexp(5.0f, -17),
                              1e-9f,
                              0.3f,
                              0.99f};
  std::mt19937 gen(17);
  for (int i = 0; i < 150; i++)
    steps.push_back(float(std::pow(10.0, std::uniform_real_distribution<double>(-5, -0.5)(gen))));
  const double targets[] = {-0.25, 0, 1e-7, 0.01, 0.1234567, 0.25, 0.5, 0.7071, 0.99999994, 1, 1.7};
  int mismatches = 0;
  for (float step : steps)
    for (double target : targets)
      for (double kmax : {std::ceil(1.0 / step) + 1.0, std::ceil(0.3 / step), 3.0}) {
        if (step == 1e-9f) kmax = std::min(kmax, 2e7); // the additions stall before
        const std::pair<float, double> want = sumByAdditions(step, target, kmax);
        double k = 0;
        const float d = gvxRaySumTo(0.0f, step, target, k, kmax);
        if ((!sameBits(d, want.first) || k != want.second) && mismatches++ < 10)
          ADD_FAILURE() << "step " << step << " (" << std::hexfloat << step << std::defaultfloat
                        << ") target " << target << " cap " << kmax << ": " << d << " after " << k
                        << ", the additions give " << want.first << " after " << want.second;
      }
}

namespace {

template<class T>
using Sampler = gvxRaySampler<T, gvxRawRaster<T>>;

// The image of the walk the clip replaces: every ray from the sphere,
// every sample of the running sum while it is below 1, each tested against
// the sphere and the box by the sampler.
template<class T>
std::vector<float> walkEverySample(const BandOf<T>& band, const gvxVolume& v, const gvxRayImage& im)
{
  const Sampler<T> sampler(band, v, im, gvxStoreView<unsigned char>{nullptr, {0, 0, 0}, {0, 0, 0}});
  std::vector<float> fimg;
  for (int ix = 0; ix < im.rows; ix++)
    for (int iy = 0; iy < im.cols; iy++) {
      typename Sampler<T>::Ray ray = sampler.start();
      const V3 P = sampler.origin(ix, iy);
      float d3c = 0;
      for (double k = 0; d3c < 1 && k < im.maxSamples; k += 1, d3c += im.step)
        if (!sampler.take(ray, P, d3c)) break;
      fimg.insert(fimg.end(), {ray.col.x, ray.col.y, ray.col.z});
    }
  return fimg;
}

struct ClipVolume {
  const char* name;
  int nx, ny, nz;
  float rwidth, rdist; // world units; 0 for the defaults
};

} // namespace

// Rays clipped to the box give the image of the walk through every sample,
// bit for bit, in every mode, on a cube, flat and thin volumes and volumes
// close to thin, seen along the axes, along diagonals and askew. A ray width
// of one voxel on even voxel counts puts rays exactly on the faces and the
// edges of the box (the central ray passes through the middle of the box,
// and the box's faces lie a whole number of rays away), and a step of one
// voxel puts samples on the faces along the axis-parallel rays.
TEST(RayKernels, ClippedRaysGiveTheImageOfTheFullWalk)
{
  const ClipVolume volumes[] = {
      {"cube 8^3, faces", 8, 8, 8, 1.0f, 1.0f},
      {"cube 9^3, defaults", 9, 9, 9, 0, 0},
      {"flat 24 x 20 x 1", 24, 20, 1, 1.0f, 0.5f},
      {"flat 2 x 30 x 26", 2, 30, 26, 0, 0},
      {"thin 64 x 1 x 1", 64, 1, 1, 0, 1.0f},
      {"thin 1 x 1 x 200", 1, 1, 200, 0, 0.25f},
      {"near-thin 48 x 2 x 3", 48, 2, 3, 1.0f, 0},
      {"near-thin 3 x 40 x 2", 3, 40, 2, 0.5f, 1.0f},
  };
  const std::pair<float, float> views[] = {{0, 0},    {90, 0},  {180, 0},         {0, 90},
                                           {-90, -90}, {45, 0},  {30, -20},        {135, 35.26439f},
                                           {-60, 70},  {0.001f, 0}, {90, 89.99f}};
  const int types[] = {0,
                       GVX_RENDER_SHADE,
                       GVX_RENDER_CONTOUR,
                       GVX_RENDER_GOPACITY,
                       GVX_RENDER_SUM,
                       GVX_RENDER_MAX,
                       GVX_RENDER_MIN,
                       GVX_RENDER_SURFACE,
                       GVX_RENDER_DEPTH};
  for (const ClipVolume& cv : volumes) {
    VolPtr v = randomGrid<gvxInt16>(cv.nx, cv.ny, cv.nz, 23, 0, 1000);
    useTF(v.get(), "0 0 1000 1", "0 1 500 0.3 1000 0.2", "0 0.2 1000 0.8",
          "0 0.05 600 0.6 1000 0.3");
    arbitraryImage(v.get(), 0, 0, 1, 1, 0, 0, 0); // the table from the function
    const BandOf<gvxInt16>& band = *static_cast<GridOf<gvxInt16>*>(v.get())->getBand(0);
    for (const auto& view : views) {
      const std::string where = std::string(cv.name) + ", phi " + std::to_string(view.first) +
                                ", psi " + std::to_string(view.second);
      size_t lit = 0;
      for (int type : types) {
        SCOPED_TRACE(where + ", type " + std::to_string(type));
        gvxRayImage im = gvxRayView(view.first, view.second, v->getGWSizeX(), v->getGWSizeY(),
                                    v->getGWSizeZ());
        std::ostringstream log;
        gvxRaySteps(im, 12, 10, cv.rwidth, cv.rdist, type, cv.nx, cv.ny, cv.nz, log);
        std::vector<float> fimg(12 * 10 * 3, -1.0f);
        gvxCastRays(band, *v, im, gvxStoreView<unsigned char>{nullptr, {0, 0, 0}, {0, 0, 0}},
                    fimg.data(), 1, log);
        const std::vector<float> want = walkEverySample(band, *v, im);
        size_t differ = 0;
        for (size_t i = 0; i < want.size(); i++) {
          lit += want[i] != 0;
          differ += !sameBits(fimg[i], want[i]);
        }
        EXPECT_EQ(differ, 0u);
      }
      EXPECT_GT(lit, 0u) << where; // the view meets the volume
    }
  }
}

namespace {

// The samples the rays of a 32 x 32 image take in the sum projection through
// the band of v, with the default ray width and a step of one voxel.
size_t samplesTaken(gvxVolume* v, float phi, float psi)
{
  BandOf<gvxUChar>* band = static_cast<GridOf<gvxUChar>*>(v)->getBand(0);
  gvxRayImage im = gvxRayView(phi, psi, v->getGWSizeX(), v->getGWSizeY(), v->getGWSizeZ());
  std::ostringstream log;
  gvxRaySteps(im, 32, 32, 0, 1.0f, GVX_RENDER_SUM, band->getNX(), band->getNY(), band->getNZ(),
              log);
  std::vector<float> fimg(32 * 32 * 3);
  band->getLTable();
  return gvxCastRays(*band, *v, im, gvxStoreView<unsigned char>{nullptr, {0, 0, 0}, {0, 0, 0}},
                     fimg.data(), 1, log);
}

} // namespace

// The work of the rays on a band of 4096 x 1 x 1 voxels: rw2norm and the
// normalised step are 2^-12, rows and columns 0.025 apart. Along -y only the
// middle row of 32 rays meets the band, each at the sample 2048 (the one at
// the centre), where the walk through the sphere took 4096 samples on every
// ray that misses. Along -x (phi = 90) only the central ray meets the band:
// it spans the whole diameter, so that ray takes all its 4096 samples.
TEST(RayKernels, RaysTakeTheSamplesOfTheBoxOnly)
{
  VolPtr v = makeGrid<gvxUChar>(4096, 1, 1, 1);
  v->setVal(9.0f);
  EXPECT_EQ(samplesTaken(v.get(), 0, 0), 32u);
  EXPECT_EQ(samplesTaken(v.get(), 90, 0), 4096u);
}
