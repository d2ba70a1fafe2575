// Distance transforms, flood fill, labelling and watershed: not built yet.

#include "gvxGridScaffold.h"

GVX_GRID_STUB(void, distTransform, (DistType, int), )
GVX_GRID_STUB(void, ffill, (gvxVectorI&, bool, int), )
GVX_GRID_STUB(gvxVolume*, localMinima, (int), const)
GVX_GRID_STUB(int, label, (int), )
GVX_GRID_STUB(void, watershed, (gvxVolume*, bool, int), const)
