// read_wfdb_annotations: a record's header and one of its annotation files.
#include <new>
#include <string>
#include <vector>

#include "input/open_input.h"
#include "input/wfdb_annotations.h"
#include "input/wfdb_header.h"
#include "nongauss/nongauss.h"

namespace nongauss {

namespace {

// The whole content of a file through the input door (gzip by content),
// or false with the status and the reason.
bool read_whole(const std::string& path, std::vector<unsigned char>& bytes, Status& status, std::string& why) {
  // With this false, a path of "-" names a file rather than standard input.
  InputRequest request;
  request.dash_is_standard_input = false;
  OpenedInput in = open_input(path, request);
  // Every open failure is reported as cannot_open, whatever in.status holds.
  if (in.status != Status::ok) {
    status = Status::cannot_open;
    why = open_failure_text(in);
    return false;
  }
  char buffer[1 << 16];
  try {
    for (;;) {
      const long got = in.bytes->read(buffer, sizeof buffer);
      // A read of 0 is the end of the data, and a negative one is an error. On error, `bytes`
      // keeps what was read so far.
      if (got == 0) return true;
      if (got < 0) {
        status = Status::read_error;
        why = in.bytes->error();
        return false;
      }
      // A refused growth throws bad_alloc, which the handler below reports as numerical_failure.
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
  } catch (const std::bad_alloc&) {
    status = Status::numerical_failure;
    why = "insufficient memory";
    return false;
  }
}

bool ends_with(const std::string& s, const char* suffix) {
  const std::string t(suffix);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

WfdbAnnotations read_wfdb_annotations(const std::string& record, const std::string& annotator) {
  WfdbAnnotations out;
  std::string base = record;
  // Stripping ".hea" lets "data/100" and "data/100.hea" name the same record. With annotator
  // "atr", the header is "data/100.hea" and the annotations are "data/100.atr".
  if (ends_with(base, ".hea")) base.resize(base.size() - 4);
  out.header_path = base + ".hea";
  out.annotation_path = base + "." + annotator;
  // Each failure prefixes the message with the file it concerns, empties the annotations, and
  // moves out the partly filled result.
  auto fail = [&](Status status, const std::string& file, const std::string& what) {
    out.status = status;
    out.message = file + ": " + what;
    out.annotations.clear();
    return std::move(out);
  };
  // An empty name, or one ending in '/', names only a directory and no record.
  if (base.empty() || base.back() == '/')
    return fail(Status::invalid_option, record, "no record name");
  // A '/' in the annotator would make the suffix point into another directory.
  if (annotator.empty() || annotator.find('/') != std::string::npos)
    return fail(Status::invalid_option, record, "the annotator '" + annotator + "' is not a file suffix");

  std::vector<unsigned char> bytes;
  Status status = Status::ok;
  std::string why;
  if (!read_whole(out.header_path, bytes, status, why))
    return fail(status, out.header_path, "cannot read the header: " + why);
  const RecordLine line = parse_record_line(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!line.ok) return fail(Status::parse_error, out.header_path, line.error);
  out.sampling_freq = line.sampling_freq;
  out.segments = line.segments;

  // The buffer is reused for the annotation file after the header has been parsed from it.
  bytes.clear();
  if (!read_whole(out.annotation_path, bytes, status, why)) {
    std::string what = "cannot read the annotations: " + why;
    // A multi-segment record (segments > 0) gets an extra hint, because only the top-level
    // annotation file is tried.
    if (line.segments > 0) what += " (the segments' own annotation files of a multi-segment record are not joined)";
    return fail(status, out.annotation_path, what);
  }
  AnnotationReading reading = parse_mit_annotations(bytes.data(), bytes.size());
  // Data that ends early counts as a read error; any other refusal counts as a parse error.
  if (!reading.ok)
    return fail(reading.truncated ? Status::read_error : Status::parse_error, out.annotation_path, reading.error);
  // Each sample is turned into seconds by dividing by the header's sampling frequency. At 360 Hz,
  // sample 720 lies at 2 s.
  try {
    out.annotations.reserve(reading.annotations.size());
    for (const Annotation& a : reading.annotations)
      out.annotations.push_back({a.sample, static_cast<double>(a.sample) / out.sampling_freq, annotation_mnemonic(a.code)});
  } catch (const std::bad_alloc&) {
    return fail(Status::numerical_failure, out.annotation_path, "insufficient memory for the annotations");
  }
  return out;
}

}  // namespace nongauss
