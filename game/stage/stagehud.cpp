#include "game/stage/stagehud.h"

#include "engine/kernel/zkernel.h"
#include "game/ai/bossai.h"
#include "game/audio/speechmanager.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/pickups.h"
#include "game/hud/hudmanager.h"
#include "game/hud/locator.h"
#include "game/hud/scopeoverlays.h"
#include "game/overlay/overlayelements.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourcestringtable.h"
#include "game/stage/levelactions.h"
#include "game/stage/maingamestate.h"
#include "game/stage/stageai.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"

namespace {

int32_t cutsceneSeen = 0;
// The log's account of what the HUD shows: a line whenever the health or the
// ammunition shown changes.
int32_t gasHintShown = 0;
int32_t hiddenForDeath = 0;
void setAll(float time, bool show);
int32_t lastHealth = -1;
int32_t lastWeaponKind = -1;
char16_t lastAmmo[32] = {};
void logHud(const CHUDManager* hud, const PlayerEntity* hero) {
  const texp_CharacterEntity* p = hero->Properties();
  const int32_t health = p != nullptr ? p->m_health : 0;
  if (health != lastHealth) {
    lastHealth = health;
    zkPrintf("HUD: health %d of %d\n", int(health), int(hero->maxHealth));
  }
  const int32_t kind = hud->currentWeapon != nullptr ? int32_t(hud->currentWeapon->kind) : -1;
  if (kind != lastWeaponKind) {
    lastWeaponKind = kind;
    zkPrintf("HUD: weapon kind %d\n", int(kind));
  }
  const char16_t* ammo = hud->ammoText != nullptr ? hud->ammoText->text : u"";
  int32_t n = 0;
  bool same = true;
  for (; n < 31 && ammo[n] != 0; ++n) same = same && lastAmmo[n] == ammo[n];
  same = same && lastAmmo[n] == 0;
  if (same) return;
  char narrow[32];
  for (int32_t i = 0; i <= n; ++i) {
    lastAmmo[i] = ammo[i];
    narrow[i] = char(ammo[i] < 128 ? ammo[i] : '?');
  }
  zkPrintf("HUD: ammunition %s\n", narrow);
}

// What the controlled hero pushes into the HUD every frame, in its order.
void heroHud(PlayerEntity* hero) {
  CHUDManager* hud = TheHUD;
  if (hud == nullptr || hero == nullptr) return;
  // The hero's death takes the HUD and its overlays off the picture.
  if (hero->IsDead()) HideStageHudForDeath();
  hud->UpdateWeaponIcons(hero);
  hud->UpdateAmmo(hero);
  logHud(hud, hero);
  hud->UpdateGrenades(hero->grenades);
  const texp_CharacterEntity* p = hero->Properties();
  const float health = p != nullptr ? float(p->m_health) : 0.0f;
  hud->UpdateHealthBar(hero->maxHealth != 0.0f ? health / hero->maxHealth : 0.0f);
  hud->UpdateArmourBar(p != nullptr ? float(p->m_armour) * 0.01f : 0.0f);
  hud->UpdateCashCounter(GameStatsRecords[0].words[0]);
  hud->UpdateBossBar();
  hud->UpdateBuddyHealth();
  // The hint comes with a gas section and goes when it stops or the mask is found.
  const int32_t gasOn = (hero->modeFlags & HMF_GAS_RUNNING) && !(hero->modeFlags & HMF_GAS_STOPPED) ? 1 : 0;
  if (gasOn != gasHintShown) {
    gasHintShown = gasOn;
    hud->ShowGasMaskHint(gasOn);
  }
  if (gasOn) hud->UpdateGasTimer(hero->gasTimer);
  // The pickup scan's long gun within reach.
  hud->UpdateWeaponSwitch(hero->nearestDroppedWeapon);
}

// The hero took a weapon: the small icon grows into the main spot when it is
// the one the display offered; any other weapon (a scripted hand-over) puts
// the display in order at once, or it would go on showing the old one.
void heroTookWeapon() {
  CHUDManager* hud = TheHUD;
  if (hud == nullptr) return;
  const PlayerEntity* hero = ControlledHero();
  if (hero != nullptr && hud->newWeapon != nullptr && hud->newWeapon == hero->currentWeapon &&
      hud->weaponState == HWS_IDLE)
    hud->UpdateWeaponDisplay();
  else
    hud->RefreshWeapon();
}

// A speech segment's subtitle: the key's line of that segment.
void showSpeechSubtitle(const char* key, int32_t line) {
  if (key == nullptr) return;
  zkPrintf("Subtitle: %s line %d\n", key, int(line));
  if (TheSubtitles == nullptr) return;
  if (CurrentStringTable == nullptr) {
    TheSubtitles->ShowSubtitleById(key, 0);
    return;
  }
  // The segment's line of the key's text ('*' separates the lines), cut to
  // what a text element holds.
  const char16_t* at = CurrentStringTable->Lookup(key, 0);
  for (int32_t skipped = 0; skipped < line && *at != 0; ++skipped) {
    while (*at != 0 && *at != u'*') ++at;
    if (*at == u'*') ++at;
  }
  char16_t text[COverlayText::kMaxText];
  int32_t n = 0;
  for (; at[n] != 0 && at[n] != u'*' && n < COverlayText::kMaxText - 1; ++n) text[n] = at[n];
  text[n] = 0;
  TheSubtitles->ShowSubtitle(text, 0);
}

bool gasSectionOn(const PlayerEntity* hero) { return hero != nullptr && (hero->modeFlags & HMF_GAS_RUNNING); }

void setOverlays(float time, bool show) {
  // The developer's "Hide Overlays!" keeps them off until it is switched off.
  if (show && HideOverlaysSwitch) return;
  if (show) {
    if (TheSubtitles != nullptr) TheSubtitles->Show(time);
    if (TheSniperScope != nullptr) TheSniperScope->Show(time);
    if (TheGoggles != nullptr) TheGoggles->Show(time);
  } else {
    if (TheSubtitles != nullptr) TheSubtitles->Hide(time);
    if (TheSniperScope != nullptr) TheSniperScope->Hide(time);
    if (TheGoggles != nullptr) TheGoggles->Hide(time);
  }
}

void setAll(float time, bool show) {
  if (show && HideOverlaysSwitch) return;
  if (TheHUD != nullptr) show ? TheHUD->Show(time) : TheHUD->Hide(time);
  setOverlays(time, show);
}


}  // namespace

