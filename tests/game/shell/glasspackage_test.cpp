// A window's panes take their textures from the package its model came from:
// another package loaded first with textures of the same names (a different
// level's glass, say) must not lend them its pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/entities/glassentity.h"
#include "game/entities/glasssystem.h"
#include "game/shell/gameresource.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"

namespace {

using assetkit::Bytes;
using assetkit::PackageWriter;

// Two packages hold the same three texture names in different colours, and a one-pane window model
// lies in only one of them. The fixture writes both into an allpaks file, then creates the
// resource and package managers that read it. The test loads the foreign package first and builds
// a GlassEntity by hand around the loaded model. It then compares the pane's texture pointers with
// those found by a search limited to each package. Colours are never compared, so pointer identity
// alone decides.
constexpr const char* kGlassPackage = "general\\glasswin";
constexpr const char* kOtherPackage = "general\\glassother";
constexpr const char* kPaneTexture = "panetex.bmp";
constexpr const char* kEnvTexture = "paneenv.bmp";
constexpr const char* kBrokenTexture = "panebroken.bmp";

// Appends the four bytes as they lie in memory, so the records take the byte order of the machine
// that runs the test.
void putFloat(Bytes& out, float v) {
  std::uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

// A frame with one square pane whose triangles name the pane texture.
Bytes texturedWindow() {
  assetkit::ActrWriter w;
  assetkit::ActrNode frame;
  frame.name = "frame";
  frame.type = 1;
  const int root = w.AddNode(frame);
  assetkit::ActrNode pane;
  pane.name = "pane0";
  pane.type = 2;
  pane.vertexCount = 4;
  pane.triangleCount = 2;
  assetkit::ActrStream t;
  t.kind = 1;
  // Corners, texture pairs and the texture's name (a stream holds 24 elements
  // at most: the corner normals stay out).
  t.recordSize = 36 + 24 + 4;
  // Each element pairs an id with its byte offset in the 64-byte record: nine corner floats at 0
  // to 32, six texture floats at 36 to 56, the name at 60. That makes 16 elements; nine normal
  // components more would be 25, one over the limit.
  for (std::uint8_t k = 13; k <= 21; ++k) t.elements.push_back({k, std::uint8_t((k - 13) * 4)});
  for (std::uint8_t k = 31; k <= 36; ++k) t.elements.push_back({k, std::uint8_t(36 + (k - 31) * 4)});
  t.elements.push_back({37, 60});
  const float corners[4][2] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  const std::uint32_t name = zkStringCRC(kPaneTexture);
  // Both triangles share the diagonal from corner 0 to corner 2 and together cover the 100 by 100
  // square.
  const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& tri : tris) {
    for (int c : tri) putFloat(t.records, corners[c][0]), putFloat(t.records, corners[c][1]), putFloat(t.records, 0);
    // Dividing by the side length turns corner positions into texture coordinates from 0 to 1.
    for (int c : tri) putFloat(t.records, corners[c][0] / 100), putFloat(t.records, corners[c][1] / 100);
    std::uint8_t b[4];
    // The triangle carries only the CRC of the texture's name and nothing about a package, which
    // is why equal names elsewhere can be confused with it.
    std::memcpy(b, &name, 4);
    t.records.insert(t.records.end(), b, b + 4);
  }
  pane.streams = {t};
  w.AddNode(pane, root);
  w.SetBoneCount(1);
  w.SetBounds({0, 0, -5}, {100, 100, 5});
  return w.Build();
}

// The three glass textures in one colour.
void addTextures(PackageWriter& package, std::uint32_t colour) {
  for (const char* name : {kPaneTexture, kEnvTexture, kBrokenTexture}) {
    assetkit::TexrWriter t(8, 8, assetkit::kTexr8888ARGB);
    // One colour for each of the 8 x 8 = 64 texels.
    t.AddFrame(0, std::vector<std::uint32_t>(64, colour));
    // A failed ASSERT leaves only this helper, not the SetUp that called it.
    ASSERT_TRUE(assetkit::AddTexture(package, name, t));
  }
}

class GlassPackages : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    openDisplay();
    ASSERT_EQ(zaInitActorModule(), 1);
    PackageWriter allpaks(1);
    PackageWriter other(zkStringCRC(kOtherPackage) & 0x7FFFFFFF);
    addTextures(other, 0xFFFF0000u);
    allpaks.AddPackage(kOtherPackage, other);
    PackageWriter glass(zkStringCRC(kGlassPackage) & 0x7FFFFFFF);
    glass.AddFile("window.actr", texturedWindow(), {assetkit::Tag("ACTR")});
    addTextures(glass, 0xFF0000FFu);
    allpaks.AddPackage(kGlassPackage, glass);
    // The file has to be complete before the package manager is created, since allpaks is expected
    // to be open straight after construction.
    ASSERT_TRUE(allpaks.Write(folder() + "allpaks.pc"));
    resources = new GameResourceManager;
    manager = new CPackageManager;
    ASSERT_NE(manager->allpaks, nullptr);
  }
  void TearDown() override {
    if (window != nullptr) {
      // The instance belongs to the model and the class is a member of this fixture, so both are
      // detached before the window is deleted. The window goes before the managers because its
      // panes point at textures from their packages.
      window->m_instance = nullptr;
      window->m_class = nullptr;
      delete window;
    }
    delete manager;
    delete resources;
    zaShutdownActorModule();
    ShellTest::TearDown();
  }
  // Requests a package at priority 4 and runs Fixup until nothing is pending or busy. On a
  // time-out FAIL returns only from here; the null checks on the textures then stop the test.
  void load(const char* name) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    manager->RequestPackage(buffer, 4, 0, 0);
    for (int i = 0; i < 60000; ++i) {
      manager->Fixup();
      if (manager->IsSettled() && !manager->IsBusy()) return;
      zkSleep(1);
    }
    FAIL() << "the package manager did not settle";
  }
  // The texture of that name in the package of that name.
  static ZTexture* textureIn(const char* package, const char* name) {
    // Null when there is no manager, when the package was never requested, or when it has no
    // handle.
    const CPackage* p = ThePackageManager != nullptr ? ThePackageManager->FindPackageByCrc(zkStringCRC(package)) : nullptr;
    if (p == nullptr || p->handle == nullptr) return nullptr;
    return reinterpret_cast<ZTexture*>(
        zFindResource(ZRESOURCETYPE_TEXR, zkStringCRC(name), zkGetPackageID(p->handle), ZRESOURCE_GROUP_NONE, 0));
  }

  // TearDown runs even if an ASSERT in SetUp fails; pointers still null by then are deleted
  // without effect.
  GameResourceManager* resources = nullptr;
  CPackageManager* manager = nullptr;
  TransformState transform;
  texp_GlassEntity cls;
  GlassEntity* window = nullptr;
};

