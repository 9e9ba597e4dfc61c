#include "game/fx/lightmatrixbase.h"

#include <cctype>
#include <cstdio>

#include "engine/kernel/zkernel.h"
#include "game/shell/gameresource.h"
#include "runtime/ctruntime.h"

namespace {

// A light-matrix resource that tells its user when it has loaded.
class BoundLightMatrix : public ResourceLightMatrix {
 public:
  using ResourceLightMatrix::ResourceLightMatrix;
  void OnLoaded() override {
    ResourceLightMatrix::OnLoaded();
    if (user != nullptr) user->OnModelInstanceBound(this);
  }
};

void LowerCase(char* s) {
  for (; *s; ++s) *s = char(std::tolower(static_cast<unsigned char>(*s)));
}

}  // namespace

LightMatrixBase::LightMatrixBase() : GameEntity("LightMatrix") {
  kindFlags |= EKF_LIGHTMATRIX;
  m_gameObject = static_cast<GameEntity*>(this);
}

LightMatrixBase::~LightMatrixBase() {
  if (resource == nullptr) return;
  if (managed && TheGameResourceManager == nullptr) return;  // freed with the manager
  resource->RemoveUser(this);
  // The resource outlives this entity in the manager; it must not call back.
  resource->user = nullptr;
  if (!managed) delete resource;  // nobody else owns it
}

void LightMatrixBase::OnLoad(CTWorld* world, int pass) {
  CTWorldNodeLightMatrix::Resolve(world, pass);
  if (resource != nullptr) return;
  if (m_sector == nullptr) {
    zkPrintf("LightMatrixBase::OnLoad: *** WARNING *** light matrix '%s' lies in no sector\n", m_name);
    return;
  }
  char sectorName[256], package[300], name[32];
  m_sector->BuildResourceName(sectorName, sizeof sectorName);
  std::snprintf(package, sizeof package, "tovenar%s", sectorName);
  LowerCase(package);
  std::snprintf(name, sizeof name, "%s", m_name);
  LowerCase(name);
  resource = new BoundLightMatrix(zkStringCRC(package), zkStringCRC(name));
  if (resource == nullptr) return;
  managed = TheGameResourceManager != nullptr;
  if (managed) TheGameResourceManager->Add(resource);
  resource->AddUser(this);
  // Loaded already (its package was present): bind at once.
  if (resource->IsLoaded()) OnModelInstanceBound(resource);
}

void LightMatrixBase::OnModelInstanceBound(GameResource* bound) {
  if (bound != resource || resource == nullptr) return;
  m_matrix = resource->matrix;
  zkPrintf("light matrix address = %x\n", zkHeapRef(m_matrix));
}
