/*
 * Gives characters that share a model different skins by swapping one texture while they are
 * drawn. LoadVariants first collects the numbered alternatives of each base name;
 * PickCharacterTextureVariant then gathers the textures of a character's model, finds a known base
 * among them and stores the chosen variant on the character. Around each draw, the bind function
 * hangs a callback on the base texture and the unbind function takes it off again, so other users
 * of that texture are not affected. Picks from all sets advance one shared counter, which spreads
 * the variants over successive characters.
 */
#include "game/characters/charactertexture.h"

#include <cstdio>

#include "engine/actor/actor_image.h"
#include "engine/actor/zactor.h"
#include "engine/actor/zactor_draw.h"
#include "engine/display/texture.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "game/characters/characterentity.h"
#include "game/shell/resourceactor.h"

// The order matters when a model uses several of these textures: PickVariantAmong tries the sets
// in this order and stops at the first match.
const char* const CCharacterTextureManager::kBaseNames[kBaseNameCount] = {
    "light_bd",      "med_bd",          "heavy_bd",         "light_russian",    "med_russian",
    "heavy_russian", "colombian_heavy", "medium_colombian", "t_light_colombian"};

int32_t CharacterTexturePickCounter = 0;
int32_t CharacterTexturePickSeeded = 0;
CCharacterTextureManager* TheCharacterTextureManager = nullptr;

namespace {

ZTexture* FindLoadedTexture(uint32_t nameCrc) {
  return reinterpret_cast<ZTexture*>(
      zLoadResourceByCRC(nullptr, nameCrc, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE));
}

// With a variant as its data the callback puts the variant on the stage in
// place of the base texture just bound; without, the base texture stays.
void SwapInVariant(ZTexture* /*base*/, int32_t stage, void* data) {
  if (data != nullptr) zdSetTexture(stage, static_cast<ZTexture*>(data));
}

}  // namespace

void CCharacterTextureVariant::BindTextureCallback(ZTexture* base) {
  if (base != nullptr && texture != nullptr) zdSetTextureCallback(base, 0, SwapInVariant, texture);
  zdSetTexture(0, nullptr);
}

void CCharacterTextureVariant::UnbindTextureCallback(ZTexture* base) {
  if (base != nullptr) zdSetTextureCallback(base, 0, nullptr, nullptr);
  zdSetTexture(0, nullptr);
}

// This frees the variants, while characters hold plain pointers to them in textureVariant. They
// must pick again before their next bind.
void CCharacterTextureManager::Clear() {
  sets.clear();
  ready = 0;
}

void CCharacterTextureManager::LoadVariants(TextureFinder find) {
  Clear();
  if (find == nullptr) find = FindLoadedTexture;
  for (const char* base : kBaseNames) {
    auto set = std::make_unique<CCharacterTextureSet>(this, zkStringCRC(base));
    // For light_bd the names tried are light_bd00 to light_bd09. A missing number is skipped
    // without ending the search, so gaps are allowed and a variant's index need not equal its
    // number.
    for (int32_t n = 0; n <= 9; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%02d", base, int(n));
      const uint32_t crc = zkStringCRC(name);
      if (ZTexture* texture = find(crc))
        set->variants.push_back(std::make_unique<CCharacterTextureVariant>(set.get(), crc, texture));
    }
    // A set is kept even when no variant was found; a model with that base then gets a match with
    // a null variant.
    sets.push_back(std::move(set));
  }
  ready = 1;
}

