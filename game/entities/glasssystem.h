// Breakable glass: one GlassSystem is one pane, the triangles of one model
// node kept in the pane's own space and placed by a matrix. A hit cracks it
// (at most two cracks) or breaks it: the triangles are cut at random through
// the fracture tree into shards that a front releases from the hit point;
// they fly, bounce off the world, lie flat on floors and fade. When the last
// shard has gone the pane turns itself off and its owner deletes it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "game/fx/glassfracture.h"
#include "game/world/hitvolume.h"
#include "game/world/worldquery.h"

struct ZContact;
struct ZTexture;
struct ZNodeInstance;
// The ring links of a node instance (the actor header stays out of here).
ZNodeInstance* NodeFirstChild(ZNodeInstance* node);
ZNodeInstance* NodeNext(ZNodeInstance* node);
struct ZNodeInstance;
struct ZActorInstance;

struct GlassTriangle {
  ZVector corner[3];        // pane space, w = 1
  ZVector cornerNormal[3];  // w = 1
  ZVector faceNormal;       // unit, w = 1
  float uv[3][2];
  uint32_t textureCrc;
};

struct GlassShard {
  uint8_t alive, attached, falling, fading;
  float timer;  // ticks since release, then the fade factor 1 -> 0
  ZVector position;
  ZVector velocity;  // units per tick
  ZVector spin;      // radians per tick about x, y, z
  ZQuaternion orientation;
  ZVector worldCorner[3];
  ZVector offset[3];       // corner minus centroid, pane space
  ZVector localCorner[3];  // pane space
  ZVector normal;
  float uv[3][2];
};

struct GlassCrack {
  ZVector point;  // pane space
  float size;     // 30..45
};

// What all panes of a world share: the crack decal, the fracture nodes and
// the count of live shards of every pane (the shard budget).
class GlassTextureSet {
 public:
  GlassTextureSet();
  virtual ~GlassTextureSet();
  // Loads the two textures from the resident resources; no live shards.
  virtual void Init();
  virtual void Shutdown();

  GlassFracturePool pool;  // its `used` counts the nodes taken for the current break
  int32_t liveShards = 0;
  // The world's triangles near the moving shards, gathered once per pane update.
  CollisionTriangleCache triangleCache;
  // Room for the world hits of `count` moving pieces in one update (glass
  // shards or shattered pieces): every piece may meet the world in the same
  // update, so the room grows with the most pieces seen, never per hit.
  SegmentHit* PieceHits(int32_t count);
  std::vector<SegmentHit> pieceHits;
  ZTexture* decalTexture = nullptr;
  ZTexture* brokenTexture = nullptr;
};
extern GlassTextureSet* TheGlassTextureSet;

// Outcode of a point against a box {min x, min y, min z, max x, max y, max z}:
// 1 x > max, 2 x < min, 4 y > max, 8 y < min, 0x20 z > max, 0x10 z < min; a
// point on a face is inside.
int32_t ComputeBoxOutcode(const float box[6], const ZVector& point);

// A shared uniform number in 0..1 from the engine's generator.
float GlassRandom();

// A moving piece (shard) that met a world triangle: it is set `radius` off
// the plane over the foot of its path, bounces and loses most of its speed
// and spin. True when the triangle is a floor and the piece is slow enough
// to come to rest there.
bool BounceOffWorld(ZVector* position, ZVector* velocity, ZVector* spin, const SegmentHit& hit, float radius);

// One tick of a free piece's flight: drag, the fall (gravity a tick), the
// move and the spin's decay. While it still spins noticeably its orientation
// turns by this tick's spin; true then, with that turn in `turn`.
bool FlyPiece(ZVector* position, ZVector* velocity, ZVector* spin, ZQuaternion* orientation, float gravity,
              float ticks, ZQuaternion* turn);

// Calls fn for each node of the ring that starts at first and for every
// node below them, each node before its children.
template <typename Fn>
void ForEachNode(ZNodeInstance* first, Fn&& fn);

class GlassSystem {
 public:
  enum : uint8_t { INTACT = 0, RELEASING = 1, RELEASED = 2 };
  static constexpr int32_t kMaxDepth = 8;
  static constexpr float kShardRadius = 15.0f;

  GlassSystem();
  virtual ~GlassSystem();

  void AddTriangle(const GlassTriangle& triangle) { triangles.push_back(triangle); }
  void SetColours(int32_t br, int32_t bg, int32_t bb, int32_t ba, int32_t er, int32_t eg, int32_t eb, int32_t ea);
  void SetBlendModes(int32_t base, int32_t env) { baseBlendMode = base, envBlendMode = env; }
  void SetEnvTexture(uint32_t packageId, uint32_t nameCrc);
  void SetBrokenTexture(uint32_t packageId, uint32_t nameCrc);
  void SetFlags(uint8_t adjustTiling, uint8_t decals, uint8_t explodeOutwards);
  // Bounds, radius, base texture (in the package given), plane and projection axes.
  void SetUp(uint32_t packageId);
  // A matrix that cannot be inverted (a scale of 0) leaves a pane that holds
  // nothing: no query meets it and no hit breaks it; the first is logged.
  void SetMatrix(const ZMatrix& matrix);
  void AttachToNode(ZNodeInstance* node, ZActorInstance* instance, uint32_t nodeCrc);

