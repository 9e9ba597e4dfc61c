/*
 * Turns level nodes into working trigger volumes, a sky that fades between day and night, and a
 * sun light. Resolve prepares each object from the node's placement or class, and the base Resolve
 * it calls loads the inner part, which places the entity and gives it a sector. The containment
 * and crossing tests rely on what Resolve stored, so it has to run before them. UpdateSky likewise
 * advances the clock and fade state that Resolve set up. The part also forwards damage events and
 * debug labels to nodes that implement the matching interface.
 */
#include "game/entities/nodeentities.h"

#include <cstring>

#include "engine/display/font.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/musicmanager.h"
#include "game/entities/lightnodes.h"
#include "game/entities/littertriggerbox.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/resources.h"
#include "game/shell/util.h"
#include "game/world/worldsector.h"
#include "game/tovenar/texp_classes.h"

void NodePart::OnLoad(CTWorld* world, int pass) {
  GameEntity::OnLoad(world, pass);
  PlaceEntityFromNode(this, node);
  // The node's sector fills in only where the entity has none by now, so a sector set earlier is
  // kept.
  if (sector == nullptr && node->m_sector != nullptr) sector = static_cast<WorldSectorBaseBase*>(node->m_sector);
}

void NodePart::OnDamageNotify(int32_t destroyed, GameEntity* entity) {
  // A cross-cast from the node to an interface it may not implement: the result is null for a node
  // that does not watch, and the event is dropped.
  if (auto* watcher = dynamic_cast<DamageWatcher*>(node)) watcher->OnWatchedEntityEvent(destroyed, entity);
}

void LabelNodeName(const char* name, float top, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  if (GameFont == nullptr || GameFont->font == nullptr || name == nullptr) return;
  char16_t wide[64];
  int32_t n = 0;
  // Stops at 63 characters and adds no terminator, since the length is passed along. Going through
  // unsigned char keeps bytes above 127 from sign-extending: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (; n < 63 && name[n] != 0; ++n) wide[n] = char16_t(static_cast<unsigned char>(name[n]));
  zdPrintText(GameFont->font, wide, n, 0.0f, top, red, green, blue, alpha, nullptr, nullptr);
}

float NodePart::DebugText(float top, float fade, float fadeScale) {
  // Returning `top` unchanged tells the caller that no line was used up; each written line moves
  // the position down by 18.5.
  if (node->m_kind != CTNODE_REFPOINT) return top;
  const int32_t alpha = int32_t(fade * fadeScale);
  LabelNodeName(node->m_name, top, 180, 120, 180, alpha);
  if (auto* more = dynamic_cast<NodeDebugLines*>(node)) return more->DebugLinesAfterName(top - 18.5f, alpha);
  return top - 18.5f;
}

namespace {

void identity(ZMatrix* m) {
  std::memset(m, 0, sizeof *m);
  for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
}

// Said once per node: the level placed a trigger that cannot hold anything.
void logUnplaced(const CTWorldNode* node, uint8_t* logged, const char* what) {
  // The flag belongs to the node, so resolving it again does not repeat the message.
  if (*logged) return;
  *logged = 1;
  zkPrintf("%s %s: its placement cannot be inverted (a scale of 0?); it holds nothing\n", what, node->m_name);
}

}  // namespace

TriggerBox::TriggerBox() : NodeFirstEntity("TriggerBox") {
  // Gives both matrices defined values before Resolve; `placed` starts at 1, so an unresolved box
  // would compare world coordinates with its local extents.
  identity(&rotationMatrix);
  identity(&inverse);
}

void TriggerBox::Resolve(CTWorld* world, int pass) {
  zMatrixFromQuaternion(&rotationMatrix, &m_rotation);
  zMatrixCompose(&m_worldMatrix, m_position.x, m_position.y, m_position.z, &rotationMatrix, m_scale.x, m_scale.y,
                 m_scale.z);
  // A box flattened to nothing on an axis holds no point: taking the identity
  // as its inverse would make it a box around the world's origin.
  placed = InvertPlacement(&inverse, m_worldMatrix) ? 1 : 0;
  if (!placed) {
    identity(&inverse);
    logUnplaced(this, &unplacedLogged, "trigger box");
  }
  NodeFirstEntity::Resolve(world, pass);
}

