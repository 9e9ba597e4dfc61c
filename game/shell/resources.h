// The thin game-resource kinds over engine data: textures, splash screens,
// fonts, script text files, collision meshes and light matrices.
#pragma once

#include <cstdint>

#include "game/shell/gameresource.h"

struct ZTexture;
struct ZSplash;
struct ZFont;
struct ZCollisionMesh;
struct ZLightMatrix;

// A texture found by its name among the loaded ones (in the package given
// first, when one is), for a user who keeps drawing with it while packages
// come and go: the texture held is given back while it is still loaded under
// that name; once its package has gone the name is looked up again (null:
// no texture of that name is loaded now). Cheap enough for once a frame.
ZTexture* LoadedTexture(ZTexture* held, uint32_t nameCrc, uint32_t packageId = 0);

class ResourceTexture : public GameResource {
 public:
  ResourceTexture(uint32_t package, const char* name) : GameResource(package, name, GRT_TEXTURE) {}
  ResourceTexture(uint32_t package, uint32_t nameCrc) : GameResource(package, nameCrc, GRT_TEXTURE) {}
  bool Load(ZPackage* package) override;
  void Unload() override;
  int32_t width = 0, height = 0;
  ZTexture* texture = nullptr;
};

class ResourceSplash : public GameResource {
 public:
  ResourceSplash(uint32_t package, const char* name) : GameResource(package, name, GRT_SPLASH) {}
  bool Load(ZPackage* package) override;
  void Unload() override;
  bool Draw();
  ZSplash* splash = nullptr;
};

class ResourceFont : public GameResource {
 public:
  ResourceFont(uint32_t package, const char* name) : GameResource(package, name, GRT_FONT) {}
  bool Load(ZPackage* package) override;
  void Unload() override;
  ZFont* font = nullptr;
};

class ResourceScript : public GameResource {
 public:
  ResourceScript(uint32_t package, const char* name) : GameResource(package, name, GRT_SCRIPT) {}
  ~ResourceScript() override;
  bool Load(ZPackage* package) override;
  void Unload() override;
  char* text = nullptr;
  int32_t size = 0;

 private:
  bool owned_ = false;  // the text is a block of its own, not the package's bytes
};

class ResourceCollisionMesh : public GameResource {
 public:
  ResourceCollisionMesh(uint32_t package, const char* name);
  ResourceCollisionMesh(uint32_t package, uint32_t nameCrc);
  ~ResourceCollisionMesh() override;
  bool Load(ZPackage* package) override;
  ZCollisionMesh* mesh = nullptr;
  ZCollisionMesh* instance = nullptr;
};

class ResourceLightMatrix : public GameResource {
 public:
  ResourceLightMatrix(uint32_t package, uint32_t nameCrc);
  bool Load(ZPackage* package) override;
  ZLightMatrix* matrix = nullptr;
};
