#include "game/world/worldsector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gameentity.h"
#include "game/fx/effectmanager.h"
#include "game/world/camera.h"
#include "game/shell/package.h"

namespace {

constexpr float kEmptyMin = 3.4028235e38f;
constexpr float kEmptyMax = -3.4028235e38f;

GameEntity* entityOf(CTWorldNode* node) { return static_cast<GameEntity*>(node->m_gameObject); }

bool drawable(CTWorldNode* node) {
  return node->m_gameObject != nullptr && (node->m_flags & (CTNODE_ENABLED | CTNODE_VISIBLE)) ==
                                              (CTNODE_ENABLED | CTNODE_VISIBLE);
}

bool firstSectorFogged(CTWorld* world) {
  return world != nullptr && world->m_sectorCount > 0 && world->m_sectors[0] != nullptr &&
         (world->m_sectors[0]->m_flags & 0x4) != 0;
}

}  // namespace

WorldSectorBaseBase::WorldSectorBaseBase(const char* name, CTEntityClass* classObject, CTWorld* world)
    : CTWorldSector(name, classObject, world) {
  for (int a = 0; a < 3; ++a) {
    overlapMin[a] = viewMin[a] = kEmptyMin;
    overlapMax[a] = viewMax[a] = kEmptyMax;
  }
}

WorldSectorBaseBase::~WorldSectorBaseBase() {
  // The nodes (and their entities) go with the base; they must not reach back
  // into these lists while the base deletes them.
  for (GameEntity* e : entities) e->sector = nullptr;
  entities.clear();
  for (GameCamera* c : cameras) c->part.sector = nullptr;
  cameras.clear();
  collision.collidable.count = 0;
  collision.rayTest.count = 0;
  for (EffectRefRecord* r : effects) delete r;
  effects.clear();
  laserBeams.clear();
}

void WorldSectorBaseBase::SetIndex(int32_t i) {
  index = i;
  for (int s = 0; s < m_spriteSetCount; ++s)
    for (int q = 0; q < m_spriteSets[s].spriteCount; ++q) m_spriteSets[s].sprites[q].enabled = 1;
}

bool WorldSectorBaseBase::NeedsNoBoxTest() const { return (m_flags & CTSECTOR_WORLD) != 0 || global != 0; }

void WorldSectorBaseBase::GrowBoxes(const float mn[3], const float mx[3]) {
  for (int a = 0; a < 3; ++a) {
    overlapMin[a] = std::min(overlapMin[a], mn[a]);
    overlapMax[a] = std::max(overlapMax[a], mx[a]);
    viewMin[a] = std::min(viewMin[a], mn[a]);
    viewMax[a] = std::max(viewMax[a], mx[a]);
  }
}

void WorldSectorBaseBase::GrowViewBox(const float mn[3], const float mx[3]) {
  for (int a = 0; a < 3; ++a) {
    viewMin[a] = std::min(viewMin[a], mn[a]);
    viewMax[a] = std::max(viewMax[a], mx[a]);
  }
}

void WorldSectorBaseBase::AddEntity(GameEntity* entity) {
  if (std::find(entities.begin(), entities.end(), entity) == entities.end()) entities.push_back(entity);
}

void WorldSectorBaseBase::RemoveEntity(GameEntity* entity) {
  entities.erase(std::remove(entities.begin(), entities.end(), entity), entities.end());
  drawOrder1.erase(std::remove(drawOrder1.begin(), drawOrder1.end(), entity), drawOrder1.end());
  drawOrder2.erase(std::remove(drawOrder2.begin(), drawOrder2.end(), entity), drawOrder2.end());
}

void WorldSectorBaseBase::AddObject(GameEntity* entity, int32_t order) {
  std::vector<GameEntity*>& list = order == 1 ? drawOrder1 : drawOrder2;
  if (std::find(list.begin(), list.end(), entity) == list.end()) list.push_back(entity);
  // Only the draw-order array draws it from now on.
  if (CTWorldNode* node = entity->Node(); node != nullptr) node->m_flags &= ~uint32_t(CTNODE_VISIBLE);
}

void WorldSectorBaseBase::Activate() {
  active = 1;
  // Bind the models and collision meshes of the sector's nodes from its package.
  LoadResources(package != nullptr ? package->handle : nullptr, 3);
  for (int kind : {int(CTNODE_PROP), int(CTNODE_SKYBOX), int(CTNODE_LIGHT_MATRIX)})
    ForEachInKindRing(this, kind, [](CTWorldNode* node) {
      if (GameEntity* e = entityOf(node)) e->OnSectorActivated();
    });
  // The sky model's prop takes the sky-box kind before it is linked, so it
  // sits in the sky-box ring: it is bound here with the sky cubes, and only
  // the world updates and draws it (the prop walks never meet it).
  // The placed effects that start by themselves start with the sector.
  for (EffectRefRecord* r : effects)
    if (!r->started && r->autoStart && r->start != nullptr) r->start(r, ActiveEffectManager);
}

