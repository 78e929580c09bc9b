// nongauss: how far the increments of a series at a coarse-graining scale
// depart from a Gaussian, from the cumulants of ln|increment|.
//
// The one public header of the library. Every function here returns its
// failures as values: none ends the process, throws, or writes to the
// standard streams, and all may be called from many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nongauss {

// The library's version, "MAJOR.MINOR.PATCH".
const char* version();

// The least-squares fit of the detrending trend.
//   normal_equations: the normal equations of the monomials 1, x, ..., x^N of
//     the window abscissae 1..2n (the classic numbers); they lose the fit
//     when the normal matrix is ill conditioned (high orders, large n).
//   svd: the singular value decomposition of the same design matrix,
//     singular values below 1e-10 of the largest set to zero, which drops
//     terms at high orders (status rank_deficient).
//   orthogonal: a projection on polynomials orthonormal over the window's
//     centred and scaled abscissae: the least-squares fit at every order.
enum class FitMethod { normal_equations, svd, orthogonal };

// The null hypothesis the surrogates of analyse_scales stand for.
//   phase: Fourier phase randomisation (Theiler et al. 1992), Gaussian
//     series with the same periodogram; null: a linear Gaussian process.
//   iaaft: iterative amplitude-adjusted Fourier transform (Schreiber &
//     Schmitz 1996), the same values in a new order with nearly the same
//     periodogram; null: a linear Gaussian process seen through a fixed
//     monotone function.
enum class SurrogateKind { phase, iaaft };

// What the analysis does with a gap: a value that is not a number or is
// infinite (the table reader puts NaN where a value is missing).
enum class GapPolicy {
  fail,   // a series with a gap gets status gaps, and no estimate
  split,  // cut at the gaps into segments; no increment spans a gap
};

enum class Status {
  ok,
  too_short,          // no increment (fewer than n samples, 2n with detrending), or only the median's own
  scale_overflow,     // scale * sampling_freq does not fit a 32-bit signed integer
  numerical_failure,  // a singular fit, a decomposition that did not converge, memory refused
  cannot_open,        // the file could not be opened
  no_data,            // the file holds no number
  read_error,         // reading failed after some values
  non_finite,         // a NaN or infinite value where the method needs finite ones
  invalid_option,     // an option outside its domain (a negative count, a level outside (0, 1))
  gaps,               // missing values, and the gap policy refuses them
  parse_error,        // a table field that is neither a number nor a missing marker
  // Increments that are 0, or below 1e-12 of the largest, among those that
  // enter the log sums: ln|0| is undefined.
  zero_increments,
  // The SVD fit set singular values to zero: the trend removed is of lower
  // order than the one asked for.
  rank_deficient,
};

// The word for a status in the scan's table: "ok", "too_short", ...
const char* status_name(Status status);

struct Options {
  int scale = 1;          // W; values below 1 are taken as 1
  int sampling_freq = 1;  // f; values below 1 are taken as 1; n = W * f samples per increment
  int trend_order = 0;    // polynomial order removed per window; < 1: none; above n - 1: n - 1
  FitMethod fit = FitMethod::normal_equations;
  bool backward = false;  // with detrending, also the pass over the series read from its end
  bool median = false;    // centre the increments on their median instead of their mean
  GapPolicy gaps = GapPolicy::fail;
};

// The options as the analysis applies them (the limits above), and n.
// status is scale_overflow when W * f exceeds 2147483647, ok otherwise.
struct LimitedOptions {
  Status status = Status::ok;
  Options options;
  std::int64_t samples = 1;  // n = W * f
};
LimitedOptions limit_options(const Options& options);

inline constexpr double not_computed = std::numeric_limits<double>::quiet_NaN();

