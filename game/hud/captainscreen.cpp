// The captain's computer screen: its set, its elements and its backdrop.
#include "game/hud/captainscreen.h"

#include <cmath>
#include <cstdio>

#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/vertexformat.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/hud/debrief_text.h"
#include "game/overlay/overlayset.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"

// The angle in radians. As a global it outlives the screen, so the next one carries on from the
// same angle.
float CaptainLogoSpin = 0.0f;

namespace {

constexpr const char* kPackage = "general\\pelcom";

// Half the screen in pixels; without settings these fall back to a 640 by 480 screen.
float halfWidth() { return TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) / 2.0f : 320.0f; }
float halfHeight() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) / 2.0f : 240.0f; }

ResourceTexture* pelcomTexture(const char* name) {
  auto* t = new ResourceTexture(zkStringCRC(kPackage), name);
  if (t != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(t);
  return t;
}

// One untextured quad as a four-vertex strip; colours on the engine's 0-127
// scale, bottom edge then top edge.
void drawQuad(float x0, float y0, float x1, float y1, const int bottom[4], const int top[4]) {
  // 127 becomes 1.0 and 63 about 0.5.
  const uint32_t b = OverlayColourWord(float(bottom[0]) / 127.0f, float(bottom[1]) / 127.0f,
                                       float(bottom[2]) / 127.0f, float(bottom[3]) / 127.0f);
  const uint32_t t = OverlayColourWord(float(top[0]) / 127.0f, float(top[1]) / 127.0f, float(top[2]) / 127.0f,
                                       float(top[3]) / 127.0f);
  // The order is top left, bottom left, top right, bottom right, so the strip's two triangles
  // share the diagonal from bottom left to top right.
  const ZVertex q[4] = {ZVertex{x0, y1, 0.0f, 0.0f, 0.0f, -1.0f, t, 0.0f, 0.0f},
                        ZVertex{x0, y0, 0.0f, 0.0f, 0.0f, -1.0f, b, 0.0f, 1.0f},
                        ZVertex{x1, y1, 0.0f, 0.0f, 0.0f, -1.0f, t, 1.0f, 0.0f},
                        ZVertex{x1, y0, 0.0f, 0.0f, 0.0f, -1.0f, b, 1.0f, 1.0f}};
  zdDrawPrimitive(ZPRIM_TRISTRIP, q, 4, ZFVF_VERTEX);
}

}  // namespace

// Maps the five story positions that close an act to its number. Any other position gives 0, for
// which Build leaves out the act's picture.
int32_t CaptainActNumber(int32_t storyStageIndex) {
  switch (storyStageIndex) {
    case 2: return 1;
    case 6: return 2;
    case 10: return 3;
    case 13: return 4;
    case 17: return 5;
    default: return 0;
  }
}

CApPellimoreComputerScreen::CApPellimoreComputerScreen() = default;

