// Triangles: against planes, other triangles, boxes and meshes, the reversed
// cells of the triangle row whose mirrors live here, and small utilities.
#include <cmath>
#include <initializer_list>

#include "engine/collision/dispatch_internal.h"
#include "engine/collision/mesh_internal.h"
#include "engine/collision/triangle_solve.h"

using namespace zcm;

namespace {

// The in-triangle tests of these routines only ask yes or no; their contacts
// land here and are never read (the module runs on the main thread only).
ZContact gScratch[2];

ZVector Negated(const ZVector& v) { return V(-v.x, -v.y, -v.z); }

// Compares component by component, so two points count as one when no coordinate differs by 1e-05
// or more. zcCollideTriangleTriangle uses it to skip segments too short to have a direction.
bool Degenerate(const ZVector& a, const ZVector& b) {
  return std::fabs(a.x - b.x) < 1e-05f && std::fabs(a.y - b.y) < 1e-05f && std::fabs(a.z - b.z) < 1e-05f;
}

// Fills one contact for shapes that already overlap: time is zero, and the second point is the
// reference itself because nothing has moved. Fields whose flag is unset keep their old contents.
void StaticContact(ZContact* c, std::uint32_t flags, const ZVector& point, const ZVector& normal, float depth,
                   const ZVector& reference) {
  if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
  if (flags & ZCOLLIDE_POINT) c->point = V(point.x, point.y, point.z);
  if (flags & ZCOLLIDE_NORMAL) c->normal = V(normal.x, normal.y, normal.z);
  if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = V(reference.x, reference.y, reference.z);
  if (flags & ZCOLLIDE_DEPTH) c->depth = depth;
}

// Corners take the full transform while the normal is only rotated, as a direction has no
// position. The normal is carried over, not rebuilt from the moved corners, so it keeps unit
// length only under a matrix without scale.
void TriangleTransform(void* out, const void* primitive, const ZMatrix* m) {
  const auto* t = static_cast<const ZShapeTriangle*>(primitive);
  auto* moved = static_cast<ZShapeTriangle*>(out);
  for (int k = 0; k < 3; ++k) moved->vertex[k] = TransformPoint(*m, t->vertex[k]);
  moved->normal = RotateVector(*m, t->normal);
}

// Declared ahead because the table below points at this function, while its body hands the table
// back to the mesh code.
int TriangleSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

// Callbacks through which the shared mesh code handles a triangle: moving it, bounding it along
// its motion, testing it against another triangle and entering a sub-mesh. The entries are
// positional, so their order must follow ZMeshFrameClass.
const ZMeshFrameClass kTriangleClass = {
    "zcCollideTriangleMesh", TriangleTransform, zTriangleSweptBounds, zcCollideTriangleTriangle,
    TriangleSubMesh,         nullptr,           zcCollideTriangleMesh,
};

int TriangleSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kTriangleClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

// Interval of the triangle's corners on an axis.
void Interval(const ZShapeTriangle& t, const ZVector& axis, float* lo, float* hi) {
  zTriangleProjectAxis(lo, hi, &t, &axis);
}

}  // namespace

// ---------------------------------------------------------------------------
// Utilities

void zTriangleProjectAxis(float* minimum, float* maximum, const ZShapeTriangle* triangle, const ZVector* axis) {
  // Both ends start from corner 0, so the interval is valid before the loop widens it. An axis
  // that is not unit length scales the results by its length.
  float lo = Dot(triangle->vertex[0], *axis), hi = lo;
  for (int k = 1; k < 3; ++k) {
    const float d = Dot(triangle->vertex[k], *axis);
    if (d < lo) lo = d;
    if (d > hi) hi = d;
  }
  *minimum = lo;
  *maximum = hi;
}

// Picks the corner furthest along the direction. Corner 1 wins a tie with corner 0, but corner 2
// must be strictly further: projections 4, 4, 4 give corner 1.
void zTriangleSupportVertex(ZVector* out, const ZVector* direction, const ZShapeTriangle* triangle) {
  const float d0 = Dot(triangle->vertex[0], *direction), d1 = Dot(triangle->vertex[1], *direction);
  int best = d1 >= d0 ? 1 : 0;
  float bestD = best ? d1 : d0;
  if (Dot(triangle->vertex[2], *direction) > bestD) best = 2;
  *out = triangle->vertex[best];
}

