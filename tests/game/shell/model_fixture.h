// A model made by the asset kit, copied into the engine heap and checked as
// the loader checks it, with an instance of it; both go with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/actr_writer.h"

namespace shelltest {

class ModelInstance {
 public:
  // channels: animation channels per node (0 for a model posed by frame).
  ModelInstance(const assetkit::ActrWriter& model, int channels) {
    const assetkit::Bytes image = model.Build();
    block_ = zkHeapAlloc(uint32_t(image.size() + 1), "model fixture", __LINE__, 0);
    std::memcpy(block_, image.data(), image.size());
    EXPECT_EQ(zaCheckActorImage(block_, uint32_t(image.size())), nullptr);
    instance = zaCreateActorInstance(nullptr, static_cast<ZActor*>(block_), channels, __FILE__, __LINE__);
    EXPECT_NE(instance, nullptr);
  }
  ~ModelInstance() {
    if (instance != nullptr) zaDeleteActorInstance(instance);
    zkHeapFree(block_);
  }
  ModelInstance(const ModelInstance&) = delete;
  ModelInstance& operator=(const ModelInstance&) = delete;

  ZActorInstance* instance = nullptr;

 private:
  void* block_ = nullptr;
};

}  // namespace shelltest
