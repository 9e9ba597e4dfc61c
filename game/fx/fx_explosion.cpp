/*
 * Runs the one-shot blast effects: an effect owns its parts, places them through its transform and
 * keeps running while at least one part or the light flash still reports work. A part's Emit fills
 * a fixed array from a float block, the particle list's Update ages and moves the entries, and
 * Draw reads the same per-particle words back, so Emit and Draw must agree on the place of each
 * word. Textures are looked up once, when an effect is built, while lump models, lump sweeps and
 * lighting go through the shared surroundings pointer at each use.
 */
#include "game/fx/fx_explosion.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/effectworld.h"
#include "game/fx/fx_emitter.h"
#include "game/shell/gamesettings.h"

namespace {
// Borrowed, not owned. Null is a normal state that each use below tests first. An effect built
// while it is null keeps its null textures even if a system is set later.
ExplosionSurroundings* theSurroundings = nullptr;
}  // namespace

void SetExplosionSurroundings(ExplosionSurroundings* surroundings) { theSurroundings = surroundings; }
ExplosionSurroundings* TheExplosionSurroundings() { return theSurroundings; }

// The values are read by bare index, so their order is fixed: 0 count, 3 lifetime without texture
// frames, 5 longest delay, 6 and 7 speed and variation, 8 and 9 size and variation, 10 size
// change, 14 and 15 spin, 16 to 23 colour and its change, 24 spawn radius, 25 drag, 26 gravity.
const float kFireballBlock[27] = {1,    0,   0,   1.0f, 0.5f, 0.1f, 10.5f, 0.1f, 200, 0.5f, 10, 0, 0, 0.9f,
                                  0,    0,   1,   1,    1,    1,    0,     0,    0,   0,    0,  0, 40};
// Not the fireball's order: 2 and 3 are life and variation, 4 the longest delay, 5 and 6 speed, 7
// and 8 width, 10 the start delay, 11 and 12 the fade limits, 23 the spawn radius, 26 the switch
// for the glow pass.
const float kSparksBlock[27] = {15, 0, 1, 0.9f, 0, 550.5f, 0.9f, 3, 0.5f, 0, 0, 0, 0.9f, 0,
                                0,  1, 1, 1,    1, 0,      0,    0, 0,    0, 0.1f, 450, 1};
// Equal to kSparksBlock but for the last value: 0 leaves out the glow sprites.
const float kElecSparksBlock[27] = {15, 0, 1, 0.9f, 0, 550.5f, 0.9f, 3, 0.5f, 0, 0, 0, 0.9f, 0,
                                    0,  1, 1, 1,    1, 0,      0,    0, 0,    0, 0.1f, 450, 0};
// Here 1 and 2 are life and variation, 4 and 5 speed, 6 and 7 size, 9 the start delay, 12 and 13
// spin, 22 the spawn radius, 23 drag, 24 gravity.
const float kSmokeBlock[25] = {5,    5,    0.5f, 0.1f, 100, 0.9f, 30, 0.5f, 30, 0, 0.1f, 0.7f, 0.09f,
                               0.1f, 0.9f, 0.9f, 0.9f, 0.4f, 0,  0,  0,    0,  150, 0.5f, -30};
// Emit reads 1 and 2 as speed and variation, 3 as spawn radius and 4 as gravity; the number of
// lumps is kRecords.
const float kDebrisBlock[5] = {30, 800, 0.2f, 20, 900};

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// v x (1 - k/2 + k r).
float Varied(float v, float k) { return v * (1.0f - k / 2.0f + k * FxRandom()); }

// (0, 0, 1) turned about X by -e and about Y by -h.
ZVector RandomDirection(float e, float h) {
  const ZVector z{0.0f, 0.0f, 1.0f, 0.0f};
  ZVector d;
  zVectorRotateXY(&d, &z, -e, -h);
  d.w = 0.0f;
  return d;
}

// Corrects by one turn at most, so the angle may leave the range by less than a full turn per
// step.
float Wrap(float a) {
  if (a < 0.0f) a += kTwoPi;
  if (a > kTwoPi) a -= kTwoPi;
  return a;
}

