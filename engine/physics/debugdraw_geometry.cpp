// Debug drawing of collision primitives, collision meshes, whole collision
// geometries and the render geometries of bodies, through the display
// module's debug primitives under a world matrix set here.
#include "engine/actor/zactor.h"
#include "engine/actor/zactor_draw.h"
#include "engine/display/zdisplay.h"
#include "engine/physics/debugdraw_internal.h"

using namespace zphys;

// Initialised by position, so the values must stay in the order the struct declares its fields.
// The drawing code below reads tessellation, planeSize, velocityScale and angVelocityScale from
// it, at each draw, so a changed setting shows on the next call.
ZSimulationDrawSettings zSimulationDrawSettings = {10.0f, 0.01f, 0.01f, 10.0f, 100.0f, 10, 500.0f,
                                                   1.0f,  1.0f,  1.0f,  100.0f, 0.001f, 0.001f};

namespace zdbg {

// Each channel is clamped to 0..255 before it indexes its table, so 300 reads entry 255 and -5
// reads entry 0 instead of running off the end. The four table entries are then ORed into one
// colour word.
std::uint32_t PackColour(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  auto c = [](std::int32_t v) { return static_cast<std::size_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  return zdColourTableRed[c(r)] | zdColourTableGreen[c(g)] | zdColourTableBlue[c(b)] | zdColourTableAlpha[c(a)];
}

// Builds a rotation followed by a translation. A null quaternion counts as no turn and a null
// position as the origin, which lets callers pass optional placements straight through. The
// translation sits in row 3, and zDrawActorInstanceAt reads it back from there.
void Transform(ZMatrix* out, const ZQuaternion* q, const ZVector* p) {
  static const ZQuaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
  zMatrixFromQuaternion(out, q ? q : &kIdentity);
  out->m[3][0] = p ? p->x : 0.0f;
  out->m[3][1] = p ? p->y : 0.0f;
  out->m[3][2] = p ? p->z : 0.0f;
  out->m[3][3] = 1.0f;
}

// Appends a further transform to m in place; a null one leaves m as it is.
void Then(ZMatrix* m, const ZMatrix* after) {
  if (!after) return;
  // The product is written to m, so its old value is copied first and the copy is used as the
  // operand.
  ZMatrix first = *m;
  zMatrixMultiply(m, after, &first);  // first, then after
}

// A null matrix resets the world matrix to identity rather than leaving the one from the previous
// draw in force.
void SetWorld(const ZMatrix* m) {
  if (m) {
    zdSetWorldMatrix(m);
  } else {
    zdSetWorldMatrixIdentity();
  }
}

// An alpha of 127 counts as opaque here; with any other value depth writes are switched off for
// the lifetime of the object, so that surfaces behind the shape can still be drawn. The pushed
// member records the choice so that the destructor pops exactly what was pushed.
AlphaScope::AlphaScope(std::int32_t alpha) : pushed(alpha != 127) {
  if (pushed) zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
}
AlphaScope::~AlphaScope() {
  if (pushed) zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}

// Push and pop are tied to the scope, so an early return in the caller still restores the state.
// Nested scopes unwind in reverse order, as a stack needs.
StateScope::StateScope(std::int32_t state, std::uint32_t value) : state(state) { zdPushRenderState(state, value, 0); }
StateScope::~StateScope() { zdPopRenderState(state); }

// The second vector is an offset and not an end point: from (1,0,0) along (0,2,0) the tip lies at
// (1,2,0).
void Arrow(const ZVector& from, const ZVector& along, std::int32_t r, std::int32_t g, std::int32_t b,
           std::int32_t a) {
  zdDrawArrow(from.x, from.y, from.z, from.x + along.x, from.y + along.y, from.z + along.z, r, g, b, a);
}

void Line(const ZVector& p, const ZVector& q, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
          std::uint32_t flags) {
  zdDrawLine(p.x, p.y, p.z, q.x, q.y, q.z, r, g, b, a, flags);
}

}  // namespace zdbg

using namespace zdbg;

namespace {

// Used by Segments when the setting is zero or negative.
constexpr std::int32_t kTessellationSegments = 10;

void Lit(ZVertex* v, const ZVector& p, const ZVector& n, std::uint32_t colour) {
  *v = {p.x, p.y, p.z, n.x, n.y, n.z, colour, 0.0f, 0.0f};
}

// The four vertical and eight horizontal edges of a box as line strips and lines.
void WireBox(const ZVector& lo, const ZVector& hi, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  // Two rings of four edges come first, one at each height, then the four uprights, which makes
  // twelve lines.
  const float ys[2] = {lo.y, hi.y};
  for (float y : ys) {
    // The fifth corner repeats the first so that the loop over pairs closes the ring.
    const ZVector c[5] = {Vec(lo.x, y, lo.z), Vec(hi.x, y, lo.z), Vec(hi.x, y, hi.z), Vec(lo.x, y, hi.z),
                          Vec(lo.x, y, lo.z)};
    for (int i = 0; i < 4; ++i) Line(c[i], c[i + 1], r, g, b, a, 0);
  }
  const float xs[2] = {lo.x, hi.x}, zs[2] = {lo.z, hi.z};
  for (float x : xs)
    for (float z : zs) Line(Vec(x, lo.y, z), Vec(x, hi.y, z), r, g, b, a, 0);
}

// The matrix of an upright shape at its base point, optionally turned.
ZMatrix ShapeMatrix(const ZVector& base, const ZQuaternion* q) {
  ZMatrix m;
  Transform(&m, q, &base);
  return m;
}

// Read at each draw and not cached. A tessellation of 0 or less would give a shape without sides,
// so it falls back to 10.
std::int32_t Segments() {
  const std::int32_t s = zSimulationDrawSettings.tessellation;
  return s > 0 ? s : kTessellationSegments;
}

// Context handed as the user pointer through the mesh walks to the callbacks below. It lives on
// the stack of zaDrawCollisionMesh, so a callback must not keep the pointer after the walk.
struct MeshDraw {
  std::int32_t r, g, b, a;
  std::uint32_t flags;
  const ZCollisionMesh* mesh;
};

// Draws one triangle either in the caller's plain colour or, with ZMESHDRAW_EDGECOLOURS, with
// vertex colours that show its edge value. In the second mode the caller's red, green and blue are
// ignored and just the alpha is kept.
void MeshTriangle(const ZShapeTriangle* t, const MeshDraw& d, const ZCollisionMesh* mesh, std::int32_t index) {
  if (!(d.flags & ZMESHDRAW_EDGECOLOURS)) {
    zDrawTriangle(t, d.r, d.g, d.b, d.a);
    return;
  }
  std::uint32_t edges = 0;
  // Just the edge value is wanted, so the other outputs are passed as null. The index must belong
  // to this mesh, which is why the walk hands over both together.
  zcCollisionMeshGetTriangle(mesh, static_cast<std::uint32_t>(index), nullptr, nullptr, &edges, 0);
  // Each vertex starts white; the edge value clears channels (red, green, blue per vertex).
  std::int32_t c[3][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
  auto clear = [&](int v, int ch) { c[v][ch] = 0; };
  // Bits 28 to 30 hold one bit per edge: 0-1, 1-2 and 2-0. A single edge turns its two ends
  // yellow. Two edges turn their outer ends blue and leave the shared vertex white; for example
  // 0x30000000 gives 3, so vertices 0 and 2 become blue and vertex 1 stays white. All three make
  // the triangle red, and none leaves it white.
  switch ((edges >> 28) & 7) {
    case 1: clear(0, 2); clear(1, 2); break;
    case 2: clear(1, 2); clear(2, 2); break;
    case 3: clear(0, 0); clear(0, 1); clear(2, 0); clear(2, 1); break;
    case 4: clear(0, 2); clear(2, 2); break;
    case 5: clear(1, 0); clear(1, 1); clear(2, 0); clear(2, 1); break;
    case 6: clear(0, 0); clear(0, 1); clear(1, 0); clear(1, 1); break;
    case 7:
      for (int v = 0; v < 3; ++v) { clear(v, 1); clear(v, 2); }
      break;
    default: break;
  }
  ZVertex v[3];
  for (int i = 0; i < 3; ++i) Lit(&v[i], t->vertex[i], t->normal, PackColour(c[i][0], c[i][1], c[i][2], d.a));
  zdDrawPrimitive(ZPRIM_TRIANGLES, v, 3, ZFVF_VERTEX);
}

// Adapts MeshTriangle to the walk's callback signature; user must point to a MeshDraw.
std::int32_t MeshLeaf(const ZShapeTriangle* t, void* user, const ZCollisionMesh* mesh, std::int32_t index) {
  MeshTriangle(t, *static_cast<MeshDraw*>(user), mesh, index);
  return 0;
}

// The corners are drawn under the world matrix that zaDrawCollisionMesh has already settled, in
// the same colour as the triangles.
std::int32_t MeshBox(const ZVector* lo, const ZVector* hi, void* user) {
  const auto& d = *static_cast<MeshDraw*>(user);
  WireBox(*lo, *hi, d.r, d.g, d.b, d.a);
  return 0;
}

// Stands in for MeshLeaf when tree boxes are wanted without triangles, so the walk still has a
// leaf function to call.
std::int32_t NoLeaf(const ZShapeTriangle*, void*, const ZCollisionMesh*, std::int32_t) { return 0; }

// The velocity arrows of a hierarchy mesh's sub-meshes (in world space).
int SubMeshArrows(const ZMatrix*, ZCollisionMesh* sub, ZNodeInstance*, void* user) {
  const auto& d = *static_cast<MeshDraw*>(user);
  ZVector at;
  zcCollisionMeshGetPosition(sub, &at);
  // Both arrows start at the sub-mesh position and use a fixed green instead of the caller's
  // colour. Each has its own scale, since linear and angular velocity differ in unit and size.
  if (d.flags & ZMESHDRAW_VELOCITY)
    Arrow(at, Scale(*zCollisionMeshField<ZVector>(sub, ZCMESH_LINEARVELOCITY), zSimulationDrawSettings.velocityScale),
          0, 127, 0, 127);
  if (d.flags & ZMESHDRAW_ANGULARVELOCITY)
    Arrow(at,
          Scale(*zCollisionMeshField<ZVector>(sub, ZCMESH_ANGULARVELOCITY), zSimulationDrawSettings.angVelocityScale),
          0, 127, 0, 127);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tessellated render geometries

ZTessellatedMesh* zTessellateRenderGeometry(std::int32_t type, const ZRenderGeometryRequest* q) {
  if (!q) return nullptr;
  // The second colour reaches the tessellators through a global and not as an argument, so the old
  // value is saved here and put back after the switch.
  const std::uint32_t saved = zTessellationAlternateColour;
  zTessellationAlternateColour = PackColour(q->alternate[0], q->alternate[1], q->alternate[2], q->alternate[3]);
  const std::uint32_t colour = PackColour(q->colour[0], q->colour[1], q->colour[2], q->colour[3]);
  ZTessellatedMesh* mesh = nullptr;
  switch (type) {
    case ZRENDERTYPE_SPHERE:
      mesh = zTessellateSphere(0.0f, 0.0f, 0.0f, q->radius, q->segments, colour, q->flags);
      break;
    case ZRENDERTYPE_AACAPSULE:
      // The axis-aligned capsule passes no matrix even if the request has one; the general capsule
      // below hands it on.
      mesh = zTessellateCapsule(0.0f, 0.0f, 0.0f, q->radius, q->length, q->segments, colour, q->flags, nullptr);
      break;
    case ZRENDERTYPE_CAPSULE:
      mesh = zTessellateCapsule(0.0f, 0.0f, 0.0f, q->radius, q->length, q->segments, colour, q->flags, q->matrix);
      break;
    default:
      break;
  }
  // Unknown types also come through here, so the global is restored on that path too before null
  // is returned.
  zTessellationAlternateColour = saved;
  return mesh;
}

// ---------------------------------------------------------------------------
// Shapes

void zDrawPointGlyph(const ZVector* p, float size, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                     std::int32_t style) {
  // For the box, size is the full edge length, while the line styles reach size to each side of
  // the point. With size 2 the box runs from p-1 to p+1 and the lines from p-2 to p+2.
  if (style == 2) {
    const float h = size * 0.5f;
    const ZShapeAABox box = {Vec(p->x - h, p->y - h, p->z - h), Vec(p->x + h, p->y + h, p->z + h)};
    zDrawAABox(&box, r, g, b, a, 0x40);
    return;
  }
  // An unknown style leaves before any render state is pushed.
  if (style != 0 && style != 1) return;
  // The line styles are drawn with the depth test off, so the mark shows through geometry in front
  // of it; the box style above keeps the current depth state.
  StateScope depth(ZRENDERSTATE_DEPTHTEST, 0);
  const float s = size;
  if (style == 0) {
    // The two bits of i choose the signs of x and z while y runs from low to high, which gives the
    // four distinct space diagonals of a cube with side 2 * size.
    for (int i = 0; i < 4; ++i) {
      const float sx = (i & 1) ? s : -s, sz = (i & 2) ? s : -s;
      zdDrawLine(p->x - sx, p->y - s, p->z - sz, p->x + sx, p->y + s, p->z + sz, r, g, b, a, 0);
    }
  } else {
    zdDrawLine(p->x - s, p->y, p->z, p->x + s, p->y, p->z, r, g, b, a, 0);
    zdDrawLine(p->x, p->y - s, p->z, p->x, p->y + s, p->z, r, g, b, a, 0);
    zdDrawLine(p->x, p->y, p->z - s, p->x, p->y, p->z + s, r, g, b, a, 0);
  }
}

void zDrawTriangle(const ZShapeTriangle* t, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  ZVertex v[3];
  const std::uint32_t c = PackColour(r, g, b, a);
  // The one face normal goes to all three vertices, so the triangle is shaded flat.
  for (int i = 0; i < 3; ++i) Lit(&v[i], t->vertex[i], t->normal, c);
  zdDrawPrimitive(ZPRIM_TRIANGLES, v, 3, ZFVF_VERTEX);
}

void zDrawTriangleList(const ZTriangleList* list, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  // A null list, a null array or a count of zero or less draws nothing, because the whole
  // condition is tested before the first access.
  for (std::int32_t i = 0; list && list->triangles && i < list->count; ++i)
    zDrawTriangle(&list->triangles[i], r, g, b, a);
}

void zDrawAABox(const ZShapeAABox* box, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                std::uint32_t flags) {
  const ZVector& lo = box->minimum;
  const ZVector& hi = box->maximum;
  // Flag 0x40 selects the wire form, which zDrawPointGlyph uses; without it the faces are filled
  // and lit.
  if (flags & 0x40) {
    WireBox(lo, hi, r, g, b, a);
    return;
  }
  const std::uint32_t c = PackColour(r, g, b, a);
  // Six faces as strips of four lit vertices: (axis, side).
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      // The two in-plane axes follow cyclically, so axis 1 gives u = 2 and w = 0, and one loop
      // body serves all six faces.
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      float n[3] = {0.0f, 0.0f, 0.0f};
      n[axis] = side ? 1.0f : -1.0f;
      const float lov[3] = {lo.x, lo.y, lo.z}, hiv[3] = {hi.x, hi.y, hi.z};
      ZVertex v[4];
      // Bit 0 of k picks the end along u and bit 1 the end along w, giving (lo,lo), (hi,lo),
      // (lo,hi), (hi,hi). That zigzag is what a triangle strip needs; going round the perimeter
      // instead would fold the face over itself.
      for (int k = 0; k < 4; ++k) {
        float p[3];
        p[axis] = side ? hiv[axis] : lov[axis];
        p[u] = (k & 1) ? hiv[u] : lov[u];
        p[w] = (k & 2) ? hiv[w] : lov[w];
        Lit(&v[k], Vec(p[0], p[1], p[2]), Vec(n[0], n[1], n[2]), c);
      }
      zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
    }
  }
}

void zDrawBox(const ZShapeBox* box, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  // The box is symmetric about its centre, so half extents (1,2,3) become corners (-1,-2,-3) and
  // (1,2,3) in its own space; centre and orientation are passed separately.
  const ZVector hi = box->halfExtents, lo = Vec(-hi.x, -hi.y, -hi.z);
  zdDrawBox(&box->centre, &box->orientation, &lo, &hi, r, g, b, a);
}

void zDrawAACylinder(const ZShapeAACylinder* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                     std::uint32_t flags) {
  // The shape's placement goes to the display call as a matrix argument, so the world matrix set
  // by the caller is not replaced here. The same holds for the cones and capsules below.
  const ZMatrix m = ShapeMatrix(s->base, nullptr);
  zdDrawCylinder(s->radius, s->height, Segments(), r, g, b, a, flags, &m);
}

void zDrawCylinder(const ZShapeCylinder* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                   std::uint32_t flags) {
  const ZMatrix m = ShapeMatrix(s->base, &s->orientation);
  zdDrawCylinder(s->radius, s->height, Segments(), r, g, b, a, flags, &m);
}

void zDrawAACone(const ZShapeAACone* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                 std::uint32_t flags) {
  const ZMatrix m = ShapeMatrix(s->base, nullptr);
  zdDrawCone(s->radius, s->height, Segments(), r, g, b, a, flags, &m);
}

void zDrawCone(const ZShapeCone* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
               std::uint32_t flags) {
  const ZMatrix m = ShapeMatrix(s->base, &s->orientation);
  zdDrawCone(s->radius, s->height, Segments(), r, g, b, a, flags, &m);
}

void zDrawAACapsule(const ZShapeAACapsule* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                    std::uint32_t flags) {
  const ZMatrix m = ShapeMatrix(s->base, nullptr);
  zdDrawCapsule(s->radius, s->height, Segments(), r, g, b, a, flags, &m);
}

void zDrawCapsule(const ZShapeCapsule* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                  std::uint32_t flags) {
  const ZMatrix m = ShapeMatrix(s->base, &s->orientation);
  zdDrawCapsule(s->radius, s->height, Segments(), r, g, b, a, flags, &m);
}

void zDrawPlaneShape(const ZShapePlane* plane, float size, std::int32_t r, std::int32_t g, std::int32_t b,
                     std::int32_t a, std::uint32_t flags, std::int32_t cells) {
  // The display call takes the plane as one four-part vector, with the distance in the last
  // component.
  const ZVector p = {plane->normal[0], plane->normal[1], plane->normal[2], plane->distance};
  zdDrawPlane(&p, size, r, g, b, a, flags, cells);
}

void zaDrawCollisionMesh(ZCollisionMesh* mesh, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                         std::uint32_t flags) {
  if (!mesh) return;
  // ZMESHDRAW_KEEPMATRIX means the caller has already set the placement. Otherwise the mesh's
  // stored matrix is used, but just when its flags say it has been positioned or oriented; a mesh
  // with neither is drawn at identity.
  if (!(flags & ZMESHDRAW_KEEPMATRIX)) {
    const std::uint32_t meshFlags = *zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS);
    if (mesh->layout != ZCOLLISIONMESH_HIERARCHY &&
        (meshFlags & (ZCOLLISIONMESH_POSITIONED | ZCOLLISIONMESH_ORIENTED))) {
      zdSetWorldMatrix(zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX));
    } else {
      zdSetWorldMatrixIdentity();
    }
  }
  MeshDraw d = {r, g, b, a, flags, mesh};
  switch (mesh->layout) {
    // A grid draws its triangles whatever the flags say, whereas a tree needs ZMESHDRAW_TRIANGLES
    // or ZMESHDRAW_TREEBOXES to draw anything.
    case ZCOLLISIONMESH_GRID:
      zCollisionMeshForEachTriangle(mesh, MeshLeaf, &d);
      break;
    case ZCOLLISIONMESH_TREE:
      if (flags & ZMESHDRAW_TREEBOXES) {
        // One walk serves both boxes and triangles, with the leaf function deciding whether
        // triangles appear.
        zCollisionMeshWalkTreeFromRoot(mesh, MeshBox, (flags & ZMESHDRAW_TRIANGLES) ? MeshLeaf : NoLeaf, &d);
      } else if (flags & ZMESHDRAW_TRIANGLES) {
        zCollisionMeshForEachTriangle(mesh, MeshLeaf, &d);
      }
      break;
    // ZMESHDRAW_KEEPMATRIX has no effect on this layout, since identity is set regardless; a body
    // matrix on top would place world-space triangles twice.
    case ZCOLLISIONMESH_HIERARCHY:
      // The walk gives every sub-mesh's triangles in world space.
      zdSetWorldMatrixIdentity();
      zCollisionMeshForEachTriangle(mesh, MeshLeaf, &d);
      if (flags & (ZMESHDRAW_VELOCITY | ZMESHDRAW_ANGULARVELOCITY)) {
        // The model is stored as a reference and has to be resolved to a pointer before the
        // sub-mesh walk can use it.
        ZActorInstance* model = zcPtr<ZActorInstance>(*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_MODELREF));
        zcCollisionMeshForEachSubMesh(mesh, model, SubMeshArrows, &d);
      }
      break;
    default:
      zkPrintError("zaDrawCollisionMesh: Type %d unsupported\n", mesh->layout);
      break;
  }
}

