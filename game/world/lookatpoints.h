// The look-at point manager: per world sector, the points of interest that
// characters turn their heads to. The level world makes the one manager with
// itself and deletes it with itself; while it lives it is the current one.
// Its records are filled and read by the characters' look-at operations.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class WorldSectorBaseBase;

struct LookAtSectorRecord {
  static constexpr int32_t kKinds = 4, kSlots = 10;
  ZVector points[kKinds][kSlots];
  int32_t counts[kKinds];
  uint8_t gathered;
  WorldSectorBaseBase* sector;
  uint8_t global;
};

class LookAtPointManager {
 public:
  // Becomes the current manager, without records.
  LookAtPointManager();
  // Frees the records; no manager is current afterwards.
  virtual ~LookAtPointManager();
  LookAtPointManager(const LookAtPointManager&) = delete;
  LookAtPointManager& operator=(const LookAtPointManager&) = delete;
  // Frees the sector records (none: nothing happens).
  void Free();

  LookAtSectorRecord* records = nullptr;  // one per world sector while allocated
  int32_t recordCount = 0;
  ZVector framePoints[LookAtSectorRecord::kKinds][LookAtSectorRecord::kSlots] = {};
  int32_t frameCounts[LookAtSectorRecord::kKinds] = {};
};

// The current manager, or null while none exists.
extern LookAtPointManager* TheLookAtPointManager;
