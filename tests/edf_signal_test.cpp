// The EDF reader: physical values bit for bit as EDFlib gives them, from
// both readers; channels by label and number; EDF+D gaps; damaged files.
// Every fixture is written here, through EDFlib's writer or patched from
// one it wrote.
#include "recordings/edf_signal.h"

#include <edflib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "recordings/edf_header.h"
#include "recordings/edf_records.h"
#include "nongauss/nongauss.h"
#include "support/edf_writer.h"

namespace nongauss {
namespace {

using testing::digital_sample;
using testing::discontinuous;
using testing::file_bytes;
using testing::with_field;
using testing::write_bytes;
using testing::FixtureSignal;
using testing::scratch;
using testing::scratch_dir;
using testing::write_with_edflib;

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// What EDFlib itself reads for signal `edflib_signal` (annotation signals
// not counted).
std::vector<double> edflib_values(const std::string& path, int edflib_signal) {
  edf_hdr_struct hdr;
  EXPECT_EQ(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS), 0) << path;
  std::vector<double> values(static_cast<std::size_t>(hdr.signalparam[edflib_signal].smp_in_file));
  EXPECT_EQ(edfread_physical_samples(hdr.handle, edflib_signal, static_cast<int>(values.size()), values.data()),
            static_cast<int>(values.size()));
  edfclose_file(hdr.handle);
  return values;
}

EdfChannel by_label(const std::string& label) { return EdfChannel{label, -1}; }
EdfChannel by_number(int index) { return EdfChannel{{}, index}; }

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Three signals of different rates and scalings, as a Holter file might
// hold them: an ECG, a respiration trace and RR intervals in ms.
const std::vector<FixtureSignal> kHolter = {
    {"ECG II", 16, -3.3333, 7.77, -32768, 32767, "mV"},
    {"Resp", 4, -0.1, 123.456, -2048, 2047, "a.u."},
    {"RR", 1, 0, 3000, 0, 30000, "ms"},
};

std::string holter_file() {
  static const std::string path = [] {
    const std::string p = scratch("holter.edf");
    write_with_edflib(p, kHolter, 6);
    return p;
  }();
  return path;
}

TEST(EdfRead, BothReadersGiveEdflibsPhysicalValuesBitForBit) {
  struct Case {
    const char* name;
    std::vector<FixtureSignal> signals;
    int record_duration;  // EDFlib's 10 us units
    int filetype;
    std::vector<double> freqs;
  };
  const std::vector<Case> cases = {
      {"holter.edf", kHolter, 100000, EDFLIB_FILETYPE_EDFPLUS, {16, 4, 1}},
      // Half-second records: f is samples per record over the duration.
      {"half.edf",
       {{"A", 8, -1, 1, -32768, 32767, "uV"}, {"B", 3, 0.3, 99999, -100, 100, "uV"}},
       50000,
       EDFLIB_FILETYPE_EDFPLUS,
       {16, 6}},
      {"ranges.edf",
       {{"narrow", 5, -0.7, 0.3, -1, 1, "V"},
        {"offset", 5, 1.1, 7.77, 100, 200, "V"},
        {"big", 5, -9999999, 1234.5678, -32768, 32767, "V"}},
       100000,
       EDFLIB_FILETYPE_EDFPLUS,
       {5, 5, 5}},
      {"wide.bdf",
       {{"24bit", 7, -3.3333, 7.77, -8388608, 8388607, "uV"}, {"small", 2, -1, 1, -10, 10, "uV"}},
       100000,
       EDFLIB_FILETYPE_BDFPLUS,
       {7, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch(c.name);
    write_with_edflib(path, c.signals, 40, c.record_duration, c.filetype);
    for (int s = 0; s < static_cast<int>(c.signals.size()); ++s) {
      SCOPED_TRACE(s + 1);
      const std::vector<double> expected = edflib_values(path, s);
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(40 * c.signals[static_cast<std::size_t>(s)].samples_per_record));
      for (EdfReader reader : {EdfReader::edflib, EdfReader::records}) {
        const EdfResult r = read_edf_with(path, by_number(s + 1), reader);
        ASSERT_EQ(r.status, Status::ok) << r.message;
        EXPECT_TRUE(same_bits(r.values, expected)) << (reader == EdfReader::edflib ? "edflib" : "records");
        EXPECT_EQ(r.sampling_freq, c.freqs[static_cast<std::size_t>(s)]);
        EXPECT_EQ(r.label, c.signals[static_cast<std::size_t>(s)].label);
        EXPECT_EQ(r.unit, c.signals[static_cast<std::size_t>(s)].unit);
        ASSERT_EQ(r.segments.size(), 1u);
        EXPECT_EQ(r.segments[0].first, 0u);
        EXPECT_EQ(r.segments[0].count, expected.size());
        EXPECT_EQ(r.segments[0].onset, 0.0);
      }
    }
  }
}

// EDFlib reads a physical minimum or maximum its own way, not always to the
// double nearest the text ("1.747", "3.3e-1"), and takes a sample outside the
// digital range as the nearer end of it: the reader of data records must do
// both alike to give its bits. The file is EDFlib's own with these entries
// patched in; its samples stride the whole 16-bit range, so the narrower
// digital ranges leave many samples outside.
TEST(EdfRead, ScalingEntriesAndOutOfRangeSamplesAsEdflibReadsThem) {
  struct Case {
    const char* physical_min;
    const char* physical_max;
    const char* digital_min;
    const char* digital_max;
  };
  const Case cases[] = {
      {"5.1", "1.747", "-32768", "32767"},       {"-05.16", "-1.5700", "-32768", "32767"},
      {"-8.924", "2.2905", "-32768", "32767"},   {"94.7825", "4.81", "-32768", "32767"},
      {"5.94", "-.16", "-32768", "32767"},       {"-5.93439", "1.6331", "-32768", "32767"},
      {"3.3e-1", "7.77", "-32768", "32767"},     {"+797.e-2", "88168e-3", "-32768", "32767"},
      {"-.648e35", "1.7976e3", "-32768", "32767"}, {"-0.4e-27", "+.5", "-32768", "32767"},
      {"-0", "0.000001", "-32768", "32767"},     {"-3.3333", "7.77", "-1000", "2000"},
      {"0", "1", "0", "1"},                      {"-200", "+200", "-2048", "2047"},
  };
  const std::string written = scratch("scaling_source.edf");
  write_with_edflib(written, {{"A", 50, -1, 1, -32768, 32767, "uV"}}, 40);
  const std::vector<unsigned char> source = file_bytes(written);
  using testing::EdfField;
  using testing::edf_field_offset;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.physical_min) + " " + c.physical_max + " " + c.digital_min + " " + c.digital_max);
    std::vector<unsigned char> bytes = source;
    bytes = with_field(bytes, edf_field_offset(2, EdfField::physical_min, 0), 8, c.physical_min);
    bytes = with_field(bytes, edf_field_offset(2, EdfField::physical_max, 0), 8, c.physical_max);
    bytes = with_field(bytes, edf_field_offset(2, EdfField::digital_min, 0), 8, c.digital_min);
    bytes = with_field(bytes, edf_field_offset(2, EdfField::digital_max, 0), 8, c.digital_max);
    const std::string path = scratch("scaling.edf");
    write_bytes(path, bytes);
    const std::vector<double> expected = edflib_values(path, 0);
    ASSERT_EQ(expected.size(), 2000u);
    for (EdfReader reader : {EdfReader::edflib, EdfReader::records}) {
      const EdfResult r = read_edf_with(path, by_number(1), reader);
      ASSERT_EQ(r.status, Status::ok) << r.message;
      EXPECT_TRUE(same_bits(r.values, expected)) << (reader == EdfReader::edflib ? "edflib" : "records");
    }
  }
}

