// The front end's demo data.
#include "tools/demodata/demo_frontend.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/label_font.h"
#include "tools/assetkit/splash_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "tools/demodata/demo_strings.h"

namespace demodata {

namespace {

// Page icons: each has an "_unselected" and a "_selected" texture.
const char* const kIcons[] = {"new",      "continue",  "quick",      "options",    "policehq",   "quit",
                              "shooting", "act1",      "act2",       "act3",       "act4",       "act5",
                              "stage1",   "stage2",    "stage3",     "layout",     "audio",      "memorycard",
                              "invertyon", "invertyoff", "sensitivity", "load",    "save",       "evidence",
                              "gamestats", "cheats",   "credits",    "weapons",    "mugshots",   "cluesfound",
                              "music",    "sfx",       "speech",     "subtitles"};
// The four license_ entries are the tiles that the splash in AddFrontEndFile names, so a rename
// has to be made in both places. textureLook picks each texture's size and colour from these names
// by prefix, extension or whole name.
const char* const kFrontEndTextures[] = {
    "logo.tga",      "topborder.bmp",   "menuselecta.bmp", "highlighttexture.bmp", "orange1.bmp",   "orange2.bmp",
    "orange3.bmp",   "orange4.bmp",     "blue1.bmp",       "blue2.bmp",            "blue3.bmp",     "blue4.bmp",
    "cross.bmp",     "locked.bmp",      "dummy.bmp",       "arrowup.bmp",          "arrowup2.bmp",  "arrowdown.bmp",
    "arrowdown2.bmp", "arrowleft.bmp",  "arrowleft2.bmp",  "arrowright.bmp",       "arrowright2.bmp",
    "quessel.tga",   "miravel.tga",     "castrel.tga",     "kasembo.tga",          "solenka.tga",   "borsk.tga",
    "grell.tga",     "babydemonlight.tga", "babydemonmedium.tga", "babydemonheavy.tga", "russianlight.tga",
    "russianmedium.tga", "russianheavy.tga", "columbianlight.tga", "columbianmedium.tga", "columbianheavy.tga",
    "license_1.bmp", "license_2.bmp",   "license_3.bmp",   "license_4.bmp"};
const char* const kEffectsTextures[] = {"loading\\darknoise2.bmp", "bullet_9mm.tga", "loading\\volumebarleft_top.bmp",
                                        "loading\\volumebarcentre_top.bmp"};
// The first fifteen are the evidence pieces and the last fourteen the weapons, the same counts as
// the evidence and weapon blocks in characterTable, with the weapons in the same order as kWeapons
// there.
const char* const kModels[] = {"money_large.obe",  "o_evidence_drug.obe", "o_orchid_vial.obe",  "o_bank_blueprint.obe",
                               "o_let_littlems.obe", "o_grell_necklace.obe", "o_cannister.obe", "o_gflyer.obe",
                               "o_cigars.obe",     "o_flintlock_gunhp.obe", "o_island_map.obe", "o_cigar_cutter.obe",
                               "o_police_radio.obe", "o_evidence_photo.obe", "o_gold_enforcer.obe", "45c.obe",
                               "45s.obe",          "9mm.obe",             "9mm_silenced.obe",   "enforcer.obe",
                               "12guage.obe",      "spas12.obe",          "mp5.obe",            "uzi.obe",
                               "smg_tactical.obe", "ak47.obe",            "m4_carbine.obe",     "steyguer.obe",
                               "psg1.obe"};

// Owns the names put together at run time. It is a function static, so the strings last until the
// program ends; removing or clearing names would leave dangling the pointers that keep has handed
// out.
std::vector<std::string>& ownedNames() {
  static std::vector<std::string> names;
  return names;
}

const char* keep(const std::string& s) {
  // Deque-like stability: reserve once so the pointers handed out stay valid.
  std::vector<std::string>& names = ownedNames();
  // A short string holds its characters inside the string object, so a reallocation would move
  // them and break earlier pointers. One AppendFrontEndFiles call keeps two names for each of the
  // 34 icons, 68 in all, well within the 256 reserved.
  if (names.capacity() < 256) names.reserve(256);
  names.push_back(s);
  return names.back().c_str();
}

// A texture's size and colour by its kind: icons 64 x 64, strips and bands
// wide, portraits and pictures square, the rest 128 x 64.
void textureLook(const std::string& name, int* w, int* h, std::uint32_t* colour) {
  *w = 128;
  *h = 64;
  *colour = 0xFF304060u;
  // The first match wins, so the order of the tests counts: a .tga name is settled before the
  // prefixes are tried. The leading underscore keeps the two icon states apart, as "_unselected"
  // does not contain "_selected". Names that match nothing, such as the loading ones, keep the 128
  // x 64 default.
  if (name.find("_selected") != std::string::npos) {
    *w = *h = 64;
    *colour = 0xFFB06020u;
  } else if (name.find("_unselected") != std::string::npos) {
    *w = *h = 64;
    *colour = 0xFF2050A0u;
  } else if (name.find(".tga") != std::string::npos || name == "locked.bmp" || name == "dummy.bmp") {
    *w = 128;
    *h = name == "dummy.bmp" ? 256 : 128;
    *colour = 0xFF30A040u;
  } else if (name.rfind("orange", 0) == 0) {
    *w = 256;
    *colour = 0xFFC06010u;
  } else if (name.rfind("blue", 0) == 0) {
    *w = 256;
    *colour = 0xFF1040C0u;
  } else if (name.rfind("license", 0) == 0) {
    *w = 320;
    *h = 240;
    *colour = 0xFF202020u;
  } else if (name.rfind("arrow", 0) == 0 || name == "cross.bmp" || name == "menuselecta.bmp") {
    *w = *h = 32;
  }
}

// The character name table: 18 characters of 17 strings, then the weapon
// block (7 strings a weapon) and the evidence block (2 a piece).
void characterTable(assetkit::StringTableWriter* table, std::string* index) {
  static const char* const kNames[18] = {"Nobody",    "Nobody",    "Quessel",   "Miravel",   "Castrel",  "Kasembo",
                                         "Solenka",   "Borsk",     "Grell",     "Demon Light", "Demon Medium",
                                         "Demon Heavy", "Russian Light", "Russian Medium", "Russian Heavy",
                                         "Columbian Light", "Columbian Medium", "Columbian Heavy"};
  static const char* const kEntries[17] = {"Name", "Alias", "Born", "Birthplace", "Entry 4", "Entry 5", "Entry 6",
                                           "Entry 7", "Features", "Entry 9", "Entry 10", "Entry 11", "Conviction",
                                           "Caution", "Entry 14", "Entry 15", "Faction"};
  // Counts the strings over all three blocks and goes up once for each string added, so an index
  // number is the string's place in the table. Characters take 0 to 305 (18 x 17), weapons 306 to
  // 403 (14 x 7) and evidence 404 to 433 (15 x 2).
  int n = 0;
  *index = "{\n";
  for (int c = 0; c < 18; ++c)
    for (int k = 0; k < 17; ++k) {
      // The number works out as c * 17 + k: STR_CHAR2_8 is 42, with the text "Quessel Features".
      const std::string key = "STR_CHAR" + std::to_string(c) + "_" + std::to_string(k);
      table->AddUtf8(key, std::string(kNames[c]) + " " + kEntries[k]);
      *index += "  " + key + " = " + std::to_string(n++) + ",\n";
    }
  static const char* const kWeapons[14] = {"Colt 45", "Colt 45 S", "9mm", "9mm Silenced", "Enforcer",
                                           "12 Gauge", "SPAS 12", "MP5", "Uzi", "SMG Tactical",
                                           "AK47", "M4 Carbine", "Steyr AUG", "PSG1"};
  for (int w = 0; w < 14; ++w)
    for (int k = 0; k < 7; ++k) {
      // Only the block's first string has a key of its own, and it marks where the weapons begin:
      // STR_COLT45_NAME is 306. The others follow the pattern, so STR_WEAPON2_1 is 306 + 2 * 7 + 1
      // = 321.
      const std::string key = w == 0 && k == 0 ? "STR_COLT45_NAME" : "STR_WEAPON" + std::to_string(w) + "_" + std::to_string(k);
      const std::string text = k == 0 ? kWeapons[w] : k == 1 ? "Firearm" : std::string(kWeapons[w]) + " notes";
      table->AddUtf8(key, text);
      *index += "  " + key + " = " + std::to_string(n++) + ",\n";
    }
  for (int e = 0; e < 15; ++e)
    for (int k = 0; k < 2; ++k) {
      // Again only the first key differs: STR_CASH_NAME is 404, and STR_EVIDENCE3_1 is 404 + 3 * 2
      // + 1 = 411.
      const std::string key = e == 0 && k == 0 ? "STR_CASH_NAME" : "STR_EVIDENCE" + std::to_string(e) + "_" + std::to_string(k);
      table->AddUtf8(key, k == 0 ? "Evidence " + std::to_string(e) : "A piece of evidence");
      *index += "  " + key + " = " + std::to_string(n++) + ",\n";
    }
  *index += "}\n";
}

}  // namespace

// Lists what the front end needs as folder, file name and kind; the kind later selects the branch
// in AddFrontEndFile that makes the contents. Names from the constant arrays are literals and can
// be passed as they are, while the joined icon names go through keep so that they outlive this
// call.
void AppendFrontEndFiles(std::vector<NeededFile>& files) {
  for (const char* icon : kIcons) {
    files.push_back({"general\\frontend", keep(std::string(icon) + "_unselected.bmp"), "FETEX"});
    files.push_back({"general\\frontend", keep(std::string(icon) + "_selected.bmp"), "FETEX"});
  }
  for (const char* t : kFrontEndTextures) files.push_back({"general\\frontend", t, "FETEX"});
  files.push_back({"general\\frontend", "license.bmp", "SPLA"});
  files.push_back({"general\\frontend", "characternametable.txt", "CHARSTAB"});
  files.push_back({"general\\frontend", "characternametable.h", "CHARINDEX"});
  for (const char* m : kModels) files.push_back({"general\\frontend", m, "ACTR"});
  for (const char* t : kEffectsTextures) files.push_back({"general\\effects", t, "FETEX"});
}

// Makes the contents of one listed file from its kind and adds it to the package. A false result
// has two meanings, so callers must look at handled as well: with handled true the adding failed,
// with handled false the kind is not one of this function's and nothing was added.
bool AddFrontEndFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled) {
  const std::string kind = f.kind;
  *handled = true;
  if (kind == "FETEX") {
    int w, h;
    std::uint32_t colour;
    textureLook(f.file, &w, &h, &colour);
    std::string label = f.file;
    // Cuts the extension and then the folder, so that only the bare name is drawn:
    // "loading\darknoise2.bmp" becomes "darknoise2". The file is still added under its full name.
    const size_t dot = label.rfind('.');
    if (dot != std::string::npos) label.resize(dot);
    const size_t slash = label.rfind('\\');
    if (slash != std::string::npos) label = label.substr(slash + 1);
    assetkit::TexrWriter t(w, h, assetkit::kTexr8888ARGB);
    if (std::string(f.file) == "bullet_9mm.tga") {
      // The bullet hole the shots leave: a dark round mark (white and clear
      // around it, so that it darkens the wall however it is blended).
      std::vector<std::uint32_t> texels(size_t(w) * size_t(h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Measures from the texel's centre to the middle of the texture, as a fraction of each
          // side, so the mark is symmetrical and would become an oval if the sides differed.
          const float dx = (float(x) + 0.5f) / float(w) - 0.5f, dy = (float(y) + 0.5f) / float(h) - 0.5f;
          // 0.16 is 0.4 squared: the radius is 0.4 of the side, about 51 texels of the 128 that
          // textureLook gives a .tga, which leaves a clear margin at the edges.
          const bool inside = dx * dx + dy * dy < 0.16f;
          texels[size_t(y) * size_t(w) + size_t(x)] = inside ? 0xFF101010u : 0x00FFFFFFu;
        }
      t.AddFrame(0, texels);
      return assetkit::AddTexture(package, f.file, t);
    }
    t.AddFrame(0, assetkit::LabelledTexels(w, h, label, colour));
    return assetkit::AddTexture(package, f.file, t);
  }
  if (kind == "SPLA") {
    assetkit::SplashDesc s;
    // Four tiles of 320 x 240 fill 640 x 480 as two by two. textureLook gives the license_
    // textures that same tile size, so the numbers have to change together.
    s.imageWidth = 640;
    s.imageHeight = 480;
    s.tileWidth = 320;
    s.tileHeight = 240;
    s.tiles = {"license_1.bmp", "license_2.bmp", "license_3.bmp", "license_4.bmp"};
    return assetkit::AddSplash(package, f.file, s);
  }
  if (kind == "ACTR") {
    // Every model gets the same 60 x 40 x 20 box centred on its origin; only the file name
    // differs.
    const assetkit::ActrWriter box = assetkit::ShadowBox({-30, -20, -10}, {30, 20, 10}, 0xFFA08040u);
    return package.AddFile(f.file, box.Build(), {assetkit::Tag("ACTR")});
  }
  // Both kinds run characterTable afresh and keep one half of its result. As it takes no outside
  // input, the numbers in the index file agree with the table file even though they are made in
  // separate calls.
  if (kind == "CHARSTAB" || kind == "CHARINDEX") {
    assetkit::StringTableWriter table;
    std::string index;
    characterTable(&table, &index);
    if (kind == "CHARINDEX") return package.AddFile(f.file, assetkit::Bytes(index.begin(), index.end()));
    std::map<int, assetkit::StringTableWriter> languages;
    // Each language gets a copy of the same table, so the texts are alike whichever is chosen.
    for (int language : {0, 1, 2, 3, 4, 10}) languages.emplace(language, table);
    return assetkit::AddStringTables(package, f.file, languages);
  }
  *handled = false;
  return false;
}

// Continues a table and index that the caller has begun. next must be the number following the
// last string already added, and the braces around the index are left to the caller, since only
// entry lines are written here.
void AddGameStrings(assetkit::StringTableWriter& table, std::string& index, int& next,
                    std::vector<std::string>& present) {
  for (int i = 0; i < kGameStringCount; ++i) {
    const std::string key = kGameStrings[i].key;
    // A key already there is skipped without using up a number, which keeps the numbering free of
    // gaps. With next at 10 and the first of three keys present, the other two get 10 and 11 and
    // next ends at 12.
    if (std::find(present.begin(), present.end(), key) != present.end()) continue;
    table.AddUtf8(key, kGameStrings[i].text);
    index += "  " + key + " = " + std::to_string(next++) + ",\n";
    // Recording the key also catches a repeat later in kGameStrings, and lets a further call with
    // the same list add nothing twice.
    present.push_back(key);
  }
}

}  // namespace demodata
