/*
 * Logs a fight as text by comparing the characters with what was remembered of them at the
 * previous call. LogFightPlay walks the active sectors, hands each character with an AI to look,
 * which prints the differences and stores the new values, and then checks the controlled hero's
 * health separately. Changes that come and go between two calls leave no trace. ResetFightLog must
 * run before a world's characters go, or a new character at an old address would inherit the old
 * record.
 */
#include "game/stage/fightlog.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

// The -1 values make a character's first AI state and request count as changes, so they are logged
// when it is first seen.
struct Seen {
  CharacterEntity* character = nullptr;
  bool shown = false;
  int32_t state = -1, internalState = -1;
  int32_t request = -1;
  bool firing = false;
  int32_t health = 0;
  bool headLost = false;
};
std::vector<Seen> seen;
PlayerEntity* hero = nullptr;
int32_t heroHealth = 0;

const char* nameOf(CharacterEntity* c) {
  CTWorldNode* node = c->Node();
  return node != nullptr ? node->m_name : "?";
}

void logAt(const char* what, CharacterEntity* c, const char* detail) {
  const ZVector& p = c->transform.position;
  zkPrintf("Fight: %s %s at (%.1f, %.1f, %.1f)%s\n", nameOf(c), what, double(p.x), double(p.y), double(p.z), detail);
}

void look(CharacterEntity* c) {
  Seen* s = nullptr;
  for (Seen& e : seen)
    if (e.character == c) s = &e;
  // Health starts at its present value, so damage taken before the first look is not reported,
  // while shown starts false and a visible character is logged as appearing. The pointer is taken
  // after push_back, which may move the records.
  if (s == nullptr) {
    seen.push_back(Seen{c});
    s = &seen.back();
    s->health = int32_t(c->health);
  }
  CTWorldNode* node = c->Node();
  const bool shown = node != nullptr && node->IsVisible() && node->IsEnabled() && !(c->renderFlags & 1);
  if (shown != s->shown) logAt(shown ? "appears" : "is hidden", c, "");
  s->shown = shown;
  if (CAIBase* ai = c->ai) {
    if (ai->state != s->state || ai->internalState != s->internalState) {
      char detail[96];
      std::snprintf(detail, sizeof detail, ": AI %s, sub-state %d", AIStateName(ai->state), int(ai->internalState));
      // A change of sub-state alone is logged only in AI_ACTION and AI_HIDE, but it is remembered
      // in every state.
      if (ai->state != s->state || ai->state == AI_ACTION || ai->state == AI_HIDE) logAt("thinks", c, detail);
      s->state = ai->state;
      s->internalState = ai->internalState;
    }
  }
  if (CCharacterRequest* r = c->request) {
    if (r->currentRequest != s->request) {
      char detail[64];
      std::snprintf(detail, sizeof detail, ": request %d", int(r->currentRequest));
      logAt("moves", c, detail);
      s->request = r->currentRequest;
    }
    // Only the change from not firing to firing is logged, so a long burst gives one line.
    const bool firing = r->firing != 0;
    if (firing && !s->firing) logAt("fires", c, "");
    s->firing = firing;
  }
  const int32_t health = int32_t(c->health);
  if (health != s->health) {
    char detail[64];
    std::snprintf(detail, sizeof detail, ": health %d -> %d", int(s->health), int(health));
    logAt("is hit", c, detail);
    s->health = health;
  }
  if (c->headLost && !s->headLost) logAt("loses his head", c, "");
  s->headLost = c->headLost != 0;
}

}  // namespace

void ResetFightLog() {
  // Its memory goes too: the world's end is checked for leaks.
  std::vector<Seen>().swap(seen);
  hero = nullptr;
  heroHealth = 0;
}

void LogFightPlay() {
  MainGameWorld* world = CurrentWorld;
  if (world == nullptr) return;
  PlayerEntity* controlled = ControlledHero();
  for (int32_t i = 0; i < world->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = world->Sector(i);
    if (s == nullptr || !s->active) continue;
    for (CharacterEntity* c : SectorCharacters(s))
      if (c != nullptr && c != controlled && (c->kindFlags & EKF_CHARACTER) && c->ai != nullptr) look(c);
  }
  // A change of hero only sets a new baseline: going from a hero with 100 to one with 60 is not
  // logged as a hit. The old pointer is compared here but not followed.
  if (controlled != hero) {
    hero = controlled;
    heroHealth = hero != nullptr ? int32_t(hero->health) : 0;
  } else if (hero != nullptr && int32_t(hero->health) != heroHealth) {
    char detail[64];
    std::snprintf(detail, sizeof detail, ": health %d -> %d", int(heroHealth), int(hero->health));
    logAt("is hit", hero, detail);
    heroHealth = int32_t(hero->health);
  }
}
