// Spline nodes (positions along straight and cubic segments) and the four
// trigger volumes (containment and crossing tests in the node's local space).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"
#include "runtime/ctnodes.h"
#include "runtime/runtime_internal.h"

// ---------------------------------------------------------------------------
// Spline
// ---------------------------------------------------------------------------

namespace {

// Weights of the four cubic Bezier terms, one row per term and one column per step of 0.005 in t,
// so column 100 stands for t = 0.5. EvaluateSegment reads the table without testing gBasisBuilt
// and relies on the spline constructor having filled it.
float gBasis[4][201];
bool gBasisBuilt = false;

void BuildBasis() {
  static const float kChoose[4] = {1.0f, 3.0f, 3.0f, 1.0f};
  for (int j = 0; j <= 200; ++j) {
    float t = static_cast<float>(j) * 0.005f;
    for (int i = 0; i < 4; ++i) {
      // pow(0, 0) is 1, so column 0 comes out as 1, 0, 0, 0 and a cubic segment begins exactly at
      // its start point. At j = 100 the four weights are 0.125, 0.375, 0.375 and 0.125, which add
      // up to 1.
      float v = kChoose[i] * std::pow(t, static_cast<float>(i)) * std::pow(1.0f - t, static_cast<float>(3 - i));
      // The smallest true weight is 0.005 cubed, about 1.25e-7, far above this limit, so the cut
      // can clear only rounding residue.
      gBasis[i][j] = std::fabs(v) < 1e-15f ? 0.0f : v;
    }
  }
  gBasisBuilt = true;
}

// The first element answers for the whole array, because ReadElementClass gives the elements of
// one array either the one shared template or separate objects. A shared object must survive:
// deleting it per element would free the same object several times.
void DeleteClassObjects(CTSplinePoint* points, int count) {
  if (!points || count <= 0 || !points[0].classObject || (points[0].classObject->m_flags & CTCLASS_SHARED)) return;
  for (int i = 0; i < count; ++i) delete points[i].classObject;
}

void DeleteClassObjects(CTSplineSegment* segments, int count) {
  if (!segments || count <= 0 || !segments[0].classObject || (segments[0].classObject->m_flags & CTCLASS_SHARED))
    return;
  for (int i = 0; i < count; ++i) delete segments[i].classObject;
}

// The class data of one point or segment (see the spline record).
CTEntityClass* ReadElementClass(CTWorld* world, CTEntityClass* templ, bool tokens) {
  // A shared template serves as the class object of each element, and no tokens are read for it.
  if (templ && (templ->m_flags & CTCLASS_SHARED)) return templ;
  if (templ) {
    CTEntityClass* object = templ->Create();
    // The CRC and token count are read before the null check, so that a failed Create can still
    // skip this element's values and leave the reader at the next element.
    uint32_t crc = world->ReadU32();
    int32_t count = world->ReadInt();
    if (!object) {
      world->SkipTokens(count);
      return nullptr;
    }
    // The CRC stands for the layout the class was exported with. Read is called only when it
    // matches the class in the program, since otherwise its values would land in the wrong fields.
    if (crc == object->m_contentsCrc) {
      object->Read(world);
    } else {
      world->ReadError("*** CTWorldNodeSpline::GetNextEntityClass - ENTITY CLASS CONTENTS INTEGRITY CHECK FAILED ON "
                       "CLASS '%s' at line %d (class crc 0x%08x, tet crc 0x%08x) - the code headers need re-exporting "
                       "***\n",
                       object->m_className, world->m_line, object->m_contentsCrc, crc);
      // The object is kept with default values, and the count steps over the tokens it could not
      // use, so one outdated class does not shift the rest of the level data.
      object->SetDefaults();
      world->SkipTokens(count);
    }
    return object;
  }
  // No template object exists, yet the data still carries values for each element. They are
  // stepped over by their own count, and the element goes without a class object.
  if (tokens) {
    world->ReadU32();
    world->SkipTokens(world->ReadInt());
  }
  return nullptr;
}

// Peeks the class name and mode of a template: tokens follow per element
// when the name is a class and the mode is not 0.
bool TemplateHasTokens(CTWorld* world) {
  char name[64], mode[64];
  // Peeking leaves both tokens in place for GetNextEntityClass, so this test has to run before
  // that call.
  world->PeekToken(name, sizeof name, 0);
  if (std::strcmp(name, "<noentclass>") == 0) return false;
  world->PeekToken(mode, sizeof mode, 1);
  return std::atoi(mode) != 0;
}

}  // namespace