void SetFlagWord(float& word, uint8_t value) {
  // The word is used as raw storage: its first byte holds the flag and the other three are zero.
  // It must not be read back as a float value.
  word = 0.0f;
  std::memcpy(&word, &value, 1);
}

ZTexture* ExplosionTexture(int32_t slot) {
  return theSurroundings != nullptr ? theSurroundings->Texture(slot) : nullptr;
}


// The way one second ahead from the contact c, with `back` times the part
// heading into the surface (normal n) turned back.
ZVector BounceAhead(const ZVector& position, const ZVector& velocity, const ZVector& c, const ZVector& n, float back) {
  // A position offset and one second of velocity are added, so the result can be used directly as
  // the new velocity. It differs from the old one by the particle's offset from the contact.
  ZVector q{position.x + velocity.x - c.x, position.y + velocity.y - c.y, position.z + velocity.z - c.z, 0.0f};
  const float k = q.x * n.x + q.y * n.y + q.z * n.z;
  // Only motion into the surface is changed; n must have unit length. With k = -100 and back =
  // -1.5 the normal part gains 150 and ends at +50, with back = -1.1 it ends at +10.
  if (k < 0.0f) {
    q.x += n.x * (back * k);
    q.y += n.y * (back * k);
    q.z += n.z * (back * k);
  }
  return q;
}

// A delayed particle already has life 1, so the delay has to be tested as well.
bool Visible(const ListParticle& p) { return p.life >= 0.0f && p.delay <= 0.0f; }
}  // namespace

// blockSize may not exceed the 27 floats of values. The smoke passes 25 and leaves the last two at
// 0.
ExplosionPart::ExplosionPart(CEffect* effect, const float* block, int32_t blockSize) : owner(effect) {
  std::memcpy(values, block, sizeof(float) * size_t(blockSize));
}

ExplosionPart::~ExplosionPart() { delete[] particles; }

bool ExplosionPart::Allocate(int32_t n) {
  // Each part calls this once, from its constructor; a second call would leak the first array. On
  // failure count is 0, so the loops over the particles do nothing.
  if (n < 1) n = 1;
  particles = new (std::nothrow) ListParticle[size_t(n)]();
  count = particles != nullptr ? n : 0;
  return particles != nullptr;
}

ZVector ExplosionPart::Position() const {
  ZVector p{0.0f, 0.0f, 0.0f, 1.0f};
  if (owner->transform != nullptr) owner->transform->GetPosition(&p);
  p.w = 1.0f;
  return p;
}

// Only x is used, so the parts scale uniformly whatever y and z hold.
float ExplosionPart::Scale() const {
  ZVector s{1.0f, 1.0f, 1.0f, 1.0f};
  if (owner->transform != nullptr) owner->transform->GetScale(&s);
  return s.x;
}

// ---- Fireball ----

ExplosionFireball::ExplosionFireball(CEffect* effect, const float* block, ZTexture* add, ZTexture* dark)
    : ExplosionPart(effect, block, 27), additive(add), darkening(dark) {
  Allocate(int32_t(values[0]));
}

