// Systems built from a simulation-data description: the check of the image
// against its bytes, then bodies, joints and controllers in record order.
#include <algorithm>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

// Turns a simulation-data image into a live system: bodies with their geometry, then joints
// between them, then gearbox and steering controllers that refer to both. zcSystemCreate drives
// the work: it checks the image, resolves its offsets into tables and builds in that order,
// because later records name earlier ones by number. Bodies or joints that cannot be made leave
// gaps which later steps test for. An actor is put at the origin in its first frame while bodies
// are linked to its nodes, and its place is given back once the root offsets are taken.
constexpr std::uint64_t kHeader = sizeof(ZSimulationDataHeader);
constexpr std::uint64_t kGeometry = sizeof(ZSimulationDataGeometry);

// Pointers straight into the caller's image, not copies, so the image must stay in place while the
// system is being built.
struct Tables {
  const ZSimulationDataHeader* header;
  ZSimulationDataGeometry* geometry;
  ZSimulationDataBody* bodies;
  ZSimulationDataJoint* joints;
  ZSimulationDataController* controllers;
  std::int64_t geometryCount;  // records that fit between the table and the end of the image
};

Tables Resolve(void* data, std::uint64_t size) {
  auto* base = static_cast<std::uint8_t*>(data);
  const auto* h = static_cast<const ZSimulationDataHeader*>(data);
  Tables t{};
  t.header = h;
  // Offsets count from the start of the image, and 0 means that the table is absent and gives
  // null. Nothing is tested against the size here, so damaged images must be turned away before
  // this runs.
  auto at = [&](std::int32_t off) { return off ? base + off : nullptr; };
  t.geometry = reinterpret_cast<ZSimulationDataGeometry*>(at(h->geometryOffset));
  t.bodies = reinterpret_cast<ZSimulationDataBody*>(at(h->bodyOffset));
  t.joints = reinterpret_cast<ZSimulationDataJoint*>(at(h->jointOffset));
  t.controllers = reinterpret_cast<ZSimulationDataController*>(at(h->controllerOffset));
  t.geometryCount = h->geometryOffset ? static_cast<std::int64_t>((size - static_cast<std::uint64_t>(h->geometryOffset)) / kGeometry) : 0;
  return t;
}

// Bodies that a description makes: records 1 up (2 up with the bounds flag).
std::int32_t FirstOrdinary(const ZSimulationDataHeader* h) { return (h->flags & 0x2) ? 2 : 1; }

}  // namespace

// One check for both ways in: the resource loader runs the same before a
// packaged description reaches creation unchecked.
static_assert(ZJOINT_TYPECOUNT == ZSIMDATA_JOINTTYPES);
// Record types are compared with these constants and passed on unchanged, so renumbering the
// controllers would misread existing descriptions.
static_assert(ZCONTROLLER_GEARBOX == 4 && ZCONTROLLER_STEERING == 5);
// Returns null for an image that passes, otherwise a short text naming the damage, which
// zcSystemCreate prints.
const char* zSimulationDataCheck(const void* data, std::uint32_t size) { return zSimulationDataCheckImage(data, size); }

namespace {

ZCollisionGeometry* MakeGeometry(const ZSimulationDataGeometry& rec, float massScale, void* user) {
  alignas(16) std::uint8_t shape[48];
  // The shape is copied to a local that is aligned to 16 bytes, since a record in the image need
  // not be.
  std::memcpy(shape, rec.shape, sizeof shape);
  // Flag 0x4 marks a mass that is final. Otherwise a record mass of 10 with a scale of 0.5 gives
  // 5.
  const float mass = (rec.flags & 0x4) ? rec.mass : rec.mass * massScale;
  return zcCollisionGeometryCreate(nullptr, rec.kind, shape, mass,
                                   static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(user)), 7);
}

