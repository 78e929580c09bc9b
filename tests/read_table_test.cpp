#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input/read_table.h"
#include "nongauss/nongauss.h"
#include "support/run_tool.h"

namespace nongauss {
namespace {

using testing::TempFile;

constexpr double gap = std::numeric_limits<double>::quiet_NaN();

// Values compared bit for bit, except that every NaN (a gap) is one value.
std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits;
  for (double v : values) bits.push_back(std::isnan(v) ? 1 : std::bit_cast<std::uint64_t>(v));
  return bits;
}

struct TableCase {
  const char* what;
  std::string contents;
  int column;               // used when name is empty
  std::string name;
  char delimiter;           // '\0': detected
  Status status;
  std::vector<double> values;
  long missing = 0;
  long first_gap_line = 0;
  bool header = false;
  char used_delimiter = '\0';  // checked when not '\0'
  std::string message = "";    // a part of the message, checked when not empty
};

const std::vector<TableCase>& table_cases() {
  static const std::vector<TableCase> cases = {
      {"one column, no header", "0.5\n-1.25\n3e2\n", 1, "", '\0', Status::ok, {0.5, -1.25, 300}, 0, 0, false, ' '},
      {"header, comma, by index", "time,RR\n0,0.81\n0.81,0.79\n", 2, "", '\0', Status::ok, {0.81, 0.79}, 0, 0, true,
       ','},
      {"header, comma, by name", "time,RR\n0,0.81\n0.81,0.79\n", 0, "RR", '\0', Status::ok, {0.81, 0.79}, 0, 0, true},
      {"name of the first column", "time,RR\n0,0.81\n0.81,0.79\n", 0, "time", '\0', Status::ok, {0, 0.81}, 0, 0,
       true},
      {"tab", "t\tx\n1\t2\n3\t\n5\t6\n", 2, "", '\0', Status::ok, {2, gap, 6}, 1, 3, true, '\t'},
      {"semicolon with commas in a quoted field", "\"a,b\";x\n1;2\n3;4\n", 2, "", '\0', Status::ok, {2, 4}, 0, 0, true,
       ';'},
      {"runs of blanks, leading blanks", "  1   2\n\t3 \t 4  \n", 2, "", '\0', Status::ok, {2, 4}, 0, 0, false, ' '},
      {"delimiter given", "1;2,5\n3;4,5\n", 2, "", ',', Status::ok, {5, 5}, 0, 0, false, ','},
      {"blanks as the given delimiter", "1,2 3\n4,5 6\n", 2, "", ' ', Status::ok, {3, 6}, 0, 0, false, ' '},
      {"quoted fields, doubled quotes, delimiter inside", "\"na\"\"me\",\"v\"\n\"x,y\",\"1.5\"\n\" z \", \" 2 \" \n",
       2, "", '\0', Status::ok, {1.5, 2}, 0, 0, true, ','},
      {"header name with a doubled quote", "\"a\"\"b\",c\n1,2\n", 0, "a\"b", '\0', Status::ok, {1}, 0, 0, true},
      {"quoted field over a line end", "note,v\n\"two\nlines\",1\n\"x\",2\nbad,z\n", 2, "", '\0', Status::parse_error,
       {}, 0, 0, false, '\0', ", line 5, field 2: \"z\""},
      {"CRLF", "t,v\r\n0,1\r\n1,2\r\n", 2, "", '\0', Status::ok, {1, 2}, 0, 0, true},
      {"CRLF, last column empty", "1,\r\n2,3\r\n", 2, "", '\0', Status::ok, {gap, 3}, 1, 1},
      {"comments and blank lines", "# recorded 2026\n\n  \r\nt,v\n# a quote \" in a comment\n0,1\n\n1,2\n# end\n", 2,
       "", '\0', Status::ok, {1, 2}, 0, 0, true},
      {"last line without line end", "1\n2", 1, "", '\0', Status::ok, {1, 2}},
      {"every missing marker",
       "t,v\n0,1\n1,\n2,NA\n3,na\n4,NaN\n5,nan\n6,NULL\n7,Null\n8,\"\"\n9,inf\n10,-Infinity\n11,1e999\n12,2\n", 2, "",
       '\0', Status::ok, {1, gap, gap, gap, gap, gap, gap, gap, gap, gap, gap, gap, 2}, 11, 3, true},
      {"a gap on the first line is data", "NA,1\n2,3\n", 1, "", '\0', Status::ok, {gap, 2}, 1, 1, false},
      {"number forms of the series reader", "+1\n0x10\n-.5\n1e-400\n", 1, "", '\0', Status::ok,
       {1, 16, -0.5, 0.0}, 0, 0},
      {"ragged line", "t,v\n0,1\n1\n2,3\n", 2, "", '\0', Status::parse_error, {}, 0, 0, false, '\0',
       ", line 3: 1 field, no field 2"},
      {"bad field", "t,v\n0,1\n1,x1\n", 2, "", '\0', Status::parse_error, {}, 0, 0, false, '\0',
       ", line 3, field 2: \"x1\" is neither a number nor a missing value"},
      {"bad field beyond the column is not read", "1,2,x\n3,4,y\n", 2, "", '\0', Status::ok, {2, 4}},
      // Not read, but named: the spreadsheets of comma-decimal locales.
      {"decimal comma under a semicolon", "t;v\n0;0,5\n", 2, "", '\0', Status::parse_error, {}, 0, 0, false, '\0',
       "line 2, field 2: \"0,5\" is neither a number nor a missing value (a decimal comma: the reader takes a point "
       "only, as in 812.5;"},
      {"unknown name", "time,RR\n0,1\n", 0, "HR", '\0', Status::parse_error, {}, 0, 0, false, '\0',
       ", line 1: the header has no column named \"HR\""},
      {"column beyond the header", "a,b\n1,2\n", 3, "", '\0', Status::parse_error, {}, 0, 0, false, '\0',
       ", line 1: 2 fields, no field 3"},
      {"quote never closed", "t,v\n0,\"1\n2,3\n", 2, "", '\0', Status::parse_error, {}, 0, 0, false, '\0',
       ", line 2: a quote opened on this line is never closed"},
      {"text after a closing quote", "\"1\"x,2\n", 2, "", '\0', Status::parse_error, {}, 0, 0, false, '\0',
       ", line 1, field 1: text between a closing quote"},
      {"header only", "time,RR\n", 2, "", '\0', Status::no_data, {}, 0, 0, false, '\0', ": no data line"},
      {"empty file", "", 1, "", '\0', Status::no_data, {}},
      {"comments only", "# nothing\n\n", 1, "", '\0', Status::no_data, {}},
      {"column 0", "1\n", 0, "", '\0', Status::invalid_option, {}, 0, 0, false, '\0', "columns count from 1"},
      {"quote as delimiter", "1\n", 1, "", '"', Status::invalid_option, {}},
      // A delimiter that can stand inside a number would cut numbers apart.
      {"point as delimiter", "1.5.2\n", 2, "", '.', Status::invalid_option, {}, 0, 0, false, '\0',
       "the delimiter cannot be '.', which can occur inside a number"},
      {"digit as delimiter", "172\n", 1, "", '7', Status::invalid_option, {}, 0, 0, false, '\0', "inside a number"},
      {"sign as delimiter", "1-2\n", 1, "", '-', Status::invalid_option, {}, 0, 0, false, '\0', "inside a number"},
      {"exponent letter as delimiter", "1E2E3\n", 2, "", 'E', Status::invalid_option, {}, 0, 0, false, '\0',
       "inside a number"},
      {"letter of nan as delimiter", "1n2\n", 1, "", 'n', Status::invalid_option, {}, 0, 0, false, '\0',
       "inside a number"},
      {"letter of infinity as delimiter", "1y2\n", 2, "", 'y', Status::invalid_option, {}, 0, 0, false, '\0',
       "inside a number"},
      {"hexadecimal letter as delimiter", "0x1x2\n", 1, "", 'x', Status::invalid_option, {}, 0, 0, false, '\0',
       "inside a number"},
  };
  return cases;
}

TableResult read_case(const std::string& path, const TableCase& c, std::size_t chunk, bool plain_lines = true) {
  ReadTableOptions options;
  options.plain_lines = plain_lines;
  options.column = c.column;
  options.column_name = c.name;
  options.delimiter = c.delimiter;
  options.chunk_bytes = chunk;
  return read_table_with(path, options);
}

void expect_case(const TableCase& c, const TableResult& r, const std::string& path) {
  EXPECT_EQ(r.status, c.status) << r.message;
  EXPECT_EQ(bits_of(r.values), bits_of(c.values));
  EXPECT_EQ(r.missing, c.missing);
  EXPECT_EQ(r.first_gap_line, c.first_gap_line);
  if (c.status == Status::ok) {
    EXPECT_EQ(r.header, c.header);
    EXPECT_TRUE(r.message.empty());
    if (c.used_delimiter != '\0') {
      EXPECT_EQ(r.delimiter, c.used_delimiter);
    }
  } else {
    EXPECT_FALSE(r.message.empty());
    if (c.status != Status::invalid_option) {
      EXPECT_EQ(r.message.rfind(path, 0), 0u) << r.message;
    }
  }
  if (!c.message.empty()) {
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
  }
}

// Every case read in chunks from one byte up, so that records, fields,
// quotes and CR LF pairs straddle the reads, with and without the short
// path for plain data lines.
TEST(ReadTable, TableOfSmallFiles) {
  for (const TableCase& c : table_cases()) {
    SCOPED_TRACE(c.what);
    TempFile file(c.contents, ".csv");
    for (bool plain_lines : {true, false})
      for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 18}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk) + (plain_lines ? "" : ", general path only"));
        expect_case(c, read_case(file.path(), c, chunk, plain_lines), file.path());
      }
  }
}

