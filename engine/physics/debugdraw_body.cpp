// Debug drawing of bodies with their annotations, of joints (anchors, axes,
// limits and a symbol of the type), of controllers and controller graphs, and
// the deferred force and torque vectors.
#include <cstdio>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/physics/debugdraw_internal.h"

using namespace zphys;
using namespace zdbg;

namespace {

// Draws 3D bodies, joints, controllers, controller graphs and recorded debug vectors. zcBodyDraw
// chooses geometry and annotations by flags and goes on to the controllers in the body's list;
// zcJointDraw finds the first sub-joint and passes the sub-joints to DrawSubJoint, which calls the
// helpers for anchors, limits and symbols. These entry points set the world matrix and clear the
// texture, and the joint helpers rely on that. Render states are changed through scope objects, so
// where a block ends decides what a state applies to. The shared selection in zSimulationDebug can
// narrow what is drawn.
ZVector Reference(const ZBody* b, std::int32_t which) {
  ZVector p;
  zcBodyGetPosition(b, &p, which);
  return p;
}

bool Zero(const ZVector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The world anchor of a sub-joint on side 0 (body 1) or 1 (body 2).
ZVector WorldAnchor(const ZJoint* j, int side) {
  const ZBody* b = side ? j->body2 : j->body1;
  const ZVector& o = side ? j->world2Offset : j->world1Offset;
  // Without a body this side is fixed to the world, and the offset is itself the world position.
  return b ? Add(b->position, o) : Vec(o.x, o.y, o.z);
}

// A joint limit block's reference point: the lever from its body (absolute without one).
ZVector LeverPoint(const ZBody* b, const ZVector& lever) { return b ? Add(b->position, lever) : Vec(lever.x, lever.y, lever.z); }

bool SameSystem(const ZBody* b, const ZSimulationSystem* s) { return b && zcPtr<ZSimulationSystem>(b->system) == s; }

void Sphere(const ZVector& c, float radius, std::int32_t segments, std::int32_t r, std::int32_t g, std::int32_t b,
            std::int32_t a) {
  zdDrawSphere(c.x, c.y, c.z, radius, segments, r, g, b, a, 0);
}

// Anchors: lines to the bodies (white to the first, black to the second) and the anchor spheres.
void DrawAnchors(const ZJoint* j) {
  const float size = zSimulationDrawSettings.markerSize;
  const ZVector a1 = WorldAnchor(j, 0), a2 = WorldAnchor(j, 1);
  {
    // Depth testing is off inside this block so that the lines show through the bodies they run
    // into; the anchor spheres come after the block and are not affected.
    StateScope depth(ZRENDERSTATE_DEPTHTEST, 0);
    const bool fixed = j->type == ZJOINT_FIXED;
    const ZBody* bodies[2] = {j->body1, j->body2};
    const ZVector anchors[2] = {a1, a2};
    for (int side = 0; side < 2; ++side) {
      if (!bodies[side]) continue;
      const std::int32_t c = side ? 0 : 255;
      if (fixed) {
        Line(anchors[side], bodies[side]->position, c, c, c, 127, ZDEBUG_DASHED);
      } else {
        zdDrawArrow(anchors[side].x, anchors[side].y, anchors[side].z, bodies[side]->position.x,
                    bodies[side]->position.y, bodies[side]->position.z, c, c, c, 127);
      }
    }
  }
  // The first anchor's colour tells the kind of joint: blue for the limited types, red for fixed,
  // yellow for a spring, white for the rest.
  std::int32_t r = 255, g = 255, b = 255;
  switch (j->type) {
    case ZJOINT_LIMITEDBALLANDSOCKET: case ZJOINT_LIMITEDHINGE: case ZJOINT_LIMITEDLINE:
    case ZJOINT_LIMITEDPRISMATIC: case ZJOINT_LIMITEDPLANAR:
      r = 0; g = 0; b = 255;
      break;
    case ZJOINT_FIXED:
      r = 255; g = 0; b = 0;
      break;
    case ZJOINT_SPRING:
      r = 255; g = 255; b = 0;
      break;
    default:
      break;
  }
  {
    AlphaScope alpha(63);
    // The first anchor is a translucent sphere twice the size of the solid second one. Where a
    // joint pins two points together, the small sphere sits inside the large one, and drift shows
    // as the two coming apart.
    Sphere(a1, size * 0.5f, 3, r, g, b, 63);
  }
  Sphere(a2, size * 0.25f, 3, 0, 0, 0, 127);
}

// An unlimited distance is drawn as 10000 units, so that the line or box keeps a usable size.
float Limited(float d) { return d == ZPHYS_NOLIMIT ? 10000.0f : d; }

void DrawMovementLimits(const ZJoint* j) {
  // A range test on the enum, so it depends on the order of the joint types: those between
  // ZJOINT_LINE and ZJOINT_BOX are taken to have movement limits.
  if (j->type < ZJOINT_LINE || j->type > ZJOINT_BOX) return;
  const std::int32_t r = 100, g = 100, b = 100, a = 90;
  AlphaScope alpha(a);
  const ZVector at = WorldAnchor(j, 0);
  const ZVector* ax = j->worldAxes;
  const float d0 = Limited(j->maxDist[0]), d1 = Limited(j->maxDist[1]), d2 = Limited(j->maxDist[2]);
  const bool sphere = (j->flags & ZJOINTFLAG_MOVEMENTSPHERE) != 0;
  // The free axes are the last dof of the three, matching DrawSubJoint, which shows the first 3 -
  // dof. So one degree of freedom uses axis 2, two use axes 1 and 2, and three use all.
  switch (j->dof) {
    case 1:
      Line(Sub(at, Scale(ax[2], d2)), Add(at, Scale(ax[2], d2)), r, g, b, a, 0);
      break;
    case 2:
      if (sphere) {
        // A round limit within a plane is a disc about axis 0, the constrained one; d1 serves as
        // the radius and d2 is not used.
        zdDrawDisc(&at, &ax[0], d1, 50, r, g, b, a);
      } else {
        // The fifth corner repeats the first, so four lines between neighbours close the
        // rectangle. With d1 = 2 and d2 = 3 the corners along axes 1 and 2 are (2, 3), (-2, 3),
        // (-2, -3), (2, -3) and (2, 3) again.
        const ZVector c[5] = {Add(at, Add(Scale(ax[1], d1), Scale(ax[2], d2))),
                              Add(at, Add(Scale(ax[1], -d1), Scale(ax[2], d2))),
                              Add(at, Add(Scale(ax[1], -d1), Scale(ax[2], -d2))),
                              Add(at, Add(Scale(ax[1], d1), Scale(ax[2], -d2))),
                              Add(at, Add(Scale(ax[1], d1), Scale(ax[2], d2)))};
        for (int i = 0; i < 4; ++i) Line(c[i], c[i + 1], r, g, b, a, 0);
      }
      break;
    case 3:
      if (sphere) {
        Sphere(at, d0, 20, r, g, b, a);
      } else {
        for (int side = -1; side <= 1; side += 2) {
          // side takes the values -1 and 1, which gives the two faces at -d0 and d0 along axis 0;
          // the edges joining the faces are not drawn.
          const ZVector face = Add(at, Scale(ax[0], d0 * static_cast<float>(side)));
          const ZVector c[5] = {Add(face, Add(Scale(ax[1], d1), Scale(ax[2], d2))),
                                Add(face, Add(Scale(ax[1], -d1), Scale(ax[2], d2))),
                                Add(face, Add(Scale(ax[1], -d1), Scale(ax[2], -d2))),
                                Add(face, Add(Scale(ax[1], d1), Scale(ax[2], -d2))),
                                Add(face, Add(Scale(ax[1], d1), Scale(ax[2], d2)))};
          for (int i = 0; i < 4; ++i) Line(c[i], c[i + 1], r, g, b, a, 0);
        }
      }
      break;
    default:
      break;
  }
}

void DrawRotationLimits(const ZJoint* j) {
  // The flag alone is not enough: the angle must be a real limit and the limit block must exist
  // before its levers or planes are read.
  if (!(j->flags & ZJOINTFLAG_LIMITEDROTATION) || j->maxAngle1 == ZPHYS_NOLIMIT || !j->rotationLimit) return;
  const float length = 13.0f * zSimulationDrawSettings.markerSize;
  const ZVector apex = WorldAnchor(j, 1);
  Arrow(apex, Scale(j->world1LimitAxis, length), 255, 0, 0, 127);
  Arrow(apex, Scale(j->world1LimitUp, length), 0, 255, 0, 127);
  Arrow(apex, Scale(j->world1LimitSide, length), 0, 0, 255, 127);
  if (j->flags & ZJOINTFLAG_ROTATIONCONE) {
    const ZJointRotationLimit* cone = zJointCone(j);
    {
      AlphaScope alpha(90);
      if (j->flags & ZJOINTFLAG_ELLIPTICROTATIONCONE) {
        zdDrawEllipticCone(&apex, &j->world1LimitAxis, &j->world1LimitUp, length, j->maxAngle1, j->maxAngle2, 40,
                           100, 100, 100, 90);
      } else {
        zdDrawAngularCone(&apex, &j->world1LimitAxis, length, j->maxAngle1, 40, 100, 100, 100, 90);
      }
    }
    // The cone's alpha scope has ended, so this fainter value covers the two reference spheres.
    // Each radius is half of zJointLimitLever, so the spheres touch when their points are exactly
    // that far apart and overlap when closer.
    AlphaScope alpha(40);
    Sphere(LeverPoint(j->body1, cone->worldLever1), zJointLimitLever * 0.5f, 20, 40, 40, 40, 40);
    Sphere(LeverPoint(j->body2, cone->worldLever2), zJointLimitLever * 0.5f, 20, 40, 40, 40, 40);
  } else if (j->flags & ZJOINTFLAG_ROTATIONPLANES) {
    const ZJointPlaneLimit* planes = zJointPlanes(j);
    AlphaScope alpha(90);
    // Each limit plane as a triangle from the apex, its normal turned to face the limit axis.
    for (int i = 0; i < 4; ++i) {
      ZVector n = planes->worldPlanes[i];
      if (Dot(n, j->world1LimitAxis) < 0.0f) n = Neg(n);
      const ZVector side = Unit(Cross(n, j->world1LimitAxis));
      // This is the limit axis with its part along n removed, since (n x a) x n = a - n (n . a)
      // for a unit n. The triangle therefore lies in the limit plane and opens from the apex
      // towards the axis, as wide at its far end as it is long.
      const ZVector along = Unit(Cross(side, n));
      ZShapeTriangle t;
      t.vertex[0] = apex;
      t.vertex[1] = Add(apex, Add(Scale(along, length), Scale(side, length * 0.5f)));
      t.vertex[2] = Add(apex, Sub(Scale(along, length), Scale(side, length * 0.5f)));
      t.normal = n;
      zDrawTriangle(&t, 100, 100, 100, 90);
    }
    AlphaScope reference(40);
    Sphere(LeverPoint(j->body1, planes->leverWorld), 20.0f, 20, 40, 40, 40, 40);
  }
}

void DrawTwistLimit(const ZJoint* j) {
  if (!(j->flags & ZJOINTFLAG_LIMITEDTWIST) || j->maxTwist == ZPHYS_NOLIMIT || !j->twistLimit) return;
  const float length = 13.0f * zSimulationDrawSettings.markerSize;
  const ZVector apex = WorldAnchor(j, 1);
  Arrow(apex, Scale(j->world2LimitAxis, length), 255, 0, 255, 127);
  Arrow(apex, Scale(j->world2LimitUp, length), 0, 255, 255, 127);
  Arrow(apex, Scale(Cross(j->world2LimitAxis, j->world2LimitUp), length), 0, 0, 255, 127);
  // The twist limit is shown as a cone about the line from the first anchor to the reference point
  // carried by body 1, with maxTwist setting its angle.
  const ZVector reference = LeverPoint(j->body1, j->twistLimit->worldLever1);
  const ZVector axis = Unit(Sub(reference, WorldAnchor(j, 0)));
  AlphaScope alpha(90);
  zdDrawAngularCone(&apex, &axis, length, j->maxTwist, 40, 100, 100, 100, 90);
}

void DrawSymbol(ZJoint* j) {
  switch (j->type) {
    case ZJOINT_LIMITEDBALLANDSOCKET: case ZJOINT_LIMITEDLINE: case ZJOINT_LIMITEDPLANAR:
      // The limited types add their rotation limits and then share the drawing of the unlimited
      // ones.
      DrawRotationLimits(j);
      [[fallthrough]];
    case ZJOINT_BALLANDSOCKET: case ZJOINT_PERPENDICULAR: case ZJOINT_FIXEDDIRECTION: case ZJOINT_FIXEDORIENTATION:
    case ZJOINT_LINE: case ZJOINT_PLANAR: case ZJOINT_TWISTABLEPLANAR: case ZJOINT_BOX: case ZJOINT_FIXED:
    case ZJOINT_SPRING: case ZJOINT_FASTSPRING:
      DrawMovementLimits(j);
      DrawAnchors(j);
      Line(WorldAnchor(j, 0), WorldAnchor(j, 1), 160, 30, 30, 127, ZDEBUG_DASHED);
      break;
    case ZJOINT_HINGE: case ZJOINT_LIMITEDHINGE: case ZJOINT_SPRUNGHINGE: case ZJOINT_SLIDINGHINGE:
    case ZJOINT_TWISTINGHINGE: case ZJOINT_WHEEL: {
      // A cylinder along the hinge axis between the anchors of the first two sub-joints.
      const ZVector p = WorldAnchor(j, 0), q = WorldAnchor(j + 1, 0);
      const ZVector d = Sub(q, p);
      const float h = Len(d);
      // Coinciding anchors give no direction to build the turn from.
      if (h > 0.0f) {
        ZQuaternion turn;
        zQuaternionFromDirectionRoll(&turn, &d, 0.0f);
        ZMatrix m;
        Transform(&m, &turn, &p);
        zdDrawCylinder(zSimulationDrawSettings.markerSize * 0.5f, h, zSimulationDrawSettings.tessellation, 100,
                       100, 100, 127, 0, &m);
      }
      if (j->flags & ZJOINTFLAG_LIMITEDROTATION) DrawRotationLimits(j);
      // Triangles towards the first body in white and towards the second in black.
      const ZBody* bodies[2] = {j->body1, j->body2};
      for (int side = 0; side < 2; ++side) {
        if (!bodies[side]) continue;
        ZShapeTriangle t;
        t.vertex[0] = p;
        t.vertex[1] = q;
        t.vertex[2] = bodies[side]->position;
        t.normal = Unit(Cross(Sub(t.vertex[1], t.vertex[0]), Sub(t.vertex[2], t.vertex[0])));
        const std::int32_t c = side ? 0 : 255;
        zDrawTriangle(&t, c, c, c, 127);
      }
      break;
    }
    case ZJOINT_PRISMATIC: case ZJOINT_LIMITEDPRISMATIC: case ZJOINT_SPRUNGPRISMATIC:
      DrawMovementLimits(j);
      DrawAnchors(j);
      DrawRotationLimits(j);
      break;
    default:
      break;
  }
}

void DrawGroups(const ZJoint* j) {
  static const std::int32_t kColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                              {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
  const float size = zSimulationDrawSettings.jointGroupScale;
  const ZBody* bodies[2] = {j->body1, j->body2};
  for (const ZBody* b : bodies) {
    // Group 0 means no group. Other numbers share six colours by remainder: group 1 is green, and
    // so is group 7.
    if (!b || !b->jointGroup) continue;
    const std::int32_t* c = kColours[b->jointGroup % 6];
    const ZVector hi = Vec(size, size, size), lo = Vec(0.0f, 0.0f, 0.0f);
    // The box runs from 0 to size instead of being centred, so the body's position is one of its
    // corners.
    zdDrawBox(&b->position, &b->orientation, &lo, &hi, c[0], c[1], c[2], 127);
  }
}

void DrawSubJoint(ZJoint* j, std::uint32_t flags, bool first) {
  if (flags & ZJOINTDRAW_SHOWSUBJOINTAXES) {
    const float length = 6.0f * zSimulationDrawSettings.markerSize;
    const ZVector at = WorldAnchor(j, 0);
    static const std::int32_t kRgb[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Shows the constrained axes: a dof of 1 gives two arrows, a dof of 3 none.
    for (std::int32_t i = 0; i < 3 - j->dof && i < 3; ++i)
      Arrow(at, Scale(j->worldAxes[i], length), kRgb[i][0], kRgb[i][1], kRgb[i][2], 127);
  }
  if ((first && (flags & ZJOINTDRAW_SHOWOFFSETS)) || (flags & ZJOINTDRAW_SHOWSUBJOINTOFFSETS)) DrawAnchors(j);
  if (flags & ZJOINTDRAW_SHOWDOF) DrawMovementLimits(j);
  if (flags & ZJOINTDRAW_SHOWLIMITS) DrawRotationLimits(j);
  if (flags & ZJOINTDRAW_SHOWTWISTLIMITS) DrawTwistLimit(j);
  if (first && (flags & ZJOINTDRAW_SHOWJOINTS)) DrawSymbol(j);
}

void ArrowFromCentre(ZBody* body, const ZVector& v, float scale, std::int32_t r, std::int32_t g, std::int32_t b,
                     const ZMatrix* matrix) {
  if (Zero(v)) return;
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  Arrow(Reference(body, 2), Scale(v, scale), r, g, b, 127);
}

}  // namespace

// ---------------------------------------------------------------------------
// Bodies

void zBodyDrawGeometry(ZBody* body, std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                       std::int32_t b, std::int32_t a, std::uint32_t passFlags) {
  const bool collisionView = (flags & (ZDRAW_SHOWLOCALGEOMETRY | ZDRAW_SHOWGEOMETRY)) != 0;
  // A body that belongs to a system gets no ordinary drawing here; asking for its collision view
  // still works.
  if (body->system && !collisionView) return;
  // Alpha decides the pass: 127 is opaque, any other value transparent. ZDRAW_SHOWALPHAED moves
  // the body to the transparent pass at alpha 32. Without these tests a body would be drawn again
  // in a pass it does not belong to.
  if (flags & ZDRAW_SHOWALPHAED) {
    if (!(passFlags & ZDRAWPASS_TRANSPARENT)) return;
    a = 32;
  } else if (!(passFlags & (a == 127 ? ZDRAWPASS_OPAQUE : ZDRAWPASS_TRANSPARENT))) {
    return;
  }
  bool coloured = false;
  // Black marks a disabled body and blue one that is ready to be disabled. Setting coloured also
  // bypasses the render geometry below, so the state colour lands on the collision shape.
  if (flags & ZDRAW_SHOWDISABLEDBODIES) {
    if (body->state & ZBODYSTATE_DISABLED) {
      r = g = b = 0;
      coloured = true;
    } else if (body->state & ZBODYSTATE_READYTODISABLE) {
      r = g = 0;
      b = 255;
      coloured = true;
    }
  }
  const bool hidden = (body->flags & ZBODYFLAG_HIDDEN) != 0;
  ZRenderGeometry* render = zcBodyRenderGeometry(body);
  if (!collisionView && !coloured && render && render->type != ZRENDERTYPE_COLLISION) {
    // Returns instead of falling through, so a hidden render geometry is not replaced by the
    // collision shape.
    if ((flags & ZDRAW_HIDERENDERGEOMETRY) || (hidden && !(flags & ZDRAW_SHOWHIDDEN))) return;
    // Reference numbers as used throughout: 0 is the origin, 1 the centre of geometry, 2 the
    // centre of mass, 3 the centre of rotation. If several flags are set, the first one tested
    // wins.
    std::int32_t reference = 0;
    if (render->flags & ZRENDERGEOMFLAG_DRAWATCENTEROFGEOMETRY) {
      reference = 1;
    } else if (render->flags & ZRENDERGEOMFLAG_DRAWATCENTEROFMASS) {
      reference = 2;
    } else if (render->flags & ZRENDERGEOMFLAG_DRAWATCENTEROFROTATION) {
      reference = 3;
    }
    const ZVector at = Reference(body, reference);
    AlphaScope alpha(a);
    zcRenderGeometryDraw(render, &at, &body->orientation, flags, matrix, r, g, b, a, passFlags);
    return;
  }
  if (flags & ZDRAW_HIDECOLLISIONGEOMETRY) return;
  ZCollisionGeometry* geometry = Geometry(body);
  if (!geometry) return;
  if (hidden) {
    if (!(flags & ZDRAW_SHOWHIDDEN)) return;
    if (!coloured) {
      r = 127;
      g = 0;
      b = 127;
    }
    const ZCollisionNode* node = zcBodyNode(body);
    // A hidden body whose node hangs under something other than the head of its space is drawn
    // fainter than the rest.
    if (node && node->parent && node->space && node->parent != &node->space->head) a = 32;
  }
  std::uint32_t geometryFlags = 0;
  if (flags & ZDRAW_SHOWVELOCITY) geometryFlags |= ZGEOMDRAW_VELOCITY;
  if (flags & ZDRAW_SHOWANGULARVELOCITY) geometryFlags |= ZGEOMDRAW_ANGULARVELOCITY;
  const void* data = nullptr;
  if (flags & ZDRAW_SHOWGEOMETRY) {
    geometryFlags |= ZGEOMDRAW_WORLDDATA;
    data = zcBodyWorldGeometry(body);
  }
  // A mesh's data is in its creation frame: it is drawn at the body's origin point.
  const ZVector at = geometry->kind == ZBODYTYPE_MESH ? Reference(body, 0) : body->position;
  zCollisionGeometryDrawWithAlpha(geometry, &at, &body->orientation, geometryFlags, matrix, data, r, g, b, a);
}

void zBodyDrawTorque(ZBody* body, std::uint32_t, const ZMatrix* matrix) {
  // Draws lastTorque, the stored value, and not the torque field that a gearbox adds into.
  ArrowFromCentre(body, body->lastTorque, zSimulationDrawSettings.torqueScale, 127, 0, 0, matrix);
}

void zBodyDrawVelocity(ZBody* body, std::uint32_t, const ZMatrix* matrix) {
  ArrowFromCentre(body, body->velocity, zSimulationDrawSettings.velocityScale, 0, 127, 0, matrix);
}

void zBodyDrawAngularVelocity(ZBody* body, std::uint32_t, const ZMatrix* matrix) {
  ArrowFromCentre(body, body->angularVelocity, zSimulationDrawSettings.angVelocityScale, 0, 127, 0, matrix);
}

void zBodyDrawMass(ZBody* body, std::uint32_t, const ZMatrix* matrix, ZFont* font) {
  const ZCollisionGeometry* g = Geometry(body);
  if (!g || g->mass == 0.0f || g->inverseMass == 0.0f || !font) return;
  ZVector world = body->position;
  if (matrix) {
    ZMatrix m;
    // The caller's matrix is applied to the point by way of a translation matrix: with row
    // vectors, row 3 of the product holds the moved position.
    Transform(&m, nullptr, &world);
    Then(&m, matrix);
    world = Vec(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  ZVector screen;
  zdProjectPoints(&screen, &world, 1);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(g->mass));
  char16_t wide[32];
  std::int32_t n = 0;
  for (; text[n] && n < 31; ++n) wide[n] = static_cast<char16_t>(text[n]);
  wide[n] = 0;
  // The position was projected above while the 3D mode was still active; from here the text is
  // placed in screen coordinates. The push needs the pop below, and the world matrix is left at
  // identity, so later drawing has to set its own.
  zdPushProjectionMode(0);
  zdSetWorldMatrixIdentity();
  zdPrintText(font, wide, n, screen.x, screen.y, 0, 0, 0, 127, nullptr, nullptr);
  zdPopProjectionMode();
}

void zcBodyDraw(ZBody* body, std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                std::int32_t b, std::int32_t a, std::uint32_t passFlags, ZFont* font) {
  if (!body) return;
  const ZSimulationDebugState& sel = zSimulationDebug;
  // Bodies outside the selection are drawn with flags 0. As zBodyDrawGeometry skips members of a
  // system without a collision view, those disappear altogether.
  if (((sel.selectionFlags & ZSELECT_BODYONLY) && body != sel.selectedBody) ||
      ((sel.selectionFlags & ZSELECT_BODYSYSTEMONLY) && !SameSystem(body, sel.selectedSystem))) {
    zBodyDrawGeometry(body, 0, matrix, r, g, b, a, passFlags);
    return;
  }
  if (!(flags & ZDRAW_HIDEBODY)) zBodyDrawGeometry(body, flags, matrix, r, g, b, a, passFlags);
  if (!flags) return;
  const ZCollisionGeometry* geometry = Geometry(body);
  // A radius of ZCOL_UNBOUNDED marks a shape without finite extent, for which neither the sphere
  // nor the box can be drawn.
  const bool bounded = geometry && geometry->radius != ZCOL_UNBOUNDED;
  const float size = zSimulationDrawSettings.markerSize;
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  if ((flags & ZDRAW_SHOWBOUNDS) && bounded) {
    AlphaScope alpha(63);
    Sphere(body->position, geometry->radius, zSimulationDrawSettings.tessellation, 127, 127, 127, 63);
  }
  if ((flags & ZDRAW_SHOWAABOXBOUNDS) && bounded) {
    // Green is for a body whose bounding box flag is set, faint red for one without it; the
    // corners are drawn as stored in both cases.
    const bool boxed = (body->flags & ZBODYFLAG_AABOUNDINGBOX) != 0;
    const ZShapeAABox box = {body->boxMin, body->boxMax};
    AlphaScope alpha(boxed ? 63 : 15);
    if (boxed) {
      zDrawAABox(&box, 0, 127, 0, 63, 0);
    } else {
      zDrawAABox(&box, 127, 0, 0, 15, 0);
    }
  }
  if ((flags & ZDRAW_SHOWINCONTACT) && (body->flags & ZBODYFLAG_INCONTACT)) {
    const ZVector origin = Reference(body, 0);
    zDrawPointGlyph(&origin, size, 127, 127, 127, 127, 2);
  }
  // Holds until the function returns, so the markers and arrows from here on are unlit.
  StateScope lighting(ZRENDERSTATE_LIGHTING, 0);
  if (flags & ZDRAW_SHOWORIGIN) {
    const ZVector origin = Reference(body, 0);
    zDrawPointGlyph(&origin, 10.0f * size, 127, 127, 127, 127, 1);
    // Row 2 of a row-vector rotation matrix is the body's z axis in world space.
    const ZVector z = Vec(body->orientationMatrix.m[2][0], body->orientationMatrix.m[2][1],
                          body->orientationMatrix.m[2][2]);
    Arrow(origin, Scale(z, 10.0f * size), 0, 0, 127, 127);
  }
  if (flags & ZDRAW_SHOWACTORORIGIN) {
    const ZActorLink* link = zcBodyActorLink(body);
    if (link && link->instance && link->node1) {
      ZVector at;
      zaNodePointToWorld(link->instance, static_cast<const ZNodeInstance*>(link->node1), &at, nullptr);
      zDrawPointGlyph(&at, size, 127, 0, 0, 127, 0);
    }
  }
  if (flags & ZDRAW_SHOWCENTREOFROTATION) {
    const ZVector p = Reference(body, 3);
    zDrawPointGlyph(&p, size, 127, 0, 0, 127, 0);
  }
  if (flags & ZDRAW_SHOWCENTREOFMASS) {
    const ZVector p = Reference(body, 2);
    zDrawPointGlyph(&p, size, 0, 0, 127, 127, 0);
  }
  if (flags & ZDRAW_SHOWCENTREOFGEOMETRY) {
    const ZVector p = Reference(body, 1);
    zDrawPointGlyph(&p, size, 0, 127, 0, 127, 0);
  }
  if (flags & ZDRAW_SHOWFORCES)
    ArrowFromCentre(body, body->lastForce, zSimulationDrawSettings.forceScale, 127, 0, 0, matrix);
  if (flags & ZDRAW_SHOWTORQUES) zBodyDrawTorque(body, flags, matrix);
  if (flags & ZDRAW_SHOWMASS) zBodyDrawMass(body, flags, matrix, font);
  if (flags & ZDRAW_SHOWVELOCITY) zBodyDrawVelocity(body, flags, matrix);
  if (flags & ZDRAW_SHOWANGULARVELOCITY) zBodyDrawAngularVelocity(body, flags, matrix);
  if (flags & ZDRAW_SHOWBONES) {
    const ZActorLink* link = zcBodyActorLink(body);
    if (link && link->instance) {
      // The nodes linked to the two bodies of the selected joint are passed on to be highlighted;
      // a side without a body or a link stays null.
      const ZNodeInstance* highlight[2] = {nullptr, nullptr};
      if (const ZJoint* j = sel.selectedJoint) {
        const ZBody* bodies[2] = {j->body1, j->body2};
        for (int i = 0; i < 2; ++i)
          if (bodies[i] && zcBodyActorLink(bodies[i]))
            highlight[i] = static_cast<const ZNodeInstance*>(zcBodyActorLink(bodies[i])->node1);
      }
      zaDrawActorSkeleton(link->instance, nullptr, 127, 127, 127, 127, nullptr, highlight[0], highlight[1]);
    }
  }
  if (flags & ZDRAW_SHOWCONTROLLERS)
    for (ZController* c = zcBodyFirstController(body); c; c = c->next) zControllerDraw(c, matrix);
}

// ---------------------------------------------------------------------------
// Joints

void zcJointDraw(ZJoint* joint, std::uint32_t flags, const ZMatrix* matrix) {
  if (!joint) return;
  // A spring record has its own layout, so this branch comes before any other joint field is read.
  // It also comes before the selection filters, which therefore do not apply to it.
  if (joint->type == ZJOINT_FASTSPRING) {
    // A fast spring is a record of its own: its anchors joined by a dashed line.
    const auto* spring = reinterpret_cast<const ZFastSpring*>(joint);
    if (!(flags & ZJOINTDRAW_SHOWJOINTS) || !spring->body1 || !spring->body2) return;
    SetWorld(matrix);
    zdSetTexture(0, nullptr);
    Line(Add(spring->body1->position, ToWorld(spring->body1, spring->offset1)),
         Add(spring->body2->position, ToWorld(spring->body2, spring->offset2)), 160, 30, 30, 127, ZDEBUG_DASHED);
    return;
  }
  const ZSimulationDebugState& sel = zSimulationDebug;
  ZJoint* first = FirstSubJoint(joint);
  // Both sides are reduced to their first sub-joint, so a selection of any sub-joint matches the
  // whole joint.
  if ((sel.selectionFlags & ZSELECT_JOINTONLY) && (!sel.selectedJoint || FirstSubJoint(sel.selectedJoint) != first))
    return;
  if (sel.selectionFlags & ZSELECT_JOINTSYSTEMONLY) {
    // Body 1 is null when that side is fixed to the world; body 2 then decides the system.
    const ZBody* owner = first->body1 ? first->body1 : first->body2;
    if (!SameSystem(owner, sel.selectedSystem)) return;
  }
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  if (flags & ZJOINTDRAW_SHOWGROUPS) DrawGroups(first);
  // A wheel passes a single record to DrawSubJoint, though DrawSymbol still reads the one after it
  // to find the axis.
  const std::int32_t count = first->type == ZJOINT_WHEEL ? 1 : SubJointCount(first);
  for (std::int32_t i = 0; i < count; ++i) DrawSubJoint(first + i, flags, i == 0);
}

// ---------------------------------------------------------------------------
// Controllers

void zControllerDraw(ZController* c, const ZMatrix* matrix) {
  if (!c || !c->body) return;
  const ZSimulationDebugState& sel = zSimulationDebug;
  if ((sel.selectionFlags & ZSELECT_CONTROLLERONLY) && c != sel.selectedController) return;
  ZBody* body = c->body;
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  // The controller's position is taken as an offset from the centre of mass, in body axes.
  const ZVector at = Add(Reference(body, 2), ToWorld(body, c->position));
  // An inactive controller gets 0 in place of 127, which turns its arrows black.
  const std::int32_t level = (c->flags & ZCONTROLLER_ACTIVE) ? 127 : 0;
  // A controller vector turned by the controller's own turn, then the body's.
  auto turned = [&](const ZVector& v) {
    ZVector t = v;
    zQuaternionRotateVector(&c->orientation, &t);
    return ToWorld(body, t);
  };
  switch (c->type) {
    case ZCONTROLLER_WING: {
      Arrow(at, Scale(turned(c->params.wing.upVector), zSimulationDrawSettings.markerSize), level, level, level, 127);
      ZVector lift = Vec(0.0f, 0.0f, 0.0f), drag = Vec(0.0f, 0.0f, 0.0f);
      // The calculation is the one the simulation applies, run here for its results alone, so the
      // arrows show the forces at the present velocity.
      zControllerWingForces(c, &lift, &drag);
      Arrow(at, Scale(lift, zSimulationDrawSettings.wingLiftScale), 0, level, 0, 127);
      Arrow(at, Scale(drag, zSimulationDrawSettings.wingDragScale), level, 0, 0, 127);
      break;
    }
    case ZCONTROLLER_THRUST:
      Arrow(at, Scale(turned(c->params.thrust.direction), c->params.thrust.power * zSimulationDrawSettings.powerScale),
            0, level, 0, 127);
      break;
    case ZCONTROLLER_WORLDTHRUST:
      // World thrust is not turned, because its direction is already in world axes. The arrow's
      // length follows power, not the force left after the division by speed, and negative power
      // flips it.
      Arrow(at, Scale(c->params.thrust.direction, c->params.thrust.power * zSimulationDrawSettings.powerScale), 0,
            level, 0, 127);
      break;
    case ZCONTROLLER_MOTOR:
      Arrow(at, Scale(turned(c->params.motor.axis), c->params.motor.power * zSimulationDrawSettings.angPowerScale),
            level, 0, 0, 127);
      break;
    default:
      break;
  }
}

void zcControllerGraphDraw(const ZControllerGraph* graph, float x, float y, float width, float height, float cursorX,
                           std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a, std::uint32_t flags) {
  // An empty range in x or y would divide by zero in the scales below. A table whose values are
  // all equal has such a range, so it is not drawn at all.
  if (!graph || graph->lastX == graph->firstX || graph->maxY == graph->minY) return;
  // Maps graph units to the rectangle: a range of 0 to 100 over a width of 200 gives sx = 2, so a
  // graph x of 25 lands 50 from the left edge.
  const float sx = width / (graph->lastX - graph->firstX), sy = height / (graph->maxY - graph->minY);
  auto px = [&](float gx) { return x + (gx - graph->firstX) * sx; };
  auto py = [&](float gy) { return y + (gy - graph->minY) * sy; };
  // The points of a table graph, or 64 samples of a function graph.
  const std::int32_t samples = (graph->flags & 1) ? 64 : graph->count;
  float lastX = 0.0f, lastY = 0.0f;
  for (std::int32_t i = 0; i < samples; ++i) {
    float gx, gy;
    if (graph->flags & 1) {
      // Dividing by samples - 1 puts the last sample, i = 63, on lastX, so the curve spans the
      // full width.
      gx = graph->firstX + (graph->lastX - graph->firstX) * static_cast<float>(i) / static_cast<float>(samples - 1);
      gy = zcControllerGraphEvaluate(graph, gx, 0);
    } else {
      gx = graph->points[2 * i];
      // Table points are stored raw and need the scale here; in the other branch
      // zcControllerGraphEvaluate deals with it.
      gy = graph->points[2 * i + 1] * graph->scale;
    }
    const float cx = px(gx), cy = py(gy);
    if (i > 0) zdDrawLine2D(lastX, lastY, cx, cy, r, g, b, a);
    lastX = cx;
    lastY = cy;
  }
  if ((flags & 2) && cursorX >= graph->firstX && cursorX <= graph->lastX) {
    const float cx = px(cursorX);
    zdDrawLine2D(cx, y, cx, y + height, 255, 255, 255, a);
    // Drawn over the white cursor line, so the green part runs from the edge at y to the graph's
    // value and the white remains visible beyond it.
    zdDrawLine2D(cx, y, cx, py(zcControllerGraphEvaluate(graph, cursorX, 0)), 0, 255, 0, a);
  }
  if (flags & 1) {
    zdDrawLine2D(x, y, x + width, y, 255, 255, 255, a);
    zdDrawLine2D(x + width, y, x + width, y + height, 255, 255, 255, a);
    zdDrawLine2D(x + width, y + height, x, y + height, 255, 255, 255, a);
    zdDrawLine2D(x, y + height, x, y, 255, 255, 255, a);
  }
}

// ---------------------------------------------------------------------------
// Debug vectors

void zcDebugVectorsInit(std::int32_t capacity) { zcDebugVectorsCreate(capacity); }

void zcDebugVectorsFree() { zcDebugVectorsCreate(0); }

void zBodyAddTorqueVector(ZBody* body, const ZVector* torque, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                          std::uint32_t a) {
  ZDebugVectorBuffer* buffer = zDebugVectors;
  // When the buffer is full the vector is dropped without a message.
  if (!body || !torque || !buffer || buffer->count >= buffer->capacity) return;
  ZDebugVector* e = &buffer->entries[buffer->count++];
  e->kind = 1;
  // The position is copied now, so the arrow stays where the body was at the time of recording.
  e->position = body->position;
  e->vector = *torque;
  e->colour[0] = r;
  e->colour[1] = g;
  e->colour[2] = b;
  e->colour[3] = a;
}

void zcDebugVectorsDraw(std::int32_t kind, const ZMatrix* matrix) {
  const ZDebugVectorBuffer* buffer = zDebugVectors;
  if (!buffer) return;
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  // Entries of another kind are skipped and the count is left as it is, so separate calls can draw
  // the kinds in turn. Torques, recorded as kind 1, are scaled by forceScale like the others.
  for (std::int32_t i = 0; i < buffer->count; ++i) {
    const ZDebugVector& e = buffer->entries[i];
    if (e.kind != kind) continue;
    Arrow(e.position, Scale(e.vector, zSimulationDrawSettings.forceScale), static_cast<std::int32_t>(e.colour[0]),
          static_cast<std::int32_t>(e.colour[1]), static_cast<std::int32_t>(e.colour[2]),
          static_cast<std::int32_t>(e.colour[3]));
  }
}
