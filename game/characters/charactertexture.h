// Texture variants of the gang members' shared models: for a fixed list of
// base textures, the numbered alternatives ("%s%02d", 0-9) the loaded
// packages hold. A character picks one when its model is bound; while it is
// drawn the variant's callback on the base texture swaps the variant in.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct ZActor;
struct ZTexture;
class CCharacterTextureSet;
class CharacterEntity;

class CCharacterTextureVariant {
 public:
  CCharacterTextureVariant(CCharacterTextureSet* owner, uint32_t crc, ZTexture* found)
      : set(owner), nameCrc(crc), texture(found) {}
  // Installs the swap on the base texture (when both textures are known) and
  // clears stage 0, so the next texture set goes through the callback.
  void BindTextureCallback(ZTexture* base);
  // Removes the swap from the base texture and clears stage 0.
  void UnbindTextureCallback(ZTexture* base);

  CCharacterTextureSet* set;
  uint32_t nameCrc;
  ZTexture* texture;  // belongs to its package
};

class CCharacterTextureSet {
 public:
  CCharacterTextureSet(class CCharacterTextureManager* owner, uint32_t crc) : manager(owner), baseCrc(crc) {}
  class CCharacterTextureManager* manager;
  uint32_t baseCrc;
  std::vector<std::unique_ptr<CCharacterTextureVariant>> variants;  // in the order found
};

class CCharacterTextureManager {
 public:
  using TextureFinder = ZTexture* (*)(uint32_t nameCrc);
  static constexpr int32_t kBaseNameCount = 9;
  static const char* const kBaseNames[kBaseNameCount];

  CCharacterTextureManager() = default;
  virtual ~CCharacterTextureManager() { Clear(); }

  // Builds the sets from the textures loaded now (the finder looks a name CRC
  // up; the default searches every loaded texture); ready afterwards.
  void LoadVariants(TextureFinder find = nullptr);
  void Clear();
  // 1 when one of the sets' base textures is used by the model, with that
  // texture and the picked variant (null: keep the base texture); 0 otherwise.
  int32_t PickVariant(const ZActor* model, ZTexture** base, CCharacterTextureVariant** variant);
  // The same over a model's textures in material order (each material's
  // first texture, then its second; null entries are skipped).
  int32_t PickVariantAmong(const std::vector<ZTexture*>& textures, ZTexture** base,
                           CCharacterTextureVariant** variant);

  std::vector<std::unique_ptr<CCharacterTextureSet>> sets;
  int32_t ready = 0;
};

// The rotation of picks, shared by every set: seeded from the engine's
// generator on the first pick of the run.
extern int32_t CharacterTexturePickCounter;
extern int32_t CharacterTexturePickSeeded;

// The level world's manager (null outside a level); the world makes it,
// clears and deletes it.
extern CCharacterTextureManager* TheCharacterTextureManager;

// A character's variant around each draw of its model.
void BindCharacterTextureVariant(CharacterEntity* character);
void UnbindCharacterTextureVariant(CharacterEntity* character);
// The character's pick at bind (or its first draw after the manager is
// ready); false while there is no ready manager.
bool PickCharacterTextureVariant(CharacterEntity* character);
