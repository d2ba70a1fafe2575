// The colour and opacity of one sample from a band's lookup table and its
// shading parameters, for one view vector. What depends on the view and the
// light alone is derived when the shader is made, so that a renderer pays for
// it once per image instead of once per sample.
#ifndef GVX_SHADE_H
#define GVX_SHADE_H

#include <cmath>

#include "gvxRenderFlags.h"
#include "gvxTransFunc.h"
#include "gvxVector.h"

// Single precision throughout; the two powers go through the double pow.
// A normal of zero length has no direction: it lights nothing and reflects
// nothing, instead of spreading 0/0 through the colour.
class gvxSampleShader {
public:
  // ka .. kd2: ambient, diffuse, specular, highlight exponent, depth-cue
  // constant and slope; gopa the gradient-opacity factor, cs the contour
  // sharpness; light the light direction as stored.
  gvxSampleShader(const gvxTFLookup* table, float ka, float kd, float ks, float hl, float kd1,
                  float kd2, float gopa, float cs, const gvxVector3D<float>& light,
                  const gvxVector3D<float>& view)
      : table_(table), ka_(ka), kd_(kd), ks_(ks), hl_(hl), kd1_(kd1), kd2_(kd2), gopa_(gopa),
        cs_(cs), L_(light), v_(view / float(view.length()))
  {
    const gvxVector3D<float> h = light + view;
    H_ = h / float(h.length());
  }

  void shade(float value, const gvxVector3D<float>& cdn, int mode, float dist,
             gvxVector3D<float>* _color, float* _opacity) const
  {
    const gvxVector3D<float> C(table_->getValue(0, value), table_->getValue(1, value),
                               table_->getValue(2, value));
    const float a0 = table_->getValue(3, value);
    float op = a0;
    gvxVector3D<float> color = C;
    const float s2 = cdn.x * cdn.x + cdn.y * cdn.y + cdn.z * cdn.z;
    const float len = float(cdn.length()); // formed in double: no overflow of the squares

    if (mode & GVX_RENDER_CONTOUR) {
      if (s2 > 1e-6) {
        const gvxVector3D<float> n = cdn / len;
        const gvxVector3D<float> c = n.cross(v_);
        op = op * power(float(c.length()), cs_);
      }
    }
    if (mode & GVX_RENDER_GOPACITY) op = op * len * gopa_;
    if (mode & GVX_RENDER_SHADE) {
      float d = 0, s = 0;
      if (len > 0) {
        const gvxVector3D<float> N = cdn / len;
        const float nl = N.dot(L_);
        d = nl > 0 ? nl : 0;
        const float nh = N.dot(H_);
        s = nh > 0 ? nh : 0; // a NaN half vector (L = -view) reflects nothing
      }
      const float q = a0 / (kd1_ + kd2_ * std::fabs(dist));
      const float spec = ks_ * power(s, hl_);
      const float amb = ka_ * a0, dif = d * kd_ * q;
      color = gvxVector3D<float>(amb * C.x + dif * C.x + spec, amb * C.y + dif * C.y + spec,
                                 amb * C.z + dif * C.z + spec);
    }
    *_color = color;
    *_opacity = op;
  }

private:
  // pow in double, rounded to float; x to the power 0 is 1 for every x, NaN
  // included, so the usual exponent 0 spares the call.
  static float power(float x, float e) { return e == 0 ? 1.0f : float(std::pow(double(x), double(e))); }

  const gvxTFLookup* table_;
  float ka_, kd_, ks_, hl_, kd1_, kd2_, gopa_, cs_;
  gvxVector3D<float> L_, v_, H_;
};

#endif