TEST_F(GlassPackages, APaneTakesItsTexturesFromItsModelsPackage) {
  // The other package arrives first, so a search by name alone finds its textures.
  load(kOtherPackage);
  load(kGlassPackage);
  ZTexture* own[3] = {textureIn(kGlassPackage, kPaneTexture), textureIn(kGlassPackage, kEnvTexture),
                      textureIn(kGlassPackage, kBrokenTexture)};
  ZTexture* foreign[3] = {textureIn(kOtherPackage, kPaneTexture), textureIn(kOtherPackage, kEnvTexture),
                          textureIn(kOtherPackage, kBrokenTexture)};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(own[i], nullptr);
    ASSERT_NE(foreign[i], nullptr);
    // If both searches gave the same texture, the comparisons at the end would prove nothing.
    ASSERT_NE(own[i], foreign[i]);
  }

  auto* model = new ResourceActor(zkStringCRC(kGlassPackage), "window.actr", &transform, RAF_DRAWABLE, nullptr);
  resources->Add(model);
  // Its package is already in memory, so the model is loaded by Add itself, without another Fixup.
  ASSERT_TRUE(model->IsLoaded());
  // The intact texture is named by the model's triangles, the other two by the window's class, so
  // both ways of naming are covered.
  cls.m_envTexture = zkStringCRC(kEnvTexture);
  cls.m_brokenTexture = zkStringCRC(kBrokenTexture);
  cls.m_health = 1;
  window = new GlassEntity("window");
  window->m_class = &cls;
  window->m_instance = model->instance;
  window->maxHealth = 1.0f;
  window->BuildPanes();

  // Must hold before panes[0] is read; the model has a single pane node.
  ASSERT_EQ(window->panes.size(), 1u);
  const GlassSystem* pane = window->panes[0];
  EXPECT_EQ(pane->baseTexture, own[0]);
  EXPECT_EQ(pane->envTexture, own[1]);
  EXPECT_EQ(pane->brokenTexture, own[2]);
}

}  // namespace
