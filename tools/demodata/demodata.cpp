/*
 * Writes the demo's whole data folder. NeededFiles gives one list of files without repeats; Write
 * opens a nested package for each package name in it and passes the files to addFile, which asks
 * the groups in turn for one that knows the kind. The string tables are added next, then the
 * nested packages go into allpaks, the demo worlds add their own parts, and allpaks.pc is written.
 * Loose audio, route, subtitle and video files follow. The first failure ends Write with false,
 * and what was written before it stays on disk.
 */
#include "tools/demodata/demodata.h"

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "tools/assetkit/config_writer.h"
#include "tools/assetkit/font_writer.h"
#include "tools/assetkit/label_font.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/stringtable_writer.h"
#include "tools/assetkit/subtitle_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "tools/demodata/demo_actions.h"
#include "tools/demodata/demo_armour.h"
#include "tools/demodata/demo_characters.h"
#include "tools/demodata/demo_audio.h"
#include "tools/demodata/demo_routes.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_boss.h"
#include "tools/demodata/demo_bosscastrel.h"
#include "tools/demodata/demo_bossstandoff.h"
#include "tools/demodata/demo_fxworld.h"
#include "tools/demodata/demo_frontend.h"
#include "tools/demodata/demo_heli.h"
#include "tools/demodata/demo_sparkstexture.h"
#include "tools/demodata/demo_hud.h"
#include "tools/demodata/demo_litter.h"
#include "tools/demodata/demo_blood.h"
#include "tools/demodata/demo_decals.h"
#include "tools/demodata/demo_weapons.h"
#include "tools/demodata/demo_speech.h"
#include "tools/demodata/demo_debrief.h"
#include "tools/demodata/demo_range.h"
#include "tools/demodata/demo_catalogue.h"
#include "tools/demodata/demo_objects.h"
#include "tools/demodata/demo_tamsk.h"
#include "tools/demodata/demo_ailife.h"
#include "tools/demodata/demo_bossward.h"
#include "tools/demodata/demo_tyres.h"
#include "tools/demodata/demo_surrender.h"
#include "tools/demodata/demo_aireq.h"
#include "tools/demodata/demo_slideyard.h"
#include "tools/demodata/demo_drawlists.h"
#include "tools/demodata/demo_checkyard.h"
#include "tools/demodata/demo_musicscene.h"
#include "tools/demodata/demo_waveyard.h"
#include "tools/demodata/demo_policeyard.h"
#include "tools/demodata/demo_partnertemper.h"
#include "tools/demodata/demo_entities.h"
#include "video_fixture.h"

