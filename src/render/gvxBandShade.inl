// Colour and opacity of one sample, and the band's shading parameters.

#include "gvxBand.h"
#include "gvxShade.h"
#include "gvxTransFunc.h"
#include "gvxTypes.h"

template<class T, class RASTER>
void gvxBand<T, RASTER>::getOpColor(float value, gvxVector3D<float>& cdn, int mode,
                                    gvxVector3D<float>& view, float dist,
                                    gvxVector3D<float>* _color, float* _opacity) const
{
  const gvxSampleShader shader(getLTable(), m_ka, m_kd, m_ks, m_hl, m_kd1, m_kd2, m_gopa, m_cs,
                               m_lightdir, view);
  shader.shade(value, cdn, mode, dist, _color, _opacity);
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::setLTable(gvxTransFunc* tf)
{
  delete lt;
  lt = nullptr;
  lt = gvxCheckAlloc(new (std::nothrow) gvxTFLookup(tf), "gvxBand<T, RASTER>::setLTable");
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::setLightingParameters(gvxVector3D<float>& ldir, float ka, float kd,
                                               float ks, float hl, float kd1, float kd2)
{
  m_ka = ka;
  m_kd = kd;
  m_ks = ks;
  m_hl = hl;
  m_kd1 = kd1;
  m_kd2 = kd2;
  m_lightdir = ldir;
}