// Every count of a Result is a std::int64_t.
//
// What fails, besides the options and the series' length (too_short when
// K < 1): with median centring and K odd, the increment at the median's
// place is exactly the centre and is left out of the log sums, which run
// over the other K - 1 (too_short when none is left); among the increments
// that enter the sums, all finite, any within 1e-12 of the largest in
// absolute value gives zero_increments ("Z of K' centred increments are
// 0 (or below 1e-12 of the largest): ln|0| is undefined\n"); an SVD fit
// that dropped terms gives rank_deficient ("Z of M polynomial terms dropped
// (singular values below 1e-10 of the largest): the trend removed is of
// lower order"), its K, zeros, mu3, lambda and lambda2 those of the trend
// that was removed (what the nongauss tool prints after its warning).
struct Result {
  Status status = Status::ok;
  std::string message;          // what the nongauss tool prints for this failure; empty when ok
  std::int64_t samples = 0;     // n = W * f (0 when the options overflow)
  std::int64_t increments = 0;  // K
  std::int64_t zeros = 0;       // increments exactly 0 after centring
  double mu3 = not_computed;
  double lambda = not_computed;
  double lambda2 = not_computed;  // m2 - pi^2/8, signed; lambda = sqrt(lambda2), or 0 when lambda2 <= 0

  // The gaps (NaN or infinite values); segments is 1 for a series without
  // gaps that gave increments.
  std::int64_t missing = 0;        // values missing in the series
  std::int64_t first_missing = 0;  // the position of the first, counted from 1; 0 without gaps
  std::int64_t segments = 0;       // segments that contributed at least one increment

  // Filled only when surrogates or a bootstrap were asked for; NaN otherwise.
  double null_median = not_computed;  // median of the surrogates' lambda
  double null_hi = not_computed;      // their quantile at the level
  double p_value = not_computed;      // (1 + #{surrogate lambda2 >= observed lambda2}) / (S + 1)
  double lambda_lo = not_computed;    // interval for lambda at the level
  double lambda_hi = not_computed;
};

// The analysis of one series at one scale, as `nongauss` does it for a file
// holding these values: the mean removed, the increments formed (plain sums
// of n samples, or detrended), centred, and the log-amplitude cumulants
// estimated, bit for bit the numbers the tool prints. Where the tool ends
// with status 1, the result has a failure status and the tool's message.
// The caller's values are not changed.
//
// options.gaps decides what a NaN or infinite value does. Under fail (the
// default), a series holding one gets status gaps ("the series has M
// missing values, the first at value I (counted from 1)"). Under split, the
// mean of the values present is removed and each segment between gaps
// gives its own increments (plain sums inside the segment; detrended
// windows inside the segment over its own profile, the backward pass per
// segment), pooled in series order; no segment long enough gives
// too_short. A series without gaps gives the same numbers under both
// policies, bit for bit.
Result analyse(std::span<const double> series, const Options& options);

// Lines the analysis reports as it goes ("WITHOUT detrending", the
// detrending lines and the warning of an SVD fit that dropped terms), each
// with its line end, in the order the tool prints them.
using ProgressLines = std::function<void(std::string_view line)>;

// The same analysis, bit for bit, working in the caller's storage: the
// values are consumed (they hold no defined values afterwards), which saves
// a copy of a long series.
Result analyse_consuming(std::span<double> series, const Options& options, const ProgressLines& progress = {});

// How a reader opens its input. Every reader goes through the same door:
// "-" is standard input; a directory is cannot_open ("Is a directory");
// data starting with the gzip bytes 1f 8b are decompressed, whatever the
// name (also on standard input and pipes); a UTF-8 byte-order mark at the
// start of the text is skipped. A file is opened once and read front to
// back, so named pipes work.
struct InputOptions {
  // false: "-" is a file of that name, as the nongauss tool takes it.
  bool dash_is_standard_input = true;
  // Above 1, gzip data are decompressed on a thread of their own while
  // the reader parses (one more thread; more gain nothing).
  unsigned jobs = 1;
};

// A series read from a file: owns its values.
class Series {
 public:
  Series() = default;
  Series(Series&& other) noexcept;
  Series& operator=(Series&& other) noexcept;
  Series(const Series&) = delete;
  Series& operator=(const Series&) = delete;
  ~Series();

