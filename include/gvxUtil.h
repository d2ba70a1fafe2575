// Volume factories: creating, loading and converting volumes by voxel type
// code. Every volume returned is new, owned by the caller and deleted through
// gvxVolume's virtual destructor.
#ifndef GVX_UTIL_H
#define GVX_UTIL_H

#include <cstdio>

#include "gvx.h"
#include "gvxVolume.h"

// A grid of the element type that holds `hdr.dtype` (12-bit data in unsigned
// 16-bit, HU data in signed 16-bit elements); the header is copied and keeps
// the exact code. A code outside 1 to 10 ends the process.
gvxVolume* gvxCreateRawVolume(gvxHeader& hdr);
// A cubic grid of spacing 1 mm, every voxel 0.
gvxVolume* gvxCreateRawVolume(int x, int y, int z, gvxDataType dtype, int nb);

// Reads a whole volume file from the stream's current position; the stream
// stays open. NULL with gvxErrorCode set when the file is damaged, truncated
// or too large for this machine: header codes, 14 (the volume does not fit in
// memory), 16 (a slice too large for its record length), 37 (damaged or
// missing slice data), 38 (a malformed transfer-function text). Nothing is
// left allocated on failure. No file ends the process here, but the locale
// can: every header read first checks the decimal separator, and one that is
// neither "." nor "," ends the process ("Unrecognized float format", status
// 1), while "," prints a warning line on the standard error stream and goes
// on. A damaged slice record prints the slice reader's line naming the damage
// (for instance "ReadSliceDataZ: Uncompression Error (-3)") on the standard
// error stream before the NULL. Memory running out for the header's comment
// lines or the grid's copy of the header ends the process with the format
// library's allocation line.
gvxVolume* gvxLoadRawVolume(FILE* fp);
// The same from a path opened "rb" and closed again; code 1 when it cannot be
// opened.
gvxVolume* gvxLoadRawVolume(const char* name);

// Saves a volume as save(name) does, but reports instead of ending the
// process: 0, or an error code that is also left in gvxErrorCode (1 when the
// target cannot be opened or the new file made, 39 when a write, the flush,
// a sync, the close or the rename fails, 14 when memory runs out, 11 for a
// volume that is not one of the library's grids). Prints nothing. A new
// target, or a file of the caller's own with one link, gets a new file in
// its directory, renamed over it only when complete, so a failure never
// costs the file that was there; every other target is written in place
// (see gvxReplaceFile).
int gvxSaveVolume(const gvxVolume* vol, const char* name);

// A new volume of type `otype` with the geometry, bands and header of `in`:
// values are shifted onto the target range when it is at least as wide, else
// the data's own range [min, max] is stretched onto it. `in` is unchanged.
gvxVolume* gvxConvertType(gvxVolume* in, gvxDataType otype);
// Applies in->densityStretch(c, w, -1) to `in` itself first.
gvxVolume* gvxConvertType(gvxVolume* in, gvxDataType otype, float c, float w);

// Other volume layouts, not available in this library: each one reports and
// ends the process, except that gvxLoadPackVolume loads a volume without a
// background threshold as gvxLoadRawVolume does.
gvxVolume* gvxCreateSwappedVolume(gvxHeader& hdr);
gvxVolume* gvxCreateSwappedVolume(int x, int y, int z, gvxDataType dtype, int nb);
gvxVolume* gvxLoadSwappedVolume(FILE* fp);
gvxVolume* gvxLoadSwappedVolume(const char* name);
gvxVolume* gvxCreatePackVolume(gvxHeader& hdr);
gvxVolume* gvxLoadPackVolume(FILE* fp);
gvxVolume* gvxLoadPackVolume(const char* name);
gvxVolume* gvxCreateSlicedVolume(gvxHeader& hdr);
gvxVolume* gvxCreateSlicedVolume(int x, int y, int z, gvxDataType dtype, int nb);
gvxVolume* gvxLoadSlicedVolume(FILE* fp);
gvxVolume* gvxLoadSlicedVolume(const char* name);
gvxVolume* gvxCreateSIMDVolume(gvxHeader& hdr);
gvxVolume* gvxCreateSIMDVolume(int x, int y, int z, gvxDataType dtype, int nb);
gvxVolume* gvxLoadSIMDVolume(FILE* fp);
gvxVolume* gvxLoadSIMDVolume(const char* name);

#endif
