// The viewer state shared by the main window, the views and the readouts.
#include "gvxview.h"

gvxVolume* sVol = nullptr;
int nbands = 0;
gvxDataType sVolType = gvxDataType(0);
int XDim = 0, YDim = 0, ZDim = 0;
int XPos = 0, YPos = 0, ZPos = 0;
float* sVolAbsMin = nullptr;
float* sVolAbsMax = nullptr;
float* sVolMin = nullptr;
float* sVolMax = nullptr;
ImgView* viewX = nullptr;
ImgView* viewY = nullptr;
ImgView* viewZ = nullptr;
PosDens* cutView = nullptr;
PosDens* cursView = nullptr;