  std::size_t size() const { return size_; }
  std::span<const double> values() const { return {data_, size_}; }
  std::span<double> values() { return {data_, size_}; }

 private:
  friend struct SeriesAccess;
  void* storage_ = nullptr;  // the reader's storage of the values, released by the library
  double* data_ = nullptr;   // the first value, inside the storage
  std::size_t size_ = 0;
};

struct ReadResult {
  Status status = Status::ok;  // ok, cannot_open, no_data, read_error or numerical_failure (memory)
  // The tool's message for a failure ("File X not found!", "X: cannot
  // open: Is a directory", "Read error in X after row R!", ...).
  std::string message;
  // When memory ran out part-way, the values read so far are kept and this
  // says so ("insufficient memory, truncating input at row R"); else empty.
  std::string truncation;
  int error_number = 0;  // errno of a failed open (EISDIR for a directory), when the system gave one
  Series series;

  // How the numbers lay in the text, for a front end that refuses what the
  // nongauss tool reads without a word (lines count from 1):
  //  - stop_line: where reading stopped at text that is not a number (the
  //    line of the first byte after the last number that is not white
  //    space), so the rest of the file was not read; 0 when only white
  //    space followed the last number;
  //  - numbers_per_line: k when every line holding a number holds the same
  //    count k of them (with k > 1 on more than one line, a table read as
  //    one series); 0 when the counts differ;
  //  - number_lines: the lines holding at least one number.
  long stop_line = 0;
  long numbers_per_line = 0;
  long number_lines = 0;
};

// Reads the white-space separated numbers of a text file exactly as the
// nongauss tool does: up to the end or the first text that is not a number
// (see ReadResult::stop_line). The input is opened as InputOptions says.
// Gzip data cut short or corrupt are a read_error.
ReadResult read_series(const std::string& path, const InputOptions& input = {});

// The same from a stream the caller opened (standard input, say), gzip
// recognised by its first bytes; the stream is read to its end or first
// non-number and left open; `name` stands for it in messages.
ReadResult read_series(std::FILE* stream, const std::string& name = "-");

// A stream of the bytes of a file as the readers take them: decompressed
// when they are gzip (by content, whatever the name), without a UTF-8
// byte-order mark; the path is taken literally. Close it with fclose. Gzip
// data cut short or corrupt set the stream's error indicator after the
// bytes before the fault. Null when the file cannot be opened or is a
// directory, with errno saying why.
std::FILE* open_gzip(const std::string& path);

// Column C of a delimited text table.
struct TableResult {
  // ok, cannot_open, no_data (no data line), read_error, parse_error (a
  // field that is neither a number nor a missing marker, a line with too
  // few fields, an unknown column name, a quote never closed),
  // invalid_option (column below 1, a delimiter that cannot be one) or
  // numerical_failure (memory)
  Status status = Status::ok;
  std::string message;         // names the file, and the line and field at fault; empty when ok
  std::vector<double> values;  // field C of every data line, in file order; NaN at a gap
  long missing = 0;            // gaps among values
  long first_gap_line = 0;     // line of the first gap (lines count from 1); 0 without gaps
  char delimiter = '\0';       // the delimiter used; ' ' for runs of blanks
  bool header = false;         // whether the first line read was a header
};

