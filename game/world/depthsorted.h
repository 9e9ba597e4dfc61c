// The list of entities drawn blended after the world's ordinary drawing,
// farthest from the camera first. An entity adds itself (with the model to
// draw) during its render; the world's render pass ends with Render, which
// sorts, draws and empties the list for the next frame.
#pragma once

#include <cstdint>

#include "game/shell/utilarray.h"

class GameEntity;
class ResourceActor;

struct DepthSortedEntry {
  GameEntity* entity = nullptr;
  ResourceActor* model = nullptr;
  // Set by an entity that lights its model itself: draws it in place of the
  // model's own draw and late draw.
  void (*draw)(GameEntity* entity) = nullptr;
  bool operator==(const DepthSortedEntry& other) const { return entity == other.entity; }
};

class DepthSortedDrawList {
 public:
  DepthSortedDrawList() = default;
  virtual ~DepthSortedDrawList() = default;

  // Appends the entity unless it is already listed this frame; the count
  // afterwards (-1 when the list could not grow).
  int32_t Add(GameEntity* entity, ResourceActor* model, void (*draw)(GameEntity*) = nullptr);
  // Back to front by view-space depth (the current view matrix); equal depths
  // keep their order.
  void Sort();
  // Sorts, draws every entry's model (its draw, then its late draw) and empties
  // the list; the storage is kept.
  void Render();

  int32_t Count() const { return entries.Count(); }
  const DepthSortedEntry& Entry(int32_t i) const { return entries[i]; }

 protected:
  virtual void DrawEntry(const DepthSortedEntry& entry);

 private:
  UtilArray<DepthSortedEntry> entries;
};

// The level world's list (null outside a level); the world makes and deletes it.
extern DepthSortedDrawList* TheDepthSortedDrawList;
