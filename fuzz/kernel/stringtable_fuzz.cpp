// The string-table loader against arbitrary table files, from an opened and
// from a resident package, followed by every lookup the game makes.
#include <cstdint>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "fuzz_kernel_support.h"
#include "tools/assetkit/package_writer.h"

namespace {

void Exercise(ZPackage *p) {
    auto *t = reinterpret_cast<ZStringTable *>(zLoadResource(p, "t", ZRESOURCETYPE_STAB, 0));
    if (!t) return;
    volatile std::uint32_t sink = 0;
    for (int i = 0; ZStringEntry *e = zkGetStringEntry(t, i); ++i) {
        // Reads up to the terminator, so text that runs out of the table is noticed; the volatile
        // sink keeps the reads from being optimised away.
        for (const char16_t *s = zkGetStringText(t, e); *s; ++s) sink = sink + *s;
        if (const char *name = zkGetStringSampleName(t, e))
            while (*name) sink = sink + static_cast<std::uint8_t>(*name++);
        if (ZStringEntry *found = zkFindStringEntry(t, e->idCRC, 1)) sink = sink + found->idCRC;
        char name[8];
        // The length passed is one less than the buffer's 8.
        zkGetStringName(t, i, name, 7);
    }
    // A lookup by a CRC not taken from the table, with a last argument of 0 where the loop passes
    // 1.
    zkFindStringEntry(t, 0x12345678u, 0);
    zFreeResource(&t->header);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool started = (FuzzKernelStart(), true);
    (void)started;
    zkSetLanguage(0);
    assetkit::PackageWriter writer(0x51);
    // The input is wrapped in a properly built package, so the bytes reach the table loader and
    // are not turned away by the package reader.
    writer.AddFile("t.uk", assetkit::Bytes(data, data + size), {assetkit::Tag("STAB")});
    const assetkit::Bytes package = writer.Build();

    FuzzWritePackageFile("stab", package.data(), package.size());
    if (ZPackage *p = zkOpenPackage("stab")) {
        Exercise(p);
        zkClosePackage(p, 0);
    }
    void *block = nullptr;
    if (ZPackage *p = FuzzResidentPackage(package.data(), package.size(), &block)) {
        Exercise(p);
        Exercise(p); // a second load from the same image
        zkClosePackage(p, 0);
    }
    // The block backs the resident package, so it is freed after the close.
    zkHeapFree(block);
    zkFreeFilenameTable(0);
    return 0;
}
