// Screen fade, the intrusive list, the arena and the small helpers.
#include "game/shell/util.h"

#include <cmath>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/shell/gamesettings.h"

// ---- ScreenFade ----------------------------------------------------------------

void ScreenFade::FadeTo(float target, float time, int32_t hold, float startDelay) {
  duration = time;
  // startAlpha is left alone, so the new fade sets out from the level the last finished fade
  // stored there.
  targetAlpha = target;
  delay = startDelay;
  elapsed = 0.0f;
  phase = hold ? PHASE_HELD : PHASE_RUNNING;
}

// One call makes one move. A delay first costs a call to enter PHASE_DELAY, then FrameTime is
// taken from it until it runs out and the phase returns to running. The fade finishes on the call
// after elapsed reaches duration; the held and done phases change nothing here.
void ScreenFade::Update() {
  switch (phase) {
    case PHASE_RUNNING:
      if (delay > 0.0f) {
        phase = PHASE_DELAY;
      } else if (elapsed >= duration) {
        phase = PHASE_DONE;
        elapsed = 0.0f;
        startAlpha = alpha = targetAlpha;
      } else {
        elapsed += FrameTime;
        if (elapsed > duration) elapsed = duration;
        // This branch is entered only with elapsed below duration, so a fade counted from 0 cannot
        // divide by 0. From 0 to 1 over 2 seconds, 0.5 seconds in gives 0.25.
        alpha = startAlpha + (targetAlpha - startAlpha) * elapsed / duration;
      }
      break;
    case PHASE_DELAY:
      if (delay > 0.0f) delay -= FrameTime;
      if (delay <= 0.0f) {
        delay = 0.0f;
        phase = PHASE_RUNNING;
      }
      break;
    default:
      break;
  }
}

void ScreenFade::Draw() {
  if (!(alpha > 0.0f) || TheGameSettings == nullptr) return;
  // Clamps to 0 to 1 and scales to a table index from 0 to 127: 0.5 gives 63.5, rounded to 64.
  // fmax also turns a NaN into 0.
  const auto channel = [](float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 127.0f)); };
  const uint32_t colour = zdColourTableRed[channel(red)] | zdColourTableGreen[channel(green)] |
                          zdColourTableBlue[channel(blue)] | zdColourTableAlpha[channel(alpha)];
  const float hw = float(TheGameSettings->screenWidth) * 0.5f;
  const float hh = float(TheGameSettings->screenHeight) * 0.5f;
  ZVertex quad[4] = {};
  const float corners[4][2] = {{-hw, hh}, {hw, hh}, {-hw, -hh}, {hw, -hh}};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].diffuse = colour;
  }
  zdPushProjectionMode(0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 1);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, uint32_t(blendMode), 1);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdSetTexture(0, nullptr);
  zdDrawPrimitive(ZPRIM_TRISTRIP, quad, 4, ZFVF_VERTEX);
  // The pops run in the reverse order of the pushes; a new state needs its pair in the matching
  // place.
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopProjectionMode();
}

// ---- IntrusiveList -------------------------------------------------------------

IntrusiveListNode::~IntrusiveListNode() {
  // A node deleted directly still unlinks itself, so its list keeps no pointer to freed memory.
  if (owner != nullptr) owner->Remove(this);
}

IntrusiveListNode* IntrusiveListNode::RemoveAndDelete() {
  // The successor must be fetched before the delete. It can be the list's sentinel, so a loop
  // compares it with End(); a node in no list gives null.
  IntrusiveListNode* following = owner != nullptr ? owner->Remove(this) : nullptr;
  delete this;
  return following;
}

IntrusiveList::IntrusiveList() { sentinel.next = sentinel.prev = &sentinel; }

IntrusiveList::~IntrusiveList() {
  while (sentinel.next != &sentinel) {
    // Each node is unlinked first, so its own destructor finds no owner. The list deletes what it
    // still holds, so nodes left in it must come from new.
    IntrusiveListNode* node = sentinel.next;
    Remove(node);
    delete node;
  }
}

void IntrusiveList::Insert(IntrusiveListNode* node, int32_t atBack) {
  if (node == nullptr) return;
  if (node->owner != nullptr) node->owner->Remove(node);
  // Chosen after the removal above: if the node was already last in this list, sentinel.prev would
  // otherwise be the node itself and it would be linked to itself.
  IntrusiveListNode* before = atBack ? sentinel.prev : &sentinel;
  node->prev = before;
  node->next = before->next;
  before->next->prev = node;
  before->next = node;
  node->owner = this;
  ++count;
}

