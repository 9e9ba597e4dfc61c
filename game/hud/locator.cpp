/*
 * Drives the edge arrows seen in sniper mode: one for the hero's partner and a set for enemy
 * targets. Each Update turns world points into arrows through PlaceEdgeArrow, which leaves the
 * geometry to HudEdgeArrow. The target list is rebuilt from the active sectors on every frame in
 * sniper mode, so no target is carried over.
 */
#include "game/hud/locator.h"

#include "engine/actor/zactor.h"
#include "engine/display/view.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/hud/hudrules.h"
#include "game/overlay/overlayelements.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

CBuddyLocator* TheBuddyLocator = nullptr;
CTargetMarkers* TheTargetMarkers = nullptr;

namespace {
constexpr int32_t kAIStateSurrendered = 11;

void setAlpha(COverlayImage* o, float alpha) {
  if (o != nullptr) o->SetPropertyComponent(OVP_COLOUR, 3, alpha);
}

float lengthSquared(const ZVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

bool inSniperMode() {
  const PlayerEntity* hero = ControlledHero();
  return hero != nullptr && hero->InSniperMode();
}

// A live, active enemy with health left whose AI has not given up.
bool isTarget(const CharacterEntity* c) {
  if (c == nullptr || c->destroyed || !(c->kindFlags & EKF_ENEMY)) return false;
  if (!const_cast<CharacterEntity*>(c)->IsNodeEnabled()) return false;
  const texp_CharacterEntity* p = c->Properties();
  if (p == nullptr || p->m_health <= 0) return false;
  // A character without an AI gets -1, which is not the surrendered state, so it still counts as a
  // target.
  const int32_t state = c->ai != nullptr ? c->ai.view()->CurrentState() : -1;
  return state != kAIStateSurrendered;
}

// Where the character aims from: its upper spine, else its feet.
ZVector aimPoint(const CharacterEntity* c) {
  ZVector p = c->transform.position;
  // The position set above stays in use when the bone or a loaded model is lacking.
  const ZNodeInstance* node = c->bones[BONE_SPINE2];
  if (node != nullptr && c->model != nullptr && c->model->IsLoaded()) zaNodePointToWorld(c->model->instance, node, &p, nullptr);
  p.w = 1.0f;
  return p;
}
}  // namespace

bool PlaceEdgeArrow(const ZVector& point, COverlayImage* arrow) {
  ZVector screen{}, view{};
  zdProjectPoints(&screen, &point, 1);
  // The projection gives the direction on screen; this gives the depth, whose sign tells
  // HudEdgeArrow that the point is behind the camera.
  zdTransformPointsToView(&view, &point, 1);
  float x = 0.0f, y = 0.0f, rotation = 0.0f;
  const bool shown = HudEdgeArrow(screen.x, screen.y, view.z, &x, &y, &rotation);
  // The answer does not depend on having an element to draw.
  if (arrow == nullptr) return shown;
  if (!shown) {
    setAlpha(arrow, 0.0f);
    return false;
  }
  setAlpha(arrow, 1.0f);
  arrow->SetPropertyComponent(OVP_POSITION, 0, x);
  arrow->SetPropertyComponent(OVP_POSITION, 1, y);
  arrow->SetPropertyComponent(OVP_ROTATION, 2, rotation);
  return true;
}

void CBuddyLocator::Update() {
  const PlayerEntity* hero = ControlledHero();
  const PlayerEntity* partner = hero != nullptr ? hero->Partner() : nullptr;
  shown = 0;
  if (hero != nullptr && hero->InSniperMode() && partner != nullptr) {
    ZVector p = partner->transform.position;
    p.w = 1.0f;
    shown = PlaceEdgeArrow(p, marker) ? 1 : 0;
  }
  // Also hides the marker when PlaceEdgeArrow was not called, as after leaving sniper mode or
  // losing the partner.
  setAlpha(marker, shown ? 1.0f : 0.0f);
}

CTargetMarkers::CTargetMarkers() {
  for (ZVector& t : targets) t = ZVector{kEmpty, kEmpty, kEmpty, 1.0f};
}

void CTargetMarkers::SwapTargets(void* self, int32_t a, int32_t b) {
  auto* m = static_cast<CTargetMarkers*>(self);
  const ZVector t = m->targets[a];
  m->targets[a] = m->targets[b];
  m->targets[b] = t;
}

int32_t CTargetMarkers::IsFartherThan(void* self, int32_t a, int32_t b) {
  const auto* m = static_cast<const CTargetMarkers*>(self);
  return lengthSquared(m->targets[b]) > lengthSquared(m->targets[a]) ? 1 : 0;
}

bool CTargetMarkers::AddTarget(const ZVector& point) {
  if (count >= kSlots) return false;
  const float d = lengthSquared(point);
  // The loop includes index count, the first free slot, which still holds kEmpty. That lets a
  // point in even when it beats none of those already held.
  for (int32_t i = 0; i <= count; ++i) {
    if (!(lengthSquared(targets[i]) > d)) continue;
    targets[count] = point;
    // The new point is sorted in while count is still its index, so the range 0 to count covers
    // it; count grows only afterwards.
    QuickSortWithCallbacks(this, &SwapTargets, &IsFartherThan, 0, count);
    ++count;
    return true;
  }
  return false;
}

void CTargetMarkers::CollectTargets() {
  count = 0;
  for (int32_t i = 0; i < kSlots; ++i) {
    // AddTarget compares against these values, so old points must be cleared before collecting.
    // Hiding the markers here also covers those left without a target.
    targets[i] = ZVector{kEmpty, kEmpty, kEmpty, 1.0f};
    setAlpha(markers[i], 0.0f);
  }
  if (world == nullptr) return;
  for (int32_t s = 0; s < world->m_sectorCount; ++s) {
    WorldSectorBaseBase* sector = world->Sector(s);
    if (sector == nullptr || !sector->active) continue;
    for (CharacterEntity* c : SectorCharacters(sector)) {
      if (!isTarget(c)) continue;
      AddTarget(aimPoint(c));
      // Ends the whole search at six targets, so sectors and characters that come first are
      // preferred.
      if (count > 5) return;
    }
  }
}

void CTargetMarkers::Update() {
  if (!inSniperMode()) {
    for (COverlayImage* m : markers) setAlpha(m, 0.0f);
    return;
  }
  CollectTargets();
  for (int32_t i = 0; i < count; ++i) PlaceEdgeArrow(targets[i], markers[i]);
}
