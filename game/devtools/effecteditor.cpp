/*
 * Edits effect definitions in place in the effect store while the effect plays, driven by the
 * controller and a debug menu. Each frame the state's UpdateManagers has Update copy the
 * controller into an EffectEditorInput, and Step applies it to the definition that Selected
 * returns. Menu choices arrive through OnMenuItem and HandleMenuItem, which select, create, save
 * or play definitions. Menu, input and drawing share the members definition, section, row,
 * rowCount and key, so a definition must be picked or created before Step edits anything. Render
 * runs after the base scene and only reads this state.
 */
#include "game/devtools/effecteditor.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/display/debugdraw.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/gui/zgui.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/devtools/debug.h"
#include "game/devtools/debugmenugui.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/package.h"
#include "game/world/camera.h"

// Indexed by effect type. The names also serve as the submenu names under which BuildDebugMenu
// files the definitions, so they have to stay distinct from each other.
const char* const EffectTypeDisplayNames[24] = {
    "Smoke",          "Model",         "Rumble",          "LipSync",        "Spray",        "Lightsource",
    "Sky",            "Sparks",        "Flock",           "Actor Smoke",    "Muzzle Flash", "Blood Stain",
    "Explosion",      "ElecExplosion", "WeaponPistol",    "WeaponShotgun",  "WeaponMachinegun", "BloodSpray",
    "splash",         "splashes",      "bullettrail",     "collisionsmoke", "glint",        "feathers"};

static_assert(EFFECT_TYPECOUNT == 24, "one display name per effect type");

char EffectSaveFolder[256] = "";

namespace {

// Indices into the held and pressed arrays of EffectEditorInput, so each must stay below 31.
enum : int32_t {
  kLeft = 0, kRight = 1, kUp = 2, kDown = 3, kCircle = 10, kBox = 11, kL1 = 12, kR1 = 15,
  kSectionKey = 24, kFast = 28, kSlow = 29, kRestart = 30
};
// Step cycles through these with a remainder of 3, so the values must stay 0, 1 and 2.
enum : int32_t { SECTION_HEADER = 0, SECTION_KEYS = 1, SECTION_PARAMETERS = 2 };
// Compared with the kind of a parameter table row, which decides how its 32-bit word is shown,
// changed and written. KIND_STEP has no case of its own and takes the default branches.
enum : int32_t { KIND_FLOAT = 0, KIND_TEXTURE = 1, KIND_INTEGER = 2, KIND_STEP = 3, KIND_MODEL = 4 };
constexpr uint64_t kChangedMask = 0x00000000ffffffffull;
constexpr float kRowRepeat = 0.5f;
constexpr const char* kMenu = "fxeditor";
constexpr const char* kEffects = "Effects";
constexpr int32_t kNewEffectBase = 11;
// Menu ids share one number range: 0 to 4 are commands and switches, 5 to 10 backgrounds, 11 to 34
// new effects by type, and definitions start at 35. Another effect type would need 35 as well, so
// this base has to move with the type count.
constexpr int32_t kDefinitionBase = 35;
constexpr int32_t kPlayEveryEffect = kDefinitionBase + kEffectDefinitionSlots;
constexpr const char* kMainEffectScript = "scripts\\main.fxs";
// The keyword arrays go into the script and the name arrays onto the screen. Both use the same
// index, so their entries must keep the same order.
const char* const kTimeTypeKeywords[2] = {"TIME", "PERCENTAGE"};
const char* const kEndTaskKeywords[3] = {"END", "LOOP", "YOYO"};
const char* const kTimeTypeNames[2] = {"Time", "Percentage"};
const char* const kEndTaskNames[3] = {"End", "Loop", "Yoyo"};

// Key values are plain 32-bit words. Copying the bytes keeps the bit pattern, so 1.0 is held as
// 0x3f800000, where a cast would convert the number.
float AsFloat(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}
uint32_t FromFloat(float f) {
  uint32_t word;
  std::memcpy(&word, &f, 4);
  return word;
}

// The keyword the script reader knows for a type (the reader's constants are
// the one list both sides agree on).
const char* TypeKeyword(int32_t type) {
  // The entries are searched by value because their position in the list need not equal the type.
  // A type that is not found is written as SMOKE.
  for (int i = 4; i < 28; ++i)
    if (EffectScriptConstants[i].value == type) return EffectScriptConstants[i].name;
  return "SMOKE";
}

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Adds formatted text to the end of out. One call adds at most 255 characters and cuts the rest,
// so long text has to be built from several calls, as WriteEffectScript does.
void Append(std::string* out, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  *out += buffer;
}

// File names come from the definition name: only characters that cannot
// leave the save folder or name another file are kept.
void SafeFileName(char* out, size_t size, const char* name) {
  // Each refused character becomes an underscore, so "NewActor Smoke42" gives "NewActor_Smoke42".
  // The loop stops one short of size to leave room for the final zero.
  size_t n = 0;
  for (const char* p = name; *p != 0 && n + 1 < size; ++p) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-';
    out[n++] = ok ? c : '_';
  }
  out[n] = 0;
}

