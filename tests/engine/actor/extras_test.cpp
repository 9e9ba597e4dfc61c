// Actor lists, actor cameras and extra systems.
#include <cmath>
#include <cstring>

#include "actor_test_support.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {

// Checks three independent services through their public calls. Actor lists are rings around a
// sentinel whose entries stay grouped by model, with bit 0 of the list's flags deciding whether a
// sort has work to do. Cameras take their placement from specifications, and the active one
// reaches the display state when it is applied. Extra systems hold items of a fixed size and pass
// them to the callbacks below, which record removals in globals shared with the test.
class ExtrasTest : public atest::ActorTest {};

TEST_F(ExtrasTest, ListsKeepModelsTogetherAndSortOnlyWhenAsked) {
  ZActor models[3];
  ZActorInstance inst[5];
  // Models 0, 2, 1, 0, 2 go in and each instance lands beside its own model, so the ring ends as
  // 0, 0, 1, 2, 2, ascending by address.
  const int order[5] = {0, 2, 1, 0, 2};
  for (int i = 0; i < 5; ++i) inst[i].model = &models[order[i]];
  ZActorList* list = zaCreateActorList(0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->flags, 1u);
  // Cleared by hand, so that a set bit afterwards can only come from the next add.
  list->flags = 0;
  zaAddToActorList(list, &inst[0]);
  EXPECT_EQ(list->flags, 1u) << "appended at the tail";
  list->flags = 0;
  zaAddToActorList(list, &inst[1]);
  list->flags = 0;
  zaAddToActorList(list, &inst[2]);
  EXPECT_EQ(list->flags, 0u) << "inserted in the middle: flags left as they were";
  zaAddToActorList(list, &inst[3]);
  zaAddToActorList(list, &inst[4]);
  std::vector<const ZActor*> seen;
  for (ZActorListEntry* e = list->sentinel->next; e != list->sentinel; e = e->next) seen.push_back(e->instance->model);
  EXPECT_EQ(seen, (std::vector<const ZActor*>{&models[0], &models[0], &models[1], &models[2], &models[2]}));

  list->flags = 1;
  zaSortActorList(list);
  EXPECT_EQ(list->sentinel->next->instance->model, &models[0]) << "no sorting while bit 0 is set";
  list->flags = 0;
  zaSortActorList(list);
  EXPECT_EQ(list->sentinel->next->instance->model, &models[2]) << "descending model order";
  EXPECT_EQ(list->flags, 1u);

  EXPECT_EQ(zaRemoveFromActorList(list, &inst[2]), 1);
  EXPECT_EQ(zaRemoveFromActorList(list, &inst[2]), 0);
  EXPECT_EQ(zaRemoveFromActorList(list, nullptr), 0);
  zaDeleteActorList(list);
}

TEST_F(ExtrasTest, CamerasFollowTheirSpecificationsUntilDeleted) {
  ZMatrix carrier;
  zMatrixTranslation(&carrier, 0, 0, 10);
  // Each specification is a kind followed by its own arguments: the node kind takes a matrix, a
  // node and four numbers, the point kind four numbers alone.
  ZCamera* cam = zaCreateCamera(nullptr, 0x10, ZCAMERASPEC_NODE, &carrier, (ZNodeInstance*)nullptr, 1.0, 2.0, 3.0,
                                0.0, ZCAMERASPEC_POINT, 0.0, 0.0, 0.0, 0.0);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->flags, 0x11u);
  EXPECT_EQ(cam->fovH, zdViewState.fovH) << "the lens comes from the display";
  EXPECT_EQ(zaSetActiveCamera(cam), nullptr);
  EXPECT_EQ(zaApplyActiveCamera(), 1);
  EXPECT_FLOAT_EQ(zdViewState.cameraPosition.x, 1.0f);
  // Point z 3 plus the matrix's translation 10 gives 13; the node is null, so it adds nothing.
  EXPECT_FLOAT_EQ(zdViewState.cameraPosition.z, 13.0f) << "the point through the matrix only";

  zaSetCameraLens(cam, 1.0f, 0.75f, 2.0f, 500.0f, 0x4 | 0x8);
  zaApplyActiveCamera();
  EXPECT_FLOAT_EQ(zdViewState.nearClip, 2.0f);
  EXPECT_FLOAT_EQ(zdViewState.farClip, 500.0f);

  ZCamera mine;
  zaCreateCamera(&mine, 0, ZCAMERASPEC_POINT, 5.0, 5.0, 5.0, 0.0, ZCAMERASPEC_QUATERNION, 0.0, 0.0, 0.0, 1.0);
  EXPECT_EQ(zaSetActiveCamera(&mine), cam);
  zaApplyActiveCamera();
  EXPECT_FLOAT_EQ(zdViewState.cameraPosition.y, 5.0f);
  zaDeleteCamera(&mine);
  EXPECT_EQ(zaGetActiveCamera(), nullptr) << "deleting the active camera leaves none";
  const ZVector kept = zdViewState.cameraPosition;
  EXPECT_EQ(zaApplyActiveCamera(), 0);
  EXPECT_EQ(zdViewState.cameraPosition.y, kept.y);
}