CTWorldNodeSpline::CTWorldNodeSpline() {
  // AddToKindRing files the node in its sector by this value.
  m_kind = CTNODE_SPLINE;
  if (!gBasisBuilt) BuildBasis();
}

// Makes the same check as the constructor, so the table is filled whichever runs first. The result
// points to the first of four rows of 201 floats.
const float (*CTWorldNodeSpline::BasisTable())[201] {
  if (!gBasisBuilt) BuildBasis();
  return gBasis;
}

// The class objects go first, as they are reached through the arrays freed after them. The counts
// cover only elements that were completely read, so a load that stopped halfway is cleaned up by
// the same code.
CTWorldNodeSpline::~CTWorldNodeSpline() {
  DeleteClassObjects(m_points, m_pointCount);
  DeleteClassObjects(m_segments, m_segmentCount);
  zkHeapFree(m_points);
  zkHeapFree(m_segments);
}

// Reads in strict data order: the node's common part, the length, the two class templates, then
// the points and the segments. Points have to be in place before segments, whose start and end
// indices are checked against m_pointCount.
void CTWorldNodeSpline::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  m_length = world->ReadFloat();
  bool pointTokens = TemplateHasTokens(world);
  CTEntityClass* pointTemplate = CTWorld::GetNextEntityClass(world, 0);
  bool segmentTokens = TemplateHasTokens(world);
  CTEntityClass* segmentTemplate = CTWorld::GetNextEntityClass(world, 0);

  int32_t n = world->CheckCount(world->ReadInt(), "spline point");
  if (n > 0) {
    m_points = static_cast<CTSplinePoint*>(world->AllocArray(n, sizeof(CTSplinePoint), "spline point"));
    if (!m_points) world->Fail("no memory for spline points");
  }
  for (int i = 0; i < n && !world->Failed(); ++i) {
    CTSplinePoint& p = m_points[i];
    p.x = world->ReadFloat();
    p.y = world->ReadFloat();
    p.z = world->ReadFloat();
    p.classObject = ReadElementClass(world, pointTemplate, pointTokens);
    // The count grows with each finished element instead of being set up front, so the destructor
    // and the class object loops never reach one that was not read.
    m_pointCount = i + 1;
  }
  // An unshared template was needed only to create the elements' own objects. A shared one is what
  // the elements point to and has to stay.
  if (pointTemplate && !(pointTemplate->m_flags & CTCLASS_SHARED)) delete pointTemplate;

  int32_t m = world->CheckCount(world->ReadInt(), "spline segment");
  if (m > 0 && !world->Failed()) {
    m_segments = static_cast<CTSplineSegment*>(world->AllocArray(m, sizeof(CTSplineSegment), "spline segment"));
    if (!m_segments) world->Fail("no memory for spline segments");
  }
  for (int i = 0; i < m && !world->Failed(); ++i) {
    CTSplineSegment& s = m_segments[i];
    s.type = world->ReadInt();
    s.start = world->ReadInt();
    s.end = world->ReadInt();
    // A straight segment stores one offset of three floats, a cubic one two control points of
    // three floats each.
    int floats = s.type ? 6 : 3;
    for (int f = 0; f < floats; ++f) s.control[f] = world->ReadFloat();
    s.length = world->ReadFloat();
    s.classObject = ReadElementClass(world, segmentTemplate, segmentTokens);
    m_segmentCount = i + 1;
    // Point indices outside the array are refused: the segment keeps its
    // values but starts and ends at point 0.
    if (s.start < 0 || s.start >= m_pointCount || s.end < 0 || s.end >= m_pointCount) {
      world->ReadError("CTWorldNodeSpline::Load() - *** spline '%s' segment %d names point %d-%d of %d ***\n", m_name,
                       i, s.start, s.end, m_pointCount);
      // -1 fails the range test in EvaluateSegment, which then takes the local origin (0, 0, 0)
      // for both ends, not the position of m_points[0].
      s.start = s.end = -1;
    }
  }
  if (segmentTemplate && !(segmentTemplate->m_flags & CTCLASS_SHARED)) delete segmentTemplate;
}

