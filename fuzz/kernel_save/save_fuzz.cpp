// The save-file reader against arbitrary files: the input's first byte picks
// the payload buffer's size, the rest is the file. It is listed and loaded as
// the game does it, straight and through the interface.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../kernel/fuzz_kernel_support.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zsave.h"

namespace {

void WriteSave(const std::uint8_t *data, std::size_t size) {
    const std::string path = std::string(zProgramFolder) + "Quellwick2A";
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool started = (FuzzKernelStart(), true);
    (void)started;
    if (size == 0) return 0;
    static const unsigned kSizes[4] = {0, 8, 796, 4096};
    std::vector<std::uint8_t> buffer(kSizes[data[0] & 3] + 1);
    const unsigned bufferSize = kSizes[data[0] & 3];
    WriteSave(data + 1, size - 1);

    // The request layer alone.
    ZGameSaveFileInfo list[16];
    int count = 0;
    zkGameSaveStartRequest(ZGAMESAVEOP_LOAD, buffer.data(), u"Quellwick2", bufferSize, 0);
    if (zkGameSaveStep(list, 16, &count, 0) == ZGAMESAVE_LOADYN) {
        zkGameSaveAnswer(ZGAMESAVEANSWER_YES, u"Quellwick2A", -1);
        zkGameSaveStep(list, 16, &count, 0);
    }

    // The interface in slot mode, confirming everything.
    ZGameSaveDescriptor desc = {};
    desc.saveName = "Quellwick2";
    desc.payload = buffer.data();
    desc.payloadSize = bufferSize;
    zkGameSaveOpen(0, &desc, ZGAMESAVEFLAG_SLOTS);
    for (int frame = 0; frame < 8 && zkGameSaveUpdate(1, 0, 0, 0, 0) == 0; ++frame) {
    }
    zkGameSaveReset();
    return 0;
}
