// Collision spaces: the broad phase. Nodes hang in circular rings, either one
// flat ring (every node against every other) or a tree in which only siblings
// are paired and an accepted pair opens the test between the two subtrees.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"

namespace {

constexpr unsigned short kRecordFlags = 0x2001;

void InitRing(ZCollisionNode* head) {
  head->prev = head;
  head->next = head;
}

void LinkBefore(ZCollisionNode* head, ZCollisionNode* node) {
  node->next = head;
  node->prev = head->prev;
  head->prev->next = node;
  head->prev = node;
}

void Unlink(ZCollisionNode* node) {
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
}

ZCollisionNode* NewRingHead() {
  auto* head = static_cast<ZCollisionNode*>(zkHeapAlloc(sizeof(ZCollisionNode), __FILE__, __LINE__, kRecordFlags));
  if (!head) return nullptr;
  std::memset(head, 0, sizeof *head);
  InitRing(head);
  return head;
}

// Takes the node out of its ring; an emptied child ring of its parent is freed.
void UnlinkFromParent(ZCollisionNode* node) {
  Unlink(node);
  ZCollisionNode* parent = node->parent;
  if (parent && parent->children && parent->children->next == parent->children) {
    zkHeapFree(parent->children);
    parent->children = nullptr;
  }
}

void InsertTree(ZCollisionSpace* space, ZCollisionNode* node, ZCollisionNode* parent) {
  if (!parent && (space->options & ZCOLSPACE_ROOT) && space->root && !(node->flags & ZCOLNODE_MOVING) &&
      node != space->root) {
    parent = space->root;
  }
  if (!parent) {
    LinkBefore(space->ring, node);
    node->parent = nullptr;
  } else {
    if (!parent->children) parent->children = NewRingHead();
    if (!parent->children) {
      // Out of memory: the node goes to the top ring rather than nowhere.
      LinkBefore(space->ring, node);
      node->parent = nullptr;
    } else {
      LinkBefore(parent->children, node);
      node->parent = parent;
    }
  }
  node->children = nullptr;
}

float Component(const ZVector* v, int k) { return k == 0 ? v->x : k == 1 ? v->y : v->z; }

// zVectorDistanceSquared's arithmetic, inline: the overlap test runs for
// every candidate pair of every step.
inline float DistanceSquared(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void WalkRing(ZCollisionSpace* space, ZCollisionNode* head, ZCollisionNode* stop, ZCollisionNodeCallback callback,
              void* user, std::uint32_t mask) {
  for (ZCollisionNode* n = head->next; n != stop;) {
    ZCollisionNode* next = n->next;  // the callback may take the node out
    if (n->children) WalkRing(space, n->children, n->children, callback, user, mask);
    if (!mask || (n->flags & mask)) callback(space, n, user);
    n = next;
  }
}

// zcCollisionNodesOverlap, inline in the pair search (it runs for every
// candidate pair of every step).
inline __attribute__((always_inline)) std::int32_t NodesOverlap(ZCollisionSpace* space, ZCollisionNode* a,
                                                                ZCollisionNode* b) {
  if (!(space->options & ZCOLSPACE_NOSWEEP) && ((a->flags | b->flags) & ZCOLNODE_MOVINGCOLLISION)) {
    ZCollisionNode* m = (a->flags & ZCOLNODE_MOVINGCOLLISION) ? a : b;
    ZCollisionNode* o = m == a ? b : a;
    if (std::fabs(m->motion.x) >= 0.0002f || std::fabs(m->motion.y) >= 0.0002f || std::fabs(m->motion.z) >= 0.0002f) {
      const ZVector c = {m->centre.x + m->motion.x * 0.5f, m->centre.y + m->motion.y * 0.5f,
                         m->centre.z + m->motion.z * 0.5f, 1.0f};
      const float reach = (2.0f * m->radius + m->motionLength) * 0.5f + o->radius;
      if (DistanceSquared(c, o->end) <= reach * reach) {
        a->flags |= ZCOLNODE_MOVINGCOLLISIONTEST;
        b->flags |= ZCOLNODE_MOVINGCOLLISIONTEST;
        return 1;
      }
      return 0;
    }
  }
  a->flags &= ~ZCOLNODE_MOVINGCOLLISIONTEST;
  b->flags &= ~ZCOLNODE_MOVINGCOLLISIONTEST;
  const bool aPlane = a->radius == ZCOL_UNBOUNDED, bPlane = b->radius == ZCOL_UNBOUNDED;
  if (aPlane && bPlane) return 1;
  if (aPlane || bPlane) {
    ZCollisionNode* p = aPlane ? a : b;
    ZCollisionNode* o = aPlane ? b : a;
    const ZShapePlane* plane = reinterpret_cast<const ZShapePlane*>(p->box);
    if (!plane) return 1;
    const float d = (o->end.x - p->end.x) * plane->normal[0] + (o->end.y - p->end.y) * plane->normal[1] +
                    (o->end.z - p->end.z) * plane->normal[2] - o->radius - plane->distance;
    return d <= 0.0f ? 1 : 0;
  }
  const float r = a->radius + b->radius;
  if (r * r < DistanceSquared(a->end, b->end)) return 0;
  if (a->box && b->box) {
    const ZVector* p = a->box;
    const ZVector* q = b->box;
    if (!(p[1].x >= q[0].x && q[1].x >= p[0].x && p[1].y >= q[0].y && q[1].y >= p[0].y && p[1].z >= q[0].z &&
          q[1].z >= p[0].z))
      return 0;
  }
  return 1;
}

inline __attribute__((always_inline)) bool PairCandidate(ZCollisionSpace* space, ZCollisionNode* a,
                                                        ZCollisionNode* b, std::uint32_t* u) {
  *u = a->flags | b->flags;
  if (!(*u & ZCOLNODE_MOVING)) return false;
  return (*u & ZCOLNODE_ALWAYSCOLLIDE) || NodesOverlap(space, a, b);
}

// Tree rule for one pair: accept it (callback or NOCALLBACK), then open the subtrees.
bool TryTreePair(ZCollisionSpace* space, ZCollisionNode* a, ZCollisionNode* b, ZCollisionPairCallback callback,
                 void* user);

void OpenSubtrees(ZCollisionSpace* space, ZCollisionNode* a, ZCollisionNode* b, ZCollisionPairCallback callback,
                  void* user) {
  if (a->children && !b->children) {
    for (ZCollisionNode* c = a->children->next; c != a->children; c = c->next) TryTreePair(space, c, b, callback, user);
  } else if (b->children && !a->children) {
    for (ZCollisionNode* c = b->children->next; c != b->children; c = c->next) TryTreePair(space, a, c, callback, user);
  } else if (a->children && b->children) {
    for (ZCollisionNode* c = a->children->next; c != a->children; c = c->next)
      for (ZCollisionNode* d = b->children->next; d != b->children; d = d->next)
        TryTreePair(space, c, d, callback, user);
  }
}

// TryTreePair's body, inline where the sweep of a crowded ring hands over
// its pairs (several a node every step).
inline __attribute__((always_inline)) bool TryPair(ZCollisionSpace* space, ZCollisionNode* a, ZCollisionNode* b,
                                                   ZCollisionPairCallback callback, void* user) {
  std::uint32_t u;
  if (!PairCandidate(space, a, b, &u)) return false;
  if (!(u & ZCOLNODE_NOCALLBACK) && callback(space, a, b, user) == 0) return false;
  OpenSubtrees(space, a, b, callback, user);
  return true;
}

bool TryTreePair(ZCollisionSpace* space, ZCollisionNode* a, ZCollisionNode* b, ZCollisionPairCallback callback,
                 void* user) {
  return TryPair(space, a, b, callback, user);
}

// A ring of many leaves (a pile of bodies) is not tested pair by pair: its
// nodes are given a reach, a box that holds every overlap
// zcCollisionNodesOverlap can find (the bounding sphere at both ends of the
// motion, widened by the motion), and only nodes whose reaches meet are
// tried, still in ring order (a before b, a in ring order, then b), so the
// callbacks come exactly as the full walk would make them (the reach is the
// node's box where no swept test can happen, see SweepRing). Unbounded nodes
// (planes) and reaches that are not numbers are tried against every node.
constexpr int kSweepFrom = 48;
constexpr unsigned kLanes = 4;

struct Reach {
  float lo[3], hi[3];
  std::int32_t index;  // position in the ring
};

// The reaches stand in the cells of a grid over the two axes along which
// their starts spread over the most widths; a cell is wider than any reach,
// so two reaches that meet start in the same cell or in neighbouring ones
// (a sweep along one axis met every reach within a width on that axis,
// which grows with the pile's footprint). Cells are numbered along the second
// axis within the first, so a cell and its next along the second axis, and
// the three cells beside them on the first, lie next to each other: each
// reach is tested against two runs of reaches, and each pair is met once.
struct Grid {
  int u = 0, v = 2;          // the two axes
  double origin[2] = {0, 0};  // the least start on each
  double width[2] = {1, 1};   // a cell's width on each
  std::int64_t cells[2] = {1, 1};

  std::int64_t Cell(const Reach& r, int k) const {
    const double at = (static_cast<double>(r.lo[k == 0 ? u : v]) - origin[k]) / width[k];
    const std::int64_t c = static_cast<std::int64_t>(at);
    return c < 0 ? 0 : c >= cells[k] ? cells[k] - 1 : c;
  }
};

Grid PlanGrid(const std::vector<Reach>& reaches) {
  if (reaches.empty()) return Grid{};
  double least[3], most[3], widest[3];
  for (int k = 0; k < 3; ++k) least[k] = HUGE_VAL, most[k] = -HUGE_VAL, widest[k] = 0.0;
  // (The reaches are numbers: plain comparisons, not calls.)
  for (const Reach& r : reaches)
    for (int k = 0; k < 3; ++k) {
      const double lo = r.lo[k], wide = static_cast<double>(r.hi[k]) - lo;
      if (lo < least[k]) least[k] = lo;
      if (lo > most[k]) most[k] = lo;
      if (wide > widest[k]) widest[k] = wide;
    }
  // A hair wider than the widest reach, so that rounding never puts two
  // reaches that meet two cells apart.
  double width[3], span[3];
  for (int k = 0; k < 3; ++k) {
    width[k] = widest[k] > 0.0 ? widest[k] * (1.0 + 1.0 / 1024.0) : 1.0;
    span[k] = (most[k] - least[k]) / width[k];
  }
  Grid g;
  const int narrowest = span[0] <= span[1] && span[0] <= span[2] ? 0 : span[1] <= span[2] ? 1 : 2;
  g.u = narrowest == 0 ? 1 : 0;
  g.v = narrowest == 2 ? 1 : 2;
  const int axes[2] = {g.u, g.v};
  // At most about two cells a reach: wider cells stay correct, only coarser.
  const double room = 2.0 * static_cast<double>(reaches.size()) + 16.0;
  double scale = 1.0;
  while ((std::floor(span[g.u] / scale) + 1.0) * (std::floor(span[g.v] / scale) + 1.0) > room) scale *= 2.0;
  for (int k = 0; k < 2; ++k) {
    g.origin[k] = least[axes[k]];
    g.width[k] = width[axes[k]] * scale;
    g.cells[k] = static_cast<std::int64_t>(std::floor(span[axes[k]] / scale)) + 1;
  }
  return g;
}

// NodesOverlap's answer, with its arithmetic, for a plane against a bounded
// node where no swept test can happen.
inline bool PlaneMeets(const ZCollisionNode* p, const ZCollisionNode* o) {
  const ZShapePlane* plane = reinterpret_cast<const ZShapePlane*>(p->box);
  if (!plane) return true;
  const float d = (o->end.x - p->end.x) * plane->normal[0] + (o->end.y - p->end.y) * plane->normal[1] +
                  (o->end.z - p->end.z) * plane->normal[2] - o->radius - plane->distance;
  return d <= 0.0f;
}

// Small runs in place by insertion, larger ones by the library's sort.
inline void SortRun(std::uint32_t* from, std::uint32_t* to) {
  if (to - from > 24) {
    std::sort(from, to);
    return;
  }
  for (std::uint32_t* i = from + 1; i < to; ++i) {
    const std::uint32_t v = *i;
    std::uint32_t* j = i;
    for (; j != from && j[-1] > v; --j) *j = j[-1];
    *j = v;
  }
}

bool SweepRing(ZCollisionSpace* space, ZCollisionNode* head, ZCollisionPairCallback callback, void* user) {
  // Small rings keep the full walk and cost no allocation; the lists of a
  // search are the call's own, so nothing outlives it (the engine heap is
  // checked for leaks at shutdown) and a nested search has lists of its own.
  int count = 0;
  // Where no pair can take the swept test and every bounded node has its
  // box, zcCollisionNodesOverlap meets only pairs whose boxes meet: the box
  // is the reach then, tighter than the sphere's (a pile of turned boxes
  // has many neighbours within a sphere's reach and few within a box's).
  bool boxed = true, moving = false;
  const bool sweeps = !(space->options & ZCOLSPACE_NOSWEEP);
  for (ZCollisionNode* n = head->next; n != head; n = n->next) {
    // Children and always-colliding nodes keep the full walk: an always
    // colliding pair skips the overlap test and its side effects.
    if (n->children || (n->flags & ZCOLNODE_ALWAYSCOLLIDE)) return false;
    if ((sweeps && (n->flags & ZCOLNODE_MOVINGCOLLISION)) || (!n->box && n->radius != ZCOL_UNBOUNDED)) boxed = false;
    moving = moving || (n->flags & ZCOLNODE_MOVING);
    ++count;
  }
  if (count < kSweepFrom) return false;
  // In a boxed search the overlap test's one side effect, clearing the
  // swept-test mark of both nodes, is done for every node at the start: the
  // full walk tests every node against a moving one, and with no swept test
  // possible the mark is only ever cleared (the mark a pair's callback reads
  // is the one its own test left, clear either way). The search may then
  // pass over pairs that it knows the test finds apart.
  const bool clearMarks = boxed && moving;
  std::vector<ZCollisionNode*> nodes;
  nodes.reserve(static_cast<std::size_t>(count));
  for (ZCollisionNode* n = head->next; n != head; n = n->next) {
    nodes.push_back(n);
    if (clearMarks) n->flags &= ~ZCOLNODE_MOVINGCOLLISIONTEST;
  }
  std::vector<Reach> reaches;
  std::vector<std::int32_t> everywhere;
  reaches.reserve(nodes.size());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(nodes.size()); ++i) {
    const ZCollisionNode* n = nodes[static_cast<std::size_t>(i)];
    Reach r;
    r.index = i;
    bool finite = n->radius != ZCOL_UNBOUNDED;
    for (int k = 0; k < 3; ++k) {
      if (boxed && finite) {
        r.lo[k] = Component(&n->box[0], k);
        r.hi[k] = Component(&n->box[1], k);
      } else {
        const float c = Component(&n->centre, k), m = Component(&n->motion, k), e = Component(&n->end, k);
        const float wide = n->radius + std::fabs(n->motionLength) + std::fabs(m);
        r.lo[k] = std::fmin(std::fmin(c, c + m), e) - wide;
        r.hi[k] = std::fmax(std::fmax(c, c + m), e) + wide;
      }
      finite = finite && r.lo[k] <= r.hi[k] && std::isfinite(r.lo[k]) && std::isfinite(r.hi[k]);
    }
    if (finite) {
      reaches.push_back(r);
    } else {
      everywhere.push_back(i);
    }
  }
  const std::size_t m = reaches.size();
  const Grid grid = PlanGrid(reaches);
  const std::size_t cellCount = static_cast<std::size_t>(grid.cells[0] * grid.cells[1]);
  // The reaches counted into their cells, as columns, padded at the end.
  std::vector<std::uint32_t> cellStart(cellCount + 1, 0), cellOf(m);
  for (std::size_t i = 0; i < m; ++i) {
    cellOf[i] = static_cast<std::uint32_t>(grid.Cell(reaches[i], 0) * grid.cells[1] + grid.Cell(reaches[i], 1));
    ++cellStart[cellOf[i] + 1];
  }
  for (std::size_t c = 1; c <= cellCount; ++c) cellStart[c] += cellStart[c - 1];
  std::vector<float> column(6 * (m + kLanes), 0.0f);
  std::vector<std::int32_t> who(m);
  float* col[6];
  for (int k = 0; k < 6; ++k) col[k] = column.data() + static_cast<std::size_t>(k) * (m + kLanes);
  {
    std::vector<std::uint32_t> at(cellStart.begin(), cellStart.end() - 1);
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint32_t p = at[cellOf[i]]++;
      who[p] = reaches[i].index;
      for (int k = 0; k < 3; ++k) {
        col[2 * k][p] = reaches[i].lo[k];
        col[2 * k + 1][p] = reaches[i].hi[k];
      }
    }
  }
  const float* loX = col[0];
  const float* hiX = col[1];
  const float* loY = col[2];
  const float* hiY = col[3];
  const float* loZ = col[4];
  const float* hiZ = col[5];
  // Each pair is kept as (first, second) by ring position; they are called
  // back grouped by the first (counted into place) and, within a group, in
  // the order of the second, as the walk over the ring makes them.
  std::vector<std::uint32_t> firstOf, secondOf;
  firstOf.reserve(8 * m);
  secondOf.reserve(8 * m);
  auto add = [&](std::int32_t i, std::int32_t j) {
    firstOf.push_back(static_cast<std::uint32_t>(std::min(i, j)));
    secondOf.push_back(static_cast<std::uint32_t>(std::max(i, j)));
  };
  // Reach p against the reaches in [from, to): they meet where their spans
  // overlap, ends included, on all three axes.
  auto against = [&](std::size_t p, std::size_t from, std::size_t to) __attribute__((always_inline)) {
#if defined(__SSE2__)
    const __m128 pLoX = _mm_set1_ps(loX[p]), pHiX = _mm_set1_ps(hiX[p]), pLoY = _mm_set1_ps(loY[p]),
                 pHiY = _mm_set1_ps(hiY[p]), pLoZ = _mm_set1_ps(loZ[p]), pHiZ = _mm_set1_ps(hiZ[p]);
    for (std::size_t j = from; j < to; j += kLanes) {
      const __m128 x = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(loX + j), pHiX), _mm_cmple_ps(pLoX, _mm_loadu_ps(hiX + j)));
      const __m128 y = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(loY + j), pHiY), _mm_cmple_ps(pLoY, _mm_loadu_ps(hiY + j)));
      const __m128 z = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(loZ + j), pHiZ), _mm_cmple_ps(pLoZ, _mm_loadu_ps(hiZ + j)));
      unsigned meets = static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(x, _mm_and_ps(y, z))));
      if (to - j < kLanes) meets &= (1u << (to - j)) - 1u;
      for (; meets; meets &= meets - 1) add(who[p], who[j + static_cast<unsigned>(std::countr_zero(meets))]);
    }
