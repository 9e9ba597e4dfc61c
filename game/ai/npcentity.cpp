// The non-playable characters: enemies and NPCs, their level properties,
// combat start, the enemies' firing and fade rules, the world's engaged-enemy
// count and the developer's wave kills.
#include "game/ai/npcentity.h"

#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/request.h"
#include "game/characters/weaponsystem.h"
#include "game/shell/gamestate.h"
#include "game/shell/package.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

// Raised by the EnemyEntity constructor, so it counts enemies made, whether or not they are
// active.
int32_t EnemyEntityCount = 0;
// Replaced as a whole by CountEngagedEnemies, so it is only as fresh as the last call.
int32_t EngagedEnemyCount = 0;

namespace {

constexpr uint32_t kActiveBit = CTNODE_ENABLED;
constexpr uint32_t kUpdateBits = CTNODE_VISIBLE | CTNODE_ENABLED;
// Render flags of a wave's character until its wave starts: not drawn, not animated.
constexpr uint8_t kHiddenUntilWave = 3;

// Counted in the running wave unless the mode counts it already (an enemy of
// a wave's characters is counted by its wave when the mode starts).
void AddToWave(CharacterEntity* c) {
  if (ActionPointMode* mode = TheActionPointMode) mode->AddJoiningEnemy(c);
}

bool RunsWaves() {
  const ActionPointMode* mode = TheActionPointMode;
  return mode != nullptr && (mode->modeKind == ACTIONMODE_WAVES || mode->modeKind == ACTIONMODE_WAVES_ALT);
}

// All the given bits must be set, not just one of them; a character without a node has none.
bool NodeHas(CharacterEntity* c, uint32_t bits) {
  CTWorldNode* node = c->Node();
  return node != nullptr && (node->m_flags & bits) == bits;
}
void ClearNodeBits(CharacterEntity* c, uint32_t bits) {
  if (CTWorldNode* node = c->Node()) node->m_flags &= ~bits;
}

// Call this only after RunsWaves has returned true, since TheActionPointMode is read here without
// a null check.
bool IsWaveCharacterOfCurrentWave(CharacterEntity* c) {
  if (!(c->kindFlags & EKF_ENEMY) || !NodeHas(c, kActiveBit)) return false;
  // The cast comes before the EKF_NONPLAYABLE test, but npc is not used until that test has
  // passed.
  auto* npc = static_cast<NonPlayableEntity*>(c);
  if (!(c->kindFlags & EKF_NONPLAYABLE) || !npc->PartOfActionMode()) return false;
  return npc->Wave() == TheActionPointMode->currentWave;
}

// Clearing the enabled bit makes the character fail the NodeHas tests, so later kill calls pass
// over it. The bit goes last, so it ends up clear whatever the state change does to the flags.
// Without an AI only the bit changes.
void Kill(CharacterEntity* c) {
  if (c->ai != nullptr) c->ai->ChangeState(AI_DYING);
  ClearNodeBits(c, kActiveBit);
}

// Steps over null and inactive sectors and carries on, unlike the walk in KillWaveCharacters,
// which stops at a null sector.
template <typename F>
void ForEachActiveSector(F&& visit) {
  if (CurrentWorld == nullptr) return;
  for (int32_t i = 0; i < CurrentWorld->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = CurrentWorld->Sector(i);
    if (s != nullptr && s->active) visit(s);
  }
}

}  // namespace

// --- NonPlayableEntity ----------------------------------------------------------------

NonPlayableEntity::NonPlayableEntity(const char* name, int32_t kind) : CharacterEntity(name, kind) {
  kindFlags |= EKF_NONPLAYABLE;
}