void CTWorldNodeSpline::Resolve(CTWorld* world, int pass) {
  // The points' and segments' class objects get the pass through their
  // one-argument hook; the spline's own class object is resolved as any node's.
  for (int i = 0; i < m_pointCount; ++i)
    if (m_points[i].classObject) m_points[i].classObject->PreDump(reinterpret_cast<void*>(static_cast<intptr_t>(pass)));
  for (int i = 0; i < m_segmentCount; ++i)
    if (m_segments[i].classObject)
      m_segments[i].classObject->PreDump(reinterpret_cast<void*>(static_cast<intptr_t>(pass)));
  CTWorldNode::Resolve(world, pass);
}

// Reached through ForgetInTree after a node is removed. With a shared template the same object is
// called once per element, so its hook has to bear repeated calls.
void CTWorldNodeSpline::ForgetRemovedNodes() {
  for (int i = 0; i < m_pointCount; ++i)
    if (m_points[i].classObject) m_points[i].classObject->ForgetRemovedNodes();
  for (int i = 0; i < m_segmentCount; ++i)
    if (m_segments[i].classObject) m_segments[i].classObject->ForgetRemovedNodes();
  CTWorldNode::ForgetRemovedNodes();
}

// Gives a point in the spline's local space for f from 0 to 1; PositionAt applies the world
// matrix. An end whose index is out of range stays at the local origin.
void CTWorldNodeSpline::EvaluateSegment(const CTSplineSegment* s, float f, ZVector* out) const {
  ZVector start = {0, 0, 0, 1}, end = {0, 0, 0, 1};
  if (s->start >= 0 && s->start < m_pointCount)
    start = {m_points[s->start].x, m_points[s->start].y, m_points[s->start].z, 1.0f};
  if (s->end >= 0 && s->end < m_pointCount) end = {m_points[s->end].x, m_points[s->end].y, m_points[s->end].z, 1.0f};
  // For a straight segment control[0] to control[2] hold the offset from start to end, not a
  // position, and the end point itself is not used.
  if (s->type == 0) {
    out->x = start.x + f * s->control[0];
    out->y = start.y + f * s->control[1];
    out->z = start.z + f * s->control[2];
  } else {
    const float q = f * 200.0f;
    // Takes the table column at or below f without blending neighbours, so a cubic path moves in
    // 200 steps: f = 0.5024 gives q = 100.48 and column 100. Values past either end use the first
    // or last column, and one that is not a number uses column 0.
    const int j = q >= 200.0f ? 200 : (q > 0.0f ? static_cast<int>(q) : 0);
    const float b0 = gBasis[0][j], b1 = gBasis[1][j], b2 = gBasis[2][j], b3 = gBasis[3][j];
    out->x = b0 * start.x + b1 * s->control[0] + b2 * s->control[3] + b3 * end.x;
    out->y = b0 * start.y + b1 * s->control[1] + b2 * s->control[4] + b3 * end.y;
    out->z = b0 * start.z + b1 * s->control[2] + b2 * s->control[5] + b3 * end.z;
  }
  out->w = 1.0f;
}

