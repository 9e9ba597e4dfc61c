// The credits: a column of text lines scrolling up the screen over 115 s,
// ended by the scroll's end or a press after the first two seconds.
#pragma once

#include <cstdint>

#include "game/overlay/overlaymenu.h"

class FrontEndGameState;
class COverlayManager;

class CCredits {
 public:
  static constexpr int32_t kMaxLines = 225;
  CCredits(FrontEndGameState* state, COverlayManager* manager);
  virtual ~CCredits() = default;
  CCredits(const CCredits&) = delete;
  CCredits& operator=(const CCredits&) = delete;

  void AddHeading(const char* key);
  void AddName(const char* key);
  void AddBlankLine();
  void Start(int32_t on);
  void Update();
  static int32_t OnInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a, COverlayMenuItem* b,
                         int32_t code);

  FrontEndGameState* state = nullptr;
  COverlayManager* manager = nullptr;
  COverlayMenu* menu = nullptr;
  COverlayText* lines[kMaxLines] = {};
  COverlayImage* backdrop = nullptr;
  COverlayImage* masks[4] = {};  // upper solid, upper gradient, lower gradient, lower solid
  int32_t running = 0;
  int32_t lineCount = 0;
  float inputGuard = 0.0f;

 private:
  void AddLine(const char16_t* text);
};

// The keys of the credits list in order: "H:" a heading, "N:" a name, "" a blank line.
extern const char* const CreditsList[];
extern const int32_t CreditsListLength;
