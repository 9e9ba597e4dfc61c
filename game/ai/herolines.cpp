/*
 * Decides when the two heroes speak, builds the sound file name and subtitle key of the line, and
 * queues it. WatchHeroes turns frame-by-frame behaviour into comment kinds for SayHeroComment,
 * while pickups are first turned into a word and then go to SayPickup; both paths end in Queue.
 * The timers, the run-away arming and the said-once bits live in the SpeechManager, so they last
 * between calls. LookAtHeroes is asked afresh for each line, because who is controlled and how far
 * apart the heroes are affect names, prefixes and speakers.
 */
#include "game/ai/herolines.h"

#include <cstdio>
#include <cstring>

#include "game/ai/trashtalk.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/shell/gamestate.h"

namespace {
// Kept squared so that LookAtHeroes can compare without a square root.
constexpr float kRadioDistanceSquared = 2000.0f * 2000.0f;

struct CommentKind {
  int32_t kind;
  const char* file;  // between the hero's name and the variant
  const char* key;   // between the hero's name and the variant
  int32_t variants;
  int32_t priority;
};
// Kinds 0 and 1 are not listed because their names also contain the partner; SayHeroComment builds
// them separately.
constexpr CommentKind kComments[] = {
    {17, "neardeath", "NEAR_DEATH", 3, 2}, {18, "runaway", "RUN_AWAY", 5, 1},    {23, "triggerhappy", "TRIGGER_HAPPY", 3, 1},
    {24, "grenadebad", "GRENADE_BAD", 3, 1}, {25, "rolling", "ROLLING", 3, 1},   {26, "crouching", "CROUCHING", 3, 1},
    {27, "breaking", "BREAKING", 3, 1},     {30, "hurryup", "HURRYUP", 3, 1},
};

// Item words in the order a pickup's contents are tested; the weapon words
// take the said-once bits after them.
constexpr const char* kItemWords[6] = {"health", "armour", "grenade", "cash", "pills", "vial"};
constexpr const char* kWeaponWords[6] = {"2pistols", "magnum", "shotgun", "smg", "rifle", "rocketlauncher"};

// The index serves both as the position in kWeaponWords and as the offset of the said-once bit, so
// reordering the words moves the bits too. Kinds 13-18 and those outside 0-20 give -1, meaning no
// remark.
int32_t WeaponWordIndex(int32_t kind) {
  if (kind >= 0 && kind <= 3) return 0;
  if (kind == 4) return 1;
  if (kind == 5 || kind == 6 || kind == 20) return 2;
  if (kind >= 7 && kind <= 9) return 3;
  if (kind >= 10 && kind <= 12) return 4;
  if (kind == 19) return 5;
  return -1;
}

// The common end of every line: keys are put together from lower-case words such as "health", so
// they are upper-cased here rather than by each caller.
bool Queue(SpeechManager* m, LineEntry& e, int32_t interrupt, int32_t radio) {
  UpperCaseKey(e.subtitleKey);
  e.hasLipSync = 1;
  e.listenerFreeze = 1;
  return m->QueueLine(e, interrupt, radio, 0) != 0;
}
}  // namespace

CharacterEntity* AsSpeechCharacter(GameEntity* entity) {
  return entity != nullptr && (entity->kindFlags & EKF_CHARACTER) ? dynamic_cast<CharacterEntity*>(entity) : nullptr;
}

HeroPlaces LookAtHeroes() {
  HeroPlaces h;
  h.player = ControlledHero();
  for (PlayerEntity* p : PlayerEntity::heroes)
    if (p != nullptr && p != h.player) h.partner = p;
  // With either hero absent, partnerNear and apart both stay false, so apart is not simply the
  // opposite of partnerNear. Height is left out of the distance.
  if (h.player != nullptr && h.partner != nullptr) {
    const ZVector& a = h.player->transform.position;
    const ZVector& b = h.partner->transform.position;
    const float dx = a.x - b.x, dz = a.z - b.z;
    h.distanceSquared = dx * dx + dz * dz;
    h.partnerNear = h.distanceSquared < kRadioDistanceSquared;
    h.apart = !h.partnerNear;
  }
  return h;
}

