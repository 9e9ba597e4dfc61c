/*
 * Builds three overlay sets, for a sniper scope, a goggle frame and a subtitle line, and keeps
 * them current from frame to frame. Each constructor gets its set from the base class and then
 * hands its own overlays to it. The scope and goggles also register a model resource that may
 * still be loading, so their Update must keep running to bind the instance once it is there. The
 * subtitle line runs instead on a shown flag, a remaining time and a hold flag. The constructors
 * leave the global pointers unset, while the destructors clear them.
 */
#include "game/hud/scopeoverlays.h"

#include "engine/kernel/zkernel.h"
#include "game/hud/hudmanager.h"
#include "game/hud/hudrules.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resourcestringtable.h"

CSubtitleManager* TheSubtitles = nullptr;
CSniperScopeManager* TheSniperScope = nullptr;
CGoggleManager* TheGoggles = nullptr;

namespace {
constexpr uint32_t kSetFlags = OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE;
constexpr uint32_t kModelResourceFlags = 1090;
constexpr float kPi = 3.14159265f;
constexpr float kLineGrey = 0.882f;

// Without game settings the size falls back to 640 by 480, so a layout can still be computed.
float screenWidth() { return TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f; }
float screenHeight() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f; }

void loadModel(HudModel& m, const char* package, const char* name) {
  m.resource = new ResourceActor(zkStringCRC(package), name, &m.transform, kModelResourceFlags, nullptr);
  if (m.resource != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(m.resource);
}

// The overlay is given the address of the model's source, not an instance, because the resource
// may not have loaded when the overlay is built; Bind fills that source in later.
COverlayModel* screenModel(HudModel& m) {
  const float centre[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  return new COverlayModel(0.0f, 0.0f, screenWidth(), screenHeight(), &m.source, centre, 3100.0f, 1, 1, 1, 0, 0, 0, 0);
}
}  // namespace

// With a null manager the set is still created but is registered nowhere, so Show and Hide keep
// working on a valid pointer.
CHudOverlaySet::CHudOverlaySet(COverlayManager* manager, const char* setName) : overlayManager(manager) {
  set = new COverlaySet(0, setName, kSetFlags);
  if (manager != nullptr) manager->AddSet(set);
}

void CHudOverlaySet::Show(float time) {
  if (set != nullptr) set->Show(time, 0.0f);
}

void CHudOverlaySet::Hide(float time) {
  if (set != nullptr) set->Hide(time, 0.0f);
}

// Works in both directions: it takes the instance once the resource reports loaded, and drops it
// again when the resource is gone or no longer loaded, so the overlay is not left pointing at a
// model that was unloaded.
void HudModel::Bind() {
  if (source.instance == nullptr && resource != nullptr && resource->IsLoaded()) source.instance = resource->instance;
  if (source.instance != nullptr && (resource == nullptr || !resource->IsLoaded())) source.instance = nullptr;
}

// ---- Sniper scope --------------------------------------------------------------------

CSniperScopeManager::CSniperScopeManager(COverlayManager* manager) : CHudOverlaySet(manager, "sniperset") {
  loadModel(model, "general\\sniper", "sniper_scope.obe");
  model.Bind();
  scopeOverlay = screenModel(model);
  if (scopeOverlay != nullptr) scopeOverlay->SetProperty(OVP_SCALE, 1.0f, 0.95f, 0.0f, 0.0f);
  noiseTexture = HudTexture("loading\\darknoise2.bmp", "general\\effects");
  const float W = HudScaleW(), H = HudScaleH();
  noiseLayer = new COverlayImage(0.0f, 0.0f, 800.0f * W, 800.0f * H, noiseTexture, 0.51f, 0.118f, 0.51f, 0.0f,
                                 OVF_BLEND3, 0);
  if (noiseLayer != nullptr) {
    noiseLayer->SetTextureScale(5.0f, 5.0f);
    // Seven cycling keys: each goes to the back of the queue when it ends,
    // so the layer turns through the eighths of a turn for as long as it lives.
    for (int i = 1; i <= 7; ++i)
      noiseLayer->AnimateProperty(OVP_ROTATION, 0.0f, 0.0f, kPi * float(i) / 4.0f, 0.0f, 0.01f, 0.0f, 0, OKF_CYCLE);
  }
  markerTexture = HudTexture("buddymarker.bmp");
  partnerMarker = new COverlayImage(0.0f, 0.0f, 16.0f, 16.0f, markerTexture, 0, 1, 0, 1, 0, 0);
  // Component 3 is alpha: the partner's arrow starts invisible and appears when the locator places
  // it.
  if (partnerMarker != nullptr) partnerMarker->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  for (COverlayImage*& m : targetMarkers) m = new COverlayImage(0.0f, 0.0f, 16.0f, 16.0f, markerTexture, 1, 0, 0, 1, 0, 0);
  if (set == nullptr) return;
  set->AddOverlay(partnerMarker);
  for (COverlayImage* m : targetMarkers) set->AddOverlay(m);
  set->AddOverlay(scopeOverlay);
  set->AddOverlay(noiseLayer);
}

CSniperScopeManager::~CSniperScopeManager() {
  // The pointer is cleared only if it still names this object, so destroying an old manager does
  // not wipe out a newer one.
  if (TheSniperScope == this) TheSniperScope = nullptr;
}

void CSniperScopeManager::Update() { model.Bind(); }

// ---- Goggles -----------------------------------------------------------------------------

CGoggleManager::CGoggleManager(COverlayManager* manager) : CHudOverlaySet(manager, "goggleset") {
  loadModel(model, "general\\effects", "fps_gasmask.obe");
  model.Bind();
  goggleOverlay = screenModel(model);
  // The PAL picture is taller: the frame is squeezed to fit.
  if (goggleOverlay != nullptr && TheGameSettings != nullptr && (TheGameSettings->flags & 0x2))
    goggleOverlay->SetProperty(OVP_SCALE, 1.15f, 0.9f, 0.0f, 0.0f);
  if (set != nullptr) set->AddOverlay(goggleOverlay);
}

CGoggleManager::~CGoggleManager() {
  if (TheGoggles == this) TheGoggles = nullptr;
}

void CGoggleManager::Update() { model.Bind(); }

// ---- Subtitles -----------------------------------------------------------------------------

CSubtitleManager::CSubtitleManager(COverlayManager* manager) : CHudOverlaySet(manager, "subtitleset") {
  const float W = HudScaleW(), H = HudScaleH();
  // The width depends on the real screen width, not just the scale: a 640-wide screen gets 540
  // units, an 800-wide one 300, each times W.
  const float boxWidth = screenWidth() > 640.0f ? 300.0f * W : 540.0f * W;
  const float colour[4] = {kLineGrey, kLineGrey, kLineGrey, 0.0f};
  text = new COverlayText(0.0f, -145.0f * H, boxWidth, 50.0f * H, -5.0f * H, u"subtitle", GameFont, colour, OVF_BLEND0,
                          0, OTF_BOX | OTF_SHADOW, 1, 1, 1);
  if (text != nullptr) text->SetProperty(OVP_SCALE, 0.9f * W, 0.85f * H, 0.0f, 0.0f);
  if (set != nullptr) set->AddOverlay(text);
}

CSubtitleManager::~CSubtitleManager() {
  if (TheSubtitles == this) TheSubtitles = nullptr;
}

void CSubtitleManager::ShowSubtitle(const char16_t* line, int32_t holdLine) {
  if (TheGameOptions == nullptr || TheGameOptions->subtitles == 0 || text == nullptr) return;
  text->SetText(line, text->font);
  hold = holdLine;
  timeLeft = SubtitleDuration(line);
  // Only a line that follows an empty display fades in. One that replaces a visible line just
  // swaps the text, time and hold flag, without restarting the fade.
  if (!shown) {
    shown = 1;
    text->AnimateProperty(OVP_COLOUR, kLineGrey, kLineGrey, kLineGrey, 1.0f, 0.25f, 0.15f, 0, 0);
  }
}

void CSubtitleManager::ShowSubtitleById(const char* key, int32_t holdLine) {
  char16_t own[128];
  const char16_t* line = nullptr;
  if (CurrentStringTable != nullptr) {
    line = CurrentStringTable->Lookup(key, 0);
  } else {
    // Without a table a key shows as itself.
    int i = 0;
    // At most 127 characters are copied, leaving room for the terminator, and a null key gives an
    // empty line. The cast through uint8_t keeps a byte such as 0xE9 at 0x00E9 where a signed char
    // would widen to 0xFFE9.
    for (; key != nullptr && key[i] != 0 && i < 127; ++i) own[i] = char16_t(uint8_t(key[i]));
    own[i] = 0;
    line = own;
  }
  ShowSubtitle(line, holdLine);
}

void CSubtitleManager::ClearSubtitle() {
  // The state is reset at once although the text is still fading out, so a line shown during the
  // fade counts as new and gets its own fade in.
  shown = 0;
  hold = 0;
  if (text != nullptr) text->AnimateProperty(OVP_COLOUR, kLineGrey, kLineGrey, kLineGrey, 0.0f, 0.25f, 0.0f, 0, 0);
}

void CSubtitleManager::Update() {
  // A held line returns before the subtraction, so its time stands still until ClearSubtitle or a
  // new line ends the hold.
  if (!shown || hold) return;
  timeLeft -= FrameTime;
  if (timeLeft <= 0.0f) ClearSubtitle();
}
