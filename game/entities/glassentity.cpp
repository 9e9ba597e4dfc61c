/*
 * Turns the nodes of a model into separate panes of glass that crack and break one by one. The
 * panes exist only while the sector is active: OnSectorActivated builds them and
 * OnSectorDeactivated deletes them, while paneRecords stays behind and restores broken and cracked
 * panes at the next build. A shot goes through TakeShot to ShotPane, which hits one pane, derives
 * the health from the share still intact and calls Destroy when none is left; other damage goes to
 * all panes at once. Update, Render and RenderPass3 share the GLASS_IN_VIEW bit.
 */
#include "game/entities/glassentity.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/entities/glasssystem.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"

namespace {
BreakageSurroundings* gBreakageSurroundings = nullptr;
}  // namespace

void SetBreakageSurroundings(BreakageSurroundings* surroundings) { gBreakageSurroundings = surroundings; }

void AddStageScore(int32_t points) { GameStatsRecords[0].words[0] += points; }

void AddBreakageScore(int32_t points) {
  if (gBreakageSurroundings != nullptr)
    gBreakageSurroundings->AddScore(points);
  else
    AddStageScore(points);
}

// Breakage counts only for the hero under control; without an attacker, surroundings or speech
// manager nothing is counted.
void CountHeroBreakage(const GameEntity* attacker) {
  if (attacker == nullptr || gBreakageSurroundings == nullptr || TheSpeechManager == nullptr) return;
  if (gBreakageSurroundings->IsControlledHero(attacker)) TheSpeechManager->CountBreakage();
}

namespace {

constexpr float kLargest = 3.4028235e38f;

// Sample 0 means no sound.
void playAt(uint32_t sample, const ZVector& at) {
  if (sample == 0 || TheSoundFXManager == nullptr) return;
  ZVector p = at;
  p.w = 1.0f;
  TheSoundFXManager->PlaySample3DByCrc(sample, &p, 1.0f, 0.0f, 0, 0, 100.0f * WorldSoundRange);
}

// Widens the box mn..mx by a second box whose lower corner is a and upper corner is b.
void grow(float* mn, float* mx, const float* a, const float* b) {
  for (int k = 0; k < 3; ++k) mn[k] = std::min(mn[k], a[k]), mx[k] = std::max(mx[k], b[k]);
}

}  // namespace

GlassEntity::GlassEntity(const char* name) : DestructableEntity(name) {
  kindFlags |= EKF_GLASS;
  categoryMask = COLLIDE_GLASS;
  passBits |= 1;
}

GlassEntity::~GlassEntity() { DeletePanes(); }

// Null when the class is not a glass class, so callers check the result before reading any
// setting.
texp_GlassEntity* GlassEntity::Properties() const {
  if (!ClassIs(m_class, texp_GlassEntity::kInfo.typeId)) return nullptr;
  return static_cast<texp_GlassEntity*>(m_class);
}

void GlassEntity::OnLoad(CTWorld* world, int pass) {
  texp_GlassEntity* c = Properties();
  // Set before the base class loads. ShotPane and TakeDamage both ignore glass whose m_health is
  // not above zero.
  if (c != nullptr) c->m_health = 1;
  DestructableEntity::OnLoad(world, pass);
  passBits |= 1;
  // Only the draw-root bit is recomputed; the others, such as GLASS_FIRST_BUILD, keep their
  // values.
  glassFlags = uint8_t((glassFlags & ~GLASS_DRAW_ROOT) | (c != nullptr && c->m_drawRootNode ? GLASS_DRAW_ROOT : 0));
}

void GlassEntity::DeletePanes() {
  for (GlassSystem* p : panes) delete p;
  panes.clear();
}

void GlassEntity::OnSectorActivated() {
  DestructableEntity::OnSectorActivated();
  // Without the frame there is no mesh collision: the panes answer for themselves.
  if (!(glassFlags & GLASS_DRAW_ROOT)) {
    if (sector != nullptr) {
      sector->collision.collidable.Remove(this);
      sector->collision.rayTest.Remove(this);
    }
    // Must come before BuildPanes, which places the glass volume that has to survive.
    DeleteVolumes();
  }
  passBits |= 1;
  BuildPanes();
}

