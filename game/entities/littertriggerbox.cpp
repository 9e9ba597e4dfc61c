#include "game/entities/littertriggerbox.h"

#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"

LitterTriggerBox::LitterTriggerBox() {}

LitterTriggerBox::~LitterTriggerBox() {
  if (TheLitterSystem != nullptr) TheLitterSystem->RemoveBox(&box);
}

void LitterTriggerBox::Resolve(CTWorld* world, int pass) {
  TriggerBox::Resolve(world, pass);
  // A box that cannot be placed (the trigger box said so) joins no litter.
  box.Place(m_position, m_rotation, m_scale, m_minimum, m_maximum);
  box.sector = static_cast<WorldSectorBaseBase*>(m_sector);
  const auto* cls = static_cast<const texp_LitterTriggerBoxEntity*>(m_class);
  box.density = cls != nullptr ? cls->m_density : 0.0f;
  if (TheLitterSystem != nullptr) TheLitterSystem->AddBox(&box);
}
