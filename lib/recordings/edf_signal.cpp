#include "recordings/edf_signal.h"

#include <edflib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "recordings/edf_header.h"
#include "recordings/edf_records.h"

namespace nongauss {

namespace {

// Every use of EDFlib, from open to close, holds this lock: its open and
// close change tables shared by all its files without a lock of their own,
// and it refuses to open a file it has open already, which two threads
// reading the same file at once would otherwise meet.
std::mutex edflib_lock;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Every signal of the header, counted once, annotation signals included:
// "3 signals, 1 of them annotations (1 'ECG', 2 'RR', 3 'EDF Annotations'
// (annotations))".
std::string signals_text(const EdfHeader& h) {
  std::size_t annotations = 0;
  std::string list;
  for (std::size_t s = 0; s < h.signals.size(); ++s) {
    if (s > 0) list += ", ";
    list += std::to_string(s + 1) + " '" + h.signals[s].label + "'";
    if (h.signals[s].annotations) {
      list += " (annotations)";
      ++annotations;
    }
  }
  std::string text = std::to_string(h.signals.size()) + (h.signals.size() == 1 ? " signal" : " signals");
  if (annotations > 0) text += ", " + std::to_string(annotations) + " of them annotations";
  return text + " (" + list + ")";
}

EdfResult failure(Status status, std::string message) {
  EdfResult r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

// The position (from 0) of the signal the channel names, or a failure.
bool choose_signal(const std::string& path, const EdfHeader& h, const EdfChannel& channel, std::size_t& signal,
                   EdfResult& failed) {
  const std::size_t ns = h.signals.size();
  if (channel.index > 0) {
    if (static_cast<std::size_t>(channel.index) > ns) {
      failed = failure(Status::invalid_option,
                       path + ": no signal " + std::to_string(channel.index) + ": the file has " + signals_text(h));
      return false;
    }
    signal = static_cast<std::size_t>(channel.index) - 1;
  } else if (channel.index == 0) {
    std::size_t ordinary = 0;
    for (std::size_t s = 0; s < ns; ++s)
      if (!h.signals[s].annotations) {
        signal = s;
        ++ordinary;
      }
    if (ordinary != 1) {
      failed = failure(Status::invalid_option,
                       path + ": name one signal by label or number; the file has " + signals_text(h));
      return false;
    }
  } else {
    const std::string wanted = trim_blanks(channel.label);
    bool found = false;
    for (std::size_t s = 0; s < ns && !found; ++s)
      if (h.signals[s].label == wanted) {
        signal = s;
        found = true;
      }
    if (!found) {
      failed = failure(Status::invalid_option,
                       path + ": no signal labelled '" + wanted + "'; the file has " + signals_text(h));
      return false;
    }
  }
  if (h.signals[signal].annotations) {
    failed = failure(Status::invalid_option, path + ": signal " + std::to_string(signal + 1) + " '" +
                                                 h.signals[signal].label +
                                                 "' holds annotations, not samples; the file has " + signals_text(h));
    return false;
  }
  return true;
}

std::string edflib_error(int code) {
  switch (code) {
    case EDFLIB_MALLOC_ERROR: return "EDFlib ran out of memory";
    case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY: return "EDFlib cannot open it";
    case EDFLIB_FILE_CONTAINS_FORMAT_ERRORS: return "EDFlib finds format errors in it";
    case EDFLIB_MAXFILES_REACHED: return "EDFlib has too many files open";
    case EDFLIB_FILE_READ_ERROR: return "EDFlib cannot read it";
    case EDFLIB_FILE_ALREADY_OPENED: return "EDFlib has it open already";
    case EDFLIB_FILETYPE_ERROR: return "EDFlib does not take its file type";
    case EDFLIB_FILE_IS_DISCONTINUOUS: return "EDFlib refuses it as discontinuous";
    default: return "EDFlib refuses it (error " + std::to_string(code) + ")";
  }
}

// The signal through EDFlib. `signal` counts every signal of the header;
// EDFlib numbers those of EDF+ without its annotation signals. Returns
// EDFlib's error when it refuses to open the file (r is then that
// failure), else 0.
int read_with_edflib(const std::string& path, const EdfHeader& h, std::size_t signal, EdfResult& r) {
  int edflib_signal = static_cast<int>(signal);
  if (h.plus)
    for (std::size_t s = 0; s < signal; ++s)
      if (h.signals[s].annotations) --edflib_signal;
  const std::lock_guard<std::mutex> lock(edflib_lock);
  // Some 200 kB: too big for a thread's stack.
  auto hdr = std::make_unique<edf_hdr_struct>();
  if (edfopen_file_readonly(path.c_str(), hdr.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
    const int code = hdr->filetype;
    r = failure(code == EDFLIB_MALLOC_ERROR                ? Status::numerical_failure
                : code == EDFLIB_FILE_CONTAINS_FORMAT_ERRORS ? Status::parse_error
                                                             : Status::read_error,
                path + ": " + edflib_error(code));
    return code != 0 ? code : EDFLIB_FILE_READ_ERROR;
  }
  if (edflib_signal >= hdr->edfsignals || trim_blanks(hdr->signalparam[edflib_signal].label) != h.signals[signal].label) {
    edfclose_file(hdr->handle);
    r = failure(Status::read_error, path + ": EDFlib does not see signal " + std::to_string(signal + 1) + " '" +
                                        h.signals[signal].label + "' where the header has it");
    return 0;
  }
  const long long total = hdr->signalparam[edflib_signal].smp_in_file;
  r.values.resize(static_cast<std::size_t>(total));
  // EDFlib reads at most INT_MAX samples per call.
  constexpr long long chunk = 1 << 24;
  for (long long done = 0; done < total;) {
    const int n = static_cast<int>(total - done < chunk ? total - done : chunk);
    const int got = edfread_physical_samples(hdr->handle, edflib_signal, n, r.values.data() + done);
    if (got != n) {
      edfclose_file(hdr->handle);
      r = failure(Status::read_error, path + ": EDFlib failed reading sample " + std::to_string(done + 1) + " of " +
                                          std::to_string(total));
      return 0;
    }
    done += n;
  }
  edfclose_file(hdr->handle);
  r.segments.push_back({0, r.values.size(), 0.0});
  return 0;
}

// Whether EDFlib opens a copy of the file with its header mended: each
// fault of format_faults given its conforming text, a count of -1 the
// whole records the file holds, and bytes after the counted records left
// out. EDFlib refuses a file for any fault without saying which: this
// tells whether the faults named here are all it finds in the header. The
// copy holds the file's first record and no more data, the size of the
// records after it a hole of zeros that takes no room. A file that holds
// no whole record has nothing to show it, and then nothing is read from it
// whichever reader reads it: true. False when the copy cannot be made (the
// faults are then not known to be all).
bool edflib_takes_conforming_copy(std::FILE* file, std::vector<unsigned char> header, const EdfHeader& h) {
  if (h.records == 0) return true;
  auto put = [&](std::size_t offset, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i)
      header[offset + i] = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
  };
  for (const EdfFormatFault& fault : h.format_faults) put(fault.offset, fault.width, fault.conforming);
  if (h.records_unknown) put(236, 8, std::to_string(h.records));
  std::vector<unsigned char> record(static_cast<std::size_t>(h.record_bytes));
  if (pread(fileno(file), record.data(), record.size(), static_cast<off_t>(h.header_bytes)) !=
      static_cast<ssize_t>(record.size()))
    return false;
  // Removed when closed; EDFlib opens it by the name Linux gives its descriptor.
  const File copy(std::tmpfile());
  if (copy == nullptr || std::fwrite(header.data(), 1, header.size(), copy.get()) != header.size() ||
      std::fwrite(record.data(), 1, record.size(), copy.get()) != record.size() || std::fflush(copy.get()) != 0 ||
      ftruncate(fileno(copy.get()), static_cast<off_t>(h.header_bytes + h.records * h.record_bytes)) != 0)
    return false;
  const std::string name = "/proc/self/fd/" + std::to_string(fileno(copy.get()));
  const std::lock_guard<std::mutex> lock(edflib_lock);
  auto hdr = std::make_unique<edf_hdr_struct>();
  if (edfopen_file_readonly(name.c_str(), hdr.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) return false;
  edfclose_file(hdr->handle);
  return true;
}

std::string count_of(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

// The line telling how a file whose header breaks the format was read:
// its count of records unknown or short of the file, or, when EDFlib
// refused it, what in its header breaks the format; empty when there is
// nothing to tell.
std::string reading_warning(const std::string& path, const EdfHeader& h, const EdfRecordsReading& records,
                            bool without_edflib) {
  std::vector<std::string> parts;
  if (without_edflib) {
    // The faults of text told at the first of them, the others counted.
    const auto text_faults = static_cast<std::size_t>(std::count_if(
        h.format_faults.begin(), h.format_faults.end(), [](const EdfFormatFault& f) { return f.text; }));
    bool text_told = false;
    for (const EdfFormatFault& fault : h.format_faults) {
      if (!fault.text) {
        parts.push_back(fault.what);
      } else if (!text_told) {
        std::string part = fault.what;
        const std::size_t others = text_faults - 1;
        if (others > 0)
          part += ", and " + std::to_string(others) + (others == 1 ? " other entry" : " other entries") + " likewise";
        parts.push_back(part);
        text_told = true;
      }
    }
  }
  if (h.records_unknown) {
    std::string part = "its number of data records is -1 (unknown, a recording not closed): read as the " +
                       count_of(records.records, " whole record", " whole records") + " the file holds";
    if (records.partial_record_bytes > 0)
      part += ", the " + count_of(records.partial_record_bytes, " byte", " bytes") +
              " after them, part of a record, left out";
    parts.push_back(part);
  }
  if (h.unread_bytes > 0) {
    const std::int64_t whole = h.unread_bytes / h.record_bytes, rest = h.unread_bytes % h.record_bytes;
    std::string after = whole == 0  ? "part of a record"
                        : rest == 0 ? count_of(whole, " whole record", " whole records")
                                    : count_of(whole, " whole record", " whole records") + " and " +
                                          count_of(rest, " byte", " bytes");
    parts.push_back("its number of data records is " + std::to_string(h.records) + ", fewer than the file holds: the " +
                    count_of(h.unread_bytes, " byte", " bytes") + " after them (" + after + ") left unread");
  }
  if (parts.empty()) return {};
  std::string line = path + ": " + parts.front();
  for (std::size_t k = 1; k < parts.size(); ++k) line += "; " + parts[k];
  if (without_edflib) line += "; read without EDFlib";
  return line;
}

EdfResult read_edf_throwing(const std::string& path, const EdfChannel& channel, EdfReader reader) {
  File file(std::fopen(path.c_str(), "rb"));
  struct stat info {};
  if (file == nullptr || fstat(fileno(file.get()), &info) != 0)
    return failure(Status::cannot_open, path + ": cannot open: " + std::generic_category().message(errno));
  if (S_ISDIR(info.st_mode))
    return failure(Status::cannot_open, path + ": cannot open: " + std::generic_category().message(EISDIR));
  std::vector<unsigned char> bytes(256);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  EdfHeaderReading reading = parse_edf_file_header(bytes.data(), bytes.size());
  if (!reading.ok) {
    const bool edf_version = bytes.size() >= 8 && (std::memcmp(bytes.data(), "0       ", 8) == 0 ||
                                                   (bytes[0] == 0xff && std::memcmp(bytes.data() + 1, "BIOSEMI", 7) == 0));
    return failure(Status::parse_error,
                   path + (edf_version ? ": damaged EDF header: " : ": not an EDF file: ") + reading.error);
  }
  bytes.resize(static_cast<std::size_t>(reading.header.header_bytes));
  bytes.resize(256 + std::fread(bytes.data() + 256, 1, bytes.size() - 256, file.get()));
  // The size of a regular file; a pipe or device has none (-1): its
  // records are read as its header counts them.
  const std::int64_t file_bytes = S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : -1;
  reading = parse_edf_signals(std::move(reading), bytes.data(), bytes.size(), file_bytes);
  if (!reading.ok)
    return failure(reading.truncated ? Status::read_error : Status::parse_error,
                   path + (reading.truncated ? ": " : ": damaged EDF header: ") + reading.error);
  const EdfHeader& h = reading.header;
  if (h.annotations_only()) return failure(Status::no_data, path + " holds only annotations, no signal");
  std::size_t signal = 0;
  EdfResult r;
  if (!choose_signal(path, h, channel, signal, r)) return r;
  if (h.records == 0 && !h.records_unknown) return failure(Status::no_data, path + ": the file holds no data record");
  bool without_edflib = false;
  if (reader == EdfReader::edflib && !h.discontinuous) {
    const int refused = read_with_edflib(path, h, signal, r);
    // EDFlib refuses a header that breaks the format in any way, however
    // sound its numbers: text outside ASCII, a date not written with '.',
    // an EDF+ field not in EDF+'s subfields, a count of records unknown or
    // short of the file. Such a file is read here instead, and the warning
    // says why, when the header mended of the faults found here is one
    // EDFlib opens: any other fault keeps its refusal.
    without_edflib = refused == EDFLIB_FILE_CONTAINS_FORMAT_ERRORS &&
                     (!h.format_faults.empty() || h.records_unknown || h.unread_bytes > 0) &&
                     edflib_takes_conforming_copy(file.get(), bytes, h);
    if (!without_edflib) {
      if (r.status == Status::ok) {
        r.sampling_freq = h.sampling_freq(h.signals[signal]);
        r.label = h.signals[signal].label;
        r.unit = h.signals[signal].unit;
      }
      return r;
    }
    r = EdfResult{};
  }
  EdfRecordsReading records = read_edf_records(file.get(), h, signal);
  if (records.status != Status::ok) return failure(records.status, path + ": " + records.error);
  if (records.records == 0)
    return failure(Status::no_data, path + ": the file holds no data record" +
                                        (records.partial_record_bytes > 0
                                             ? " (its number of data records is -1, and the " +
                                                   std::to_string(records.partial_record_bytes) +
                                                   (records.partial_record_bytes == 1 ? " byte" : " bytes") +
                                                   " after its header are less than one record)"
                                             : std::string()));
  r.sampling_freq = h.sampling_freq(h.signals[signal]);
  r.label = h.signals[signal].label;
  r.unit = h.signals[signal].unit;
  r.values = std::move(records.values);
  r.segments = std::move(records.segments);
  std::string warning = reading_warning(path, h, records, without_edflib);
  if (!warning.empty()) r.warnings.push_back(std::move(warning));
  return r;
}

}  // namespace

EdfResult read_edf_with(const std::string& path, const EdfChannel& channel, EdfReader reader) {
  try {
    return read_edf_throwing(path, channel, reader);
  } catch (const std::bad_alloc&) {
    return failure(Status::numerical_failure, path + ": out of memory for the signal");
  } catch (const std::length_error&) {
    return failure(Status::numerical_failure, path + ": out of memory for the signal");
  }
}

EdfResult read_edf(const std::string& path, int channel) {
  if (channel < 0) return failure(Status::invalid_option, path + ": signal numbers count from 1, not " + std::to_string(channel));
  return read_edf_with(path, EdfChannel{{}, channel}, EdfReader::edflib);
}

EdfResult read_edf(const std::string& path, const std::string& channel) {
  return read_edf_with(path, EdfChannel{channel, -1}, EdfReader::edflib);
}

bool is_edf_file(const std::string& path) {
  if (path.size() > 4) {
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (suffix == ".edf" || suffix == ".bdf") return true;
  }
  struct stat info {};
  if (path == "-" || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  File file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return false;
  unsigned char start[256];
  const std::size_t got = std::fread(start, 1, sizeof start, file.get());
  return plausible_edf_start(start, got);
}

}  // namespace nongauss
