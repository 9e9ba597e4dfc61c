// A character's model resource made from a figure image without the package
// manager, for the tests of characters and their AI.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/characterentity.h"
#include "game/shell/resourceactor.h"
#include "tools/assetkit/assetkit.h"

namespace shelltest {

// The image copied into the engine heap (the block added to `blocks`, for the
// caller to free after the resource), checked as the loader checks it, and
// instanced on the character's transform; the resource is loaded and belongs
// to the character, but is not bound to it.
inline ResourceActor* LoadFigureResource(CharacterEntity* c, const assetkit::Bytes& image, const char* name,
                                         std::vector<void*>* blocks) {
  void* block = zkHeapAlloc(unsigned(image.size()), "figure resource", __LINE__, 0);
  std::memcpy(block, image.data(), image.size());
  blocks->push_back(block);
  const char* damage = zaCheckActorImage(block, uint32_t(image.size()));
  EXPECT_EQ(damage, nullptr) << damage;
  auto* r = new ResourceActor(0, name, &c->transform, 31, nullptr);
  EXPECT_NE(zaCreateActorInstance(&r->instanceStorage, static_cast<ZActor*>(block), 3, __FILE__, __LINE__), nullptr);
  r->instanceStorage.owner = r;
  r->loaded = 1;
  r->OnLoaded();
  r->user = c;
  return r;
}

}  // namespace shelltest