#else
    for (std::size_t j = from; j < to; ++j)
      if (loX[j] <= hiX[p] && loX[p] <= hiX[j] && loY[j] <= hiY[p] && loY[p] <= hiY[j] && loZ[j] <= hiZ[p] &&
          loZ[p] <= hiZ[j])
        add(who[p], who[j]);
#endif
  };
  const std::int64_t nu = grid.cells[0], nv = grid.cells[1];
  for (std::int64_t cu = 0; cu < nu; ++cu)
    for (std::int64_t cv = 0; cv < nv; ++cv) {
      const std::size_t cell = static_cast<std::size_t>(cu * nv + cv);
      const std::size_t sameEnd = cellStart[cv + 1 < nv ? cell + 2 : cell + 1];
      const std::size_t besideFrom = cu + 1 < nu ? cellStart[cell + nv - (cv > 0 ? 1 : 0)] : 0;
      const std::size_t besideTo = cu + 1 < nu ? cellStart[cell + nv + (cv + 1 < nv ? 2 : 1)] : 0;
      for (std::size_t p = cellStart[cell]; p < cellStart[cell + 1]; ++p) {
        against(p, p + 1, sameEnd);
        against(p, besideFrom, besideTo);
      }
    }
  for (std::size_t k = 0; k < everywhere.size(); ++k) {
    // A plane's pairs in a pile are mostly with nodes above it: its test is
    // cheap, and made here it spares the visit.
    const ZCollisionNode* plane = nodes[static_cast<std::size_t>(everywhere[k])];
    if (boxed && plane->radius == ZCOL_UNBOUNDED) {
      for (const Reach& r : reaches) {
        const ZCollisionNode* o = nodes[static_cast<std::size_t>(r.index)];
        if (((plane->flags | o->flags) & ZCOLNODE_MOVING) && PlaneMeets(plane, o)) add(everywhere[k], r.index);
      }
    } else {
      for (const Reach& r : reaches) add(everywhere[k], r.index);
    }
    for (std::size_t e = k + 1; e < everywhere.size(); ++e) add(everywhere[k], everywhere[e]);
  }
  const std::size_t pairs = firstOf.size();
  std::vector<std::uint32_t> start(nodes.size() + 1, 0), order(pairs);
  for (std::uint32_t f : firstOf) ++start[f + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  {
    std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
    for (std::size_t p = 0; p < pairs; ++p) order[at[firstOf[p]]++] = secondOf[p];
  }
  for (std::size_t f = 0; f + 1 < start.size(); ++f) {
    std::uint32_t* group = order.data() + start[f];
    std::uint32_t* groupEnd = order.data() + start[f + 1];
    SortRun(group, groupEnd);
    for (std::uint32_t* g = group; g != groupEnd; ++g) TryPair(space, nodes[f], nodes[*g], callback, user);
  }
  return true;
}

