// Display settings: adapters and the four sizes the game is made for.
#include "launcher/core/display_settings.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "launcher/core/launcher_strings.h"
#include "platform/gfx/gfx.h"

namespace {

// Only these sizes are offered.
constexpr CDisplaySettings::ModeKey kAllowedModes[] = {
    {640, 480, 1120}, {800, 600, 1400}, {1024, 768, 1792}, {1280, 960, 2240}};

// The surface formats tried for each colour depth, in order.
constexpr uint32_t kFormats16[] = {23, 24, 25, 26};
constexpr uint32_t kFormats24[] = {20};
constexpr uint32_t kFormats32[] = {21, 22, 31, 32};

// Reads the adapters through a factory that lives only for the length of one call. Names, guids
// and modes are copied into the caller's list before the factory is released.
class GfxAdapterSource final : public DisplayAdapterSource {
 public:
  bool Enumerate(std::vector<DisplayAdapterInfo>* adapters) override {
    gfx::Factory* factory = gfx::createFactory(gfx::SDK_VERSION);
    if (!factory) return false;
    for (uint32_t a = 0; a < factory->getAdapterCount(); ++a) {
      gfx::AdapterIdentifier id;
      // A skipped adapter shifts those after it: if number 1 of 0, 1 and 2 fails, number 2 lands
      // at list index 1. List positions are therefore not adapter numbers.
      if (factory->getAdapterIdentifier(a, 0, &id) != gfx::OK) continue;
      DisplayAdapterInfo info;
      info.description = id.description;
      info.guid = GuidFromBytes(id.deviceIdentifier);
      for (uint32_t m = 0; m < factory->getAdapterModeCount(a); ++m) {
        gfx::DisplayMode mode;
        if (factory->enumAdapterModes(a, m, &mode) == gfx::OK)
          info.modes.push_back({mode.width, mode.height, static_cast<uint32_t>(mode.format)});
      }
      adapters->push_back(std::move(info));
    }
    factory->release();
    return true;
  }
};

}  // namespace

std::unique_ptr<DisplayAdapterSource> CreateGfxAdapterSource() { return std::make_unique<GfxAdapterSource>(); }

// Repairs the record in place and returns the text number of each setting it replaced, in the
// order checked; an empty result means nothing was changed.
std::vector<int> CorrectDisplayValues(GameConfig* record) {
  GameConfig defaults;
  GameConfigSetGameDefaults(&defaults);
  std::vector<int> changed;
  // The three fields must match one row together: 800 x 600 with a sum of 1120 counts as unknown.
  // FillResolutions selects by the sum alone, so a wrong sum would pick another size.
  const bool knownSize = std::any_of(std::begin(kAllowedModes), std::end(kAllowedModes), [&](const auto& m) {
    return m.width == record->width && m.height == record->height && m.sum == record->widthPlusHeight;
  });
  if (!knownSize) {
    record->width = defaults.width;
    record->height = defaults.height;
    record->widthPlusHeight = defaults.widthPlusHeight;
    changed.push_back(TXT_RESOLUTION);
  }
  // Leaves an allowed value alone; otherwise stores the fallback and reports the text number. A
  // colour depth of 8, for example, becomes the default and adds TXT_SCREEN_DEPTH.
  const auto correct = [&](int32_t* value, std::initializer_list<int32_t> allowed, int32_t fallback, int text) {
    if (std::find(allowed.begin(), allowed.end(), *value) != allowed.end()) return;
    *value = fallback;
    changed.push_back(text);
  };
  correct(&record->colourDepth, {16, 24, 32}, defaults.colourDepth, TXT_SCREEN_DEPTH);
  correct(&record->zDepth, {24, 32}, defaults.zDepth, TXT_Z_DEPTH);
  correct(&record->antialiasing, {0, 1}, defaults.antialiasing, TXT_ANTIALIASING);
  correct(&record->shadows, {0, 1}, defaults.shadows, TXT_SHADOWS);
  correct(&record->shadowDetail, {0, 1, 2}, defaults.shadowDetail, TXT_SHADOW_DETAIL);
  return changed;
}