void SetStageHudShown(float time, bool show) {
  if (TheHUD == nullptr) return;
  if (show)
    TheHUD->Show(time);
  else
    TheHUD->Hide(time);
}

void SetStageOverlaysShown(float time, bool show) { setOverlays(time, show); }

void SetStageScopeAlpha(float alpha) {
  if (TheSniperScope == nullptr) return;
  if (TheSniperScope->scopeOverlay != nullptr) TheSniperScope->scopeOverlay->SetPropertyComponent(OVP_COLOUR, 3, alpha);
  if (TheSniperScope->noiseLayer != nullptr) TheSniperScope->noiseLayer->SetPropertyComponent(OVP_COLOUR, 3, alpha);
}

void SetStageGoggleAlpha(float alpha) {
  if (TheGoggles != nullptr && TheGoggles->goggleOverlay != nullptr)
    TheGoggles->goggleOverlay->SetPropertyComponent(OVP_COLOUR, 3, alpha);
}

void ShowStageBossBar(CharacterEntity* boss) {
  if (TheHUD == nullptr || boss == nullptr || !(boss->kindFlags & EKF_CHARACTER)) return;
  const char* name = "???";
  switch (boss->kind) {
    case 13: name = "GRELL"; break;
    case 15: name = "BORSK"; break;
    case 16: name = "TAMSK"; break;
    case 17: name = "CASTREL"; break;
    default: break;
  }
  TheHUD->ShowBossBar(boss, name);
}

namespace {

// The HUD and the cameras as the heroes ask them.
class StageHeroDisplay final : public HeroDisplay {
 public:
  void UpdateHud(PlayerEntity* hero) override { heroHud(hero); }
  bool WeaponDisplayUp() override { return TheHUD == nullptr || TheHUD->WeaponDisplayUp(); }
  bool SwapPromptShown() override { return TheHUD == nullptr || TheHUD->smallIconState == HSI_SHOWN; }
  void RefreshWeapon() override {
    if (TheHUD != nullptr) TheHUD->RefreshWeapon();
  }
  void AnimateWeaponIcons() override {
    if (TheHUD != nullptr) TheHUD->AnimateWeaponIcons();
  }
  void UpdateWeaponDisplay() override { heroTookWeapon(); }
  bool CameraHeld() override { return StageCameraHoldsHero(); }
  void SetScopeAlpha(float alpha) override { SetStageScopeAlpha(alpha); }
  void SetGoggleAlpha(float alpha) override { SetStageGoggleAlpha(alpha); }
  void ShowActionArrow(int32_t side) override {
    if (TheHUD != nullptr) TheHUD->ShowActionArrow(side);
  }
  void HideActionArrows() override {
    if (TheHUD != nullptr) TheHUD->HideActionArrows();
  }
  void ShowBuddyHealth() override {
    if (TheHUD != nullptr) TheHUD->ShowBuddyHealth();
  }
};

StageHeroDisplay stageHeroDisplay;

// What the bosses ask of the stage: an in-level video, and (Castrel's
// scripted fight) the partner's health on the HUD.
class StageForBosses final : public BossStage {
 public:
  void PlayVideo(int32_t index, int32_t endStage) override { PlayInLevelVideo(index, endStage); }
  void ShowBuddyHealth() override {
    if (TheHUD != nullptr) TheHUD->ShowBuddyHealth();
  }
};
StageForBosses stageForBosses;

// The speech manager's subtitles on the HUD.
class HudSubtitles final : public SpeechSubtitles {
 public:
  void Show(const char* key, int32_t line) override { showSpeechSubtitle(key, line); }
};
HudSubtitles hudSubtitles;

}  // namespace