void FindPairsInRing(ZCollisionSpace* space, ZCollisionNode* head, ZCollisionPairCallback callback, void* user) {
  if (SweepRing(space, head, callback, user)) return;
  for (ZCollisionNode* a = head->next; a != head; a = a->next) {
    if (a->children && !(a->flags & ZCOLNODE_NOCHILDCOLLISION)) FindPairsInRing(space, a->children, callback, user);
    for (ZCollisionNode* b = a->next; b != head; b = b->next) TryTreePair(space, a, b, callback, user);
  }
}

// The slab test of a segment against a box.
bool SegmentHitsBox(const ZCollisionSegment* s, const ZVector* box) {
  float t0 = 0.0f, t1 = s->direction.w;
  for (int k = 0; k < 3; ++k) {
    const float start = Component(&s->start, k);
    const float d = Component(&s->direction, k);
    const float lo = Component(&box[0], k), hi = Component(&box[1], k);
    if (d == 0.0f) {
      if (start < lo || start > hi) return false;
      continue;
    }
    const float r = Component(&s->reciprocal, k);
    float a = (lo - start) * r, b = (hi - start) * r;
    if (a > b) std::swap(a, b);
    if (a > t0) t0 = a;
    if (b < t1) t1 = b;
    if (t0 > t1) return false;
  }
  return true;
}