// Neighbour of a resource of the effects package in the engine's list.
uint32_t Neighbour(uint32_t hash, int type, bool forwards) {
  // Every failure on the way to the resource returns the hash that came in, so the edited value
  // then stays as it was.
  if (ThePackageManager == nullptr) return hash;
  CPackage* package = ThePackageManager->FindOrCreatePackage("general\\effects");
  if (package == nullptr || package->handle == nullptr) return hash;
  const uint32_t id = zkGetPackageID(package->handle);
  ZResource* r = zFindResource(type, hash, id, ZRESOURCE_GROUP_NONE, 0);
  if (r == nullptr) return hash;
  if (forwards) {
    // Forwards, the first named resource of the same package wins. The resident bit is masked out
    // of both ids so that it cannot make one package look like two. There is no wrap: the last
    // entry returns itself.
    for (ZResource* n = zGetNextResource(type, r); n != nullptr; n = zGetNextResource(type, n))
      if ((n->packageId & ~ZRESOURCE_RESIDENT) == (r->packageId & ~ZRESOURCE_RESIDENT) && n->nameCRC != 0)
        return n->nameCRC;
    return hash;
  }
  // The list is only walked forwards here, so the previous entry is found by starting at the head
  // and remembering the last match before r. If r is the first match, found still holds the
  // original hash.
  uint32_t found = hash;
  for (ZResource* n = zGetNextResource(type, nullptr); n != nullptr && n != r; n = zGetNextResource(type, n))
    if ((n->packageId & ~ZRESOURCE_RESIDENT) == (r->packageId & ~ZRESOURCE_RESIDENT) && n->nameCRC != 0)
      found = n->nameCRC;
  return found;
}

// The texture last looked up for a texture preview.
ZTexture* PreviewTexture = nullptr;

}  // namespace

// Rows are counted up to the first null keyword, or up to kEffectValues when none comes earlier. A
// null table counts as 0, so callers can pass the result of GetEffectParamTable unchecked.
int32_t EffectParamCount(const EffectParamInfo* table) {
  int32_t n = 0;
  if (table != nullptr)
    while (table[n].keyword != nullptr && n < kEffectValues) ++n;
  return n;
}

// Builds the new array completely before the old one is freed. A count below 1 becomes 1, so
// lowering a definition with one key changes nothing and still returns true.
bool ResizeEffectKeys(EffectDefinition* d, int32_t count) {
  if (count < 1) count = 1;
  if (count == d->keyCount) return true;
  auto* keys = new (std::nothrow) EffectKey[size_t(count)]();
  if (keys == nullptr) return false;
  const int32_t kept = d->keyCount < count ? d->keyCount : count;
  for (int32_t i = 0; i < kept; ++i) keys[i] = d->keys[i];
  if (count > d->keyCount && kept > 0) {
    // The mask is set before the copies are made so that the added keys carry it too. Going from 1
    // key to 3 makes keys 1 and 2 equal to key 0, time included.
    keys[0].changeMask = kChangedMask;
    for (int32_t i = kept; i < count; ++i) keys[i] = keys[0];
  }
  delete[] d->keys;
  d->keys = keys;
  d->keyCount = count;
  return true;
}

// Writes the quoted name, type keyword, key count, end task, duration and time type, then the key
// blocks. A definition with one key, endTask 0, duration 0 and plain time ends its header with " 1
// END 0.0000 TIME".
std::string WriteEffectScript(const EffectDefinition& d) {
  std::string out;
  // Values outside the known range fall back to TIME and END, which keeps the keyword arrays from
  // being read out of bounds.
  const int32_t timeType = d.timeType == EFFECTTIME_PERCENTAGE ? 1 : 0;
  const int32_t endTask = d.endTask >= 0 && d.endTask < 3 ? d.endTask : 0;
  Append(&out, "%c%s%c %s", 34, d.name, 34, TypeKeyword(d.type));
  Append(&out, " %d %s %.4f %s", d.keyCount, kEndTaskKeywords[endTask], double(d.duration),
         kTimeTypeKeywords[timeType]);
  const EffectParamInfo* table = GetEffectParamTable(d.type);
  if (table == nullptr || d.keys == nullptr) return out;
  const int32_t params = EffectParamCount(table);
  for (int32_t k = 0; k < d.keyCount; ++k) {
    const EffectKey& key = d.keys[k];
    Append(&out, "\n { %.3f ", double(key.time));
    for (int32_t i = 0; i < params; ++i) {
      const uint32_t v = key.values[i];
      switch (table[i].kind) {
        case KIND_FLOAT: Append(&out, "%.3f ", double(AsFloat(v))); break;
        case KIND_TEXTURE: {
          // A hash whose file is unknown is kept as its number, which the
          // reader stores unchanged.
          const char* file = zkGetFilenameFromCRC(0, v);
          // The name is used only if hashing it gives the stored value again. Otherwise reading
          // the script back would yield a different texture.
          if (file != nullptr && zkStringCRC(file) == v)
            Append(&out, "%c%s%c ", 34, file, 34);
          else
            Append(&out, "%d ", int32_t(v));
          break;
        }
        case KIND_MODEL: break;
        default: Append(&out, "%d ", int32_t(v)); break;
      }
    }
    out += " } ";
  }
  return out;
}