// Lines the short path must hand back or take exactly as the general path:
// each line, between a header and a plain line, in every column.
TEST(ReadTable, ShortPathGivesTheGeneralPathsValues) {
  const char* lines[] = {"1;2;3",    "-1.5;.25;-0", "1e5;2E-3;4",  " 7;8 ;9\r",  "0x10;+1;inf",     "1.5e;-;x",
                         "\"1\";2;\"3\"", "1;2\r;3",     "#1;2;3",      "5;-inf;1e999", "123456789012345678901;1;2",
                         ";;",       "1;2",         "1;2;3;\"x\"", "1\r\r",      "nan;NA;null",     "4;5;6\r"};
  for (const char* line : lines) {
    TempFile file(std::string("a;b;c\n") + line + "\n3;4;5\n", ".csv");
    for (int column = 1; column <= 3; ++column)
      for (std::size_t chunk : {std::size_t{3}, std::size_t{1} << 18}) {
        SCOPED_TRACE(std::string(line) + ", column " + std::to_string(column) + ", chunk " + std::to_string(chunk));
        ReadTableOptions options;
        options.column = column;
        options.chunk_bytes = chunk;
        const TableResult fast = read_table_with(file.path(), options);
        options.plain_lines = false;
        const TableResult general = read_table_with(file.path(), options);
        EXPECT_EQ(fast.status, general.status);
        EXPECT_EQ(fast.message, general.message);
        EXPECT_EQ(bits_of(fast.values), bits_of(general.values));
        EXPECT_EQ(fast.missing, general.missing);
        EXPECT_EQ(fast.first_gap_line, general.first_gap_line);
      }
  }
}

