// gvx volume file format: the header record, its text form, slice records and
// whole-volume helpers. A C-style library of free functions over plain records.
//
// Memory handed out (header arrays and strings, volume buffers, icons, comment
// copies) comes from malloc/calloc/realloc and is released with free().
#ifndef GVX_FORMAT_GVX_H
#define GVX_FORMAT_GVX_H

#include <cstddef>
#include <cstdio>

// The enumerations have int as their underlying type so that any code read
// from a file or set by a caller is a valid value to hold and compare.
enum gvxCompType : int { gvxCompZlib = 1, gvxCompNone = 2 };
enum gvxEndianType : int { gvxBigEndian = 1, gvxLittleEndian = 2 };
enum gvxGridType : int { gvxCubic = 1, gvxRegular = 2, gvxRectZ = 3, gvxRectXYZ = 4 };
enum gvxUnitType : int { gvxUum = 1, gvxUmm = 2, gvxUm = 3 };
enum gvxDataType : int {
  gvxUCharType = 1,
  gvxCharType = 2,
  gvxUInt12Type = 3,
  gvxUInt16Type = 4,
  gvxInt16Type = 5,
  gvxIntHUType = 6,
  gvxUInt32Type = 7,
  gvxInt32Type = 8,
  gvxFloatType = 9,
  gvxDoubleType = 10
};

// Header record. A plain value: assigning it copies the pointers, and exactly
// one of the assigned copies is later released with gvxDelHeader. The record
// a volume's getHeader() returns is not such a copy: its arrays are the
// volume's own, so never release it (gvxDupHeader it to keep one of your own).
//
// `tf` holds 5 * tfnum texts (title, red, green, blue, opacity per transfer
// function). The array is shared between a header and its gvxDupHeader copies;
// it is reference counted by the library, copied before gvxAddHdrTF or
// gvxDelHdrTF change it while shared, and freed with the last gvxDelHeader.
// Change it only through those functions; never store an array of your own.
struct gvxHeader {
  int versMaj;
  int versMin;
  gvxCompType comptype;
  gvxEndianType endian;
  int nx, ny, nz;
  gvxGridType vtype;
  float px, py, pz;
  float* rx;  // nx extents for gvxRectXYZ, else NULL
  float* ry;  // ny extents for gvxRectXYZ, else NULL
  float* rz;  // nz extents for gvxRectZ and gvxRectXYZ, else NULL
  gvxUnitType units;
  int nbands;
  gvxDataType dtype;
  int bgtUsed;
  float bgtFloat;
  int bgtInt;
  int commentLines;
  char** comment;
  int tfnum;
  char** tf;
};

// Error codes of the header readers, the checked loaders and the checked
// writers (gvxReplaceFile among them), set only on failure: 37 and 38 are
// the loaders' own, 39 and 40 the writers' own.
enum {
  GVX_NO_ERROR = 0,
  GVX_FILE_OPEN = 1,
  GVX_PNM_HEADER_ERROR = 2,
  GVX_INCORR_PNM_TYPE = 3,
  GVX_ICON_IMAGE_ERROR = 4,
  GVX_NOT_GVX_FORMAT = 5,
  GVX_READ_HDR_LINE_ERROR = 6,
  GVX_INCORR_ENDIAN_VAL = 7,
  GVX_INCORR_VTYPE_VAL = 8,
  GVX_INCORR_CTYPE_VAL = 9,
  GVX_INCORR_NBANDS_VAL = 10,
  GVX_INCORR_DTYPE_VAL = 11,
  GVX_INCORR_UNITS_VAL = 12,
  GVX_COMM_ALLOC_ERR = 13,
  GVX_ALLOC_ERR = 14,
  GVX_END_MISS = 15,
  GVX_INCORR_DIM = 16,
  GVX_VTYPE_MISS = 17,
  GVX_UNITS_MISS = 18,
  GVX_NBANDS_MISS = 19,
  GVX_DTYPE_MISS = 20,
  GVX_COMM_MISS = 21,
  GVX_PX_MISS = 22,
  GVX_PY_MISS = 23,
  GVX_PZ_MISS = 24,
  GVX_RX_MISS = 25,
  GVX_RY_MISS = 26,
  GVX_RZ_MISS = 27,
  GVX_RX_ZERO = 28,
  GVX_RY_ZERO = 29,
  GVX_RZ_ZERO = 30,
  GVX_TF_MANY = 31,
  GVX_TF_FEW = 32,
  GVX_TF_ALLOC = 33,
  GVX_TFNUM_MISS = 34,
  GVX_NOT_CURRENT = 35,
  GVX_COMP_MISS = 36,
  GVX_SLICE_DAMAGED = 37,   // for loaders that turn damaged slice data into a failure
  GVX_TF_MALFORMED = 38,    // for loaders that reject a transfer-function text
  GVX_FILE_WRITE = 39,      // for checked writers: a write, flush, sync, link, close or rename
                            // failed (no room, say), or the target reached the new file only
                            // through /proc
  GVX_TF_TOO_LONG = 40,     // for checked writers: a transfer-function line the reader would cut
  GVX_ERROR_COUNT = 41
};

