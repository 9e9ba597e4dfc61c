/*
 * Releases a single burst of droplets on the first Update and ends once they are all dead.
 * CFxSpray fills the particle array and leaves the later work on it to CSpriteSystem.
 * CFxBloodSpray runs that same Update first, then derives a swept segment for each live droplet
 * and one box around them all.
 */
#include "game/fx/fx_spray.h"

#include <algorithm>
#include <new>

#include "engine/kernel/zkernel.h"
#include "game/fx/effectworld.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

CFxSpray::CFxSpray(EffectDefinition* definition, CEffectTransform* transform, float lifetime)
    : CSpriteSystem(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_SPRITES) {
  value22 = values[22];
  total = ValueInt(0);
  if (transform != nullptr) {
    transform->GetPosition(&position);
    ZVector scale{0.0f, 0.0f, 0.0f, 0.0f};
    transform->GetScale(&scale);
    zVectorNormalise(&direction, &scale);
  }
  for (int c = 0; c < 4; ++c) colour[c] = ValueFloat(11 + c);
  floorTest = ValueInt(21);
  ZVector hero;
  EffectWorld* world = TheEffectWorld();
  // The hero's height is divided by 100, so 250 becomes 2.5; without a world or a controlled hero
  // the floor is 0.
  floorHeight = world != nullptr && world->ControlledHeroPosition(&hero) ? hero.y / 100.0f : 0.0f;
  texture = FindEffectTexture(values[1]);
}

bool CFxSpray::Update(float dt) {
  const int32_t n = std::min(total, particleCount);
  // Read before the loop, so the whole burst goes out in one pass and later passes only count the
  // dead.
  const bool wasReleased = released != 0;
  deadCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    SpriteParticle& p = particles[i];
    if (p.life <= 0.0f && !wasReleased) {
      SpriteParticle q{};
      q.position = position;
      const float sizeVariation = ValueFloat(9);
      q.width = q.size = FxVary(ValueFloat(7), sizeVariation) * 100.0f;
      q.widthRate = q.sizeRate = FxVary(ValueFloat(8), sizeVariation) * 100.0f;
      q.velocity.x = (direction.x * 140.0f + FxSigned() * 50.0f) * ValueFloat(24);
      // direction.y plays no part here: a draw of 0.5 gives 175 before value 25 scales it.
      q.velocity.y = (FxRandom() * 250.0f + 50.0f) * ValueFloat(25);
      q.velocity.z = (direction.z * 140.0f + FxSigned() * 50.0f) * ValueFloat(26);
      const float spinBase = ValueFloat(19), spinVariation = ValueFloat(20);
      q.angle = (spinBase == 0.0f && spinVariation == 0.0f) ? 0.0f : FxRandom() * kTwoPi;
      q.angleRate = (FxRandom() * spinVariation + spinBase) * kPi;
      if (FxRandom() > 0.5f) q.angleRate = -q.angleRate;
      const float seconds = FxVary(ValueFloat(2), ValueFloat(3));
      const float scale = texture != nullptr ? 127.0f : 255.0f;
      for (int c = 0; c < 4; ++c) {
        q.colour[c] = colour[c] * scale;
        // Spread over the lifetime, the change adds up to the value times the starting colour: -1
        // with colour 127 and 2 seconds gives -63.5 per second.
        q.colourRateA[c] = seconds != 0.0f ? ValueFloat(15 + c) * q.colour[c] / seconds : 0.0f;
      }
      // A droplet without a lifetime stays dead rather than living for ever.
      if (seconds > 0.0f) {
        q.life = 1.0f;
        q.lifeRate = -1.0f / seconds;
      }
      p = q;
    } else if (p.life <= 0.0f) {
      ++deadCount;
    }
    p.velocity.y -= ValueFloat(6);
  }
  released = 1;
  // deadCount was taken before this call's motion, so the spray ends on the Update after its last
  // droplet dies. With n at 0 it ends on the second Update.
  if (wasReleased && deadCount >= n) {
    // The effects editor keeps the spray to show it again.
    const GameState* current = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
    if (current == nullptr || current->stateId != GAMESTATE_EFFECTSEDITOR) return false;
  }
  return CSpriteSystem::Update(dt);
}

void CFxSpray::Draw() {
  DrawEmitter(*this, 0, ValueInt(23), false);
}

CFxBloodSpray::CFxBloodSpray(EffectDefinition* definition, CEffectTransform* transform, float lifetime)
    : CFxSpray(definition, transform, lifetime) {
  // If the allocation fails, segments stays null and the effect runs as a plain spray without
  // segments or box.
  segments = new (std::nothrow) SpraySegment[size_t(particleCount)]();
}

CFxBloodSpray::~CFxBloodSpray() { delete[] segments; }

bool CFxBloodSpray::Update(float dt) {
  const bool alive = CFxSpray::Update(dt);
  if (!alive || segments == nullptr) return alive;
  // With no live droplet the box keeps its old corners, so readers must test anyActive first.
  anyActive = false;
  for (int32_t i = 0; i < particleCount; ++i) {
    const SpriteParticle& p = particles[i];
    SpraySegment& s = segments[i];
    s.active = p.life > 0.0f;
    if (!s.active) continue;
    s.start = p.position;
    // The base has already run, so the segment reaches ahead from the droplet's present position
    // by one more step of dt.
    s.end = ZVector{p.position.x + dt * p.velocity.x, p.position.y + dt * p.velocity.y,
                    p.position.z + dt * p.velocity.z, 1.0f};
    const ZVector lo{std::min(s.start.x, s.end.x) - segmentRadius, std::min(s.start.y, s.end.y) - segmentRadius,
                     std::min(s.start.z, s.end.z) - segmentRadius, 1.0f};
    const ZVector hi{std::max(s.start.x, s.end.x) + segmentRadius, std::max(s.start.y, s.end.y) + segmentRadius,
                     std::max(s.start.z, s.end.z) + segmentRadius, 1.0f};
    // The first live segment replaces the old box instead of widening it. A path from x 10 to 14
    // with radius 5 gives 5 to 19.
    if (!anyActive) {
      boundsMin = lo;
      boundsMax = hi;
      anyActive = true;
      continue;
    }
    boundsMin = ZVector{std::min(boundsMin.x, lo.x), std::min(boundsMin.y, lo.y), std::min(boundsMin.z, lo.z), 1.0f};
    boundsMax = ZVector{std::max(boundsMax.x, hi.x), std::max(boundsMax.y, hi.y), std::max(boundsMax.z, hi.z), 1.0f};
  }
  return true;
}
