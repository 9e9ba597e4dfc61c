/*
 * Brings the engine's kernel up once per test process, in a temporary folder that serves as the
 * program folder, and resets the shared state around each test. A global environment starts the
 * services and the heap and hooks the log, whose lines collect in one string under a mutex; the
 * helpers write fixtures into the folder and read or clear that string. FilesTest empties the
 * resource list and the filename tables before and after a test. CompletionWaiter gathers events
 * from the loader so that a test can block until enough have come.
 */
#include "files_fixture.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
// It is empty until the environment has made the folder.
std::string &Folder() {
    static std::string folder;
    return folder;
}

// The captured log lives outside the engine heap, so that tests can watch
// the heap's use while the engine logs.
template <typename T> struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    // Containers may rebind the allocator to another type, which needs this conversion.
    template <typename U> MallocAllocator(const MallocAllocator<U> &) {}
    T *allocate(std::size_t n) {
        void *p = std::malloc(n * sizeof(T));
        if (!p) std::abort();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t) { std::free(p); }
    // There is no state, so memory from one instance can be freed through another.
    bool operator==(const MallocAllocator &) const { return true; }
};
using LogString = std::basic_string<char, std::char_traits<char>, MallocAllocator<char>>;

// Engine threads may log while a test reads, so access to the text goes through this lock.
std::mutex gLogMutex;
LogString gLog;
ZLogStream gStream;

void Echo(const char *line) {
    std::lock_guard<std::mutex> guard(gLogMutex);
    gLog += line;
}

class FilesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zfiles-test-XXXXXX";
        // mkdtemp replaces the X's in the string itself, so `pattern` holds the real folder name
        // afterwards.
        if (mkdtemp(pattern.data())) Folder() = pattern + "/";
        // Each test process gets its own runtime folder (single-instance lock).
        setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
        // The kernel's own services, without the modules above it.
        zMakeCRCTable();
        PlatformInfo();
        zInitTimer();
        zInitEvents();
        zInitResources();
        zStartWorkerThread();
        // 256u << 20 is 256 MiB.
        ASSERT_EQ(zInitHeap(nullptr, 256u << 20), 1);
        std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", Folder().c_str());
        zkOpenLog(&gStream, "", ZLOG_CONSOLE);
        zkSetLogEchoHook(Echo);
        zkSetLog(&gStream);
    }
    void TearDown() override {
        // The background loader stops first, while the resources and the heap it works with still
        // exist. The heap goes last of the engine's parts, after the tables and resources have
        // been released.
        zKernelShutdownBkgLoad();
        zkSetLogEchoHook(nullptr);
        zkFreeFilenameTable(0);
        zFreeAllResources();
        zShutdownEvents();
        zShutdownLog();
        zShutdownHeap();
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
    }
};

// Initialising this constant registers the environment before main runs; googletest takes
// ownership of the object.
const bool kRegistered = (::testing::AddGlobalTestEnvironment(new FilesEnvironment), true);

} // namespace

const std::string &FixtureFolder() { return Folder(); }

void WriteFixture(const std::string &relative, const assetkit::Bytes &bytes) {
    std::string native = relative;
    // On POSIX systems std::filesystem treats a backslash as an ordinary character, so it would
    // end up in the file name.
    for (char &c : native)
        if (c == '\\') c = '/';
    const std::filesystem::path path = std::filesystem::path(Folder()) / native;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(assetkit::WriteWholeFile(path.string(), bytes)) << path;
}

assetkit::PackageLayout WritePackage(const std::string &name, const assetkit::PackageWriter &writer) {
    assetkit::PackageLayout layout;
    WriteFixture(name + ".pc", writer.Build(&layout));
    return layout;
}

std::string LogText() {
    std::lock_guard<std::mutex> guard(gLogMutex);
    return std::string(gLog.data(), gLog.size());
}

void ClearLog() {
    std::lock_guard<std::mutex> guard(gLogMutex);
    gLog.clear();
}

assetkit::Bytes ResourceImage(std::size_t payload, std::uint8_t fill, std::uint16_t group) {
    // Everything gets the fill value first, then the 32 header bytes are cleared. The group goes
    // in low byte first: 0x0102 is stored as 02 01.
    assetkit::Bytes b(32 + payload, fill);
    std::memset(b.data(), 0, 32);
    b[4] = static_cast<std::uint8_t>(group);
    b[5] = static_cast<std::uint8_t>(group >> 8);
    return b;
}

assetkit::Bytes Pattern(std::size_t size, std::uint32_t seed) {
    assetkit::Bytes b(size);
    // The seed shifts the start, so Pattern(4, 2) is 2, 3, 4, 5.
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i + seed) % 251);
    return b;
}

std::vector<std::uint32_t> gTestLoads;
int gTestFrees = 0;

ZResource *TestLoadHandler(ZPackage *package, std::uint32_t nameCRC) {
    int size = 0;
    void *image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
    if (!image) return nullptr;
    gTestLoads.push_back(nameCRC);
    return static_cast<ZResource *>(image);
}

void TestFreeHandler(ZResource *resource) {
    ++gTestFrees;
    // A resident image is part of its package's memory and must not be freed by itself; the call
    // is counted either way.
    if (!(resource->packageId & ZRESOURCE_RESIDENT)) zkHeapFree(resource);
}

void FilesTest::SetUp() {
    zFreeAllResources();
    zkFreeFilenameTable(0);
    zInitResources();
    zkSetSearchPaths(0, 0);
    zkSetLanguage(0);
    zkSetBkgLoadRate(102400);
    gTestLoads.clear();
    gTestFrees = 0;
    ClearLog();
}

void FilesTest::TearDown() {
    zFreeAllResources();
    zkFreeFilenameTable(0);
    // Handlers a test registered must not serve the next one. The STAB handlers are left in place.
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t)
        if (t != ZRESOURCETYPE_STAB) zkRegisterResourceHandlers(t, nullptr, nullptr);
}

CompletionWaiter::CompletionWaiter(const char *event) : event_(event) {
    done_.reserve(64); // no allocation on the loader thread while tests watch the heap
    zkCreateEvent(event);
    // The callback keeps `this`, so the waiter must stay at its address until the destructor
    // deletes the event.
    zkAddEventCallback(event, Callback, this);
}

CompletionWaiter::~CompletionWaiter() { zkDeleteEvent(event_.c_str()); }

void CompletionWaiter::Callback(const char *, const char *text, const std::uint32_t *param, void *user) {
    auto *self = static_cast<CompletionWaiter *>(user);
    Completion c;
    c.text = text ? text : "";
    // Without parameters the status keeps its default of 0xFFFFFFFF.
    if (param) {
        c.status = param[0];
        c.hash = param[1];
    }
    std::lock_guard<std::mutex> guard(self->mutex_);
    self->done_.push_back(c);
    self->cv_.notify_all();
}

bool CompletionWaiter::Wait(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count covers completions since construction, so those that arrived before the call are
    // included and a second wait needs a higher number.
    return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return done_.size() >= count; });
}

std::vector<Completion> CompletionWaiter::All() {
    std::lock_guard<std::mutex> guard(mutex_);
    return done_;
}
