// The demo data's AI tables read by the game's own reader: every attribute
// row and every role table the generator writes loads without a warning, and
// the numbers the controllers read come back as written (the base shoot,
// hide and pop-out times, a situation's weights, an attribute row).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/ai/aiattributes.h"
#include "game/ai/airoletables.h"
#include "game/characters/characterentity.h"
#include "shell_fixture.h"
#include "tools/demodata/demo_fight.h"

namespace {

using demodata::DemoFightLayout;

class DemoAITables : public shelltest::ShellTest {
 protected:
  void TearDown() override {
    std::memset(&TheAIAttributeTable, 0, sizeof TheAIAttributeTable);
    std::memset(TheAIRoleTables, 0, sizeof TheAIRoleTables);
    ShellTest::TearDown();
  }
  void put(const std::string& name, const assetkit::Bytes& bytes) { writeFile(name, std::string(bytes.begin(), bytes.end())); }
};

TEST_F(DemoAITables, TheAttributeTableLoadsEveryRowWithoutAnEmptyCell) {
  put(DemoFightLayout::kAttributeFile, demodata::CellTableFile(demodata::DemoAttributeRows()));
  CAILevelAttributes attributes;
  ASSERT_EQ(attributes.Load(nullptr), 1);
  EXPECT_FALSE(logged("Empty string found")) << log();
  const auto rows = demodata::DemoAttributeRows();
  ASSERT_EQ(int(rows.size()), DemoFightLayout::kAttributeRows + 2);
  for (int r = 0; r < DemoFightLayout::kAttributeRows; ++r)
    for (int c = 0; c < DemoFightLayout::kAttributeValues; ++c)
      EXPECT_FLOAT_EQ(AIAttribute(r, c), std::stof(rows[size_t(r + 2)][size_t(c + 1)])) << r << " " << c;
}

TEST_F(DemoAITables, EveryRoleTableLoadsWithTheTimesAndWeightsTheControllersRead) {
  for (const std::string& role : demodata::DemoRoleNames())
    put("b_" + role + "0", demodata::CellTableFile(demodata::DemoRoleRows(role)));
  CAIRoleTableSystem roles;
  struct Case {
    int32_t kind;
  } kinds[] = {{CK_POLICE}, {CK_FENWALD}, {CK_DRESKO}, {CK_RUSSIAN_LIGHT}, {CK_RUSSIAN_MEDIUM}, {CK_RUSSIAN_HEAVY}};
  for (const Case& k : kinds) {
    roles.EnsureRoleTable(k.kind, 0, nullptr);
    EXPECT_EQ(TheAIRoleTables[k.kind].loaded, 1) << k.kind;
    // Row 0: the base shoot and hide times; row 15 (shoot time out) ducks,
    // row 16 (hide time out) shoots, row 18 (no target) goes for cover.
    struct Cell {
      int32_t row, column, value;
    } cells[] = {{0, 11, 2}, {0, 12, 2}, {15, 5, 60}, {16, 4, 60}, {18, 1, 10}, {1, 5, 20}};
    for (const Cell& c : cells) EXPECT_EQ(AIRoleCell(k.kind, c.row, c.column), c.value) << k.kind << " " << c.row;
  }
  EXPECT_FALSE(logged("Empty string found")) << log();
}

}  // namespace