// Per thread: a failure in one thread never shows in another's code.
extern thread_local int gvxErrorCode;
extern const char* const gvxErrorMsg[GVX_ERROR_COUNT];

// ---- header record -------------------------------------------------------
gvxHeader gvxDefaultHeader(int nx, int ny, int nz, gvxDataType dtype, int nbands);
gvxHeader gvxDupHeader(const gvxHeader* h);
void gvxDelHeader(gvxHeader* h);

void gvxAddHdrComment(gvxHeader* h, const char* txt);
void gvxSetHdrComment(gvxHeader* h, int n, char** txt);
void gvxDelHdrComment(gvxHeader* h);

void gvxAddHdrTF(gvxHeader* h, const char** txt);
void gvxDelHdrTF(gvxHeader* h, int which);

int gvxHostType();
int gvxVoxelSize(const gvxHeader* hdr);
int gvxVoxelSizeFromType(gvxDataType dtype);
float gvxMinT(gvxDataType dtype);
float gvxMaxT(gvxDataType dtype);

// ---- slice records -------------------------------------------------------
// One record: 4-byte big-endian payload length, then raw or zlib data.
// `sliceSize` is the number of voxels of the slice (nx * ny).
void gvxWriteSlice(FILE* fptr, const void* buf, int voxelSize, size_t sliceSize, gvxCompType ctype);
void gvxReadSlice(FILE* fptr, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                  gvxCompType ctype);

// What a caller reading or writing many records keeps between them: the
// buffer for compressed payloads and the compressor and decompressor, made
// when first needed. One scratch serves one thread at a time. Start it
// zeroed, release it with gvxFreeSliceScratch.
typedef struct {
  unsigned char* data;
  size_t size;
  void* codecs;
} gvxSliceScratch;
void gvxFreeSliceScratch(gvxSliceScratch* scratch);

// gvxReadSlice for callers that must survive damaged files: never ends the
// process and accepts only a record that fills the slice exactly. Returns
// GVX_NO_ERROR, GVX_SLICE_DAMAGED (after the reader's message line) or
// GVX_ALLOC_ERR. `scratch` may be NULL.
int gvxReadSliceChecked(FILE* fptr, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                        gvxCompType ctype, gvxSliceScratch* scratch);

// gvxWriteSlice for callers that must know whether the record reached the
// stream: prints nothing, never ends the process. Returns GVX_NO_ERROR,
// GVX_FILE_WRITE or GVX_ALLOC_ERR.
int gvxWriteSliceChecked(FILE* fptr, const void* buf, int voxelSize, size_t sliceSize,
                         gvxCompType ctype, gvxSliceScratch* scratch);
