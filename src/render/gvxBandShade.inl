// Colour and opacity of one sample, and the band's shading parameters.

#include <cmath>

#include "gvxBand.h"
#include "gvxTransFunc.h"
#include "gvxTypes.h"

// Single precision throughout; the two powers go through the double pow.
// A normal of zero length has no direction: it lights nothing and reflects
// nothing, instead of spreading 0/0 through the colour.
template<class T, class RASTER>
void gvxBand<T, RASTER>::getOpColor(float value, gvxVector3D<float>& cdn, int mode,
                                    gvxVector3D<float>& view, float dist,
                                    gvxVector3D<float>* _color, float* _opacity) const
{
  const gvxTFLookup* const table = getLTable();
  const gvxVector3D<float> C(table->getValue(0, value), table->getValue(1, value),
                             table->getValue(2, value));
  const float a0 = table->getValue(3, value);
  float op = a0;
  gvxVector3D<float> color = C;
  const float s2 = cdn.x * cdn.x + cdn.y * cdn.y + cdn.z * cdn.z;
  const float len = float(cdn.length()); // formed in double: no overflow of the squares

  if (mode & GVX_RENDER_CONTOUR) {
    if (s2 > 1e-6) {
      const gvxVector3D<float> n = cdn / len;
      const gvxVector3D<float> v = view / float(view.length());
      const gvxVector3D<float> c = n.cross(v);
      op = op * float(std::pow(double(float(c.length())), double(m_cs)));
    }
  }
  if (mode & GVX_RENDER_GOPACITY) op = op * len * m_gopa;
  if (mode & GVX_RENDER_SHADE) {
    float d = 0, s = 0;
    if (len > 0) {
      const gvxVector3D<float> N = cdn / len;
      const gvxVector3D<float>& L = m_lightdir;
      const float nl = N.dot(L);
      d = nl > 0 ? nl : 0;
      const gvxVector3D<float> h = L + view;
      const gvxVector3D<float> H = h / float(h.length());
      const float nh = N.dot(H);
      s = nh > 0 ? nh : 0; // a NaN half vector (L = -view) reflects nothing
    }
    const float q = a0 / (m_kd1 + m_kd2 * std::fabs(dist));
    const float spec = m_ks * float(std::pow(double(s), double(m_hl)));
    const float amb = m_ka * a0, dif = d * m_kd * q;
    color = gvxVector3D<float>(amb * C.x + dif * C.x + spec, amb * C.y + dif * C.y + spec,
                               amb * C.z + dif * C.z + spec);
  }
  *_color = color;
  *_opacity = op;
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