// ---- CEffectEditor -------------------------------------------------------------

CEffectEditor::CEffectEditor(GameState* ownerState, int32_t spawnOn, int32_t restartOn)
    : spawn(spawnOn), restart(restartOn), owner(ownerState) {}

CEffectEditor::~CEffectEditor() = default;

// The pointer leads straight into the store, so changes through it are changes to the live
// definition. A name hash of 0 marks a free slot, which counts as no selection.
EffectDefinition* CEffectEditor::Selected() const {
  if (TheEffectData == nullptr || definition < 0 || definition >= kEffectDefinitionSlots) return nullptr;
  EffectDefinition* d = &TheEffectData->definitions[definition];
  return d->nameHash != 0 ? d : nullptr;
}

// The row goes back to 0 because the sections differ in length: the header has 3 rows, the keys
// section 2, and the parameters as many as the type's table.
void CEffectEditor::SetSection(int32_t s) {
  row = 0;
  section = s;
  if (s == SECTION_HEADER)
    rowCount = 3;
  else if (s == SECTION_KEYS)
    rowCount = 2;
  else
    rowCount = Selected() != nullptr ? EffectParamCount(GetEffectParamTable(Selected()->type)) : 0;
}

// Takes a snapshot of the current controller for Step, so the editing rules themselves never touch
// the global controller state. The mask keeps the controller index within 0 to 3.
void CEffectEditor::Update() {
  const Controller& c = Controllers[CurrentController & 3];
  EffectEditorInput in;
  for (int i = 0; i < 31; ++i) {
    in.held[i] = c.Held(i);
    in.pressed[i] = c.Pressed(i);
  }
  Step(in, FrameTime);
}

// Moves the effect position first, so tracking goes on even when nothing is being edited. After
// that it handles key choice, section change, row movement and value change in this order, and
// asks for a restart last, when the new values are in place.
void CEffectEditor::Step(const EffectEditorInput& in, float seconds) {
  clock += seconds;
  // The three axes swing at different rates, each staying within 200 units of the origin.
  if (trackingMode)
    effectPosition = ZVector{200.0f * std::sin(clock), 200.0f * std::sin(0.7f * clock),
                             200.0f * std::sin(1.4f * clock), 1.0f};
  else
    effectPosition = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  rowMoved = 0;
  // rowCount is 0 until a definition has been selected or created from the menu, so the remainders
  // by rowCount below never divide by zero.
  if (!editMode || rowCount == 0) return;
  EffectDefinition* d = Selected();
  if (d == nullptr) return;
  // While this button is held, only the key can change, and the return keeps every value as it is.
  // Adding keyCount before the remainder wraps backwards: with 4 keys, key 0 goes to (0 - 1 + 4) %
  // 4 = 3.
  if (in.held[kCircle]) {
    if (d->keyCount > 0) {
      if (in.pressed[kL1]) key = (key - 1 + d->keyCount) % d->keyCount;
      if (in.pressed[kR1]) key = (key + 1) % d->keyCount;
    }
    return;
  }
  if (in.pressed[kSectionKey]) SetSection((section + 1) % 3);
  if (rowCount > 0) {
    if (in.held[kUp]) {
      // A timer of 0 means the button has just gone down, which moves one row at once. After half
      // a second the row moves every frame. With frames of 0.25 s it moves on the first frame,
      // rests on the second and moves again from the third on.
      if (upTimer == 0.0f || upTimer >= kRowRepeat) {
        row = (row - 1 + rowCount) % rowCount;
        rowMoved = 1;
      }
      upTimer += seconds;
    } else {
      upTimer = 0.0f;
    }
    if (in.held[kDown]) {
      if (downTimer == 0.0f || downTimer >= kRowRepeat) {
        row = (row + 1) % rowCount;
        rowMoved = 1;
      }
      downTimer += seconds;
    } else {
      downTimer = 0.0f;
    }
  }
  const EffectParamInfo* table = GetEffectParamTable(d->type);
  if (table == nullptr) return;
  // The fast button wins when fast and slow are held together.
  const float step = in.held[kFast] ? 0.1f : in.held[kSlow] ? 0.001f : 0.01f;
  bool restartWanted = in.held[kRestart];
  const int32_t dir = in.pressed[kLeft] ? -1 : in.pressed[kRight] ? 1 : 0;
  if (section == SECTION_HEADER) {
    if (dir != 0) {
      if (row == 0) {
        // Removing keys can leave the current key past the end, so it returns to key 0. If the
        // resize fails, keyCount is unchanged and the key stays valid.
        ResizeEffectKeys(d, d->keyCount + dir);
        if (key >= d->keyCount) key = 0;
      } else if (row == 1) {
        d->timeType = d->timeType == EFFECTTIME_TIME ? EFFECTTIME_PERCENTAGE : EFFECTTIME_TIME;
      } else if (row == 2) {
        // The remainder of a negative number is negative in C++, so 3 is added and the remainder
        // taken again. From 0 with dir -1 this gives (-1 + 3) % 3 = 2.
        d->endTask = ((d->endTask + dir) % 3 + 3) % 3;
      }
    }
  } else if (section == SECTION_KEYS) {
    if (dir != 0 && d->keyCount > 0) {
      if (row == 0) {
        key = ((key + dir) % d->keyCount + d->keyCount) % d->keyCount;
      } else if (row == 1 && key < d->keyCount) {
        if (in.held[kLeft]) d->keys[key].time -= step;
        if (in.held[kRight]) d->keys[key].time += step;
      }
    }
  } else if (row < EffectParamCount(table) && key < d->keyCount) {
    ChangeParameter(in, d, table[row], step, &restartWanted);
  }
  if (restartWanted) RestartEffect();
}

