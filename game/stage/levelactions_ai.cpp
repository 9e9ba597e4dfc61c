// The level script's actions and conditions for the characters and their AI
// (see levelactions_ai.h), and the action mode's wave actions.
#include "game/stage/levelactions_ai.h"
#include "game/stage/stagehud.h"

#include <cmath>

#include "engine/kernel/zkernel.h"
#include "engine/actor/zactor.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/actionwave.h"
#include "game/ai/aibase.h"
#include "game/ai/aiclasses.h"
#include "game/ai/aiperception.h"
#include "game/ai/aisenses.h"
#include "game/ai/bossentity.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/stage/levelactions.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/texp_parms.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "runtime/ctcondition.h"

namespace {

// Handlers that the level runtime calls by name are registered in InstallAILevelActions; each one
// casts its parameter block, turns node references into entities and passes them to a plain
// function. The action functions write to a character's AI, request object, properties or node
// flags, or start the waves through TheActionPointMode; the condition functions read that state
// and answer a bool. A reference that doesn't resolve travels on as null, and the functions check
// for it. Whether waves run and whether it is a boss fight decide which orders are accepted, and
// "dead" generally means the AI state Dying or Surrender.
template <typename T>
T* block(CTFunctionActionParms* p) {
  return static_cast<T*>(p);
}

// The cast is unchecked, so a node's m_gameObject has to be a GameEntity or null. A null node
// gives null, which lets callers pass unset references straight through.
GameEntity* entityOfNode(const CTWorldNode* node) {
  return node != nullptr ? static_cast<GameEntity*>(node->m_gameObject) : nullptr;
}

// Takes no null: callers test the AI pointer first.
bool deadOrSurrendered(const CAIBase* ai) { return ai->state == AI_DYING || ai->state == AI_SURRENDER; }

// The action mode's kind (0 without a mode), whether it runs waves, and its boss flag.
int32_t modeKind() { return TheActionPointMode != nullptr ? TheActionPointMode->modeKind : ACTIONMODE_NONE; }
// Both wave kinds count. ACTIONMODE_SINGLE doesn't, so functions gated on this treat a single-kind
// mode like no mode at all.
bool wavesRun() { return modeKind() == ACTIONMODE_WAVES || modeKind() == ACTIONMODE_WAVES_ALT; }
bool bossFight() { return TheActionPointMode != nullptr && TheActionPointMode->bossFight != 0; }

// The type id is compared before the static_cast, so characters whose properties are of another
// class, or missing, yield null.
texp_NonPlayableEntity* nonPlayableProps(CharacterEntity* c) {
  texp_CharacterEntity* p = c->Properties();
  return p != nullptr && ClassIs(p, texp_NonPlayableEntity::kInfo.typeId) ? static_cast<texp_NonPlayableEntity*>(p)
                                                                          : nullptr;
}

// The action point of that node when the sector that holds the node lists it.
HidingPointEntity* listedActionPoint(CTWorldNode* node) {
  // dynamic_cast accepts null, so a null node and a node of another class both end as a null
  // point.
  auto* point = dynamic_cast<HidingPointEntity*>(node);
  auto* sector = node != nullptr ? static_cast<WorldSectorBaseBase*>(node->m_sector) : nullptr;
  if (point == nullptr || sector == nullptr) return nullptr;
  // Being an action point is not enough: the sector's own list must hold this very pointer. A
  // point left out of the list is treated as missing by teleporting and disabling.
  for (HidingPointEntity* p : sector->actionPoints)
    if (p == point) return point;
  return nullptr;
}

// The partner is relative to whoever is controlled now, so after a character switch the same
// script action reaches the other hero.
PlayerEntity* partnerHero() {
  PlayerEntity* controlled = ControlledHero();
  return controlled != nullptr ? controlled->Partner() : nullptr;
}

// The health the damage rules lower; false for objects without one.
bool healthOf(GameEntity* object, int32_t* health) {
  if (object == nullptr) return false;
  // The laser beam's class has no health of its own.
  if (CTWorldNode* node = object->Node(); node != nullptr && ClassIs(node->m_class, 115)) return false;
  // Health belongs to DestructableEntity; any other object makes the health conditions answer
  // false. The integer cast below drops a fraction, so 30.7 is compared as 30.
  auto* d = dynamic_cast<DestructableEntity*>(object);
  if (d == nullptr) return false;
  *health = int32_t(d->health);
  return true;
}

// Visits first and its following siblings once each, ending at a null link or on coming back to
// first, so it serves both open lists and closed rings.
template <typename Visit>
void forEachInRing(CTWorldNode* first, Visit&& visit) {
  CTWorldNode* node = first;
  if (node == nullptr) return;
  do {
    // The link is read before the visit, so the walk doesn't depend on the node's own link
    // afterwards.
    CTWorldNode* next = node->m_next;
    visit(node);
    node = next;
  } while (node != nullptr && node != first);
}

}  // namespace

