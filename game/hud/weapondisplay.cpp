// The weapon display in the HUD's top right corner: the current weapon's icon
// with its ammunition, the grenades, and the small icon of a long gun within
// the hero's reach. Icons slide and scale when the hero swaps his weapons,
// takes a new one or walks near one.
#include <cmath>
#include <cstdio>

#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/hud/hudmanager.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"

namespace {

// Icon names by weapon kind; kind 2 has none.
const char* const kIconNames[kHudWeaponKinds] = {
    "45c.bmp",    "45s.bmp",     nullptr,     "9mm_silenced.bmp", "enforcer.bmp",   "12gauge.bmp", "spas12.bmp",
    "mp5.bmp",    "uzi_9mm.bmp", "smg.bmp",   "ak47.bmp",         "m4_carbine.bmp", "steyraug.bmp", "psg1.bmp"};
// Runs parallel to kIconNames and must have its gaps at the same kinds, because the loader tests
// only the icon name before it uses both.
const char* const kAlphaNames[kHudWeaponKinds] = {
    "45c_alpha.bmp",    "45s_alpha.bmp",     nullptr,           "9mm_silenced_alpha.bmp", "enforcer_alpha.bmp",
    "12gauge_alpha.bmp", "spas12_alpha.bmp", "mp5_alpha.bmp",   "uzi_9mm_alpha.bmp",      "smg_alpha.bmp",
    "ak47_alpha.bmp",   "m4_carbine_alpha.bmp", "steyraug_alpha.bmp", "psg1_alpha.bmp"};

constexpr float kSlide = 0.15f;
constexpr int32_t kCheatWord = 76, kUnlimitedGrenades = 1, kUnlimitedAmmo = 4;

// Bit 0 of the cheat's word in record 2 tells whether it is on: word 77 for unlimited grenades and
// word 80 for unlimited ammunition.
bool cheatOn(int32_t cheat) { return (GameStatsRecords[2].words[kCheatWord + cheat] & 1) != 0; }
bool isPistol(int32_t kind) { return kind >= 0 && kind <= 3; }
// No weapon gives -1, which isPistol rejects and SetSlotTextures treats as unknown, so callers
// need no null test of their own.
int32_t kindOf(const CWeapon* w) { return w != nullptr ? int32_t(w->kind) : -1; }

// The display's spots, from the current screen size.
struct Spot {
  float x, y;
};
// The spots are worked out on each call, since the scale can change. With both scales at 1 the
// main spot is (213, 165), the off spot (384, 165), the hidden small spot (400, 101) and the small
// spot (235, 101). The state changes below compare icon positions with these values.
Spot mainSpot() { return {208.0f * HudScaleW() + 5.0f, 170.0f * HudScaleH() - 5.0f}; }
Spot offSpot() { return {384.0f * HudScaleW(), 170.0f * HudScaleH() - 5.0f}; }
Spot hiddenSmallSpot() { return {384.0f * HudScaleW() + 16.0f * HudScaleH(), 106.0f * HudScaleH() - 5.0f}; }
Spot smallSpot() { return {230.0f * HudScaleW() + 5.0f, 106.0f * HudScaleH() - 5.0f}; }

// An icon is two overlays, colour and alpha, that must move as one. The lambdas passed in capture
// nothing, as a plain function pointer requires, so their values travel in the args array.
void forBoth(HudIconSlot& slot, void (*f)(COverlayImage*, const float*), const float* args) {
  if (slot.colour != nullptr) f(slot.colour, args);
  if (slot.alpha != nullptr) f(slot.alpha, args);
}

void slideTo(HudIconSlot& slot, Spot s, float delay) {
  const float a[3] = {s.x, s.y, delay};
  forBoth(slot, [](COverlayImage* o, const float* v) { o->AnimateProperty(OVP_POSITION, v[0], v[1], 0, 0, kSlide, v[2], 0, 0); },
          a);
}

void scaleTo(HudIconSlot& slot, float scale, float delay) {
  const float a[2] = {scale, delay};
  forBoth(slot, [](COverlayImage* o, const float* v) { o->AnimateProperty(OVP_SCALE, v[0], v[0], 0, 0, kSlide, v[1], 0, 0); },
          a);
}

// Only component 3 of the colour, the alpha, is animated; the other components keep their values.
void alphaTo(HudIconSlot& slot, float alpha, float delay) {
  const float a[2] = {alpha, delay};
  forBoth(slot, [](COverlayImage* o, const float* v) { o->AnimateComponent(OVP_COLOUR, 3, v[0], kSlide, v[1], 0); }, a);
}


}  // namespace

