// CApPellimoreComputerScreen: the captain's full-screen "computer" over the
// office view: a blue backdrop with side strips, the unit's logo, the act's
// picture, a faint spinning 3D logo, up to eight statistics lines typed out
// one character at a time, and a prompt to continue. The debriefing scene
// builds it once, feeds it the lines, shows and hides it and draws its
// backdrop; the current state's overlay manager draws its elements.
#pragma once

#include <cstdint>

#include "game/overlay/overlayelements.h"
#include "game/shell/util.h"

class COverlayManager;
class COverlaySet;
class ResourceActor;
class ResourceTexture;

class CApPellimoreComputerScreen {
 public:
  static constexpr int32_t kLines = 8;
  CApPellimoreComputerScreen();
  virtual ~CApPellimoreComputerScreen();
  CApPellimoreComputerScreen(const CApPellimoreComputerScreen&) = delete;
  CApPellimoreComputerScreen& operator=(const CApPellimoreComputerScreen&) = delete;

  void Build();
  void AddLine(int32_t n, const char16_t* text, float r, float g, float b, float scale);
  void ShowLine(int32_t n, float delay);
  bool IsLineTyped(int32_t n) const;
  void ShowContinuePrompt();
  void Show();
  void Hide();
  void Update();
  void Render();

  int32_t shown = 0;
  COverlaySet* set = nullptr;
  COverlayManager* manager = nullptr;
  COverlayText* lines[kLines] = {};
  COverlayText* prompt = nullptr;
  ResourceTexture* logoTexture = nullptr;
  ResourceTexture* actTexture = nullptr;
  TransformState transform;
  ResourceActor* logoModel = nullptr;
  OverlayModelSource logoSource;
  COverlayModel* spinningLogo = nullptr;
};

// The act picture's number for a story position (2, 6, 10, 13, 17 give 1 to
// 5); 0 for any other.
int32_t CaptainActNumber(int32_t storyStageIndex);
// The spin angle of the logo, shared by every screen of the program's life.
extern float CaptainLogoSpin;