// Changes the word of the selected row in the current key by the rules of its kind and returns
// whether it counts as changed. The caller has already checked row and key. Restarting is only
// requested through restartWanted, since Step does it once at the end.
bool CEffectEditor::ChangeParameter(const EffectEditorInput& in, EffectDefinition* d, const EffectParamInfo& info,
                                    float step, bool* restartWanted) {
  uint32_t& word = d->keys[key].values[row];
  const uint32_t before = word;
  switch (info.kind) {
    case KIND_FLOAT: {
      float v = AsFloat(word);
      if (in.held[kLeft]) v -= step;
      if (in.held[kRight]) v += step;
      // Truncation goes towards zero, so 1.75 becomes 1 and -1.75 becomes -1. It comes after the
      // step, so it also removes a fraction added in the same frame.
      if (in.pressed[kBox]) v = std::trunc(v);
      if (in.held[kLeft] || in.held[kRight] || in.pressed[kBox]) word = FromFloat(v);
      break;
    }
    case KIND_TEXTURE:
    case KIND_MODEL: {
      const bool model = info.kind == KIND_MODEL;
      if (in.pressed[kRight]) word = model ? NextModel(word) : NextTexture(word);
      if (in.pressed[kLeft]) word = model ? PreviousModel(word) : PreviousTexture(word);
      // A press asks for a restart even when the neighbour search returned the same hash.
      if (in.pressed[kLeft] || in.pressed[kRight]) *restartWanted = true;
      break;
    }
    case KIND_INTEGER: {
      auto v = int32_t(word);
      // With the slow button each press counts once. Without it the value moves on every frame the
      // direction is held, by 1 or, with the fast button, by 10.
      if (in.held[kSlow]) {
        if (in.pressed[kLeft]) v -= 1;
        if (in.pressed[kRight]) v += 1;
      } else {
        const int32_t amount = in.held[kFast] ? 10 : 1;
        if (in.held[kLeft]) v -= amount;
        if (in.held[kRight]) v += amount;
      }
      word = uint32_t(v);
      break;
    }
    default: {
      auto v = int32_t(word);
      if (in.pressed[kLeft]) v -= 1;
      if (in.pressed[kRight]) v += 1;
      word = uint32_t(v);
      break;
    }
  }
  // A float counts as changed while a direction is held even if its word stays equal. At 1000000 a
  // step of 0.01 is lost to rounding, yet the key is still marked.
  const bool changed = word != before || (info.kind == KIND_FLOAT && (in.held[kLeft] || in.held[kRight]));
  if (!changed) return false;
  // Bit 2 of the flags marks parameters whose change restarts the effect. Textures and models are
  // left out because their press has already asked for it.
  if (info.kind != KIND_TEXTURE && info.kind != KIND_MODEL && (info.editorFlags & 2) != 0) *restartWanted = true;
  d->keys[key].changeMask = kChangedMask;
  // Bit 4 marks a parameter that has one value for the whole effect, so the new word goes to every
  // key. The change mask is set on the edited key only.
  if ((info.editorFlags & 4) != 0)
    for (int32_t k = 0; k < d->keyCount; ++k) d->keys[k].values[row] = word;
  return true;
}

// Works on the current selection, so it has to run before definition is pointed at another slot.
void CEffectEditor::KillEffect() {
  EffectDefinition* d = Selected();
  if (d != nullptr && owner != nullptr && owner->effectManager != nullptr)
    owner->effectManager->KillEffectByHash(d->nameHash);
}

// Stops the running effect before starting it again, so restarts do not pile up copies. The
// transform receives the address of effectPosition, which Step rewrites every frame, and not a
// copy of it.
void CEffectEditor::RestartEffect() {
  EffectDefinition* d = Selected();
  if (!restart || d == nullptr || owner == nullptr || owner->effectManager == nullptr) return;
  owner->effectManager->KillEffectByHash(d->nameHash);
  auto* transform = new (std::nothrow) CLinkedEffectTransform(&effectPosition, nullptr, nullptr);
  if (transform != nullptr) owner->effectManager->StartEffectByHash(d->nameHash, transform, 9999.0f);
}

