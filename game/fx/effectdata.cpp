/*
 * Parses effect scripts into a fixed table of keyed definitions and looks them up by name hash.
 * The script resource's Load passes its text to ParseScript, which fills free slots and tags them
 * with the script's id; Unload releases the slots with the same id. A name hash of 0 marks a slot
 * as free throughout, so the hash is written last, once a definition is complete.
 */
#include "game/fx/effectdata.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/kernel/zkernel.h"
#include "game/shell/gameresource.h"

CEffectData* TheEffectData = nullptr;

namespace {
// The order matters: the parser compares a keyword token's IntValue with 0 for the opening brace
// and 1 for the closing one.
const char* const kScriptKeywords[2] = {"{", "}"};
enum : int32_t { KIND_INT = 0, KIND_FLOAT = 1, KIND_STRING = 2 };

// Floats are compared as numbers, so 0.0 and -0.0 count as equal though their bits differ.
// Integers and string hashes are compared bit for bit.
bool ValueDiffers(uint32_t a, uint32_t b, int32_t kind) {
  if (kind == KIND_FLOAT) {
    float fa, fb;
    std::memcpy(&fa, &a, 4);
    std::memcpy(&fb, &b, 4);
    return fa != fb;
  }
  return a != b;
}

void FreeKeys(EffectDefinition& d) {
  delete[] d.keys;
  d.keys = nullptr;
}
}  // namespace

CEffectData::CEffectData() {
  std::memset(definitions, 0, sizeof definitions);
  if (TheGameResourceManager != nullptr) {
    CEffectScript* script = new CEffectScript(this, zkStringCRC("general\\effects"), "scripts\\main.fxs");
    if (script != nullptr) TheGameResourceManager->Add(script);
  }
}

CEffectData::~CEffectData() {
  if (TheEffectData == this) TheEffectData = nullptr;
}

EffectDefinition* CEffectData::FindDefinition(uint32_t hash) {
  // Without this test a hash of 0 would match the first free slot.
  if (hash == 0) return nullptr;
  for (EffectDefinition& d : definitions)
    if (d.nameHash == hash) return &d;
  return nullptr;
}

EffectDefinition* CEffectData::FindDefinitionByName(const char* name) {
  return name != nullptr ? FindDefinition(zkStringCRC(name)) : nullptr;
}

EffectDefinition* CEffectData::FindFreeDefinition(int32_t* index) {
  // Stops one short, so the last slot is never handed out. The slot found is not reserved; it
  // stays free until its name hash is set.
  for (int32_t i = 0; i < kEffectDefinitionSlots - 1; ++i) {
    if (definitions[i].nameHash != 0) continue;
    if (index != nullptr) *index = i;
    return &definitions[i];
  }
  return nullptr;
}

void CEffectData::FreeDefinition(int32_t index) {
  if (index >= 0 && index < kEffectDefinitionSlots) definitions[index].nameHash = 0;
}

// Deletes the key arrays too, so key pointers obtained from these definitions must not be used
// afterwards.
void CEffectData::ReleaseScript(uint32_t scriptId) {
  for (EffectDefinition& d : definitions) {
    if (d.nameHash == 0 || d.scriptId != scriptId) continue;
    d.nameHash = 0;
    FreeKeys(d);
  }
}