IntrusiveListNode* IntrusiveList::Remove(IntrusiveListNode* node) {
  // The sentinel has no owner, so it is refused here too and cannot be unlinked.
  if (node == nullptr || node->owner != this || node->next == nullptr) return nullptr;
  IntrusiveListNode* following = node->next;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = nullptr;
  node->owner = nullptr;
  --count;
  return following;
}

// ---- CMemAllocate --------------------------------------------------------------

CMemAllocate::~CMemAllocate() { zkHeapFree(block); }

void CMemAllocate::Allocate(uint32_t size) {
  // The old block goes first, so every pointer taken from it is dead after this call, even when
  // the new allocation fails.
  zkHeapFree(block);
  block = static_cast<uint8_t*>(zkHeapAlloc(size, "CMemAllocate", __LINE__, 0x1001));
  if (block == nullptr) {
    blockSize = remaining = 0;
    nextFree = nullptr;
    zkPrintf("*** ERROR *** Unable to allocate requested memory\n");
    return;
  }
  blockSize = remaining = size;
  nextFree = block;
}

// The arena refuses a take past its end instead of handing out memory it does not own.
void* CMemAllocate::Take(uint32_t n) {
  // Comparing with remaining avoids forming a pointer past the block. With 16 bytes, Take(10)
  // leaves 6, and Take(8) then returns null and still leaves 6. Takes are packed without padding,
  // so alignment is up to the sizes asked for.
  if (nextFree == nullptr || n > remaining) return nullptr;
  void* p = nextFree;
  nextFree += n;
  remaining -= n;
  return p;
}

// ---- Helpers -------------------------------------------------------------------

void ErrorBreakpoint() {}

float WrapAngle(float angle) {
  constexpr float kTwoPi = 6.2831855f;
  // Bounds the loops below to about 16 turns. Results lie from 0 up to but not including two pi:
  // -1 becomes about 5.283.
  if (angle < -100.0f || angle > 100.0f) return 0.0f;
  while (angle < 0.0f) angle += kTwoPi;
  while (angle >= kTwoPi) angle -= kTwoPi;
  return angle;
}

float AngleDifference(float a, float b) {
  constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
  float d = a - b;
  // Written as a negation so that a NaN also gives 0. The result is above -pi and at most pi: 0.1
  // and 6.2 differ by -6.1, which becomes about 0.183.
  if (!(std::fabs(d) < 1000.0f)) return 0.0f;
  while (d > kPi) d -= kTwoPi;
  while (d <= -kPi) d += kTwoPi;
  return d;
}

// Heading 0 points along +z; +x gives -pi/2, wrapped to about 4.712.
float HeadingOfVector(const ZVector* d) { return WrapAngle(std::atan2(-d->x, d->z)); }
float PitchInYZPlane(const ZVector* v) { return std::atan2(v->y, v->z); }
float PitchOfVector(const ZVector* d) { return std::atan2(d->y, std::sqrt(d->x * d->x + d->z * d->z)); }

float HeadingOfRotation(const ZQuaternion* rotation) {
  ZQuaternion q;
  zQuaternionNormalise(&q, rotation);
  const ZVector forward{0.0f, 0.0f, 1.0f, 1.0f};
  ZVector out;
  zQuaternionRotatePoint(&out, &q, &forward);
  // Same convention as HeadingOfVector but not wrapped, so it can be negative.
  return std::atan2(-out.x, out.z);
}

// Height is ignored and no root is taken, so compare the result with a squared distance.
float DistanceSquaredXZ(const ZVector* a, const ZVector* b) {
  const float dz = a->z - b->z, dx = a->x - b->x;
  return dz * dz + dx * dx;
}