TEST(EdfRead, PlainEdfIsReadLikeEdfPlus) {
  // The EDF+ file with its reserved field blanked is a plain EDF file: no
  // signal is an annotation signal, and EDFlib numbers them all.
  const std::string plain = scratch("plain.edf");
  write_bytes(plain, with_field(file_bytes(holter_file()), 192, 44, ""));
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s + 1);
    const std::vector<double> expected = edflib_values(holter_file(), s);
    for (EdfReader reader : {EdfReader::edflib, EdfReader::records}) {
      const EdfResult r = read_edf_with(plain, by_number(s + 1), reader);
      ASSERT_EQ(r.status, Status::ok) << r.message;
      EXPECT_TRUE(same_bits(r.values, expected));
    }
  }
}

TEST(EdfRead, RrIntervalsComeOutInTheirUnit) {
  // RR samples of 0..30000 digital over 0..3000 ms: a digital d is d / 10 ms.
  const EdfResult r = read_edf(holter_file(), "RR");
  ASSERT_EQ(r.status, Status::ok) << r.message;
  ASSERT_EQ(r.values.size(), 6u);
  for (std::size_t k = 0; k < r.values.size(); ++k)
    EXPECT_NEAR(r.values[k], digital_sample(kHolter[2], 2, static_cast<long>(k)) / 10.0, 1e-9);
  EXPECT_EQ(r.unit, "ms");
}

TEST(EdfRead, ChannelByLabelOrNumber) {
  struct Case {
    EdfChannel channel;
    const char* label;
  };
  const Case cases[] = {
      {by_label("ECG II"), "ECG II"},  // a blank inside the label is part of it
      {by_label("  Resp  "), "Resp"},  // blanks around the name asked for do not count
      {by_label("RR"), "RR"},
      {by_number(1), "ECG II"},
      {by_number(3), "RR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const EdfResult r = read_edf_with(holter_file(), c.channel, EdfReader::edflib);
    ASSERT_EQ(r.status, Status::ok) << r.message;
    EXPECT_EQ(r.label, c.label);
  }
  // A label is compared whole: "2" names no signal, though signal 2 exists.
  EXPECT_EQ(read_edf(holter_file(), "2").status, Status::invalid_option);
  EXPECT_EQ(read_edf(holter_file(), "ECG").status, Status::invalid_option);
}

TEST(EdfRead, TheOnlySignalNeedsNoChannel) {
  const std::string one = scratch("one.edf");
  write_with_edflib(one, {{"HR", 2, 0, 250, 0, 2500, "bpm"}}, 3);
  const EdfResult r = read_edf(one);
  ASSERT_EQ(r.status, Status::ok) << r.message;
  EXPECT_EQ(r.label, "HR");
  EXPECT_EQ(r.values.size(), 6u);
  const EdfResult several = read_edf(holter_file());
  EXPECT_EQ(several.status, Status::invalid_option);
  EXPECT_EQ(several.message, holter_file() + ": name one signal by label or number; the file has 4 signals, 1 of them "
                                             "annotations (1 'ECG II', 2 'Resp', 3 'RR', 4 'EDF Annotations' (annotations))");
}

// Every message that lists a file's signals counts them the same way: all
// of them, annotation signals included, as the list numbers them.
TEST(EdfRead, EveryMessageCountsTheSignalsOnce) {
  using testing::LayoutFile;
  using testing::LayoutSignal;
  LayoutFile two_keepers;
  two_keepers.signals = {LayoutSignal{"EEG"}, LayoutSignal{}, LayoutSignal{"EMG"}, LayoutSignal{}};
  two_keepers.signals[1].annotations = two_keepers.signals[3].annotations = true;
  two_keepers.signals[1].samples_per_record = two_keepers.signals[3].samples_per_record = 8;
  const std::string keepers = scratch("two_keepers.edf");
  write_bytes(keepers, testing::edf_bytes(two_keepers));
  LayoutFile plain;
  plain.reserved = "";
  plain.signals = {LayoutSignal{"A"}, LayoutSignal{"B"}};
  const std::string plain_path = scratch("plain_two.edf");
  write_bytes(plain_path, testing::edf_bytes(plain));
  const std::string one = scratch("one_signal.edf");
  plain.signals = {LayoutSignal{"HR"}};
  write_bytes(one, testing::edf_bytes(plain));

  struct File {
    std::string path;
    std::string count;  // what every message says of its signals
    EdfChannel annotation;
  };
  const File files[] = {
      {holter_file(),
       "4 signals, 1 of them annotations (1 'ECG II', 2 'Resp', 3 'RR', 4 'EDF Annotations' (annotations))",
       by_number(4)},
      {keepers,
       "4 signals, 2 of them annotations (1 'EEG', 2 'EDF Annotations' (annotations), 3 'EMG', 4 'EDF Annotations' "
       "(annotations))",
       by_label("EDF Annotations")},
      {plain_path, "2 signals (1 'A', 2 'B')", {}},
      {one, "1 signal (1 'HR')", {}},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.path);
    std::vector<EdfChannel> channels = {by_label("V5"), by_number(9)};
    if (f.count.rfind("1 signal ", 0) != 0) channels.push_back(by_number(0));
    if (!f.annotation.label.empty() || f.annotation.index > 0) channels.push_back(f.annotation);
    for (const EdfChannel& channel : channels) {
      SCOPED_TRACE(channel.label + std::to_string(channel.index));
      const EdfResult r = read_edf_with(f.path, channel, EdfReader::edflib);
      EXPECT_EQ(r.status, Status::invalid_option) << r.message;
      const std::string tail = "; the file has " + f.count;
      const std::string tail_of_number = ": the file has " + f.count;
      const bool ends_so = r.message.size() > tail.size() &&
                           (r.message.compare(r.message.size() - tail.size(), tail.size(), tail) == 0 ||
                            r.message.compare(r.message.size() - tail.size(), tail.size(), tail_of_number) == 0);
      EXPECT_TRUE(ends_so) << r.message;
    }
  }
}

