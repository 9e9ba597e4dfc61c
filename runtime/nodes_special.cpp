// Props, dynamic lights, the sky box, cameras and light matrices.
#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "runtime/ctnodes.h"
#include "runtime/runtime_internal.h"

// ---------------------------------------------------------------------------
// Prop
// ---------------------------------------------------------------------------

CTWorldNodeProp::CTWorldNodeProp() { m_kind = CTNODE_PROP; }

// The instance is released by FreeResources; a prop deleted with its
// resources still loaded lets its instance go here so nothing leaks.
CTWorldNodeProp::~CTWorldNodeProp() {
  // A null model means FreeResources has already released the actor data, and only the instance
  // object itself is left to delete.
  if (m_instance) {
    if (m_instance->model) zaDeleteActorInstance(m_instance);
    delete m_instance;
  }
}

// The state list is a count followed by name and value pairs. m_stateCount is the number kept,
// while the loop runs over the file's own count, so that the reader stands at the right token
// afterwards.
void CTWorldNodeProp::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  m_instanceFlags = world->ReadInt();
  int32_t count = world->ReadInt();
  if (count < 0 || count > kMaxStates) {
    // More states than the prop holds: the extra ones are read and dropped.
    world->ReadError("CTWorldNodeProp::Load() - *** prop '%s' has %d states, at most %d are kept ***\n", m_name, count,
                     kMaxStates);
  }
  count = world->CheckCount(count, "prop state");
  m_stateCount = count > kMaxStates ? kMaxStates : count;
  for (int i = 0; i < count && !world->Failed(); ++i) {
    char name[48];
    world->ReadToken(name, sizeof name);
    float value = world->ReadFloat();
    if (i < kMaxStates) {
      std::memcpy(m_stateActorNames[i], name, sizeof name);
      m_stateValues[i] = value;
    }
  }
  m_nameCrcValue = world->ReadU32();
  m_propFlags = world->ReadInt() & 1;
  world->ReadToken(m_meshName, sizeof m_meshName);
}

// Fetches one actor per state, builds the instance from state 0 and then switches it to the
// current state. The base call has to come first: it sets CTNODE_RESOURCESLOADED, without which
// SetState would record the index but leave the model alone.
void CTWorldNodeProp::LoadResources(ZPackage* package) {
  CTWorldNode::LoadResources(package);
  // An instance that still has its model is kept, so a second call neither looks up the actors
  // again nor builds a second instance.
  if (!m_instance || !m_instance->model) {
    for (int i = 0; i < m_stateCount; ++i) {
      if (!m_stateActorNames[i][0]) continue;
      // With a package the actor is looked up in it by the CRC of its name; without one it is
      // loaded by the name itself.
      ZResource* actor = package ? CTFindResource(package, ZRESOURCETYPE_ACTR, zkStringCRC(m_stateActorNames[i]))
                                 : zLoadResource(nullptr, m_stateActorNames[i], ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE);
      m_stateActors[i] = reinterpret_cast<ZActor*>(actor);
    }
    if (m_stateCount > 0 && m_stateActors[0]) {
      // FreeResources keeps the instance object and clears only its model, so a reload reuses the
      // object.
      if (!m_instance) m_instance = new (__FILE__, __LINE__, CT_HEAP_OBJECT) ZActorInstance();
      if (m_instance && zaCreateActorInstance(m_instance, m_stateActors[0], m_instanceFlags, __FILE__, __LINE__)) {
        zaSetNodeAnimationFrame(m_instance, nullptr, 0, 1);
        zaUpdateActorInstance(m_instance, 1);
        // The instance now shows state 0, whatever state was chosen earlier. Setting
        // m_currentState to 0 first keeps SetState from returning early: with a saved state 2,
        // SetState(2) sees 2 against 0 and swaps the model. A saved 0 needs no swap.
        int state = m_currentState;
        m_currentState = 0;
        SetState(state);
      }
    }
  }
  // No collision mesh is fetched when the name is empty or "<nomesh>", or when bit 0 of the prop
  // flags is set.
  if (m_meshName[0] && std::strcmp(m_meshName, "<nomesh>") != 0 && !(m_propFlags & 1)) {
    ZResource* mesh = package ? CTFindResource(package, ZRESOURCETYPE_CMES, zkStringCRC(m_meshName))
                              : zLoadResource(nullptr, m_meshName, ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE);
    m_collisionMesh = reinterpret_cast<ZCollisionMesh*>(mesh);
  }
}

