// The controller's senses, targeting, aiming and speech: what an AI sees and
// hears of the heroes and the world's noise, whom it aims at and how well, and
// what it says.
#include <cmath>

#include "engine/actor/zactor.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/aieventboard.h"
#include "game/ai/aiperception.h"
#include "game/ai/aisenses.h"
#include "game/ai/npcspeech.h"
#include "game/ai/request.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/player.h"
#include "game/shell/resourceactor.h"
#include "game/world/worldquery.h"

namespace {

// Whether the character speaks the line the speech manager plays now.
bool speaksNow(const CharacterEntity* character) {
  // The manager may be null, and front() needs an entry, so both tests must come before the head
  // line is read.
  const SpeechManager* m = TheSpeechManager;
  if (m == nullptr || m->queue.empty()) return false;
  const LineEntry& head = m->queue.front();
  return head.speakers[head.currentSpeaker] == character;
}

using aiutil::DistSq;
using aiutil::Unit;

// Passed with both cues posted from here, spotted and search, although its name speaks of death.
constexpr float kDeathLoudness = 2.0f;

CharacterEntity* OtherHero() { return aiutil::OtherHero(); }

bool IsCharacter(const GameEntity* e) { return e != nullptr && (e->kindFlags & EKF_CHARACTER) != 0; }

// A draw in [-1, 1].
float Signed() { return 2.0f * Unit() - 1.0f; }

// The world position of a node of a bound model.
ZVector NodeWorldPosition(const CharacterEntity* c, const ZNodeInstance* node) {
  // With no loaded model there are no bones to read, so the entity's own position stands in for
  // the node.
  ZVector at = c->transform.position;
  if (c->model != nullptr && c->model->loaded && c->model->instance != nullptr)
    zaNodePointToWorld(c->model->instance, node, &at, nullptr);
  at.w = 1.0f;
  return at;
}

void Post(CAIBase* ai, int32_t kind) { ai->character->PostSoundEvent(ai->Position(), kDeathLoudness, kind); }

// Without a perception object a hero is noticed by nearness alone.
bool SeesHero(CAIBase* ai, CharacterEntity* hero) {
  if (hero == nullptr) return false;
  // Close by the hero is always noticed, without a sight test.
  if (DistSq(hero->transform.position, ai->Position()) < kAlwaysSeenDistanceSquared) return true;
  return ai->perception != nullptr && ai->perception->CanSee(hero, 0) != 0;
}

}  // namespace

// Kinds 4 to 6 share one table, 7 to 9 another, and the remaining values, negative ones included,
// get the general one. The tables are static, so the returned pointer stays valid after the call.
const AIBurstTable* AIBurstTableFor(int32_t kind) {
  static const AIBurstTable general(0), gang(4), russian(7);
  if (kind >= 4 && kind <= 6) return &gang;
  if (kind >= 7 && kind <= 9) return &russian;
  return &general;
}

void AIQueueSpeechEvent(CAIBase* ai, int32_t event) { QueueSpeechInto(&ai->speechPending, &ai->speechEvent, event); }

// Returns a burst value from a table, not a plain random number. The controller's own table wins
// over the one for its kind. The weapon is weaponA, even if currentWeapon differs, and -1 stands
// for no weapon.
int32_t AINextRandom(CAIBase* ai) {
  const AIBurstTable* table = ai->burstTable != nullptr ? ai->burstTable : AIBurstTableFor(ai->character->kind);
  const CWeapon* primary = ai->character->weaponA;
  const int32_t weaponKind = primary != nullptr ? int32_t(primary->kind) : -1;
  return table->Burst(weaponKind, Unit());
}

// --- Sight and hearing ---------------------------------------------------------------

