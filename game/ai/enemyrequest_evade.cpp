// Enemies dodge, roll, duck or step away when they are shot at, when a hit
// lands while they still reel from the last one, or now and then while they
// fire on the move. The type comes from the AI's attribute row, the
// direction from where the controlled hero stands, and the animation must
// have a free path.
#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/enemyrequest_tables.h"
#include "game/characters/animcontroller.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldquery.h"

namespace {

// Held squared so that it can be compared with squared distances without a root: 500 * 500. Within
// it a hero counts as closing in, and a move towards him is refused.
constexpr float kNearHeroSquared = 250000.0f;  // 500 units


// Holds back enemies alone: all of them in sniper mode, otherwise those whose class is a
// texp_EnemyEntity with bit 0 of its flags clear. Anyone without EKF_ENEMY gets false at once.
bool EnemyMayNotEvade(CharacterEntity* c) {
  if (!(c->kindFlags & EKF_ENEMY)) return false;
  if (AISniperMode()) return true;
  CTEntityClass* cls = c->m_class;
  return ClassIs(cls, texp_EnemyEntity::kInfo.typeId) &&
         !(static_cast<texp_EnemyEntity*>(cls)->m_bitsEnemyEntity1 & 1);
}

// Flattens a vector onto the ground plane at unit length. A purely vertical one comes back as
// zero, and its dot product of 0 then counts as "ahead" in the >= 0 tests below.
ZVector Levelled(ZVector v) {
  v.y = 0.0f;
  v.w = 0.0f;
  if (zVectorLengthSquared(&v) > 0.0f) zVectorNormalise(&v, &v);
  v.w = 0.0f;
  return v;
}

}  // namespace

// This books the evade and starts a short delay; UpdateEvade picks the animation when the delay
// runs out. True therefore means the request was accepted, not that a move will follow, since the
// path may still prove blocked.
bool CCharacterRequestEnemy::RequestEvade(int32_t, const ZVector* threat, int32_t flags) {
  if (EnemyMayNotEvade(character)) return false;
  if (currentRequest == Request_PlayAnim || currentRequest == Request_Evade || currentRequest == Request_Sidestep)
    return false;
  const CAIBase* ai = AI();
  if (OutOfAction() || Stepping()) return false;
  if (ai != nullptr && ai->internalState == AIS_UNDERCOVER) return false;
  // EVADE_FORCED overrides the cooldown alone; the refusals above hold for a forced evade too.
  if (evadeCooldown > 0.0f && !(flags & EVADE_FORCED)) return false;
  lastRequest = currentRequest = Request_Evade;
  // A reaction time: a draw of 0.4 gives 0.25 + 0.1 = 0.35 seconds before he moves.
  evadeDelay = 0.25f + 0.25f * CharacterUnitRandom();
  evadeDelayRunning = 1;
  threatPoint = threat != nullptr ? *threat : ZVector{0, 0, 0, 1};
  evadeFlags = uint8_t(flags);
  SetFlags(0x0F);
  return true;
}

