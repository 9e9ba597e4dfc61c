// Small building blocks shared across the game: the transform record, the
// full-screen fade every game state owns, an intrusive list, a one-block
// arena, a sector's collision lists, and angle, text and geometry helpers.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/shell/utilarray.h"

struct TransformState {
  virtual ~TransformState() = default;
  ZVector position{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector previousPosition{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector scale{1.0f, 1.0f, 1.0f, 1.0f};
  ZQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector velocity{0.0f, 0.0f, 0.0f, 1.0f};
};

class ScreenFade {
 public:
  enum : int32_t { PHASE_RUNNING = 0, PHASE_DELAY = 1, PHASE_HELD = 2, PHASE_DONE = 3 };
  virtual ~ScreenFade() = default;
  void FadeTo(float target, float duration, int32_t hold, float delay);
  void Start() { phase = PHASE_RUNNING; }
  void Update();
  void Draw();

  int32_t phase = PHASE_DONE;
  float elapsed = 0.0f, duration = 0.0f;
  float startAlpha = 0.0f, targetAlpha = 0.0f, alpha = 0.0f;
  float delay = 0.0f;
  int32_t blendMode = 0;
  float red = 0.0f, green = 0.0f, blue = 0.0f, fourth = 1.0f;
};

class IntrusiveList;

class IntrusiveListNode {
 public:
  IntrusiveListNode() = default;
  IntrusiveListNode(const IntrusiveListNode&) = delete;
  IntrusiveListNode& operator=(const IntrusiveListNode&) = delete;
  virtual ~IntrusiveListNode();
  virtual IntrusiveListNode* RemoveAndDelete();

  IntrusiveListNode* next = nullptr;
  IntrusiveListNode* prev = nullptr;
  IntrusiveList* owner = nullptr;
};

class IntrusiveList {
 public:
  IntrusiveList();
  IntrusiveList(const IntrusiveList&) = delete;
  IntrusiveList& operator=(const IntrusiveList&) = delete;
  virtual ~IntrusiveList();
  void Insert(IntrusiveListNode* node, int32_t atBack);
  // The node that followed the removed one; a node in no list changes nothing.
  IntrusiveListNode* Remove(IntrusiveListNode* node);
  IntrusiveListNode* First() { return sentinel.next != &sentinel ? sentinel.next : nullptr; }
  IntrusiveListNode* End() { return &sentinel; }

  IntrusiveListNode sentinel;
  int32_t count = 0;
};

class CMemAllocate {
 public:
  virtual ~CMemAllocate();
  void Allocate(uint32_t size);
  // The next free position, n bytes further on; null when fewer remain.
  void* Take(uint32_t n);

  uint8_t* block = nullptr;
  uint8_t* nextFree = nullptr;
  uint32_t blockSize = 0;
  uint32_t remaining = 0;
};

void ErrorBreakpoint();
float WrapAngle(float angle);
float AngleDifference(float a, float b);
float HeadingOfVector(const ZVector* direction);
float PitchInYZPlane(const ZVector* v);
float PitchOfVector(const ZVector* direction);
float HeadingOfRotation(const ZQuaternion* rotation);
float DistanceSquaredXZ(const ZVector* a, const ZVector* b);
const char* FileNameOfPath(const char* path);
const char* FindChar(const char* text, char c);
char* SplitAtSpace(char* text);
void WideStringToUpper(char16_t* text);
void WideStringToLower(char16_t* text);
void QuickSortWithCallbacks(void* object, void (*swap)(void*, int32_t, int32_t),
                            int32_t (*less)(void*, int32_t, int32_t), int32_t low, int32_t high);
int32_t IsResourceOfType(int32_t type, const void* resource);
// out needs the digits plus one comma per three and a terminator.
void FormatNumberWithCommas(const char* digits, char* out);
void ProjectionAxesForNormal(const ZVector* normal, int32_t* first, int32_t* second);
// The inverse of a placement matrix into out; false, with out untouched, for
// one that cannot be inverted: flat (a scale of 0), or with an element that
// is not a finite number, or whose inverse would not be finite. What such a
// placement holds is nothing: callers treat it as containing no point.
bool InvertPlacement(ZMatrix* out, const ZMatrix& placement);
// The matrix that undoes a quaternion's rotation matrix: its conjugate's for
// a unit quaternion; for one that is not (a level's may be scaled) the inverse
// of its matrix; false for one whose matrix cannot be inverted (flat).
bool InverseRotation(ZMatrix* out, const ZQuaternion& rotation);
// Whether a quaternion is of unit length, within what its floats keep.
bool UnitQuaternion(const ZQuaternion& q);
// An amount from data (a blow's damage) as a whole number within a billion
// either way, so that sums of it with 16-bit values cannot overflow; 0 for
// not a number.
int32_t WholeAmount(float amount);
