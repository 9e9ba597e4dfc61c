// Debug drawing: simple shapes drawn at once with the current camera, world
// matrix, texture and render states (only zdDrawBox unbinds the stage-0
// texture and zdDrawTexturedRect2D binds one). Colours are colour-table
// indices 0-255; the "second colour" of two-colour modes is (255, 255, 255)
// with the same alpha, the start marker (0, 0, 0).
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

struct ZTexture;

enum ZDebugShapeFlags : uint32_t {
  ZDEBUG_DOTS = 0x1,        // only points on the shape's grid
  ZDEBUG_TWOCOLOUR = 0x2,   // alternate segments in the second colour
  ZDEBUG_STARTMARK = 0x4,   // the first segment in the start-marker colour
  ZDEBUG_NOCAPS = 0x8,      // cylinder and cone
  ZDEBUG_UPPERHALF = 0x10,  // sphere
  ZDEBUG_LOWERHALF = 0x20,  // sphere
  ZDEBUG_MARKER = 64,       // points: exactly this value adds a marker
  ZDEBUG_OPEN = 0x100,      // polylines: do not close
  ZDEBUG_DASHED = 0x200,    // lines
};

// Length of a dash (and of the gap after it) of dashed lines, world units.
extern float zdDebugDashLength;

// ---- 3D ---------------------------------------------------------------------

void zdDrawPoint(float x, float y, float z, int32_t r, int32_t g, int32_t b, int32_t a,
                 uint32_t flags);
void zdDrawLine(float x1, float y1, float z1, float x2, float y2, float z2, int32_t r, int32_t g,
                int32_t b, int32_t a, uint32_t flags);
void zdDrawDashedLine(const ZVector* p1, const ZVector* p2, int32_t r, int32_t g, int32_t b,
                      int32_t a, uint32_t flags);
void zdDrawArrow(float x1, float y1, float z1, float x2, float y2, float z2, int32_t r, int32_t g,
                 int32_t b, int32_t a);
// Plane: normal x, y, z and distance. Flag 2: a checkerboard of cells x cells.
void zdDrawPlane(const ZVector* plane, float size, int32_t r, int32_t g, int32_t b, int32_t a,
                 uint32_t flags, int32_t cells);
void zdDrawDisc(const ZVector* centre, const ZVector* normal, float radius, int32_t segments,
                int32_t r, int32_t g, int32_t b, int32_t a);
// The open mantle of a cone; the axis is of unit length.
void zdDrawAngularCone(const ZVector* apex, const ZVector* axis, float length, float halfAngle,
                       int32_t segments, int32_t r, int32_t g, int32_t b, int32_t a);
void zdDrawEllipticCone(const ZVector* apex, const ZVector* axis, const ZVector* stretch,
                        float length, float angle1, float angle2, int32_t segments, int32_t r,
                        int32_t g, int32_t b, int32_t a);
// On the local y axis from 0 to height, placed by the matrix (null: none).
void zdDrawCylinder(float radius, float height, int32_t segments, int32_t r, int32_t g, int32_t b,
                    int32_t a, uint32_t flags, const ZMatrix* matrix);
void zdDrawCone(float radius, float height, int32_t segments, int32_t r, int32_t g, int32_t b,
                int32_t a, uint32_t flags, const ZMatrix* matrix);
// The matrix is required (null draws nothing).
void zdDrawCapsule(float radius, float height, int32_t segments, int32_t r, int32_t g, int32_t b,
                   int32_t a, uint32_t flags, const ZMatrix* matrix);
void zdDrawSphere(float x, float y, float z, float radius, int32_t segments, int32_t r, int32_t g,
                  int32_t b, int32_t a, uint32_t flags);
void zdDrawBox(const ZVector* position, const ZQuaternion* rotation, const ZVector* minimum,
               const ZVector* maximum, int32_t r, int32_t g, int32_t b, int32_t a);

// ---- 2D, in the plane z = 0 -------------------------------------------------

void zdDrawPoint2D(float x, float y, int32_t r, int32_t g, int32_t b, int32_t a, uint32_t flags);
void zdDrawLine2D(float x1, float y1, float x2, float y2, int32_t r, int32_t g, int32_t b,
                  int32_t a);
void zdDrawArrow2D(float x1, float y1, float x2, float y2, int32_t r, int32_t g, int32_t b,
                   int32_t a);
// Mode bit 0: dots; bit 0x80 or 2: filled (bit 2: alternate triangles in
// the second colour); otherwise an outline.
void zdDrawArc2D(float x, float y, float radius, float angle, int32_t segments, int32_t r,
                 int32_t g, int32_t b, int32_t a, uint32_t mode);
// `points` holds count x, y pairs.
void zdDrawPolyline2D(int32_t count, const float* points, int32_t r, int32_t g, int32_t b,
                      int32_t a, uint32_t flags);
// Style 0 a cross, 1 a plus, 2 a square; others draw nothing.
void zdDrawMarker2D(float x, float y, float size, int32_t r, int32_t g, int32_t b, int32_t a,
                    int32_t style);
void zdDrawTexturedRect2D(ZTexture* texture, float x, float y, float width, float height,
                          float angle, int32_t r, int32_t g, int32_t b, int32_t a);
