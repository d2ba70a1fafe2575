// Band list, dimension and type queries, header, comments and voxel access.

// A position outside 0..band count appends, as -1 does.
template<class T, class RASTER>
int gvxGrid<T, RASTER>::addBand(int pos)
{
  Band* b = gvxCheckAlloc(new (std::nothrow) Band(hdr), "gvxGrid<T, RASTER>::addBand");
  const int before = nbands;
  if (pos >= 0 && pos <= nbands)
    bands.insert(bands.begin() + pos, b);
  else
    bands.push_back(b);
  nbands++;
  hdr.nbands++;
  return before;
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::dupBand(int b)
{
  GVX_ASSERT(validBand(b));
  bands.push_back(bands[b]->Dup());
  hdr.nbands++;
  return nbands++;
}

// A position that names no band (or a grid without bands) changes nothing.
template<class T, class RASTER>
void gvxGrid<T, RASTER>::delBand(int pos)
{
  if (pos == -1) pos = nbands - 1;
  if (!validBand(pos)) return;
  hdr.nbands--;
  nbands--;
  delete bands[pos];
  bands.erase(bands.begin() + pos);
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::getNX(int band) const
{
  return validBand(band) ? bands[band]->getNX() : 0;
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::getNY(int band) const
{
  return validBand(band) ? bands[band]->getNY() : 0;
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::getNZ(int band) const
{
  return validBand(band) ? bands[band]->getNZ() : 0;
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::getNBands() const
{
  return nbands;
}

template<class T, class RASTER>
gvxDataType gvxGrid<T, RASTER>::getDType() const
{
  return hdr.dtype;
}

// The record shares every array with the grid; the caller releases none.
template<class T, class RASTER>
gvxHeader gvxGrid<T, RASTER>::getHeader() const
{
  return hdr;
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::rowStartX(int y, int z, int band) const
{
  GVX_ASSERT(validBand(band));
  return bands[band]->rowStartX(y, z);
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::rowCountX(int y, int z, int band) const
{
  GVX_ASSERT(validBand(band));
  return bands[band]->rowCountX(y, z);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getVal(int x, int y, int z, int band) const
{
  GVX_ASSERT(validBand(band));
  return float(bands[band]->get(x, y, z));
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getWrap(int x, int y, int z, int band) const
{
  GVX_ASSERT(validBand(band));
  return float(bands[band]->getWrap(x, y, z));
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setVal(int x, int y, int z, float val, int band)
{
  GVX_ASSERT(validBand(band));
  bands[band]->set(x, y, z, gvxSaturate<T>(val));
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setVal(float val)
{
  set(gvxSaturate<T>(val));
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::set(T val)
{
  for (Band* b : bands) b->set(val);
}

template<class T, class RASTER>
void* gvxGrid<T, RASTER>::getStartPtr(int band)
{
  GVX_ASSERT(validBand(band));
  if (hdr.dtype < gvxUCharType || hdr.dtype > gvxDoubleType) return nullptr;
  return bands[band]->rowStartPtr(0, 0);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::addComm(const char* txt)
{
  gvxAddHdrComment(&hdr, txt);
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setComm(int n, char** txt)
{
  gvxSetHdrComment(&hdr, n, txt);
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::getNComm() const
{
  return hdr.commentLines;
}

template<class T, class RASTER>
char* gvxGrid<T, RASTER>::getComm(int n) const
{
  return hdr.comment[n];
}
