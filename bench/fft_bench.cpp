// Spectral transforms, single thread, each figure a ratio to a peer timed in
// the same run:
//   fft3D(1) of a 128^3 float volume   against numpy.fft.fftn on complex64
//                                      and FFTW's fftwf_plan_dft_3d (FFTW_ESTIMATE)
//   fftlowpass of 100^3 (padded to 128^3) against numpy: fftn of the padded
//                                      volume, zero the high band, ifftn, real part
// A peer that is missing (no /usr/bin/python3 with numpy, bench built without
// FFTW) prints a note and its row is skipped.
#include "bench_util.h"
#include "gvxGrid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#ifdef GVX_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

const int kRepeats = 7;

double bestSeconds(const std::function<void()>& op, const std::function<void()>& prepare = [] {})
{
  return gvxBestSeconds(op, kRepeats, prepare);
}

typedef gvxGrid<float, gvxRawRaster<float>> FloatGrid;

std::unique_ptr<FloatGrid> randomVolume(int n)
{
  std::unique_ptr<FloatGrid> v(new FloatGrid(n, n, n, gvxFloatType, 1));
  float* d = static_cast<float*>(v->getStartPtr(0));
  gvxBenchRandom random;
  for (size_t i = 0; i < size_t(n) * n * n; i++) d[i] = float(random.next() >> 8) / float(1 << 24);
  return v;
}

// numpy's best times by row name; empty when it cannot run.
std::map<std::string, double> numpyTimes()
{
  return gvxPythonPeer(R"PY(
rng = np.random.default_rng(1)
a = rng.random((128, 128, 128)).astype(np.complex64)
print('fftn', best(lambda: np.fft.fftn(a)))
v = rng.random((100, 100, 100)).astype(np.float32)
def lowpass():
    w = np.zeros((128, 128, 128), np.complex64)
    w[:100, :100, :100] = v
    f = np.fft.fftn(w)
    f[32:96, :, :] = 0
    f[:, 32:96, :] = 0
    f[:, :, 32:96] = 0
    return np.ascontiguousarray(np.fft.ifftn(f).real[:100, :100, :100], dtype=np.float32)
print('lowpass', best(lowpass))
)PY");
}

void row(const char* what, double ours, const char* peer, double theirs)
{
  std::printf("%-44s %8.1f ms   %-28s %8.1f ms   ratio %.2fx\n", what, ours * 1e3, peer,
              theirs * 1e3, ours / theirs);
}

} // namespace

int main()
{
  const int n = 128;
  std::unique_ptr<FloatGrid> orig = randomVolume(n);
  std::unique_ptr<FloatGrid> v;
  const size_t count = size_t(n) * n * n;

  // A one-band volume: the transform appends its imaginary band.
  const double tAppend = bestSeconds([&] { v->fft3D(1); }, [&] { v.reset(new FloatGrid(*orig)); });
  // A complex grid transformed in place.
  v.reset(new FloatGrid(*orig));
  v->addBand(-1);
  const double tInPlace = bestSeconds([&] { v->fft3D(1); }, [&] {
    std::memcpy(v->getStartPtr(0), orig->getStartPtr(0), count * sizeof(float));
    std::memset(v->getStartPtr(1), 0, count * sizeof(float));
  });

  std::unique_ptr<FloatGrid> small = randomVolume(100), work;
  const double tLow = bestSeconds([&] { work->fftlowpass(0.5f, 0.5f, 0.5f); },
                                  [&] { work.reset(new FloatGrid(*small)); });

  std::printf("gvx FFT bench, single thread, best of %d\n", kRepeats);
  const std::map<std::string, double> np = numpyTimes();
  if (np.count("fftn") && np.count("lowpass")) {
    row("fft3D(1) 128^3 float, one band", tAppend, "numpy fftn complex64", np.at("fftn"));
    row("fft3D(1) 128^3 float, complex grid", tInPlace, "numpy fftn complex64", np.at("fftn"));
    row("fftlowpass 100^3 float (padded to 128^3)", tLow, "numpy fftn/zero/ifftn", np.at("lowpass"));
  } else {
    std::printf("note: /usr/bin/python3 with numpy did not run; numpy rows skipped\n");
    std::printf("fft3D(1) 128^3 float: %.1f ms (one band), %.1f ms (complex grid)\n", tAppend * 1e3,
                tInPlace * 1e3);
    std::printf("fftlowpass 100^3 float: %.1f ms\n", tLow * 1e3);
  }

#ifdef GVX_HAVE_FFTW
  fftwf_complex* buf = fftwf_alloc_complex(count);
  fftwf_plan plan = fftwf_plan_dft_3d(n, n, n, buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
  const float* src = static_cast<const float*>(orig->getStartPtr(0));
  const double tFftw = bestSeconds([&] { fftwf_execute(plan); }, [&] {
    for (size_t i = 0; i < count; i++) {
      buf[i][0] = src[i];
      buf[i][1] = 0.0f;
    }
  });
  fftwf_destroy_plan(plan);
  fftwf_free(buf);
  row("fft3D(1) 128^3 float, complex grid", tInPlace, "FFTW estimate, in place", tFftw);
#else
  std::printf("note: built without FFTW (libfftw3-dev); FFTW row skipped\n");
#endif
  return 0;
}
