// Loose paper blown about the ground of chosen areas of a level. The level
// places litter boxes; the system keeps at most 40 pieces around the
// controlled hero, scatters them over the boxes near the hero in proportion
// to each box's covered area and density, lets every piece rest, get blown a
// short way, slide, bounce off its box's edges and rest again, drops pieces
// that fall far behind and draws them all as one strip of textured quads.
// One system per level world; main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"

class WorldSectorBaseBase;
struct ZTexture;

// One litter area: a box in its own space (x and z extents, the origin's
// height) with its world matrix and inverse.
struct LitterBox {
  ZMatrix boxMatrix{};
  ZMatrix boxInverse{};
  float minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
  float height = 0;  // the box origin's world height
  float density = 0;
  WorldSectorBaseBase* sector = nullptr;  // null: always active
  uint8_t placed = 0;  // whether the world matrix could be inverted
  // Builds the matrices from a position, rotation and scale; the x and z
  // extents grow by 5 units on both sides. False for a placement that cannot
  // be inverted (flat, scaled to 0): such a box holds no litter.
  bool Place(const ZVector& position, const ZQuaternion& rotation, const ZVector& scale, const float localMin[3],
             const float localMax[3]);
  bool Active() const;
};

// What litter needs of the hero and the view above it. The stage hands its
// one over at start-up; without one (the default) there is no hero (so no
// litter is placed), the engine's view test decides what is in view, every
// piece counts as near and the depth bias has no far-clip scale.
class LitterSurroundings {
 public:
  // The controlled hero's position; false when there is none.
  virtual bool HeroPosition(ZVector* out) = 0;
  // Whether a sphere is in view.
  virtual bool SphereInView(const ZVector& centre, float radius) = 0;
  // A point's depth in view space (through the camera's view matrix).
  virtual float ViewDepth(const ZVector& point) = 0;
  // The stage's far-clip scale for the depth bias.
  virtual float FarClipScale() = 0;

 protected:
  ~LitterSurroundings() = default;
};
void SetLitterSurroundings(LitterSurroundings* surroundings);

struct LitterPiece {
  uint8_t alive = 0, near = 0;
  ZVector position{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 1};
  ZVector corners[4] = {};
  ZVector kick{0, 0, 0, 0};
  float kickSpin = 0;
  float weight = 1;
  float angle = 0, spin = 0;
  float timer = 0;
  float opacity = 0;
  int32_t alpha = 0;
  int32_t shape = 0, motion = 0, fadeMode = 0;
  LitterBox* box = nullptr;
  int32_t grey[3] = {0, 0, 0};
};

class LitterSystem {
 public:
  static constexpr int32_t kCapacity = 40;
  // Draws of candidate points one refill may make before it stops short of
  // its target: where every candidate lies in view and near the hero none is
  // ever accepted.
  static constexpr int32_t kMaxRefillDraws = 400;

  LitterSystem();
  LitterSystem(const LitterSystem&) = delete;
  LitterSystem& operator=(const LitterSystem&) = delete;
  virtual ~LitterSystem();

  void Init();
  void Shutdown();
  // A box joins the system (once); the system does not own it. A box that
  // could not be placed never joins.
  void AddBox(LitterBox* box);
  // A box that goes away takes its pieces with it.
  void RemoveBox(LitterBox* box);
  void Update(float seconds, float ticks);
  void Render();

  // Scatters pieces up to the target of the boxes near the hero.
  void InitialFill();
  void CullFarPieces();
  // As the initial fill, but only out of view or far from the hero, fading
  // in; at most kMaxRefillDraws candidate points.
  void Refill();
  void PlacePiece(LitterBox* box, const ZVector& point, int32_t fadeMode);
  void FreePiece(LitterPiece& piece);
  void InitWind();
  void UpdateWind(float seconds);
  void Kick(LitterPiece& piece);
  bool ClampToBox(const LitterPiece& piece, const LitterBox& box, ZVector* normal, ZVector* clamped) const;
  bool FindOtherBox(LitterPiece& piece);
  void BuildCorners(LitterPiece& piece) const;

  std::vector<LitterBox*> boxes;
  LitterPiece* pieces = nullptr;
  ZVertex* vertices = nullptr;
  int32_t pieceCount = 0;
  int32_t capacity = 0;
  ZVector windDirection{0, 0, -1, 1};
  float windAngle = 0, windTargetAngle = 0, windStrength = 0, windTargetStrength = 0, windTimer = 0;
  ZTexture* texture = nullptr;
  ZVector lastHeroPosition{0, 0, 0, 1};

 private:
  struct Region {
    LitterBox* box;
    float minX, maxX, minZ, maxZ;
  };
  // The regions of the boxes near the hero (at most 8) and the target count.
  int32_t Gather(const ZVector& hero, Region* regions, int32_t* target) const;
  void Scatter(bool refill);
  std::vector<LitterBox*> InSectorOrder() const;
  bool HeroPosition(ZVector* out) const;
  bool SphereInView(const ZVector& centre, float radius) const;
};

extern LitterSystem* TheLitterSystem;