int TriggerBox::ContainsPoint(const ZVector* point) const {
  if (!placed) return 0;
  ZVector p{point->x, point->y, point->z, 1.0f};
  zMatrixTransformVector4InPlace(&inverse, &p);
  const float c[3] = {p.x, p.y, p.z};
  // The negated form also rejects a NaN coordinate, for which both comparisons are false.
  for (int i = 0; i < 3; ++i)
    if (!(m_minimum[i] <= c[i] && c[i] <= m_maximum[i])) return 0;
  return 1;
}

void ActionModeTriggerBox::Resolve(CTWorld* world, int pass) {
  TriggerBox::Resolve(world, pass);
  // A later box of the same sector does not replace the first.
  if (auto* s = static_cast<WorldSectorBaseBase*>(m_sector); s != nullptr && s->actionModeTriggerBox == nullptr)
    s->actionModeTriggerBox = this;
}

void ActionModeTriggerBox::OnActionModeStarted() {
  actionModeUsed = 1;
  if (TheMusicManager != nullptr) TheMusicManager->RequestPreviousTrack();
}

// An id that matches neither special class still yields a plain trigger box, so the result is not
// null. The caller receives a newly allocated object.
TriggerBox* CreateTriggerBoxOfClass(int32_t classId) {
  if (classId == texp_ActionModeTriggerBox::kInfo.typeId) return new ActionModeTriggerBox;
  if (classId == texp_LitterTriggerBoxEntity::kInfo.typeId) return new LitterTriggerBox;
  return new TriggerBox;
}

TriggerSphere::TriggerSphere() : NodeFirstEntity("TriggerSphere") { identity(&rotationMatrix); }

void TriggerSphere::Resolve(CTWorld* world, int pass) {
  // A negative radius would square to a sphere that holds points.
  radiusSquared = m_radius > 0.0f ? m_radius * m_radius : 0.0f;
  if (m_radius < 0.0f && !negativeLogged) {
    negativeLogged = 1;
    zkPrintf("trigger sphere %s: radius %g is negative; it holds nothing\n", m_name, double(m_radius));
  }
  zMatrixFromQuaternion(&rotationMatrix, &m_rotation);
  NodeFirstEntity::Resolve(world, pass);
}

int TriggerSphere::ContainsPoint(const ZVector* point) const {
  const float dx = point->x - m_position.x, dy = point->y - m_position.y, dz = point->z - m_position.z;
  // The strict comparison makes a stored 0 hold nothing, not even the centre. With radius 2 the
  // limit is 4, so a point exactly 2 away is outside.
  return dx * dx + dy * dy + dz * dz < radiusSquared ? 1 : 0;
}

TriggerPlane::TriggerPlane() : NodeFirstEntity("TriggerPlane") {
  identity(&rotationMatrix);
  identity(&inverseRotation);
}

void TriggerPlane::Resolve(CTWorld* world, int pass) {
  zMatrixFromQuaternion(&rotationMatrix, &m_rotation);
  // The conjugate's rotation is the inverse only for a unit quaternion; one
  // that is not (a scaled rotation, or a flat one) has its matrix inverted.
  placed = InverseRotation(&inverseRotation, m_rotation) ? 1 : 0;
  if (!placed) {
    identity(&inverseRotation);
    logUnplaced(this, &unplacedLogged, "trigger plane");
  }
  // The game takes the level's two floats as the plane's full width and
  // height (the runtime keeps them in its half-extent fields); the node's
  // scale stretches them.
  width = m_halfWidth * m_scale.x;
  // The plane lies in local x and z, so its height is stretched by the z scale. A level value of
  // 10 with scale 2 gives height 20 and half height 10.
  height = m_halfHeight * m_scale.z;
  halfWidth = width / 2.0f;
  halfHeight = height / 2.0f;
  NodeFirstEntity::Resolve(world, pass);
}

int TriggerPlane::IsCrossed(const ZVector* from, const ZVector* to) const {
  if (!placed) return 0;
  // Both ends are taken relative to the node and turned into the plane's axes. The scale is not
  // undone here because the half extents already include it.
  ZVector a{from->x - m_position.x, from->y - m_position.y, from->z - m_position.z, 0.0f};
  ZVector b{to->x - m_position.x, to->y - m_position.y, to->z - m_position.z, 0.0f};
  zMatrixRotateVectorInPlace(&inverseRotation, &a);
  zMatrixRotateVectorInPlace(&inverseRotation, &b);
  // Direction does not matter, and an end exactly on the plane counts: moving from y -1 to 0
  // crosses, and so does moving on from 0 to 1.
  if (!((a.y <= 0.0f && b.y >= 0.0f) || (a.y >= 0.0f && b.y <= 0.0f))) return 0;
  const auto within = [](float v, float half) { return -half <= v && v <= half; };
  return within(a.x, halfWidth) && within(b.x, halfWidth) && within(a.z, halfHeight) && within(b.z, halfHeight) ? 1
                                                                                                                 : 0;
}

