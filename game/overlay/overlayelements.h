// The drawable overlay elements: text (case conversion, box layout, shadow,
// outline, zoom trail, typewriter, inline pad images), image (texture scale,
// mirroring, explicit coordinates, borders, gradients) and model (an actor
// instance drawn in a viewport of the 2D layout with its own camera).
#pragma once

#include <cstdint>

#include "game/overlay/overlay.h"

// These classes draw one piece of a 2D layout each, and the overlay manager drives them through
// the virtual methods they inherit. Its update pass calls Update on the elements of a set that is
// due; its render pass calls UpdateMatrix and goes on to Draw when that returns true and the
// element is not hidden. They derive virtually from COverlay so that a menu item, which joins an
// element with a second COverlay-derived base, still holds one set of links, properties and flags.
// Fonts, textures and model sources are held as plain pointers.
class ResourceFont;
class ResourceTexture;
struct ZActorInstance;
struct ZNodeInstance;
struct ZTextCallbackInfo;

// Each value is a single bit, so styles combine with OR: shadow with outline is 0x20 | 0x80 =
// 0xA0. They are kept apart from the general overlay flags and from boxFlags, which the
// constructors take as separate arguments.
enum OverlayTextFlags : uint32_t {
  OTF_UPPER = 0x1,
  OTF_LOWER = 0x2,
  OTF_WHITE_IMAGES = 0x4,
  OTF_TYPEWRITER = 0x8,
  OTF_BOX = 0x10,
  OTF_SHADOW = 0x20,
  OTF_TRAIL = 0x40,
  OTF_OUTLINE = 0x80,
};

class COverlayText : public virtual COverlay {
 public:
  // Counted in char16_t units with the terminator included, so the longest terminated text is 511
  // units.
  static constexpr int32_t kMaxText = 512;
  COverlayText(float x, float y, const char16_t* text, ResourceFont* font, float r, float g, float b, float a,
               uint32_t overlayFlags, uint32_t textFlags, float er, float eg, float eb);
  COverlayText(float x, float y, const char16_t* text, ResourceFont* font, const float colour[4],
               const float gradient[4], float er, float eg, float eb, uint32_t overlayFlags, uint32_t textFlags);
  COverlayText(float x, float y, float width, float height, float lineGap, const char16_t* text,
               ResourceFont* font, const float colour[4], uint32_t overlayFlags, uint32_t boxFlags,
               uint32_t textFlags, float er, float eg, float eb);

  // Hands out the element's own buffer, so the pointer is never null and lives as long as the
  // element. A caller that keeps it sees later changes to the text.
  virtual const char16_t* GetText() { return text; }
  virtual void AddTextFlags(uint32_t f) { textFlags |= f; }
  // Clears the given bits and leaves the rest: 0x30 with 0x20 cleared gives 0x10.
  virtual void ClearTextFlags(uint32_t f) { textFlags &= ~f; }

  void Update() override;
  void Draw(float alpha, float second) override;
  bool UpdateMatrix() override;

  void SetText(const char16_t* text, ResourceFont* font);
  void StartTypewriter(float interval, float delay, int32_t startCount);
  // The test is for equality, so whatever advances revealed has to stop exactly at length; a count
  // beyond it would read as still typing.
  bool IsTypingDone() const { return revealed == length; }
  void SetModeColour(float r, float g, float b, float outline);

  // The glyph callback given to the engine's printer (user = this text).
  static int GlyphCallback(int reason, ZTextCallbackInfo* info);

  ResourceFont* font = nullptr;
  int32_t length = 0;
  uint32_t boxFlags = 0;
  uint32_t textFlags = 0;
  float typeDelay = 0.0f;
  float typeInterval = 0.1f;
  float typeCountdown = 0.0f;
  int32_t revealed = 1;
  float lineGap = 0.0f;
  const char16_t* external = nullptr;
  float glyphScaleX = 1.0f, glyphScaleY = 1.0f;
  int32_t trailCount = 0;
  // Integers, unlike the float colour that SetModeColour takes.
  int32_t modeR = 0, modeG = 0, modeB = 0;
  float outlineOffset = 1.5f, shadowOffset = 1.5f;
  int32_t drawMode = 0;
  // Stored inside the object, which adds 1024 bytes to each text element. It starts zeroed, so it
  // reads as an empty string until a text is put in.
  char16_t text[kMaxText] = {};

