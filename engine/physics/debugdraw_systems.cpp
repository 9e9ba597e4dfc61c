// The debug drawing of simulation systems: the actor of a Basic system or
// rag doll, the rope's line, the particles, the cloth and soft-body surfaces
// through their own render vertices, and the buoyancy and force-field volumes.
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/physics/debugdraw_internal.h"

using namespace zphys;
using namespace zdbg;

namespace {

// Draws the simulation systems for the debug pass and builds render geometry for simple system
// bodies. zSystemDraw chooses a drawer by the system's type, and that choice is what allows the
// casts to the rope, particle, buoyancy and force-field records. Cloth and soft bodies are first
// brought up to date and then rendered, in that order. Buoyancy and force-field volumes are
// translucent and appear only when geometry is asked for in a transparent pass.
// zSystemCreateRenderGeometry stands apart from the drawing and gives a sphere or capsule a
// chequered shape.
ZVertex Vertex(const ZVector& p, const ZVector& n, std::uint32_t colour) {
  return {p.x, p.y, p.z, n.x, n.y, n.z, colour, 0.0f, 0.0f};
}

void DrawActor(ZSimulationSystem* y, const ZMatrix* matrix, std::uint32_t renderFlags) {
  if (!y->actor) return;
  zDrawActorInstanceAt(y->actor, &y->actor->position, &y->actor->orientation, matrix, renderFlags);
}

// Draws either the rope's actor or a line strip through its points. The line takes no account of
// renderFlags.
void DrawRope(ZSimulationSystem* y, const ZMatrix* matrix, std::uint32_t renderFlags) {
  auto* rope = reinterpret_cast<ZRopeSystem*>(y);
  if (rope->ropeFlags & ZROPE_DRAWACTOR) {
    DrawActor(y, matrix, renderFlags);
    return;
  }
  // The vertices are read only after this call, so the test below sees its result. Fewer than two
  // points make no line.
  zRopeUpdateVertices(y);
  if (!rope->vertices || rope->points < 2) return;
  StateScope lighting(ZRENDERSTATE_LIGHTING, 0);
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  std::vector<ZVertex> v;
  for (std::int32_t i = 0; i < rope->points; ++i)
    v.push_back(Vertex(rope->vertices[i], Vec(0.0f, 1.0f, 0.0f), rope->colour));
  zdDrawPrimitive(ZPRIM_LINESTRIP, v.data(), static_cast<std::int32_t>(v.size()), ZFVF_VERTEX);
}

void DrawParticles(ZSimulationSystem* y, const ZMatrix* matrix) {
  const auto* p = reinterpret_cast<const ZSimParticleSystem*>(y);
  StateScope lighting(ZRENDERSTATE_LIGHTING, 0);
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  // The whole capacity is walked, since live particles may sit in any slot; one counts as live
  // while its life is above zero. If either array is null the loop does not start.
  for (std::int32_t i = 0; p->particles && p->lives && i < p->capacity; ++i)
    if (p->lives[i] > 0.0f)
      zdDrawPoint(p->particles[i].position.x, p->particles[i].position.y, p->particles[i].position.z, 255, 255, 255,
                  255, 0);
}

// The first body of a buoyancy or force-field system is taken as its volume.
ZBody* VolumeBody(ZSimulationSystem* y) { return y->bodyCount > 0 ? y->bodies[0] : nullptr; }

// A plane encloses nothing and is left to the caller. Depth writing is off because the shape is
// translucent (alpha 40) and must not hide what is drawn behind it later.
void DrawVolume(ZBody* volume, const ZMatrix* matrix, std::int32_t r, std::int32_t g, std::int32_t b) {
  ZCollisionGeometry* geometry = volume ? Geometry(volume) : nullptr;
  if (!geometry || geometry->kind == ZBODYTYPE_PLANE) return;
  StateScope depth(ZRENDERSTATE_DEPTHWRITE, 0);
  zCollisionGeometryDraw(geometry, &volume->position, &volume->orientation, geometry->kind, nullptr, nullptr, nullptr,
                         0, matrix, r, g, b, 40);
}

// Draws the volume, then the fluid surface: the whole plane shape if there is no enclosed volume,
// otherwise a square across the volume.
void DrawBuoyancy(ZSimulationSystem* y, const ZMatrix* matrix) {
  auto* w = reinterpret_cast<ZBuoyancySystem*>(y);
  ZBody* volume = VolumeBody(y);
  DrawVolume(volume, matrix, 30, 30, 120);
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  const ZCollisionGeometry* geometry = volume ? Geometry(volume) : nullptr;
  const ZShapePlane* surface =
      w->planeBody ? static_cast<const ZShapePlane*>(zcGeometryData(Geometry(w->planeBody))) : nullptr;
  // Past this branch geometry is set, and therefore volume too, which the lines below rely on.
  if (!geometry || geometry->kind == ZBODYTYPE_PLANE) {
    if (surface)
      zDrawPlaneShape(surface, zSimulationDrawSettings.planeSize, 30, 30, 160, 40, 0, 0);
    return;
  }
  const ZVector n = surface ? Vec(surface->normal[0], surface->normal[1], surface->normal[2]) : Vec(0.0f, 1.0f, 0.0f);
  // t1 and t2 span the surface. For a normal along z the general formula would give a zero vector,
  // so the x axis is used. For n = (0, 1, 0), t1 is (-1, 0, 0) and t2 is (0, 0, -1).
  ZVector t1 = (n.x == 0.0f && n.y == 0.0f) ? Vec(1.0f, 0.0f, 0.0f) : Unit(Vec(-n.y, n.x, 0.0f));
  const ZVector t2 = Cross(t1, n);
  const float h = geometry->radius;
  // The square lies at the volume's position moved by level along the normal, and reaches one
  // geometry radius to each side.
  const ZVector centre = Add(volume->position, Scale(n, w->level));
  const std::uint32_t colour = PackColour(30, 30, 120, 40);
  ZVertex v[4];
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k picks the side along t1 and bit 1 the side along t2, which is the corner order a
    // four-vertex strip needs.
    const float su = (k & 1) ? h : -h, sv = (k & 2) ? h : -h;
    v[k] = Vertex(Add(centre, Add(Scale(t1, su), Scale(t2, sv))), n, colour);
    v[k].u = (k & 1) ? 1.0f : 0.0f;
    v[k].v = (k & 2) ? 1.0f : 0.0f;
  }
  StateScope depth(ZRENDERSTATE_DEPTHWRITE, 0);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
}

