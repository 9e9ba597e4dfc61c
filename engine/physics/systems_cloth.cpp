// Cloth systems: grids of sphere particles joined by springs, moved by the
// air (and optionally a pressure), drawn as a strip with a front and a back;
// optionally one triangle-list body stands for the sheet in collisions.
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/physics/debugdraw_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

// Builds a sheet of spring-joined sphere particles, pushes it with air drag or pressure and draws
// it as one triangle strip. zcClothCreate lays out the whole record; particle (i, j) sits in slot
// i * (cellsY + 1) + j, and normals, strip indices and surface triangles use the same numbering.
// Springs are stored in creation order, which zClothJointKind replays to learn a spring's
// direction, so the two must change together. Particle positions feed zClothUpdateNormals, whose
// normals zClothApplyAir reads, and zClothUpdateVertices, whose vertices zClothRender draws. An
// optional surface body is rebuilt from the particles and hands its contacts back to them.
std::int32_t SpringsPerCell(std::uint32_t flags) {
  if (flags & ZCLOTH_DOUBLESHEAR) return 4;
  return (flags & ZCLOTH_SHEAR) ? 3 : 2;
}

// The cast needs the ZSimulationSystem to be the first member of ZClothSystem; zcClothCreate
// relies on the same layout when it passes &record->system. It does not look at the type, so the
// caller must know that s is a cloth.
ZClothSystem* Cloth(ZSimulationSystem* s) { return reinterpret_cast<ZClothSystem*>(s); }

std::int32_t ParticleCount(const ZClothSystem* c) { return (c->cellsX + 1) * (c->cellsY + 1); }

// The three particles of surface triangle t: two a cell, (a, c, d) and (a, d, b).
void TriangleParticles(const ZClothSystem* c, std::int32_t t, std::int32_t out[3]) {
  // Cells are numbered along the second axis first. With cellsY = 2, triangle 5 lies in cell 2, so
  // i = 1, j = 0 and h = 3; its corners are a = 3, b = 4, cc = 6 and d = 7, and being odd it
  // yields (3, 7, 4).
  const std::int32_t cell = t / 2, i = cell / c->cellsY, j = cell % c->cellsY, h = c->cellsY + 1;
  const std::int32_t a = i * h + j, b = a + 1, cc = a + h, d = cc + 1;
  if (t % 2 == 0) {
    out[0] = a, out[1] = cc, out[2] = d;
  } else {
    out[0] = a, out[1] = d, out[2] = b;
  }
}

// The normal of the sheet at particle (i, j) from its neighbours across and
// along the grid; zero length when they coincide.
ZVector GridNormal(ZSimulationSystem* s, std::int32_t i, std::int32_t j) {
  const ZClothSystem* cloth = Cloth(s);
  const std::int32_t cx = cloth->cellsX, cy = cloth->cellsY;
  ZBody* p = zClothGetParticle(s, i, j);
  // On the last column or row there is no next particle, so the one before is taken. Creation
  // insists on at least one cell each way, which means one of the two exists.
  ZBody* across = zClothGetParticle(s, i < cx ? i + 1 : i - 1, j);
  ZBody* along = zClothGetParticle(s, i, j < cy ? j + 1 : j - 1);
  if (!p || !across || !along) return Vec(0.0f, 0.0f, 0.0f, 0.0f);
  ZVector n = Cross(Sub(across->position, p->position), Sub(along->position, p->position));
  // The neighbour taken backwards on one axis turns the cross product over.
  if ((i == cx) != (j == cy)) n = Neg(n);
  const float l2 = Len2(n);
  return l2 > 0.0f ? Scale(n, 1.0f / zFastSqrt(l2)) : Vec(0.0f, 0.0f, 0.0f, 0.0f);
}

// The three particles that take a contact on surface triangle t: all its corners.
std::int32_t Takers(ZSimulationSystem* s, std::int32_t t, const ZVector&, ZBody** out) {
  std::int32_t k[3];
  TriangleParticles(Cloth(s), t, k);
  for (int c = 0; c < 3; ++c) out[c] = s->bodies[k[c]];
  return 3;
}

}  // namespace