// The normal follows the winding: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and swapping two
// corners flips it. Call this after moving corners by hand, since the collision routines read the
// stored normal.
void zTriangleUpdateNormal(ZShapeTriangle* triangle) {
  triangle->normal = Normalise(
      Cross(Sub(triangle->vertex[1], triangle->vertex[0]), Sub(triangle->vertex[2], triangle->vertex[1])));
}

// Each component is read just before its own is written, so out may be v itself. The w of out is
// left as it was.
void zVectorDivideScalar(ZVector* out, const ZVector* v, float s) {
  out->x = v->x / s;
  out->y = v->y / s;
  out->z = v->z / s;
}

// The box is two vectors, minimum first and maximum second. Both start at corner 0 and the loop
// only widens them.
void zTriangleBounds(const void* triangle, ZVector* box) {
  const auto* t = static_cast<const ZShapeTriangle*>(triangle);
  box[0] = V(t->vertex[0].x, t->vertex[0].y, t->vertex[0].z);
  box[1] = box[0];
  for (int k = 1; k < 3; ++k)
    for (int axis = 0; axis < 3; ++axis) {
      if (Get(t->vertex[k], axis) < Get(box[0], axis)) Set(box[0], axis, Get(t->vertex[k], axis));
      if (Get(t->vertex[k], axis) > Get(box[1], axis)) Set(box[1], axis, Get(t->vertex[k], axis));
    }
}

void zTriangleSweptBounds(const void* triangle, ZVector* box, const ZVector* motionA, const ZVector*, const ZVector*) {
  zTriangleBounds(triangle, box);
  if (!motionA) return;
  // Each axis grows only on the side the motion heads for, so the box covers start, end and all
  // between: a span of 1 to 3 with motion -2 becomes -1 to 3.
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motionA, axis);
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

void zTriangleToMeshSpace(const ZMatrix* world, const ZMatrix* inverse, const ZMeshQuery* query, ZShapeTriangle* out,
                          ZVector* motion, ZVector* reference) {
  (void)world;
  TriangleTransform(out, query->primitive, inverse);
  // A reference is a point and takes the whole inverse, while a motion is a direction and is only
  // rotated. Either output stays untouched when the query lacks that input, so the caller must not
  // read it then.
  if (query->reference && reference) *reference = TransformPoint(*inverse, *query->reference);
  if (query->motionA && motion) *motion = RotateVector(*inverse, *query->motionA);
}

// ---------------------------------------------------------------------------
// Triangle row

int zcCollideTrianglePlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // Everything with Dot(normal, p) up to the plane's distance is solid. Each corner in there
  // becomes its own contact, up to three, and only when there is none is the nearest corner swept.
  const auto* t = static_cast<const ZShapeTriangle*>(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  if (!reference) reference = &t->vertex[0];
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const ZVector m = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  float s[3];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    s[k] = Dot(m, t->vertex[k]);
    if (s[k] <= plane->distance && count < capacity) {
      // startOverlap is raised only for moving queries. With ZCOLLIDE_OVERLAPONLY such a query
      // ends at the first corner found, and no other contact field is written.
      if (motionA || motionB) {
        contacts[0].startOverlap = 1;
        if (flags & ZCOLLIDE_OVERLAPONLY) return 1;
      }
      StaticContact(&contacts[count++], flags, t->vertex[k], m, plane->distance - s[k], *reference);
    }
  }
  // Beyond this line all corners lie strictly above the plane, so gap is negative.
  if (count || !motionA || motionB) return count;
  // The nearest corner: t1 wins a tie with t0, t2 a tie with the smaller of those.
  int nearest = s[1] <= s[0] ? 1 : 0;
  if (s[2] <= s[nearest]) nearest = 2;
  const float k = Dot(m, *motionA);
  const float gap = plane->distance - s[nearest];
  // An approaching triangle has a negative k, so this rejects hits later than time 1 and also
  // motion along or away from the plane, which keeps zero out of the division. With distance 0,
  // nearest corner at 2 and k of -4, gap is -2 and time is 0.5.
  if (gap < k) return 0;
  const float time = gap / k;
  ZContact& c = contacts[0];
  if (flags & (ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_SECONDPOINT)) c.time = time;
  if (flags & ZCOLLIDE_NORMAL) c.normal = m;
  // The touching corner and the reference are both given where they stand at the moment of impact,
  // not at the start.
  if (flags & ZCOLLIDE_POINT) c.point = AddScaled(t->vertex[nearest], *motionA, time);
  if (flags & ZCOLLIDE_SECONDPOINT) c.secondPoint = AddScaled(*reference, *motionA, time);
  if (flags & ZCOLLIDE_DEPTH) c.depth = 0.0f;
  return 1;
}

int zcCollidePlaneTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                           const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  // The plane has no point of its own: the reference defaults to the triangle's first corner.
  if (!reference) reference = &static_cast<const ZShapeTriangle*>(b)->vertex[0];
  return zcCollideReverse(zcCollideTrianglePlane, 0, 0, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

// The static part comes first: the plane of b cuts a in a segment, which is then limited to b's
// outline. If that yields no contact, a sweep built from line-line and point-triangle tests looks
// for the first touch.
int zcCollideTriangleTriangle(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                              const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* ta = static_cast<const ZShapeTriangle*>(a);
  const auto* tb = static_cast<const ZShapeTriangle*>(b);
  if (!reference) reference = &ta->vertex[0];
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const ZVector& nB = tb->normal;
  const float dB = Dot(nB, tb->vertex[0]);
  float s[3];
  // Signed distances of a's corners from b's plane; the sign tells the side, and the size is in
  // world units as long as b's normal is unit length.
  for (int k = 0; k < 3; ++k) s[k] = Dot(nB, ta->vertex[k]) - dB;
  ZVector crossing[2];
  int crossings = 0;
  // The three edges close a loop over the corners, so the side changes either never or twice: a
  // lies wholly on one side or gives exactly two crossing points.
  const int edges[3][2] = {{0, 1}, {0, 2}, {2, 1}};
  for (const auto& e : edges) {
    const float sa = s[e[0]], sb = s[e[1]];
    // A corner exactly on the plane counts as positive. One end of a crossing edge is therefore
    // strictly negative, and wa + wb cannot be zero.
    if ((sa < 0.0f) == (sb < 0.0f) || crossings == 2) continue;
    // Each end is weighted by the other end's distance. With distances -1 and 3 the point is (3 *
    // first + 1 * second) / 4, a quarter of the way along.
    const float wa = std::fabs(sa), wb = std::fabs(sb);
    crossing[crossings++] =
        Scale(Add(Scale(ta->vertex[e[0]], wb), Scale(ta->vertex[e[1]], wa)), 1.0f / (wa + wb));
  }
  int count = 0;
  if (crossings == 2) {
    // The corner furthest from the plane decides which side a belongs to, and the depth is how far
    // a reaches through to the other side. Distances 3, -1, 2 give b's normal and depth 1.
    int far = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(s[k]) >= std::fabs(s[far])) far = k;
    ZVector normal;
    float depth;
    if (s[far] >= 0.0f) {
      normal = nB;
      depth = std::fabs(std::fmin(s[0], std::fmin(s[1], s[2])));
    } else {
      normal = Negated(nB);
      depth = std::fabs(std::fmax(s[0], std::fmax(s[1], s[2])));
    }
    auto add = [&](const ZVector& point) {
      if (count >= capacity) return;
      if (count == 0 && (motionA || motionB)) contacts[0].startOverlap = 1;
      StaticContact(&contacts[count++], flags, point, normal, depth, *reference);
    };
    int inside = 0;
    for (const ZVector& p : crossing) {
      // A crossing point already lies in b's plane, so the open question is only whether it falls
      // within b's edges.
      if (zcCollidePointTriangle(&p, tb, nullptr, nullptr, nullptr, ZCOLLIDE_INPLANE, gScratch, 1)) {
        add(p);
        ++inside;
        if ((flags & ZCOLLIDE_OVERLAPONLY) && count && (motionA || motionB)) return 1;
      }
    }
    // With fewer than two ends inside, the segment leaves b through an edge or misses it, so the
    // remaining contacts are where it cuts b's edges.
    if (inside < 2 && !Degenerate(crossing[0], crossing[1])) {
      const ZShapeLine pq{crossing[0], crossing[1]};
      const ZShapeLine bEdges[3] = {
          {tb->vertex[2], tb->vertex[0]}, {tb->vertex[0], tb->vertex[1]}, {tb->vertex[1], tb->vertex[2]}};
      for (const ZShapeLine& edge : bEdges) {
        if (count >= capacity) break;
        if (Degenerate(edge.start, edge.end)) continue;
        ZContact hit;
        hit.startOverlap = 0;
        if (zcCollideLineLine(&pq, &edge, nullptr, nullptr, nullptr, ZCOLLIDE_INPLANE | ZCOLLIDE_POINT, &hit, 1)) {
          add(hit.point);
          if ((flags & ZCOLLIDE_OVERLAPONLY) && (motionA || motionB)) return 1;
        }
      }
    }
  }
  if (count || !motionA || motionB) return count;

  // Sweep: edges against edges, then corners against the other triangle.
  const std::uint32_t sub = flags | ZCOLLIDE_TIME;
  const ZShapeLine aEdges[3] = {{ta->vertex[2], ta->vertex[0]}, {ta->vertex[0], ta->vertex[1]},
                                {ta->vertex[1], ta->vertex[2]}};
  const ZShapeLine bEdges[3] = {{tb->vertex[2], tb->vertex[0]}, {tb->vertex[0], tb->vertex[1]},
                                {tb->vertex[1], tb->vertex[2]}};
  ZContact hit;
  // Nine edge pairs are swept, with only a moving. The time is requested even if the caller did
  // not ask for it, because InsertByTime needs it to place each hit.
  for (const ZShapeLine& ea : aEdges)
    for (const ZShapeLine& eb : bEdges) {
      hit.startOverlap = 0;
      if (!zcCollideLineLine(&ea, &eb, motionA, nullptr, reference, sub, &hit, 1)) continue;
      // The normal of two crossing lines can point either way, so it is turned to oppose a's
      // motion.
      if ((flags & ZCOLLIDE_NORMAL) && Dot(hit.normal, *motionA) > 0.0f) hit.normal = Negated(hit.normal);
      count = InsertByTime(contacts, count, capacity, hit);
    }
  // Edge pairs alone miss a corner that lands inside a face. This loop sweeps a's corners into b,
  // and the next one covers b's corners against a.
  for (const ZVector& corner : ta->vertex) {
    hit.startOverlap = 0;
    if (zcCollidePointTriangle(&corner, tb, motionA, nullptr, reference, sub, &hit, 1))
      count = InsertByTime(contacts, count, capacity, hit);
  }
  for (const ZVector& corner : tb->vertex) {
    hit.startOverlap = 0;
    // The point routine wants its point first, so the call is reversed while ta stays the moving
    // shape.
    if (zcCollideReverse(zcCollidePointTriangle, 0, 0, ta, &corner, motionA, nullptr, reference, sub, &hit, 1))
      count = InsertByTime(contacts, count, capacity, hit);
  }
  contacts[0].startOverlap = 0;
  return count;
}

