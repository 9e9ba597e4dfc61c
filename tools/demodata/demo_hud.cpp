#include "tools/demodata/demo_hud.h"

#include <string>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/label_font.h"
#include "tools/assetkit/texr_writer.h"
#include "tools/demodata/demo_audio.h"

namespace demodata {

namespace {

const char* const kIcons[14] = {"45c",     "45s",      nullptr, "9mm_silenced", "enforcer",   "12gauge",  "spas12",
                                "mp5",     "uzi_9mm",  "smg",   "ak47",         "m4_carbine", "steyraug", "psg1"};
constexpr std::uint32_t kIconColours[14] = {0xFF2060C0u, 0xFF2080E0u, 0xFF000000u, 0xFF40A0A0u, 0xFFC08020u,
                                            0xFFC04040u, 0xFFE06060u, 0xFF8040C0u, 0xFFA060E0u, 0xFF6020A0u,
                                            0xFF40C040u, 0xFF60E060u, 0xFF208020u, 0xFFE0E040u};

// The textures of the HUD, with their size and kind of content.
enum Look { WHITE, DARK, LABEL, ICON, ICON_ALPHA, ARROW, ARROW_LEFT, ARROW_RIGHT, MARKER, HEALTH_BAR, HEALTH_BACK, ARMOUR_BAR, ARMOUR_BACK };
struct HudTexture {
  const char* name;
  int width, height;
  Look look;
};
const HudTexture kTextures[] = {
    {"health_bar.bmp", 256, 32, HEALTH_BAR},
    {"health_background.bmp", 256, 32, HEALTH_BACK},
    {"armour_bar.bmp", 256, 32, ARMOUR_BAR},
    {"armour_background.bmp", 256, 32, ARMOUR_BACK},
    {"overlay_door.bmp", 48, 48, LABEL},
    {"overlay_door_alpha.bmp", 48, 48, ICON_ALPHA},
    {"overlay_door_locked.bmp", 48, 48, LABEL},
    {"overlay_door_locked_alpha.bmp", 48, 48, ICON_ALPHA},
    {"overlay_doorpadlock.bmp", 48, 48, LABEL},
    {"overlay_doorpadlock_alpha.bmp", 48, 48, ICON_ALPHA},
    {"new_pickup01.bmp", 32, 32, LABEL},
    {"new_pickup01_bg.bmp", 32, 32, DARK},
    {"new_pickup02.bmp", 32, 32, LABEL},
    {"new_pickup03.bmp", 32, 32, LABEL},
    {"new_pickup04.bmp", 32, 32, LABEL},
    {"new_pickup0234_bg.bmp", 32, 32, DARK},
    {"arrowleft.bmp", 32, 32, ARROW_LEFT},
    {"arrowright.bmp", 32, 32, ARROW_RIGHT},
    {"grenade.bmp", 32, 32, LABEL},
    {"buddymarker.bmp", 16, 16, MARKER},
};

const char* const kSounds[] = {"s_ge_cashdamageloop_00.wav", "s_ge_weaponappear.wav", "s_ge_weapondisappear.wav"};

std::vector<std::string>& iconNames() {
  static std::vector<std::string> names;
  if (names.empty())
    for (const char* icon : kIcons)
      if (icon != nullptr) {
        names.push_back(std::string(icon) + ".bmp");
        names.push_back(std::string(icon) + "_alpha.bmp");
      }
  return names;
}

assetkit::TexrWriter solid(int width, int height, std::uint32_t argb) {
  assetkit::TexrWriter t(width, height, assetkit::kTexr8888ARGB);
  t.AddFrame(0, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), argb));
  return t;
}

// An arrow drawn pointing up (the locator turns it), white on clear.
assetkit::TexrWriter arrow(int n) {
  std::vector<std::uint32_t> texels(std::size_t(n) * std::size_t(n), 0u);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int half = (n - 1 - y) / 2;  // wide at the bottom row, a point at the top
      if (x >= n / 2 - half && x <= n / 2 + half) texels[std::size_t(y * n + x)] = 0xFFFFFFFFu;
    }
  assetkit::TexrWriter t(n, n, assetkit::kTexr8888ARGB);
  t.AddFrame(0, texels);
  return t;
}

// The arrows beside the screen that point to the next cover: white on
// clear, the point at the left or the right edge.
assetkit::TexrWriter sideArrow(int n, bool right) {
  std::vector<std::uint32_t> texels(std::size_t(n) * std::size_t(n), 0u);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int half = (right ? n - 1 - x : x) / 2;  // wide at one edge, a point at the other
      if (y >= n / 2 - half && y <= n / 2 + half) texels[std::size_t(y * n + x)] = 0xFFFFFFFFu;
    }
  assetkit::TexrWriter t(n, n, assetkit::kTexr8888ARGB);
  t.AddFrame(0, texels);
  return t;
}

// The health and armour bars share a place: the health in the upper rows,
// the armour in a strip below it, each over a dark background a little
// larger than itself.
assetkit::TexrWriter band(int width, int height, int top, int bottom, std::uint32_t argb) {
  std::vector<std::uint32_t> texels(std::size_t(width) * std::size_t(height), 0u);
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x) texels[std::size_t(y * width + x)] = argb;
  assetkit::TexrWriter t(width, height, assetkit::kTexr8888ARGB);
  t.AddFrame(0, texels);
  return t;
}

