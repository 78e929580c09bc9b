// EDF+ and BDF+ fixtures written through EDFlib's own writer, for the
// tests of the EDF reader and of the programs that use it.
#pragma once
#include <edflib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nongauss::testing {

// A folder of this test process for its fixtures, removed when the tests end.
inline std::filesystem::path scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() / ("nongauss_edf_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

class ScratchCleanup : public ::testing::Environment {
 public:
  void TearDown() override { std::filesystem::remove_all(scratch_dir()); }
};
inline const auto* const scratch_cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

inline std::string scratch(const std::string& name) { return (scratch_dir() / name).string(); }

struct FixtureSignal {
  const char* label;
  int samples_per_record;
  double physical_min, physical_max;
  int digital_min, digital_max;
  const char* unit;
};

// The digital sample k of signal s: a stride through the whole digital
// range, so that every scaling meets both extremes and many values between.
inline int digital_sample(const FixtureSignal& signal, int s, long k) {
  const long span = static_cast<long>(signal.digital_max) - signal.digital_min + 1;
  return static_cast<int>(signal.digital_min + (k * 7919 + s * 31) % span);
}

// Writes an EDF+ (or BDF+) file through EDFlib: `records` data records of
// `record_duration` (in EDFlib's 10 us units), the signals' digital
// samples from digital_sample. EDFlib adds its annotation signal last.
inline void write_with_edflib(const std::string& path, const std::vector<FixtureSignal>& signals, int records,
                       int record_duration = 100000, int filetype = EDFLIB_FILETYPE_EDFPLUS) {
  const int h = edfopen_file_writeonly(path.c_str(), filetype, static_cast<int>(signals.size()));
  ASSERT_GE(h, 0) << path;
  ASSERT_EQ(edf_set_datarecord_duration(h, record_duration), 0);
  ASSERT_EQ(edf_set_startdatetime(h, 2020, 1, 2, 3, 4, 5), 0);
  for (int s = 0; s < static_cast<int>(signals.size()); ++s) {
    const FixtureSignal& signal = signals[static_cast<std::size_t>(s)];
    ASSERT_EQ(edf_set_samplefrequency(h, s, signal.samples_per_record), 0);
    ASSERT_EQ(edf_set_physical_minimum(h, s, signal.physical_min), 0);
    ASSERT_EQ(edf_set_physical_maximum(h, s, signal.physical_max), 0);
    ASSERT_EQ(edf_set_digital_minimum(h, s, signal.digital_min), 0);
    ASSERT_EQ(edf_set_digital_maximum(h, s, signal.digital_max), 0);
    ASSERT_EQ(edf_set_label(h, s, signal.label), 0);
    ASSERT_EQ(edf_set_physical_dimension(h, s, signal.unit), 0);
  }
  for (int r = 0; r < records; ++r)
    for (int s = 0; s < static_cast<int>(signals.size()); ++s) {
      const FixtureSignal& signal = signals[static_cast<std::size_t>(s)];
      std::vector<int> buf(static_cast<std::size_t>(signal.samples_per_record));
      for (int k = 0; k < signal.samples_per_record; ++k)
        buf[static_cast<std::size_t>(k)] = digital_sample(signal, s, static_cast<long>(r) * signal.samples_per_record + k);
      ASSERT_EQ(edfwrite_digital_samples(h, buf.data()), 0);
    }
  ASSERT_EQ(edfclose_file(h), 0);
}

inline std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The header field at `offset` replaced by `text`, padded with blanks.
inline std::vector<unsigned char> with_field(std::vector<unsigned char> bytes, std::size_t offset, std::size_t width,
                                      const std::string& text) {
  for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
  return bytes;
}

// The bytes of an EDF+ file written by EDFlib (records of 1 s, signals
// `signals` then its annotation signal) made EDF+D, with record r's
// time-keeping annotation saying onset `onsets[r]`.
inline std::vector<unsigned char> discontinuous(const std::string& written, const std::vector<FixtureSignal>& signals,
                                         const std::vector<std::string>& onsets) {
  std::vector<unsigned char> bytes = file_bytes(written);
  const std::size_t ns = signals.size() + 1;
  const std::size_t header = 256 * (ns + 1);
  std::size_t ordinary = 0;
  for (const FixtureSignal& s : signals) ordinary += 2 * static_cast<std::size_t>(s.samples_per_record);
  const std::size_t record = (bytes.size() - header) / onsets.size();
  const std::size_t annotation_bytes = record - ordinary;
  bytes = with_field(bytes, 192, 44, "EDF+D");
  for (std::size_t r = 0; r < onsets.size(); ++r) {
    unsigned char* tal = bytes.data() + header + r * record + ordinary;
    EXPECT_EQ(tal[0], '+');  // EDFlib's own time-keeping annotation is there
    std::memset(tal, 0, annotation_bytes);
    const std::string text = onsets[r] + "\x14\x14";
    std::memcpy(tal, text.data(), text.size());
  }
  return bytes;
}

}  // namespace nongauss::testing