const char* PickupWeaponWord(int32_t weaponKind) {
  const int32_t i = WeaponWordIndex(weaponKind);
  return i >= 0 ? kWeaponWords[i] : nullptr;
}

const char* PickupItemWord(uint32_t contents, uint32_t* saidOnce) {
  const char* word = nullptr;
  // With health and cash present (bits 0 and 3) and nothing said, both bits are set and "cash" is
  // returned. If health was said before, the loop stops at bit 0 and cash stays unmarked.
  for (int32_t i = 0; i < 6; ++i) {
    if (!(contents & (1u << i))) continue;
    if (*saidOnce & (1u << i)) return nullptr;
    *saidOnce |= 1u << i;
    word = kItemWords[i];
  }
  return word;
}

bool SayHeroComment(SpeechManager* m, int32_t kind) {
  if (m == nullptr) return false;
  const HeroPlaces h = LookAtHeroes();
  if (h.player == nullptr) return false;
  const char* hero = TrashTalkSpeakerName(h.player->kind);
  LineEntry e;
  e.kind = kind;
  if (kind == 0 || kind == 1) {
    if (h.partner == nullptr) return false;
    const char* word = kind == 0 ? "aim" : "aimlong";
    const char* partner = TrashTalkSpeakerName(h.partner->kind);
    const int32_t variant = NextVariant(m, 3);
    std::snprintf(e.streamName, sizeof e.streamName, "s_%s%s%sdefault%d.wav", hero, word, partner, int(variant));
    std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_%s_%s_%s_DEFAULT_%d", hero, word, partner, int(variant));
    const bool kind3 = h.player->kind == CK_DRESKO;
    // These come from the hero slots and not from h: slot 1 is first when CK_DRESKO is controlled,
    // otherwise slot 0.
    e.speakers[0] = PlayerEntity::heroes[kind3 ? 1 : 0];
    e.speakers[1] = PlayerEntity::heroes[kind3 ? 0 : 1];
    e.priority = 2;
    return Queue(m, e, 0, 0);
  }
  const CommentKind* c = nullptr;
  for (const CommentKind& k : kComments)
    if (k.kind == kind) c = &k;
  if (c == nullptr) return false;
  const int32_t variant = NextVariant(m, c->variants);
  char plain[96];
  std::snprintf(plain, sizeof plain, "s_%s%s%d.wav", hero, c->file, int(variant));
  // Near death takes no prefix, so its file name does not depend on where the partner is.
  const char* prefix = kind == 17 ? "" : RemarkPrefix(RemarkRadio::kRadioOnly, true, h.partnerNear, h.apart);
  std::snprintf(e.streamName, sizeof e.streamName, "%s%s", prefix, plain);
  std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_%s_%s_%d", hero, c->key, int(variant));
  e.priority = c->priority;
  if (kind == 17) {
    e.speakers[0] = h.player;
  } else if (kind == 18) {
    e.speakers[0] = h.player;
    e.speakers[1] = h.partner;
  } else {
    e.speakers[0] = h.partner;
    e.speakers[1] = h.player;
  }
  // Running away is the one kind from the table that is queued with interrupt and radio at 0.
  const bool cut = kind != 18;
  return Queue(m, e, cut ? 1 : 0, cut ? 1 : 0);
}

bool SayPickup(SpeechManager* m, CharacterEntity* who, const char* word) {
  const HeroPlaces h = LookAtHeroes();
  if (m == nullptr || who == nullptr || word == nullptr) return false;
  const char* hero = TrashTalkSpeakerName(who->kind);
  char plain[96];
  std::snprintf(plain, sizeof plain, "s_%spickup%s.wav", hero, word);
  LineEntry e;
  e.kind = 28;
  e.priority = 1;
  std::snprintf(e.streamName, sizeof e.streamName, "%s%s",
                RemarkPrefix(RemarkRadio::kHeroRole, who == h.player, h.partnerNear, h.apart), plain);
  std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_%s_PICKUP_%s", hero, word);
  e.speakers[0] = h.player;
  e.speakers[1] = h.partner;
  // Counted before queueing, so a line the queue turns down counts as well.
  ++m->lineCounter;
  return Queue(m, e, 1, 1);
}