// Turns v into a segment and a fraction of it, then into a world position. In path mode 1 the
// whole part of v counts segments; in mode 2 v is a share of m_length; otherwise it is a distance.
// Wrap 0 runs back and forth, 1 stops at the ends, 2 starts over. Returns 0 and leaves out
// untouched when there are no segments.
int CTWorldNodeSpline::PositionAt(ZVector* out, float v, int pathMode, int wrap) const {
  const int n = m_segmentCount;
  if (n <= 0) return 0;
  int segment = 0;
  float fraction = 0.0f;
  // Values far outside the path (or not numbers) are held to a range whose
  // whole part fits an integer.
  if (!(v > -1e9f)) v = -1e9f;
  if (v > 1e9f) v = 1e9f;
  if (pathMode == 1) {
    int k = static_cast<int>(v);
    float f = v - static_cast<float>(k);
    if (wrap == 0) {
      int e = k % (2 * n);
      if (e < 0) e += 2 * n;
      if (e < n) {
        segment = e;
        fraction = f;
      } else {
        // The way back, with segments and fractions mirrored. With 3 segments v = 4.25 gives e =
        // 4, so segment 1 at fraction 0.75, the same place as v = 1.75.
        segment = 2 * n - e - 1;
        fraction = 1.0f - f;
      }
    } else if (wrap == 1) {
      if (k >= n) {
        segment = n - 1;
        fraction = 1.0f;
      } else if (v < 0.0f) {
        segment = 0;
        fraction = 0.0f;
      } else {
        segment = k;
        fraction = f;
      }
    } else if (wrap == 2) {
      segment = k % n;
      if (segment < 0) segment += n;
      fraction = f;
    } else {
      segment = k;
      fraction = f;
    }
    // Keeps the array index valid for wrap values other than 0, 1 and 2, which pass k on
    // unchanged.
    if (segment < 0) segment = 0;
    if (segment >= n) segment = n - 1;
  } else {
    const float length = m_length;
    float d = pathMode == 2 ? v * length : v;
    if (wrap == 0) {
      // The guard avoids fmod with a divisor of 0. Over a length of 10, a distance of 33 becomes
      // 13 here and is mirrored to 7 on the next line.
      if (d != 0.0f && length != 0.0f) d = std::fmod(d, 2.0f * length);
      if (d > length) d = 2.0f * length - d;
    } else if (wrap == 1) {
      if (d < 0.0f) d = 0.0f;
      if (d > length) d = length;
    } else if (wrap == 2) {
      if (d != 0.0f && length != 0.0f) d = std::fmod(d, length);
    }
    segment = -1;
    for (int i = 0; i < n; ++i) {
      // Uses up the distance segment by segment. With lengths 4 and 6, d = 7 passes the first,
      // leaves 3 and stops in the second at fraction 0.5.
      if (d < m_segments[i].length) {
        segment = i;
        break;
      }
      d -= m_segments[i].length;
    }
    // A distance equal to the full path is not below the last length, so no segment is found; the
    // end of the last one is meant. The same holds when the segment lengths add up to less than
    // m_length.
    if (segment < 0) {
      segment = n - 1;
      fraction = 1.0f;
    } else {
      fraction = m_segments[segment].length > 0.0f ? d / m_segments[segment].length : 0.0f;
    }
  }
  ZVector local;
  EvaluateSegment(&m_segments[segment], fraction, &local);
  zMatrixTransformVector4(out, &m_worldMatrix, &local);
  return 1;
}

// ---------------------------------------------------------------------------
// Trigger volumes
// ---------------------------------------------------------------------------

namespace {

// Call it only after HasInverse has been tested: a node without an inverse holds an identity
// matrix, which would leave the point in world space.
ZVector ToLocal(const CTWorldNode* node, const ZVector* point) {
  ZVector local = {point->x, point->y, point->z, 1.0f};
  zMatrixTransformVector4InPlace(&node->m_inverseWorldMatrix, &local);
  return local;
}

constexpr uint32_t kContactFlags = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL;

}  // namespace

void CTWorldNodeTriggerBox::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  for (float& f : m_minimum) f = world->ReadFloat();
  for (float& f : m_maximum) f = world->ReadFloat();
}

int CTWorldNodeTriggerBox::ContainsPoint(const ZVector* point) const {
  if (!HasInverse()) return 0;
  ZVector p = ToLocal(this, point);
  const float c[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i)
    if (!(c[i] > m_minimum[i] && c[i] < m_maximum[i])) return 0;
  return 1;
}

