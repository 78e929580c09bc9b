// The one door to recordings: what each kind of file gives (values, f,
// W's unit, gap policy), intervals and beat times written as text, and the
// options that fit no file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "nongauss/nongauss.h"
#include "support/annotation_writer.h"
#include "support/edf_writer.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace nongauss {
namespace {

constexpr int N = 1;
const double gap = std::numeric_limits<double>::quiet_NaN();

using Folder = testing::TempFolder;

// Beat-to-beat intervals in ms, each a multiple of 125 ms (1/8 s), so that
// seconds, milliseconds and their sums are all exact in binary: the same
// intervals whichever way they are written.
std::vector<int> eighths_intervals(int count) {
  std::vector<int> ms;
  for (int k = 0; k < count; ++k) ms.push_back(500 + 125 * ((k * 7 + k / 3) % 4));  // under 1024: one word
  return ms;
}

std::string lines(const std::vector<double>& values) {
  std::string text;
  for (const double v : values) {
    char line[64];
    if (std::isnan(v))
      std::snprintf(line, sizeof line, "NA\n");
    else
      std::snprintf(line, sizeof line, "%.17g\n", v);
    text += line;
  }
  return text;
}

void expect_same(std::span<const double> got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << "at " << i << ": " << got[i];
    else
      EXPECT_EQ(got[i], want[i]) << "at " << i;
  }
}

RecordingOptions interval_text(IntervalText what) {
  RecordingOptions o;
  o.interval_text = what;
  return o;
}