void GlassEntity::BuildPanes() {
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  const texp_GlassEntity* c = Properties();
  // The instance takes the entity's transform and is updated first, because the node matrices are
  // read from it below.
  m_instance->position = transform.position;
  m_instance->orientation = transform.rotation;
  m_instance->scale = transform.scale;
  zaUpdateActorInstance(m_instance, 1);
  const bool firstBuild = (glassFlags & GLASS_FIRST_BUILD) != 0;
  DeletePanes();  // a second bind builds afresh from the records
  // Depth first from the root's children, each node before its children.
  int32_t index = 0;
  std::vector<GlassTriangle> tris;
  ZNodeInstance* root = m_instance->nodes;
  ForEachNode(root != nullptr ? root->firstChild : nullptr, [&](ZNodeInstance* node) {
    // Later builds leave out panes recorded as broken. With three panes and the middle one broken,
    // panes holds two entries whose paneIndex values are 0 and 2, so a place in panes is not a
    // record index.
    const bool skip = !firstBuild && size_t(index) < paneRecords.size() && !paneRecords[size_t(index)].intact;
    tris.clear();
    // Nodes without glass return before the count goes up, so the index numbers glass nodes only
    // and comes out the same at each build.
    if (GlassTrianglesOfNode(m_instance, node, node->matrix, &tris) == 0) return;
    if (!skip) {
      auto* pane = new GlassSystem;
      pane->paneIndex = index;
      for (const GlassTriangle& t : tris) pane->AddTriangle(t);
      panes.push_back(pane);
    }
    ++index;  // a broken pane keeps its place: records go by index
  });

  // The box starts inside out so that the first pane sets it. If no pane is left and no frame is
  // drawn it stays so, and the check on panes below keeps it out of the sector's boxes.
  float mn[3] = {kLargest, kLargest, kLargest}, mx[3] = {-kLargest, -kLargest, -kLargest};
  ZMatrix rotation, placement;
  zMatrixFromQuaternion(&rotation, &transform.rotation);
  zMatrixCompose(&placement, transform.position.x, transform.position.y, transform.position.z, &rotation,
                 transform.scale.x, transform.scale.y, transform.scale.z);
  const uint32_t packageId = ModelPackageId(m_instance);
  for (GlassSystem* p : panes) {
    if (c != nullptr) SetPaneLook(p, *c, packageId);
    p->SetUp(packageId);
    p->SetMatrix(placement);
    float bmn[3], bmx[3];
    TransformBox(placement, p->boundsMin, p->boundsMax, bmn, bmx);
    grow(mn, mx, bmn, bmx);
  }

  // The glass volume: the panes answer rays and sweeps through the entity.
  glassVolume = PlaceGlassVolume(this, glassVolume, mn, mx);
  // With the frame drawn, its own collision volumes widen the bounds as well; the glass volume is
  // passed over because the panes have already been counted.
  if ((glassFlags & GLASS_DRAW_ROOT) && root != nullptr) {
    if (root->firstChild != nullptr) zaSetNodeVisibilityBits(root->firstChild, 1, 0x7000);
    for (CollisionVolume* v : allVolumes)
      if (v != glassVolume) grow(mn, mx, v->worldMin, v->worldMax);
  }
  for (int k = 0; k < 3; ++k) boundsMin[k] = mn[k], boundsMax[k] = mx[k];
  // Puts back the registrations that OnSectorActivated removed for glass without a frame, but only
  // while there are panes to answer.
  if (!panes.empty() && sector != nullptr) {
    sector->collision.collidable.AddUnique(this);
    sector->collision.rayTest.AddUnique(this);
    sector->GrowBoxes(mn, mx);
  }

  // The first build makes one intact record for each glass node and has no cracks to replay.
  // Clearing the flag makes later builds obey the records.
  if (firstBuild) {
    paneRecords.assign(size_t(index), GlassPaneRecord{{{0, 0, 0, 1}, {0, 0, 0, 1}}, 0, 1});
    glassFlags &= uint8_t(~GLASS_FIRST_BUILD);
    return;
  }
  // The cracks come back without a sound.
  ReplayPaneCracks(panes, paneRecords);
}

// paneRecords is kept on purpose: it is what the next activation rebuilds from. The volume pointer
// is cleared so that the next build does not hand a stale one to PlaceGlassVolume.
void GlassEntity::OnSectorDeactivated() {
  DeletePanes();
  glassVolume = nullptr;  // the volumes go with the sector
  DestructableEntity::OnSectorDeactivated();
}

void GlassEntity::Update() {
  DestructableEntity::Update();
  if (UpdatePanes(panes)) glassFlags |= GLASS_IN_VIEW;
}

void GlassEntity::Render() {
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  // The frame is drawn only when the level asks for it; either way the
  // panes are drawn in the third pass while the glass can be seen.
  if (glassFlags & GLASS_DRAW_ROOT) DestructableEntity::Render();
  // The bounds are already in world space, hence the identity matrix.
  const bool inView = zdTestBoxInView(&zdIdentityMatrix, boundsMin[0], boundsMax[0], boundsMin[1], boundsMax[1],
                                      boundsMin[2], boundsMax[2]) != 0;
  glassFlags = uint8_t(inView ? (glassFlags | GLASS_IN_VIEW) : (glassFlags & ~GLASS_IN_VIEW));
}

// Relies on the bit that Update and Render leave behind, so it has to run after them.
void GlassEntity::RenderPass3() {
  if (m_instance == nullptr || !(glassFlags & GLASS_IN_VIEW) || panes.empty()) return;
  RenderPanes(panes);
}

int32_t GlassEntity::CollideRay(const ZVector& start, const ZVector& vector, ZContact* contacts, int32_t capacity) {
  return CollidePanesRay(panes, start, vector, contacts, capacity);
}

