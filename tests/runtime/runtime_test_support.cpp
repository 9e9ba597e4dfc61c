/*
 * Brings the kernel's services up once for the whole test program and takes them down after the
 * last test, then offers short ways to build and parse levels. Echo appends logged text to one
 * string that grows until ClearLog, so a test that looks for a message clears first. Frames and
 * Ticks hand the runtime two globals, so those clocks stand still until a test changes them.
 */
#include "runtime_test_support.h"

#include <cstdlib>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

uint32_t gFrame = 0;
int64_t gTicks = 0;

namespace {

std::string gLog;
ZLogStream gStream;

void Echo(const char* line) { gLog += line; }
uint32_t Frames() { return gFrame; }
int64_t Ticks() { return gTicks; }

class RuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    zMakeCRCTable();
    PlatformInfo();
    zInitTimer();
    zInitEvents();
    zInitResources();
    ASSERT_EQ(zInitHeap(nullptr, 64u << 20), 1);
    zkOpenLog(&gStream, "", ZLOG_CONSOLE);
    zkSetLogEchoHook(Echo);
    zkSetLog(&gStream);
    CTSetClocks(Frames, Ticks, 1000);
    CTRuntimeInitialise(121);
  }
  void TearDown() override {
    CTRuntimeShutdown();
    zkSetLogEchoHook(nullptr);
    zShutdownEvents();
    zShutdownLog();
    zShutdownHeap();
  }
};

// Runs during static initialisation, before the tests start; the comma gives the constant its
// value. GoogleTest takes ownership of the environment and deletes it.
const bool kRegistered = (::testing::AddGlobalTestEnvironment(new RuntimeEnvironment), true);

}  // namespace

const std::string& Log() { return gLog; }
void ClearLog() { gLog.clear(); }
bool LogHas(const std::string& text) { return gLog.find(text) != std::string::npos; }

ParsedWorld Parse(const assetkit::Bytes& image) {
  ParsedWorld p;
  p.world = std::make_unique<CTWorld>();
  // A private copy of exactly the image's size, so that a read past its end is seen by the sanitizers.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size() ? image.size() : 1]);
  if (!image.empty()) std::memcpy(copy.get(), image.data(), image.size());
  // The copy is freed when Parse returns, so the tests look at a world whose image is already
  // gone.
  p.result = p.world->ParseTETData(copy.get(), static_cast<uint32_t>(image.size()), 0);
  return p;
}

ParsedWorld ParseText(const std::string& text) { return Parse(assetkit::Bytes(text.begin(), text.end())); }

assetkit::LevelNode ConditionNode(const std::string& name, const assetkit::LevelCondition& condition) {
  assetkit::LevelNode n;
  n.kind = "condition";
  n.name = name;
  n.hasCondition = true;
  n.condition = condition;
  return n;
}

assetkit::LevelNode RefPoint(const std::string& name) {
  assetkit::LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  return n;
}

assetkit::Level OneSector(std::vector<assetkit::LevelNode> nodes) {
  assetkit::Level level;
  assetkit::LevelSector sector;
  sector.name = "World";
  sector.nodes = std::move(nodes);
  level.sectors.push_back(std::move(sector));
  return level;
}
