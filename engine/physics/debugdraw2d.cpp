// Debug drawing of the plane variant: 2D primitives, whole 2D geometries at
// a body's position and angle, the textured-rectangle render geometry, bodies
// with their annotations and a whole 2D simulation, in the world's XY plane.
#include <cmath>
#include <cstdio>

#include "engine/display/zdisplay.h"
#include "engine/physics/debugdraw_internal.h"
#include "engine/physics/zphys2d.h"

using namespace zdbg;

namespace {

// Draws 2D bodies and simulations as lines, arcs, arrows, markers and textured rectangles.
// zcSimulation2DDraw walks the contacts, the collisions and the ring of bodies; zcBody2DDraw draws
// one body's shape and then the annotations its flags ask for; zCollisionGeometry2DDraw places the
// shape, calling itself for the parts of a combined one, and zcDrawPrimitive2D issues the drawing
// calls. Placement goes through the display's current world matrix, which is not put back after a
// shape, so annotations set it again before they draw in world coordinates.
constexpr float kTwoPi = 6.2831855f;

// Row-vector matrices in the plane: a turn counter-clockwise by a, a shift.
ZMatrix Turn(float a) {
  ZMatrix m;
  zMatrixTranslation(&m, 0.0f, 0.0f, 0.0f);
  // A quarter turn has c = 0 and s = 1 and takes the row vector (1, 0) to (0, 1).
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

ZMatrix Shift(float x, float y) {
  ZMatrix m;
  zMatrixTranslation(&m, x, y, 0.0f);
  return m;
}

// The annotations' world: the extra matrix or the identity, no texture.
void AnnotationWorld(const ZMatrix* matrix) {
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
}

ZPoint2D Reference(const ZBody2D* b, std::int32_t which) {
  ZPoint2D p;
  zcBody2DGetPosition(b, &p, which);
  return p;
}

// A couple of opposite arrows at the ends of a bar twice the bounding radius long.
void Couple(const ZBody2D* body, float amount, std::int32_t r, std::int32_t g, std::int32_t b, const ZMatrix* matrix) {
  if (amount == 0.0f || !body->geometry) return;
  AnnotationWorld(matrix);
  // This length runs from the centre to one end, so a radius of 10 puts the ends 20 away on both
  // sides.
  const float length = 2.0f * body->geometry->radius;
  const float c = std::cos(body->angle), s = std::sin(body->angle);
  // v is the bar's direction turned a quarter counter-clockwise and scaled by amount. It is added
  // at one end and subtracted at the other, so a positive amount shows a counter-clockwise couple
  // and a negative one reverses both arrows.
  const ZPoint2D p = body->position, u = {c * length, s * length}, v = {-s * amount, c * amount};
  zdDrawLine2D(p.x, p.y, p.x + u.x, p.y + u.y, 127, 0, 0, 63);
  zdDrawLine2D(p.x, p.y, p.x - u.x, p.y - u.y, 127, 0, 0, 63);
  zdDrawArrow2D(p.x + u.x, p.y + u.y, p.x + u.x + v.x, p.y + u.y + v.y, r, g, b, 127);
  zdDrawArrow2D(p.x - u.x, p.y - u.y, p.x - u.x - v.x, p.y - u.y - v.y, r, g, b, 127);
}

}  // namespace

void zcDrawPrimitive2D(std::int32_t kind, const void* data, std::int32_t r, std::int32_t g, std::int32_t b,
                       std::int32_t a) {
  // A part may have no world data, and then nothing is drawn. Otherwise kind must name the struct
  // that data points to, since the casts below are unchecked.
  if (!data) return;
  switch (kind) {
    case ZBODYTYPE2D_POINT: {
      const auto* p = static_cast<const ZShape2DPoint*>(data);
      zdDrawPoint2D(p->x, p->y, r, g, b, a, ZDEBUG_MARKER);
      break;
    }
    case ZBODYTYPE2D_LINE: {
      const auto* l = static_cast<const ZShape2DLine*>(data);
      zdDrawLine2D(l->x1, l->y1, l->x2, l->y2, r, g, b, a);
      break;
    }
    case ZBODYTYPE2D_CIRCLE:
    case ZBODYTYPE2D_CIRCLE_SHELL: {
      // A filled disc of alternating sectors shows the circle's turning; a shell is its outline.
      const auto* c = static_cast<const ZShape2DCircle*>(data);
      zdDrawArc2D(c->x, c->y, c->radius, kTwoPi, 16, r, g, b, a, kind == ZBODYTYPE2D_CIRCLE ? 2u : 0u);
      break;
    }
    case ZBODYTYPE2D_LINESTRIP: {
      const auto* l = static_cast<const ZShape2DLineStrip*>(data);
      zdDrawPolyline2D(static_cast<std::int32_t>(l->count), l->vertices, r, g, b, a, ZDEBUG_OPEN);
      break;
    }
    case ZBODYTYPE2D_POLYGON: {
      const auto* p = static_cast<const ZShape2DPolygon*>(data);
      zdDrawPolyline2D(static_cast<std::int32_t>(p->count), p->vertices, r, g, b, a, 0);
      break;
    }
    default:
      zkPrintError("zcDrawPrimitive2D: Unsupported EZBodyType2D type: %d\n", kind);
      break;
  }
}

void zCollisionGeometry2DDraw(ZCollisionGeometry2D* geometry, const ZPoint2D* position, float angle, std::int32_t kind,
                              const void* data, const ZPoint2D* subPosition, float subAngle, std::uint32_t flags,
                              const ZMatrix* matrix, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  if (!geometry) return;
  // World data already holds final coordinates; applying the body's placement as well would move
  // it twice.
  if (flags & ZGEOMDRAW_WORLDDATA) {
    SetWorld(matrix);
  } else {
    // The data lies about the centre of mass; the body stands at its centre of rotation.
    ZMatrix m;
    // With the centre of mass at (3, 0), the centre of rotation at (1, 0) and the body at (10, 5)
    // turned a quarter, the data's origin goes to (2, 0), then (0, 2), then (10, 7).
    const ZPoint2D shift = {geometry->centreOfMass.x - geometry->centreOfRotation.x,
                            geometry->centreOfMass.y - geometry->centreOfRotation.y};
    if (shift.x != 0.0f || shift.y != 0.0f) {
      m = Shift(shift.x, shift.y);
    } else {
      zMatrixTranslation(&m, 0.0f, 0.0f, 0.0f);
    }
    if (subPosition || subAngle != 0.0f) {
      const ZMatrix turn = Turn(subAngle);
      Then(&m, &turn);
      if (subPosition) {
        const ZMatrix to = Shift(subPosition->x, subPosition->y);
        Then(&m, &to);
      }
    }
    // Turning comes before moving; the other order would swing the shape around the world origin.
    // The caller's matrix goes last, as it acts on world coordinates.
    const ZMatrix turn = Turn(angle), to = Shift(position ? position->x : 0.0f, position ? position->y : 0.0f);
    Then(&m, &turn);
    Then(&m, &to);
    Then(&m, matrix);
    zdSetWorldMatrix(&m);
  }
  zdSetTexture(0, nullptr);
  switch (kind) {
    case ZBODYTYPE2D_POINT: case ZBODYTYPE2D_LINE: case ZBODYTYPE2D_CIRCLE: case ZBODYTYPE2D_CIRCLE_SHELL:
    case ZBODYTYPE2D_LINESTRIP: case ZBODYTYPE2D_POLYGON:
      zcDrawPrimitive2D(kind, data, r, g, b, a);
      break;
    case ZBODYTYPE2D_COMBINED: {
      // Every part with the same placement: its world data, or its own data at its offset.
      const ZPoint2D* offsets = zcCollisionGeometry2DPartOffsets(geometry);
      // For a combined shape the world data is an array of pointers, one per part in list order; i
      // advances with the parts to index both this array and the offsets.
      auto* const* world = static_cast<void* const*>(data);
      std::int32_t i = 0;
      for (ZCollisionGeometry2D* part = zcCollisionGeometry2DFirstPart(geometry); part;
           part = zcCollisionGeometry2DNextPart(geometry, part), ++i) {
        if (flags & ZGEOMDRAW_WORLDDATA) {
          zCollisionGeometry2DDraw(geometry, position, angle, part->kind, world ? world[i] : nullptr, nullptr, 0.0f,
                                   flags, matrix, r, g, b, a);
        } else {
          // The whole geometry is passed on with the part's kind and data, so the centre shift
          // above stays that of the whole shape.
          zCollisionGeometry2DDraw(geometry, position, angle, part->kind, part->data, offsets ? &offsets[i] : nullptr,
                                   0.0f, flags, matrix, r, g, b, a);
        }
      }
      break;
    }
    default:
      zkPrintError("zCollisionGeometry2DDraw: Unsupported collision type: %d\n", geometry->kind);
      break;
  }
}

void zcCollisionGeometry2DDrawAt(ZCollisionGeometry2D* geometry, const ZPoint2D* position, float angle,
                                 std::uint32_t flags, const ZMatrix* matrix, const void* data, std::int32_t r,
                                 std::int32_t g, std::int32_t b, std::int32_t a) {
  if (!geometry) return;
  // Null data falls back to the geometry's own.
  zCollisionGeometry2DDraw(geometry, position, angle, geometry->kind, data ? data : geometry->data, nullptr, 0.0f,
                           flags, matrix, r, g, b, a);
}

void zcRenderGeometry2DDraw(ZRenderGeometry2D* render, const ZPoint2D* position, float angle, std::uint32_t,
                            const ZMatrix* matrix, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  if (!render) return;
  if (render->type != ZRENDERGEOM2D_TEXTURE) {
    zkPrintError("zcRenderGeometry2DDraw: Unsupported render type: %d\n", render->type);
    return;
  }
  auto* texture = static_cast<ZTexture*>(render->data);
  if (!texture) return;
  SetWorld(matrix);
  const float w = texture->width, h = texture->height;
  // position is the picture's centre while the call takes a corner: a 64 by 32 texture at (100,
  // 50) starts at (68, 34). Here position must not be null.
  zdDrawTexturedRect2D(texture, position->x - w / 2.0f, position->y - h / 2.0f, w, h, angle, r, g, b, a);
}

void zBody2DDrawGeometry(ZBody2D* body, std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                         std::int32_t b, std::int32_t a) {
  const ZRenderGeometry2D* render = body->renderGeometry;
  if (!(flags & (ZDRAW_SHOWLOCALGEOMETRY | ZDRAW_SHOWGEOMETRY)) && render && render->type != ZRENDERGEOM2D_NONE) {
    // Hiding the picture ends the call; the collision shape is not drawn in its place.
    if (flags & ZDRAW_HIDERENDERGEOMETRY) return;
    // The texture gets a fixed 127 per channel, so the caller's colour reaches collision shapes
    // only.
    zcRenderGeometry2DDraw(body->renderGeometry, &body->position, body->angle, 0, matrix, 127, 127, 127, 127);
    return;
  }
  if ((flags & ZDRAW_HIDECOLLISIONGEOMETRY) || !body->geometry) return;
  // Bits 9 and 10 of the draw flags become bits 1 and 2 of the geometry flags: 0x200 >> 8 is 2 and
  // 0x400 >> 8 is 4.
  std::uint32_t geometryFlags = (flags >> 8) & 6;
  const void* data = body->geometry->data;
  if (flags & ZDRAW_SHOWGEOMETRY) {
    geometryFlags |= ZGEOMDRAW_WORLDDATA;
    data = body->worldData;
  }
  zCollisionGeometry2DDraw(body->geometry, &body->position, body->angle, body->geometry->kind, data, nullptr, 0.0f,
                           geometryFlags, matrix, r, g, b, a);
}

void zBody2DDrawTorque(ZBody2D* body, std::uint32_t, const ZMatrix* matrix) {
  Couple(body, body->torque, 0, 127, 0, matrix);
}

void zBody2DDrawAngularVelocity(ZBody2D* body, std::uint32_t, const ZMatrix* matrix) {
  // A spin of 0.5 gives arrows 5 units long.
  Couple(body, 10.0f * body->angularVelocity, 127, 0, 0, matrix);
}

void zcBody2DDraw(ZBody2D* body, std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                  std::int32_t b, std::int32_t a, ZFont* font) {
  if (!body) return;
  // While one body is singled out the others are still drawn, but with flags 0, which gives their
  // plain geometry and no annotations.
  if ((zSimulationDebug.selectionFlags & ZSELECT_BODYONLY) && body != zSimulationDebug.selectedBody2D) {
    zBody2DDrawGeometry(body, 0, matrix, r, g, b, a);
    return;
  }
  // Hiding the body leaves its annotations in place.
  if (!(flags & ZDRAW_HIDEBODY)) zBody2DDrawGeometry(body, flags, matrix, r, g, b, a);
  const ZCollisionGeometry2D* geometry = body->geometry;
  const float size = zSimulationDrawSettings.markerSize;
  if ((flags & ZDRAW_SHOWBOUNDS) && geometry) {
    AnnotationWorld(matrix);
    const ZPoint2D c = Reference(body, ZBODY2D_CENTREOFROTATION);
    zdDrawArc2D(c.x, c.y, geometry->radius, kTwoPi, 60, 127, 127, 127, 63, 0);
  }
  // Each row ties a flag to a reference point, colour and style, so a further marker needs one
  // more row and no new code.
  const struct {
    std::uint32_t flag;
    std::int32_t reference;
    std::int32_t r, g, b, style;
  } markers[] = {{ZDRAW_SHOWORIGIN, ZBODY2D_ORIGIN, 127, 127, 127, 0},
                 {ZDRAW_SHOWCENTREOFROTATION, ZBODY2D_CENTREOFROTATION, 127, 0, 0, 0},
                 {ZDRAW_SHOWCENTREOFMASS, ZBODY2D_CENTREOFMASS, 0, 0, 127, 1},
                 {ZDRAW_SHOWCENTREOFGEOMETRY, ZBODY2D_CENTREOFGEOMETRY, 0, 127, 0, 0}};
  for (const auto& m : markers) {
    if (!(flags & m.flag)) continue;
    AnnotationWorld(matrix);
    const ZPoint2D p = Reference(body, m.reference);
    zdDrawMarker2D(p.x, p.y, size, m.r, m.g, m.b, 63, m.style);
  }
  // A zero force has no direction to point an arrow in. Otherwise the arrow is unscaled, one unit
  // long per unit of force.
  if ((flags & ZDRAW_SHOWFORCES) && (body->force.x != 0.0f || body->force.y != 0.0f)) {
    AnnotationWorld(matrix);
    const ZPoint2D p = Reference(body, ZBODY2D_CENTREOFMASS);
    zdDrawArrow2D(p.x, p.y, p.x + body->force.x, p.y + body->force.y, 0, 127, 0, 127);
  }
  if (flags & ZDRAW_SHOWTORQUES) zBody2DDrawTorque(body, flags, matrix);
  if ((flags & ZDRAW_SHOWMASS) && geometry && geometry->mass != 0.0f && font) {
    AnnotationWorld(matrix);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(geometry->mass));
    char16_t wide[32];
    std::int32_t n = 0;
    // The text call takes 16-bit characters. What snprintf writes here is ASCII, so widening it
    // character by character is enough; stopping at 31 keeps room for the terminator.
    for (; text[n] && n < 31; ++n) wide[n] = static_cast<char16_t>(text[n]);
    wide[n] = 0;
    zdPrintText(font, wide, n, body->position.x, body->position.y - geometry->radius, 127, 127, 127, 127, nullptr,
                nullptr);
  }
  if ((flags & ZDRAW_SHOWVELOCITY) && (body->velocity.x != 0.0f || body->velocity.y != 0.0f)) {
    AnnotationWorld(matrix);
    const ZPoint2D p = Reference(body, ZBODY2D_CENTREOFMASS);
    zdDrawArrow2D(p.x, p.y, p.x + body->velocity.x, p.y + body->velocity.y, 127, 0, 0, 127);
  }
  if (flags & ZDRAW_SHOWANGULARVELOCITY) zBody2DDrawAngularVelocity(body, flags, matrix);
}

