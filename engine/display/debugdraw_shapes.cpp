// Debug drawing of solids: cylinders, cones, capsules, spheres and boxes.
#include <vector>

#include "engine/display/debugdraw_internal.h"
#include "engine/display/texture.h"

using namespace zdebug;

namespace {

// Builds solids from rings of vertices computed on the CPU and sends them as points, quads,
// triangles or strips. Cylinders and cones share one rim builder, which applies the optional
// matrix, and take their side colours from a palette, as spheres do. A capsule is composed from
// two half spheres and an uncapped cylinder. Boxes take their own path, with a world matrix built
// from position and rotation. For the round shapes the dots flag returns early with a grid of
// points in the given colour.
constexpr float kPi = 3.14159265f;

// Holds the colours already packed, so that choosing one per segment is just a flag test. The
// second colour and the marker take the caller's alpha.
struct Palette {
  uint32_t given, second, marker;
  uint32_t flags;
  // Segment i's colour: the second on odd segments with flag 2, the marker
  // on the first with flag 4.
  uint32_t of(int32_t i, bool first) const {
    if (first && (flags & ZDEBUG_STARTMARK)) return marker;
    if ((i & 1) && (flags & ZDEBUG_TWOCOLOUR)) return second;
    return given;
  }
};

Palette palette(int32_t r, int32_t g, int32_t b, int32_t a, uint32_t flags) {
  return {colour(r, g, b, a), colour(255, 255, 255, a), colour(0, 0, 0, a), flags};
}

// Rim geometry of a cylinder or cone: n sides round the local y axis,
// placed by the matrix.
struct Rim {
  // Parallel arrays: normals[i] belongs to bottom[i].
  std::vector<V3> bottom, normals;
  // The up vector spans the whole height and is not of unit length; adding it to a bottom point
  // gives the matching top point.
  V3 up, centre;
};

Rim makeRim(float radius, float height, int32_t n, const ZMatrix* m) {
  Rim rim;
  // Needs n of at least 1. The closing point is not stored, so users wrap the index. Angle 0 lies
  // on local +z: n = 4 and radius 2 give (0, 0, 2), (2, 0, 0), (0, 0, -2) and (-2, 0, 0), up to
  // rounding.
  const float step = 2.0f * kPi / float(n);
  for (int32_t i = 0; i < n; ++i) {
    const float s = std::sin(float(i) * step), c = std::cos(float(i) * step);
    const V3 local{radius * s, 0.0f, radius * c};
    const V3 out{s, 0.0f, c};
    rim.bottom.push_back(m ? transformPoint(local, *m) : local);
    rim.normals.push_back(m ? transformVector(out, *m) : out);
  }
  const V3 axis{0.0f, 1.0f, 0.0f};
  // Transformed as a direction, since the matrix's translation is already in the bottom points and
  // would otherwise be added twice.
  rim.up = (m ? transformVector(axis, *m) : axis) * height;
  rim.centre = m ? transformPoint(V3{0.0f, 0.0f, 0.0f}, *m) : V3{0.0f, 0.0f, 0.0f};
  return rim;
}

void points(const std::vector<ZVertex>& v) { draw(ZPRIM_POINTS, v.data(), int32_t(v.size())); }

}  // namespace

void zdDrawCylinder(float radius, float height, int32_t segments, int32_t r, int32_t g, int32_t b,
                    int32_t a, uint32_t flags, const ZMatrix* m) {
  if (segments < 0) return;
  // One side more than asked for: 3 segments make 4 sides. This also keeps n above zero for the
  // divisions when segments is 0.
  const int32_t n = segments + 1;
  const Rim rim = makeRim(radius, height, n, m);
  const Palette p = palette(r, g, b, a, flags);
  std::vector<ZVertex> v;
  if (flags & ZDEBUG_DOTS) {
    // Each side line from the bottom rim up, n + 1 points.
    for (int32_t i = 0; i < n; ++i)
      for (int32_t k = 0; k <= n; ++k)
        v.push_back(vertex(rim.bottom[i] + rim.up * (float(k) / float(n)), rim.normals[i], p.given));
    points(v);
    return;
  }
  const V3 down{0.0f, -1.0f, 0.0f}, upN{0.0f, 1.0f, 0.0f};
  const V3 topCentre = rim.centre + rim.up;
  // Caps are triangles and the sides are quads, so they need separate lists and draws.
  std::vector<ZVertex> caps;
  for (int32_t i = 0; i < n; ++i) {
    // Wraps the last side back to rim point 0.
    const int32_t j = (i + 1) % n;
    const uint32_t c = p.of(i, i == 0);
    const V3 b0 = rim.bottom[i], b1 = rim.bottom[j], t0 = b0 + rim.up, t1 = b1 + rim.up;
    // Corners go bottom, top, bottom, top, the zigzag order the other quads here use as well.
    // Normals belong to the rim points, so neighbouring sides share them along their common edge.
    v.push_back(vertex(b0, rim.normals[i], c));
    v.push_back(vertex(t0, rim.normals[i], c));
    v.push_back(vertex(b1, rim.normals[j], c));
    v.push_back(vertex(t1, rim.normals[j], c));
    if (!(flags & ZDEBUG_NOCAPS)) {
      caps.push_back(vertex(b0, down, c));
      caps.push_back(vertex(b1, down, c));
      caps.push_back(vertex(rim.centre, down, c));
      caps.push_back(vertex(t0, upN, c));
      caps.push_back(vertex(t1, upN, c));
      caps.push_back(vertex(topCentre, upN, c));
    }
  }
  draw(ZPRIM_QUADS, v.data(), int32_t(v.size()));
  // Without caps the list is empty and the helper skips the draw.
  draw(ZPRIM_TRIANGLES, caps.data(), int32_t(caps.size()));
}