void CEffectEditor::NewEffect(int32_t type) {
  const EffectParamInfo* table = GetEffectParamTable(type);
  if (table == nullptr || TheEffectData == nullptr) return;
  row = 0;
  if (spawn) KillEffect();
  int32_t index = -1;
  EffectDefinition* d = TheEffectData->FindFreeDefinition(&index);
  if (d == nullptr) return;
  // The key is allocated before the slot is touched, so running out of memory leaves the slot as
  // it was.
  auto* keys = new (std::nothrow) EffectKey[1]();
  if (keys == nullptr) return;
  // The old keys must be freed before the memset, which wipes the pointer to them.
  delete[] d->keys;
  std::memset(d, 0, sizeof *d);
  d->type = type;
  std::snprintf(d->name, sizeof d->name, "New%s%d", EffectTypeDisplayNames[type], zRandom() % 100);
  // The hash must be set for the slot to count as used: Selected, the menu and SaveEffect all
  // treat 0 as free.
  d->nameHash = zkStringCRC(d->name);
  // The new definition joins the main effect script's, whose release at the
  // end of the game frees its keys with the others.
  d->scriptId = zkStringCRC(kMainEffectScript);
  d->duration = 0.0f;
  d->endTask = EFFECTEND_END;
  d->timeType = EFFECTTIME_TIME;
  d->keys = keys;
  d->keyCount = 1;
  const int32_t params = EffectParamCount(table);
  // Fills the first key from the table's defaults. Integer defaults are stored as floats and cut
  // towards zero, so 2.7 becomes 2, and -1 is kept as its 32-bit pattern.
  for (int32_t i = 0; i < params; ++i) {
    const EffectParamInfo& info = table[i];
    if (info.kind == KIND_FLOAT)
      keys[0].values[i] = FromFloat(info.defaultNumber);
    else if (info.kind == KIND_TEXTURE || info.kind == KIND_MODEL)
      keys[0].values[i] = info.defaultString != nullptr ? zkStringCRC(info.defaultString) : 0;
    else
      keys[0].values[i] = uint32_t(int32_t(info.defaultNumber));
  }
  definition = index;
  key = 0;
  rowCount = params;
  zkPrintf("CEffectEditor: new effect \"%s\"\n", d->name);
  if (spawn) RestartEffect();
}

// The old effect is stopped while definition still names it. Editing then starts in the keys
// section, and the row count of 2 has to agree with what SetSection gives for that section.
void CEffectEditor::SelectDefinition(int32_t index) {
  if (spawn) KillEffect();
  definition = index;
  row = 0;
  section = SECTION_KEYS;
  rowCount = 2;
  key = 0;
  if (EffectDefinition* d = Selected()) zkPrintf("CEffectEditor: editing \"%s\"\n", d->name);
  if (spawn) RestartEffect();
}

// Writes one definition as a script file of its own. The random number in the name makes it
// unlikely that a second save of the same definition replaces the first.
int32_t CEffectEditor::SaveEffect(int32_t index) {
  if (TheEffectData == nullptr || index < 0 || index >= kEffectDefinitionSlots) return 0;
  const EffectDefinition& d = TheEffectData->definitions[index];
  if (d.nameHash == 0) return 0;
  char safe[64];
  SafeFileName(safe, sizeof safe, d.name);
  char path[512];
  std::snprintf(path, sizeof path, "%s%s_%d.fxs", EffectSaveFolder, safe, zRandom());
  FILE* f = nullptr;
  if (!zkOpenFileWrite(path, &f)) {
    zkPrintf("CEffectEditor::SaveEffect: cannot write \"%s\"\n", path);
    return 0;
  }
  const std::string text = WriteEffectScript(d);
  // The result is tested only after the file is closed, so a failed write does not leak the
  // handle. lastSaved_ is updated on success alone and otherwise keeps the earlier path.
  const int ok = zkWriteFile(f, text.data(), int(text.size()));
  zkCloseFile(f);
  if (!ok) {
    zkPrintf("CEffectEditor::SaveEffect: writing \"%s\" failed\n", path);
    return 0;
  }
  std::snprintf(lastSaved_, sizeof lastSaved_, "%s", path);
  zkPrintf("CEffectEditor::SaveEffect: \"%s\" saved as \"%s\"\n", d.name, path);
  return 1;
}

uint32_t CEffectEditor::NextTexture(uint32_t hash) { return Neighbour(hash, ZRESOURCETYPE_TEXR, true); }
uint32_t CEffectEditor::PreviousTexture(uint32_t hash) { return Neighbour(hash, ZRESOURCETYPE_TEXR, false); }
uint32_t CEffectEditor::NextModel(uint32_t hash) { return Neighbour(hash, ZRESOURCETYPE_ACTR, true); }
uint32_t CEffectEditor::PreviousModel(uint32_t hash) { return Neighbour(hash, ZRESOURCETYPE_ACTR, false); }

// ---- Drawing -------------------------------------------------------------------

void CEffectEditor::DrawField(float x, float y, const char* text, int32_t fieldSection, int32_t look) {
  if (TheDebug == nullptr || text == nullptr) return;
  // Colours by look: 0 is a selected label, 1 another label, 2 a selected value and 3 another
  // value. The look matters only in the active section, as fields of other sections all get the
  // same bluish grey.
  static constexpr int32_t kLooks[4][3] = {{150, 150, 60}, {70, 70, 0}, {150, 60, 60}, {80, 0, 0}};
  if (fieldSection == section)
    TheDebug->Print(x, y, text, kLooks[look][0], kLooks[look][1], kLooks[look][2], nullptr);
  else
    TheDebug->Print(x, y, text, 70, 70, 100, nullptr);
}