void zcDrawPrimitive(std::int32_t kind, const void* data, std::int32_t r, std::int32_t g, std::int32_t b,
                     std::int32_t a, std::uint32_t meshFlags) {
  // The two kinds without a shape may come with null data. For other kinds null returns silently,
  // before the unsupported-kind message can be printed.
  if (!data && kind != ZBODYTYPE_NOCOLLISION && kind != ZBODYTYPE_ALWAYSCOLLIDE) return;
  // Alpha is halved before the dispatch so that solid and shell kinds can share the cases below.
  // The division is integral: 127 becomes 63.
  switch (kind) {
    case ZBODYTYPE_AACYLINDER_SHELL: case ZBODYTYPE_CYLINDER_SHELL: case ZBODYTYPE_AABOX_SHELL:
    case ZBODYTYPE_BOX_SHELL: case ZBODYTYPE_SPHERE_SHELL: case ZBODYTYPE_AACAPSULE_SHELL:
    case ZBODYTYPE_CAPSULE_SHELL: case ZBODYTYPE_AACONE_SHELL: case ZBODYTYPE_CONE_SHELL:
      a /= 2;  // shells show through
      break;
    default:
      break;
  }
  switch (kind) {
    case ZBODYTYPE_POINT: {
      const ZVector& p = static_cast<const ZShapePoint*>(data)->position;
      zdDrawPoint(p.x, p.y, p.z, r, g, b, a, ZDEBUG_MARKER);
      break;
    }
    case ZBODYTYPE_LINE: {
      const auto* l = static_cast<const ZShapeLine*>(data);
      Line(l->start, l->end, r, g, b, a, 0);
      break;
    }
    case ZBODYTYPE_TRIANGLE:
      zDrawTriangle(static_cast<const ZShapeTriangle*>(data), r, g, b, a);
      break;
    case ZBODYTYPE_PLANE:
      zDrawPlaneShape(static_cast<const ZShapePlane*>(data), zSimulationDrawSettings.planeSize, r, g, b, a,
                      ZDEBUG_TWOCOLOUR, 8);
      break;
    case ZBODYTYPE_MESH:
      // Zero mesh flags mean plain triangles under the matrix already in force. The cast is needed
      // because zaDrawCollisionMesh takes a non-const mesh.
      zaDrawCollisionMesh(const_cast<ZCollisionMesh*>(static_cast<const ZCollisionMesh*>(data)), r, g, b, a,
                          meshFlags ? meshFlags : (ZMESHDRAW_TRIANGLES | ZMESHDRAW_KEEPMATRIX));
      break;
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACYLINDER_SHELL:
      zDrawAACylinder(static_cast<const ZShapeAACylinder*>(data), r, g, b, a, 6);
      break;
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CYLINDER_SHELL:
      zDrawCylinder(static_cast<const ZShapeCylinder*>(data), r, g, b, a, 6);
      break;
    case ZBODYTYPE_AABOX: case ZBODYTYPE_AABOX_SHELL:
      zDrawAABox(static_cast<const ZShapeAABox*>(data), r, g, b, a, 0);
      break;
    case ZBODYTYPE_BOX: case ZBODYTYPE_BOX_SHELL:
      zDrawBox(static_cast<const ZShapeBox*>(data), r, g, b, a);
      break;
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_SPHERE_SHELL: {
      const auto* s = static_cast<const ZShapeSphere*>(data);
      zdDrawSphere(s->centre.x, s->centre.y, s->centre.z, s->radius, Segments(), r, g, b, a, ZDEBUG_TWOCOLOUR);
      break;
    }
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACAPSULE_SHELL:
      zDrawAACapsule(static_cast<const ZShapeAACapsule*>(data), r, g, b, a, 0);
      break;
    case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CAPSULE_SHELL:
      zDrawCapsule(static_cast<const ZShapeCapsule*>(data), r, g, b, a, 0);
      break;
    case ZBODYTYPE_TRILIST:
      zDrawTriangleList(static_cast<const ZTriangleList*>(data), r, g, b, a);
      break;
    case ZBODYTYPE_AACONE: case ZBODYTYPE_AACONE_SHELL:
      zDrawAACone(static_cast<const ZShapeAACone*>(data), r, g, b, a, 0);
      break;
    case ZBODYTYPE_CONE: case ZBODYTYPE_CONE_SHELL:
      zDrawCone(static_cast<const ZShapeCone*>(data), r, g, b, a, 0);
      break;
    // Listed so that these kinds do not reach the error message.
    case ZBODYTYPE_NOCOLLISION: case ZBODYTYPE_ALWAYSCOLLIDE:
      break;
    default:
      zkPrintError("zcDrawPrimitive: Unsupported EZBodyType type: %d\n", kind);
      break;
  }
}

