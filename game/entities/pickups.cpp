/*
 * Gives heroes collectible power-ups and moves, draws and hands out ammunition lying in the world.
 * A power-up is a full world entity, while ammunition is a light heap record owned by one manager;
 * both fall through the same PickupMotion::Step. Collecting writes health and armour into the
 * hero's class record and sets progress bits in GameStatsRecords, and everything else the hero
 * gains goes through the registered PickupSurroundings, which may be null. The glint on some
 * power-ups is advanced in Update and drawn in the third render pass from the phase and intensity
 * left there.
 */
#include "game/entities/pickups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/sprite.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/shell/resources.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/hitvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

namespace {
// Borrowed, not owned: whoever registers it must keep it alive until another pointer, or null, is
// set. Each use below tests for null first.
PickupSurroundings* gPickupSurroundings = nullptr;
}  // namespace

void SetPickupSurroundings(PickupSurroundings* surroundings) { gPickupSurroundings = surroundings; }
PickupSurroundings* ThePickupSurroundings() { return gPickupSurroundings; }
CAmmoPickupManager TheAmmoPickupManager;

// The bits run from 3 to 14 because bits 0 to 2 of the same progress word belong to money, pills
// and vials. A row with a sample must also have a subtitle key, since Collect formats both once it
// has seen the sample. Levels 1 and 13 both set bit 3.
const ClueRow kClueTable[18] = {
    {1, 3, "s_L1S1_BANK_PLANS_CLUE.wav", "STR_L1S1_BANK_PLANS_CLUE"},
    {3, 4, "s_L1S3_LITTLE_MS_MENU.wav", "STR_L1S3_LITTLE_MS_MENU"},
    {48, 3, nullptr, nullptr},
    {5, 5, "s_L2S1_FOUND_GARDE.wav", "STR_L2S1_FOUND_GARDE"},
    {6, 6, "s_L2S2_EVID_CUTTING.wav", "STR_L2S2_EVID_CUTTING"},
    {7, 7, "s_L2S3_EVID_ARTFLY.wav", "STR_L2S3_EVID_ARTFLY"},
    {48, 3, nullptr, nullptr},
    {9, 8, "s_L3S1_EVID_CIGARS.wav", "STR_L3S1_EVID_CIGARS"},
    {10, 9, "s_L3S2_EVID_FLINTLOCK.wav", "STR_L3S2_EVID_FLINTLOCK"},
    {11, 10, "s_L3S3_EVID_MAP.wav", "STR_L3S3_EVID_MAP"},
    {48, 3, nullptr, nullptr},
    {13, 3, nullptr, nullptr},
    {14, 11, "s_L4S2_EVID_CIGAR_CUTTER.wav", "STR_L4S2_EVID_CIGAR_CUTTER"},
    {48, 3, nullptr, nullptr},
    {18, 12, "s_L5S1_EVID_RADIO.wav", "STR_L5S1_EVID_RADIO"},
    {19, 13, "s_L5S2_HALDEN.wav", "STR_L5S2_HALDEN"},
    {20, 14, nullptr, nullptr},
    {48, 3, nullptr, nullptr},
};

// The marker is turned away before the scan because the empty rows would match it and yield bit 3,
// which is the bit of level 1's clue.
const ClueRow* FindClueRow(int32_t level) {
  // The empty rows' 48 is a marker, not a level (48 is the captain's office).
  if (level == 48) return nullptr;
  for (const ClueRow& row : kClueTable)
    if (row.level == level) return &row;
  return nullptr;
}

namespace {

// The sounds are sample numbers for PlaySample, unlike the clue and gas mask sounds, which go by
// name CRC. kItemMaskWord indexes the words of GameStatsRecords[2].
enum : int32_t { kSoundArmour = 90, kSoundHealth = 91, kSoundGrenades = 92, kItemMaskWord = 75 };

// The ranges built on this, such as 12 to 15 for the glint's size, hold as long as zRandom stays
// within 0 to 32767.
float random01() { return float(zRandom()) / 32767.0f; }

// The type id is checked before the downcast, so a node of another class gives null instead of a
// record read with the wrong layout.
const texp_PowerUpEntity* powerUpClass(const CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, texp_PowerUpEntity::kInfo.typeId) ? static_cast<const texp_PowerUpEntity*>(c) : nullptr;
}