void AIUpdateSight(CAIBase* ai) {
  // A boss counts both heroes as seen and leaves here, so its recheck timer, target and
  // targetVisible are not touched.
  if (ai->IsBoss()) {
    ai->seesControlledHero = ai->seesOtherHero = 1;
    return;
  }
  CAIPerception* p = ai->perception;
  // The defaults act as a floor, applied again on each update: an enemy with a smaller range or
  // angle is raised to them, while a larger one is kept.
  if (ai->IsEnemy() && p != nullptr) {
    p->hearingRange = std::fmax(p->hearingRange, CAIPerception::kDefaultRange);
    p->viewRange = std::fmax(p->viewRange, CAIPerception::kDefaultRange);
    p->viewHalfAngle = std::fmax(p->viewHalfAngle, CAIPerception::kDefaultHalfAngle);
  }
  CharacterEntity* controlled = ControlledHero();
  CharacterEntity* other = OtherHero();
  // The results stay in locals until newlySeen is worked out, because that test needs the flags of
  // the previous update.
  const bool seesControlled = SeesHero(ai, controlled);
  const bool seesOther = other != nullptr && other != ai->character && SeesHero(ai, other);
  const bool isOtherHero = other != nullptr && ai->character == other;
  // The partner may aim at characters other than heroes, so its target gets a sight test of its
  // own. Other controllers derive targetVisible from the two hero flags at the end.
  if (isOtherHero)
    ai->targetVisible = uint8_t(ai->target != nullptr && ai->target->IsEnabled() && p != nullptr &&
                                p->CanSee(ai->target, 0));
  // True only on the change from unseen to seen. A hero who stays in view does not trigger the
  // reaction again, but one who is lost and found does.
  const bool newlySeen = (seesControlled && !ai->seesControlledHero) || (seesOther && !ai->seesOtherHero);
  ai->seesControlledHero = uint8_t(seesControlled);
  ai->seesOtherHero = uint8_t(seesOther);
  // The next wait is drawn between 3 and 5, so that characters do not all look at the same moment.
  ai->sightRecheckTimer = 3.0f + 2.0f * Unit();
  if (newlySeen) {
    // Only these calm states are broken by a sighting; one who is dying, surrendering or in cover
    // keeps its state.
    if (ai->state == AI_IDLE || ai->state == AI_PATROL || ai->state == AI_SEARCH) {
      ai->ChangeState(AI_FREEROAM);
      ai->QueueSpeechEvent(SPEECH_SPOT);
      Post(ai, AISOUND_SPOTTED);
    }
    // The hero the player does not control is taken first. Police and
    // bystanders are on the heroes' side: a sighting makes no target of a
    // hero for them (only being provoked does), or the end of a dodge would
    // fire at the hero they just saw.
    const bool hostile = !ai->IsHero() && !ai->IsNPC();
    // AISetTarget fills ai->target, so when both heroes come into view the second test fails and
    // the first choice stands.
    if (hostile && ai->target == nullptr && seesOther) AISetTarget(ai, other);
    if (hostile && ai->target == nullptr && seesControlled) AISetTarget(ai, controlled);
  }
  // This runs after the targets may have been set above, so a hero taken in this very call already
  // counts as visible.
  if (!isOtherHero)
    ai->targetVisible = uint8_t((ai->target != nullptr && ai->target == controlled && seesControlled) ||
                                (ai->target != nullptr && ai->target == other && seesOther));
}

