// Band construction, copying and destruction.

template<class T, class RASTER>
gvxBand<T, RASTER>::gvxBand(gvxHeader& hdr) : gvxBand(hdr, gvxNoFill)
{
  raster->set(T(0));
}

template<class T, class RASTER>
gvxBand<T, RASTER>::gvxBand(gvxHeader& hdr, gvxNoFill_t)
    : nx(hdr.nx), ny(hdr.ny), nz(hdr.nz), dtype(hdr.dtype), raster(nullptr), absMin(0), absMax(0),
      minmaxset(false), fi(h02), wi(1), gss2(0), fg(dx2), wg(2), gbs(0), fgi(h02), wgi(1), gss2g(0),
      m_ka(0), m_kd(1), m_ks(0), m_hl(0), m_kd1(0.1f), m_kd2(0), m_lightdir(1, 1, 1), m_gopa(0.02f),
      m_cs(0), lt(nullptr)
{
  raster = gvxCheckAlloc(new (std::nothrow) RASTER(hdr), "gvxRawRaster::create");
}

template<class T, class RASTER>
gvxTFLookup* gvxBand<T, RASTER>::getLTable() const
{
  if (!lt)
    lt = gvxCheckAlloc(new (std::nothrow) gvxTFLookup(gvxMinT(dtype), gvxMaxT(dtype)),
                       "gvxBand<T, RASTER>::gvxBand");
  return lt;
}

template<class T, class RASTER>
gvxBand<T, RASTER>::gvxBand(const gvxBand& other) : raster(nullptr), lt(nullptr)
{
  copy(other);
}

template<class T, class RASTER>
const gvxBand<T, RASTER>& gvxBand<T, RASTER>::operator=(const gvxBand& other)
{
  if (&other != this) {
    release();
    copy(other);
  }
  return *this;
}

template<class T, class RASTER>
gvxBand<T, RASTER>* gvxBand<T, RASTER>::Dup() const
{
  return gvxCheckAlloc(new (std::nothrow) gvxBand(*this), "gvxBand<T, RASTER>::Dup");
}

template<class T, class RASTER>
gvxBand<T, RASTER>::~gvxBand()
{
  release();
}

template<class T, class RASTER>
void gvxBand<T, RASTER>::release()
{
  delete raster;
  raster = nullptr;
  delete lt;
  lt = nullptr;
}

// Every field is taken over, the shading and opacity parameters included, so
// that a copy renders like its source.
template<class T, class RASTER>
void gvxBand<T, RASTER>::copy(const gvxBand& other)
{
  nx = other.nx;
  ny = other.ny;
  nz = other.nz;
  raster = gvxCheckAlloc(new (std::nothrow) RASTER(*other.raster), "gvxRawRaster::create");
  if (other.lt)
    lt = gvxCheckAlloc(new (std::nothrow) gvxTFLookup(*other.lt), "gvxBand<T, RASTER>::copy");
  dtype = other.dtype;
  absMin = other.absMin;
  absMax = other.absMax;
  minmaxset = other.minmaxset;
  fi = other.fi;
  wi = other.wi;
  gss2 = other.gss2;
  fg = other.fg;
  wg = other.wg;
  gbs = other.gbs;
  fgi = other.fgi;
  wgi = other.wgi;
  gss2g = other.gss2g;
  m_ka = other.m_ka;
  m_kd = other.m_kd;
  m_ks = other.m_ks;
  m_hl = other.m_hl;
  m_kd1 = other.m_kd1;
  m_kd2 = other.m_kd2;
  m_lightdir = other.m_lightdir;
  m_gopa = other.m_gopa;
  m_cs = other.m_cs;
}
