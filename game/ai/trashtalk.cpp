/*
 * Turns combat and level events into spoken lines. OnTrashTalkEvent picks a builder by event type;
 * the builder resolves the entities to characters, filters them by hero, gang, law or boss,
 * chooses a number and fills a LineEntry, which reaches SpeechManager::QueueLine, for the combat
 * remarks built here through Offer. The counters for variants, taunts, gang remarks and friendly
 * fire live in the SpeechManager and so outlast one event. Some of them move before a line is
 * offered, so a builder that returns false may still have changed state.
 */
#include "game/ai/trashtalk.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zresource.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/herolines.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weapontables.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"

namespace {
// Indexed by character kind, so the order is fixed. Kinds 4-6, 7-9 and 10-12 share one word each,
// and so share their remark files.
constexpr const char* kSpeakerNames[20] = {
    "cop",     "swat",    "fenwald", "dresko",  "haitian", "haitian", "haitian", "russian",    "russian",     "russian",
    "colombian", "colombian", "colombian", "grell", "solenka", "vadrik", "kasembo", "ruvano", "animvessel", "cutscenechar"};
// The position here is the index used for FriendlyFireRecord::locationHits; "other" must stay last
// because HitLocationIndex falls back to 10.
constexpr const char* kLocations[11] = {"head", "throat", "chest", "back", "butt", "groin",
                                        "leg",  "foot",   "arm",   "hand", "other"};

// Kinds 4 to 12 are the haitian, russian and colombian entries of kSpeakerNames.
bool IsGang(int32_t kind) { return kind >= 4 && kind <= 12; }
bool IsLaw(int32_t kind) { return kind == 0 || kind == 1; }
bool IsBossLike(const GameEntity* e) { return e != nullptr && (e->kindFlags & (EKF_BOSS | 0x8000000u)) != 0; }

// The hero slot of a hero (0 or 1), -1 for anyone else.
int32_t HeroSlot(const CharacterEntity* c) {
  // The null test keeps a null character from matching an empty hero slot.
  for (int32_t i = 0; i < 2; ++i)
    if (c != nullptr && PlayerEntity::heroes[i] == c) return i;
  return -1;
}
// The mask keeps the index at 0 or 1; callers use slot ^ 1 to reach the other hero.
CharacterEntity* HeroAt(int32_t slot) { return PlayerEntity::heroes[slot & 1]; }

// Looks at the front line only; one of priority 1 or lower does not count as busy.
bool QueueBusy(SpeechManager* m) { return !m->queue.empty() && m->queue.front().priority >= 2; }
}  // namespace

const char* TrashTalkSpeakerName(int32_t kind) { return kind >= 0 && kind < 20 ? kSpeakerNames[kind] : "generic"; }

// Limb and head codes map directly, but the torso codes 2, 8, 12 and 13 need the position and
// facing. Code 12 struck high and away from the reference point gives "chest" if the character
// faced the shooter and "back" if not. The codes left over, 3, 4, 9 and 10, are "arm".
const char* HitLocationWord(int32_t code, bool nearBody, bool belowBody, bool facing) {
  if (code < 0 || code > 15) return "other";
  switch (code) {
    case 15: return "head";
    case 14: return "throat";
    case 5:
    case 11: return "hand";
    case 0:
    case 6: return "foot";
    case 1:
    case 7: return "leg";
    case 2:
    case 8:
    case 12:
    case 13:
      // Nearness is tested before height, so a point slightly below the reference is still groin
      // or butt and only one farther down becomes "leg".
      if (nearBody) return facing ? "groin" : "butt";
      if (!belowBody) return facing ? "chest" : "back";
      return "leg";
    default: return "arm";
  }
}

// An unknown word gives the same index as "other"; the word must not be null.
int32_t HitLocationIndex(const char* word) {
  for (int32_t i = 0; i < 11; ++i)
    if (std::strcmp(word, kLocations[i]) == 0) return i;
  return 10;
}

