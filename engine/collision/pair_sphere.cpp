// A sphere against the primitive shapes and meshes. The oriented shapes are
// met in their own frame, where they stand upright; a moving sphere is swept
// as its centre against the shape grown by its radius where that is exact.
#include <cmath>

#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;
using namespace zcpair;

namespace {

// Tests a sphere, given as shape A, against the primitives and meshes, writes at most `capacity`
// contacts and returns how many. The direct tests measure from the sphere's centre to B's surface
// and mostly end in Hit with one static contact. Shapes with an orientation go through
// InShapeFrame, which turns the sphere and its motion, runs the upright test and turns the
// contacts back; meshes go through kSphereClass. Because contacts[0].startOverlap is cleared
// early, capacity has to be checked before that. kUp is the normal used where the centres coincide
// or the centre lies on a cylinder's axis.
const ZVector kUp = {0.0f, 0.0f, 1.0f, 1.0f};

// What the direct tests share: the sphere, borrowed for the length of the call, its centre as a
// ZVector, and the reference that second points are made from.
struct SphereFrame {
  const ZShapeSphere* s;
  ZVector c;
  ZVector reference;
  bool swept;
};

// Writes contacts[0], so each caller first turns away a capacity of zero or less. Without a given
// reference the sphere's centre stands in. Clearing startOverlap keeps a value left in the
// caller's array from being read as an overlap.
SphereFrame Begin(const void* a, const ZVector* motionA, const ZVector* motionB, const ZVector* reference,
                  ZContact* contacts) {
  SphereFrame f;
  f.s = static_cast<const ZShapeSphere*>(a);
  f.c = V(f.s->centre.x, f.s->centre.y, f.s->centre.z);
  f.reference = reference ? *reference : f.c;
  f.swept = motionA || motionB;
  contacts[0].startOverlap = 0;
  return f;
}

// A static hit found by the row's own tests: the overlap-only stop, else the contact.
int Hit(const SphereFrame& f, const ZVector* motionA, const ZVector* motionB, std::uint32_t flags, ZContact* contacts,
        const ZVector& point, const ZVector& normal, float depth) {
  // When this is true the count alone is the answer: the point, normal and depth passed in are not
  // written by the line below.
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  WriteStatic(&contacts[0], flags, point, normal, depth, f.reference);
  return 1;
}

// Stretches box[0] (minimum) and box[1] (maximum) over the whole displacement, moving just the
// side the motion heads for. A box from -1 to 1 on x becomes -1 to 4 with a motion of 3, and -4 to
// 1 with a motion of -3. A null motion leaves the box as it is.
void GrowByMotion(ZVector* box, const ZVector* motion) {
  if (!motion) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motion, axis);
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

}  // namespace

// Both forms are needed below: the point form for a B sphere too small to count as one, the line
// form for a moving sphere against a box.
ZC_REVERSE_ROUTINE(zcCollideSpherePoint, zcCollidePointSphere, 0, 0)

ZC_REVERSE_ROUTINE(zcCollideSphereLine, zcCollideLineSphere, 0, 0)

int zcCollideSpherePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const SphereFrame f = Begin(a, motionA, motionB, reference, contacts);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  const float r = f.s->radius;
  // s is how far `low`, the sphere's furthest point against the normal, stands in front of the
  // plane. With normal (0,1,0), distance 0, centre y 3 and radius 1, `low` is at y 2 and s is 2.
  const float s = Dot(n, f.c) - r - plane->distance;
  const ZVector low = AddScaled(f.c, n, -r);
  // Zero counts, so touching is a hit of depth 0. The whole side behind the plane is solid: a
  // sphere far behind it still hits, with a depth that grows with the distance.
  if (s <= 0.0f) return Hit(f, motionA, motionB, flags, contacts, low, n, -s);
  // The sweep runs when A alone moves; with a motionB, a sphere that starts clear gives no
  // contact.
  if (!motionA || motionB) return 0;
  const ZVector& v = *motionA;
  const float e = Dot(n, v);
  // e is the change of s over the whole motion, and s is positive here, so contact needs e <= -s.
  // A sphere that moves away, slides along the plane or stops short leaves here, which also keeps
  // e below zero for the division. With s = 2, e = -4 gives t = 0.5, while e = -1 stops short.
  if (-s < e) return 0;
  const float t = -s / e;
  ZContact* out = &contacts[0];
  if (flags & ZCOLLIDE_TIME) out->time = t;
  if (flags & ZCOLLIDE_NORMAL) out->normal = n;
  if (flags & ZCOLLIDE_POINT) out->point = AddScaled(low, v, t);
  // The second point is the reference carried along to the moment of contact. The depth is zero
  // because the sphere only just touches then.
  if (flags & ZCOLLIDE_SECONDPOINT) out->secondPoint = AddScaled(f.reference, v, t);
  if (flags & ZCOLLIDE_DEPTH) out->depth = 0.0f;
  return 1;
}

int zcCollideSphereSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* sa = static_cast<const ZShapeSphere*>(a);
  const auto* sb = static_cast<const ZShapeSphere*>(b);
  // A very small B is tested as a point, and two such spheres as two points. A very small A
  // against a B of normal size stays with the general test below.
  if (sb->radius < kPairDegenerate) {
    if (sa->radius < kPairDegenerate)
      return zcCollidePointPoint(&sa->centre, &sb->centre, motionA, motionB, reference, flags, contacts, capacity);
    return zcCollideSpherePoint(a, &sb->centre, motionA, motionB, reference, flags, contacts, capacity);
  }
  const SphereFrame f = Begin(a, motionA, motionB, reference, contacts);
  const ZVector cb = V(sb->centre.x, sb->centre.y, sb->centre.z);
  const ZVector d = Sub(cb, f.c);
  const float dist = std::sqrt(Dot(d, d));
  const float sum = sa->radius + sb->radius;
  // A hollow B wholly inside A is not touched by it.
  const bool shellInside = !(flags & ZCOLLIDE_SOLIDB) && sa->radius - sb->radius > dist;
  // Strict, so spheres that just touch do not overlap. With radii 5 and 1 and centres 3 apart, 5 -
  // 1 > 3 puts B inside A: no static hit unless ZCOLLIDE_SOLIDB is set, though a moving A still
  // goes on to the sweep.
  if (dist < sum && !shellInside) {
    ZVector point = f.c, normal = kUp;
    // Coincident centres give no direction and no length to divide by, so the contact keeps A's
    // centre and kUp. Otherwise the point lies on A's surface towards B, and the normal points
    // from B to A, left at length dist for ZCOLLIDE_RAWNORMAL.
    if (dist > 0.0f) {
      point = AddScaled(f.c, d, sa->radius / dist);
      normal = (flags & ZCOLLIDE_RAWNORMAL) ? V(-d.x, -d.y, -d.z) : Scale(d, -1.0f / dist);
    }
    return Hit(f, motionA, motionB, flags, contacts, point, normal, sum - dist);
  }
  if (!motionA || motionB) return 0;
  // The centre swept against B grown by A's radius.
  const ZShapeSphere grown{cb, sum};
  const int count = SweepPointThroughSegment(zcCollideLineSphere, &grown, f.c, *motionA,
                                             f.reference, flags,
                                             ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_CROSSINGS |
                                                 (flags & ZCOLLIDE_RAWNORMAL),
                                             contacts, capacity);
  // The sweep's points are where A's centre stands at contact, on the grown sphere. Scaling their
  // offset from cb by sb->radius / sum brings them to B's own surface: radii 1 and 3 give a sum of
  // 4, and a point 4 from cb moves to 3 from it.
  if (flags & ZCOLLIDE_POINT) {
    for (int i = 0; i < count; ++i)
      contacts[i].point = AddScaled(cb, Sub(contacts[i].point, cb), sb->radius / sum);
  }
  return count;
}