bool SegmentReaches(const ZCollisionSegment* s, const ZCollisionNode* node) {
  const float length = s->direction.w;
  if (node->radius == ZCOL_UNBOUNDED) {
    const ZShapePlane* plane = reinterpret_cast<const ZShapePlane*>(node->box);
    if (!plane) return true;
    const ZVector n = {plane->normal[0], plane->normal[1], plane->normal[2], 0.0f};
    const float side = (s->start.x - node->end.x) * n.x + (s->start.y - node->end.y) * n.y +
                       (s->start.z - node->end.z) * n.z - plane->distance;
    const float along = n.x * s->direction.x + n.y * s->direction.y + n.z * s->direction.z;
    return !(side >= 0.0f && side >= -along * length);
  }
  if (node->box && !SegmentHitsBox(s, node->box)) return false;
  const ZVector d = {node->end.x - s->start.x, node->end.y - s->start.y, node->end.z - s->start.z, 0.0f};
  const float r2 = node->radius * node->radius;
  const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
  if (dd <= r2) return true;
  const float t = d.x * s->direction.x + d.y * s->direction.y + d.z * s->direction.z;
  if (t < 0.0f) return false;
  if (dd - t * t > r2) return false;
  if (t <= length) return true;
  const ZVector e = {s->start.x + s->direction.x * length - node->end.x,
                     s->start.y + s->direction.y * length - node->end.y,
                     s->start.z + s->direction.z * length - node->end.z, 0.0f};
  return e.x * e.x + e.y * e.y + e.z * e.z <= r2;
}

