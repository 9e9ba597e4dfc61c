// Zarnel effects: ready-made cameras steered by input, animated splash
// pictures cut into pieces, and projection cameras that render into textures
// and project them onto the scene.
//
// Everything here runs on the main thread between the display's open and
// close. Objects are created with new and deleted by their owner; the splash
// shapes and modifiers are reference-counted (created with a count of 1).
#pragma once

#include <cstdint>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zmaths.h"

// ===========================================================================
// Camera controllers
// ===========================================================================

// A camera of the actor module steered by input channels, updated once a frame.
class CZCameraController {
 public:
  virtual ~CZCameraController();
  // The camera may follow the controller's own fields: no copies.
  CZCameraController(const CZCameraController&) = delete;
  CZCameraController& operator=(const CZCameraController&) = delete;
  virtual void Update(float step) = 0;
  // Makes the controller's camera the active camera; the previous one.
  ZCamera* Activate();
  ZCamera* Camera() { return &camera_; }

 protected:
  CZCameraController() = default;
  ZCamera camera_{};
  ZInputMap* ownMap_ = nullptr;  // the map BindInput made, destroyed with the controller
};

// Free flight: turn with LeftRight and UpDown, move with ForwardBack and
// Strafe, Turbo x 5 and Slow x 0.2.
class CZFlyCameraController : public CZCameraController {
 public:
  CZFlyCameraController();
  // pad -1: keyboard codes only; else also pad `pad`'s codes. A second call
  // binds the existing map afresh.
  void BindInput(int pad);
  void Setup(float x, float y, float z, float angleX, float angleY, std::uint32_t word, float moveSpeed,
             std::uint32_t flags, float turnSpeed);
  // Channels of another map (any may be null: reads as 0).
  void SetChannels(ZInputChannel* leftRight, ZInputChannel* upDown, ZInputChannel* forwardBack,
                   ZInputChannel* strafe, ZInputChannel* turbo, ZInputChannel* slow);
  void SetPosition(float x, float y, float z) { position_ = ZVector{x, y, z, 1.0f}; }
  void SetAngles(float x, float y, float z) { angle_[0] = x, angle_[1] = y, angle_[2] = z; }
  void SetRoll(float z) { angle_[2] = z; }
  void Update(float step) override;

  const ZVector& Position() const { return position_; }
  const float* Angles() const { return angle_; }
  // Channel 0-5 in the order of SetChannels; null when none.
  ZInputChannel* Channel(int index) const { return index >= 0 && index < 6 ? channels_[index] : nullptr; }
  enum : std::uint32_t { INVERTUPDOWN = 0x1 };

 private:
  ZVector position_{0, 0, 0, 1};
  float angle_[3] = {};
  std::uint32_t word_ = 0;
  float moveScale_ = 1.0f / 32760.0f;
  float turnScale_ = 0.5f / 32760.0f;
  ZInputChannel* channels_[6] = {};  // LeftRight, UpDown, ForwardBack, Strafe, Turbo, Slow
  std::uint32_t flags_ = 0;
};

// Orbits a target: turn with LeftRight and UpDown, closer and further with
// ForwardBack between the distance limits.
class CZOrbitCameraController : public CZCameraController {
 public:
  CZOrbitCameraController();
  void BindInput(int pad);
  void Setup(float targetX, float targetY, float targetZ, float angleX, float angleY, void* followedObject,
             float speed, std::uint32_t flags);
  void SetTarget(float x, float y, float z);
  void SetAngles(float x, float y, float roll) { angle_[0] = x, angle_[1] = y, roll_ = roll; }
  void SetRoll(float roll) { roll_ = roll; }
  void SetChannels(ZInputChannel* leftRight, ZInputChannel* upDown, ZInputChannel* forwardBack,
                   ZInputChannel* turbo, ZInputChannel* slow);
  void SetDistanceLimits(float distance, float minimum, float maximum);
  void Update(float step) override;

  float Distance() const { return distance_; }
  const float* Angles() const { return angle_; }
  // Channel 0-4 in the order of SetChannels; null when none.
  ZInputChannel* Channel(int index) const { return index >= 0 && index < 5 ? channels_[index] : nullptr; }
  enum : std::uint32_t { REVERSE = 0x2 };

 private:
  ZVector target_{0, 0, 0, 1};
  float angle_[2] = {};
  float roll_ = 0.0f;
  void* followed_ = nullptr;
  float speed_ = 1.0f;
  float distance_ = 100.0f, minDistance_ = 1.0f, maxDistance_ = 100000.0f;
  ZInputChannel* channels_[5] = {};  // LeftRight, UpDown, ForwardBack, Turbo, Slow
  std::uint32_t flags_ = 0;
};