void InstallStageHud() {
  SetHeroDisplay(&stageHeroDisplay);
  SetBossStage(&stageForBosses);
  SetSpeechSubtitles(&hudSubtitles);
}

void CreateStageHud(MainGameGameState* state) {
  if (state == nullptr || state->world == nullptr) return;
  DestroyStageHud();
  COverlayManager* overlays = state->overlayManager;
  TheBuddyLocator = new CBuddyLocator;
  TheTargetMarkers = new CTargetMarkers;
  if (TheTargetMarkers != nullptr) TheTargetMarkers->world = state->world;
  TheHUD = new CHUDManager(overlays);
  TheSubtitles = new CSubtitleManager(overlays);
  TheSniperScope = new CSniperScopeManager(overlays);
  TheGoggles = new CGoggleManager(overlays);
  if (TheSniperScope != nullptr) {
    if (TheBuddyLocator != nullptr) TheBuddyLocator->marker = TheSniperScope->partnerMarker;
    if (TheTargetMarkers != nullptr)
      for (int32_t i = 0; i < CTargetMarkers::kSlots; ++i) TheTargetMarkers->markers[i] = TheSniperScope->targetMarkers[i];
  }
  setAll(0.0f, false);
  cutsceneSeen = CutsceneActive;
  gasHintShown = 0;
  hiddenForDeath = 0;
  lastHealth = -1;
  lastWeaponKind = -1;
  lastAmmo[0] = 0;
}

void DestroyStageHud() {
  delete TheGoggles;
  delete TheSniperScope;
  delete TheSubtitles;
  delete TheHUD;
  delete TheTargetMarkers;
  delete TheBuddyLocator;
  TheGoggles = nullptr;
  TheSniperScope = nullptr;
  TheSubtitles = nullptr;
  TheHUD = nullptr;
  TheTargetMarkers = nullptr;
  TheBuddyLocator = nullptr;
}

void UpdateStageHud(MainGameWorld* world) {
  if (world == nullptr || world->state != WORLD_RUNNING) return;
  // Cut-scenes play without the HUD: it goes when one starts and comes back
  // when it ends (unless the developer has the overlays hidden).
  if (CutsceneActive != cutsceneSeen) {
    cutsceneSeen = CutsceneActive;
    setAll(0.5f, !CutsceneActive && !HideOverlaysSwitch);
  }
  if (TheBuddyLocator != nullptr) TheBuddyLocator->Update();
  if (TheTargetMarkers != nullptr) TheTargetMarkers->Update();
  if (TheHUD != nullptr) TheHUD->Update();
  if (TheSubtitles != nullptr) TheSubtitles->Update();
  if (TheSniperScope != nullptr) TheSniperScope->Update();
  if (TheGoggles != nullptr) TheGoggles->Update();
}

void ShowStageHud(float time) { setAll(time, true); }
void HideStageHud(float time) { setAll(time, false); }

void HideStageHudForDeath() {
  if (hiddenForDeath) return;
  hiddenForDeath = 1;
  setAll(0.5f, false);
}

void StageHudOnPause(int32_t paused) {
  const PlayerEntity* hero = ControlledHero();
  if (TheHUD != nullptr) TheHUD->OnPause(paused);
  if (paused) {
    setOverlays(0.5f, false);
    if (TheHUD != nullptr && gasSectionOn(hero)) TheHUD->ShowGasMaskHint(0);
    return;
  }
  if (!CutsceneActive) setOverlays(0.5f, true);
  if (TheHUD != nullptr && gasSectionOn(hero) && !(hero->modeFlags & HMF_GAS_STOPPED)) TheHUD->ShowGasMaskHint(1);
}