void ExplosionFireball::Emit() {
  const float s = Scale();
  const ZVector P = Position();
  int32_t frames = 0;
  if (additive != nullptr) zdGetTextureInfo(additive, nullptr, nullptr, nullptr, &frames, nullptr);
  // One frame every 1/24 s.
  const float L = frames > 0 ? float(frames) * 2.5f / 60.0f : values[3];
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    float* w = p.words;
    // Resets all words, so it has to come before they are filled; w stays valid because the
    // particle is overwritten in place.
    p = ListParticle{};
    p.kind = 0;
    p.life = 1.0f;
    // Life is a fraction that falls from 1 to 0 in L seconds, whatever L is.
    p.lifeRate = -1.0f / L;
    p.delay = FxRandom() * values[5];
    w[12] = FxRandom() * kPi / 2.0f - kPi / 4.0f;
    w[13] = (FxRandom() * values[15] + values[14]) * kPi;
    if (FxRandom() > 0.5f) w[13] = -w[13];
    for (int c = 0; c < 4; ++c) {
      const float v = values[16 + c];
      // Each channel varies by 5 percent either way: 1 becomes 120.65 to 133.35. The change below
      // is a share of this varied value, spread over L.
      w[c] = (v - 0.05f * v + 0.1f * v * FxRandom()) * 127.0f;
      w[4 + c] = values[20 + c] != 0.0f ? (1.0f / L) * values[20 + c] * w[c] : 0.0f;
    }
    // One draw serves both dimensions, which keeps the sprite square. At scale 1 a size of 200
    // with variation 0.5 gives 150 to 250.
    w[8] = w[10] = Varied(s * values[8], s * values[9]);
    w[9] = w[11] = Varied(s * values[10], s * values[9]);
    const float e = FxRandom() * kPi / 2.0f;
    const ZVector d = RandomDirection(e, FxRandom() * kTwoPi);
    const float radius = FxRandom() * values[24] * s;
    // Lifted by half its size, so that a sprite placed by its centre does not sink halfway below
    // the blast point.
    p.position = ZVector{P.x + d.x * radius, P.y + d.y * radius + w[8] / 2.0f, P.z + d.z * radius, 1.0f};
    const float speed = Varied(s * values[6], s * values[7]);
    p.velocity = ZVector{d.x * speed, d.y * speed, d.z * speed, 0.0f};
    p.drag = values[25];
    p.gravity = values[26];
    // The fade drives the texture frame.
    w[14] = 0.0f;
    w[15] = 1.0f / L;
    SetFlagWord(w[17], 1);
    p.physics = 1;
  }
  started = 1;
}

bool ExplosionFireball::Update(float dt) {
  // Finished is latched, and the list is not advanced again afterwards. Before Emit the part
  // counts as running.
  if (started && !finished && !CParticleList::Update(dt)) finished = 1;
  return !finished;
}

void ExplosionFireball::Pass(ZTexture* texture) {
  int32_t frames = 0;
  zdGetTextureInfo(texture, nullptr, nullptr, nullptr, &frames, nullptr);
  // No frame is -1, so the first visible particle sets its frame; later ones set it only when it
  // differs from the one before.
  int32_t shown = -1;
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    if (!Visible(p)) continue;
    if (frames > 1) {
      // Word 14 is the elapsed share of the lifetime: 0.5 of 24 frames shows frame 12.
      const int32_t frame = int32_t(float(frames) * p.words[14]);
      if (frame != shown) zdSetTextureFrame(texture, frame);
      shown = frame;
    }
    zdDrawSprite(&p.position, p.words[10], p.words[8], p.words[12], texture, 0, 0, 96, 96, 96, 127, nullptr, 0.0f);
  }
}

void ExplosionFireball::Draw() {
  if (!started || alive == 0) return;
  // The darkening pass goes first, so the additive pass lands on top of it. A missing texture
  // skips its pass, and with neither nothing is drawn.
  if (darkening != nullptr) {
    zdSetRenderState(ZRENDERSTATE_BLENDMODE, 3, 0);
    current = darkening;
    Pass(darkening);
  }
  if (additive != nullptr) {
    zdSetRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
    current = additive;
    Pass(additive);
  }
}

// ---- Sparks ----

ExplosionSparks::ExplosionSparks(CEffect* effect, const float* block, ZTexture* tex, ZTexture* glowTexture)
    : ExplosionPart(effect, block, 27), startDelay(block[10]), texture(tex), glow(glowTexture) {
  // The segments run parallel to the particles, index for index. If only they fail to allocate,
  // the sparks still fly but do not collide.
  if (Allocate(int32_t(values[0]))) segments = new (std::nothrow) FxSegment[size_t(count)]();
}

ExplosionSparks::~ExplosionSparks() { delete[] segments; }