int32_t CCharacterTextureManager::PickVariantAmong(const std::vector<ZTexture*>& textures, ZTexture** base,
                                                   CCharacterTextureVariant** variant) {
  // Sets are the outer loop, so the order of the base names outranks the order of the model's
  // materials.
  for (const auto& set : sets) {
    for (ZTexture* texture : textures) {
      if (texture == nullptr || texture->resource.nameCRC != set->baseCrc) continue;
      if (base != nullptr) *base = texture;
      CCharacterTextureVariant* picked = nullptr;
      const int32_t count = int32_t(set->variants.size());
      if (count > 0) {
        if (!CharacterTexturePickSeeded) {
          CharacterTexturePickCounter = zRandom();
          CharacterTexturePickSeeded = 1;
        }
        // One more slot than variants: the base texture takes its turn too.
        const int32_t k = int32_t(uint32_t(CharacterTexturePickCounter) % uint32_t(count + 1));
        // Advanced on every pick, including one that lands on the base texture, so the rotation
        // does not stall there.
        ++CharacterTexturePickCounter;
        // With 3 variants k runs from 0 to 3. A counter of 10 gives 2, the third variant; 11 gives
        // 3, which leaves picked null and the base texture in place. The unsigned division above
        // keeps k from going negative when the counter is.
        if (k < count) picked = set->variants[size_t(k)].get();
      }
      if (variant != nullptr) *variant = picked;
      return 1;
    }
  }
  return 0;
}

namespace {

// Both texture slots are added even when empty; PickVariantAmong skips the nulls.
void AddMaterialTextures(const ZActor* model, uint32_t offset, uint32_t count, std::vector<ZTexture*>* out) {
  const ZActorMaterial* m = zaImageAt<const ZActorMaterial>(model, offset);
  for (uint32_t i = 0; m != nullptr && i < count; ++i) {
    out->push_back(static_cast<ZTexture*>(zkHeapFromRef(m[i].texture0)));
    out->push_back(static_cast<ZTexture*>(zkHeapFromRef(m[i].texture1)));
  }
}

void AddMeshTextures(const ZActor* model, const ZActorNode* first, std::vector<ZTexture*>* out) {
  if (first == nullptr) return;
  const ZActorNode* n = first;
  // Siblings form a ring, so the walk ends on coming back to the first node, not on a null.
  // Children are visited by recursion, and a node without any ends it at the null test above.
  do {
    if (n->type == ZNODETYPE_MESH) {
      const ZActorMesh* mesh = zaNodeMeshBlock(n);
      AddMaterialTextures(model, mesh->materials, mesh->materialCount, out);
    }
    AddMeshTextures(model, zaFirstChild(model, n), out);
    n = zaNextSibling(model, n);
  } while (n != first);
}

}  // namespace

int32_t CCharacterTextureManager::PickVariant(const ZActor* model, ZTexture** base,
                                              CCharacterTextureVariant** variant) {
  std::vector<ZTexture*> textures;
  if (model != nullptr) {
    if (model->flags & ZACTORFLAG_SOFTSKIN) {
      const ZActorSoftSkin* skin = zaSoftSkinBlock(model);
      AddMaterialTextures(model, skin->materials, skin->materialCount, &textures);
    }
    AddMeshTextures(model, zaGetRootNode(model), &textures);
  }
  return PickVariantAmong(textures, base, variant);
}

bool PickCharacterTextureVariant(CharacterEntity* character) {
  CCharacterTextureManager* manager = TheCharacterTextureManager;
  if (manager == nullptr || !manager->ready) return false;
  // Cleared only once a ready manager exists. A false return leaves the character untouched so
  // that the pick can be tried later, while true means it is settled, even if no variant was
  // found.
  character->textureVariant = nullptr;
  character->textureVariantCallback = nullptr;
  if (character->model == nullptr || !character->model->loaded) return true;
  ZTexture* base = nullptr;
  CCharacterTextureVariant* variant = nullptr;
  if (manager->PickVariant(character->model->instance->model, &base, &variant) && variant != nullptr) {
    character->textureVariant = variant;
    character->textureVariantCallback = base;
  }
  return true;
}

// Despite its name, textureVariantCallback holds the base texture that the callback is installed
// on. With no variant picked nothing is bound, and the model draws with its own textures.
void BindCharacterTextureVariant(CharacterEntity* character) {
  auto* variant = static_cast<CCharacterTextureVariant*>(character->textureVariant);
  if (variant != nullptr) variant->BindTextureCallback(static_cast<ZTexture*>(character->textureVariantCallback));
}

void UnbindCharacterTextureVariant(CharacterEntity* character) {
  auto* variant = static_cast<CCharacterTextureVariant*>(character->textureVariant);
  if (variant != nullptr) variant->UnbindTextureCallback(static_cast<ZTexture*>(character->textureVariantCallback));
}