// ---- Building -----------------------------------------------------------------------------

void CHUDManager::BuildWeaponDisplay() {
  // A kind without an icon name keeps the texture entries it had and loads nothing.
  for (int k = 0; k < kHudWeaponKinds; ++k) {
    if (kIconNames[k] == nullptr) continue;
    iconTextures[k] = HudTexture(kIconNames[k]);
    iconAlphaTextures[k] = HudTexture(kAlphaNames[k]);
  }
  grenadeTexture = HudTexture("grenade.bmp");
  const float W = HudScaleW(), H = HudScaleH();
  constexpr uint32_t kTextFlags = OVF_ANCHOR_RIGHT | OVF_ANCHOR_BOTTOM | OVF_BLEND0;
  ammoText = new COverlayText(246.4f * W + 5.0f, 148.667f * H - 5.0f, u"99/9999", hudFont, 1, 1, 1, 1, kTextFlags,
                              OTF_OUTLINE, 1, 1, 1);
  grenadeText = new COverlayText(134.0f * W + 5.0f, 148.667f * H - 5.0f, u"99", hudFont, 1, 1, 1, 1, kTextFlags,
                                 OTF_OUTLINE, 1, 1, 1);
  grenadeIcon = new COverlayImage(132.0f * W + 5.0f, 138.0f * H - 5.0f, 32.0f * W, 32.0f * H, grenadeTexture, 1, 1, 1, 1,
                                  kTextFlags, 0);
  hudSet->AddOverlay(ammoText);
  hudSet->AddOverlay(grenadeText);
  hudSet->AddOverlay(grenadeIcon);
  auto makeSlot = [&](HudIconSlot& slot, Spot s) {
    // The slots start with the textures of kind 5 only to have something to be built with;
    // SetSlotTextures puts in the real ones once a weapon is known.
    slot.colour = new COverlayImage(s.x, s.y, 128.0f * W, 64.0f * H, iconTextures[5], 1, 1, 1, 1, OVF_BLEND1, 0);
    slot.alpha = new COverlayImage(s.x, s.y, 128.0f * W, 64.0f * H, iconAlphaTextures[5], 1, 1, 1, 1, OVF_BLEND3, 0);
    hudSet->AddOverlay(slot.colour);
    hudSet->AddOverlay(slot.alpha);
  };
  makeSlot(mainSlot, mainSpot());
  makeSlot(incomingSlot, offSpot());
  makeSlot(smallSlot, hiddenSmallSpot());
  // makeSlot builds every slot at full alpha and size, so the small slot is placed again with
  // alpha 0.75 and half scale.
  PlaceSlot(smallSlot, hiddenSmallSpot().x, hiddenSmallSpot().y, 0.75f, 0.5f);
  currentWeapon = otherWeapon = newWeapon = nullptr;
  // In this state UpdateWeaponIcons waits for a hero with a weapon in hand, then fills the main
  // slot without any animation and goes idle.
  weaponState = HWS_EMPTY;
  smallIconState = HSI_NONE;
}

void CHUDManager::SetSlotTextures(HudIconSlot& slot, const CWeapon* weapon) {
  const int32_t k = kindOf(weapon);
  const bool known = k >= 0 && k < kHudWeaponKinds;
  if (slot.colour != nullptr) slot.colour->SetTexture(known ? iconTextures[k] : nullptr, 0);
  if (slot.alpha != nullptr) slot.alpha->SetTexture(known ? iconAlphaTextures[k] : nullptr, 0);
}

