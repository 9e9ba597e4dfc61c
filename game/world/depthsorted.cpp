/*
 * Gathers blended entities over a frame in one array, which Render sorts by view depth, draws and
 * empties, so an entry lasts for a single Render.
 */
#include "game/world/depthsorted.h"

#include "engine/display/view.h"
#include "engine/kernel/zmaths.h"
#include "game/shell/gameentity.h"
#include "game/shell/resourceactor.h"

DepthSortedDrawList* TheDepthSortedDrawList = nullptr;

// Entries are compared by entity alone, so a second Add with another model or callback appends
// nothing.
int32_t DepthSortedDrawList::Add(GameEntity* entity, ResourceActor* model, void (*draw)(GameEntity*)) {
  if (entity == nullptr) return entries.Count();
  return entries.AddUnique(DepthSortedEntry{entity, model, draw});
}

namespace {
float ViewDepth(const GameEntity* entity) {
  ZVector v = entity->transform.position;
  // With w at 1 the view matrix's translation counts too.
  v.w = 1.0f;
  zMatrixTransformVector4InPlace(&zdViewState.view, &v);
  return v.z;
}
}  // namespace

void DepthSortedDrawList::Sort() {
  const int32_t n = entries.Count();
  if (n < 2) return;
  // Few entries a frame, nearly in order from the last frame: a bubble sort
  // that stops on the first pass without a swap.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t i = 0; i + 1 < n; ++i) {
      // Larger z is farther. Depths 5, 9, 7 become 9, 7, 5 in one pass and the second finds no
      // swap. The comparison must stay strict: swapping equal depths would never end.
      if (ViewDepth(entries[i].entity) < ViewDepth(entries[i + 1].entity)) {
        const DepthSortedEntry held = entries[i];
        entries[i] = entries[i + 1];
        entries[i + 1] = held;
        swapped = true;
      }
    }
  }
}

void DepthSortedDrawList::DrawEntry(const DepthSortedEntry& entry) {
  if (entry.draw != nullptr) {
    entry.draw(entry.entity);
    return;
  }
  if (entry.model == nullptr) return;
  entry.model->Draw();
  entry.model->DrawPass3();
}

void DepthSortedDrawList::Render() {
  Sort();
  for (int32_t i = 0; i < entries.Count(); ++i) DrawEntry(entries[i]);
  entries.count = 0;
}
