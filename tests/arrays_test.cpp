// One-based arrays: block layout, index mapping, refusals, the fatal report
// through which every refusal ends the process, and the owners that give
// blocks back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "numeric/arrays.h"
#include "numeric/fatal_error.h"
#include "support/fatal_exit.h"
#include "support/heap_log.h"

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
  Matrix im = matrix(-1, 1, 3, 5);
  EXPECT_EQ(&im[0][3], &im[-1][5] + 1);
  EXPECT_EQ(&im[1][5], &im[-1][3] + 8);
  release_matrix(im, -1, 1, 3, 5);

  Matrix one = matrix(1, 1, 1, 1);
  one[1][1] = 7;
  EXPECT_EQ(one[1][1], 7);
  release_matrix(one, 1, 1, 1, 1);
}

TEST(Matrix, RefusalsNameTheBlockAndTheMatrixRoutine) {
  const long huge = 1L << 62;
  EXPECT_EXIT(FATAL_EXIT(matrix(1, 2, 1, huge)), ::testing::ExitedWithCode(1), "allocation failure 2 in matrix\\(\\)\n");
  EXPECT_EXIT(FATAL_EXIT(matrix(1, huge, 1, 2)), ::testing::ExitedWithCode(1), "allocation failure 1 in matrix\\(\\)\n");
  // A matrix without rows has no place for its first row.
  EXPECT_EXIT(FATAL_EXIT(matrix(1, 0, 1, 2)), ::testing::ExitedWithCode(1), "allocation failure 1 in matrix\\(\\)\n");
}

// An owner gives its block back when a FatalError passes through its scope,
// and a matrix whose element block is refused gives back its row handles:
// nothing the toolkit requested stays live.
TEST(ArrayBlock, OwnedBlocksAreGivenBackWhenAFatalErrorPassesThrough) {
  auto& log = testing::heap_log;
  log.reset();
  std::string message;
  try {
    const VectorBlock v = vector_block(1, 8);
    v[8] = 1.0;
    const IVectorBlock iv = ivector_block(0, 3);
    const MatrixBlock m = matrix_block(1, 3, 1, 3);
    EXPECT_EQ(log.live.size(), 4u);
    MatrixBlock refused = matrix_block(1, 2, 1, 1L << 62);
  } catch (const FatalError& e) {
    message = e.message();
  }
  EXPECT_EQ(message, "allocation failure 2 in matrix()");
  EXPECT_EQ(log.requests, 5);  // the refused element block is never requested
  EXPECT_TRUE(log.live.empty());
}

TEST(ArrayBlock, MovesKeepOneOwnerAndResetReleasesOnce) {
  auto& log = testing::heap_log;
  log.reset();
  VectorBlock a = vector_block(1, 4);
  const double* block = a.origin();
  VectorBlock b = std::move(a);
  EXPECT_EQ(a.origin(), nullptr);
  EXPECT_EQ(b.origin(), block);
  a = vector_block(1, 2);
  a = std::move(b);  // a's own block is released first
  EXPECT_EQ(log.events, (std::vector<std::string>{"request 1: 40 bytes", "request 2: 24 bytes", "release 2"}));
  a.reset();
  a.reset();
  EXPECT_TRUE(log.live.empty());
}

}  // namespace
}  // namespace nongauss