// Samples the field on a 4 by 4 by 4 grid in the volume's box and draws the forces as arrows, all
// scaled by one factor so that their lengths compare.
void DrawForceField(ZSimulationSystem* y, const ZMatrix* matrix) {
  auto* f = reinterpret_cast<ZForceFieldSystem*>(y);
  ZBody* volume = VolumeBody(y);
  DrawVolume(volume, matrix, 127, 0, 0);
  if (!volume || !f->fieldFunction) return;
  SetWorld(matrix);
  zdSetTexture(0, nullptr);
  const ZVector lo = volume->boxMin;
  // A quarter of the box per step, with indices 0 to 3, so samples start at the low corner and
  // stop a step short of the high faces.
  const ZVector step = Scale(Sub(volume->boxMax, lo), 0.25f);
  ZVector points[64], forces[64];
  float largest = 0.0f;
  for (int i = 0; i < 64; ++i) {
    // The index holds two bits per axis: i = 27 gives x 3, y 2 and z 1.
    points[i] = Add(lo, Vec(step.x * static_cast<float>(i & 3), step.y * static_cast<float>((i >> 2) & 3),
                            step.z * static_cast<float>(i >> 4)));
    ZVector offset = Vec(0.0f, 0.0f, 0.0f);
    forces[i] = Vec(0.0f, 0.0f, 0.0f);
    // The field is called with null as its second argument, so field functions must accept that. A
    // false return counts as no force, whatever was written, and the offset is not used.
    if (!f->fieldFunction(y, nullptr, &points[i], &forces[i], &offset)) forces[i] = Vec(0.0f, 0.0f, 0.0f);
    if (Len(forces[i]) > largest) largest = Len(forces[i]);
  }
  // Without any force there is nothing to draw, and the scale below would divide by zero.
  if (largest == 0.0f) return;
  float widest = step.x > step.y ? step.x : step.y;
  if (step.z > widest) widest = step.z;
  // The strongest force becomes half the widest grid step. With steps (10, 5, 2) and a largest
  // force of 200, the scale is 0.025 and that arrow is 5 long.
  const float scale = widest * 0.5f / largest;
  for (int i = 0; i < 64; ++i)
    if (Len2(forces[i]) > 0.0f) Arrow(points[i], Scale(forces[i], scale), 127, 0, 0, 40);
}

}  // namespace

