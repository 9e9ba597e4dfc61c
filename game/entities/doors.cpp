/*
 * Opens, closes and locks the level's doors by testing in each update where heroes and enemies
 * stand and which way they face. A door the hero kicks does not open at once: it proposes itself
 * to the manager, whose own update then opens the nearest proposed door. BeginFrame therefore has
 * to come before the doors' updates and the manager's update after them. Enemies and level actions
 * open a door directly. Heroes, enemies, kicks and screen prompts are reached through one shared
 * surroundings object, and without it no door reacts to anyone.
 */
#include "game/entities/doors.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/audio/soundfxmanager.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {
// May be null; the helpers below then report no hero, no facing and no action point, and post
// nothing.
DoorSurroundings* theSurroundings = nullptr;
}  // namespace
void SetDoorSurroundings(DoorSurroundings* surroundings) { theSurroundings = surroundings; }
DoorSurroundings* TheDoorSurroundings() { return theSurroundings; }
DoorManager* TheDoorManager = nullptr;

namespace {

enum : int32_t {
  kSoundDoorKick = 81,
  kSoundDoorOpen = 82,
  kSoundShootPadlock = 83,
};
// The largest finite float, so the first door proposed in a frame wins against it.
constexpr float kNoCandidate = 3.4028235e38f;

// Checks the type before the cast and returns null for another class; the getters that use it then
// fall back to a plain kick door with its options off.
const texp_DoorEntity* doorClass(const CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, texp_DoorEntity::kInfo.typeId) ? static_cast<const texp_DoorEntity*>(c) : nullptr;
}

GameEntity* controlledHero() { return theSurroundings != nullptr ? theSurroundings->ControlledHero() : nullptr; }

// The character's facing flattened and made unit length; zero when it has none.
ZVector flatForward(GameEntity* character) {
  ZVector f{0.0f, 0.0f, 0.0f, 1.0f};
  if (theSurroundings != nullptr && character != nullptr) f = theSurroundings->Forward(character);
  f.y = 0.0f;
  // The length is tested before the division. A zero facing gives a dot product of 0 with any
  // direction, so it fails the facing tests of the doors.
  const float len = std::sqrt(f.x * f.x + f.z * f.z);
  if (len > 0.0f) f.x /= len, f.z /= len;
  return f;
}

