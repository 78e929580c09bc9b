// One-based arrays: block layout, index mapping, views, refusals, and the
// fatal report through which every refusal ends the process.
#include <gtest/gtest.h>

#include <cstdint>

#include "numeric/arrays.h"
#include "numeric/fatal_error.h"
#include "support/fatal_exit.h"

namespace nongauss {
namespace {

const char* const kFatal = "Fatal run-time error...\n";

TEST(FatalError, WritesThreeLinesAndExitsWithOne) {
  EXPECT_EXIT(FATAL_EXIT(fatal_error("x")), ::testing::ExitedWithCode(1),
              "^Fatal run-time error\\.\\.\\.\nx\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
  // The message is data: a conversion in it is printed as it stands.
  EXPECT_EXIT(FATAL_EXIT(fatal_error("100%s %d")), ::testing::ExitedWithCode(1), "\n100%s %d\n");
}

TEST(Vector, HandleReachesBlockPositions) {
  Vector v = vector(1, 4);
  // With a lower bound of 1 the handle is the block itself; [0] is the spare.
  EXPECT_EQ(v.at(0), v.origin());
  EXPECT_EQ(v.at(1), v.origin() + 1);
  EXPECT_EQ(v.at(4), v.origin() + 4);
  for (int i = 0; i <= 4; ++i) v[i] = i;  // all five elements are writable
  release_vector(v, 1, 4);

  Vector w = vector(5, 7);  // 4 elements: spare, [5], [6], [7]
  EXPECT_EQ(w.at(5), w.origin() + 1);
  EXPECT_EQ(w.at(7), w.origin() + 3);
  w[5] = 1, w[7] = 3;
  release_vector(w, 5, 7);

  Vector empty = vector(1, 0);  // only the spare element
  empty[0] = 0;
  release_vector(empty, 1, 0);

  IVector iv = ivector(-3, 3);
  for (int i = -3; i <= 3; ++i) iv[i] = i;
  EXPECT_EQ(iv.at(-3), iv.origin() + 1);
  EXPECT_EQ(iv[3], 3);
  release_ivector(iv, -3, 3);
}

TEST(Vector, NonPositiveElementCountsAreRefused) {
  struct Case {
    long low, high;
  } cases[] = {{1, -1}, {1, -2}, {10, 1}};
  for (const Case& c : cases) {
    EXPECT_EXIT(FATAL_EXIT(vector(c.low, c.high)), ::testing::ExitedWithCode(1),
                std::string(kFatal) + "allocation failure in vector\\(\\)\n");
  }
  EXPECT_EXIT(FATAL_EXIT(ivector(1, -1)), ::testing::ExitedWithCode(1), "allocation failure in ivector\\(\\)\n");
  EXPECT_EXIT(FATAL_EXIT(cvector(1, -1)), ::testing::ExitedWithCode(1), "allocation failure in cvector\\(\\)\n");
  EXPECT_EXIT(FATAL_EXIT(lvector(1, -1)), ::testing::ExitedWithCode(1), "allocation failure in lvector\\(\\)\n");
  EXPECT_EXIT(FATAL_EXIT(dvector(1, -1)), ::testing::ExitedWithCode(1), "allocation failure in dvector\\(\\)\n");
  // A count whose byte size does not fit is refused the same way.
  EXPECT_EXIT(FATAL_EXIT(vector(1, 1L << 62)), ::testing::ExitedWithCode(1), "allocation failure in vector\\(\\)\n");
}

TEST(Matrix, ElementsAreOneContiguousRowMajorRun) {
  Matrix m = matrix(1, 3, 1, 2);
  EXPECT_EQ(&m[2][1], &m[1][2] + 1);
  EXPECT_EQ(&m[3][2], &m[1][1] + 5);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) m[i][j] = 10 * i + j;
  const double* run = &m[1][1];
  const double expected[] = {11, 12, 21, 22, 31, 32};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(run[k], expected[k]);
  release_matrix(m, 1, 3, 1, 2);

  // Arbitrary bounds map the same way: [row_low][col_low] is the first element.
  IMatrix im = intmatrix(-1, 1, 3, 5);
  EXPECT_EQ(&im[0][3], &im[-1][5] + 1);
  EXPECT_EQ(&im[1][5], &im[-1][3] + 8);
  release_intmatrix(im, -1, 1, 3, 5);

  Matrix one = matrix(1, 1, 1, 1);
  one[1][1] = 7;
  EXPECT_EQ(one[1][1], 7);
  release_dblmatrix(one, 1, 1, 1, 1);
}

TEST(Matrix, RefusalsNameTheBlockAndTheMatrixRoutine) {
  const long huge = 1L << 62;
  EXPECT_EXIT(FATAL_EXIT(matrix(1, 2, 1, huge)), ::testing::ExitedWithCode(1), "allocation failure 2 in matrix\\(\\)\n");
  // dblmatrix and intmatrix report as matrix() does.
  EXPECT_EXIT(FATAL_EXIT(dblmatrix(1, 2, 1, huge)), ::testing::ExitedWithCode(1), "allocation failure 2 in matrix\\(\\)\n");
  EXPECT_EXIT(FATAL_EXIT(intmatrix(1, 2, 1, huge)), ::testing::ExitedWithCode(1), "allocation failure 2 in matrix\\(\\)\n");
  EXPECT_EXIT(FATAL_EXIT(matrix(1, huge, 1, 2)), ::testing::ExitedWithCode(1), "allocation failure 1 in matrix\\(\\)\n");
  // A matrix without rows has no place for its first row.
  EXPECT_EXIT(FATAL_EXIT(matrix(1, 0, 1, 2)), ::testing::ExitedWithCode(1), "allocation failure 1 in matrix\\(\\)\n");
}

TEST(Views, SubmatrixAndConvertMatrixShareElements) {
  Matrix m = matrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) m[i][j] = 10 * i + j;
  // Old rows 2..3, columns from 3, seen as rows 1.., columns from 1.
  Matrix view = submatrix(m, 2, 3, 3, 4, 1, 1);
  EXPECT_EQ(view[1][1], 23);
  EXPECT_EQ(view[2][2], 34);
  view[2][1] = -1;
  EXPECT_EQ(m[3][3], -1);
  release_submatrix(view, 1, 2, 1, 2);
  // An empty row range still gets its one-pointer block.
  Matrix none = submatrix(m, 2, 1, 1, 4, 1, 1);
  release_submatrix(none, 1, 0, 1, 4);
  release_matrix(m, 1, 4, 1, 4);