// ---------------------------------------------------------------------------
// Geometries

void zCollisionGeometryDrawTransform(ZMatrix* out, const ZCollisionGeometry* g, const ZVector* position,
                                     const ZQuaternion* orientation, const ZVector* subPosition,
                                     const ZQuaternion* subOrientation, const ZMatrix* matrix) {
  // The local data is relative to the centre of mass; the body stands at its
  // centre of rotation. The same placement as the body's world copy.
  ZVector shift = Vec(0.0f, 0.0f, 0.0f);
  // For example, a centre of mass at (0,1,0) and a centre of rotation at (0,0.25,0) give a shift
  // of (0,0.75,0); an unturned body at (5,0,0) then draws its shape at (5,0.75,0). Meshes get no
  // such shift.
  if (g && g->kind != ZBODYTYPE_MESH) shift = Sub(g->centreOfMass, g->centreOfRotation);
  if (subPosition) shift = Add(shift, *subPosition);
  // The order matters: the part's own turn and offset come first, then the body's placement, then
  // the extra matrix. Applied the other way round, a turned body would not carry its parts'
  // offsets with it.
  Transform(out, subOrientation, &shift);
  ZMatrix body;
  Transform(&body, orientation, position);
  Then(out, &body);
  Then(out, matrix);
}

void zCollisionGeometryDraw(ZCollisionGeometry* g, const ZVector* position, const ZQuaternion* orientation,
                            std::int32_t kind, const void* data, const ZVector* subPosition,
                            const ZQuaternion* subOrientation, std::uint32_t flags, const ZMatrix* matrix,
                            std::int32_t r, std::int32_t gr, std::int32_t b, std::int32_t a) {
  if (!g) return;
  // The kind is a separate argument and not read from g, so it is checked against the valid range
  // before use.
  if (kind < 0 || kind >= ZBODYTYPE_COUNT) {
    zkPrintError("zCollisionGeometryDraw: Unsupported collision type: %d\n", g->kind);
    return;
  }
  // Null data selects the geometry's own local shape.
  if (!data) data = zcGeometryData(g);
  ZMatrix m;
  // World data already contains the body's placement, so just the extra matrix, or identity, is
  // applied; using the body transform as well would move the shape twice.
  if (flags & ZGEOMDRAW_WORLDDATA) {
    SetWorld(matrix);
  } else {
    zCollisionGeometryDrawTransform(&m, g, position, orientation, subPosition, subOrientation, matrix);
    zdSetWorldMatrix(&m);
  }
  // Unbinds whatever texture an earlier draw left, so the shapes appear in their plain colours.
  zdSetTexture(0, nullptr);
  // Translates the geometry flags into mesh flags. The arrows appear just for hierarchy meshes,
  // the one layout that looks at these bits.
  const std::uint32_t meshArrows = ((flags & ZGEOMDRAW_VELOCITY) ? ZMESHDRAW_VELOCITY : 0u) |
                                   ((flags & ZGEOMDRAW_ANGULARVELOCITY) ? ZMESHDRAW_ANGULARVELOCITY : 0u);
  switch (kind) {
    case ZBODYTYPE_MESH:
      // Without world data the mesh's own triangles are drawn at the body's
      // placement rather than the mesh's stored one.
      zcDrawPrimitive(kind, data, r, gr, b, a,
                      ZMESHDRAW_TRIANGLES | meshArrows | ((flags & ZGEOMDRAW_WORLDDATA) ? 0u : ZMESHDRAW_KEEPMATRIX));
      break;
    case ZBODYTYPE_COMBINED: {
      // Every part at its own offset and turn, in magenta; with world data each
      // part's world copy (the copy holds one reference a part, in ring order).
      const auto* entries = static_cast<const ZCombinedEntry*>(zcGeometryData(g));
      const auto* copies = static_cast<const std::uint32_t*>(data);
      const ZCollisionGeometry* head = zcPtr<ZCollisionGeometry>(g->next);
      std::int32_t i = 0;
      // g->next leads to the ring's head, which is not drawn itself; its successor is the first
      // part, and the walk ends on returning to the head or at a null. The index i must advance
      // with every part, because entries and copies are matched to parts by position alone.
      for (ZCollisionGeometry* part = head ? zcPtr<ZCollisionGeometry>(head->next) : nullptr; part && part != head;
           part = zcPtr<ZCollisionGeometry>(part->next), ++i) {
        if (flags & ZGEOMDRAW_WORLDDATA) {
          zCollisionGeometryDraw(part, position, orientation, part->kind, copies ? zcFromRef(copies[i]) : nullptr,
                                 nullptr, nullptr, flags, matrix, 127, 0, 127, a);
        } else if (entries) {
          // Null data makes the recursive call fetch the part's own local shape, which the entry's
          // offset and turn then place within the body.
          zCollisionGeometryDraw(part, position, orientation, part->kind, nullptr, &entries[i].position,
                                 &entries[i].orientation, flags, matrix, 127, 0, 127, a);
        }
      }
      break;
    }
    case ZBODYTYPE_USER: {
      // A shape the engine does not know draws itself, when it can.
      static const ZVector kOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
      static const ZQuaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
      const auto* user = static_cast<const ZShapeUser*>(data);
      // Null placements are replaced by the origin and identity, so the callback can dereference
      // both pointers.
      if (user && user->draw)
        user->draw(g, position ? position : &kOrigin, orientation ? orientation : &kIdentity, r, gr, b, a);
      break;
    }
    case ZBODYTYPE_NOCOLLISION:
    case ZBODYTYPE_ALWAYSCOLLIDE:
      break;  // no shape
    default:
      zcDrawPrimitive(kind, data, r, gr, b, a, 0);
      break;
  }
}