namespace demodata {

namespace {

using assetkit::Bytes;
using assetkit::PackageWriter;

// The string-table packages the start-up sizes, with their language indices.
struct TableLanguage {
  // The end of the package name "general\stringtable_"; buildNeeded and Write both build the full
  // name from it and must agree.
  const char* suffix;
  // The number the table is stored under. It is not the position in the array: "e" is 3 and "d" is
  // 2.
  int language;
};
constexpr TableLanguage kTableLanguages[] = {{"uk", 0}, {"f", 1}, {"e", 3}, {"d", 2}, {"it", 4}, {"us", 10}};

// Gathers the full list, with the first entry of a file deciding its place and kind. NeededFiles
// calls this once, which the static names below rely on.
std::vector<NeededFile> buildNeeded() {
  std::vector<NeededFile> files = {
      {"general\\spindisc", "loading_cd.bmp", "TEXR"},
      {"general\\boot", "ps2_button_triangle.bmp", "TEXR"},
      {"general\\boot", "ps2_button_square.bmp", "TEXR"},
      {"general\\boot", "ps2_button_circle.bmp", "TEXR"},
      {"general\\boot", "ps2_button_cross.bmp", "TEXR"},
      {"general\\boot", "ps2_button_l1.bmp", "TEXR"},
      {"general\\boot", "ps2_button_r1.bmp", "TEXR"},
      {"general\\boot", "ps2_button_select.bmp", "TEXR"},
      {"general\\boot", "infinity.bmp", "TEXR"},
      {"general\\boot", "pellimorebullet.bmp", "TEXR"},
      {"general\\boot", "coverpoint.bmp", "TEXR"},
      {"general\\boot", "ps2_button_l2.bmp", "TEXR"},
      {"general\\boot", "ps2_button_r2.bmp", "TEXR"},
      {"general\\boot", "impact.ttf", "FONT"},
      {"general\\boot", "debugfont.ttf", "FONT"},
      {"general\\effects", "scripts\\main.fxs", "script"},
      {"general\\effects", "envir01.bmp", "TEXR"},
      // The characters' shadows: the blob, and the filter that keeps a
      // shadow map's empty part from darkening what it falls on.
      {"general\\effects", "shadow.bmp", "SHADOWTEX"},
      {"general\\effects", "shadowfade.bmp", "SHADOWTEX"},
      {"general\\overlays", "overlays.bmp", "TEXR"},
      {"general\\genericsound", "genericsound.bmp", "TEXR"},
      {"general\\genericsound", "s_fe_menuconfirm_00.wav", "SAMP"},
      {"general\\genericsound", "s_fe_confirm_ingame_00.wav", "SAMP"},
      {"general\\genericsound", "s_fe_menuselect_00.wav", "SAMP"},
      {"general\\genericsound", "s_fe_menuback_00.wav", "SAMP"},
      {"general\\genericsound", "s_ge_radionoise_00.wav", "SAMP"},
      // The shouts a hero breaks off his own line with, in either hero's voice.
      {"general\\genericsound", "s_dreskoterminator1.wav", "SAMP"},
      {"general\\genericsound", "s_dreskoterminator2.wav", "SAMP"},
      {"general\\genericsound", "s_dreskoterminator3.wav", "SAMP"},
      {"general\\genericsound", "s_fenwaldterminator1.wav", "SAMP"},
      {"general\\genericsound", "s_fenwaldterminator2.wav", "SAMP"},
      {"general\\genericsound", "s_fenwaldterminator3.wav", "SAMP"},
      {"general\\music", "music.bmp", "TEXR"},
      {"general\\frontend", "frontend.bmp", "TEXR"},
      {"general\\sniper", "sniper.bmp", "TEXR"},
      {"general\\targetrange", "targetrange.bmp", "TEXR"},
      // The developer's sound-effect browser asks for this package and browses its samples.
      {"general\\mgames1", "s_mg_tone_00.wav", "SAMP"},
      {"general\\mgames1", "s_mg_tone_01.wav", "SAMP"},
      {"general\\mgames1", "s_mg_chime_00.wav", "SAMP"},
  };
  // Static, because the list keeps pointers into these strings after the function has returned.
  static std::vector<std::string> tablePackages;
  // All the names are stored before a pointer to one is taken: a growing vector may move its
  // strings and leave earlier pointers dangling. The two loops must not be merged.
  for (const TableLanguage& t : kTableLanguages) tablePackages.push_back(std::string("general\\stringtable_") + t.suffix);
  for (const std::string& p : tablePackages) {
    files.push_back({p.c_str(), "stringtable.txt", "STAB"});
    files.push_back({p.c_str(), "stringtable.h", "index"});
  }
  // The order of these calls matters where two groups name the same file, as the earlier entry is
  // the one kept. It also sets the order in which packages are first met, and so their order in
  // allpaks.
  AppendFrontEndFiles(files);
  AppendStageFiles(files);
  AppendTamskFiles(files);
  AppendAILifeFiles(files);
  AppendCatalogueFiles(files);
  AppendSurrenderFiles(files);
  AppendBossFiles(files);
  AppendStandoffFiles(files);
  AppendFxWorldFiles(files);
  AppendCastrelFiles(files);
  AppendHeliFiles(files);
  AppendRangeFiles(files);
  AppendObjectsFiles(files);
  AppendActionsFiles(files);
  AppendWeaponFiles(files);
  AppendDebriefFiles(files);
  AppendHudFiles(files);
  AppendLitterFiles(files);
  AppendDecalFiles(files);
  AppendBloodFiles(files);
  AppendSparksTextureFiles(files);
  // Worlds of one act share its files (the act's loading sound): each world
  // names what it needs, and a file is written once.
  std::set<std::pair<std::string, std::string>> seen;
  // A repeat means the same package and the same file; one file name in two packages stays as two
  // entries. The kind is not compared.
  std::vector<NeededFile> unique;
  for (const NeededFile& f : files)
    if (seen.emplace(f.package, f.file).second) unique.push_back(f);
  return unique;
}

// The strings every language's table holds (the demo's texts are English).
const std::vector<std::pair<std::string, std::string>>& demoStrings() {
  // The order of the entries sets their numbers in the index that addStringTable writes.
  static const std::vector<std::pair<std::string, std::string>> strings = {
      {"STR_XBOX_PAD_WARNING_1", "Please reconnect the controller"},
      {"STR_SAVELOAD_YES", "Yes"},
      {"STR_SAVELOAD_NO", "No"},
      {"STR_MCARDPC_STATUSCHECK", "Looking for saved games..."},
      {"STR_MCARDPC_SAVENOSPACENOSAVE", "There is no room to save the game"},
      {"STR_MCARDPC_SAVENEWYN", "Save your progress?"},
      {"STR_MCARDPC_SAVEOVERWRITEYN", "Replace the saved game?"},
      {"STR_MCARDPC_SAVEPROGRESS", "Saving..."},
      {"STR_MCARDPC_SAVECOMPLETE", "Save complete"},
      {"STR_MCARDPC_SAVEFAIL", "The game could not be saved"},
      {"STR_MCARDPC_STATUSCORRUPT", "The saved game is damaged"},
      {"STR_MCARDPC_LOADPROGRESS", "Loading..."},
      {"STR_MCARDPC_LOADCOMPLETE", "Load complete"},
      {"STR_MCARDPC_LOADFAIL", "The saved game could not be loaded"},
      {"STR_MCARDPC_LOADNOSAVE", "No saved game was found"},
      // "@(O)" and "@(R)" are the pictures of the select and back buttons.
      {"STR_MCARDPC_BTN_SAVE", "@(O) Save"},
      {"STR_MCARDPC_BTN_LOAD", "@(O) Load"},
      {"STR_MCARDPC_BTN_CONTINUE", "@(O) Continue"},
      {"STR_MCARDPC_BTN_CANCELSAVE", "@(R) Back"},
      {"STR_MCARDPC_BTN_CANCELLOAD", "@(R) Back"},
      {"STR_P1_001", "Demo subtitle"},
  };
  return strings;
}

// Compares the bare file name exactly, without its package, so "stringtable.txt" leaves the table
// out of all the languages at once.
bool leftOut(const Options& o, const std::string& name) {
  return std::find(o.leaveOut.begin(), o.leaveOut.end(), name) != o.leaveOut.end();
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A placeholder texture that shows its own name.
assetkit::TexrWriter labelledTexture(const std::string& name, int width, int height, std::uint32_t background) {
  assetkit::TexrWriter t(width, height, assetkit::kTexr8888ARGB);
  t.AddFrame(0, assetkit::LabelledTexels(width, height, name, background));
  return t;
}

std::uint32_t colourOf(const std::string& package) {
  // Files of one package share a background colour taken from the name's checksum. Seven bits go
  // to a channel, so it lies between 0x40 and 0xBF, and the alpha is full.
  const std::uint32_t h = assetkit::StringCRC(package);
  return 0xFF000000u | (0x40u + (h & 0x7Fu)) << 16 | (0x40u + ((h >> 8) & 0x7Fu)) << 8 | (0x40u + ((h >> 16) & 0x7Fu));
}

// Asks the groups in turn and stops at the first that claims the kind, even when it failed to add
// the file, so a failure is not offered to the next one. What no group claims is tried against the
// general kinds below. A kind unknown here too gives false, which makes Write fail.
bool addFile(PackageWriter& package, const NeededFile& f) {
  bool handled = false;
  bool added = AddFrontEndFile(package, f, &handled);
  if (handled) return added;
  added = AddWeaponFile(package, f, &handled);
  if (handled) return added;
  added = AddHudFile(package, f, &handled);
  if (handled) return added;
  added = AddLitterFile(package, f, &handled);
  if (handled) return added;
  added = AddDecalFile(package, f, &handled);
  if (handled) return added;
  added = AddBloodFile(package, f, &handled);
  if (handled) return added;
  added = AddSparksTextureFile(package, f, &handled);
  if (handled) return added;
  const std::string kind = f.kind;
  if (kind == "TEXR") {
    const std::string file = f.file;
    const bool disc = file == "loading_cd.bmp";
    // The button pictures the save messages show name the keys that answer
    // them on a keyboard (the default select and back keys).
    const std::string label = file == "ps2_button_cross.bmp"    ? "LEFT SHIFT"
                              : file == "ps2_button_circle.bmp" ? "ESCAPE"
                                                                : file;
    // The loading disc is a square of 64; the other pictures are 128 by 32, wide enough for a line
    // of text.
    return assetkit::AddTexture(package, f.file,
                                labelledTexture(label, disc ? 64 : 128, disc ? 64 : 32, colourOf(f.package)));
  }
  if (kind == "SHADOWTEX") {
    // The blob darkens by its brightness: white in the middle, black at the
    // rim. The filter's alpha is how much light a projected shadow takes
    // where its caster stands in the map (the rest of the map takes none):
    // an even grey.
    const bool blob = std::string(f.file) == "shadow.bmp";
    const std::uint32_t grey = DemoDecalLook::kShadowFilterAlpha;
    assetkit::TexrWriter t(64, 64, assetkit::kTexr8888ARGB);
    // The filter is finished here, with one grey in all four channels; the blob is painted over
    // below.
    std::vector<std::uint32_t> texels(64 * 64, blob ? 0xFFFFFFFFu : grey << 24 | grey << 16 | grey << 8 | grey);
    if (blob)
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          // The middle of 64 texels lies at 31.5. Texel (31, 31) is about 0.71 away, so r is 0.022
          // and its brightness 249.
          const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
          const float r = std::sqrt(dx * dx + dy * dy) / 31.5f;
          // In the corners r exceeds 1, and the test gives black there; without it a negative
          // number would be converted to an unsigned one, which is undefined.
          const auto v = std::uint32_t(r >= 1.0f ? 0.0f : (1.0f - r) * 255.0f);
          texels[size_t(y) * 64 + size_t(x)] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    t.AddFrame(0, texels);
    return assetkit::AddTexture(package, f.file, t);
  }
  if (kind == "FONT") return assetkit::AddFont(package, f.file, assetkit::MakeLabelFont(2));
  // The plain effect script. With bossRoomEffects set, Write adds a longer one itself and does not
  // come here.
  if (kind == "script") return package.AddFile(f.file, textBytes(DemoEffectScript()));
  if (kind == "SAMP") return package.AddFile(f.file, DemoSample(f.file), {assetkit::Tag("SAMP")});
  return false;
}

// Fills the table and its index text side by side, so that a string's number in the index is its
// place in the table. Both are put in the language's package unless left out.
bool addStringTable(PackageWriter& package, int language, const Options& o) {
  assetkit::StringTableWriter table;
  std::string index = "{\n";
  int n = 0;
  // The demo stage's strings come first: its script shows them by index.
  std::vector<std::pair<std::string, std::string>> all = DemoStageStrings();
  // New strings belong after the stage's own: anything put before them shifts the numbers its
  // script uses.
  all.insert(all.end(), demoStrings().begin(), demoStrings().end());
  all.insert(all.end(), DemoDebriefStrings().begin(), DemoDebriefStrings().end());
  all.insert(all.end(), DemoHeliStrings().begin(), DemoHeliStrings().end());
  all.insert(all.end(), DemoRangeStrings().begin(), DemoRangeStrings().end());
  all.insert(all.end(), DemoHudStrings().begin(), DemoHudStrings().end());
  std::vector<std::string> present;
  // The first string gets the line "  KEY = 0,", the next one 1, and so on; n ends as the count of
  // strings so far.
  for (const auto& [key, text] : all) {
    table.AddUtf8(key, text);
    index += "  " + key + " = " + std::to_string(n++) + ",\n";
    present.push_back(key);
  }
  // The game strings continue the same table, index text and numbering, and are told which keys
  // are already there.
  AddGameStrings(table, index, n, present);
  index += "}\n";
  bool ok = true;
  if (!leftOut(o, "stringtable.txt")) ok = assetkit::AddStringTables(package, "stringtable.txt", {{language, table}});
  // AddFile stands before ok in the condition, so the index is still added when the table failed,
  // while the earlier failure is kept in the result.
  if (!leftOut(o, "stringtable.h")) ok = package.AddFile("stringtable.h", textBytes(index)) && ok;
  return ok;
}

}  // namespace

const std::vector<NeededFile>& NeededFiles() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<NeededFile> files = buildNeeded();
  return files;
}

const std::vector<std::string>& VideoNames() {
  // Bare names: Write puts "video/" before them and ".bik" after them.
  static const std::vector<std::string> names = {"Korrel", "Solvane", "cs_p1", "Quellwick", "cs_l1s1",
                                                 "trail_s", "trail_i", "trail_f", "cs_l2s8",
                                                 DemoTamskLayout::kVideos[0], DemoTamskLayout::kVideos[1],
                                                 DemoCastrelLayout::kVideos[0], DemoCastrelLayout::kVideos[1],
                                                 DemoBossLayout::kVideo};
  return names;
}

bool Write(const std::string& folderIn, const Options& options, std::string* error) {
  // Later paths are made by joining text, so "out" has to become "out/". An empty folder stays
  // empty and means the working folder.
  std::string folder = folderIn;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::error_code ec;
  // This also makes the folder itself where it is missing, so it must come before the first file
  // is written. Folders that exist already are no error.
  std::filesystem::create_directories(folder + "video", ec);
  if (ec) {
    *error = "cannot make " + folder + "video: " + ec.message();
    return false;
  }
  assetkit::ConfigValues config;
  // Index 0 is the language of the "uk" table in kTableLanguages.
  config.languageIndex = 0;
  if (!assetkit::WriteWholeFile(folder + "QW2Config.cfg", assetkit::ConfigFile(config))) {
    *error = "cannot write QW2Config.cfg";
    return false;
  }

  // The nested packages, in the order of the needed files.
  std::map<std::string, PackageWriter> packages;
  // The map sorts its packages by name; this list remembers the order in which they were first
  // needed, and allpaks is filled by it.
  std::vector<std::string> order;
  for (const NeededFile& f : NeededFiles()) {
    auto it = packages.find(f.package);
    if (it == packages.end()) {
      // The package's number is the checksum of its name with the top bit cleared.
      it = packages.emplace(f.package, PackageWriter(assetkit::StringCRC(f.package) & 0x7FFFFFFFu)).first;
      order.push_back(f.package);
    }
    const std::string kind = f.kind;
    // The string tables are made further down, but their packages must exist by then, so this test
    // comes after the package is opened. The same holds for files left out: their package is still
    // written.
    if (kind == "STAB" || kind == "index") continue;
    if (leftOut(options, f.file)) continue;
    const bool added = kind == "script" && options.bossRoomEffects
                           ? it->second.AddFile(f.file, textBytes(DemoEffectScript() + DemoBossRoomEffects()))
                           : addFile(it->second, f);
    if (!added) {
      *error = std::string("cannot add ") + f.file + " to " + f.package;
      return false;
    }
  }
  for (const TableLanguage& t : kTableLanguages) {
    // Finds the package opened in the loop above. A language without one is passed over and is no
    // error.
    auto it = packages.find(std::string("general\\stringtable_") + t.suffix);
    if (it != packages.end() && !addStringTable(it->second, t.language, options)) {
      *error = std::string("cannot add the string table of ") + t.suffix;
      return false;
    }
  }
  PackageWriter allpaks(assetkit::StringCRC("allpaks") & 0x7FFFFFFFu);
  for (const std::string& name : order) {
    // By now the package holds its files and string tables; the placeholder and the flags must
    // also be set before it is handed to allpaks.
    PackageWriter& p = packages.at(name);
    // An empty package is refused by the engine; keep one file in it.
    if (p.FileCount() == 0) p.AddFile("placeholder.txt", textBytes("empty\n"));
    // The game's sound package says so in its header: only its sounds load.
    if (name == "general\\genericsound") p.SetFlags(2);
    if (!allpaks.AddPackage(name, p)) {
      *error = "cannot add package " + name;
      return false;
    }
  }
  // The worlds add their parts to allpaks and report through error; the first that fails ends the
  // run. A new world has to be added before allpaks.pc is written below.
  if (!AddDemoStage(allpaks, error, options)) return false;
  if (!AddDemoTamsk(allpaks, error, options)) return false;
  if (!AddDemoAILife(allpaks, error)) return false;
  if (!AddDemoSurrender(allpaks, error)) return false;
  if (!AddDemoAIReq(allpaks, error)) return false;
  if (!AddDemoSlideYard(allpaks, error)) return false;
  if (!AddDemoCharacters(allpaks, error)) return false;
  if (!AddDemoDrawLists(allpaks, error)) return false;
  if (!AddDemoCheckyard(allpaks, error)) return false;
  if (!AddDemoMusicScene(allpaks, error)) return false;
  if (!AddDemoWaveYard(allpaks, error, options.waveGuardDownEarly)) return false;
  if (!AddDemoPoliceYard(allpaks, error)) return false;
  if (!AddDemoPartnerTemper(allpaks, error)) return false;
  if (!AddDemoEntities(allpaks, error)) return false;
  if (!AddDemoTyres(allpaks, error)) return false;
  if (!AddDemoCatalogue(allpaks, error)) return false;
  if (!AddDemoBossStage(allpaks, error, options)) return false;
  if (!AddDemoStandoff(allpaks, error, options)) return false;
  if (!AddDemoBossWard(allpaks, error)) return false;
  if (!AddDemoFxWorld(allpaks, error)) return false;
  if (!AddDemoCastrel(allpaks, error, options)) return false;
  if (!AddDemoHeliStage(allpaks, error)) return false;
  if (!AddDemoRange(allpaks, error)) return false;
  if (!AddDemoObjects(allpaks, error)) return false;
  if (!AddDemoActions(allpaks, error, options.actionsSniper)) return false;
  // Speech and debrief are given the output folder as well as allpaks, so the folder must exist by
  // now.
  if (!AddDemoSpeech(allpaks, folder, error)) return false;
  if (!AddDemoDebrief(allpaks, folder, error)) return false;
  if (!allpaks.Write(folder + "allpaks.pc")) {
    *error = "cannot write allpaks.pc";
    return false;
  }
  if (!WriteDemoAudioPackages(folder, error)) return false;
  if (!WriteDemoAccessories(folder, error)) return false;
  // Route data is read as a loose file from the working folder.
  if (!WriteDemoRouteData(folder, error)) return false;

  // The subtitles of the first cut-scene, in the loose package the video state opens.
  if (!leftOut(options, "subtitle.pc")) {
    assetkit::SubtitleWriter lines;
    // The line names "P1_001", which is the key STR_P1_001 in demoStrings without its "STR_".
    lines.Add(0.0f, 2000.0f, assetkit::SubtitleColour{}, "P1_001");
    PackageWriter subtitle(assetkit::StringCRC("subtitle") & 0x7FFFFFFFu);
    // The package is written only when the subtitles went in, and either failure gives the same
    // message.
    if (!assetkit::AddSubtitles(subtitle, "p1.wav", lines) || !subtitle.Write(folder + "subtitle.pc")) {
      *error = "cannot write subtitle.pc";
      return false;
    }
  }

  // The videos share one small format: 64 by 48, ten frames at 25 a second, which is 0.4 seconds.
  if (options.videos) {
    videotest::FixtureOptions v;
    v.width = 64;
    v.height = 48;
    v.frames = 10;
    v.fps = 25;
    for (const std::string& name : VideoNames()) {
      // To leave a video out, the option must name it with its ending, as in "Korrel.bik".
      if (leftOut(options, name + ".bik")) continue;
      if (!videotest::WriteVideo(folder + "video/" + name + ".bik", v)) {
        *error = "cannot write video " + name;
        return false;
      }
    }
  }
  return true;
}

}  // namespace demodata