// Returned without const because Collect writes the hero's health and armour straight into this
// record.
texp_DestructableEntity* destructableClass(CTWorldNode* node) {
  CTEntityClass* c = node != nullptr ? node->m_class : nullptr;
  return ClassIs(c, texp_DestructableEntity::kInfo.typeId) ? static_cast<texp_DestructableEntity*>(c) : nullptr;
}

void play2D(uint32_t crc) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(crc, 1.0f);
}

}  // namespace

// ---------------------------------------------------------------------------
// The fall of a pickup
// ---------------------------------------------------------------------------

void PickupMotion::Step(ZVector* position, float dt, GameEntity* ignore) {
  // The search runs on the first step, not when the pickup is created, and drops through to state
  // 1, so the same call already moves it.
  if (state == 2) {
    WorldRay ray{*position, ZVector{0.0f, -200.0f, 0.0f, 0.0f}};
    WorldHit hit[1];
    // The pickup's own volumes are left out of the ray, which starts at its position and could
    // otherwise report the pickup as its own ground.
    WorldCollidable* skip = ignore != nullptr ? CollidableOf(ignore) : nullptr;
    if (RayCastWorld(&ray, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, hit, skip) > 0) {
      groundPoint = hit[0].contact.point;
      groundNormal = hit[0].contact.normal;
    } else {
      // With no hit the rest height becomes 1, so a pickup that is already lower is lifted to y =
      // 1 by this same step.
      groundPoint = {0.0f, 0.0f, 0.0f, 1.0f};
      groundNormal = {0.0f, 1.0f, 0.0f, 1.0f};
    }
    // Found once and kept: sideways movement later does not look for the ground again. Ground at y
    // = 40 gives a rest height of 41.
    restHeight = groundPoint.y + 1.0f;
    state = 1;
  }
  if (state != 1) return;
  // The velocity changes before the position. From rest with dt = 1/60, velocity.y becomes about
  // -41.7 and the pickup drops about 0.69 units in that step.
  velocity.y -= dt * 2500.0f;
  position->x += dt * velocity.x;
  position->y += dt * velocity.y;
  position->z += dt * velocity.z;
  if (position->y <= restHeight) {
    position->y = restHeight;
    // Three tenths of the speed comes back upwards: landing at -500 leaves at 150. Step does not
    // return to state 0, so small bounces against the rest height go on.
    velocity.y *= -0.3f;
    // Each axis draws its own factor from -1.5 to 1.5, so a bounce can turn the pickup back or
    // speed it up. A pickup without sideways velocity, the default, still falls straight.
    velocity.x *= random01() * 3.0f - 1.5f;
    velocity.z *= random01() * 3.0f - 1.5f;
  }
}

// ---------------------------------------------------------------------------
// PickupEntity
// ---------------------------------------------------------------------------

PickupEntity::PickupEntity(const char* name) : DestructableEntity(name) { kindFlags |= EKF_PICKUP; }

// The base class runs first, as it places the entity and reads its health. pickupType keeps its
// default of 0 when the class record is not a pickup's.
void PickupEntity::OnLoad(CTWorld* world, int pass) {
  DestructableEntity::OnLoad(world, pass);
  ThePickupEntityList.Add(this);
  if (ClassIs(m_class, texp_PickupEntity::kInfo.typeId)) pickupType = static_cast<texp_PickupEntity*>(m_class)->m_pickupType;
  motion.velocity = {0.0f, 0.0f, 0.0f, 1.0f};
}

// The fall comes before the base update, which copies the position into previousPosition, and the
// volumes are placed again so that they stay with the moved pickup.
void PickupEntity::Update() {
  if (motion.state != 0) {
    motion.Step(&transform.position, FrameTime, this);
    PlaceVolumes();
  }
  DestructableEntity::Update();
}

// ---------------------------------------------------------------------------
// PowerUpEntity
// ---------------------------------------------------------------------------

PowerUpEntity::PowerUpEntity(const char* name) : PickupEntity(name) {}

