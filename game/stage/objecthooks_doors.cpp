/*
 * Links the doors, pickups, foliage and traffic lights to the heroes, enemies, HUD and weapons of
 * the running level. The entities put their questions to surroundings objects, which answer from
 * the game's global state. StartDoorsAndPickups installs those objects and makes the world's door
 * manager. In a frame, BeginDoorsFrame runs before the sectors update and UpdateDoorsAndPickups
 * after them, because the kick flag on the hero's model has to last until the doors have seen it.
 * EndDoorsAndPickups drops the manager but leaves the surroundings set. Level scripts reach the
 * doors through the named handlers.
 */
#include "game/stage/objecthooks_doors.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/display/renderstate.h"
#include "engine/display/zdisplay.h"
#include "game/ai/aiactionlatch.h"
#include "game/ai/aibase.h"
#include "game/ai/aieventboard.h"
#include "game/characters/accessories.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/doors.h"
#include "game/entities/lightnodes.h"
#include "game/entities/pickups.h"
#include "game/entities/smallprops.h"
#include "game/hud/hudmanager.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/tovenar.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

// All but the last are class ids matched against the level's node records, so the values must
// agree with that data; kAiDying is an AI state, compared with ai->state.
enum : int32_t {
  kLandscape = 37,
  kPowerUp = 70,
  kDoor = 71,
  kTrafficLight = 78,
  kDoorSwitch = 81,
  kBarrel = 86,
  kPainting = 87,
  kCan = 88,
  kLockedDoor = 107,
  kAiDying = 6,
};

// Owned here from StartDoorsAndPickups to EndDoorsAndPickups; the frame functions go through
// TheDoorManager and test it for null.
DoorManager* doorManager = nullptr;
// The traffic lights are looked up once the world has loaded.
bool trafficLightsFound = false;

// The list is emptied first, so with no world, or with an inactive sector asked for, the caller
// gets no enemies rather than those of its last call.
void collectEnemies(WorldSectorBaseBase* only, std::vector<DoorEnemy>* out) {
  out->clear();
  if (CurrentWorld == nullptr) return;
  auto visit = [out](WorldSectorBaseBase* s) {
    for (GameEntity* e : s->entities) {
      if (e == nullptr || !(e->kindFlags & EKF_ENEMY) || !(e->kindFlags & EKF_CHARACTER) || !e->IsNodeEnabled())
        continue;
      auto* c = static_cast<CharacterEntity*>(e);
      // An enemy without an AI gets state -1 and so does not count as dying; one without a model
      // counts as fully opaque.
      const int32_t aiState = c->ai != nullptr ? c->ai->state : -1;
      out->push_back({e, aiState == kAiDying, c->model != nullptr ? c->model->opacity : 1.0f});
    }
  };
  if (only != nullptr) {
    if (only->active) visit(only);
    return;
  }
  for (int32_t i = 0; i < CurrentWorld->m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = CurrentWorld->Sector(i); s != nullptr && s->active) visit(s);
}

// The stage's answers to the doors.
class StageDoorSurroundings final : public DoorSurroundings {
 public:
  // The leading :: is needed: inside the class the bare name finds this method, which would call
  // itself without end.
  GameEntity* ControlledHero() override { return ::ControlledHero(); }
  GameEntity* Hero(int32_t i) override { return i == 0 || i == 1 ? PlayerEntity::heroes[i] : nullptr; }
  ZVector Forward(GameEntity* e) override {
    // Anything that is not a character keeps this zero direction, so a caller must not expect unit
    // length.
    ZVector f{0.0f, 0.0f, 0.0f, 1.0f};
    if (e != nullptr && (e->kindFlags & EKF_CHARACTER)) static_cast<CharacterEntity*>(e)->GetForward(&f);
    return f;
  }
  // Reads a flag that UpdateDoorsAndPickups clears on the controlled hero's model once the frame's
  // door work is done.
  bool KickLanded(GameEntity* hero) override {
    auto* c = hero != nullptr && (hero->kindFlags & EKF_CHARACTER) ? static_cast<CharacterEntity*>(hero) : nullptr;
    return c != nullptr && c->model != nullptr && (c->model->flags & RAF_KICK) != 0;
  }
  // The action-point mode does not answer the doors (it keeps no door word):
  // a door is offered and kicked as outside the mode.
  bool ActionPointMode() override { return false; }
  bool ActionPointDoor() override { return false; }
  // The world's one context-action latch: the HUD shows its prompt and the hero acts on it.
  void PostContextAction(int32_t code) override { ::PostContextAction(code); }
  int32_t ContextAction() override { return CurrentContextAction(); }
  // Reads the code still pending in the latch, where ContextAction gives the current one; 0 stands
  // for no latch as well.
  int32_t PostedContextAction() override { return TheInputEdgeLatch != nullptr ? TheInputEdgeLatch->pendingCode : 0; }
  bool ActionPressed() override { return Controllers[CurrentController].Pressed(TheHeroChannels.action) != 0; }
  void Enemies(WorldSectorBaseBase* only, std::vector<DoorEnemy>* out) override { collectEnemies(only, out); }
  // The opener's noise, which the AI hears.
  void PostSoundEvent(GameEntity* source, const ZVector& at, float loudness) override {
    if (source != nullptr) source->PostSoundEvent(at, loudness, AISOUND_DOOR);
  }
};
StageDoorSurroundings stageDoorSurroundings;

