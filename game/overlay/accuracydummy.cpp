// The accuracy dummy.
#include "game/overlay/accuracydummy.h"

#include <cmath>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/overlay/menusound.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/resources.h"

namespace {

constexpr int kZoneHitWord = 20;
constexpr int kShotWord = 36;
constexpr float kDegree = 0.017453292f;

// SetZone reads x and y as a centre on a 128 by 256 grid with y running down, but takes w and h
// unscaled, so those are already in overlay units.
struct ZoneRow {
  int32_t zone;
  float x, y, w, h;
};
constexpr ZoneRow kZoneTable[16] = {
    {0, 82, 240, 30, 8},  {1, 78, 220, 20, 34}, {2, 79, 186, 20, 42},  {3, 96, 74, 10, 50},
    {4, 96, 117, 10, 40}, {5, 94, 145, 12, 12}, {6, 48, 240, 30, 8},   {7, 50, 220, 20, 34},
    {8, 51, 186, 20, 42}, {9, 30, 74, 10, 50},  {10, 30, 117, 10, 40}, {11, 34, 145, 12, 12},
    {12, 64, 128, 34, 56}, {13, 64, 78, 34, 56}, {14, 64, 40, 20, 10},  {15, 64, 26, 20, 28}};

float draw() { return float(zRandom()) / 32767.0f; }

ResourceTexture* texture(const char* package, const char* name) {
  auto* t = new ResourceTexture(zkStringCRC(package), name);
  if (t != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(t);
  return t;
}

}  // namespace

CAccuracyDummy::CAccuracyDummy(COverlaySet* set, GameState* /*owner*/, int32_t ownSound) {
  for (const ZoneRow& z : kZoneTable) SetZone(z.zone, z.x, z.y, z.w, z.h);
  ResourceTexture* dummy = texture("general\\frontend", "dummy.bmp");
  ResourceTexture* bullet = texture("general\\effects", "bullet_9mm.tga");
  picture = new COverlayImage(-400.0f, -190.0f, 150.0f, 300.0f, dummy, 1.0f, 1.0f, 1.0f, 0.0f, 0x24, OIF_PERSPECTIVE);
  const float sx = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) / 640.0f : 1.0f;
  for (COverlayImage*& m : marks) {
    const float r = draw();
    const float side = (8.0f + 6.0f * r) * sx;
    m = new COverlayImage(0.0f, 0.0f, side, side, bullet, 1.0f, 1.0f, 1.0f, 0.0f, OVF_BLEND0, OIF_PERSPECTIVE);
    const float r2 = draw();
    if (m != nullptr) {
      m->SetProperty(OVP_ROTATION, 0.0f, 0.0f, r2 * 3.1415927f, 0.0f);
      if (set != nullptr) set->AddOverlay(m);
    }
  }
  if (set != nullptr) set->AddOverlay(picture);
  ownFiringSound = ownSound;
}

CAccuracyDummy::~CAccuracyDummy() { StopMenuVoice(firingVoice); }

// The grid's middle (64, 128) becomes (0, 0) and y turns upwards. The factor 1.171875 is 150 / 128
// and also 300 / 256, which fits the grid to the picture: zone 0 at (82, 240) lands at about
// (21.1, -131.3). A zone outside 0 to 15 is ignored.
void CAccuracyDummy::SetZone(int32_t zone, float x, float y, float w, float h) {
  if (zone < 0 || zone >= kZones) return;
  zones[zone][0] = (x - 64.0f) * 1.171875f;
  zones[zone][1] = (128.0f - y) * 1.171875f;
  zones[zone][2] = w;
  zones[zone][3] = h;
}

// Moves off the centre by up to half the size each way: zone 0, 30 wide, gives x from about 6.1 to
// 36.1. A bad zone number falls back to zone 0.
void CAccuracyDummy::GetRandomPointInZone(int32_t zone, float* x, float* y) const {
  const float* z = zones[zone < 0 || zone >= kZones ? 0 : zone];
  const float r = draw();
  const float r2 = draw();
  *x = z[0] + (r * z[2] - z[2] / 2.0f);
  *y = z[1] + (r2 * z[3] - z[3] / 2.0f);
}