// Null for a null node, a node without an object and an object that is no character, which is why
// the handlers can pass the result on untested.
CharacterEntity* CharacterOfNode(const CTWorldNode* node) { return dynamic_cast<CharacterEntity*>(entityOfNode(node)); }

// --- Actions ---------------------------------------------------------------------

void PauseFollowPath(CharacterEntity* c) {
  if (c == nullptr || c->ai == nullptr) return;
  // Only a character already following a path is held. One that is waiting is left alone, so a
  // repeated pause doesn't enter the waiting state again.
  if (c->ai->state == AI_FOLLOWPATH && c->ai->internalState != AIS_WAITING) c->ai->ChangeInternalState(AIS_WAITING, 0.0f);
}

void UnpauseFollowPath(CharacterEntity* c) {
  if (c == nullptr || c->ai == nullptr) return;
  // Acts only on the waiting state that PauseFollowPath sets. It goes back to AIS_NONE, not to
  // whatever internal state was active before the pause.
  if (c->ai->state == AI_FOLLOWPATH && c->ai->internalState == AIS_WAITING) c->ai->ChangeInternalState(AIS_NONE, 0.0f);
}

void SetCharacterAIState(int32_t state, CharacterEntity* c) {
  // Both are read once, before anything changes. For example, with waves and no boss an order for
  // Idle is dropped, while in a boss fight both Idle and Action pass.
  const bool waves = wavesRun(), boss = bossFight();
  // Without a boss fight Action can be set only in wave mode, and the other
  // states only outside it.
  if (waves && state != AI_ACTION && !boss) return;
  if (!waves && state == AI_ACTION && !boss) return;
  if (c == nullptr || c->ai == nullptr || deadOrSurrendered(c->ai)) return;
  if (state == AI_ACTION) {
    // The character joins the running wave and is counted when it dies. Its
    // wave is written before the AI enters Action, which takes from it the
    // wave it reports the death to. One the mode counts already keeps its
    // own wave.
    if (texp_NonPlayableEntity* p = nonPlayableProps(c)) p->m_partOfActionMode = 1;
    // AddJoiningEnemy answers true only for a character newly taken in, and only then is the
    // current wave number written to its properties. Repeating the order therefore can't move an
    // enemy to a later wave.
    if (TheActionPointMode != nullptr && TheActionPointMode->AddJoiningEnemy(c))
      if (texp_CharacterEntity* p = c->Properties()) p->m_wave = uint8_t(TheActionPointMode->currentWave);
  }
  c->ai->ChangeState(state);
}

void CallAIAction(CharacterEntity* c, int32_t actionKind, float value) {
  // Kind 0 is the only action handled; any other kind is ignored. The value goes along unchanged
  // as the argument of the internal state change.
  if (c == nullptr || c->ai == nullptr || actionKind != 0) return;
  c->ai->ChangeInternalState(AIS_SHOOTING, value);
}

void AssignPath(CTWorldNode* path, CharacterEntity* c) {
  // During ordinary waves paths are refused, in line with SetCharacterAIState, which then refuses
  // every state but Action. A boss fight lifts the limit.
  if (wavesRun() && !bossFight()) return;
  if (c != nullptr && c->ai != nullptr && deadOrSurrendered(c->ai)) return;
  if (c != nullptr && path != nullptr) c->SetFollowPath(path);
}