void zCollisionGeometryDrawWithAlpha(ZCollisionGeometry* g, const ZVector* position, const ZQuaternion* orientation,
                                     std::uint32_t flags, const ZMatrix* matrix, const void* data, std::int32_t r,
                                     std::int32_t gr, std::int32_t b, std::int32_t a) {
  if (!g) return;
  // The scope is a named object so that depth writes stay off for the whole draw, including the
  // parts of a combined geometry; an unnamed temporary would end at once.
  AlphaScope alpha(a);
  zCollisionGeometryDraw(g, position, orientation, g->kind, data, nullptr, nullptr, flags, matrix, r, gr, b, a);
}

// ---------------------------------------------------------------------------
// Render geometries

void zDrawActorInstanceAt(ZActorInstance* instance, const ZVector* position, const ZQuaternion* orientation,
                          const ZMatrix* matrix, std::uint32_t passFlags) {
  // Draws by moving the instance itself, rebuilding it, drawing, and then putting it back.
  // Position and orientation are read directly below and must not be null.
  if (!instance) return;
  const ZVector savedPosition = instance->position;
  const ZQuaternion savedOrientation = instance->orientation;
  ZVector at = *position;
  ZQuaternion turn = *orientation;
  // The instance stores a position and a quaternion, so the combined matrix is split back into
  // those two; scale in the matrix is not carried over. The quaternion is normalised because the
  // instance needs a pure rotation.
  if (matrix) {
    ZMatrix m;
    Transform(&m, orientation, position);
    Then(&m, matrix);
    at = Vec(m.m[3][0], m.m[3][1], m.m[3][2]);
    ZQuaternion q;
    zMatrixToQuaternion(&q, &m);
    zQuaternionNormalise(&turn, &q);
  }
  // The comparison is exact, so an instance drawn at its stored placement skips the move and both
  // rebuilds that go with it.
  const bool moved = at.x != savedPosition.x || at.y != savedPosition.y || at.z != savedPosition.z ||
                     turn.x != savedOrientation.x || turn.y != savedOrientation.y || turn.z != savedOrientation.z ||
                     turn.w != savedOrientation.w;
  instance->position = at;
  instance->orientation = turn;
  // Rebuilt for a new placement, or when something (a joint that drives a
  // node) marked it for rebuilding since it was last built.
  if (moved || (instance->flags & kPendingUpdate)) {
    zaUpdateActorInstance(instance, 1);
    // When the instance was moved the mark stays set for now, since it is then built for the
    // temporary placement; it is cleared after the rebuild at the end.
    if (!moved) instance->flags &= static_cast<std::uint16_t>(~kPendingUpdate);
  }
  std::uint32_t blend = 0, blendSecond = 0, mode = 0, modeSecond = 0;
  // Both values of each blend state are read before the draw and written back after it, so later
  // drawing does not inherit the actor's blending.
  blend = zdGetRenderState(ZRENDERSTATE_ALPHABLEND, &blendSecond);
  mode = zdGetRenderState(ZRENDERSTATE_BLENDMODE, &modeSecond);
  zaDrawActorInstance(instance, passFlags, 0);
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, blend, blendSecond);
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, mode, modeSecond);
  instance->position = savedPosition;
  instance->orientation = savedOrientation;
  // Restoring the fields alone would leave the built data at the drawn placement, so it is rebuilt
  // from the restored ones.
  if (moved) {
    zaUpdateActorInstance(instance, 1);  // back at its own placement, built
    instance->flags &= static_cast<std::uint16_t>(~kPendingUpdate);
  }
}