// Finds the box point nearest to the centre and compares its distance with the radius. A centre
// inside the box has no such offset and is pushed out through the nearest face instead. The
// motions are only handed on to Hit and move nothing here.
int zSphereAABoxStatic(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const SphereFrame f = Begin(a, motionA, motionB, reference, contacts);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  const ZVector& c = f.c;
  const float r = f.s->radius;
  for (int axis = 0; axis < 3; ++axis) {
    // Quick reject by the sphere's own bounds. The negated `<` makes touching on an axis, or a NaN
    // coordinate, end as no contact.
    if (!(Get(box->minimum, axis) - Get(c, axis) < r && Get(c, axis) - Get(box->maximum, axis) < r)) return 0;
  }
  ZVector o = V(0.0f, 0.0f, 0.0f);
  for (int axis = 0; axis < 3; ++axis) {
    const float v = Get(c, axis), lo = Get(box->minimum, axis), hi = Get(box->maximum, axis);
    // o leads from the centre to the nearest box point. With lo = 0 and hi = 10, v = -2 gives 2, v
    // = 12 gives -2 and v = 5 gives 0.
    Set(o, axis, v < lo ? lo - v : v > hi ? hi - v : 0.0f);
  }
  const float o2 = Dot(o, o);
  if (o2 != 0.0f) {
    // Near edges and corners the bounds overlap before the sphere does: radius 1 with o = (0.9,
    // 0.9, 0) passes the reject above, but o2 is 1.62, more than 1.
    if (r * r < o2) return 0;
    const float len = std::sqrt(o2);
    const ZVector normal = (flags & ZCOLLIDE_RAWNORMAL) ? V(-o.x, -o.y, -o.z) : Scale(o, -1.0f / len);
    return Hit(f, motionA, motionB, flags, contacts, Add(c, o), normal, r - len);
  }
  // The centre is inside: out through the nearest face.
  float near[3];
  for (int axis = 0; axis < 3; ++axis) {
    near[axis] = std::fmin(Get(c, axis) - Get(box->minimum, axis), Get(box->maximum, axis) - Get(c, axis));
  }
  int axis;
  // Takes the least of the three distances. On a tie x gives way to y, and z gives way to both, so
  // a centre in the middle of a cube leaves along y.
  if (near[0] < near[1] && !(near[2] < near[0]))
    axis = 0;
  else if (near[2] < std::fmin(near[0], near[1]))
    axis = 2;
  else
    axis = 1;
  ZVector normal = V(0.0f, 0.0f, 0.0f);
  const bool lower = Get(c, axis) - Get(box->minimum, axis) < Get(box->maximum, axis) - Get(c, axis);
  Set(normal, axis, lower ? -1.0f : 1.0f);
  // To clear the box the centre must reach the face and then go a radius further: 2 from the face
  // with radius 1 is a depth of 3.
  return Hit(f, motionA, motionB, flags, contacts, c, normal, near[axis] + r);
}

// A resting sphere gets the single-contact test above. With either motion present the box goes to
// FacesAndEdges, together with the sphere's line and plane routines.
int zcCollideSphereAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  if (!motionA && !motionB) return zSphereAABoxStatic(a, b, motionA, motionB, reference, flags, contacts, capacity);
  const SphereFrame f = Begin(a, motionA, motionB, reference, contacts);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  ZBoxFaceQuery q{};
  q.motionA = motionA;
  q.motionB = motionB;
  // Points into the local f, so the query must not outlive this call.
  q.reference = &f.reference;
  q.flags = flags;
  q.contacts = contacts;
  q.capacity = capacity;
  q.other = a;
  q.count = 0;
  q.otherBox[0] = V(f.c.x - f.s->radius, f.c.y - f.s->radius, f.c.z - f.s->radius);
  q.otherBox[1] = V(f.c.x + f.s->radius, f.c.y + f.s->radius, f.c.z + f.s->radius);
  // otherBox has to cover the sphere's path from start to end, not just where it starts.
  GrowByMotion(q.otherBox, motionA);
  const ZVector corners[2] = {box->minimum, box->maximum};
  return FacesAndEdges(corners, zcCollideSphereLine, zcCollideSpherePlane, &q);
}

