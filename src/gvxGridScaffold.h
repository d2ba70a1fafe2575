// Stand-ins for grid operations that are not built yet: each one writes
// "gvxGrid<T, RASTER>::<name> -- not implemented" and ends the process with
// status 1. Remove this file with the last file that uses it.
#ifndef GVX_GRID_SCAFFOLD_H
#define GVX_GRID_SCAFFOLD_H

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void gvxNotImplemented(const char* name)
{
  std::fprintf(stderr, "gvxGrid<T, RASTER>::%s -- not implemented\n", name);
  std::exit(1);
}

// GVX_GRID_STUB(result, name, (parameter types), qualifier)
#define GVX_GRID_STUB(RESULT, NAME, PARAMS, QUAL) \
  template<class T, class RASTER>                 \
  RESULT gvxGrid<T, RASTER>::NAME PARAMS QUAL     \
  {                                               \
    gvxNotImplemented(#NAME);                     \
  }

// The same, as an entry of a family's operation list (the first argument, the
// element type of the list, is not used).
#define GVX_GRID_STUB_T(UNUSED, RESULT, NAME, PARAMS, QUAL) GVX_GRID_STUB(RESULT, NAME, PARAMS, QUAL)

#endif
