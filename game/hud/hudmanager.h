// CHUDManager: the head-up display of a running stage. It owns no game logic:
// the controlled hero pushes his health, armour, weapons, damage total and
// gas countdown into it every frame, doors, pickups, bosses and the cover
// mode call its event operations, and it turns them into overlay elements,
// fades and small state machines in its sets of the main game state's
// overlay manager.
//
// Layout: overlay space (pixels from the screen centre, y up); positions are
// given in units of a 640 x 480 screen, scaled by W = width / 640 and
// H = height / 480 when an element is built or moved, plus plain pixels.
//
// Files: hudmanager.cpp (construction, visibility, the per-frame update, door
// icons, pickup notices, pause), hudbars.cpp (health, armour, boss and partner
// bars, the damage counter, the gas-mask hint, the action arrows),
// weapondisplay.cpp (the weapon icons, ammunition and grenades); the rules in
// hudrules.h.
#pragma once

#include <cstdint>

class COverlay;
class COverlayImage;
class COverlayManager;
class COverlaySet;
class COverlayText;
class CWeapon;
class GameEntity;
class PlayerEntity;
class ResourceFont;
class ResourceTexture;

// The weapon kinds that have icons (0 to 13), and the display's states.
constexpr int32_t kHudWeaponKinds = 14;
enum HudWeaponState : int32_t { HWS_EMPTY = 0, HWS_IDLE = 1, HWS_SWAP = 2, HWS_NEW = 3 };
enum HudSmallIconState : int32_t { HSI_NONE = 0, HSI_SHOWN = 1, HSI_SLIDE_IN = 2, HSI_SLIDE_OUT = 3 };
enum HudCashState : int32_t { HCS_IDLE = 0, HCS_WAITING = 1, HCS_FADE_IN = 2, HCS_FADE_OUT = 3, HCS_COUNTING = 4 };

// One icon slot of the weapon display: the colour icon and its alpha icon
// drawn at the same place.
struct HudIconSlot {
  COverlayImage* colour = nullptr;
  COverlayImage* alpha = nullptr;
};

class CHUDManager {
 public:
  // Builds every element in the overlay manager's new sets (the HUD set, the
  // partner health set and, on stages 19 and 20, the action arrows).
  explicit CHUDManager(COverlayManager* manager);
  // The sets belong to the overlay manager, the resources to the resource
  // manager: nothing is released here.
  virtual ~CHUDManager();

  // --- Visibility ---------------------------------------------------------------
  void Hide(float time);
  // Does nothing while the captain's scene runs.
  void Show(float time);
  // 1 when the game pauses, 0 when it goes on.
  void OnPause(int32_t paused);

  // --- Every frame ------------------------------------------------------------------
  // The world's frame: pickup notices and door icons.
  void Update();
  // The controlled hero's frame, in this order.
  void UpdateWeaponIcons(PlayerEntity* hero);
  void UpdateAmmo(PlayerEntity* hero);
  void UpdateGrenades(int32_t count);
  void UpdateHealthBar(float fraction);
  void UpdateArmourBar(float fraction);
  void UpdateCashCounter(int32_t value);
  void UpdateBossBar();
  void UpdateBuddyHealth();
  // While the hero has not found the gas mask in a gas section.
  void UpdateGasTimer(float seconds);
  // The hero's pickup scan: the dropped weapon within reach, or null.
  void UpdateWeaponSwitch(CWeapon* nearby);

  // --- Events ------------------------------------------------------------------------
  void AnimateWeaponIcons();
  void UpdateWeaponDisplay();
  void RefreshWeapon();
  void ShowGasMaskHint(int32_t on);
  // Only the first boss of a HUD's life shows.
  void ShowBossBar(GameEntity* boss, const char* name);
  void SetBossBarVisible(uint8_t on);
  void SetBossCounter(float value);
  void ShowBuddyHealth();
  // Side 0 left, 1 right; only on the stages with action arrows.
  void ShowActionArrow(int32_t side);
  void HideActionArrows();
  void ShowPickup(int32_t kind, int32_t slot);
  void HidePickups();

  // Whether the weapon display lets the hero swap (it is not busy with a swap
  // or a new weapon and the HUD is up).
  bool WeaponDisplayUp() const;

  // --- Building -------------------------------------------------------------------
  void BuildWeaponDisplay();
  void BuildBars();
  void BuildBossBar();
  void BuildActionArrows();
  void BuildDoorIcons();
  void BuildCashCounter();
  void BuildGasMaskHint();
  void BuildBuddyHealth();
  void BuildPickups();

  // Colour, length and blink of a bar at fraction f.
  static void ApplyBarFraction(COverlayImage* bar, float f);