// Sorts the centre by its height y above the base and its distance fd from the axis: beside the
// wall, past a rim, below, above or inside. Each case sets point, normal and depth for the one
// exit at the end. The motions do not move the sphere here, so one that starts clear gives 0.
int zcCollideSphereAACylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const SphereFrame f = Begin(a, motionA, motionB, reference, contacts);
  const auto* cyl = static_cast<const ZShapeAACylinder*>(b);
  const ZVector& c = f.c;
  const float r = f.s->radius, R = cyl->radius, h = cyl->height;
  const float dx = c.x - cyl->base.x, dz = c.z - cyl->base.z;
  const float f2 = dx * dx + dz * dz, fd = std::sqrt(f2);
  const float y = c.y - cyl->base.y;
  if (!(fd < R + r && -r < y && y < h + r)) return 0;
  ZVector point, normal;
  float depth;
  if (fd > R) {
    // fd is greater than R here, so it can be divided by. (nx, nz) is the level offset from the
    // wall to the centre, g long.
    const float g = fd - R;
    const float nx = dx * g / fd, nz = dz * g / fd;
    if (y > h || y < 0.0f) {
      // Past the rim the nearest point is on the circle where wall and cap meet. With R = 2, h = 4
      // and r = 1, a centre 2.6 from the axis at y = 4.6 has g = dy = 0.6, a distance of about
      // 0.85 and a depth of about 0.15.
      const float dy = y > h ? y - h : y;
      const float len2 = g * g + dy * dy;
      if (!(r * r > len2)) return 0;
      const ZVector off = V(nx, dy, nz);
      const float len = std::sqrt(len2);
      normal = (flags & ZCOLLIDE_RAWNORMAL) ? off : Scale(off, 1.0f / len);
      point = Sub(c, off);
      depth = r - len;
    } else {
      normal = V(dx / fd, 0.0f, dz / fd);
      point = AddScaled(c, normal, R - fd);
      depth = R + r - fd;
    }
  } else if (y < 0.0f) {
    point = V(c.x, cyl->base.y, c.z);
    normal = V(0.0f, -1.0f, 0.0f);
    depth = y + r;
  } else if (y > h) {
    point = V(c.x, cyl->base.y + h, c.z);
    normal = V(0.0f, 1.0f, 0.0f);
    depth = h - y + r;
  } else {
    // The centre is inside, and each value is the push that clears the whole sphere through that
    // side. R = 2, h = 4, r = 1, fd = 1.5 and y = 1 give 1.5, 2 and 4, so it leaves through the
    // wall. A tie between wall and cap goes to the cap, and a tie between the caps to the top.
    const float radial = R + r - fd, bottom = y + r, top = r + h - y;
    if (radial < bottom && radial < top) {
      // On the axis there is no radial direction and fd is zero. kUp runs along z, which is level
      // here because the cylinder stands along y.
      if (fd == 0.0f) {
        point = c;
        normal = kUp;
      } else {
        normal = V(dx / fd, 0.0f, dz / fd);
        point = AddScaled(c, normal, R - fd);
      }
      depth = radial;
    } else if (bottom < top && !(bottom > radial)) {
      point = V(c.x, cyl->base.y, c.z);
      normal = V(0.0f, -1.0f, 0.0f);
      depth = bottom;
    } else {
      point = V(c.x, cyl->base.y + h, c.z);
      normal = V(0.0f, 1.0f, 0.0f);
      depth = top;
    }
  }
  // Point, normal and depth come as one.
  std::uint32_t write = flags;
  if (flags & (ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH))
    write |= ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH;
  return Hit(f, motionA, motionB, write, contacts, point, normal, depth);
}

// A cone is the same all round its axis, so its point nearest the sphere lies in the upright plane
// through axis and centre. That turns the solid test into a sphere against one triangle, whose
// routine writes the contacts.
int zcCollideSphereAACone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* s = static_cast<const ZShapeSphere*>(a);
  const auto* cone = static_cast<const ZShapeAACone*>(b);
  contacts[0].startOverlap = 0;
  const float dx = s->centre.x - cone->base.x, dz = s->centre.z - cone->base.z;
  const float fd = std::sqrt(dx * dx + dz * dz);
  const float y = s->centre.y - cone->base.y;
  if (!(fd < cone->radius + s->radius && -s->radius < y && y < cone->height + s->radius)) return 0;
  // The cone's outline in the vertical plane through its axis and the centre.
  const ZVector u = fd > 0.0f ? V(dx / fd, 0.0f, dz / fd) : V(1.0f, 0.0f, 0.0f);
  const ZVector base = V(cone->base.x, cone->base.y, cone->base.z);
  ZShapeTriangle silhouette;
  // On the axis any level direction gives the same outline, so x serves for u. A cone at the
  // origin with radius 2 and height 3, with the sphere towards +z, gives corners (0,0,2), (0,0,-2)
  // and (0,3,0).
  silhouette.vertex[0] = AddScaled(base, u, cone->radius);
  silhouette.vertex[1] = AddScaled(base, u, -cone->radius);
  silhouette.vertex[2] = V(base.x, base.y + cone->height, base.z);
  silhouette.normal = V(-u.z, 0.0f, u.x);
  return zcCollideSphereTriangle(a, &silhouette, motionA, motionB, reference, flags, contacts, capacity);
}