void zdDrawCone(float radius, float height, int32_t segments, int32_t r, int32_t g, int32_t b,
                int32_t a, uint32_t flags, const ZMatrix* m) {
  if (segments < 0) return;
  const int32_t n = segments + 1;
  const Rim rim = makeRim(radius, height, n, m);
  const Palette p = palette(r, g, b, a, flags);
  const V3 apex = rim.centre + rim.up;
  std::vector<ZVertex> v;
  if (flags & ZDEBUG_DOTS) {
    for (int32_t i = 0; i < n; ++i)
      for (int32_t k = 0; k <= n; ++k) {
        // Runs from the rim at 0 to the apex at 1, so the last point of every side line falls on
        // the apex.
        const float t = float(k) / float(n);
        v.push_back(vertex(rim.bottom[i] + (apex - rim.bottom[i]) * t, rim.normals[i], p.given));
      }
    points(v);
    return;
  }
  const V3 down{0.0f, -1.0f, 0.0f};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = (i + 1) % n;
    const uint32_t c = p.of(i, i == 0);
    v.push_back(vertex(rim.bottom[i], rim.normals[i], c));
    v.push_back(vertex(rim.bottom[j], rim.normals[j], c));
    // The up vector carries the height, so it is normalised before it can serve as a normal.
    v.push_back(vertex(apex, normalise(rim.up), c));
    if (!(flags & ZDEBUG_NOCAPS)) {
      // Cap and mantle are both triangles here, so one list and one draw serve both.
      v.push_back(vertex(rim.bottom[i], down, c));
      v.push_back(vertex(rim.bottom[j], down, c));
      v.push_back(vertex(rim.centre, down, c));
    }
  }
  draw(ZPRIM_TRIANGLES, v.data(), int32_t(v.size()));
}

void zdDrawSphere(float x, float y, float z, float radius, int32_t segments, int32_t r, int32_t g,
                  int32_t b, int32_t a, uint32_t flags) {
  if (segments < 0) return;
  const int32_t n = segments + 1;
  // Bands run from pole to pole, slices go round. 20 segments give 21 slices and 10 bands; 0
  // segments give 1 slice and no band, so nothing is drawn.
  const int32_t bands = n / 2;
  if (bands <= 0) return;
  const float roundStep = 2.0f * kPi / float(n), bandStep = kPi / float(bands);
  int32_t first = 0, last = bands - 1;
  // With 10 bands the upper half is 0 to 4 and the lower 5 to 9. With an odd count such as 5, both
  // halves include the middle band 2, so neither stops short of the equator.
  if (flags & ZDEBUG_UPPERHALF) last = (bands - 1) / 2;
  if (flags & ZDEBUG_LOWERHALF) first = bands / 2;
  const V3 centre{x, y, z};
  const auto unit = [&](int32_t band, int32_t k) {
    // Phi is measured from the +y pole and theta from +z. The modulo makes slice n reuse the angle
    // of slice 0 exactly, so rounding cannot leave a seam.
    const float phi = float(band) * bandStep, theta = float(k % n) * roundStep;
    return V3{std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta)};
  };
  const Palette p = palette(r, g, b, a, flags);
  std::vector<ZVertex> v;
  if (flags & ZDEBUG_DOTS) {
    // Goes one past the last band, because a run of bands is bounded by one ring more than it has
    // bands.
    for (int32_t band = first; band <= last + 1; ++band)
      for (int32_t k = 0; k < n; ++k) {
        const V3 u = unit(band, k);
        v.push_back(vertex(centre + u * radius, u, p.given));
      }
    points(v);
    return;
  }
  for (int32_t band = first; band <= last; ++band) {
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t c = p.of(k, k == 0);
      // Unit vectors serve both as normals and, scaled by the radius, as offsets from the centre.
      // In band 0 the two upper corners coincide at the pole, so the quad shrinks to a triangle.
      const V3 a0 = unit(band, k), a1 = unit(band + 1, k), b0 = unit(band, k + 1),
               b1 = unit(band + 1, k + 1);
      v.push_back(vertex(centre + a0 * radius, a0, c));
      v.push_back(vertex(centre + a1 * radius, a1, c));
      v.push_back(vertex(centre + b0 * radius, b0, c));
      v.push_back(vertex(centre + b1 * radius, b1, c));
    }
  }
  draw(ZPRIM_QUADS, v.data(), int32_t(v.size()));
}