void ActivateCharacter(CharacterEntity* c) {
  // Only Dying keeps a character down: a surrendered one can be enabled again.
  if (c == nullptr || c->ai == nullptr || c->ai->state == AI_DYING) return;
  // Only node flags are set; the AI state stays as it was. DisableAllEnemies clears just the
  // enabled bit, so this undoes it for one character and also makes the character visible.
  if (CTWorldNode* node = c->Node()) node->m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
}

void TeleportCharacterToActionPoint(CharacterEntity* c, CTWorldNode* node) {
  HidingPointEntity* point = listedActionPoint(node);
  if (point == nullptr || c == nullptr) return;
  // The copy sets w to 1, marking the vector as a position rather than a direction.
  c->SetPosition(ZVector{point->m_position.x, point->m_position.y, point->m_position.z, 1.0f});
  // A character without an AI is still moved, and its requests are still cleared below.
  if (c->ai != nullptr) {
    c->ai->ChangeState(AI_IDLE);
    c->ai->SetActionPoint(point);
  }
  if (c->request == nullptr) return;
  // Neither the request nor the one it stands for survives the jump.
  c->request->currentRequest = Request_None;
  // Both fields are cleared before the two character kinds below start their own request or
  // camera, so the clearing can't wipe what those calls set.
  c->request->lastRequest = Request_None;
  if (c->kind == CK_SOLENKA) c->request->RequestEnraged();
  if (c->kind == CK_RUVANO) c->request->StartOrderCamera();
}

void TurnToFaceCharacter(CharacterEntity* c) {
  PlayerEntity* hero = ControlledHero();
  if (c == nullptr || c->request == nullptr || hero == nullptr) return;
  // The hero's position is copied at the time of the call, so the turn aims at that spot even if
  // he moves on afterwards.
  const ZVector at = hero->transform.position;
  c->request->RequestTurnToPoint(&at, 0.4f);
}

void DisableActionPoint(CTWorldNode* node) {
  // Outside the waves the order is ignored and the point keeps its state.
  if (!wavesRun()) return;
  HidingPointEntity* point = listedActionPoint(node);
  if (point == nullptr) return;
  // Its holder decides anew.
  if (auto* holder = dynamic_cast<CharacterEntity*>(point->occupant); holder != nullptr && holder->ai != nullptr)
    holder->ai->decisionBonus = 1;
  // Occupancy, availability, occupant and the node's enabled bit are cleared together, so the
  // point doesn't look free or held to code that reads just one of them. The holder was notified
  // first because this drops the link to him.
  point->occupied = 0;
  point->available = 0;
  point->occupant = nullptr;
  point->m_flags &= ~uint32_t(CTNODE_ENABLED);
}

void DisableAllEnemies(MainGameWorld* world) {
  if (world == nullptr) return;
  // Goes by sector and entity list without testing for enemies, so heroes, allies and other
  // objects listed there are disabled too. Entities without a node are skipped.
  for (int32_t i = 0; i < world->m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = world->Sector(i))
      for (GameEntity* e : s->entities)
        if (CTWorldNode* node = e != nullptr ? e->Node() : nullptr) node->m_flags &= ~uint32_t(CTNODE_ENABLED);
}

void PauseOnRelativePath(int8_t value) {
  // The value is stored as given in the partner's AI. With no controlled hero, no partner or no AI
  // it is dropped, not kept for later.
  if (PlayerEntity* partner = partnerHero(); partner != nullptr && partner->ai != nullptr) partner->ai->relHold = value;
}

void SetBuddyToFollow(int8_t value) {
  if (PlayerEntity* partner = partnerHero(); partner != nullptr && partner->ai != nullptr)
    partner->ai->followTargetByte = value;
}

void ChangeCharacterAttributeType(CharacterEntity* c, int32_t attributeType) {
  if (c == nullptr) return;
  // The attribute type is kept in two places, the AI and the properties, and both are written so
  // they agree. Either one may be missing without stopping the other.
  if (c->ai != nullptr) c->ai->attributeRow = attributeType;
  if (texp_CharacterEntity* p = c->Properties()) p->m_characterAttributeType = attributeType;
}

void SetCharacterPerception(CharacterEntity* c, float range, float secondRange, float angle) {
  if (c == nullptr || c->ai == nullptr || c->ai->perception == nullptr) return;
  // World units are centimetres here: a range of 15 metres is stored as 1500.
  CAIPerception* p = c->ai->perception;
  // Metres to world units; degrees to the half-angle of the cone.
  p->viewRange = range * 100.0f;
  p->hearingRange = secondRange * 100.0f;
  p->viewHalfAngle = angle * 0.0043633231f;
}