// The player's own remark depends on partnerNear, the partner's on heroesApart. A player's line
// with the partner not near gets "r2_", a partner's line while the two are apart gets "r1_".
const char* RemarkPrefix(RemarkRadio rule, bool speakerIsPlayer, bool partnerNear, bool heroesApart) {
  switch (rule) {
    case RemarkRadio::kRadioOnly: return partnerNear ? "" : "r1_";
    case RemarkRadio::kHeroRole:
      if (speakerIsPlayer) return partnerNear ? "" : "r2_";
      return heroesApart ? "r1_" : "";
    default: return "";
  }
}

int32_t NextVariant(SpeechManager* m, int32_t variants) {
  // The second modulo keeps the result in range for a negative counter: -1 with 5 variants gives
  // -1, then 4, and so variant 5. With no variants the division is skipped and the result is 1.
  const int32_t v = (variants > 0 ? (m->lineCounter % variants + variants) % variants : 0) + 1;
  // One counter serves all kinds of line, so successive remarks of one kind need not have
  // successive numbers.
  ++m->lineCounter;
  return v;
}

void UpperCaseKey(char* key) {
  // The cast is needed because toupper is undefined for negative char values.
  for (; *key != 0; ++key) *key = char(std::toupper(static_cast<unsigned char>(*key)));
}

// Both results go together: count 4 gives 4 with the gang's name, count 8 gives 2 with the generic
// word. `named` is written on each path and must not be null.
int32_t KillRemarkNumber(int32_t count, bool* named) {
  *named = count >= 1 && count <= 6;
  if (count >= 1 && count <= 6) return count;
  if (count >= 7 && count <= 10) return count - 6;
  return 0;
}

// The limit is the highest number SayBossTaunt will speak, since it refuses only once the counter
// is above it. Kinds with limit 0 have no taunt name either, so they are turned away before the
// limit is read.
int32_t BossTauntLimit(int32_t bossKind, bool addressesKind3) {
  switch (bossKind) {
    case 13: return 6;
    case 16: return 7;
    case 17: return addressesKind3 ? 5 : 7;
    case -1: return 6;
    default: return 0;
  }
}

// Null marks a kind without taunts. These words belong to the taunt files and keys alone; for
// kinds 16 and 17 they differ from kSpeakerNames.
const char* BossTauntName(int32_t bossKind) {
  switch (bossKind) {
    case 13: return "grell";
    case 16: return "tamsk";
    case 17: return "castrel";
    case -1: return "heli";
    default: return nullptr;
  }
}

namespace {
// The taunt counter of a boss: grell, tamsk, castrel, the helicopter.
int32_t TauntSlot(int32_t bossKind) { return bossKind == 13 ? 0 : bossKind == 16 ? 1 : bossKind == 17 ? 2 : 3; }

// Offers a remark with the common settings of its kind; gives the variant
// back when the manager refuses it.
bool Offer(SpeechManager* m, LineEntry& e, int32_t kind, int32_t priority, bool heroLine) {
  e.kind = kind;
  e.priority = priority;
  e.hasLipSync = heroLine ? 1 : 0;
  // Only the gang remarks, kinds 8 and 11, leave the listener freeze off.
  e.listenerFreeze = (kind == 8 || kind == 11) ? 0 : 1;
  // Keys are upper-cased here, so builders can put the lower-case speaker names into them.
  UpperCaseKey(e.subtitleKey);
  // The kind decides the second and third arguments of QueueLine: kind 3 or 29 passes 1 and 1,
  // kind 6 or 10 passes 1 and 0, and a kind in neither group passes 0 and 0.
  const bool both = kind == 3 || kind == 8 || kind == 11 || kind == 16 || kind == 17 || (kind >= 23 && kind <= 30);
  const bool interruptOnly = kind == 6 || kind == 10;
  return m->QueueLine(e, (both || interruptOnly) ? 1 : 0, both ? 1 : 0, 0) != 0;
}

void Name(LineEntry& e, const char* prefix, const char* plain) {
  std::snprintf(e.streamName, sizeof e.streamName, "%s%s", prefix, plain);
}

// The body's reference point of a character: its pelvis, else its feet.
ZVector BodyPoint(CharacterEntity* c) {
  ZVector p = c->transform.position;
  // The bone can only be placed through a loaded model; without one the position set above stands.
  if (c->bones[BONE_PELVIS] != nullptr && c->model != nullptr && c->model->loaded) {
    // The bone's own origin goes in and is turned into world space in place.
    ZVector local{0, 0, 0, 1};
    zaNodePointToWorld(c->model->instance, c->bones[BONE_PELVIS], &local, nullptr);
    p = local;
  }
  return p;
}

// Takes the sign of the dot product on the ground plane, so height is ignored and anything less
// than 90 degrees to either side counts. With forward (0, 0, 1), a target 5 ahead and 3 aside
// gives 5 and is faced; one exactly sideways gives 0 and is not.
bool Faces(CharacterEntity* c, const ZVector& toward) {
  ZVector f;
  c->GetForward(&f);
  const float dx = toward.x - c->transform.position.x, dz = toward.z - c->transform.position.z;
  return f.x * dx + f.z * dz > 0.0f;
}
}  // namespace

