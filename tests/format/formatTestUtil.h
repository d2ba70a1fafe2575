// Helpers shared by the format library tests: memory streams, temporary
// directories, header texts and literal patterns for death tests.
#ifndef GVX_TESTS_FORMAT_FORMATTESTUTIL_H
#define GVX_TESTS_FORMAT_FORMATTESTUTIL_H

#include "gvx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

namespace gvxtest {

// A regular expression that matches `text` literally (death test messages).
inline std::string literal(const std::string& text)
{
  std::string re;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
      re += '\\';
    re += c;
  }
  return re;
}

// A regular expression that matches exactly `text` and nothing around it
// (the whole of what a process wrote to its error stream before it ended).
inline std::string exactly(const std::string& text)
{
  return "^" + literal(text) + "$";
}

// A regular expression for the whole error stream of a process stopped by
// GVX_ASSERT(condition) in `function` (its name as the compiler spells it
// before the parameter list, e.g. "gvxGrid<T, RASTER>::getVal"): the one line
// "<file>:<line>: <signature>: Assertion `<condition>' failed.". The file's
// path and the line number are left open: they change with the build
// directory and with every edit of the source. Only a return type may come
// before the name, so that a function named among the template arguments of
// another (a lambda's) does not match.
inline std::string assertionFailure(const std::string& function, const std::string& condition)
{
  return "^[^\n]+:[0-9]+: ([^\n(]* )?" + literal(function) + "\\([^\n]*: Assertion `" +
         literal(condition) + "' failed\\.\n$";
}

// A header extent array as the format library allocates it (calloc, freed by
// gvxDelHeader), holding `values`.
inline float* extents(std::initializer_list<float> values)
{
  float* a = static_cast<float*>(std::calloc(values.size(), sizeof(float)));
  std::copy(values.begin(), values.end(), a);
  return a;
}

// The bytes a writer puts on a stream.
inline std::string writtenBy(const std::function<void(FILE*)>& write)
{
  char* data = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&data, &size);
  write(fp);
  std::fclose(fp);
  std::string bytes(data, size);
  std::free(data);
  return bytes;
}

// A readable stream holding `bytes`, positioned at its start.
class Stream {
 public:
  explicit Stream(const std::string& bytes) : fp_(std::tmpfile())
  {
    std::fwrite(bytes.data(), 1, bytes.size(), fp_);
    std::rewind(fp_);
  }
  ~Stream() { std::fclose(fp_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  FILE* get() const { return fp_; }
  long position() const { return std::ftell(fp_); }

 private:
  FILE* fp_;
};

// A directory of its own for files a test writes, removed with its content:
// runs of the suite at the same time (two builds, two checkouts) share the
// system's temporary directory, and fixed names there would collide.
class TempDir {
 public:
  TempDir()
  {
    char tmpl[] = "/tmp/gvx-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir()
  {
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
          unlink((path_ + "/" + e->d_name).c_str());
      closedir(d);
    }
    rmdir(path_.c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const
  {
    FILE* fp = std::fopen(file(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
  }
  std::string read(const std::string& name) const
  {
    std::string bytes;
    if (FILE* fp = std::fopen(file(name).c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) bytes.append(buf, n);
      std::fclose(fp);
    }
    return bytes;
  }
  bool exists(const std::string& name) const { return access(file(name).c_str(), F_OK) == 0; }

 private:
  std::string path_;
};

// The lines of a small valid cubic header, by keyword; `changes` replaces a
// line (an empty text drops it) and `extra` is appended before the end marker.
inline std::string headerBody(const std::map<std::string, std::string>& changes = {},
                              const std::string& extra = "")
{
  static const char* const order[] = {"endian", "compression", "vdim",  "vtype",
                                      "spacing", "nbands",     "dtype", "units"};
  std::map<std::string, std::string> lines = {
      {"endian", "#!endian \tgvxLittleEndian\n"},
      {"compression", "#!compression \tzlib\n"},
      {"vdim", "#!vdim  \t4 3 2\n"},
      {"vtype", "#!vtype \tgvxCubic\n"},
      {"spacing", "#!px\t\t1.000000\n"},
      {"nbands", "#!nbands \t1\n"},
      {"dtype", "#!dtype \tgvxUChar\n"},
      {"units", "#!units \tgvxUmm\n"},
  };
  for (const auto& change : changes)
    lines[change.first] = change.second;
  std::string body;
  for (const char* key : order)
    body += lines[key];
  return body + extra;
}

// A whole file head: type line, icon size line, magic line, `body`, end
// marker, maximum line and `icon` bytes.
inline std::string headerFile(const std::string& body, const std::string& sizeLine = "0 0",
                              const std::string& icon = "", const std::string& type = "P5",
                              const std::string& magic = "#!gvx   \t6.0")
{
  return type + "\n" + sizeLine + "\n" + magic + "\n" + body + "#!last\n255\n" + icon;
}

// Reads a header from `bytes`: 0 on success (the header is then released),
// else the error code the reader set.
inline int readCode(const std::string& bytes, gvxHeader* out = nullptr)
{
  Stream s(bytes);
  gvxHeader h;
  gvxErrorCode = -1;
  if (!gvxReadHeaderF(s.get(), &h))
    return gvxErrorCode;
  if (out)
    *out = h;
  else
    gvxDelHeader(&h);
  return 0;
}

}  // namespace gvxtest

#endif