void zdDrawCapsule(float radius, float height, int32_t segments, int32_t r, int32_t g, int32_t b,
                   int32_t a, uint32_t flags, const ZMatrix* m) {
  if (!m) return;
  // The half-sphere and cap bits are stripped from the caller's flags, as each part below sets its
  // own.
  const uint32_t kept = flags & (ZDEBUG_DOTS | ZDEBUG_TWOCOLOUR | ZDEBUG_STARTMARK);
  // The half spheres are placed by the matrix, not turned by it.
  const V3 low = transformPoint(V3{0.0f, 0.0f, 0.0f}, *m);
  // Height is the distance between the sphere centres, so the rounded ends add a radius each
  // beyond it.
  const V3 high = transformPoint(V3{0.0f, height, 0.0f}, *m);
  zdDrawSphere(low.x, low.y, low.z, radius, segments, r, g, b, a, kept | ZDEBUG_LOWERHALF);
  // The start marker is left out for this half; the lower half and the cylinder still show it.
  zdDrawSphere(high.x, high.y, high.z, radius, segments, r, g, b, a,
               (flags & (ZDEBUG_DOTS | ZDEBUG_TWOCOLOUR)) | ZDEBUG_UPPERHALF);
  // The half spheres take the place of the caps.
  zdDrawCylinder(radius, height, segments, r, g, b, a, kept | ZDEBUG_NOCAPS, m);
}

void zdDrawBox(const ZVector* position, const ZQuaternion* rotation, const ZVector* minimum,
               const ZVector* maximum, int32_t r, int32_t g, int32_t b, int32_t a) {
  ZMatrix world;
  zMatrixFromQuaternion(&world, rotation);
  // Row 3 holds the translation, which is where the point transform reads it.
  world.m[3][0] = position->x;
  world.m[3][1] = position->y;
  world.m[3][2] = position->z;
  world.m[3][3] = 1.0f;
  // The binding is not restored, so a caller that needs its texture afterwards must set it again.
  zdSetTexture(0, nullptr);
  const V3 lo = of(minimum), hi = of(maximum);
  V3 corner[8];
  // The index bits choose the corner: bit 0 takes the maximum x, bit 1 the maximum y and bit 2 the
  // maximum z. Corner 5 is therefore (hi.x, lo.y, hi.z). The face table relies on this numbering.
  for (int i = 0; i < 8; ++i)
    corner[i] = transformPoint(V3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y,
                                  (i & 4) ? hi.z : lo.z},
                               world);
  // Each face as a strip of its four corners, with its local axis as normal.
  struct Face {
    int c[4];
    V3 n;
  };
  // The four indices of a face agree in one bit: 1, 5, 3, 7 all have bit 0 set and form the +x
  // side. Their order gives all six strips the same winding relative to their normals, so swapping
  // two entries would flip a face.
  static const Face kFaces[6] = {
      {{0, 2, 4, 6}, {-1, 0, 0}}, {{1, 5, 3, 7}, {1, 0, 0}},  {{0, 4, 1, 5}, {0, -1, 0}},
      {{2, 3, 6, 7}, {0, 1, 0}},  {{0, 1, 2, 3}, {0, 0, -1}}, {{4, 6, 5, 7}, {0, 0, 1}},
  };
  const uint32_t c = colour(r, g, b, a);
  for (const Face& f : kFaces) {
    const ZVertex v[4] = {vertex(corner[f.c[0]], f.n, c), vertex(corner[f.c[1]], f.n, c),
                          vertex(corner[f.c[2]], f.n, c), vertex(corner[f.c[3]], f.n, c)};
    // One draw per face, as a single strip through all the corners would join separate faces with
    // extra triangles.
    zdDrawPrimitiveLit(ZPRIM_TRISTRIP, v, 4);
  }
}
