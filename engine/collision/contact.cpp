// Contact utilities shared by the pair routines and the simulation: merging,
// sorting and moving contacts, velocity reflection, impulses, and the box
// face and edge walks the box rows build on.
#include <cmath>
#include <cstring>

#include "engine/collision/dispatch_internal.h"

// Averages, orders and moves contacts that the pair routines have filled in, works out the
// velocity and impulse that follow from a hit, and tests a shape against an axis-aligned box by
// way of its faces and edges. The box walks pass each face as an endless plane, or each edge as a
// segment, to a pair routine and then throw out contacts that do not belong there. Both append to
// one ZBoxFaceQuery, whose count and capacity tell when to stop, so faces and edges can be run one
// after the other.
const ZMatrix zZeroMatrix = {};

namespace {

// All three results are worked out before the first is stored, so out may be a or b. The w part is
// left alone.
void Cross(ZVector* out, const ZVector* a, const ZVector* b) {
  const float x = a->y * b->z - a->z * b->y;
  const float y = a->z * b->x - a->x * b->z;
  const float z = a->x * b->y - a->y * b->x;
  out->x = x;
  out->y = y;
  out->z = z;
}

// v x the 3x3 part of m.
void Rotate(ZVector* out, const ZMatrix* m, const ZVector* v) {
  // The vector is a row on the left of the matrix. The temporaries let out be v, which the
  // rotation about a centre makes use of.
  const float x = v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0];
  const float y = v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1];
  const float z = v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2];
  out->x = x;
  out->y = y;
  out->z = z;
}

}  // namespace

std::int32_t zContactsMerge(ZContact* out, ZContact* contacts, std::int32_t count, std::uint32_t flags) {
  // Returns before the copy, so out is written only when there are at least two contacts to merge.
  if (count < 2) return count;
  // out may be the first contact itself but not a later one, which this copy would overwrite
  // before it is added. Fields whose flag is not set keep the first contact's values.
  if (out != contacts) std::memcpy(out, contacts, sizeof(ZContact));
  for (std::int32_t i = 1; i < count; ++i) {
    const ZContact* c = &contacts[i];
    if (flags & ZCOLLIDE_NORMAL) {
      out->normal.x += c->normal.x;
      out->normal.y += c->normal.y;
      out->normal.z += c->normal.z;
    }
    if (flags & ZCOLLIDE_POINT) {
      out->point.x += c->point.x;
      out->point.y += c->point.y;
      out->point.z += c->point.z;
    }
    if (flags & ZCOLLIDE_DEPTH) out->depth += c->depth;
    if (flags & ZCOLLIDE_SECONDPOINT) {
      out->secondPoint.x += c->secondPoint.x;
      out->secondPoint.y += c->secondPoint.y;
      out->secondPoint.z += c->secondPoint.z;
    }
    if (flags & ZCOLLIDE_TIME) out->time += c->time;
  }
  const float k = 1.0f / static_cast<float>(count);
  if (flags & ZCOLLIDE_NORMAL) {
    out->normal.x *= k;
    out->normal.y *= k;
    out->normal.z *= k;
    // Opposite normals such as (1, 0, 0) and (-1, 0, 0) cancel and leave no direction to
    // normalise, so z is put in, with RAWNORMAL as well. Otherwise (1, 0, 0) and (0, 1, 0) average
    // to (0.5, 0.5, 0), which RAWNORMAL leaves at that length.
    if (out->normal.x == 0.0f && out->normal.y == 0.0f && out->normal.z == 0.0f) {
      VectorSet4(&out->normal, 0.0f, 0.0f, 1.0f, 1.0f);
    } else if (!(flags & ZCOLLIDE_RAWNORMAL)) {
      zVectorNormalise(&out->normal, &out->normal);
    }
  }
  if (flags & ZCOLLIDE_POINT) {
    out->point.x *= k;
    out->point.y *= k;
    out->point.z *= k;
  }
  if (flags & ZCOLLIDE_DEPTH) out->depth *= k;
  if (flags & ZCOLLIDE_SECONDPOINT) {
    out->secondPoint.x *= k;
    out->secondPoint.y *= k;
    out->secondPoint.z *= k;
  }
  if (flags & ZCOLLIDE_TIME) out->time *= k;
  return 1;
}