void WorldSectorBaseBase::Deactivate() {
  for (EffectRefRecord* r : effects) {
    if (r->started && ActiveEffectManager != nullptr) ActiveEffectManager->KillEffect(r->effect);
    r->effect = EffectHandle{};
    r->started = 0;
  }
  for (int kind : {int(CTNODE_PROP), int(CTNODE_SKYBOX), int(CTNODE_LIGHT_MATRIX)})
    ForEachInKindRing(this, kind, [](CTWorldNode* node) {
      if (GameEntity* e = entityOf(node)) e->OnSectorDeactivated();
    });
  FreeResources(3);
  active = 0;
}

void WorldSectorBaseBase::Update() {
  EvaluateManualConditions();
  ForEachInKindRing(this, CTNODE_PROP, [](CTWorldNode* node) {
    if (node->IsEnabled() && node->m_gameObject != nullptr) entityOf(node)->Update();
  });
  for (SectorBeam* beam : laserBeams)
    if (beam->BeamEnabled()) beam->UpdateBeam();
}

bool WorldSectorBaseBase::Fogged() const { return (m_flags & 0x4) != 0 || firstSectorFogged(m_world); }

void WorldSectorBaseBase::Render() {
  const bool fog = Fogged();
  if (fog) zdPushRenderState(ZRENDERSTATE_FOG, 1, 0);
  if (!NeedsNoBoxTest()) {
    inView = viewMin[0] > viewMax[0]
                 ? 1
                 : uint8_t(zdTestBoxInView(&zdIdentityMatrix, viewMin[0], viewMax[0], viewMin[1], viewMax[1],
                                           viewMin[2], viewMax[2]) != 0);
  }
  if (inView) {
    ForEachInKindRing(this, CTNODE_PROP, [](CTWorldNode* node) {
      // The sky box is drawn by the world before everything else.
      if (drawable(node) && node->m_kind == CTNODE_PROP) entityOf(node)->Render();
    });
  }
  if (fog) zdPopRenderState(ZRENDERSTATE_FOG);
}

void WorldSectorBaseBase::RenderPass2() {
  const bool fog = Fogged();
  if (fog) zdPushRenderState(ZRENDERSTATE_FOG, 1, 0);
  if (inView)
    ForEachInKindRing(this, CTNODE_PROP, [](CTWorldNode* node) {
      if (drawable(node) && node->m_kind == CTNODE_PROP && (entityOf(node)->passBits & 2)) entityOf(node)->RenderPass2();
    });
  if (fog) zdPopRenderState(ZRENDERSTATE_FOG);
}

// The entities of a draw-order list are drawn by the list alone, after the
// sector's own walks: both opaque passes, then the translucent one blended
// without depth writes.
void WorldSectorBaseBase::RenderDrawList(const std::vector<GameEntity*>& list) {
  for (GameEntity* e : list) {
    e->Render();
    e->RenderPass2();
  }
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  for (GameEntity* e : list)
    if (e->passBits & 1) e->RenderPass3();
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

void WorldSectorBaseBase::RenderDrawOrder1() { RenderDrawList(drawOrder1); }

void WorldSectorBaseBase::RenderDrawOrder2() { RenderDrawList(drawOrder2); }

void WorldSectorBaseBase::RenderPass5() {
  if (m_spriteSetCount > 0) {
    zdApplyCamera();
    DrawQuads(1, 1);
  }
  if (!inView) return;
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  ForEachInKindRing(this, CTNODE_PROP, [](CTWorldNode* node) {
    if (drawable(node) && (entityOf(node)->passBits & 1)) entityOf(node)->RenderPass3();
  });
  if (!laserBeams.empty()) {
    zdApplyCamera();
    for (SectorBeam* beam : laserBeams)
      if (beam->BeamEnabled()) beam->DrawBeam();
  }
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

float PlaceDebugLabel(const ZVector& point) {
  constexpr float kRange = 4000.0f, kScaleDistance = 5000.0f;
  const ZVector eye = zdViewState.cameraPosition;
  const ZVector at{point.x, point.y, point.z, 1.0f};
  const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(d < kRange - 1.0f)) return -1.0f;
  ZVector screen;
  zdProjectPoints(&screen, &at, 1);
  // In front of the camera (a point behind it projects with a negative w).
  if (!(screen.w > 0.0f && screen.x > -1000.0f && screen.x < 800.0f && screen.y > -400.0f && screen.y < 400.0f &&
        screen.z > 0.0f))
    return -1.0f;
  const float scale = (kRange - d) / kScaleDistance;
  ZMatrix place;
  zMatrixScale(&place, scale, scale, 1.0f);
  place.m[3][0] = screen.x;
  place.m[3][1] = screen.y;
  zdSetWorldMatrix(&place);
  return (kRange - d) / kRange * 127.0f;
}

void WorldSectorBaseBase::DrawEntityLabels(int32_t kind) {
  if (!inView) return;
  ForEachInKindRing(this, kind, [&](CTWorldNode* node) {
    if (!drawable(node)) return;
    GameEntity* e = entityOf(node);
    // Each label's point is projected through the camera's own view, with
    // no placement left over from the label before it; its text is then
    // drawn flat on the screen there.
    zdSetWorldMatrixIdentity();
    const float fade = PlaceDebugLabel(e->transform.position);
    if (fade < 0.0f) return;
    zdPushProjectionMode(0);
    e->DebugText(18.5f, fade, 0.5f);
    zdPopProjectionMode();
  });
  zdSetWorldMatrixIdentity();
}