// Writes position, scale and alpha at once, where slideTo, scaleTo and alphaTo run over time. It
// is used to put a slot at a known start or end state.
void CHUDManager::PlaceSlot(HudIconSlot& slot, float x, float y, float alpha, float scale) {
  for (COverlayImage* o : {slot.colour, slot.alpha}) {
    if (o == nullptr) continue;
    o->SetProperty(OVP_POSITION, x, y, 0.0f, 0.0f);
    o->SetProperty(OVP_SCALE, scale, scale, 0.0f, 0.0f);
    o->SetPropertyComponent(OVP_COLOUR, 3, alpha);
  }
}

// ---- Texts ------------------------------------------------------------------------------------

void CHUDManager::UpdateAmmo(PlayerEntity* hero) {
  const CWeapon* w = hero != nullptr ? hero->currentWeapon : nullptr;
  if (w == nullptr) return;
  const int32_t k = kindOf(w);
  char text[48];
  if (k == 0 || k == 1 || k == 3 || k == 13 || cheatOn(kUnlimitedAmmo))
    std::snprintf(text, sizeof text, "%d/@(I)", int(w->clip));
  else
    std::snprintf(text, sizeof text, "%d/%d", int(w->clip), int(w->rounds - w->clip));
  HudSetText(ammoText, text);
}

void CHUDManager::UpdateGrenades(int32_t count) {
  char text[16];
  if (cheatOn(kUnlimitedGrenades))
    std::snprintf(text, sizeof text, "@(I)");
  else
    std::snprintf(text, sizeof text, "%d", int(count));
  HudSetText(grenadeText, text);
}

// ---- Icons -----------------------------------------------------------------------------------------

void CHUDManager::UpdateWeaponIcons(PlayerEntity* hero) {
  switch (weaponState) {
    case HWS_EMPTY:
      if (hero == nullptr || hero->currentWeapon == nullptr) return;
      currentWeapon = hero->currentWeapon;
      SetSlotTextures(mainSlot, currentWeapon);
      otherWeapon = hero->weaponA != currentWeapon ? hero->weaponA : hero->weaponB;
      weaponState = HWS_IDLE;
      break;
    case HWS_SWAP:
      // The incoming icon starts at the off spot, so its x equals that of the main spot only when
      // the slide has ended. The test is exact because the slide's target came from the same
      // function.
      if (incomingSlot.colour == nullptr || incomingSlot.colour->GetPropertyComponent(OVP_POSITION, 0) != mainSpot().x)
        return;
      weaponState = HWS_IDLE;
      std::swap(currentWeapon, otherWeapon);
      // Both slots show the same icon at the same spot for this frame: nothing jumps.
      SetSlotTextures(mainSlot, currentWeapon);
      PlaceSlot(mainSlot, mainSpot().x, mainSpot().y, 1.0f, 1.0f);
      PlaceSlot(incomingSlot, offSpot().x, offSpot().y, 1.0f, 1.0f);
      break;
    case HWS_NEW: {
      if (smallSlot.colour == nullptr || smallSlot.colour->GetPropertyComponent(OVP_POSITION, 1) != mainSpot().y)
        return;
      weaponState = HWS_IDLE;
      // Both old pointers are kept before currentWeapon is overwritten, as the branches below
      // decide from them what the small icon shows.
      CWeapon* oldCurrent = currentWeapon;
      CWeapon* oldOther = otherWeapon;
      currentWeapon = newWeapon;
      SetSlotTextures(mainSlot, currentWeapon);
      // A fade started by alphaTo is ended first, so that it cannot run on over the full alpha set
      // by PlaceSlot.
      for (COverlayImage* o : {mainSlot.colour, mainSlot.alpha})
        if (o != nullptr) o->FinishAnimation(OVP_COLOUR);
      PlaceSlot(mainSlot, mainSpot().x, mainSpot().y, 1.0f, 1.0f);
      // If a pistol was in hand it becomes the other weapon, and the previous other weapon, if
      // there was one, slides in as the small icon. If it was a long gun, otherWeapon stays as it
      // was and the old gun takes the small spot at once, where the main icon has just shrunk to.
      if (isPistol(kindOf(oldCurrent))) {
        otherWeapon = oldCurrent;
        newWeapon = oldOther;
        PlaceSlot(smallSlot, hiddenSmallSpot().x, hiddenSmallSpot().y, 0.75f, 0.5f);
        if (oldOther != nullptr) {
          SetSlotTextures(smallSlot, oldOther);
          slideTo(smallSlot, smallSpot(), 0.0f);
          smallIconState = HSI_SLIDE_IN;
        } else {
          smallIconState = HSI_NONE;
        }
      } else {
        // The long gun the hero dropped is the one shown small.
        newWeapon = oldCurrent;
        SetSlotTextures(smallSlot, oldCurrent);
        PlaceSlot(smallSlot, smallSpot().x, smallSpot().y, 0.75f, 0.5f);
      }
      break;
    }
    default: break;
  }
}

