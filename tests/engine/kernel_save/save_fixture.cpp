/*
 * Gives the save tests one scratch directory, one engine heap and one captured log for the whole
 * run, and clears what a test left behind. The environment's SetUp runs once: it makes the
 * directory, points zProgramFolder at it, and routes engine log lines through Echo into gLog. The
 * file helpers prefix names with Folder(), which stays empty until then, so they belong inside
 * running tests.
 */
#include "save_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

std::string &Folder() {
    static std::string folder;
    return folder;
}

std::mutex gLogMutex;
std::string gLog;
ZLogStream gStream;

// Installed as the engine's log hook; the mutex is shared with LogText and ClearLog.
void Echo(const char *line) {
    std::lock_guard<std::mutex> guard(gLogMutex);
    gLog += line;
}

class SaveEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zsave-test-XXXXXX";
        // mkdtemp replaces the six X in place, so pattern holds the real path only after this
        // call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder() = pattern + "/";
        setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
        zMakeCRCTable();
        PlatformInfo();
        ASSERT_EQ(zInitHeap(nullptr, 16u << 20), 1);
        std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", Folder().c_str());
        zkOpenLog(&gStream, "", ZLOG_CONSOLE);
        zkSetLogEchoHook(Echo);
        zkSetLog(&gStream);
    }
    void TearDown() override {
        zkSetLogEchoHook(nullptr);
        zShutdownLog();
        zShutdownHeap();
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
    }
};

// Initialised before main, so googletest knows the environment when the run starts; it also owns
// and deletes the object.
const bool kRegistered = (::testing::AddGlobalTestEnvironment(new SaveEnvironment), true);

} // namespace

const std::string &SaveFolder() { return Folder(); }

void WriteSaveFixture(const std::string &name, const assetkit::Bytes &bytes) {
    std::ofstream out(Folder() + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

assetkit::Bytes ReadSaveFixture(const std::string &name) {
    std::ifstream in(Folder() + name, std::ios::binary);
    return assetkit::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SaveFixtureExists(const std::string &name) { return std::filesystem::exists(Folder() + name); }

std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(Folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string LogText() {
    std::lock_guard<std::mutex> guard(gLogMutex);
    return gLog;
}

void ClearLog() {
    std::lock_guard<std::mutex> guard(gLogMutex);
    gLog.clear();
}

assetkit::Bytes Payload(std::size_t size, unsigned seed) {
    assetkit::Bytes b(size);
    // The cast keeps the low byte: seed 7 gives 7, 20, 33, and index 20 gives 267, stored as 11.
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

void SaveTest::SetUp() {
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(Folder())) std::filesystem::remove_all(e.path(), ec);
    zkGameSaveReset();
    // Comes after the reset so that anything the reset logs is dropped too.
    ClearLog();
}

void SaveTest::TearDown() {
    zkGameSaveReset();
    zkGameSaveSetFolder(nullptr);
}

int SaveTest::StartAndList(int operation, const std::string &name, assetkit::Bytes &payload) {
    const std::u16string wide = Wide(name);
    zkGameSaveStartRequest(operation, payload.data(), wide.c_str(), static_cast<unsigned>(payload.size()), 0);
    // Preset to -1, so a step that writes no count can be told from an empty listing.
    count_ = -1;
    return zkGameSaveStep(list_, 64, &count_, 0);
}