void SetTargetEntity(CharacterEntity* c, CharacterEntity* target, bool shootDead, int32_t stateAfter) {
  if (c == nullptr || c->ai == nullptr) return;
  CAIBase* ai = c->ai;
  if (target != nullptr) {
    // With a target the AI's own helper does the setting, while the branch for a missing one
    // clears pointer and flag together.
    AISetTarget(ai, target);
  } else {
    // A missing target reference leaves the AI without one (rather than a
    // target flag with nobody to aim at).
    ai->target = nullptr;
    ai->hasTarget = 0;
  }
  // A dead man, or one who gave up, is not woken to fire (as no other order
  // of the level wakes him).
  if (shootDead && !deadOrSurrendered(ai)) ai->ChangeState(AI_SHOOTDEAD);
  // Stored after the state change, and also when no change was made, so the value given here is
  // the one that remains.
  ai->shootDeadReturnState = stateAfter;
}

void ActivateActionPointModeFromLevel(CTWorldNode* area, int32_t waveCount, uint8_t takeCover, int8_t leaderPathGroup,
                                      uint8_t bossFlag, CharacterEntity* boss) {
  // A call while waves already run is ignored as a whole, so a running fight isn't started over
  // and its characters aren't sent into combat a second time.
  if (TheActionPointMode == nullptr || wavesRun()) return;
  // The mode is activated before anyone's combat starts, so StartCombat finds the wave mode
  // already set up.
  TheActionPointMode->Activate(ACTIONMODE_WAVES, waveCount, area, takeCover, leaderPathGroup, boss);
  if (PlayerEntity::heroes[0] != nullptr) PlayerEntity::heroes[0]->StartCombat();
  // With the boss flag set, the second hero isn't called here.
  if (!bossFlag && PlayerEntity::heroes[1] != nullptr) PlayerEntity::heroes[1]->StartCombat();
  // The characters near the area (and the bystanders anywhere in its sector) join.
  auto* sector = area != nullptr ? static_cast<WorldSectorBaseBase*>(area->m_sector) : nullptr;
  if (sector != nullptr) {
    const ZVector& at = area->m_position;
    // A copy of the list is walked, so the loop stays valid even if a StartCombat call adds or
    // removes entities in the sector.
    const std::vector<GameEntity*> entities = sector->entities;
    for (GameEntity* e : entities) {
      auto* c = dynamic_cast<CharacterEntity*>(e);
      CTWorldNode* node = c != nullptr ? c->Node() : nullptr;
      // Disabled characters and dying ones don't join; a surrendered one isn't excluded by this
      // test.
      if (node == nullptr || !node->IsEnabled() || (c->ai != nullptr && c->ai->state == AI_DYING)) continue;
      const ZVector& p = c->transform.position;
      const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
      // The squared distance is compared: 1e8 is 10000 units, or 100 metres. A character exactly
      // on that limit still joins, and an EKF_NPC joins at any distance.
      if (dx * dx + dy * dy + dz * dz <= 1e8f || (c->kindFlags & EKF_NPC)) c->StartCombat();
    }
  }
  // Needs both the flag and a resolved boss; the flag alone shows no bar.
  if (bossFlag && boss != nullptr) ShowStageBossBar(boss);
}

void ActivateNewActionModeWave(int8_t wave, int8_t deactivateOthers, int8_t hideOthers) {
  LevelActivateActionModeWave(wave, deactivateOthers, hideOthers);
}

void AllowLethalActionMode(uint8_t allowed) {
  // Ignored while no waves run, so LethalActionMode then keeps its last value. It starts at 1, and
  // any nonzero argument is stored as 1.
  if (wavesRun()) LethalActionMode = allowed != 0 ? 1 : 0;
}

// --- Conditions ------------------------------------------------------------------

bool CompareCount(int32_t a, int32_t code, int32_t b) {
  // With a = 3 and b = 5, codes 3 and 4 are true and codes 0 to 2 are false.
  switch (code) {
    case 0: return a > b;
    case 1: return a >= b;
    case 2: return a == b;
    case 3: return a <= b;
    case 4: return a < b;
    default: return false;
  }
}