// Leaves height out, since callers test it on their own, and stays squared to save the root. The
// limits it is compared with are squares too: 40000 is 200 units, 62500 is 250, 122500 is 350 and
// 250000 is 500.
float flatDistanceSq(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

bool actionPointMode() { return theSurroundings != nullptr && theSurroundings->ActionPointMode(); }

void postContext(int32_t code) {
  if (theSurroundings != nullptr) theSurroundings->PostContextAction(code);
}

bool modelAnimating(ZActorInstance* instance) {
  if (instance == nullptr || instance->model == nullptr) return false;
  const ZAnimSegment* segment = nullptr;
  return zaGetNodeCurrentAnimation(instance, nullptr, 1, &segment) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// DoorManager
// ---------------------------------------------------------------------------

DoorManager::DoorManager() { TheDoorManager = this; }

DoorManager::~DoorManager() {
  // A newer manager may have taken the global pointer meanwhile, and must keep it.
  if (TheDoorManager == this) TheDoorManager = nullptr;
}

void DoorManager::BeginFrame() {
  candidate = nullptr;
  candidateDistanceSq = kNoCandidate;
}

// Strictly nearer wins, so of two doors at the same distance the one proposed first stays.
void DoorManager::Propose(DoorEntity* door, float distanceSq) {
  if (distanceSq < candidateDistanceSq) candidate = door, candidateDistanceSq = distanceSq;
}

void DoorManager::Update(float frameTime) {
  if (candidate != nullptr) {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(kSoundDoorKick, 1.0f);
    DoorEntity* door = candidate;
    // The proposal is taken off before the door opens, so it cannot be carried out a second time
    // in a later update.
    candidate = nullptr;
    candidateDistanceSq = kNoCandidate;
    door->Open(controlledHero());
  }
  doorLockedSoundTimer -= frameTime;
  // Has to end at exactly 0, because PlayLockedSound compares with 0 and would stay silent on a
  // negative rest.
  if (doorLockedSoundTimer < 0.0f) doorLockedSoundTimer = 0.0f;
  // The markers run after the doors have posted their prompts, which LockedDoorEntity::Update
  // looks at before it posts its own.
  for (LockedDoorEntity* marker : lockedDoors)
    if (marker->IsEnabled()) marker->Update();
}

// A marker is entered once, and newer ones come first in the update order.
void DoorManager::RegisterLockedDoor(LockedDoorEntity* marker) {
  if (std::find(lockedDoors.begin(), lockedDoors.end(), marker) == lockedDoors.end())
    lockedDoors.insert(lockedDoors.begin(), marker);
}

void DoorManager::RegisterDoor(DoorEntity* door) {
  if (std::find(doors.begin(), doors.end(), door) == doors.end()) doors.push_back(door);
}

// Called from the door's destructor. If the door is this frame's candidate, the proposal is
// dropped with its distance, so Update cannot open a deleted door and a farther one can still be
// proposed.
void DoorManager::UnregisterDoor(DoorEntity* door) {
  doors.erase(std::remove(doors.begin(), doors.end(), door), doors.end());
  if (candidate == door) BeginFrame();
}

// Shared by padlock doors and locked-door markers, so several of them near the hero give one
// sound. It needs the action button and then rests for one second, even when there is no sound
// manager.
void DoorManager::PlayLockedSound() {
  if (doorLockedSoundTimer != 0.0f) return;
  if (theSurroundings == nullptr || !theSurroundings->ActionPressed()) return;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_ge_doorlocked_00.wav"), 1.0f);
  doorLockedSoundTimer = 1.0f;
}

// ---------------------------------------------------------------------------
// DoorEntity
// ---------------------------------------------------------------------------

DoorEntity::DoorEntity(const char* name) : DestructableEntity(name) {
  kindFlags |= EKF_DOOR_ENTITY;
  // Solid to characters, tested by rays, never swept itself.
  collisionFlags = (collisionFlags & ~uint32_t(CF_SWEPT)) | CF_COLLIDABLE | CF_RAYTEST;
}

DoorEntity::~DoorEntity() {
  if (TheDoorManager != nullptr) TheDoorManager->UnregisterDoor(this);
}

// Read from the class on each call instead of being kept, because UpdatePadlockDoor changes the
// type while the level runs.
int32_t DoorEntity::Type() const {
  const texp_DoorEntity* c = doorClass(this);
  return c != nullptr ? c->m_doorType : DOOR_KICK;
}
bool DoorEntity::PlayerDoor() const {
  const texp_DoorEntity* c = doorClass(this);
  return c != nullptr && c->m_playerDoor;
}
bool DoorEntity::CheckAllEnemies() const {
  const texp_DoorEntity* c = doorClass(this);
  return c != nullptr && c->m_checkAllEnemies;
}
bool DoorEntity::TwoWayAnimations() const {
  const texp_DoorEntity* c = doorClass(this);
  return c != nullptr && c->m_twoWayAnimations;
}
bool DoorEntity::KickSmashes() const {
  const texp_DoorEntity* c = doorClass(this);
  return c != nullptr && c->m_kickDoorSmashesDoor;
}

void DoorEntity::OnLoad(CTWorld* world, int pass) {
  DestructableEntity::OnLoad(world, pass);
  // Registering ignores a door it already has, so further load passes do no harm.
  if (TheDoorManager != nullptr) TheDoorManager->RegisterDoor(this);
  const texp_DoorEntity* c = doorClass(this);
  // Copied from the class into the door, so that SetDoorOneWay can change this door later without
  // touching the class.
  oneWay = uint8_t(c != nullptr && c->m_oneWay);
  // The front: the orientation's direction turned a quarter about Y.
  ZVector direction;
  zQuaternionToDirection(&direction, &transform.rotation, nullptr);
  ZQuaternion quarter;
  zQuaternionRotationY(&quarter, -1.5707964f);
  zQuaternionRotateVector(&quarter, &direction);
  // The sign matters below: for a point on the side the normal leads away from, the vector from
  // point to door has a positive dot product with it. That is the side from which a one-way door
  // opens.
  normal = {direction.x, direction.y, direction.z, 1.0f};
  backNormal = {-direction.x, -direction.y, -direction.z, 1.0f};
  // The door keeps colliding while it swings.
  if (ClassIs(m_class, texp_DestructableEntity::kInfo.typeId))
    static_cast<texp_DestructableEntity*>(m_class)->m_collideWhenAnimating = 1;
}

// Tests a point in the door's own axes: z within the door's width, x within the side reach, and
// height within 100 units either way. With a reach of 100, x = -60 is in reach in both modes,
// while x = 60 counts only when the door is not one-way.
bool DoorEntity::InReach(const ZVector& point, bool oneWayFlag, float sideReach) const {
  // Into the door's space, in the ground plane, with the vertical window apart.
  ZVector d{point.x - transform.position.x, 0.0f, point.z - transform.position.z, 1.0f};
  const float dy = point.y - transform.position.y;
  if (UnitQuaternion(transform.rotation)) {
    // For a unit quaternion the inverse is the one with its vector part negated, so no matrix is
    // needed.
    ZQuaternion inverse{-transform.rotation.x, -transform.rotation.y, -transform.rotation.z, transform.rotation.w};
    zQuaternionRotateVector(&inverse, &d);
  } else {
    // A level's quaternion that is not of unit length turns the door by its
    // matrix, whose inverse brings the point in; a flat one reaches nothing.
    ZMatrix inverse;
    if (!InverseRotation(&inverse, transform.rotation)) {
      // Reported once per door, as this test can run every frame.
      if (!flatLogged) zkPrintf("door %s: its rotation cannot be inverted; nothing is in its reach\n", m_name);
      flatLogged = 1;
      return false;
    }
    zMatrixRotateVectorInPlace(&inverse, &d);
  }
  // A zero scale is taken as 1 to avoid dividing by zero. At a scale of 2, a point 150 units away
  // becomes 75 in the door's space, where the model's bounds are measured. The height window is
  // not scaled.
  const float sx = transform.scale.x != 0.0f ? transform.scale.x : 1.0f;
  const float sz = transform.scale.z != 0.0f ? transform.scale.z : 1.0f;
  const float x = d.x / sx, z = d.z / sz;
  // Stands in for the width of a door whose model is not loaded.
  float minZ = -50.0f, maxZ = 50.0f;
  if (m_instance != nullptr && m_instance->model != nullptr) minZ = m_instance->model->minZ, maxZ = m_instance->model->maxZ;
  if (z < minZ || z > maxZ) return false;
  if (dy < -100.0f || dy > 100.0f) return false;
  if (x >= -sideReach && x < 0.0f) return true;
  return !oneWayFlag && x >= 0.0f && x <= sideReach;
}

void DoorEntity::BindPadlock() {
  if (Type() != DOOR_PADLOCK) return;
  auto* child = m_firstChild != nullptr ? static_cast<GameEntity*>(m_firstChild->m_gameObject) : nullptr;
  // The flag is tested before the static cast, which checks nothing by itself. A child of another
  // kind leaves the padlock null.
  if (child != nullptr && (child->kindFlags & EKF_DESTRUCTABLE)) padlock = static_cast<DestructableEntity*>(child);
  if (padlock == nullptr) zkPrintf("Padlock door [%s] has no padlock\n", m_name);
}

// Binds the padlock on the first update rather than at load, and does so even before the door is
// posed. The rest waits until OnSectorActivated has posed the model, so the close timer stands
// still while the sector is out.
void DoorEntity::Update() {
  if (padlockBindPending) {
    BindPadlock();
    padlockBindPending = 0;
  }
  if (!posed) return;
  closeTimer -= FrameTime;
  DestructableEntity::Update();
  // The swing: the model's opening or closing animation runs on.
  if (m_instance != nullptr && m_instance->nodes != nullptr &&
      zaGetNodeCurrentAnimation(m_instance, m_instance->nodes, 0, nullptr) != 0)
    zaUpdateActorAnimation(m_instance, m_instance->nodes, FrameFactor, nullptr);
  // The type is asked anew each frame, so a padlock door that has lost its padlock is handled as a
  // kick door from the next update on.
  switch (Type()) {
    case DOOR_PADLOCK: UpdatePadlockDoor(); break;
    case DOOR_KICK: UpdateKickDoor(); break;
    default: UpdateAutomaticDoor(); break;
  }
}

void DoorEntity::UpdateKickDoor() {
  // A kick door that is not one-way stays open for good, so once open it has nothing more to do.
  if (state != DOOR_CLOSED && !oneWay) return;
  if (GameEntity* hero = controlledHero()) {
    const float dy = transform.position.y - hero->transform.position.y;
    // The height window of 30 units is tighter than the 100 used inside the check. A result of 1
    // means the door is proposed for this frame.
    if (dy > -30.0f && dy < 30.0f && state == DOOR_CLOSED && CheckPlayerAtDoor(oneWay != 0) == 1) return;
  }
  if (oneWay) CloseBehindPlayer();
}

// Returns 1 only when the door was proposed to the manager; it never opens the door itself. On the
// way it posts the door prompt, so it matters even when it returns 0.
int32_t DoorEntity::CheckPlayerAtDoor(bool oneWayFlag) {
  GameEntity* hero = controlledHero();
  if (hero == nullptr) return 0;
  const ZVector& p = hero->transform.position;
  const float distanceSq = flatDistanceSq(p, transform.position);
  const float dy = transform.position.y - p.y;
  if (!IsInPlayerReach(p, oneWayFlag) || distanceSq > 40000.0f || dy <= -100.0f || dy >= 100.0f) return 0;
  ZVector dir{transform.position.x - p.x, 0.0f, transform.position.z - p.z, 1.0f};
  const float len = std::sqrt(distanceSq);
  // A hero exactly on the door's position keeps a zero direction: no prompt appears, but a kick
  // still counts, as 0 passes the side test.
  if (len > 0.0f) dir.x /= len, dir.z /= len;
  // Take a door at the origin with normal (1, 0). A hero at x = -150 gives +1 and may pass; at x =
  // 150 the result is -1, and a one-way door refuses.
  const float facingDoor = dir.x * normal.x + dir.z * normal.z;
  if (!actionPointMode()) {
    if (oneWayFlag && facingDoor < 0.0f) return 0;
    const ZVector f = flatForward(hero);
    // A cosine above 0.6 means the hero looks within about 53 degrees of the door.
    if (dir.x * f.x + dir.z * f.z > 0.6f) postContext(CONTEXT_DOOR);
  }
  // A landed kick works on kick and automatic doors only, so a padlock door ignores it; an action
  // point can trigger a door of any type.
  const bool kicked = theSurroundings != nullptr &&
                      (((Type() == DOOR_KICK || Type() == DOOR_AUTOMATIC) && theSurroundings->KickLanded(hero)) ||
                       theSurroundings->ActionPointDoor());
  if (kicked && state == DOOR_CLOSED && (facingDoor >= 0.0f || !oneWayFlag)) {
    if (TheDoorManager != nullptr) TheDoorManager->Propose(this, distanceSq);
    return 1;
  }
  return 0;
}

void DoorEntity::PlayAnim(const char* name, bool hold) {
  // The name's checksum is kept even when there is no model to play it on.
  lastAnim = zkStringCRC(name);
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  const ZAnimSegment* segment = zaFindModelAnimSegment(m_instance->model, lastAnim);
  // A model without this animation keeps what it is playing, since the flush comes only after the
  // lookup.
  if (segment == nullptr) return;
  // The flush starts at the root: a null node would flush nothing.
  if (!hold && m_instance->nodes != nullptr) zaFlushNodeAnimation(m_instance, m_instance->nodes, 1, 0);
  zaPlayNodeAnimation(m_instance, nullptr, segment, 1024, -1, 0, nullptr, nullptr, 1);
}

// Only a closed door opens, so repeated calls while it swings change nothing. The opener decides
// the direction, the noise and the pushing; a null opener gives the forward animation, with
// neither noise event nor push.
void DoorEntity::Open(GameEntity* opener) {
  if (state != DOOR_CLOSED) return;
  ZVector d{0.0f, 0.0f, 0.0f, 1.0f};
  if (opener != nullptr)
    d = {opener->transform.position.x - transform.position.x, 0.0f,
         opener->transform.position.z - transform.position.z, 1.0f};
  const int32_t type = Type();
  // Here the vector runs from door to opener, the reverse of CheckPlayerAtDoor. With normal (1,
  // 0), an opener at x = 150 gives a positive value and the door swings the other way, away from
  // them.
  if (TwoWayAnimations() && type == DOOR_AUTOMATIC && opener != nullptr && d.x * normal.x + d.z * normal.z > 0.0f) {
    PlayAnim("opening2", false);
    state = DOOR_OPEN_REVERSE;
  } else if ((!TwoWayAnimations() || type != DOOR_AUTOMATIC) && KickSmashes() && type == DOOR_KICK) {
    PlayAnim("smashopen", false);
    state = DOOR_OPEN;
  } else {
    PlayAnim("opening", false);
    state = DOOR_OPEN;
  }
  if (TheSoundFXManager != nullptr) {
    ZVector at = transform.position;
    at.w = 1.0f;
    TheSoundFXManager->PlaySample3D(kSoundDoorOpen, &at, 1.0f, 0.0f, 0, 0, WorldSoundRange * 100.0f);
  }
  if (opener != nullptr && theSurroundings != nullptr)
    theSurroundings->PostSoundEvent(opener, opener->transform.position, 2.0f);
  // Gives an automatic door a full second before it may close, even if nobody stays near it.
  closeTimer = 1.0f;
  zkPrintf("Door [%s] opens%s\n", m_name, state == DOOR_OPEN_REVERSE ? " (reverse)" : "");
  // Only the two heroes clear the way; an enemy that opens a door does not move its fellows.
  const bool byHero = opener != nullptr && CurrentWorld != nullptr &&
                      (opener == CurrentWorld->heroes[0] || opener == CurrentWorld->heroes[1]);
  if (byHero) PushEnemiesAside();
}

// Despite the name no distance is tested here, so callers do that themselves. The entries returned
// have a non-null entity, which they rely on.
std::vector<DoorEnemy> DoorEntity::EnemiesNear() const {
  std::vector<DoorEnemy> all;
  if (theSurroundings == nullptr) return all;
  // Normally only the door's own sector is asked; with the check-all option, null is passed in
  // place of the sector.
  theSurroundings->Enemies(CheckAllEnemies() ? nullptr : sector, &all);
  // A dying enemy counts only at a player door while it can still be seen.
  const bool playerDoor = PlayerDoor();
  std::erase_if(all, [playerDoor](const DoorEnemy& e) {
    return e.entity == nullptr || (e.dying && !(playerDoor && e.opacity > 0.1f));
  });
  return all;
}

// Moves enemies out of the way of the swinging door, on the side it opens towards. It reads the
// state, so Open must have set it before.
void DoorEntity::PushEnemiesAside() {
  for (const DoorEnemy& e : EnemiesNear()) {
    const ZVector& p = e.entity->transform.position;
    const float dy = transform.position.y - p.y;
    const float distanceSq = flatDistanceSq(p, transform.position);
    if (dy <= -100.0f || dy >= 100.0f || distanceSq >= 122500.0f) continue;
    const float dist = std::sqrt(distanceSq);
    const float w = (p.x - transform.position.x) * normal.x + (p.z - transform.position.z) * normal.z;
    const ZVector* away = nullptr;
    if (state == DOOR_OPEN && w >= 0.0f) away = &normal;
    if (state == DOOR_OPEN_REVERSE && w <= 0.0f) away = &backNormal;
    if (away == nullptr || !(e.entity->kindFlags & EKF_COLLISION)) continue;
    // The nearer the enemy, the longer the push. One standing 100 units from the door along the
    // normal is moved by 250 and ends at 350, the edge of the cleared range.
    const float push = 350.0f - dist;
    static_cast<CollisionEntity*>(e.entity)->Move({away->x * push, away->y * push, away->z * push, 1.0f});
  }
}

// Only automatic and one-way doors close, and this holds for the level's close action too.
void DoorEntity::Close() {
  if (state == DOOR_CLOSED || (Type() != DOOR_AUTOMATIC && !oneWay)) return;
  PlayAnim(state == DOOR_OPEN ? "closing" : "closing2", false);
  // The state changes as soon as the closing animation starts, so the door can be opened again
  // while it still swings.
  state = DOOR_CLOSED;
  zkPrintf("Door [%s] closes\n", m_name);
}

// The order counts: a door just proposed for the hero is left for the manager, and a door just
// opened for an enemy is not tested for closing in the same update.
void DoorEntity::UpdateAutomaticDoor() {
  if (PlayerDoor() && state == DOOR_CLOSED && CheckPlayerAtDoor(oneWay != 0) == 1) return;
  if (OpenForEnemies()) return;
  UpdateAutoClose();
}

// Opens for the first enemy that is near, on an allowed side and turned towards the door. It goes
// straight to Open, past the manager, so several doors can open for enemies in one frame.
bool DoorEntity::OpenForEnemies() {
  if (state != DOOR_CLOSED) return false;
  for (const DoorEnemy& e : EnemiesNear()) {
    const ZVector& p = e.entity->transform.position;
    const float dy = transform.position.y - p.y;
    if (dy <= -100.0f || dy >= 100.0f || flatDistanceSq(p, transform.position) >= 62500.0f) continue;
    if (!IsInEnemyReach(p, oneWay != 0)) continue;
    const float tx = transform.position.x - p.x, tz = transform.position.z - p.z;
    if (oneWay && tx * normal.x + tz * normal.z < 0.0f) continue;
    const ZVector f = flatForward(e.entity);
    if (f.x * tx + f.z * tz < 0.4f) continue;
    Open(e.entity);
    return true;
  }
  return false;
}

// Anyone near sets the timer back to one second, so the door closes about a second after the last
// one has left. Heroes hold it open within 500 units, enemies within 250.
void DoorEntity::UpdateAutoClose() {
  if (state == DOOR_CLOSED) return;
  // Both heroes are asked, not only the controlled one, so the door does not shut on the partner.
  for (int32_t i = 0; i < 2; ++i) {
    GameEntity* hero = theSurroundings != nullptr ? theSurroundings->Hero(i) : nullptr;
    if (hero == nullptr) continue;
    const float dy = transform.position.y - hero->transform.position.y;
    if (flatDistanceSq(hero->transform.position, transform.position) < 250000.0f && dy > -100.0f && dy < 100.0f)
      closeTimer = 1.0f;
  }
  for (const DoorEnemy& e : EnemiesNear()) {
    const float dy = transform.position.y - e.entity->transform.position.y;
    if (flatDistanceSq(e.entity->transform.position, transform.position) < 62500.0f && dy > -100.0f && dy < 100.0f)
      closeTimer = 1.0f;
  }
  if (closeTimer <= 0.0f) Close();
}

void DoorEntity::CloseBehindPlayer() {
  GameEntity* hero = controlledHero();
  if (state == DOOR_CLOSED || hero == nullptr || !oneWay) return;
  const ZVector& p = hero->transform.position;
  // Negative once the hero has passed through. With the door at the origin and normal (1, 0), a
  // hero at x = 600 gives -600 and the door closes; at x = -600 he has not yet gone through and it
  // stays open.
  const float behind = (transform.position.x - p.x) * normal.x + (transform.position.z - p.z) * normal.z;
  if (flatDistanceSq(p, transform.position) >= 250000.0f && behind < 0.0f) Close();
}

// First tells the hero in front of the door that it is locked, then looks whether the padlock has
// been destroyed. The second part does not depend on where the hero stands, so a padlock shot from
// afar counts.
void DoorEntity::UpdatePadlockDoor() {
  if (state != DOOR_CLOSED) return;
  GameEntity* hero = controlledHero();
  if (hero != nullptr) {
    const ZVector& p = hero->transform.position;
    const float distanceSq = flatDistanceSq(p, transform.position);
    const float dy = transform.position.y - p.y;
    if (IsInPlayerReach(p, oneWay != 0) && distanceSq <= 40000.0f && dy > -100.0f && dy < 100.0f &&
        !actionPointMode()) {
      ZVector dir{transform.position.x - p.x, 0.0f, transform.position.z - p.z, 1.0f};
      const float len = std::sqrt(distanceSq);
      if (len > 0.0f) dir.x /= len, dir.z /= len;
      const ZVector f = flatForward(hero);
      // Needs the hero on an allowed side and looking towards the door, so the prompt and the
      // sound do not come while he walks past.
      if ((dir.x * normal.x + dir.z * normal.z >= 0.0f || !oneWay) && dir.x * f.x + dir.z * f.z > 0.6f) {
        postContext(CONTEXT_PADLOCK_DOOR);
        if (TheDoorManager != nullptr) TheDoorManager->PlayLockedSound();
      }
    }
  }
  // A padlock door without its padlock stays locked.
  if (padlock == nullptr) return;
  const texp_DestructableEntity* lock = ClassIs(padlock->m_class, texp_DestructableEntity::kInfo.typeId)
                                            ? static_cast<const texp_DestructableEntity*>(padlock->m_class)
                                            : nullptr;
  if (lock != nullptr && lock->m_health == 0) {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(kSoundShootPadlock, 1.0f);
    // Losing the padlock does not open the door: it stays closed and has to be kicked. The change
    // of type also ends this function's calls, so the sound plays once.
    if (ClassIs(m_class, texp_DoorEntity::kInfo.typeId)) static_cast<texp_DoorEntity*>(m_class)->m_doorType = DOOR_KICK;
    zkPrintf("Door [%s]: the padlock is off\n", m_name);
  }
}

// Used when the model comes back with its sector: an open door takes the pose at the end of its
// swing and does not swing again. A closed door needs no animation.
void DoorEntity::PoseForState() {
  if (state == DOOR_OPEN) PlayAnim(KickSmashes() && Type() == DOOR_KICK ? "doorsmashed" : "opened", false);
  if (state == DOOR_OPEN_REVERSE) PlayAnim("opened2", false);
}

void DoorEntity::OnSectorActivated() {
  DestructableEntity::OnSectorActivated();
  // Without a model the door is never marked as posed, and Update does no more than bind its
  // padlock.
  if (m_instance == nullptr) return;
  PoseForState();
  posed = 1;
}

void DoorEntity::OnSectorDeactivated() {
  // Cleared before the base class lets the model go, so Update leaves the door alone until the
  // sector returns.
  posed = 0;
  DestructableEntity::OnSectorDeactivated();
}

bool DoorEntity::CollisionFilter(CollisionEntity* /*other*/, const ZContact& /*contact*/, CollisionVolume* own,
                                 CollisionVolume* /*theirs*/) {
  // Swinging, only the volume of the model itself stops a character: the
  // fitted shapes stay where the closed door was.
  if (!modelAnimating(m_instance)) return true;
  return own != nullptr && (own->shapeKind == CVS_MESH || own->shapeKind == CVS_MESH_INSTANCE);
}

// ---------------------------------------------------------------------------
// LockedDoorEntity
// ---------------------------------------------------------------------------

LockedDoorEntity::LockedDoorEntity() : NodeFirstEntity("LockedDoor") {
  if (TheDoorManager != nullptr) TheDoorManager->RegisterLockedDoor(this);
}

void LockedDoorEntity::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  // Only the marker's position counts, so the level's rotation and scale are replaced by neutral
  // ones.
  part.transform.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  part.transform.scale = {1.0f, 1.0f, 1.0f, 1.0f};
  if (ClassIs(m_class, texp_LockedDoorEntity::kInfo.typeId))
    iconRadius = static_cast<texp_LockedDoorEntity*>(m_class)->m_iconRadius;
}

// Shows the locked prompt for a door that has no working entity of its own: the hero must be near
// the marker and look at it. It never opens anything.
void LockedDoorEntity::Update() {
  // A door that can be kicked open this frame goes before the locked one.
  if (theSurroundings != nullptr && theSurroundings->PostedContextAction() == CONTEXT_DOOR) return;
  GameEntity* hero = controlledHero();
  if (hero == nullptr) return;
  const ZVector& p = hero->transform.position;
  const ZVector& at = part.transform.position;
  // The radius is widened by 0.4 and multiplied by 100: an icon radius of 1.5 gives 190 units,
  // compared below as 36100.
  const float radius = (iconRadius + 0.4f) * 100.0f;
  const float distanceSq = flatDistanceSq(p, at);
  const float dy = at.y - p.y;
  if (distanceSq > radius * radius || dy <= -100.0f || dy >= 100.0f || actionPointMode()) return;
  ZVector dir{at.x - p.x, 0.0f, at.z - p.z, 1.0f};
  const float len = std::sqrt(distanceSq);
  if (len > 0.0f) dir.x /= len, dir.z /= len;
  const ZVector f = flatForward(hero);
  if (dir.x * f.x + dir.z * f.z <= 0.6f) return;
  postContext(CONTEXT_LOCKED_DOOR);
  if (TheDoorManager != nullptr) TheDoorManager->PlayLockedSound();
}

// ---------------------------------------------------------------------------
// DoorSwitchEntity
// ---------------------------------------------------------------------------

DoorSwitchEntity::DoorSwitchEntity(const char* name) : DestructableEntity(name) {}

void DoorSwitchEntity::OnLoad(CTWorld* world, int pass) {
  DestructableEntity::OnLoad(world, pass);
  if (!ClassIs(m_class, texp_DoorSwitchEntity::kInfo.typeId)) return;
  auto* c = static_cast<texp_DoorSwitchEntity*>(m_class);
  auto* doorNode = c->m_door.node;
  // The level may refer to a node of another type or to none; either way the pointer ends up null,
  // and users of it have to test for that.
  door = doorNode != nullptr ? dynamic_cast<DoorEntity*>(doorNode) : nullptr;
  auto* boxNode = c->m_triggerBox.node;
  triggerBox = boxNode != nullptr ? dynamic_cast<TriggerBox*>(boxNode) : nullptr;
}

void DoorSwitchEntity::Update() {
  DestructableEntity::Update();
  GameEntity* hero = controlledHero();
  // Only posts the prompt while the hero stands in the box; the door itself is not touched here.
  if (triggerBox != nullptr && hero != nullptr && triggerBox->ContainsPoint(&hero->transform.position))
    postContext(CONTEXT_DOOR_SWITCH);
}

// ---------------------------------------------------------------------------
// The level's actions on doors
// ---------------------------------------------------------------------------

void OpenDoorByAction(DoorEntity* door) {
  // With no opener, a two-way door takes its forward animation, and no enemy is alerted or pushed
  // aside.
  if (door != nullptr) door->Open(nullptr);
}
void CloseDoorByAction(DoorEntity* door) {
  // Close keeps its own conditions, so a kick door that is not one-way stays open in spite of the
  // action.
  if (door != nullptr) door->Close();
}
void SetDoorOneWay(DoorEntity* door, bool oneWayFlag) {
  // Takes effect at the next update: a kick door that already stands open then starts to close
  // behind the hero.
  if (door != nullptr) door->oneWay = uint8_t(oneWayFlag);
}
// Counts the reverse opening as open too, and is true from the first moment of the swing.
bool DoorIsOpen(const DoorEntity* door) { return door != nullptr && door->state != DOOR_CLOSED; }
