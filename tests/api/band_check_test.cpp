// Band arguments: every grid operation that needs an existing band stops the
// process with an assertion line naming itself, instead of reading or writing
// out of bounds; -1 passes where it means every band.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "format/formatTestUtil.h"
#include "gvxGrid.h"

namespace {

typedef gvxGrid<gvxUChar, gvxRawRaster<gvxUChar>> Grid;

struct Call {
  const char* op;  // the operation the assertion line has to name
  std::function<void(Grid&, int)> run;
  const char* condition = "validBand(band)";  // the condition the line quotes
};

// One-band 2x2x2 grid; each operation is called with bands 1 and -2 (and -1
// where -1 does not stand for every band).
const std::vector<Call>& calls()
{
  static gvxUChar buf[4];
  static const std::vector<Call> c = {
      {"getVal", [](Grid& g, int b) { g.getVal(0, 0, 0, b); }},
      {"getWrap", [](Grid& g, int b) { g.getWrap(0, 0, 0, b); }},
      {"setVal", [](Grid& g, int b) { g.setVal(0, 0, 0, 1.0f, b); }},
      {"dupBand", [](Grid& g, int b) { g.dupBand(b); }, "validBand(b)"},
      {"rowStartX", [](Grid& g, int b) { g.rowStartX(0, 0, b); }},
      {"rowCountX", [](Grid& g, int b) { g.rowCountX(0, 0, b); }},
      {"getStartPtr", [](Grid& g, int b) { g.getStartPtr(b); }},
      {"getBand", [](Grid& g, int b) { g.getBand(b); }},
      {"get", [](Grid& g, int b) { g.get(0, 0, 0, b); }},
      {"set", [](Grid& g, int b) { g.set(0, 0, 0, gvxUChar(1), b); }},
      {"getSlice", [](Grid& g, int b) { g.getSlice(buf, 0, b); }},
      {"setSlice", [](Grid& g, int b) { g.setSlice(buf, 0, b); }},
      {"rowStartPtr", [](Grid& g, int b) { g.rowStartPtr(0, 0, b); }},
      {"rowEndPtr", [](Grid& g, int b) { g.rowEndPtr(0, 0, b); }},
      {"getTypeMax", [](Grid& g, int b) { g.getTypeMax(-1, b); }},
      {"getTypeMin", [](Grid& g, int b) { g.getTypeMin(-1, b); }},
  };
  return c;
}

// Operations for which -1 means every band, and the condition they assert.
const char* const kEveryBandOrOne = "band == -1 || validBand(band)";

const std::vector<Call>& allBandCalls()
{
  static const std::vector<Call> c = {
      {"getAbsMax", [](Grid& g, int b) { g.getAbsMax(b); }, kEveryBandOrOne},
      {"getAbsMin", [](Grid& g, int b) { g.getAbsMin(b); }, kEveryBandOrOne},
      {"getMean", [](Grid& g, int b) { g.getMean(b); }, kEveryBandOrOne},
      {"scale", [](Grid& g, int b) { g.scale(2.0f, b); }, kEveryBandOrOne},
      {"normalize", [](Grid& g, int b) { g.normalize(b); }, kEveryBandOrOne},
  };
  return c;
}

std::string assertionNaming(const char* op, const char* condition)
{
  return gvxtest::assertionFailure(std::string("gvxGrid<T, RASTER>::") + op, condition);
}

TEST(GridBandArgument, ABandThatDoesNotExistStopsTheOperationThatReceivedIt)
{
  for (const Call& c : calls())
    for (int b : {1, -1, -2}) {
      Grid g(2, 2, 2, gvxUCharType, 1);
      EXPECT_DEATH(c.run(g, b), assertionNaming(c.op, c.condition)) << c.op << " band " << b;
    }
  for (const Call& c : allBandCalls())
    for (int b : {1, -2}) {
      Grid g(2, 2, 2, gvxUCharType, 1);
      EXPECT_DEATH(c.run(g, b), assertionNaming(c.op, c.condition)) << c.op << " band " << b;
    }
}

TEST(GridBandArgument, MinusOneStillMeansEveryBand)
{
  Grid g(2, 1, 1, gvxUCharType, 2);
  g.setVal(0, 0, 0, 10.0f, 0);
  g.setVal(1, 0, 0, 40.0f, 1);
  EXPECT_EQ(g.getAbsMax(-1), 40.0f);
  EXPECT_EQ(g.getAbsMin(-1), 0.0f);
  g.scale(2.0f, -1);
  EXPECT_EQ(g.getVal(0, 0, 0, 0), 20.0f);
  EXPECT_EQ(g.getVal(1, 0, 0, 1), 80.0f);
  // the last band is the highest index that passes
  EXPECT_EQ(g.dupBand(1), 2);
  EXPECT_EQ(g.getVal(1, 0, 0, 2), 80.0f);
}

TEST(GridBandArgument, AGridWithoutBandsHasNoBandZero)
{
  Grid g(2, 2, 2, gvxUCharType, 0);
  EXPECT_DEATH(g.getVal(0, 0, 0, 0), assertionNaming("getVal", "validBand(band)"));
  EXPECT_EQ(g.getNX(0), 0);  // the size queries answer 0 instead
}

// A rectilinear header has to bring the extents its coordinates are summed
// from; without them the constructor refuses it.
TEST(GridFromHeader, RectilinearHeaderWithoutExtentsIsRefused)
{
  const char* const xy = "h.vtype != gvxRectXYZ || ((h.rx || h.nx <= 0) && (h.ry || h.ny <= 0))";
  const char* const z = "(h.vtype != gvxRectZ && h.vtype != gvxRectXYZ) || h.rz || h.nz <= 0";
  const struct {
    gvxGridType type;
    bool rx, ry, rz;
    const char* condition;
  } cases[] = {
      {gvxRectZ, true, true, false, z},
      {gvxRectXYZ, false, true, true, xy},
      {gvxRectXYZ, true, false, true, xy},
      {gvxRectXYZ, true, true, false, z},
  };
  float ext[3] = {1.0f, 2.0f, 3.0f};
  for (const auto& c : cases) {
    gvxHeader h = gvxDefaultHeader(3, 3, 3, gvxUCharType, 1);
    h.vtype = c.type;
    h.rx = c.rx ? ext : nullptr;
    h.ry = c.ry ? ext : nullptr;
    h.rz = c.rz ? ext : nullptr;
    EXPECT_DEATH(Grid g(h), assertionNaming("gvxGrid", c.condition))
        << c.type << c.rx << c.ry << c.rz;
  }
  // with all its extents the same header makes a grid
  gvxHeader h = gvxDefaultHeader(3, 3, 3, gvxUCharType, 1);
  h.vtype = gvxRectXYZ;
  h.rx = h.ry = h.rz = ext;
  Grid g(h);
  EXPECT_FLOAT_EQ(g.getGWSizeZ(), 6.0f);
}

}  // namespace
