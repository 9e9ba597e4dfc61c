// Loading a 64 MB package of many files, from the page cache, against a
// plain read of the same file: opened (index read, every file read into its
// own block), loaded whole and made resident, and over the background
// loader with no bandwidth limit. The ratio of each to the plain read is
// printed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "tools/assetkit/package_writer.h"

namespace {

// Builds a package of 2048 equal files in a temporary folder and times four ways of reading it: a
// plain read, file by file, whole, and through the background loader. Setup runs once in main
// before any timing, and the benchmarks then share the folder and the table of name hashes. The
// background case waits on a condition variable that an event callback signals. A reporter
// collects the times, from which main prints the ratios before it removes the package and folder.
constexpr int kFiles = 2048;
constexpr std::size_t kFileSize = 32 * 1024; // 64 MB in all
std::string gFolder;
std::uint32_t gCRCs[kFiles];

void MakePackage() {
    assetkit::PackageWriter w(0x64, 2048);
    for (int i = 0; i < kFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "data\\file%04d.bin", i);
        // Fills each file with the low byte of its index, so file 256 holds zeros like file 0.
        assetkit::Bytes data(kFileSize, static_cast<std::uint8_t>(i));
        w.AddFile(name, std::move(data), {assetkit::Tag("TEXR")});
        // Hashes the very name given to the writer, since the files are later loaded by hash
        // alone.
        gCRCs[i] = assetkit::StringCRC(name);
    }
    w.Write(gFolder + "big.pc");
}

void BM_PlainRead(benchmark::State &state) {
    const std::string path = gFolder + "big.pc";
    void *block = nullptr;
    for (auto _ : state) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        // Allocated in the first pass and reused, so the plain read does not pay for a new block
        // each time.
        if (!block) block = zkHeapAlloc(static_cast<unsigned int>(size), "bench", __LINE__, 0x2001);
        benchmark::DoNotOptimize(std::fread(block, 1, static_cast<std::size_t>(size), f));
        std::fclose(f);
        state.SetBytesProcessed(state.bytes_processed() + size);
    }
    zkHeapFree(block);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_OpenedPackageEveryFile(benchmark::State &state) {
    for (auto _ : state) {
        ZPackage *p = zkOpenPackage("big");
        for (std::uint32_t crc : gCRCs) {
            void *data = zkLoadFile(p, crc, nullptr, nullptr, nullptr, 0);
            benchmark::DoNotOptimize(data);
            // Freed at once, so the loop holds no more than one file's block.
            zkHeapFree(data);
        }
        zkClosePackage(p, 0);
    }
}
BENCHMARK(BM_OpenedPackageEveryFile)->Unit(benchmark::kMillisecond);

void BM_ResidentPackage(benchmark::State &state) {
    for (auto _ : state) {
        ZPackage *p = zkLoadPackage(nullptr, "big", nullptr);
        benchmark::DoNotOptimize(p);
        zkClosePackage(p, 0);
    }
}
BENCHMARK(BM_ResidentPackage)->Unit(benchmark::kMillisecond);

std::mutex gMutex;
std::condition_variable gCv;
// Counts finished loads and only grows; gMutex guards it.
int gDone = 0;

void OnLoaded(const char *, const char *, const std::uint32_t *, void *) {
    std::lock_guard<std::mutex> guard(gMutex);
    ++gDone;
    gCv.notify_all();
}

void BM_BackgroundPackage(benchmark::State &state) {
    zkSetBkgLoadRate(0);
    zkCreateEvent("BENCHLOADED");
    zkAddEventCallback("BENCHLOADED", OnLoaded, nullptr);
    for (auto _ : state) {
        int before;
        {
            std::lock_guard<std::mutex> guard(gMutex);
            // Taken before the load is requested. Were it read afterwards, a load that had already
            // finished would be counted in it and the wait would never end.
            before = gDone;
        }
        auto *p = static_cast<ZPackage *>(zkLoadPackageBkg(nullptr, "big", "BENCHLOADED", nullptr, nullptr));
        std::unique_lock<std::mutex> lock(gMutex);
        // The condition is tested before sleeping, so a load that completes before this line is
        // not missed, and a spurious wake-up goes back to waiting.
        gCv.wait(lock, [&] { return gDone > before; });
        lock.unlock();
        zkClosePackage(p, 0);
    }
    zkDeleteEvent("BENCHLOADED");
}
BENCHMARK(BM_BackgroundPackage)->Unit(benchmark::kMillisecond);

// Keeps the console output and notes each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Skips aggregate rows such as means. With repetitions the last run of a name replaces the
        // earlier ones. The times are in each benchmark's own unit, so the ratios need all of them
        // to use milliseconds.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

// The kernel alone: these stand in for the modules it would start.
int main(int argc, char **argv) {
    const char *base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp then replaces the six X characters in
    // this string, so the string holds the real path afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zfiles-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    gFolder = pattern + "/";
    zMakeCRCTable();
    PlatformInfo();
    zkOpenLog(zkGetDefaultLog(), "", 0); // no log file: the loaders log every file
    zInitTimer();
    zInitEvents();
    zInitResources();
    zStartWorkerThread();
    zInitHeap(nullptr, 512u << 20);
    std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", gFolder.c_str());
    MakePackage();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto plain = reporter.times.find("BM_PlainRead");
    // A filter may leave out the plain read, and then there is nothing to divide by.
    if (plain != reporter.times.end() && plain->second > 0)
        for (const auto &[name, time] : reporter.times)
            if (name != plain->first) std::printf("ratio %-28s / plain read = %.2f\n", name.c_str(), time / plain->second);

    zKernelShutdownBkgLoad();
    zkFreeFilenameTable(0);
    // The file goes before the folder, because only an empty folder can be removed.
    std::remove((gFolder + "big.pc").c_str());
    std::remove(pattern.c_str());
    return 0;
}