// Runs in two phases: first the delay, at whose end the animation is chosen and started, then the
// wait until phaseAnim has stopped playing.
void CCharacterRequestEnemy::UpdateEvade() {
  CAIBase* ai = AI();
  if (evadeDelayRunning) {
    evadeDelay -= FrameTime;
    if (evadeDelay > 0.0f) return;
    evadeDelayRunning = 0;
    // Set before the animation is chosen, so an evade that finds no free path costs the cooldown
    // as well. A draw of 0.5 gives 2 seconds.
    evadeCooldown = 1.0f + 2.0f * CharacterUnitRandom();
    float blend = kAnimDefaultBlend;
    const int32_t anim = GetEvadeAnimation(&blend);
    if (anim == kNoEvadeAnim || character->GetEnemyAnim(character->EnemyIdVariant(anim)) == nullptr) {
      currentRequest = Request_None;
      return;
    }
    character->PlayEnemyAnim(ANIM_BODY_CALLBACK, anim, 0, 1, 0.8f, blend);
    phaseAnim = character->GetPlayingAnim(ANIM_BODY_CALLBACK);
    StopWalkingFire();
    firing = 0;
    SetFlags(evadeFire ? 0x0B : 0x1F);
    restAnim = -1;
    return;
  }
  if (PlaysHash(phaseAnim)) {
    // Tested on each update of the move, so the firing can also begin midway, once the hero comes
    // into view.
    if (evadeFire && !walkingFire && ai != nullptr && ai->engaged && SeesHero())
      StartWalkingFire(ai, false, ai->NextRandom());
    return;
  }
  // Must be cleared before the pending request is carried out: RequestGoToPoint and
  // RequestSurrender put themselves off again while an evade is current.
  currentRequest = Request_None;
  SetFlags(0x0F);
  restAnim = -1;
  previousEvadeDirection = evadeDirection;
  // What arrived while he dodged is carried out now, as after a flinch: left
  // pending, an enemy who gave up in mid-dodge (his gun shot away) went back
  // to fighting and never surrendered.
  if (pendingRequest.set) {
    // Copied and emptied first, because the calls below may store a new pending request, which
    // clearing afterwards would wipe.
    const EnemyPendingRequest pending = pendingRequest;
    pendingRequest = EnemyPendingRequest{};
    if (pending.id == Request_GoToPoint) RequestGoToPoint(&pending.point);
    if (pending.id == Request_Surrender) RequestSurrender(pending.sector);
    return;
  }
  if (!walkingFire && ai != nullptr && SeesHero()) RequestFire(ai, false, ai->NextRandom(), true);
}

// Settles type, direction and free path in that order. It also changes crouched, so a call commits
// him to the new stance and is no mere query.
int32_t CCharacterRequestEnemy::GetEvadeAnimation(float* blend) {
  evadeType = ChooseEvadeType();
  // The direction is chosen for a duck as well, so a duck also fails when no clear direction is
  // found, and it takes its turn in the mirroring.
  if (evadeType == EVADETYPE_NONE || ChooseEvadeDirection() == 0) return kNoEvadeAnim;
  if (evadeType == EVADETYPE_DUCK) {
    *blend = 0.02f;
    // A duck toggles the stance: a crouching enemy goes back to his breathing animation, a
    // standing one plays 7 and ends up crouched.
    const int32_t anim = crouched ? breatheId : 7;
    crouched = crouched ? 0 : 1;
    return anim;
  }
  EnemyEvadeMove move;
  if (!EnemyEvadeMoveOf(evadeType, evadeDirection, crouched != 0, &move)) {
    zkPrintf("Unhandled evade type in CCharacterRequestEnemy::GetEvadeAnimation\n");
    crouched = 0;
    return kNoEvadeAnim;
  }
  *blend = kAnimDefaultBlend;
  int32_t anim = move.anim;
  // From here on roll means "a roll whose own path is free". A roll without a fallback animation
  // is handled like any other move and leaves him standing.
  bool roll = evadeType == EVADETYPE_ROLL && move.fallbackAnim >= 0;
  if (roll && IsPathBlocked(&move.offset, 10.0f, true)) {
    anim = move.fallbackAnim;
    move.offset = move.fallbackOffset;
    roll = false;
  }
  // A roll that is still set has passed its test above; this tests the fallback's offset or a move
  // that was not a roll.
  if (!roll && IsPathBlocked(&move.offset, 10.0f, true)) return kNoEvadeAnim;
  crouched = roll ? 1 : 0;
  return anim;
}

int32_t CCharacterRequestEnemy::ChooseEvadeType() {
  const float row[4] = {Attribute(0), Attribute(1), Attribute(2), Attribute(3)};
  bool fire = false;
  const int32_t type = ChooseEvadeTypeFromRow(row, evadeFlags, CharacterUnitRandom(), &fire);
  // With no type chosen, evadeFire keeps its earlier value.
  if (type != EVADETYPE_NONE) evadeFire = fire ? 1 : 0;
  return type;
}

