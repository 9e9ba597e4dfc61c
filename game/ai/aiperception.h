// An AI-driven character's senses: its eye point and view direction, taken
// from the head bone each frame, and the answers to "can I see this
// character", "can I hear a sound there" and "which of last frame's sounds do
// I react to". Until the first eye update that finds a head bone every test
// answers no.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"

class CharacterEntity;
struct AISoundEvent;
struct AIWorldEvent;

class CAIPerception {
 public:
  static constexpr float kDefaultRange = 2000.0f;
  // 0.45 pi: the cone is 162 degrees wide.
  static constexpr float kDefaultHalfAngle = 1.4137167f;

  explicit CAIPerception(CharacterEntity* owner);
  virtual ~CAIPerception() = default;

  // Eye and view direction from the owner's head bone; nothing without one.
  void UpdateEye();
  // 1 when the target is inside the view cone and range and nothing but the
  // target lies between the eye and its head. With chance set, the farther
  // the target the likelier it goes unseen (one draw of the shared generator).
  int32_t CanSee(CharacterEntity* target, int32_t chance);
  // 1 when a sound of that loudness at the point is within hearing range
  // (with chance: a draw weighed by distance and loudness). Bosses hear nothing.
  int32_t CanHear(const ZVector& point, float loudness, int32_t chance);
  // The most urgent audible event of the board's previous frame (lowest kind
  // below 7, the earliest of a tie); its position goes to outPoint. Null when
  // none (outPoint unchanged). Valid until the board turns over.
  const AISoundEvent* FindHeardEvent(ZVector* outPoint);
  // The most urgent world event of the previous frame within view range (value below 3).
  bool FindWorldEvent(ZVector* outPoint);
  bool IsWithinViewRange(const AIWorldEvent& event) const;

  // Developer drawing. DebugDraw draws the view wedge while the developer
  // page's "Draw Preception" switch (DrawPerception) is on; the discs show
  // the hearing and the view range.
  void DebugDraw();
  void DrawViewWedge();
  void DrawHearingDisc();
  void DrawViewDisc();
  // What they send: the wedge's line (2 vertices) and triangle (3); a disc's
  // fan of 22 (the centre 15 above the eye, then 21 rim points from +Z round).
  void ViewWedgeVertices(ZVertex out[5]) const;
  void DiscVertices(float radius, uint32_t colour, ZVertex out[22]) const;

  CharacterEntity* owner;
  ZVector eye{0, 0, 0, 1};
  ZVector viewDirection{0, 0, 1, 0};
  int32_t valid = 0;
  float hearingRange = kDefaultRange;
  float viewRange = kDefaultRange;
  float viewHalfAngle = kDefaultHalfAngle;
};

// The developer page's "Draw Preception" switch.
extern int32_t DrawPerception;

// The shared generator as a fraction in [0, 1] (one draw).
float AIRandomFraction();