// The type is checked before the cast because m_class may be of another class. The accessors below
// turn the null into defaults: false, AI_NONE and wave 0, which StartCombat takes as belonging to
// no wave.
texp_NonPlayableEntity* NonPlayableEntity::NonPlayableProperties() const {
  if (!ClassIs(m_class, texp_NonPlayableEntity::kInfo.typeId)) return nullptr;
  return static_cast<texp_NonPlayableEntity*>(m_class);
}
bool NonPlayableEntity::PartOfActionMode() const {
  const texp_NonPlayableEntity* p = NonPlayableProperties();
  return p != nullptr && p->m_partOfActionMode != 0;
}
bool NonPlayableEntity::AvailableOutsideActionMode() const {
  const texp_NonPlayableEntity* p = NonPlayableProperties();
  return p != nullptr && p->m_availableOutsideActionMode != 0;
}
int32_t NonPlayableEntity::StartState() const {
  const texp_NonPlayableEntity* p = NonPlayableProperties();
  return p != nullptr ? p->m_startState : AI_NONE;
}
int32_t NonPlayableEntity::Wave() const {
  const texp_NonPlayableEntity* p = NonPlayableProperties();
  return p != nullptr ? p->m_wave : 0;
}

void NonPlayableEntity::OnLoad(CTWorld* world, int pass) {
  // The character's load enters it in its sector's character list.
  CharacterEntity::OnLoad(world, pass);
  // A wave's character waits for its wave.
  if (PartOfActionMode() && !AvailableOutsideActionMode()) m_flags &= ~kActiveBit;
}

void NonPlayableEntity::RemoveFromWorld() {
  CharacterEntity::RemoveFromWorld();
  // The erase works by value and does nothing if the character is not listed. The sector pointer
  // is tested after the base removal, so what the base leaves in it decides whether the list is
  // touched.
  if (sector != nullptr) std::erase(SectorNonPlayables(sector), static_cast<CharacterEntity*>(this));
}

// --- EnemyEntity ----------------------------------------------------------------------

EnemyEntity::EnemyEntity(const char* name, int32_t kind) : NonPlayableEntity(name, kind) {
  kindFlags |= EKF_ENEMY;
  ++EnemyEntityCount;
}

void EnemyEntity::OnLoad(CTWorld* world, int pass) {
  NonPlayableEntity::OnLoad(world, pass);
  // Set after the base load so that nothing written there can override it.
  aiDriven = 1;
}

void EnemyEntity::Update() {
  // While the screen is (nearly) faded out enemies hold still.
  const GameState* state = CurrentMainGameState;
  // The velocity is cleared because skipping the update alone would leave the last one in the
  // transform. With no game state or no fade the update runs as usual.
  if (state != nullptr && state->screenFade != nullptr && state->screenFade->alpha >= kEnemyFreezeFade) {
    transform.velocity = ZVector{0, 0, 0, 1};
    return;
  }
  CharacterEntity::Update();
}

void EnemyEntity::RemoveFromWorld() { NonPlayableEntity::RemoveFromWorld(); }

// For a unit vector, 0.7 is about 44 degrees above or below the horizontal.
bool EnemyShotTooSteep(const ZVector& forward) { return forward.y > 0.7f || forward.y < -0.7f; }

void EnemyEntity::FireWeapon(WorldRay* ray, int32_t value) {
  if (kind != CK_SOLENKA && kind != CK_KASEMBO && currentWeapon != nullptr) {
    // The weapon points along its local negative x axis, so that axis is turned by the weapon's
    // orientation to get the firing direction. A result with y 0.8 drops the shot, while -0.5 goes
    // on to the base class. Two character kinds, and anyone without a current weapon, skip the
    // test.
    ZVector forward{-1.0f, 0.0f, 0.0f, 0.0f};
    zQuaternionRotateVector(&currentWeapon->orientation, &forward);
    if (EnemyShotTooSteep(forward)) {
      zkPrintf("Silly enemy: Don't fire upwards. Bad enemy! Bad anim blender!\n");
      return;
    }
  }
  CharacterEntity::FireWeapon(ray, value);
}

void EnemyEntity::StartCombat() {
  if (ai == nullptr) CreateAI();
  if (ai == nullptr) return;
  // The state test keeps a second call from adding an enemy already in AI_ACTION to the wave
  // again. The two lines after this block run in either case.
  if (ai->state != AI_ACTION && PartOfActionMode()) {
    CharacterEntity::StartCombat();
    // An enemy available outside the mode was not switched off on load, so it goes straight into
    // action and joins the count. The others take the start state from their level properties,
    // which must exist here because PartOfActionMode was true.
    if (AvailableOutsideActionMode()) {
      ai->ChangeState(AI_ACTION);
      AddToWave(this);
    } else {
      ai->ChangeState(StartState());
    }
  }
  ai->decisionsDirty = 1;
  if (Wave() != 0) renderFlags = kHiddenUntilWave;
}

