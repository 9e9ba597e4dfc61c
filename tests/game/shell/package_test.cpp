// The package manager over the engine's real loader, on packages made with
// the asset kit: load order and priorities, unloading, broken and missing
// packages, game resources arriving with their package, the loading progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "shell_fixture.h"
#include "tools/assetkit/package_writer.h"

namespace {

using assetkit::Bytes;
using assetkit::PackageWriter;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class PackageManagerTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FrameTimeUnscaled = FrameTime = 0.02f;
  }
  void TearDown() override {
    delete manager;
    delete resources;
    ShellTest::TearDown();
  }
  // allpaks with the named packages, each holding "<name>.txt" and "more.txt"
  // (and, with `bulk`, that many bytes more in "bulk.bin"), and a damaged
  // package "general\\bad".
  void start(const std::vector<std::string>& names, size_t bulk = 0) {
    PackageWriter allpaks(1);
    for (const std::string& name : names) {
      PackageWriter p(assetkit::StringCRC(name) & 0x7FFFFFFF);
      p.AddFile(name.substr(name.rfind('\\') + 1) + ".txt", text("script of " + name + "\n"));
      p.AddFile("more.txt", text("more\n"));
      if (bulk > 0) p.AddFile("bulk.bin", Bytes(bulk, 0x5A));
      allpaks.AddPackage(name, p);
    }
    Bytes bad(400, 0xEE);
    allpaks.AddFile("general\\bad.pc", bad);
    ASSERT_TRUE(allpaks.Write(folder() + "allpaks.pc"));
    resources = new GameResourceManager;
    manager = new CPackageManager;
    ASSERT_NE(manager->allpaks, nullptr);
  }
  CPackage* request(const char* name, int priority, int order = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    return manager->RequestPackage(buffer, priority, order, 0);
  }
  // Frames until nothing is loading or arriving (at most a few seconds).
  void settle() {
    for (int i = 0; i < 60000; ++i) {
      manager->Fixup();
      if (manager->IsSettled() && !manager->IsBusy()) return;
      zkSleep(1);
    }
    FAIL() << "the package manager did not settle";
  }
  std::vector<std::string> loadOrder() const {
    std::vector<std::string> names;
    const std::string& text = log();
    const std::string marker = "------loading ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
      const size_t end = text.find(" normally", at);
      names.push_back(text.substr(at + marker.size(), end - at - marker.size()));
    }
    return names;
  }
  CPackageManager* manager = nullptr;
  GameResourceManager* resources = nullptr;
};

TEST_F(PackageManagerTest, HigherPrioritiesAndLowerLoadOrdersLoadFirst) {
  start({"general\\a", "general\\b", "general\\c", "general\\d"});
  request("general\\c", 3);
  request("general\\a", 4, 3);
  request("general\\b", 4, 0);
  request("general\\d", 0);
  settle();
  EXPECT_EQ(loadOrder(), (std::vector<std::string>{"general\\b", "general\\a", "general\\c"}));
  EXPECT_FALSE(manager->FindPackageByCrc(zkStringCRC("general\\d"))->IsLoaded()) << "list 0 never loads";
  EXPECT_TRUE(manager->AreNeededPackagesLoaded());
}

TEST_F(PackageManagerTest, NamesAreLowerCasedBeforeTheyAreHashed) {
  start({"general\\boot"});
  CPackage* upper = request("General\\Boot", 4);
  EXPECT_STREQ(upper->GetName(), "general\\boot");
  EXPECT_EQ(upper, manager->FindPackageByCrc(zkStringCRC("general\\boot")));
  settle();
  EXPECT_TRUE(upper->IsLoaded());
  EXPECT_EQ(manager->FindPackageByHandle(upper->handle), upper);
}

TEST_F(PackageManagerTest, UnloadNowAtPriorityZero) {
  start({"general\\a", "general\\b"});
  CPackage* a = request("general\\a", 4);
  CPackage* b = request("general\\b", 4);
  settle();
  ASSERT_TRUE(a->IsLoaded());
  ASSERT_TRUE(b->IsLoaded());
  manager->SetPackagePriority(a, 0, 0, 1);
  EXPECT_FALSE(a->IsLoaded()) << "unloaded at once";
  EXPECT_EQ(a->handle, nullptr);
  manager->SetPackagePriority(b, 0, 0, 0);
  settle();
  EXPECT_TRUE(b->IsLoaded()) << "kept until its memory is needed";
  EXPECT_EQ(manager->FlushOne(1), b);
  EXPECT_FALSE(b->IsLoaded());
}