// Returns null if the system does not ask for render geometry, if there is no shape, or for a kind
// other than sphere or capsule.
ZRenderGeometry* zSystemCreateRenderGeometry(std::uint32_t systemFlags, std::int32_t kind, const void* shape) {
  if (!(systemFlags & ZSYSFLAG_CREATERENDER) || !shape) return nullptr;
  ZRenderGeometryRequest q = {};
  q.segments = 15;
  q.flags = 2;  // chequered, so that the turning shows
  // A sphere is translucent at 32; 127 is opaque.
  const std::int32_t alpha = kind == ZBODYTYPE_SPHERE ? 32 : 127;
  const std::int32_t red[4] = {255, 0, 0, alpha}, white[4] = {255, 255, 255, alpha};
  for (int i = 0; i < 4; ++i) {
    q.colour[i] = red[i];
    q.alternate[i] = white[i];
  }
  if (kind == ZBODYTYPE_SPHERE) {
    q.radius = static_cast<const ZShapeSphere*>(shape)->radius;
    // Drawn at the centre of mass, the sphere's centre.
    return zcRenderGeometryCreate(nullptr, ZRENDERTYPE_SPHERE, &q, nullptr, ZRENDERGEOMFLAG_DRAWATCENTEROFMASS);
  }
  if (kind == ZBODYTYPE_CAPSULE) {
    const auto* c = static_cast<const ZShapeCapsule*>(shape);
    ZMatrix m;
    Transform(&m, &c->orientation, &c->base);  // the capsule as it lies in the body's frame
    q.radius = c->radius;
    q.length = c->height;
    // The request points at the local matrix, which lives only until this function returns.
    q.matrix = &m;
    return zcRenderGeometryCreate(nullptr, ZRENDERTYPE_CAPSULE, &q, nullptr, 0);
  }
  return nullptr;
}

void zSystemDraw(ZSimulationSystem* y, const ZMatrix* matrix, std::uint32_t renderFlags, std::uint32_t drawFlags,
                 std::uint32_t) {
  if (!y) return;
  if ((zSimulationDebug.selectionFlags & ZSELECT_SYSTEMONLY) && y != zSimulationDebug.selectedSystem) return;
  // Volumes need both the geometry flag and a transparent pass, as they are drawn with alpha 40.
  const bool volumes = (drawFlags & ZDRAW_SHOWGEOMETRY) && (renderFlags & ZDRAWPASS_TRANSPARENT);
  switch (y->type) {
    case ZSYSTEM_BASIC:
    case ZSYSTEM_BIPED:
      DrawActor(y, matrix, renderFlags);
      break;
    case ZSYSTEM_ROPE:
      DrawRope(y, matrix, renderFlags);
      break;
    case ZSYSTEM_PARTICLES:
      DrawParticles(y, matrix);
      break;
    case ZSYSTEM_CLOTH:
      zClothUpdateVertices(y);
      zClothRender(y, matrix, renderFlags);
      break;
    case ZSYSTEM_SOFTBODY:
      zcSoftBodyPreRender(y);
      zSoftBodyRender(y, matrix, renderFlags);
      break;
    case ZSYSTEM_BUOYANCY:
      if (volumes) DrawBuoyancy(y, matrix);
      break;
    case ZSYSTEM_FORCEFIELD:
      if (volumes) DrawForceField(y, matrix);
      break;
    default:
      break;
  }
}
