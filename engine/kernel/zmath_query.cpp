// Geometric queries in 3D: rays and moving spheres against spheres, boxes,
// oriented boxes, triangles, segments, capped cylinders and planes; closest
// points on segments and lines.
#include <cmath>

#include "engine/kernel/zmath_internal.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zshapes.h"

using namespace zmath;

namespace {

// Used as a distance in the sphere start band and the plane tests, but as a bound on the
// determinant in the triangle tests, where its effect depends on the size of the triangle and the
// motion.
constexpr float kTol = 0.001f;   // the plane and start band
constexpr float kSkin = 0.002f;  // the skin of the moving-sphere tests

// Writes only what the caller asked for; a null query asks for nothing.
struct Out {
  ZIntersectQuery* q;
  // All writes through this struct ask here first, so a null query is handled in one place and the
  // tests need no null checks for them.
  bool Wants(int bit) const { return q && (q->flags & bit); }
  // Returns 0 so that a test can record its reason and report a miss in one return statement.
  int Fail(int reason) const {
    if (Wants(ZQUERY_REASON)) q->code = reason;
    return 0;
  }
  void Fraction(float f) const {
    if (Wants(ZQUERY_FRACTION)) q->fraction = f;
  }
  void Normal(const ZVector& n) const {
    if (Wants(ZQUERY_NORMAL)) SetXYZ(&q->normal, n);
  }
  void Point(const ZVector& p) const {
    if (Wants(ZQUERY_POINT)) SetXYZ(&q->point, p);
  }
  // Shares the field and the flag with Fail: after a miss code holds a reason, after a hit it can
  // hold the feature that was struck. The return value must be looked at first.
  void Feature(int code) const {
    if (Wants(ZQUERY_REASON)) q->code = code;
  }
  void Parameters(float u, float v) const {
    if (Wants(ZQUERY_PARAMETERS)) {
      q->u = u;
      q->v = v;
    }
  }
};

float Axis(const ZVector& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

void SetAxis(ZVector& v, int i, float value) {
  if (i == 0)
    v.x = value;
  else if (i == 1)
    v.y = value;
  else
    v.z = value;
}

// Rows of M(q) as vectors: the box frame's axes.
void FrameAxes(const ZQuaternion& q, ZVector axes[3]) {
  zQuaternionAxisX(&axes[0], &q);
  zQuaternionAxisY(&axes[1], &q);
  zQuaternionAxisZ(&axes[2], &q);
}

// World to box frame, rotation only: v x M^T.
ZVector ToLocal(const ZVector axes[3], const ZVector& v) {
  // Dot products with the axes undo ToWorld only while the axes are orthonormal, so the box
  // orientation must be a unit quaternion. Positions need the box centre subtracted beforehand.
  return {Dot3(v, axes[0]), Dot3(v, axes[1]), Dot3(v, axes[2]), 0.0f};
}

// Box frame to world, rotation only: v x M.
ZVector ToWorld(const ZVector axes[3], const ZVector& v) {
  ZVector r = Scale3(axes[0], v.x);
  r = AddScaled3(r, axes[1], v.y);
  return AddScaled3(r, axes[2], v.z);
}

// t is a fraction of the motion, axis the box axis whose face is crossed, and sign the direction
// of that face's outward normal. The other fields mean nothing while found is false.
struct Slab {
  bool found = false;
  float t = 0.0f;
  int axis = 0;
  float sign = 0.0f;
};

// Entry candidate of the segment start + t d into the box [lo, hi], widened by
// pad on each side. Only entries ahead of the start count, and only a strictly
// later entry replaces an earlier one.
Slab EntrySlab(const ZVector& start, const ZVector& d, const ZVector& lo, const ZVector& hi, float pad,
               bool skipStill) {
  Slab best;
  // The segment is inside the box only once it is inside on all three axes, so the latest of the
  // entries is the one that matters. With start (-3, -2, 0), motion (4, 4, 0) and a box of -1 to
  // 1, x enters at 0.5 and y at 0.25, so x wins with sign -1.
  for (int i = 0; i < 3; ++i) {
    const float s = Axis(start, i), di = Axis(d, i);
    const float mn = Axis(lo, i) - pad, mx = Axis(hi, i) + pad;
    if (skipStill && di == 0.0f) continue;
    float t, sign;
    if (s < mn) {
      // A still axis gets t = 0, which the test below drops, so there is no division by zero.
      t = di == 0.0f ? 0.0f : (mn - s) / di;
      sign = -1.0f;
    } else if (s > mx) {
      t = di == 0.0f ? 0.0f : (mx - s) / di;
      sign = 1.0f;
    } else {
      // A start already between the bounds adds no candidate. If that holds on all three axes,
      // found stays false.
      continue;
    }
    if (t > 0.0f && (!best.found || t > best.t)) {
      best.found = true;
      best.t = t;
      best.axis = i;
      best.sign = sign;
    }
  }
  return best;
}

// The slab test of a segment against an axis-aligned box, all in one frame.
// On a hit the fraction, the frame normal and the frame-space t are returned.
int SlabTest(const ZVector& start, const ZVector& d, const ZVector& lo, const ZVector& hi, const Out& o,
             Slab* hit) {
  const Slab s = EntrySlab(start, d, lo, hi, 0.0f, false);
  // This covers a start inside the box as well as a segment heading away from it.
  if (!s.found) return o.Fail(ZQUERY_NO_INTERSECTION);
  if (s.t > 1.0f) return o.Fail(ZQUERY_BEYOND_END);
  // The candidate is a crossing of one face's plane. It is a hit if the point also lies within the
  // other two pairs of bounds, edges included; an axis on which the segment stays outside is
  // caught here.
  for (int j = 0; j < 3; ++j) {
    if (j == s.axis) continue;
    const float c = Axis(start, j) + s.t * Axis(d, j);
    if (c < Axis(lo, j) || c > Axis(hi, j)) return o.Fail(ZQUERY_NO_INTERSECTION);
  }
  *hit = s;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Spheres

int zRaySphere(const ZRay* ray, const ZShapeSphere* sphere, ZIntersectQuery* q) {
  const Out o{q};
  const float r = sphere->radius;
  const ZVector v = Sub3(sphere->centre, ray->start);
  // direction must have unit length: m is then the distance along the ray to the point nearest the
  // centre, and disc is r² less the squared distance of the line from the centre. With the centre
  // 5 ahead and r = 2, m is 5, disc is 4 and t is 3.
  const float m = Dot3(v, ray->direction);
  const float disc = r * r - (Dot3(v, v) - m * m);
  // A line that passes the sphere by gives the same code as a sphere behind the start.
  if (disc < 0.0f) return o.Fail(ZQUERY_BEHIND_START);
  const float t = m - std::sqrt(disc);
  // t is the nearer crossing, so a start well inside the sphere has a negative t and ends here as
  // a miss.
  if (t < -kTol) return o.Fail(ZQUERY_BEHIND_START);
  // Within the band the start counts as touching, and the start itself is reported as the contact
  // with fraction 0.
  if (t < kTol) {
    o.Fraction(0.0f);
    o.Normal(Scale3(Sub3(ray->start, sphere->centre), 1.0f / r));
    if (o.Wants(ZQUERY_POINT)) q->point = ray->start;
    return 1;
  }
  // t is at least kTol here, so a length that passes this test is not zero and can be divided by.
  if (t <= ray->length) {
    const ZVector p = AddScaled3(ray->start, ray->direction, t);
    o.Point(p);
    o.Fraction(t / ray->length);
    o.Normal(Scale3(Sub3(p, sphere->centre), 1.0f / r));
    return 1;
  }
  return o.Fail(ZQUERY_BEYOND_END);
}

int zRaySphereVector(const ZRaySegment* ray, const ZShapeSphere* sphere, ZIntersectQuery* q) {
  // The displacement must not be zero, since its length is divided by. The fraction that comes
  // back is relative to the whole displacement.
  const float length = Length3(ray->displacement);
  ZRay r;
  r.start = ray->start;
  r.direction = Scale3(ray->displacement, 1.0f / length);
  r.length = length;
  return zRaySphere(&r, sphere, q);
}

int zSweptSphereSphereDir(const ZShapeSphere* moving, const ZShapeSphere* sphere, const ZVector* dir, float length,
                          ZIntersectQuery* q) {
  ZRay ray;
  ray.start = moving->centre;
  ray.direction = *dir;
  ray.length = length;
  ZShapeSphere grown = *sphere;
  // A sphere moving against a sphere is the same as its centre moving against a target grown by
  // its radius, so the ray test does the work. dir must have unit length, as for zRaySphere.
  const float sum = moving->radius + sphere->radius;
  grown.radius = sum;
  const int hit = zRaySphere(&ray, &grown, q);
  if (hit && q && (q->flags & ZQUERY_POINT)) {
    // Move the contact from the grown sphere onto the target's own surface.
    const ZVector rel = Sub3(q->point, sphere->centre);
    // With a moving radius of 1 and a target radius of 2 the ray meets the grown sphere at
    // distance 3, and the contact is pulled back to 2/3 of that. Fraction and normal need no
    // change.
    SetXYZ(&q->point, AddScaled3(sphere->centre, rel, sphere->radius / sum));
  }
  return hit;
}

int zSweptSphereSphere(const ZShapeSphere* moving, const ZShapeSphere* sphere, const ZVector* motion,
                       ZIntersectQuery* q) {
  // The motion must not be zero, because the direction is found by dividing by its length.
  const float length = Length3(*motion);
  const ZVector dir = Scale3(*motion, 1.0f / length);
  return zSweptSphereSphereDir(moving, sphere, &dir, length, q);
}

// ---------------------------------------------------------------------------
// Boxes

int zRayBox(const ZRaySegment* ray, const ZShapeAABox* box, ZIntersectQuery* q) {
  const Out o{q};
  Slab s;
  if (!SlabTest(ray->start, ray->displacement, box->minimum, box->maximum, o, &s)) return 0;
  o.Fraction(s.t);
  if (o.Wants(ZQUERY_NORMAL)) {
    // The entry face alone decides the normal, so it has a single non-zero component of -1 or 1.
    q->normal = {0.0f, 0.0f, 0.0f, 1.0f};
    SetAxis(q->normal, s.axis, s.sign);
  }
  o.Point(AddScaled3(ray->start, ray->displacement, s.t));
  return 1;
}

int zRayOrientedBox(const ZRaySegment* ray, const ZShapeBox* box, ZIntersectQuery* q) {
  const Out o{q};
  ZVector axes[3];
  FrameAxes(box->orientation, axes);
  // The box is handled as an axis-aligned one centred on the origin of its own frame. A rotation
  // does not alter fractions along the segment, so the t found there is used directly with the
  // world-space ray below.
  const ZVector start = ToLocal(axes, Sub3(ray->start, box->centre));
  const ZVector d = ToLocal(axes, ray->displacement);
  const ZVector& h = box->halfExtents;
  const ZVector lo = {-h.x, -h.y, -h.z, 0.0f};
  Slab s;
  if (!SlabTest(start, d, lo, h, o, &s)) return 0;
  o.Fraction(s.t);
  if (o.Wants(ZQUERY_NORMAL)) {
    // The normal is found in the box frame and has to be turned back to world space.
    ZVector n = {0.0f, 0.0f, 0.0f, 0.0f};
    SetAxis(n, s.axis, s.sign);
    q->normal = ToWorld(axes, n);
    q->normal.w = 1.0f;
  }
  o.Point(AddScaled3(ray->start, ray->displacement, s.t));
  return 1;
}

// The swept-sphere box test in the box's own frame (lo, hi); centre and motion
// are in that frame. Face contacts report the frame-space centre at contact.
static int SweptSphereBoxLocal(const ZShapeSphere& sphere, const ZVector& lo, const ZVector& hi,
                               const ZVector& motion, const Out& o, ZIntersectQuery* q, bool* face,
                               float* faceT) {
  *face = false;
  const ZVector& c = sphere.centre;
  const float r = sphere.radius;
  // The box is widened by the radius and the centre is traced against it. The widened box has
  // square corners where the true shape is rounded, so an entry near an edge or a corner is tested
  // again below. A centre that starts inside the widened box finds no entry.
  const Slab s = EntrySlab(c, motion, lo, hi, r, true);
  if (!s.found) return o.Fail(ZQUERY_NO_INTERSECTION);
  if (s.t > 1.0f) return o.Fail(ZQUERY_BEYOND_END);

  const ZVector at = AddScaled3(c, motion, s.t);
  // Counts the other axes on which the centre is past the real, unwidened box at entry: none means
  // a face, one an edge, two a corner. The bound that was passed is kept for each.
  int outside[2], outsideCount = 0;
  float bound[2];
  for (int j = 0; j < 3; ++j) {
    if (j == s.axis) continue;
    const float v = Axis(at, j);
    if (v < Axis(lo, j)) {
      outside[outsideCount] = j;
      bound[outsideCount++] = Axis(lo, j);
    } else if (v > Axis(hi, j)) {
      outside[outsideCount] = j;
      bound[outsideCount++] = Axis(hi, j);
    }
  }
  // The coordinate of the real face on the entry axis, without the padding, since edges and
  // corners belong to the real box.
  const float faceValue = s.sign < 0.0f ? Axis(lo, s.axis) : Axis(hi, s.axis);

  if (outsideCount == 0) {
    *face = true;
    *faceT = s.t;
    o.Fraction(s.t);
    if (o.Wants(ZQUERY_NORMAL)) {
      q->normal = {0.0f, 0.0f, 0.0f, 1.0f};
      SetAxis(q->normal, s.axis, s.sign);
    }
    // The sphere's centre at contact, not the point on the box face.
    o.Point(at);
    return 1;
  }
  if (outsideCount == 1) {
    // The box edge on the entry face at the violated bound, along the third axis.
    const int j = outside[0];
    // The axis numbers add up to 3, so the remaining one comes by subtraction: entry axis 0 and
    // violated axis 2 leave 1.
    const int k = 3 - s.axis - j;
    ZShapeLine edge;
    edge.start = {0.0f, 0.0f, 0.0f, 1.0f};
    SetAxis(edge.start, s.axis, faceValue);
    SetAxis(edge.start, j, bound[0]);
    edge.end = edge.start;
    SetAxis(edge.start, k, Axis(lo, k));
    SetAxis(edge.end, k, Axis(hi, k));
    // The edge test decides on its own and may still report a miss, as the sphere can slip past
    // the rounded edge. Its point lies on the edge.
    return zSweptSphereSegment(&sphere, &edge, &motion, q);
  }
  ZShapeSphere corner;
  corner.centre = {0.0f, 0.0f, 0.0f, 1.0f};
  SetAxis(corner.centre, s.axis, faceValue);
  SetAxis(corner.centre, outside[0], bound[0]);
  SetAxis(corner.centre, outside[1], bound[1]);
  // The centre reaches the corner when it comes within r of it, so this is a ray against a sphere
  // of radius r about the corner. The reported point is therefore the moving centre at contact.
  corner.radius = r;
  const float length = Length3(motion);
  ZRay ray;
  ray.start = c;
  // The length cannot be zero here, because an entry needs movement on at least one axis.
  ray.direction = Scale3(motion, 1.0f / length);
  ray.length = length;
  return zRaySphere(&ray, &corner, q);
}

int zSweptSphereBox(const ZShapeSphere* sphere, const ZShapeAABox* box, const ZVector* motion, ZIntersectQuery* q) {
  bool face;
  float faceT;
  // The box frame is the world frame here, so the results need no conversion and the two face
  // outputs are ignored.
  return SweptSphereBoxLocal(*sphere, box->minimum, box->maximum, *motion, Out{q}, q, &face, &faceT);
}

int zSweptSphereOrientedBox(const ZShapeSphere* sphere, const ZShapeBox* box, const ZVector* motion,
                            ZIntersectQuery* q) {
  const Out o{q};
  ZVector axes[3];
  FrameAxes(box->orientation, axes);
  ZShapeSphere local = *sphere;
  // Centre and motion go into the box frame; the radius is unaffected by a rotation.
  local.centre = ToLocal(axes, Sub3(sphere->centre, box->centre));
  local.centre.w = sphere->centre.w;
  const ZVector m = ToLocal(axes, *motion);
  const ZVector& h = box->halfExtents;
  const ZVector lo = {-h.x, -h.y, -h.z, 0.0f};
  bool face;
  float faceT;
  // On a miss the reason has already been written through o, which refers to the same query.
  if (!SweptSphereBoxLocal(local, lo, h, m, o, q, &face, &faceT)) return 0;
  if (o.Wants(ZQUERY_NORMAL)) {
    const float w = q->normal.w;
    q->normal = ToWorld(axes, q->normal);
    q->normal.w = w;
  }
  // A face contact is the sphere's centre, so it is recomputed from the world-space motion. Edge
  // and corner contacts came back in the box frame and need the rotation and then the centre
  // added.
  if (o.Wants(ZQUERY_POINT)) {
    if (face)
      SetXYZ(&q->point, AddScaled3(sphere->centre, *motion, faceT));
    else
      SetXYZ(&q->point, Add3(ToWorld(axes, q->point), box->centre));
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Triangles and segments

int zRayTriangle(const ZRaySegment* ray, const ZVector* triangle, ZIntersectQuery* q) {
  const Out o{q};
  const ZVector& v0 = triangle[0];
  const ZVector e1 = Sub3(triangle[1], v0);
  const ZVector e2 = Sub3(triangle[2], v0);
  const ZVector& d = ray->displacement;
  const ZVector p = Cross3(d, e2);
  const float det = Dot3(e1, p);
  const ZVector s = Sub3(ray->start, v0);
  // u and v are kept multiplied by det, so the inside test compares against det and the division
  // is put off until a hit is certain.
  const float u = Dot3(s, p);
  const ZVector qv = Cross3(s, e1);
  const float v = Dot3(d, qv);
  bool inside;
  // Both signs of det are accepted, so the triangle can be struck from either side; with a
  // negative det all the comparisons turn round. A det within kTol of zero means a ray nearly
  // parallel to the plane, or a very small triangle or displacement, and counts as a miss.
  if (det > kTol)
    inside = u >= 0.0f && u <= det && v >= 0.0f && u + v <= det;
  else if (det < -kTol)
    inside = u <= 0.0f && u >= det && v <= 0.0f && u + v >= det;
  else
    inside = false;
  if (!inside) return o.Fail(ZQUERY_NO_INTERSECTION);
  const float t = Dot3(e2, qv) / det;
  if (t < 0.0f) return o.Fail(ZQUERY_BEHIND_START);
  if (t > 1.0f) return o.Fail(ZQUERY_BEYOND_END);

  // bu weighs triangle[1] and bv triangle[2]; what is left, 1 - bu - bv, belongs to triangle[0].
  const float bu = u / det, bv = v / det;
  o.Fraction(t);
  o.Parameters(bu, bv);
  if (o.Wants(ZQUERY_POINT)) {
    SetXYZ(&q->point, AddScaled3(AddScaled3(v0, e1, bu), e2, bv));
    q->point.w = 1.0f;
  }
  if (o.Wants(ZQUERY_NORMAL)) {
    ZVector n = Unit3(Cross3(e1, e2));
    // A negative det means the ray runs along the winding normal, so flipping it makes the
    // reported normal face back toward the ray's start.
    if (det < 0.0f) n = Scale3(n, -1.0f);
    SetXYZ(&q->normal, n);
    if (det >= 0.0f) q->normal.w = 0.0f;
  }
  return 1;
}

int zLineLineParameters(const ZShapeLine* a, const ZShapeLine* b, float* s, float* t) {
  const ZVector d1 = Sub3(a->end, a->start);
  const ZVector d2 = Sub3(b->end, b->start);
  const ZVector n = Cross3(d1, d2);
  const float nn = Dot3(n, n);
  // Parallel lines have no single closest pair, so s and t are left unwritten and the caller must
  // check the result.
  if (nn < ZMATH_SMALLEST) return 0;
  const ZVector w = Sub3(b->start, a->start);
  *s = Dot3(Cross3(w, d2), n) / nn;
  *t = Dot3(Cross3(w, d1), n) / nn;
  return 1;
}

// The position of v's projection along u, in units of u's own length; u must not be zero.
float zProjectParameter(const ZVector* u, const ZVector* v) { return Dot3(*v, *u) / Dot3(*u, *u); }

int zSweptSphereSegment(const ZShapeSphere* sphere, const ZShapeLine* segment, const ZVector* motion,
                        ZIntersectQuery* q) {
  const Out o{q};
  const ZVector& c = sphere->centre;
  const ZVector& m = *motion;
  const ZVector& p0 = segment->start;
  const float r = sphere->radius;
  // Both the motion and the segment need a length above zero, since both lengths are divided by
  // below.
  const float lm = Length3(m);
  const ZVector e = Sub3(segment->end, p0);
  const float le = Length3(e);

  ZShapeLine path;
  path.start = c;
  path.end = Add3(c, m);
  float s = 0.0f, t = 0.0f;
  if (!zLineLineParameters(&path, segment, &s, &t)) s = t = 0.0f;

  const float cosine = Dot3(e, m) / (le * lm);
  // Rounding can take the cosine past 1, and the test keeps the root from going negative. A sine
  // of zero then marks parallel directions, for which h is not divided.
  const float sine = std::fabs(cosine) < 1.0f ? std::sqrt(1.0f - cosine * cosine) : 0.0f;

  ZVector d = Sub3(AddScaled3(c, m, s), AddScaled3(p0, e, t));
  float dd = Dot3(d, d);
  if (dd > r * r) return o.Fail(ZQUERY_BEYOND_END);
  float h = std::sqrt(r * r - dd);
  if (sine != 0.0f) h /= sine;
  // Going back by h along the motion also shifts the touching point along the segment, by h *
  // cosine, here turned into a fraction of the segment.
  float te = t - h * cosine / le;

  if (te < 0.0f || te > 1.0f) {
    // The first contact is with an end of the segment.
    te = te < 0.0f ? 0.0f : 1.0f;
    const ZVector& endpoint = te == 0.0f ? segment->start : segment->end;
    // Against an endpoint the closest approach is the projection of that point onto the motion, so
    // s, the distance and h are all worked out again.
    s = Dot3(Sub3(endpoint, c), m) / Dot3(m, m);
    d = Sub3(AddScaled3(c, m, s), endpoint);
    dd = Dot3(d, d);
    if (dd > r * r) return o.Fail(ZQUERY_NO_INTERSECTION);
    h = std::sqrt(r * r - dd);
  }

  // Stops the sphere a skin short of touching. With s = 0.5, h = 0.8 and a motion of 10 units, sc
  // is 0.5 - 0.082 = 0.418.
  float sc = s - (h / lm + kSkin);
  if (sc >= kSkin && sc > 1.0f) return o.Fail(ZQUERY_BEYOND_END);
  // Within a skin of zero on either side the contact counts as being at the start; further back
  // the sphere has already gone past it.
  if (sc < kSkin) {
    if (sc <= -kSkin) return o.Fail(ZQUERY_BEHIND_START);
    sc = 0.0f;
  }
  const ZVector contact = AddScaled3(p0, e, te);
  o.Fraction(sc);
  o.Point(contact);
  o.Parameters(te, 0.0f);
  // Runs from the contact to the centre at the reported fraction. As that position is a skin short
  // of touching, the length is close to 1 and not exactly 1.
  o.Normal(Scale3(Sub3(AddScaled3(c, m, sc), contact), 1.0f / r));
  return 1;
}

int zSweptSphereTriangle(const ZShapeSphere* sphere, const ZVector* triangle, const ZVector* motion,
                         ZIntersectQuery* q) {
  // The fraction in q serves as the best result so far while edges are tried, so one is needed
  // even when the caller passes null. It is written whatever the flags say, on a miss as well.
  ZIntersectQuery scratch{};
  if (!q) q = &scratch;
  const Out o{q};
  const ZVector& c = sphere->centre;
  const ZVector& m = *motion;
  const float r = sphere->radius;
  const ZVector& v0 = triangle[0];
  const ZVector e1 = Sub3(triangle[1], v0);
  const ZVector e2 = Sub3(triangle[2], v0);
  const ZVector n = Unit3(Cross3(e1, e2));

  // Wholly on one side of the plane during the motion: nothing to find.
  const float s0 = Dot3(n, c) - Dot3(n, v0);
  // The signed distance changes linearly, so checking both ends of the motion is enough. This
  // early miss writes nothing to the query.
  const float band = r + kTol;
  if (std::fabs(s0) > band) {
    const float s1 = s0 + Dot3(n, m);
    if ((s0 > 0.0f) == (s1 > 0.0f) && std::fabs(s1) > band) return 0;
  }

  // Face: the sphere's first touching point moves along m into the plane.
  const ZVector p = Cross3(m, e2);
  const float det = Dot3(e1, p);
  // det is positive when the motion runs against n, so the point of the sphere that first meets
  // the plane is r along -n from the centre, and r along +n otherwise. The rest is the ray test of
  // zRayTriangle started from that point.
  const ZVector start = AddScaled3(Sub3(c, v0), n, det >= 0.0f ? -r : r);
  const float u = Dot3(start, p);
  const ZVector qv = Cross3(start, e1);
  const float v = Dot3(m, qv);
  bool inside;
  if (det > kTol)
    inside = u >= 0.0f && u <= det && v >= 0.0f && u + v <= det;
  else if (det < -kTol)
    inside = u <= 0.0f && u >= det && v <= 0.0f && u + v >= det;
  else
    inside = false;
  float f = 1.0f;
  if (inside) {
    f = Dot3(e2, qv) / det;
    // A contact slightly behind the start is kept and later becomes fraction 0; one further back
    // is dropped, though an edge may still be hit.
    if (f < -kSkin) inside = false;
  }
  q->fraction = inside ? f : 1.0f;

  // Edges: any that touches earlier than the face (or at all, when the face
  // is missed) wins the whole record.
  const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  // All three edges are tried even after a face hit, because a slanting sphere can touch an edge
  // first.
  bool edgeWon = false;
  for (int i = 0; i < 3; ++i) {
    ZShapeLine edge;
    edge.start = triangle[edges[i][0]];
    edge.end = triangle[edges[i][1]];
    // Each edge works on a copy, so a failed test cannot spoil the best record so far. The
    // fraction flag is forced on because the comparison needs it.
    ZIntersectQuery local = *q;
    local.flags = q->flags | ZQUERY_FRACTION;
    if (!zSweptSphereSegment(sphere, &edge, motion, &local)) continue;
    // Strictly earlier only, so on a tie the face or the earlier edge keeps the record.
    if (!(local.fraction < q->fraction)) continue;
    // The edge test reports its position along the edge in u with v at 0, which already fits the
    // first edge. The second runs toward triangle[2], so the value moves to v. On the third, 0.25
    // along becomes u = 0.75 and v = 0.25.
    if (q->flags & ZQUERY_PARAMETERS) {
      const float te = local.u;
      if (i == 1) {
        local.u = 0.0f;
        local.v = te;
      } else if (i == 2) {
        local.u = 1.0f - te;
        local.v = te;
      }
    }
    // Gives the caller back its own flags before the copy replaces the record.
    local.flags = q->flags;
    *q = local;
    edgeWon = true;
  }
  if (edgeWon) {
    o.Feature(ZQUERY_FEATURE_BOTTOM_OR_EDGE);
    return 1;
  }
  if (!inside) return o.Fail(ZQUERY_NO_INTERSECTION);
  // As with the edges, the sphere is stopped a skin early, and anything closer than a skin becomes
  // 0.
  if (f >= kSkin) {
    if (f > 1.0f) return o.Fail(ZQUERY_BEYOND_END);
    f -= kSkin;
  } else {
    f = 0.0f;
  }
  const float bu = u / det, bv = v / det;
  q->fraction = f;
  o.Parameters(bu, bv);
  o.Point(AddScaled3(AddScaled3(v0, e1, bu), e2, bv));
  // The normal is turned to face against the motion.
  o.Normal(det >= 0.0f ? n : Scale3(n, -1.0f));
  return 1;
}

int zSweptTriangleSphere(const ZVector* triangle, const ZShapeSphere* sphere, const ZVector* motion,
                         ZIntersectQuery* q) {
  // A triangle moving against a still sphere is the same as the sphere making the opposite motion,
  // so the fraction carries over unchanged. The contact point stays on the triangle where it stood
  // at the start and is not carried along with the motion.
  const ZVector reversed = {-motion->x, -motion->y, -motion->z, motion->w};
  const int hit = zSweptSphereTriangle(sphere, triangle, &reversed, q);
  if (hit && q && (q->flags & ZQUERY_NORMAL)) {
    // The sphere test's normal points from the triangle to the sphere; with the roles swapped it
    // has to point away from the sphere.
    q->normal.x = -q->normal.x;
    q->normal.y = -q->normal.y;
    q->normal.z = -q->normal.z;
  }
  return hit;
}

// ---------------------------------------------------------------------------
// Capped cylinder

int zRayCylinder(const ZRay* ray, const ZCappedCylinder* cylinder, ZIntersectQuery* q) {
  const Out o{q};
  const ZVector& dir = ray->direction;
  // The axis must have unit length, since dot products with it are compared with the height
  // directly; base is the centre of the bottom cap.
  const ZVector& a = cylinder->axis;
  const float r = cylinder->radius;
  const ZVector w = Sub3(ray->start, cylinder->base);
  const ZVector cr = Cross3(dir, a);
  const float k2 = Dot3(cr, cr);

  bool bottom;
  // A ray parallel to the axis never crosses the side, so its distance from the axis settles
  // whether it can meet a cap. A ray running exactly along the surface counts as a miss.
  if (k2 == 0.0f) {
    const ZVector radial = AddScaled3(w, a, -Dot3(w, a));
    if (Length3(radial) >= r) return o.Fail(ZQUERY_NO_INTERSECTION);
    const float h = Dot3(w, a);
    if (h < 0.0f)
      bottom = true;
    else if (h <= cylinder->height)
      return o.Fail(ZQUERY_STARTS_INSIDE);
    else
      bottom = false;
  } else {
    const float k = std::sqrt(k2);
    const ZVector n = Scale3(cr, 1.0f / k);
    // The distance between the ray's line and the axis line, measured along their common
    // perpendicular.
    const float dist = std::fabs(Dot3(w, n));
    if (dist > r) return o.Fail(ZQUERY_NO_INTERSECTION);
    // Closest approach of the ray's line to the axis line, and the half chord
    // of the infinite cylinder along the ray.
    const float tc = -Dot3(Cross3(w, a), cr) / k2;
    const float half = std::fabs(std::sqrt(r * r - dist * dist) / k);
    const float t = tc - half;
    if (t < -kTol) return o.Fail(ZQUERY_BEHIND_START);
    const float da = Dot3(dir, a);
    // y and yExit are the heights at which the line enters and leaves the infinite cylinder. If
    // both are below the base, or both above the top, the ray passes the end. With a height of 4,
    // entry at -1 and exit at 2 mean that it comes in through the bottom cap.
    const float y = Dot3(w, a) + t * da;
    const float yExit = Dot3(w, a) + (tc + half) * da;
    if (y < 0.0f) {
      if (yExit < 0.0f) return o.Fail(ZQUERY_NO_INTERSECTION);
      bottom = true;
    } else if (y > cylinder->height) {
      if (yExit > cylinder->height) return o.Fail(ZQUERY_NO_INTERSECTION);
      bottom = false;
    } else {
      if (t > ray->length) return o.Fail(ZQUERY_BEYOND_END);
      if (t < 0.0f) return o.Fail(ZQUERY_BEHIND_START);
      const ZVector p = AddScaled3(ray->start, dir, t);
      o.Fraction(t / ray->length);
      o.Feature(ZQUERY_FEATURE_SIDE);
      o.Point(p);
      // Taking away the part along the axis leaves the vector from the axis to the surface, which
      // has length r.
      o.Normal(Scale3(AddScaled3(Sub3(p, cylinder->base), a, -y), 1.0f / r));
      return 1;
    }
  }

  // The cap's plane is met where the height along the axis reaches the cap, so the speed along the
  // axis is the divisor and must not be zero.
  const float k = Dot3(dir, a);
  if (k == 0.0f) return o.Fail(ZQUERY_PARALLEL_TO_CAP);
  float t;
  if (bottom) {
    t = -(Dot3(w, a) / k);
  } else {
    const ZVector top = AddScaled3(cylinder->base, a, cylinder->height);
    t = -(Dot3(Sub3(ray->start, top), a) / k);
  }
  if (t > ray->length) return o.Fail(ZQUERY_BEYOND_END);
  // A cap that lies behind the start is no hit (a ray leaving the cylinder's end).
  if (t < 0.0f) return o.Fail(ZQUERY_BEHIND_START);
  o.Fraction(t / ray->length);
  o.Feature(bottom ? ZQUERY_FEATURE_BOTTOM_OR_EDGE : ZQUERY_FEATURE_TOP);
  o.Point(AddScaled3(ray->start, dir, t));
  if (o.Wants(ZQUERY_NORMAL)) {
    if (bottom) {
      SetXYZ(&q->normal, Scale3(a, -1.0f));
    } else {
      q->normal = a;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Plane sides and overlaps

static int PlaneSide(const ZShapePlane* plane, const ZVector& c, float move, float band) {
  const float e = plane->normal[0] * c.x + plane->normal[1] * c.y + plane->normal[2] * c.z + plane->distance;
  if (std::fabs(e) > band) {
    const float e1 = e + move;
    if ((e >= 0.0f) == (e1 >= 0.0f) && std::fabs(e1) > band) return e >= 0.0f ? 1 : -1;
  }
  return 0;
}

// The plane's distance term is left out because v is a motion, and only its change in height over
// the plane is wanted.
static float NormalDot(const ZShapePlane* plane, const ZVector& v) {
  return plane->normal[0] * v.x + plane->normal[1] * v.y + plane->normal[2] * v.z;
}

int zSweptSpherePlaneSide(const ZShapeSphere* sphere, const ZVector* motion, const ZShapePlane* plane) {
  // The sphere counts as touching once its centre is within its radius of the plane, so the radius
  // widens the band.
  return PlaneSide(plane, sphere->centre, NormalDot(plane, *motion), sphere->radius + kTol);
}

int zSegmentPlaneSide(const ZRaySegment* segment, const ZShapePlane* plane) {
  return PlaneSide(plane, segment->start, NormalDot(plane, segment->displacement), kTol);
}

int zRayPlaneSide(const ZRay* ray, const ZShapePlane* plane) {
  // direction and length are multiplied to get the whole movement, since PlaneSide looks at the
  // end point too.
  return PlaneSide(plane, ray->start, NormalDot(plane, ray->direction) * ray->length, kTol);
}

int zSegmentSphereOverlap(const ZRay* ray, const ZShapeSphere* sphere) {
  const ZVector v = Sub3(sphere->centre, ray->start);
  float dd;
  // With no length the direction is not read, so it may be zero; zRaySphereOverlap passes one like
  // that.
  if (ray->length == 0.0f) {
    dd = Dot3(v, v);
  } else {
    // g is the distance along the segment to the point nearest the centre. Before the start or
    // past the end, the end point itself is nearest. For a centre at (4, 3, 0) and a ray along x,
    // g is 4 and the squared distance is 25 - 16 = 9.
    const float g = Dot3(v, ray->direction);
    if (g <= 0.0f) {
      dd = Dot3(v, v);
    } else if (g >= ray->length) {
      const ZVector end = AddScaled3(ray->start, ray->direction, ray->length);
      const ZVector e = Sub3(sphere->centre, end);
      dd = Dot3(e, e);
    } else {
      dd = Dot3(v, v) - g * g;
    }
  }
  // Touching counts as overlap, and so does a segment wholly inside the sphere, which zRaySphere
  // reports as a miss.
  return dd <= sphere->radius * sphere->radius ? 1 : 0;
}

int zRaySphereOverlap(const ZRaySegment* ray, const ZShapeSphere* sphere) {
  ZRay r;
  r.start = ray->start;
  const float length = Length3(ray->displacement);
  // A displacement too short to be divided by is treated as a single point.
  if (length < ZMATH_SMALLEST) {
    r.direction = {0.0f, 0.0f, 0.0f, 0.0f};
    r.length = 0.0f;
  } else {
    r.direction = Scale3(ray->displacement, 1.0f / length);
    r.length = length;
  }
  return zSegmentSphereOverlap(&r, sphere);
}

// ---------------------------------------------------------------------------
// Closest points

// Shared by the segment and line forms. clampAtZero: the start case is taken
// for t <= 0 instead of t below the smallest normal float.
static float ClosestPoint(const ZVector& a, const ZVector& b, const ZVector& p, ZVector* out, bool clamp,
                          bool clampAtZero) {
  const ZVector d = Sub3(b, a);
  const float length = Length3(d);
  const ZVector ap = Sub3(p, a);
  // Both ends coincide, so there is no direction to project on and the distance to a is the
  // answer.
  if (length < ZMATH_SMALLEST) {
    if (out) *out = a;
    return Length3(ap);
  }
  // t is a distance from a, not a fraction, which is why it is compared with length and divided by
  // it once more below. For a segment from (0, 0, 0) to (10, 0, 0) and the point (4, 3, 0), t is
  // 4, the closest point is (4, 0, 0) and the distance is 3.
  const float t = Dot3(ap, d) / length;
  if (clamp) {
    if (clampAtZero ? t <= 0.0f : t < ZMATH_SMALLEST) {
      if (out) *out = a;
      return Length3(ap);
    }
    if (t >= length) {
      if (out) *out = b;
      return Length3(Sub3(p, b));
    }
  }
  if (out) SetXYZ(out, AddScaled3(a, d, t / length));
  const float aa = Dot3(ap, ap);
  const float tt = t * t;
  // For a point on the line rounding can make tt larger than aa, and the root of a negative number
  // would be NaN.
  return tt >= aa ? 0.0f : std::sqrt(aa - tt);
}

float zClosestPointOnSegment(const ZShapeLine* segment, const ZVector* point, ZVector* out) {
  return ClosestPoint(segment->start, segment->end, *point, out, true, false);
}

// Without clamping, the closest point may lie beyond either end of the segment.
float zClosestPointOnLine(const ZShapeLine* segment, const ZVector* point, ZVector* out) {
  return ClosestPoint(segment->start, segment->end, *point, out, false, false);
}

float zSegmentPointDistance(const ZVector* a, const ZVector* b, const ZVector* point, ZVector* out) {
  return ClosestPoint(*a, *b, *point, out, true, true);
}

float zPointLineDistance(const ZVector* a, const ZVector* b, const ZVector* point, ZVector* out) {
  return ClosestPoint(*a, *b, *point, out, false, false);
}

int zLineLineClosest(const ZVector* p1, const ZVector* p2, const ZVector* q1, const ZVector* q2, float* distance,
                     float* s, float* t) {
  const ZVector d1 = Sub3(*p2, *p1);
  const ZVector d2 = Sub3(*q2, *q1);
  const ZVector n = Cross3(d1, d2);
  const float nn = Dot3(n, n);
  if (nn < ZMATH_SMALLEST) {
    // Parallel lines are the same distance apart everywhere, so one point of the second line is
    // enough. s and t stay unwritten in this case, and the 0 returned tells the caller so.
    if (distance) *distance = zPointLineDistance(p1, p2, q1, nullptr);
    return 0;
  }
  const ZVector w = Sub3(*q1, *p1);
  if (s) *s = Dot3(Cross3(w, d2), n) / nn;
  if (t) *t = Dot3(Cross3(w, d1), n) / nn;
  // The gap is the part of the vector between the two starting points that runs along the common
  // normal. n is not of unit length, hence the division by its length.
  if (distance) *distance = std::fabs(Dot3(n, Sub3(*p1, *q1))) / std::sqrt(nn);
  return 1;
}