// Separating axis test over the three box axes, the triangle's normal and three in-plane edge
// perpendiculars. One axis with a gap ends it with no contact; otherwise the axis with the least
// overlap supplies normal and depth.
int zcCollideTriangleAABox(const void* a, const void* b, const ZVector*, const ZVector*, const ZVector* reference,
                           std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* t = static_cast<const ZShapeTriangle*>(a);
  const auto* box = static_cast<const ZShapeAABox*>(b);
  if (!reference) reference = &t->vertex[0];
  contacts[0].startOverlap = 0;
  if (capacity <= 0) return 0;
  const ZVector centre = Scale(Add(box->minimum, box->maximum), 0.5f);
  const ZVector half = Scale(Sub(box->maximum, box->minimum), 0.5f);
  float best = 3.4028235e38f;
  ZVector bestDirection{};
  int winner = -1;
  // Returns false when the intervals are apart; touching ones still overlap. The direction kept
  // points from the triangle into the box: triangle 1 to 5 against box 0 to 2 gives overlap 1 and
  // the negated axis.
  auto consider = [&](const ZVector& axis, float tmin, float tmax, float bmin, float bmax, int index) {
    if (tmax < bmin || bmax < tmin) return false;
    float overlap;
    ZVector direction;
    if (bmax <= tmax) {
      overlap = bmax - tmin;
      direction = Negated(axis);
    } else {
      overlap = tmax - bmin;
      direction = axis;
    }
    // The strict comparison leaves ties with the earlier axis, so box axes win over triangle axes.
    if (overlap < best) {
      best = overlap;
      bestDirection = direction;
      winner = index;
    }
    return true;
  };
  for (int axis = 0; axis < 3; ++axis) {
    ZVector unit = V(0.0f, 0.0f, 0.0f);
    Set(unit, axis, 1.0f);
    float tmin, tmax;
    Interval(*t, unit, &tmin, &tmax);
    if (!consider(unit, tmin, tmax, Get(box->minimum, axis), Get(box->maximum, axis), axis)) return 0;
  }
  const ZVector& n = t->normal;
  // Half the box's width along n. The triangle is flat, so its own interval on n is the single
  // number value.
  const float radius = std::fabs(half.x * n.x) + std::fabs(half.y * n.y) + std::fabs(half.z * n.z);
  const float value = Dot(n, t->vertex[0]);
  if (!consider(n, value, value, Dot(centre, n) - radius, Dot(centre, n) + radius, 3)) return 0;
  const ZVector inPlane[3] = {Normalise(Cross(Sub(t->vertex[0], t->vertex[1]), n)),
                              Normalise(Cross(Sub(t->vertex[0], t->vertex[2]), n)),
                              Normalise(Cross(Sub(t->vertex[2], t->vertex[1]), n))};
  for (int k = 0; k < 3; ++k) {
    const ZVector& axis = inPlane[k];
    const float r = std::fabs(half.x * axis.x) + std::fabs(half.y * axis.y) + std::fabs(half.z * axis.z);
    float tmin, tmax;
    Interval(*t, axis, &tmin, &tmax);
    if (!consider(axis, tmin, tmax, Dot(centre, axis) - r, Dot(centre, axis) + r, 4 + k)) return 0;
  }
  // Turned round, the direction points from the box to the triangle, the way a must move to get
  // free.
  const ZVector normal = Negated(bestDirection);
  ZVector point;
  // On a box axis the contact is the triangle corner deepest in the box. On a triangle axis it is
  // the box corner furthest along the normal.
  if (winner < 3) {
    zTriangleSupportVertex(&point, &bestDirection, t);
  } else {
    point = V(normal.x > 0.0f ? box->maximum.x : box->minimum.x, normal.y > 0.0f ? box->maximum.y : box->minimum.y,
              normal.z > 0.0f ? box->maximum.z : box->minimum.z, 0.0f);
  }
  ZContact& c = contacts[0];
  StaticContact(&c, flags, point, normal, best, *reference);
  // StaticContact rebuilds the point from x, y and z alone, so the zero w has to be set again.
  if ((flags & ZCOLLIDE_POINT) && winner >= 3) c.point.w = 0.0f;
  return 1;
}

