// Texture variants: which numbered variants a load finds, the rotation of
// picks through the variants and the base texture, and models that use no
// base texture.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "engine/display/texture.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/characters/charactertexture.h"

namespace {

// The loaded textures a test offers the manager, by name CRC.
std::map<uint32_t, ZTexture*> Loaded;
ZTexture* FindInLoaded(uint32_t crc) {
  auto it = Loaded.find(crc);
  return it == Loaded.end() ? nullptr : it->second;
}

class CharacterTextureTest : public ::testing::Test {
 protected:
  ZTexture* Make(const char* name) {
    textures.push_back(std::make_unique<ZTexture>());
    ZTexture* t = textures.back().get();
    t->resource.nameCRC = zkStringCRC(name);
    return t;
  }
  void Offer(const char* name) { Loaded[zkStringCRC(name)] = Make(name); }
  void SetUp() override {
    zMakeCRCTable();
    Loaded.clear();
    CharacterTexturePickSeeded = 0;
  }
  void TearDown() override { Loaded.clear(); }
  std::vector<std::unique_ptr<ZTexture>> textures;
};

TEST_F(CharacterTextureTest, LoadFindsOnlyTheNumbersPresent) {
  Offer("med_bd00");
  Offer("med_bd01");
  Offer("med_bd05");
  Offer("med_bd10");   // past 9: never looked for
  Offer("med_bd5");    // not two digits
  Offer("heavy_bd09");
  CCharacterTextureManager manager;
  EXPECT_EQ(manager.ready, 0);
  manager.LoadVariants(FindInLoaded);
  EXPECT_EQ(manager.ready, 1);
  ASSERT_EQ(manager.sets.size(), size_t(CCharacterTextureManager::kBaseNameCount));
  std::vector<size_t> counts;
  for (const auto& s : manager.sets) counts.push_back(s->variants.size());
  EXPECT_EQ(counts, (std::vector<size_t>{0, 3, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(manager.sets[1]->variants[2]->nameCrc, zkStringCRC("med_bd05"));
  manager.Clear();
  EXPECT_EQ(manager.ready, 0);
  EXPECT_TRUE(manager.sets.empty());
}

TEST_F(CharacterTextureTest, PicksRotateThroughVariantsAndTheBase) {
  Offer("light_russian00");
  Offer("light_russian01");
  Offer("light_russian02");
  CCharacterTextureManager manager;
  manager.LoadVariants(FindInLoaded);
  ZTexture* other = Make("boots");
  ZTexture* base = Make("light_russian");
  const std::vector<ZTexture*> model = {other, nullptr, base, nullptr};
  for (uint32_t seed : {1u, 77u, 12345u}) {
    zRandomSeed = seed;
    CharacterTexturePickSeeded = 0;
    std::vector<const CCharacterTextureVariant*> picks;
    for (int i = 0; i < 8; ++i) {
      ZTexture* found = nullptr;
      CCharacterTextureVariant* variant = nullptr;
      ASSERT_EQ(manager.PickVariantAmong(model, &found, &variant), 1);
      EXPECT_EQ(found, base);
      picks.push_back(variant);
    }
    // Every four picks: each variant once and the base texture (null) once,
    // and the same cycle again.
    const std::set<const CCharacterTextureVariant*> firstFour(picks.begin(), picks.begin() + 4);
    EXPECT_EQ(firstFour.size(), 4u) << "seed " << seed;
    EXPECT_EQ(firstFour.count(nullptr), 1u) << "seed " << seed;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(picks[size_t(i)], picks[size_t(i + 4)]);
  }
}

TEST_F(CharacterTextureTest, ModelsWithoutABaseTextureOrWithoutVariants) {
  Offer("t_light_colombian03");
  CCharacterTextureManager manager;
  manager.LoadVariants(FindInLoaded);
  ZTexture* found = Make("x");
  CCharacterTextureVariant* variant = nullptr;
  // None of the base textures: 0, outputs untouched.
  const std::vector<ZTexture*> plain = {Make("boots"), Make("light_bd00")};
  EXPECT_EQ(manager.PickVariantAmong(plain, &found, &variant), 0);
  // A base texture whose set found no variants keeps the base texture.
  ZTexture* heavy = Make("heavy_bd");
  EXPECT_EQ(manager.PickVariantAmong({heavy}, &found, &variant), 1);
  EXPECT_EQ(found, heavy);
  EXPECT_EQ(variant, nullptr);
  // The first set in list order wins over a later one in material order.
  ZTexture* colombian = Make("t_light_colombian");
  ZTexture* light = Make("light_bd");
  EXPECT_EQ(manager.PickVariantAmong({colombian, light}, &found, &variant), 1);
  EXPECT_EQ(found, light);
}

TEST_F(CharacterTextureTest, UnbindingRestoresTheBaseTexture) {
  ZTexture* base = Make("med_russian");
  ZTexture* alt = Make("med_russian04");
  CCharacterTextureVariant variant(nullptr, alt->resource.nameCRC, alt);
  variant.BindTextureCallback(base);
  EXPECT_NE(base->bindCallback, nullptr);
  EXPECT_EQ(base->bindData, alt);
  variant.UnbindTextureCallback(base);
  EXPECT_EQ(base->bindCallback, nullptr);
  EXPECT_EQ(base->bindData, nullptr);
  // A variant whose texture is missing installs nothing.
  CCharacterTextureVariant missing(nullptr, 0, nullptr);
  missing.BindTextureCallback(base);
  EXPECT_EQ(base->bindCallback, nullptr);
}

}  // namespace
