// Grid construction, copying and destruction.

template<class T, class RASTER>
gvxGrid<T, RASTER>::gvxGrid(int x, int y, int z, gvxDataType dt, int nb)
    : hdr(gvxDefaultHeader(x, y, z, dt, nb)), tfnum(0), activetf(0), nbands(nb), Sx(nullptr),
      Sy(nullptr), Sz(nullptr)
{
  addDefaultTF();
  create(true);
}

template<class T, class RASTER>
gvxGrid<T, RASTER>::gvxGrid(gvxHeader& h) : gvxGrid(h, gvxNoFill)
{
  for (Band* b : bands) b->getRaster()->set(T(0));
}

template<class T, class RASTER>
gvxGrid<T, RASTER>::gvxGrid(gvxHeader& h, gvxNoFill_t)
    : hdr(gvxDupHeader(&h)), tfnum(0), activetf(0), nbands(h.nbands), Sx(nullptr), Sy(nullptr),
      Sz(nullptr)
{
  // The cumulative coordinates are built from the extents a rectilinear header
  // carries; a header that names such a grid without them is refused.
  GVX_ASSERT(h.vtype != gvxRectXYZ || ((h.rx || h.nx <= 0) && (h.ry || h.ny <= 0)));
  GVX_ASSERT((h.vtype != gvxRectZ && h.vtype != gvxRectXYZ) || h.rz || h.nz <= 0);
  try {
    coordsFromHeader();
    create(false);
    addDefaultTF();
    addTFsFromHeader(&h);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws.
    destroy();
    for (gvxTransFunc* tf : tfuncs) delete tf;
    throw;
  }
}

// A copy carries no transfer functions.
template<class T, class RASTER>
gvxGrid<T, RASTER>::gvxGrid(const gvxGrid& other)
    : gvxVolume(), tfnum(0), activetf(0), nbands(0), Sx(nullptr), Sy(nullptr), Sz(nullptr)
{
  copy(other);
}

// The target keeps its own transfer functions and active index.
template<class T, class RASTER>
const gvxGrid<T, RASTER>& gvxGrid<T, RASTER>::operator=(const gvxGrid& other)
{
  if (&other != this) {
    destroy();
    copy(other);
  }
  return *this;
}

template<class T, class RASTER>
gvxGrid<T, RASTER>::~gvxGrid()
{
  destroy();
  for (gvxTransFunc* tf : tfuncs) delete tf;
}

template<class T, class RASTER>
gvxVolume* gvxGrid<T, RASTER>::Dup() const
{
  return gvxCheckAlloc(new (std::nothrow) gvxGrid(*this), "gvxGrid<T, RASTER>::Dup");
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::create(bool fill)
{
  // Reserved first, so that no band is left unowned by a failing push_back.
  bands.reserve(bands.size() + size_t(nbands > 0 ? nbands : 0));
  for (int i = 0; i < nbands; i++)
    bands.push_back(gvxCheckAlloc(fill ? new (std::nothrow) Band(hdr)
                                       : new (std::nothrow) Band(hdr, gvxNoFill),
                                  "gvxGrid<T, RASTER>::create"));
}

// A cumulative array of the n voxels of an axis has n + 1 entries.
static inline float* gvxDupCoords(const float* s, int n)
{
  if (!s) return nullptr;
  const size_t len = size_t(n < 0 ? 0 : n) + 1;
  float* d = gvxCheckAlloc(new (std::nothrow) float[len], "gvxGrid<T, RASTER>::copy");
  std::copy(s, s + len, d);
  return d;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::copy(const gvxGrid& other)
{
  Sx = gvxDupCoords(other.Sx, other.hdr.nx);
  Sy = gvxDupCoords(other.Sy, other.hdr.ny);
  Sz = gvxDupCoords(other.Sz, other.hdr.nz);
  nbands = other.nbands;
  bands.clear();
  for (int i = 0; i < nbands; i++) bands.push_back(other.bands[i]->Dup());
  hdr = gvxDupHeader(&other.hdr);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::destroy()
{
  for (Band* b : bands) delete b;
  bands.clear();
  gvxDelHeader(&hdr);
  delete[] Sx;
  delete[] Sy;
  delete[] Sz;
  Sx = Sy = Sz = nullptr;
}
