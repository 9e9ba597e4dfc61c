// The light-matrix node's game object: the resource it asks for (the node's
// lower-cased name in its sector's package, one per node), and the matrix
// handed to the node when the resource has loaded.
#include <cstring>
#include <string>

#include "fx_fixture.h"
#include "game/fx/lightmatrixbase.h"
#include "runtime/ctruntime.h"

namespace {

class LightMatrixTest : public FxTest {};

TEST_F(LightMatrixTest, EachNodeAsksForItsLowerCasedNameInItsSectorsPackageAndTakesTheMatrixWhenItLoads) {
  CTWorldSector* hall = new CTWorldSector("Hall", nullptr, nullptr);
  LightMatrixBase* a = new LightMatrixBase;
  LightMatrixBase* b = new LightMatrixBase;
  std::strcpy(a->m_name, "LM_Hall_North");
  std::strcpy(b->m_name, "lm_hall_south");
  a->m_sector = b->m_sector = hall;
  EXPECT_NE(a->kindFlags & EKF_LIGHTMATRIX, 0u);
  EXPECT_EQ(a->m_gameObject, static_cast<GameEntity*>(a));
  a->Resolve(nullptr, 0);
  a->Resolve(nullptr, 1);  // a later pass asks for nothing more
  b->OnLoad(nullptr, 0);
  ASSERT_NE(a->resource, nullptr);
  ASSERT_NE(b->resource, nullptr);
  EXPECT_EQ(a->resource->nameCrc, zkStringCRC("lm_hall_north"));
  EXPECT_EQ(b->resource->nameCrc, zkStringCRC("lm_hall_south"));
  char name[256];
  hall->BuildResourceName(name, sizeof name);
  EXPECT_EQ(a->resource->packageCrc, zkStringCRC((std::string("tovenar") + name).c_str()));
  EXPECT_EQ(b->resource->packageCrc, a->resource->packageCrc) << "one sector package for both";
  EXPECT_EQ(a->resource->user, static_cast<GameEntity*>(a));
  EXPECT_EQ(a->m_matrix, nullptr) << "grey until the package has loaded";

  // The package arrives: the resource loads and binds its user.
  ZLightMatrix* data = reinterpret_cast<ZLightMatrix*>(&name);
  a->resource->matrix = data;
  a->resource->loaded = 1;
  a->resource->OnLoaded();
  EXPECT_EQ(a->m_matrix, data);
  EXPECT_EQ(b->m_matrix, nullptr);
  EXPECT_NE(log().find("light matrix address = "), std::string::npos);

  // Without a resource manager the nodes own their resources and free them.
  delete b;
  delete a;
  delete hall;
}

TEST_F(LightMatrixTest, ANodeInNoSectorAsksForNothing) {
  LightMatrixBase node;
  node.OnLoad(nullptr, 0);
  EXPECT_EQ(node.resource, nullptr);
  EXPECT_NE(log().find("lies in no sector"), std::string::npos);
}

}  // namespace
