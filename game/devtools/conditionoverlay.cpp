/*
 * Writes a name and a row of Y and - marks over condition nodes that lie near the camera, so their
 * state can be read in the world. DrawConditionOverlay walks each sector's list of condition
 * nodes, projects a node's position and prints there, while DescribeConditionTerms builds the
 * marks by evaluating one term at a time. The truth of the whole expression picks the colour, and
 * distance sets size and opacity. Nothing is drawn without a world, its sectors and a loaded game
 * font.
 */
#include "game/devtools/conditionoverlay.h"

#include <cmath>
#include <cstdio>

#include "engine/display/font.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zresource.h"
#include "game/devtools/debug.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/resources.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "runtime/ctcondition.h"

void DescribeConditionTerms(const CTConditionExpression* expression, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  size_t n = 0;
  if (expression != nullptr && expression->operands != nullptr) {
    // Testing n + 1 < size keeps room for the closing zero byte: with size 4 at most three marks
    // are written and out[3] ends the text.
    for (int32_t i = 0; i < expression->count && n + 1 < size; ++i) {
      // One term on its own: an all-of group of that term alone gives its
      // result, its own negation included.
      CTConditionExpression single{0, 0, 1, 0, &expression->operands[i]};
      out[n++] = EvaluateConditionExpression(&single) ? 'Y' : '-';
    }
  }
  out[n] = 0;
}

void CDebug::DrawConditionOverlay() {
  MainGameWorld* world = CurrentWorld;
  ZFont* font = GameFont != nullptr && GameFont->IsLoaded() ? GameFont->font : nullptr;
  if (world == nullptr || font == nullptr || world->m_sectors == nullptr) return;
  const ZVector eye = zdViewState.cameraPosition;
  const float range = 4000.0f, divisor = 5000.0f;
  char terms[64], text[128];
  char16_t wide[128];
  for (int32_t s = 0; s < world->m_sectorCount; ++s) {
    CTWorldSector* sector = world->m_sectors[s];
    if (sector == nullptr) continue;
    // A condition is live when it ticks or its sector is active: only then is
    // its truth worth showing in colour.
    const WorldSectorBaseBase* gameSector = world->Sector(s);
    const bool sectorActive = gameSector != nullptr && gameSector->active != 0;
    CTWorldNode* first = sector->m_kindFirst[CTNODE_CONDITION];
    CTWorldNode* node = first;
    while (node != nullptr) {
      auto* condition = static_cast<CTWorldNodeCondition*>(node);
      const ZVector& p = node->m_position;
      const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      ZVector screen{};
      const ZVector at{p.x, p.y, p.z, 1.0f};
      // A node out of range is not projected and leaves screen zeroed; the test below checks the
      // distance limits again first, so those zeros are not taken for a position.
      if (d > 1.0f && d < range) zdProjectPoints(&screen, &at, 1);
      const bool onScreen = d > 1.0f && d < range && screen.w > 0.0f && screen.z >= 0.0f && screen.z <= 1.0f &&
                            screen.x >= -1000.0f && screen.x <= 800.0f && screen.y >= -400.0f && screen.y <= 400.0f;
      if (onScreen) {
        DescribeConditionTerms(&condition->m_expression, terms, sizeof terms);
        std::snprintf(text, sizeof text, "%s: %s", node->m_name, terms);
        int32_t r = 16, g = 32, b = 16;
        // Opacity and size both fall linearly to nothing at the range limit: at distance 2000
        // alpha is 63.5 and the scale 0.4, and a node that is not live is halved to 31.75.
        float alpha = 127.0f * (range - d) / range;
        if (node->IsEnabled() && (condition->m_tick != 0 || sectorActive)) {
          const bool truth = EvaluateConditionExpression(&condition->m_expression) != 0;
          r = truth ? 0 : 128;
          g = truth ? 128 : 0;
          b = 0;
        } else {
          alpha *= 0.5f;
        }
        const float scale = (range - d) / divisor;
        ZMatrix m;
        zMatrixScale(&m, scale, scale, 1.0f);
        m.m[3][0] = screen.x;
        m.m[3][1] = screen.y;
        zdPushProjectionMode(0);
        zdSetWorldMatrix(&m);
        zkNarrowToWide(wide, text);
        zdPrintText(font, wide, zkWideLength(wide), 0.0f, 18.0f, r, g, b, int32_t(alpha), nullptr, nullptr);
        zdSetWorldMatrixIdentity();
        zdPopProjectionMode();
      }
      // The list can lead back to its first node, so the walk ends there as well as at null.
      CTWorldNode* next = node->m_kindNext;
      if (next == nullptr || next == first) break;
      node = next;
    }
  }
}
