// A target range without a world: the manager with the demo range's spline
// (five lanes of seven points, twenty cross segments), targets of each kind
// registered with it, and the subtitles it shows recorded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/entities/targetentity.h"
#include "game/hud/targetrange.h"
#include "game/shell/gamesettings.h"
#include "tests/game/shell/shell_fixture.h"

namespace rangetest {

inline std::vector<std::u16string>& Subtitles() {
  static std::vector<std::u16string> shown;
  return shown;
}

// The range's surroundings for a test: subtitles kept in Subtitles(), a pause
// always allowed, and whatever a test sets for the rest (unset: no pause,
// nothing happens).
class FakeRangeSurroundings final : public TargetRangeSurroundings {
 public:
  std::function<bool(int32_t)> pauseWithPage;
  std::function<void()> clearSubtitle, endTraining;
  void ShowSubtitle(const char16_t* text) override { Subtitles().push_back(text); }
  void ShowSubtitleById(const char* key) override {
    keys.push_back(key);
    Subtitles().push_back(RangeText(key));
  }
  std::vector<std::string> keys;  // shown by their key
  void ClearSubtitle() override {
    if (clearSubtitle) clearSubtitle();
  }
  bool PauseWithPage(int32_t outro) override { return pauseWithPage ? pauseWithPage(outro) : false; }
  bool PauseAllowed() override { return true; }
  void EndTraining() override {
    if (endTraining) endTraining();
  }
};

inline FakeRangeSurroundings& Surroundings() {
  static FakeRangeSurroundings surroundings;
  return surroundings;
}

class RangeTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Subtitles().clear();
    Surroundings() = FakeRangeSurroundings{};
    SetTargetRangeSurroundings(&Surroundings());
    FrameTime = 0.02f;
  }
  void TearDown() override {
    targets_.clear();
    manager_.reset();
    SetTargetRangeSurroundings(nullptr);
    ShellTest::TearDown();
  }
  // The manager in the front end's range mode, with `normal` normal targets,
  // five civilians, five with a gun and five accuracy targets.
  CTargetManager& Make(int32_t rangeMode, int32_t normal = 5) {
    manager_ = std::make_unique<CTargetManager>(nullptr, rangeMode);
    CTargetManager& m = *manager_;
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 7; ++k) m.points.push_back(ZVector{-450.0f + 150.0f * float(k), 0, 900.0f + 250.0f * float(r), 1});
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 6; ++k) m.segments.push_back({int16_t(r * 7 + k), int16_t(r * 7 + k + 1)});
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 5; ++c) m.segments.push_back({int16_t(r * 7 + c + 1), int16_t((r + 1) * 7 + c + 1)});
    const int32_t counts[4] = {normal, 5, 5, 5};
    for (int32_t kind = 0; kind < 4; ++kind)
      for (int32_t i = 0; i < counts[kind]; ++i) {
        auto t = std::make_unique<TargetEntity>("target");
        t->type = kind;
        t->manager = &m;
        m.AddTarget(t.get());
        targets_.push_back(std::move(t));
      }
    return m;
  }
  // Every target of a list taken down (state 8).
  static void Down(TargetEntity* const* list, int32_t count) {
    for (int32_t i = 0; i < count; ++i) list[i]->state = TargetEntity::HIDDEN;
  }
  static bool Shown(const char* key) {
    const std::u16string wanted(key, key + std::char_traits<char>::length(key));
    for (const std::u16string& s : Subtitles())
      if (s == wanted) return true;
    return false;
  }
  static int Count(const char* key) {
    const std::u16string wanted(key, key + std::char_traits<char>::length(key));
    int n = 0;
    for (const std::u16string& s : Subtitles()) n += s == wanted ? 1 : 0;
    return n;
  }

  std::unique_ptr<CTargetManager> manager_;
  std::vector<std::unique_ptr<TargetEntity>> targets_;
};

}  // namespace rangetest