int CTWorldNodeTriggerBox::SegmentCrosses(const ZVector* a, const ZVector* b, ZContact* contact) const {
  if (!HasInverse()) return 0;
  ZShapeLine line = {ToLocal(this, a), ToLocal(this, b)};
  ZShapeBox box;
  // The stored corners become centre and half size: limits of -2 and 6 give centre 2 and half
  // extent 4. The orientation is the identity because the line is already in the box's local
  // space.
  box.centre = {(m_minimum[0] + m_maximum[0]) * 0.5f, (m_minimum[1] + m_maximum[1]) * 0.5f,
                (m_minimum[2] + m_maximum[2]) * 0.5f, 1.0f};
  box.orientation = {0, 0, 0, 1};
  box.halfExtents = {(m_maximum[0] - m_minimum[0]) * 0.5f, (m_maximum[1] - m_minimum[1]) * 0.5f,
                     (m_maximum[2] - m_minimum[2]) * 0.5f, 0.0f};
  ZContact scratch;
  // The contact is written for shapes in local space and is not converted to world space here. A
  // caller that wants only the answer passes null, and the scratch contact takes the result.
  return zcCollide(ZBODYTYPE_LINE, &line, ZBODYTYPE_BOX, &box, nullptr, nullptr, nullptr, kContactFlags,
                   contact ? contact : &scratch, 1);
}

int CTWorldNodeTriggerBox::GetWorldBox(ZShapeBox* box) const {
  box->centre = {(m_minimum[0] + m_maximum[0]) * 0.5f * m_scale.x + m_position.x,
                 (m_minimum[1] + m_maximum[1]) * 0.5f * m_scale.y + m_position.y,
                 (m_minimum[2] + m_maximum[2]) * 0.5f * m_scale.z + m_position.z, 1.0f};
  box->halfExtents = {(m_maximum[0] - m_minimum[0]) * 0.5f * m_scale.x, (m_maximum[1] - m_minimum[1]) * 0.5f * m_scale.y,
                      (m_maximum[2] - m_minimum[2]) * 0.5f * m_scale.z, 0.0f};
  box->orientation = m_rotation;
  return 1;
}

void CTWorldNodeTriggerSphere::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  m_radius = world->ReadFloat();
}

// A radius not above 0 (or not a number) leaves no inside: squared, a
// negative one would contain what lies within its size.
int CTWorldNodeTriggerSphere::ContainsPoint(const ZVector* point) const {
  if (!HasInverse() || !(m_radius > 0.0f)) return 0;
  ZVector p = ToLocal(this, point);
  // Compares squares, which avoids a root. Testing in local space makes an unevenly scaled node
  // act as an ellipsoid.
  return p.x * p.x + p.y * p.y + p.z * p.z < m_radius * m_radius ? 1 : 0;
}

int CTWorldNodeTriggerSphere::SegmentCrosses(const ZVector* a, const ZVector* b, ZContact* contact) const {
  if (!HasInverse() || !(m_radius > 0.0f)) return 0;
  ZShapeLine line = {ToLocal(this, a), ToLocal(this, b)};
  ZShapeSphere sphere = {{0, 0, 0, 1}, m_radius};
  ZContact scratch;
  return zcCollide(ZBODYTYPE_SPHERE, &sphere, ZBODYTYPE_LINE, &line, nullptr, nullptr, nullptr, kContactFlags,
                   contact ? contact : &scratch, 1);
}

// Fills in the sphere in each case, but returns 1 only when the three scales are equal. Radius 3
// with scale (2, 2, 2) gives 6 and 1; with scale (2, 1, 2) it still gives 6, but 0.
int CTWorldNodeTriggerSphere::GetWorldSphere(ZShapeSphere* sphere) const {
  sphere->centre = {m_worldMatrix.m[3][0], m_worldMatrix.m[3][1], m_worldMatrix.m[3][2], 1.0f};
  sphere->radius = m_radius * m_scale.x;
  return (m_scale.x == m_scale.y && m_scale.y == m_scale.z) ? 1 : 0;
}

void CTWorldNodeTriggerPlane::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  m_halfWidth = world->ReadFloat();
  m_halfHeight = world->ReadFloat();
  m_axis = world->ReadInt();
}

// The axis number selects the local normal: 0 is y, 1 is z, 2 is x. It does not test HasInverse
// itself, which SegmentCrosses does first.
float CTWorldNodeTriggerPlane::SignedDistance(const ZVector* point) const {
  ZVector p = ToLocal(this, point);
  switch (m_axis) {
    case 0: return p.y;
    case 1: return p.z;
    case 2: return p.x;
    default: return 0.0f;
  }
}

