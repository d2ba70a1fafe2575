// Uncompressed volume files of a 256^3 16-bit volume: saving and loading a
// .gvx file with raw slice records, and the headerless dump of saveRaw,
// against numpy's np.save / np.load / tofile of the same voxels, timed in the
// same run (skipped when Debian's python3-numpy is absent). Goal: at most
// 1.5 x numpy.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_util.h"
#include "gvxUtil.h"

int main()
{
  const int n = 256;
  std::unique_ptr<gvxVolume> v(gvxCreateRawVolume(n, n, n, gvxUInt16Type, 1));
  unsigned short* d = static_cast<unsigned short*>(v->getStartPtr(0));
  gvxBenchRandom random;
  for (size_t i = 0; i < size_t(n) * n * n; i++) d[i] = static_cast<unsigned short>(random.next() >> 16);
  gvxHeader h = v->getHeader(); // shares the volume's arrays; not released
  h.comptype = gvxCompNone;
  std::unique_ptr<gvxVolume> raw(gvxCreateRawVolume(h));
  std::copy(d, d + size_t(n) * n * n, static_cast<unsigned short*>(raw->getStartPtr(0)));
  v.reset();

  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string file = dir + "/gvx_rawio.gvx", dump = dir + "/gvx_rawio.raw";
  const double save = gvxBestSeconds([&] { raw->save(file.c_str()); });
  std::unique_ptr<gvxVolume> back;
  const double load = gvxBestSeconds([&] { back.reset(gvxLoadRawVolume(file.c_str())); },
                                     7, [&] { back.reset(); });
  if (!back) {
    std::fprintf(stderr, "the saved file does not load\n");
    return 1;
  }
  const double saveRaw = gvxBestSeconds([&] { raw->saveRaw(dump.c_str()); });
  const std::map<std::string, double> peer = gvxPythonPeer(
      "a = np.fromfile('" + dump + "', dtype=np.uint16).reshape(256, 256, 256)\n"
      "p = '" + dir + "/gvx_rawio_peer.npy'\n"
      "print('save', best(lambda: np.save(p, a)))\n"
      "print('load', best(lambda: np.load(p)))\n"
      "print('tofile', best(lambda: a.tofile(p)))\n"
      "os.remove(p)\n");
  std::remove(file.c_str());
  std::remove(dump.c_str());
  std::printf("uncompressed files of a 256^3 16-bit volume (32 MiB), best of 7\n");
  gvxPrintPeerRow("save (.gvx, raw records)", save, peer, "save", "<= 1.5x np.save");
  gvxPrintPeerRow("load (gvxLoadRawVolume)", load, peer, "load", "<= 1.5x np.load");
  gvxPrintPeerRow("saveRaw (headerless)", saveRaw, peer, "tofile", "<= 1.5x tofile");
  return 0;
}