void CAccuracyDummy::Show(float delay, const GameStats* s) {
  // The dummy's own view: from 750 units in front, looking at the origin.
  const ZVector eye{0.0f, 0.0f, -750.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f};
  zdSetCameraLookAt(&eye, &target, 0.0f);
  zdApplyCamera();
  shown = 1;
  wobble[0] = wobble[1] = wobble[2] = wobble[3] = 0.0f;
  markCount = 0;
  if (picture == nullptr || s == nullptr) return;
  picture->SetProperty(OVP_POSITION, -400.0f, -190.0f, 0.0f, 0.0f);
  picture->AnimateProperty(OVP_POSITION, -150.0f, -190.0f, 0.0f, 0.0f, 0.6f, delay, 0, 0);
  // Queued behind the slide. The tilt of 6 degrees takes x to about -134.3 and the one of -4
  // degrees to about -160.5, so the picture shifts as it swings.
  picture->AnimateComponent(OVP_POSITION, 0, 150.0f * std::sin(6.0f * kDegree) - 150.0f, 0.075f, 0.0f, 0);
  picture->AnimateProperty(OVP_POSITION, 150.0f * std::sin(-4.0f * kDegree) - 150.0f, -190.0f, 0.0f, 0.0f, 0.1f,
                           0.0f, 0, 0);
  picture->AnimateProperty(OVP_POSITION, -150.0f, -190.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0, 0);
  picture->SetProperty(OVP_ROTATION, 0.0f, 0.0f, 0.0f, 0.0f);
  // Waits for the 0.6 second slide; from there the rotation keys last as long as the position
  // keys, which keeps both in step. A later key's delay counts only once it reaches the front.
  picture->AnimateProperty(OVP_ROTATION, 0.0f, 0.0f, 6.0f * kDegree, 0.0f, 0.075f, delay + 0.6f, 0, OKF_EASE_IN);
  picture->AnimateProperty(OVP_ROTATION, 0.0f, 0.0f, -4.0f * kDegree, 0.0f, 0.1f, 0.0f, 0, OKF_SMOOTH);
  picture->AnimateProperty(OVP_ROTATION, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0, OKF_SMOOTH);
  picture->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
  int32_t hits = 0, shots = 0;
  for (int z = 0; z < kZones; ++z) hits += s->words[kZoneHitWord + z];
  for (int w = 0; w < 14; ++w) shots += s->words[kShotWord + w];
  markCount = hits < kMarks ? hits : kMarks;
  if (markCount < 0) markCount = 0;
  const int32_t m = shots != 0 ? markCount : 0;
  int32_t placed = 0;
  if (hits > 0) {
    const float start = ownFiringSound ? 2.0f : 6.0f;
    for (int z = kZones - 1; z >= 0; --z) {
      // Rounded down: 60 of 240 hits with 120 marks give 30. Above 120 hits the shares may add up
      // to less than markCount.
      const int32_t share = int32_t(int64_t(s->words[kZoneHitWord + z]) * m / hits);
      for (int32_t k = 0; k < share && placed < markCount; ++k) {
        COverlayImage* mark = marks[placed];
        float x, y;
        GetRandomPointInZone(z, &x, &y);
        mark->SetProperty(OVP_POSITION, x, y, 0.0f, 0.0f);
        mark->StopAnimation(-1);
        // Alpha must be 0 before the next call, since AnimateComponent does nothing when the value
        // is already reached.
        mark->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
        mark->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.082f, float(placed) * 0.082f + start, 0);
        mark->SetParent(picture);
        lastAlpha[placed] = 0.0f;
        ++placed;
      }
    }
  }
  // -1 means no loop has started yet, -2 that it has ended and must not start again.
  firingVoice = -1;
  // This is -1 when nothing was placed, so the loops over the marks do nothing; markCount can be
  // larger than the number placed.
  lastMark = placed - 1;
}

void CAccuracyDummy::Update() {
  if (picture == nullptr || !shown || picture->props[OVP_COLOUR][3] == 0.0f) return;
  // Two damped springs, one step per call whatever the frame time. From angle 0 and velocity
  // 0.001, the angle becomes 0.001 and the velocity about 0.00095.
  wobble[0] += wobble[1];
  wobble[1] = (wobble[1] - 0.04f * wobble[0]) * 0.99f;
  wobble[2] += wobble[3];
  wobble[3] = (wobble[3] - 0.02f * wobble[2]) * 0.99f;
  picture->SetPropertyComponent(OVP_ROTATION, 0, wobble[0]);
  picture->SetPropertyComponent(OVP_ROTATION, 1, wobble[2]);
  for (int32_t k = 0; k <= lastMark; ++k) {
    COverlayImage* mark = marks[k];
    const float a = mark->props[OVP_COLOUR][3];
    // A rising alpha means the mark is still appearing, and each such call pushes the dummy; an
    // opaque mark no longer does.
    if (a <= lastAlpha[k]) continue;
    if (ownFiringSound) {
      if (firingVoice == -1) firingVoice = PlayMenuSampleByName("s_ge_statfire_loop.wav", 1);
      if (k == lastMark && firingVoice != -2) {
        StopMenuVoice(firingVoice);
        firingVoice = -2;
      }
    }
    // The push grows with the mark's distance from height 150 and from the middle line: y =
    // -131.25 gives about -0.0028.
    wobble[1] += (mark->props[OVP_POSITION][1] - 150.0f) * 0.00001f;
    wobble[3] += mark->props[OVP_POSITION][0] * 0.00001f;
    lastAlpha[k] = a;
  }
}

// Keys are stopped first, or they would write the alpha again. Marks that jump to 1 still push
// once in the next Update, but -2 keeps the sound from starting.
void CAccuracyDummy::ShowAllMarks() {
  for (int32_t k = 0; k <= lastMark; ++k) {
    marks[k]->StopAnimation(-1);
    marks[k]->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
  }
  StopMenuVoice(firingVoice);
  firingVoice = -2;
}