// Recurses through first's siblings and everything beneath them; a null first ends the recursion
// with 0. The parent's siblings are never reached, so callers pass a group's first child to count
// within that group.
int32_t CountDeadEnemiesInTree(CTWorldNode* first) {
  int32_t dead = 0;
  forEachInRing(first, [&dead](CTWorldNode* node) {
    if (node->m_kind == CTNODE_PROP) {
      CharacterEntity* c = CharacterOfNode(node);
      // An enemy without an AI is not counted as dead.
      if (c != nullptr && (c->kindFlags & EKF_ENEMY) && c->ai != nullptr && deadOrSurrendered(c->ai)) ++dead;
    }
    // Children are searched whatever the node's kind, so enemies nested under grouping nodes count
    // as well.
    dead += CountDeadEnemiesInTree(node->m_firstChild);
  });
  return dead;
}

bool AllEnemiesDead(MainGameWorld* world) {
  // No world and a world without enemies both answer true.
  if (world == nullptr) return true;
  for (int32_t i = 0; i < world->m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = world->Sector(i))
      for (GameEntity* e : s->entities) {
        if (e == nullptr || !(e->kindFlags & EKF_ENEMY)) continue;
        auto* c = dynamic_cast<CharacterEntity*>(e);
        // An enemy that is no character or has no AI can't be shown to be dead, so it keeps the
        // answer false. Disabled enemies are not skipped either.
        if (c == nullptr || c->ai == nullptr || !deadOrSurrendered(c->ai)) return false;
      }
  return true;
}

bool OnAnyEnemyDead() {
  if (!AnyEnemyDiedFlag) return false;
  // Reading clears the flag: several deaths between two calls give one true answer, and of two
  // conditions asking in turn only the first sees it.
  AnyEnemyDiedFlag = 0;
  return true;
}

bool IsCharacterDead(CharacterEntity* c) {
  // A character not driven by the AI answers false, which includes the controlled hero, whose
  // aiDriven is 0 after a character switch.
  if (c == nullptr || c->ai == nullptr || !c->aiDriven) return false;
  // A boss counts as dead for the level once its body has faded out.
  if (c->kindFlags & EKF_BOSS) return (c->model != nullptr ? c->model->opacity : 1.0f) <= 0.0f;
  // For everyone but a boss, surrendering counts as dying at once, without waiting for a fade.
  return deadOrSurrendered(c->ai);
}

bool EnergyBarReached(CharacterEntity* c, uint8_t value) {
  // Only in the update in which the boss lost a bar.
  auto* boss = dynamic_cast<BossEntity*>(c);
  // Both the loss and the bar number must match, so the condition doesn't stay true while the boss
  // merely sits at that bar.
  if (boss == nullptr || boss->barLost != 1) return false;
  return uint8_t(boss->currentBar) == value;
}

bool HealthValueReached(GameEntity* object, int8_t value) {
  int32_t health = 0;
  // An exact match on whole numbers: a hit from 31 to 28 passes 30 without this being true,
  // whereas IsHealthLessEqualTo with 30 then answers true.
  return healthOf(object, &health) && health == int32_t(value);
}

bool IsHealthLessEqualTo(GameEntity* object, int16_t threshold) {
  int32_t health = 0;
  // Stays true for as long as health is at or below the threshold. An object without health
  // answers false, not zero.
  return healthOf(object, &health) && health <= int32_t(threshold);
}