// Reads column C of a table: by its number counted from 1 (an int), or by
// its name in the header line (a string, whatever its text: "2" is the
// column named 2).
//  - The delimiter is detected from the first line that is not a comment
//    or blank: tab if it holds one outside quotes, else ';', else ',',
//    else runs of blanks (' ' and tab). Or it is the one given, ' '
//    meaning runs of blanks; '\0' asks for detection. A delimiter that can
//    occur inside a number (a digit, '.', '+', '-', or a letter of
//    hexadecimal digits, an exponent, inf, infinity or nan, in either
//    case), '"', '#' or a line end is invalid_option.
//  - Fields may be quoted as in CSV (RFC 4180): "a ""b"", c" holds the
//    delimiter and the quotes, and may run over line ends. Blanks around a
//    field are dropped.
//  - Lines starting with '#' and lines of blanks only are skipped; a line
//    may end in CR LF.
//  - With C a number, the first line read is the header when its field C is
//    neither a number nor a missing marker; with a name, it is the header.
//  - An empty field, NA, NaN or null (in any case) is a gap, and so is a
//    number that is not finite: values gets NaN there.
//  - The input is opened as InputOptions says (gzip by content).
TableResult read_table(const std::string& path, int column, char delimiter = '\0', const InputOptions& input = {});
TableResult read_table(const std::string& path, const std::string& column_name, char delimiter = '\0',
                       const InputOptions& input = {});

// The same from a stream the caller opened (standard input, say), read to
// its end and left open, gzip recognised by its first bytes; `name` stands
// for it in messages.
TableResult read_table(std::FILE* stream, const std::string& name, int column, char delimiter = '\0');
TableResult read_table(std::FILE* stream, const std::string& name, const std::string& column_name,
                       char delimiter = '\0');

// Many scales of one series.
struct ScanSettings {
  std::vector<int> scales;  // W of each row
  Options options;          // options.scale is ignored
  // Worker threads: 0 is taken as 1, and more than max_jobs as max_jobs.
  // Fewer start when there are fewer tasks, or when their buffers would
  // take more than half the physical memory.
  unsigned jobs = 1;
  static constexpr unsigned max_jobs = 256;

  // Error bars and null levels (all off by default).
  int surrogates = 0;  // S: surrogates of the series, each analysed at every scale
  SurrogateKind surrogate_kind = SurrogateKind::phase;
  int bootstrap = 0;    // B: moving-block resamples of each scale's log-amplitudes
  double level = 0.90;  // of null_hi and of [lambda_lo, lambda_hi]; in (0, 1)
  std::uint64_t seed = 20261212;  // the same seed gives the same bits for any `jobs`

  // Called once per finished unit of work (a row; with the options above
  // also each surrogate and each row's bootstrap, after the rows), from
  // worker threads, possibly at the same time from several.
  std::function<void()> step_done;
};

// One result per scale, in the order of settings.scales; each row as
// analyse gives it for that scale. A failing scale does not stop the others.
// With surrogates or bootstrap above 0, each ok row also gets its null
// levels and interval (README.md names the methods), which depend on the
// series, that row's scale and the seed alone; they stay NaN where they
// cannot be computed (an interval from fewer than 5 disjoint blocks,
// surrogates too short for the scale). Under GapPolicy::split the
// surrogates keep the series' gaps and the resamples take the pooled
// increments; under as_values a series holding a NaN or infinite value
// gives non_finite rows. S < 0, B < 0 or a level outside (0, 1) give
// invalid_option rows, each with a message.
std::vector<Result> analyse_scales(std::span<const double> series, const ScanSettings& settings);

// Sliding windows: a series cut into windows of L * f samples whose
// starts are S * f samples apart (L and S in the unit of W, f the
// sampling frequency of the options), each analysed as a series of its own.
struct WindowSettings {
  double length = 0.0;  // L, in the unit of W; L * f must be a whole number of samples
  double step = 0.0;    // S, likewise (S = L: windows that tile the series without overlap)
};

// Where the windows of a series lie. A window has exactly L * f samples:
// the samples after the last whole window are left out.
struct WindowLayout {
  // invalid_option when L or S is not positive and finite, when L * f or
  // S * f is not a whole number (to 1e-9 relative) or exceeds 2147483647;
  // no_data for an empty series; too_short when the series is shorter than
  // one window (count 0). Each with a message.
  Status status = Status::ok;
  std::string message;
  std::int64_t length = 0;  // L * f samples
  std::int64_t step = 0;    // S * f samples
  std::int64_t count = 0;   // windows: (N - L * f) / (S * f) + 1, rounded down
};
WindowLayout window_layout(std::size_t series_length, const WindowSettings& windows, int sampling_freq);

