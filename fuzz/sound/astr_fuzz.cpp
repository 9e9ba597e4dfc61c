// ASTR descriptors on arbitrary bytes. The first byte chooses the form: a single
// descriptor played without data, or the rest as the "__audiostreamarray__" file
// of a resident package whose streams are all played, refilled and freed.
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "fuzz_sound_support.h"
#include "tools/assetkit/package_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSoundStart();
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if ((mode & 1) == 0) {
    void* block = FuzzHeapCopy(data, size);
    if (!block) return 0;
    ZAudioStream* s = zsPrepareAudioStream(block, static_cast<int>(size), nullptr);
    if (s) {
      zsPlayAudioStream(s, mode & 0x20, 255, 0, 0, nullptr, nullptr);
      FuzzSoundRun(4);
      zFreeAudioStream(&s->header);  // the descriptor is not marked as a block of its own
    }
    zkHeapFree(block);
    return 0;
  }
  assetkit::PackageWriter w(0x5A);
  w.AddFile("data.raw", assetkit::Bytes(4096, 0x11));
  w.AddFile("__audiostreamarray__", assetkit::Bytes(data, data + size), {assetkit::Tag("ASTR")});
  assetkit::Bytes bytes = w.Build();
  void* image = FuzzHeapCopy(bytes.data(), bytes.size());
  if (!image) return 0;
  ZPackage* p = zFixupPackage("fuzz", 0, image, static_cast<uint32_t>(bytes.size()));
  if (!p) return 0;
  zLoadPackageResources(p, 1u << ZRESOURCETYPE_ASTR, 0xDEFA, 0);
  for (ZResource* r = zGetNextResource(ZRESOURCETYPE_ASTR, nullptr); r; r = zGetNextResource(ZRESOURCETYPE_ASTR, r))
    zsPlayAudioStream(reinterpret_cast<ZAudioStream*>(r), 0, 255, 0, 0, nullptr, nullptr);
  FuzzSoundRun(4);
  zFreePackageResources(zkGetPackageID(p), ~0u);
  zkClosePackage(p, 0);
  return 0;
}
