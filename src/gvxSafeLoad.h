// What loading a volume file checks before it allocates, and a slice-record
// reader that reports damage as an error code instead of ending the process.
// Shared by the factory loader and the grid's file constructors.
#ifndef GVX_SAFELOAD_H
#define GVX_SAFELOAD_H

#include <cstddef>
#include <cstdio>

#include "gvx.h"

// 0 when a volume of this header, held in elements of `elementBytes` bytes,
// can be built and read; otherwise the error code that refuses it, tested in
// this order: GVX_INCORR_DIM when a size is not positive or one raw slice
// record cannot carry a slice (its length field holds at most 2^31 - 1),
// GVX_ALLOC_ERR when the volume's memory overflows 64 bits or exceeds the
// machine's physical memory, GVX_TF_MALFORMED when a transfer-function text
// is refused by the transfer-function parser.
int gvxCheckVolumeHeader(const gvxHeader& h, size_t elementBytes);

// Scratch buffer for compressed payloads, kept across the records of a file.
class gvxSliceScratch {
public:
  gvxSliceScratch() : data_(nullptr), size_(0) {}
  gvxSliceScratch(const gvxSliceScratch&) = delete;
  gvxSliceScratch& operator=(const gvxSliceScratch&) = delete;
  ~gvxSliceScratch();
  // At least n bytes, or null when memory runs out.
  unsigned char* reserve(size_t n);

private:
  unsigned char* data_;
  size_t size_;
};

// Reads one slice record into buf (voxelSize * sliceSize bytes) and converts
// its items from `etype` to host order. Anything but a record that fills the
// slice exactly is damage: the slice reader's message line goes to the
// standard error stream and GVX_SLICE_DAMAGED is returned (GVX_ALLOC_ERR when
// the payload cannot be buffered). Returns 0 on success.
int gvxReadSliceChecked(FILE* fp, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                        gvxCompType ctype, gvxSliceScratch& scratch);

#endif
