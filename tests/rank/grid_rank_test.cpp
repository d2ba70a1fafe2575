// The grid's rank, edge and curvature operations: each runs its band filter
// on the chosen band only, or on every band for -1.

#include <functional>
#include <memory>

#include "voxelops/voxelops_support.h"

namespace {

// Every grid here holds int16 bands, so the expected results can be built with the band filters of
// this one element type.
typedef gvxInt16 T;

// Each operation is given twice: as the grid call that takes a band index (or -1), and as the same
// filter run on one band by itself, which makes the expected result.
const struct GridOp {
  const char* name;
  std::function<void(gvxVolume*, int)> grid;
  std::function<void(BandOf<T>*)> band;
} kOps[] = {
    {"divgradnorm", [](gvxVolume* v, int b) { v->divgradnorm(b); }, [](BandOf<T>* b) { b->divgradnorm(); }},
    {"edgeFilter N18", [](gvxVolume* v, int b) { v->edgeFilter(GVX_N18, 3, b); },
     [](BandOf<T>* b) { b->edgeFilter(GVX_N18, 3); }},
    {"min6Filter", [](gvxVolume* v, int b) { v->min6Filter(b); }, [](BandOf<T>* b) { b->min6Filter(); }},
    {"min18Filter", [](gvxVolume* v, int b) { v->min18Filter(b); }, [](BandOf<T>* b) { b->min18Filter(); }},
    {"min26Filter", [](gvxVolume* v, int b) { v->min26Filter(b); }, [](BandOf<T>* b) { b->min26Filter(); }},
    {"max6Filter", [](gvxVolume* v, int b) { v->max6Filter(b); }, [](BandOf<T>* b) { b->max6Filter(); }},
    {"max18Filter", [](gvxVolume* v, int b) { v->max18Filter(b); }, [](BandOf<T>* b) { b->max18Filter(); }},
    {"max26Filter", [](gvxVolume* v, int b) { v->max26Filter(b); }, [](BandOf<T>* b) { b->max26Filter(); }},
    {"median6Filter", [](gvxVolume* v, int b) { v->median6Filter(b); }, [](BandOf<T>* b) { b->median6Filter(); }},
    {"median18Filter", [](gvxVolume* v, int b) { v->median18Filter(b); }, [](BandOf<T>* b) { b->median18Filter(); }},
    {"median26Filter", [](gvxVolume* v, int b) { v->median26Filter(b); }, [](BandOf<T>* b) { b->median26Filter(); }},
};

// A band pattern that every one of the filters changes: a paraboloid for the
// curvature, with a band-dependent scatter on top.
int pattern(int x, int y, int z, int band)
{
  // The scatter term differs between bands, so the three bands never match. For example, at x=2,
  // y=2, z=0 in band 1 it is ((14+10+0+11) % 13) * 3 = 9 * 3 = 27.
  return (x - 2) * (x - 2) + (y - 2) * (y - 2) + ((x * 7 + y * 5 + z * 3 + band * 11) % 13) * 3;
}

// Compares all nx*ny*nz values of band b with the other band's values from its first row on. This
// needs both to be the same size and laid out in the same contiguous order.
bool sameBand(gvxVolume* v, int b, BandOf<T>* want)
{
  const int n = v->getNX(b) * v->getNY(b) * v->getNZ(b);
  const T* got = static_cast<const T*>(v->getStartPtr(b));
  const T* w = want->rowStartPtr(0, 0);
  return std::equal(got, got + n, w);
}

TEST(GridRank, EachOperationFiltersTheChosenBandOrEveryBand)
{
  for (const GridOp& op : kOps)
    for (int chosen : {1, -1}) {
      VolPtr v = makeGrid<T>(5, 4, 3, 3);
      for (int b = 0; b < 3; b++)
        fillExact(v.get(), b, [b](int x, int y, int z) { return pattern(x, y, z, b); });
      // Every band is copied before the grid call, because the filters work in place. Only the
      // bands the call should touch get filtered, so a stray filter on any other band shows up as
      // a mismatch.
      std::unique_ptr<BandOf<T>> want[3];
      for (int b = 0; b < 3; b++) {
        want[b].reset(static_cast<GridOf<T>*>(v.get())->getBand(b)->Dup());
        if (chosen == -1 || chosen == b) op.band(want[b].get());
      }
      // The filters change these bands: a dispatch to no band would pass.
      ASSERT_FALSE(sameBand(v.get(), 1, want[1].get())) << op.name;
      op.grid(v.get(), chosen);
      for (int b = 0; b < 3; b++)
        EXPECT_TRUE(sameBand(v.get(), b, want[b].get())) << op.name << " band " << chosen << " checks " << b;
    }
}

TEST(GridRank, GridWithoutBandsIsLeftAlone)
{
  VolPtr v = makeGrid<T>(4, 4, 4, 0);
  // With no bands, even the every-band form must leave the band count at zero.
  for (const GridOp& op : kOps) op.grid(v.get(), -1);
  EXPECT_EQ(v->getNBands(), 0);
}

} // namespace