TEST(EdfRead, BadInputsAreRefusedNamingTheFileAndTheFault) {
  const std::vector<unsigned char> good = file_bytes(holter_file());
  const std::size_t ns = 4;  // three signals and EDFlib's annotations
  // Offsets of the signal fields of signal 1.
  const std::size_t physical_min = 256 + ns * (16 + 80 + 8), physical_max = physical_min + ns * 8,
                    digital_min = physical_max + ns * 8, digital_max = digital_min + ns * 8,
                    samples = digital_max + ns * 8 + ns * 80;
  std::vector<unsigned char> truncated(good.begin(), good.end() - 3);
  // The ECG's physical minimum as EDFlib wrote it.
  std::string ecg_min(good.begin() + static_cast<std::ptrdiff_t>(physical_min),
                      good.begin() + static_cast<std::ptrdiff_t>(physical_min + 8));
  ecg_min.erase(ecg_min.find_last_not_of(' ') + 1);
  const std::size_t record_bytes = (good.size() - 256 * (ns + 1)) / 6;

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;  // empty: not written (a missing file)
    EdfChannel channel;
    Status status;
    std::string message;  // a part of the message, after the file's name
  };
  const EdfChannel ecg = by_label("ECG II");
  const std::vector<Case> cases = {
      {"missing.edf", {}, ecg, Status::cannot_open, ": cannot open: No such file or directory"},
      {"numbers.edf", {'0', ' ', '1', '.', '5', '\n'}, ecg, Status::parse_error,
       ": not an EDF file: the file holds 6 bytes, fewer than the 256 of a header"},
      {"empty.edf", {}, ecg, Status::parse_error, ": not an EDF file"},
      {"version.edf", with_field(good, 0, 8, "1"), ecg, Status::parse_error,
       ": not an EDF file: its version field is '1'"},
      {"header_size.edf", with_field(good, 184, 8, "1024"), ecg, Status::parse_error,
       ": damaged EDF header: its header size '1024' is not 256 bytes plus 256 per signal (1280 for 4 signals)"},
      {"signal_count.edf", with_field(good, 252, 4, "x"), ecg, Status::parse_error,
       ": damaged EDF header: its number of signals 'x'"},
      {"duration.edf", with_field(good, 244, 8, "0"), ecg, Status::parse_error,
       ": damaged EDF header: its data record duration '0' is not a positive number of seconds"},
      {"records.edf", with_field(good, 236, 8, "six"), ecg, Status::parse_error,
       ": damaged EDF header: its number of data records 'six'"},
      {"reserved.edf", with_field(good, 192, 44, "EDF+X"), ecg, Status::parse_error,
       ": damaged EDF header: its reserved field 'EDF+X' is neither EDF+C nor EDF+D"},
      {"physical.edf", with_field(good, physical_min, 8, "-3.3q"), ecg, Status::parse_error,
       ": damaged EDF header: signal 1: its physical minimum is '-3.3q'"},
      {"physical_equal.edf", with_field(good, physical_max, 8, ecg_min), ecg, Status::parse_error,
       ": damaged EDF header: signal 1: its physical minimum equals its maximum, '" + ecg_min + "'"},
      {"digital_order.edf", with_field(good, digital_max, 8, "-32768"), ecg, Status::parse_error,
       ": damaged EDF header: signal 1: its digital maximum is not above its minimum, '-32768'"},
      {"digital_range.edf", with_field(good, digital_min, 8, "-40000"), ecg, Status::parse_error,
       ": damaged EDF header: signal 1: its digital minimum is '-40000'"},
      {"samples.edf", with_field(good, samples, 8, "0"), ecg, Status::parse_error,
       ": damaged EDF header: signal 1: its samples per data record are '0'"},
      {"header_cut.edf", std::vector<unsigned char>(good.begin(), good.begin() + 700), ecg, Status::parse_error,
       ": damaged EDF header: the file ends inside its header of 1280 bytes"},
      {"truncated.edf", truncated, ecg, Status::read_error,
       (": the file ends inside data record 6 of 6 (" + std::to_string(record_bytes - 3) + " of its " +
        std::to_string(record_bytes) + " bytes): the file is truncated")},
      {"label.edf", good, by_label("V5"), Status::invalid_option,
       ": no signal labelled 'V5'; the file has 4 signals, 1 of them annotations (1 'ECG II', 2 'Resp', 3 'RR', 4 'EDF "
       "Annotations' (annotations))"},
      {"index.edf", good, by_number(5), Status::invalid_option, ": no signal 5: the file has 4 signals, 1 of them annotations (1 'ECG II'"},
      {"annotations_by_label.edf", good, by_label("EDF Annotations"), Status::invalid_option,
       ": signal 4 'EDF Annotations' holds annotations, not samples"},
      {"annotations_by_index.edf", good, by_number(4), Status::invalid_option,
       ": signal 4 'EDF Annotations' holds annotations, not samples"},
      {"no_records.edf", std::vector<unsigned char>(good.begin(), good.begin() + 1280), ecg, Status::read_error,
       ": the file ends inside data record 1 of 6"},
      {"zero_records.edf",
       with_field(std::vector<unsigned char>(good.begin(), good.begin() + 1280), 236, 8, "0"), ecg,
       Status::no_data, ": the file holds no data record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch(c.name);
    if (std::string(c.name) != "missing.edf") write_bytes(path, c.bytes);
    for (EdfReader reader : {EdfReader::edflib, EdfReader::records}) {
      const EdfResult r = read_edf_with(path, c.channel, reader);
      EXPECT_EQ(r.status, c.status) << r.message;
      EXPECT_EQ(r.message.rfind(path, 0), 0u) << r.message;
      EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message << "\nwanted: " << c.message;
      EXPECT_TRUE(r.values.empty());
    }
  }
}

TEST(EdfRead, ADirectoryIsRefused) {
  const EdfResult r = read_edf(scratch_dir().string(), 1);
  EXPECT_EQ(r.status, Status::cannot_open);
  EXPECT_NE(r.message.find("Is a directory"), std::string::npos) << r.message;
  EXPECT_EQ(read_edf(holter_file(), -1).status, Status::invalid_option);
}