// Makes the system, its particles, the strip, the optional surface body and the springs, in that
// order, since each stage reads the bodies or indices made before it. Returns null on a bad grid
// or when a particle, the surface body or their geometry cannot be made, deleting the half-built
// system first. A spring that fails only leaves a null slot.
ZSimulationSystem* zcClothCreate(ZClothSystem* record, float width, float height, std::int32_t cellsX,
                                 std::int32_t cellsY, float particleRadius, float totalMass, std::int32_t material,
                                 const ZVector* position, const ZQuaternion* orientation, std::uint32_t clothFlags,
                                 void* user) {
  // The radius test is written as a negation so that a NaN is turned away as well. The cell limit
  // keeps the 32-bit counts small: 1024 by 1024 cells with double shear come to 4,196,352 springs.
  if (cellsX < 1 || cellsY < 1 || cellsX > 1024 || cellsY > 1024 || !(particleRadius > 0.0f)) {
    zkPrintError("zcClothCreate: Unsupported grid of %d x %d cells\n", cellsX, cellsY);
    return nullptr;
  }
  const std::int32_t particles = (cellsX + 1) * (cellsY + 1);
  const std::int32_t perCell = SpringsPerCell(clothFlags);
  // Each cell makes perCell springs, and the far edges add one for each cell along them. A 2 x 2
  // grid without shear has 4 * 2 + 2 + 2 = 12.
  const std::int32_t joints = cellsX * cellsY * perCell + cellsX + cellsY;
  // Each column of cells takes 2 * (cellsY + 1) indices and one repeat, and the last column needs
  // no repeat. A 2 x 2 grid gives 7 * 2 - 1 = 13.
  const std::int32_t stripLength = (2 * cellsY + 3) * cellsX - 1;
  // Only air and pressure read the stored normals. A cloth with neither gets none, and
  // zClothApplyAir returns at once for it.
  const bool normals = !(clothFlags & ZCLOTH_NOAIR) || (clothFlags & ZCLOTH_PRESSURE);
  const bool surface = (clothFlags & ZCLOTH_SURFACEBODY) != 0;
  const bool back = !(clothFlags & ZCLOTH_ONESIDED);
  const std::int32_t triangles = 2 * cellsX * cellsY;
  // The user-data block: front and back vertices, surface triangles, strip indices, normals.
  const std::size_t vertexBytes = sizeof(ZVertex) * static_cast<std::size_t>(stripLength);
  const std::size_t surfaceAt = vertexBytes * (back ? 2 : 1);
  const std::size_t indexAt = surfaceAt + (surface ? sizeof(ZShapeTriangle) * static_cast<std::size_t>(triangles) : 0);
  // Rounds the offset of the normals up to a multiple of 16, so 100 becomes 112. The sizes here
  // must agree with the pointers set into the block further down.
  const std::size_t normalAt = (indexAt + sizeof(std::int32_t) * static_cast<std::size_t>(stripLength) + 15) &
                               ~static_cast<std::size_t>(15);
  const std::size_t userBytes = normalAt + (normals ? sizeof(ZVector) * static_cast<std::size_t>(particles) : 0);
  // The surface body gets one body slot after the particles, so particle numbers are the same with
  // or without it.
  ZSimulationSystem* s =
      zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_CLOTH, sizeof(ZClothSystem),
                              static_cast<std::int32_t>(userBytes), particles + (surface ? 1 : 0), joints, 0);
  if (!s) return nullptr;
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  s->user = user;
  cloth->user = user;
  cloth->cellsX = cellsX;
  cloth->cellsY = cellsY;
  cloth->clothFlags = clothFlags;
  cloth->normalDrag = kAirDrag;
  cloth->tangentDrag = 5524.8623f;
  cloth->pressure = 3.0f;
  cloth->frontTexture = cloth->backTexture = nullptr;
  cloth->surfaceBody = nullptr;
  auto* block = static_cast<std::uint8_t*>(s->userData);
  cloth->stripLength = stripLength;
  cloth->frontVertices = reinterpret_cast<ZVertex*>(block);
  cloth->backVertices = back ? reinterpret_cast<ZVertex*>(block + vertexBytes) : nullptr;
  cloth->stripIndices = reinterpret_cast<std::int32_t*>(block + indexAt);
  cloth->normals = normals ? reinterpret_cast<ZVector*>(block + normalAt) : nullptr;
  cloth->particleSphere = {Vec(0.0f, 0.0f, 0.0f), particleRadius};
  // The particles share this one geometry, held in the cloth record, so their body flags do not
  // ask for it to be deleted with a body. Each particle weighs an equal part: 12.1 over a 10 x 10
  // cell grid is 0.1 for each of 121 particles.
  if (!zcCollisionGeometryCreate(&cloth->particleGeometry, ZBODYTYPE_SPHERE, &cloth->particleSphere,
                                 totalMass / static_cast<float>(particles), material, 0)) {
    zcSystemDelete(s);
    return nullptr;
  }
  ZMatrix m;
  const ZQuaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
  zMatrixFromQuaternion(&m, orientation ? orientation : &identity);
  const float dx = width / static_cast<float>(cellsX), dy = height / static_cast<float>(cellsY);
  const ZVector ax = Rotate(m, Vec(dx, 0.0f, 0.0f)), ay = Rotate(m, Vec(0.0f, dy, 0.0f));
  // Steps back half the sheet along both turned axes, so that position is the middle of the cloth
  // and not its corner. With width 2 and 4 cells, dx is 0.5 and the first column lies 1 before the
  // middle.
  const ZVector corner = Sub(*position, Add(Scale(ax, 0.5f * cellsX), Scale(ay, 0.5f * cellsY)));
  std::uint32_t bflags = ZBODYFLAG_MOVING | ZBODYFLAG_NOROTATION;
  if (clothFlags & ZCLOTH_NOJOINTCOLLISION) bflags |= ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES;
  // With a surface body every contact of the sheet's one contact set reaches
  // its particles: dividing each by the set's size, as for a single rigid
  // body, would let the sheet sink through anything it lies on.
  if (surface) bflags |= ZBODYFLAG_NOCOLLISION | ZBODYFLAG_NOMULTIPLECONTACTCOMPENSATION;
  for (std::int32_t i = 0; i <= cellsX; ++i) {
    for (std::int32_t j = 0; j <= cellsY; ++j) {
      const ZVector p = Add(corner, Add(Scale(ax, static_cast<float>(i)), Scale(ay, static_cast<float>(j))));
      ZBody* b = zcBodyCreate(nullptr, &cloth->particleGeometry, nullptr, &p, orientation, bflags, material, user);
      if (!b) {
        zcSystemDelete(s);
        return nullptr;
      }
      zcBodySetSystem(b, s);
      s->bodies[i * (cellsY + 1) + j] = b;
      // A starting value for the air code; zClothUpdateNormals leaves it in place for as long as a
      // particle's neighbours give no direction.
      if (cloth->normals) cloth->normals[i * (cellsY + 1) + j] = Vec(0.0f, 0.0f, 1.0f);
    }
  }
  // The strip runs down one column pair and back up the next, joined by repeated indices.
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < cellsX && n < stripLength; ++i) {
    const bool down = (i % 2) == 0;
    for (std::int32_t k = 0; k <= cellsY && n + 1 < stripLength + 1; ++k) {
      const std::int32_t j = down ? k : cellsY - k;
      if (n < stripLength) cloth->stripIndices[n++] = i * (cellsY + 1) + j;
      if (n < stripLength) cloth->stripIndices[n++] = (i + 1) * (cellsY + 1) + j;
    }
    // The repeat makes triangles of no area that carry the strip over to the next column. On a 2 x
    // 2 grid the indices run 0 3 1 4 2 5, then 5, then 5 8 4 7 3 6.
    if (n < stripLength) cloth->stripIndices[n] = cloth->stripIndices[n - 1], ++n;
  }
  if (surface) {
    cloth->surfaceMesh = {};
    cloth->surfaceMesh.count = triangles;
    cloth->surfaceMesh.triangles = reinterpret_cast<ZShapeTriangle*>(block + surfaceAt);
    // Needs the particles in place, and must come before the geometry is created from the mesh,
    // which would otherwise hold no triangles.
    zClothUpdateSurface(s);
    const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
    // The sheet's body is not integrated: the particles move, and PlaceSurface puts the body where
    // they are.
    std::uint32_t sflags = ZBODYFLAG_MOVING | ZBODYFLAG_DELETEWITHSIMULATION | ZBODYFLAG_NOINTEGRATE;
    if (clothFlags & ZCLOTH_NOJOINTCOLLISION) sflags |= ZBODYFLAG_NOCHILDCOLLISION;
    ZBody* b = nullptr;
    if (zcCollisionGeometryCreate(&cloth->surfaceGeometry, ZBODYTYPE_TRILIST, &cloth->surfaceMesh, totalMass, material,
                                  0))
      b = zcBodyCreate(nullptr, &cloth->surfaceGeometry, nullptr, &origin, &identity, sflags, material, user);
    if (!b) {
      zcSystemDelete(s);
      return nullptr;
    }
    zcBodySetSystem(b, s);
    zcBodySetContactCallback(b, zClothSurfaceContactCallback);
    s->bodies[particles] = b;
    cloth->surfaceBody = b;
    PlaceSurface(cloth->surfaceBody, &cloth->surfaceMesh, &cloth->surfaceGeometry);
  }
  // Strip vertices: the particle's place, the debug colour, the side's normal and the grid's texture place.
  const std::uint32_t colour = zdbg::PackColour(127, 127, 127, 127);
  for (std::int32_t k = 0; k < stripLength; ++k) {
    const std::int32_t index = cloth->stripIndices[k], i = index / (cellsY + 1), j = index % (cellsY + 1);
    const ZVector p = s->bodies[index]->position;
    const float u = static_cast<float>(i) / static_cast<float>(cellsX);
    // v runs against the second axis, so row 0 has v = 1 and the last row v = 0. The back mirrors
    // u, which keeps a picture the right way round when seen from behind.
    const float v = 1.0f - static_cast<float>(j) / static_cast<float>(cellsY);
    cloth->frontVertices[k] = {p.x, p.y, p.z, 0.0f, 0.0f, -1.0f, colour, u, v};
    if (back) cloth->backVertices[k] = {p.x, p.y, p.z, 0.0f, 0.0f, 1.0f, colour, 1.0f - u, v};
  }
  const std::int32_t type = (clothFlags & ZCLOTH_FASTSPRINGS) ? ZJOINT_FASTSPRING : ZJOINT_SPRING;
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  const float diagonal = std::sqrt(dx * dx + dy * dy);
  std::int32_t count = 0;
  auto particle = [&](std::int32_t i, std::int32_t j) { return s->bodies[i * (cellsY + 1) + j]; };
  // The slot count goes up even when no joint was made. Skipping the slot would shift the later
  // springs, and zClothJointKind would then give them the wrong direction.
  auto spring = [&](ZBody* a, ZBody* b, float rest) {
    if (count >= joints) return;
    ZJoint* jt = (a && b) ? Spring(a, b, ZJOINTFLAG_ACTIVE, type, rest, origin, origin, user) : nullptr;
    if (jt && type != ZJOINT_FASTSPRING) zcJointSetSystemType(jt, ZSYSTEM_CLOTH);
    s->joints[count++] = jt;
  };
  // Each cell makes the springs that start from its corner a, plus shear; only the last column and
  // row close the sheet's far edges, so no edge is made twice. In the corner cell c-d comes before
  // d-b, an order that zClothJointKind expects.
  for (std::int32_t i = 0; i < cellsX; ++i) {
    for (std::int32_t j = 0; j < cellsY; ++j) {
      ZBody *a = particle(i, j), *b = particle(i, j + 1), *c = particle(i + 1, j), *d = particle(i + 1, j + 1);
      spring(a, c, dx);
      spring(a, b, dy);
      if (clothFlags & ZCLOTH_DOUBLESHEAR) {
        spring(a, d, diagonal);
        spring(c, b, diagonal);
      } else if (clothFlags & ZCLOTH_SHEAR) {
        // With single shear the diagonal changes direction from cell to cell like a chessboard, so
        // the sheet has no one direction that is stiffer than the other.
        if ((i + j) % 2 == 0) {
          spring(a, d, diagonal);
        } else {
          spring(c, b, diagonal);
        }
      }
      if (i == cellsX - 1) spring(c, d, dy);
      if (j == cellsY - 1) spring(d, b, dx);
    }
  }
  if (s->bodies[0]) s->bodies[0]->flags |= ZBODYFLAG_SYSTEMROOT;
  zSystemUpdateBounds(s);
  return s;
}

