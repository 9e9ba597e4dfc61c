// The package reader against arbitrary files: opened from disk and made
// resident in memory, then every entry, tag list and name is used.
#include <cstdint>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "fuzz_kernel_support.h"

namespace {

ZResource *Handler(ZPackage *package, std::uint32_t crc) {
    int size = 0;
    // Entries under 32 bytes are refused. The refused data is freed here unless the package is
    // resident, because resident data lies inside the package's own block.
    void *data = zkLoadFile(package, crc, nullptr, &size, nullptr, 0);
    if (!data || size < 32) {
        if (data && !zkIsPackageResident(package)) zkHeapFree(data);
        return nullptr;
    }
    return static_cast<ZResource *>(data);
}

// Matches Handler: a resource with the resident flag is part of the package block and must not go
// to the heap on its own.
void Free(ZResource *r) {
    if (!(r->packageId & ZRESOURCE_RESIDENT)) zkHeapFree(r);
}

void Exercise(ZPackage *p) {
    for (int i = 0; ZPackageEntry *e = zkGetPackageEntry(p, i); ++i) {
        int size = 0;
        ZTagList tags{};
        void *data = zkLoadFile(p, e->nameCRC, nullptr, &size, &tags, 4);
        volatile std::uint32_t sink = 0;
        for (int k = 0; k < tags.count; ++k) sink = sink + tags.tags[k];
        // Touching the last byte exposes a size that claims more than the block holds.
        if (data && size > 0) sink = sink + static_cast<const std::uint8_t *>(data)[size - 1];
        if (data && !zkIsPackageResident(p)) zkHeapFree(data);
        if (const char *name = zkGetFilenameFromCRC(zkGetPackageID(p), e->nameCRC))
            while (*name) sink = sink + static_cast<std::uint8_t>(*name++);
    }
    std::uint32_t crc = 0;
    // Position 0 starts the search and a result of 0 ends it, so the loop needs no body.
    for (int pos = 0; (pos = zkFindNextFileWithTag(p, pos, zkGetResourceTypeTag(0), &crc, nullptr)) != 0;) {
    }
    zLoadPackageResources(p, 0xFFFFFFFFu, 1, 0);
    zFreeAllResources();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool started = (FuzzKernelStart(), true);
    (void)started;
    for (int t = 0; t < ZRESOURCETYPE_COUNT; ++t) zkRegisterResourceHandlers(t, Handler, Free);

    FuzzWritePackageFile("fuzz", data, size);
    if (ZPackage *p = zkOpenPackage("fuzz")) {
        Exercise(p);
        zkClosePackage(p, 0);
    }
    void *block = nullptr;
    if (ZPackage *p = FuzzResidentPackage(data, size, &block)) {
        Exercise(p);
        zkClosePackage(p, 0);
    }
    // Freed after the close because the package was used in place; a refused image leaves its
    // block here too.
    zkHeapFree(block);
    zkFreeFilenameTable(0);
    return 0;
}