void ExplosionSparks::Emit() {
  const float s = Scale();
  const ZVector P = Position();
  // The shared direction lies 5 to 65 degrees up. It carries over from spark to spark, which
  // gathers them into jets.
  float elevation = FxRandom() * kPi / 3.0f + kPi / 36.0f;
  float heading = FxRandom() * kTwoPi;
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    float* w = p.words;
    p = ListParticle{};
    p.kind = 1;
    // One factor of 0.25 to 2.25 scales life, width and speed together, so long-lived sparks also
    // tend to be wide and fast.
    const float e = 2.0f * FxRandom() + 0.25f;
    float L = Varied(values[2], values[3]) * e;
    if (L == 0.0f) L = values[2];
    p.life = 1.0f;
    p.lifeRate = -1.0f / L;
    p.delay = FxRandom() * values[4];
    for (int c = 0; c < 4; ++c) {
      w[4 + c] = values[15 + c] * 127.0f;
      w[8 + c] = values[19 + c] != 0.0f ? (1.0f / L) * values[19 + c] * w[4 + c] : 0.0f;
    }
    float width = Varied(s * values[7], s * values[8]) * e;
    // With the block's 3 and 0.5 at scale 1 the widest draw is 3 x 1.25 x 2.25 = 8.4, which is cut
    // to 8.
    if (width > 8.0f) width = 8.0f;
    w[12] = w[14] = width;
    w[13] = w[15] = Varied(s * values[9], s * values[8]);
    // Four draws in ten start a new jet; the others keep the last direction and only get the
    // jitter of up to 5 degrees below.
    if (zRandom() % 10 < 4) {
      elevation = FxRandom() * kPi / 3.0f + kPi / 36.0f;
      heading = FxRandom() * kTwoPi;
    }
    const float je = FxRandom() * kPi / 18.0f - kPi / 36.0f;
    const float jh = FxRandom() * kPi / 18.0f - kPi / 36.0f;
    const ZVector d = RandomDirection(elevation + je, heading + jh);
    const float radius = FxRandom() * values[23] * s;
    p.position = ZVector{P.x + d.x * radius, P.y + d.y * radius, P.z + d.z * radius, 1.0f};
    // The beam's tail starts at its head, in words 0 to 3. That is why the colours sit at 4 to 7
    // here and not at 0 to 3 as in the other parts.
    std::memcpy(&w[0], &p.position, sizeof p.position);
    SetFlagWord(w[16], 1);
    const float speed = Varied(e * values[5] * s, s * values[6]);
    p.velocity = ZVector{d.x * speed, d.y * speed, d.z * speed, 0.0f};
    p.drag = values[24];
    p.gravity = values[25];
    p.physics = 1;
  }
  started = 1;
}

bool ExplosionSparks::Update(float dt) {
  if (!started) {
    // Emission waits for the delay and reads the transform at that moment. With a delay of 0 it
    // happens in the first Update, and the new sparks are first moved in the next one.
    startDelay -= dt;
    if (startDelay <= 0.0f) Emit();
    return true;
  }
  if (finished) return false;
  if (!CParticleList::Update(dt)) {
    finished = 1;
    return false;
  }
  EffectWorld* world = TheEffectWorld();
  if (segments == nullptr || world == nullptr) return true;
  // Starts inverted, so the first active segment sets all six limits.
  float box[6] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    const ListParticle& p = particles[i];
    FxSegment& g = segments[i];
    // Sparks do not collide in the first twentieth of their life, nor once they have come to rest.
    // Inactive entries keep old end points, so the flag has to be written before the loop skips
    // them.
    g.active = p.life > 0.0f && p.life < 0.95f && p.physics;
    if (!g.active) continue;
    g.start = p.position;
    // The list has already moved the spark, so this segment looks ahead over the next step,
    // assuming it is as long as this one.
    g.end = ZVector{p.position.x + dt * p.velocity.x, p.position.y + dt * p.velocity.y,
                    p.position.z + dt * p.velocity.z, 1.0f};
    const float a[3] = {g.start.x, g.start.y, g.start.z}, b[3] = {g.end.x, g.end.y, g.end.z};
    for (int k = 0; k < 3; ++k) {
      box[k] = std::fmin(box[k], std::fmin(a[k], b[k]) - segmentRadius);
      box[3 + k] = std::fmax(box[3 + k], std::fmax(a[k], b[k]) + segmentRadius);
    }
    any = true;
  }
  if (!any) return true;
  FxSegmentHit hits[kMaxHits];
  int32_t n = world->CollideSegments(box, segments, count, segmentRadius, kMaxHits, hits);
  if (n > kMaxHits) n = kMaxHits;
  for (int32_t h = 0; h < n; ++h) {
    // The segment index is also the particle index, so it is checked before it is used on the
    // array.
    if (hits[h].segment < 0 || hits[h].segment >= count) continue;
    ListParticle& p = particles[hits[h].segment];
    const ZVector& c = hits[h].point;
    const ZVector& nn = hits[h].normal;
    // Half the speed into the surface bounces back.
    const ZVector q = BounceAhead(p.position, p.velocity, c, nn, -1.5f);
    p.velocity = q;
    // Set off the surface along the normal, so the next segment does not start on the contact.
    p.position = ZVector{c.x + nn.x, c.y + nn.y, c.z + nn.z, 1.0f};
    // On ground that faces mostly upward, a spark slower than 0.1 on each axis comes to rest;
    // clearing physics also takes it out of later collision tests.
    if (nn.y > 0.5f && std::fabs(q.x) < 0.1f && std::fabs(q.y) < 0.1f && std::fabs(q.z) < 0.1f) p.physics = 0;
  }
  return true;
}