void zContactsSortByDepth(ZContact* contacts, std::int32_t count, std::int32_t descending) {
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    std::int32_t best = i;
    for (std::int32_t j = i + 1; j < count; ++j) {
      // Selection sort, with one swap at most per place. Contacts of equal depth may change their
      // order: ascending depths 2, 2, 1 swap the first with the last, which puts the first 2
      // behind the second.
      if (descending ? contacts[j].depth > contacts[best].depth : contacts[j].depth < contacts[best].depth) best = j;
    }
    if (best != i) {
      ZContact t;
      std::memcpy(&t, &contacts[i], sizeof t);
      std::memcpy(&contacts[i], &contacts[best], sizeof t);
      std::memcpy(&contacts[best], &t, sizeof t);
    }
  }
}

void zContactsTransform(const ZMatrix* matrix, std::uint32_t flags, ZContact* contacts, std::int32_t first,
                        std::int32_t count) {
  for (std::int32_t i = first; i < first + count; ++i) {
    ZContact* c = &contacts[i];
    if (flags & ZCOLLIDE_POINT) {
      // A w of 1 lets the translation of the matrix act on the point, whatever the pair routine
      // left there.
      c->point.w = 1.0f;
      zMatrixTransformVector4InPlace(matrix, &c->point);
    }
    if (flags & ZCOLLIDE_SECONDPOINT) {
      c->secondPoint.w = 1.0f;
      zMatrixTransformVector4InPlace(matrix, &c->secondPoint);
    }
    // A normal is a direction and must not be shifted, so it goes through the rotation alone.
    if (flags & ZCOLLIDE_NORMAL) zMatrixRotateVectorInPlace(matrix, &c->normal);
  }
}

ZVector* zReflectVelocity(ZVector* out, const ZVector* velocityA, const ZVector* velocityB, const ZVector* normal,
                          float restitution) {
  // The result is the velocity of A relative to B, not A's own. It is built in a local, so out may
  // be one of the inputs.
  ZVector r = {velocityA->x - velocityB->x, velocityA->y - velocityB->y, velocityA->z - velocityB->z, 0.0f};
  const float d = r.x * normal->x + r.y * normal->y + r.z * normal->z;
  // Negative means that A approaches against the normal, which must have unit length. Bodies
  // already parting keep their velocity.
  if (d < 0.0f) {
    // One share of d stops the approach and the restitution adds the bounce: with d -2 and
    // restitution 0.5, s is 3 and the speed along the normal goes from -2 to 1.
    const float s = (1.0f + restitution) * -d;
    r.x += s * normal->x;
    r.y += s * normal->y;
    r.z += s * normal->z;
  }
  *out = r;
  return out;
}

void zReflectVelocityInPlace(ZVector* v, const ZVector* normal, float restitution) {
  const float d = v->x * normal->x + v->y * normal->y + v->z * normal->z;
  if (d < 0.0f) {
    const float s = (1.0f + restitution) * -d;
    v->x += s * normal->x;
    v->y += s * normal->y;
    v->z += s * normal->z;
  }
}

float zCollisionImpulse(const ZVector* v, const ZVector* n, float restitution, float inverseMassSum, float extra,
                        const ZVector* armA, const ZVector* armB, const ZMatrix* inverseInertiaA,
                        const ZMatrix* inverseInertiaB) {
  ZVector w = {0.0f, 0.0f, 0.0f, 0.0f};
  // A null inertia means that the body does not turn: its term is left out and its arm is not
  // read.
  if (inverseInertiaA) {
    ZVector t, u;
    Cross(&t, armA, n);
    Rotate(&u, inverseInertiaA, &t);
    // Gives the velocity at the contact that a unit impulse causes by turning the body. With arm
    // (1, 0, 0), normal (0, 1, 0) and a unit matrix it is (0, 1, 0).
    Cross(&t, &u, armA);
    w.x += t.x;
    w.y += t.y;
    w.z += t.z;
  }
  if (inverseInertiaB) {
    ZVector t, u;
    Cross(&t, armB, n);
    Rotate(&u, inverseInertiaB, &t);
    Cross(&t, &u, armB);
    w.x += t.x;
    w.y += t.y;
    w.z += t.z;
  }
  const float vn = v->x * n->x + v->y * n->y + v->z * n->z;
  const float wn = n->x * w.x + n->y * w.y + n->z * w.z;
  // With vn -2, restitution 0.5 and an inverse mass sum of 1 the impulse is 3 / 1 = 3; a turning
  // term of 1 halves it to 1.5. The caller must see that the divisor is not 0 and that vn is
  // negative, as parting bodies would get a negative impulse.
  return -(1.0f + restitution) * vn / (inverseMassSum + extra + wn);
}