std::int32_t QueryRing(ZCollisionSpace* space, ZCollisionNode* head, const ZCollisionSegment* segment,
                       ZCollisionSegmentCallback callback, void* user, bool tree) {
  std::int32_t count = 0;
  for (ZCollisionNode* n = head->next; n != head; n = n->next) {
    if (!SegmentReaches(segment, n)) continue;
    std::int32_t result = 1;
    if (!(n->flags & ZCOLNODE_NOCALLBACK)) {
      result = callback(space, n, segment, user);
      if (result == -1) return -1;
      if (result != 0) ++count;
    }
    if (tree && result != 0 && n->children) {
      const std::int32_t sub = QueryRing(space, n->children, segment, callback, user, true);
      if (sub == -1) return -1;
      count += sub;
    }
  }
  return count;
}

}  // namespace

ZCollisionSpace* zcCollisionSpaceCreate(ZCollisionSpace* record, std::int32_t type, std::uint32_t options,
                                        std::int32_t userValue) {
  ZCollisionSpace* space = record;
  if (!space) space = static_cast<ZCollisionSpace*>(zkHeapAlloc(sizeof *space, __FILE__, __LINE__, kRecordFlags));
  if (!space) return nullptr;
  std::memset(space, 0, sizeof *space);
  space->type = type;
  space->options = options;
  space->userValue = userValue;
  space->ring = &space->head;
  InitRing(&space->head);
  if (options & ZCOLSPACE_ROOT) {
    space->root = zcCollisionNodeCreate(nullptr, ZCOLNODE_NOCHILDCOLLISION | ZCOLNODE_ALWAYSCOLLIDE, nullptr);
    if (space->root) zcCollisionSpaceInsertNode(space, space->root, nullptr);
  }
  return space;
}

