/*
 * Pins down the table's storage order, row views, reshaping, empty shapes and equality, plus the
 * index checks of debug builds.
 */
#include "utils/matrix.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace uav {
namespace {

TEST(Matrix, IsRowMajorAndFilled) {
  Matrix<int> m(2, 3, 7);
  EXPECT_EQ(m.rows(), 2);
  EXPECT_EQ(m.cols(), 3);
  for (int v : m.flat()) EXPECT_EQ(v, 7);
  // Counting up row by row must leave 0 to 5 in storage order; cell (1, 0) is then 1 * 3 + 0 = 3.
  int k = 0;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = k++;
  std::vector<int> expected(6);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(std::vector<int>(m.flat().begin(), m.flat().end()), expected);
  const Matrix<int>& cm = m;
  EXPECT_EQ(cm(1, 0), 3);
  EXPECT_EQ(std::vector<int>(cm.row(1).begin(), cm.row(1).end()), (std::vector<int>{3, 4, 5}));
}

TEST(Matrix, RowIsAViewIntoTheTable) {
  Matrix<long long> m(3, 2);
  m.row(2)[1] = 9;
  EXPECT_EQ(m(2, 1), 9);
  EXPECT_EQ(m(0, 0), 0);
  m.fill(-1);
  EXPECT_EQ(m(2, 1), -1);
}

TEST(Matrix, AssignReshapesAndRefills) {
  Matrix<int> m(3, 4, 1);
  // The cell count goes from 12 to 10 and later to 4; no old value may survive in the new shape.
  m.assign(2, 5, 8);
  EXPECT_EQ(m, Matrix<int>(2, 5, 8));
  m(1, 4) = 0;
  m.assign(4, 1, -2);
  EXPECT_EQ(m, Matrix<int>(4, 1, -2));
}

TEST(Matrix, EmptyShapes) {
  const Matrix<int> none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.rows(), 0);
  // The row count is kept even without cells, so row(3) is valid and empty.
  const Matrix<int> no_cols(4, 0);
  EXPECT_TRUE(no_cols.empty());
  EXPECT_EQ(no_cols.rows(), 4);
  EXPECT_TRUE(no_cols.row(3).empty());
}

TEST(Matrix, EqualityComparesShapeAndValues) {
  EXPECT_EQ(Matrix<int>(2, 3, 1), Matrix<int>(2, 3, 1));
  // Both hold six ones, so only the shape tells them apart.
  EXPECT_NE(Matrix<int>(2, 3, 1), Matrix<int>(3, 2, 1));
  EXPECT_NE(Matrix<int>(2, 3, 1), Matrix<int>(2, 3, 0));
}

#ifndef NDEBUG
TEST(MatrixDeathTest, IndexOutsideTheTableIsCaughtInDebugBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Matrix<int> m(2, 3);
  EXPECT_DEATH(m(2, 0), "");
  // Offset 0 * 3 + 3 lies inside the six cells, so checking the flat offset alone would not catch
  // this column.
  EXPECT_DEATH(m(0, 3), "");
  EXPECT_DEATH(m(-1, 0), "");
  EXPECT_DEATH(m.row(2), "");
}
#endif

}  // namespace
}  // namespace uav