// A package whose priority drops to 0 while it is being brought into use
// (past its first steps) gives its image back; asked for again, it loads anew.
TEST_F(PackageManagerTest, APackageDroppedWhileBeingBroughtIntoUseGivesItsImageBack) {
  start({"general\\a"});
  CPackage* a = request("general\\a", 4);
  const unsigned int freeBefore = zkHeapGetFree(nullptr);
  bool midway = false;
  for (int i = 0; i < 60000 && !midway; ++i) {
    manager->Fixup();
    midway = manager->processing == a && a->step >= 2 && !a->IsLoaded();
    if (!midway) zkSleep(1);
  }
  ASSERT_TRUE(midway) << "the package never stood between its steps";
  a->SetPriority(0, 0, 0);
  manager->Fixup();
  EXPECT_EQ(manager->processing, nullptr);
  EXPECT_EQ(a->handle, nullptr) << "its image was let go";
  EXPECT_FALSE(a->IsLoaded());
  EXPECT_EQ(zkHeapGetFree(nullptr), freeBefore) << "nothing of it is left on the heap";
  a->SetPriority(4, 0, 0);
  settle();
  EXPECT_TRUE(a->IsLoaded());
}

TEST_F(PackageManagerTest, ADamagedPackageIsBrokenAndNeverTriedAgain) {
  start({"general\\a"});
  CPackage* bad = request("general\\bad", 4);
  request("general\\a", 3);
  settle();
  EXPECT_TRUE(bad->IsBroken());
  EXPECT_FALSE(bad->IsLoaded());
  EXPECT_EQ(bad->priority, 0);
  EXPECT_TRUE(manager->FindPackageByCrc(zkStringCRC("general\\a"))->IsLoaded()) << "the next package still loads";
  log().clear();
  request("general\\bad", 4);
  settle();
  EXPECT_EQ(bad->priority, 0) << "a broken package always gets priority 0";
  EXPECT_TRUE(loadOrder().empty());
}

TEST_F(PackageManagerTest, APackageMissingFromAllpaksIsGivenUp) {
  start({"general\\a"});
  CPackage* missing = request("general\\nothere", 4);
  settle();
  EXPECT_FALSE(missing->IsLoaded());
  EXPECT_EQ(missing->priority, 0);
  EXPECT_TRUE(manager->AreNeededPackagesLoaded());
}

// The data file gone after start-up: every read fails. Each package is tried
// a few times, then given up and named; only one the game needs ends the
// run, told once, and the records never close the blocks the loader already
// freed.
TEST_F(PackageManagerTest, ReadsThatKeepFailingAreGivenUpAndNamed) {
  start({"general\\a", "general\\b", "general\\c"});
  GameDataFailed = 0;
  ASSERT_EQ(std::rename((folder() + "allpaks.pc").c_str(), (folder() + "gone.pc").c_str()), 0);
  CPackage* wanted = request("general\\a", 3);
  CPackage* needed = request("general\\b", 4);
  settle();
  for (CPackage* p : {wanted, needed}) {
    EXPECT_TRUE(p->IsBroken()) << p->name;
    EXPECT_FALSE(p->IsLoaded()) << p->name;
    EXPECT_EQ(p->handle, nullptr) << p->name;
    EXPECT_EQ(p->readFailures, CPackageManager::kReadTries) << p->name;
  }
  std::vector<std::string> order = loadOrder();
  EXPECT_EQ(std::count(order.begin(), order.end(), "general\\b"), CPackageManager::kReadTries);
  EXPECT_EQ(GameDataFailed, 1);
  const std::string text = log();
  const size_t alert = text.find("zkAlert: ");
  ASSERT_NE(alert, std::string::npos) << text;
  EXPECT_EQ(text.find("zkAlert: ", alert + 1), std::string::npos) << text;
  const std::string told = text.substr(alert, text.find('\n', alert) - alert);
  EXPECT_NE(told.find("general\\b"), std::string::npos) << told;
  EXPECT_NE(told.find(folder() + "allpaks.pc\" could not be read"), std::string::npos) << told;
  GameDataFailed = 0;
  EXPECT_TRUE(logged("package general\\a in the game's data")) << log();
  // A read that failed just before its records are swept: the record goes
  // without touching the freed block.
  CPackage* last = request("general\\c", 4);
  for (int i = 0; i < 60000 && manager->failedRead == nullptr; ++i) {
    // Under the manager's lock, so that the failure cannot slip in between.
    zkLockMutex(&manager->mutex);
    if (manager->failedRead == nullptr && !manager->IsBusy()) manager->Fixup();
    zkUnlockMutex(&manager->mutex);
    zkSleep(1);
  }
  ASSERT_EQ(manager->failedRead, last);
  last->SetPriority(0, 0, 0);
  manager->DeleteUnloadedPackages();
  EXPECT_EQ(manager->FindPackageByCrc(zkStringCRC("general\\c")), nullptr);
  EXPECT_EQ(manager->failedRead, nullptr);
}