void zcCollisionSpaceDelete(ZCollisionSpace* space) {
  if (!space) return;
  ZCollisionNode* root = space->root;
  zcCollisionSpaceForEachNode(space, zcCollisionSpaceDetachNode, nullptr, 0);
  // The root is the space's own; nodes of bodies stay with their bodies.
  if (root) zcCollisionNodeDelete(root);
  zkHeapFree(space);
}

ZCollisionNode* zcCollisionNodeCreate(ZCollisionNode* record, std::uint32_t flags, ZBody* owner) {
  ZCollisionNode* node = record;
  if (!node) node = static_cast<ZCollisionNode*>(zkHeapAlloc(sizeof *node, __FILE__, __LINE__, kRecordFlags));
  if (!node) return nullptr;
  std::memset(node, 0, sizeof *node);
  node->flags = flags | (owner ? 0u : ZCOLNODE_NOCALLBACK);
  node->owner = owner;
  VectorSet4(&node->centre, 0.0f, 0.0f, 0.0f, 1.0f);
  VectorSet4(&node->motion, 0.0f, 0.0f, 0.0f, 1.0f);
  VectorSet4(&node->end, 0.0f, 0.0f, 0.0f, 1.0f);
  return node;
}

void zcCollisionNodeDelete(ZCollisionNode* node) { zkHeapFree(node); }