// Orders modes by the sum of width and height. The four allowed sums differ (1120, 1400, 1792,
// 2240), so among them 0 means the same size.
int CompareModeKey(const CDisplaySettings::ModeKey& a, const CDisplaySettings::ModeKey& b) {
  uint32_t x = static_cast<uint32_t>(a.sum), y = static_cast<uint32_t>(b.sum);
  return x < y ? -1 : x > y ? 1 : 0;
}

// The objects pointed to must outlive this one. The defaults flag is kept as a pointer, so
// FillResolutions sees its value at the time of each call.
CDisplaySettings::CDisplaySettings(DisplayAdapterSource* source, LauncherDialog* page, LauncherDialog* mainWindow,
                                   GameConfig* record, uint16_t language, const bool* usingDefaults)
    : source_(source), page_(page), main_(mainWindow), record_(record), language_(language),
      usingDefaults_(usingDefaults) {}

// Loads the adapters and the fixed texts only; the record's values reach the page through Refresh
// and FillResolutions, which need the adapter list. On failure the list is empty and the page is
// untouched.
bool CDisplaySettings::Init() {
  adapters_.clear();
  if (!source_ || !source_->Enumerate(&adapters_)) {
    // Drops whatever the source may have appended before it failed.
    adapters_.clear();
    return false;
  }
  if (adapters_.size() > kMaxAdapters) adapters_.resize(kMaxAdapters);
  LauncherDialog& p = *page_;
  p[IDC_ADAPTER].items.clear();
  // The items keep the order of adapters_, because OnAdapterChosen uses the chosen position as an
  // index into it.
  for (const DisplayAdapterInfo& a : adapters_) p[IDC_ADAPTER].items.push_back(a.description);
  p[IDC_SHADOW_DETAIL].items = {LocalisedString(language_, TXT_SHADOW_LOW), LocalisedString(language_, TXT_SHADOW_MEDIUM),
                                LocalisedString(language_, TXT_SHADOW_HIGH)};
  // The page's labels, the sound half's included.
  const struct {
    // Pairs of control and text number. Text 51 serves both 32-bit choices, colour and Z depth.
    int id, text;
  } labels[] = {{IDC_VIDEO_GROUP, 40},   {IDC_ADAPTER_LABEL, 41}, {IDC_RESOLUTION_LABEL, 42},
                {IDC_ZDEPTH_LABEL, 45},  {IDC_SCREENDEPTH_LABEL, 46}, {IDC_Z24, 48},
                {IDC_COLOUR16, 49},      {IDC_COLOUR24, 50},     {IDC_COLOUR32, 51},
                {IDC_SOUND_GROUP, 52},   {IDC_SOUND_LABEL, 53},  {IDC_SOUND_DISABLE, 54},
                {IDC_DETAILS_GROUP, 55}, {IDC_ANTIALIASING, 56}, {IDC_SHADOWS, 57},
                {IDC_Z32, 51}};
  for (const auto& l : labels) p[l.id].text = LocalisedString(language_, l.text);
  return true;
}

// Leaves the size as it is, and neither this nor Refresh rebuilds the resolution list.
// FillResolutions has to follow for the list to match the new depth and adapter.
void CDisplaySettings::SetDefaults() {
  record_->antialiasing = 0;
  record_->shadows = 1;
  record_->shadowDetail = 0;
  selectedAdapter_ = 0;
  record_->adapter = ConfigGuid{};
  record_->colourDepth = 32;
  record_->zDepth = 32;
  Refresh();
}

