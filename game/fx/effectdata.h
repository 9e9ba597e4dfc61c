// Effect definitions: named, typed lists of keyframes of 64 values each, read
// from the effect script text (".fxs") into the one store of 580 slots.
#pragma once

#include <cstdint>

#include "game/shell/parse.h"
#include "game/shell/resources.h"

constexpr int kEffectValues = 64;
constexpr int kEffectDefinitionSlots = 580;
constexpr int kEffectNameLength = 31;
constexpr int kEffectStringLength = 63;

enum EffectTimeType : int32_t { EFFECTTIME_TIME = 0, EFFECTTIME_PERCENTAGE = 1 };
enum EffectEndTask : int32_t { EFFECTEND_END = 0, EFFECTEND_LOOP = 1, EFFECTEND_YOYO = 2 };

struct EffectKey {
  float time;
  uint64_t changeMask;  // bit i: value i differs from the next key's (last key: the first key's)
  uint32_t values[kEffectValues];
};

struct EffectDefinition {
  char name[32];
  uint32_t nameHash;  // 0: free slot
  uint32_t scriptId;
  int32_t type;
  int32_t timeType;
  int32_t endTask;
  float duration;
  int32_t keyCount;
  EffectKey* keys;  // owned; freed when the script releases the definition
};

// One row of a per-type parameter table (the effect editor's view of a key).
struct EffectParamInfo {
  const char* keyword;
  const char* description;
  int32_t kind;  // 0 float, 1 string, 2 integer, 3 flag
  float defaultNumber;
  const char* defaultString;
  int32_t editorFlags;
};
// The parameter table of a type, or null (MUZZLEFLASH, SPARKS, SPLASH and
// SPLASHES have one).
const EffectParamInfo* GetEffectParamTable(int32_t type);

class CEffectData {
 public:
  // Frees every slot and hands the script "scripts\main.fxs" of
  // "general\effects" to the resource manager (when one exists).
  CEffectData();
  CEffectData(const CEffectData&) = delete;
  CEffectData& operator=(const CEffectData&) = delete;
  virtual ~CEffectData();

  EffectDefinition* FindDefinition(uint32_t hash);
  EffectDefinition* FindDefinitionByName(const char* name);
  // The first free slot among the first 579; null when none.
  EffectDefinition* FindFreeDefinition(int32_t* index = nullptr);
  void FreeDefinition(int32_t index);
  void ReleaseScript(uint32_t scriptId);
  // Reads a zero-terminated script text into free slots tagged with the
  // script id; the number of definitions made.
  int32_t ParseScript(const char* text, uint32_t scriptId);

  EffectDefinition definitions[kEffectDefinitionSlots];
};

class CEffectScriptTokenizer : public CTokenizer {
 public:
  explicit CEffectScriptTokenizer(const char* text);
  ~CEffectScriptTokenizer() override = default;
};

class CEffectScript : public ResourceScript {
 public:
  CEffectScript(CEffectData* data, uint32_t packageHash, const char* fileName);
  bool Load(ZPackage* package) override;
  void Unload() override;
  CEffectData* effectData;
};

extern CEffectData* TheEffectData;
// The named constants of the script format (38, in table order).
extern const CTokenConstant EffectScriptConstants[38];