void ExplosionSparks::Draw() {
  if (!started || alive == 0) return;
  zdSetTexture(0, texture);
  {
    // The inner block matters: the batch draws when it is destroyed, which must happen before the
    // glow texture is set and before the second batch uses the shared vertices.
    FxStripBatch beams(8, 11);
    for (int32_t i = 0; i < count; ++i) {
      ListParticle& p = particles[i];
      if (!Visible(p)) continue;
      const float* w = p.words;
      const int32_t a = int32_t(w[7]);
      // Up to values[12] the head's alpha follows life: with 127 and a limit of 0.9, life 0.45
      // gives 63. Above it the other branch starts from 0 at life 1.
      float head = 0.0f;
      if (p.life <= values[12])
        head = float(a) * p.life / values[12];
      else if (p.life >= values[11])
        head = float(a) * (1.0f - (p.life - values[11]) / (1.0f - values[11]));
      const int32_t headColour[4] = {int32_t(w[4]), int32_t(w[5]), int32_t(w[6]), int32_t(head)};
      // Alpha 0 at the tail makes each beam fade out along its length.
      const int32_t tailColour[4] = {int32_t(w[4]), int32_t(w[5]), int32_t(w[6]), 0};
      ZVector tail;
      std::memcpy(&tail, &w[0], sizeof tail);
      // A beam that is not visible is not committed, so the next one is written into the same
      // slot.
      if (zdDrawBeam(&p.position, w[14], w[12], headColour, &tail, w[14], w[12], tailColour, texture, beams.Slot(),
                     0.0f))
        beams.Commit();
    }
  }
  if (values[26] == 0.0f) return;
  zdSetTexture(0, glow);
  FxStripBatch sprites(4, 6);
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    if (!Visible(p)) continue;
    // The glow fades through its colour while alpha stays at 127: at life 0.5 it is 16, 8, 0.
    if (zdDrawSprite(&p.position, 50.0f, 50.0f, 0.0f, nullptr, 0, 0, int32_t(32.0f * p.life),
                     int32_t(16.0f * p.life), 0, 127, sprites.Slot(), 0.0f))
      sprites.Commit();
  }
}

// ---- Smoke ----

ExplosionSmoke::ExplosionSmoke(CEffect* effect, const float* block, ZTexture* tex)
    : ExplosionPart(effect, block, 25), startDelay(block[9]), texture(tex) {
  Allocate(int32_t(values[0]));
}