  // --- Fields, in order ----------------------------------------------------------
  ResourceFont* hudFont = nullptr;
  COverlayManager* overlayManager = nullptr;
  COverlaySet* hudSet = nullptr;

  // The weapon display (weapondisplay.cpp).
  ResourceTexture* iconTextures[kHudWeaponKinds] = {};
  ResourceTexture* iconAlphaTextures[kHudWeaponKinds] = {};
  HudIconSlot mainSlot, incomingSlot, smallSlot;
  COverlayText* ammoText = nullptr;
  COverlayText* grenadeText = nullptr;
  COverlayImage* grenadeIcon = nullptr;
  ResourceTexture* grenadeTexture = nullptr;
  CWeapon* currentWeapon = nullptr;
  CWeapon* otherWeapon = nullptr;
  CWeapon* newWeapon = nullptr;
  int32_t weaponState = HWS_EMPTY;
  int32_t smallIconState = HSI_NONE;
  float weaponTimer = 0.0f;

  // Door icons by door state (open, locked, padlock).
  ResourceTexture* doorTextures[3] = {};
  ResourceTexture* doorAlphaTextures[3] = {};
  COverlayImage* doorIcons[3] = {};
  COverlayImage* doorAlphas[3] = {};
  // Under the open-door icon: the key that kicks the door (the action key,
  // bound to the Duck slot), which the icon alone does not tell.
  COverlayText* doorKeyText = nullptr;

  // Health background, health bar, armour background, armour bar.
  ResourceTexture* barTextures[4] = {};
  COverlayImage* healthBackground = nullptr;
  COverlayImage* healthBar = nullptr;
  COverlayImage* armourBackground = nullptr;
  COverlayImage* armourBar = nullptr;
  int32_t armourShown = 0;
  float armourGrowTimer = 0.0f;
  float cashWaitTimer = -1.0f;
  int32_t cashLoopVoice = -1;

  COverlaySet* buddySet = nullptr;
  COverlayImage* buddyBackground = nullptr;
  COverlayImage* buddyBar = nullptr;
  int32_t buddyShown = 0;

  COverlaySet* arrowSet = nullptr;
  COverlayImage* arrowLeft = nullptr;
  COverlayImage* arrowRight = nullptr;
  int32_t arrowLeftShown = 0, arrowRightShown = 0;
  ResourceTexture* arrowTextures[2] = {};

  COverlayText* cashText = nullptr;
  int32_t cashState = HCS_IDLE;
  float cashHoldTimer = 0.0f;
  int32_t cashShown = 0;

  int32_t gasState = 0;

  COverlayImage* bossBackground = nullptr;
  COverlayImage* bossBar = nullptr;
  COverlayText* bossName = nullptr;
  GameEntity* boss = nullptr;
  int32_t bossBarShown = 0;
  COverlayText* bossCounter = nullptr;

  ResourceTexture* clueTexture = nullptr;
  ResourceTexture* emptyClueTexture = nullptr;
  COverlayImage* pickupNotice = nullptr;
  float pickupTimer = 0.0f;
  ResourceTexture* itemTextures[3] = {};
  ResourceTexture* slotTexture = nullptr;
  COverlayImage* pickupSlots[3] = {};
  int32_t pickupKind = 0;

  int32_t sniperHidden = 0;
  int32_t clueFlag = 0;
  int32_t slotKinds[3] = {};

  COverlayText* gasCountdown = nullptr;
  COverlayText* gasHint = nullptr;

 private:
  void UpdateDoorIcons();
  void UpdatePickups();
  void PlacePickups();
  void FadePickupTo(COverlayImage* image, float alpha);
  void ShowBuddySet();
  void SetSlotTextures(HudIconSlot& slot, const CWeapon* weapon);
  void PlaceSlot(HudIconSlot& slot, float x, float y, float alpha, float scale);
};

// The HUD of the running stage (null when none); the main game state's stage
// code sets it.
extern CHUDManager* TheHUD;
// Whether the target range runs (the health bar stays up with the sniper
// rifle then): for the whole visit, not only during a challenge, as its
// manager exists from the range's load to its end.
bool HudTargetRangeRunning();
// Whether the captain's scene runs (the HUD stays hidden then).
bool HudCaptainSceneRunning();
// The HUD's texture of "general\overlays" (added to the resource manager).
ResourceTexture* HudTexture(const char* name, const char* package = nullptr);
// Sets a text element to 8-bit text (widened), in the element's own font.
void HudSetText(COverlayText* text, const char* narrow);
// Screen scale of the 640 x 480 layout.
float HudScaleW();
float HudScaleH();