// The rows of one window: samples first..last of the series (counted from
// 1, both included), one row per scale as analyse_scales gives them for
// those values.
struct WindowRows {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::vector<Result> rows;
};

struct WindowScan {
  Status status = Status::ok;  // window_layout's status; windows is empty unless ok
  std::string message;
  std::vector<WindowRows> windows;  // in series order
};

// analyse_scales on every window of the series, with the same settings:
// each window's rows are bit for bit those of analyse_scales on that
// window's values alone (its own mean removed, its own gaps under
// options.gaps, its surrogates and resamples drawn from the seed, the
// scale and its values, whatever its place or the other windows), for any
// settings.jobs. The windows run on settings.jobs threads, each holding
// one window's buffers at a time; settings.step_done is called as
// analyse_scales calls it, for every window.
WindowScan analyse_windows(std::span<const double> series, const ScanSettings& settings,
                           const WindowSettings& windows);

// The density of the standardised increments at several scales: the
// picture of how their tails fatten at small W, against the log-normal
// scale mixture at each scale's lambda2 (Castaing, Gagne and Hopfinger,
// Physica D 46, 177, 1990) and the Gaussian.
struct DensitySettings {
  std::vector<int> scales;  // W of each row
  Options options;          // options.scale is ignored
  // Bins of equal width centred on 0: bin j (from 0) holds the standardised
  // values z with (j - bins/2) * bin_width <= z < (j + 1 - bins/2) * bin_width.
  double bin_width = 0.25;
  int bins = 80;  // so [-10, 10) by default
  static constexpr int max_bins = 1000000;
};

struct DensityBin {
  double x = 0.0;             // the bin's centre
  std::int64_t count = 0;     // standardised values in the bin
  double density = 0.0;       // count / (K * bin_width); K counts every increment, also those outside the bins
  double mixture = 0.0;       // the scale mixture density at x at the row's lambda2 (the Gaussian where lambda2 <= 0)
  double gaussian = 0.0;      // the standard Gaussian density at x
};

struct DensityRow {
  int scale = 1;  // W
  // As analyse_scales gives this scale's row (without null levels): the
  // status, K, lambda2 of the estimate the mixture is drawn at. A row that
  // is not ok has no bins.
  Result result;
  double centre = not_computed;     // the mean (median with options.median) the increments are centred on
  double deviation = not_computed;  // sqrt of the mean square of the centred increments
  std::vector<DensityBin> bins;     // every bin, in ascending x; empty bins have count 0
};

// For each scale of settings.scales, in their order: the increments formed
// and centred as the estimate forms them, divided by `deviation` (z =
// (d - centre) / deviation), counted in the bins. A value that is not a
// number (all increments equal, or values in the series under
// GapPolicy::as_values that are not finite) falls in no bin. A bin width
// that is not positive and finite or a count of bins outside
// [1, max_bins] gives invalid_option rows.
std::vector<DensityRow> increment_densities(std::span<const double> series, const DensitySettings& settings);

// The cascade slope: the ordinary least-squares fit
//   lambda2(W) = a - beta ln W
// over the ok rows of a scan whose W lies in [min, max]. A multiplicative
// cascade has lambda2 falling linearly in ln W (beta > 0, near the
// intermittency coefficient); scale invariance leaves lambda2 flat (beta 0).
struct FitScales {
  int min = 1;  // A of --fit-scales A:B, inclusive
  int max = std::numeric_limits<int>::max();  // B, inclusive
};

