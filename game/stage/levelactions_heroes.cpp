// The level script's actions for the heroes and the cameras: the controlled
// hero changes, a hero is teleported, the camera follows another hero, the
// field of view changes, the player is given a sniper weapon, sniper mode is
// allowed, the gas countdown starts and stops, a boss section begins; and the
// stage's link the main game state asks through (the controlled hero's box
// for the fog). The action mode's waves are started by the characters'
// actions (levelactions_ai.cpp).
#include <cmath>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/ai/bosssection.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/collisionmotion.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/util.h"
#include "game/stage/levelactions.h"
#include "game/stage/maingamestate.h"
#include "game/stage/stagehud.h"
#include "game/tovenar/texp_parms.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"

int32_t LethalActionMode = 1;
int32_t SniperModeAllowed = 0;

namespace {

template <typename T>
T* block(CTFunctionActionParms* p) {
  return static_cast<T*>(p);
}

PlayerEntity* heroAt(int32_t index) { return index == 0 || index == 1 ? PlayerEntity::heroes[index] : nullptr; }

FollowCamera* worldFollowCamera() { return CurrentWorld != nullptr ? CurrentWorld->followCamera : nullptr; }

FollowCamera* currentFollowCamera() {
  return TheCameraManager != nullptr ? dynamic_cast<FollowCamera*>(TheCameraManager->current) : nullptr;
}

}  // namespace

void ChangeCharacterTo(int32_t hero, int32_t followCamera) {
  PlayerEntity* controlled = ControlledHero();
  if (controlled == nullptr) return;
  PlayerEntity* other = controlled->Partner();
  if (other == nullptr) {
    // A stage with one hero: handing control over would leave the player
    // controlling nobody.
    zkPrintf("ChangeCharacterTo: no other hero in this stage, the controlled hero stays\n");
    return;
  }
  controlled->aiDriven = 1;
  other->aiDriven = 0;
  controlled->HideCrosshair(0);
  zkPrintf(hero == 0 ? "character switched to DRESKO\n" : "character switched to FENWALD\n");
  if (followCamera == 1)
    if (FollowCamera* camera = worldFollowCamera()) camera->SetFollowedCharacter(heroAt(hero));
  // Control always passes to the other hero on the controlled one's next update.
  controlled->switchRequest = 1;
}

void TeleportPlayer(int32_t index, CTWorldNode* destination, int32_t fade) {
  PlayerEntity* hero = heroAt(index);
  if (hero == nullptr || destination == nullptr) return;
  // The hero ends up facing away from the node.
  ZQuaternion halfTurn, q;
  zQuaternionRotationY(&halfTurn, 3.14159265f);
  const ZQuaternion nodeRotation = destination->m_rotation;
  zQuaternionMultiply(&q, &nodeRotation, &halfTurn);
  const ZVector to{destination->m_position.x, destination->m_position.y, destination->m_position.z, 1.0f};
  const bool controlled = hero == ControlledHero();
  if ((CurrentAct == 4 || CurrentAct == 5) && CurrentStage == 2) {
    hero->SetPosition(to);
    hero->transform.rotation = q;
    hero->StoreHomeTransform();
    if (controlled)
      if (FollowCamera* camera = currentFollowCamera()) camera->ResetBehind(nodeRotation);
    hero->PlayPlayerAnim(ANIM_BODY, 39, 0, 1, 1.0f, kDefaultAnimBlend, 1);
    hero->SetHeroIdleAnim(39);
    hero->SetMoveState(MOVE_STAND, 1, 1);
    hero->inputLockTimer = 60.0f;
    return;
  }
  if (fade) {
    hero->teleportFade = 1;
    if (ScreenFade* f = HeroScreenFade()) {
      f->blendMode = 0;
      f->red = f->green = f->blue = 0.0f;
      f->fourth = 1.0f;
      f->alpha = 0.0f;
      f->FadeTo(1.0f, 1.5f, 0, 0.0f);
    }
    hero->teleportState = 0;
  } else {
    hero->teleportState = 2;
    hero->teleportFade = 0;
  }
  hero->teleportPosition = to;
  hero->teleportRotation = q;
  if (controlled)
    if (FollowCamera* camera = currentFollowCamera()) camera->ResetBehind(nodeRotation);
}