// Column and row may equal the cell counts, as there is one more particle than cells each way.
// Outside the grid the result is null; a null slot can also come back, so callers test it.
ZBody* zClothGetParticle(ZSimulationSystem* s, std::int32_t column, std::int32_t row) {
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  if (column < 0 || row < 0 || column > cloth->cellsX || row > cloth->cellsY) return nullptr;
  return s->bodies[column * (cloth->cellsY + 1) + row];
}

// Refreshes the surface body first and the normals after, since a cloth may have a surface without
// stored normals. Particle 0 answers for the whole sheet when asking whether it rests.
void zClothUpdateNormals(ZSimulationSystem* s) {
  auto* cloth = Cloth(s);
  // A resting cloth's surface has not moved (and waking it would wake the particles).
  if (cloth->surfaceBody && !Disabled(s->bodies[0])) {
    zClothUpdateSurface(s);
    PlaceSurface(cloth->surfaceBody, &cloth->surfaceMesh, &cloth->surfaceGeometry);
  }
  if (!cloth->normals) return;
  for (std::int32_t i = 0; i <= cloth->cellsX; ++i) {
    for (std::int32_t j = 0; j <= cloth->cellsY; ++j) {
      const ZVector n = GridNormal(s, i, j);
      // Where neighbours give no direction the last good normal stays, so drag does not drop out
      // for a folded spot.
      if (n.w != 0.0f) cloth->normals[i * (cloth->cellsY + 1) + j] = Vec(n.x, n.y, n.z);
    }
  }
}

