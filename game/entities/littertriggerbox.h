// A level's litter area: a trigger box whose x-z extent the litter system
// scatters paper over, with the class's density.
#pragma once

#include "game/entities/littersystem.h"
#include "game/entities/nodeentities.h"

class LitterTriggerBox : public TriggerBox {
 public:
  LitterTriggerBox();
  ~LitterTriggerBox() override;
  void Resolve(CTWorld* world, int pass) override;
  LitterBox box;
};