void zcSimulation2DDraw(ZSimulation2D* s, ZSim2DDrawCallback pre, std::uint32_t flags, std::uint32_t,
                        const ZMatrix* matrix, ZSim2DDrawCallback post, std::int32_t r, std::int32_t g,
                        std::int32_t b, std::int32_t a, ZFont* font) {
  if (!s) return;
  if (flags & (ZDRAW_SHOWCONTACTS | ZDRAW_SHOWCOLLISIONS)) AnnotationWorld(matrix);
  if (flags & ZDRAW_SHOWCONTACTS)
    for (std::int32_t i = 0; s->contacts && i < s->maxContacts; ++i) {
      const ZContact& c = s->contacts[i].contact;
      // The contact array can have gaps, so all maxContacts slots are scanned and unused ones
      // skipped. The collisions below are read up to their count, leaving out those not accepted.
      if (!(s->contacts[i].flags & ZSIMCONTACT_INUSE)) continue;
      zdDrawArrow2D(c.point.x, c.point.y, c.point.x + 100.0f * c.normal.x, c.point.y + 100.0f * c.normal.y, 0, 0,
                    255, 127);
    }
  if (flags & ZDRAW_SHOWCOLLISIONS)
    for (std::int32_t i = 0; s->collisions && i < s->collisionCount; ++i) {
      const ZContact& c = s->collisions[i].contact;
      if (!(s->collisions[i].flags & ZSIMCOLLISION_ACCEPTED)) continue;
      zdDrawArrow2D(c.point.x, c.point.y, c.point.x + 50.0f * c.normal.x, c.point.y + 50.0f * c.normal.y, 255, 0,
                    255, 127);
    }
  // The ring's head marks the end of the walk and is not drawn itself. body->next is read after
  // the callbacks have run, so a callback must not free its body.
  for (ZBody2D* body = s->bodyRing ? s->bodyRing->next : nullptr; body && body != s->bodyRing; body = body->next) {
    // A non-zero return from pre replaces the standard drawing; post runs either way. The
    // callbacks see all the flag bits, the standard drawing just the lower 24.
    if (!pre || !pre(body, flags, matrix)) zcBody2DDraw(body, flags & 0xFFFFFFu, matrix, r, g, b, a, font);
    if (post) post(body, flags, matrix);
  }
  const auto* selected = static_cast<const ZBody2D*>(zSimulationDebug.selectedBody2D);
  if ((zSimulationDebug.selectionFlags & ZSELECT_SHOWBODY) && selected && selected->geometry) {
    AnnotationWorld(matrix);
    zdDrawMarker2D(selected->position.x, selected->position.y, selected->geometry->radius, r, g, b, a, 2);
  }
}