bool SayBossTaunt(SpeechManager* m, GameEntity* shooter, GameEntity* hit) {
  // Nine shots in ten pass without a taunt, before anything else is looked at.
  if (zRandom() % 10 != 0) return false;
  // If the shooter is not boss-like the hit entity is taken to be the boss, so the caller must
  // make sure that one of them is; SayShot does.
  GameEntity* boss = IsBossLike(shooter) ? shooter : hit;
  GameEntity* other = boss == shooter ? hit : shooter;
  CharacterEntity* bossChar = AsSpeechCharacter(boss);
  int32_t bossKind = -1;
  if (bossChar != nullptr) {
    // A boss that is no speech character keeps kind -1, the helicopter, and must win a second roll
    // of one in 15, which makes its taunts about one in 150 shots.
    bossKind = bossChar->kind;
    if (BossTauntName(bossKind) == nullptr) return false;
  } else if (zRandom() % 15 != 0) {
    return false;
  }
  CharacterEntity* hero = AsSpeechCharacter(other);
  const bool kind3 = hero != nullptr && hero->kind == CK_DRESKO;
  // A reference into the manager, so the increment at the end is kept for the next taunt.
  int32_t& count = m->bossTaunts[TauntSlot(bossKind)];
  if (count > BossTauntLimit(bossKind, kind3)) return false;
  const char* heroName = kind3 ? "dresko" : "fenwald";
  const char* bossName = BossTauntName(bossKind);
  LineEntry e;
  // With count 3, kind 3 against boss 13 gives "s_dreskotauntgrell3.wav", and
  // "s_dreskotauntgrell03.wav" if the first cannot be loaded.
  std::snprintf(e.streamName, sizeof e.streamName, "s_%staunt%s%d.wav", heroName, bossName, int(count));
  // Some packages number their taunts with a leading zero.
  if (zLoadResource(nullptr, e.streamName, ZRESOURCETYPE_ASTR, ZRESOURCE_GROUP_NONE) == nullptr)
    std::snprintf(e.streamName, sizeof e.streamName, "s_%staunt%s0%d.wav", heroName, bossName, int(count));
  std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "str_%s_taunt_%s_%d", heroName, bossName, int(count));
  // Null for the helicopter.
  e.speakers[0] = bossChar;
  e.speakers[1] = hero;
  // The count moves only when the line is taken, so a refused taunt comes up again with the same
  // number.
  if (!Offer(m, e, 29, 1, false)) return false;
  ++count;
  return true;
}