assetkit::TexrWriter texture(const HudTexture& t) {
  const auto& rows = DemoHudLayout::kBarRows;
  switch (t.look) {
    case HEALTH_BAR: return band(t.width, t.height, rows[0], rows[1], 0xFFFFFFFFu);
    case HEALTH_BACK: return band(t.width, t.height, rows[0] - 2, rows[1] + 2, DemoHudLayout::kBarBackground);
    case ARMOUR_BAR: return band(t.width, t.height, rows[2], rows[3], 0xFFFFFFFFu);
    case ARMOUR_BACK: return band(t.width, t.height, rows[2] - 1, rows[3] + 1, DemoHudLayout::kBarBackground);
    case WHITE:
    case MARKER: return solid(t.width, t.height, 0xFFFFFFFFu);
    case DARK: return solid(t.width, t.height, DemoHudLayout::kBarBackground);
    case ICON_ALPHA: return solid(t.width, t.height, 0xFFFFFFFFu);
    case ARROW: return arrow(t.width);
    case ARROW_LEFT: return sideArrow(t.width, false);
    case ARROW_RIGHT: return sideArrow(t.width, true);
    default: break;
  }
  assetkit::TexrWriter w(t.width, t.height, assetkit::kTexr8888ARGB);
  w.AddFrame(0, assetkit::LabelledTexels(t.width, t.height, t.name, 0xFF806040u));
  return w;
}

bool addActor(assetkit::PackageWriter& package, const char* file, const assetkit::ActrWriter& model) {
  return package.AddFile(file, model.Build(), {assetkit::Tag("ACTR")});
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& DemoHudStrings() {
  static const std::vector<std::pair<std::string, std::string>> strings = {
      {"STR_DRESKO_HURRYUP_1", "Come on, we haven't got all day"},
      {"STR_DRESKO_HURRYUP_2", "Let's keep moving"},
      {"STR_DRESKO_HURRYUP_3", "What are we waiting for?"},
      {"STR_DRESKO_CROUCHING_1", "Keep your head down"},
      {"STR_DRESKO_CROUCHING_2", "Stay low"},
      {"STR_DRESKO_CROUCHING_3", "Down here, nobody sees us"},
      {"STR_FENWALD_HURRYUP_1", "We should get going"},
      {"STR_FENWALD_HURRYUP_2", "Keep moving, partner"},
      {"STR_FENWALD_HURRYUP_3", "Time is running out"},
  };
  return strings;
}

std::uint32_t DemoHudLayout::IconColour(int kind) { return kind >= 0 && kind < 14 ? kIconColours[kind] : 0u; }

void AppendHudFiles(std::vector<NeededFile>& files) {
  const char* pkg = DemoHudLayout::kPackage;
  for (const HudTexture& t : kTextures) files.push_back({pkg, t.name, "HUDTEX"});
  for (const std::string& n : iconNames()) files.push_back({pkg, n.c_str(), "HUDICON"});
  files.push_back({pkg, "handgotb.ttf", "FONT"});
  files.push_back({"general\\sniper", "sniper_scope.obe", "HUDSCOPE"});
  files.push_back({"general\\effects", "fps_gasmask.obe", "HUDGOGGLES"});
  // The cover markers the action mode draws at free cover points and at the
  // one the action button would take the hero to.
  files.push_back({"general\\effects", DemoHudLayout::kCoverMarker, "COVERMARKER"});
  files.push_back({"general\\effects", DemoHudLayout::kTargetMarker, "COVERMARKER"});
  for (const char* s : kSounds) files.push_back({"general\\genericsound", s, "SAMP"});
}

bool AddHudFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled) {
  const std::string kind = f.kind, file = f.file;
  *handled = true;
  if (kind == "HUDTEX") {
    for (const HudTexture& t : kTextures)
      if (file == t.name) return assetkit::AddTexture(package, f.file, texture(t));
    return false;
  }
  if (kind == "HUDICON") {
    const bool alpha = file.find("_alpha.bmp") != std::string::npos;
    for (int k = 0; k < 14; ++k) {
      if (kIcons[k] == nullptr || file.rfind(kIcons[k], 0) != 0) continue;
      const std::string stem = file.substr(0, file.size() - (alpha ? 10 : 4));
      if (stem != kIcons[k]) continue;
      if (alpha) return assetkit::AddTexture(package, f.file, solid(128, 64, 0xFFFFFFFFu));
      assetkit::TexrWriter w(128, 64, assetkit::kTexr8888ARGB);
      w.AddFrame(0, assetkit::LabelledTexels(128, 64, kIcons[k], DemoHudLayout::IconColour(k)));
      return assetkit::AddTexture(package, f.file, w);
    }
    return false;
  }
  // The scope's frame: a thin hair across the view; the gas mask's: a dark rim
  // at the bottom of the view (both seen at the overlay's camera distance).
  if (kind == "HUDSCOPE") return addActor(package, f.file, assetkit::ShadowBox({-700, -3, 0}, {700, 3, 2}, 0xFF000000u));
  if (kind == "HUDGOGGLES")
    return addActor(package, f.file, assetkit::ShadowBox({-2000, -1400, 0}, {2000, -900, 10}, 0xFF202020u));
  // Flat tiles just above the floor, drawn half see-through: blue for a free
  // point, orange for the chosen one.
  if (kind == "COVERMARKER") {
    const bool target = file == DemoHudLayout::kTargetMarker;
    return addActor(package, f.file,
                    assetkit::ShadowBox({-30, 1, -30}, {30, 3, 30},
                                        target ? DemoHudLayout::kTargetMarkerColour : DemoHudLayout::kCoverMarkerColour));
  }
  *handled = false;
  return false;
}

}  // namespace demodata
