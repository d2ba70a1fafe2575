// Instantiation unit of the grid's file constructors, loading and saving for
// the eight element types.

#include "model/gvxFamily.h"

#include "gvxGridIO.inl"

#define GVX_INSTANTIATE(T) GVX_IO_OPS(GVX_GRID_MEMBER, T)
GVX_FOR_EACH_ELEMENT_TYPE(GVX_INSTANTIATE)
#undef GVX_INSTANTIATE
