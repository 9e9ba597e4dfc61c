/*
 * Places a loaded part from its world node, filling in the node's sector where none was set, and
 * reduces segment-against-plane contact to 1 or 0.
 */
#include "game/entities/triggers.h"

#include "engine/collision/zcollision.h"
#include "game/shell/worldsector.h"

void NodePart::OnLoad(CTWorld* world, int pass) {
  GameEntity::OnLoad(world, pass);
  PlaceEntityFromNode(this, node);
  if (sector == nullptr && node->m_sector != nullptr) sector = static_cast<WorldSectorBaseBase*>(node->m_sector);
}

int TriggerPlane::IsCrossed(const ZVector* a, const ZVector* b) const {
  ZContact contact{};
  return SegmentCrosses(a, b, &contact) != 0 ? 1 : 0;
}
