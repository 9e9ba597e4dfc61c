// The 2D pair tests between points, segments and circles, and the dispatcher.
// Moving tests sweep A; contacts found by sweeps are kept in order of time.
#include <cmath>
#include <cstring>

#include "engine/collision/collide2d_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zc2d;

namespace zc2d {

// Tests a moving shape A against a resting shape B: a dispatcher picks one routine per pair of
// body types, and each routine first tests the start pose, then sweeps. Sweeps reduce to simpler
// pairs: ends of segments and centres of circles move as points, and B's features move the
// opposite way against a resting A and are mapped back. The recursion ends because those point
// sweeps call the line and circle tests without motion. Routines clear bit 0 of the first
// contact's startOverlap and set it when a moving A already touches B. Other contact fields are
// written as the flags ask, so internal calls must request each field they read.
ZContact gScratch[2];

V2 Rotate(V2 v, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Vectors shorter than kTiny come back undivided, so a degenerate normal stays near zero instead
// of becoming infinite. With the keep-normal flag the length is left as computed, so code that
// needs a unit vector must not rely on this result.
V2 Normalised(V2 v, std::uint32_t flags) {
  if (flags & ZCOLLIDE2D_KEEPNORMAL) return v;
  const float l = Length(v);
  return l < kTiny ? v : V2{v.x / l, v.y / l};
}

// Ignores the keep-normal flag, unlike Normalised, because its caller steps a whole radius along
// the result.
V2 UnitOr(V2 v) {
  const float l = Length(v);
  return l < kTiny ? v : V2{v.x / l, v.y / l};
}

// Touches just the fields whose flags are set and leaves startOverlap alone, so a caller can fill
// a contact in several passes with different flag masks. Fields without a flag keep whatever the
// contact held before.
void Write(ZContact* c, std::uint32_t flags, V2 point, V2 normal, float time, V2 second, float depth) {
  if (flags & ZCOLLIDE2D_TIME) c->time = time;
  if (flags & ZCOLLIDE2D_POINT) c->point = {point.x, point.y, 0.0f, 1.0f};
  if (flags & ZCOLLIDE2D_NORMAL) c->normal = {normal.x, normal.y, 0.0f, 1.0f};
  if (flags & ZCOLLIDE2D_SECONDPOINT) c->secondPoint = {second.x, second.y, 0.0f, 1.0f};
  if (flags & ZCOLLIDE2D_DEPTH) c->depth = depth;
}

// A's pose at time t in one call: p turned about the centre by angle * t, then shifted by d * t.
// Passing null for an absent displacement skips the shift.
V2 Move(V2 p, const Motion& m, float t) {
  float out[2];
  const float in[2] = {p.x, p.y};
  const float centre[2] = {m.centre.x, m.centre.y};
  const float d[2] = {m.d.x, m.d.y};
  zMovePoint2D(out, in, m.hasD ? d : nullptr, m.angle, centre, t);
  return {out[0], out[1]};
}

// Records that a moving A touches B at the start. True tells the caller to return one contact at
// once with nothing but that mark in it; false means go on and write the contact, which is also
// the answer for an A at rest, where no mark is set.
bool MarkStart(ZContact* contacts, const Motion& m, std::uint32_t flags) {
  if (!m.moving()) return false;
  contacts[0].startOverlap |= 1;
  return (flags & ZCOLLIDE2D_OVERLAPONLY) != 0;
}

// Inserts one swept contact by time and returns the new count. A time of zero or less, or one that
// is not a number, is refused. With max 2 and times 0.2 and 0.6 held, a hit at 0.4 goes to slot 1,
// 0.6 drops out and the count stays 2. Hits at equal times keep their order of arrival.
std::int32_t Merge(ZContact* contacts, std::int32_t count, std::int32_t max, const ZContact& found) {
  if (!(found.time > 0.0f) || max <= 0) return count;
  std::int32_t at = 0;
  while (at < count && contacts[at].time <= found.time) ++at;
  if (at >= max) return count;
  const std::int32_t keep = count < max ? count : max - 1;
  for (std::int32_t k = keep; k > at; --k) contacts[k] = contacts[k - 1];
  // The start mark belongs to slot 0 and not to the contact that happens to lie there, so it is
  // saved before the slot is overwritten. It is read even while the array is empty, which is why
  // callers clear it before their first merge.
  const std::int32_t flagsAt0 = contacts[0].startOverlap;
  contacts[at] = found;
  contacts[at].startOverlap = at == 0 ? flagsAt0 : 0;
  return count < max ? count + 1 : max;
}

// A displacement of (0, 0) counts as none, so callers can branch on hasD alone. Without a centre A
// turns about the reference, for which the routines pass A's first point or its circle's centre.
Motion MakeMotion(const float* displacement, float angle, const float* centre, V2 reference) {
  Motion m;
  m.hasD = displacement && (displacement[0] != 0.0f || displacement[1] != 0.0f);
  m.d = displacement ? V2{displacement[0], displacement[1]} : V2{0.0f, 0.0f};
  m.angle = angle;
  m.centre = centre ? V2{centre[0], centre[1]} : reference;
  return m;
}

}  // namespace zc2d

// Turns about the centre's starting position first and adds the shift afterwards, which equals
// turning about a centre that travels along. Point (1, 0) about the origin with angle pi, d (2, 0)
// and t 0.5 turns to (0, 1) and ends at (1, 1). At t 0 the point is returned exactly. The result
// is stored last, so out may be point.
void zMovePoint2D(float* out, const float* point, const float* d, float angle, const float* centre, float t) {
  float x = point[0], y = point[1];
  if (angle != 0.0f && centre && t != 0.0f) {
    const V2 r = Rotate({point[0] - centre[0], point[1] - centre[1]}, angle * t);
    x = centre[0] + r.x;
    y = centre[1] + r.y;
  }
  if (t != 0.0f && d && (d[0] != 0.0f || d[1] != 0.0f)) {
    x += t * d[0];
    y += t * d[1];
  }
  out[0] = x;
  out[1] = y;
}

float zVector2DLength(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

namespace {

// The time along a straight path from p with displacement d at which it reaches x.
float TimeAlong(V2 x, V2 p, V2 d) { return d.x != 0.0f ? (x.x - p.x) / d.x : (d.y != 0.0f ? (x.y - p.y) / d.y : 0.0f); }

// A point of A moving along 15 chords (rotation with or without translation):
// each chord is a straight sweep by `straight`, its time rescaled into the step.
template <typename Straight>
std::int32_t Chords(V2 p, const Motion& m, std::uint32_t flags, ZContact* contacts, std::int32_t max,
                    Straight straight) {
  std::int32_t count = 0;
  V2 from = p;
  for (int i = 0; i < 15 && count < max; ++i) {
    // The last chord ends at 15/15, exactly t = 1, and each chord starts where the one before
    // ended, so the path has no gaps. The arc itself is replaced by straight pieces, so hits lie
    // on the chords and each chord gives at most one.
    const V2 to = Move(p, m, static_cast<float>(i + 1) / 15.0f);
    ZContact hit{};
    if (straight(from, Sub(to, from), &hit)) {
      // A hit halfway along the fourth chord (i = 3) becomes 3/15 + 0.5/15, about 0.233 of the
      // whole step.
      float t = static_cast<float>(i) / 15.0f + hit.time / 15.0f;
      if (t > 1.0f) t = 1.0f;
      V2 point{hit.point.x, hit.point.y};
      V2 normal{hit.normal.x, hit.normal.y};
      Write(&contacts[count], flags, point, normal, t, Add(m.centre, Scale(m.d, t)), 0.0f);
      // The routine cleared the mark of slot 0 alone, and that slot may already carry the start
      // mark; later slots still hold the caller's old data and are cleared here.
      if (count > 0) contacts[count].startOverlap = 0;
      ++count;
    }
    from = to;
  }
  return count;
}

// A point of A turning about the centre without moving meets each crossing
// x[0..n) of its circle with B once a turn. Each crossing's angle from the
// point is taken the way the point turns; the crossings are met in the order
// of those angles, turn after turn, while the angle is within the turn still
// left (widened by `reach`). normalAt(x, left) gives the normal at a crossing.
template <typename NormalAt>
std::int32_t Turns(V2 p, const Motion& m, const V2* x, std::int32_t n, float reach, std::uint32_t flags,
                   ZContact* contacts, std::int32_t max, NormalAt normalAt) {
  // Both callers make sure that p is off the centre, as r2 divides below.
  const V2 o = m.centre, po = Sub(p, o);
  const float r2 = Dot(po, po);
  V2 at[2];
  float alpha[2];
  for (std::int32_t i = 0; i < n && i < 2; ++i) {
    const V2 xo = Sub(x[i], o);
    // Rounding can push the cosine just past 1 or -1, where acos would give a value that is not a
    // number.
    float c = Dot(po, xo) / r2;
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    alpha[i] = std::acos(c);
    // acos yields 0 to pi and cannot tell the two directions apart. The sign of the cross product
    // settles it: a crossing a quarter turn clockwise comes out as pi/2 and becomes 3 pi/2
    // counter-clockwise.
    if (xo.x * po.y - po.x * xo.y > 0.0f) alpha[i] = kTwoPi - alpha[i];  // counter-clockwise from the point
    at[i] = x[i];
  }
  if (n > 2) n = 2;
  if (n == 2 && alpha[1] < alpha[0]) {
    std::swap(alpha[0], alpha[1]);
    std::swap(at[0], at[1]);
  }
  float step = -kTwoPi, sign = 1.0f;
  if (m.angle < 0.0f) {
    // Clockwise: the same crossings at negative angles, the nearest now the larger.
    for (std::int32_t i = 0; i < n; ++i) alpha[i] -= kTwoPi;
    // Taking away a full turn reverses which crossing is met first: pi/2 and pi become -3 pi/2 and
    // -pi, and a clockwise point reaches -pi sooner. The swap keeps the first entry the nearest,
    // so contacts come out in order of time.
    if (n == 2) {
      std::swap(alpha[0], alpha[1]);
      std::swap(at[0], at[1]);
    }
    step = kTwoPi;
    sign = -1.0f;
  }
  std::int32_t count = 0;
  float left = m.angle;
  for (std::int32_t k = 0;; ++k) {
    for (std::int32_t i = 0; i < n && count < max; ++i) {
      // Compared with the angle still left, not with the whole angle, so the final partial turn
      // reports just the crossings it gets to.
      if (!(std::fabs(alpha[i]) < std::fabs(left) + reach)) continue;
      // The k whole turns already made are added back before dividing. For an angle of 5 pi and a
      // crossing at pi/2 the times are 0.1, 0.5 and 0.9, while `left` runs 5 pi, 3 pi, pi.
      float t = (alpha[i] + static_cast<float>(k) * kTwoPi * sign) / m.angle;
      if (i > 0 && t > 1.0f) t = 1.0f;
      if (count > 0) contacts[count].startOverlap = 0;
      Write(&contacts[count], flags, at[i], normalAt(at[i], left), t, o, 0.0f);
      ++count;
    }
    // Every whole turn left meets the nearest crossing, so a full array (or
    // an angle that is not a number) ends the turns as surely as their end.
    if (count >= max || !(std::fabs(left) >= kTwoPi)) break;
    left += step;
  }
  return count;
}

// A point of A turning about the centre without moving meets B where its
// circle crosses B: cross(circle, found) finds at most two crossings (their
// points) of that circle with B.
template <typename Cross, typename NormalAt>
std::int32_t TurnInto(V2 p, const Motion& m, float reach, std::uint32_t flags, ZContact* contacts, std::int32_t max,
                      Cross cross, NormalAt normalAt) {
  const float r = Length(Sub(p, m.centre));
  if (!(r > 0.0f)) return 0;  // turning about itself it stays where it is
  const ZShape2DCircle circle{m.centre.x, m.centre.y, r};
  ZContact found[2] = {};
  // The crossings are looked for on the full circle, without regard to how far the point turns;
  // Turns then keeps those within the angle. `cross` must ask for points, as those are read next.
  const std::int32_t n = cross(circle, found);
  V2 x[2];
  for (std::int32_t i = 0; i < n && i < 2; ++i) x[i] = {found[i].point.x, found[i].point.y};
  return Turns(p, m, x, n, reach, flags, contacts, max, normalAt);
}

}  // namespace

// ---------------------------------------------------------------------------
// Point against point, segment and circle

std::int32_t zcCollide2DPointPoint(const void* a, const void* b, const float* d, float angle, const float* centre,
                                   std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  // Start contact needs exactly equal coordinates. Otherwise the method depends on the motion:
  // turn and shift together compare positions at candidate times, a pure turn goes through Turns,
  // and a pure shift asks whether B lies on the segment that A travels.
  if (max <= 0) return 0;
  const V2 p = At(a, 0), q = At(b, 0);
  const Motion m = MakeMotion(d, angle, centre, p);
  contacts[0].startOverlap = 0;
  if (p.x == q.x && p.y == q.y) {
    if (MarkStart(contacts, m, flags)) return 1;
    Write(&contacts[0], flags, p, {1.0f, 0.0f}, 0.0f, m.centre, 0.0f);
    return 1;
  }
  if (!m.moving()) return 0;
  const V2 o = m.centre, po = Sub(p, o), qo = Sub(q, o);
  const float r = Length(po);
  // Turning about itself the point only moves by the displacement.
  if (m.angle != 0.0f && r > 0.0f && m.hasD) {
    // B's path against A's turn, in the frame that moves with A: where it
    // crosses the point's circle, the point must be there at the same time.
    const ZShape2DLine path{q.x, q.y, q.x - m.d.x, q.y - m.d.y};
    const ZShape2DCircle circle{o.x, o.y, r};
    ZContact found[2] = {};
    const std::int32_t n = zcCollide2DLineCircle(&path, &circle, nullptr, 0.0f, nullptr, ZCOLLIDE2D_POINT, found, 2);
    float c = po.y / r;
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    // Angles here run counter-clockwise from the +y axis, so a position is (-r sin, r cos) from
    // the centre. A point at (1, 0) has cosine 0, giving pi/2, and its positive x turns that into
    // 3 pi/2, where -sin is 1 again.
    float phi0 = std::acos(c);
    if (po.x > 0.0f) phi0 = kTwoPi - phi0;
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n && count < max; ++i) {
      const V2 x{found[i].point.x, found[i].point.y};
      // The path crosses the circle at a place, but A's point must be there too. s is when B
      // arrives, phi is A's angle at that moment, and a mismatch above kTolerance on either axis
      // discards the crossing.
      const float s = TimeAlong(x, q, Neg(m.d));
      const float phi = phi0 + s * m.angle;
      const V2 at{o.x - r * std::sin(phi), o.y + r * std::cos(phi)};
      if (!(std::fabs(at.x - x.x) <= kTolerance && std::fabs(at.y - x.y) <= kTolerance)) continue;
      // Shift plus turning speed (the radius turned a quarter, times the angle); the contact
      // normal is its opposite. `at` is in the frame travelling with A, so s * d is added to get
      // the world position.
      const V2 velocity = Add(m.d, Scale({o.y - at.y, at.x - o.x}, m.angle));
      if (count > 0) contacts[count].startOverlap = 0;
      Write(&contacts[count], flags, Add(at, Scale(m.d, s)), Normalised(Neg(velocity), flags), s > 1.0f ? 1.0f : s,
            Add(o, Scale(m.d, s)), 0.0f);
      ++count;
    }
    return count;
  }
  if (m.angle != 0.0f && !m.hasD) {
    // Only a point as far from the centre as this one can be met; it is met once a turn.
    if (!(r > 0.0f) || !(std::fabs(Dot(po, po) - Dot(qo, qo)) < kCollinear)) return 0;
    return Turns(p, m, &q, 1, 0.0f, flags, contacts, max,
                 [&](V2, float left) { return Normalised({qo.y * left, -qo.x * left}, flags); });
  }
  if (!m.hasD) return 0;
  const ZShape2DLine path{p.x, p.y, p.x + m.d.x, p.y + m.d.y};
  // Called for its yes or no: with flags 0 nothing but the start mark is written, and it goes to
  // the scratch contact so that the caller's contacts stay untouched.
  if (!zcCollide2DPointLine(&q, &path, nullptr, 0.0f, nullptr, 0, gScratch, 1)) return 0;
  Write(&contacts[0], flags, q, Normalised({-m.d.x, -m.d.y}, flags), TimeAlong(q, p, m.d), Add(m.centre, Sub(q, p)),
        0.0f);
  return 1;
}

// On-segment at the start is tested directly. A straight move becomes a segment against B, a pure
// turn intersects the point's circle with B, and turn plus shift goes through Chords with the same
// straight test.
std::int32_t zcCollide2DPointLine(const void* a, const void* b, const float* d, float angle, const float* centre,
                                  std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 p = At(a, 0), b1 = At(b, 0), b2 = At(b, 1);
  const Motion m = MakeMotion(d, angle, centre, p);
  contacts[0].startOverlap = 0;
  const V2 e = Sub(b2, b1), v = Sub(p, b1);
  // The squared dot product minus the product of squared lengths is minus the squared cross
  // product, so near zero means collinear. For a segment (0, 0) to (4, 4) the point (2, 1) gives
  // 144 - 160 = -16 and fails. (6, 6) gives 0 but lies on the extension, which the box excludes.
  const bool inBox = p.x >= std::fmin(b1.x, b2.x) && p.x <= std::fmax(b1.x, b2.x) && p.y >= std::fmin(b1.y, b2.y) &&
                     p.y <= std::fmax(b1.y, b2.y);
  const float vd = Dot(v, e);
  if (inBox && std::fabs(vd * vd - Dot(e, e) * Dot(v, v)) < kCollinear) {
    if (MarkStart(contacts, m, flags)) return 1;
    Write(&contacts[0], flags, p, Normalised({-e.y, e.x}, flags), 0.0f, m.centre, 0.0f);
    return 1;
  }
  if (!m.moving()) return 0;
  // Shared by the straight sweep and by each chord. The crossing comes from the segment test at
  // rest, which returns before any sweep, so the mutual calls end there. The normal is B's
  // perpendicular, turned to face against the step.
  auto straight = [&](V2 from, V2 step, ZContact* hit) {
    const ZShape2DLine path{from.x, from.y, from.x + step.x, from.y + step.y};
    ZContact x{};
    if (!zcCollide2DLineLine(&path, b, nullptr, 0.0f, nullptr, ZCOLLIDE2D_POINT, &x, 1)) return false;
    const V2 at{x.point.x, x.point.y};
    V2 n{b2.y - b1.y, b1.x - b2.x};
    if (Dot(step, n) > 0.0f) n = Neg(n);
    hit->time = TimeAlong(at, from, step);
    hit->point = x.point;
    n = Normalised(n, flags);
    hit->normal = {n.x, n.y, 0.0f, 1.0f};
    return true;
  };
  if (m.angle != 0.0f && !m.hasD) {
    // Turning only: the crossings of the point's circle with the segment.
    const V2 nb{e.y, -e.x};
    auto cross = [&](const ZShape2DCircle& circle, ZContact* found) {
      return zcCollide2DLineCircle(b, &circle, nullptr, 0.0f, nullptr, ZCOLLIDE2D_POINT, found, 2);
    };
    return TurnInto(p, m, kTolerance, flags, contacts, max, cross, [&](V2 at, float) {
      // Against the point's motion there; grazing, away from the centre's side.
      const V2 xo = Sub(at, m.centre);
      // This is minus the point's speed along nb, so a negative value means it moves along nb and
      // the normal must be reversed. Near zero the point runs along the segment and speed gives no
      // side; the normal is then the one pointing toward the centre.
      const float un = Dot(Scale({xo.y, -xo.x}, m.angle), nb);
      const bool reverse = un < -kTolerance || (un < kTolerance && Dot(xo, nb) > 0.0f);
      return Normalised(reverse ? Neg(nb) : nb, flags);
    });
  }
  // Turn and shift combined have no closed form here, hence the chords.
  if (m.angle != 0.0f) return Chords(p, m, flags, contacts, max, straight);
  ZContact hit{};
  if (!straight(p, m.d, &hit)) return 0;
  // With no flags the caller wants just the count.
  if (flags == 0) return 1;
  const V2 at{hit.point.x, hit.point.y};
  Write(&contacts[0], flags, at, {hit.normal.x, hit.normal.y}, hit.time, Add(m.centre, Sub(at, p)), 0.0f);
  return 1;
}

// Works on the rim unless the solid flag is set, in which case being within the disc (or,
// inverted, outside it) is already contact. A sweep can return two contacts, one entering and one
// leaving, so callers that need the first alone pass max 1.
std::int32_t zcCollide2DPointCircle(const void* a, const void* b, const float* d, float angle, const float* centre,
                                    std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 p = At(a, 0), k = At(b, 0);
  const float r = static_cast<const float*>(b)[2];
  const Motion m = MakeMotion(d, angle, centre, p);
  contacts[0].startOverlap = 0;
  const V2 e = Sub(p, k);
  const float dist = Length(e);
  if (std::fabs(dist - r) < kTolerance) {
    if (MarkStart(contacts, m, flags)) return 1;
    // At the centre of a circle of no size the normal has no direction: (1, 0).
    Write(&contacts[0], flags, p, (e.x == 0.0f && e.y == 0.0f) ? V2{1.0f, 0.0f} : Normalised(e, flags), 0.0f,
          m.centre, 0.0f);
    return 1;
  }
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  // Inverted swaps the solid side: with radius 2 and the point 3 from the centre, the outside
  // counts as solid, the depth is 1 and the normal points to the centre. Here the start mark is
  // set even for a point at rest, and no sweep follows.
  if ((flags & ZCOLLIDE2D_SOLID) && ((dist < r) != inverted)) {
    contacts[0].startOverlap |= 1;
    if (flags & ZCOLLIDE2D_OVERLAPONLY) return 1;
    V2 n = (e.x == 0.0f && e.y == 0.0f) ? V2{1.0f, 0.0f} : Normalised(e, flags);
    if (inverted) n = Neg(n);
    Write(&contacts[0], flags, p, n, 0.0f, m.centre, std::fabs(dist - r));
    return 1;
  }
  if (!m.moving()) return 0;
  // A straight path's crossings of the rim, the nearer first; one at the
  // path's very start is left out. Each with its time, point and normal.
  auto crossings = [&](V2 from, V2 step, ZContact* hits) {
    // The resting line test lists the crossing nearer the path's end first, so the two are put in
    // order here by their time. Its box has a little slack too, so a time can fall slightly
    // outside 0 to 1; the upper side is clamped.
    const ZShape2DLine path{from.x, from.y, from.x + step.x, from.y + step.y};
    ZContact x[2] = {};
    const ZShape2DCircle circle{k.x, k.y, r};
    const std::int32_t n = zcCollide2DLineCircle(&path, &circle, nullptr, 0.0f, nullptr, ZCOLLIDE2D_POINT, x, 2);
    std::int32_t count = 0;
    float along[2] = {0.0f, 0.0f};
    for (std::int32_t i = 0; i < n; ++i) {
      const V2 at{x[i].point.x, x[i].point.y};
      const float t = TimeAlong(at, from, step);
      if (t == 0.0f) continue;
      V2 nn = Sub(at, k);
      // The normal opposes the step at both crossings, so on the way out it points to the circle's
      // centre.
      if (Dot(nn, step) > 0.0f) nn = Neg(nn);
      nn = Normalised(nn, flags);
      hits[count].time = t > 1.0f ? 1.0f : t;
      hits[count].point = x[i].point;
      hits[count].normal = {nn.x, nn.y, 0.0f, 1.0f};
      along[count++] = std::fabs(t);
    }
    if (count == 2 && along[1] < along[0]) std::swap(hits[0], hits[1]);
    return count;
  };
  auto straight = [&](V2 from, V2 step, ZContact* hit) {
    ZContact hits[2] = {};
    if (!crossings(from, step, hits)) return false;
    *hit = hits[0];
    return true;
  };
  if (m.angle != 0.0f && !m.hasD) {
    // Turning only: where the point's circle crosses the circle's boundary.
    auto cross = [&](const ZShape2DCircle& path, ZContact* found) {
      // The crossing flag is needed: without it the circle test reports one contact for the
      // overlap instead of both intersection points.
      return zcCollide2DCircleCircle(&path, b, nullptr, 0.0f, nullptr, ZCOLLIDE2D_CROSSING | ZCOLLIDE2D_POINT, found, 2);
    };
    return TurnInto(p, m, 0.0f, flags, contacts, max, cross, [&](V2 at, float) {
      const V2 xo = Sub(at, m.centre);
      const V2 velocity = Scale({-xo.y, xo.x}, m.angle);
      const V2 nn = Sub(at, k);
      return Normalised(Dot(nn, velocity) > 0.0f ? Neg(nn) : nn, flags);
    });
  }
  if (m.angle != 0.0f) return Chords(p, m, flags, contacts, max, straight);
  // Moving straight: in through the rim and, further on, out through it again.
  ZContact hits[2] = {};
  // From (-3, 0) moving by (6, 0) through a unit circle at the origin: contacts at (-1, 0) and (1,
  // 0), times 1/3 and 2/3, both with normal (-1, 0).
  const std::int32_t n = crossings(p, m.d, hits);
  std::int32_t count = 0;
  for (; count < n && count < max; ++count) {
    const V2 at{hits[count].point.x, hits[count].point.y};
    if (count > 0) contacts[count].startOverlap = 0;
    Write(&contacts[count], flags, at, {hits[count].normal.x, hits[count].normal.y}, hits[count].time,
          Add(m.centre, Sub(at, p)), 0.0f);
  }
  return count;
}

// ---------------------------------------------------------------------------
// Segment against segment and circle

namespace {

// Which side of the line q1-q2 p lies on: 1 clockwise, -1 counter-clockwise. Collinear points also
// get a sign, -1 before q1, 1 beyond q2 and 0 between, so that the product of two sides works for
// collinear segments as well: on a segment from 0 to 4, points 5 and 7 give 1 (apart), -1 and 5
// give -1 (covering it).
int Side(V2 p, V2 q1, V2 q2) {
  const V2 d = Sub(q2, q1), v = Sub(p, q1);
  const float c1 = v.x * d.y, c2 = v.y * d.x;
  if (c1 > c2) return 1;
  if (c1 < c2) return -1;
  if (v.x * d.x < 0.0f || v.y * d.y < 0.0f) return -1;
  if (Dot(v, v) > Dot(d, d)) return 1;
  return 0;
}

// Swapped operands: a contact found with B moving by -d and -angle maps back into A's motion.
void MapBack(ZContact* c, const Motion& m, std::uint32_t flags) {
  // The contact was found in A's resting pose, so its point is carried along to time t and its
  // normal turned with A, then negated because it was the normal for B's motion. Time stays out of
  // the mask and keeps its value. With A moving by (4, 0), a point at x = 1 and t 0.5 maps to x =
  // 3.
  const float t = c->time;
  const V2 inner{c->point.x, c->point.y};
  const V2 moved = Move(inner, m, t);
  const V2 n{c->normal.x, c->normal.y};
  const V2 back = Neg(m.angle != 0.0f ? Rotate(n, m.angle * t) : n);
  Write(c, flags & (ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL | ZCOLLIDE2D_SECONDPOINT | ZCOLLIDE2D_DEPTH), moved, back, t,
        Add(m.centre, Scale(m.d, t)), 0.0f);
}

}  // namespace

// Segments that cross at the start give one contact. A sweep takes first contact to involve an end
// of one of them, so it sweeps A's two ends against B and B's two ends, reversed, against A, and
// merges up to four hits by time.
std::int32_t zcCollide2DLineLine(const void* a, const void* b, const float* d, float angle, const float* centre,
                                 std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 a1 = At(a, 0), a2 = At(a, 1), b1 = At(b, 0), b2 = At(b, 1);
  const Motion m = MakeMotion(d, angle, centre, a1);
  contacts[0].startOverlap = 0;
  const bool disjoint = Side(b1, a1, a2) * Side(b2, a1, a2) > 0 || Side(a1, b1, b2) * Side(a2, b1, b2) > 0;
  if (!disjoint) {
    if (MarkStart(contacts, m, flags)) return 1;
    V2 nb{b2.y - b1.y, b1.x - b2.x};
    const float lb = Length(nb);
    const float d1 = lb > 0.0f ? std::fabs(Dot(Sub(a1, b1), nb)) / lb : 0.0f;
    const float d2 = lb > 0.0f ? std::fabs(Dot(Sub(a2, b1), nb)) / lb : 0.0f;
    V2 point = a1;
    if (d1 >= kTolerance || d2 >= kTolerance) {
      // The crossing divides A in the ratio of its ends' distances from B's line: distances 1 and
      // 3 put it a quarter of the way from a1. The branch guards the division, since both
      // distances are near zero for collinear segments.
      point = Add(a1, Scale(Sub(a2, a1), d1 / (d1 + d2)));
    } else {
      // Overlapping along one line: settle on one axis (y for a vertical B).
      const bool useY = b2.x == b1.x;
      auto c = [&](V2 v) { return useY ? v.y : v.x; };
      // If a1 lies before or beyond both ends of B, the contact is the end of B nearest to it;
      // otherwise a1 itself is on B and stays the point.
      if (c(a1) < c(b1) && c(a1) < c(b2)) {
        point = c(b1) < c(b2) ? b1 : b2;
      } else if (c(a1) > c(b1) && c(a1) > c(b2)) {
        point = c(b1) > c(b2) ? b1 : b2;
      }
    }
    V2 n = Normalised(nb, flags);
    // The normal points to the side of A's farther end, and the depth is the nearer end's
    // distance: the shorter way to bring A wholly to one side of B's line.
    const V2 far = d1 <= d2 ? a2 : a1;
    if (Dot(Sub(far, b1), nb) < 0.0f) n = Neg(n);
    Write(&contacts[0], flags, point, n, 0.0f, m.centre, std::fmin(d1, d2));
    return 1;
  }
  if (!m.moving()) return 0;
  std::int32_t count = 0;
  const std::uint32_t inner = ZCOLLIDE2D_TIME | ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL;
  for (V2 end : {a1, a2}) {
    ZContact hit{};
    const float c[2] = {m.centre.x, m.centre.y};
    const float dd[2] = {m.d.x, m.d.y};
    // An end that is the centre of the turn does not move by turning, so its angle is dropped;
    // with a shift it then gets the exact straight sweep instead of the chords.
    const float ang = (end.x == m.centre.x && end.y == m.centre.y) ? 0.0f : m.angle;
    // Hits at time 0 are dropped. The inner flags always include the time, because Merge sorts by
    // it, whatever the caller asked for.
    if (zcCollide2DPointLine(&end, b, m.hasD ? dd : nullptr, ang, c, inner, &hit, 1) && hit.time > 0.0f) {
      Write(&hit, flags & (ZCOLLIDE2D_SECONDPOINT | ZCOLLIDE2D_DEPTH), {}, {}, 0.0f,
            Add(m.centre, Scale(m.d, hit.time)), 0.0f);
      count = Merge(contacts, count, max, hit);
    }
  }
  for (V2 end : {b1, b2}) {
    ZContact hit{};
    const float c[2] = {m.centre.x, m.centre.y};
    const float dd[2] = {-m.d.x, -m.d.y};
    const float ang = (end.x == m.centre.x && end.y == m.centre.y) ? 0.0f : -m.angle;
    if (zcCollide2DPointLine(&end, a, m.hasD ? dd : nullptr, ang, c, inner, &hit, 1) && hit.time > 0.0f) {
      // Clamped before mapping back, as the time also sets the pose in which the point is placed.
      if (hit.time > 1.0f) hit.time = 1.0f;
      MapBack(&hit, m, inner | (flags & (ZCOLLIDE2D_SECONDPOINT | ZCOLLIDE2D_DEPTH)));
      count = Merge(contacts, count, max, hit);
    }
  }
  return count;
}

// At rest it reports where the segment crosses the rim, up to two points. A sweep combines A's
// ends against the circle with the circle's centre, moving the opposite way, against A shifted by
// the radius to either side.
std::int32_t zcCollide2DLineCircle(const void* a, const void* b, const float* d, float angle, const float* centre,
                                   std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 p1 = At(a, 0), p2 = At(a, 1), k = At(b, 0);
  const float r = static_cast<const float*>(b)[2];
  const Motion m = MakeMotion(d, angle, centre, p1);
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  contacts[0].startOverlap = 0;
  const V2 dv = Sub(p2, p1);
  const V2 n{p2.y - p1.y, p1.x - p2.x};
  const float len = Length(n);
  const V2 nh = len < kTiny ? n : Scale(n, 1.0f / len);
  const V2 e1 = Sub(k, p1), e2 = Sub(k, p2);
  const float s = Dot(e1, nh), t1 = Dot(dv, e1);
  const float r2 = r * r;
  // The rim must reach the segment's line, and if the centre projects beyond an end, that end must
  // be within the radius as well.
  bool near = r >= std::fabs(s);
  if (near && t1 >= 0.0f && Dot(dv, e2) > 0.0f) near = r2 >= Dot(e2, e2);
  if (near && t1 < 0.0f) near = r2 >= Dot(e1, e1);
  // Distance from K to the segment.
  auto segmentDistance = [&]() {
    const float l2 = Dot(dv, dv);
    float u = l2 > 0.0f ? t1 / l2 : 0.0f;
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    return Length(Sub(k, Add(p1, Scale(dv, u))));
  };
  auto depth = [&]() {
    return inverted ? std::fabs(std::fmax(Length(e1), Length(e2)) - r) : std::fabs(r - segmentDistance());
  };
  // A segment with both ends strictly inside meets no rim; it is left to the solid test below.
  if (near && (r2 <= Dot(e1, e1) || r2 <= Dot(e2, e2))) {
    if (MarkStart(contacts, m, flags)) return 1;
    // f is the foot of the perpendicular from the centre and h half the chord. For (-3, 0) to (3,
    // 0) and a unit circle at the origin the candidates are (1, 0), then (-1, 0): the one nearer
    // p2 comes first. Candidates off the segment are then skipped.
    const V2 f = Sub(k, Scale(nh, s));
    const float h = std::sqrt(std::fmax(r2 - s * s, 0.0f));
    const V2 u = len < kTiny ? dv : Scale(dv, 1.0f / len);
    const V2 x1 = Add(f, Scale(u, h)), x2 = Sub(f, Scale(u, h));
    const int candidates = (x1.x == x2.x && x1.y == x2.y) ? 1 : 2;
    std::int32_t count = 0;
    for (int i = 0; i < candidates && count < max; ++i) {
      const V2 x = i == 0 ? x1 : x2;
      if (x.x < std::fmin(p1.x, p2.x) - kTolerance || x.x > std::fmax(p1.x, p2.x) + kTolerance ||
          x.y < std::fmin(p1.y, p2.y) - kTolerance || x.y > std::fmax(p1.y, p2.y) + kTolerance)
        continue;
      // A circle of no size crosses where its centre is: a normal of no direction is (1, 0).
      V2 nn = (x.x == k.x && x.y == k.y)          ? V2{1.0f, 0.0f}
              : (flags & ZCOLLIDE2D_KEEPNORMAL) ? Sub(x, k)
                                                : Scale(Sub(x, k), 1.0f / r);
      if (inverted) nn = Neg(nn);
      if (count > 0) contacts[count].startOverlap = 0;
      Write(&contacts[count], flags, x, nn, 0.0f, m.centre, depth());
      ++count;
    }
    return count;
  }
  // No rim is crossed at this point, so one end tells for the whole segment: p1 inside means all
  // of it is inside. There is no crossing to report, hence the midpoint as the contact.
  if ((flags & ZCOLLIDE2D_SOLID) && ((Dot(e1, e1) < r2) != inverted)) {
    if (MarkStart(contacts, m, flags)) return 1;
    const V2 mid = Scale(Add(p1, p2), 0.5f);
    V2 nn = (mid.x == k.x && mid.y == k.y) ? V2{1.0f, 0.0f} : Normalised(Sub(mid, k), flags);
    if (inverted && !(mid.x == k.x && mid.y == k.y)) nn = Neg(nn);
    Write(&contacts[0], flags, mid, nn, 0.0f, m.centre, depth());
    return 1;
  }
  if (!m.moving()) return 0;
  std::int32_t count = 0;
  const std::uint32_t inner = ZCOLLIDE2D_TIME | ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL;
  const float c[2] = {m.centre.x, m.centre.y};
  for (V2 end : {p1, p2}) {
    ZContact hit{};
    const float dd[2] = {m.d.x, m.d.y};
    const float ang = (end.x == m.centre.x && end.y == m.centre.y) ? 0.0f : m.angle;
    if (zcCollide2DPointCircle(&end, b, m.hasD ? dd : nullptr, ang, c, inner, &hit, 1) && hit.time > 0.0f) {
      Write(&hit, flags & (ZCOLLIDE2D_SECONDPOINT | ZCOLLIDE2D_DEPTH), {}, {}, 0.0f,
            Add(m.centre, Scale(m.d, hit.time)), 0.0f);
      count = Merge(contacts, count, max, hit);
    }
  }
  // Touching the circle with A's side means that the centre is one radius from A, so the centre is
  // swept as a point against A shifted by r. The sweeps of A's ends cover what these two lines
  // miss around the ends.
  for (float side : {1.0f, -1.0f}) {
    const V2 shift = Scale(nh, r * side);
    const ZShape2DLine moved{p1.x + shift.x, p1.y + shift.y, p2.x + shift.x, p2.y + shift.y};
    ZContact hit{};
    const float dd[2] = {-m.d.x, -m.d.y};
    if (zcCollide2DPointLine(&k, &moved, m.hasD ? dd : nullptr, -m.angle, c, inner, &hit, 1) && hit.time > 0.0f) {
      // The hit lies on the shifted line and is moved back onto A. This must precede MapBack,
      // since the shift is measured in A's resting pose and has to turn with it.
      hit.point.x -= shift.x;
      hit.point.y -= shift.y;
      MapBack(&hit, m, inner | (flags & (ZCOLLIDE2D_SECONDPOINT | ZCOLLIDE2D_DEPTH)));
      count = Merge(contacts, count, max, hit);
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
// Circle against point, segment and circle; segment against point

namespace {

// B's point tested against a moving A by moving the point instead (rule 6).
template <typename Inner>
std::int32_t Swapped(const void* a, const void* b, const Motion& m, std::uint32_t innerFlags, std::uint32_t flags,
                     ZContact* contacts, std::int32_t max, Inner inner) {
  const float c[2] = {m.centre.x, m.centre.y};
  const float dd[2] = {-m.d.x, -m.d.y};
  // The inner routine writes straight into the caller's contacts, in its own frame; innerFlags
  // must include time, point and normal because MapBack reads all three.
  const std::int32_t n = inner(b, a, m.hasD ? dd : nullptr, -m.angle, c, innerFlags, contacts, max);
  for (std::int32_t i = 0; i < n; ++i) {
    // A first contact that carries the start mark at time 0 is already in the starting pose and is
    // left as the inner test wrote it.
    if (contacts[i].time > 0.0f || i > 0 || !(contacts[0].startOverlap & 1)) MapBack(&contacts[i], m, flags);
  }
  return n;
}

}  // namespace

std::int32_t zcCollide2DLinePoint(const void* a, const void* b, const float* d, float angle, const float* centre,
                                  std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  const Motion m = MakeMotion(d, angle, centre, At(a, 0));
  if (!m.moving()) return zcCollide2DPointLine(b, a, nullptr, 0.0f, nullptr, flags, contacts, max);
  return Swapped(a, b, m, ZCOLLIDE2D_TIME | ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL | (flags & ZCOLLIDE2D_OVERLAPONLY),
                 flags, contacts, max, zcCollide2DPointLine);
}

// Passes the caller's flags on, so solid and inverted keep their meaning for A's circle. Each
// contact is then carried to its time and its normal negated, since the inner test gave it for the
// point. Depth and time are outside the mask and stay as the inner test wrote them.
std::int32_t zcCollide2DCirclePoint(const void* a, const void* b, const float* d, float angle, const float* centre,
                                    std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  const Motion m = MakeMotion(d, angle, centre, At(a, 0));
  const float c[2] = {m.centre.x, m.centre.y};
  const float dd[2] = {-m.d.x, -m.d.y};
  const std::int32_t n = zcCollide2DPointCircle(b, a, m.moving() && m.hasD ? dd : nullptr, m.moving() ? -m.angle : 0.0f,
                                                c, flags, contacts, max);
  for (std::int32_t i = 0; i < n; ++i) {
    ZContact* x = &contacts[i];
    // Without the time flag the inner test wrote no time, so the field holds nothing usable and
    // the starting pose is taken.
    const float t = (flags & ZCOLLIDE2D_TIME) ? x->time : 0.0f;
    const V2 point = Move({x->point.x, x->point.y}, m, t);
    V2 normal{x->normal.x, x->normal.y};
    if (t != 0.0f && m.angle != 0.0f) normal = Rotate(normal, m.angle * t);
    normal = Neg(normal);
    Write(x, flags & (ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL | ZCOLLIDE2D_SECONDPOINT), point, normal, t,
          Add(m.centre, Scale(m.d, t)), 0.0f);
  }
  return n;
}

// The start test has two forms. With the crossing flag A is a bare rim and up to two intersection
// points are returned; otherwise A is a filled disc and a segment lying wholly inside it touches
// too, as one contact. Sweeps go through Swapped in both forms.
std::int32_t zcCollide2DCircleLine(const void* a, const void* b, const float* d, float angle, const float* centre,
                                   std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 ac = At(a, 0), b1 = At(b, 0), b2 = At(b, 1);
  const float r = static_cast<const float*>(a)[2];
  const Motion m = MakeMotion(d, angle, centre, ac);
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  contacts[0].startOverlap = 0;
  if (flags & ZCOLLIDE2D_CROSSING) {
    const std::int32_t k = zcCollide2DLineCircle(b, a, nullptr, 0.0f, nullptr, flags, contacts, max);
    if (k > 0) {
      // Must come after the line test, which clears the start mark in the same contacts.
      if (MarkStart(contacts, m, flags)) return 1;
      for (std::int32_t i = 0; i < k; ++i) {
        const V2 e = Sub(b2, b1);
        V2 n;
        // The line test's normals belong to the segment. They are replaced by B's perpendicular on
        // A's side, or by the direction from an end to A's centre when the centre projects beyond
        // that end. Points and depths are kept.
        if (Dot(Sub(ac, b1), e) < 0.0f) {
          n = Sub(ac, b1);
        } else if (Dot(Sub(ac, b2), e) > 0.0f) {
          n = Sub(ac, b2);
        } else {
          n = {e.y, -e.x};
          if (Dot(n, Sub(ac, b1)) < 0.0f) n = Neg(n);
        }
        if (inverted) n = Neg(n);
        Write(&contacts[i], flags & (ZCOLLIDE2D_NORMAL | ZCOLLIDE2D_SECONDPOINT | ZCOLLIDE2D_TIME | ZCOLLIDE2D_KEEPNORMAL),
              {}, Normalised(n, flags), 0.0f, m.centre, 0.0f);
      }
      return k;
    }
  } else {
    const V2 e = Sub(b2, b1);
    const float len = Length(e);
    const V2 u = len < kTiny ? e : Scale(e, 1.0f / len);
    const V2 n{u.y, -u.x};
    const V2 v = Sub(ac, b1);
    const float s = Dot(v, n), q = Dot(v, u);
    if (!(std::fabs(s) > r || q < -r || q > len + r)) {
      bool hit = true;
      V2 normal, point;
      float depth;
      // The centre projects onto B itself. For B from (0, 0) to (4, 0), centre (1, 0.5) and radius
      // 2: s is -0.5, the normal (0, 1), the point (1, 0) and the depth 1.5.
      if (q >= 0.0f && q <= len) {
        normal = s < 0.0f ? Neg(n) : n;
        point = Sub(ac, Scale(n, s));
        depth = r - std::fabs(s);
      } else {
        const V2 end = q > len ? b2 : b1;
        const V2 w = Sub(ac, end);
        const float dist = Length(w);
        // The quick rejection above has square corners, so the real distance to the end decides:
        // with radius 1, a centre 0.9 beyond and 0.9 aside passes it but is about 1.27 away.
        hit = dist <= r;
        normal = dist < kTiny ? w : Scale(w, 1.0f / dist);
        point = end;
        depth = r - dist;
      }
      if (hit) {
        if (inverted) normal = Neg(normal);
        if (MarkStart(contacts, m, flags)) return 1;
        Write(&contacts[0], flags, point, normal, 0.0f, m.centre, depth);
        return 1;
      }
    }
  }
  if (!m.moving()) return 0;
  return Swapped(a, b, m, ZCOLLIDE2D_TIME | ZCOLLIDE2D_POINT | ZCOLLIDE2D_NORMAL, flags, contacts, max,
                 zcCollide2DLineCircle);
}

// Starts with meeting rims, then containment for solid circles, then sweeps A's centre as a point
// against a single circle whose radius combines both. That turns the sweep into the point test,
// and the points found are moved from A's centre to its rim afterwards.
std::int32_t zcCollide2DCircleCircle(const void* a, const void* b, const float* d, float angle, const float* centre,
                                     std::uint32_t flags, ZContact* contacts, std::int32_t max) {
  if (max <= 0) return 0;
  const V2 ca = At(a, 0), cb = At(b, 0);
  const float ra = static_cast<const float*>(a)[2], rb = static_cast<const float*>(b)[2];
  const Motion m = MakeMotion(d, angle, centre, ca);
  const bool inverted = (flags & ZCOLLIDE2D_INVERTED) != 0;
  contacts[0].startOverlap = 0;
  const V2 e = Sub(ca, cb);
  const float dist = Length(e);
  const V2 eh = dist > 0.0f ? Scale(e, 1.0f / dist) : V2{1.0f, 0.0f};
  // Rims meet when the distance of the centres lies between the difference and the sum of the
  // radii, both ends included.
  if (std::fabs(ra - rb) <= dist && dist <= ra + rb) {
    if (MarkStart(contacts, m, flags)) return 1;
    if (!(flags & ZCOLLIDE2D_CROSSING)) {
      const V2 point = (inverted && ra > rb) ? Sub(cb, Scale(eh, rb)) : Add(cb, Scale(eh, rb));
      // For a hole the depth is how far A sticks out through the rim: radius 2 in a hole of 5 with
      // centres 4 apart gives 4 - 3 = 1.
      const float depth = inverted ? dist - std::fabs(rb - ra) : ra + rb - dist;
      Write(&contacts[0], flags, point, inverted && dist > 0.0f ? Neg(eh) : eh, 0.0f, m.centre, depth);
      return 1;
    }
    const std::int32_t n = max > 1 ? 2 : 1;
    // Equal circles on one centre: every rim point is shared and no direction exists, so A's
    // centre and the normal (1, 0) stand in. It also keeps dist from dividing as zero below.
    if (dist == 0.0f) {
      Write(&contacts[0], flags, ca, {1.0f, 0.0f}, 0.0f, m.centre, ra + rb);
      return 1;
    }
    if (rb - ra == dist || dist == ra - rb) {
      const V2 point = rb - ra == dist ? Add(cb, Scale(e, rb / dist)) : Sub(cb, Scale(e, rb / dist));
      Write(&contacts[0], flags, point, Neg(eh), 0.0f, m.centre, ra + rb - dist);
      return 1;
    }
    // Law of cosines for the angle at B between the line of centres and a crossing. Radii 5 and 5
    // with centres 6 apart give 0.6, so the crossings lie 3 along that line and 4 to either side.
    float cosine = (rb * rb + dist * dist - ra * ra) / (2.0f * dist * rb);
    cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
    const float alpha = std::acos(cosine);
    float cb2 = e.y / dist;
    cb2 = cb2 > 1.0f ? 1.0f : (cb2 < -1.0f ? -1.0f : cb2);
    float beta = std::acos(cb2);
    // Angle of A's centre seen from B, counter-clockwise from +y, matching the (-sin, cos)
    // positions below.
    if (e.x > 0.0f) beta = kTwoPi - beta;
    const V2 normal = dist < rb ? Neg(eh) : eh;
    for (std::int32_t i = 0; i < n; ++i) {
      const float theta = i == 0 ? beta + alpha : beta - alpha;
      if (i > 0) contacts[i].startOverlap = 0;
      Write(&contacts[i], flags, {cb.x - rb * std::sin(theta), cb.y + rb * std::cos(theta)}, normal, 0.0f, m.centre,
            ra + rb - dist);
      // Copied bytewise into the contact's spare field. The angle is beta plus or minus alpha and
      // is not brought back into one turn, so it may be negative or exceed two pi.
      if (flags & ZCOLLIDE2D_ANGLES) std::memcpy(contacts[i].reserved84, &theta, 4);
    }
    return n;
  }
  if (flags & ZCOLLIDE2D_SOLID) {
    const bool touching = inverted ? dist > ra + rb : dist < std::fabs(ra - rb);
    // The answer is final either way: with the solid flag, circles whose rims do not meet are not
    // swept.
    if (!touching) return 0;
    if (MarkStart(contacts, m, flags)) return 1;
    const float depth = inverted ? dist - std::fabs(rb - ra) : ra + rb - dist;
    Write(&contacts[0], flags, ca, inverted && dist > 0.0f ? Neg(eh) : eh, 0.0f, m.centre, depth);
    return 1;
  }
  if (!m.moving()) return 0;
  const float c[2] = {m.centre.x, m.centre.y};
  const float dd[2] = {m.d.x, m.d.y};
  const float* displacement = m.hasD ? dd : nullptr;
  // A found point of A's centre goes back onto A's rim, along its normal:
  // toward B's centre, away from it, or against the normal.
  enum Toward { kToB, kAwayFromB, kAgainstNormal };
  auto onRim = [&](ZContact* x, Toward toward) {
    if (!(flags & ZCOLLIDE2D_POINT)) return;
    const V2 at{x->point.x, x->point.y};
    // The normal may still have its full length under the keep-normal flag, so it is made a unit
    // vector before stepping A's radius along it.
    V2 n = UnitOr({x->normal.x, x->normal.y});
    const bool outward = Dot(n, Sub(at, cb)) > 0.0f;
    if ((toward == kToB && outward) || (toward == kAwayFromB && !outward) || toward == kAgainstNormal) n = Neg(n);
    x->point.x = at.x + ra * n.x;
    x->point.y = at.y + ra * n.y;
  };
  if (!inverted) {
    // A's centre against B grown by A's radius, straight into the caller's
    // contacts: a touch at the start (within the tolerance) is one too.
    const ZShape2DCircle big{cb.x, cb.y, ra + rb};
    // Radii 1 and 2 make a circle of radius 3. A's centre reaching (-3, 0) relative to B then
    // moves 1 toward B, to (-2, 0), which is on both rims. The normal is requested even if the
    // caller did not, because onRim needs it.
    const std::int32_t n = zcCollide2DPointCircle(&ca, &big, displacement, m.angle, c, flags | ZCOLLIDE2D_NORMAL,
                                                  contacts, max);
    // In this case just the start mark was written, so there is no point to move.
    if (n > 0 && (flags & ZCOLLIDE2D_OVERLAPONLY) && (contacts[0].startOverlap & 1)) return n;
    for (std::int32_t i = 0; i < n; ++i) onRim(&contacts[i], kToB);
    return n;
  }
  // In a hole: A's centre against the circle it may reach, B shrunk by A's
  // radius (or, for an A larger than the hole, A's radius shrunk by B's).
  if (ra == rb) return 0;
  const bool inHole = ra < rb;
  // A circle of radius 1 in a hole of 4 touches the rim when its centre is 3 from the hole's, and
  // the contact is then 1 further out.
  const ZShape2DCircle reach{cb.x, cb.y, inHole ? rb - ra : ra - rb};
  // The times order the hits, whether or not the caller asked for them.
  ZContact found[2] = {};
  const std::int32_t n = zcCollide2DPointCircle(&ca, &reach, displacement, m.angle, c,
                                                flags | ZCOLLIDE2D_NORMAL | ZCOLLIDE2D_TIME, found, 2);
  const Toward toward = inHole ? kAwayFromB : kAgainstNormal;
  std::int32_t count = 0;
  if (n > 0 && (found[0].startOverlap & 1)) {
    contacts[0].startOverlap |= 1;
    if (flags & ZCOLLIDE2D_OVERLAPONLY) return 1;
    // The copied contact brings its own start mark along. It counts as the first entry, and Merge
    // puts later hits behind it because its time is 0.
    contacts[0] = found[0];
    onRim(&contacts[0], toward);
    count = 1;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    if (!(found[i].time > 0.0f)) continue;
    ZContact hit = found[i];
    onRim(&hit, toward);
    count = Merge(contacts, count, max, hit);
  }
  return count;
}

// ---------------------------------------------------------------------------
// The dispatcher

namespace {

// Row and column of each body type in the routine table, in the order of the type values. Two
// pairs of types share a class. The last class, 5, has no row or column and is refused. A type
// added without an entry here would be initialised to 0 and handled as a point.
constexpr int kClass[ZBODYTYPE2D_COUNT] = {0, 1, 2, 2, 3, 4, 4, 5};

// Rows are A, columns B. The types are checked before they index kClass, and null means that no
// routine exists. A line strip works as B but not as A, hence its empty row.
ZCollide2DRoutine Routine(std::int32_t kindA, std::int32_t kindB) {
  static const ZCollide2DRoutine kTable[5][5] = {
      {zcCollide2DPointPoint, zcCollide2DPointLine, zcCollide2DPointCircle, zcCollide2DPointLineStrip,
       zcCollide2DPointPolygon},
      {zcCollide2DLinePoint, zcCollide2DLineLine, zcCollide2DLineCircle, zcCollide2DLineLineStrip,
       zcCollide2DLinePolygon},
      {zcCollide2DCirclePoint, zcCollide2DCircleLine, zcCollide2DCircleCircle, zcCollide2DCircleLineStrip,
       zcCollide2DCirclePolygon},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
      {zcCollide2DPolygonPoint, zcCollide2DPolygonLine, zcCollide2DPolygonCircle, zcCollide2DPolygonLineStrip,
       zcCollide2DPolygonPolygon},
  };
  if (kindA < 0 || kindA >= ZBODYTYPE2D_COUNT || kindB < 0 || kindB >= ZBODYTYPE2D_COUNT) return nullptr;
  if (kindA == ZBODYTYPE2D_POLYGON_SHELL || kindB == ZBODYTYPE2D_POLYGON_SHELL) return nullptr;
  const int ca = kClass[kindA], cb = kClass[kindB];
  if (ca > 4 || cb > 4) return nullptr;
  return kTable[ca][cb];
}

}  // namespace

// Entry point by body type. It adds two things that direct calls to the routines do not get: the
// solid flag for certain pairs and times held within 0 to 1. An unsupported pair is reported and
// returns 0 with the contacts untouched.
std::int32_t zcCollide2D(std::int32_t kindA, const void* dataA, std::int32_t kindB, const void* dataB,
                         const float* displacementA, float angleA, const float* centreA, std::uint32_t flags,
                         ZContact* contacts, std::int32_t maxContacts) {
  ZCollide2DRoutine routine = Routine(kindA, kindB);
  if (!routine) {
    zkPrintf("zcCollide2D: Unimplemented collision case %d vs %d\n", kindA, kindB);
    return 0;
  }
  const bool circleA = kindA == ZBODYTYPE2D_CIRCLE, circleB = kindB == ZBODYTYPE2D_CIRCLE;
  // Circles are filled against points and lines, and a circle as A also against line strips.
  // Circle against circle is left out, so that pair is swept unless the caller sets the flag.
  if ((circleB && (kindA == ZBODYTYPE2D_POINT || kindA == ZBODYTYPE2D_LINE)) ||
      (circleA && (kindB == ZBODYTYPE2D_POINT || kindB == ZBODYTYPE2D_LINE || kindB == ZBODYTYPE2D_LINESTRIP)))
    flags |= ZCOLLIDE2D_SOLID;
  const std::int32_t n = routine(dataA, dataB, displacementA, angleA, centreA, flags, contacts, maxContacts);
  // Sweeps accept hits within a tolerance of the step's ends, so a time can land just outside it.
  // An overlap-only query may return without writing a time, so there is nothing to clamp.
  if ((flags & ZCOLLIDE2D_TIME) && !(flags & ZCOLLIDE2D_OVERLAPONLY)) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (contacts[i].time > 1.0f) contacts[i].time = 1.0f;
      if (contacts[i].time < 0.0f) contacts[i].time = 0.0f;
    }
  }
  return n;
}