// Evades go in pairs: a freshly chosen direction sets mirrorNextEvade, and the next call takes its
// mirror image. If that side is blocked the result is 0 and the flag stays set, so the following
// call tries the mirrored side again.
int32_t CCharacterRequestEnemy::ChooseEvadeDirection() {
  previousEvadeDirection = evadeDirection;
  if (mirrorNextEvade) {
    const int32_t mirrored = MirrorEvadeDirection(evadeDirection);
    if (!IsEvadeDirectionClear(mirrored, 300.0f)) return 0;
    mirrorNextEvade = 0;
    evadeDirection = mirrored;
    return evadeDirection;
  }
  CharacterEntity* hero = ControlledHero();
  int32_t direction = 0;
  if (hero != nullptr) {
    ZVector head;
    character->GetHeadForward(&head);
    const ZVector f = Levelled(head);
    ZVector toHero;
    zVectorSubtract(&toHero, &hero->transform.position, &character->transform.position);
    const ZVector v = Levelled(toHero);
    const float d = zVectorDot(&f, &v);
    const ZVector& here = character->transform.position;
    const float near = zVectorDistanceSquared(&here, &hero->transform.position);
    // Both distances are measured from where the enemy stands now, so the hero's movement alone
    // decides whether he is approaching.
    const float before = zVectorDistanceSquared(&here, &hero->transform.previousPosition);
    // Away from a near or approaching hero, after a retreating one. A hero ahead who came from 610
    // to 600 units gives 360000 < 372100, hence EVADEDIR_BACK.
    if (near <= kNearHeroSquared || near < before)
      direction = d >= 0.0f ? EVADEDIR_BACK : EVADEDIR_FORWARD;
    else if (near > before)
      direction = d >= 0.0f ? EVADEDIR_FORWARD : EVADEDIR_BACK;
  }
  // Only a hero who keeps his distance (or none) leaves the side to chance:
  // the shared generator is drawn from only then.
  if (direction == 0) direction = (zRandom() & 1) ? EVADEDIR_RIGHT : EVADEDIR_LEFT;
  // At most four directions are checked: the first choice and three redraws, which may repeat one
  // that has failed. The redraw yields 1 to 4, never 0, which stands for no direction.
  int32_t tries = 0;
  while (!IsEvadeDirectionClear(direction, 300.0f)) {
    if (++tries > 3) return 0;
    direction = (zRandom() & 3) + 1;
  }
  evadeDirection = direction;
  mirrorNextEvade = 1;
  return evadeDirection;
}

// The hero test goes by where the head looks, the ray by where the body faces; the two can differ.
bool CCharacterRequestEnemy::IsEvadeDirectionClear(int32_t direction, float distance) {
  CharacterEntity* hero = ControlledHero();
  const ZVector& here = character->transform.position;
  if (hero != nullptr && zVectorDistanceSquared(&here, &hero->transform.position) < kNearHeroSquared) {
    ZVector head;
    character->GetHeadForward(&head);
    ZVector toHero;
    zVectorSubtract(&toHero, &hero->transform.position, &here);
    const ZVector f = Levelled(head), v = Levelled(toHero);
    const bool heroInFront = zVectorDot(&f, &v) >= 0.0f;
    // Never towards a hero who is that close.
    if ((direction == EVADEDIR_FORWARD && heroInFront) || (direction == EVADEDIR_BACK && !heroInFront)) return false;
  }
  ZVector facing;
  character->GetForward(&facing);
  ZVector d = Levelled(facing);
  // Forward leaves d as it is; right and left turn it by a quarter turn about the vertical axis.
  if (direction == EVADEDIR_RIGHT) zVectorRotateYInPlace(&d, -1.5707964f);
  if (direction == EVADEDIR_LEFT) zVectorRotateYInPlace(&d, 1.5707964f);
  if (direction == EVADEDIR_BACK) d = {-d.x, -d.y, -d.z, 0.0f};
  // The second vector is an offset from the start, not an end point. The ray starts 10 units up,
  // above the character's origin.
  WorldRay ray{{here.x, here.y + 10.0f, here.z, 1.0f}, {d.x * distance, d.y * distance, d.z * distance, 0.0f}};
  return RayCastWorld(&ray, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, nullptr, character) == 0;
}