// Wraps an angle into 0..2 pi after one change.
float zeWrapAngle(float angle);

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

// ===========================================================================
// Projection cameras
// ===========================================================================

struct ZActorInstance;

// Camera flags.
enum : std::uint32_t {
  ZPROJCAM_STENCIL = 0x1,          // mark the frustum in the stencil buffer when applying
  ZPROJCAM_FOLLOWTARGET = 0x2,     // the target follows an actor instance or a position
  ZPROJCAM_FOLLOWANGLES = 0x4,     // the rotation follows three angle values
  ZPROJCAM_FOLLOWQUATERNION = 0x8,
  ZPROJCAM_FOLLOWMATRIX = 0x10,
  ZPROJCAM_FOLLOWEYE = 0x20,
  ZPROJCAM_TILED = 0x10000,        // the texture scale is not 1
  // Render-texture options (the caller's flags).
  ZPROJCAM_TARGETOPTION = 0x40000,
  ZPROJCAM_MULTIPLY = 0x80000,     // white background, multiplicative projection
};
// BeginRender / EndRender flags.
enum : std::uint32_t { ZPROJRENDER_CLEAR = 0x1, ZPROJRENDER_SELECT = 0x2, ZPROJRENDER_RESTORE = 0x4 };

// Projections in force (the mesh drawing keeps a projected stage in use):
// overall and per texture stage (the actor module's count, which mesh
// drawing reads).
extern int zeProjectionCount;
extern int (&zeStageProjectionCount)[8];

// A second camera whose view is projected as a texture onto what is drawn
// while it is applied to a texture stage.
class CZProjectionCamera {
 public:
  // mode 0: look-at (eye and target given); else rotation mode (target,
  // rotation and distance given). Keeps bit 0 and bits 16-31 of the flags.
  CZProjectionCamera(int mode, std::uint32_t flags);
  virtual ~CZProjectionCamera() = default;
  // Binds what is projected to the stage and generates its coordinates; the
  // projection count of the stage.
  virtual int ApplyProjection(int stage) = 0;
  virtual void Unused() {}
  virtual void RemoveProjection(int stage) = 0;

  // Placement. Null offset: the middle of the instance's bounding height.
  void AttachTargetToActor(ZActorInstance* instance, const ZVector* offset, int follow);
  void SetTarget(float x, float y, float z);
  // follow: the vector (the caller's) is read at every Update.
  void SetTargetVector(const ZVector* vector, int follow);
  void SetEye(float x, float y, float z);
  void SetEyeVector(const ZVector* vector, int follow);
  // Distance 0 keeps the current one.
  void SetAngles(float x, float y, float z, float distance);
  void SetAngleSources(const float* x, const float* y, const float* z, float distance);
  void SetOrientation(const ZQuaternion* q, float distance, int follow);
  void SetOrientationMatrix(const ZMatrix* m, float distance, int follow);
  void SetDistance(float distance);
  // Refreshes what is followed, then the view.
  void Update();
  void UpdateView();

  // Lens: each 0 keeps the current value.
  void SetLens(float horizontalFov, float verticalFov, float nearDistance, float farDistance);
  void RebuildProjection();
  void SetTextureScale(float x, float y);

  // Debug-draws the frustum (lines) in the projector's frame.
  void DrawFrustum();
  // Marks the frustum in the stencil buffer and leaves the stencil test on.
  void MarkFrustumStencil(const ZMatrix* worldToProjector);

  int Mode() const { return mode_; }
  std::uint32_t Flags() const { return flags_; }
  const ZVector& Target() const { return target_; }
  const ZVector& Eye() const { return eye_; }
  const ZMatrix& ViewRotation() const { return viewRotation_; }
  const ZMatrix& CameraRotation() const { return cameraRotation_; }
  const ZMatrix& TextureProjection() const { return textureProjection_; }
  float Distance() const { return distance_; }
  float NearDistance() const { return near_; }
  float FarDistance() const { return far_; }
  float TextureScaleX() const { return scaleX_; }
  float TextureScaleY() const { return scaleY_; }

 protected:
  // The common part of applying: the matrix of the stage (returned in m)
  // and the stencil marking; then the caller binds and sets the stage.
  void BeginApply(ZMatrix* m);
  // Coordinates from the camera-space position through m, stage states and counts.
  int FinishApply(int stage, const ZMatrix* m);
  void FinishRemove(int stage);
  void WorldToProjector(ZMatrix* out) const;

