// nongauss-scan on EDF files, black box: a signal gives the rows of the
// same values in a text file scanned with the signal's f; EDF+D gaps split
// like missing values; bad files are reported and the others go on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nongauss/nongauss.h"
#include "support/edf_writer.h"
#include "support/run_tool.h"

namespace nongauss {
namespace {

using testing::discontinuous;
using testing::exact_text;
using testing::file_bytes;
using testing::run_tool;
using testing::FixtureSignal;
using testing::TempFile;
using testing::ToolResult;
using testing::write_bytes;
using testing::write_with_edflib;

ToolResult run_scan(const std::vector<std::string>& args) { return run_tool(NONGAUSS_SCAN_EXE, args, "nongauss-scan"); }

// The table's lines after the header, each without its first field (the
// file), so that the rows of two files can be compared.
std::vector<std::string> rows_without_file(const std::string& out) {
  std::istringstream in(out);
  std::string line;
  std::vector<std::string> rows;
  std::getline(in, line);
  while (std::getline(in, line)) rows.push_back(line.substr(line.find('\t')));
  return rows;
}

std::string path(const std::string& name) { return testing::scratch(name); }

const std::vector<FixtureSignal> kSignals = {
    {"ECG", 16, -3.3333, 7.77, -32768, 32767, "mV"},
    {"RR", 1, 300, 2000, 0, 17000, "ms"},
};

// The signal's values as the library reads them, one per line (%.17g).
std::string values_text(const std::string& file, const std::string& channel) {
  const EdfResult r = read_edf(file, channel);
  EXPECT_EQ(r.status, Status::ok) << r.message;
  return exact_text(r.values);
}

TEST(EdfScan, ASignalGivesTheRowsOfItsValuesAtItsOwnFrequency) {
  const std::string edf = path("holter.edf");
  write_with_edflib(edf, kSignals, 300);
  struct Case {
    const char* channel;
    const char* f;
  };
  const Case cases[] = {{"ECG", "16"}, {"1", "16"}, {"RR", "1"}, {"2", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    const std::string label = std::string(c.channel) == "1" ? "ECG" : std::string(c.channel) == "2" ? "RR" : c.channel;
    TempFile text(values_text(edf, label));
    // The EDF file's f is its signal's; -f given for it alone is refused.
    const ToolResult from_edf = run_scan({"--scales", "1,2,5,20", "--channel", c.channel, edf});
    const ToolResult from_text = run_scan({"--scales", "1,2,5,20", "-f", c.f, text.path()});
    ASSERT_EQ(from_edf.status, 0) << from_edf.err;
    ASSERT_EQ(from_text.status, 0) << from_text.err;
    EXPECT_EQ(rows_without_file(from_edf.out), rows_without_file(from_text.out));
    EXPECT_NE(from_edf.out.find(edf + "\t1\t" + c.f + "\t"), std::string::npos) << from_edf.out;
  }
}

TEST(EdfScan, AFileHoldingAnEdfHeaderIsReadAsEdfWhateverItsName) {
  const std::string edf = path("one.edf"), renamed = path("recording.dat");
  write_with_edflib(edf, {kSignals[1]}, 200);
  write_bytes(renamed, file_bytes(edf));
  // One signal: no --channel needed.
  const ToolResult a = run_scan({"--scales", "1,3", edf});
  const ToolResult b = run_scan({"--scales", "1,3", renamed});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(rows_without_file(a.out), rows_without_file(b.out));
}

TEST(EdfScan, DiscontinuitiesAreGapsThatSplitTheSeries) {
  const std::string written = path("continuous.edf"), edf = path("gaps.edf");
  const std::vector<FixtureSignal> signals = {kSignals[1]};
  std::vector<std::string> onsets;
  for (int r = 0; r < 200; ++r) onsets.push_back(std::string("+").append(std::to_string(r < 120 ? r : r + 30)));
  write_with_edflib(written, signals, 200);
  write_bytes(edf, discontinuous(written, signals, onsets));
  // The same values as a table column with a missing value at the gap.
  const EdfResult r = read_edf(edf, "RR");
  ASSERT_EQ(r.status, Status::ok) << r.message;
  ASSERT_EQ(r.values.size(), 201u);
  std::string csv = "rr\n";
  for (double v : r.values) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g\n", v);
    csv += std::isnan(v) ? "NA\n" : text;
  }
  TempFile table(csv, ".csv");
  const ToolResult refused = run_scan({"--scales", "1,4", edf});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("nongauss-scan: " + edf + ": the series has 1 missing value, at value 121 (counted from 1); --gaps split cuts the series at the gaps\n"),
            std::string::npos)
      << refused.err;
  const ToolResult split = run_scan({"--scales", "1,4", "--gaps", "split", edf});
  const ToolResult from_table = run_scan({"--scales", "1,4", "--gaps", "split", "--column", "rr", table.path()});
  ASSERT_EQ(split.status, 0) << split.err;
  ASSERT_EQ(from_table.status, 0) << from_table.err;
  EXPECT_EQ(rows_without_file(split.out), rows_without_file(from_table.out));
  EXPECT_NE(split.out.find("\t1\t2\t"), std::string::npos) << split.out;  // missing 1, segments 2
}

TEST(EdfScan, BadFilesAreReportedAndTheOthersGoOn) {
  const std::string holter = path("two.edf"), truncated = path("truncated.edf"), slow = path("slow.edf");
  write_with_edflib(holter, kSignals, 100);
  std::vector<unsigned char> bytes = file_bytes(holter);
  bytes.resize(bytes.size() - 5);
  write_bytes(truncated, bytes);
  // Two-second records of one sample: 0.5 samples per second.
  write_with_edflib(slow, {kSignals[1]}, 100, 200000);
  TempFile good(values_text(holter, "RR"));
  struct Case {
    std::vector<std::string> args;
    std::string status;   // of the bad file's rows
    std::string message;  // its line on standard error
  };
  const std::vector<Case> cases = {
      {{holter}, "invalid_option",
       holter + ": name one signal by label or number; the file has 3 signals, 1 of them annotations (1 'ECG', 2 'RR', "
                "3 'EDF Annotations' (annotations)): use --channel NAME|INDEX"},
      {{"--channel", "V1", holter}, "invalid_option",
       holter + ": no signal labelled 'V1'; the file has 3 signals, 1 of them annotations (1 'ECG', 2 'RR', 3 'EDF "
                "Annotations' (annotations))"},
      {{"--channel", "4", holter}, "invalid_option",
       holter + ": no signal 4: the file has 3 signals, 1 of them annotations (1 'ECG', 2 'RR', 3 'EDF Annotations' "
                "(annotations))"},
      {{"--channel", "3", holter}, "invalid_option",
       holter + ": signal 3 'EDF Annotations' holds annotations, not samples; the file has 3 signals, 1 of them "
                "annotations (1 'ECG', 2 'RR', 3 'EDF Annotations' (annotations))"},
      {{"--channel", "RR", truncated}, "read_error", truncated + ": the file ends inside data record 100 of 100 (143 of its 148 bytes): the file is truncated"},
      {{"--channel", "RR", path("absent.edf")}, "cannot_open",
       path("absent.edf") + ": cannot open: No such file or directory"},
      {{slow}, "invalid_option",
       slow + ": signal 'RR' has 0.5 samples per second, not a whole number: the scales W*f must count whole samples"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--scales", "1,2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(good.path());
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nongauss-scan: " + c.message + "\n"), std::string::npos) << r.err;
    const std::vector<std::string> rows = rows_without_file(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    for (int k = 0; k < 2; ++k) EXPECT_EQ(rows[k].substr(rows[k].rfind('\t') + 1), c.status) << rows[k];
    for (int k = 2; k < 4; ++k) EXPECT_EQ(rows[k].substr(rows[k].rfind('\t') + 1), "ok") << rows[k];
  }
}

// A header EDFlib refuses for a fault its numbers do not depend on: the
// rows of its conforming copy, all ok, and the line saying so once.
TEST(EdfScan, AHeaderReadWithoutEdflibGivesItsConformingCopysRowsAndSaysSoOnce) {
  const std::string conforming = path("conforming.edf");
  write_with_edflib(conforming, kSignals, 100);
  const std::vector<unsigned char> valid = file_bytes(conforming);
  struct Case {
    const char* name;
    std::size_t offset, width;  // a field patched
    std::string text;
    std::size_t extra;  // bytes appended after the records, a copy of the first ones
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"slash.edf", 168, 8, "02/01/20", 0, "its start date '02/01/20' is not written dd.mm.yy"},
      {"patient.edf", 8, 80, "Jane Doe", 0,
       "its patient field 'Jane Doe' is not EDF+'s subfields 'code sex birthdate name' (X for unknown)"},
      {"longer.edf", 0, 0, "", 150,
       "its number of data records is 100, fewer than the file holds: the 150 bytes after them (1 whole record and 2 "
       "bytes) left unread"},
  };
  const ToolResult expected = run_scan({"--scales", "1,2,5", "--channel", "RR", conforming});
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes = testing::with_field(valid, c.offset, c.width, c.text);
    bytes.insert(bytes.end(), valid.begin() + 256 * 4, valid.begin() + static_cast<std::ptrdiff_t>(256 * 4 + c.extra));
    const std::string edf = path(c.name);
    write_bytes(edf, bytes);
    const ToolResult r = run_scan({"--scales", "1,2,5", "--channel", "RR", edf});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rows_without_file(r.out), rows_without_file(expected.out));
    EXPECT_EQ(r.err, "nongauss-scan: " + edf + ": " + c.warning + "; read without EDFlib\n");
  }
}

TEST(EdfScan, ChannelNeedsALabelOrANumberFromOne) {
  for (const std::string value : {"", "0", "99999999999"}) {
    const ToolResult r = run_scan({"--scales", "1", "--channel", value, path("x.edf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("nongauss-scan: --channel ", 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace nongauss