void installHooks() {
  SetDoorSurroundings(&stageDoorSurroundings);
  InstallPickupSurroundings();
}

// What a collected pickup gives the hero, and the HUD's notice of it.
class StagePickupSurroundings final : public PickupSurroundings {
 public:
  void AddGrenades(GameEntity* hero, int32_t count) override {
    if (hero == nullptr || !(hero->kindFlags & EKF_PLAYER)) return;
    // Summed wide: however many pickups a level holds, the count stops at
    // its end instead of wrapping round.
    int32_t& grenades = static_cast<PlayerEntity*>(hero)->grenades;
    const int64_t sum = int64_t(grenades) + count;
    // For example, 2147483640 grenades and a pickup of 10 make 2147483650, which is stored as
    // 2147483647.
    grenades = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
  }
  void CollectClue(GameEntity*) override {
    if (TheHUD != nullptr) TheHUD->ShowPickup(1, 0);
  }
  void CollectItem(GameEntity*, int32_t item, int32_t) override {
    // Items 1 to 3 use notices 2 to 4, since notice 1 is the clue's: item 2 gives ShowPickup(3,
    // 2). Other item numbers show nothing.
    if (TheHUD != nullptr && item >= 1 && item <= 3) TheHUD->ShowPickup(item + 1, item);
  }
  void WearGasMask(GameEntity* hero) override {
    wearMask(hero);
    // The mask found ends the hint.
    if (TheHUD != nullptr && hero != nullptr && hero == ControlledHero()) TheHUD->ShowGasMaskHint(0);
  }
  // A clue's finder is remarked on by the other hero.
  GameEntity* OtherHero(GameEntity* finder) override {
    PlayerEntity* a = PlayerEntity::heroes[0];
    PlayerEntity* b = PlayerEntity::heroes[1];
    // The finder is matched by pointer against the two hero slots, and the result may be null if
    // the other slot is empty.
    if (finder == a) return b;
    if (finder == b) return a;
    return nullptr;
  }
  ResourceActor* AmmoModel(int32_t ammoType) override {
    return ammoType >= 0 && ammoType < kAmmoClassCount ? TheWeaponSystem.pickupModel[ammoType] : nullptr;
  }

 private:
  static void wearMask(GameEntity* hero) {
    // Any character can put the mask on; the steps after the next test are for players alone.
    if (hero != nullptr && (hero->kindFlags & EKF_CHARACTER)) WearCharacterGasMask(static_cast<CharacterEntity*>(hero));
    // The hero who wears the mask is safe from the gas: his countdown no
    // longer harms him, the picture's colour comes back and the fog lifts.
    if (hero == nullptr || !(hero->kindFlags & EKF_PLAYER)) return;
    static_cast<PlayerEntity*>(hero)->modeFlags |= HMF_GAS_STOPPED;
    // Cheat 7 leaves the colour settings as they are; the fog is turned off with or without it.
    if (!CharacterCheatOn(7) && TheGameSettings != nullptr) {
      TheGameSettings->targetSaturation = 128.0f;
      TheGameSettings->saturationRate = 0.5f;
    }
    zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  }
};
StagePickupSurroundings stagePickupSurroundings;