// gvxWriteSlice for a writer of many records that keeps `scratch` between
// them (may be NULL): the same records, messages and exits.
void gvxWriteSliceScratch(FILE* fptr, const void* buf, int voxelSize, size_t sliceSize,
                          gvxCompType ctype, gvxSliceScratch* scratch);
// gvxReadSlice for a reader of many records that keeps `scratch` between
// them (may be NULL): the same messages and exits.
void gvxReadSliceScratch(FILE* fptr, void* buf, gvxEndianType etype, int voxelSize, size_t sliceSize,
                         gvxCompType ctype, gvxSliceScratch* scratch);

// ---- text header ---------------------------------------------------------
FILE* gvxReadHeaderF(FILE* fptr, gvxHeader* hdr);
void gvxWriteHeader(FILE* fptr, const gvxHeader* hdr, const unsigned char* img, int iw, int ih);
void gvxPrintHeader(FILE* fptr, const gvxHeader* hdr);
// gvxWriteHeader that reports instead of ending the process: GVX_NO_ERROR,
// GVX_ICON_IMAGE_ERROR (no icon to write, nothing written), GVX_TF_TOO_LONG
// (a transfer-function text longer than a header line the reader takes
// whole, nothing written), GVX_INCORR_VTYPE_VAL (a grid type without spacing
// lines) or GVX_FILE_WRITE.
int gvxWriteHeaderChecked(FILE* fptr, const gvxHeader* hdr, const unsigned char* img, int iw,
                          int ih);
// The refusals of gvxWriteHeaderChecked alone (GVX_NO_ERROR,
// GVX_ICON_IMAGE_ERROR, GVX_TF_TOO_LONG or GVX_INCORR_VTYPE_VAL), asked by
// a saver before it opens its target: a target written in place is emptied
// by its open. The OrExit form ends the process on a refusal with the
// header writer's line, exit status 1.
int gvxHeaderRefusal(const gvxHeader* hdr, const unsigned char* img, int iw, int ih);
void gvxHeaderRefusalOrExit(const gvxHeader* hdr, const unsigned char* img, int iw, int ih);

