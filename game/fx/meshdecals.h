// Mesh decals: textured triangles laid onto the world's collision meshes
// (blood splats, explosion scorches). A decal is built once from the
// collision triangles under it so that it follows the real surface; then it
// is only recoloured, aged and drawn, and only while its sector is loaded.
//
// CMeshDecalSystem is a member of the level world, published while the world
// exists (TheMeshDecalSystem); it owns a pool of 120 splats and draws every
// registered decal list (the explosion system registers its scorch list).
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"
#include "game/shell/utilarray.h"

struct ZTexture;
class WorldSectorBaseBase;

// One collision triangle in world space: corners, unit normal and the sector
// of the entity it belongs to.
struct DecalTriangle {
  ZVector corner[3];
  ZVector normal;
  WorldSectorBaseBase* sector;
};
using DecalTriangleVisit = bool (*)(const DecalTriangle& triangle, void* user);  // false: stop

// The depth bias decals are drawn with in a level (act 1-5, stage 1-3).
float DecalDepthBias(int32_t act, int32_t stage);

// A scorch decal of a decal list.
class CMeshDecal {
 public:
  virtual ~CMeshDecal() { delete[] vertices; }
  void Reset();

  float age = 0.0f;
  WorldSectorBaseBase* sector = nullptr;
  uint8_t inUse = 0;
  float holdIntensity = 0.0f, holdRate = 0.0f;
  float fadeIntensity = 0.0f, fadeRate = 0.0f;
  ZVertex* vertices = nullptr;
  int32_t vertexCount = 0;
  int32_t phase = 0;  // 0 holding, 1 fading
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  ZVector centre{0, 0, 0, 1};
  float size = 0.0f;
};

class CMeshDecalList {
 public:
  static constexpr int32_t kScorchTriangles = 50;

  CMeshDecalList() = default;
  CMeshDecalList(const CMeshDecalList&) = delete;
  CMeshDecalList& operator=(const CMeshDecalList&) = delete;
  virtual ~CMeshDecalList() { Destroy(); }
  virtual void Update(float dt);
  virtual void Render();

  // 1, or 0 when the decals cannot be allocated.
  int32_t Create(ZTexture* texture, int32_t count);
  void Destroy();
  // A darkening decal on the floors and ceilings within the box centre +-
  // (half-width, half-height, half-width); 1 when one was made.
  int32_t AddScorch(const ZVector& centre, float halfWidth, float halfHeight, int32_t red, int32_t green,
                    int32_t blue, float holdTime, float fadeTime);

  CMeshDecal* decals = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  ZTexture* texture = nullptr;
  uint8_t fog = 0;
};

struct CMeshDecalSplat {
  static constexpr int32_t kVertices = 30;
  void Reset();

  float age = 0.0f;
  WorldSectorBaseBase* sector = nullptr;
  uint8_t inUse = 0, visible = 0;
  float intensity = 0.0f, intensityRate = 0.0f;
  ZVertex vertices[kVertices] = {};
  int32_t vertexCount = 0;
  int32_t fadeMode = 0;  // 0 steady, 1 fading
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  ZVector position{0, 0, 0, 1};
  float size = 0.0f;
  ZTexture* texture = nullptr;
};

class CMeshDecalPool : public CMeshDecalList {
 public:
  static constexpr int32_t kCandidates = 10;

  ~CMeshDecalPool() override { FreeSplats(); }
  void Update(float dt) override;
  void Render() override;
  int32_t CreateSplats(int32_t count, int32_t blend);
  void FreeSplats();
  // A splat where a streak from start to end hit at `hit`; false when no
  // surface under it takes one.
  bool AddSplat(const ZVector& start, const ZVector& end, const ZVector& hit, float offset, float size, int32_t red,
                int32_t green, int32_t blue, int32_t alpha, ZTexture* texture);
  int32_t SteadyCount() const;

  CMeshDecalSplat* splats = nullptr;
  int32_t blendMode = 0;
  ZVector start{}, end{}, direction{};
  float offset = 0.0f;
  struct Candidate {
    ZVector corner[3];
    ZVector normal;
  } candidates[kCandidates] = {};
  int32_t candidateCount = 0;

 private:
  CMeshDecalSplat* ChooseSplat();
  int32_t BuildGeometry(const ZVector& hit, float size, ZVertex* out);
};

class CMeshDecalSystem {
 public:
  static constexpr int32_t kSplats = 120;

  CMeshDecalSystem() = default;
  CMeshDecalSystem(const CMeshDecalSystem&) = delete;
  CMeshDecalSystem& operator=(const CMeshDecalSystem&) = delete;
  virtual ~CMeshDecalSystem();

  // Publishes the system, makes the splat pool and registers it first; 1.
  int32_t Init();
  void Shutdown();
  // Registers a list once; the number of lists.
  int32_t AddList(CMeshDecalList* list);
  void Update();
  void Render();
  // A splat (blood) where a streak from start to end hit the world at `hit`.
  void AddDecal(const ZVector& start, const ZVector& end, const ZVector& hit, float offset, float size, int32_t red,
                int32_t green, int32_t blue, int32_t alpha, ZTexture* texture);

  UtilArray<CMeshDecalList*> lists{1};
  CMeshDecalPool pool;
};

extern CMeshDecalSystem* TheMeshDecalSystem;