void CEffectEditor::DrawHeader() {
  EffectDefinition* d = Selected();
  if (d == nullptr || TheDebug == nullptr) return;
  TheDebug->Print(-200.0f, 200.0f, d->name, 70, 70, 100, nullptr);
  char text[64];
  // Gives 0 for the selected row and 1 otherwise. Adding 2 turns a label's look into the look of
  // its value.
  auto label = [&](int32_t position, int32_t fieldSection) { return row == position && section == fieldSection ? 0 : 1; };
  DrawField(-200.0f, 170.0f, "Part On", SECTION_KEYS, label(0, SECTION_KEYS));
  std::snprintf(text, sizeof text, "%d", key);
  DrawField(-120.0f, 170.0f, text, SECTION_KEYS, label(0, SECTION_KEYS) + 2);
  DrawField(-200.0f, 150.0f, "Time", SECTION_KEYS, label(1, SECTION_KEYS));
  std::snprintf(text, sizeof text, "%.4f", key < d->keyCount && d->keys ? double(d->keys[key].time) : 0.0);
  DrawField(-120.0f, 150.0f, text, SECTION_KEYS, label(1, SECTION_KEYS) + 2);
  DrawField(20.0f, 170.0f, "Num Parts", SECTION_HEADER, label(0, SECTION_HEADER));
  std::snprintf(text, sizeof text, "%d", d->keyCount);
  DrawField(120.0f, 170.0f, text, SECTION_HEADER, label(0, SECTION_HEADER) + 2);
  DrawField(20.0f, 150.0f, "Time Type", SECTION_HEADER, label(1, SECTION_HEADER));
  DrawField(120.0f, 150.0f, kTimeTypeNames[d->timeType == 1 ? 1 : 0], SECTION_HEADER, label(1, SECTION_HEADER) + 2);
  DrawField(20.0f, 130.0f, "End Task", SECTION_HEADER, label(2, SECTION_HEADER));
  DrawField(120.0f, 130.0f, kEndTaskNames[d->endTask >= 0 && d->endTask < 3 ? d->endTask : 0], SECTION_HEADER,
            label(2, SECTION_HEADER) + 2);
}

// Draws one row of the parameter table for the current key. Only the selected row also gets its
// description at the bottom, with a star in front when changing it restarts the effect.
void CEffectEditor::DrawParameter(int32_t parameterRow, float y) {
  EffectDefinition* d = Selected();
  const EffectParamInfo* table = d != nullptr ? GetEffectParamTable(d->type) : nullptr;
  if (table == nullptr || d->keys == nullptr || key >= d->keyCount) return;
  const EffectParamInfo& info = table[parameterRow];
  const bool selected = parameterRow == row && section == SECTION_PARAMETERS;
  DrawField(-200.0f, y, info.keyword, SECTION_PARAMETERS, selected ? 0 : 1);
  if (selected && TheDebug != nullptr) {
    DrawField(-200.0f, -200.0f, info.description, SECTION_PARAMETERS, 1);
    if ((info.editorFlags & 2) != 0) DrawField(-210.0f, -200.0f, "*", SECTION_PARAMETERS, 1);
  }
  const uint32_t v = d->keys[key].values[parameterRow];
  char text[96];
  // Texture and model rows point shown at the looked-up file name instead of the buffer. If that
  // name is null, DrawField draws nothing, so an unknown hash leaves the value blank.
  const char* shown = text;
  if (info.kind == KIND_FLOAT)
    std::snprintf(text, sizeof text, "%.3f", double(AsFloat(v)));
  else if (info.kind == KIND_TEXTURE || info.kind == KIND_MODEL)
    shown = zkGetFilenameFromCRC(0, v);
  else
    std::snprintf(text, sizeof text, "%d", int32_t(v));
  DrawField(0.0f, y, shown, SECTION_PARAMETERS, selected ? 2 : 3);
  if (selected && info.kind == KIND_TEXTURE && TheDebug != nullptr) {
    PreviewTexture = reinterpret_cast<ZTexture*>(zFindResource(ZRESOURCETYPE_TEXR, v, 0, ZRESOURCE_GROUP_ANY, 0));
    if (PreviewTexture != nullptr) TheDebug->DrawRect(120.0f, y + 20.0f, 64.0f, 64.0f, 127, 127, 127, 128, PreviewTexture);
  }
}

void CEffectEditor::DrawHelp() {
  if (TheDebug == nullptr) return;
  TheDebug->Print(-180.0f, 160.0f, "Help Keys", 140, 140, 140, nullptr);
  TheDebug->Print(-180.0f, 145.0f, "---------", 140, 140, 140, nullptr);
  static constexpr struct {
    const char* text;
    float y;
  } kLines[] = {{"[B] - Toggle between sections", 110.0f}, {"[C] - While held, values won't change", 80.0f},
                {"[P] - Switch param set", 60.0f},         {"[S] - Round off floating point number", 30.0f},
                {"[L] - Make updates fast", 0.0f},         {"[R] - Make updates slow", -20.0f},
                {"[X] - Restart effect", -60.0f}};
  for (const auto& line : kLines) TheDebug->Print(-180.0f, line.y, line.text, 70, 70, 120, nullptr);
}

