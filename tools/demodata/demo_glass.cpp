#include "tools/demodata/demo_glass.h"

#include <cstring>
#include <string>

#include <array>

#include "tools/assetkit/actr_writer.h"

namespace demodata {

namespace {

// Triangle records: three corners, three corner normals and three texture
// pairs (24 elements, as many as a stream holds); without a texture the
// pane shows its colour alone.
constexpr std::uint16_t kRecord = 36 + 36 + 24;

void put(assetkit::Bytes& out, float v) {
  std::uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

}  // namespace

assetkit::ActrWriter DemoWindowModel(int panes) {
  using L = DemoGlassLayout;
  assetkit::ActrWriter w;
  assetkit::ActrNode frame;
  frame.name = "frame";
  frame.type = 1;
  const int root = w.AddNode(frame);
  const float width = L::kPaneHi[0] - L::kPaneLo[0];
  for (int i = 0; i < panes; ++i) {
    assetkit::ActrNode pane;
    pane.name = "pane" + std::to_string(i);
    pane.type = 2;
    pane.vertexCount = 4;
    pane.triangleCount = 2;
    assetkit::ActrStream t;
    t.kind = 1;
    t.recordSize = kRecord;
    for (std::uint8_t k = 13; k <= 36; ++k) {
      const std::uint8_t at = std::uint8_t(k <= 21 ? (k - 13) * 4 : k <= 30 ? 36 + (k - 22) * 4 : 72 + (k - 31) * 4);
      t.elements.push_back({k, at});
    }
    const float x0 = L::kPaneLo[0] + float(i) * width, y0 = L::kPaneLo[1], x1 = x0 + width, y1 = L::kPaneHi[1];
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    // Wound to face -z, towards the camera.
    for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      for (int c : tri) put(t.records, corners[c][0]), put(t.records, corners[c][1]), put(t.records, 0.0f);
      for (int c = 0; c < 3; ++c) put(t.records, 0.0f), put(t.records, 0.0f), put(t.records, -1.0f);
      for (int c : tri) put(t.records, (corners[c][0] - x0) / (x1 - x0)), put(t.records, (corners[c][1] - y0) / (y1 - y0));
    }
    pane.streams = {t};
    w.AddNode(pane, root);
  }
  w.SetBoneCount(1);
  w.SetBounds({L::kPaneLo[0], L::kPaneLo[1], -5.0f}, {L::kPaneLo[0] + float(panes) * width, L::kPaneHi[1], 5.0f});
  return w;
}

void AddDemoGlassNodes(assetkit::LevelSector& sector) {
  using L = DemoGlassLayout;
  assetkit::LevelNode window;
  window.kind = "prop";
  window.name = L::kWindowNode;
  window.hasClass = true;
  // A pale blue pane that cracks (decals) and is still seen while its shards
  // fall; breaking it costs the stage's damage counter its price.
  window.cls = assetkit::LevelClass{"GlassEntity", 1,
                                    {{"m_baseColour", "150 190 255 150"},
                                     {"m_envTexture", "0"},
                                     {"m_allowDecals", "1"},
                                     {"m_adjustTilingWhenShot", "0"},
                                     {"m_visibleWhenDead", "1"},
                                     {"m_cost", std::to_string(L::kWindowCost)}}};
  window.record = assetkit::PropRecord({L::kWindowModel}, "<nomesh>");
  for (int a = 0; a < 3; ++a) window.position[a] = L::kWindowAt[a];
  sector.nodes.push_back(window);
}

void AddDemoGlassModels(assetkit::PackageWriter& package) {
  using L = DemoGlassLayout;
  package.AddFile(L::kWindowModel, DemoWindowModel(1).Build(), {assetkit::Tag("ACTR")});
}

}  // namespace demodata
