// Worlds, sectors and node trees: resource names, transforms, searches and
// the rings that stay whole when nodes go.
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/package_writer.h"
#include "runtime/ct_default_classes.h"
#include "runtime_test_support.h"

TEST(World, SectorResourceNames) {
  assetkit::Level level = OneSector({});
  level.sectors[0].name = "World";
  assetkit::LevelSector lower;
  lower.name = "world";
  level.sectors.push_back(lower);
  assetkit::LevelSector hall;
  hall.name = "Great_Hall";
  level.sectors.push_back(hall);
  for (int own : {1, 0}) {
    level.ownPackages = own;
    ParsedWorld p = ParseLevel(level, false);
    ASSERT_EQ(p.result, 1) << Log();
    std::strcpy(p.world->m_name, "Stage01");
    p.world->SetResourcePath("Levels\\Act1");
    char name[256];
    uint32_t crc = p.world->m_sectors[2]->BuildResourceName(name);
    EXPECT_STREQ(name, own ? "levels\\act1\\stage01_great_hall" : "levels\\act1\\stage01");
    EXPECT_EQ(crc, zkStringCRC(name));
    EXPECT_EQ(p.world->m_sectors[2]->m_resourceNameCrc, crc);
    EXPECT_TRUE(p.world->m_sectors[0]->m_flags & CTSECTOR_WORLD);
    EXPECT_FALSE(p.world->m_sectors[1]->m_flags & CTSECTOR_WORLD) << "only the exact name";
  }
}

TEST(World, SetResourcePath) {
  CTWorld world;
  EXPECT_STREQ(world.m_name, "<new world>");
  world.SetResourcePath("a\\b");
  EXPECT_STREQ(world.m_resourcePath, "a\\b\\");
  world.SetResourcePath("a\\b\\");
  EXPECT_STREQ(world.m_resourcePath, "a\\b\\");
  world.SetResourcePath("");
  EXPECT_STREQ(world.m_resourcePath, "");
  std::string longPath(400, 'p');
  world.SetResourcePath(longPath.c_str());
  EXPECT_LT(std::strlen(world.m_resourcePath), sizeof world.m_resourcePath);
}

TEST(World, NodeTransformsTakeOnlyTheParentsScale) {
  assetkit::LevelNode parent = RefPoint("P");
  for (float& s : parent.scale) s = 3.0f;
  assetkit::LevelNode child = RefPoint("C");
  child.position[0] = 2.0f;
  for (float& s : child.scale) s = 3.0f;
  assetkit::LevelNode grandchild = RefPoint("G");
  grandchild.position[0] = 1.0f;
  child.children = {grandchild};
  parent.children = {child};
  ParsedWorld p = ParseLevel(OneSector({parent}), true);
  ASSERT_EQ(p.result, 1) << Log();
  EXPECT_FLOAT_EQ(p.world->FindNode("C")->m_worldMatrix.m[3][0], 6.0f);
  EXPECT_FLOAT_EQ(p.world->FindNode("G")->m_worldMatrix.m[3][0], 3.0f) << "scaled by 3, not 9";
  EXPECT_FLOAT_EQ(p.world->FindNode("C")->m_inverseWorldMatrix.m[3][0], -2.0f);
}

TEST(World, SearchesArePreOrderAndRingsStayWhole) {
  assetkit::LevelNode a = RefPoint("A");
  a.children = {RefPoint("Twin"), RefPoint("A2"), RefPoint("A3")};
  assetkit::LevelNode twin = RefPoint("Twin");
  twin.position[0] = 9.0f;
  ParsedWorld p = ParseLevel(OneSector({a, twin, RefPoint("B")}), false);
  ASSERT_EQ(p.result, 1) << Log();
  CTWorld* w = p.world.get();
  CTWorldNode* twinFound = w->FindNode("twin");
  EXPECT_EQ(twinFound->m_parent, w->FindNode("A")) << "the child comes first";
  CTWorldSector* sector = w->m_sectors[0];
  EXPECT_EQ(sector->m_kindCount[CTNODE_REFPOINT], 6);
  // Deleting the parent's first child makes the next one first.
  CTWorldNode* parent = w->FindNode("A");
  delete parent->m_firstChild;
  EXPECT_STREQ(parent->m_firstChild->m_name, "A2");
  EXPECT_EQ(parent->m_firstChild->m_prev->m_next, parent->m_firstChild);
  // Deleting a middle node leaves the ring closed.
  delete w->FindNode("A2");
  EXPECT_STREQ(parent->m_firstChild->m_name, "A3");
  EXPECT_EQ(parent->m_firstChild->m_next, parent->m_firstChild);
  EXPECT_EQ(sector->m_kindCount[CTNODE_REFPOINT], 4);
  // Deleting a top-level node with children takes its subtree from the kind ring.
  delete parent;
  EXPECT_EQ(sector->m_kindCount[CTNODE_REFPOINT], 2);
  EXPECT_STREQ(sector->m_firstNode->m_name, "Twin");
  int ringLength = 0;
  CTWorldNode* n = sector->m_kindFirst[CTNODE_REFPOINT];
  do {
    ++ringLength;
    n = n->m_kindNext;
  } while (n != sector->m_kindFirst[CTNODE_REFPOINT]);
  EXPECT_EQ(ringLength, 2);
}