void zPointRotateAboutCentre(ZVector* out, const ZVector* point, const ZVector* centre, const ZQuaternion* q) {
  ZMatrix m;
  zMatrixFromQuaternion(&m, q);
  zPointRotateAboutCentreByMatrix(out, point, centre, &m);
}

void zPointRotateAboutCentreByMatrix(ZVector* out, const ZVector* point, const ZVector* centre, const ZMatrix* m) {
  ZVector d = {point->x - centre->x, point->y - centre->y, point->z - centre->z, 0.0f};
  // Just the 3x3 part is applied; a translation in the matrix has no effect.
  Rotate(&d, m, &d);
  out->x = d.x + centre->x;
  out->y = d.y + centre->y;
  out->z = d.z + centre->z;
  out->w = point->w;
}

std::int32_t zSegmentPlaneIntersect(ZVector* out, const ZShapePlane* plane, const ZVector* start, const ZVector* end) {
  const float da = plane->normal[0] * start->x + plane->normal[1] * start->y + plane->normal[2] * start->z -
                   plane->distance;
  const float db = plane->normal[0] * end->x + plane->normal[1] * end->y + plane->normal[2] * end->z -
                   plane->distance;
  // An end on the plane counts as in front. A segment from the plane to the front therefore
  // misses, and one from the plane to behind hits at its start.
  if ((da >= 0.0f) == (db >= 0.0f)) return 0;
  const float a = std::fabs(da), b = std::fabs(db);
  // Cannot divide by zero, as the end behind the plane is at a distance above 0. With distances 1
  // and -3 the point is (3 * start + end) / 4, a quarter of the way along.
  const float k = 1.0f / (a + b);
  out->x = (start->x * b + end->x * a) * k;
  out->y = (start->y * b + end->y * a) * k;
  out->z = (start->z * b + end->z * a) * k;
  out->w = 1.0f;
  return 1;
}

void zAxisLine(ZShapeLine* out, const ZShapeCylinder* shape) {
  ZVector axis;
  zQuaternionAxisY(&axis, &shape->orientation);
  out->start = shape->base;
  // The base is copied with whatever w it has, and a point needs 1.
  out->start.w = 1.0f;
  VectorSet4(&out->end, shape->base.x + axis.x * shape->height, shape->base.y + axis.y * shape->height,
             shape->base.z + axis.z * shape->height, 1.0f);
}

void zAxisSegmentInset(ZShapeLine* out, const ZShapeCylinder* shape, float t) {
  ZVector axis;
  zQuaternionAxisY(&axis, &shape->orientation);
  const float s0 = t * shape->radius;
  // Both ends move inwards by t radii: height 4, radius 1 and t 1 give 1 to 3 along the axis. If 2
  // * t * radius exceeds the height, the start comes to lie beyond the end.
  const float s1 = shape->height - t * shape->radius;
  VectorSet4(&out->start, shape->base.x + axis.x * s0, shape->base.y + axis.y * s0, shape->base.z + axis.z * s0,
             1.0f);
  VectorSet4(&out->end, shape->base.x + axis.x * s1, shape->base.y + axis.y * s1, shape->base.z + axis.z * s1, 1.0f);
}

namespace {

float Axis(const ZVector* v, int axis) { return axis == 0 ? v->x : axis == 1 ? v->y : v->z; }

// Removes contact i of the query, moving the later ones up.
void RemoveContact(ZBoxFaceQuery* q, std::int32_t i) {
  // The ranges overlap, hence memmove. The order of the rest is kept, and the last contact needs
  // no move.
  if (i + 1 < q->count) std::memmove(&q->contacts[i], &q->contacts[i + 1], sizeof(ZContact) * (q->count - i - 1));
  --q->count;
}

}  // namespace