TEST_F(PackageManagerTest, GameResourcesLoadWithTheirPackageAndAgainAfterAnUnload) {
  start({"general\\a"});
  const uint32_t package = zkStringCRC("general\\a");
  auto* script = new ResourceScript(package, "a.txt");
  resources->Add(script);
  EXPECT_FALSE(script->IsLoaded()) << "the package is not there yet";
  EXPECT_EQ(resources->existing[GRT_SCRIPT], 1);
  CPackage* a = request("general\\a", 4);
  settle();
  ASSERT_TRUE(script->IsLoaded());
  EXPECT_STREQ(script->text, "script of general\\a") << "the last byte becomes the terminator";
  EXPECT_EQ(resources->loadedCount[GRT_SCRIPT], 1);
  EXPECT_TRUE(resources->IsPackageComplete(a));
  a->Unload();
  EXPECT_FALSE(script->IsLoaded());
  EXPECT_EQ(resources->loadedCount[GRT_SCRIPT], 0);
  request("general\\a", 4);
  settle();
  EXPECT_TRUE(script->IsLoaded());
  EXPECT_EQ(resources->loadedCount[GRT_SCRIPT], 1);
  auto* second = new ResourceScript(package, "more.txt");
  resources->Add(second);
  EXPECT_TRUE(second->IsLoaded()) << "added while the package is in memory: loaded at once";
  resources->Release(second);
  resources->Release(script);
  EXPECT_EQ(resources->existing[GRT_SCRIPT], 0);
  EXPECT_EQ(resources->peak[GRT_SCRIPT], 2) << "the peak never falls";
}

TEST_F(PackageManagerTest, AResourceThePackageNeverDeliversIsNamedAndThePackageGivenUp) {
  start({"general\\a"});
  manager->missingTimeOut = 0.5f;
  resources->Add(new ResourceScript(zkStringCRC("general\\a"), "absent.txt"));
  CPackage* a = request("general\\a", 4);
  settle();
  EXPECT_FALSE(manager->AreNeededPackagesLoaded());
  for (int frame = 0; frame < 30 && !a->IsBroken(); ++frame) manager->Fixup();
  EXPECT_TRUE(logged("package general\\a never delivered \"absent.txt\""));
  EXPECT_TRUE(a->IsBroken());
  EXPECT_TRUE(manager->AreNeededPackagesLoaded()) << "nothing waits on it any more";
}

// A collision mesh and a string table of a package that their loaders refuse
// are said on stderr, where the player sees them, once each and never again
// when the package comes back; the rest of the package loads.
TEST_F(PackageManagerTest, ADamagedResourceOfAPackageIsSaidOnceOnStderr) {
  PackageWriter allpaks(1);
  PackageWriter p(assetkit::StringCRC("general\\world") & 0x7FFFFFFF);
  p.AddFile("floor.cmes", Bytes(64, 0xEE), {assetkit::Tag("CMES")});
  p.AddFile("words.stab", Bytes(40, 0xEE), {assetkit::Tag("STAB")});
  p.AddFile("notes.txt", text("notes\n"));
  allpaks.AddPackage("general\\world", p);
  ASSERT_TRUE(allpaks.Write(folder() + "allpaks.pc"));
  resources = new GameResourceManager;
  manager = new CPackageManager;
  auto* notes = new ResourceScript(zkStringCRC("general\\world"), "notes.txt");
  resources->Add(notes);
  testing::internal::CaptureStderr();
  CPackage* world = request("general\\world", 4);
  settle();
  ASSERT_TRUE(world->IsLoaded());
  world->Unload();
  request("general\\world", 4);
  settle();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(world->IsLoaded());
  EXPECT_TRUE(notes->IsLoaded()) << "the package's other files are there";
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(err.substr(at, end - at));
  ASSERT_EQ(lines.size(), 2u) << err;
  EXPECT_EQ(lines[0], "QWpc: the string table \"words.stab\" in the package general\\world is damaged and is left out");
  EXPECT_EQ(lines[1], "QWpc: the collision mesh \"floor.cmes\" in the package general\\world is damaged and is left out");
  EXPECT_TRUE(logged("string table")) << log();
  resources->Release(notes);
}