// Reads definitions until the text ends, the table is full or a token other than a string stands
// where a name belongs; returns how many were stored. The header order is name, type, key count,
// end task, duration, time type.
int32_t CEffectData::ParseScript(const char* text, uint32_t scriptId) {
  if (text == nullptr) return 0;
  CEffectScriptTokenizer tok(text);
  const size_t textLength = std::strlen(text);
  int32_t made = 0;
  char buffer[CTokenizer::kTokenSize];
  for (;;) {
    int32_t slotIndex = -1;
    EffectDefinition* d = FindFreeDefinition(&slotIndex);
    if (d == nullptr) break;
    if (tok.ReadString(0, buffer) != TOKEN_STRING) break;
    // FreeDefinition clears just the hash, so a reused slot may still own keys; they must go
    // before the memset wipes the pointer.
    FreeKeys(*d);
    std::memset(d, 0, sizeof *d);
    std::memcpy(d->name, buffer, kEffectNameLength);
    d->name[kEffectNameLength] = 0;
    int32_t keyCount = 0;
    tok.ReadFlags(0, &d->type);
    tok.ReadFlags(0, &keyCount);
    tok.ReadFlags(0, &d->endTask);
    tok.ReadFloat(TOKEN_FLOAT, &d->duration);
    tok.ReadFlags(0, &d->timeType);
    // A key takes at least three characters ("{", its time, "}", written
    // without blanks as "{0}"), so a count the rest of the text cannot hold is
    // a broken header, not a request for memory.
    const size_t rest = textLength - size_t(tok.Cursor() - text);
    // With 10 characters left, at most 10 / 3 + 1 = 4 keys are accepted.
    if (keyCount <= 0 || size_t(keyCount) > rest / 3 + 1) {
      zkPrintf("CEffectScript::Load: *** WARNING *** effect \"%s\" has a key count of %d; dropped\n", d->name,
               keyCount);
      continue;
    }
    d->keys = new (std::nothrow) EffectKey[size_t(keyCount)]();
    if (d->keys == nullptr) {
      zkPrintf("CEffectScript::Load: *** ERROR *** no memory for the %d keys of effect \"%s\"\n", keyCount, d->name);
      break;
    }
    d->keyCount = keyCount;
    // Two rows suffice because keys alternate between them by parity. After the loop the last
    // key's row is still intact for the comparison with the first key: with 3 keys, that is row 0.
    int32_t kinds[2][kEffectValues] = {};
    int32_t counts[2] = {0, 0};
    int32_t read = 0;
    bool keysBroken = false;
    while (read < keyCount) {
      if (tok.ReadString(0, buffer) != TOKEN_KEYWORD || tok.IntValue() != 0) {
        keysBroken = true;
        break;
      }
      EffectKey& key = d->keys[read];
      const int32_t cur = read & 1;
      key.changeMask = 0;
      tok.ReadFloat(TOKEN_FLOAT, &key.time);
      int32_t n = 0;
      for (; n < kEffectValues; ++n) {
        // Peeking at the kind first picks the matching reader and leaves a closing brace unread
        // for the check after the loop. Each value ends up in 32 bits: an integer, a float's bits
        // or a string's hash.
        const int32_t kind = tok.PeekTokenKind();
        if (kind == TOKEN_INTEGER) {
          int32_t v = 0;
          tok.ReadFlags(0, &v);
          key.values[n] = uint32_t(v);
          kinds[cur][n] = KIND_INT;
        } else if (kind == TOKEN_FLOAT) {
          float f = 0.0f;
          tok.ReadFloat(TOKEN_FLOAT, &f);
          std::memcpy(&key.values[n], &f, 4);
          kinds[cur][n] = KIND_FLOAT;
        } else if (kind == TOKEN_STRING) {
          tok.ReadString(0, buffer);
          buffer[kEffectStringLength] = 0;
          key.values[n] = zkStringCRC(buffer);
          kinds[cur][n] = KIND_STRING;
        } else {
          break;
        }
        // The mask belongs to the earlier key and tells which values differ in the next one. Keys
        // with values 1, 5 and then 1, 7 give the first a mask of 2, bit 1 alone.
        if (read > 0 && ValueDiffers(key.values[n], d->keys[read - 1].values[n], kinds[cur][n]))
          d->keys[read - 1].changeMask |= uint64_t(1) << n;
      }
      counts[cur] = n;
      ++read;
      if (tok.ReadString(0, buffer) != TOKEN_KEYWORD || tok.IntValue() != 1) {
        keysBroken = true;
        break;
      }
    }
    if (read == 0) {
      zkPrintf("CEffectScript::Load: *** WARNING *** effect \"%s\" has no key; dropped\n", d->name);
      FreeKeys(*d);
      d->keyCount = 0;
      continue;
    }
    if (keysBroken)
      zkPrintf("CEffectScript::Load: *** WARNING *** effect \"%s\": key %d is not closed by \"}\"\n", d->name, read);
    // The last key has no successor, so it is compared with the first, which covers a wrap from
    // end to start. A single key keeps a mask of 0.
    if (read > 1) {
      EffectKey& last = d->keys[read - 1];
      const int32_t lastKinds = (read - 1) & 1;
      for (int32_t n = 0; n < counts[lastKinds]; ++n)
        if (ValueDiffers(last.values[n], d->keys[0].values[n], kinds[lastKinds][n]))
          last.changeMask |= uint64_t(1) << n;
    }
    // A hash of 0 marks a free slot: such a definition could never be found
    // and its keys never released with its script.
    const uint32_t hash = zkStringCRC(d->name);
    if (hash == 0) {
      zkPrintf("CEffectScript::Load: *** WARNING *** effect \"%s\" has a name whose hash is 0; dropped\n", d->name);
      FreeKeys(*d);
      std::memset(d, 0, sizeof *d);
      continue;
    }
    // This claims the slot. A definition dropped earlier leaves the hash at 0, so the next pass
    // gets the same slot again.
    d->nameHash = hash;
    d->scriptId = scriptId;
    ++made;
  }
  return made;
}

CEffectScriptTokenizer::CEffectScriptTokenizer(const char* text)
    : CTokenizer(kScriptKeywords, 2, EffectScriptConstants, 38, text) {}

CEffectScript::CEffectScript(CEffectData* data, uint32_t packageHash, const char* fileName)
    : ResourceScript(packageHash, fileName), effectData(data) {}

bool CEffectScript::Load(ZPackage* package) {
  if (!ResourceScript::Load(package) || text == nullptr) return false;
  if (effectData != nullptr) {
    // The id passed here is the one Unload releases by, so the two must stay the same. A script
    // that yields no definitions still counts as loaded.
    const int32_t n = effectData->ParseScript(text, nameCrc);
    zkPrintf("CEffectScript::Load: %d effect definitions from \"%s\"\n", n, name);
  }
  return true;
}

void CEffectScript::Unload() {
  CEffectData* store = effectData != nullptr ? effectData : TheEffectData;
  if (store != nullptr) store->ReleaseScript(nameCrc);
  ResourceScript::Unload();
}