void zClothUpdateSurface(ZSimulationSystem* s) {
  const ZClothSystem* cloth = Cloth(s);
  BuildSurface(&Cloth(s)->surfaceMesh, s->bodies, [&](std::int32_t t, std::int32_t* k) { TriangleParticles(cloth, t, k); });
}

// Passes contacts on the surface body to the corner particles that Takers names, as the particles
// of such a cloth do not collide themselves. A body without a cloth system is ignored.
void zClothSurfaceContactCallback(ZSimulation* simulation, ZBody* surface, ZBody*, ZSimulationContact* first,
                                  std::int32_t setSize) {
  auto* s = zcPtr<ZSimulationSystem>(surface->system);
  if (!s || s->type != ZSYSTEM_CLOTH || !simulation) return;
  PassSurfaceContacts(simulation, surface, first, setSize, Cloth(s)->surfaceMesh.count, simulation->subStep, Takers);
}

// Turns velocity along the stored normals into forces, so normals should be refreshed beforehand.
// Without pressure only the normal part of the drag acts; with pressure and air the sideways part
// acts too. Pressure alone adds its push without calling Wake.
void zClothApplyAir(ZSimulationSystem* s) {
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  const std::int32_t particles = ParticleCount(cloth);
  if (!cloth->normals || particles == 0) return;
  const float c = AirFactor(s, s->bodies[0]);
  const float kn = c * cloth->normalDrag;
  const float kt = c * cloth->tangentDrag;
  const bool pressure = (cloth->clothFlags & ZCLOTH_PRESSURE) != 0;
  const bool air = !(cloth->clothFlags & ZCLOTH_NOAIR);
  float sum = 0.0f;
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  for (std::int32_t k = 0; k < particles; ++k) {
    ZBody* b = s->bodies[k];
    const ZVector& n = cloth->normals[k];
    const float vn = Dot(b->velocity, n);
    if (!pressure) {
      Wake(b);
      const ZVector f = Scale(n, -kn * vn);
      zBodyAccumulateForce(b, 1.0f, &f, nullptr);
      zBodyAddForceVector(b, &origin, &f, 255, 255, 255, 127);
    } else if (air) {
      Wake(b);
      // Splits velocity into a part along the normal and the rest. For velocity (3, 0, 4) and
      // normal (0, 0, 1), vn is 4 and the tangent is (3, 0, 0), so the force is (-3 * kt, 0, -4 *
      // kn).
      const ZVector tangent = Sub(b->velocity, Scale(n, vn));
      const ZVector f = Sub(Scale(tangent, -kt), Scale(n, kn * vn));
      zBodyAccumulateForce(b, 1.0f, &f, nullptr);
      zBodyAddForceVector(b, &origin, &f, 255, 255, 255, 127);
    }
    sum += vn;
  }
  if (!pressure) return;
  // The push comes from the mean speed along the normals and opposes it evenly over the sheet. A
  // mean of 2 with pressure 3 gives 6, applied to each particle against its normal; a mean of 0
  // gives no push.
  const float push = sum / static_cast<float>(particles) * cloth->pressure;
  for (std::int32_t k = 0; k < particles; ++k) {
    const ZVector f = Scale(cloth->normals[k], -push);
    zBodyAccumulateForce(s->bodies[k], 1.0f, &f, nullptr);
  }
}