// Returns a pointer into path, so it lives as long as path does. A path ending in a separator
// gives an empty name.
const char* FileNameOfPath(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

const char* FindChar(const char* text, char c) { return std::strchr(text, c); }

char* SplitAtSpace(char* text) {
  // Cuts text in place at the first blank; with two blanks in a row the returned rest starts with
  // the second.
  char* blank = text != nullptr ? std::strchr(text, ' ') : nullptr;
  if (blank == nullptr) return nullptr;
  *blank = 0;
  return blank + 1;
}

// Capitals sit 32 below their small letters in both ranges: 233 (é) becomes 201 (É).
void WideStringToUpper(char16_t* t) {
  for (; *t; ++t)
    if ((*t >= u'a' && *t <= u'z') || (*t >= 224 && *t <= 253)) *t = char16_t(*t - 32);
}

void WideStringToLower(char16_t* t) {
  for (; *t; ++t)
    if ((*t >= u'A' && *t <= u'Z') || (*t >= 192 && *t <= 221)) *t = char16_t(*t + 32);
}

// The middle element is moved to low as the pivot, and smaller ones gather in low + 1 to last. The
// left part recurses and the right part loops. swap can be called with two equal indexes and must
// cope; the order of equal elements is not kept.
void QuickSortWithCallbacks(void* object, void (*swap)(void*, int32_t, int32_t),
                            int32_t (*less)(void*, int32_t, int32_t), int32_t low, int32_t high) {
  while (low < high) {
    swap(object, low, (low + high) / 2);
    int32_t last = low;
    for (int32_t i = low + 1; i <= high; ++i)
      if (less(object, i, low)) swap(object, ++last, i);
    swap(object, low, last);
    QuickSortWithCallbacks(object, swap, less, low, last - 1);
    low = last + 1;
  }
}

int32_t IsResourceOfType(int32_t type, const void* resource) {
  // Compares addresses only and never reads through resource, so a pointer to something already
  // freed may be asked about.
  for (ZResource* r = zGetNextResource(type, nullptr); r != nullptr; r = zGetNextResource(type, r))
    if (r == resource) return 1;
  return 0;
}

void FormatNumberWithCommas(const char* digits, char* out) {
  const size_t n = std::strlen(digits);
  for (size_t i = 0; i < n; ++i) {
    *out++ = digits[i];
    // A comma follows whenever the digits left are a multiple of three: "1234567" has 6 left after
    // the 1 and becomes "1,234,567". Each character counts as a digit.
    const size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) *out++ = ',';
  }
  *out = 0;
}

void ProjectionAxesForNormal(const ZVector* n, int32_t* first, int32_t* second) {
  const float ax = std::fabs(n->x), ay = std::fabs(n->y), az = std::fabs(n->z);
  // Drops the axis with the largest component; on a tie y wins over x, and z over both.
  int32_t c = ay >= ax ? 1 : 0;
  if (az >= (c == 1 ? ay : ax)) c = 2;
  static constexpr int32_t kAxes[3][2] = {{2, 1}, {0, 2}, {1, 0}};
  const float component = c == 0 ? n->x : (c == 1 ? n->y : n->z);
  *first = kAxes[c][0];
  *second = kAxes[c][1];
  // The swap keeps a polygon's winding the same for both facings: a normal along +y gives axes 0
  // and 2, one along -y gives 2 and 0.
  if (!(component > 0.0f)) {
    const int32_t t = *first;
    *first = *second;
    *second = t;
  }
}

// The engine's inverse already refuses what would not come out finite.
bool InvertPlacement(ZMatrix* out, const ZMatrix& placement) { return zMatrixInverse(out, &placement) != 0; }

int32_t WholeAmount(float amount) {
  constexpr float kLimit = 1.0e9f;
  // Only a NaN differs from itself. It must be caught before the cast, as must values beyond
  // int32_t, whose conversion is undefined; the rest is cut towards 0, so -2.9 gives -2.
  if (!(amount == amount)) return 0;
  return amount >= kLimit ? int32_t(kLimit) : amount <= -kLimit ? -int32_t(kLimit) : int32_t(amount);
}


bool UnitQuaternion(const ZQuaternion& q) {
  // Tests the squared length, which needs no root: a length of 1.01 gives 1.0201 and fails. A NaN
  // fails too.
  return std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) <= 1.0e-4f;
}

bool InverseRotation(ZMatrix* out, const ZQuaternion& q) {
  if (UnitQuaternion(q)) {
    const ZQuaternion conjugate{-q.x, -q.y, -q.z, q.w};
    zMatrixFromQuaternion(out, &conjugate);
    return true;
  }
  ZMatrix rotation;
  zMatrixFromQuaternion(&rotation, &q);
  return InvertPlacement(out, rotation);
}