void AIUpdateHearing(CAIBase* ai) {
  // Noise matters only to a character that is not yet engaged; the other states ignore it.
  if (ai->state != AI_IDLE && ai->state != AI_PATROL && ai->state != AI_SEARCH) return;
  if (ai->perception == nullptr) return;
  const AISoundEvent* e = ai->perception->FindHeardEvent(&ai->heardEventPosition);
  if (e == nullptr || e->source == ai->character) return;
  GameEntity* source = e->source;
  const bool heroSource = source != nullptr && (source->kindFlags & EKF_PLAYER) != 0;
  if (ai->state == AI_IDLE || ai->state == AI_PATROL) {
    if (ai->IsNPC()) {
      ai->ChangeState(AI_FREEROAM);
    } else if (ai->IsEnemy()) {
      // The sight test looks 10 above the noise instead of at its exact height.
      const ZVector look{e->position.x, e->position.y + 10.0f, e->position.z, 1.0f};
      CharacterEntity* controlled = ControlledHero();
      const bool far = controlled == nullptr ||
                       DistSq(controlled->transform.position, ai->Position()) >= kHeardHeroEngageSquared;
      // Going straight to free roam takes three things: a hero made the noise, its place can be
      // seen, and the controlled hero is near. The distance is to the controlled hero even when
      // the other hero made the noise. If one fails, the enemy searches.
      if (!heroSource || !ai->character->CanSeePoint(look) || far) {
        ai->ChangeState(AI_SEARCH);
        Post(ai, AISOUND_SEARCH);
        ai->QueueSpeechEvent(SPEECH_ALERT);
      } else {
        ai->ChangeState(AI_FREEROAM);
        Post(ai, AISOUND_SPOTTED);
        ai->QueueSpeechEvent(SPEECH_SPOT);
      }
    }
  } else {
    // Must be set before the state change: EnterSearch keeps an alertTime that is still positive,
    // so a second noise would otherwise not lengthen the search.
    ai->alertTime = 8.0f;
    ai->ChangeState(AI_SEARCH);  // entered again: the alert starts over
  }
  const bool enemySource = source != nullptr && (source->kindFlags & EKF_ENEMY) != 0;
  // Enemies are alerted to heroes and heroes to enemies. Other sources leave the earlier
  // alertTarget in place. IsCharacter must hold for the cast to be valid.
  if (IsCharacter(source) && ((ai->IsEnemy() && heroSource) || (ai->IsHero() && enemySource)))
    ai->alertTarget = static_cast<CharacterEntity*>(source);
  // The turn goes to where the alert target stands now, not to where the noise was, and the target
  // may come from an earlier noise.
  if (ai->alertTarget != nullptr) {
    const ZVector at = ai->alertTarget->transform.position;
    if (CCharacterRequest* r = ai->Request()) r->RequestTurnToPoint(&at, 0.3f);
    ai->turnToPoint = at;
    ai->turnToPending = 1;
  }
}

// --- Targeting and aim ---------------------------------------------------------------

void AISetTarget(CAIBase* ai, CharacterEntity* target) {
  // A null target is ignored and does not clear the present one.
  if (ai == nullptr || target == nullptr) return;
  CharacterEntity* old = ai->target;
  ai->hasTarget = 1;
  ai->target = target;
  ZNodeInstance* node = nullptr;
  if (target->model != nullptr && target->model->loaded) node = target->FindBone("bip01 spine2");
  ai->aimNode = node;
  if (node != nullptr) {
    ai->aimBonePosition = NodeWorldPosition(target, node);
  } else {
    // Without the spine node the aim goes 100 above the feet.
    const ZVector& at = target->transform.position;
    ai->aimBonePosition = ZVector{at.x, at.y + 100.0f, at.z, 1.0f};
  }
  // For a new target the aim starts 50 beyond the bone along the shooter's facing, and
  // AIBlendAimPoint has to bring it in. Setting the same target again keeps the progress made so
  // far.
  if (target != old) {
    ZVector facing;
    ai->character->GetForward(&facing);
    const ZVector unit = aiutil::Unit3(facing);
    const ZVector& b = ai->aimBonePosition;
    ai->aimPoint = ZVector{b.x + 50.0f * unit.x, b.y + 50.0f * unit.y, b.z + 50.0f * unit.z, 1.0f};
  }
  // This still adds the error drawn earlier. It must come before AIChooseAimError, which measures
  // the distance to aimTarget; the new error is added at the next AIUpdateAimPoint or AISetTarget.
  ai->aimTarget = aiutil::Add(ai->aimBonePosition, ai->aimError);
  // The spread is how far the attribute lies from 1, on either side: 0.7 and 1.3 both give 0.3,
  // and 1 gives none.
  ai->aimSpread = std::fabs(ai->AttributeCell(2) - 1.0f);
  AIChooseAimError(ai);
}