// Returns 1 for a spring along the first axis, 2 along the second, 3 for shear and 0 for an index
// outside the joints.
std::int32_t zClothJointKind(ZSimulationSystem* s, std::int32_t index) {
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  if (index < 0 || index >= s->jointCount) return 0;
  // Walk the creation order: it is short, and the closing springs sit inside it.
  const std::int32_t perCell = SpringsPerCell(cloth->clothFlags);
  std::int32_t at = 0;
  for (std::int32_t i = 0; i < cloth->cellsX; ++i) {
    for (std::int32_t j = 0; j < cloth->cellsY; ++j) {
      // In a 2 x 2 grid with single shear the cells hold 3, 4, 4 and 5 springs. Index 6 is the
      // fourth of cell (0, 1), a closing d-b, and gives 1; index 10 is the fourth of cell (1, 0),
      // a closing c-d, and gives 2.
      const std::int32_t here = perCell + (i == cloth->cellsX - 1 ? 1 : 0) + (j == cloth->cellsY - 1 ? 1 : 0);
      if (index < at + here) {
        const std::int32_t k = index - at;
        if (k == 0) return 1;
        if (k == 1) return 2;
        if (k < perCell) return 3;
        // The closing springs: c-d runs along the second axis, d-b along the first.
        if (i == cloth->cellsX - 1 && k == perCell) return 2;
        return 1;
      }
      at += here;
    }
  }
  return 0;
}