// Health, armour and grenades alone do not glint. A gas mask that is hidden while loading gets no
// glint here, and PopOut does not start one later.
void PowerUpEntity::OnLoad(CTWorld* world, int pass) {
  PickupEntity::OnLoad(world, pass);
  glintOn = 0;
  const texp_PowerUpEntity* c = powerUpClass(this);
  if (c != nullptr && (c->m_money || c->m_clue || c->m_vial || c->m_pills || (c->m_gasMask && (m_flags & CTNODE_VISIBLE))))
    StartGlint();
}

void PowerUpEntity::StartGlint() {
  glintOn = 1;
  glintTexture = zLoadResourceByCRC(nullptr, zkStringCRC("powerupglint.bmp"), ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE);
  glintProgress = 0.0f;
  glintPhase = GLINT_WAITING;
  glintIntensity = 0.0f;
  glintAngle = 0.0f;
  // The rate is progress per frame of FrameFactor: 1/150 to 1/30, so a wait lasts 30 to 150
  // frames.
  glintRate = random01() * 0.026666667f + 0.006666667f;
}

// Each phase runs glintProgress from 0 to 1 at its own rate, then sets up the next: waiting, fade
// in, hold, fade out and back to waiting. New phases must reset both progress and rate, or they
// end at once or keep the old speed.
void PowerUpEntity::UpdateGlint() {
  const float f = FrameFactor;
  // Capped at 1 so that the intensities taken from it stay within 0 to 1 after a long frame; the
  // overshoot is not carried into the next phase.
  glintProgress = std::min(glintProgress + f * glintRate, 1.0f);
  const bool done = glintProgress >= 1.0f;
  switch (glintPhase) {
    case GLINT_WAITING:
      if (!done) break;
      glintPhase = GLINT_FADE_IN, glintProgress = 0.0f, glintRate = 0.06666667f, glintIntensity = 0.0f;
      glintSize = random01() * 3.0f + 12.0f;
      {
        // A new spot for each glint: at the model's height, 2 to radius + 2 units from the axis,
        // then turned by a random angle about Y. The height and radius are measured when the
        // sector is activated.
        ZVector offset{0.0f, height, random01() * radius + 2.0f, 1.0f};
        ZQuaternion turn;
        zQuaternionRotationY(&turn, random01() * 6.2831855f);
        zQuaternionRotateVector(&turn, &offset);
        glintOffset = offset;
      }
      glintAngle = random01() * 6.2831855f;
      break;
    case GLINT_FADE_IN:
      glintIntensity = glintProgress;
      // About 2.5 degrees per frame, the same in all three visible phases so that the spin does
      // not jump between them.
      glintAngle += f * 0.04363323f;
      // The fade in takes 15 frames; the hold that follows draws a rate of 1/30 to 1/6, so it
      // lasts 6 to 30 frames.
      if (done) glintPhase = GLINT_HOLD, glintProgress = 0.0f, glintRate = random01() * 0.13333334f + 0.033333335f;
      break;
    case GLINT_HOLD:
      glintAngle += f * 0.04363323f;
      if (done) glintPhase = GLINT_FADE_OUT, glintProgress = 0.0f, glintRate = 0.06666667f;
      break;
    default:
      glintIntensity = 1.0f - glintProgress;
      glintAngle += f * 0.04363323f;
      if (done) glintPhase = GLINT_WAITING, glintProgress = 0.0f, glintRate = random01() * 0.026666667f + 0.006666667f;
      break;
  }
}

void PowerUpEntity::Update() {
  PickupEntity::Update();
  // State 1 from PopOut lasts only until the next update.
  if (popState == 1) popState = 2;
  if (glintOn && (m_flags & CTNODE_VISIBLE)) UpdateGlint();
}

// The glint goes on after the entity's own third-pass meshes. The waiting phase is skipped, as its
// intensity is 0.
void PowerUpEntity::RenderPass3() {
  DestructableEntity::RenderPass3();
  if (glintOn && (m_flags & CTNODE_VISIBLE) && glintPhase != GLINT_WAITING) DrawGlint();
}