void SetFieldOfView(float horizontalDegrees, float verticalDegrees) {
  if (TheGameSettings == nullptr) return;
  constexpr float kRadians = 0.017453292f;
  TheGameSettings->targetFovX = horizontalDegrees * kRadians;
  TheGameSettings->targetFovY =
      verticalDegrees != 0.0f ? verticalDegrees * kRadians : TheGameSettings->targetFovX * 0.75f;
}

void GiveSniperToPlayer(int32_t weaponKind) {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr || weaponKind < 0 || weaponKind >= kWeaponKindCount) return;
  CWeapon* weapon = TheWeaponSystem.CreateWeapon(WeaponKind(weaponKind), nullptr, nullptr, 10);
  if (weapon != nullptr) hero->EquipWeapon(weapon);
}

namespace {

// A hero's death: the death menu names who died once the camera's focus on
// him has faded the screen out; whichever of the two died, the controlled
// hero's crosshair hides and the HUD fades out; the controlled hero's own
// death also takes him off the stunt-arm model. The fade's end lets the
// death menu open.
class StageDeathWatcher final : public HeroDeathWatcher {
 public:
  void HeroDied(CharacterEntity*, bool controlled) override {
    DeathReason = controlled ? 0 : 1;
    if (PlayerEntity* hero = ControlledHero()) {
      hero->HideCrosshair(0);
      if (controlled) hero->SetStuntArmModel(0);
    }
    HideStageHudForDeath();
  }
  void DeathFadeEnded() override {
    if (CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME)
      static_cast<MainGameGameState*>(CurrentMainGameState)->deathMenuBlocked = 0;
  }
};
StageDeathWatcher stageDeathWatcher;

class StageCollisionSurroundings final : public CollisionSurroundings {
 public:
  bool FollowsGroundWhileStill(const CollisionEntity* e) override {
    const PlayerEntity* hero = ControlledHero();
    return hero != nullptr && e == static_cast<const CollisionEntity*>(hero);
  }
};
StageCollisionSurroundings stageCollisionSurroundings;

}  // namespace

void InstallHeroLinks() {
  SetCollisionSurroundings(&stageCollisionSurroundings);
  // A hero's death (StageDeathWatcher), and the death menu once the focus
  // has faded the screen out.
  SetHeroDeathWatcher(&stageDeathWatcher);

  CTSetActionHandler("BeginBossSection", [](CTFunctionActionParms*) { HandleBossSectionBegin(); });
  CTSetActionHandler("StartGasCountdown", [](CTFunctionActionParms* p) {
    if (PlayerEntity* hero = ControlledHero()) hero->StartGasCountdown(block<texp_StartGasCountdown>(p)->seconds);
  });
  CTSetActionHandler("StopGasCountDown", [](CTFunctionActionParms*) {
    if (PlayerEntity* hero = ControlledHero()) hero->StopGasCountdown();
  });
  CTSetActionHandler("ChangeCharacterTo", [](CTFunctionActionParms* p) {
    auto* b = block<texp_ChangeCharacterTo>(p);
    ChangeCharacterTo(b->hero, b->followCamera);
  });
  CTSetActionHandler("TeleportPlayer", [](CTFunctionActionParms* p) {
    auto* b = block<texp_TeleportPlayer>(p);
    TeleportPlayer(b->hero, b->destination.node, b->fade);
  });
  CTSetActionHandler("SetPlayerToFollow", [](CTFunctionActionParms* p) {
    FollowCamera* camera = worldFollowCamera();
    PlayerEntity* hero = heroAt(block<texp_SetPlayerToFollow>(p)->hero);
    if (camera != nullptr && hero != nullptr) camera->SetFollowedCharacter(hero);
  });
  CTSetActionHandler("SetFOVAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_SetFOVAction>(p);
    SetFieldOfView(b->horizontal, b->vertical);
  });
  CTSetActionHandler("GiveSniperToPlayer", [](CTFunctionActionParms* p) {
    GiveSniperToPlayer(block<texp_GiveSniperToPlayer>(p)->weapon);
  });
  CTSetActionHandler("SetSniperModeAction", [](CTFunctionActionParms* p) {
    SniperModeAllowed = int32_t(int8_t(block<texp_SetSniperModeAction>(p)->allowed));
  });
}