// Copies the record to the page and finds the adapter's index from its guid. It must run before
// FillResolutions, which lists the modes of selectedAdapter_.
void CDisplaySettings::Refresh() {
  LauncherDialog& p = *page_;
  p[IDC_ANTIALIASING].checked = record_->antialiasing != 0;
  p[IDC_SHADOWS].checked = record_->shadows != 0;
  // A detail outside 0 to 2 shows as no selection rather than as an index past the three items.
  p[IDC_SHADOW_DETAIL].selected = record_->shadowDetail >= 0 && record_->shadowDetail < 3 ? record_->shadowDetail : -1;
  p[IDC_SHADOW_DETAIL].enabled = record_->shadows != 0;
  p[IDC_Z24].checked = record_->zDepth == 24;
  p[IDC_Z32].checked = record_->zDepth == 32;
  p[IDC_COLOUR16].checked = record_->colourDepth == 16;
  p[IDC_COLOUR24].checked = record_->colourDepth == 24;
  p[IDC_COLOUR32].checked = record_->colourDepth == 32;
  selectedAdapter_ = 0;
  bool found = false;
  for (size_t i = 0; i < adapters_.size() && !found; ++i) {
    if (IsSameGuid(adapters_[i].guid, record_->adapter)) {
      selectedAdapter_ = static_cast<int>(i);
      found = true;
    }
  }
  // Here the record is written, not just read: an unknown adapter is replaced by the first one.
  // With no adapters the stored guid is kept.
  if (!found && !adapters_.empty()) record_->adapter = adapters_[0].guid;
  p[IDC_ADAPTER].selected = adapters_.empty() ? -1 : selectedAdapter_;
}

// Rebuilds the list from the chosen adapter and the record's colour depth, selects a row, and
// writes that row's size back into the record. It has to run after either of the two changes.
void CDisplaySettings::FillResolutions() {
  modes_.clear();
  LauncherDialog& p = *page_;
  DialogControl& list = p[IDC_RESOLUTION];
  list.items.clear();
  list.selected = -1;
  const uint32_t* formats = kFormats32;
  size_t formatCount = std::size(kFormats32);
  if (record_->colourDepth == 16) {
    formats = kFormats16;
    formatCount = std::size(kFormats16);
  } else if (record_->colourDepth == 24) {
    formats = kFormats24;
    formatCount = std::size(kFormats24);
  } else if (record_->colourDepth != 32) {
    // With no formats to try, an unknown depth yields no modes, which ends in the message row and
    // disabled buttons below.
    formatCount = 0;
  }
  if (selectedAdapter_ >= 0 && selectedAdapter_ < static_cast<int>(adapters_.size())) {
    const DisplayAdapterInfo& adapter = adapters_[static_cast<size_t>(selectedAdapter_)];
    for (size_t f = 0; f < formatCount; ++f) {
      for (const DisplayModeInfo& m : adapter.modes) {
        if (m.format != formats[f] || modes_.size() >= kMaxModes) continue;
        for (const ModeKey& allowed : kAllowedModes) {
          if (static_cast<uint32_t>(allowed.width) != m.width || static_cast<uint32_t>(allowed.height) != m.height)
            continue;
          // An adapter can report one size several times, for instance under formats 21 and 22; it
          // is listed once.
          bool listed = std::any_of(modes_.begin(), modes_.end(), [&](const ModeKey& k) {
            return k.width == allowed.width && k.height == allowed.height;
          });
          if (!listed) modes_.push_back(allowed);
        }
      }
      // Gives ascending sizes whatever order the adapter reports: 1024 x 768 found before 640 x
      // 480 still ends up after it, as 1792 is above 1120.
      std::stable_sort(modes_.begin(), modes_.end(),
                       [](const ModeKey& a, const ModeKey& b) { return CompareModeKey(a, b) < 0; });
    }
  }
  const std::string format = LocalisedString(language_, TXT_MODE_FORMAT);
  for (const ModeKey& m : modes_)
    list.items.push_back(FormatText(format, {std::to_string(m.width), std::to_string(m.height)}));
  for (size_t i = 0; i < modes_.size(); ++i) {
    // While the defaults are in use the record's size is ignored in favour of 640 x 480. Otherwise
    // the sum is enough to name a size: 1792 can only be 1024 x 768.
    bool wanted = *usingDefaults_ ? (modes_[i].width == 640 && modes_[i].height == 480)
                                  : modes_[i].sum == record_->widthPlusHeight;
    if (wanted) {
      list.selected = static_cast<int>(i);
      break;
    }
  }
  // The record always holds the mode the list shows: a record whose size the
  // adapter lacks at this depth (or a first run without 640 x 480) takes the
  // first listed mode rather than being saved with a size no list offers.
  if (list.selected < 0 && !modes_.empty()) list.selected = 0;
  // Goes through the same method as a user's choice, so the width, height and sum in the record
  // change together.
  if (list.selected >= 0) OnResolutionChosen(list.selected);
  bool any = !modes_.empty();
  if (!any) {
    // The message takes row 0 of the list while modes_ stays empty, so choosing that row is
    // rejected by OnResolutionChosen and the record keeps its size.
    list.items = {LocalisedString(language_, TXT_NO_MODE)};
    list.selected = 0;
  }
  (*main_)[IDC_SAVE_QUIT].enabled = any;
  (*main_)[IDC_RUN].enabled = any;
}