// The set and its elements belong to the state's overlay manager. The logo's
// actor points at the transform held here, and the spinning overlay at the
// source held here: both let go of them before they go.
CApPellimoreComputerScreen::~CApPellimoreComputerScreen() {
  // The overlay must still exist at this point, so the screen has to be destroyed before the
  // overlay manager drops the set.
  if (spinningLogo != nullptr) spinningLogo->model = nullptr;
  logoSource.instance = nullptr;
  if (logoModel != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(logoModel);
  logoModel = nullptr;
}

void CApPellimoreComputerScreen::Build() {
  GameState* state = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  manager = state != nullptr ? state->overlayManager : nullptr;
  set = new COverlaySet(0, "PellimoreOverlays", OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE);
  if (manager != nullptr) manager->AddSet(set);
  // The set starts invisible and stays so until Show fades it in.
  set->FadeTo(0.0f, 0.0f, 0.0f);
  logoTexture = pelcomTexture("kvrlogo.bmp");
  const int32_t act = CaptainActNumber(StoryStep);
  if (act != 0) {
    char name[32];
    // Act 3 gives "mug3.bmp".
    std::snprintf(name, sizeof name, "%s%d%s", "mug", int(act), ".bmp");
    actTexture = pelcomTexture(name);
  }
  // The actor keeps the address of this object's transform, so the screen must not be moved or
  // freed while the model is in use.
  logoModel = new ResourceActor(zkStringCRC(kPackage), "spinning_kvr_logo.obe", &transform, 1090, nullptr);
  if (logoModel != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(logoModel);
  // Coordinates have their origin at the screen's centre, and h scales from a height of 480: a
  // screen 960 high gives 2.
  const float xc = halfWidth(), yc = halfHeight(), h = yc * 2.0f / 480.0f;
  const uint32_t edge = OVF_ANCHOR_LEFT | OVF_ANCHOR_BOTTOM | OVF_BLEND0;
  // The left inset is a sixth of half the height: at 640 by 480, x is 40 - 320 = -280.
  set->AddOverlay(new COverlayImage(yc / 6.0f - xc, yc - 158.0f, 256.0f, 128.0f, logoTexture, 1, 1, 1, 1, edge, 0));
  if (actTexture != nullptr)
    set->AddOverlay(new COverlayImage(yc / 6.0f - xc, -96.0f, 192.0f, 192.0f, actTexture, 1, 1, 1, 1, edge, 0));
  // Made with zero opacity; ShowContinuePrompt raises it.
  prompt = new COverlayText(0.0f, -164.0f * h, MissionText("STR_PRESS_X_TO_CONTINUE"), GameFont2, 1, 1, 1, 0,
                            OVF_BLEND0, OTF_SHADOW, 0.0f, 0.0f, 0.0f);
  set->AddOverlay(prompt);
  const float centre[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The source has no model instance yet; Update fills it in once the actor has loaded.
  spinningLogo = new COverlayModel(0.0f, 0.0f, xc * 2.0f, yc * 2.0f, &logoSource, centre, 400.0f, 1, 1, 1, 0.2f, 0,
                                   0, 0);
  set->AddOverlay(spinningLogo);
}

// Needs Build first, as a call without a set is ignored. Use each n once: a second call replaces
// the pointer but leaves the earlier overlay in the set.
void CApPellimoreComputerScreen::AddLine(int32_t n, const char16_t* text, float r, float g, float b, float scale) {
  if (n < 0 || n >= kLines || set == nullptr) return;
  auto* line = new COverlayText(0.0f, 180.0f - 39.0f * float(n), text, GameFont2, r, g, b, 0.0f,
                                OVF_ANCHOR_LEFT | OVF_BLEND0, OTF_OUTLINE | OTF_WHITE_IMAGES, 0.0f, 0.0f, 0.0f);
  lines[n] = line;
  set->AddOverlay(line);
  // Raised above the spinning logo, which Build added earlier and which spans the whole screen.
  set->BringOverlayToFront(line);
  line->StartTypewriter(0.2f, 0.0f, 5);
  line->SetProperty(OVP_SCALE, scale, scale, 0.0f, 0.0f);
}

void CApPellimoreComputerScreen::ShowLine(int32_t n, float delay) {
  if (n < 0 || n >= kLines || lines[n] == nullptr) return;
  // Component 3 of the colour is the opacity, the same value AdvanceState reads to tell whether a
  // line has been asked for.
  lines[n]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.5f, delay, 0);
}

// A line that does not exist counts as not typed, so a state waiting for it does not move on.
bool CApPellimoreComputerScreen::IsLineTyped(int32_t n) const {
  return n >= 0 && n < kLines && lines[n] != nullptr && lines[n]->IsTypingDone();
}

void CApPellimoreComputerScreen::ShowContinuePrompt() {
  if (prompt != nullptr) prompt->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.5f, 0.0f, 0);
}

void CApPellimoreComputerScreen::Show() {
  // The flag controls the backdrop drawn in Render, while the fade controls the overlays, so both
  // have to change together here and in Hide.
  shown = 1;
  if (set != nullptr) set->FadeTo(1.0f, 0.2f, 0.0f);
}

void CApPellimoreComputerScreen::Hide() {
  shown = 0;
  if (set != nullptr) set->FadeTo(0.0f, 0.0f, 0.0f);
}

void CApPellimoreComputerScreen::Update() {
  CaptainLogoSpin += FrameTime;
  // A full turn is 2 pi radians; past it the angle starts again from 0.
  if (CaptainLogoSpin > 6.2831855f) CaptainLogoSpin = 0.0f;
  // The model may finish loading after Build, so this is polled until the instance has been picked
  // up. It works while the screen is hidden too.
  if (logoSource.instance == nullptr && logoModel != nullptr && logoModel->loaded) logoSource.instance = logoModel->instance;
  if (spinningLogo != nullptr) {
    ZQuaternion q;
    // The spin is about the y axis alone.
    zQuaternionFromAnglesXYZ(&q, 0.0f, CaptainLogoSpin, 0.0f);
    spinningLogo->SetModelRotation(q.x, q.y, q.z, q.w);
  }
}

void CApPellimoreComputerScreen::Render() {
  if (!shown) return;
  const float xc = halfWidth(), yc = halfHeight(), h = yc * 2.0f / 480.0f;
  zdSetWorldMatrixIdentity();
  zdPushProjectionMode(0);
  // Each state pushed here is popped below in reverse order; a new push needs its matching pop, or
  // the setting leaks into whatever is drawn next.
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  // The quads carry colour alone, so a texture left bound by earlier drawing must not tint them.
  zdSetTexture(0, nullptr);
  static const int kDeep[4] = {6, 19, 63, 127}, kSky[4] = {6, 12, 127, 127}, kPale[4] = {76, 76, 127, 127};
  static const int kShade[4] = {0, 0, 0, 25};
  // Painted back to front, since depth writing is off: the full gradient, then the paler strips at
  // the left and right edges, then the shade over the bottom.
  drawQuad(-xc, -yc, xc, yc, kDeep, kSky);
  drawQuad(-xc, -yc, yc / 7.0f - xc, yc, kDeep, kPale);
  drawQuad(xc - yc / 7.0f, -yc, xc, yc, kDeep, kPale);
  // At a height of 480 the shade reaches from -240 up to -119, in black at 25/127, about a fifth
  // opaque.
  drawQuad(-xc, -yc, xc, -124.0f * h + 5.0f, kShade, kShade);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopProjectionMode();
}
