// The captain's review page of the debrief: the act's statistics rated line
// by line, the overall rating, the spoken comments on damage and evidence
// with their subtitles, and the rewards the ratings grant.
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "game/audio/speechstream.h"
#include "game/hud/debrief.h"
#include "game/hud/debrief_text.h"
#include "game/overlay/menusound.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourcestringtable.h"

namespace {

// The blue component is above 1, and reviewText passes only these three values with an alpha of
// 1.0, so the fourth entry matters just where the whole array is handed over, as for the subtitle
// box.
constexpr float kTextColour[4] = {0.8823529f, 0.8823529f, 1.1333333f, 1.0f};
// Indices into GameStats::words. The challenge grades take words 59 to 71, one for each number
// from 0 to 12; the mugshots share one word of bits; cheat n has word 76 + n; the last two hold
// one bit per act.
constexpr int kChallengeWord = 59, kMugshotWord = 73, kCheatWord = 76, kPerfectActWord = 88, kWorstActWord = 89;

// A reward of an act: a mugshot or a target-range challenge.
struct Reward {
  bool mugshot;
  int32_t number;
};
// The three tables are indexed by the act itself, 1 to 5, so entry 0 is only a filler. Callers
// must pass validAct first.
constexpr int32_t kBestTimeChallenge[6] = {0, 1, 5, 7, 9, 3};
constexpr int32_t kPerfectMugshot[6] = {0, 8, 6, 5, 7, 4};
// Act 1 gives mugshot 11 for the worst rating, act 2 gives challenge 10: the flag decides which of
// the two number ranges the value belongs to.
constexpr Reward kWorstReward[6] = {{false, 0}, {true, 11}, {false, 10}, {true, 2}, {false, 11}, {true, 17}};

bool validAct(int32_t act) { return act >= 1 && act <= 5; }

// Opens a challenge by raising its grade from 0 to 1. A grade that is already set is left alone,
// so a repeated act neither lowers it nor announces the challenge again. The caller must have
// cleared *newRange, as it is only ever raised here.
void grantChallenge(GameStats& totals, int32_t challenge, int32_t* newRange) {
  if (challenge < 0 || challenge > 12) return;
  int32_t& grade = totals.words[kChallengeWord + challenge];
  if (grade != 0) return;
  grade = 1;
  *newRange = 1;
}

// Sets the mugshot's bit in the shared word; mugshot 8, for example, is bit 0x100. If the bit is
// already there nothing is written, so both outputs keep what the caller put in them. newMugshot
// may be null.
void grantMugshot(GameStats& totals, int32_t mugshot, int32_t* newReward, int32_t* newMugshot) {
  const int32_t bit = int32_t(1u << mugshot);
  if (totals.words[kMugshotWord] & bit) return;
  totals.words[kMugshotWord] |= bit;
  if (newMugshot != nullptr) *newMugshot = mugshot;
  *newReward = 1;
}

// Bit 1 of the cheat's word is the one tested; other bits in the word do not count as unlocked.
bool cheatUnlocked(const GameStats& totals, int32_t n) { return (totals.words[kCheatWord + n] & 2) != 0; }

// Takes the position in units of the 640 x 480 layout and scales it to the screen. The overlay
// comes from new and shows nowhere until the caller adds it to a set.
COverlayText* reviewText(float x, float y, const char16_t* text, uint32_t overlayFlags) {
  return new COverlayText(x * LayoutScaleX(), y * LayoutScaleY(), text, GameFont, kTextColour[0], kTextColour[1],
                          kTextColour[2], 1.0f, overlayFlags, 0, 0.0f, 0.0f, 0.0f);
}

void upperCase(char* text) {
  // The cast to uint8_t matters: toupper is undefined for negative values, which a plain char
  // above 127 can be.
  for (; *text != 0; ++text) *text = char(std::toupper(uint8_t(*text)));
}

bool subtitlesOn() { return TheGameOptions != nullptr && TheGameOptions->subtitles != 0; }

int32_t wideLength(const char16_t* text) {
  int32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

// The same maximum is printed after the slash in the evidence value and picks the evidence
// thresholds in RateActStats, so a change here moves both.
int32_t ActEvidenceMaximum(int32_t act) {
  switch (act) {
    case 1: return 8;
    case 4: return 7;
    default: return 12;
  }
}

// Rates, in this order, damage, disarms, executions, evidence and time. The order is shared with
// the review's lines and with OverallRating. Pass null for values to get the ratings without the
// texts.
void RateActStats(const GameStats& r, int32_t act, int32_t ratings[5], char values[5][32]) {
  const int32_t damage = r.words[0], damageTotal = r.words[55];
  const int32_t arrests = r.words[3], executions = r.words[4], enemies = r.words[54];
  // A record with no damage value or no enemy says nothing about its share:
  // damage is rated by whether any was done, disarms and executions average.
  if (damageTotal > 0) {
    // The product is taken in 64 bits because damage above 21,474,836 times 100 would not fit in
    // 32. The division drops the fraction: 259 of 1000 gives 25 and is good, 260 gives 26 and is
    // average.
    const int32_t p = int32_t(int64_t(damage) * 100 / damageTotal);
    ratings[0] = p < 26 ? STAT_GOOD : (p < 66 ? STAT_AVERAGE : STAT_BAD);
  } else {
    ratings[0] = damage == 0 ? STAT_GOOD : STAT_BAD;
  }
  if (enemies > 0) {
    // The two shares use the same limits with opposite meaning. With 20 enemies, one arrest is 5
    // percent and rates bad, while one execution is also 5 percent and rates good.
    const int32_t pa = arrests * 100 / enemies, pe = executions * 100 / enemies;
    ratings[1] = pa < 6 ? STAT_BAD : (pa < 16 ? STAT_AVERAGE : STAT_GOOD);
    ratings[2] = pe < 6 ? STAT_GOOD : (pe < 16 ? STAT_AVERAGE : STAT_BAD);
  } else {
    ratings[1] = ratings[2] = STAT_AVERAGE;
  }
  const int32_t found = r.words[1] + r.words[2], maximum = ActEvidenceMaximum(act);
  // The acts with 12 pieces need 9 for good and 6 for average; those with 7 or 8 pieces need 6 and
  // 4. Five pieces are therefore bad in act 2 but average in act 1.
  if (maximum == 12)
    ratings[3] = found >= 9 ? STAT_GOOD : (found >= 6 ? STAT_AVERAGE : STAT_BAD);
  else
    ratings[3] = found >= 6 ? STAT_GOOD : (found >= 4 ? STAT_AVERAGE : STAT_BAD);
  const float time = r.PlayTime();
  const float limit = act == 1 || act == 4 ? 600.0f : 900.0f;
  // Time never rates bad. The limit itself is already too slow: exactly 600 seconds in act 1 is
  // average.
  ratings[4] = time < limit ? STAT_GOOD : STAT_AVERAGE;
  if (values == nullptr) return;
  char grouped[24];  // the widest value, "-2,147,483,648", with room; "$" and it fit 32
  FormatWithCommas(damage, grouped, sizeof grouped);
  std::snprintf(values[0], 32, "$%s", grouped);
  std::snprintf(values[1], 32, "%d", int(arrests));
  std::snprintf(values[2], 32, "%d", int(executions));
  std::snprintf(values[3], 32, "%d/%d", int(found), int(maximum));
  // A negative time is shown as zero. 3725 seconds become 1 hour, 3725 / 60 % 60 = 2 minutes and 5
  // seconds, printed as 01:02:05.
  const int32_t seconds = time > 0.0f ? int32_t(time) : 0;
  std::snprintf(values[4], 32, "%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

// Counts only the first four ratings; the time at index 4 has its own reward and does not weigh
// here. Three good lines give RATING_LAW_MAN even if the fourth is bad, and two good with two bad
// fall through to the average.
ReviewRating OverallRating(const int32_t ratings[5]) {
  int good = 0, bad = 0;
  for (int i = 0; i < 4; ++i) {
    if (ratings[i] == STAT_GOOD) ++good;
    if (ratings[i] == STAT_BAD) ++bad;
  }
  if (good == 4) return RATING_PERFECT_COP;
  if (good == 3) return RATING_LAW_MAN;
  if (bad == 3) return RATING_LOOSE_CANNON;
  if (bad == 4) return RATING_BAD_KEST;
  return RATING_AVERAGE_COP;
}

// Writes the grants into totals and reports what is new: newReward for mugshots and cheats,
// newRange for challenges. The three flags are reset on entry, but *newMugshot is written only on
// a fresh grant, so the caller must preset it.
void GrantReviewRewards(GameStats& totals, int32_t act, int32_t timeRating, ReviewRating rating, int32_t* newReward,
                        int32_t* newRange, int32_t* cheatGranted, int32_t* newMugshot) {
  *newReward = *newRange = *cheatGranted = 0;
  if (validAct(act)) {
    if (timeRating == STAT_GOOD) grantChallenge(totals, kBestTimeChallenge[act], newRange);
    if (rating == RATING_PERFECT_COP) grantMugshot(totals, kPerfectMugshot[act], newReward, newMugshot);
    if (rating == RATING_BAD_KEST) {
      const Reward& w = kWorstReward[act];
      if (w.mugshot)
        grantMugshot(totals, w.number, newReward, newMugshot);
      else
        grantChallenge(totals, w.number, newRange);
    }
  }
  // Bits 1 to 5, one for each act: 2 + 4 + 8 + 16 + 32 = 0x3E. Bit 0 stays unused because acts
  // count from 1.
  constexpr int32_t kAllActs = 0x3E;
  // The act masks are filled by FillReviewStats, so that must have run first for the current act
  // to count. Testing the cheat's own word keeps an unlocked cheat from being announced again.
  if ((totals.words[kPerfectActWord] & kAllActs) == kAllActs && !cheatUnlocked(totals, 4)) {
    UnlockCheat(4);
    *newReward = *cheatGranted = 1;
  }
  if ((totals.words[kWorstActWord] & kAllActs) == kAllActs && !cheatUnlocked(totals, 5)) {
    UnlockCheat(5);
    *newReward = *cheatGranted = 1;
  }
}

// Record 1 is reviewed when AllStagesRun is set, record 3 otherwise. Leaving the page clears both
// the flag and record 3, so the choice holds only while the page is up.
GameStats& PostLevelDeBriefGameState::ReviewRecord() { return AllStagesRun ? GameStatsRecords[1] : GameStatsRecords[3]; }

// Creates the page's overlays in their closed state, fills in the texts, swaps the overlay sets
// and arms the state that RevealStats then works through. Without the speech package the page
// still runs, because the comment methods then simply pass on to the next line.
void PostLevelDeBriefGameState::BuildReviewPage() {
  const float sx = LayoutScaleX(), sy = LayoutScaleY();
  speechPackage = zkPcOpenPackage("pelsp_uk");
  if (speechPackage != nullptr) {
    zLoadPackageResources(speechPackage, 1u << ZRESOURCETYPE_ASTR, ZRESOURCE_GROUP_NONE, 0xDEFA);
    speech = new SpeechStream;
  } else {
    zkPrintf("PostLevelDeBriefGameState::BuildReviewPage: *** WARNING *** no speech package \"pelsp_uk\"; the review is silent\n");
  }
  page = 1;
  reviewTitle = reviewText(0.0f, 170.0f, MissionText("STR_PELLIMORE_REVIEW_TITLE"), OVF_BLEND0);
  reviewTitle->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0.0f, 0.0f);
  reviewSet->AddOverlay(reviewTitle);
  static const char* const kLabels[6] = {"STR_PELLIMORE_REVIEW_DAMAGE",    "STR_PELLIMORE_REVIEW_DISARMS",
                                         "STR_PELLIMORE_REVIEW_EXECUTIONS", "STR_PELLIMORE_REVIEW_EVIDENCE",
                                         "STR_PELLIMORE_REVIEW_TIME",       "STR_PELLIMORE_REVIEW_BAD_KEST_RATING"};
  // Six lines, 25 units apart, from y = 130 down to y = 5. The sixth holds the overall rating in
  // its value text and has no rating text, hence the tests for i < 5, which also keep ratingTexts
  // from being read past its end.
  for (int i = 0; i < 6; ++i) {
    const float y = 130.0f - 25.0f * float(i);
    reviewLabels[i] = reviewText(-40.0f, y, MissionText(kLabels[i]), OVF_BLEND0 | OVF_ANCHOR_RIGHT);
    reviewValues[i] = reviewText(-35.0f, y, u"", OVF_BLEND0 | OVF_ANCHOR_LEFT);
    if (i < 5) ratingTexts[i] = reviewText(195.0f, y, u"", OVF_BLEND0 | OVF_ANCHOR_RIGHT);
    for (COverlayText* t : {reviewLabels[i], reviewValues[i], i < 5 ? ratingTexts[i] : nullptr}) {
      if (t == nullptr) continue;
      // The vertical scale starts at 0, so the line is flat and unseen until RevealReviewLine
      // opens it.
      t->SetProperty(OVP_SCALE, sx, 0.0f, 0.0f, 0.0f);
      reviewSet->AddOverlay(t);
    }
  }
  // The mugshot text is the default for this notice; ShowUnlocks replaces it when a cheat was
  // granted.
  rewardNotice = reviewText(0.0f, -35.0f, MissionText("STR_GAMESTATS_NEW_MUGSHOT"), OVF_BLEND0);
  rangeNotice = reviewText(0.0f, -65.0f, MissionText("STR_GAMESTATS_NEW_TARGETRANGE"), OVF_BLEND0);
  for (COverlayText* t : {rewardNotice, rangeNotice}) {
    // The notices are hidden twice, by alpha and by a vertical scale of 0. ShowRewardNotices has
    // to undo both.
    t->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    t->SetProperty(OVP_SCALE, sx, 0.0f, 0.0f, 0.0f);
    reviewSet->AddOverlay(t);
  }
  subtitleBox = new COverlayText(0.0f, -200.0f * sy, 400.0f * sx, 100.0f * sy, -5.0f, u"", GameFont, kTextColour,
                                 OVF_BLEND0 | OVF_ANCHOR_BOTTOM, 4, OTF_BOX, 0.0f, 0.0f, 0.0f);
  // Only the alpha hides the subtitle box. Its scale is full from the start, so ShowSubtitleText
  // just fades it in.
  subtitleBox->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  subtitleBox->SetProperty(OVP_SCALE, sx, sy, 0.0f, 0.0f);
  reviewSet->AddOverlay(subtitleBox);
  const float grey[4] = {0.7f, 0.7f, 0.7f, 1.0f}, black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  reviewPanelSet->AddOverlay(
      new COverlayImage(0.0f, 0.0f, 450.0f * sx, 640.0f * sy, nullptr, grey, black, OVF_VGRADIENT | OVF_BLEND3, 0));
  // Has to come after the loop above, as it writes into the value and rating texts created there.
  FillReviewStats();
  stageSet->Hide(1.0f, 0.0f);
  blueSet->Hide(1.0f, 1.0f);
  foregroundSet->Hide(1.0f, 0.0f);
  dummySet->Hide(1.0f, 0.0f);
  orangeSet->Show(1.0f, 2.0f);
  reviewPanelSet->Show(1.0f, 2.5f);
  reviewSet->Show(1.0f, 3.0f);
  Controllers[CurrentController & 3].LockOutAllChannels(2.0f);
  if (DebriefSurroundings* s = TheDebriefSurroundings()) s->HideSavePrompts();
  // The first line opens after five seconds in SPEECH_TIMED; RevealStats counts the timer down.
  revealIndex = 0;
  reviewTimer = 5.0f;
  speechPhase = SPEECH_TIMED;
  pulseOn = pulseUnlock = pulseCheat = 0;
  zkPrintf("PostLevelDeBriefGameState: the review page of act %d opens\n", int(CurrentAct));
}

// Rates the record, stores the ratings for the comments and rewards that follow, and writes the
// texts. It also marks the act in the totals if its rating is the best or the worst; these marks
// add up over several acts.
void PostLevelDeBriefGameState::FillReviewStats() {
  char values[5][32];
  RateActStats(ReviewRecord(), CurrentAct, statRatings, values);
  overallRating = OverallRating(statRatings);
  GameStats& totals = GameStatsRecords[2];
  // Act 3, for example, sets bit 3, the value 8. A bit once set is kept, so a weaker later run of
  // the same act does not take it back.
  if (validAct(CurrentAct) && overallRating == RATING_PERFECT_COP) totals.words[kPerfectActWord] |= 1 << CurrentAct;
  if (validAct(CurrentAct) && overallRating == RATING_BAD_KEST) totals.words[kWorstActWord] |= 1 << CurrentAct;
  for (int i = 0; i < 5; ++i) {
    char16_t wide[32];
    WidenText(wide, 32, values[i]);
    reviewValues[i]->SetText(wide, nullptr);
    // An average rating leaves the key null and the text blank. A good time has its own wording.
    const char* key = nullptr;
    if (statRatings[i] == STAT_GOOD)
      key = i == 4 ? "STR_PELLIMORE_REVIEW_BEST_TIME" : "STR_PELLIMORE_REVIEW_STAT_RATING_GOOD";
    else if (statRatings[i] == STAT_BAD)
      key = "STR_PELLIMORE_REVIEW_STAT_RATING_BAD";
    ratingTexts[i]->SetText(key != nullptr ? MissionText(key) : u"", nullptr);
  }
  // Indexed by overallRating, so the order must follow the values of ReviewRating.
  static const char* const kRatingKeys[5] = {
      "STR_PELLIMORE_REVIEW_RATING_PERFECT_COP", "STR_PELLIMORE_REVIEW_RATING_LAW_MAN",
      "STR_PELLIMORE_REVIEW_RATING_AVERAGE_COP", "STR_PELLIMORE_RATING_LOOSE_CANNON", "STR_PELLIMORE_RATING_BAD_KEST"};
  reviewValues[5]->SetText(MissionText(kRatingKeys[overallRating]), nullptr);
  zkPrintf("PostLevelDeBriefGameState: review ratings %d %d %d %d %d, overall %d\n", int(statRatings[0]),
           int(statRatings[1]), int(statRatings[2]), int(statRatings[3]), int(statRatings[4]), int(overallRating));
}

// Must run once per review: a second call would find everything granted already and reset the
// flags that ShowRewardNotices reads. RevealStats ensures this by moving to SPEECH_DONE after
// either of its two calls.
void PostLevelDeBriefGameState::ShowUnlocks() {
  // The -1 tells "no new mugshot" apart from any real number, since GrantReviewRewards leaves the
  // variable alone when nothing is granted.
  int32_t cheat = 0, mugshot = -1;
  GrantReviewRewards(GameStatsRecords[2], CurrentAct, statRatings[4], ReviewRating(overallRating), &newRewardFlag,
                     &newRangeFlag, &cheat, &mugshot);
  if (mugshot >= 0) {
    LastReward = mugshot;
    if (DebriefSurroundings* s = TheDebriefSurroundings()) s->SetNewMugshotIndex(mugshot);
  }
  // Mugshot and cheat share one notice. If both come in the same review, the cheat's text is the
  // one shown.
  if (cheat && rewardNotice != nullptr) rewardNotice->SetText(MissionText("STR_GAMESTATS_NEW_CHEAT"), nullptr);
  zkPrintf("PostLevelDeBriefGameState: review rewards: reward %d, range %d, cheat %d, mugshot %d\n", int(newRewardFlag),
           int(newRangeFlag), int(cheat), int(mugshot));
}

// The notices of the rewards just granted open and pulse.
void PostLevelDeBriefGameState::ShowRewardNotices(bool sound) {
  const float sy = LayoutScaleY();
  bool any = false;
  if (newRewardFlag && rewardNotice != nullptr) {
    rewardNotice->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
    // Opens from flat to 1.2 times the layout scale, the same size that RevealStats passes to
    // UpdateNoticePulse.
    rewardNotice->AnimateComponent(OVP_SCALE, 1, 1.2f * sy, 0.25f, 0.0f, 0);
    pulseUnlock = 1;
    any = true;
  }
  if (newRangeFlag && rangeNotice != nullptr) {
    rangeNotice->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
    rangeNotice->AnimateComponent(OVP_SCALE, 1, 1.2f * sy, 0.25f, 0.0f, 0);
    pulseCheat = 1;
    any = true;
  }
  if (any) {
    pulseOn = 1;
    // The skip path passes false because it plays the same sample itself, whether or not there is
    // a reward.
    if (sound) PlayMenuSampleByName("s_explode.wav", 0);
  }
}

// Opens one line by growing its vertical scale to full size in a quarter of a second. The line
// must be 0 to 5. Calling it for a line that is already open is harmless, which the skip relies
// on.
void PostLevelDeBriefGameState::RevealReviewLine(int32_t line) {
  const float sy = LayoutScaleY();
  for (COverlayText* t : {reviewLabels[line], reviewValues[line]}) {
    t->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
    t->AnimateComponent(OVP_SCALE, 1, sy, 0.25f, 0.0f, 0);
  }
  if (line < 5 && ratingTexts[line] != nullptr) {
    ratingTexts[line]->AnimateComponent(OVP_SCALE, 1, sy, 0.25f, 0.0f, 0);
    // The first line to open starts the pulse; the test keeps later lines from setting its phase
    // back.
    if (!pulseOn) {
      pulseOn = 1;
      pulsePhase = 0;
      pulseTimer = 0.0f;
    }
  }
}

void PostLevelDeBriefGameState::ShowSubtitleText(const char16_t* text, float fadeTime) {
  if (subtitleBox == nullptr) return;
  subtitleBox->SetText(text, nullptr);
  subtitleBox->AnimateComponent(OVP_COLOUR, 3, 1.0f, fadeTime, 0.0f, 0);
  subtitleShown = 1;
  // Reading time is 0.105 seconds per UTF-16 unit: a text of 40 units stays 4.2 seconds before
  // RevealStats fades it. An empty text runs out at the next update.
  subtitleTimer = 0.105f * float(wideLength(text));
}

// Starts the spoken comment for the damage line and its first subtitle. RevealStats does not
// advance revealIndex for this line, so it must be advanced here if there is no speech, or later
// when the clip ends.
void PostLevelDeBriefGameState::PlayDamageComment() {
  if (speechPackage == nullptr || speech == nullptr) {
    speechPhase = SPEECH_TIMED;
    ++revealIndex;
    return;
  }
  // Set before the clip is opened. If opening fails, RevealStats finds the stream closed in this
  // phase and moves on.
  speechPhase = SPEECH_STARTING;
  const GameStats& r = ReviewRecord();
  const float ratio = r.words[55] != 0 ? float(r.words[0]) / float(r.words[55]) : 0.0f;
  // Variant 1 is for the heaviest damage and 5 for the lightest. In act 3, 700 of 1000 gives 0.7
  // and so cappel_dam_l3_v2.wav. A record without a damage total counts as 0 and gets variant 5.
  const int32_t v = ratio > 0.8f ? 1 : ratio > 0.6f ? 2 : ratio > 0.4f ? 3 : ratio > 0.2f ? 4 : 5;
  char file[64];
  std::snprintf(file, sizeof file, "cappel_dam_l%d_v%d.wav", int(CurrentAct), int(v));
  if (subtitlesOn()) {
    subtitleLine = 0;
    // The key is kept in the object, because RevealStats uses it with a rising subtitleLine to
    // fetch the following lines.
    std::snprintf(subtitleKey, sizeof subtitleKey, "STR_PELLIMORESUBTITLE_L%d_DAMAGE_%d", int(CurrentAct), int(v));
    char16_t line[512];
    if (CurrentStringTable != nullptr) CurrentStringTable->GetLine(line, 512, subtitleKey, 0);
    else WidenText(line, 512, subtitleKey);
    ShowSubtitleText(line, 0.25f);
  }
  const bool opened = speech->Open(speechPackage, file, nullptr);
  zkPrintf("PostLevelDeBriefGameState: damage comment %s%s\n", file, opened ? "" : " is missing");
}

void PostLevelDeBriefGameState::PlayEvidenceComment() {
  if (speechPackage == nullptr || speech == nullptr) {
    speechPhase = SPEECH_TIMED;
    ++revealIndex;
    return;
  }
  speechPhase = SPEECH_STARTING;
  // One random number goes into both the file name and the subtitle key, so the text matches the
  // clip that is heard.
  const int32_t n = zRandom() % 3 + 1;
  // Indexed by the evidence rating, so the order must follow the STAT_ values. A rating out of
  // range falls back to "average".
  static const char* const kWords[3] = {"average", "good", "bad"};
  const int32_t rating = statRatings[3] >= 0 && statRatings[3] <= 2 ? statRatings[3] : 0;
  char file[64];
  std::snprintf(file, sizeof file, "cappel_evid_%s_0%d.wav", kWords[rating], int(n));
  if (subtitlesOn()) {
    subtitleLine = 0;
    std::snprintf(subtitleKey, sizeof subtitleKey, "STR_PELLIMORESUBTITLE_EVIDENCE_%s_%d", kWords[rating], int(n));
    // The words are lower case for the file names, while the keys are upper case: "good" and 2 end
    // as STR_PELLIMORESUBTITLE_EVIDENCE_GOOD_2.
    upperCase(subtitleKey);
    char16_t line[512];
    if (CurrentStringTable != nullptr) CurrentStringTable->GetLine(line, 512, subtitleKey, 0);
    else WidenText(line, 512, subtitleKey);
    ShowSubtitleText(line, 1.0f);
  }
  const bool opened = speech->Open(speechPackage, file, nullptr);
  zkPrintf("PostLevelDeBriefGameState: evidence comment %s%s\n", file, opened ? "" : " is missing");
}

// Advances the review by one frame. SPEECH_TIMED opens the next line when its timer runs out; the
// damage and evidence lines go through SPEECH_STARTING and SPEECH_SPEAKING and return to
// SPEECH_TIMED when the clip is over. After the sixth line the rewards follow and SPEECH_DONE
// waits for the button.
void PostLevelDeBriefGameState::RevealStats() {
  UpdateNoticePulse(1.3f, 1.2f, true);
  if (speech != nullptr) speech->Update();
  if (subtitleShown) {
    subtitleTimer -= FrameTime;
    if (subtitleTimer <= 0.0f) {
      subtitleBox->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.25f, 0.0f, 0);
      subtitleShown = 0;
    }
  }
  switch (speechPhase) {
    case SPEECH_STARTING:
      if (speech == nullptr || !speech->open) {
        // A comment whose clip did not open has nothing to wait for.
        speechPhase = SPEECH_TIMED;
        ++revealIndex;
      } else if (speech->paused && !speech->starting) {
        // The stream is opened first and played only once it is paused and no longer starting, so
        // the phase stays here for as many frames as that takes.
        speech->PlayNextSegment();
        speechPhase = SPEECH_SPEAKING;
      }
      break;
    case SPEECH_SPEAKING:
      // Sound and subtitle step together: each finished segment starts the next one and fetches
      // the next line of the same key.
      if (speech->open && speech->segmentFinished) {
        speech->PlayNextSegment();
        if (subtitlesOn()) {
          char16_t line[512] = {};
          ++subtitleLine;
          if (CurrentStringTable != nullptr) CurrentStringTable->GetLine(line, 512, subtitleKey, subtitleLine);
          // The box is faded in again only if its reading time had already run out; otherwise the
          // text is just exchanged.
          if (!subtitleShown) subtitleBox->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.25f, 0.0f, 0);
          subtitleBox->SetText(line, nullptr);
          subtitleShown = 1;
          subtitleTimer = 0.105f * float(wideLength(line));
        }
      }
      // Checked separately after the segment step, so a stream that is closed by now ends the
      // comment in this same frame.
      if (!speech->open) {
        ++revealIndex;
        speechPhase = SPEECH_TIMED;
      }
      break;
    case SPEECH_TIMED:
      reviewTimer -= FrameTime;
      if (reviewTimer > 0.0f) break;
      // Values 0 to 5 open a line; 6 means all lines are open and the rewards are due.
      if (revealIndex < 6) {
        const int32_t line = revealIndex;
        RevealReviewLine(line);
        if (line < 5) PlayMenuSampleByName("s_ge_stattext.wav", 0);
        reviewTimer = 1.5f;
        zkPrintf("PostLevelDeBriefGameState: review line %d revealed\n", int(line));
        if (line == 0 || line == 3) {
          // The comment itself is the pause here, so the next line opens as soon as the phase is
          // back at SPEECH_TIMED.
          reviewTimer = 0.0f;
          if (line == 0)
            PlayDamageComment();
          else
            PlayEvidenceComment();
        } else {
          if (line == 5) {
            PlayMenuSampleByName("s_explode.wav", 0);
            reviewTimer = 2.5f;
          }
          ++revealIndex;
        }
      } else {
        // Sets the flags and the notice text that ShowRewardNotices then displays, so the order
        // matters.
        ShowUnlocks();
        ShowRewardNotices(true);
        speechPhase = SPEECH_DONE;
        zkPrintf("PostLevelDeBriefGameState: the review has ended\n");
      }
      break;
    default:
      break;
  }
  if (!Controllers[CurrentController & 3].Pressed(18)) return;
  PlayMenuSound(0);
  // The button has two meanings: after the end it leaves the page, before it the review is cut
  // short. A skip therefore takes a second press to leave.
  if (speechPhase == SPEECH_DONE) {
    if (!AllStagesRun) {
      ++StoryStep;
    } else {
      AllStagesRun = 0;
      returnWord = -1;
    }
    step = DEBRIEF_HIDE_AND_SAVE;
    page = 0;
    // ReviewRecord may point to this record, so it is cleared only when the page is done with it.
    GameStatsRecords[3].Clear();
    pulseOn = 0;
    zkPrintf("PostLevelDeBriefGameState: the review page is left\n");
    return;
  }
  // A press before the end shows everything at once.
  for (int32_t line = 0; line < 6; ++line) RevealReviewLine(line);
  ShowUnlocks();
  ShowRewardNotices(false);
  // Stops a comment that is still being spoken. The phase set next keeps the timed steps from
  // running and granting again.
  if (speech != nullptr) speech->Stop();
  speechPhase = SPEECH_DONE;
  PlayMenuSampleByName("s_explode.wav", 0);
  zkPrintf("PostLevelDeBriefGameState: the review was skipped\n");
}