namespace {

// Asks for the kind by slot number, so null slots are passed over without upsetting the rest. Each
// lookup walks the cells from the start, so the cost grows with springs times cells.
void SetClothFactors(ZSimulationSystem* s, float alongY, float alongX, float shear, bool damping) {
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    ZJoint* j = s->joints[i];
    // Fast springs have no factor fields.
    if (!j || j->type == ZJOINT_FASTSPRING) continue;
    const std::int32_t kind = zClothJointKind(s, i);
    const float value = kind == 1 ? alongX : kind == 2 ? alongY : shear;
    if (damping) {
      j->dampFactor = value;
    } else {
      j->forceFactor = value;
    }
  }
}

}  // namespace

// The factor for the second grid axis comes first in the argument list, before the one for the
// first axis.
void zcClothSetSpringFactors(ZSimulationSystem* s, float alongY, float alongX, float shear) {
  SetClothFactors(s, alongY, alongX, shear, false);
}

void zcClothSetDampingFactors(ZSimulationSystem* s, float alongY, float alongX, float shear) {
  SetClothFactors(s, alongY, alongX, shear, true);
}

// Writes places and normals only, so colour and texture places set earlier survive. A particle
// that occurs several times in the strip has its normal worked out each time.
void zClothUpdateVertices(ZSimulationSystem* s) {
  ZClothSystem* cloth = Cloth(s);
  for (std::int32_t k = 0; k < cloth->stripLength; ++k) {
    const std::int32_t index = cloth->stripIndices[k];
    const ZVector p = s->bodies[index]->position;
    const ZVector n = GridNormal(s, index / (cloth->cellsY + 1), index % (cloth->cellsY + 1));
    for (ZVertex* side : {cloth->frontVertices, cloth->backVertices}) {
      if (!side) continue;
      ZVertex& v = side[k];
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      // The place is already written here; only the normal keeps its former value when the grid
      // gives none.
      if (n.w == 0.0f) continue;
      const float sign = side == cloth->backVertices ? -1.0f : 1.0f;
      v.nx = sign * n.x;
      v.ny = sign * n.y;
      v.nz = sign * n.z;
    }
  }
}