// The body's geometry: one record, or a Combined chain attached part by part.
ZCollisionGeometry* BuildGeometry(const Tables& t, std::int32_t index, float massScale, void* user, bool* noRotation) {
  const ZSimulationDataGeometry& rec = t.geometry[index];
  if (!(rec.flags & 0x1)) {
    ZCollisionGeometry* g = MakeGeometry(rec, massScale, user);
    if (g && (rec.flags & 0x2) && (rec.kind == ZBODYTYPE_CAPSULE || rec.kind == ZBODYTYPE_AACAPSULE)) {
      // If the swap gives null the capsule is kept, so the body still has a shape. An axis-aligned
      // capsule stops the body's rotation in both cases.
      if (ZCollisionGeometry* spheres = zCollisionGeometryReplaceCapsuleWithSpheres(g, 0, 1)) g = spheres;
      if (rec.kind == ZBODYTYPE_AACAPSULE) *noRotation = true;
    }
    return g;
  }
  ZCollisionGeometry* combined = nullptr;
  // The chain ends at a next of -1, or after attaching a part without flag 0x1. A part that cannot
  // be made ends it early with what was attached so far. Nothing here counts the steps, so the
  // chain must not lead back to itself.
  for (std::int32_t g = index; g != -1;) {
    const ZSimulationDataGeometry& part = t.geometry[g];
    ZCollisionGeometry* sub = MakeGeometry(part, massScale, user);
    if (!sub) break;
    combined = zcCollisionGeometryAttach(combined, sub, &part.offset, nullptr);
    if (!(part.flags & 0x1)) break;
    g = part.next;
  }
  return combined;
}

// Makes one body from its record and links it to the actor's nodes. Returns null when geometry or
// body fails, and the caller stores that null in the slot. The mass is added to the total as soon
// as the geometry exists.
ZBody* BuildBody(ZSimulationSystem* s, const Tables& t, std::int32_t record, std::uint32_t flags, float massScale,
                 ZActorInstance* actor, std::int32_t defaultMaterial, void* user, float* massTotal,
                 std::uint32_t* lastFlags, std::int32_t bodyIndex) {
  const ZSimulationDataBody& rec = t.bodies[record];
  // The two delete flags hand the collision and render geometry over to the body, so neither needs
  // freeing here once the body exists.
  std::uint32_t bflags = ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETERENDERGEOMWITHBODY;
  if (flags & ZSYSFLAG_NOCOLLISION) bflags |= ZBODYFLAG_NOCOLLISION;
  if (flags & ZSYSFLAG_NOTYPECOLLISION) bflags |= ZBODYFLAG_NOCOLLISIONWITHSYSTEMTYPE;
  if (flags & ZSYSFLAG_NOSELFCOLLISION) bflags |= ZBODYFLAG_NOCOLLISIONWITHSYSTEM;
  bool noRotation = false;
  ZCollisionGeometry* g = BuildGeometry(t, rec.geometry, massScale, user, &noRotation);
  if (!g) {
    zkPrintError("zSimulationSystemCreateBodies: No geometry for body %d\n", bodyIndex);
    return nullptr;
  }
  if (noRotation) bflags |= ZBODYFLAG_NOROTATION;
  *massTotal += g->mass;
  *lastFlags = bflags;
  const std::int32_t material = rec.material == -1 ? defaultMaterial : rec.material;
  const ZSimulationDataGeometry& shape = t.geometry[rec.geometry];
  // A Combined chain gets no render geometry, because shape describes only the chain's first part.
  ZRenderGeometry* render = (shape.flags & 0x1) ? nullptr : zSystemCreateRenderGeometry(flags, shape.kind, shape.shape);
  ZBody* b = zcBodyCreate(nullptr, g, render, &rec.position, &rec.orientation, bflags, material, user);
  // No body took ownership, so both geometries have to be freed here.
  if (!b) {
    zcCollisionGeometryDelete(g);
    zcRenderGeometryDelete(render);
    return nullptr;
  }
  zcBodySetSystem(b, s);
  b->simulationWord = static_cast<std::uint32_t>(rec.key);
  if (actor) {
    // A node number of 0 means no node and is not reported. A number that is not found is
    // reported, but the body is still made and linked with a null node.
    ZNodeInstance* child = rec.childNode ? zaFindNodeByCRC(actor->nodes, rec.childNode) : nullptr;
    ZNodeInstance* parent = rec.parentNode ? zaFindNodeByCRC(actor->nodes, rec.parentNode) : nullptr;
    if (rec.childNode && !child)
      zkPrintError("zSimulationSystemCreateBodies: Unable to match up child node crc 0x%X for body %d\n",
                   rec.childNode, bodyIndex);
    if (rec.parentNode && !parent)
      zkPrintError("zSimulationSystemCreateBodies: Unable to match up parent node crc 0x%X for body %d\n",
                   rec.parentNode, bodyIndex);
    zcBodySetActorLink(b, actor, bodyIndex == 0 ? std::uint32_t{ZACTORLINK_ACTORROOT} : 0u, child, parent);
  }
  return b;
}

}  // namespace