void zcCollisionNodeSetBounds(ZCollisionNode* node, float radius, ZVector* box) {
  node->radius = radius;
  node->box = box;
}

void zcCollisionNodeSetMotion(ZCollisionNode* node, const ZVector* centre, const ZVector* motion, float motionLength) {
  node->centre = *centre;
  node->motion = *motion;
  node->motionLength = motionLength == -1.0f ? zVectorLength(motion) : motionLength;
  node->end.x = centre->x + motion->x;
  node->end.y = centre->y + motion->y;
  node->end.z = centre->z + motion->z;
  node->end.w = centre->w;
}

void zcCollisionSpaceInsertNode(ZCollisionSpace* space, ZCollisionNode* node, ZCollisionNode* parent) {
  node->space = space;
  if (space->type == ZCOLSPACE_TREE) {
    InsertTree(space, node, parent);
  } else {
    LinkBefore(space->ring, node);
  }
}

void zcCollisionSpaceRemoveNode(ZCollisionSpace* space, ZCollisionNode* node) {
  node->space = nullptr;
  if (space->type != ZCOLSPACE_TREE || !node->children) {
    if (space->type == ZCOLSPACE_TREE) {
      UnlinkFromParent(node);
    } else {
      Unlink(node);
    }
  } else {
    // The children take the node's place, in their order, under its parent.
    ZCollisionNode* head = node->children;
    ZCollisionNode* first = head->next;
    ZCollisionNode* last = head->prev;
    for (ZCollisionNode* c = first; c != head; c = c->next) c->parent = node->parent;
    first->prev = node->prev;
    node->prev->next = first;
    last->next = node->next;
    node->next->prev = last;
    zkHeapFree(head);
  }
  node->prev = nullptr;
  node->next = nullptr;
  node->children = nullptr;
  node->parent = nullptr;
}

void zcCollisionSpaceMoveNode(ZCollisionNode* node, ZCollisionNode* parent) {
  ZCollisionSpace* space = node->space;
  if (!space || space->type != ZCOLSPACE_TREE) return;
  UnlinkFromParent(node);
  // The children stay behind with their parent link; the subtree does not move.
  InsertTree(space, node, parent);
}

void zcCollisionSpaceWalk(ZCollisionSpace* space, ZCollisionNode* start, ZCollisionNodeCallback callback, void* user,
                          std::uint32_t mask) {
  WalkRing(space, start, start, callback, user, mask);
}