int32_t EnemyEntity::Reload() {
  if (request == nullptr) return 0;
  // Drops whatever request is current, so the reload is asked for with none recorded.
  request->currentRequest = Request_None;
  return request->RequestReload() ? 1 : 0;
}

// --- NPCEntity ------------------------------------------------------------------------

NPCEntity::NPCEntity(const char* name, int32_t kind) : NonPlayableEntity(name, kind) { kindFlags |= EKF_NPC; }

void NPCEntity::OnLoad(CTWorld* world, int pass) {
  NonPlayableEntity::OnLoad(world, pass);
  aiDriven = 1;
}

void NPCEntity::RemoveFromWorld() {
  // An NPC stays in its sector's list, out of the updates.
  destroyed = 2;
  m_flags &= ~kUpdateBits;
}

void NPCEntity::StartCombat() {
  // Unlike an enemy, an NPC gets no AI created here, and failing any of these tests leaves it
  // wholly unchanged, render flags included. One that passes goes directly to AI_ACTION and
  // ignores its start state.
  if (ai == nullptr || ai->state == AI_ACTION || !PartOfActionMode()) return;
  CharacterEntity::StartCombat();
  ai->ChangeState(AI_ACTION);
  if (Wave() != 0) renderFlags = kHiddenUntilWave;
}

// --- The world's operations -------------------------------------------------------------

void CountEngagedEnemies() {
  // Counted locally and stored at the end, so with no world the result is 0. An enemy must be both
  // visible and enabled, and its AI engaged.
  int32_t count = 0;
  ForEachActiveSector([&](WorldSectorBaseBase* s) {
    for (CharacterEntity* c : SectorNonPlayables(s))
      if ((c->kindFlags & EKF_ENEMY) && NodeHas(c, kUpdateBits) && c->ai != nullptr && c->ai->engaged) ++count;
  });
  EngagedEnemyCount = count;
}

void KillOneWaveCharacter() {
  if (!RunsWaves() || TheActionPointMode->areaSector == nullptr) return;
  for (CharacterEntity* c : SectorNonPlayables(TheActionPointMode->areaSector)) {
    if (!IsWaveCharacterOfCurrentWave(c)) continue;
    Kill(c);
    // Leaving right after the kill means the list is not walked further once a death may have
    // changed it, so no copy is needed. The next call finds the next character, as this one is no
    // longer enabled.
    return;
  }
}

void KillWaveCharacters() {
  // While waves run, only the current wave in the mode's area sector dies. Otherwise every visible
  // and enabled enemy in the active sectors reached below does, whatever its wave.
  if (RunsWaves()) {
    if (TheActionPointMode->areaSector == nullptr) return;
    // A copy: a death may take the character out of the list.
    const std::vector<CharacterEntity*> list = SectorNonPlayables(TheActionPointMode->areaSector);
    for (CharacterEntity* c : list)
      if (IsWaveCharacterOfCurrentWave(c)) Kill(c);
    return;
  }
  if (CurrentWorld == nullptr) return;
  // Over the active sectors; the sectors after one whose package has not
  // arrived are not looked at.
  for (int32_t i = 0; i < CurrentWorld->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = CurrentWorld->Sector(i);
    // A sector without a package counts as arrived, while a null sector ends the walk.
    if (s == nullptr || (s->package != nullptr && !s->package->IsLoaded())) break;
    if (!s->active) continue;
    const std::vector<CharacterEntity*> list = SectorNonPlayables(s);
    for (CharacterEntity* c : list)
      if ((c->kindFlags & EKF_ENEMY) && NodeHas(c, kUpdateBits)) Kill(c);
  }
}

// --- The node factory's maker --------------------------------------------------------------

CharacterEntity* CreateNonPlayableCharacter(const char* name, int32_t kind, int32_t classId) {
  // Both ranges include their ends. Any other class id gives null, so the caller must check, and
  // it receives a plain pointer from new.
  if (classId >= 43 && classId <= 52) return new EnemyEntity(name, kind);
  if (classId >= 61 && classId <= 63) return new NPCEntity(name, kind);
  return nullptr;
}