// Nodes linked by hand join their kind ring and count as the reader's do,
// so that deleting them later lowers the count by exactly what was added;
// a node that never joined the ring leaves the count alone.
TEST(World, AddedNodesJoinTheKindRingAndLeaveIt) {
  ParsedWorld p = ParseLevel(OneSector({RefPoint("Anchor")}), false);
  ASSERT_EQ(p.result, 1) << Log();
  CTWorldSector* sector = p.world->m_sectors[0];
  auto ringLength = [&](int kind) {
    int length = 0;
    if (CTWorldNode* first = sector->m_kindFirst[kind]) {
      CTWorldNode* n = first;
      do {
        ++length;
        n = n->m_kindNext;
      } while (n != first && length < 100);
    }
    return length;
  };
  auto make = [](int kind, const char* name) {
    CTWorldNode* n = CTCreateNodeOfKind(kind);
    n->SetName(name);
    return n;
  };
  const int refpoints = sector->m_kindCount[CTNODE_REFPOINT];
  CTWorldNode* anchor = p.world->FindNode("Anchor");
  CTWorldNode* top = make(CTNODE_REFPOINT, "Top");
  sector->AddNode(top, nullptr);
  CTWorldNode* after = make(CTNODE_REFPOINT, "After");
  sector->AddNode(after, anchor);
  CTWorldNode* child = make(CTNODE_DUMMY, "Child");
  sector->AddChildNode(child, top);
  EXPECT_EQ(sector->m_kindCount[CTNODE_REFPOINT], refpoints + 2);
  EXPECT_EQ(ringLength(CTNODE_REFPOINT), refpoints + 2);
  EXPECT_EQ(sector->m_kindCount[CTNODE_DUMMY], 1);
  EXPECT_EQ(sector->m_kindFirst[CTNODE_DUMMY], child);
  EXPECT_EQ(child->m_sector, sector);
  EXPECT_EQ(anchor->m_next, after);
  EXPECT_EQ(p.world->FindNode("Child"), child);

  // A node given a sector but never linked: deleting it changes no count.
  CTWorldNode* loose = make(CTNODE_REFPOINT, "Loose");
  loose->m_sector = sector;
  delete loose;
  EXPECT_EQ(sector->m_kindCount[CTNODE_REFPOINT], refpoints + 2);

  delete after;
  delete top;  // with its child
  EXPECT_EQ(sector->m_kindCount[CTNODE_REFPOINT], refpoints);
  EXPECT_EQ(ringLength(CTNODE_REFPOINT), refpoints);
  EXPECT_EQ(sector->m_kindCount[CTNODE_DUMMY], 0);
  EXPECT_EQ(sector->m_kindFirst[CTNODE_DUMMY], nullptr);
}

TEST(World, ResourcesOfNodesWithoutClassesAndSharedClassCounts) {
  assetkit::LevelNode a = RefPoint("A"), b = RefPoint("B"), c = RefPoint("C");
  b.hasClass = c.hasClass = true;
  b.cls = {"DefaultTriggerBoxStyle", 2, {{"m_texture", "0x00000001 0"}}};
  c.cls = b.cls;
  ParsedWorld p = ParseLevel(OneSector({a, b, c}), false);
  ASSERT_EQ(p.result, 1) << Log();
  CTWorldNode* na = p.world->FindNode("A");
  na->LoadResources(nullptr);
  EXPECT_TRUE(na->m_flags & CTNODE_RESOURCESLOADED);
  na->FreeResources();
  EXPECT_FALSE(na->m_flags & CTNODE_RESOURCESLOADED);
  CTEntityClass* shared = p.world->FindNode("B")->m_class;
  EXPECT_EQ(shared->AddResourceRef(nullptr), 1);
  EXPECT_EQ(shared->AddResourceRef(nullptr), 0);
  EXPECT_EQ(shared->ReleaseResourceRef(nullptr), 0);
  EXPECT_EQ(shared->ReleaseResourceRef(nullptr), 1);
  p.world.reset();
  CTDeleteSharedClassInstances(0);
}

