// The stand-off's request objects; see bossvadrik.h.
#include "game/ai/bossvadrik.h"

#include "engine/kernel/zkernel.h"
#include "game/ai/bossai.h"
#include "game/ai/bosssection.h"
#include "game/characters/characterentity.h"
#include "game/shell/gamesettings.h"
#include "game/world/collidable.h"
#include "game/world/worldquery.h"

// Indexed by pose: row 0 is POSE_AIM_DRESKO and row 1 POSE_AIM_MIRAVEL. POSE_SIDESTEP (2) and
// POSE_NONE (-1) have no row, so callers must rule them out first.
const VadrikPoseAnims VadrikPoses[2] = {
    {"aim_dresko", "breathe_dresko", "idle01_dresko"},
    {"aim_miravel", "breathe_miravel", "idle01_miravel"},
};

namespace {

// Scales a 15-bit draw to 0 up to just under 1; 16384 gives 0.5.
float unitDraw() { return float(zRandom()) * (1.0f / 32768.0f); }

// Once on the upper-body channel, then (when given) the loop queued behind it.
void playPose(CharacterEntity* c, const char* once, const char* loop) {
  // Partner() may return null, and callers pass its result on unchecked.
  if (c == nullptr) return;
  c->PlayAnimByName(ANIM_BODY, once, 0, 1, 1.0f, kDefaultAnimBlend);
  if (loop != nullptr) c->QueueAnimByName(ANIM_BODY, loop, 1, 1, 1.0f, kDefaultAnimBlend);
}

// The world's collision response leaves the character where its animations put it.
void keepAnimatedPlace(CharacterEntity* c) {
  if (c != nullptr) c->collisionFlags &= ~uint32_t(CF_SWEPT);
}

}  // namespace

CCharacterRequestVadrik::CCharacterRequestVadrik(CharacterEntity* owner) : CCharacterRequest(owner) {
  keepAnimatedPlace(owner);
}

CharacterEntity* CCharacterRequestVadrik::Partner() const {
  // Null until ownerAI is found, and also when the linked entity is not a character.
  return ownerAI != nullptr ? dynamic_cast<CharacterEntity*>(ownerAI->partner) : nullptr;
}

bool CCharacterRequestVadrik::RequestIdle() {
  if (lastRequest == Request_Idle) return false;
  if (character != nullptr) {
    character->SetIdleAnim(ANIM_UPPER, nullptr, 0);
    character->SetIdleAnim(ANIM_LEGS, nullptr, 0);
  }
  currentRequest = lastRequest = Request_Idle;
  stepSide = 0;
  ownerAI = character != nullptr ? dynamic_cast<CAIVadrik*>(character->ai.get()) : nullptr;
  fidgetTimer = -1.0f;
  return true;
}

void CCharacterRequestVadrik::UpdateIdle() {
  // Once the boss has arrived the timers stand still and no new pose is drawn.
  if (character == nullptr || TheBossSectionValues.bossArrived) return;
  // The first RequestIdle comes from the controller's own start-up, before
  // the character holds it; later ones are refused while he stays idle.
  if (ownerAI == nullptr) ownerAI = dynamic_cast<CAIVadrik*>(character->ai.get());
  aimTime -= FrameTime;
  // A side step queues no loop, so the channel runs empty when it ends and the next pose is drawn
  // even with pose time left.
  if (aimTime <= 0.0f || character->GetPlayingAnim(ANIM_BODY) == 0) ChoosePose();
  // The pose test also keeps the index inside VadrikPoses. The timer is switched off after firing,
  // so a pose fidgets at most once.
  if ((pose == POSE_AIM_DRESKO || pose == POSE_AIM_MIRAVEL) && fidgetTimer != -1.0f) {
    fidgetTimer -= FrameTime;
    if (fidgetTimer <= 0.0f) {
      const VadrikPoseAnims& a = VadrikPoses[pose];
      playPose(character, a.fidget, a.loop);
      playPose(Partner(), a.fidget, a.loop);
      fidgetTimer = -1.0f;
    }
  }
}

void CCharacterRequestVadrik::ChoosePose() {
  int32_t next = POSE_NONE;
  // Draws until a pose is allowed. One aiming pose always differs from the current one, so the
  // loop can end. In pose 0 with 1.2 seconds left only pose 1 passes; with the time used up, a
  // side step passes as well.
  for (;;) {
    next = zRandom() % 3;
    if (next == POSE_SIDESTEP ? aimTime <= 0.0f : next != pose) break;
  }
  pose = next;
  aimTime = 2.0f + 3.0f * unitDraw();
  zkPrintf("CCharacterRequestVadrik: %s takes pose %d\n", character != nullptr ? character->m_name : "?", int(pose));
  if (pose != POSE_SIDESTEP) {
    // The fidget comes after 3 to 6 seconds but the pose time is 2 to 5, so many poses end without
    // one. With 4.5 and 3.3 it plays; with 2.5 it cannot.
    fidgetTimer = 3.0f + 3.0f * unitDraw();
    const VadrikPoseAnims& a = VadrikPoses[pose];
    playPose(character, a.start, a.loop);
    playPose(Partner(), a.start, a.loop);
    return;
  }
  // stepSide starts at 0, so the first step goes left and later ones alternate right and left,
  // which keeps the pair from drifting to one side.
  const char* step = stepSide == 1 ? "step_right" : "step_left";
  stepSide = stepSide == 1 ? 2 : 1;
  playPose(character, step, nullptr);
  playPose(Partner(), step, nullptr);
}

int32_t CCharacterRequestVadrik::RequestStruck(const ZVector*, const WorldHit* hit) {
  // The section's end needs the contact point, so a call without hit data does nothing.
  if (hit != nullptr) HandleBossSectionEnd(&hit->contact.point, BOSS_OUTCOME_SUCCESS);
  return 0;
}

bool CCharacterRequestVadrik::RequestDeath(WorldSectorBaseBase*, const ZVector*, const WorldHit*) {
  zkPrintf("CCharacterRequestVadrik: Vadrik dies; the stage ends\n");
  if (BossSectionStage* stage = TheBossSectionStage()) stage->EndStage();
  return true;
}

CCharacterRequestMiravel::CCharacterRequestMiravel(CharacterEntity* owner) : CCharacterRequest(owner) {
  keepAnimatedPlace(owner);
}

int32_t CCharacterRequestMiravel::RequestStruck(const ZVector*, const WorldHit* hit) {
  // The same path as for Vadrik, but with the outcome that marks Miravel as the one hit.
  if (hit != nullptr) HandleBossSectionEnd(&hit->contact.point, BOSS_OUTCOME_SECOND);
  return 0;
}