TEST(RecordingIntervals, IntervalsAndBeatTimesInEitherUnitGiveTheSameMilliseconds) {
  Folder dir;
  const std::vector<int> ms = eighths_intervals(40);
  std::vector<double> in_ms, in_s, times_ms{0.0}, times_s{0.0};
  for (const int v : ms) {
    in_ms.push_back(v);
    in_s.push_back(v / 1000.0);
    times_ms.push_back(times_ms.back() + v);
    times_s.push_back(times_ms.back() / 1000.0);
  }
  struct Case {
    const char* name;
    IntervalText what;
    std::string text;
  };
  const Case cases[] = {
      {"intervals in ms", IntervalText::intervals_ms, lines(in_ms)},
      {"intervals in s", IntervalText::intervals_s, lines(in_s)},
      {"beat times in ms", IntervalText::beat_times_ms, lines(times_ms)},
      {"beat times in s, with a header", IntervalText::beat_times_s, "time\n" + lines(times_s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recording r = open_recording(dir.write("rr.txt", c.text), interval_text(c.what));
    ASSERT_EQ(r.status, Status::ok) << r.message;
    EXPECT_EQ(r.kind, RecordingKind::intervals);
    EXPECT_EQ(r.sampling_freq, 1);
    EXPECT_EQ(r.unit, ScaleUnit::beats);
    EXPECT_EQ(r.gaps, GapPolicy::split);
    EXPECT_EQ(r.intervals, 40);
    EXPECT_EQ(r.beats, 41);
    expect_same(r.values(), in_ms);
    // Each interval at its later beat's time, in seconds.
    expect_same(r.times, std::vector<double>(times_s.begin() + 1, times_s.end()));
  }
}

TEST(RecordingIntervals, GapsAndDisorderInTextAreSaidWhereTheyAre) {
  Folder dir;
  {
    // A missing beat time makes both intervals beside it gaps.
    const Recording r =
        open_recording(dir.write("t.txt", "0\n0.5\nNA\n1.75\n2.5\n3.125\n"), interval_text(IntervalText::beat_times_s));
    ASSERT_EQ(r.status, Status::ok) << r.message;
    expect_same(r.values(), {500.0, gap, gap, 750.0, 625.0});
    EXPECT_EQ(r.missing, 1);
    EXPECT_EQ(r.first_gap_line, 3);
  }
  {
    const std::string path = dir.write("t.txt", "# times\n0\n0.5\n1.25\n1.25\n2\n");
    const Recording r = open_recording(path, interval_text(IntervalText::beat_times_s));
    EXPECT_EQ(r.status, Status::parse_error);
    EXPECT_EQ(r.message, path + ", line 5: the beat time 1.25 is not after 1.25 (line 4)");
    EXPECT_TRUE(r.values().empty());
  }
  {
    // Past a missing interval its later beats' times are unknown: no grid.
    const std::string path = dir.write("i.txt", "800\n810\nNA\n790\n805\n");
    RecordingOptions o = interval_text(IntervalText::intervals_ms);
    const Recording plain = open_recording(path, o);
    ASSERT_EQ(plain.status, Status::ok) << plain.message;
    expect_same(plain.times, {0.8, 1.61, gap, gap, gap});
    o.intervals.resample = 4;
    const Recording grid = open_recording(path, o);
    EXPECT_EQ(grid.status, Status::invalid_option);
    EXPECT_EQ(grid.message, path + ", line 3: a missing interval leaves the times after it unknown, so the intervals "
                                   "cannot be put on a grid: give beat times instead");
  }
  {
    const std::string path = dir.write("one.txt", "0.8\n");
    const Recording r = open_recording(path, interval_text(IntervalText::beat_times_s));
    EXPECT_EQ(r.status, Status::no_data);
    EXPECT_EQ(r.message, path + ": fewer than two beats, no interval");
  }
}

// The beats of a record at 1000 Hz and the same intervals as text go
// through the same ectopic filter and grid.
TEST(RecordingIntervals, FilterAndGridActOnTextAsOnARecordWithTheSameBeats) {
  Folder dir;
  std::vector<int> ms = eighths_intervals(60);
  ms[17] = 375;  // an outlier for the filter
  ms[18] = 1000;  // still under the 1024 samples one annotation word can hold
  AnnotationWriter atr;
  atr.beat(N, 0);
  for (const int v : ms) atr.beat(N, static_cast<unsigned>(v));
  ASSERT_TRUE(atr.end().write(dir.file("r.atr")));
  const std::string hea = dir.write("r.hea", "r 1 1000\n");
  std::vector<double> values(ms.begin(), ms.end());
  const std::string text = dir.write("r.txt", lines(values));
  struct Case {
    double filter;
    int resample;
  };
  for (const Case c : {Case{0.2, 0}, Case{0.0, 4}, Case{0.2, 4}}) {
    SCOPED_TRACE(::testing::Message() << "filter " << c.filter << ", grid " << c.resample << " Hz");
    RecordingOptions o;
    o.intervals.ectopic_filter = c.filter;
    o.intervals.resample = c.resample;
    const Recording record = open_recording(hea, o);
    o.interval_text = IntervalText::intervals_ms;
    const Recording from_text = open_recording(text, o);
    ASSERT_EQ(record.status, Status::ok) << record.message;
    ASSERT_EQ(from_text.status, Status::ok) << from_text.message;
    EXPECT_EQ(record.annotator, "atr");
    EXPECT_EQ(from_text.removed_by_filter, record.removed_by_filter);
    if (c.filter > 0.0) {
      EXPECT_GT(record.removed_by_filter, 0);
    }
    EXPECT_EQ(from_text.sampling_freq, c.resample > 0 ? c.resample : 1);
    EXPECT_EQ(from_text.unit, c.resample > 0 ? ScaleUnit::seconds : ScaleUnit::beats);
    const std::vector<double> want(record.values().begin(), record.values().end());
    expect_same(from_text.values(), want);
    expect_same(from_text.times, record.times);
  }
}

TEST(RecordingRecords, TheFirstAnnotatorWhoseFileExistsIsRead) {
  Folder dir;
  const std::string hea = dir.write("r.hea", "r 1 1000\n");
  AnnotationWriter qrs;
  qrs.beat(N, 0).beat(N, 800).beat(N, 900).beat(N, 700);
  ASSERT_TRUE(qrs.end().write(dir.file("r.qrs")));
  RecordingOptions o;
  o.annotators = {"atr", "qrs"};
  const Recording r = open_recording(hea, o);
  ASSERT_EQ(r.status, Status::ok) << r.message;
  EXPECT_EQ(r.annotator, "qrs");
  expect_same(r.values(), {800.0, 900.0, 700.0});
  // A record whose annotations hold no beat has no data.
  AnnotationWriter none;
  ASSERT_TRUE(none.end().write(dir.file("r.atr")));
  const Recording empty = open_recording(hea, o);
  EXPECT_EQ(empty.status, Status::no_data);
  EXPECT_EQ(empty.message, dir.file("r.atr") + ": no beat annotation");
}

TEST(RecordingKinds, EachFileIsWhatItsNameAndTheOptionsSay) {
  Folder dir;
  const std::string text = dir.write("a.txt", "1\n2\n3\n");
  const std::string hea = dir.write("a.hea", "a 1 250\n");
  const std::string edf = dir.write("a.edf", "");
  RecordingOptions plain, table, intervals = interval_text(IntervalText::intervals_ms);
  table.column_index = 2;
  EXPECT_EQ(recording_kind(text, plain), RecordingKind::text);
  EXPECT_EQ(recording_kind(text, table), RecordingKind::table);
  EXPECT_EQ(recording_kind(text, intervals), RecordingKind::intervals);
  EXPECT_EQ(recording_kind(hea, intervals), RecordingKind::wfdb_record);
  EXPECT_EQ(recording_kind(edf, intervals), RecordingKind::edf);

  const RecordingKind texts[] = {RecordingKind::text, RecordingKind::table};
  const RecordingKind mixed[] = {RecordingKind::text, RecordingKind::intervals};
  const RecordingKind recordings[] = {RecordingKind::wfdb_record, RecordingKind::edf};
  struct Case {
    RecordingOption option;
    std::span<const RecordingKind> kinds;
    bool refused;
    const char* fits;
  };
  const Case cases[] = {
      {RecordingOption::resample, texts, true, "records and intervals"},
      {RecordingOption::resample, mixed, false, ""},
      {RecordingOption::ectopic_filter, mixed, false, ""},
      {RecordingOption::beats, mixed, true, "records"},
      {RecordingOption::annotator, texts, true, "records"},
      {RecordingOption::channel, mixed, true, "EDF files"},
      {RecordingOption::channel, recordings, false, ""},
      {RecordingOption::sampling_freq, recordings, true, "text and tables"},
      {RecordingOption::column, mixed, false, ""},
      {RecordingOption::delimiter, texts, false, ""},
  };
  for (const Case& c : cases) {
    const RecordingOption given[] = {c.option};
    const RecordingOptionMisfit m = recording_option_misfit(c.kinds, given);
    EXPECT_EQ(m.found, c.refused) << static_cast<int>(c.option);
    if (c.refused) {
      EXPECT_STREQ(m.fits, c.fits);
    }
  }
}

#ifdef NONGAUSS_SCAN_EXE

testing::ToolResult run_scan(const std::vector<std::string>& args) {
  return testing::run_tool(NONGAUSS_SCAN_EXE, args, "nongauss-scan");
}

// The table without its file column.
std::vector<std::string> rows_without_file(const std::string& table) {
  std::vector<std::string> out;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) out.push_back(line.substr(line.find('\t')));
  return out;
}

TEST(RecordingScan, IntervalsInTextGiveTheRowsOfAColumnOfMillisecondsWithItsGapsSplit) {
  Folder dir;
  std::vector<double> ms;
  for (const int v : eighths_intervals(300)) ms.push_back(v);
  ms[100] = gap;
  const std::string column = dir.write("column.txt", "rr\n" + lines(ms));
  const testing::ToolResult want = run_scan({"--scales", "1,2,4,8", "--column", "1", "--gaps", "split", column});
  ASSERT_EQ(want.status, 0) << want.err;
  std::vector<double> s;
  for (const double v : ms) s.push_back(v / 1000.0);
  struct Case {
    const char* unit;
    std::string text;
  };
  for (const Case& c : {Case{"ms", lines(ms)}, Case{"s", lines(s)}}) {
    SCOPED_TRACE(c.unit);
    const std::string file = dir.write(std::string("rr_") + c.unit + ".txt", c.text);
    const testing::ToolResult got = run_scan({"--scales", "1,2,4,8", "--intervals", c.unit, file});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(rows_without_file(got.out), rows_without_file(want.out));
    EXPECT_EQ(got.err, "nongauss-scan: " + file + ": 301 beats, 300 intervals\n");
  }
  // Beat times give the same intervals (here without a gap: a missing time
  // makes two).
  ms[100] = 625.0;
  const std::string whole = dir.write("whole.txt", lines(ms));
  const testing::ToolResult want_whole = run_scan({"--scales", "1,2,4,8", "--column", "1", whole});
  ASSERT_EQ(want_whole.status, 0) << want_whole.err;
  std::vector<double> t_ms{0.0}, t_s{0.0};
  for (const double v : ms) {
    t_ms.push_back(t_ms.back() + v);
    t_s.push_back(t_ms.back() / 1000.0);
  }
  for (const Case& c : {Case{"ms", lines(t_ms)}, Case{"s", lines(t_s)}}) {
    SCOPED_TRACE(std::string("beat times in ") + c.unit);
    const std::string file = dir.write(std::string("times_") + c.unit + ".txt", c.text);
    const testing::ToolResult got = run_scan({"--scales", "1,2,4,8", "--beat-times", c.unit, file});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(rows_without_file(got.out), rows_without_file(want_whole.out));
  }
}

TEST(RecordingScan, OptionsThatFitNoFileAreRefusedWithTheReason) {
  Folder dir;
  const std::string text = dir.write("a.txt", "1\n2\n3\n4\n");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"--resample", "4"},
       "--resample applies to records and intervals; no FILE is one: give --intervals or --beat-times"},
      {{"--ectopic-filter", "0.2"},
       "--ectopic-filter applies to records and intervals; no FILE is one: give --intervals or --beat-times"},
      {{"--beats", "all"}, "--beats applies to records; no FILE is one (a record is a FILE ending in .hea)"},
      {{"--intervals", "ms", "--annotator", "qrs"},
       "--annotator applies to records; no FILE is one (a record is a FILE ending in .hea)"},
      {{"--channel", "2"}, "--channel applies to EDF files; no FILE is one"},
      {{"--delimiter", ";"}, "--delimiter applies to tables and intervals; no FILE is one: give --column"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--scales", "1", text});
    SCOPED_TRACE(::testing::PrintToString(args));
    const testing::ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "nongauss-scan: " + c.message);
  }
  // Options of text given for recordings that have their own.
  const std::string hea = dir.write("r.hea", "r 1 250\n");
  for (const auto& [option, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-f", "4"}, "-f applies to text and tables; no FILE is one (a record's f is 1 or --resample, an EDF "
                         "file's its signal's rate)"},
           {{"--column", "2"}, "--column applies to tables and intervals; no FILE is one"}}) {
    std::vector<std::string> args = option;
    args.insert(args.end(), {"--scales", "1", hea});
    const testing::ToolResult r = run_scan(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "nongauss-scan: " + message);
  }
  // Given intervals, the filter acts on them.
  const std::string rr = dir.write("rr.txt", "801\n812\n790\n806\n1300\n795\n803\n821\n779\n798\n");
  const testing::ToolResult ok = run_scan({"--intervals", "ms", "--ectopic-filter", "0.2", "--scales", "1", rr});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "nongauss-scan: " + rr + ": 11 beats, 10 intervals; 1 removed by --ectopic-filter 0.2\n");
}