void PowerUpEntity::DrawGlint() {
  // The package that brought the glint may have gone since it was found.
  glintTexture = reinterpret_cast<ZResource*>(
      LoadedTexture(reinterpret_cast<ZTexture*>(glintTexture), zkStringCRC("powerupglint.bmp")));
  if (glintTexture == nullptr) return;
  // Intensity scales brightness and size together: at 0.5 a glint of size 14 is drawn 7 units wide
  // with a colour of 32.
  const int32_t c = int32_t(glintIntensity * 64.0f);
  const float size = glintSize * glintIntensity;
  ZVector at{transform.position.x + glintOffset.x, transform.position.y + glintOffset.y,
             transform.position.z + glintOffset.z, 1.0f};
  // The sprite's position is already in world space, so no entity matrix may be applied to it.
  zdSetWorldMatrixIdentity();
  static constexpr int32_t kStates[] = {ZRENDERSTATE_WORLDTRANSFORM, ZRENDERSTATE_ALPHABLEND, ZRENDERSTATE_DEPTHWRITE,
                                        ZRENDERSTATE_BLENDMODE};
  static constexpr uint32_t kValues[] = {1, 1, 0, 1};
  // Every state pushed here must be popped below, in reverse order, or the glint's blending and
  // disabled depth writes leak into later drawing.
  for (size_t i = 0; i < std::size(kStates); ++i) zdPushRenderState(kStates[i], kValues[i], 0);
  zdPushProjectionMode(1);
  auto* texture = reinterpret_cast<ZTexture*>(glintTexture);
  zdDrawSprite(&at, size, size, glintAngle, texture, 0, 0, c, c, c, 127, nullptr, 0.0f);
  // The second sprite is a wide halo, three times the size at a quarter of the colour, turning the
  // other way.
  zdDrawSprite(&at, size * 3.0f, size * 3.0f, -glintAngle, texture, 0, 0, c / 4, c / 4, c / 4, 127, nullptr, 0.0f);
  zdPopProjectionMode();
  for (size_t i = std::size(kStates); i-- > 0;) zdPopRenderState(kStates[i]);
}

// Health with money gives 1 + 8 = 9. These bits are numbered differently from the progress mask in
// Collect, and a clue or a gas mask has none.
uint32_t PowerUpEntity::SpeechContents() const {
  const texp_PowerUpEntity* c = powerUpClass(this);
  if (c == nullptr) return 0;
  const bool present[6] = {c->m_healthGain != 0, c->m_armourGain != 0, c->m_grenades != 0,
                           c->m_money != 0,      c->m_pills != 0,      c->m_vial != 0};
  uint32_t bits = 0;
  for (int i = 0; i < 6; ++i)
    if (present[i]) bits |= 1u << i;
  return bits;
}