int zcCollideTriangleBox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* t = static_cast<const ZShapeTriangle*>(a);
  const auto* box = static_cast<const ZShapeBox*>(b);
  if (!reference) reference = &t->vertex[0];
  // Negating the vector part inverts a rotation only for a unit quaternion, which the box
  // orientation must be.
  const ZQuaternion inverse{-box->orientation.x, -box->orientation.y, -box->orientation.z, box->orientation.w};
  ZShapeTriangle local;
  for (int k = 0; k < 3; ++k) {
    // Rotating about the box centre turns the box into an axis-aligned one at the same place, so
    // zcCollideTriangleAABox can do the work.
    ZVector v = Sub(t->vertex[k], box->centre);
    zQuaternionRotateVector(&inverse, &v);
    local.vertex[k] = Add(v, box->centre);
  }
  local.normal = t->normal;
  zQuaternionRotateVector(&inverse, &local.normal);
  const ZShapeAABox aabox{Sub(box->centre, box->halfExtents), Add(box->centre, box->halfExtents)};
  const int count = zcCollideTriangleAABox(&local, &aabox, motionA, motionB, reference, flags, contacts, capacity);
  for (int i = 0; i < count; ++i) {
    if (flags & ZCOLLIDE_POINT) {
      // The rotation back works on position only, so w is saved and restored by hand.
      const float w = contacts[i].point.w;
      ZVector v = Sub(contacts[i].point, box->centre);
      zQuaternionRotateVector(&box->orientation, &v);
      contacts[i].point = Add(v, box->centre);
      contacts[i].point.w = w;
    }
    if (flags & ZCOLLIDE_NORMAL) zQuaternionRotateVector(&box->orientation, &contacts[i].normal);
    // The reference never went through the box's frame, so it is written as given instead of being
    // rotated back.
    if (flags & ZCOLLIDE_SECONDPOINT) contacts[i].secondPoint = V(reference->x, reference->y, reference->z);
  }
  return count;
}

int zcCollideTriangleMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  return zCollisionMeshFrame(&kTriangleClass, a, static_cast<const ZCollisionMesh*>(b), motionA, motionB, reference,
                             flags, contacts, capacity);
}

// Reversed cells of the triangle row whose mirrors are written.
ZC_REVERSE_ROUTINE(zcCollideTrianglePoint, zcCollidePointTriangle, 0, 0)
ZC_REVERSE_ROUTINE(zcCollideTriangleLine, zcCollideLineTriangle, 0, 0)

int zcCollideTriangleSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                            const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  // A sphere this small is handled as a point at its centre.
  if (sphere->radius < 1e-05f)
    return zcCollideTrianglePoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereTriangle, 0, 0, a, b, motionA, motionB, reference, flags, contacts, capacity);
}