// The null model marks the instance as empty for the destructor and for the next LoadResources.
// Actors and mesh are only forgotten here, not freed; m_currentState survives, so a reload brings
// the same state back.
void CTWorldNodeProp::FreeResources() {
  CTWorldNode::FreeResources();
  if (m_instance && m_instance->model) {
    zaDeleteActorInstance(m_instance);
    m_instance->model = nullptr;
  }
  for (ZActor*& actor : m_stateActors) actor = nullptr;
  m_collisionMesh = nullptr;
}

// Returns 1 when the index is accepted, 0 when it is out of range. Before the resources are loaded
// the index is only stored, and LoadResources applies it later. A state without an actor is
// accepted too, but the old model stays on show.
int CTWorldNodeProp::SetState(int index) {
  if (index < 0 || index >= m_stateCount) return 0;
  if (index == m_currentState) return 1;
  if ((m_flags & CTNODE_RESOURCESLOADED) && m_stateActors[index] && m_instance && m_instance->model)
    zaChangeActorInstanceModel(m_stateActors[index], m_instance);
  m_currentState = index;
  return 1;
}

// ---------------------------------------------------------------------------
// Dynamic lights
// ---------------------------------------------------------------------------

void CTWorldNodeDynamicLight::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  for (uint8_t& v : m_values) v = static_cast<uint8_t>(world->ReadInt());
  // The file's fields depend on the kind: a point light adds a range, a spot light a range and a
  // cone, any other light neither. m_kind must therefore be set before Load runs.
  if (m_kind == CTNODE_DYNAMIC_POINT || m_kind == CTNODE_DYNAMIC_SPOT) m_range = world->ReadFloat();
  if (m_kind == CTNODE_DYNAMIC_SPOT) m_cone = world->ReadFloat();
}

// ---------------------------------------------------------------------------
// Sky box
// ---------------------------------------------------------------------------

void CTWorldNodeSkybox::Load(CTWorld* world) {
  // After the base fields come the times used by BlendWeight and then the face texture CRCs, one
  // whole set after the other.
  CTWorldNode::Load(world);
  for (int32_t& t : m_times) t = world->ReadInt();
  for (auto& set : m_faceCrcs)
    for (uint32_t& crc : set) crc = world->ReadU32();
}

void CTWorldNodeSkybox::LoadResources(ZPackage* package) {
  // Two sets of six faces. A CRC of 0 means the face has no texture, and its pointer is left as it
  // is.
  for (int s = 0; s < 2; ++s)
    for (int f = 0; f < 6; ++f)
      if (m_faceCrcs[s][f]) m_faces[s][f] = CTFindResource(package, ZRESOURCETYPE_TEXR, m_faceCrcs[s][f]);
}

void CTWorldNodeSkybox::FreeResources() {
  for (auto& set : m_faces)
    for (void*& face : set) face = nullptr;
}

namespace {

// Both ends belong to the range. When from is greater than to, the range runs over midnight:
// Within(30, 1380, 60) is true because 30 <= 60, and 700 is outside.
bool Within(int64_t a, int64_t from, int64_t to) { return from <= to ? (a >= from && a <= to) : (a >= from || a <= to); }

}  // namespace

