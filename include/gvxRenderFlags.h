// Codes of the renderers: the six axis directions of render and renderTF, and
// the option bits of all three renderers.
#ifndef GVX_RENDER_FLAGS_H
#define GVX_RENDER_FLAGS_H

// Rays along +x, -x, +y, -y, +z, -z.
typedef int projDir;
enum {
  gvxDirNone = -1,
  gvxXPDir = 1,
  gvxXNDir = 2,
  gvxYPDir = 3,
  gvxYNDir = 4,
  gvxZPDir = 5,
  gvxZNDir = 6
};

typedef int renderFlags;
enum {
  GVX_RENDER_CONTOUR = 0x1,
  GVX_RENDER_GOPACITY = 0x2,
  GVX_RENDER_SHADE = 0x4,
  GVX_RENDER_MAX = 0x20,
  GVX_RENDER_MIN = 0x40,
  GVX_RENDER_SUM = 0x80,
  GVX_RENDER_SURFACE = 0x100,
  GVX_RENDER_DEPTH = 0x200
};

#endif