// Picks one of three errors: the partner's, which grows out of spread and distance, the one for a
// hero still in cover, or none. It changes aimError alone and leaves aimTarget to the callers.
void AIChooseAimError(CAIBase* ai) {
  const float s = ai->aimSpread;
  CharacterEntity* controlled = ControlledHero();
  if (ai->IsHero() && ai->character->aiDriven && ai->target != controlled) {
    const float r[3] = {Signed(), Signed(), Signed()};
    const float d = std::sqrt(DistSq(ai->aimTarget, ai->Position()));
    ai->aimError = BuddyAimError(s, r, d);
    return;
  }
  const ActionPointMode* mode = TheActionPointMode;
  if (mode != nullptr && mode->modeKind == 3 && !mode->heroPoppedOut) {
    const float r[3] = {Signed(), Signed(), Signed()};
    ai->aimError = CoverAimError(s, r);
    return;
  }
  ai->aimError = ZVector{0, 0, 0, 1};
}

// SelectTarget writes its choice into ai->target. On failure hasTarget is cleared, so a pointer
// left in target must not be read as a live choice. ShootDead keeps the target it was given.
void AIRefreshTarget(CAIBase* ai) {
  if (ai->state == AI_SHOOTDEAD) return;
  CharacterEntity* old = ai->target;
  if (ai->SelectTarget() == 0 || ai->target == nullptr) {
    ai->hasTarget = 0;
    return;
  }
  ai->hasTarget = 1;
  CharacterEntity* selected = ai->target;
  ai->target = old;  // so that the target change is seen
  AISetTarget(ai, selected);
}

void AIUpdateAimPoint(CAIBase* ai) {
  // With no aim node the position set by AISetTarget stays as it was and does not follow the
  // target.
  if (ai->target == nullptr || ai->aimNode == nullptr) return;
  ai->aimBonePosition = NodeWorldPosition(ai->target, static_cast<ZNodeInstance*>(ai->aimNode));
  ai->aimTarget = aiutil::Add(ai->aimBonePosition, ai->aimError);
  // Once the aim has come within 25 of its goal a new error is drawn, so the aim keeps wandering
  // instead of settling. The distances are squared, hence 25 * 25.
  if (DistSq(ai->aimPoint, ai->aimTarget) < 25.0f * 25.0f) AIChooseAimError(ai);
}

void AIBlendAimPoint(CAIBase* ai, float dt) {
  if (ai->target == nullptr) return;
  const float d = std::sqrt(DistSq(ai->Position(), ai->aimTarget));
  // The rate is the share of the remaining gap closed in this step: with 0.25 and a gap of 40 the
  // aim moves 10 and leaves 30.
  const float rate = AimBlendRate(ai->AttributeCell(1), d, dt);
  ZVector& p = ai->aimPoint;
  const ZVector& t = ai->aimTarget;
  p = ZVector{p.x + (t.x - p.x) * rate, p.y + (t.y - p.y) * rate, p.z + (t.z - p.z) * rate, 1.0f};
}

bool AIIsLineOfFireClear(CAIBase* ai) {
  if (ai->IsBoss()) return true;
  CharacterEntity* c = ai->character;
  CWeapon* weapon = c->currentWeapon;
  if (weapon == nullptr) return false;
  // The shot is taken from the twin weapon only if the model's flag asks for it and a twin exists.
  const bool left = c->model != nullptr && (c->model->flags & kLeftFireEventFlag) && weapon->twin != nullptr;
  WorldRay ray{};
  TheWeaponSystem.GetMuzzlePosition(left ? weapon->twin : weapon, &ray.start);
  ray.start.w = 1.0f;
  // The ray ends at aimTarget, where the aim is heading, not at aimPoint, where it is now. It
  // keeps its full length and is not a unit vector.
  ray.vector = ZVector{ai->aimTarget.x - ray.start.x, ai->aimTarget.y - ray.start.y, ai->aimTarget.z - ray.start.z, 1};
  // Enemies hold their fire while a non-playable character other than
  // themselves stands in the line; the target itself does not block its shot.
  if (ai->IsEnemy()) return !RayHitsAnyCharacter(&ray, c, ai->target);
  if (ai->provoked) return true;
  // The partner and bystanders never fire through the player's hero.
  CharacterEntity* controlled = ControlledHero();
  return controlled == nullptr || !RayHitsCharacter(&ray, controlled);
}

// --- Hits ------------------------------------------------------------------------------