class StageFoliageSurroundings final : public FoliageSurroundings {
 public:
  // The index is written even when there is no controlled hero, so the caller must pass a valid
  // pointer.
  GameEntity* ControlledHero(int32_t* index) override {
    *index = PlayerEntity::controlledHero;
    return ::ControlledHero();
  }
  float HeroSpeed(GameEntity* hero) override {
    return hero != nullptr && (hero->kindFlags & EKF_PLAYER) ? static_cast<PlayerEntity*>(hero)->GetSpeed() : 0.0f;
  }
};
StageFoliageSurroundings stageFoliageSurroundings;

}  // namespace

void InstallPickupSurroundings() {
  // Both objects are static, so the pointers handed over stay valid from one world to the next.
  SetPickupSurroundings(&stagePickupSurroundings);
  SetFoliageSurroundings(&stageFoliageSurroundings);
}

CTWorldNode* CreateDoorsAndPickupsProp(int32_t classId, const char* name) {
  switch (classId) {
    case kDoor: return new DoorEntity(name);
    case kDoorSwitch: return new DoorSwitchEntity(name);
    case kPowerUp: return new PowerUpEntity(name);
    case kBarrel: return new BarrelEntity(name);
    case kCan: return new CanEntity(name);
    case kPainting: return new PaintingEntity(name);
    case kLandscape: return new LandscapeEntity(name);
    case kTrafficLight: return new TrafficLightEntity(name);
    default: return nullptr;
  }
}

CTWorldNode* CreateDoorsRefPoint(int32_t classId) {
  return classId == kLockedDoor ? new LockedDoorEntity : nullptr;
}

void StartDoorsAndPickups() {
  installHooks();
  // Left true from the last world, this would keep the new world's traffic lights from being
  // looked up.
  trafficLightsFound = false;
  // Covers a start with no end before it; on null the delete does nothing.
  delete doorManager;
  doorManager = new DoorManager;
  TheAmmoPickupManager.Init();
}

void EndDoorsAndPickups() {
  TheAmmoPickupManager.Shutdown();
  delete doorManager;
  doorManager = nullptr;
}

void BeginDoorsFrame() {
  // The search waits, frame by frame, until both the light nodes and the world exist, then runs
  // once for this world.
  if (!trafficLightsFound && CurrentLightNodes != nullptr && CurrentWorld != nullptr) {
    CurrentLightNodes->FindTrafficLights(CurrentWorld);
    trafficLightsFound = true;
  }
  if (TheDoorManager != nullptr) TheDoorManager->BeginFrame();
}

// The kick flag is cleared last: cleared before the door manager's update, a kick from this frame
// would be gone when KickLanded is asked.
void UpdateDoorsAndPickups(float frameTime) {
  TheAmmoPickupManager.Update(frameTime);
  if (TheDoorManager != nullptr) TheDoorManager->Update(frameTime);
  // The kick counts in the frame its event came.
  if (PlayerEntity* hero = ControlledHero(); hero != nullptr && hero->model != nullptr)
    hero->model->flags &= ~uint32_t(RAF_KICK);
}

void RenderPickups() { TheAmmoPickupManager.Render(); }

namespace {

// Gives null for an empty reference and also for a node of another class, so the handlers below
// pass that null on to the door functions.
DoorEntity* doorOf(const CTNodeRef& ref) { return ref.node != nullptr ? dynamic_cast<DoorEntity*>(ref.node) : nullptr; }

}  // namespace

// Each handler casts its parameters without a check, so the registered name and the texp_ type in
// its body must belong together.
void InstallDoorLevelHandlers() {
  CTSetActionHandler("OpenDoorAction", [](CTFunctionActionParms* p) {
    OpenDoorByAction(doorOf(static_cast<texp_OpenDoorAction*>(p)->door));
  });
  CTSetActionHandler("CloseDoorAction", [](CTFunctionActionParms* p) {
    CloseDoorByAction(doorOf(static_cast<texp_CloseDoorAction*>(p)->door));
  });
  CTSetActionHandler("SetDoorOneWayAction", [](CTFunctionActionParms* p) {
    auto* b = static_cast<texp_SetDoorOneWayAction*>(p);
    SetDoorOneWay(doorOf(b->door), b->oneWay != 0);
  });
  CTSetConditionHandler("FuncDoorIsOpen", [](CTFunctionActionParms* p) {
    return int(DoorIsOpen(doorOf(static_cast<texp_FuncDoorIsOpen*>(p)->door)));
  });
}