namespace {

// Null unless the node's class really is the sky box class, which the downcast depends on; callers
// must test the result.
texp_SkyBoxEntity* skyClass(CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, texp_SkyBoxEntity::kInfo.typeId) ? static_cast<texp_SkyBoxEntity*>(c) : nullptr;
}

// Opacity per second of a fade over the minutes between two times; a fade
// between equal times happens at once.
float fadeRate(int32_t from, int32_t to, float timeSpeed) {
  // Speed is in day minutes per second: 60 minutes at speed 2 last 30 seconds, about 4.2 opacity
  // per second. A span that runs backwards, such as 1380 to 60, is negative and takes the
  // immediate rate, which covers all 127 steps in a millisecond.
  const float minutes = float(to - from);
  if (minutes <= 0.0f || timeSpeed <= 0.0f) return 127.0f * 1000.0f;
  return 127.0f / (minutes / timeSpeed);
}

}  // namespace

void SkyBoxBase::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  texp_SkyBoxEntity* c = skyClass(this);
  dayState = 1;
  // The class gives the start in hours: 8 becomes minute 480.
  clock = c != nullptr ? float(c->m_startTime) * 60.0f : 0.0f;
  if (c == nullptr || c->m_type != 0) {
    modelSky = c != nullptr && c->m_type == 1 ? 1 : 0;
    return;
  }
  const int32_t t1 = m_times[0], t2 = m_times[1], t3 = m_times[2], t4 = m_times[3];
  // With T1 = 360 and T2 = 1080, a start at 480 shows set 0 alone. A start outside that span has
  // set 1 at full opacity at once, with no partial fade.
  dayState = (float(t1) < clock && clock < float(t2)) ? 1 : 0;
  alpha1 = dayState ? 0.0f : 127.0f;
  modelSky = 0;
  fadeInRate = fadeRate(t2, t3, c->m_timeSpeed);
  fadeOutRate = fadeRate(t4, t1, c->m_timeSpeed);
}

void SkyBoxBase::UpdateSky(float frameTime) {
  texp_SkyBoxEntity* c = skyClass(this);
  if (c == nullptr) return;
  if (c->m_timeSpeed > 0.0f) {
    clock += frameTime * c->m_timeSpeed;
    if (clock >= 1440.0f) clock -= 1440.0f;
  }
  const float t2 = float(m_times[1]), t3 = float(m_times[2]), t4 = float(m_times[3]);
  // A new change waits until the running fade has ended. The return to day needs T4 below T3: with
  // T4 = 300 and T3 = 1140, a night clock of 1150 runs on, wraps at 1440 and turns to day at 300.
  if (!fading) {
    if (dayState == 1 && clock >= t2) {
      dayState = 0;
      fading = 1;
    } else if (dayState == 0 && t4 <= clock && clock < t3) {
      dayState = 1;
      fading = 1;
    }
  }
  if (modelSky || !fading) return;
  bool ended = false;
  if (dayState == 1) {
    alpha1 -= frameTime * fadeOutRate;
    if (alpha1 <= 0.0f) alpha1 = 0.0f, ended = true;
  } else {
    alpha1 += frameTime * fadeInRate;
    if (alpha1 >= 127.0f) alpha1 = 127.0f, ended = true;
  }
  if (ended) {
    fading = 0;
    // Stops the clock by writing to the class itself, so any other node that uses the same class
    // sees the zero speed too.
    if (c->m_onlyChangeOnce) c->m_timeSpeed = 0.0f;
  }
}

void TheSun::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  // Without light nodes at this moment the sun sets no light, so they must exist before it
  // resolves.
  if (CurrentLightNodes == nullptr || !ClassIs(m_class, texp_TheSun::kInfo.typeId)) return;
  const CTColour& c = static_cast<texp_TheSun*>(m_class)->m_colour;
  const ZVector at{m_position.x, m_position.y, m_position.z, 1.0f};
  // Colour channels are scaled from 0-255 to 0-1: 51 becomes 0.2.
  CurrentLightNodes->SetSunLight(at, float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f);
}
