// Volumes one voxel thick along some axis, through every renderer and mode:
// the sanitizer build checks that no read leaves the band or the mask and
// that no value reaches a byte undefined.

#include "render/render_support.h"

namespace {

template<class T>
class SingleSlice : public ::testing::Test {
};
typedef ::testing::Types<gvxUChar, gvxInt32, gvxDouble> SliceTypes;
TYPED_TEST_SUITE(SingleSlice, SliceTypes, ElementTypeNames);

} // namespace

TYPED_TEST(SingleSlice, EveryRenderer)
{
  // Each axis is one voxel thick in at least one size, and {1, 1, 1} is thin along all three.
  const int sizes[][3] = {{4, 3, 1}, {1, 3, 4}, {3, 1, 2}, {1, 1, 1}};
  const int axisModes[] = {
      0, GVX_RENDER_MIN, GVX_RENDER_MAX, GVX_RENDER_SUM, GVX_RENDER_SURFACE, GVX_RENDER_DEPTH};
  const int options = GVX_RENDER_CONTOUR | GVX_RENDER_GOPACITY | GVX_RENDER_SHADE;
  const int rayModes[] = {0,
                          options,
                          GVX_RENDER_SUM,
                          GVX_RENDER_MAX,
                          GVX_RENDER_MIN,
                          GVX_RENDER_SURFACE,
                          GVX_RENDER_DEPTH};
  for (const auto& n : sizes) {
    VolPtr v = makeVol(ElemCode<TypeParam>::value, n[0], n[1], n[2]);
    // Values are at least 1 and distinct within each volume; {1, 1, 1} holds the single value 1.
    fillExact(v.get(), 0, [](int x, int y, int z) { return 3 * x + 5 * y + 7 * z + 1; });
    v->setCSharpness(1.5f, 0);
    // The mask keeps voxels where x + y + z is even, so voxel (0, 0, 0) is always kept.
    VolPtr m = makeMask(n[0], n[1], n[2], [](int x, int y, int z) { return (x + y + z) % 2 == 0; });
    for (int dir = 1; dir <= 6; dir++) {
      // Directions 1-2 give ny x nz images, 3-4 nx x nz and 5-6 nx x ny; {4, 3, 1} along direction
      // 5 gives 4 x 3.
      const int cols = dir <= 2 ? n[1] : n[0], rows = dir <= 4 ? n[2] : n[1];
      for (int type : axisModes) {
        const Image im = renderImage(v.get(), dir, type, m.get());
        EXPECT_EQ(im.cols, cols);
        EXPECT_EQ(im.rows, rows);
      }
      const Image tf = renderTFImage(v.get(), dir, options, m.get());
      // Three bytes a pixel: {4, 3, 1} along direction 1 gives 3 x 1 x 3 = 9.
      EXPECT_EQ(tf.px.size(), size_t(3 * cols * rows));
      renderTFImage(v.get(), dir, 0);
    }
    for (int type : rayModes) {
      // These images are left unchecked; only the sanitizer judges these runs.
      arbitraryImage(v.get(), 30, 60, 5, 4, 0, 0, type);
      arbitraryImage(v.get(), -45, 10, 4, 5, 0, 0, type, m.get());
    }
  }
}
