// What every owner of glass panes does alike: the panes' look from the
// owner's glass properties, the ray and sweep answers of its glass volume,
// the draw in the third pass, the blast that breaks every intact pane and
// the cracks replayed silently when a streamed-out sector returns.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "game/entities/glasssystem.h"

struct ZContact;
class CollisionEntity;
struct CollisionVolume;

// One pane's memory while its sector is away.
struct GlassPaneRecord {
  ZVector crackPoint[2];  // world space
  uint8_t crackCount;
  uint8_t intact;
};

// Colours (each byte halved), blend modes, textures and flags from a glass
// property block (glass entities' and vehicles' have the same fields).
// The engine id of the package the instance's model came from (0 when the
// model belongs to no package the game knows): a pane's textures are looked
// up there before any same-named texture of another package.
uint32_t ModelPackageId(const ZActorInstance* instance);

template <typename Props>
void SetPaneLook(GlassSystem* pane, const Props& c, uint32_t packageId) {
  pane->SetColours(c.m_baseColour.r >> 1, c.m_baseColour.g >> 1, c.m_baseColour.b >> 1, c.m_baseColour.a >> 1,
                   c.m_envColour.r >> 1, c.m_envColour.g >> 1, c.m_envColour.b >> 1, c.m_envColour.a >> 1);
  pane->SetBlendModes(c.m_baseBlendMode, c.m_envBlendMode);
  pane->SetEnvTexture(packageId, c.m_envTexture);
  pane->SetBrokenTexture(packageId, c.m_brokenTexture);
  pane->SetFlags(uint8_t(c.m_adjustTilingWhenShot), uint8_t(c.m_allowDecals), uint8_t(c.m_explodeShardsOutwards));
}

// Segment and swept-sphere tests against every pane; each contact carries
// its pane's index in triangleB. How many contacts were written.
int32_t CollidePanesRay(const std::vector<GlassSystem*>& panes, const ZVector& start, const ZVector& vector,
                        ZContact* contacts, int32_t capacity);
int32_t CollidePanesSweep(const std::vector<GlassSystem*>& panes, const ZVector& start, const ZVector& movement,
                          float radius, ZContact* contacts, int32_t capacity);
// The panes drawn with blending on, depth writes off, wrapped textures and no culling.
void RenderPanes(const std::vector<GlassSystem*>& panes);
// Every pane updated; one that has finished breaking is deleted (its slot
// nulled). Whether any pane is in view.
bool UpdatePanes(std::vector<GlassSystem*>& panes);
// A blast from `from`: every pane not yet broken is hit outwards with force
// 20, without cracking; a pane broken by it is no longer intact in its record.
void BlowOutPanes(const std::vector<GlassSystem*>& panes, std::vector<GlassPaneRecord>& records, const ZVector& from);
// The recorded cracks of each pane hit again, silently.
void ReplayPaneCracks(const std::vector<GlassSystem*>& panes, const std::vector<GlassPaneRecord>& records);
// A shot's point kept in the pane's record (two at most).
void RecordPaneCrack(GlassPaneRecord* record, const ZVector& point);
// The owner's glass volume (made once, or again when the sector took the
// old one) around the panes' world box: the panes answer its queries.
CollisionVolume* PlaceGlassVolume(CollisionEntity* owner, CollisionVolume* volume, const float mn[3],
                                  const float mx[3]);