// A gzip file written through zlib, removed at the end of the test.
class GzipFile {
 public:
  GzipFile(const std::string& contents, std::size_t keep_bytes = std::string::npos) : plain_(contents) {
    path_ = plain_.path() + ".gz";
    gzFile out = gzopen(path_.c_str(), "wb");
    gzwrite(out, contents.data(), static_cast<unsigned>(contents.size()));
    gzclose(out);
    if (keep_bytes != std::string::npos) truncate_to(keep_bytes);
  }
  ~GzipFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  void truncate_to(std::size_t bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    std::string data(bytes, '\0');
    data.resize(std::fread(data.data(), 1, bytes, f));
    std::fclose(f);
    f = std::fopen(path_.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  TempFile plain_;
  std::string path_;
};

TEST(ReadTable, GzipFilesGiveTheValuesOfTheirPlainFiles) {
  for (const TableCase& c : table_cases()) {
    SCOPED_TRACE(c.what);
    GzipFile file(c.contents);
    for (std::size_t chunk : {std::size_t{3}, std::size_t{1} << 18})
      expect_case(c, read_case(file.path(), c, chunk), file.path());
  }
}

// Enough distinct lines that the compressed stream is long, so that cutting
// it leaves data before the cut.
std::string long_table() {
  std::string text = "t,v\n";
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "," + std::to_string(i * 0.37 - 3000) + "\n";
  return text;
}

TEST(ReadTable, GzipCutShortIsAReadErrorNotAShorterSeries) {
  const std::string text = long_table();
  GzipFile whole(text);
  const TableResult full = read_table(whole.path(), 2);
  ASSERT_EQ(full.status, Status::ok) << full.message;
  EXPECT_EQ(full.values.size(), 20000u);

  GzipFile cut(text, 20000);
  const TableResult r = read_table(cut.path(), 2);
  EXPECT_EQ(r.status, Status::read_error);
  EXPECT_EQ(r.message.rfind(cut.path() + ": read error after line ", 0), 0u) << r.message;
  EXPECT_TRUE(r.values.empty());
}

TEST(ReadTable, MissingFileCannotBeOpened) {
  for (const std::string path : {"/nonexistent/x.csv", "/nonexistent/x.csv.gz"}) {
    const TableResult r = read_table(path, 1);
    EXPECT_EQ(r.status, Status::cannot_open);
    EXPECT_EQ(r.message, path + ": cannot open: No such file or directory");
  }
}

// The public entry points: a name is looked up in the header, a number is
// a position, and either gives the same values as the plain file.
TEST(ReadTable, ByNameByIndexAndPlainFileAgree) {
  TempFile csv("time,RR\n0,0.8125\n0.8125,0.796875\n1.609375,1e-3\n", ".csv");
  TempFile plain("0.8125\n0.796875\n1e-3\n");
  std::vector<double> expected;
  std::FILE* f = std::fopen(plain.path().c_str(), "r");
  for (double v; std::fscanf(f, "%lf", &v) == 1;) expected.push_back(v);
  std::fclose(f);
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(bits_of(read_table(csv.path(), 2).values), bits_of(expected));
  EXPECT_EQ(bits_of(read_table(csv.path(), std::string("RR")).values), bits_of(expected));
  EXPECT_EQ(bits_of(read_table(plain.path(), 1).values), bits_of(expected));
  EXPECT_EQ(read_table(csv.path(), std::string("")).status, Status::invalid_option);
  std::FILE* stream = std::fopen(csv.path().c_str(), "r");
  const TableResult from_stream = read_table(stream, "-", std::string("RR"));
  EXPECT_EQ(bits_of(from_stream.values), bits_of(expected));
  EXPECT_EQ(std::fgetc(stream), EOF);  // read to its end and left open
  std::fclose(stream);
}

// The hint on a decimal comma is for a decimal comma alone.
TEST(ReadTable, OnlyADecimalCommaIsNamedAsOne) {
  for (const char* field : {"1,2,3", ",5", "5,", "1.5,2", "x,5", "1,5e3"}) {
    TempFile file(std::string("t;v\n0;") + field + "\n");
    const TableResult r = read_table(file.path(), 2);
    EXPECT_EQ(r.status, Status::parse_error);
    EXPECT_TRUE(r.message.ends_with("\" is neither a number nor a missing value")) << r.message;
  }
}

TEST(ReadTable, MissingMarkers) {
  for (const char* marker : {"", "NA", "na", "nA", "NaN", "nan", "NAN", "null", "NULL", "nUlL"})
    EXPECT_TRUE(is_missing_marker(marker)) << marker;
  for (const char* other : {"N", "n/a", "none", "nul", "nulls", "-", " "}) EXPECT_FALSE(is_missing_marker(other)) << other;
}

}  // namespace
}  // namespace nongauss