// Draws the ground grid first, then either the help page or the editing fields. The grid appears
// even with edit mode off, while help takes the place of the fields.
void CEffectEditor::Render() {
  zdSetWorldMatrixIdentity();
  zdPushProjectionMode(1);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdSetTexture(0, nullptr);
  EffectDefinition* d = Selected();
  // The type is range-checked before it indexes the pass table. Effects with a pre-scene pass are
  // shown without the grid.
  const bool preScene = d != nullptr && d->type >= 0 && d->type < EFFECT_TYPECOUNT && EffectPreScenePass[d->type];
  if (!preScene) {
    // 17 lines each way, 100 units apart, cover -800 to 800 just below the origin's height.
    for (int32_t i = 0; i <= 16; ++i) {
      const float at = -800.0f + 100.0f * float(i);
      zdDrawLine(at, -1.0f, -800.0f, at, -1.0f, 800.0f, 40, 40, 110, 64, 0);
      zdDrawLine(-800.0f, -1.0f, at, 800.0f, -1.0f, at, 40, 40, 110, 64, 0);
    }
  }
  // The states are popped in the reverse order of the pushes above. A state added to one list
  // needs its counterpart in the other.
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopProjectionMode();
  if (helpMode) {
    DrawHelp();
    return;
  }
  if (!editMode) return;
  if (rowCount == 0 || d == nullptr) {
    if (TheDebug != nullptr) TheDebug->Print(-100.0f, 0.0f, "Please select an effect from the menu", 200, 0, 0, nullptr);
    return;
  }
  DrawHeader();
  const EffectParamInfo* table = GetEffectParamTable(d->type);
  const int32_t params = EffectParamCount(table);
  if (params == 0) return;
  // The selected row stands at height 0 and the others are laid out around it, so the list scrolls
  // past a fixed spot. In the other sections row 0 takes that place.
  const int32_t first = section == SECTION_PARAMETERS && row < params ? row : 0;
  DrawParameter(first, 0.0f);
  float y = 0.0f;
  for (int32_t r = first - 1; r >= 0; --r) {
    // Rows are 12 units apart, or 16 when the neighbour nearer the selected row has flag bit 1.
    // Without such flags, 8 rows fit above (8 * 12 = 96) and 15 below (15 * 12 = 180).
    y += 12.0f + ((table[r + 1].editorFlags & 1) != 0 ? 4.0f : 0.0f);
    if (y > 100.0f) break;
    DrawParameter(r, y);
  }
  y = 0.0f;
  for (int32_t r = first + 1; r < params; ++r) {
    y -= 12.0f + ((table[r - 1].editorFlags & 1) != 0 ? 4.0f : 0.0f);
    if (y < -180.0f) break;
    DrawParameter(r, y);
  }
}

// ---- The "fxeditor" menu ---------------------------------------------------------

void CEffectEditor::BuildDebugMenu() {
  // Registers OnMenuItem with this editor as its owner argument. Submenus are created before the
  // items that name them as parent, so the loop over the types comes before the one over the
  // definitions.
  CDebugMenuGui* gui = TheDebugMenuGui;
  if (gui == nullptr) return;
  gui->CreateMenu(kMenu, &CEffectEditor::OnMenuItem, this);
  gui->AddSubMenu(kEffects, nullptr);
  gui->AddItem("Reset List", 0, kMenu, kEffects, false, true, -1);
  // Text items receive the address of their switch, and HandleMenuItem has no branch for ids 1 to
  // 3.
  gui->AddTextItem("Edit Mode", 1, kMenu, kEffects, &editMode);
  gui->AddTextItem("Tracking Mode", 2, kMenu, kEffects, &trackingMode);
  gui->AddTextItem("Help Mode", 3, kMenu, kEffects, &helpMode);
  gui->AddItem("Save Current", 4, kMenu, kEffects, false, true, -1);
  gui->AddSubMenu("Background", kEffects);
  static const char* const kBackgrounds[6] = {"Black", "Grey", "White", "Red", "Blue", "Green"};
  for (int32_t i = 0; i < 6; ++i) gui->AddItem(kBackgrounds[i], 5 + i, kMenu, "Background", false, true, -1);
  for (int32_t t = 0; t < EFFECT_TYPECOUNT; ++t) {
    gui->AddSubMenu(EffectTypeDisplayNames[t], kEffects);
    gui->AddItem("New Effect", kNewEffectBase + t, kMenu, EffectTypeDisplayNames[t], false, true, -1);
  }
  gui->AddItem("Play Every Effect", kPlayEveryEffect, kMenu, kEffects, false, true, -1);
  if (TheEffectData == nullptr) return;
  for (int32_t i = 0; i < kEffectDefinitionSlots; ++i) {
    const EffectDefinition& d = TheEffectData->definitions[i];
    // Listing stops at the first free slot, so definitions are expected to fill the store from the
    // front without gaps. PlayEveryEffect relies on the same order.
    if (d.nameHash == 0) break;
    if (d.type == EFFECT_RUMBLE || d.type < 0 || d.type >= EFFECT_TYPECOUNT) continue;
    // The id carries the slot: slot 7 gets 35 + 7 = 42, and HandleMenuItem subtracts the base
    // again.
    gui->AddItem(d.name, kDefinitionBase + i, kMenu, EffectTypeDisplayNames[d.type], false, true, -1);
  }
}

