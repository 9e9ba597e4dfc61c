// Reading stream data out of a package: in place from a resident image, or
// from the open package's file (seek, then read).
#include "engine/kernel/zfiles.h"
#include "engine/sound/zsound_internal.h"

#include <cstdio>
#include <cstring>

// The open file of an opened package (kernel file layer; null for a resident one).
FILE* zPackageStream(const ZPackage* package);

namespace {

// The end of the package's data: the furthest end of any of its files. Reads of
// a resident image stay below it, so a damaged descriptor cannot read past the image.
uint64_t ResidentExtent(ZPackage* package) {
  uint64_t end = 0;
  for (uint32_t i = 0; i < package->fileCount; ++i) {
    const ZPackageEntry* e = zkGetPackageEntry(package, static_cast<int>(i));
    if (!e) break;
    uint64_t fileEnd = static_cast<uint64_t>(e->start) * package->alignment + e->size;
    if (fileEnd > end) end = fileEnd;
  }
  return end;
}

}  // namespace

int zsReadPackageBytes(ZPackage* package, uint64_t offset, void* dest, uint32_t bytes) {
  if (!package || !dest || bytes == 0) return 0;
  if (zkIsPackageResident(package)) {
    uint64_t end = ResidentExtent(package);
    if (offset >= end) return 0;
    uint64_t n = end - offset < bytes ? end - offset : bytes;
    std::memcpy(dest, reinterpret_cast<const uint8_t*>(package) + offset, static_cast<size_t>(n));
    return static_cast<int>(n);
  }
  FILE* f = zPackageStream(package);
  if (!f || offset > 0x7FFFFFFFull) return 0;
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  return static_cast<int>(std::fread(dest, 1, bytes, f));
}
