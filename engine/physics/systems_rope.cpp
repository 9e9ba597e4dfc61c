// Rope and cloth systems: chains and grids of sphere particles joined by
// springs (or ball-and-socket joints for a rope of turning particles), slowed
// by the air.
#include <cstring>

#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

constexpr float kAirDrag = 11049.725f;

bool Attached(const ZBody* end) { return end != ZROPE_FREE; }

// The particle material's linear-drag pair property x the simulation's viscosity (0 outside a simulation).
float AirFactor(ZSimulationSystem* s, ZBody* particle) {
  if (!s->simulation || !particle) return 0.0f;
  float drag = 0.0f;
  zcSimulationGetMaterialPair(s->simulation, particle->material, particle->material, nullptr, nullptr, nullptr,
                              &drag, nullptr, nullptr);
  return drag * s->simulation->viscosity;
}

ZJoint* Spring(ZBody* a, ZBody* b, std::uint32_t flags, std::int32_t type, float rest, const ZVector& o1,
               const ZVector& o2, void* user) {
  const float params[20] = {0.0f, 0.0f, rest};
  return zcJointCreate(nullptr, a, b, &o1, &o2, flags, type, params, user);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rope

ZSimulationSystem* zcRopeCreate(ZRopeSystem* record, ZBody* startBody, ZBody* endBody, const ZVector* startPoint,
                                const ZVector* endPoint, std::int32_t segments, float radius, float totalMass,
                                std::int32_t material, std::uint32_t ropeFlags, void* user) {
  const std::int32_t points = segments + 1;
  const std::int32_t particles = points - (Attached(startBody) ? 1 : 0) - (Attached(endBody) ? 1 : 0);
  if (segments < 1 || particles < 1 || !(radius > 0.0f)) {
    zkPrintError("zcRopeCreate: Unsupported rope of %d segments\n", segments);
    return nullptr;
  }
  ZSimulationSystem* s = zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_ROPE, sizeof(ZRopeSystem),
                                                 static_cast<std::int32_t>(sizeof(ZVector)) * points, particles,
                                                 segments, 0);
  if (!s) return nullptr;
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  s->user = user;
  rope->ropeFlags = (ropeFlags & ~ZROPE_DRAWACTOR) | (Attached(startBody) ? std::uint32_t{ZROPE_STARTATTACHED} : 0u) |
                    (Attached(endBody) ? std::uint32_t{ZROPE_ENDATTACHED} : 0u);
  rope->points = points;
  rope->segments = segments;
  rope->startBody = startBody;
  rope->endBody = endBody;
  rope->vertices = static_cast<ZVector*>(s->userData);
  rope->airDrag = kAirDrag;
  ZShapeSphere sphere = {Vec(0.0f, 0.0f, 0.0f), radius};
  rope->particleGeometry = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &sphere, totalMass / particles,
                                                     static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(user)),
                                                     ZCOLGEOMFLAG_MAKECOPYOFDATA | ZCOLGEOMFLAG_DELETEDATAWITHGEOM);
  if (!rope->particleGeometry) {
    zcSystemDelete(s);
    return nullptr;
  }
  rope->particleShape = static_cast<ZShapeSphere*>(zcGeometryData(rope->particleGeometry));
  auto endPointOf = [&](ZBody* body, const ZVector& given, ZVector* offset) {
    if (!body || body == ZROPE_FREE) {
      *offset = given;
      return given;
    }
    *offset = (ropeFlags & ZROPE_WORLDOFFSETS) ? given : ToWorld(body, given);
    offset->w = 1.0f;
    return Add(body->position, *offset);
  };
  const ZVector start = endPointOf(startBody, *startPoint, &rope->startOffset);
  const ZVector end = endPointOf(endBody, *endPoint, &rope->endOffset);
  const ZVector step = Scale(Sub(end, start), 1.0f / static_cast<float>(segments));
  const float length = Len(step);
  const bool turning = (ropeFlags & ZROPE_TURNING) != 0;
  ZVector at = Attached(startBody) ? Add(start, step) : start;
  for (std::int32_t i = 0; i < particles; ++i, at = Add(at, step)) {
    std::uint32_t flags = ZBODYFLAG_MOVING | (turning ? 0u : ZBODYFLAG_NOROTATION);
    if (i == 0) flags |= ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY;
    ZBody* b = zcBodyCreate(nullptr, rope->particleGeometry, nullptr, &at, nullptr, flags, material, user);
    if (!b) break;
    zcBodySetSystem(b, s);
    s->bodies[i] = b;
  }
  if (s->bodies[0]) s->bodies[0]->flags |= ZBODYFLAG_SYSTEMROOT;
  const std::uint32_t jflags = ZJOINTFLAG_ACTIVE | ((ropeFlags & ZROPE_WORLDOFFSETS) ? std::uint32_t{ZJOINTFLAG_WORLDSPACEPARAMS} : 0u);
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  const ZVector half = Scale(step, 0.5f);
  const ZVector minusHalf = Neg(half);
  std::int32_t joint = 0;
  auto link = [&](ZBody* a, ZBody* b, const ZVector& o1, const ZVector& o2) {
    if (joint >= segments || (!a && !b)) return;
    ZJoint* j = turning ? Spring(a, b, jflags, ZJOINT_BALLANDSOCKET, 0.0f, o1, o2, user)
                        : Spring(a, b, jflags, ZJOINT_SPRING, length, origin, origin, user);
    if (j) zcJointSetSystemType(j, ZSYSTEM_ROPE);
    s->joints[joint++] = j;
  };
  if (Attached(startBody) && s->bodies[0]) link(startBody, s->bodies[0], rope->startOffset, Neg(step));
  for (std::int32_t i = 0; i + 1 < particles; ++i)
    if (s->bodies[i] && s->bodies[i + 1]) link(s->bodies[i], s->bodies[i + 1], half, minusHalf);
  if (Attached(endBody) && s->bodies[particles - 1]) link(s->bodies[particles - 1], endBody, step, rope->endOffset);
  zRopeUpdateVertices(s);
  zSystemUpdateBounds(s);
  return s;
}

