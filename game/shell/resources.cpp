// The thin resource kinds.
#include "game/shell/resources.h"

#include <cstring>

#include "engine/collision/zcollision.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

namespace {
// Limits the lookup to the given package's ID. The result may be null, which the callers have to
// handle.
ZResource* find(int type, uint32_t crc, ZPackage* package) {
  return zFindResource(type, crc, zkGetPackageID(package), ZRESOURCE_GROUP_NONE, 0);
}
}  // namespace

// The size is read from the texture after the package check, so width and height are valid only
// once this has returned true.
bool ResourceTexture::Load(ZPackage* package) {
  GameResource::Load(package);
  ZResource* r = find(ZRESOURCETYPE_TEXR, nameCrc, package);
  if (!BelongsToPackage(r, package)) return false;
  texture = reinterpret_cast<ZTexture*>(r);
  zdGetTextureInfo(texture, &width, &height, nullptr, nullptr, nullptr);
  return true;
}

void ResourceTexture::Unload() {
  texture = nullptr;
  GameResource::Unload();
}

bool ResourceSplash::Load(ZPackage* package) {
  GameResource::Load(package);
  // Splash screens are stored under a CRC derived from the name's, so the plain nameCrc would not
  // find them.
  ZResource* r = find(ZRESOURCETYPE_SPLA, zSplashResourceCRC(nameCrc), package);
  splash = reinterpret_cast<ZSplash*>(r);
  return r != nullptr;
}

void ResourceSplash::Unload() {
  splash = nullptr;
  GameResource::Unload();
}

bool ResourceSplash::Draw() {
  if (!loaded || splash == nullptr) return false;
  zdDrawSplash(splash, 0, 0, 1);
  return true;
}

bool ResourceFont::Load(ZPackage* package) {
  GameResource::Load(package);
  ZResource* r = find(ZRESOURCETYPE_FONT, nameCrc, package);
  font = reinterpret_cast<ZFont*>(r);
  return r != nullptr;
}

void ResourceFont::Unload() {
  // Unbinds texture stage 0 first, so that the display does not go on pointing at font data that
  // leaves with its package.
  if (font != nullptr) zdSetTexture(0, nullptr);
  font = nullptr;
  GameResource::Unload();
}

ResourceScript::~ResourceScript() {
  if (owned_) zkHeapFree(text);
}

// A non-resident package hands out a block that must be freed here, on the failure path too; a
// resident one hands out its own bytes, which must not be freed.
bool ResourceScript::Load(ZPackage* package) {
  GameResource::Load(package);
  int bytes = 0;
  // The script's last byte becomes its terminator. A block of its own keeps
  // the package's bytes untouched, whether the package is resident or not.
  void* data = zkLoadFile(package, nameCrc, nullptr, &bytes, nullptr, 0);
  if (data == nullptr || bytes <= 0) return false;
  char* copy = static_cast<char*>(zkHeapAlloc(uint32_t(bytes), "resourcescript", __LINE__, 0x1001));
  if (copy == nullptr) {
    if (!zkIsPackageResident(package)) zkHeapFree(data);
    return false;
  }
  std::memcpy(copy, data, size_t(bytes));
  if (!zkIsPackageResident(package)) zkHeapFree(data);
  // A file of 10 bytes thus yields 9 characters of text, while size still says 10.
  copy[bytes - 1] = 0;
  // The old text goes only now, so a reload that fails earlier leaves it usable.
  if (owned_) zkHeapFree(text);
  text = copy;
  owned_ = true;
  size = bytes;
  return true;
}

void ResourceScript::Unload() {
  if (owned_) zkHeapFree(text);
  owned_ = false;
  text = nullptr;
  GameResource::Unload();
}

ResourceCollisionMesh::ResourceCollisionMesh(uint32_t package, const char* name)
    : GameResource(package, name, GRT_COLLISIONMESH) {
  // Loading is tried in this body and not in the base constructor, because virtual calls reach
  // this class's Load only from here on.
  TryLoad(package);
}

ResourceCollisionMesh::ResourceCollisionMesh(uint32_t package, uint32_t crc)
    : GameResource(package, crc, GRT_COLLISIONMESH) {
  TryLoad(package);
}

// The instance is owned and deleted here; the mesh is package data and is left alone.
ResourceCollisionMesh::~ResourceCollisionMesh() {
  if (instance != nullptr) zcCollisionMeshInstanceDelete(instance);
  instance = nullptr;
}

bool ResourceCollisionMesh::Load(ZPackage* package) {
  GameResource::Load(package);
  ZResource* r = find(ZRESOURCETYPE_CMES, nameCrc, package);
  if (!BelongsToPackage(r, package)) return false;
  mesh = reinterpret_cast<ZCollisionMesh*>(r);
  return true;
}

ResourceLightMatrix::ResourceLightMatrix(uint32_t package, uint32_t crc)
    : GameResource(package, crc, GRT_LIGHTMATRIX) {
  TryLoad(package);
}

bool ResourceLightMatrix::Load(ZPackage* package) {
  GameResource::Load(package);
  ZResource* r = find(ZRESOURCETYPE_LTMX, nameCrc, package);
  if (!BelongsToPackage(r, package)) {
    zkPrintf("couldn't find light matrix data\n");
    return false;
  }
  matrix = reinterpret_cast<ZLightMatrix*>(r);
  return true;
}

ZTexture* LoadedTexture(ZTexture* held, uint32_t nameCrc, uint32_t packageId) {
  if (nameCrc == 0) return nullptr;
  // The held pointer may outlive its package, so the engine must confirm it before nameCRC is read
  // through it. The order of these tests matters.
  if (held != nullptr && zIsLoadedResource(ZRESOURCETYPE_TEXR, held) &&
      reinterpret_cast<const ZResource*>(held)->nameCRC == nameCrc)
    return held;
  // The given package takes precedence; without one, or if it lacks the name, the search goes on
  // without a package.
  ZResource* r = packageId != 0 ? zFindResource(ZRESOURCETYPE_TEXR, nameCrc, packageId, ZRESOURCE_GROUP_NONE, 0) : nullptr;
  if (r == nullptr) r = zLoadResourceByCRC(nullptr, nameCrc, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE);
  return reinterpret_cast<ZTexture*>(r);
}