void ExplosionSmoke::Emit() {
  const float s = Scale();
  const ZVector P = Position();
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    float* w = p.words;
    p = ListParticle{};
    p.kind = 0;
    float L = Varied(values[1], values[2]);
    if (L == 0.0f) L = values[1];
    p.life = 1.0f;
    p.lifeRate = -1.0f / L;
    w[12] = FxRandom() * 360.0f;
    w[13] = (FxRandom() * values[13] + values[12]) * kPi;
    if (FxRandom() > 0.5f) w[13] = -w[13];
    // One draw for all three channels keeps the smoke grey, from 96 to 128.
    w[0] = w[1] = w[2] = 96.0f + 32.0f * FxRandom();
    w[3] = 32.0f + 64.0f * FxRandom();
    w[8] = w[10] = Varied(s * values[6], s * values[7]);
    w[9] = w[11] = Varied(s * values[8], s * values[7]);
    const float e = FxRandom() * kPi / 2.0f;
    const ZVector d = RandomDirection(e, FxRandom() * kTwoPi);
    const float radius = FxRandom() * values[22] * s;
    p.position = ZVector{P.x + d.x * radius, P.y + d.y * radius + w[8] / 4.0f, P.z + d.z * radius, 1.0f};
    const float ve = FxRandom() * kPi / 4.0f;
    // The velocity has its own direction, within 45 degrees of the horizontal, so a puff need not
    // move straight away from the blast point.
    const ZVector v = RandomDirection(ve, FxRandom() * kTwoPi);
    const float speed = Varied(s * values[4], s * values[5]);
    p.velocity = ZVector{v.x * speed, v.y * speed, v.z * speed, 0.0f};
    p.drag = values[23];
    // The smoke rises.
    p.gravity = values[24] / 4.0f + 0.75f * FxRandom();
    p.physics = 1;
  }
  started = 1;
}

bool ExplosionSmoke::Update(float dt) {
  if (!started) {
    startDelay -= dt;
    if (startDelay <= 0.0f) Emit();
    return true;
  }
  if (!finished && !CParticleList::Update(dt)) finished = 1;
  return !finished;
}

void ExplosionSmoke::Draw() {
  if (!started || alive == 0) return;
  zdSetTexture(0, texture);
  FxStripBatch sprites(4, 6);
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    if (!Visible(p)) continue;
    float* w = p.words;
    // Caps the size in the particle itself, not just for this draw. Clearing words 9 and 11 as
    // well keeps it from growing past the limit again.
    if (w[8] > 300.0f || w[10] > 300.0f) {
      w[8] = w[10] = 300.0f;
      w[9] = w[11] = 0.0f;
    }
    if (zdDrawSprite(&p.position, w[10], w[8], w[12], nullptr, 0, 0, int32_t(w[0]), int32_t(w[1]), int32_t(w[2]),
                     int32_t(w[3] * p.life), sprites.Slot(), 0.0f))
      sprites.Commit();
  }
}

// ---- Debris ----

ExplosionDebris::ExplosionDebris(CEffect* effect) : owner(effect) {
  std::memcpy(values, kDebrisBlock, sizeof values);
  // The scale is read once here and kept for emission, collision radius and drawing, so later
  // changes of the transform's scale do not reach the lumps.
  if (owner->transform != nullptr) owner->transform->GetScale(&scale);
}

void ExplosionDebris::Emit() {
  ZVector P{0.0f, 0.0f, 0.0f, 1.0f};
  if (owner->transform != nullptr) owner->transform->GetPosition(&P);
  const float s = scale.x;
  for (DebrisRecord& d : records) {
    d = DebrisRecord{};
    d.life = 1.0f;
    // A lifetime of 2.1875 to 2.8125 seconds.
    d.lifeRate = -1.0f / (2.1875f + 0.625f * FxRandom());
    // 20 to 85 degrees of elevation.
    const float e = 0.34906584f + 1.134464f * FxRandom();
    const ZVector dir = RandomDirection(e, FxRandom() * kTwoPi);
    const float radius = FxRandom() * values[3] * s;
    d.position = ZVector{P.x + dir.x * radius, P.y + dir.y * radius, P.z + dir.z * radius, 1.0f};
    const float speed = Varied(s * values[1], s * values[2]);
    d.velocity = ZVector{dir.x * speed, dir.y * speed, dir.z * speed, 0.0f};
    d.gravity = values[4];
    d.model = zRandom() % 3;
    for (int k = 0; k < 3; ++k) {
      d.angles[k] = FxRandom() * kTwoPi;
      // 100 degrees per second about each axis; only the starting angles differ between lumps.
      d.rates[k] = 1.7453293f;
    }
    zQuaternionFromAnglesXYZ(&d.orientation, d.angles[0], d.angles[1], d.angles[2]);
  }
  alive = kRecords;
  started = 1;
}