// The first case that fits decides: a boss on either side, hero against hero, hero against law,
// gang against hero. A shot without a hero says nothing.
bool SayShot(SpeechManager* m, GameEntity* shooterEntity, GameEntity* hitEntity, int32_t location,
             const ZVector& hitPoint) {
  CharacterEntity* shooter = AsSpeechCharacter(shooterEntity);
  CharacterEntity* hit = AsSpeechCharacter(hitEntity);
  const bool heroInvolved = HeroSlot(shooter) >= 0 || HeroSlot(hit) >= 0;
  if (!heroInvolved) return false;
  if (IsBossLike(hitEntity) || IsBossLike(shooterEntity)) return SayBossTaunt(m, shooterEntity, hitEntity);
  // Tested after the bosses, because a helicopter has no speech character and would otherwise be
  // dropped here before it could taunt.
  if (hit == nullptr || shooter == nullptr || !(hit->kindFlags & EKF_CHARACTER)) return false;
  const int32_t shooterSlot = HeroSlot(shooter), hitSlot = HeroSlot(hit);
  LineEntry e;
  if (shooterSlot >= 0 && hitSlot >= 0) {
    // The friendly-fire record counts every such hit, said or not.
    const ZVector body = BodyPoint(hit);
    // Compared squared: offsets 3, 12 and 4 give 9 + 144 + 16 = 169, below 400 and so within 20
    // units.
    const float dx = hitPoint.x - body.x, dy = hitPoint.y - body.y, dz = hitPoint.z - body.z;
    const char* word = HitLocationWord(location, dx * dx + dy * dy + dz * dz < 400.0f, hitPoint.y < body.y,
                                       Faces(hit, shooter->transform.position));
    const int32_t at = HitLocationIndex(word);
    // Each hero has one record holding both roles: shots he fired at his partner and hits he took
    // from him.
    FriendlyFireRecord& by = m->friendlyFire[shooterSlot];
    FriendlyFireRecord& victim = m->friendlyFire[hitSlot];
    ++by.shotsAtPartner;
    by.lastLocationShot = at;
    ++victim.hitsByPartner;
    victim.lastLocationHit = at;
    // The index runs from 0 to 10, so locationHits needs eleven places.
    ++victim.locationHits[at];
    // Shot by the partner more than once, a hero's AI turns on the player for a while.
    if (victim.hitsByPartner >= 2 && hit->ai != nullptr) hit->ai->SetProvoked(1);
    // Drawn before the location is known to have lines, hence the step back below.
    int32_t variant = NextVariant(m, 5);
    const bool strong = !std::strcmp(word, "head") || !std::strcmp(word, "throat");
    // Chest, butt and groin have three lines each.
    const bool three = !std::strcmp(word, "chest") || !std::strcmp(word, "butt") || !std::strcmp(word, "groin");
    if (!strong && !three) {
      // Back, leg, foot, arm and hand hits have no remark; undoing the draw keeps them from
      // skipping a variant. The record above stays changed.
      --m->lineCounter;
      return false;
    }
    // Folds 1-5 onto 1-3: 4 becomes 1 and 5 becomes 2, so over five successive draws 1 and 2 come
    // up twice and 3 once.
    if (three) variant = (variant - 1) % 3 + 1;
    const char* a = TrashTalkSpeakerName(shooter->kind);
    const char* b = TrashTalkSpeakerName(hit->kind);
    // The sniper lines carry no hit location in their names.
    if (shooter->CurrentWeaponKind() == WK_SNIPER_PSG) {
      std::snprintf(e.streamName, sizeof e.streamName, "s_%sshot%ssniper%d.wav", a, b, int(variant));
      std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_%s_SHOT_%s_SNIPER_%d", a, b, int(variant));
    } else {
      std::snprintf(e.streamName, sizeof e.streamName, "s_%sshot%s%sdefault%d.wav", a, b, word, int(variant));
      std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_%s_SHOT_%s_%s_DEFAULT_%d", a, b, word, int(variant));
    }
    // Speaker 0 is the hero who was hit, while the names start with the shooter.
    e.speakers[0] = hit;
    e.speakers[1] = shooter;
    return Offer(m, e, 3, 3, true);
  }
  if (shooterSlot >= 0 && IsLaw(hit->kind)) {
    // A police officer or SWAT member a hero has shot more than once turns on the player.
    if (hit->ai != nullptr && hit->ai->hitCount >= 2) hit->ai->SetProvoked(1);
    const int32_t variant = NextVariant(m, 5);
    std::snprintf(e.streamName, sizeof e.streamName, "s_%sshot%sdefaultdefault%d.wav",
                  TrashTalkSpeakerName(shooter->kind), TrashTalkSpeakerName(hit->kind), int(variant));
    std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_LiskS_SUBTITLE_TEST");
    const int32_t first = shooter->kind == CK_DRESKO ? 1 : 0;
    e.speakers[0] = HeroAt(first);
    e.speakers[1] = HeroAt(first ^ 1);
    return Offer(m, e, 6, 3, true);
  }
  if (hitSlot >= 0 && IsGang(shooter->kind)) {
    // The roll lets one shot in 15 through; a waiting or running line of priority 2 or more at the
    // front also silences the remark, without using up a number.
    if (zRandom() % 15 != 0 || QueueBusy(m)) return false;
    // Counted per hero before the offer, so a refused line still uses its number; past 3 the hero
    // has no more of these remarks.
    const int32_t count = ++m->gangShotRemarks[hitSlot];
    if (count > 3) return false;
    const char* a = TrashTalkSpeakerName(shooter->kind);
    const char* b = TrashTalkSpeakerName(hit->kind);
    char plain[96];
    std::snprintf(plain, sizeof plain, "s_%sshot%s%d.wav", a, b, int(count));
    const HeroPlaces places = LookAtHeroes();
    // The hero who was hit decides the radio prefix, by whether he is the one being controlled.
    Name(e, RemarkPrefix(RemarkRadio::kHeroRole, hit == places.player, places.partnerNear, places.apart), plain);
    std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_%s_SHOT_%s_%d", a, b, int(count));
    const int32_t first = hit->kind == CK_DRESKO ? 0 : 1;
    e.speakers[0] = HeroAt(first);
    e.speakers[1] = HeroAt(first ^ 1);
    return Offer(m, e, 8, 2, true);
  }
  return false;
}

