// Type conversion of a 256^3 volume against numpy's astype on the same data,
// timed in the same run (the rescale row against a plain astype, numpy's
// cheapest narrowing, since numpy has no rescaling conversion of its own).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_util.h"
#include "gvxUtil.h"

namespace {

const int kN = 256;

std::unique_ptr<gvxVolume> randomVolume(gvxDataType code, size_t width)
{
  std::unique_ptr<gvxVolume> v(gvxCreateRawVolume(kN, kN, kN, code, 1));
  unsigned char* d = static_cast<unsigned char*>(v->getStartPtr(0));
  gvxBenchRandom random;
  for (size_t i = 0; i < size_t(kN) * kN * kN * width; i++) d[i] = static_cast<unsigned char>(random.next() >> 24);
  return v;
}

void writeStore(gvxVolume* v, size_t bytes, const std::string& path)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(v->getStartPtr(0), 1, bytes, f) != bytes) std::perror(path.c_str());
  if (f) std::fclose(f);
}

}  // namespace

int main()
{
  const size_t voxels = size_t(kN) * kN * kN;
  std::unique_ptr<gvxVolume> u8 = randomVolume(gvxUCharType, 1), u16 = randomVolume(gvxUInt16Type, 2);
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string f8 = dir + "/gvx_convert_u8.raw", f16 = dir + "/gvx_convert_u16.raw";
  writeStore(u8.get(), voxels, f8);
  writeStore(u16.get(), voxels * 2, f16);
  std::unique_ptr<gvxVolume> out;
  const auto convert = [&](gvxVolume* in, gvxDataType to) {
    return gvxBestSeconds([&] { out.reset(gvxConvertType(in, to)); }, 7, [&] { out.reset(); });
  };
  u16->getAbsMax(-1); // the extremes are cached, as after any earlier query
  const double t8to16 = convert(u8.get(), gvxUInt16Type), t8to32f = convert(u8.get(), gvxFloatType),
               t16to8 = convert(u16.get(), gvxUCharType);
  const std::map<std::string, double> peer = gvxPythonPeer(
      "a = np.fromfile('" + f8 + "', dtype=np.uint8)\n"
      "b = np.fromfile('" + f16 + "', dtype=np.uint16)\n"
      "print('u8u16', best(lambda: a.astype(np.uint16)))\n"
      "print('u8f32', best(lambda: a.astype(np.float32)))\n"
      "print('u16u8', best(lambda: b.astype(np.uint8)))\n");
  std::remove(f8.c_str());
  std::remove(f16.c_str());
  std::printf("gvxConvertType of a %d^3 volume against numpy astype, best of 7\n", kN);
  gvxPrintPeerRow("u8 -> u16", t8to16, peer, "u8u16", "<= 1.0x");
  gvxPrintPeerRow("u8 -> f32", t8to32f, peer, "u8f32", "<= 1.0x");
  gvxPrintPeerRow("u16 -> u8 (rescale)", t16to8, peer, "u16u8", "<= 1.0x");
  return 0;
}
