/*
 * Steers a flock by rewriting the velocities of the sprite particles, while FlockMember holds the
 * state, speed and timer of the particle with the same index. Each Update picks one slice of
 * members, measures their distances and directions to the whole flock, and then runs Step on them.
 * Step moves a member through flying, returning and perched, and calls Boids for the flying ones.
 * The tables must be filled before Step, since Boids reads its neighbours from them.
 * CSpriteSystem::Update runs last, with the new velocities.
 */
#include "game/fx/fx_flocking.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/kernel/zkernel.h"
#include "game/fx/fx_emitter.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Boids passes dot products through this before acos, because rounding can push them just past 1,
// where acos gives NaN.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const ZVector& v) { return std::sqrt(Dot(v, v)); }
}  // namespace

CFxFlock::CFxFlock(EffectDefinition* definition, CEffectTransform* transform, float lifetime, uint32_t)
    : CSpriteSystem(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_ACTORS) {
  const bool actors = ValueInt(18) != 0;
  drawMode = actors ? SPRITEDRAW_ACTORS : SPRITEDRAW_SPRITES;
  texture = FindEffectTexture(values[20]);
  if (values[19] != 0 && TheGameResourceManager != nullptr) {
    model = new ResourceActor(zkStringCRC("general\\effects"), values[19], &modelTransform, 0, nullptr);
    if (model != nullptr) TheGameResourceManager->Add(model);
  }
  // The limits apply in this order, so the particle count has the last word: 200 asked with 50
  // particles goes to 128 and then to 50.
  memberCount = ValueInt(0);
  if (memberCount < 1) memberCount = 1;
  if (memberCount > kMaxMembers) memberCount = kMaxMembers;
  if (memberCount > particleCount) memberCount = particleCount;
  spawnRadius = ValueFloat(2) * 100.0f;
  separationWeight = ValueFloat(10) * 100.0f;
  cohesionWeight = ValueFloat(11);
  alignmentWeight = ValueFloat(12);
  maxSpeed = ValueFloat(4) * 100.0f;
  minSpeed = ValueFloat(5) * 100.0f;
  maxTurn = ValueFloat(6);
  // Two thirds of the top speed, but not below the minimum: 900 and 700 give 700, since 600 would
  // be too slow.
  cruiseSpeed = std::fmax(maxSpeed * 2.0f / 3.0f, minSpeed);
  maxSteering = ValueFloat(7) * 100.0f;
  // Halved because Boids measures the angle from the heading to one side only.
  halfViewAngle = ValueFloat(9) * 0.5f;
  neighbourRadius = ValueFloat(8) * 100.0f;
  members = new (std::nothrow) FlockMember[size_t(memberCount)]();
  // Square tables with row i and column j for the pair i, j; 128 members need 16384 entries each.
  distances = new (std::nothrow) float[size_t(memberCount) * size_t(memberCount)]();
  directions = new (std::nothrow) ZVector[size_t(memberCount) * size_t(memberCount)]();
  // If an allocation fails the flock is empty: the member loops do nothing and the destructor
  // still frees whichever arrays were made.
  if (members == nullptr || distances == nullptr || directions == nullptr) memberCount = 0;
  const bool perching = ValueInt(13) != 0;
  for (int32_t i = 0; i < memberCount; ++i) {
    FlockMember& m = members[i];
    SpriteParticle& p = particles[i];
    m.state = FLOCK_FLYING;
    if (perching) {
      zRandom();
      if ((zRandomSeed & 0x10000u) == 0) m.state = FLOCK_PERCHED;
    }
    const float first = FxRandom(), second = FxRandom();
    const ZVector x{1.0f, 0.0f, 0.0f, 0.0f};
    ZVector tilted, d;
    // The x axis is tilted up or down by at most a quarter turn and then spun about y. A second
    // draw of 0.5 gives no tilt, so the direction is level.
    zVectorRotateZ(&tilted, &x, second * kPi - kPi / 2.0f);
    zVectorRotateY(&d, &tilted, first * kTwoPi);
    // Preset to the origin because Home writes nothing when there is no transform.
    ZVector home{0.0f, 0.0f, 0.0f, 1.0f};
    Home(&home);
    if (m.state == FLOCK_FLYING) {
      const float reach = FxRandom() * spawnRadius;
      p.position = ZVector{home.x + d.x * reach, home.y + d.y * reach, home.z + d.z * reach, 1.0f};
      TakeOff(i, -1.0f);
      m.duration = FxRandom() * ValueFloat(15);
    } else {
      const float reach = FxRandom() * 10.0f;
      // Perched members start within a small ball whose centre is raised by value 14, the same
      // height that Step steers returning members to.
      p.position = ZVector{home.x + d.x * reach, home.y + d.y * reach + ValueFloat(14) * 100.0f,
                           home.z + d.z * reach, 1.0f};
      p.velocity = ZVector{0.0f, 0.0f, 0.0f, 0.0f};
      m.duration = FxRandom() * ValueFloat(16);
    }
    m.timer = 0.0f;
    p.life = 0.5f;
    p.lifeRate = 0.0f;
    if (!actors) {
      for (int c = 0; c < 4; ++c) {
        const float v = ValueFloat(23 + c);
        // Spreads each channel by 5 percent either way: a value of 1 with a draw of 0 gives 0.95 *
        // 127, with a draw of 1 it gives 1.05 * 127.
        p.colour[c] = (v - 0.05f * v + 0.1f * v * FxRandom()) * 127.0f;
      }
      p.size = ValueFloat(22);
      p.width = ValueFloat(21);
    } else {
      p.size = 1.0f;
      p.sizeRate = 0.0f;
      ZQuaternion q;
      zQuaternionFromDirection(&q, &p.velocity, 0.0f);
      // For model copies colourRateA carries the orientation quaternion, not a colour rate; Step
      // writes it the same way.
      std::memcpy(p.colourRateA, &q, sizeof q);
      // The members never age (life 0.5): with the fade-out starting there
      // and a colour alpha of 1 the copies are drawn opaque.
      p.colour[3] = 1.0f;
    }
  }
  if (actors) fadeOutStart = 0.5f;
  sliceCount = ValueInt(1);
  if (sliceCount > memberCount) sliceCount = memberCount;
  // Keeps the division below valid even when memberCount is 0.
  if (sliceCount < 1) sliceCount = 1;
  // Rounded down, so Update gives the remainder to the last slice: 10 members in 3 slices are
  // stepped as 3, 3 and 4.
  membersPerSlice = memberCount / sliceCount;
  currentSlice = 0;
  firstMember = 0;
}