// Returns 0 between times 0 and 1, 255 between times 2 and 3, and a linear ramp in the gaps
// between them. With times 360, 1080, 1200 and 300, minute 700 gives 0 and minute 1300 gives 255.
int CTWorldNodeSkybox::BlendWeight(int minutes) const {
  // In 64 bits: the times come from the level file and may lie anywhere.
  const int64_t a = minutes;
  int64_t t0 = m_times[0], t1 = m_times[1], t2 = m_times[2], t3 = m_times[3];
  if (Within(a, t0, t1)) return 0;
  if (Within(a, t2, t3)) return 255;
  if (t3 >= t0) t0 += 1440;
  // The falling ramp. With t3 = 300 and t0 = 360, minute 330 gives -30 * 255 / 60 = -127 after
  // truncation, plus 255 = 128. The strict test on both sides also guarantees that the divisor is
  // above zero.
  if (t3 < a && a < t0) return static_cast<int>((t3 - a) * 255 / (t0 - t3) + 255);
  if (t1 >= t2) t2 += 1440;
  // The rising ramp. With t1 = 1080 and t2 = 1200, minute 1140 gives 60 * 255 / 120 = 127.
  if (t1 < a && a < t2) return static_cast<int>((a - t1) * 255 / (t2 - t1));
  return 0;
}

// ---------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------

void CTWorldNodeCamera::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  m_fieldOfView = world->ReadFloat();
  m_values[0] = world->ReadFloat();
  m_values[1] = world->ReadFloat();
}

// Swings the camera about Y from one end of sweepAngle to the other and back. One period is a rest
// of p, a turn of s, a rest of p and a turn back of s, and m runs from 0 to 1 and back over it.
// With s = 4 and p = 1 the period is 10: time 13 becomes l = 3, m = 0.5, the middle of the sweep.
void CTWorldNodeCamera::SecuritySweepPose(ZMatrix* pose, float time, float sweepAngle, float s, float p) {
  float period = 2.0f * (s + p);
  float l = time;
  if (time != 0.0f && period != 0.0f) l = std::fmod(time, period);
  float m;
  if (l < p)
    m = 0.0f;
  else if (l < s + p)
    m = (l - p) / s;
  else if (l < s + 2.0f * p)
    m = 1.0f;
  else
    m = (period - l) / s;
  // Centres the sweep on the camera's own direction and converts degrees to radians. A 90 degree
  // sweep at m = 0.75 turns by 22.5 degrees, and at m = 0 by -45.
  float angle = (m - 0.5f) * sweepAngle * 0.017453292f;
  ZMatrix r;
  zMatrixRotationY(&r, angle);
  zMatrixMultiply(pose, &r, &m_worldMatrix);
  // The sweep must only turn the camera, so the position is taken from the world matrix whatever
  // the product left in that row.
  pose->m[3][0] = m_worldMatrix.m[3][0];
  pose->m[3][1] = m_worldMatrix.m[3][1];
  pose->m[3][2] = m_worldMatrix.m[3][2];
}

namespace {

// The placement of a tracked node: a spline's position, a prop's actor node
// of the given name, or the node's world matrix.
void NodePlacement(ZMatrix* out, CTWorldNode* node, const char* name, float time, float speed, int mode, int wrap) {
  // A spline gives a position only, so the rotation stays identity. Time times speed is the
  // distance along the path handed to PositionAt; if that fails, the result is the plain identity
  // matrix.
  if (node->m_kind == CTNODE_SPLINE) {
    ZVector at;
    CTMatrixIdentity(out);
    if (static_cast<CTWorldNodeSpline*>(node)->PositionAt(&at, time * speed, mode, wrap)) {
      out->m[3][0] = at.x;
      out->m[3][1] = at.y;
      out->m[3][2] = at.z;
    }
    return;
  }
  *out = node->m_worldMatrix;
  if (node->m_kind != CTNODE_PROP || !name || !name[0]) return;
  auto* prop = static_cast<CTWorldNodeProp*>(node);
  if (!prop->m_instance || !prop->m_instance->model) return;
  ZNodeInstance* actorNode = zaFindNodeByCRC(prop->m_instance->nodes, zkStringCRCNoCase(name));
  if (actorNode) zMatrixMultiply(out, &node->m_worldMatrix, &actorNode->matrix);
}

}  // namespace