bool CanEntitySeeEntity(GameEntity* looker, GameEntity* target, float distance, float angleDegrees, bool rayTest) {
  // The cheap tests come first: world state, nodes, distance and angle, with the ray cast last and
  // only on request.
  if (CurrentWorld == nullptr || CurrentWorld->state != WORLD_RUNNING || looker == nullptr || target == nullptr)
    return false;
  CTWorldNode* a = looker->Node();
  CTWorldNode* b = target->Node();
  if (a == nullptr || b == nullptr || !a->IsEnabled() || !b->IsEnabled()) return false;
  auto* character = dynamic_cast<CharacterEntity*>(looker);
  if (character == nullptr || character->model == nullptr || character->model->instance == nullptr ||
      character->headNode == nullptr)
    return false;
  ZVector eye{0, 0, 0, 1};
  // The local origin of the head node is carried into world space, so the eye follows the animated
  // head rather than the entity's base position.
  zaNodePointToWorld(character->model->instance, character->headNode, &eye, nullptr);
  ZVector point = target->transform.position;
  // A destructable target is aimed at half its height, for example 90 units up for a height of
  // 180; other targets are aimed at their position.
  if (target->kindFlags & EKF_DESTRUCTABLE)
    if (auto* d = dynamic_cast<DestructableEntity*>(target)) point.y += d->height * 0.5f;
  const ZVector v{eye.x - point.x, eye.y - point.y, eye.z - point.z, 0.0f};
  // Squares are compared, which spares the root. A target exactly at the distance limit still
  // passes.
  if (v.x * v.x + v.y * v.y + v.z * v.z > distance * distance) return false;
  // The heading from the target back to the eye against the looker's own.
  const float h1 = -HeadingOfVector(&v);
  const float h2 = -HeadingOfRotation(&looker->transform.rotation);
  const float delta = AngleDifference(h2, h1);
  // The script gives the full width of the view: 90 degrees becomes about 0.785 radians, so the
  // target may be up to 45 degrees off to either side.
  const float half = angleDegrees * 0.017453292f * 0.5f;
  if (delta < -half || delta > half) return false;
  // Without the ray test, distance and angle alone decide, and walls don't block the view.
  if (!rayTest) return true;
  WorldRay ray;
  ray.start = eye;
  // The negated vector runs from the eye to the aim point at full length, so the ray ends there
  // and things behind the target don't matter. The looker itself is passed to the cast below.
  ray.vector = ZVector{-v.x, -v.y, -v.z, 1.0f};
  WorldHit hit{};
  const int32_t hits =
      RayCastWorld(&ray, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, &hit, dynamic_cast<WorldCollidable*>(looker));
  if (hits == 0) return true;
  // A hit on the target itself still counts as seen; a hit on landscape, which resolves to no
  // entity or another one, blocks the view.
  return hit.entity != nullptr && static_cast<GameEntity*>(dynamic_cast<GameEntity*>(hit.entity)) == target;
}

bool IsPlayerInCoverPoint(bool testControlled, bool testPartner, CTWorldNode* node) {
  auto* point = dynamic_cast<HidingPointEntity*>(node);
  if (node != nullptr) {
    auto* sector = static_cast<WorldSectorBaseBase*>(node->m_sector);
    // A named point in an inactive sector answers false for both heroes before either is tested.
    if (sector == nullptr || !sector->active) return false;
  }
  const int32_t kind = modeKind();
  // The controlled hero is tested only in the WAVES and SINGLE kinds; ACTIONMODE_WAVES_ALT goes
  // straight to the partner test.
  if (testControlled && (kind == ACTIONMODE_WAVES || kind == ACTIONMODE_SINGLE)) {
    // Without a named point, being in one of these modes is enough; the hero's position isn't
    // looked at.
    if (node == nullptr) return true;
    if (PlayerEntity* hero = ControlledHero(); hero != nullptr && point != nullptr) {
      const ZVector& h = hero->transform.position;
      const ZVector& p = point->coverPosition;
      const float dx = h.x - p.x, dy = h.y - p.y, dz = h.z - p.z;
      // 10000 is the square of 100 units, so he must be less than one metre from the point's cover
      // position.
      if (dx * dx + dy * dy + dz * dz < 10000.0f) return true;
    }
  }
  if (testPartner) {
    PlayerEntity* partner = partnerHero();
    CAIBase* ai = partner != nullptr ? partner->ai : nullptr;
    if (ai == nullptr) return false;
    // The partner is judged by AI state, not distance: Hide, or Action while under cover or
    // shooting from it. With a named point, that point must also be the one his AI holds.
    const bool hiding = ai->state == AI_HIDE ||
                        (ai->state == AI_ACTION && (ai->internalState == AIS_UNDERCOVER || ai->internalState == AIS_SHOOTING));
    if (hiding && (node == nullptr || (point != nullptr && ai->actionPoint == point))) return true;
  }
  return false;
}

