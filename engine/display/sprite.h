// Sprites, beams and ribbons: camera-facing quads and strips built directly
// in screen space as ZScreenVertex records from world points. Each builder
// either draws at once (a triangle strip on texture stage 0) or, given an
// output array, only fills it for the caller to batch. Colours are engine
// colour values 0-255 (128 = full); a colour array is red, green, blue, alpha.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"

struct ZTexture;

// Sprite at a world point, half sizes in world units, turned by `angle`
// radians; `out` (4 vertices) or null to draw. 1 drawn or built, 0 not visible.
int32_t zdDrawSprite(ZVector* point, float halfWidth, float halfHeight, float angle,
                     ZTexture* texture, int32_t flipU, int32_t flipV, int32_t red, int32_t green,
                     int32_t blue, int32_t alpha, ZScreenVertex* out, float depthOffset);
// As zdDrawSprite with a colour per corner (four arrays of four values).
int32_t zdDrawSpriteColours(ZVector* point, float halfWidth, float halfHeight, float angle,
                            ZTexture* texture, int32_t flipU, int32_t flipV,
                            const int32_t* colour0, const int32_t* colour1,
                            const int32_t* colour2, const int32_t* colour3, ZScreenVertex* out,
                            float depthOffset);
// Sprite with half sizes in pixels.
int32_t zdDrawSpriteAligned(ZVector* point, float halfWidth, float halfHeight, float angle,
                            ZTexture* texture, int32_t flipU, int32_t flipV, int32_t red,
                            int32_t green, int32_t blue, int32_t alpha, ZScreenVertex* out,
                            float depthOffset);
int32_t zdDrawSpriteAlignedColours(ZVector* point, float halfWidth, float halfHeight,
                                   float angle, ZTexture* texture, int32_t flipU, int32_t flipV,
                                   const int32_t* colour0, const int32_t* colour1,
                                   const int32_t* colour2, const int32_t* colour3,
                                   ZScreenVertex* out, float depthOffset);

// Beam between two world points with widths and cap lengths in world units;
// `out` (8 vertices) or null to draw. 1 drawn or built, else 0.
int32_t zdDrawBeam(ZVector* start, float startWidth, float startCap, const int32_t* startColour,
                   ZVector* end, float endWidth, float endCap, const int32_t* endColour,
                   ZTexture* texture, ZScreenVertex* out, float depthOffset);
// The same with widths and cap lengths in pixels.
int32_t zDrawScreenBeam(ZVector* start, float startWidth, float startCap,
                        const int32_t* startColour, ZVector* end, float endWidth, float endCap,
                        const int32_t* endColour, ZTexture* texture, ZScreenVertex* out,
                        float depthOffset);
// As zdDrawBeam with an end behind the camera (clip depth 3 or less) moved
// to where the beam crosses that depth; 0 when both ends are behind.
int32_t zdDrawBeamClipped(ZVector* start, float startWidth, float startCap,
                          const int32_t* startColour, ZVector* end, float endWidth, float endCap,
                          const int32_t* endColour, ZTexture* texture, ZScreenVertex* out,
                          float depthOffset);

// Ribbon through `count` (at least 2) world points with world widths (the
// pixel widths go to `pixelWidths`) and four colour values a point; `out`
// holds 2 x count + 4 vertices. The vertex count, 0 when a point is not
// visible. The caller draws the strip.
int32_t zdBuildRibbon(int32_t count, ZVector* points, const float* widths, float* pixelWidths,
                      const int32_t* colours, ZScreenVertex* out, float depthOffset);
// The same with widths in pixels.
int32_t zBuildScreenRibbon(int32_t count, ZVector* points, const float* widths,
                           const int32_t* colours, ZScreenVertex* out, float depthOffset);

// A point of a clipped ribbon: its world point, its clip-space transform
// (filled by the clipping) and eight attributes that follow it through the
// clipping: width, then red, green, blue, alpha; the rest are carried along.
struct ZRibbonPoint {
  ZVector point;
  ZVector clip;
  float attributes[8];
};
// Moves the end of a segment that lies at clip depth 3 or less to where the
// segment crosses it: 0 both behind, 1 `a` moved, 2 `b` moved, 3 neither.
int32_t zClipSegmentToDepth(ZRibbonPoint* a, ZRibbonPoint* b);
// Ribbon through the visible runs of the points joined into one strip;
// `out` holds 10 x count vertices. The number of vertices written.
int32_t zdBuildClippedRibbon(int32_t count, const ZRibbonPoint* points, ZScreenVertex* out,
                             float depthOffset);