std::int32_t zCollideWithAABoxFaces(const ZVector* box, ZPairRoutine planeRoutine, ZBoxFaceQuery* q) {
  const ZVector& mn = box[0];
  const ZVector& mx = box[1];
  const float c[3] = {(mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, (mn.z + mx.z) * 0.5f};
  for (int face = 0; face < 6; ++face) {
    const int axis = face % 3;
    const bool positive = face < 3;
    const float coordinate = positive ? Axis(&mx, axis) : Axis(&mn, axis);
    // A quick way out for faces the other shape does not reach along this axis. otherBox must take
    // in its motion too, or swept contacts are lost.
    if (!(Axis(&q->otherBox[0], axis) <= coordinate && coordinate <= Axis(&q->otherBox[1], axis))) continue;
    // For a low face both normal and distance change sign: a low x of -2 gives the normal (-1, 0,
    // 0) and the distance 2, which is the same plane.
    ZShapePlane plane = {{0.0f, 0.0f, 0.0f}, positive ? coordinate : -coordinate};
    plane.normal[axis] = positive ? 1.0f : -1.0f;
    const std::int32_t before = q->count;
    const std::int32_t added = planeRoutine(q->other, &plane, q->motionA, q->motionB, q->reference, q->flags,
                                            q->contacts + q->count, q->capacity - q->count);
    q->count += added < 0 ? 0 : added;
    for (std::int32_t i = before; i < q->count;) {
      const ZVector* p = &q->contacts[i].point;
      bool keep = true;
      for (int k = 0; k < 3 && keep; ++k) {
        const float v = Axis(p, k);
        if (k != axis) {
          // The plane has no borders, so points beyond the face, with a margin of 0.002, are
          // dropped. Along the face's own axis the point must lie in the half next to it: for a
          // box from -1 to 1 the high face keeps values between 0 and 1.002.
          keep = v > Axis(&mn, k) - 0.002f && v < Axis(&mx, k) + 0.002f;
        } else if (positive) {
          keep = v > c[k] && v < Axis(&mx, k) + 0.002f;
        } else {
          keep = v > Axis(&mn, k) - 0.002f && v < c[k];
        }
      }
      if (keep) {
        ++i;
      } else {
        RemoveContact(q, i);
      }
    }
    // Checked after the dropped contacts have made room again. Faces not yet visited are left out
    // once the query is full.
    if (q->count >= q->capacity) return 1;
  }
  return 0;
}

std::int32_t zCollideWithAABoxEdges(const ZVector* box, ZPairRoutine segmentRoutine, ZBoxFaceQuery* q) {
  // Corners 0 to 3 go round the low z face and 4 to 7 round the high one in the same order, so the
  // pairs are a ring, the four uprights and the other ring.
  static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                    {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
  const ZVector& mn = box[0];
  const ZVector& mx = box[1];
  const ZVector corners[8] = {
      {mn.x, mn.y, mn.z, 1.0f}, {mx.x, mn.y, mn.z, 1.0f}, {mx.x, mx.y, mn.z, 1.0f}, {mn.x, mx.y, mn.z, 1.0f},
      {mn.x, mn.y, mx.z, 1.0f}, {mx.x, mn.y, mx.z, 1.0f}, {mx.x, mx.y, mx.z, 1.0f}, {mn.x, mx.y, mx.z, 1.0f},
  };
  const float c[3] = {(mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, (mn.z + mx.z) * 0.5f};
  for (const auto& e : kEdges) {
    const ZShapeLine edge = {corners[e[0]], corners[e[1]]};
    const std::int32_t before = q->count;
    const std::int32_t added = segmentRoutine(q->other, &edge, q->motionA, q->motionB, q->reference, q->flags,
                                              q->contacts + q->count, q->capacity - q->count);
    q->count += added < 0 ? 0 : added;
    for (std::int32_t i = before; i < q->count;) {
      const ZContact* k = &q->contacts[i];
      bool inward = true;
      // A contact is dropped when its normal points back towards the box's centre on all three
      // axes. At (1, 1, 0.5) on a box from -1 to 1 the normal (-0.5, -0.5, -0.7) goes, while a
      // zero part on one axis keeps the contact.
      for (int a = 0; a < 3 && inward; ++a) inward = (Axis(&k->point, a) - c[a]) * Axis(&k->normal, a) <= -0.002f;
      if (inward) {
        RemoveContact(q, i);
      } else {
        ++i;
      }
    }
    if (q->count >= q->capacity) return 1;
  }
  return 0;
}

std::int32_t zCollideWithAABoxFacesAndEdges(const ZVector* box, ZPairRoutine segmentRoutine,
                                            ZPairRoutine planeRoutine, ZBoxFaceQuery* q) {
  // Faces go first and have first claim on the room; if they fill the query, the edges are not
  // tried. A null routine skips its walk.
  if (planeRoutine && zCollideWithAABoxFaces(box, planeRoutine, q)) return 1;
  if (segmentRoutine && zCollideWithAABoxEdges(box, segmentRoutine, q)) return 1;
  return 0;
}