  int mode_;
  ZVector target_;
  ZVector eye_;
  ZMatrix viewRotation_;
  ZMatrix cameraRotation_;
  float distance_ = 100.0f;
  std::uint32_t flags_;
  ZActorInstance* actor_ = nullptr;
  ZVector actorOffset_{};
  const ZVector* followedTarget_ = nullptr;
  const ZVector* followedEye_ = nullptr;
  const void* rotationSource_ = nullptr;
  const float* angleSources_[3] = {};
  float fovH_ = 1.5707964f, fovV_ = 1.5707964f;
  float invTanH_ = 1.0f, invTanV_ = 1.0f;
  float near_ = 5.0f, far_ = 5000.0f;
  ZMatrix textureProjection_;
  float scaleX_ = 0.5f, scaleY_ = 0.5f;
};

// Renders into a target of its own and projects it.
class CZRenderTextureCamera : public CZProjectionCamera {
 public:
  // colourBits 0: 16 with ZPROJCAM_MULTIPLY, else 32.
  CZRenderTextureCamera(int mode, int width, int height, std::uint32_t flags, int colourBits);
  ~CZRenderTextureCamera() override;
  int ApplyProjection(int stage) override;
  void RemoveProjection(int stage) override;
  // Selects the back buffer again (no clear).
  virtual void RestoreBackBuffer();

  // The display camera becomes this camera until EndRender (ZPROJRENDER_*).
  void BeginRender(std::uint32_t flags);
  void EndRender(std::uint32_t flags);
  void SelectTarget(int clear);
  void SetClearColour(int strength);
  // kind 0, 1 or 2 (see the stage settings); the projection count of the stage.
  int ApplyProjectionAs(int stage, int kind, ZRenderTarget* target);

  ZRenderTarget* RenderTarget() const { return renderTarget_; }
  const std::uint8_t* ClearColour() const { return clear_; }

 protected:
  int stageKind_[8] = {};
  std::uint32_t targetFlags_;
  ZRenderTarget* renderTarget_ = nullptr;
  std::uint8_t clear_[4] = {0, 0, 0, 255};
  ZCamera* savedCamera_ = nullptr;
  ZVector savedPosition_{};
  ZMatrix savedOrientation_{};
  float savedFovH_ = 0, savedFovV_ = 0, savedNear_ = 0, savedFar_ = 0;
};

// Projects an existing render target.
class CZTargetProjectionCamera : public CZProjectionCamera {
 public:
  CZTargetProjectionCamera(int mode, ZRenderTarget* renderTarget, std::uint32_t flags);
  int ApplyProjection(int stage) override;
  void RemoveProjection(int stage) override;

 private:
  ZRenderTarget* projected_;
};

// Projects a texture.
class CZTextureProjectionCamera : public CZProjectionCamera {
 public:
  CZTextureProjectionCamera(int mode, ZTexture* texture, std::uint32_t flags);
  void SetTexture(ZTexture* texture) { texture_ = texture; }
  int ApplyProjection(int stage) override;
  void RemoveProjection(int stage) override;

 private:
  ZTexture* texture_;
};

// Renders into its target, filters it into a second one, projects that.
class CZBlurredRenderTextureCamera : public CZRenderTextureCamera {
 public:
  CZBlurredRenderTextureCamera(int mode, int width, int height);
  ~CZBlurredRenderTextureCamera() override;
  // The filter pass stands where the back buffer is restored.
  void RestoreBackBuffer() override { FilterPass(); }
  void SetFilterTexture(ZTexture* texture) { filter_ = texture; }
  // Projects the filtered target on stage 0; beyond its edges nothing is
  // projected (a clear border), so only what the map covers takes its picture.
  int ApplyFilteredProjection();
  void RemoveFilteredProjection() { RemoveProjection(0); }
  void FilterPass();
  void DrawDebugTextures();
  ZRenderTarget* SecondTarget() const { return second_; }

 private:
  // The rectangle of the second target outside which the pass leaves the
  // clear as it stands; false: the whole target.
  bool FilterReach(gfx::Rect* reach);

  ZRenderTarget* second_ = nullptr;
  ZVertex quad_[4];
  ZTexture* filter_ = nullptr;
  // A copy of the map in system memory, where its alpha is read, and the
  // device it was made on.
  gfx::Surface* mapCopy_ = nullptr;
  gfx::Device* mapCopyDevice_ = nullptr;
};

// A rectangle (height 0: the width) in the current projection, from (x, y)
// to (x + width, y + height), as a 4-vertex strip; colours are engine values.
void zDrawScreenQuad(float x, float y, float width, float height, int red, int green, int blue, int alpha,
                     float leftU, float topV, float rightU, float bottomV);
