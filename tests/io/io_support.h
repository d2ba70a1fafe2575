// Helpers of the loading and saving tests: memory streams, temporary files,
// hand-made volume files and literal patterns for death tests.
#ifndef GVX_TESTS_IO_SUPPORT_H
#define GVX_TESTS_IO_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "format/formatTestUtil.h"
#include "gvx.h"
#include "gvxGrid.h"
#include "gvxUtil.h"
#include "gvxVolume.h"

namespace iotest {

typedef std::unique_ptr<gvxVolume> VolPtr;

template<class T>
using GridOf = gvxGrid<T, gvxRawRaster<T>>;

using gvxtest::assertionFailure;
using gvxtest::exactly;
using gvxtest::Stream;
using gvxtest::writtenBy;

inline std::string savedBytes(const gvxVolume* v)
{
  return writtenBy([v](FILE* fp) { v->save(fp); });
}

// Loads a whole volume from bytes through the stream form of the loader.
// An unsigned 8-bit volume of one band whose slice records are written raw,
// so that its file takes nx * ny * nz bytes and a little more.
inline VolPtr rawRecordVolume(int nx, int ny, int nz)
{
  gvxHeader h = gvxDefaultHeader(nx, ny, nz, gvxUCharType, 1);
  h.comptype = gvxCompNone;
  VolPtr v(gvxCreateRawVolume(h));
  gvxDelHeader(&h);
  return v;
}

inline VolPtr loadBytes(const std::string& bytes)
{
  Stream s(bytes);
  return VolPtr(gvxLoadRawVolume(s.get()));
}

// Loads a whole volume from bytes arriving through a pipe: a stream whose
// length is not known in advance, as standard input is. The bytes must fit in
// the pipe's buffer.
inline VolPtr loadPiped(const std::string& bytes)
{
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return nullptr;
  }
  EXPECT_LT(bytes.size(), size_t(65536));
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fds[1]);
  FILE* fp = fdopen(fds[0], "rb");
  VolPtr v(gvxLoadRawVolume(fp));
  std::fclose(fp);
  return v;
}

using gvxtest::TempDir;

// Open file descriptors of this process.
inline int openDescriptors()
{
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) n++;
    closedir(d);
  }
  return n;
}

// ---- hand-made files ----------------------------------------------------------

inline std::string be32(uint32_t v)
{
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  return std::string(b, 4);
}

// A slice record: the length field, then the payload as given.
inline std::string record(const std::string& payload, uint32_t length)
{
  return be32(length) + payload;
}
inline std::string rawRecord(const std::string& payload)
{
  return record(payload, uint32_t(payload.size()));
}
inline std::string zlibStream(const std::string& data)
{
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()),
           data.size());
  out.resize(n);
  return out;
}
inline std::string zlibRecord(const std::string& data)
{
  return rawRecord(zlibStream(data));
}

// A file head: a P5 type line, an icon of 1 x 1 pixel, the given header lines
// after the magic line, and the icon byte. Slice records follow it.
inline std::string head(const std::string& lines)
{
  return "P5\n1 1\n#!gvx   \t6.0\n" + lines + "#!last\n255\n" + std::string(1, '\0');
}

// Header lines of a one-band cubic volume of unsigned bytes.
inline std::string lines(const std::string& vdim, const std::string& compression,
                         const std::string& more = "", const std::string& dtype = "gvxUChar",
                         const std::string& nbands = "1")
{
  return "#!endian \tgvxLittleEndian\n#!compression \t" + compression + "\n#!vdim  \t" + vdim +
         "\n#!vtype \tgvxCubic\n#!px\t\t1.000000\n#!nbands \t" + nbands + "\n#!dtype \t" + dtype +
         "\n#!units \tgvxUmm\n" + more;
}

// Element type traits of the tests: the voxel type code held by each type.
template<class T> struct Code;
template<> struct Code<gvxUChar> { static constexpr gvxDataType value = gvxUCharType; };
template<> struct Code<gvxChar> { static constexpr gvxDataType value = gvxCharType; };
template<> struct Code<gvxUInt16> { static constexpr gvxDataType value = gvxUInt16Type; };
template<> struct Code<gvxInt16> { static constexpr gvxDataType value = gvxInt16Type; };
template<> struct Code<gvxUInt32> { static constexpr gvxDataType value = gvxUInt32Type; };
template<> struct Code<gvxInt32> { static constexpr gvxDataType value = gvxInt32Type; };
template<> struct Code<gvxFloat> { static constexpr gvxDataType value = gvxFloatType; };
template<> struct Code<gvxDouble> { static constexpr gvxDataType value = gvxDoubleType; };

using ElementTypes =
    ::testing::Types<gvxUChar, gvxChar, gvxUInt16, gvxInt16, gvxUInt32, gvxInt32, gvxFloat, gvxDouble>;

// The voxels of one band as T, x fastest.
template<class T>
std::vector<T> voxels(gvxVolume* v, int band)
{
  const size_t n = size_t(v->getNX(band)) * v->getNY(band) * v->getNZ(band);
  const T* p = static_cast<const T*>(v->getStartPtr(band));
  return std::vector<T>(p, p + n);
}

template<class T>
void setVoxels(gvxVolume* v, int band, const std::vector<T>& values)
{
  ASSERT_EQ(values.size(), size_t(v->getNX(band)) * v->getNY(band) * v->getNZ(band));
  std::memcpy(v->getStartPtr(band), values.data(), values.size() * sizeof(T));
}

// The raw bytes of every band's store, band after band.
inline std::string storeBytes(gvxVolume* v, size_t width)
{
  std::string bytes;
  for (int b = 0; b < v->getNBands(); b++)
    bytes.append(static_cast<const char*>(v->getStartPtr(b)),
                 size_t(v->getNX(b)) * v->getNY(b) * v->getNZ(b) * width);
  return bytes;
}

// Offset of the first byte after the "#!last\n255\n" of a saved file.
inline size_t afterHeaderText(const std::string& file)
{
  const std::string mark = "#!last\n255\n";
  const size_t at = file.find(mark);
  return at == std::string::npos ? std::string::npos : at + mark.size();
}

} // namespace iotest

#endif