bool EnemyGroupDead(CTWorldNode* group) {
  // A missing or empty group answers false, so a script waiting for a group to die isn't triggered
  // by having no group.
  if (group == nullptr || group->m_firstChild == nullptr) return false;
  bool all = true;
  // Only direct children are examined, unlike CountDeadEnemiesInTree. Children that aren't enemies
  // are skipped, so a group holding none but those answers true.
  forEachInRing(group->m_firstChild, [&all](CTWorldNode* node) {
    CharacterEntity* c = CharacterOfNode(node);
    if (c == nullptr || !(c->kindFlags & EKF_ENEMY)) return;
    if (c->ai == nullptr || !deadOrSurrendered(c->ai)) all = false;
  });
  return all;
}

// wasEngaged is a record in the AI, so without requireAlive a dead or surrendered character that
// was engaged still answers true.
bool AwareOfPlayer(CharacterEntity* c, bool requireAlive) {
  if (c == nullptr || c->ai == nullptr || !c->ai->wasEngaged) return false;
  return !requireAlive || !deadOrSurrendered(c->ai);
}

// --- Registration ----------------------------------------------------------------

void InstallAILevelActions() {
  // Name and parameter type must match in each registration: block casts without a check, so a
  // wrong type would read the script's data with the wrong layout.
  CTSetActionHandler("PauseFollowPathAction", [](CTFunctionActionParms* p) {
    PauseFollowPath(CharacterOfNode(block<texp_PauseFollowPathAction>(p)->character.node));
  });
  CTSetActionHandler("UnpauseFollowPathAction", [](CTFunctionActionParms* p) {
    UnpauseFollowPath(CharacterOfNode(block<texp_UnpauseFollowPathAction>(p)->character.node));
  });
  CTSetActionHandler("SetCharacterAIStateAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_SetCharacterAIStateAction>(p);
    SetCharacterAIState(b->state, CharacterOfNode(b->character.node));
  });
  CTSetActionHandler("CallAIActionAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_CallAIActionAction>(p);
    CallAIAction(CharacterOfNode(b->character.node), b->actionKind, b->value);
  });
  CTSetActionHandler("AssignPathAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_AssignPathAction>(p);
    AssignPath(b->path.node, CharacterOfNode(b->character.node));
  });
  CTSetActionHandler("ActivateCharacter", [](CTFunctionActionParms* p) {
    ActivateCharacter(CharacterOfNode(block<texp_ActivateCharacter>(p)->character.node));
  });
  CTSetActionHandler("TeleportCharacterToActionPointAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_TeleportCharacterToActionPointAction>(p);
    TeleportCharacterToActionPoint(CharacterOfNode(b->character.node), b->actionPoint.node);
  });
  CTSetActionHandler("TurnToFaceCharacterAction", [](CTFunctionActionParms* p) {
    TurnToFaceCharacter(CharacterOfNode(block<texp_TurnToFaceCharacterAction>(p)->character.node));
  });
  CTSetActionHandler("DisableActionPointAction", [](CTFunctionActionParms* p) {
    DisableActionPoint(block<texp_DisableActionPointAction>(p)->actionPoint.node);
  });
  // CurrentWorld is read when the action runs, not at registration, so the handler works on the
  // world of that moment.
  CTSetActionHandler("DisableAllEnemiesAction", [](CTFunctionActionParms*) { DisableAllEnemies(CurrentWorld); });
  CTSetActionHandler("PauseOnRelativePathAction", [](CTFunctionActionParms* p) {
    PauseOnRelativePath(int8_t(block<texp_PauseOnRelativePathAction>(p)->pause));
  });
  CTSetActionHandler("SetBuddyToFollow", [](CTFunctionActionParms* p) {
    SetBuddyToFollow(int8_t(block<texp_SetBuddyToFollow>(p)->follow));
  });
  CTSetActionHandler("ChangeCharacterAttributeType", [](CTFunctionActionParms* p) {
    auto* b = block<texp_ChangeCharacterAttributeType>(p);
    ChangeCharacterAttributeType(CharacterOfNode(b->character.node), b->attributeType);
  });
  CTSetActionHandler("SetCharacterPerception", [](CTFunctionActionParms* p) {
    auto* b = block<texp_SetCharacterPerception>(p);
    SetCharacterPerception(CharacterOfNode(b->character.node), b->viewRange, b->secondRange, b->viewAngle);
  });
  CTSetActionHandler("SetTargetEntityAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_SetTargetEntityAction>(p);
    SetTargetEntity(CharacterOfNode(b->character.node), CharacterOfNode(b->target.node), b->shootDead != 0,
                    b->stateAfter);
  });
  CTSetActionHandler("ActivateActionPointModeAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_ActivateActionPointModeAction>(p);
    // The block's fields map by position: firstFlag becomes takeCover, secondFlag leaderPathGroup
    // and bossMode bossFlag.
    ActivateActionPointModeFromLevel(b->area.node, b->waveCount, b->firstFlag, int8_t(b->secondFlag), b->bossMode,
                                     CharacterOfNode(b->boss.node));
  });
  CTSetActionHandler("ActivateNewActionModeWaveAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_ActivateNewActionModeWaveAction>(p);
    ActivateNewActionModeWave(b->wave, int8_t(b->firstFlag), int8_t(b->secondFlag));
  });
  CTSetActionHandler("AllowLethalActionModeAction", [](CTFunctionActionParms* p) {
    AllowLethalActionMode(block<texp_AllowLethalActionModeAction>(p)->allowed);
  });

  CTSetConditionHandler("FuncIsActionPointFinished", [](CTFunctionActionParms*) { return 1; });
  // Condition handlers return an int, hence the conversions from bool throughout this part.
  CTSetConditionHandler("FuncAllEnemiesDead", [](CTFunctionActionParms*) { return int(AllEnemiesDead(CurrentWorld)); });
  CTSetConditionHandler("FuncOnAnyEnemyDead", [](CTFunctionActionParms*) { return int(OnAnyEnemyDead()); });
  CTSetConditionHandler("FuncIsCharacterDead", [](CTFunctionActionParms* p) {
    return int(IsCharacterDead(CharacterOfNode(block<texp_FuncIsCharacterDead>(p)->character.node)));
  });
  CTSetConditionHandler("FuncEnergyBarReached", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncEnergyBarReached>(p);
    return int(EnergyBarReached(CharacterOfNode(b->character.node), b->energyBar));
  });
  CTSetConditionHandler("FuncHealthValueReached", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncHealthValueReached>(p);
    // The health conditions take any entity, not just characters, so the node is resolved with
    // entityOfNode.
    return int(HealthValueReached(entityOfNode(b->target.node), b->health));
  });
  CTSetConditionHandler("FuncIsHealthLessEqualTo", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncIsHealthLessEqualTo>(p);
    return int(IsHealthLessEqualTo(entityOfNode(b->target.node), b->threshold));
  });
  CTSetConditionHandler("FuncCanEntitySeeEntity", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncCanEntitySeeEntity>(p);
    return int(CanEntitySeeEntity(entityOfNode(b->looker.node), entityOfNode(b->target.node), b->viewDistance,
                                  b->viewAngle, b->rayTest != 0));
  });
  CTSetConditionHandler("FuncIsPlayerInCoverPoint", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncIsPlayerInCoverPoint>(p);
    return int(IsPlayerInCoverPoint(b->testControlled != 0, b->testPartner != 0, b->coverPoint.node));
  });
  CTSetConditionHandler("FuncOnEnemyGroupDead", [](CTFunctionActionParms* p) {
    return int(EnemyGroupDead(block<texp_FuncOnEnemyGroupDead>(p)->group.node));
  });
  CTSetConditionHandler("FuncAwareOfPlayer", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncAwareOfPlayer>(p);
    return int(AwareOfPlayer(CharacterOfNode(b->character.node), b->requireAlive != 0));
  });
  CTSetConditionHandler("FuncDeadEnemyCount", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncDeadEnemyCount>(p);
    // Counting starts at the group's first child, so the group node and its siblings are left out.
    // A missing group counts as 0, which is still compared: "at most 3" (code 3) is then true.
    const int32_t dead = b->group.node != nullptr ? CountDeadEnemiesInTree(b->group.node->m_firstChild) : 0;
    return int(CompareCount(dead, b->comparison, b->count));
  });
}
