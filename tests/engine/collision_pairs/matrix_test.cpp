// The rows of the primitive shapes fill every cell their codes promise.
#include "pairs_support.h"

namespace {

TEST(PairMatrix, PrimitiveRowsAreComplete) {
  const int rows[] = {ZCOLCLASS_POINT,  ZCOLCLASS_AACYLINDER, ZCOLCLASS_CYLINDER,  ZCOLCLASS_AABOX, ZCOLCLASS_BOX,
                      ZCOLCLASS_SPHERE, ZCOLCLASS_AACAPSULE,  ZCOLCLASS_CAPSULE, ZCOLCLASS_AACONE, ZCOLCLASS_CONE};
  for (int row : rows) {
    for (int column = 0; column < ZCOLCLASS_COUNT; ++column) {
      SCOPED_TRACE(testing::Message() << row << " x " << column);
      const bool promised = zcPairMatrixCodes[row][column] != '-';
      EXPECT_EQ(zcPairRoutine(row, column) != nullptr, promised);
    }
  }
}

}  // namespace
