#include "programs/nongauss-scan/file_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nongauss {
namespace {

TEST(FileLabels, EachFileGetsTheShortestEndingNoOtherShares) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{"examples/eustock_dax_logret.txt", "examples/eustock_smi_logret.txt"}, {"eustock_dax_logret", "eustock_smi_logret"}},
      {{"data/s01/rr.csv", "data/s02/rr.csv"}, {"s01/rr", "s02/rr"}},
      {{"a/s01/rr.csv", "b/s01/rr.csv", "c/x.csv"}, {"a/s01/rr", "b/s01/rr", "x"}},
      {{"x.csv.gz"}, {"x"}},                        // every extension dropped
      {{"rr.csv", "rr.txt", "q/x.csv"}, {"rr.csv", "rr.txt", "x"}},  // told apart by extensions only
      {{"/abs/path//run.1.tsv", "run.tsv"}, {"path/run", "run"}},
      {{"dir/.hidden.txt"}, {".hidden"}},
      {{"-"}, {"-"}},                               // standard input
      {{"same/f.txt", "same/f.txt"}, {"same/f", "same/f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.paths));
    EXPECT_EQ(distinct_file_labels(c.paths), c.labels);
  }
}

}  // namespace
}  // namespace nongauss