int32_t GlassEntity::CollideSweep(const ZVector& start, const ZVector& movement, float radius, ZContact* contacts,
                                  int32_t capacity) {
  return CollidePanesSweep(panes, start, movement, radius, contacts, capacity);
}

// Amount, kind and source play no part: while health is above zero, any damage blows out the
// panes. The result is 0 in either case.
int32_t GlassEntity::TakeDamage(float /*amount*/, int32_t /*damageKind*/, GameEntity* /*source*/) {
  texp_GlassEntity* c = Properties();
  if (c == nullptr || c->m_health <= 0) return 0;
  BlowOutPanes(panes, paneRecords, transform.position);
  return 0;
}

// The result tells whether the sphere touched a pane, not whether anything broke.
bool GlassEntity::BlastPanes(const ZVector& centre, float radius, float amount, GameEntity* source) {
  bool reached = false;
  for (size_t i = 0; i < panes.size(); ++i) {
    GlassSystem* p = panes[i];
    if (p == nullptr || !p->SphereTest(centre, radius, nullptr)) continue;
    reached = true;
    TakeDamage(amount, 1, source);
  }
  return reached;
}

// Hits on the frame's volumes are ignored. For the glass volume, the contact's triangleB serves as
// the pane's place in panes.
int32_t GlassEntity::TakeShot(float /*amount*/, GameEntity* source, const ZVector& origin, const WorldHit& hit) {
  if (hit.volume == nullptr || hit.volume != glassVolume) return 0;
  return ShotPane(source, origin, hit.contact.point, hit.contact.triangleB, 0);
}

// Here paneIndex is a position in panes, while the pane's own paneIndex finds its record. Returns
// 1 only when this shot finished the last intact pane.
int32_t GlassEntity::ShotPane(GameEntity* source, const ZVector& origin, const ZVector& impact, int32_t paneIndex,
                              uint8_t noCrack) {
  texp_GlassEntity* c = Properties();
  if (c == nullptr || c->m_health <= 0) return 0;
  if (paneIndex < 0 || size_t(paneIndex) >= panes.size() || panes[size_t(paneIndex)] == nullptr) return 0;
  GlassSystem* p = panes[size_t(paneIndex)];
  // Noted before the hit so that a pane already broken scores nothing again.
  const bool wasBroken = p->broken != 0;
  // Points from the impact back towards the shooter.
  ZVector d{origin.x - impact.x, origin.y - impact.y, origin.z - impact.z, 0.0f}, dir;
  zVectorNormalise(&dir, &d);
  p->Hit(impact, dir, 5.0f, uint8_t(noCrack == 0), 0);
  GlassPaneRecord* record = size_t(p->paneIndex) < paneRecords.size() ? &paneRecords[size_t(p->paneIndex)] : nullptr;
  RecordPaneCrack(record, impact);
  // Each pane is worth an equal share of the cost in whole points: a cost of 100 over three panes
  // gives 33 for each.
  if (p->broken && !wasBroken) {
    if (!panes.empty())
      AddBreakageScore(int32_t(c->m_cost) / int32_t(panes.size()));
    CountHeroBreakage(source);
    if (record != nullptr) record->intact = 0;
  }
  int32_t intact = 0;
  for (GlassSystem* q : panes)
    if (q != nullptr && !q->broken) ++intact;
  // Health follows the share of intact panes, rounded down but held at 1 while any remains. With
  // maxHealth 1 and one pane of four intact, 0.25 becomes 0 and is lifted to 1, so the glass does
  // not die early.
  int32_t h = panes.empty() ? 0 : int32_t(float(intact) / float(panes.size()) * maxHealth);
  if (intact > 0) h = std::max(h, 1);
  // Both copies are written, since the checks at the top of ShotPane and TakeDamage read the one
  // in the class.
  c->m_health = int16_t(h);
  health = float(h);
  if (h > 0) return 0;
  playAt(c->m_smashSample, impact);
  Destroy();
  return 1;
}

// The destroyed flag is set before the listeners are told, so a call back into Destroy returns at
// once. Glass without a class is treated as having every when-dead setting off.
void GlassEntity::Destroy() {
  if (destroyed) return;
  destroyed = 1;
  const texp_GlassEntity* c = Properties();
  for (GameEntity* e : damageListeners) e->OnDamageNotify(1, this);
  const bool collideWhenDead = c != nullptr && c->m_collisionWhenDead;
  const bool rayWhenDead = c != nullptr && c->m_rayTestWhenDead;
  if (c == nullptr || !c->m_visibleWhenDead) m_flags &= ~uint32_t(CTNODE_VISIBLE);
  if (!collideWhenDead) {
    if (sector != nullptr) sector->collision.collidable.Remove(this);
    // The collidable flag is cleared only when neither collision nor rays are wanted after death;
    // glass that still answers rays keeps it.
    if (!rayWhenDead) collisionFlags &= ~uint32_t(CF_COLLIDABLE);
  }
  if (!rayWhenDead && sector != nullptr) sector->collision.rayTest.Remove(this);
  if (c != nullptr) playAt(c->m_deathSample, transform.position);
}