TEST(RecordingScan, WindowsAreWholeSamplesOfEachFilesOwnFrequency) {
  Folder dir;
  const std::string edf = testing::scratch("windows_256hz.edf");
  testing::write_with_edflib(edf, {{"EEG", 256, -100.0, 100.0, -2048, 2047, "uV"}}, 30);
  std::string values;
  for (int k = 0; k < 400; ++k) values += std::to_string((k * 37) % 101) + "\n";
  const std::string text = dir.write("plain.txt", values);
  // 12.5 s at 256 Hz is 3200 samples; 12.5 samples of a text are none.
  const testing::ToolResult r = run_scan({"--scales", "1,2", "--window", "12.5", edf, text});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nongauss-scan: " + text + ": the window 12.5 times f = 1 is 12.5 samples, not a whole number\n");
  const std::vector<std::string> rows = rows_without_file(r.out);
  ASSERT_EQ(rows.size(), 1u + 2 * 2 + 2);  // the header, two windows of two scales, the text's two rows
  EXPECT_TRUE(testing::contains_regex(rows[1], "^\t1\t3200\t1\t256\t256\t.*\tok$")) << rows[1];
  EXPECT_TRUE(testing::contains_regex(rows[4], "^\t3201\t6400\t2\t256\t512\t.*\tok$")) << rows[4];
  EXPECT_TRUE(testing::contains_regex(rows[5], "\tinvalid_option$")) << rows[5];
}

// A header EDFlib refuses for its text is read anyway, and the scan says
// so in one line before the rows.
TEST(RecordingScan, AnEdfHeaderReadWithoutEdflibIsSaidOnce) {
  testing::LayoutFile layout;
  layout.records = 40;
  // Plain EDF: an EDF+ file must hold an annotation signal, and EDFlib
  // refuses one without it whatever its text.
  layout.reserved = "";
  testing::LayoutSignal temperature;
  temperature.label = "Temp";
  temperature.samples_per_record = 8;
  temperature.unit = "\xb0" "C";
  layout.signals = {temperature};
  const std::string path = testing::scratch("degrees.edf");
  testing::write_bytes(path, testing::edf_bytes(layout));
  const testing::ToolResult r = run_scan({"--scales", "1,2", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "nongauss-scan: " + path + ": signal 1's unit holds a byte outside ASCII (0xB0); read without EDFlib\n");
  EXPECT_TRUE(testing::contains_regex(r.out, "\t1\t8\t8\t[0-9]+\t.*\tok\n")) << r.out;
}

#endif  // NONGAUSS_SCAN_EXE

}  // namespace
}  // namespace nongauss