int gRemoved[8];
int gRemovedCount = 0;
int gRefuse = 0;
// Returning 0 keeps the item alive. An accepted removal records the item's leading int, which lets
// the test read back the order of removal.
int Remove(ZExtraSystem*, void* item) {
  if (gRefuse) return 0;
  if (gRemovedCount < 8) gRemoved[gRemovedCount++] = *static_cast<int*>(item);
  return 1;
}
void Add(ZExtraSystem*, void* item, std::va_list* args) {
  if (args) *static_cast<int*>(item) = va_arg(*args, int);
}

TEST_F(ExtrasTest, ExtraSystemsRecycleRefuseAndKeepTheirName) {
  // The sizes are rounded up: 20 bytes per item become 32, 3 items become 4 and 5 user bytes
  // become 16.
  ZExtraSystem* s = zaCreateExtraSystem("sparks", Add, nullptr, Remove, nullptr, nullptr, 20, 3, ZEXTRAFLAG_RECYCLE, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->capacity, 4);
  EXPECT_EQ(s->itemSize, 32);
  EXPECT_EQ(s->userSize, 16);
  EXPECT_EQ(zaFindExtraSystem("sparks"), s);
  for (int i = 1; i <= 4; ++i) ASSERT_NE(zaAddExtraItem(s, i), nullptr);
  gRemovedCount = 0;
  ASSERT_NE(zaAddExtraItem(s, 5), nullptr) << "full: the oldest is recycled";
  EXPECT_EQ(gRemoved[0], 1);
  EXPECT_EQ(*static_cast<int*>(s->live[3]), 5);
  gRefuse = 1;
  EXPECT_EQ(zaAddExtraItem(s, 6), nullptr) << "every item refuses";
  EXPECT_EQ(zaRemoveExtraItem(s, 0), 0);
  gRefuse = 0;
  // The live items are 2, 3, 4, 5 at this point; dropping index 0 shifts the rest down.
  EXPECT_EQ(zaRemoveExtraItem(s, 0), 1);
  EXPECT_EQ(*static_cast<int*>(s->live[0]), 3) << "the gap closes";
  EXPECT_EQ(zaRemoveExtraItem(s, 7), 0) << "out of range";

  gRemovedCount = 0;
  zaClearExtraSystem(s);
  EXPECT_EQ(gRemovedCount, 3);
  EXPECT_EQ(gRemoved[0], 5) << "last first";
  EXPECT_EQ(s->liveCount, 0);

  const uint32_t crc = s->nameCRC;
  // The CRC is read before the call and the later checks use the returned pointer, so nothing
  // depends on the old one. Capacity 9 becomes 10.
  ZExtraSystem* bigger = zaResizeExtraSystem(s, 9);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger->capacity, 10);
  EXPECT_EQ(bigger->nameCRC, crc);

  ZExtraSystem* strict = zaCreateExtraSystem("strict", nullptr, nullptr, nullptr, nullptr, nullptr, 4, 2, 0, 0);
  int v = 7;
  EXPECT_NE(zaAddExtraItemCopy(strict, &v), nullptr);
  EXPECT_NE(zaAddExtraItemCopy(strict, &v), nullptr);
  EXPECT_EQ(zaAddExtraItemCopy(strict, &v), nullptr) << "full without the recycle flag";
  // Null names no single system, yet "strict" can no longer be found afterwards.
  zaDeleteExtraSystem(nullptr);
  EXPECT_EQ(zaFindExtraSystem("strict"), nullptr);
}

}  // namespace
