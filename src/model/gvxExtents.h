// Extent arrays of a rectilinear grid's header, shared by the geometry and
// the voxel operations that cut a grid.
#ifndef GVX_EXTENTS_H
#define GVX_EXTENTS_H

#include <cstdlib>
#include <cstring>

// Replaces an extent array by a copy of n values from src in the format
// library's allocator. The copy is made before the old array is released, so
// src may be the old array itself (a caller may pass the arrays of a record
// from getHeader()). Null when the allocation failed.
inline float* gvxReplaceExtents(float* old, const float* src, int n)
{
  const size_t len = n > 0 ? size_t(n) : 0;
  float* d = static_cast<float*>(std::calloc(len ? len : 1, sizeof(float)));
  if (!d) return nullptr;
  if (src && len) std::memcpy(d, src, len * sizeof(float));
  std::free(old);
  return d;
}

#endif
