// The debrief's stage page in the demo's menu font: every character its
// values print has a glyph, and each label with the widest value it shows
// fits its line (labels start at x 0, values end at x 230; the font draws
// at 640 x 480 units).
#include <gtest/gtest.h>

#include <string>

#include "tools/assetkit/label_font.h"
#include "tools/demodata/demo_strings.h"

namespace {

std::string demoText(const char* key) {
  for (int i = 0; i < demodata::kGameStringCount; ++i)
    if (std::string(demodata::kGameStrings[i].key) == key) return demodata::kGameStrings[i].text;
  return key;
}

TEST(DebriefText, EveryStageLineFitsBesideItsValueInTheMenuFont) {
  constexpr int kFontScale = 2;  // the menu font of the demo data
  constexpr int kValueRight = 230;
  struct Line {
    const char* label;
    const char* widestValue;
  };
  const Line lines[] = {{"STR_STAGE_COMPLETE_DAMAGE", "$1,000,000"},
                        {"STR_STAGE_COMPLETE_EVIDENCE", "4/4"},
                        {"STR_STAGE_COMPLETE_ARRESTS", "99"},
                        {"STR_STAGE_COMPLETE_EXECUTES", "99"},
                        {"STR_GAMESTATS_GANG_MEMBERS_KILLED", "999"},
                        {"STR_STAGE_COMPLETE_ACCURACY", "100%"}};
  for (const Line& l : lines) {
    const std::string label = demoText(l.label);
    for (const char c : std::string(l.widestValue)) EXPECT_TRUE(assetkit::LabelHasGlyph(c)) << "'" << c << "'";
    EXPECT_LT(assetkit::LabelTextWidth(label, kFontScale) + assetkit::LabelTextWidth(l.widestValue, kFontScale),
              kValueRight)
        << label << " beside " << l.widestValue;
  }
}

}  // namespace