void SayPickupItemLine(SpeechManager* m, GameEntity* who, uint32_t contents) {
  CharacterEntity* c = AsSpeechCharacter(who);
  if (m == nullptr || c == nullptr) return;
  // The null checks must come first: PickupItemWord marks its bits at once, and a word marked
  // without a speaker would be lost.
  if (const char* word = PickupItemWord(contents, &m->saidOnce)) SayPickup(m, c, word);
}

void SayPickupWeaponLine(SpeechManager* m, int32_t weaponKind) {
  const char* word = PickupWeaponWord(weaponKind);
  if (m == nullptr || word == nullptr) return;
  // Shotgun kinds 5, 6 and 20 share index 2 and so bit 8. The word check above also protects this
  // shift: index -1 would give bit 5, which belongs to "vial".
  const uint32_t bit = 1u << (6 + WeaponWordIndex(weaponKind));
  if (m->saidOnce & bit) return;
  m->saidOnce |= bit;
  SayPickup(m, ControlledHero(), word);
}

void SayGrenadeBadLine(SpeechManager* m) { SayHeroComment(m, 24); }

void WatchHeroes(SpeechManager* m, const HeroWatchView& v, float dt) {
  if (v.aimingAtPartner) {
    // A new target starts the wait again, so time spent aiming at something else does not count.
    if (v.lockTarget != m->aimTarget) {
      m->aimTarget = v.lockTarget;
      m->aimTimer = 0.0f;
      m->aimStage = 0;
    }
    m->aimTimer += dt;
    // The first comment (kind 0) comes once the timer passes 0.5, then kind 1 each time it passes
    // 5. The timer restarts whether or not the line was taken.
    if (m->aimTimer > (m->aimStage == 0 ? 0.5f : 5.0f)) {
      SayHeroComment(m, m->aimStage == 0 ? 0 : 1);
      m->aimStage = 1;
      m->aimTimer = 0.0f;
    }
  } else {
    m->aimTarget = v.lockTarget;
    m->aimTimer = 0.0f;
    m->aimStage = 0;
  }
  if (v.partner && !v.world14) {
    // Speaks beyond 1750 units and arms again under 1500 (both squared here). The gap keeps heroes
    // hovering around one distance from setting the line off repeatedly.
    if (m->runAwayArmed && v.heroesDistanceSquared > 3062500.0f) {
      SayHeroComment(m, 18);
      m->runAwayArmed = 0;
    } else if (v.heroesDistanceSquared < 2250000.0f) {
      m->runAwayArmed = 1;
    }
  }
  // Crouching in movementMode1 enters neither branch, so both timers hold their values.
  if (v.crouching && !v.movementMode1) {
    m->uncrouchTimer = 0.0f;
    m->crouchTimer += dt;
    if (m->crouchTimer > 22.5f) {
      SayHeroComment(m, 26);
      m->crouchTimer = 0.0f;
    }
  } else if (!v.crouching) {
    m->uncrouchTimer += dt;
    // A short rise only pauses the crouch count: 15 crouched, 3 up and 8 crouched again passes
    // 22.5 and speaks. Staying up beyond 5 clears it.
    if (m->uncrouchTimer > 5.0f) m->crouchTimer = 0.0f;
  }
  if (!v.moving) {
    m->stillTimer += dt;
    if (m->stillTimer > 17.5f) {
      SayHeroComment(m, 30);
      m->stillTimer = 0.0f;
    }
  } else {
    m->stillTimer = 0.0f;
  }
}