int CTWorldNodeTriggerPlane::SegmentCrosses(const ZVector* a, const ZVector* b, ZContact* /*contact*/) const {
  if (!HasInverse()) return 0;
  float d0 = SignedDistance(a), d1 = SignedDistance(b);
  // A distance of 0 counts as the positive side, so touching the plane from there is no crossing.
  // Past this test the signs differ and the divisor below is not 0. An unknown axis gives 0 twice
  // and ends here.
  if ((d0 >= 0.0f) == (d1 >= 0.0f)) return 0;
  // t is the weight of point a, not the way travelled from it. Distances 3 and -1 give t = -1 / -4
  // = 0.25, and 0.25 * 3 + 0.75 * -1 = 0 lies on the plane.
  float t = d1 / (d1 - d0);
  ZVector p0 = ToLocal(this, a), p1 = ToLocal(this, b);
  ZVector i = {t * p0.x + (1.0f - t) * p1.x, t * p0.y + (1.0f - t) * p1.y, t * p0.z + (1.0f - t) * p1.z, 1.0f};
  float u, v;
  switch (m_axis) {
    case 0: u = i.x, v = i.z; break;
    case 1: u = i.x, v = i.y; break;
    case 2: u = i.z, v = i.y; break;
    default: return 0;
  }
  return (u >= -m_halfWidth && u <= m_halfWidth && v >= -m_halfHeight && v <= m_halfHeight) ? 1 : 0;
}

void CTWorldNodeTriggerBeam::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  m_end.x = world->ReadFloat();
  m_end.y = world->ReadFloat();
  m_end.z = world->ReadFloat();
  // With w at 1 the world matrix also applies its translation to the end point, as GetWorldBeam
  // needs.
  m_end.w = 1.0f;
  m_radius = world->ReadFloat();
}

int CTWorldNodeTriggerBeam::ContainsPoint(const ZVector* point) const {
  if (!HasInverse() || !(m_radius > 0.0f)) return 0;
  ZVector p = ToLocal(this, point);
  const ZVector origin = {0, 0, 0, 1};
  ZVector closest;
  // The beam runs from the local origin to m_end, and distance to that segment decides, so the
  // volume is rounded beyond both ends.
  return zSegmentPointDistance(&origin, &m_end, &p, &closest) < m_radius ? 1 : 0;
}

int CTWorldNodeTriggerBeam::SegmentCrosses(const ZVector* a, const ZVector* b, ZContact* contact) const {
  if (!HasInverse() || !(m_radius > 0.0f)) return 0;
  ZShapeLine line = {ToLocal(this, a), ToLocal(this, b)};
  ZShapeCylinder cylinder;
  cylinder.base = {0, 0, 0, 1};
  // Turns the cylinder along the beam; its height is the length of m_end, so an end of (3, 0, 4)
  // gives 5.
  zQuaternionFromDirectionRoll(&cylinder.orientation, &m_end, 0.0f);
  cylinder.radius = m_radius;
  cylinder.height = std::sqrt(m_end.x * m_end.x + m_end.y * m_end.y + m_end.z * m_end.z);
  ZContact scratch;
  return zcCollide(ZBODYTYPE_CYLINDER, &cylinder, ZBODYTYPE_LINE, &line, nullptr, nullptr, nullptr, kContactFlags,
                   contact ? contact : &scratch, 1);
}

void CTWorldNodeTriggerBeam::GetWorldBeam(ZVector* start, ZQuaternion* orientation) const {
  *start = {m_worldMatrix.m[3][0], m_worldMatrix.m[3][1], m_worldMatrix.m[3][2], 1.0f};
  // The direction is taken between the two transformed ends, so the node's rotation and scale are
  // both in it.
  ZVector end;
  zMatrixTransformVector4(&end, &m_worldMatrix, &m_end);
  ZVector direction = {end.x - start->x, end.y - start->y, end.z - start->z, 0.0f};
  zQuaternionFromDirectionRoll(orientation, &direction, 0.0f);
}