void CHUDManager::AnimateWeaponIcons() {
  if (otherWeapon == nullptr) return;
  SetSlotTextures(incomingSlot, otherWeapon);
  // The main icon leaves first and the incoming one starts kSlide later, so the swap takes about
  // 0.3 seconds. currentWeapon still names the old weapon until UpdateWeaponIcons sees the slide
  // end.
  slideTo(mainSlot, offSpot(), 0.0f);
  slideTo(incomingSlot, mainSpot(), kSlide);
  weaponState = HWS_SWAP;
}

// Starts the move of the small icon into the main spot and needs newWeapon, which
// UpdateWeaponSwitch sets when it shows a gun nearby. A pistol slides off first, so the small icon
// waits kSlide; a long gun shrinks into the small spot while the small icon grows, with no delay.
void CHUDManager::UpdateWeaponDisplay() {
  if (newWeapon == nullptr) return;
  float delay = 0.0f;
  if (isPistol(kindOf(currentWeapon))) {
    slideTo(mainSlot, offSpot(), 0.0f);
    delay = kSlide;
  } else {
    slideTo(mainSlot, smallSpot(), 0.0f);
    alphaTo(mainSlot, 0.75f, 0.0f);
    scaleTo(mainSlot, 0.5f, 0.0f);
  }
  slideTo(smallSlot, mainSpot(), delay);
  alphaTo(smallSlot, 1.0f, delay);
  // The pulse UpdateWeaponSwitch gives the shown icon may still be running, so its scale animation
  // is ended before the one to full size starts.
  for (COverlayImage* o : {smallSlot.colour, smallSlot.alpha})
    if (o != nullptr) o->FinishAnimation(OVP_SCALE);
  scaleTo(smallSlot, 1.0f, delay);
  weaponTimer = 0.5f;
  weaponState = HWS_NEW;
}