TEST_F(PackageManagerTest, ProgressNeverFallsWhileLoadingAndResetsWhenIdle) {
  start({"general\\a", "general\\b", "general\\c"});
  request("general\\a", 4);
  request("general\\b", 4);
  request("general\\c", 4);
  float last = 0.0f;
  bool sawProgress = false;
  for (int i = 0; i < 60000; ++i) {
    zkSleep(1);  // time passes between frames
    manager->Fixup();
    if (!manager->IsSettled() || manager->IsBusy()) {  // loading continues
      EXPECT_GE(manager->progress, last);
      last = manager->progress;
      sawProgress = sawProgress || manager->progress > 0.0f;
    }
    if (manager->IsSettled() && !manager->IsBusy()) break;
  }
  EXPECT_TRUE(sawProgress);
  manager->Fixup();
  EXPECT_EQ(manager->progress, 0.0f);
  EXPECT_EQ(manager->loadedCount, 0);
}

// Loading counted in frames (a run with a fixed frame time): every package is
// ready after the same number of frames however slow the loader thread is,
// where timed loading (the player's) lets the frames run on while it reads.
TEST_F(PackageManagerTest, CountedInFramesPackagesAreReadyAfterTheSameFramesWhateverTheLoadersSpeed) {
  start({"general\\a", "general\\b"}, 40 * 1024);
  struct RestoreRate {
    ~RestoreRate() { zkSetBkgLoadRate(102400); }
  } restore;
  // The frames after which each package is ready, the loader reading at
  // `kbPerSecond` (0: no limit); no time passes between frames.
  auto readyFrames = [&](int kbPerSecond) {
    zkSetBkgLoadRate(kbPerSecond);
    manager->UnloadAll(1);
    CPackage* a = request("general\\a", 4, 0);
    CPackage* b = request("general\\b", 4, 1);
    std::vector<int> frames{-1, -1};
    for (int frame = 1; frame <= 100 && (frames[0] < 0 || frames[1] < 0); ++frame) {
      manager->Fixup();
      if (frames[0] < 0 && a->IsLoaded()) frames[0] = frame;
      if (frames[1] < 0 && b->IsLoaded()) frames[1] = frame;
    }
    return frames;
  };
  manager->framesNotTime = 1;
  const std::vector<int> unlimited = readyFrames(0);
  ASSERT_GT(unlimited[0], 0);
  ASSERT_GT(unlimited[1], unlimited[0]);
  // 40 KB at 100 KB/s: each read takes 0.4 s.
  constexpr int kSlow = 100;
  EXPECT_EQ(readyFrames(kSlow), unlimited);
  EXPECT_EQ(readyFrames(0), unlimited);
  // Timed, the same frames go by long before the slow read has arrived.
  manager->framesNotTime = 0;
  zkSetBkgLoadRate(kSlow);
  manager->UnloadAll(1);
  CPackage* a = request("general\\a", 4, 0);
  for (int frame = 1; frame <= unlimited[0]; ++frame) manager->Fixup();
  EXPECT_FALSE(a->IsLoaded());
  settle();
  EXPECT_TRUE(a->IsLoaded());
}

TEST_F(PackageManagerTest, SuspendedPackagesWaitUntilResumed) {
  start({"general\\a"});
  CPackage* a = request("general\\a", 4);
  manager->SuspendPendingLoads();
  for (int i = 0; i < 20; ++i) manager->Fixup();
  EXPECT_FALSE(a->IsLoaded());
  manager->ResumePendingLoads();
  settle();
  EXPECT_TRUE(a->IsLoaded());
}

}  // namespace