// Returns null for a missing description, a damaged image or an unknown type. A size of 0 means
// that the size is not known: the image check is left out and only the type is tested, so the
// caller must pass a description that is sound.
ZSimulationSystem* zcSystemCreate(ZSimulationSystem* record, void* description, std::uint32_t flags,
                                  float massScale, ZActorInstance* actor, std::int32_t defaultMaterial, void* user,
                                  std::uint32_t size) {
  if (!description) return nullptr;
  auto* h = static_cast<ZSimulationDataHeader*>(description);
  // An image of known size is checked before its header is read (the type
  // word lies past the end of a short one).
  if (size && size < kHeader) {
    zkPrintError("zcSystemCreate: *** ERROR *** simulation data is damaged (%s)\n",
                 zSimulationDataCheck(description, size));
    return nullptr;
  }
  if (h->type < 0 || h->type > 2) {
    zkPrintError("zcSystemCreate: Unsupported system type: %d\n", h->type);
    return nullptr;
  }
  if (size) {
    if (const char* damage = zSimulationDataCheck(description, size)) {
      zkPrintError("zcSystemCreate: *** ERROR *** simulation data is damaged (%s)\n", damage);
      return nullptr;
    }
  }
  static const std::int32_t kTypes[3] = {ZSYSTEM_BASIC, ZSYSTEM_BIPED, ZSYSTEM_ROPE};
  const std::int32_t type = kTypes[h->type];
  Tables t = Resolve(description, size ? size : ~0u);
  const std::int32_t first = FirstOrdinary(h);
  // Too few records for even one ordinary body gives 0 rather than a negative count.
  const std::int32_t bodyCount = h->bodyCount >= first ? h->bodyCount - first : 0;
  // Joint record 0 is a placeholder, so 5 records make at most 4 joints, and record r goes to slot
  // r - 1.
  const std::int32_t jointCount = h->jointCount > 0 ? h->jointCount - 1 : 0;
  ZVector savedPosition = Vec(0.0f, 0.0f, 0.0f);
  ZQuaternion savedOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  // Bodies are described in the actor's own space, so the actor is moved to the origin, unturned
  // and at frame 0, before nodes and bodies are matched. Its place is saved first and set again
  // after the root offsets are measured.
  if (actor) {
    savedPosition = actor->position;
    savedOrientation = actor->orientation;
    actor->position = Vec(0.0f, 0.0f, 0.0f);
    actor->orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    zaSetNodeTreeAnimationFrame(actor, actor->nodes, 0, 1);
    zaUpdateActorInstance(actor, 1);
  }
  // Ropes and rag dolls extend the basic record, so the size must suit the type; zcSystemCreate
  // later casts a rope to ZRopeSystem and writes its extra fields.
  const std::int32_t recordSize = type == ZSYSTEM_ROPE    ? static_cast<std::int32_t>(sizeof(ZRopeSystem))
                                 : type == ZSYSTEM_BIPED ? static_cast<std::int32_t>(sizeof(ZRagdollSystem))
                                                         : static_cast<std::int32_t>(sizeof(ZSimulationSystem));
  ZSimulationSystem* s = zSimulationSystemCreate(record, type, recordSize, 0, bodyCount, jointCount,
                                                 h->controllerCount);
  if (!s) return nullptr;
  s->actor = actor;
  s->user = user;
  float massTotal = 0.0f;
  std::uint32_t lastFlags = 0;
  for (std::int32_t r = first; r < h->bodyCount; ++r)
    s->bodies[r - first] = BuildBody(s, t, r, flags, massScale, actor, defaultMaterial, user, &massTotal, &lastFlags,
                                     r - first);
  if ((h->flags & 0x2) && h->bodyCount > 0 && t.bodies) {
    float ignored = 0.0f;
    // The bounds body stands for the whole system, so its own mass goes to a throwaway total and
    // it is given the sum of the ordinary bodies instead.
    s->boundsBody = BuildBody(s, t, 0, flags, massScale, actor, defaultMaterial, user, &ignored, &lastFlags, 0);
    if (s->boundsBody) {
      if (ZCollisionGeometry* g = Geometry(s->boundsBody)) {
        // The shape's inertia grows with its mass: scale it to the total too.
        if (g->mass > 0.0f) {
          ZMatrix tensor;
          zcBodyGetInertiaTensor(s->boundsBody, &tensor, 0);
          // Must be worked out before g->mass is overwritten. With bodies of 80 in all and a shape
          // mass of 20, the tensor is multiplied by 4.
          const float scale = massTotal / g->mass;
          for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) tensor.m[r][k] *= scale;
          zcBodySetInertiaTensor(s->boundsBody, &tensor, 0);
        }
        g->mass = massTotal;
        // A total of 0 gives an inverse mass of 0 in place of a division by zero.
        g->inverseMass = massTotal > 0.0f ? 1.0f / massTotal : 0.0f;
      }
      s->boundsBody->flags |= ZBODYFLAG_SYSTEMROOT;
    }
  }
  if (bodyCount > 0 && s->bodies[0]) s->bodies[0]->flags |= ZBODYFLAG_SYSTEMROOT;
  // Joints: record 0 is not used.
  for (std::int32_t r = 1; r < h->jointCount; ++r) {
    ZSimulationDataJoint& rec = t.joints[r];
    // Comes before the joint flags are worked out, so a joint forced to be fixed also gets the
    // rigid actor link below.
    if (flags & ZSYSFLAG_FIXEDJOINTS) rec.type = ZJOINT_FIXED;
    std::uint32_t jflags = ZJOINTFLAG_ACTIVE | ZJOINTFLAG_WORLDSPACEPARAMS;
    if (flags & ZSYSFLAG_STRETCHACTOR) jflags |= ZJOINTFLAG_STRETCHACTOR;
    if (rec.type == ZJOINT_FIXED) jflags |= ZJOINTFLAG_ACTORRIGIDLINK;
    if (rec.flags & 0x2) jflags |= ZJOINTFLAG_NOCONSTRAINTSOLVER;
    const bool world = (rec.flags & 0x1) != 0;
    // Joints name bodies by record number, so the first ordinary record is taken off: with the
    // bounds flag, record 3 is bodies[1]. A world joint has no first body.
    ZBody* b1 = world ? nullptr : s->bodies[rec.body1 - first];
    ZBody* b2 = s->bodies[rec.body2 - first];
    // A body that failed to build takes its joints with it; the others keep their slot numbers.
    if ((!world && !b1) || !b2) continue;
    ZVector a1 = rec.anchor1, a2 = rec.anchor2;
    if (!(flags & ZSYSFLAG_NOCOMPOSITEOFFSETS)) {
      // A world end still names a body record: when that body's geometry is a
      // Combined chain its anchor is measured like a body end's, from the
      // chain's origin, so the named body's centre of mass comes off it.
      // Records the check did not follow (no body is built from them) keep a
      // world point.
      ZBody* named = b1;
      if (world && rec.body1 < h->bodyCount) {
        if (rec.body1 >= first) named = s->bodies[rec.body1 - first];
        else if ((h->flags & 0x2) && rec.body1 == 0) named = s->boundsBody;
        // For a world end, only a Combined chain shifts the anchor; a plain shape leaves the world
        // point as it is.
        if (named && !(t.geometry[t.bodies[rec.body1].geometry].flags & 0x1)) named = nullptr;
      }
      // Anchors are given from the geometry's origin but used from the centre of mass. An anchor
      // at (0, 1, 0) with the centre at (0, 0.25, 0) becomes (0, 0.75, 0).
      if (named) a1 = Sub(a1, Geometry(named)->centreOfMass);
      a2 = Sub(a2, Geometry(b2)->centreOfMass);
    }
    ZJoint* j = zcJointCreate(nullptr, b1, b2, &a1, &a2, jflags, rec.type, rec.params, user);
    if (!j) continue;
    // A fast spring is a smaller record of its own: it has none of a joint's
    // system fields to set.
    if (j->type != ZJOINT_FASTSPRING) {
      zcJointSetSystemType(j, type);
      zcJointSetSystemKey(j, rec.key);
      j->ringOrder = rec.order;
    }
    s->joints[r - 1] = j;
  }
  // Controllers: only gearboxes and steering belong to systems.
  for (std::int32_t r = 0; r < h->controllerCount; ++r) {
    const ZSimulationDataController& rec = t.controllers[r];
    if (rec.type != ZCONTROLLER_GEARBOX && rec.type != ZCONTROLLER_STEERING) {
      zkPrintError("zSimulationSystemCreateControllers: Unsupported controller for systems\n");
      continue;
    }
    ZController* c = zcControllerCreate(nullptr, rec.type, nullptr, ZCONTROLLER_ACTIVE | ZCONTROLLER_DELETEGRAPHS, user);
    if (!c) continue;
    c->key = rec.key;
    if (rec.type == ZCONTROLLER_GEARBOX) {
      // The record's words are the block's fields in order, 32 bits each; the
      // pointer fields are wider here, so each field is read from its word.
      ZGearboxParams p{};
      std::memcpy(&p.axis, &rec.params[0], sizeof p.axis);
      std::memcpy(&p.acceleratorPos, &rec.params[16], 4);
      std::memcpy(&p.gearCount, &rec.params[17], 4);
      std::memcpy(&p.gear, &rec.params[18], 4);
      std::memcpy(&p.gearboxFlags, &rec.params[19], 4);
      std::memcpy(&p.diffRatio, &rec.params[20], 4);
      std::memcpy(&p.maxEngineSpeed, &rec.params[21], 4);
      std::memcpy(&p.minEngineSpeed, &rec.params[22], 4);
      std::memcpy(&p.engineSpeed, &rec.params[23], 4);
      std::memcpy(&p.balanceFactor, &rec.params[29], 4);
      std::memcpy(&p.gearRatios, &rec.params[31], sizeof p.gearRatios);
      const std::int32_t n = static_cast<std::int32_t>(rec.params[30]);
      // Driven bodies are numbered from 1, so word value 1 is bodies[0]. Places past the record's
      // count are set to null and their words are not read.
      for (std::int32_t k = 0; k < 4; ++k)
        p.drivenBodies[k] = k < n ? s->bodies[static_cast<std::int32_t>(rec.params[24 + k]) - 1] : nullptr;
      p.bodies = n;
      // The record has no torque curve of its own, so each gearbox gets a new graph of the default
      // one; ZCONTROLLER_DELETEGRAPHS was set at creation to have it deleted with the controller.
      p.torqueGraph = zcControllerGraphCreate(nullptr, 13, zDefaultTorqueCurve, 13000.0f);
      zcControllerSetParams(c, &p);
    } else {
      ZSteeringParams p{};
      std::memcpy(&p.steeringWheelPos, &rec.params[0], 4);
      const std::int32_t n = static_cast<std::int32_t>(rec.params[1]);
      p.joints = n;
      std::memcpy(&p.steerFlags, &rec.params[2], 4);
      std::memcpy(&p.middleSteerAngle, &rec.params[3], 4);
      std::memcpy(&p.steerAngleRange, &rec.params[4], 4);
      std::memcpy(&p.steerAngle, &rec.params[5], 4);
      std::memcpy(&p.targetSteerAngle, &rec.params[6], 4);
      std::memcpy(&p.steerSpeed, &rec.params[7], 4);
      // Steered joints count from 1, which matches joint record numbers, since record r was stored
      // in slot r - 1.
      for (std::int32_t k = 0; k < 4; ++k)
        p.steeredJoints[k] = k < n ? s->joints[static_cast<std::int32_t>(rec.params[8 + k]) - 1] : nullptr;
      zcControllerSetParams(c, &p);
    }
    const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
    const ZQuaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
    // Here the body number counts from 0, unlike the driven bodies above. If that body was not
    // built, the controller is kept but not attached.
    if (s->bodies[rec.body]) zcControllerAttach(c, s->bodies[rec.body], &origin, &identity);
    s->controllers[r] = c;
  }
  if (type == ZSYSTEM_ROPE) {
    auto* rope = reinterpret_cast<ZRopeSystem*>(s);
    // The description says nothing of these rope fields, so a rope starts with both ends free and
    // the default drag.
    rope->ropeFlags = ZROPE_DRAWACTOR;
    rope->startBody = rope->endBody = ZROPE_FREE;
    rope->airDrag = 11049.725f;
  }
  // Measured while the actor still stands at the origin; after the restore below, the offsets
  // would take in its place in the world. A body at (0, 1, 0) and a node at (0, 0.75, 0) give a
  // body offset of (0, 0.25, 0). Without a node the offset is the body's own position.
  if (actor && bodyCount > 0 && s->bodies[0]) {
    ZVector bodyPos;
    zcBodyGetPosition(s->bodies[0], &bodyPos, 0);
    ZActorLink* link = zcBodyActorLink(s->bodies[0]);
    ZVector nodePos = Vec(0.0f, 0.0f, 0.0f);
    if (ZNodeInstance* node = link ? zcActorLinkPosedNode(link, actor) : nullptr)
      zaNodePointToWorld(actor, node, &nodePos, nullptr);
    s->rootBodyOffset = Sub(bodyPos, nodePos);
    s->rootNodeOffset = nodePos;
  }
  if (actor) {
    // Moves the bodies built at the origin to where the actor stood, then sets the actor's own
    // fields to match.
    zcSystemSetPosition(s, &savedPosition, 0);
    zcSystemSetOrientation(s, &savedOrientation, 0);
    actor->position = savedPosition;
    actor->orientation = savedOrientation;
  } else {
    zSystemUpdateBounds(s);
  }
  zcSystemSetFlags(s, flags, flags);
  zcSystemSetAnimType(s, 6, nullptr);
  if (type == ZSYSTEM_BIPED) {
    zRagdollInit(s);
    // A rag doll is held together by its constraint group alone.
    if (s->jointCount > 0 && !s->fastConstraints) {
      zkPrintError("zcSystemCreate: *** ERROR *** the rag doll's %d joints cannot be held as one group; no rag doll "
                   "is built\n",
                   s->jointCount);
      zcSystemDelete(s);
      return nullptr;
    }
  }
  return s;
}