ZBody* zRopeGetBody(ZSimulationSystem* s, std::int32_t point) {
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  if (point < 0 || point >= rope->points) return nullptr;
  if ((rope->ropeFlags & ZROPE_STARTATTACHED) && point == 0) return rope->startBody;
  if ((rope->ropeFlags & ZROPE_ENDATTACHED) && point == rope->points - 1) return rope->endBody;
  const std::int32_t index = point - ((rope->ropeFlags & ZROPE_STARTATTACHED) ? 1 : 0);
  return index < s->bodyCount ? s->bodies[index] : nullptr;
}

void zRopeUpdateVertices(ZSimulationSystem* s) {
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  if (!rope->vertices) return;
  std::int32_t v = 0;
  auto anchor = [&](ZBody* body, const ZVector& offset) {
    return body ? Add(body->position, ToWorld(body, offset)) : offset;
  };
  if (rope->ropeFlags & ZROPE_STARTATTACHED) rope->vertices[v++] = anchor(rope->startBody, rope->startOffset);
  for (std::int32_t i = 0; i < s->bodyCount && v < rope->points; ++i)
    if (s->bodies[i]) rope->vertices[v++] = s->bodies[i]->position;
  if ((rope->ropeFlags & ZROPE_ENDATTACHED) && v < rope->points)
    rope->vertices[v++] = anchor(rope->endBody, rope->endOffset);
}

void zRopeStep(ZSimulationSystem* s) {
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  if ((rope->ropeFlags & ZROPE_NOAIR) || s->bodyCount == 0) return;
  const float k = -(AirFactor(s, s->bodies[0]) * rope->airDrag);
  if (k == 0.0f) return;
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    ZBody* b = s->bodies[i];
    if (!b) continue;
    Wake(b);
    const ZVector f = Scale(b->velocity, k);
    AddTo(&b->force, f);
    const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
    zBodyAddForceVector(b, &origin, &f, 255, 255, 255, 127);
  }
}

void zcRopeSetSpringFactor(ZSimulationSystem* s, float value) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i]) s->joints[i]->forceFactor = value;
}

void zcRopeSetDampingFactor(ZSimulationSystem* s, float value) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i]) s->joints[i]->dampFactor = value;
}

// ---------------------------------------------------------------------------
// Cloth

namespace {

std::int32_t SpringsPerCell(std::uint32_t flags) {
  if (flags & ZCLOTH_DOUBLESHEAR) return 4;
  return (flags & ZCLOTH_SHEAR) ? 3 : 2;
}

}  // namespace