// Writes the file `path` through `write`, which fills the stream it is given
// and returns 0 or an error code; it runs once, whichever road the save
// takes. The target is looked at only through its directory, opened once
// from the path, and its last component (not followed); what a replace
// copies from it is read through a descriptor of the very file looked at,
// as one state of it. The target is replaced only where the new file keeps
// all the old one was: where the name names nothing, or a regular file with
// one link, owned by the caller's effective user, of a group the caller can
// give it (his effective group, a further group of his, or any for root),
// that the caller may write and that the kernel lets a rename replace (not
// a file mounted on its own, nor one marked append-only or immutable, nor
// one in a directory so marked), and whose access ACL can be read (through
// /proc, or where /proc is missing, open for reading). The looks open the
// target only as a path, so that the caller's own locks (fcntl) and leases
// on it stay as they are; without /proc the read of the list opens and
// closes it, which drops his locks and breaks his lease. The new file is
// then made in the target's directory, unnamed where the file system allows
// and /proc is mounted (a process killed while writing leaves nothing),
// else under a random name (a process killed leaves it); a file
// that is to take another's place is the caller's alone while written, one
// with no old file is made as open makes it (umask, the directory's default
// ACL). Once `write` and the flush succeed, the target as it is then
// decides by the same rule: a file there that a replace keeps, whichever it
// now is (another save's, say), gives the new file its group, access ACL
// (none where it has none) and mode, set-id bits last; a name that has
// become free gives it what open would. The new file reaches the disk and
// gets a name only once a further look finds the target as fitted; it is
// renamed over the target after one more look, and a change either look
// finds takes the name away again (the bytes move to a new unnamed file, as
// the kernel names one only once) and fits the file anew (8 times at most:
// at the last, the file takes what the look after its sync finds, then is
// named and renamed; a target that changes while every look reads it gives
// the state read last). Every rename follows a look made after the new
// file's last sync, and a look that finds a target no replace keeps sends
// the save in place, as below. A name of the new file that a
// rename onto another link of it leaves is removed. The directory is
// synced after. Saves of one name by several processes thus each rename a
// whole file over it, and the last one wins. A failure before the rename
// leaves the old file whole and removes the new one; a failed sync of the
// directory after it is reported although the new file has taken the old
// one's place.
// Everywhere else the target is written in place, opened as
// fopen(path, "wb") opens it, with the path as given, so that the kernel
// resolves every link and applies its own protections: links (a dangling
// one gets its file made where it points), pipes, devices, another user's
// file, a file with more links, a file mounted on its own, a file in an
// append-only or immutable directory, /dev/stdout, /proc/self/fd/N. So is
// a target that has become such a target by the time the new file is
// whole, one whose group, ACL or mode cannot be given to the new file, or
// one whose rename the kernel refuses all the same (EBUSY, EXDEV, EPERM,
// EACCES): the new file's bytes are copied in and it is removed, unless the
// target opened is that file itself (a link made to it meanwhile), which
// holds the volume already; where the target reaches it only through /proc
// (a link to the save's own descriptor: the file has no name, or only its
// temporary one), the save fails with GVX_FILE_WRITE and the temporary name
// is removed. What is written in place keeps its owner, links, ACLs and
// attributes; a regular file is synced; a failed write, or a refusal of
// `write` (it has been opened, and so emptied, by then: the volume savers
// ask gvxHeaderRefusal before), leaves it incomplete. A pipe whose reader
// has gone raises SIGPIPE, as any write does; ignored, the save fails with
// GVX_FILE_WRITE.
// Nothing is written and GVX_FILE_OPEN returned where the target cannot be
// opened or made (a directory, a link loop, a name with a trailing slash, a
// file the caller may not write, an append-only or immutable file, a new
// name in an immutable directory) or no new file can be made (no free
// inode; the old file stays whole); GVX_FILE_WRITE where a write (no room
// on the file system, say: a file replaced stays whole, one written in
// place, the copy of a finished new file included, is left incomplete), the
// flush, a sync, the link that names the new file, the close or the rename
// fails, or where the target reaches the new file only through /proc; else
// the code of `write`. A failure's code is also left in gvxErrorCode; prints nothing.
int gvxReplaceFile(const char* path, int (*write)(FILE* fp, void* context), void* context);
// gvxReplaceFile for writers that end the process when it fails, once the
// new file is removed: a refusal of the header writer or the slice writer
// with that writer's own line, every other failure with the line
// "<who> <path> -- File open error"; exit status 1.
void gvxReplaceFileOrExit(const char* path, int (*write)(FILE* fp, void* context), void* context,
                          const char* who);

// ---- whole volumes (band-outermost buffers) and icons -------------------
FILE* gvxReadHeaderAndIconF(FILE* fptr, gvxHeader* hdr, unsigned char** img, int* nx, int* ny,
                            int* color);
FILE* gvxReadHeaderAndIcon(const char* path, gvxHeader* hdr, unsigned char** img, int* nx, int* ny,
                           int* color);
FILE* gvxReadHeader(const char* path, gvxHeader* hdr);

void gvxReadGrid(const char* name, void** buf, gvxHeader* hdr);
void gvxReadCubGrid(const char* name, void** buf, int* nx, int* ny, int* nz, int* nbands,
                    gvxDataType* dtype, char*** txt, int* ntxt);

void gvxWriteGridF(FILE* fptr, const void* buf, gvxHeader* hdr);
void gvxWriteGrid(const char* name, const void* buf, gvxHeader* hdr);
void gvxWriteCubGridF(FILE* fptr, const void* buf, int nx, int ny, int nz, int nbands,
                      gvxDataType dtype, char** txt, int ntxt);
void gvxWriteCubGrid(const char* name, const void* buf, int nx, int ny, int nz, int nbands,
                     gvxDataType dtype, char** txt, int ntxt);

unsigned char* gvxCreateIconImage(const void* buf, const gvxHeader* h, int* iw, int* ih);

#endif