  // Once a frame; whether the pane (or its shards) is in view.
  bool Update();
  void Render();
  // point and direction in world space.
  void Hit(const ZVector& point, const ZVector& direction, float force, uint8_t mayCrack, uint8_t silent);
  // Pane queries in world space (0 once broken or inactive); contacts get material 12.
  int32_t SegmentTest(const ZVector& start, const ZVector& delta, uint32_t request, ZContact* contacts);
  int32_t SweptSphereTest(const ZVector& centre, float radius, const ZVector& delta, uint32_t request,
                          ZContact* contacts);
  bool SphereTest(const ZVector& centre, float radius, ZVector* point);

  // The steps, open for the owners' and the tests' sake.
  void AddCrack(const ZVector& point, uint8_t silent);
  void ShowBrokenTexture();
  bool BuildFractureTree();
  void BuildShards();
  void ReleaseShards();
  void UpdateShards();
  void CollideShards();

  ZVector centre{0, 0, 0, 1};
  GlassFractureTree fractureTree{};
  uint8_t state = INTACT;
  int32_t paneIndex = 0;
  uint8_t broken = 0, visible = 0, active = 1, planar = 1, allowDecals = 0, adjustTilingWhenShot = 0,
          explodeShardsOutwards = 0;
  ZMatrix worldMatrix;
  ZMatrix inverseMatrix;
  uint8_t placed = 1, singularLogged = 0;  // whether worldMatrix could be inverted
  std::vector<GlassShard> shards;
  int32_t shardCount = 0;
  ZVector hitPointLocal{0, 0, 0, 1};
  ZVector hitPointWorld{0, 0, 0, 1};
  float hitForce = 0.0f;
  float releaseRadius = 0.0f;
  float shotDirection[3] = {0, 0, 0};
  ZTexture* baseTexture = nullptr;
  ZTexture* envTexture = nullptr;
  ZTexture* brokenTexture = nullptr;
  // Their names and the package they are looked for in first: each draw
  // finds them again when the package that held them has gone.
  uint32_t baseCrc = 0, envCrc = 0, brokenCrc = 0, texturePackage = 0;
  std::vector<GlassTriangle> triangles;
  float boundsMin[3] = {0, 0, 0}, boundsMax[3] = {0, 0, 0};
  float radius = 0.0f;
  float envScale = 500.0f;
  int32_t baseColour[4] = {0, 0, 0, 0};
  int32_t envColour[4] = {0, 0, 0, 0};
  int32_t baseBlendMode = 0, envBlendMode = 0;
  ZNodeInstance* attachNode = nullptr;
  ZActorInstance* owner = nullptr;
  uint32_t attachNodeCrc = 0;
  ZVector planeNormal{0, 0, 1, 1};
  SweptSegmentList segments;
  std::vector<SweptSegment> segmentArray;
  float shardBox[6] = {0, 0, 0, 0, 0, 0};
  GlassCrack cracks[2] = {};
  uint8_t crackCount = 0;
  int32_t axisA = 0, axisB = 1;

 private:
  void SplitFractureTriangle(GlassFractureNode* node, const ZVector& v0, const ZVector& v1, const ZVector& v2,
                             int32_t depth);
  void AddLeafShards(const GlassFractureNode* node, const ZVector* v, const float (*uv)[2], const ZVector& normal,
                     const ZQuaternion& orientation);
  void Reproject(float scale);
  void FreeShards();
  void PlayAt(int32_t genericSound, const ZVector& at) const;
  void ContactToWorld(ZContact* contact) const;
  void RenderPane();
  void RenderShards();
};

// The triangles of one mesh node's triangle stream (corners, corner normals,
// texture coordinates and texture CRC), corners carried by the matrix and
// normals by its rotation; the face normal from the carried corners. The
// count appended (0 for a node without a triangle stream).
int32_t GlassTrianglesOfNode(const ZActorInstance* instance, const ZNodeInstance* node, const ZMatrix& matrix,
                             std::vector<GlassTriangle>* out);

template <typename Fn>
void ForEachNode(ZNodeInstance* first, Fn&& fn) {
  ZNodeInstance* n = first;
  while (n != nullptr) {
    fn(n);
    ForEachNode(NodeFirstChild(n), fn);
    n = NodeNext(n);
    if (n == first) break;
  }
}
