// Fuzz entry for the volume loader: the input is a whole file on a stream.
// A volume that loads is saved and loaded again, and must come back with the
// same voxels; anything else must give NULL with an error code, never a crash.
#include "gvx.h"
#include "gvxUtil.h"
#include "gvxVolume.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Volumes above this many bytes are left out: the loader allows anything up to
// the machine's memory, more than a fuzzing process may take.
const uint64_t kMaxVolumeBytes = uint64_t(64) << 20;
const uint64_t kBandBytes = 2048; // a band's objects (its lookup table is made when used)

FILE* openBytes(std::vector<uint8_t>& bytes)
{
  return bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
}

bool smallEnough(std::vector<uint8_t>& bytes)
{
  FILE* fp = openBytes(bytes);
  if (!fp) return false;
  gvxHeader h = {};
  bool small = true;
  if (gvxReadHeaderF(fp, &h)) {
    uint64_t n;
    small = h.nx > 0 && h.ny > 0 && h.nz > 0 && h.nbands > 0 &&
            !__builtin_mul_overflow(uint64_t(h.nx), uint64_t(h.ny), &n) &&
            !__builtin_mul_overflow(n, uint64_t(h.nz), &n) &&
            !__builtin_mul_overflow(n, uint64_t(gvxVoxelSize(&h)), &n) &&
            !__builtin_add_overflow(n, kBandBytes, &n) &&
            !__builtin_mul_overflow(n, uint64_t(h.nbands), &n) && n <= kMaxVolumeBytes;
    gvxDelHeader(&h);
  }
  std::fclose(fp);
  return small;
}

std::string voxelBytes(gvxVolume* v)
{
  const size_t width = size_t(gvxVoxelSizeFromType(v->getDType()));
  std::string bytes;
  for (int b = 0; b < v->getNBands(); b++)
    bytes.append(static_cast<const char*>(v->getStartPtr(b)),
                 size_t(v->getNX(b)) * v->getNY(b) * v->getNZ(b) * width);
  return bytes;
}

void checkRoundTrip(gvxVolume* v)
{
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  v->save(out);
  std::fclose(out);
  std::vector<uint8_t> saved(data, data + size);
  std::free(data);
  FILE* in = openBytes(saved);
  gvxVolume* again = gvxLoadRawVolume(in);
  std::fclose(in);
  if (!again || voxelBytes(again) != voxelBytes(v)) {
    std::fprintf(stderr, "a saved volume did not load back unchanged\n");
    std::abort();
  }
  delete again;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<uint8_t> bytes(data, data + size);
  if (!smallEnough(bytes)) return 0;
  FILE* fp = openBytes(bytes);
  if (!fp) return 0;
  gvxErrorCode = GVX_NO_ERROR;
  gvxVolume* v = gvxLoadRawVolume(fp);
  std::fclose(fp);
  if (v) {
    checkRoundTrip(v);
    delete v;
  } else if (gvxErrorCode == GVX_NO_ERROR) {
    std::fprintf(stderr, "the loader failed without an error code\n");
    std::abort();
  }
  return 0;
}
