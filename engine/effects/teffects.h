// Zarnel effects: ready-made cameras steered by input, animated splash
// pictures cut into pieces, and projection cameras that render into textures
// and project them onto the scene.
//
// Everything here runs on the main thread between the display's open and
// close. Objects are created with new and deleted by their owner; the splash
// shapes and modifiers are reference-counted (created with a count of 1).
#pragma once

#include <cstdint>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zmaths.h"

struct ZCamera;

// ===========================================================================
// Animated splash sprites
// ===========================================================================

class CZAnimSplash;

// A piece vertex. x and y lie in the unit square (0..1, left to right, top to
// bottom); colour bytes index the display's colour tables (127 = at rest).
struct CZAnimSplashVertex {
  float x, y, z;
  std::uint8_t colour[8];  // red, green, blue, alpha, then four not drawn
  float u, v;
  float restU, restV;      // the vertex's place in the unit square
};

struct CZAnimSplashStrip {
  std::int32_t count;
  std::int32_t first;
};

// Value bits of the set and reset masks.
enum : std::uint32_t {
  ZSPLASH_POSITION = 0x001,
  ZSPLASH_RED = 0x002,
  ZSPLASH_GREEN = 0x004,
  ZSPLASH_BLUE = 0x008,
  ZSPLASH_ALPHA = 0x010,
  ZSPLASH_COLOUR4 = 0x020,  // 0x020-0x100: the four further colour bytes
  ZSPLASH_TEXCOORDS = 0x200,
  ZSPLASH_ALL = 0x3FF,
};

// Builds the pieces of a splash.
class CZAnimSplashShape {
 public:
  CZAnimSplashShape() = default;
  virtual ~CZAnimSplashShape() = default;
  // Fills the splash's vertices and strips (AllocVertices); 0 on failure.
  virtual int Build(CZAnimSplash* splash) = 0;
  void AddRef() { ++refs_; }
  // Drops a reference; the last one deletes the shape.
  void Release();

 private:
  int refs_ = 1;
};

// A grid of columns x rows cells: mode 0 one strip per row, else one
// 4-vertex strip per cell.
class CZAnimSplashGridShape : public CZAnimSplashShape {
 public:
  CZAnimSplashGridShape(int columns, int rows, int mode);
  int Build(CZAnimSplash* splash) override;

 private:
  int columns_, rows_, mode_;
};

// Changes the pieces every update from the progress value.
class CZAnimSplashModifier {
 public:
  CZAnimSplashModifier() = default;
  virtual ~CZAnimSplashModifier() = default;
  virtual void Begin() {}
  virtual void End() {}
  virtual void Apply(float progress, CZAnimSplash* splash) = 0;
  // Values the modifier overwrites / changes relative to their rest value.
  virtual std::uint32_t GetSetMask() = 0;
  virtual std::uint32_t GetResetMask() = 0;
  void AddRef() { ++refs_; }
  void Release();

 private:
  int refs_ = 1;
};

// Per channel (red, green, blue, alpha): 0 set to progress x 127, 1 scale by
// the progress, 2 keep.
class CZAnimSplashColourModifier : public CZAnimSplashModifier {
 public:
  CZAnimSplashColourModifier(int redMode, int greenMode, int blueMode, int alphaMode);
  void Begin() override;
  void End() override;
  void Apply(float progress, CZAnimSplash* splash) override;
  std::uint32_t GetSetMask() override;
  std::uint32_t GetResetMask() override;

 private:
  int modes_[4];
};

// Pieces fly apart and the picture turns as the progress falls from 1 to 0.
class CZAnimSplashScatterModifier : public CZAnimSplashModifier {
 public:
  CZAnimSplashScatterModifier() = default;
  void Apply(float progress, CZAnimSplash* splash) override;
  std::uint32_t GetSetMask() override { return 0; }
  std::uint32_t GetResetMask() override { return ZSPLASH_POSITION; }
};

// Draws a splash in a screen-filling camera of its own.
class CZAnimSplashRenderer {
 public:
  static constexpr int kBatchVertices = 256;

  CZAnimSplashRenderer();
  ~CZAnimSplashRenderer();
  // Allocates the batch buffer and takes the display camera (saving it); 0
  // when the buffer cannot be allocated.
  int Begin();
  // Frees the buffer and gives the saved camera back.
  void End();
  void SetScale(float x, float y) { scaleX_ = x, scaleY_ = y; }
  // Draws every strip of the splash as lit triangle strips.
  void Draw(CZAnimSplash* splash);

 private:
  ZCamera* savedCamera_ = nullptr;
  ZVector savedPosition_{};
  float savedFovH_ = 0, savedFovV_ = 0, savedNear_ = 0, savedFar_ = 0;
  ZMatrix savedOrientation_{};
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  ZVertex* batch_ = nullptr;
};

class CZAnimSplash {
 public:
  static constexpr int kMaxModifiers = 8;

  // Keeps the texture (the caller's) and takes over the reference on the shape.
  CZAnimSplash(ZTexture* texture, CZAnimSplashShape* shape);
  ~CZAnimSplash();
  // Takes over the caller's reference; 0 (the modifier not kept) when 8 are present.
  int AddModifier(CZAnimSplashModifier* modifier);
  void SetSize(float width, float height);
  // Builds the pieces and takes the display camera; 1 when active.
  int Start();
  // When active: resets what the modifiers change, applies them, draws when asked.
  void Update(float progress, int draw);
  void Draw();
  void Stop();

  // Replaces the vertex block (used by shapes); 0 when it cannot be allocated.
  int AllocVertices(int vertexCount, int stripCount);
  void ResetPositions();
  void ResetTexCoords();
  void ResetColourByte(int index);  // 0-7

  CZAnimSplashVertex* Vertices() { return vertices_; }
  int VertexCount() const { return vertexCount_; }
  CZAnimSplashStrip* Strips() { return strips_; }
  int StripCount() const { return stripCount_; }
  int IsActive() const { return active_; }
  std::uint32_t SetMask() const { return setMask_; }
  std::uint32_t ResetMask() const { return resetMask_; }

 private:
  void FreeVertices();
  void ResetValues(std::uint32_t mask);

  CZAnimSplashShape* shape_;
  CZAnimSplashModifier* modifiers_[kMaxModifiers] = {};
  int modifierCount_ = 0;
  ZTexture* texture_;
  int active_ = 0;
  std::uint32_t setMask_ = 0, resetMask_ = 0;
  CZAnimSplashVertex* vertices_ = nullptr;
  int vertexCount_ = 0;
  CZAnimSplashStrip* strips_ = nullptr;
  int stripCount_ = 0;
  CZAnimSplashRenderer renderer_;
};