  double flat[6] = {0, 1, 2, 3, 4, 5};
  Matrix f = convert_matrix(flat, 1, 2, 0, 2);
  EXPECT_EQ(&f[1][0], &flat[0]);
  EXPECT_EQ(f[2][1], 4);
  release_convert_matrix(f, 1, 2, 0, 2);
  Matrix single = convert_matrix(flat, 5, 5, 1, 6);
  EXPECT_EQ(single[5][6], 5);
  release_convert_matrix(single, 5, 5, 1, 6);
}

TEST(Tensor, ElementsFollowRowColumnDepthOrder) {
  Tensor3 t = f3tensor(1, 2, 0, 2, 1, 4);
  const double* first = &t[1][0][1];
  for (int i = 1; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j)
      for (int k = 1; k <= 4; ++k) {
        t[i][j][k] = 100 * i + 10 * j + k;
        EXPECT_EQ(&t[i][j][k], first + ((i - 1) * 3 + j) * 4 + (k - 1));
      }
  release_f3tensor(t, 1, 2, 0, 2, 1, 4);
  EXPECT_EXIT(FATAL_EXIT(f3tensor(1, 2, 1, 2, 1, 1L << 62)), ::testing::ExitedWithCode(1),
              "allocation failure 3 in f3tensor\\(\\)\n");
  EXPECT_EXIT(FATAL_EXIT(f3tensor(1, 0, 1, 2, 1, 2)), ::testing::ExitedWithCode(1), "allocation failure 1 in f3tensor\\(\\)\n");
}

}  // namespace
}  // namespace nongauss
