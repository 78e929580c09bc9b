#include "programs/nongauss-scan/failure_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nongauss {
namespace {

// Failed rows at the given places of a scale list whose entry k is W = 10 k
// (scale-list order, one status and message for all).
std::vector<RowFailure> rows_at(const std::vector<std::size_t>& places, Status status, const std::string& message) {
  std::vector<RowFailure> rows;
  for (std::size_t k : places) rows.push_back({k, static_cast<std::int32_t>(10 * k), status, message});
  return rows;
}

TEST(FailureLines, OneLinePerStatusNamingTheRunsOfScales) {
  struct Case {
    const char* name;
    std::vector<RowFailure> failures;
    std::vector<std::string> lines;
  };
  std::vector<RowFailure> mixed = rows_at({1, 2}, Status::too_short, "short");
  mixed.insert(mixed.begin() + 1, {5, 50, Status::numerical_failure, "gaussj: Singular Matrix-1"});
  std::vector<RowFailure> differing = rows_at({3, 4}, Status::numerical_failure, "gaussj: Singular Matrix-1");
  differing[1].message = "gaussj: Singular Matrix-2";
  std::vector<std::size_t> alternate;
  for (std::size_t k = 1; k <= 20; k += 2) alternate.push_back(k);
  const Case cases[] = {
      {"none", {}, {}},
      {"one row keeps its wording", rows_at({4}, Status::too_short, "short"), {"f: W = 40: short"}},
      {"a run", rows_at({3, 4, 5, 6}, Status::too_short, "short"), {"f: W = 30-60 (4 scales): too_short: short"}},
      {"runs and single scales", rows_at({1, 3, 4, 7, 8, 9}, Status::too_short, "short"),
       {"f: W = 10, 30-40, 70-90 (6 scales): too_short: short"}},
      {"eight runs at most", rows_at(alternate, Status::too_short, "short"),
       {"f: W = 10, 30, 50, 70, 90, 110, 130, 150, ... (10 scales): too_short: short"}},
      {"statuses in the order they first occur", mixed,
       {"f: W = 10-20 (2 scales): too_short: short", "f: W = 50: gaussj: Singular Matrix-1"}},
      {"messages that differ: the first, with its scale", differing,
       {"f: W = 30-40 (2 scales): numerical_failure: at W = 30: gaussj: Singular Matrix-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_lines("f", c.failures), c.lines);
  }
}

}  // namespace
}  // namespace nongauss