// A class object shared by nodes of two sectors binds its resources from the
// package of the first to load them. When that sector lets its package go
// while the other still holds the object, the references go with it (they
// would point into the package that is gone); the next node to load binds
// them again, from its own package.
TEST(World, SharedClassResourcesGoWithThePackageTheyCameFrom) {
  assetkit::Level level;
  for (const char* name : {"one", "two"}) {
    assetkit::LevelNode n = RefPoint(std::string("node_") + name);
    n.hasClass = true;
    n.cls = {"DefaultTriggerBoxStyle", 2, {{"m_texture", "0x00000001 0"}}};
    assetkit::LevelSector sector;
    sector.name = name;
    sector.nodes.push_back(n);
    level.sectors.push_back(sector);
  }
  ParsedWorld p = ParseLevel(level, false);
  ASSERT_EQ(p.result, 1) << Log();
  CTWorldNode* one = p.world->FindNode("node_one");
  CTWorldNode* two = p.world->FindNode("node_two");
  ASSERT_EQ(one->m_class, two->m_class) << "one shared object";
  auto* shared = static_cast<texp_DefaultTriggerBoxStyle*>(one->m_class);
  ZPackage packageOne{}, packageTwo{};
  packageOne.id = 0x11, packageTwo.id = 0x22;
  one->LoadResources(&packageOne);
  // Standing for the texture found in the first sector's package.
  ZResource* fromOne = reinterpret_cast<ZResource*>(&packageOne);
  shared->m_texture.resource = fromOne;
  two->LoadResources(&packageTwo);
  EXPECT_EQ(shared->m_texture.resource, fromOne) << "bound once";
  one->FreeResources();
  EXPECT_EQ(shared->m_texture.resource, nullptr) << "not left pointing into the package that goes";
  EXPECT_EQ(shared->m_refCount, 1);
  one->LoadResources(&packageOne);
  EXPECT_EQ(shared->m_resourcePackage, &packageOne) << "bound again by the next to load";
  two->FreeResources();
  one->FreeResources();
  EXPECT_EQ(shared->m_refCount, 0);
  p.world.reset();
  CTDeleteSharedClassInstances(0);
}

// A sector's sprite textures go with the package its own nodes let go, as
// the nodes' resources do; loaded again, they are bound again.
TEST(World, SpriteTexturesGoWithTheSectorsResources) {
  assetkit::Level level = OneSector({RefPoint("P")});
  assetkit::LevelSpriteSet set;
  set.texture = "glow.bmp";
  set.sprites.resize(2);
  level.sectors[0].spriteSets.push_back(set);
  ParsedWorld p = ParseLevel(level, false);
  ASSERT_EQ(p.result, 1) << Log();
  CTWorldSector* sector = p.world->m_sectors[0];
  ASSERT_EQ(sector->m_spriteSetCount, 1);
  ZPackage package{};
  package.id = 0x33;
  sector->LoadResources(&package, 3);
  // Standing for the texture found in the sector's package.
  sector->m_spriteSets[0].texture = &package;
  sector->FreeResources(1);
  EXPECT_EQ(sector->m_spriteSets[0].texture, &package) << "only the always-loaded nodes went";
  sector->FreeResources(3);
  EXPECT_EQ(sector->m_spriteSets[0].texture, nullptr) << "not left pointing into the package that goes";
}

TEST(World, ParseTETFileReportsAMissingFile) {
  CTWorld world;
  ClearLog();
  EXPECT_EQ(world.ParseTETFile("levels\\nowhere.teb", nullptr, 0), 0);
  EXPECT_TRUE(LogHas("ParseTETFile: *** Could not load file 'levels\\nowhere.teb' ***")) << Log();
  EXPECT_STREQ(world.m_name, "nowhere");
}

TEST(World, ParseTETFileFromAResidentPackage) {
  // The game's path: "%s.teb" from the resident package; the image stays the package's.
  assetkit::Level level = OneSector({RefPoint("Start")});
  assetkit::PackageWriter writer(0x51, 64);
  ASSERT_TRUE(writer.AddFile("levels\\stage01.teb", assetkit::WriteLevelBinary(level)));
  assetkit::Bytes image = writer.Build(nullptr);
  void* block = zkHeapAlloc(static_cast<unsigned>(image.size()), __FILE__, __LINE__, 0x2001);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, image.data(), image.size());
  ZPackage* package = zFixupPackage("allpaks", 0x100, block, static_cast<uint32_t>(image.size()));
  ASSERT_NE(package, nullptr);
  ASSERT_TRUE(package->id & ZPACKAGE_RESIDENT);
  for (int round = 0; round < 2; ++round) {
    CTWorld world;
    ClearLog();
    ASSERT_EQ(world.ParseTETFile("levels\\stage01.teb", package, 0), 1) << Log();
    EXPECT_STREQ(world.m_name, "stage01");
    EXPECT_NE(world.FindNode("start"), nullptr);
    EXPECT_TRUE(LogHas("CTWorld::ParseTETFile() parsed 'levels\\stage01.teb' in")) << Log();
  }
  zkClosePackage(package, 0);
  zkHeapFree(block);
}