ZSimulationSystem* zcClothCreate(ZClothSystem* record, float width, float height, std::int32_t cellsX,
                                 std::int32_t cellsY, float particleRadius, float totalMass, std::int32_t material,
                                 const ZVector* position, const ZQuaternion* orientation, std::uint32_t clothFlags,
                                 void* user) {
  if (cellsX < 1 || cellsY < 1 || cellsX > 1024 || cellsY > 1024 || !(particleRadius > 0.0f)) {
    zkPrintError("zcClothCreate: Unsupported grid of %d x %d cells\n", cellsX, cellsY);
    return nullptr;
  }
  const std::int32_t particles = (cellsX + 1) * (cellsY + 1);
  const std::int32_t perCell = SpringsPerCell(clothFlags);
  const std::int32_t joints = cellsX * cellsY * perCell + cellsX + cellsY;
  const std::int32_t stripLength = (2 * cellsY + 3) * cellsX - 1;
  const bool normals = !(clothFlags & ZCLOTH_NOAIR) || (clothFlags & ZCLOTH_PRESSURE);
  const std::int32_t userBytes = static_cast<std::int32_t>(sizeof(std::int32_t)) * stripLength +
                                 (normals ? static_cast<std::int32_t>(sizeof(ZVector)) * particles : 0);
  ZSimulationSystem* s = zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_CLOTH,
                                                 sizeof(ZClothSystem), userBytes, particles, joints, 0);
  if (!s) return nullptr;
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  s->user = user;
  cloth->user = user;
  cloth->cellsX = cellsX;
  cloth->cellsY = cellsY;
  cloth->clothFlags = clothFlags & ~ZCLOTH_SURFACEBODY;
  cloth->normalDrag = kAirDrag;
  cloth->tangentDrag = 5524.8623f;
  cloth->pressure = 3.0f;
  auto* block = static_cast<std::uint8_t*>(s->userData);
  cloth->stripLength = stripLength;
  cloth->stripIndices = reinterpret_cast<std::int32_t*>(block);
  cloth->normals = normals ? reinterpret_cast<ZVector*>(block + sizeof(std::int32_t) * stripLength) : nullptr;
  cloth->particleSphere = {Vec(0.0f, 0.0f, 0.0f), particleRadius};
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
  const ZVector corner = Sub(*position, Add(Scale(ax, 0.5f * cellsX), Scale(ay, 0.5f * cellsY)));
  std::uint32_t bflags = ZBODYFLAG_MOVING | ZBODYFLAG_NOROTATION;
  if (clothFlags & ZCLOTH_NOJOINTCOLLISION) bflags |= ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES;
  for (std::int32_t i = 0; i <= cellsX; ++i) {
    for (std::int32_t j = 0; j <= cellsY; ++j) {
      const ZVector p = Add(corner, Add(Scale(ax, static_cast<float>(i)), Scale(ay, static_cast<float>(j))));
      ZBody* b = zcBodyCreate(nullptr, &cloth->particleGeometry, nullptr, &p, orientation, bflags, material, user);
      if (!b) continue;
      zcBodySetSystem(b, s);
      s->bodies[i * (cellsY + 1) + j] = b;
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
    if (n < stripLength) cloth->stripIndices[n] = cloth->stripIndices[n - 1], ++n;
  }
  const std::int32_t type = (clothFlags & ZCLOTH_FASTSPRINGS) ? ZJOINT_FASTSPRING : ZJOINT_SPRING;
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  const float diagonal = std::sqrt(dx * dx + dy * dy);
  std::int32_t count = 0;
  auto particle = [&](std::int32_t i, std::int32_t j) { return s->bodies[i * (cellsY + 1) + j]; };
  auto spring = [&](ZBody* a, ZBody* b, float rest) {
    if (count >= joints) return;
    ZJoint* jt = (a && b) ? Spring(a, b, ZJOINTFLAG_ACTIVE, type, rest, origin, origin, user) : nullptr;
    if (jt && type != ZJOINT_FASTSPRING) zcJointSetSystemType(jt, ZSYSTEM_CLOTH);
    s->joints[count++] = jt;
  };
  for (std::int32_t i = 0; i < cellsX; ++i) {
    for (std::int32_t j = 0; j < cellsY; ++j) {
      ZBody *a = particle(i, j), *b = particle(i, j + 1), *c = particle(i + 1, j), *d = particle(i + 1, j + 1);
      spring(a, c, dx);
      spring(a, b, dy);
      if (clothFlags & ZCLOTH_DOUBLESHEAR) {
        spring(a, d, diagonal);
        spring(c, b, diagonal);
      } else if (clothFlags & ZCLOTH_SHEAR) {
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

ZBody* zClothGetParticle(ZSimulationSystem* s, std::int32_t column, std::int32_t row) {
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  if (column < 0 || row < 0 || column > cloth->cellsX || row > cloth->cellsY) return nullptr;
  return s->bodies[column * (cloth->cellsY + 1) + row];
}

void zClothUpdateNormals(ZSimulationSystem* s) {
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  if (!cloth->normals) return;
  const std::int32_t cx = cloth->cellsX, cy = cloth->cellsY;
  for (std::int32_t i = 0; i <= cx; ++i) {
    for (std::int32_t j = 0; j <= cy; ++j) {
      ZBody* p = zClothGetParticle(s, i, j);
      ZBody* across = zClothGetParticle(s, i < cx ? i + 1 : i - 1, j);
      ZBody* along = zClothGetParticle(s, i, j < cy ? j + 1 : j - 1);
      if (!p || !across || !along) continue;
      ZVector n = Cross(Sub(across->position, p->position), Sub(along->position, p->position));
      // The neighbour taken backwards on one axis turns the cross product over.
      if ((i == cx) != (j == cy)) n = Neg(n);
      const float l2 = Len2(n);
      if (l2 > 0.0f) cloth->normals[i * (cy + 1) + j] = Scale(n, 1.0f / std::sqrt(l2));
    }
  }
}

void zClothApplyAir(ZSimulationSystem* s) {
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  if (!cloth->normals || s->bodyCount == 0) return;
  const float c = AirFactor(s, s->bodies[0]);
  const float kn = c * cloth->normalDrag;
  const float kt = c * cloth->tangentDrag;
  const bool pressure = (cloth->clothFlags & ZCLOTH_PRESSURE) != 0;
  const bool air = !(cloth->clothFlags & ZCLOTH_NOAIR);
  float sum = 0.0f;
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  for (std::int32_t k = 0; k < s->bodyCount; ++k) {
    ZBody* b = s->bodies[k];
    if (!b) continue;
    const ZVector& n = cloth->normals[k];
    const float vn = Dot(b->velocity, n);
    if (!pressure) {
      Wake(b);
      const ZVector f = Scale(n, -kn * vn);
      zBodyAccumulateForce(b, 1.0f, &f, nullptr);
      zBodyAddForceVector(b, &origin, &f, 255, 255, 255, 127);
    } else if (air) {
      Wake(b);
      const ZVector tangent = Sub(b->velocity, Scale(n, vn));
      const ZVector f = Sub(Scale(tangent, -kt), Scale(n, kn * vn));
      zBodyAccumulateForce(b, 1.0f, &f, nullptr);
      zBodyAddForceVector(b, &origin, &f, 255, 255, 255, 127);
    }
    sum += vn;
  }
  if (!pressure) return;
  const float push = sum / static_cast<float>(s->bodyCount) * cloth->pressure;
  for (std::int32_t k = 0; k < s->bodyCount; ++k) {
    if (!s->bodies[k]) continue;
    const ZVector f = Scale(cloth->normals[k], -push);
    zBodyAccumulateForce(s->bodies[k], 1.0f, &f, nullptr);
  }
}

std::int32_t zClothJointKind(ZSimulationSystem* s, std::int32_t index) {
  auto* cloth = reinterpret_cast<ZClothSystem*>(s);
  if (index < 0 || index >= s->jointCount) return 0;
  // Walk the creation order: it is short, and the closing springs sit inside it.
  const std::int32_t perCell = SpringsPerCell(cloth->clothFlags);
  std::int32_t at = 0;
  for (std::int32_t i = 0; i < cloth->cellsX; ++i) {
    for (std::int32_t j = 0; j < cloth->cellsY; ++j) {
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

void zcClothSetSpringFactors(ZSimulationSystem* s, float alongY, float alongX, float shear) {
  SetClothFactors(s, alongY, alongX, shear, false);
}

void zcClothSetDampingFactors(ZSimulationSystem* s, float alongY, float alongX, float shear) {
  SetClothFactors(s, alongY, alongX, shear, true);
}