bool ExplosionDebris::Update(float dt) {
  if (!started || finished) return !finished;
  alive = 0;
  const float radius = scale.x * 10.0f;
  for (DebrisRecord& d : records) {
    if (d.life <= 0.0f) continue;
    // Counted before ageing, so a lump that expires in this step still counts and the part
    // finishes one Update later.
    ++alive;
    d.life += dt * d.lifeRate;
    d.velocity.y -= dt * d.gravity;
    const ZVector move{dt * d.velocity.x, dt * d.velocity.y, dt * d.velocity.z, 0.0f};
    d.position.x += move.x;
    d.position.y += move.y;
    d.position.z += move.z;
    for (int k = 0; k < 3; ++k) d.angles[k] = Wrap(d.angles[k] + dt * d.rates[k]);
    zQuaternionFromAnglesXYZ(&d.orientation, d.angles[0], d.angles[1], d.angles[2]);
    ZVector c, n;
    // The position already includes this step's move, so the sweep looks one equal step ahead and
    // turns the lump before it reaches the surface.
    if (theSurroundings != nullptr && theSurroundings->SweepSphere(d.position, move, radius, &c, &n)) {
      const ZVector q = BounceAhead(d.position, d.velocity, c, n, -1.1f);
      // A tenth of the speed into the surface comes back, then all axes lose 5 percent: 100 inward
      // becomes 9.5 outward.
      d.velocity = ZVector{q.x * 0.95f, q.y * 0.95f, q.z * 0.95f, 0.0f};
      // The centre is kept one unit more than the radius away from the contact, so the next sweep
      // starts clear of it.
      d.position = ZVector{c.x + n.x * (radius + 1.0f), c.y + n.y * (radius + 1.0f), c.z + n.z * (radius + 1.0f), 1.0f};
    }
  }
  if (alive == 0) finished = 1;
  return !finished;
}

void ExplosionDebris::Draw() {
  if (!started || alive == 0 || theSurroundings == nullptr) return;
  zdSetWorldMatrixIdentity();
  // The early return stands before this push, and a missing model only skips its lump, so the pop
  // below is always reached.
  zdPushProjectionMode(1);
  for (const DebrisRecord& d : records) {
    if (d.life <= 0.0f) continue;
    ZActorInstance* model = theSurroundings->DebrisModel(d.model);
    if (model == nullptr) continue;
    // Five lumps share three model instances, so each pose must be set, updated and drawn before
    // the next lump overwrites it.
    model->position = d.position;
    model->orientation = d.orientation;
    model->scale = scale;
    zaUpdateActorInstance(model, 1);
    zaDrawActorInstance(model, 7, 6);
  }
  zdPopProjectionMode();
}

// ---- Flash ----

bool ExplosionFlash::Update(const CEffect& owner, float attenuation) {
  if (!active) return false;
  // Runs on the global FrameFactor and not on dt: at a factor of 1 the flash lasts about 30
  // updates.
  phase += FrameFactor / 30.0f;
  if (phase >= 1.0f) {
    phase = 1.0f;
    // The last step still goes on to light the models, with colour 0, and returns true; only the
    // next call reports the end.
    active = 0;
  }
  light.kind = 0;
  light.radius = 500.0f;
  light.attenuation = attenuation;
  // Falls linearly from the base colour, which the owning effect must set beforehand: 127 at phase
  // 0.5 gives 63.
  light.red = int32_t(float(base[0]) * (1.0f - phase));
  light.green = int32_t(float(base[1]) * (1.0f - phase));
  light.blue = int32_t(float(base[2]) * (1.0f - phase));
  light.position = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  if (owner.transform != nullptr) owner.transform->GetPosition(&light.position);
  light.position.w = 1.0f;
  if (theSurroundings != nullptr) theSurroundings->LightModels(light);
  return true;
}