void zcCollisionSpaceForEachNode(ZCollisionSpace* space, ZCollisionNodeCallback callback, void* user,
                                 std::uint32_t mask) {
  if (space->type == ZCOLSPACE_TREE) {
    zcCollisionSpaceWalk(space, space->ring, callback, user, mask);
    return;
  }
  for (ZCollisionNode* n = space->ring->next; n != space->ring;) {
    ZCollisionNode* next = n->next;
    if (!mask || (n->flags & mask)) callback(space, n, user);
    n = next;
  }
}

void zcCollisionSpaceDetachNode(ZCollisionSpace*, ZCollisionNode* node, void*) {
  node->space = nullptr;
  if (node->children) {
    zkHeapFree(node->children);
    node->children = nullptr;
  }
}

void zcCollisionSpaceRefitNode(ZCollisionSpace* space, ZCollisionNode* node) {
  if (!node->children || node->children->next == node->children || !node->box) return;
  ZVector* box = node->box;
  bool first = true;
  const bool sweep = !(space->options & ZCOLSPACE_NOSWEEP);
  for (ZCollisionNode* c = node->children->next; c != node->children; c = c->next) {
    if (!c->box) continue;
    float lo[3] = {c->box[0].x, c->box[0].y, c->box[0].z};
    float hi[3] = {c->box[1].x, c->box[1].y, c->box[1].z};
    if (sweep && (c->flags & ZCOLNODE_MOVINGCOLLISION)) {
      for (int k = 0; k < 3; ++k) {
        const float m = Component(&c->motion, k);
        if (m <= 0.0f) {
          if (lo[k] + m < lo[k]) lo[k] += m;
        } else if (hi[k] + m > hi[k]) {
          hi[k] += m;
        }
      }
    }
    if (first) {
      VectorSet4(&box[0], lo[0], lo[1], lo[2], 1.0f);
      VectorSet4(&box[1], hi[0], hi[1], hi[2], 1.0f);
      first = false;
    } else {
      box[0].x = std::fmin(box[0].x, lo[0]);
      box[0].y = std::fmin(box[0].y, lo[1]);
      box[0].z = std::fmin(box[0].z, lo[2]);
      box[1].x = std::fmax(box[1].x, hi[0]);
      box[1].y = std::fmax(box[1].y, hi[1]);
      box[1].z = std::fmax(box[1].z, hi[2]);
    }
  }
  if (first) return;
  VectorSet4(&node->centre, (box[0].x + box[1].x) * 0.5f, (box[0].y + box[1].y) * 0.5f,
             (box[0].z + box[1].z) * 0.5f, 1.0f);
  VectorSet4(&node->motion, 0.0f, 0.0f, 0.0f, 1.0f);
  node->motionLength = 0.0f;
  node->end = node->centre;
  const float half = std::fmax(std::fmax(box[1].x - box[0].x, box[1].y - box[0].y), box[1].z - box[0].z) * 0.5f;
  node->radius = half * 1.7320508f;
}

void zcCollisionSpaceRefit(ZCollisionSpace* space) {
  zcCollisionSpaceForEachNode(
      space, [](ZCollisionSpace* s, ZCollisionNode* n, void*) { zcCollisionSpaceRefitNode(s, n); }, nullptr,
      ZCOLNODE_REFIT);
}

std::int32_t zcCollisionNodesOverlap(ZCollisionSpace* space, ZCollisionNode* a, ZCollisionNode* b) {
  return NodesOverlap(space, a, b);
}

void zcCollisionSpaceFindPairs(ZCollisionSpace* space, ZCollisionPairCallback callback, void* user) {
  if (space->type == ZCOLSPACE_TREE) {
    FindPairsInRing(space, space->ring, callback, user);
    return;
  }
  ZCollisionNode* head = space->ring;
  for (ZCollisionNode* a = head->next; a != head; a = a->next) {
    for (ZCollisionNode* b = a->next; b != head; b = b->next) {
      std::uint32_t u;
      if (!PairCandidate(space, a, b, &u) || (u & ZCOLNODE_NOCALLBACK)) continue;
      if (callback(space, a, b, user) == -1) return;
    }
  }
}

std::int32_t zcCollisionSpaceQuerySegment(ZCollisionSpace* space, const ZCollisionSegment* segment,
                                          ZCollisionSegmentCallback callback, void* user) {
  return QueryRing(space, space->ring, segment, callback, user, space->type == ZCOLSPACE_TREE);
}