// Stops the selected effect, then starts the definitions with the same filter as the menu, so
// rumble and unknown types are left out. Only starts that return an effect are counted, and a
// failed allocation ends the loop early.
int32_t CEffectEditor::PlayEveryEffect() {
  if (TheEffectData == nullptr || owner == nullptr || owner->effectManager == nullptr) return 0;
  if (spawn) KillEffect();
  int32_t started = 0;
  for (int32_t i = 0; i < kEffectDefinitionSlots; ++i) {
    const EffectDefinition& d = TheEffectData->definitions[i];
    if (d.nameHash == 0) break;
    if (d.type == EFFECT_RUMBLE || d.type < 0 || d.type >= EFFECT_TYPECOUNT) continue;
    auto* transform = new (std::nothrow) CFixedEffectTransform(effectPosition);
    if (transform == nullptr) break;
    if (owner->effectManager->StartEffectByHash(d.nameHash, transform, 1.0f) != nullptr) ++started;
  }
  zkPrintf("CEffectEditor: started %d effects of the script\n", started);
  return started;
}

// The static callback gets back the pointer given to CreateMenu. Here owner is that editor and not
// the member of the same name, which holds the game state.
int32_t CEffectEditor::OnMenuItem(ZGuiItem* item, void* owner) {
  if (item == nullptr || owner == nullptr) return 0;
  return static_cast<CEffectEditor*>(owner)->HandleMenuItem(item->data);
}

// Maps an id from BuildDebugMenu to its action. Returns 1 for the list reset, saving and playing
// every effect, and 0 for everything else, unknown ids included.
int32_t CEffectEditor::HandleMenuItem(int32_t id) {
  static constexpr float kColours[6][3] = {{25, 25, 25}, {101, 101, 101}, {254, 254, 254},
                                           {127, 25, 25}, {25, 25, 152},  {25, 25, 152}};
  if (id == 0) {
    if (TheDebugMenuGui != nullptr) TheDebugMenuGui->RequestRebuild();
    return 1;
  }
  if (id == 4) {
    SaveEffect(definition);
    return 1;
  }
  if (id == kPlayEveryEffect) {
    PlayEveryEffect();
    return 1;
  }
  if (id >= 5 && id <= 10) {
    if (owner != nullptr) {
      // The row is the id less 5, so id 7 picks row 2, the near-white one.
      for (int i = 0; i < 3; ++i) owner->clearColour[i] = kColours[id - 5][i];
      owner->clearColour[3] = 1.0f;
    }
  } else if (id >= kNewEffectBase && id < kNewEffectBase + EFFECT_TYPECOUNT) {
    NewEffect(id - kNewEffectBase);
  } else if (id >= kDefinitionBase && id < kDefinitionBase + kEffectDefinitionSlots) {
    SelectDefinition(id - kDefinitionBase);
  }
  return 0;
}

// ---- EffectEditorGameState --------------------------------------------------------

EffectEditorGameState::EffectEditorGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  clearColour[0] = clearColour[1] = clearColour[2] = 0.0f;
  clearColour[3] = 128.0f;
  // Both allocations can fail and leave null, which is why the methods below test editor before
  // using it.
  camera = new (std::nothrow) PivotCam(0.0f, 0.0f, 0.0f, 0.2618f, 0.0f, nullptr);
  editor = new (std::nothrow) CEffectEditor(this, 1, 1);
  int32_t count = 0;
  if (TheEffectData != nullptr)
    for (const EffectDefinition& d : TheEffectData->definitions) count += d.nameHash != 0;
  zkPrintf("EffectEditorGameState: %d effect definitions to edit\n", count);
}

// This runs before the base class destructor, so the inherited camera pointer is cleared to keep
// the base from seeing a freed object.
EffectEditorGameState::~EffectEditorGameState() {
  delete camera;
  camera = nullptr;
  delete editor;
  editor = nullptr;
}

// The base class updates first, then the editor applies this frame's input.
void EffectEditorGameState::UpdateManagers() {
  GameState::UpdateManagers();
  if (editor != nullptr) editor->Update();
}

void EffectEditorGameState::RenderScene() {
  zdSetWorldMatrixIdentity();
  GameState::RenderScene();
  if (editor != nullptr) editor->Render();
}

// Adds the editor's menu after those of the base class. It also runs the definition loop again,
// which is how newly created effects get their entries.
void EffectEditorGameState::BuildDebugMenu() {
  GameState::BuildDebugMenu();
  if (editor != nullptr) editor->BuildDebugMenu();
}
