// Fuzz entry for the header reader: the input is a whole file on a stream.
// A header that reads is also written again, which exercises the writer on
// every value the reader can produce.
#include "gvx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<uint8_t> bytes(data, data + size);
  FILE* fp = size ? fmemopen(bytes.data(), size, "rb") : std::fopen("/dev/null", "rb");
  if (!fp)
    return 0;
  gvxHeader h;
  if (gvxReadHeaderF(fp, &h)) {
    char* text = nullptr;
    size_t length = 0;
    if (FILE* out = open_memstream(&text, &length)) {
      gvxPrintHeader(out, &h);
      std::fclose(out);
    }
    std::free(text);
    gvxDelHeader(&h);
  }
  std::fclose(fp);
  return 0;
}