CFxFlock::~CFxFlock() {
  // The pointer was taken from the model's instance, so it is dropped before the model is
  // released.
  actor = nullptr;
  if (model != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(model);
  delete[] members;
  delete[] distances;
  delete[] directions;
}

// False means there is no usable position; without a transform out is left untouched.
bool CFxFlock::Home(ZVector* out) const { return transform != nullptr && transform->GetPosition(out) != 0; }

// Speed below 0: a random share of the maximum.
void CFxFlock::TakeOff(int32_t i, float speed) {
  // Picks a signed random amount on each axis, then scales the vector to the chosen speed, so the
  // draws settle only the direction.
  const float z = FxSigned(), y = FxSigned(), x = FxSigned();
  members[i].speed = speed >= 0.0f ? speed : FxRandom() * maxSpeed;
  ZVector v{x, y, z, 0.0f};
  zVectorSetLengthInPlace(&v, members[i].speed);
  particles[i].velocity = v;
}

// Sends perched and returning members off too, at full speed. The new flight time is value 15 plus
// a random share of it: 4 with a draw of 0.5 gives 6 seconds on the timer before the member turns
// for home.
void CFxFlock::Scatter() {
  if (ValueInt(13) == 0) return;
  for (int32_t i = 0; i < memberCount; ++i) {
    members[i].state = FLOCK_FLYING;
    TakeOff(i, maxSpeed);
    members[i].timer = 0.0f;
    members[i].duration = ValueFloat(15) + FxRandom() * ValueFloat(15);
  }
}

bool CFxFlock::Update(float dt) {
  // Looked up on every update because the model may finish loading after the flock was made.
  actor = model != nullptr && model->IsLoaded() ? model->instance : nullptr;
  if (memberCount > 0) {
    if (currentSlice >= sliceCount) {
      currentSlice = 0;
      firstMember = 0;
    }
    int32_t last = firstMember + membersPerSlice;
    if (last > memberCount || currentSlice == sliceCount - 1) last = memberCount;
    const int32_t n = memberCount;
    // Zero marks a pair as not yet measured in this update, so the distances must be cleared each
    // time. The directions need no clearing, as both entries are rewritten whenever a pair is
    // measured.
    std::memset(distances, 0, sizeof(float) * size_t(n) * size_t(n));
    for (int32_t i = firstMember; i < last; ++i)
      for (int32_t j = 0; j < n; ++j) {
        // Skips pairs already filled in from the other side. Coincident members keep distance 0
        // and are simply measured again.
        if (j == i || distances[i * n + j] != 0.0f) continue;
        const ZVector& a = particles[i].position;
        const ZVector& b = particles[j].position;
        const ZVector ab{b.x - a.x, b.y - a.y, b.z - a.z, 0.0f};
        const float d = zFastSqrt(Dot(ab, ab));
        distances[i * n + j] = distances[j * n + i] = d;
        // Two members in one place have no direction between them.
        const ZVector dir = d > 0.0f ? ZVector{ab.x / d, ab.y / d, ab.z / d, 0.0f} : ZVector{0, 0, 0, 0};
        // Row i, column j points from member i to member j; the mirrored entry gets the opposite
        // sign.
        directions[i * n + j] = dir;
        directions[j * n + i] = ZVector{-dir.x, -dir.y, -dir.z, 0.0f};
      }
    // Step changes velocities and not positions, so the distances stay valid for the whole slice.
    // Later members do see the new velocities of earlier ones.
    for (int32_t i = firstMember; i < last; ++i) Step(i, dt);
    firstMember += membersPerSlice;
    ++currentSlice;
  }
  // The result is dropped: the flock does not end because the base class says so.
  CSpriteSystem::Update(dt);
  return true;
}

void CFxFlock::Step(int32_t i, float dt) {
  FlockMember& m = members[i];
  SpriteParticle& p = particles[i];
  // Advances only when the member's slice is stepped: with 4 slices, one frame's time is added
  // every fourth update.
  m.timer += FrameTimeUnscaled;
  // Returning members are left out because they end their state by arriving, not by running out of
  // time.
  if (ValueInt(13) != 0 && m.duration < m.timer && m.state != FLOCK_RETURNING) {
    m.timer = 0.0f;
    m.duration = FxRandom() * 5.0f;
    if (m.state == FLOCK_PERCHED) {
      m.state = FLOCK_FLYING;
      TakeOff(i, -1.0f);
      // Flights chosen here last up to twice as long as rests, which take the plain draw times 5.
      // Values 15 and 16 shape the first durations set in the constructor.
      m.duration *= 2.0f;
    } else {
      m.state = FLOCK_RETURNING;
    }
  }
  if (m.state == FLOCK_PERCHED) return;
  if (m.state == FLOCK_RETURNING) {
    ZVector home;
    // Without a home point the member keeps its present velocity and stays in the returning state.
    if (!Home(&home)) return;
    const ZVector v{home.x - p.position.x, home.y + ValueFloat(14) * 100.0f - p.position.y, home.z - p.position.z,
                    0.0f};
    const float d = Length(v);
    // Within 10 units counts as arrived; the member stops where it is and is not snapped to the
    // perch.
    if (d < 10.0f) {
      m.state = FLOCK_PERCHED;
      p.velocity = ZVector{0.0f, 0.0f, 0.0f, 0.0f};
      m.speed = 0.0f;
      m.timer = 0.0f;
      m.duration = FxRandom() * 5.0f;
    } else if (d < dt * maxSpeed) {
      // Full speed would pass the perch in this step, so the remaining offset serves as the
      // velocity. With a top speed of 900 and dt of 0.04 this begins below 36 units.
      p.velocity = v;
      m.speed = d;
    } else {
      p.velocity = ZVector{v.x / d * maxSpeed, v.y / d * maxSpeed, v.z / d * maxSpeed, 0.0f};
      m.speed = maxSpeed;
    }
  } else {
    Boids(i, dt);
  }
  // A stopped member has no direction to face, so it keeps the orientation of its last movement.
  if (drawMode == SPRITEDRAW_ACTORS && Dot(p.velocity, p.velocity) > 0.0f) {
    ZQuaternion q;
    zQuaternionFromDirection(&q, &p.velocity, 0.0f);
    std::memcpy(p.colourRateA, &q, sizeof q);
  }
}

// Adds up the pulls of the visible neighbours, or wanders when there are none, then adds the pull
// towards home. The sum is cut to maxSteering and turned to within maxTurn of the current velocity
// before it is applied. The time step is not used: the steering is added once per call.
void CFxFlock::Boids(int32_t i, float) {
  FlockMember& m = members[i];
  SpriteParticle& p = particles[i];
  const int32_t n = memberCount;
  ZVector heading{0.0f, 0.0f, 0.0f, 0.0f};
  // Relies on speed matching the length of the velocity. For a member at rest the heading stays
  // zero, so every angle below comes out as a quarter turn.
  if (std::fabs(m.speed) >= 0.01f)
    heading = ZVector{p.velocity.x / m.speed, p.velocity.y / m.speed, p.velocity.z / m.speed, 0.0f};
  int32_t neighbours = 0;
  ZVector separation{0, 0, 0, 0}, positions{0, 0, 0, 0}, velocities{0, 0, 0, 0};
  for (int32_t j = 0; j < n; ++j) {
    if (j == i) continue;
    const float d = distances[i * n + j];
    const ZVector& dir = directions[i * n + j];
    // The state of the other member is not checked, so perched and returning ones count as
    // neighbours too.
    if (d > neighbourRadius || std::acos(Clamp(Dot(heading, dir), -1.0f, 1.0f)) > halfViewAngle) continue;
    ++neighbours;
    // The strength falls off with distance: a weight of 200 gives 2 at 100 units and 20 at 10.
    // Coincident members are skipped to avoid dividing by zero.
    if (d > 0.0f) {
      separation.x += dir.x * separationWeight / d;
      separation.y += dir.y * separationWeight / d;
      separation.z += dir.z * separationWeight / d;
    }
    positions.x += particles[j].position.x;
    positions.y += particles[j].position.y;
    positions.z += particles[j].position.z;
    velocities.x += particles[j].velocity.x;
    velocities.y += particles[j].velocity.y;
    velocities.z += particles[j].velocity.z;
  }
  ZVector steering;
  if (neighbours == 0) {
    // Wander: a nudge along x, z or y, then a length of 4 to 10, positive
    // when slower than the cruise speed.
    const float f = (m.speed - cruiseSpeed) / maxSpeed;
    const float length = Clamp(std::fabs(f), 4.0f, 10.0f);
    steering = p.velocity;
    const float nudge = f >= 0.0f ? 4.0f : -4.0f;
    // For a draw spread evenly over 0 to 1, x and z each get 45 percent and y the remaining 10, so
    // the wandering is mostly level.
    const float r = FxRandom();
    if (r < 0.45f)
      steering.x += nudge;
    else if (r < 0.9f)
      steering.z += nudge;
    else
      steering.y += nudge;
    zVectorSetLengthInPlace(&steering, f <= 0.0f ? length : -length);
  } else {
    const float k = 1.0f / float(neighbours);
    ZVector centre{positions.x * k - p.position.x, positions.y * k - p.position.y, positions.z * k - p.position.z, 0};
    ZVector average{velocities.x * k, velocities.y * k, velocities.z * k, 0.0f};
    // Reduced to unit length so that the weights alone set the pull, however far the centre or
    // however fast the neighbours.
    zVectorNormalise(&centre, &centre);
    zVectorNormalise(&average, &average);
    steering = ZVector{separation.x + centre.x * cohesionWeight + average.x * alignmentWeight,
                       separation.y + centre.y * cohesionWeight + average.y * alignmentWeight,
                       separation.z + centre.z * cohesionWeight + average.z * alignmentWeight, 0.0f};
  }
  ZVector home;
  // Leaves before the velocity is touched, so without a home point a flying member holds its
  // course.
  if (!Home(&home)) return;
  ZVector toHome{home.x - p.position.x, home.y - p.position.y, home.z - p.position.z, 0.0f};
  zVectorNormalise(&toHome, &toHome);
  // The direction has unit length, so the pull towards home is equally strong at any distance.
  const float homing = ValueFloat(3);
  steering.x += toHome.x * homing;
  steering.y += toHome.y * homing;
  steering.z += toHome.z * homing;
  float length = Length(steering);
  if (length > maxSteering) {
    zVectorSetLengthInPlace(&steering, maxSteering);
    length = maxSteering;
  }
  // The angle between the steering and the current velocity, from their dot product over both
  // lengths.
  const float a = std::acos(Dot(steering, p.velocity) / length / m.speed);
  if (a > maxTurn) {
    ZQuaternion q0, q1, q;
    zQuaternionFromDirection(&q1, &steering, 0.0f);
    zQuaternionFromDirection(&q0, &p.velocity, 0.0f);
    // Goes only the allowed part of the way from the velocity to the steering: a limit of 0.5 and
    // an angle of 2 give a fraction of 0.25. The steering keeps its length.
    zQuaternionSlerp(&q, &q0, &q1, maxTurn / a);
    ZVector dir;
    float roll;
    zQuaternionToDirection(&dir, &q, &roll);
    steering = ZVector{dir.x * length, dir.y * length, dir.z * length, 0.0f};
  }
  // At age 0 the steering replaces the random take-off velocity; later it is added to it.
  if (age == 0.0f) {
    p.velocity = steering;
  } else {
    p.velocity.x += steering.x;
    p.velocity.y += steering.y;
    p.velocity.z += steering.z;
  }
  const float damping = ValueFloat(17);
  // Divides only the vertical speed, on each step: 2 halves it, and 0 switches this off.
  if (damping != 0.0f) p.velocity.y /= damping;
  // Speed and velocity are brought back into agreement here, since the heading and turn angle of
  // the next step divide by speed.
  m.speed = zFastSqrt(Dot(p.velocity, p.velocity));
  if (m.speed > maxSpeed) {
    zVectorSetLengthInPlace(&p.velocity, maxSpeed);
    m.speed = maxSpeed;
  } else if (m.speed < minSpeed) {
    zVectorSetLengthInPlace(&p.velocity, minSpeed);
    m.speed = minSpeed;
  }
}