// status ok, or: too_short when fewer than 2 ok rows lie in [min, max];
// numerical_failure when their W are all the same (ln W has no spread);
// invalid_option for min < 1 or max < min, or bootstrap settings outside
// their domain. A failure has beta and a NaN and a message.
struct SlopeFit {
  Status status = Status::ok;
  std::string message;  // why not ok; or, with status ok, why the interval asked for is NaN
  double beta = not_computed;
  double a = not_computed;
  int scales_used = 0;  // ok rows in the fit
  int scale_min = 0;    // their smallest and largest W (0 when none)
  int scale_max = 0;
  // With a bootstrap: the basic interval for beta at the level (README.md
  // names the method); NaN without, or when the series holds fewer than 5
  // blocks.
  double beta_lo = not_computed;
  double beta_hi = not_computed;
};

// The fit alone, from rows given as (W, lambda2, status): scales[k],
// lambda2[k] and status[k] for k below the shortest of the three. Rows whose
// status is not ok are left out, whatever their lambda2.
SlopeFit fit_cascade_slope(std::span<const int> scales, std::span<const double> lambda2,
                           std::span<const Status> status, FitScales range = {});

// The fit of the rows analyse_scales(series, settings) gave (rows[k] at
// settings.scales[k]) and, with settings.bootstrap = B > 0, its interval at
// settings.level: B resamples of the series' time in blocks, the same
// blocks for every scale of the fit, each scale's lambda2 recomputed from
// the log-amplitudes of the increments that start in the blocks, and beta
// refitted. The interval depends on the series, the settings and
// settings.seed alone (not on settings.jobs); surrogates are not used.
// settings.step_done is not called.
SlopeFit cascade_slope(std::span<const double> series, const ScanSettings& settings,
                       std::span<const Result> rows, FitScales range = {});

// One signal of an EDF, EDF+ or BDF file.
struct EdfSegment {
  std::size_t first = 0;  // its first value's position in EdfResult::values
  std::size_t count = 0;  // its values
  double onset = 0.0;     // seconds from the start of the file's first data record
};

struct EdfResult {
  // ok, cannot_open, parse_error (not an EDF file, a damaged header or
  // time-keeping), read_error (a truncated data record, a failed read),
  // invalid_option (a channel the file does not have, or an annotation
  // signal), no_data (no data record) or numerical_failure (memory)
  Status status = Status::ok;
  std::string message;  // names the file and what is wrong; empty when ok
  // The physical values of the signal, as EDFlib computes them from the
  // digital samples. In an EDF+D (discontinuous) file, one NaN stands
  // between two data records where the second does not start where the
  // first ends, so that GapPolicy::split cuts the series there.
  std::vector<double> values;
  double sampling_freq = 0.0;  // samples per data record / record duration, in Hz
  std::string label;           // the signal's label, without its padding blanks
  std::string unit;            // its physical dimension ("uV", "ms", ...)
  // The runs of contiguous values between the gaps, in order: value
  // first + i of a segment is at time onset + i / sampling_freq. One
  // segment without gaps.
  std::vector<EdfSegment> segments;
};

// Reads one signal. `channel` is its label (compared without the label's
// padding blanks) or its position among the file's signals counted from 1,
// annotation signals included; 0 asks for the file's only signal that is
// not an annotation signal (with more, invalid_option and a message listing
// them). EDF, EDF+C and BDF files are read through EDFlib, EDF+D files from
// the published format; reads are serialised, as EDFlib's open and close
// are not thread-safe and it refuses a file it already has open.
EdfResult read_edf(const std::string& path, int channel = 0);
EdfResult read_edf(const std::string& path, const std::string& channel);

// Whether `path` is for the EDF reader: a name ending in .edf or .bdf (in
// any case), or a regular file starting with a plausible EDF header (the
// version "0" padded with blanks, a start date and time, and a header size
// that matches its signal count; a text of numbers never has these).
bool is_edf_file(const std::string& path);

// Heart-rate recordings: the beat annotations of a PhysioNet record and
// the intervals between its beats (README.md, "Heart-rate recordings").

// One annotation of a record.
struct WfdbAnnotation {
  std::int64_t sample = 0;  // samples from the record's start
  double time = 0.0;        // seconds: sample / the record's sampling frequency
  char code = '\0';         // its mnemonic: 'N', 'V', '/', '+' (rhythm), '~' (noise), ...
};