// Takes the eye position from the target, or from the camera itself when there is none, and turns
// it towards lookAt. Without lookAt the eye matrix is the pose: the target's rotation, or identity
// when there is no target either.
void CTWorldNodeCamera::TrackingPose(ZMatrix* pose, float time, CTWorldNode* target, const char* targetName,
                                     CTWorldNode* lookAt, const char* lookAtName, float speed, int pathMode,
                                     int pathWrap) {
  ZMatrix eye;
  if (!target) {
    CTMatrixIdentity(&eye);
    eye.m[3][0] = m_worldMatrix.m[3][0];
    eye.m[3][1] = m_worldMatrix.m[3][1];
    eye.m[3][2] = m_worldMatrix.m[3][2];
  } else {
    NodePlacement(&eye, target, targetName, time, speed, pathMode, pathWrap);
  }
  if (!lookAt) {
    *pose = eye;
    return;
  }
  ZMatrix look;
  NodePlacement(&look, lookAt, lookAtName, time, speed, pathMode, pathWrap);
  ZVector from = {eye.m[3][0], eye.m[3][1], eye.m[3][2], 1.0f};
  ZVector to = {look.m[3][0], look.m[3][1], look.m[3][2], 1.0f};
  // The look-at call supplies the rotation; the eye position is then written into the translation
  // row. Only the positions of the two matrices matter from here on, not their rotations.
  zMatrixRotationLookAt(pose, &from, &to, 0.0f);
  pose->m[3][0] = from.x;
  pose->m[3][1] = from.y;
  pose->m[3][2] = from.z;
  pose->m[3][3] = 1.0f;
}

// Chooses the pose by the type of the attached class: 8 sweeps, 9 tracks, anything else, or no
// class, uses the world matrix. The class's values are reached through the offsets in its property
// table, so the order of its properties must fit the indices used here.
void CTWorldNodeCamera::ComputePose(ZMatrix* pose, float time) {
  CTEntityClass* cls = m_class;
  if (cls && cls->m_typeId == 8) {
    // The three floats are read as one array from the first property's offset, so they must lie
    // next to each other in the class: sweep angle, s, p.
    const auto* values = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(cls) + cls->m_info->props[0].offset);
    SecuritySweepPose(pose, time, values[0], values[1], values[2]);
  } else if (cls && cls->m_typeId == 9) {
    const CTPropertyDesc* p = cls->m_info->props;
    auto at = [&](int i) { return reinterpret_cast<const uint8_t*>(cls) + p[i].offset; };
    const auto* target = reinterpret_cast<const CTNodeRef*>(at(0));
    const auto* lookAt = reinterpret_cast<const CTNodeRef*>(at(2));
    float speed;
    int32_t mode, wrap;
    // Copied byte by byte into locals of the right type, which needs neither a matching object
    // type nor alignment at that address.
    std::memcpy(&speed, at(4), 4);
    std::memcpy(&mode, at(5), 4);
    std::memcpy(&wrap, at(6), 4);
    TrackingPose(pose, time, target->node, reinterpret_cast<const char*>(at(1)), lookAt->node,
                 reinterpret_cast<const char*>(at(3)), speed, mode, wrap);
  } else {
    *pose = m_worldMatrix;
  }
}

void CTWorldNodeCamera::ApplyView(float time) {
  ZMatrix pose;
  ComputePose(&pose, time);
  zdSetCameraPosition(pose.m[3][0], pose.m[3][1], pose.m[3][2]);
  // The position has already been passed on by itself. It is cleared before transposing, since the
  // translation row would otherwise end up in the last column. For a pure rotation the transpose
  // is the inverse, which turns the camera's pose into a view rotation.
  pose.m[3][0] = pose.m[3][1] = pose.m[3][2] = 0.0f;
  ZMatrix transposed;
  zMatrixTranspose(&transposed, &pose);
  zdSetCameraMatrix(&transposed.m[0][0]);
  zdSetFieldOfView(m_fieldOfView, 0.0f);
}

// ---------------------------------------------------------------------------
// Light matrix
// ---------------------------------------------------------------------------

void CTWorldNodeLightMatrix::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  for (float& f : m_minimum) f = world->ReadFloat();
  for (float& f : m_maximum) f = world->ReadFloat();
}

void CTWorldNodeLightMatrix::LoadResources(ZPackage* package) {
  CTWorldNode::LoadResources(package);
  // A matrix found earlier is kept until FreeResources clears it; only a missing one is looked up
  // again.
  if (m_matrix) return;
  m_matrix = reinterpret_cast<ZLightMatrix*>(CTFindResource(package, ZRESOURCETYPE_LTMX, zkStringCRCNoCase(m_name)));
  zkPrintf("CTWorldNodeProp::LoadResources() node '%s' %s light matrix\n", m_name, m_matrix ? "found" : "couldn't find");
}