// Modes differ between adapters, so the resolutions are listed anew, and the record's size may
// change with them. An index out of range is ignored.
void CDisplaySettings::OnAdapterChosen(int index) {
  if (index < 0 || index >= static_cast<int>(adapters_.size())) return;
  selectedAdapter_ = index;
  (*page_)[IDC_ADAPTER].selected = index;
  record_->adapter = adapters_[static_cast<size_t>(index)].guid;
  FillResolutions();
}

// The index counts in modes_, which has the same order as the list's rows. All three size fields
// are set, since CorrectDisplayValues accepts them only as a matching set.
void CDisplaySettings::OnResolutionChosen(int index) {
  if (index < 0 || index >= static_cast<int>(modes_.size())) return;
  (*page_)[IDC_RESOLUTION].selected = index;
  const ModeKey& m = modes_[static_cast<size_t>(index)];
  record_->width = m.width;
  record_->height = m.height;
  record_->widthPlusHeight = m.sum;
}

void CDisplaySettings::OnColourDepth(int bits) {
  if (bits != 16 && bits != 24 && bits != 32) return;
  LauncherDialog& p = *page_;
  p[IDC_COLOUR16].checked = bits == 16;
  p[IDC_COLOUR24].checked = bits == 24;
  p[IDC_COLOUR32].checked = bits == 32;
  // The buttons are set before this return, so choosing the current depth again still leaves
  // exactly one checked, without rebuilding the list.
  if (record_->colourDepth == bits) return;
  record_->colourDepth = bits;
  FillResolutions();
}

// The list of resolutions does not depend on the Z depth, so unlike a colour depth change this
// needs no refill.
void CDisplaySettings::OnZDepth(int bits) {
  if (bits != 24 && bits != 32) return;
  record_->zDepth = bits;
  (*page_)[IDC_Z24].checked = bits == 24;
  (*page_)[IDC_Z32].checked = bits == 32;
}

void CDisplaySettings::OnAntialiasingToggled() {
  // Any nonzero value counts as on, so the result is always 0 or 1.
  record_->antialiasing = record_->antialiasing ? 0 : 1;
  (*page_)[IDC_ANTIALIASING].checked = record_->antialiasing != 0;
}

// Turning shadows off only disables the detail control; the stored detail stays and applies again
// when they are turned back on.
void CDisplaySettings::OnShadowsToggled() {
  record_->shadows = record_->shadows ? 0 : 1;
  (*page_)[IDC_SHADOWS].checked = record_->shadows != 0;
  (*page_)[IDC_SHADOW_DETAIL].enabled = record_->shadows != 0;
}

// The index follows the items set in Init: 0 low, 1 medium, 2 high. Others, such as -1 for no
// selection, leave the record unchanged.
void CDisplaySettings::OnShadowDetailChanged(int index) {
  if (index < 0 || index > 2) return;
  record_->shadowDetail = index;
  (*page_)[IDC_SHADOW_DETAIL].selected = index;
}
