// What loading a volume file checks before it allocates. Shared by the
// factory loader and the grid's file constructors.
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

// 0, or GVX_SLICE_DAMAGED when `fp` is a regular file whose bytes after its
// current position are fewer than the nz * nbands slice records of `h` need
// at the least (a record's length field, and its raw slice or the shortest
// zlib stream that can expand to one). Streams of unknown length pass.
int gvxCheckBodyLength(FILE* fp, const gvxHeader& h);

#endif