// Speaks only for a hero's kill. Law kills are offered each time, gang kills pass stage, chance
// and queue tests first and then use up numbered lines.
bool SayKill(SpeechManager* m, GameEntity* killerEntity, GameEntity* killedEntity) {
  CharacterEntity* killer = AsSpeechCharacter(killerEntity);
  CharacterEntity* killed = AsSpeechCharacter(killedEntity);
  if (killed == nullptr || !(killed->kindFlags & EKF_CHARACTER)) return false;
  const int32_t slot = HeroSlot(killer);
  // A null killer has slot -1 and leaves here too.
  if (slot < 0) return false;
  LineEntry e;
  if (IsLaw(killed->kind)) {
    const int32_t variant = NextVariant(m, 2);
    std::snprintf(e.streamName, sizeof e.streamName, "s_%skill%sdefault%d.wav", TrashTalkSpeakerName(killer->kind),
                  TrashTalkSpeakerName(killed->kind), int(variant));
    std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_LiskS_SUBTITLE_TEST");
    const int32_t first = killer->kind == CK_DRESKO ? 1 : 0;
    e.speakers[0] = HeroAt(first);
    e.speakers[1] = HeroAt(first ^ 1);
    return Offer(m, e, 10, 3, true);
  }
  if (!IsGang(killed->kind)) return false;
  // Gang kills stay silent in act 4 stage 1, and in act 5 stage 1 while the controlled hero holds
  // the PSG sniper rifle.
  if (CurrentAct == 4 && CurrentStage == 1) return false;
  CharacterEntity* player = ControlledHero();
  if (CurrentAct == 5 && CurrentStage == 1 && player != nullptr && player->CurrentWeaponKind() == WK_SNIPER_PSG)
    return false;
  if (zRandom() % 6 != 0 || QueueBusy(m)) return false;
  // Advanced before the offer, and separately for each hero; a refused line is not offered again
  // under its number.
  const int32_t count = ++m->gangKillRemarks[slot];
  bool named = false;
  const int32_t number = KillRemarkNumber(count, &named);
  if (number == 0) return false;
  const char* a = TrashTalkSpeakerName(killer->kind);
  // Count 4 against a russian gives "s_fenwaldkillrussian4.wav", count 9 gives
  // "s_fenwaldkillgeneric3.wav".
  const char* word = named ? TrashTalkSpeakerName(killed->kind) : "generic";
  char plain[96];
  std::snprintf(plain, sizeof plain, "s_%skill%s%d.wav", a, word, int(number));
  const HeroPlaces places = LookAtHeroes();
  Name(e, RemarkPrefix(RemarkRadio::kHeroRole, killer == places.player, places.partnerNear, places.apart), plain);
  std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_%s_KILLED_%s_%d", a, word, int(number));
  const int32_t first = killer->kind == CK_DRESKO ? 0 : 1;
  e.speakers[0] = HeroAt(first);
  e.speakers[1] = HeroAt(first ^ 1);
  return Offer(m, e, 11, 2, true);
}