// All refusals come before the first change, so a return of 0 leaves hero, item and progress as
// they were. A taken item loses its visible flag, which makes a second call return 0.
int32_t PowerUpEntity::Collect(DestructableEntity* collector) {
  if (!(m_flags & CTNODE_VISIBLE) || collector == nullptr) return 0;
  const texp_PowerUpEntity* c = powerUpClass(this);
  texp_DestructableEntity* hero = destructableClass(collector);
  if (c == nullptr || hero == nullptr) return 0;
  const bool healthFull = c->m_healthGain != 0 && float(hero->m_health) >= collector->maxHealth;
  const bool armourFull = c->m_armourGain != 0 && hero->m_armour >= 100;
  // One full value refuses the whole item: a pack with health and armour stays where it is while
  // the hero's health is full, even if he has no armour.
  if (healthFull || armourFull) {
    if (refusedFor != collector)
      zkPrintf("Pickup [%s] refused: %s already full\n", m_name, healthFull ? "health" : "armour");
    refusedFor = collector;
    return 0;
  }
  refusedFor = nullptr;
  // The gain is cut at the limit: 80 health plus 30 with a maximum of 100 gives 100, and 90 armour
  // plus 25 gives 100.
  hero->m_health = int16_t(std::min(float(hero->m_health + c->m_healthGain), collector->maxHealth));
  hero->m_armour = int16_t(std::min(hero->m_armour + c->m_armourGain, 100));
  // The entity keeps its own copy of the health, so it must follow the class record after each
  // change.
  collector->health = hero->m_health;
  const uint32_t collectSound = zkStringCRC("s_ge_cluecollect_00.wav");
  if (c->m_clue) {
    if (gPickupSurroundings != nullptr) gPickupSurroundings->CollectClue(collector);
    play2D(collectSound);
    if (const ClueRow* row = FindClueRow(CurrentWorldIndex)) {
      // Set with OR, so finding the same clue again changes nothing. Level 3 has bit 4 and adds 16
      // to the mask.
      GameStatsRecords[2].words[kItemMaskWord] |= 1 << row->bit;
      GameEntity* speaker = gPickupSurroundings != nullptr ? gPickupSurroundings->OtherHero(collector) : nullptr;
      // The bit above is recorded even when nobody can speak; only the remark depends on a sample,
      // a speaker and the speech manager.
      if (row->sample != nullptr && speaker != nullptr && TheSpeechManager != nullptr) {
        SpeechEvent e;
        e.type = 5;
        e.first = collector;
        e.second = speaker;
        // The copy is cut to the event's fixed buffer and terminated, and the event does not
        // depend on the table's pointers.
        std::snprintf(e.streamName, sizeof e.streamName, "%s", row->sample);
        std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "%s", row->subtitleKey);
        TheSpeechManager->OnSpeechEvent(e);
      }
    }
  }
  // Money, vials and pills are counted in the progress record's item mask.
  struct Item {
    int8_t set;
    int32_t item, speech, maskBit;
  };
  // Item, speech and mask numbers differ: a vial is item 3 with speech 2 and bit 2, pills are item
  // 2 with speech 3 and bit 1. An item holding several of them reports each one.
  for (const Item& i : {Item{c->m_money, 1, 1, 0}, Item{c->m_vial, 3, 2, 2}, Item{c->m_pills, 2, 3, 1}})
    if (i.set) {
      if (gPickupSurroundings != nullptr) gPickupSurroundings->CollectItem(collector, i.item, i.speech);
      play2D(collectSound);
      GameStatsRecords[2].words[kItemMaskWord] |= 1 << i.maskBit;
    }
  if (c->m_gasMask) {
    if (gPickupSurroundings != nullptr) gPickupSurroundings->WearGasMask(collector);
    play2D(zkStringCRC("s_gasmaskcollect_00.wav"));
  }
  if (c->m_grenades != 0 && gPickupSurroundings != nullptr) gPickupSurroundings->AddGrenades(collector, c->m_grenades);
  // Hidden for good: the hero's scan skips it from now on.
  m_flags &= ~uint32_t(CTNODE_VISIBLE | CTNODE_ENABLED);
  if (TheSoundFXManager != nullptr) {
    // Only one of these sounds plays, health before armour before grenades, though all the gains
    // have been given.
    if (c->m_healthGain != 0)
      TheSoundFXManager->PlaySample(kSoundHealth, 1.0f);
    else if (c->m_armourGain != 0)
      TheSoundFXManager->PlaySample(kSoundArmour, 1.0f);
    else if (c->m_grenades > 0)
      TheSoundFXManager->PlaySample(kSoundGrenades, 1.0f);
  }
  zkPrintf("Pickup [%s] taken: health %d, armour %d\n", m_name, hero->m_health, hero->m_armour);
  return 1;
}

// The angle only selects the manner of appearing. A value within about half a turn either way
// lifts the item by 10 and marks it as just popped; a value outside that range puts it exactly at
// the position.
void PowerUpEntity::PopOut(float angle, const ZVector& position) {
  if (ClassIs(m_class, texp_CollisionEntity::kInfo.typeId))
    static_cast<texp_CollisionEntity*>(m_class)->m_recievesShadows |= 0x3;
  m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
  // SetPosition also records the floor height, so the lift comes afterwards and leaves that height
  // at the given position.
  SetPosition(position);
  if (angle >= -3.15f && angle <= 3.15f) {
    transform.position.y += 10.0f;
    popState = 1;
  } else {
    popState = 2;
  }
}

// ---------------------------------------------------------------------------
// CAmmoPickupManager
// ---------------------------------------------------------------------------

void CAmmoPickupManager::Shutdown() {
  // The manager owns its records, so pointers got from FindNearest are invalid after this. A
  // second run, as from the destructor, finds an empty list.
  for (CAmmoPickup* p : pickups) delete p;
  pickups.clear();
  pickups.shrink_to_fit();
}