void CTWorldNodeLightMatrix::FreeResources() {
  CTWorldNode::FreeResources();
  m_matrix = nullptr;
}

// Moves the point into the box's local space, clamps it to the box and blends the eight cells
// around it. The three outputs are always written. The result is 1 for a point inside and 0 for
// one outside, which still gets the light of the nearest place on the box; without a usable matrix
// it is 0 with grey 127.
int CTWorldNodeLightMatrix::SampleLight(const ZVector* point, int32_t* red, int32_t* green, int32_t* blue) {
  // A box whose placement cannot be inverted holds no point: as without a matrix.
  if (!m_matrix || !HasInverse()) {
    *red = *green = *blue = 127;
    return 0;
  }
  ZVector local = *point;
  local.w = 1.0f;
  zMatrixTransformVector4InPlace(&m_inverseWorldMatrix, &local);
  float c[3] = {local.x, local.y, local.z};
  int inside = 1;
  for (int i = 0; i < 3; ++i) {
    // Clamping keeps the cell index within the grid and records that the point lay outside.
    if (c[i] < m_minimum[i]) c[i] = m_minimum[i], inside = 0;
    if (c[i] > m_maximum[i]) c[i] = m_maximum[i], inside = 0;
  }
  // An octree is a cube of sizeX cells a side.
  const bool dense = (m_matrix->type & ZLIGHTMATRIX_DENSE) != 0;
  const int32_t n[3] = {m_matrix->sizeX, dense ? m_matrix->sizeY : m_matrix->sizeX,
                        dense ? m_matrix->sizeZ : m_matrix->sizeX};
  int idx[3];
  float frac[3];
  for (int i = 0; i < 3; ++i) {
    float extent = m_maximum[i] - m_minimum[i];
    // Maps the box to cell positions 0 to n - 1. With 5 cells, minimum 0 and maximum 8, a
    // coordinate of 3 gives 4 * 3 / 8 = 1.5: cell 1, fraction 0.5. A single cell or a flat box
    // uses 0, which also avoids dividing by a zero extent.
    float u = (n[i] > 1 && extent > 0.0f) ? static_cast<float>(n[i] - 1) * (c[i] - m_minimum[i]) / extent : 0.0f;
    if (!(u >= 0.0f)) u = 0.0f;  // a point that is not a number samples the first cell
    idx[i] = static_cast<int>(u);
    frac[i] = u - static_cast<float>(idx[i]);
    // The far face: the upper neighbour has weight 0 and is never read.
    if (idx[i] >= n[i] - 1) {
      idx[i] = n[i] > 0 ? n[i] - 1 : 0;
      frac[i] = 0.0f;
    }
  }
  float sum[3] = {0.0f, 0.0f, 0.0f};
  // Bits 0, 1 and 2 of corner choose the lower or upper neighbour in x, y and z. Corner 5 is upper
  // x, lower y, upper z. The eight weights add up to 1.
  for (int corner = 0; corner < 8; ++corner) {
    float w = 1.0f;
    int at[3];
    for (int i = 0; i < 3; ++i) {
      bool upper = (corner >> i) & 1;
      w *= upper ? frac[i] : 1.0f - frac[i];
      at[i] = idx[i] + (upper ? 1 : 0);
    }
    // More than a saving: on the far face the upper neighbour would lie outside the grid, and its
    // zero weight keeps it from being fetched.
    if (w == 0.0f) continue;
    int32_t r = 0, g = 0, b = 0;
    zdGetLightMatrixElement(m_matrix, at[0], at[1], at[2], &r, &g, &b);
    sum[0] += w * static_cast<float>(r);
    sum[1] += w * static_cast<float>(g);
    sum[2] += w * static_cast<float>(b);
  }
  *red = static_cast<int32_t>(sum[0]);
  *green = static_cast<int32_t>(sum[1]);
  *blue = static_cast<int32_t>(sum[2]);
  return inside;
}
