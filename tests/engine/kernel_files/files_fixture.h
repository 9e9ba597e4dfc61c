// Shared set-up of the file, package, loader and resource tests: the kernel
// with a heap, a fixture folder standing in for the program folder, a log
// capture and a waiter for the loader's completion events.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/stringtable_writer.h"

// The folder that stands in for the program folder (ends in '/').
const std::string &FixtureFolder();
// Writes bytes below the fixture folder, creating folders on the way.
void WriteFixture(const std::string &relative, const assetkit::Bytes &bytes);
// Writes a package as `name` + ".pc" below the fixture folder.
assetkit::PackageLayout WritePackage(const std::string &name, const assetkit::PackageWriter &writer);

// Everything the engine logged since the last ClearLog().
std::string LogText();
void ClearLog();
inline bool LogHas(const std::string &text) { return LogText().find(text) != std::string::npos; }

// A resource image: 32 bytes for the header, then `payload` bytes of value `fill`.
assetkit::Bytes ResourceImage(std::size_t payload, std::uint8_t fill, std::uint16_t group = 0);
// Bytes 0, 1, 2, ... (mod 251) of a given length.
assetkit::Bytes Pattern(std::size_t size, std::uint32_t seed = 0);

// The test handlers: the file's image is the resource (in place in a
// resident package), as most formats do. Every load is recorded.
ZResource *TestLoadHandler(ZPackage *package, std::uint32_t nameCRC);
void TestFreeHandler(ZResource *resource);
extern std::vector<std::uint32_t> gTestLoads; // name CRCs in load order
extern int gTestFrees;

// Base of every test: a clean resource list, no search paths, language 0,
// an empty log; at the end every resource and filename table is freed.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Collects the completion events of the background loader.
struct Completion {
    std::string text;
    std::uint32_t status = 0xFFFFFFFFu;
    std::uint32_t hash = 0;
};

class CompletionWaiter {
public:
    explicit CompletionWaiter(const char *event);
    ~CompletionWaiter();
    // Waits until `count` completions have come (60 s at most); false on time-out.
    bool Wait(std::size_t count);
    std::vector<Completion> All();

private:
    static void Callback(const char *name, const char *text, const std::uint32_t *param, void *user);
    std::string event_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Completion> done_;
};
