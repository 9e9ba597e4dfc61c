// Cells of the Line, Triangle and Mesh rows that lean on other rows' routines.
#include "pairs_support.h"

namespace {

TEST(PairMatrix, EveryPromisedCellHasARoutine) {
  for (int row = 0; row < ZCOLCLASS_COUNT; ++row)
    for (int column = 0; column < ZCOLCLASS_COUNT; ++column) {
      SCOPED_TRACE(testing::Message() << row << " x " << column);
      EXPECT_EQ(zcPairRoutine(row, column) != nullptr, zcPairMatrixCodes[row][column] != '-');
    }
}

}  // namespace