// Works one way only: the controlled hero's grenade hurting his partner. The reverse says nothing.
bool SayGrenadeHurt(SpeechManager* m, GameEntity* attackerEntity, GameEntity* hurtEntity) {
  const HeroPlaces places = LookAtHeroes();
  CharacterEntity* attacker = AsSpeechCharacter(attackerEntity);
  CharacterEntity* hurt = AsSpeechCharacter(hurtEntity);
  if (attacker == nullptr || attacker != places.player || hurt == nullptr || hurt != places.partner) return false;
  LineEntry e;
  // With one variant the number is always 1, but the shared counter still advances.
  const int32_t variant = NextVariant(m, 1);
  const char* a = TrashTalkSpeakerName(attacker->kind);
  const char* b = TrashTalkSpeakerName(hurt->kind);
  std::snprintf(e.streamName, sizeof e.streamName, "s_%sgrenade%s%d.wav", a, b, int(variant));
  std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "STR_%s_GRENADE_%s_%d", a, b, int(variant));
  e.speakers[0] = attacker;
  e.speakers[1] = hurt;
  return Offer(m, e, 16, 3, true);
}

bool SayNearDeath(SpeechManager* m, GameEntity* character) {
  const HeroPlaces places = LookAtHeroes();
  // The last test matters when both sides are null, which would otherwise compare as equal.
  if (character == nullptr || AsSpeechCharacter(character) != places.player || places.player == nullptr) return false;
  return SayHeroComment(m, 17);
}

// Goes to QueueLine directly instead of through Offer, because the priority and radio routing come
// from the event.
bool SayLevelLine(SpeechManager* m, const SpeechEvent& ev) {
  if (CurrentAct == 4 && CurrentStage == 2 && TheActionPointMode != nullptr && TheActionPointMode->bossFight)
    return false;
  // Entities without the player flag become null speakers.
  auto heroOrNull = [](GameEntity* g) -> CharacterEntity* {
    return g != nullptr && (g->kindFlags & EKF_PLAYER) ? AsSpeechCharacter(g) : nullptr;
  };
  LineEntry e;
  e.speakers[0] = heroOrNull(ev.second);
  e.speakers[1] = ev.takePart ? heroOrNull(ev.first) : nullptr;
  const HeroPlaces places = LookAtHeroes();
  // The null test keeps an absent partner from matching an empty speaker.
  const bool partnerSpeaks = places.partner != nullptr &&
                             (e.speakers[0] == places.partner || e.speakers[1] == places.partner);
  char given[sizeof ev.streamName + 1];
  // The precision bounds the read, so a name that fills the event's field without a terminator is
  // still copied correctly; the extra byte holds the terminator.
  std::snprintf(given, sizeof given, "%.*s", int(sizeof ev.streamName), ev.streamName);
  // The plain name is used only when the partner takes part and the heroes are together.
  Name(e, partnerSpeaks && !places.apart ? "" : "r_", given);
  for (char* c = e.streamName; *c != 0; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
  std::snprintf(e.subtitleKey, sizeof e.subtitleKey, "%.*s", int(sizeof ev.subtitleKey), ev.subtitleKey);
  e.kind = 15;
  e.priority = ev.priority;
  e.hasLipSync = 1;
  e.listenerFreeze = 1;
  UpperCaseKey(e.subtitleKey);
  return m->QueueLine(e, 1, ev.radioRouting, 0) != 0;
}

// `first` and `second` change meaning with the type: shooter and hit, killer and killed, or
// attacker and hurt. The builders' results are dropped, so a refused line is not retried here.
void OnTrashTalkEvent(SpeechManager* m, const SpeechEvent& e) {
  if (m == nullptr) return;
  switch (e.type) {
    case 2: SayShot(m, e.first, e.second, e.hitLocation, e.hitPoint); break;
    case 3: SayKill(m, e.first, e.second); break;
    case 5: SayLevelLine(m, e); break;
    case 6: SayGrenadeHurt(m, e.first, e.second); break;
    case 7: SayNearDeath(m, e.first); break;
    default: break;
  }
}
