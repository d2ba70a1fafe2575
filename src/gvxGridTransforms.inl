// FFT, resampling and transforms: not built yet.

#include "gvxGridScaffold.h"

GVX_GRID_STUB(void, fft3D, (int), )
GVX_GRID_STUB(void, fftlowpass, (float, float, float), )
GVX_GRID_STUB(void, ffthighpass, (float, float, float), )
GVX_GRID_STUB(void, fftfilter, (gvxVolume*), )
GVX_GRID_STUB(gvxVolume*, transform, (float, bool, gvxMatrixF&), const)
GVX_GRID_STUB(gvxVolume*, resampleToIso, (float), const)
GVX_GRID_STUB(gvxVolume*, subsample, (int, int, int), const)
GVX_GRID_STUB(gvxVolume*, TPSWarp, (gvxVectorF*, gvxVectorF*, int, int, int, int), const)
