// The TEXR resource handlers: a texture resource is a record of its own built
// from the file's image.
#include "engine/display/texture.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

ZResource* zLoadTextureResource(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  // A resident package's file is used in place and stays as long as the
  // package: the record keeps it and rebuilds from it after a display stop.
  const bool resident = package && zkIsPackageResident(package);
  ZTexture* t = size > 0 ? zdLoadTexture(image, size_t(size)) : nullptr;
  if (!t) {
    if (!resident) zkHeapFree(image);
    return nullptr;
  }
  if (resident) {
    t->keptImage = static_cast<const uint8_t*>(image);
    t->keptImageSize = uint32_t(size);
  } else {
    zkHeapFree(image);
  }
  return &t->resource;
}

void zFreeTextureResource(ZResource* resource) {
  zdDeleteTexture(reinterpret_cast<ZTexture*>(resource));
}