void zClothRender(ZSimulationSystem* s, const ZMatrix* matrix, std::uint32_t renderFlags) {
  ZClothSystem* cloth = Cloth(s);
  if (!cloth->frontVertices || cloth->stripLength < 3) return;
  // A translucent cloth is drawn only when bit 0x4 is asked for and another only for bit 0x1, so a
  // call with one of these bits draws just the matching kind.
  if (!(renderFlags & ((cloth->clothFlags & ZCLOTH_TRANSLUCENT) ? 0x4u : 0x1u))) return;
  zdbg::SetWorld(matrix);
  zdSetTexture(0, cloth->frontTexture);
  if (!cloth->backVertices) {
    zdDrawPrimitive(ZPRIM_TRISTRIP, cloth->frontVertices, cloth->stripLength, ZFVF_VERTEX);
    return;
  }
  // Each side culls the other's faces.
  zdbg::StateScope cull(ZRENDERSTATE_CULLMODE, 2);
  zdDrawPrimitive(ZPRIM_TRISTRIP, cloth->frontVertices, cloth->stripLength, ZFVF_VERTEX);
  // Without a back texture the front one is still bound and serves both sides.
  if (cloth->backTexture) zdSetTexture(0, cloth->backTexture);
  zdSetRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
  zdDrawPrimitive(ZPRIM_TRISTRIP, cloth->backVertices, cloth->stripLength, ZFVF_VERTEX);
}

// Keeps just the pointers, so the textures must outlive their use by zClothRender.
void zcClothSetTextures(ZSimulationSystem* s, ZTexture* front, ZTexture* back) {
  Cloth(s)->frontTexture = front;
  Cloth(s)->backTexture = back;
}

void zcClothSetColour(ZSimulationSystem* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  ZClothSystem* cloth = Cloth(s);
  const std::uint32_t colour = zdbg::PackColour(r, g, b, a);
  for (std::int32_t k = 0; k < cloth->stripLength; ++k) {
    cloth->frontVertices[k].diffuse = colour;
    if (cloth->backVertices) cloth->backVertices[k].diffuse = colour;
  }
  // 127 counts as fully opaque. The flag must follow the alpha, since it decides which calls of
  // zClothRender draw the cloth.
  if (a < 127) {
    cloth->clothFlags |= ZCLOTH_TRANSLUCENT;
  } else {
    cloth->clothFlags &= ~ZCLOTH_TRANSLUCENT;
  }
}
