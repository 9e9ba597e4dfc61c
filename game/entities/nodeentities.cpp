#include "game/entities/nodeentities.h"

#include "engine/collision/zcollision.h"
#include "game/entities/lightnodes.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"

void NodePart::OnLoad(CTWorld* world, int pass) {
  GameEntity::OnLoad(world, pass);
  PlaceEntityFromNode(this, node);
  if (sector == nullptr && node->m_sector != nullptr) sector = static_cast<WorldSectorBaseBase*>(node->m_sector);
}

int TriggerPlane::IsCrossed(const ZVector* a, const ZVector* b) const {
  ZContact contact{};
  return SegmentCrosses(a, b, &contact) != 0 ? 1 : 0;
}

namespace {

texp_SkyBoxEntity* skyClass(CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, texp_SkyBoxEntity::kInfo.typeId) ? static_cast<texp_SkyBoxEntity*>(c) : nullptr;
}

// Opacity per second of a fade over the minutes between two times; a fade
// between equal times happens at once.
float fadeRate(int32_t from, int32_t to, float timeSpeed) {
  const float minutes = float(to - from);
  if (minutes <= 0.0f || timeSpeed <= 0.0f) return 127.0f * 1000.0f;
  return 127.0f / (minutes / timeSpeed);
}

}  // namespace

void SkyBoxBase::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  texp_SkyBoxEntity* c = skyClass(this);
  dayState = 1;
  clock = c != nullptr ? float(c->m_startTime) * 60.0f : 0.0f;
  if (c == nullptr || c->m_type != 0) {
    modelSky = c != nullptr && c->m_type == 1 ? 1 : 0;
    return;
  }
  const int32_t t1 = m_times[0], t2 = m_times[1], t3 = m_times[2], t4 = m_times[3];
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
    if (c->m_onlyChangeOnce) c->m_timeSpeed = 0.0f;
  }
}

void TheSun::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  if (CurrentLightNodes == nullptr || !ClassIs(m_class, texp_TheSun::kInfo.typeId)) return;
  const CTColour& c = static_cast<texp_TheSun*>(m_class)->m_colour;
  const ZVector at{m_position.x, m_position.y, m_position.z, 1.0f};
  CurrentLightNodes->SetSunLight(at, float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f);
}