struct WfdbAnnotations {
  // ok; cannot_open (the header or the annotation file cannot be opened:
  // missing, a directory); read_error (the annotation file ends before its
  // end mark, or cannot be read); parse_error (a header without a record
  // line or with a frequency that is not a positive number, an annotation
  // code no type has, a time outside the record).
  Status status = Status::ok;
  std::string message;          // names the file and what is wrong; empty when ok
  std::string header_path;      // RECORD.hea
  std::string annotation_path;  // RECORD.ANNOTATOR
  double sampling_freq = 250.0;  // from the header's record line (250 when it gives none)
  int segments = 0;              // 0: an ordinary record; a multi-segment record's count of segments
  std::vector<WfdbAnnotation> annotations;  // every annotation, beats and others, in file order
};

// Reads the header RECORD.hea and the annotation file RECORD.ANNOTATOR (the
// MIT format: 16-bit little-endian words, with SKIP, NUM, SUB, CHN and AUX).
// `record` is path/NAME or path/NAME.hea; both files are opened as
// InputOptions says (gzip data decompressed, whatever the name; "-" is a
// file of that name). Of a multi-segment record only
// the record's own annotation file is read, timed by its record line: the
// segments' own annotation files are not joined. Nothing is returned of a
// file read in part.
WfdbAnnotations read_wfdb_annotations(const std::string& record, const std::string& annotator = "atr");

// Whether an annotation's mnemonic is a beat (N, L, R, B, A, a, J, S, V, r,
// F, e, j, n, E, /, f, Q, ?), and whether a beat is normal for NN
// intervals (N, L, R, B: normal and bundle-branch-block beats, conducted
// normally). Rhythm, noise, comment and wave annotations are not beats.
bool wfdb_is_beat(char code);
bool wfdb_is_normal_beat(char code);

enum class BeatChoice {
  nn,   // an interval is kept when both its beats are normal; a gap otherwise
  all,  // every beat-to-beat interval is kept
};

struct IntervalOptions {
  BeatChoice beats = BeatChoice::nn;
  // P > 0: an interval differing from the median of its neighbours (the
  // intervals kept by `beats` among the 5 before and 5 after it) by more
  // than P times that median becomes a gap; 0: off.
  double ectopic_filter = 0.0;
  // HZ > 0: the intervals on the grid of times k / HZ seconds between the
  // first and last interval's times, linearly interpolated; 0: one value
  // per interval.
  int resample = 0;
  static constexpr int max_resample = 1000;
};

struct Intervals {
  Status status = Status::ok;  // ok, invalid_option (options out of range), parse_error (beats out of time order)
  std::string message;
  // Milliseconds between consecutive beats, NaN at a gap, each at the time
  // (s) of its second beat; with resample, the grid's values and times.
  std::vector<double> values;
  std::vector<double> times;
  std::int64_t beats = 0;              // beat annotations (others are skipped, and split nothing)
  std::int64_t intervals = 0;          // beat-to-beat intervals: beats - 1, or 0
  std::int64_t removed_by_beats = 0;   // intervals made gaps because a beat is not normal (BeatChoice::nn)
  std::int64_t removed_by_filter = 0;  // of those left, the ones the ectopic filter made gaps
  double sampling_freq = 0.0;          // the record's
};

// The beat-to-beat intervals of a record's annotations, as the options say.
Intervals nn_intervals(const WfdbAnnotations& record, const IntervalOptions& options = {});

// read_wfdb_annotations and nn_intervals in one pass over the annotation
// file, without keeping the list of annotations: the same intervals, bit
// for bit, in less memory. The statuses are those of both; the messages
// name the file.
Intervals read_wfdb_intervals(const std::string& record, const std::string& annotator = "atr",
                              const IntervalOptions& options = {});

}  // namespace nongauss
