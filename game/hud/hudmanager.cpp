/*
 * Builds the overlay elements of the stage HUD and runs its visibility, door icons, pickup notices
 * and pause look. The constructor makes the main set first, then calls the Build methods, which
 * hang their elements in it or in sets of their own. Update then runs the pickup notices and door
 * icons frame by frame, while ShowPickup and OnPause change the same elements on events. Elements
 * are mostly shown and hidden by animating component 3 of OVP_COLOUR, the alpha. pickupKind and
 * pickupTimer carry the notice state between events and frames.
 */
#include "game/hud/hudmanager.h"

#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "game/ai/aiactionlatch.h"
#include "game/characters/player.h"
#include "game/entities/targetrange.h"
#include "game/hud/captainscene.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"

CHUDManager* TheHUD = nullptr;
bool HudTargetRangeRunning() { return TheTargetRange != nullptr; }
// The pointer alone does not decide: a scene object that still exists after its scene is done no
// longer keeps the HUD down.
bool HudCaptainSceneRunning() { return CaptainScene != nullptr && !CaptainSceneDone; }

namespace {
constexpr const char* kOverlays = "general\\overlays";
constexpr uint32_t kHudSetFlags = OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE;
constexpr uint32_t kBarFlags = OVF_ANCHOR_LEFT | OVF_ANCHOR_TOP | OVF_BLEND0;
constexpr uint32_t kDoorIconFlags = OVF_BLEND1;
constexpr uint32_t kDoorAlphaFlags = OVF_BLEND3;
// The index is shared with doorIcons, doorAlphas and the texture names in BuildDoorIcons, so a
// change of order here must be made there too.
constexpr int32_t kDoorPromptValues[3] = {CONTEXT_DOOR_OPEN, CONTEXT_DOOR_LOCKED, CONTEXT_DOOR_OTHER};

bool stagePaused() { return CurrentMainGameState != nullptr && CurrentMainGameState->paused != 0; }

float alphaOf(const COverlay* o) { return o != nullptr ? o->GetPropertyComponent(OVP_COLOUR, 3) : 0.0f; }

// Unlike FadePickupTo, this does not finish a running animation first, so callers use it where the
// element is expected to be at rest.
void fadeTo(COverlay* o, float alpha, float time) {
  if (o != nullptr) o->AnimateComponent(OVP_COLOUR, 3, alpha, time, 0.0f, 0);
}
}  // namespace

// With no settings the layout keeps its 640-wide size, scale 1. A width of 1280 gives 2.
float HudScaleW() { return TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) / 640.0f : 1.0f; }
float HudScaleH() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) / 480.0f : 1.0f; }

void HudSetText(COverlayText* t, const char* narrow) {
  if (t == nullptr || narrow == nullptr) return;
  char16_t wide[COverlayText::kMaxText];
  int i = 0;
  // The cast through uint8_t keeps characters above 127 from being sign-extended where char is
  // signed: 0xE9 becomes 0x00E9, not 0xFFE9. Text stops at kMaxText - 1 characters, which leaves
  // room for the terminator.
  for (; narrow[i] != 0 && i < COverlayText::kMaxText - 1; ++i) wide[i] = char16_t(uint8_t(narrow[i]));
  wide[i] = 0;
  t->SetText(wide, t->font);
}