void CAmmoPickupManager::Add(int32_t amount, int32_t weaponKind, int32_t ammoType, WorldSectorBaseBase* sector,
                             const ZVector& position, int32_t motionState) {
  auto* p = new CAmmoPickup;
  p->amount = amount;
  // Stored in 8 bits, so kinds must lie within 0 to 255.
  p->weaponKind = uint8_t(weaponKind);
  p->ammoType = ammoType;
  p->sector = sector;
  p->position = position;
  p->position.w = 1.0f;
  p->motion.state = motionState;
  // A random whole-degree heading about the vertical axis, with the angle in radians in w: 90
  // becomes about 1.571.
  ZVector turn{0.0f, 1.0f, 0.0f, float(zRandom() % 360) * 0.017453292f};
  zQuaternionFromAxisAngle(&p->orientation, &turn);
  pickups.push_back(p);
}

void CAmmoPickupManager::Update(float frameTime) {
  // Records in an inactive sector are frozen and resume later. This also delays the ground search
  // of a new record until its sector is active; a record without a sector moves regardless.
  for (CAmmoPickup* p : pickups)
    if (p->active && (p->sector == nullptr || p->sector->active)) p->motion.Step(&p->position, frameTime, nullptr);
}

void CAmmoPickupManager::Render() {
  PickupSurroundings* surroundings = gPickupSurroundings;
  if (surroundings == nullptr) return;
  for (CAmmoPickup* p : pickups) {
    if (!p->active || (p->sector != nullptr && !p->sector->active)) continue;
    ResourceActor* model = surroundings->AmmoModel(p->ammoType);
    if (model == nullptr || model->instance == nullptr || model->instance->model == nullptr) continue;
    ZActorInstance* instance = model->instance;
    // The model instance belongs to the ammunition kind, not to the record, so it is posed again
    // for each record and must be drawn before the next one poses it.
    instance->position = p->position;
    zQuaternionNormalise(&instance->orientation, &p->orientation);
    // The instance is updated before the view test, which reads its world matrix and bounds.
    zaUpdateActorInstance(instance, 1);
    if (zdTestBoxInView(&instance->world, instance->boundsMin[0], instance->boundsMax[0], instance->boundsMin[1],
                        instance->boundsMax[1], instance->boundsMin[2], instance->boundsMax[2]) == 0)
      continue;
    // Mask 7 covers the classes 1, 2 and 4 that props draw in three separate passes.
    zaDrawActorInstance(instance, 7, 4);
  }
}

int32_t CAmmoPickupManager::DropFromEnemy(uint32_t* enemyBits, int32_t weaponKind, int32_t clipSize, int32_t ammoType,
                                          WorldSectorBaseBase* sector, const ZVector& position) {
  // The early returns leave the drop bit set; only a drop that was added uses it up.
  if (enemyBits == nullptr || !(*enemyBits & kDropBit) || weaponKind < 0) return 0;
  if (weaponKind <= 3) return 0;  // unlimited rounds
  // A clip of 30 leaves 60 rounds, and motion state 2 makes the record look for the ground on its
  // first step.
  Add(2 * clipSize, weaponKind, ammoType, sector, position, 2);
  *enemyBits &= ~kDropBit;
  return 1;
}

CAmmoPickup* CAmmoPickupManager::FindNearest(GameEntity* character, float characterRadius) {
  if (character == nullptr) return nullptr;
  const ZVector& c = character->transform.position;
  // Compared as a square to save the root: a radius of 30 gives a reach of 80, so 60 by 50 units
  // away (6100) is within 6400.
  const float reach = characterRadius + 50.0f;
  CAmmoPickup* nearest = nullptr;
  float best = 0.0f;
  for (CAmmoPickup* p : pickups) {
    if (!p->active || (p->sector != nullptr && !p->sector->active)) continue;
    const float dx = p->position.x - c.x, dz = p->position.z - c.z;
    const float d = dx * dx + dz * dz;
    if (d > reach * reach || p->position.y < c.y - 20.0f || p->position.y > c.y + 200.0f) continue;
    // The strict comparison keeps the earlier record when two are equally near. The record stays
    // active and in the manager's hands; taking it is up to the caller.
    if (nearest == nullptr || d < best) nearest = p, best = d;
  }
  return nearest;
}