void AIOnHitReaction(CAIBase* ai) {
  // Set before the timer test, so a hit that comes too soon for a spoken reaction still reaches
  // the state handlers, which read wasHit.
  ai->wasHit = 1;
  if (ai->hitReactTimer > 0.0f) return;
  ai->hitReactTimer = 0.5f;
  const float health = ai->character->health;
  // The near-death line is queued once at most. If the 0.6 draw fails the plain hit line is used,
  // and a later hit in this health range may draw again.
  if (health >= 0.1f && health <= 5.0f && !ai->saidNearDeath && Unit() < 0.6f) {
    ai->saidNearDeath = 1;
    ai->QueueSpeechEvent(SPEECH_NEARDEATH);
  } else {
    ai->QueueSpeechEvent(SPEECH_HIT);
  }
}

void AIOnDamaged(CAIBase* ai, GameEntity* attacker, const ZVector& hitPosition, const ZVector& hitDirection,
                 float damage) {
  if (ai == nullptr) return;
  ++ai->hitCount;
  ai->hitAttacker = attacker;
  ai->hitPosition = hitPosition;
  ai->hitDirection = hitDirection;
  // The fraction is cut off: 7.9 is stored as 7.
  ai->hitDamage = int32_t(damage);
  AIOnHitReaction(ai);
  if (!IsCharacter(attacker) || attacker == ai->target) return;
  auto* shooter = static_cast<CharacterEntity*>(attacker);
  // A shooter without a weapon, or with one of kind 13, does not draw the target onto itself.
  if (shooter->currentWeapon == nullptr || shooter->currentWeapon->kind == 13) return;
  // Without perception the range is 0, the distance test below is met at once, and the target
  // stays.
  const float range = ai->perception != nullptr ? ai->perception->viewRange : 0.0f;
  if (DistSq(shooter->transform.position, ai->Position()) >= range * range) return;
  ai->hasTarget = 1;
  AISetTarget(ai, shooter);
}

// --- Speech ------------------------------------------------------------------------------

void AIUpdateSpeech(CAIBase* ai) {
  CharacterEntity* listener = ControlledHero();
  if (listener == nullptr) return;
  ZVector ear = listener->transform.position;
  if (AnimEventHero* hero = TheAnimEventHero()) hero->ListeningPoint(&ear);
  // A line that is due while the listener is too far away is dropped, not kept for later.
  if (DistSq(ear, ai->Position()) > kSpeechDistanceSquared) {
    ai->speechPending = 0;
    return;
  }
  // Death and hit lines pass both the gap timer here and the cooldown below.
  const bool loud = ai->speechPending && (ai->speechEvent == SPEECH_DIE || ai->speechEvent == SPEECH_HIT);
  const bool bossFight = TheActionPointMode != nullptr && TheActionPointMode->bossFight;
  if (!bossFight && ai->speechGapTimer > 0.0f && !loud) {
    ai->speechPending = 0;
    return;
  }
  int32_t event;
  if (ai->speechPending) {
    event = ai->speechEvent;
    // Cleared before the cooldown test, so a queued line gets one try and is lost if refused.
    // Silence uses up its turn without restarting the gap.
    ai->speechPending = 0;
    if (event == SPEECH_SILENCE) return;
  } else if (ai->state == AI_IDLE) {
    event = SPEECH_IDLE;
  } else if (ai->state == AI_PATROL) {
    event = SPEECH_PAT;
  } else {
    return;
  }
  // Without the level's speech system every cooldown allows and no line plays.
  NPCSpeech* speech = TheNPCSpeechSystem;
  if (event != SPEECH_DIE && event != SPEECH_HIT && speech != nullptr &&
      !speech->CheckCooldown(ai->speechSpeaker, event))
    return;
  // A hero who is already speaking does not start another line, but the gap of 2 to 4 below
  // restarts all the same.
  const bool speaking = ai->IsHero() && speaksNow(ai->character);
  if (!speaking && speech != nullptr) speech->PlayEventLine(ai, event);
  ai->speechGapTimer = 2.0f + 2.0f * Unit();
}