// ---- The two effects ----

CFxExplosion::CFxExplosion(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                           bool withDebris)
    : CEffect(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, 0),
      fireball(this, kFireballBlock, ExplosionTexture(EXPLOSIONTEX_FIREBALL),
               ExplosionTexture(EXPLOSIONTEX_FIREBALL_DARKENING)),
      sparks(this, kSparksBlock, ExplosionTexture(EXPLOSIONTEX_SPARK), ExplosionTexture(EXPLOSIONTEX_GLOW)),
      smoke(this, kSmokeBlock, ExplosionTexture(EXPLOSIONTEX_SMOKE)) {
  // The fireball's Update never emits, so it has to be started here. Sparks and smoke start
  // themselves in Update. The transform is already usable because the base class is built before
  // the parts.
  fireball.Emit();
  if (withDebris) {
    // If the allocation fails the pointer stays null and the explosion runs without lumps.
    debris = new (std::nothrow) ExplosionDebris(this);
    if (debris != nullptr) debris->Emit();
  }
  hasDebris = debris != nullptr;
  flash.base[0] = 127;
  flash.base[1] = 64;
  flash.base[2] = 0;
}

CFxExplosion::~CFxExplosion() { delete debris; }

bool CFxExplosion::Update(float dt) {
  bool running = fireball.Update(dt);
  // The call stands left of the ||, so each part is updated even when an earlier one is still
  // running. The other way round, short-circuiting would freeze the later parts.
  running = sparks.Update(dt) || running;
  running = smoke.Update(dt) || running;
  if (debris != nullptr) running = debris->Update(dt) || running;
  running = flash.Update(*this, 0.000166667f) || running;
  return running;
}

namespace {
// Shared by both effects; T needs smoke, fireball and sparks members. Depth writes are off, so the
// order of the calls decides what covers what: smoke first, sparks last.
template <class T>
void DrawBursts(T& fx) {
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  fx.smoke.Draw();
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  fx.fireball.Draw();
  // Set again because the fireball changes the blend mode itself and ends in mode 3 when it has
  // only a darkening texture.
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  fx.sparks.Draw();
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}
}  // namespace

void CFxExplosion::Draw() {
  DrawBursts(*this);
  // Drawn after the pops, so the lumps use the caller's depth and blend states and not those of
  // the bursts.
  if (debris != nullptr) debris->Draw();
}

CFxElecExplosion::CFxElecExplosion(EffectDefinition* definition, CEffectTransform* transform, float lifetime)
    : CEffect(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, 0),
      fireball(this, kFireballBlock, ExplosionTexture(EXPLOSIONTEX_ELECTRIC_FLASH), nullptr),
      sparks(this, kElecSparksBlock, ExplosionTexture(EXPLOSIONTEX_ELECTRIC_SPARK),
             ExplosionTexture(EXPLOSIONTEX_GLOW)),
      smoke(this, kSmokeBlock, ExplosionTexture(EXPLOSIONTEX_SMOKE)) {
  // The null darkening texture reduces this fireball to its additive pass.
  fireball.Emit();
  flash.base[0] = 0;
  flash.base[1] = 64;
  flash.base[2] = 127;
}

bool CFxElecExplosion::Update(float dt) {
  bool running = fireball.Update(dt);
  running = sparks.Update(dt) || running;
  running = smoke.Update(dt) || running;
  // Flag bit 0 of the frame timer selects an attenuation three times as large; without a timer the
  // smaller one applies.
  const float attenuation =
      (TheFrameTimer != nullptr && (TheFrameTimer->flags & 1u)) ? 0.002f : 0.000666667f;
  running = flash.Update(*this, attenuation) || running;
  return running;
}

void CFxElecExplosion::Draw() { DrawBursts(*this); }
