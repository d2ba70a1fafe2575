// Writes a sample volume file: a phantom of spheres on a gradient with a
// little noise, made and saved with the library itself.
//
//   gvxmksample [-t u8|u16|f32] [-b 1|3] [-g cubic|regular|rectz|rectxyz] [-n N] OUT
//
// Defaults: 1 band of unsigned 8-bit voxels, a cubic grid of 128^3. OUT "-"
// writes the file to standard output.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gvx.h"
#include "gvxUtil.h"
#include "gvxVolume.h"

namespace {

struct Options {
  gvxDataType dtype = gvxUCharType;
  int bands = 1;
  gvxGridType grid = gvxCubic;
  int n = 128;
  const char* out = nullptr;
};

[[noreturn]] void usage()
{
  std::fprintf(stderr,
               "usage: gvxmksample [-t u8|u16|f32] [-b 1|3] [-g cubic|regular|rectz|rectxyz] "
               "[-n N] OUT\n"
               "  -t  voxel type: unsigned 8-bit (default), unsigned 16-bit, float\n"
               "  -b  bands: 1 (grey, default) or 3 (colour)\n"
               "  -g  grid: cubic (default), regular (z spacing 2), rectz, rectxyz\n"
               "  -n  voxels along each axis, 2 to 1024 (default 128)\n"
               "  OUT the volume file to write; - for standard output\n");
  std::exit(2);
}

Options parse(int argc, char** argv)
{
  Options o;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "-t" && hasValue) {
      const std::string t = argv[++i];
      if (t == "u8") o.dtype = gvxUCharType;
      else if (t == "u16") o.dtype = gvxUInt16Type;
      else if (t == "f32") o.dtype = gvxFloatType;
      else usage();
    } else if (a == "-b" && hasValue) {
      const std::string b = argv[++i];
      if (b != "1" && b != "3") usage();
      o.bands = b == "1" ? 1 : 3;
    } else if (a == "-g" && hasValue) {
      const std::string g = argv[++i];
      if (g == "cubic") o.grid = gvxCubic;
      else if (g == "regular") o.grid = gvxRegular;
      else if (g == "rectz") o.grid = gvxRectZ;
      else if (g == "rectxyz") o.grid = gvxRectXYZ;
      else usage();
    } else if (a == "-n" && hasValue) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 2 || n > 1024) usage();
      o.n = int(n);
    } else if (!o.out && (a == "-" || a[0] != '-')) {
      o.out = argv[i];
    } else {
      usage();
    }
  }
  if (!o.out) usage();
  return o;
}

// Extents that grow from `first` to `last` along an axis of n voxels, in the
// format library's allocator (the header releases them).
float* growingExtents(int n, float first, float last)
{
  float* r = static_cast<float*>(std::malloc(size_t(n) * sizeof(float)));
  for (int i = 0; i < n; i++) r[i] = first + (last - first) * float(i) / float(n - 1);
  return r;
}

struct Sphere {
  double x, y, z, r; // fractions of the edge length
  double density;    // 0..255
};

// Later spheres lie over earlier ones.
const Sphere kSpheres[] = {
    {0.50, 0.50, 0.50, 0.36, 110}, // body
    {0.45, 0.52, 0.50, 0.16, 200}, // dense core
    {0.30, 0.60, 0.40, 0.09, 20},  // cavity
    {0.68, 0.34, 0.62, 0.07, 250}, // bright spot
};

// Density on 0..255 at a voxel: a gradient along x under the spheres.
double phantom(int x, int y, int z, int n)
{
  const double fx = (x + 0.5) / n, fy = (y + 0.5) / n, fz = (z + 0.5) / n;
  double v = 60.0 * fx;
  for (const Sphere& s : kSpheres) {
    const double dx = fx - s.x, dy = fy - s.y, dz = fz - s.z;
    if (dx * dx + dy * dy + dz * dz <= s.r * s.r) v = s.density;
  }
  return v;
}

// Uniform noise in [-a, a] from a fixed seed, so every run writes the same file.
double noise(double a)
{
  static uint32_t state = 2463534242u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return a * (2.0 * (state / 4294967295.0) - 1.0);
}

// Band 0 is the phantom; in colour, band 1 a gradient along y and band 2 the
// spheres lit from above, so each channel shows a different picture.
double sample(int band, int x, int y, int z, int n)
{
  const double p = phantom(x, y, z, n);
  if (band == 1) return 255.0 * (y + 0.5) / n;
  if (band == 2) return p > 60.0 ? p * (1.0 - 0.5 * (y + 0.5) / n) : 0.0;
  return p;
}

// Stored value for a density on 0..255, with noise, in the voxel type's scale.
float store(gvxDataType dtype, double v)
{
  v += noise(3.0);
  v = v < 0 ? 0 : (v > 255 ? 255 : v);
  if (dtype == gvxUInt16Type) return float(std::floor(v * 257.0));
  if (dtype == gvxFloatType) return float(v / 255.0);
  return float(std::floor(v));
}

} // namespace

int main(int argc, char** argv)
{
  const Options o = parse(argc, argv);
  const int n = o.n;
  gvxHeader h = gvxDefaultHeader(n, n, n, o.dtype, o.bands);
  h.vtype = o.grid;
  h.px = h.py = h.pz = 1.0f;
  if (o.grid == gvxRegular) {
    h.pz = 2.0f;
  } else if (o.grid == gvxRectZ) {
    h.rz = growingExtents(n, 0.5f, 2.0f);
  } else if (o.grid == gvxRectXYZ) {
    h.rx = growingExtents(n, 0.75f, 1.25f);
    h.ry = growingExtents(n, 1.25f, 0.75f);
    h.rz = growingExtents(n, 0.5f, 2.0f);
  }
  gvxAddHdrComment(&h, "gvx sample phantom: spheres on a gradient with noise");
  gvxVolume* v = gvxCreateRawVolume(h);
  gvxDelHeader(&h);
  for (int b = 0; b < o.bands; b++)
    for (int z = 0; z < n; z++)
      for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) v->setVal(x, y, z, store(o.dtype, sample(b, x, y, z, n)), b);
  if (std::strcmp(o.out, "-") == 0) {
    v->save(stdout);
    std::fflush(stdout);
  } else {
    v->save(o.out);
  }
  delete v;
  return 0;
}