 private:
  void InitText(const char16_t* text, ResourceFont* font, uint32_t textFlags);
};

enum OverlayImageFlags : uint32_t {
  OIF_KEEP_ASPECT = 0x1,
  OIF_MIRROR_U = 0x2,
  OIF_MIRROR_V = 0x4,
  OIF_RAISED = 0x8,
  OIF_SUNKEN = 0x10,
  OIF_ALPHA_TEST = 0x20,
  OIF_PERSPECTIVE = 0x40,
  OIF_BORDER_TEXEL = 0x80,
  OIF_EXPLICIT_UV = 0x100,
};

class COverlayImage : public virtual COverlay {
 public:
  COverlayImage(float x, float y, float width, float height, ResourceTexture* texture, float r, float g, float b,
                float a, uint32_t overlayFlags, uint32_t imageFlags);
  COverlayImage(float x, float y, float width, float height, ResourceTexture* texture, const float colour[4],
                const float gradient[4], uint32_t overlayFlags, uint32_t imageFlags);

  void Draw(float alpha, float second) override;
  bool UpdateMatrix() override;

  void SetTexture(ResourceTexture* t, int32_t resetSize);
  // Stores the two factors and nothing more; the default of 1 leaves coordinates unscaled.
  void SetTextureScale(float u, float v) {
    scaleU = u;
    scaleV = v;
  }
  void SetVertexUV(int32_t vertex, float u, float v);

  // A plain pointer with no destructor declared here to release it, so the texture's lifetime has
  // to be managed elsewhere.
  ResourceTexture* texture = nullptr;
  uint32_t imageFlags = 0;
  float scaleU = 1.0f, scaleV = 1.0f;
  float borderWidth = 3.0f;
  // V changes fastest, so vertex = 2 * u + v for the default corners: vertex 1 is (0, 1) and
  // vertex 2 is (1, 0). A vertex index has to stay within 0 to 3.
  float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  float alphaRef = 0.0f;

 private:
  void InitImage(ResourceTexture* t, uint32_t imageFlags);
};

enum OverlayModelFlags : uint32_t {
  OMF_AMBIENT = 0x1,
  OMF_LIGHTING = 0x2,
  OMF_RECT = 0x4,
  OMF_TWO_PASS = 0x10,
  OMF_MIRROR = 0x20,
};

// What a model element draws: an actor instance (null while its model is
// not loaded) and the node a following view centre tracks.
struct OverlayModelSource {
  ZActorInstance* instance = nullptr;
  ZNodeInstance* node = nullptr;
};

class COverlayModel : public virtual COverlay {
 public:
  COverlayModel(float x, float y, float width, float height, OverlayModelSource* model, const float viewCentre[4],
                float cameraDistance, float r, float g, float b, float a, uint32_t overlayFlags, uint32_t modelFlags,
                int32_t lookAtPosition);

  void Update() override;
  void Draw(float alpha, float second) override;
  bool UpdateMatrix() override;
  void SetModelRotation(float x, float y, float z, float w);

  // Points at the source and not at the instance, so the instance can be filled in or cleared
  // while the element keeps the same pointer. The source must stay alive as long as the element
  // uses it.
  OverlayModelSource* model = nullptr;
  float viewCentre[4] = {};
  float cameraDistance = 0.0f;
  float light[4] = {};
  uint32_t modelFlags = 0;
  int32_t viewport[4] = {};
  int32_t lookAtPosition = 0;
  float modelScale = 1.0f;
};

// The texture an "@(X)" token names (the boot state's pad icons), or null.
ResourceTexture* InlineImageTexture(char letter);