// With a motion, the centre is first tried as a point against a grown capsule; if that finds
// nothing, or nothing moves, the starting position is tested directly. base and base + height are
// the centres of the round ends, so the shape reaches one radius beyond each.
int zcCollideSphereAACapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* s = static_cast<const ZShapeSphere*>(a);
  const auto* capsule = static_cast<const ZShapeAACapsule*>(b);
  if (motionA || motionB) {
    // The centre against the capsule grown by the radius.
    const ZShapeAACapsule grown{capsule->base, capsule->radius + s->radius, capsule->height};
    const int count =
        zcCollidePointAACapsule(&s->centre, &grown, motionA, motionB, reference, flags, contacts, capacity);
    if (count > 0) {
      // These points lie on the grown capsule, one sphere radius too far out. Pulling them back
      // needs a unit normal, so it happens when point and normal are both asked for, and a raw
      // normal is normalised first.
      if ((flags & ZCOLLIDE_POINT) && (flags & ZCOLLIDE_NORMAL)) {
        for (int i = 0; i < count; ++i) {
          const ZVector n = (flags & ZCOLLIDE_RAWNORMAL) ? Normalise(contacts[i].normal) : contacts[i].normal;
          contacts[i].point = AddScaled(contacts[i].point, n, -s->radius);
        }
      }
      return 1;
    }
  }
  const SphereFrame f = Begin(a, motionA, motionB, reference, contacts);
  const float sum = capsule->radius + s->radius, h = capsule->height;
  const ZVector base = V(capsule->base.x, capsule->base.y, capsule->base.z);
  const ZVector d = Sub(f.c, base);
  if (!(d.x * d.x + d.z * d.z < sum * sum)) return 0;
  ZVector point, normal;
  float depth;
  if (d.y < 0.0f || d.y > h) {
    const ZVector end = d.y < 0.0f ? base : V(base.x, base.y + h, base.z);
    const ZVector e = Sub(f.c, end);
    const float e2 = Dot(e, e);
    if (!(sum * sum > e2)) return 0;
    const float len = std::sqrt(e2);
    // Halfway between the end's centre and the sphere's, not on either surface. Radii 1 and 1 with
    // centres 1 apart give a point 0.5 from each and a depth of 1.
    point = AddScaled(end, e, 0.5f);
    // A tiny offset can square to zero although d.y is out of range, so the length is checked
    // before it is divided by.
    if (len == 0.0f)
      normal = d.y < 0.0f ? V(0.0f, -1.0f, 0.0f) : V(0.0f, 1.0f, 0.0f);
    else
      normal = (flags & ZCOLLIDE_RAWNORMAL) ? e : Scale(e, 1.0f / len);
    depth = sum - len;
  } else {
    // Beside the straight part the nearest axis point is at the centre's own height, so only x and
    // z count. A centre on the axis takes x as its normal.
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    point = V(f.c.x - d.x * 0.5f, f.c.y, f.c.z - d.z * 0.5f);
    normal = len == 0.0f ? V(1.0f, 0.0f, 0.0f) : V(d.x / len, 0.0f, d.z / len);
    depth = sum - len;
  }
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  WriteStatic(&contacts[0], flags, point, normal, depth, f.reference);
  return 1;
}

namespace {

// The oriented shapes: the sphere carried into B's frame (turned about
// `position` by the conjugate of q), the upright routine run there, its
// contacts carried back.
int InShapeFrame(ZPairRoutine upright, const void* uprightShape, const ZVector& position, const ZQuaternion& q,
                 const void* a, const ZVector* motionA, const ZVector* motionB, const ZVector* reference,
                 std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  contacts[0].startOverlap = 0;
  const auto* s = static_cast<const ZShapeSphere*>(a);
  // The conjugate undoes q only while q has unit length.
  const ZQuaternion inverse = Conjugate(q);
  const ZShapeSphere local{RotateAbout(s->centre, position, inverse), s->radius};
  ZVector turned;
  const ZVector* localMotion = nullptr;
  if (motionA) {
    // A motion is a displacement, so it is turned but not carried about `position`.
    turned = Rotate(*motionA, inverse);
    localMotion = &turned;
  }
  // The contacts' times are needed to place their second points.
  const std::uint32_t pass = (flags & ZCOLLIDE_SECONDPOINT) ? flags | ZCOLLIDE_TIME : flags;
  // The reference goes in unturned, which is why the second points are worked out afresh below, in
  // world space.
  const int count = upright(&local, uprightShape, localMotion, motionB, reference, pass, contacts, capacity);
  const bool onlyOverlap = (flags & ZCOLLIDE_OVERLAPONLY) && count == 1 && contacts[0].startOverlap;
  if (onlyOverlap) return count;
  const ZVector ref = reference ? *reference : V(s->centre.x, s->centre.y, s->centre.z);
  for (int i = 0; i < count; ++i) {
    ZContact* c = &contacts[i];
    // Points turn back about `position`, normals only turn. The second point uses the caller's own
    // motionA, not the turned one.
    if (flags & ZCOLLIDE_POINT) c->point = RotateAbout(c->point, position, q);
    if (flags & ZCOLLIDE_NORMAL) c->normal = Rotate(c->normal, q);
    if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = motionA ? AddScaled(ref, *motionA, c->time) : ref;
  }
  return count;
}

}  // namespace

int zcCollideSphereBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* box = static_cast<const ZShapeBox*>(b);
  // The local box keeps its world centre, because the sphere is turned about that same point. A
  // box at (10,0,0) with half extents (1,2,3) spans 9 to 11 on x; if it is turned 90 degrees about
  // z, a sphere at (10,5,0) is carried to (15,0,0), 4 from the face.
  const ZShapeAABox local{Sub(box->centre, box->halfExtents), Add(box->centre, box->halfExtents)};
  return InShapeFrame(zcCollideSphereAABox, &local, box->centre, box->orientation, a, motionA, motionB, reference,
                      flags, contacts, capacity);
}

namespace {

int SphereOriented(ZPairRoutine upright, const void* a, const void* b, const ZVector* motionA,
                   const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                   int capacity) {
  // Cylinders, cones and capsules all arrive here and are read as a cylinder, and the local shape
  // is read back by `upright` as its own type. This holds only while base, orientation, radius and
  // height sit alike in the oriented types, and base, radius and height in the upright ones.
  const auto* shape = static_cast<const ZShapeCylinder*>(b);
  const ZShapeAACylinder local{shape->base, shape->radius, shape->height};
  return InShapeFrame(upright, &local, shape->base, shape->orientation, a, motionA, motionB, reference, flags,
                      contacts, capacity);
}

}  // namespace

int zcCollideSphereCylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return SphereOriented(zcCollideSphereAACylinder, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideSphereCone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return SphereOriented(zcCollideSphereAACone, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideSphereCapsule(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return SphereOriented(zcCollideSphereAACapsule, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

// Fills the bounds slot of kSphereClass, hence the unnamed parameters. `box` must have room for
// two vectors, minimum first.
void zSphereSweptBounds(const void* sphere, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  const auto* s = static_cast<const ZShapeSphere*>(sphere);
  box[0] = V(s->centre.x - s->radius, s->centre.y - s->radius, s->centre.z - s->radius);
  box[1] = V(s->centre.x + s->radius, s->centre.y + s->radius, s->centre.z + s->radius);
  GrowByMotion(box, motionA);
}

void zSphereBounds(const void* sphere, ZVector* box) { zSphereSweptBounds(sphere, box, nullptr, nullptr, nullptr); }

namespace {

// Moves the centre and keeps the radius, so any scale in the matrix does not resize the sphere.
void SphereTransform(void* out, const void* primitive, const ZMatrix* m) {
  const auto* s = static_cast<const ZShapeSphere*>(primitive);
  *static_cast<ZShapeSphere*>(out) = ZShapeSphere{TransformPoint(*m, s->centre), s->radius};
}

// Declared ahead because the table below names this function and the function names the table.
int SphereSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

const ZMeshFrameClass kSphereClass = {
    "zcCollideSphereMesh", SphereTransform, zSphereSweptBounds, zcCollideSphereTriangle,
    SphereSubMesh,         nullptr,         zcCollideSphereMesh,
};

int SphereSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kSphereClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

}  // namespace

// The mesh walk works through kSphereClass: it supplies the sphere's transform, bounds, triangle
// test and the callback for sub-meshes.
int zcCollideSphereMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return zCollisionMeshFrame(&kSphereClass, a, static_cast<const ZCollisionMesh*>(b), motionA, motionB, reference,
                             flags, contacts, capacity);
}