void CHUDManager::UpdateWeaponSwitch(CWeapon* nearby) {
  const PlayerEntity* hero = ControlledHero();
  // In action mode nothing counts as nearby, so no new icon appears and a shown one slides out.
  if (hero != nullptr && hero->controlMode == HCM_ACTION) nearby = nullptr;
  weaponTimer -= FrameTime;
  if (weaponState != HWS_IDLE) return;
  // The timer runs at double speed while the display is idle.
  weaponTimer -= FrameTime;
  // While the display is idle, the 0.5 set for a new weapon is used up in 0.25 seconds. Until then
  // the small icon's state does not change.
  if (weaponTimer > 0.0f) return;
  weaponTimer = 0.0f;
  COverlayImage* icon = smallSlot.colour;
  if (icon == nullptr) return;
  switch (smallIconState) {
    case HSI_SHOWN:
      // The icon pulses: it grows to 0.6 in 0.075 seconds, then shrinks back over 0.5, the second
      // animation being delayed by the length of the first. A new pulse starts only when the scale
      // is back at exactly 0.5.
      if (icon->GetPropertyComponent(OVP_SCALE, 0) == 0.5f) {
        for (COverlayImage* o : {smallSlot.colour, smallSlot.alpha}) {
          if (o == nullptr) continue;
          o->AnimateProperty(OVP_SCALE, 0.6f, 0.6f, 0, 0, 0.075f, 0.0f, 0, 0);
          o->AnimateProperty(OVP_SCALE, 0.5f, 0.5f, 0, 0, 0.5f, 0.075f, 0, 0);
        }
      }
      // Another gun nearby does not replace the icon directly. The old one slides out first, and
      // the new one is picked up once the state is HSI_NONE again.
      if (nearby != newWeapon) {
        slideTo(smallSlot, hiddenSmallSpot(), 0.0f);
        smallIconState = HSI_SLIDE_OUT;
        if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_ge_weapondisappear.wav"));
      }
      break;
    case HSI_NONE: {
      if (nearby == nullptr) break;
      const int32_t k = kindOf(nearby);
      // Guns of a kind the hero already carries are not offered, nor are pistols, so for these the
      // state stays at HSI_NONE.
      const bool carried = hero != nullptr && (k == kindOf(hero->weaponA) || (hero->weaponB != nullptr && k == kindOf(hero->weaponB)));
      if (isPistol(k) || carried) break;
      newWeapon = nearby;
      SetSlotTextures(smallSlot, nearby);
      slideTo(smallSlot, smallSpot(), 0.0f);
      for (COverlayImage* o : {smallSlot.colour, smallSlot.alpha})
        if (o != nullptr) o->SetProperty(OVP_SCALE, 0.5f, 0.5f, 0.0f, 0.0f);
      smallIconState = HSI_SLIDE_IN;
      if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_ge_weaponappear.wav"));
      break;
    }
    case HSI_SLIDE_OUT:
      // Whole pixels are compared here, so a fraction left in the position does not hold up the
      // change of state. newWeapon is cleared only now, when the icon is out of view.
      if (int32_t(icon->GetPropertyComponent(OVP_POSITION, 0)) == int32_t(hiddenSmallSpot().x)) {
        smallIconState = HSI_NONE;
        newWeapon = nullptr;
      }
      break;
    case HSI_SLIDE_IN:
      if (int32_t(icon->GetPropertyComponent(OVP_POSITION, 0)) == int32_t(smallSpot().x)) smallIconState = HSI_SHOWN;
      break;
    default: break;
  }
}

// Takes the hero's weapons as they are and sets every slot to rest without animation, dropping a
// swap or new weapon in progress. The target range calls it after changing weapons directly, so
// the pointers held here do not stay on the old ones.
void CHUDManager::RefreshWeapon() {
  const PlayerEntity* hero = ControlledHero();
  currentWeapon = hero != nullptr ? hero->currentWeapon : nullptr;
  SetSlotTextures(mainSlot, currentWeapon);
  otherWeapon = hero == nullptr ? nullptr : hero->weaponA != currentWeapon ? hero->weaponA : hero->weaponB;
  newWeapon = nullptr;
  PlaceSlot(mainSlot, mainSpot().x, mainSpot().y, 1.0f, 1.0f);
  PlaceSlot(incomingSlot, offSpot().x, offSpot().y, 1.0f, 1.0f);
  PlaceSlot(smallSlot, hiddenSmallSpot().x, hiddenSmallSpot().y, 0.75f, 0.5f);
  weaponState = HWS_IDLE;
  smallIconState = HSI_NONE;
}

// True only when no swap or new weapon is being animated and the HUD set is visible.
bool CHUDManager::WeaponDisplayUp() const {
  return weaponState == HWS_IDLE && hudSet != nullptr && (hudSet->flags & OSF_VISIBLE) != 0;
}