TEST(EdfRead, DiscontinuousFilesHaveOneNanAtEachGap) {
  const std::vector<FixtureSignal> signals = {{"RR", 2, 0, 3000, 0, 30000, "ms"}, {"X", 1, -1, 1, -100, 100, "uV"}};
  const std::string written = scratch("continuous.edf");
  write_with_edflib(written, signals, 5);
  const std::vector<double> all = edflib_values(written, 0);
  ASSERT_EQ(all.size(), 10u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::string> onsets;
    std::vector<double> values;
    std::vector<EdfSegment> segments;
  };
  const std::vector<Case> cases = {
      {"contiguous", {"+0", "+1", "+2", "+3", "+4"}, all, {{0, 10, 0.0}}},
      // Records 3 to 5 start 2.5 s late: one NaN after record 2.
      {"one_gap",
       {"+0", "+1", "+4.5", "+5.5", "+6.5"},
       {all[0], all[1], all[2], all[3], nan, all[4], all[5], all[6], all[7], all[8], all[9]},
       {{0, 4, 0.0}, {5, 6, 4.5}}},
      // A start after 0 counts from the first record; two gaps.
      {"two_gaps",
       {"+10", "+12", "+13", "+14.0000001", "+20"},
       {all[0], all[1], nan, all[2], all[3], all[4], all[5], nan, all[6], all[7], nan, all[8], all[9]},
       {{0, 2, 0.0}, {3, 4, 2.0}, {8, 2, 4.0000001}, {11, 2, 10.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch(std::string(c.name) + ".edf");
    write_bytes(path, discontinuous(written, signals, c.onsets));
    const EdfResult r = read_edf(path, "RR");
    ASSERT_EQ(r.status, Status::ok) << r.message;
    ASSERT_EQ(r.values.size(), c.values.size());
    for (std::size_t k = 0; k < c.values.size(); ++k) {
      if (std::isnan(c.values[k]))
        EXPECT_TRUE(std::isnan(r.values[k])) << k;
      else
        EXPECT_EQ(std::memcmp(&r.values[k], &c.values[k], sizeof(double)), 0) << k;
    }
    ASSERT_EQ(r.segments.size(), c.segments.size());
    for (std::size_t g = 0; g < c.segments.size(); ++g) {
      EXPECT_EQ(r.segments[g].first, c.segments[g].first) << g;
      EXPECT_EQ(r.segments[g].count, c.segments[g].count) << g;
      EXPECT_DOUBLE_EQ(r.segments[g].onset, c.segments[g].onset) << g;
    }
    EXPECT_EQ(r.sampling_freq, 2.0);
  }
}

TEST(EdfRead, DiscontinuousTimeKeepingThatCannotBeTrustedIsRefused) {
  const std::vector<FixtureSignal> signals = {{"RR", 2, 0, 3000, 0, 30000, "ms"}};
  const std::string written = scratch("continuous_one.edf");
  write_with_edflib(written, signals, 3);
  struct Case {
    const char* name;
    std::vector<std::string> onsets;
    const char* message;
  };
  const Case cases[] = {
      {"overlap", {"+0", "+1", "+1.5"}, ": data record 3 starts at 1.5 s, before data record 2 ends at 2 s"},
      {"backwards", {"+5", "+3", "+9"}, ": data record 2 starts at 3 s, before data record 1 ends at 6 s"},
      {"no_onset", {"+0", "1", "+2"}, ": data record 2 does not start with a time-keeping annotation"},
      {"bad_number", {"+0", "+1", "+2x"}, ": data record 3 does not start with a time-keeping annotation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch(std::string(c.name) + ".edf");
    write_bytes(path, discontinuous(written, signals, c.onsets));
    const EdfResult r = read_edf(path, 1);
    EXPECT_EQ(r.status, Status::parse_error);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    EXPECT_TRUE(r.values.empty());
  }
}

TEST(EdfRead, EdfPlusDWithoutAnAnnotationSignalIsRefused) {
  const std::string written = scratch("plain_labels.edf");
  write_with_edflib(written, {{"RR", 2, 0, 3000, 0, 30000, "ms"}}, 2);
  // The annotation signal relabelled: the records keep no time.
  std::vector<unsigned char> bytes = discontinuous(written, {{"RR", 2, 0, 3000, 0, 30000, "ms"}}, {"+0", "+1"});
  bytes = with_field(bytes, 256 + 16, 16, "Other");
  const std::string path = scratch("no_keeper.edf");
  write_bytes(path, bytes);
  const EdfResult r = read_edf(path, "RR");
  EXPECT_EQ(r.status, Status::parse_error);
  EXPECT_NE(r.message.find("without an annotation signal"), std::string::npos) << r.message;
}

// Whether EDFlib refuses the file for format errors: the premise of the
// tests of the files read without it.
bool edflib_finds_format_errors(const std::string& path) {
  edf_hdr_struct hdr;
  if (edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS) == 0) {
    edfclose_file(hdr.handle);
    return false;
  }
  return hdr.filetype == EDFLIB_FILE_CONTAINS_FORMAT_ERRORS;
}

// A plain EDF file written from the published layout: two signals, no
// annotation signal, three one-second records.
testing::LayoutFile plain_layout() {
  testing::LayoutFile f;
  f.reserved = "";
  f.patient = "patient 7";
  f.recording = "ward 3";
  f.signals = {testing::LayoutSignal{"ECG", 10, "-3.3333", "7.77", "-2048", "2047", "mV"},
               testing::LayoutSignal{"Temp", 2, "30", "45.5", "0", "1000", "degC"}};
  return f;
}

// A header whose text holds a byte outside printable ASCII (a unit "°" in
// Latin-1, a label with an accent, a tab) is refused whole by EDFlib, though
// its numbers are sound: the file is read from the format, to the bits
// EDFlib gives for the same file with that text made ASCII, with one line
// saying what was wrong.
TEST(EdfRead, HeaderTextOutsideAsciiIsReadWithoutEdflibToItsBits) {
  using testing::EdfField;
  using testing::edf_field_offset;
  const std::string plain = scratch("plain_layout.edf");
  write_bytes(plain, testing::edf_bytes(plain_layout()));
  const std::vector<unsigned char> holter = file_bytes(holter_file()), layout = file_bytes(plain);
  struct Patch {
    std::size_t offset, width;
    std::string text;
  };
  struct Case {
    const char* name;
    const std::string* valid;  // the file whose text is patched
    std::vector<Patch> patches;
    EdfChannel channel;
    int edflib_signal;  // the channel among EDFlib's signals in the valid file
    std::string unit, label;
    std::string warning;  // after "PATH: "
  };
  const std::string holter_path = holter_file();
  auto unit = [](std::size_t ns, std::size_t s, std::string text) {
    return Patch{edf_field_offset(ns, EdfField::unit, s), 8, std::move(text)};
  };
  const std::vector<Case> cases = {
      {"degree.edf", &holter_path, {unit(4, 2, "\xB0")}, by_number(3), 2, "\xB0", "RR",
       "signal 3's unit holds a byte outside ASCII (0xB0); read without EDFlib"},
      {"micro.edf", &holter_path, {unit(4, 0, "\xC2\xB5V"), unit(4, 1, "\xC2\xB5V"), unit(4, 2, "\xC2\xB5V")},
       by_label("ECG II"), 0, "\xC2\xB5V", "ECG II",
       "signal 1's unit holds a byte outside ASCII (0xC2), and 2 other entries likewise; read without EDFlib"},
      {"label.edf", &holter_path, {{edf_field_offset(4, EdfField::label, 1), 16, "Resp\xE9"}}, by_label("Resp\xE9"), 1,
       "a.u.", "Resp\xE9", "signal 2's label holds a byte outside ASCII (0xE9); read without EDFlib"},
      {"patient.edf", &holter_path, {{8, 80, "X F 02-JAN-1950 Jos\xE9"}}, by_number(1), 0, "mV", "ECG II",
       "its patient field holds a byte outside ASCII (0xE9); read without EDFlib"},
      {"recording.edf", &holter_path, {{88, 80, "Startdate 02-JAN-2020 X\tX X"}}, by_number(2), 1, "a.u.", "Resp",
       "its recording field holds a byte outside printable ASCII (0x09); read without EDFlib"},
      {"prefilter.edf", &holter_path, {{edf_field_offset(4, EdfField::prefilter, 0), 80, std::string("HP:0.5Hz\0", 9)}},
       by_number(1), 0, "mV", "ECG II",
       "signal 1's prefilter field holds a byte outside printable ASCII (0x00); read without EDFlib"},
      {"annotations_transducer.edf", &holter_path, {{edf_field_offset(4, EdfField::transducer, 3), 80, "\xFF"}},
       by_number(1), 0, "mV", "ECG II",
       "signal 4's transducer field holds a byte outside ASCII (0xFF); read without EDFlib"},
      {"plain_degree.edf", &plain, {unit(2, 1, "\xB0" "C")}, by_label("Temp"), 1, "\xB0" "C", "Temp",
       "signal 2's unit holds a byte outside ASCII (0xB0); read without EDFlib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes = c.valid == &holter_path ? holter : layout;
    for (const Patch& p : c.patches) bytes = with_field(bytes, p.offset, p.width, p.text);
    const std::string path = scratch(c.name);
    write_bytes(path, bytes);
    EXPECT_TRUE(edflib_finds_format_errors(path));
    const std::vector<double> expected = edflib_values(*c.valid, c.edflib_signal);
    ASSERT_FALSE(expected.empty());
    const EdfResult r = read_edf_with(path, c.channel, EdfReader::edflib);
    ASSERT_EQ(r.status, Status::ok) << r.message;
    EXPECT_TRUE(same_bits(r.values, expected));
    EXPECT_EQ(r.unit, c.unit);
    EXPECT_EQ(r.label, c.label);
    EXPECT_EQ(r.warnings, std::vector<std::string>{path + ": " + c.warning});
    // The reader of data records alone, which never asks EDFlib, has
    // nothing to say of the text.
    const EdfResult records = read_edf_with(path, c.channel, EdfReader::records);
    ASSERT_EQ(records.status, Status::ok) << records.message;
    EXPECT_TRUE(same_bits(records.values, expected));
    EXPECT_TRUE(records.warnings.empty());
  }
  // The valid files need no word.
  for (const std::string* valid : {&holter_path, &plain}) {
    const EdfResult r = read_edf(*valid, 1);
    ASSERT_EQ(r.status, Status::ok) << r.message;
    EXPECT_TRUE(r.warnings.empty());
  }
}

// A count of data records of -1 (unknown: the recording was not closed) is
// the count of whole records the file's size holds; EDFlib refuses it, so
// the file is read from the format, to the bits EDFlib gives with the count
// written in, and a record cut short at the end is left out, saying so.
TEST(EdfRead, RecordCountOfMinusOneIsTheWholeRecordsTheFileHolds) {
  const std::string plain = scratch("plain_layout_records.edf");
  write_bytes(plain, testing::edf_bytes(plain_layout()));
  const std::string holter_path = holter_file();
  const std::string count = "its number of data records is -1 (unknown, a recording not closed): read as the ";
  struct Case {
    const char* name;
    const std::string* valid;
    std::size_t cut_short;  // bytes of a further record left at the end
    std::string unit;       // a unit patched in for signal 1; empty: none
    EdfChannel channel;
    int edflib_signal;
    std::string warning;  // after "PATH: ", without "; read without EDFlib"
  };
  const std::vector<Case> cases = {
      {"holter_open.edf", &holter_path, 0, "", by_number(1), 0, count + "6 whole records the file holds"},
      {"holter_cut.edf", &holter_path, 7, "", by_label("RR"), 2,
       count + "6 whole records the file holds, the 7 bytes after them, part of a record, left out"},
      {"holter_cut_degree.edf", &holter_path, 40, "\xB0", by_number(1), 0,
       "signal 1's unit holds a byte outside ASCII (0xB0); " + count +
           "6 whole records the file holds, the 40 bytes after them, part of a record, left out"},
      {"plain_open.edf", &plain, 1, "", by_number(2), 1,
       count + "3 whole records the file holds, the 1 byte after them, part of a record, left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes = file_bytes(*c.valid);
    bytes = with_field(bytes, 236, 8, "-1");
    const std::size_t ns = (c.valid == &holter_path) ? 4 : 2;
    if (!c.unit.empty()) bytes = with_field(bytes, testing::edf_field_offset(ns, testing::EdfField::unit, 0), 8, c.unit);
    bytes.insert(bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(256 * (ns + 1)),
                 bytes.begin() + static_cast<std::ptrdiff_t>(256 * (ns + 1) + c.cut_short));
    const std::string path = scratch(c.name);
    write_bytes(path, bytes);
    EXPECT_TRUE(edflib_finds_format_errors(path));
    const std::vector<double> expected = edflib_values(*c.valid, c.edflib_signal);
    for (EdfReader reader : {EdfReader::edflib, EdfReader::records}) {
      const bool edflib = reader == EdfReader::edflib;
      SCOPED_TRACE(edflib ? "edflib" : "records");
      const EdfResult r = read_edf_with(path, c.channel, reader);
      ASSERT_EQ(r.status, Status::ok) << r.message;
      EXPECT_TRUE(same_bits(r.values, expected));
      ASSERT_EQ(r.segments.size(), 1u);
      EXPECT_EQ(r.segments[0].count, expected.size());
      // The reader of records alone says nothing of a unit it never showed EDFlib.
      std::string warning = path + ": " + (edflib || c.unit.empty() ? c.warning : c.warning.substr(c.warning.find(count)));
      if (edflib) warning += "; read without EDFlib";
      EXPECT_EQ(r.warnings, std::vector<std::string>{warning});
    }
  }
  // An EDF+D file is read from the format anyway: the count is all there is to say.
  const std::vector<FixtureSignal> signals = {{"RR", 2, 0, 3000, 0, 30000, "ms"}};
  const std::string written = scratch("discontinuous_source.edf");
  write_with_edflib(written, signals, 3);
  const std::string gaps = scratch("discontinuous_open.edf");
  write_bytes(gaps, with_field(discontinuous(written, signals, {"+0", "+1", "+5"}), 236, 8, "-1"));
  const EdfResult d = read_edf(gaps, "RR");
  ASSERT_EQ(d.status, Status::ok) << d.message;
  EXPECT_EQ(d.values.size(), 7u);
  EXPECT_EQ(d.segments.size(), 2u);
  EXPECT_EQ(d.warnings, std::vector<std::string>{gaps + ": " + count + "3 whole records the file holds"});
  // Less than one record: nothing to read.
  std::vector<unsigned char> header(file_bytes(holter_path));
  header.resize(256 * 5 + 5);
  const std::string stub = scratch("open_stub.edf");
  write_bytes(stub, with_field(header, 236, 8, "-1"));
  header.resize(256 * 5);
  const std::string empty = scratch("open_empty.edf");
  write_bytes(empty, with_field(header, 236, 8, "-1"));
  for (EdfReader reader : {EdfReader::edflib, EdfReader::records}) {
    EdfResult r = read_edf_with(stub, by_number(1), reader);
    EXPECT_EQ(r.status, Status::no_data);
    EXPECT_EQ(r.message, stub + ": the file holds no data record (its number of data records is -1, and the 5 bytes "
                                "after its header are less than one record)");
    r = read_edf_with(empty, by_number(1), reader);
    EXPECT_EQ(r.status, Status::no_data);
    EXPECT_EQ(r.message, empty + ": the file holds no data record");
  }
}

// A header that breaks the format in a way its numbers do not depend on (a
// date or time written with another separator than '.', an EDF+ patient or
// recording field not in EDF+'s subfields, a count of records short of the
// records the file holds) is refused whole by EDFlib: the file is read from
// the format, to the bits EDFlib gives for its conforming copy, with one
// line naming every fault in the header's order. A count short of the file
// is told by both readers; the faults of the header only when EDFlib
// refused them.
TEST(EdfRead, HeaderFormFaultsAreReadWithoutEdflibToItsBits) {
  using testing::EdfField;
  using testing::edf_field_offset;
  const std::string plain = scratch("plain_layout_form.edf");
  write_bytes(plain, testing::edf_bytes(plain_layout()));
  const std::string holter_path = holter_file();
  struct Patch {
    std::size_t offset, width;
    std::string text;
  };
  struct Case {
    const char* name;
    const std::string* valid;  // the conforming file whose header is patched
    std::vector<Patch> patches;
    int records;         // the header's count of records; 0: the file's own
    std::size_t extra;   // bytes after the records, a copy of the first record's first bytes
    int signal;          // from 1; EDFlib's number in the valid file is signal - 1 (its annotations come last)
    std::string faults;  // the faults of the header, after "PATH: "
    std::string count;   // the records left unread, after the faults
  };
  const Patch slash_date{168, 8, "02/01/20"}, free_patient{8, 80, "Jane Doe"};
  const std::string short_count = "its number of data records is ";
  const std::vector<Case> cases = {
      {"date_slash.edf", &holter_path, {slash_date}, 0, 0, 1, "its start date '02/01/20' is not written dd.mm.yy", ""},
      {"date_dash.edf", &plain, {{168, 8, "02-01-20"}}, 0, 0, 2, "its start date '02-01-20' is not written dd.mm.yy",
       ""},
      {"time_colon.edf", &holter_path, {{176, 8, "03:04:05"}}, 0, 0, 3,
       "its start time '03:04:05' is not written hh.mm.ss", ""},
      {"patient_free.edf", &holter_path, {free_patient}, 0, 0, 1,
       "its patient field 'Jane Doe' is not EDF+'s subfields 'code sex birthdate name' (X for unknown)", ""},
      {"patient_sex.edf", &holter_path, {{8, 80, "MCH-0234567 f 02-MAY-1951 Haagse_Harry"}}, 0, 0, 2,
       "its patient field 'MCH-0234567 f 02-MAY-1951 Haagse_Harry' gives sex 'f', not EDF+'s F, M or X", ""},
      {"patient_birthdate.edf", &holter_path, {{8, 80, "X M 2-MAY-1951 X"}}, 0, 0, 1,
       "its patient field 'X M 2-MAY-1951 X' gives birthdate '2-MAY-1951', not EDF+'s dd-MMM-yyyy (02-AUG-1951) or X",
       ""},
      {"recording_free.edf", &holter_path, {{88, 80, "ward 3"}}, 0, 0, 1,
       "its recording field 'ward 3' is not EDF+'s subfields 'Startdate dd-MMM-yyyy investigation investigator "
       "equipment' (X for unknown)",
       ""},
      {"recording_short.edf", &holter_path, {{88, 80, "Startdate 02-JAN-2020 PSG-1234"}}, 0, 0, 1,
       "its recording field 'Startdate 02-JAN-2020 PSG-1234' is not EDF+'s subfields 'Startdate dd-MMM-yyyy "
       "investigation investigator equipment' (X for unknown)",
       ""},
      {"recording_date.edf", &holter_path, {{88, 80, "Startdate 2020-01-02 X X X"}}, 0, 0, 1,
       "its recording field 'Startdate 2020-01-02 X X X' gives start date '2020-01-02', not EDF+'s dd-MMM-yyyy "
       "(02-AUG-1951) or X",
       ""},
      // Digits without their leading zero, as the format's FAQ has met them.
      {"date_unpadded.edf", &holter_path, {{168, 8, " 2. 1.20"}}, 0, 0, 1,
       "its start date '2. 1.20' is not written dd.mm.yy", ""},
      // The header's start date is 02.01.20: EDF+ reads its year as 2020.
      {"recording_other_day.edf", &holter_path, {{88, 80, "Startdate 03-JAN-2020 X X X"}}, 0, 0, 2,
       "its recording field 'Startdate 03-JAN-2020 X X X' gives start date '03-JAN-2020', another day than its start "
       "date '02.01.20'",
       ""},
      {"recording_other_century.edf", &holter_path, {{88, 80, "Startdate 02-JAN-1920 X X X"}}, 0, 0, 1,
       "its recording field 'Startdate 02-JAN-1920 X X X' gives start date '02-JAN-1920', another day than its start "
       "date '02.01.20'",
       ""},
      {"slash_other_startdate.edf", &holter_path, {slash_date, {88, 80, "Startdate 03-JAN-2020 X X X"}}, 0, 0, 1,
       "its recording field 'Startdate 03-JAN-2020 X X X' gives start date '03-JAN-2020', another day than its start "
       "date '02/01/20'; its start date '02/01/20' is not written dd.mm.yy",
       ""},
      {"records_short.edf", &holter_path, {}, 4, 0, 1, "",
       short_count + "4, fewer than the file holds: the 312 bytes after them (2 whole records) left unread"},
      {"records_short_part.edf", &holter_path, {}, 5, 7, 3, "",
       short_count + "5, fewer than the file holds: the 163 bytes after them (1 whole record and 7 bytes) left unread"},
      {"plain_part.edf", &plain, {}, 0, 3, 1, "",
       short_count + "3, fewer than the file holds: the 3 bytes after them (part of a record) left unread"},
      {"patient_and_date.edf", &holter_path, {slash_date, free_patient}, 0, 0, 2,
       "its patient field 'Jane Doe' is not EDF+'s subfields 'code sex birthdate name' (X for unknown); its start date "
       "'02/01/20' is not written dd.mm.yy",
       ""},
      {"unit_time_and_count.edf",
       &holter_path,
       {{edf_field_offset(4, EdfField::unit, 0), 8, "\xB5V"}, {176, 8, "03 04 05"}},
       5,
       0,
       1,
       "its start time '03 04 05' is not written hh.mm.ss; signal 1's unit holds a byte outside ASCII (0xB5)",
       short_count + "5, fewer than the file holds: the 156 bytes after them (1 whole record) left unread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> valid = file_bytes(*c.valid);
    const std::size_t ns = c.valid == &holter_path ? 4 : 2, header = 256 * (ns + 1);
    const std::size_t record = (valid.size() - header) / (c.valid == &holter_path ? 6 : 3);
    ASSERT_EQ(record, c.valid == &holter_path ? 156u : 24u);
    // The conforming copy: the valid file holding the records the header counts.
    std::vector<unsigned char> conforming = valid;
    if (c.records > 0) {
      conforming.resize(header + static_cast<std::size_t>(c.records) * record);
      conforming = with_field(conforming, 236, 8, std::to_string(c.records));
    }
    const std::string conforming_path = scratch(std::string("conforming_") + c.name);
    write_bytes(conforming_path, conforming);
    std::vector<unsigned char> bytes = valid;
    if (c.records > 0) bytes = with_field(bytes, 236, 8, std::to_string(c.records));
    for (const Patch& p : c.patches) bytes = with_field(bytes, p.offset, p.width, p.text);
    bytes.insert(bytes.end(), valid.begin() + static_cast<std::ptrdiff_t>(header),
                 valid.begin() + static_cast<std::ptrdiff_t>(header + c.extra));
    const std::string path = scratch(c.name);
    write_bytes(path, bytes);
    EXPECT_TRUE(edflib_finds_format_errors(path));
    const std::vector<double> expected = edflib_values(conforming_path, c.signal - 1);
    ASSERT_FALSE(expected.empty());
    std::string line = c.faults;
    if (!c.count.empty()) line += (line.empty() ? "" : "; ") + c.count;
    const EdfResult r = read_edf_with(path, by_number(c.signal), EdfReader::edflib);
    ASSERT_EQ(r.status, Status::ok) << r.message;
    EXPECT_TRUE(same_bits(r.values, expected));
    EXPECT_EQ(r.warnings, std::vector<std::string>{path + ": " + line + "; read without EDFlib"});
    // The reader of data records alone never asks EDFlib: it tells the
    // count alone.
    const EdfResult records = read_edf_with(path, by_number(c.signal), EdfReader::records);
    ASSERT_EQ(records.status, Status::ok) << records.message;
    EXPECT_TRUE(same_bits(records.values, expected));
    EXPECT_EQ(records.warnings, c.count.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{path + ": " + c.count});
  }
  // An EDF+D file is read from the format anyway: the count is all there is to say.
  const std::vector<FixtureSignal> signals = {{"RR", 2, 0, 3000, 0, 30000, "ms"}};
  const std::string written = scratch("discontinuous_longer_source.edf");
  write_with_edflib(written, signals, 3);
  std::vector<unsigned char> bytes = with_field(discontinuous(written, signals, {"+0", "+1", "+5"}), 168, 8, "02/01/20");
  bytes.insert(bytes.end(), 5, 0);
  const std::string gaps = scratch("discontinuous_longer.edf");
  write_bytes(gaps, bytes);
  const EdfResult d = read_edf(gaps, "RR");
  ASSERT_EQ(d.status, Status::ok) << d.message;
  EXPECT_EQ(d.values.size(), 7u);
  EXPECT_EQ(d.warnings, std::vector<std::string>{gaps + ": " + short_count +
                                                 "3, fewer than the file holds: the 5 bytes after them (part of a "
                                                 "record) left unread"});
}

// EDFlib refuses a header for any fault without saying which: a header
// with a fault told above and another that is not keeps EDFlib's refusal,
// as does a file cut short however its header is.
TEST(EdfRead, AFaultReadWithoutEdflibDoesNotHideAnotherFault) {
  using testing::EdfField;
  using testing::edf_field_offset;
  const std::vector<unsigned char> holter = file_bytes(holter_file());
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    Status status;
    std::string message;  // after "PATH"
  };
  const std::vector<unsigned char> degree = with_field(holter, edf_field_offset(4, EdfField::unit, 0), 8, "\xB0");
  // EDF+ without an annotation signal, which EDF+ requires.
  testing::LayoutFile no_keeper = plain_layout();
  no_keeper.reserved = "EDF+C";
  no_keeper.patient = "X X X X";
  no_keeper.recording = "Startdate 02-JAN-2020 X X X";
  no_keeper.signals[1].unit = "\xB0" "C";
  const std::vector<unsigned char> slash = with_field(holter, 168, 8, "02/01/20");
  const std::vector<unsigned char> cut_short(slash.begin(), slash.end() - 5);
  const std::vector<Case> cases = {
      // The annotation signal's digital minimum, which its samples do not use.
      {"degree_annotation_range.edf", with_field(degree, edf_field_offset(4, EdfField::digital_min, 3), 8, "0"),
       Status::parse_error, ": EDFlib finds format errors in it"},
      {"degree_without_annotations.edf", testing::edf_bytes(no_keeper), Status::parse_error,
       ": EDFlib finds format errors in it"},
      {"slash_month_13.edf", with_field(holter, 168, 8, "02/13/20"), Status::parse_error,
       ": EDFlib finds format errors in it"},
      {"patient_count_blank.edf", with_field(with_field(holter, 8, 80, "Jane Doe"), 236, 8, " 6"), Status::parse_error,
       ": EDFlib finds format errors in it"},
      {"slash_cut_short.edf", cut_short, Status::read_error,
       ": the file ends inside data record 6 of 6 (151 of its 156 bytes): the file is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch(c.name);
    write_bytes(path, c.bytes);
    const EdfResult r = read_edf_with(path, by_number(1), EdfReader::edflib);
    EXPECT_EQ(r.status, c.status) << r.message;
    EXPECT_EQ(r.message, path + c.message);
    EXPECT_TRUE(r.values.empty());
    EXPECT_TRUE(r.warnings.empty());
  }
}

// EDF+ lets a file hold annotation signals alone (and then a data record
// may last 0 s): no signal to read, whatever the channel asked for.
TEST(EdfRead, AFileOfAnnotationsAloneHoldsNoSignal) {
  using testing::LayoutFile;
  using testing::LayoutSignal;
  LayoutSignal keeper;
  keeper.annotations = true;
  keeper.samples_per_record = 20;
  keeper.annotation = std::string("+1.5\x14Lights off\x14") + '\0';
  struct Case {
    const char* name;
    std::string duration;
    int records;
    int keepers;
  };
  const Case cases[] = {
      {"lights.edf", "0", 1, 1},
      {"scoring.edf", "0", 3, 1},
      {"timed.edf", "1", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFile f;
    f.duration = c.duration;
    f.records = c.records;
    f.signals.assign(static_cast<std::size_t>(c.keepers), keeper);
    const std::string path = scratch(c.name);
    write_bytes(path, testing::edf_bytes(f));
    for (const EdfChannel& channel : {by_number(0), by_number(1), by_label("EDF Annotations"), by_number(7), by_label("x")})
      for (EdfReader reader : {EdfReader::edflib, EdfReader::records}) {
        const EdfResult r = read_edf_with(path, channel, reader);
        EXPECT_EQ(r.status, Status::no_data);
        EXPECT_EQ(r.message, path + " holds only annotations, no signal");
      }
  }
  // A duration of 0 is for those files alone.
  LayoutFile with_signal;
  with_signal.duration = "0";
  with_signal.signals = {LayoutSignal{"ECG"}, keeper};
  const std::string mixed = scratch("mixed_zero.edf");
  write_bytes(mixed, testing::edf_bytes(with_signal));
  EdfResult r = read_edf(mixed, 1);
  EXPECT_EQ(r.status, Status::parse_error);
  EXPECT_EQ(r.message, mixed + ": damaged EDF header: its data record duration '0' is not a positive number of seconds "
                               "(0 is for a file of annotations alone)");
  // In plain EDF, "EDF Annotations" is a label like another: its samples are read.
  LayoutFile plain;
  plain.reserved = "";
  plain.duration = "0";
  plain.signals = {LayoutSignal{"EDF Annotations"}};
  const std::string plain_path = scratch("plain_zero.edf");
  write_bytes(plain_path, testing::edf_bytes(plain));
  r = read_edf(plain_path);
  EXPECT_EQ(r.status, Status::parse_error);
  EXPECT_EQ(r.message, plain_path + ": damaged EDF header: its data record duration '0' is not a positive number of "
                                    "seconds");
  plain.duration = "1";
  write_bytes(plain_path, testing::edf_bytes(plain));
  r = read_edf(plain_path);
  ASSERT_EQ(r.status, Status::ok) << r.message;
  EXPECT_TRUE(same_bits(r.values, edflib_values(plain_path, 0)));
}

// EDFlib refuses to open a file it has open already: without the reader's
// lock, threads that read the same file at once would fail in turn. (Only
// the overlap of the reads can show a missing lock, so this catches one
// often but not always; with the lock it passes every time.)
// Half the threads read a copy whose unit EDFlib refuses, which each
// reads without it once EDFlib has said so under the lock.
TEST(EdfRead, ManyThreadsReadTheSameFile) {
  const std::string path = scratch("long.edf"), refused = scratch("long_degree.edf");
  write_with_edflib(path, kHolter, 3000);
  write_bytes(refused, with_field(file_bytes(path), testing::edf_field_offset(4, testing::EdfField::unit, 0), 8, "\xB0"));
  const std::vector<double> expected = edflib_values(path, 0);
  std::vector<EdfResult> results(8);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < static_cast<int>(results.size())) std::this_thread::yield();
      results[t] = read_edf(t % 2 == 0 ? path : refused, "ECG II");
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < results.size(); ++t) {
    const EdfResult& r = results[t];
    ASSERT_EQ(r.status, Status::ok) << r.message;
    EXPECT_TRUE(same_bits(r.values, expected));
    EXPECT_EQ(r.warnings.size(), t % 2);
  }
}

TEST(EdfFile, RecognisedByNameOrByAPlausibleHeader) {
  const std::string renamed = scratch("holter.dat");
  write_bytes(renamed, file_bytes(holter_file()));
  // A text of numbers that starts with EDF's version field.
  std::string numbers = "0       1 2 3\n";
  while (numbers.size() < 600) numbers += "12.5 13.25 14\n";
  const std::string number_file = scratch("numbers.txt");
  write_text(number_file, numbers);
  const std::string short_file = scratch("short.txt");
  write_text(short_file, "0       \n");
  struct Case {
    std::string path;
    bool edf;
  };
  const Case cases[] = {
      {scratch("absent.EDF"), true},  // by its name, even before it exists
      {scratch("absent.bdf"), true},
      {renamed, true},
      {number_file, false},
      {short_file, false},
      {scratch("absent.txt"), false},
      {scratch_dir().string(), false},
      {"-", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_edf_file(c.path), c.edf) << c.path;
  const EdfResult r = read_edf(renamed, "RR");
  EXPECT_EQ(r.status, Status::ok) << r.message;
}

TEST(EdfHeader, SecondsAreReadToTheTick) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t ticks;
  };
  const Case cases[] = {
      {"1", true, 10000000},          {"+0.5", true, 5000000},          {"-3", true, -30000000},
      {"0.00000015", true, 1},        {" 12.25  ", true, 122500000},    {"7.", true, 70000000},
      {".25", true, 2500000},         {"", false, 0},                   {"+", false, 0},
      {"1.2.3", false, 0},            {"1e3", false, 0},                {"123456789012", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t ticks = -99;
    EXPECT_EQ(parse_edf_seconds(c.text, std::strlen(c.text), ticks), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ticks, c.ticks) << c.text;
    }
  }
}

}  // namespace
}  // namespace nongauss