ResourceTexture* HudTexture(const char* name, const char* package) {
  auto* t = new ResourceTexture(zkStringCRC(package != nullptr ? package : kOverlays), name);
  if (t != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(t);
  return t;
}

CHUDManager::CHUDManager(COverlayManager* manager) : overlayManager(manager) {
  hudFont = new ResourceFont(zkStringCRC(kOverlays), "handgotb.ttf");
  if (hudFont != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(hudFont);
  // The set must exist before the Build calls, as they add to hudSet without testing it.
  hudSet = new COverlaySet(0, "hudset", kHudSetFlags);
  if (overlayManager != nullptr) overlayManager->AddSet(hudSet);
  BuildWeaponDisplay();
  // BuildBars must run before BuildBossBar and BuildBuddyHealth: both reuse the health textures it
  // puts in barTextures[0] and barTextures[1].
  BuildBars();
  BuildBossBar();
  BuildDoorIcons();
  BuildCashCounter();
  BuildGasMaskHint();
  BuildBuddyHealth();
  BuildPickups();
}

CHUDManager::~CHUDManager() {
  // Clears the global only if it still names this HUD, so that destroying an old HUD after a new
  // one has been set leaves the new one in place.
  if (TheHUD == this) TheHUD = nullptr;
}

// ---- Visibility -----------------------------------------------------------------

void CHUDManager::Hide(float time) {
  if (hudSet != nullptr) hudSet->Hide(time, 0.0f);
  if (buddySet != nullptr) buddySet->Hide(time, 0.0f);
}

void CHUDManager::Show(float time) {
  // Only showing is blocked by the scene; Hide works at any time. Neither method touches arrowSet,
  // whose arrows have their own fades.
  if (HudCaptainSceneRunning()) return;
  if (hudSet != nullptr) hudSet->Show(time, 0.0f);
  if (buddySet != nullptr) buddySet->Show(time, 0.0f);
}

// ---- Building -----------------------------------------------------------------------

void CHUDManager::BuildBars() {
  const float W = HudScaleW(), H = HudScaleH();
  // At 640 x 480 this is x = 5 - 272 = -267 and y = 202 - 5 = 197. At 1280 x 960 it is -539 and
  // 399: the 5 stays in plain pixels while the rest scales.
  const float x = 5.0f - 272.0f * W, y = 202.0f * H - 5.0f;
  static const char* const kNames[4] = {"health_background.bmp", "health_bar.bmp", "armour_background.bmp",
                                        "armour_bar.bmp"};
  // The order of the names fixes the indices used below and in the other bars: 0 and 1 for health,
  // 2 and 3 for armour, background before bar.
  for (int i = 0; i < 4; ++i) barTextures[i] = HudTexture(kNames[i]);
  armourBar = new COverlayImage(x, y, 256.0f * W, 32.0f * H, barTextures[3], 1, 1, 1, 0, kBarFlags, OIF_EXPLICIT_UV);
  armourBackground = new COverlayImage(x, y, 256.0f * W, 32.0f * H, barTextures[2], 1, 1, 1, 0, kBarFlags, 0);
  healthBar = new COverlayImage(x, y, 256.0f * W, 32.0f * H, barTextures[1], 1, 1, 1, 1, kBarFlags, OIF_EXPLICIT_UV);
  healthBackground = new COverlayImage(x, y, 256.0f * W, 32.0f * H, barTextures[0], 1, 1, 1, 1, kBarFlags, 0);
  // The armour bar starts at 0.02, the length HudArmourLength gives for fraction 0. Scale x and
  // the u of vertices 2 and 3 take the same value, so the texture is cut short instead of
  // squeezed.
  if (armourBar != nullptr) {
    armourBar->SetPropertyComponent(OVP_SCALE, 0, 0.02f);
    armourBar->SetVertexUV(2, 0.02f, 0.0f);
    armourBar->SetVertexUV(3, 0.02f, 1.0f);
  }
  hudSet->AddOverlay(armourBar);
  hudSet->AddOverlay(armourBackground);
  hudSet->AddOverlay(healthBar);
  hudSet->AddOverlay(healthBackground);
  UpdateHealthBar(1.0f);
}

void CHUDManager::BuildBossBar() {
  const float W = HudScaleW(), H = HudScaleH();
  bossBar = new COverlayImage(-82.0f * W, -115.0f * H, 256.0f * W, 32.0f * H, barTextures[1], 1, 1, 1, 0,
                              OVF_ANCHOR_LEFT | OVF_BLEND0, OIF_EXPLICIT_UV);
  bossBackground = new COverlayImage(-82.0f * W, -115.0f * H, 256.0f * W, 32.0f * H, barTextures[0], 1, 1, 1, 0,
                                     OVF_ANCHOR_LEFT | OVF_BLEND0, 0);
  // The name stands until a boss gives his own.
  bossName = new COverlayText(-82.0f * W, -120.0f * H, u"GRELL", GameFont, 1, 1, 1, 0, OVF_ANCHOR_RIGHT | OVF_BLEND0,
                              OTF_SHADOW | OTF_OUTLINE, 1, 1, 1);
  bossCounter = new COverlayText(-40.0f * W, 140.0f * H, u"X", GameFont, 1, 1, 1, 1, OVF_BLEND0, 0, 1, 1, 1);
  if (bossCounter != nullptr) {
    bossCounter->SetProperty(OVP_SCALE, 2.0f, 2.0f, 0.0f, 0.0f);
    bossCounter->AddTextFlags(OTF_SHADOW);
    bossCounter->AddFlags(OVF_HIDDEN);
  }
  hudSet->AddOverlay(bossBar);
  hudSet->AddOverlay(bossBackground);
  hudSet->AddOverlay(bossName);
  hudSet->AddOverlay(bossCounter);
  // On other worlds arrowSet and both arrows stay null, so code that uses them must allow for
  // that.
  if (CurrentWorldIndex == 19 || CurrentWorldIndex == 20) BuildActionArrows();
}

void CHUDManager::BuildActionArrows() {
  const float W = HudScaleW();
  arrowSet = new COverlaySet(0, "actionarrow", kHudSetFlags);
  if (overlayManager != nullptr) overlayManager->AddSet(arrowSet);
  arrowTextures[0] = HudTexture("arrowleft.bmp");
  arrowTextures[1] = HudTexture("arrowright.bmp");
  // The two arrows mirror each other about the screen centre: x is -247 and 247 at W = 1. Their
  // 40-pixel size does not scale.
  arrowLeft = new COverlayImage(25.0f - 272.0f * W, 0.0f, 40.0f, 40.0f, arrowTextures[0], 1, 1, 1, 1,
                                OVF_ANCHOR_TOP | OVF_BLEND0, OIF_EXPLICIT_UV);
  arrowRight = new COverlayImage(272.0f * W - 25.0f, 0.0f, 40.0f, 40.0f, arrowTextures[1], 1, 1, 1, 1,
                                 OVF_ANCHOR_TOP | OVF_BLEND0, 0);
  if (arrowSet == nullptr) return;
  arrowSet->AddOverlay(arrowLeft);
  arrowSet->AddOverlay(arrowRight);
  // The root of the set stays at full alpha and each arrow is put at 0, so one side can be faded
  // in without the other.
  arrowSet->SetRootPropertyComponent(OVP_COLOUR, 3, 1.0f);
  if (arrowLeft != nullptr) arrowLeft->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  if (arrowRight != nullptr) arrowRight->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
}

void CHUDManager::BuildDoorIcons() {
  const float W = HudScaleW(), H = HudScaleH();
  static const char* const kIcons[3] = {"overlay_door.bmp", "overlay_door_locked.bmp", "overlay_doorpadlock.bmp"};
  static const char* const kAlphas[3] = {"overlay_door_alpha.bmp", "overlay_door_locked_alpha.bmp",
                                         "overlay_doorpadlock_alpha.bmp"};
  for (int i = 0; i < 3; ++i) {
    doorTextures[i] = HudTexture(kIcons[i]);
    doorAlphaTextures[i] = HudTexture(kAlphas[i]);
    doorIcons[i] = new COverlayImage(0.0f, 202.0f * H - 65.0f, 48.0f * W, 48.0f * H, doorTextures[i], 1, 1, 1, 0,
                                     kDoorIconFlags, 0);
    doorAlphas[i] = new COverlayImage(0.0f, 202.0f * H - 65.0f, 48.0f * W, 48.0f * H, doorAlphaTextures[i], 1, 1, 1,
                                      0, kDoorAlphaFlags, 0);
    hudSet->AddOverlay(doorIcons[i]);
    hudSet->AddOverlay(doorAlphas[i]);
  }
  // The kick is the action channel, whose key is the one bound to Duck.
  const char* key = ziInputName(TheGameConfig.keyBindings[KEYSLOT_DUCK]);
  // Without a key name doorKeyText stays null; UpdateDoorIcons and OnPause both allow for this.
  if (key == nullptr) return;
  // Sits 34 units below the icons: at H = 1 the icons are at y = 137 and the text at 103. It is
  // made empty and filled by HudSetText because the key name is 8-bit text.
  doorKeyText = new COverlayText(0.0f, 202.0f * H - 65.0f - 34.0f * H, u"", GameFont, 1, 1, 1, 0, OVF_BLEND0,
                                 OTF_SHADOW | OTF_OUTLINE, 1, 1, 1);
  HudSetText(doorKeyText, key);
  hudSet->AddOverlay(doorKeyText);
}

void CHUDManager::BuildCashCounter() {
  const float H = HudScaleH();
  cashText = new COverlayText(0.0f, 202.0f * H - 20.0f, u"$0", GameFont, 1, 1, 1, 0, OVF_BLEND0,
                              OTF_SHADOW | OTF_OUTLINE, 1, 1, 1);
  hudSet->AddOverlay(cashText);
}

void CHUDManager::BuildGasMaskHint() {
  char16_t text[256];
  // Without a string table the name of the string itself is shown.
  const char16_t* hint = CurrentStringTable != nullptr ? CurrentStringTable->Lookup("STR_FIND_GASMASK", 0)
                                                       : u"STR_FIND_GASMASK";
  zkWideSnprintf(text, 256, "%S", hint);
  // The hint texts are the HUD's only elements placed in plain pixels.
  gasHint = new COverlayText(0.0f, 100.0f, text, GameFont2, 0.4f, 1, 0.4f, 0, OVF_BLEND0, OTF_SHADOW | OTF_OUTLINE,
                             1, 1, 1);
  gasCountdown = new COverlayText(-15.0f, 65.0f, u"30.0", GameFont2, 0.4f, 1, 0.4f, 0,
                                  OVF_ANCHOR_LEFT | OVF_ANCHOR_BOTTOM | OVF_BLEND0, OTF_SHADOW | OTF_OUTLINE, 1, 1, 1);
  hudSet->AddOverlay(gasHint);
  hudSet->AddOverlay(gasCountdown);
}

void CHUDManager::BuildBuddyHealth() {
  const float W = HudScaleW(), H = HudScaleH();
  buddySet = new COverlaySet(0, "buddyhealth", kHudSetFlags);
  if (overlayManager != nullptr) overlayManager->AddSet(buddySet);
  // 25 units below the hero's health bar: y is 172 against 197 at H = 1. PlacePickups lowers the
  // pickup row when a partner is there, to leave room for this bar.
  const float x = 5.0f - 272.0f * W, y = 177.0f * H - 5.0f;
  buddyBar = new COverlayImage(x, y, 256.0f * W, 32.0f * H, barTextures[1], 1, 1, 1, 1, kBarFlags, OIF_EXPLICIT_UV);
  buddyBackground = new COverlayImage(x, y, 256.0f * W, 32.0f * H, barTextures[0], 1, 1, 1, 1, kBarFlags, 0);
  if (buddySet == nullptr) return;
  buddySet->AddOverlay(buddyBar);
  buddySet->AddOverlay(buddyBackground);
  // The bars themselves start at alpha 1; the root's alpha of 0 keeps them out of sight until the
  // set is shown.
  buddySet->SetRootPropertyComponent(OVP_COLOUR, 3, 0.0f);
}

void CHUDManager::BuildPickups() {
  const float W = HudScaleW(), H = HudScaleH();
  clueTexture = HudTexture("new_pickup01.bmp");
  emptyClueTexture = HudTexture("new_pickup01_bg.bmp");
  static const char* const kItems[3] = {"new_pickup03.bmp", "new_pickup02.bmp", "new_pickup04.bmp"};
  for (int i = 0; i < 3; ++i) itemTextures[i] = HudTexture(kItems[i]);
  slotTexture = HudTexture("new_pickup0234_bg.bmp");
  // Only a starting height: ShowPickup calls PlacePickups, which sets y again before a notice
  // fades in.
  const float y = 152.0f * H - 5.0f;
  pickupNotice = new COverlayImage(5.0f - 272.0f * W, y, 32.0f * W, 32.0f * H, clueTexture, 1, 1, 1, 0, kBarFlags, 0);
  hudSet->AddOverlay(pickupNotice);
  for (int k = 1; k <= 3; ++k) {
    // The slots follow the main notice in steps of 32 units after a gap of 4: at W = 1 the notice
    // is at -267 and the slots at -231, -199 and -167.
    const float x = 5.0f - 272.0f * W + 4.0f * W + 32.0f * W * float(k);
    pickupSlots[k - 1] = new COverlayImage(x, y, 32.0f * W, 32.0f * H, slotTexture, 1, 1, 1, 0, kBarFlags, 0);
    hudSet->AddOverlay(pickupSlots[k - 1]);
  }
}

// ---- The world's frame ----------------------------------------------------------------

void CHUDManager::Update() {
  UpdatePickups();
  UpdateDoorIcons();
}

void CHUDManager::UpdateDoorIcons() {
  const int32_t prompt = CurrentContextAction();
  for (int i = 0; i < 3; ++i) {
    // Example: an icon at alpha 0 whose prompt appears has wanted 1, and 0 equals 1 - 1, so it
    // fades in. If the prompt goes halfway through, the icon still reaches 1 first; then 1 equals
    // 1 - 0 and it fades out. The test needs exact end values, so a fade that stops at any other
    // alpha would leave the icon stuck there.
    const float wanted = prompt == kDoorPromptValues[i] ? 1.0f : 0.0f;
    // Only from the opposite end: a fade on its way is never restarted.
    if (alphaOf(doorIcons[i]) != 1.0f - wanted) continue;
    fadeTo(doorIcons[i], wanted, 0.3f);
    fadeTo(doorAlphas[i], wanted, 0.3f);
    // The key text belongs to the open door alone. Like the alpha icon, it has no test of its own
    // and follows the colour icon's.
    if (i == 0) fadeTo(doorKeyText, wanted, 0.3f);
  }
}

// ---- Pickup notices ----------------------------------------------------------------------

void CHUDManager::PlacePickups() {
  const PlayerEntity* hero = ControlledHero();
  // At H = 1 the row stands at 137 with a partner and at 157 without. It is worked out at each
  // ShowPickup, so a partner who joins later moves the row only at the next notice.
  const float y = HudScaleH() * (hero != nullptr && hero->Partner() != nullptr ? 142.0f : 162.0f) - 5.0f;
  if (pickupNotice != nullptr) pickupNotice->SetPropertyComponent(OVP_POSITION, 1, y);
  for (COverlayImage* s : pickupSlots)
    if (s != nullptr) s->SetPropertyComponent(OVP_POSITION, 1, y);
}

void CHUDManager::FadePickupTo(COverlayImage* image, float alpha) {
  if (image == nullptr) return;
  // Ends a fade already on its way so that the new one takes over. Calling this every frame would
  // keep restarting the one-second fade, so callers must call it once per change.
  image->FinishAnimation(OVP_COLOUR);
  image->AnimateComponent(OVP_COLOUR, 3, alpha, 1.0f, 0.0f, 0);
}

// Kind 0 shows the whole row at full alpha, as the pause does. Kind 1 lights the main notice and
// dims the slots to half. Kinds 2 to 4 put an item in the given slot (1 to 3), light it and dim
// the rest. Other kinds change no picture but still set pickupKind and the timer.
void CHUDManager::ShowPickup(int32_t kind, int32_t slot) {
  pickupKind = kind;
  PlacePickups();
  // On act 4, stage 1 the main notice keeps out of every change.
  const bool keepNotice = CurrentAct == 4 && CurrentStage == 1;
  // Read before the switch, so it holds the clue state from before this call. That is why kind 1,
  // which sets clueFlag, names clueTexture directly.
  ResourceTexture* clueOrEmpty = clueFlag ? clueTexture : emptyClueTexture;
  switch (kind) {
    case 0:
      if (pickupNotice != nullptr) pickupNotice->SetTexture(clueOrEmpty, 0);
      if (!keepNotice) FadePickupTo(pickupNotice, 1.0f);
      for (COverlayImage* s : pickupSlots) FadePickupTo(s, 1.0f);
      break;
    case 1:
      clueFlag = 1;
      if (pickupNotice != nullptr) pickupNotice->SetTexture(clueTexture, 0);
      if (!keepNotice) FadePickupTo(pickupNotice, 1.0f);
      for (COverlayImage* s : pickupSlots) FadePickupTo(s, 0.5f);
      break;
    case 2:
    case 3:
    case 4: {
      if (pickupNotice != nullptr) pickupNotice->SetTexture(clueOrEmpty, 0);
      if (!keepNotice) FadePickupTo(pickupNotice, 0.5f);
      static const int32_t kTextureOfKind[3] = {0, 1, 2};  // kinds 2, 3, 4: new_pickup03, 02, 04
      for (int k = 1; k <= 3; ++k) {
        COverlayImage* s = pickupSlots[k - 1];
        // Kind 3 with slot 2 gives pickupSlots[1] the texture itemTextures[1] and records 3 in
        // slotKinds[1]. A slot outside 1 to 3 matches nothing, so all three slots just dim.
        if (k == slot) {
          slotKinds[k - 1] = kind;
          if (s != nullptr) s->SetTexture(itemTextures[kTextureOfKind[kind - 2]], 0);
          FadePickupTo(s, 1.0f);
        } else {
          FadePickupTo(s, 0.5f);
        }
      }
      break;
    }
    default: break;
  }
  pickupTimer = 5.0f;
}

void CHUDManager::UpdatePickups() {
  // Kind 0 has no time limit: the row stays up while the stage is paused and is hidden on the
  // first frame that is not. As pickupKind also starts at 0, a new HUD passes through HidePickups
  // once.
  if (pickupKind != 0) {
    if (pickupTimer > 0.0f) {
      pickupTimer -= FrameTime;
      // True on one frame only, as the timer must be above 0 before the subtraction. The fade-out
      // therefore starts once and is not restarted.
      if (pickupTimer <= 0.0f) {
        if (!(CurrentAct == 4 && CurrentStage == 1)) fadeTo(pickupNotice, 0.0f, 1.0f);
        for (COverlayImage* s : pickupSlots) fadeTo(s, 0.0f, 1.0f);
      }
    }
    return;
  }
  if (!stagePaused()) HidePickups();
}

void CHUDManager::HidePickups() {
  FadePickupTo(pickupNotice, 0.0f);
  for (COverlayImage* s : pickupSlots) FadePickupTo(s, 0.0f);
  // Kind 1 with a spent timer is the resting state: UpdatePickups then neither counts down nor
  // calls this method again. Leaving kind 0 here would restart the fades each frame.
  pickupKind = 1;
  pickupTimer = 0.0f;
}

// ---- Pause -------------------------------------------------------------------------------

void CHUDManager::OnPause(int32_t paused) {
  if (paused) {
    for (int i = 0; i < 3; ++i) {
      FadePickupTo(doorIcons[i], 0.0f);
      FadePickupTo(doorAlphas[i], 0.0f);
    }
    if (doorKeyText != nullptr) {
      doorKeyText->FinishAnimation(OVP_COLOUR);
      doorKeyText->AnimateComponent(OVP_COLOUR, 3, 0.0f, 1.0f, 0.0f, 0);
    }
    const PlayerEntity* hero = ControlledHero();
    const bool sniper = hero != nullptr && hero->CurrentWeaponKind() == 13;
    // The health bar is forced up on stage 1 only, not in act 4, and in act 5 not while the hero
    // holds weapon kind 13.
    if (CurrentStage == 1 && CurrentAct != 4 && (CurrentAct != 5 || !sniper) && healthBar != nullptr) {
      // The bar may be in the middle of a low-health blink. The animation is stopped first, or it
      // would go on changing the alpha set on the next line.
      healthBar->StopAnimation(OVP_COLOUR);
      healthBar->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
    }
    if (buddyBar != nullptr) {
      buddyBar->StopAnimation(OVP_COLOUR);
      buddyBar->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
    }
    // A counter already fading in or counting is left to its own state machine; starting it again
    // would cut that short.
    if (cashState != HCS_FADE_IN && cashState != HCS_COUNTING && CurrentWorldIndex != 51) {
      if (cashText != nullptr) {
        cashText->FinishAnimation(OVP_COLOUR);
        cashText->AnimateComponent(OVP_COLOUR, 3, 1.0f, 1.0f, 0.0f, 0);
      }
      cashState = HCS_FADE_IN;
    }
    // This sets pickupKind to 0, which holds the row up until the game goes on.
    if (CurrentWorldIndex != 48 && CurrentWorldIndex != 51) ShowPickup(0, 0);
  } else {
    HidePickups();
  }
  // Runs both ways: a boss bar in use fades out on pause and back in afterwards, while one not in
  // use stays hidden.
  if (bossBarShown) {
    const float alpha = paused ? 0.0f : 1.0f;
    FadePickupTo(bossBackground, alpha);
    FadePickupTo(bossBar, alpha);
    if (bossName != nullptr) {
      bossName->FinishAnimation(OVP_COLOUR);
      bossName->AnimateComponent(OVP_COLOUR, 3, alpha, 1.0f, 0.0f, 0);
    }
  }
}
