/*
 * Builds the engine state that a kernel fuzz target runs in and passes it package bytes by two
 * routes, as a file on disk or as a heap block; FuzzKernelStart must come first, since it makes
 * the heap and the folder.
 */
#include "fuzz_kernel_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

namespace {
std::string gFolder;
}

void FuzzKernelStart() {
    zMakeCRCTable();
    zInitHeap(nullptr, 128u << 20);
    zInitResources();
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zfuzz-XXXXXX";
    // mkdtemp writes the final name into pattern itself, and the slash added here lets file names
    // be appended directly.
    if (mkdtemp(pattern.data())) gFolder = pattern + "/";
    std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", gFolder.c_str());
}

void FuzzWritePackageFile(const char *name, const std::uint8_t *data, std::size_t size) {
    const std::string path = gFolder + name + ".pc";
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

ZPackage *FuzzResidentPackage(const std::uint8_t *data, std::size_t size, void **block) {
    *block = zkHeapAlloc(static_cast<unsigned int>(size), "fuzz", __LINE__, 0x2001);
    if (!*block) return nullptr;
    if (size) std::memcpy(*block, data, size);
    return zFixupPackage("fuzz", 0x100, *block, static_cast<std::uint32_t>(size));
}