std::int32_t zcRenderGeometryDraw(ZRenderGeometry* render, const ZVector* position, const ZQuaternion* orientation,
                                  std::uint32_t flags, const ZMatrix* matrix, std::int32_t r, std::int32_t g,
                                  std::int32_t b, std::int32_t a, std::uint32_t passFlags) {
  (void)flags;
  (void)r;
  (void)g;
  (void)b;
  (void)a;
  // The result is 0 just for a null render geometry; an unsupported type or an empty payload still
  // returns 1.
  if (!render) return 0;
  ZMatrix m;
  switch (render->type) {
    // The actor path applies the placement through the instance and not through the world matrix.
    case ZRENDERTYPE_ACTOR:
      zDrawActorInstanceAt(static_cast<ZActorInstance*>(render->data), position, orientation, matrix, passFlags);
      break;
    case ZRENDERTYPE_SET: {
      Transform(&m, orientation, position);
      Then(&m, matrix);
      zdSetWorldMatrix(&m);
      // The passes run in this fixed order whatever the bit values are, so opaque surfaces are
      // already there when transparent ones blend over them. Each requested pass is a separate
      // call.
      const std::uint32_t order[3] = {ZDRAWPASS_OPAQUE, ZDRAWPASS_TRANSPARENT, ZDRAWPASS_SECOND};
      for (std::uint32_t pass : order)
        if (passFlags & pass) zaDrawSet(static_cast<ZSet*>(render->data), static_cast<int>(pass));
      break;
    }
    case ZRENDERTYPE_SPHERE:
    case ZRENDERTYPE_AACAPSULE:
    case ZRENDERTYPE_CAPSULE: {
      const auto* mesh = static_cast<const ZTessellatedMesh*>(render->data);
      if (!mesh) break;
      Transform(&m, orientation, position);
      Then(&m, matrix);
      zdSetWorldMatrix(&m);
      zdSetTexture(0, nullptr);
      // The vertices carry the colours given at tessellation, so the colour arguments of this
      // function play no part.
      zdDrawPrimitive(mesh->primitive, mesh->vertices, mesh->vertexCount, ZFVF_VERTEX);
      break;
    }
    case ZRENDERTYPE_USER: {
      const auto* user = static_cast<const ZRenderGeometryUser*>(render->data);
      // The callback gets position and orientation just as the caller gave them, and no world
      // matrix is set for it here.
      if (user && user->draw) user->draw(user->context, render, position, orientation);
      break;
    }
    default:
      zkPrintError("zcRenderGeometryDraw: Unsupported render type: %d\n", render->type);
      break;
  }
  return 1;
}
