// The tyre yard: a small stage of its own (world "tovenar\w_testsand_w3s2",
// the developer start "--world 34") with a van parked side-on across the
// hero's way, its front left wheel straight ahead of him. The van's
// collision mesh is split by its model's nodes (body, four wheels), so a
// shot knows which wheel it struck: the hero aims down and shoots the tyre
// ahead, which bursts (the van takes no damage), and the van's body rocks
// on its springs, sags towards the flat tyre and settles; a shot on the body
// then dents it (its damaged model). On his right a
// grenade he throws into a pool splashes and sinks without going off. On
// his left, the action key takes him past a cover point behind a low glass
// screen, whose way the glass blocks, to one in the open.
#pragma once

#include <string>

#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoTyresLayout {
  static constexpr int kWorld = 34;
  static constexpr const char* kLevelFile = "tovenar\\w_testsand_w3s2.teb";
  static constexpr const char* kWorldName = "w_testsand_w3s2";
  static constexpr const char* kSector = "tyreyard";
  static constexpr float kFloorLo[3] = {-1200.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {1200.0f, 0.0f, 1200.0f};
  // The hero facing +z with his pistol.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  // The van, length along x and its left side (-z) towards the hero; its
  // front left wheel stands on the hero's line (x = 0).
  static constexpr const char* kVan = "wheeled_van";
  static constexpr float kVanAt[3] = {-100.0f, 0.0f, -270.0f};
  // In the van's space: the body over the wheels, and each wheel's centre
  // (front left, front right, rear left, rear right) and half size.
  static constexpr float kBodyLo[3] = {-150.0f, 30.0f, -100.0f};
  static constexpr float kBodyHi[3] = {150.0f, 150.0f, 100.0f};
  static constexpr float kWheelAt[4][3] = {
      {100.0f, 25.0f, -100.0f}, {100.0f, 25.0f, 100.0f}, {-100.0f, 25.0f, -100.0f}, {-100.0f, 25.0f, 100.0f}};
  static constexpr float kWheelHalf[3] = {25.0f, 25.0f, 12.0f};
  // The surface of a tyre, and of the body (metal).
  static constexpr unsigned kTyreSurface = 18;
  static constexpr unsigned kBodySurface = 5;
  static constexpr unsigned kBodyColour = 0xFF3060A0u;
  // Its damaged model, which a shot on the body brings (the same rig, the
  // body dented red).
  static constexpr int kDentAt = 95;
  static constexpr unsigned kDentedColour = 0xFFA03020u;
  static constexpr unsigned kWheelColour = 0xFF181818u;
  // A pool of water on the hero's right (its top 2 above the floor), and a
  // charge standing just past its edge ahead, well within the blast of a
  // grenade that falls in: the one grenade the hero carries, thrown into the
  // pool, sinks without going off and the charge stands.
  static constexpr const char* kPool = "tyreyard_pool";
  static constexpr float kPoolLo[3] = {150.0f, 0.0f, -1400.0f};
  static constexpr float kPoolHi[3] = {1050.0f, 2.0f, -600.0f};
  static constexpr const char* kCharge = "tyreyard_charge";
  static constexpr float kChargeAt[3] = {400.0f, 0.0f, -540.0f};
  // On the hero's left a low glass screen (its pane sunk into the floor to
  // knee height) with a cover point for him close behind it, straight
  // ahead once he has turned left; a second cover point stands farther off
  // to the side in the open. The way to the first runs through the glass,
  // so the action key takes him to the second.
  static constexpr const char* kScreen = "low_glass_screen";
  static constexpr float kScreenAt[3] = {-330.0f, -250.0f, -1000.0f};
  static constexpr const char* kGlassCover = "cover_behind_glass";
  static constexpr float kGlassCoverAt[3] = {-450.0f, 0.0f, -1000.0f};
  static constexpr const char* kOpenCover = "cover_in_the_open";
  static constexpr float kOpenCoverAt[3] = {-150.0f, 0.0f, -1200.0f};
};

// The van's model: a root "van" holding the "heart" (which holds the body,
// "chassis") and the four wheels "wheelfl", "wheelfr", "wheelrl", "wheelrr".
assetkit::ActrWriter DemoWheeledVanModel(unsigned bodyColour = DemoTyresLayout::kBodyColour);
// Its collision mesh, one sub-mesh per node of the model in the model's
// order: the wheels' faces are tyres, the body's metal.
assetkit::Bytes DemoWheeledVanMesh();

// The stage's level file and its sector packages into allpaks.
bool AddDemoTyres(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata
