// The grid's list of transfer functions and the texts in its own header.
//
// An index that names no entry never reaches the list: a missing title is
// null, a value 0, and the point operations without an active entry do
// nothing.

template<class T, class RASTER>
int gvxGrid<T, RASTER>::appendTF(gvxTransFunc* tf)
{
  tfuncs.push_back(gvxCheckAlloc(tf, "gvxGrid<T, RASTER>::addTF"));
  return tfnum++;
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::addDefaultTF()
{
  return appendTF(new (std::nothrow) gvxTransFunc(gvxMinT(hdr.dtype), gvxMaxT(hdr.dtype)));
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::addTFFromTxt(char** txt)
{
  return appendTF(new (std::nothrow) gvxTransFunc(txt));
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::addTFsFromHeader(gvxHeader* h)
{
  if (!h || !h->tf) return;
  for (int i = 0; i < h->tfnum; i++) addTFFromTxt(h->tf + 5 * size_t(i));
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::addTFtoHdr(const char** txt)
{
  gvxAddHdrTF(&hdr, txt);
  addTFFromTxt(const_cast<char**>(txt)); // the constructor only reads the texts
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::delTFinHdr(int act)
{
  gvxDelHdrTF(&hdr, act);
}

// The copy's cursor names no point. A bad index adds nothing and gives -1.
template<class T, class RASTER>
int gvxGrid<T, RASTER>::dupTF(int tf)
{
  if (!validTF(tf)) return -1;
  return appendTF(new (std::nothrow) gvxTransFunc(*tfuncs[tf]));
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::delTF(int n)
{
  if (n < 0) n = tfnum - 1;
  if (!validTF(n)) return;
  delete tfuncs[n];
  tfuncs.erase(tfuncs.begin() + n);
  tfnum--;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setActiveTF(int n)
{
  activetf = n < tfnum - 1 ? n : tfnum - 1;
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::getActiveTF() const
{
  return activetf;
}

template<class T, class RASTER>
int gvxGrid<T, RASTER>::getTFNum() const
{
  return tfnum;
}

template<class T, class RASTER>
char* gvxGrid<T, RASTER>::getTFTitle(int n) const
{
  return validTF(n) ? tfuncs[n]->getTFTitle() : nullptr;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::setFirstTFPoint(int tf)
{
  if (gvxTransFunc* t = activeTF()) t->setFirstPoint(tf);
}

template<class T, class RASTER>
bool gvxGrid<T, RASTER>::setNextTFPoint()
{
  gvxTransFunc* t = activeTF();
  return t ? t->setNextPoint() : false;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::getActualTFPoint(float& pos, float& val)
{
  if (gvxTransFunc* t = activeTF()) t->getActualPoint(pos, val);
}

template<class T, class RASTER>
float gvxGrid<T, RASTER>::getActualTFValue(int tf, float pos)
{
  gvxTransFunc* t = activeTF();
  return t ? t->getValue(tf, pos) : 0.0f;
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::eraseActualTFPoint()
{
  if (gvxTransFunc* t = activeTF()) t->eraseActualPoint();
}

template<class T, class RASTER>
void gvxGrid<T, RASTER>::addTFPoint(int tfi, int c, float x, float v)
{
  if (validTF(tfi)) tfuncs[tfi]->addValue(c, x, v);
}
