#include "scan_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <limits>

#include "cascade_summary.h"
#include "density_panel.h"
#include "scale_list.h"

namespace nongauss {

namespace {

// Every option, in the order of the usage text, with the lines that
// describe it there: the parser knows an option by this table alone, so
// the usage text cannot leave one out or name one the parser refuses.
struct OptionEntry {
  const char* name;
  const char* alias;  // a second spelling, or null
  bool takes_value;
  const char* usage;  // its lines of the usage text
};

constexpr OptionEntry option_table[] = {
    {"--scales", nullptr, true, "  --scales LIST     scales W: a comma list (1,2,5,10) and/or ranges A:B\n"},
    {"--per-decade", nullptr, true,
     "  --per-decade K    a range A:B gives K log-spaced integer scales per decade\n"
     "                    (default: every integer from A to B)\n"},
    {"-f", nullptr, true, "  -f n              sampling frequency (default 1); increments span W*f samples\n"},
    {"-d", nullptr, true, "  -d N              polynomial trend order (default 0: none; at most W*f-1)\n"},
    {"-m", nullptr, true,
     "  -m M              trend fit: 1 normal equations (default), 2 SVD, 3 orthogonal\n"
     "                    (with -d)\n"},
    {"--fit", nullptr, true,
     "  --fit normal|svd|orthogonal\n"
     "                    the trend fit by name (-m 1, 2, 3): orthogonal polynomials\n"
     "                    fit exactly at every order; normal gives nongauss's numbers\n"
     "                    (with -d)\n"},
    {"-b", nullptr, false, "  -b                add the backward pass (with -d)\n"},
    {"-c", nullptr, false, "  -c                centre the increments on their median\n"},
    {"--jobs", nullptr, true, "  --jobs J          worker threads (default: the number of cores)\n"},
    {"--format", nullptr, true, "  --format tsv|csv  table format (default tsv)\n"},
    {"--plot", nullptr, true, "  --plot FILE       draw lambda against W into FILE (.svg or .png)\n"},
    {"--plot-size", nullptr, true,
     "  --plot-size WxH   the plot's size: pixels of a PNG, points of an SVG\n"
     "                    (default 900x600; with --plot or --report)\n"},
    {"--plot-dpi", nullptr, true,
     "  --plot-dpi D      a PNG's pixels per inch, for which its text and lines are\n"
     "                    sized (default 96; with a PNG --plot)\n"},
    {"--pdf", nullptr, true,
     "  --pdf FILE        draw the standardised increments' density at a few scales\n"
     "                    into FILE (.svg or .png), with the log-normal scale\n"
     "                    mixture at each scale's lambda and the Gaussian\n"},
    {"--pdf-table", nullptr, true,
     "  --pdf-table FILE  write the density's numbers to FILE (tab-separated)\n"},
    {"--pdf-scales", nullptr, true,
     "  --pdf-scales LIST the density's scales, from --scales (default: its first,\n"
     "                    its last and two log-spaced between)\n"},
    {"--column", nullptr, true,
     "  --column C        read column C of a delimited table: a number from 1 or a\n"
     "                    header name (default: white-space separated numbers)\n"},
    {"--delimiter", nullptr, true,
     "  --delimiter D     the table's delimiter, one character; a blank means runs of\n"
     "                    blanks (default: tab, ';', ',' or blanks, from the first line)\n"},
    {"--channel", nullptr, true,
     "  --channel C       the signal of an EDF file (a FILE ending in .edf or .bdf, or\n"
     "                    starting with an EDF header): its label or its number from\n"
     "                    1 (default: the file's only signal); f is then the\n"
     "                    signal's samples per second, in place of -f\n"},
    {"--gaps", nullptr, true,
     "  --gaps split|fail a missing value (NA, NaN, null, an empty field, a value\n"
     "                    that is not finite): fail (default) refuses the file; split\n"
     "                    cuts the series there, and no increment spans a gap\n"},
    {"--annotator", nullptr, true,
     "  --annotator LIST  a record's beat annotations: the file RECORD.NAME for the\n"
     "                    first NAME of the comma-separated LIST whose file exists\n"
     "                    (default atr)\n"},
    {"--beats", nullptr, true,
     "  --beats nn|all    a record's intervals: nn (default) keeps an interval when both\n"
     "                    its beats are normal (N, L, R, B) and makes a gap of any\n"
     "                    other; all keeps every beat-to-beat interval\n"},
    {"--intervals", nullptr, true,
     "  --intervals ms|s  text FILEs hold beat-to-beat intervals (RR) in ms or s, one\n"
     "                    per line (or in --column): read as a record's intervals\n"},
    {"--beat-times", nullptr, true,
     "  --beat-times s|ms text FILEs hold the times of the beats: their intervals are\n"
     "                    the differences, each at the later beat's time\n"},
    {"--ectopic-filter", nullptr, true,
     "  --ectopic-filter P\n"
     "                    also a gap where an interval differs from the median of its\n"
     "                    5 neighbours on each side by more than the fraction P (0.2)\n"},
    {"--resample", nullptr, true,
     "  --resample HZ     intervals on a grid of HZ points per second, so\n"
     "                    that W counts seconds (f = HZ); without it W counts beats\n"},
    {"--surrogates", nullptr, true,
     "  --surrogates S    S surrogate series per file (default 0: none): columns\n"
     "                    null_median, null_hi and p_value\n"},
    {"--surrogate-kind", nullptr, true,
     "  --surrogate-kind phase|iaaft\n"
     "                    phase randomisation (default) or IAAFT surrogates (with\n"
     "                    --surrogates)\n"},
    {"--bootstrap", nullptr, true,
     "  --bootstrap B     B moving-block resamples (default 0: none): columns\n"
     "                    lambda_lo and lambda_hi\n"},
    {"--level", nullptr, true,
     "  --level P         level of null_hi and of the interval, in (0, 1) (default 0.9;\n"
     "                    with --surrogates or --bootstrap)\n"},
    {"--seed", nullptr, true,
     "  --seed N          seed of the surrogates and resamples (default 20261212; with\n"
     "                    --surrogates or --bootstrap)\n"},
    {"--summary", nullptr, true,
     "  --summary FILE    write one row per file to FILE (in the --format): the cascade\n"
     "                    slope beta of lambda2 = a - beta ln W over the ok rows, with\n"
     "                    --bootstrap its interval beta_lo..beta_hi at --level\n"},
    {"--fit-scales", nullptr, true,
     "  --fit-scales A:B  the scales W of the summary's fit (default: every scale)\n"},
    {"--window", nullptr, true,
     "  --window L        analyse windows of L*f samples (L in the unit of W) as series\n"
     "                    of their own: columns start and end (their first and last\n"
     "                    sample, from 1) follow file; samples after the last whole\n"
     "                    window are left out; --plot draws a heat map\n"},
    {"--step", nullptr, true,
     "  --step S          windows start S*f samples apart (default: L, no overlap)\n"},
    {"--group", nullptr, true,
     "  --group NAME      the files after it, up to the next --group, form group\n"
     "                    NAME: column group after file (with groups, every file\n"
     "                    follows a --group)\n"},
    {"--compare", nullptr, true,
     "  --compare FILE    write the groups compared at each W to FILE (in the\n"
     "                    --format): Mann-Whitney U tests of lambda2 for each pair,\n"
     "                    Kruskal-Wallis H of all with three or more groups, p-values\n"
     "                    Holm-adjusted together; with --summary also of beta\n"},
    {"--report", nullptr, true,
     "  --report FILE     write a self-contained HTML page to FILE: the methods in\n"
     "                    words, each file's status, the picture, the comparison\n"
     "                    and the slopes\n"},
    {"--version", nullptr, false, "  --version         the version of nongauss-scan\n"},
    {"-h", "--help", false, "  -h, --help        this text\n"},
};

const OptionEntry* find_option(const std::string& name) {
  for (const OptionEntry& e : option_table)
    if (name == e.name || (e.alias != nullptr && name == e.alias)) return &e;
  return nullptr;
}

}  // namespace

std::string scan_usage(const char* program) {
  std::string text = std::string("Usage: ") + program +
                     " --scales LIST [options] FILE...\n"
                     "Computes mu3 and lambda, as nongauss does, for every FILE at every scale W of LIST\n"
                     "and prints one table row per file and scale.\n"
                     "\n";
  for (const OptionEntry& e : option_table) text += e.usage;
  text +=
      "\n"
      "A FILE of - is standard input; gzip files are decompressed, whatever their name.\n"
      "A FILE ending in .hea is a PhysioNet record: its series is the intervals in ms\n"
      "between its annotated beats, NaN at the gaps the beat rules make, and f is 1\n"
      "(or HZ); its gaps are split unless --gaps says otherwise. So are the intervals\n"
      "of text FILEs with --intervals or --beat-times. An EDF file's f is its signal's\n"
      "rate. --window and --step are checked against each file's own f.\n"
      "\n"
      "Columns: file [group] [start end] W f n K zeros missing segments mu3 lambda\n"
      "lambda2 [null_median null_hi p_value] [lambda_lo lambda_hi] status, in file\n"
      "(window) and W order. A failed row has NA for the values it could not compute\n"
      "and a status other than ok; the exit status is then 1. A file shorter than one\n"
      "window gives one too_short row per scale, start and end NA.\n"
      "\n"
      "Summary columns: file [start end] scales_used W_min W_max beta a beta_lo beta_hi\n"
      "status message, one row per file (window): the fit's ok scales, their smallest\n"
      "and largest W, the slope beta (positive when lambda2 falls with W), the intercept\n"
      "a, the interval for beta (NA without --bootstrap), and why a fit failed or its\n"
      "interval is NA.\n"
      "\n"
      "Compare columns: W a b n_a n_b median_a median_b U [H] p p_adjusted message, a\n"
      "row per W and pair of groups (then, with three or more groups, a row with a and\n"
      "b all), then W beta for the slopes: the ok files of each group, the medians of\n"
      "their lambda, U of group a, H, the two-sided p (NA with a message when a group\n"
      "has fewer than 2 ok files), and p adjusted by Holm's method over every row.\n";
  return text;
}

namespace {

bool has_suffix(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The largest --per-decade: more points per decade than this no longer
// differ after rounding to integer scales below 2^31.
constexpr std::int32_t max_per_decade = 10000;
constexpr std::int32_t max_jobs = static_cast<std::int32_t>(ScanSettings::max_jobs);
// --resample: as IntervalOptions::max_resample.
constexpr std::int32_t max_resample_hz = IntervalOptions::max_resample;
// Surrogates and resamples: beyond this a run would take days.
constexpr std::int32_t max_resamples = 1000000;

// --plot-size and --plot-dpi. A plot smaller than min_plot_inches at its
// resolution (an SVG counts as 96 dpi) has no room for its text.
constexpr std::int32_t max_plot_pixels = 20000;
constexpr std::int32_t min_plot_dpi = 24, max_plot_dpi = 2400;
constexpr double min_plot_inches[2] = {6.0, 4.0};

// WxH, two positive decimal integers up to max_plot_pixels, the whole text.
bool parse_plot_size(const std::string& text, std::int32_t& width, std::int32_t& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  std::int32_t a = 0, b = 0;
  for (const std::string* part : {&w, &h})
    if (part->empty() || part->find_first_not_of("0123456789") != std::string::npos) return false;
  if (!parse_integer(w, a) || !parse_integer(h, b) || a < 1 || b < 1 || a > max_plot_pixels || b > max_plot_pixels)
    return false;
  width = a;
  height = b;
  return true;
}

// A decimal number strictly between 0 and 1, the whole text.
bool parse_level(const std::string& text, double& level) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !(v > 0.0 && v < 1.0)) return false;
  level = v;
  return true;
}

// A decimal number, the whole text (--window, --step: the library judges
// its value).
bool parse_number(const std::string& text, double& number) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  number = v;
  return true;
}

// A decimal integer from 0 to 2^64 - 1, the whole text.
bool parse_seed(const std::string& text, std::uint64_t& seed) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  seed = v;
  return true;
}

// After every option is read: each file's group, and the rules of
// --group and --compare.
bool take_groups(const std::vector<std::size_t>& file_groups, ScanOptions& o, std::string& error) {
  if (o.groups.empty()) {
    if (!o.compare_file.empty()) {
      error = "--compare needs groups: --group NAME FILE... --group NAME FILE...";
      return false;
    }
    return true;
  }
  if (const std::string problem = check_group_names(o.groups); !problem.empty()) {
    error = "--group: " + problem;
    return false;
  }
  std::vector<bool> has_file(o.groups.size(), false);
  for (std::size_t f = 0; f < o.files.size(); ++f) {
    if (file_groups[f] >= o.groups.size()) {
      error = "the file '" + o.files[f] + "' comes before the first --group: with groups, every file follows one";
      return false;
    }
    has_file[file_groups[f]] = true;
  }
  for (std::size_t g = 0; g < o.groups.size(); ++g)
    if (!has_file[g]) {
      error = "--group " + o.groups[g] + " names no file";
      return false;
    }
  if (!o.compare_file.empty() && o.groups.size() < 2) {
    error = "--compare needs two or more groups, not 1";
    return false;
  }
  if (!o.compare_file.empty() && o.window > 0.0) {
    error = "--compare takes one row per file and W: not with --window";
    return false;
  }
  o.file_groups = file_groups;
  return true;
}

struct DependentOptions {
  bool kind, level, seed, plot_size, plot_dpi, fit;
};

// An option that would change nothing without another is refused, naming
// what it needs, rather than taken and ignored.
bool options_act_together(const ScanOptions& o, const std::string& scale_list, std::int32_t per_decade,
                          const DependentOptions& given, std::string& error) {
  const bool resampling = o.surrogates > 0 || o.bootstrap > 0;
  if (per_decade > 0 && scale_list.find(':') == std::string::npos)
    error = "--per-decade needs a range A:B in --scales: a comma list is taken as it is";
  else if (o.backward && o.trend_order < 1)
    error = "-b needs -d with a trend order of at least 1: the backward pass belongs to the detrending";
  else if (given.fit && o.trend_order < 1)
    error = "-m and --fit need -d with a trend order of at least 1: they choose how the trend is fitted";
  else if (given.kind && o.surrogates == 0)
    error = "--surrogate-kind needs --surrogates S with S at least 1";
  else if (given.level && !resampling)
    error = "--level needs --surrogates or --bootstrap: it is the level of null_hi and of the interval";
  else if (given.seed && !resampling)
    error = "--seed needs --surrogates or --bootstrap: nothing else is random";
  else if (given.plot_size && o.plot_file.empty() && o.report_file.empty())
    error = "--plot-size needs --plot or --report";
  else if (given.plot_dpi && !has_suffix(o.plot_file, ".png"))
    error = "--plot-dpi needs --plot FILE.png: an SVG is sized in points";
  return error.empty();
}

}  // namespace

ScanParse parse_scan_options(int argc, char** argv, unsigned default_jobs, ScanOptions& o, std::string& error) {
  o = ScanOptions{};
  o.jobs = default_jobs < 1 ? 1 : default_jobs;
  std::string scale_list;
  std::string pdf_scales;
  std::int32_t per_decade = 0;
  bool options_ended = false;
  bool window_given = false, step_given = false;
  // Options that act only beside others: refused when those are missing.
  bool kind_given = false, level_given = false, seed_given = false, size_given = false, dpi_given = false,
       fit_given = false;
  // Each option of one kind of recording once, as given.
  auto given = [&o](RecordingOption option) {
    for (const RecordingOption g : o.recording_options_given)
      if (g == option) return;
    o.recording_options_given.push_back(option);
  };
  // The group of the files that follow: the last --group so far.
  constexpr std::size_t no_group = static_cast<std::size_t>(-1);
  std::size_t current_group = no_group;
  std::vector<std::size_t> file_groups;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      o.files.push_back(arg);
      file_groups.push_back(current_group);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") return ScanParse::help;
    if (arg == "--version") return ScanParse::version;
    if (arg == "-b") {
      o.backward = true;
      continue;
    }
    if (arg == "-c") {
      o.median = true;
      continue;
    }
    std::string name = arg, value;
    bool has_value = false;
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        has_value = true;
      }
    }
    const OptionEntry* entry = find_option(name);
    if (entry == nullptr || !entry->takes_value) {
      error = "unknown option '" + arg + "'";
      return ScanParse::error;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        error = "option '" + name + "' needs a value";
        return ScanParse::error;
      }
      value = argv[++i];
    }
    std::int32_t number = 0;
    const bool is_integer = parse_integer(value, number);
    auto not_integer = [&] {
      error = "option '" + name + "' needs an integer, not '" + value + "'";
      return ScanParse::error;
    };
    if (name == "--scales") {
      scale_list = value;
    } else if (name == "--group") {
      o.groups.push_back(value);
      current_group = o.groups.size() - 1;
    } else if (name == "--report") {
      if (value.empty()) {
        error = "--report needs a file name";
        return ScanParse::error;
      }
      o.report_file = value;
    } else if (name == "--compare") {
      if (value.empty()) {
        error = "--compare needs a file name";
        return ScanParse::error;
      }
      o.compare_file = value;
    } else if (name == "--plot") {
      if (!has_suffix(value, ".svg") && !has_suffix(value, ".png")) {
        error = "the plot file '" + value + "' must end in .svg or .png";
        return ScanParse::error;
      }
      o.plot_file = value;
    } else if (name == "--plot-size") {
      size_given = true;
      if (!parse_plot_size(value, o.plot_width, o.plot_height)) {
        error = "--plot-size takes WIDTHxHEIGHT, each from 1 to " + std::to_string(max_plot_pixels) +
                " (such as 900x600), not '" + value + "'";
        return ScanParse::error;
      }
    } else if (name == "--pdf" || name == "--pdf-table" || name == "--pdf-scales") {
      if (!take_density_option(name, value, o, pdf_scales, error)) return ScanParse::error;
    } else if (name == "--summary" || name == "--fit-scales") {
      if (!take_summary_option(name, value, o, error)) return ScanParse::error;
      if (name == "--fit-scales") o.fit_scales_given = true;
    } else if (name == "--column") {
      if (value.empty()) {
        error = "--column needs a column number or a header name";
        return ScanParse::error;
      }
      o.column_index = 0;
      if (value.find_first_not_of("0123456789") == std::string::npos) {
        // All digits: a position. strtoll saturates, so a huge one stays huge.
        const long long c = std::strtoll(value.c_str(), nullptr, 10);
        if (c < 1 || c > std::numeric_limits<std::int32_t>::max()) {
          error = "--column counts from 1 to 2147483647, not '" + value + "'";
          return ScanParse::error;
        }
        o.column_index = static_cast<std::int32_t>(c);
      }
      o.column = value;
      given(RecordingOption::column);
    } else if (name == "--channel") {
      if (value.empty()) {
        error = "--channel needs a signal's label or number";
        return ScanParse::error;
      }
      o.channel_index = 0;
      if (value.find_first_not_of("0123456789") == std::string::npos) {
        const long long c = std::strtoll(value.c_str(), nullptr, 10);
        if (c < 1 || c > std::numeric_limits<std::int32_t>::max()) {
          error = "--channel counts signals from 1 to 2147483647, not '" + value + "'";
          return ScanParse::error;
        }
        o.channel_index = static_cast<std::int32_t>(c);
      }
      o.channel = value;
      given(RecordingOption::channel);
    } else if (name == "--delimiter") {
      if (value.size() != 1 || value[0] == '"' || value[0] == '#' || value[0] == '\n' || value[0] == '\r') {
        error = "--delimiter takes one character other than '\"', '#' and a line end, not '" + value + "'";
        return ScanParse::error;
      }
      // A character that can stand inside a number would cut numbers apart.
      if (std::strchr("0123456789.+-abcdefinptxyABCDEFINPTXY", value[0]) != nullptr) {
        error = "--delimiter cannot be '" + value + "', which can occur inside a number";
        return ScanParse::error;
      }
      o.delimiter = value[0];
      given(RecordingOption::delimiter);
    } else if (name == "--annotator") {
      AnnotatorList list = parse_annotator_list(value);
      bool suffixes = list.status == Status::ok;
      for (const std::string& a : list.annotators) suffixes = suffixes && a.find('/') == std::string::npos;
      if (!suffixes) {
        error = "--annotator takes suffixes of annotation files (atr, qrs, ...), separated by commas, not '" + value +
                "'";
        return ScanParse::error;
      }
      o.annotators = std::move(list.annotators);
      given(RecordingOption::annotator);
    } else if (name == "--beats") {
      if (value == "nn" || value == "all") {
        o.all_beats = value == "all";
        given(RecordingOption::beats);
      } else {
        error = "--beats takes nn or all, not '" + value + "'";
        return ScanParse::error;
      }
    } else if (name == "--ectopic-filter") {
      char* end = nullptr;
      errno = 0;
      const double p = value.empty() || std::isspace(static_cast<unsigned char>(value[0]))
                           ? -1.0
                           : std::strtod(value.c_str(), &end);
      if (errno != 0 || end != value.c_str() + value.size() || !(p > 0.0) || !std::isfinite(p)) {
        error = "--ectopic-filter takes a fraction above 0 (such as 0.2), not '" + value + "'";
        return ScanParse::error;
      }
      o.ectopic_filter = p;
      given(RecordingOption::ectopic_filter);
    } else if (name == "--resample") {
      if (!is_integer || number < 1 || number > max_resample_hz) {
        error = "--resample takes 1 to " + std::to_string(max_resample_hz) + " points per second, not '" + value + "'";
        return ScanParse::error;
      }
      o.resample = number;
      given(RecordingOption::resample);
    } else if (name == "--intervals" || name == "--beat-times") {
      const bool times = name == "--beat-times";
      if (value != "ms" && value != "s") {
        error = name + " takes ms or s, not '" + value + "'";
        return ScanParse::error;
      }
      if (o.interval_text != IntervalText::none) {
        error = "--intervals and --beat-times cannot both be given";
        return ScanParse::error;
      }
      o.interval_text = times ? (value == "s" ? IntervalText::beat_times_s : IntervalText::beat_times_ms)
                              : (value == "s" ? IntervalText::intervals_s : IntervalText::intervals_ms);
    } else if (name == "--gaps") {
      o.gaps_given = true;
      if (value == "split") {
        o.gaps = GapPolicy::split;
      } else if (value == "fail") {
        o.gaps = GapPolicy::fail;
      } else {
        error = "--gaps takes split or fail, not '" + value + "'";
        return ScanParse::error;
      }
    } else if (name == "--fit") {
      fit_given = true;
      if (value == "normal") {
        o.fit_method = 1;
      } else if (value == "svd") {
        o.fit_method = 2;
      } else if (value == "orthogonal") {
        o.fit_method = 3;
      } else {
        error = "--fit takes normal, svd or orthogonal, not '" + value + "'";
        return ScanParse::error;
      }
    } else if (name == "--format") {
      if (value == "tsv") {
        o.format = TableFormat::tsv;
      } else if (value == "csv") {
        o.format = TableFormat::csv;
      } else {
        error = "--format takes tsv or csv, not '" + value + "'";
        return ScanParse::error;
      }
    } else if (name == "--surrogate-kind") {
      if (value == "phase") {
        o.iaaft = false;
      } else if (value == "iaaft") {
        o.iaaft = true;
      } else {
        error = "--surrogate-kind takes phase or iaaft, not '" + value + "'";
        return ScanParse::error;
      }
      kind_given = true;
    } else if (name == "--level") {
      if (!parse_level(value, o.level)) {
        error = "--level takes a number between 0 and 1 (both excluded), not '" + value + "'";
        return ScanParse::error;
      }
      level_given = true;
    } else if (name == "--window" || name == "--step") {
      if (!parse_number(value, name == "--window" ? o.window : o.window_step)) {
        error = name + " takes a number, not '" + value + "'";
        return ScanParse::error;
      }
      (name == "--window" ? window_given : step_given) = true;
    } else if (name == "--seed") {
      if (!parse_seed(value, o.seed)) {
        error = "--seed takes an integer from 0 to 18446744073709551615, not '" + value + "'";
        return ScanParse::error;
      }
      seed_given = true;
    } else if (!is_integer) {
      return not_integer();
    } else if (name == "--surrogates" || name == "--bootstrap") {
      if (number < 0 || number > max_resamples) {
        error = name + " takes 0 to " + std::to_string(max_resamples) + ", not '" + value + "'";
        return ScanParse::error;
      }
      (name == "--surrogates" ? o.surrogates : o.bootstrap) = number;
    } else if (name == "--plot-dpi") {
      if (number < min_plot_dpi || number > max_plot_dpi) {
        error = "--plot-dpi takes " + std::to_string(min_plot_dpi) + " to " + std::to_string(max_plot_dpi) +
                ", not '" + value + "'";
        return ScanParse::error;
      }
      o.plot_dpi = number;
      dpi_given = true;
    } else if (name == "--per-decade") {
      if (number < 1 || number > max_per_decade) {
        error = "--per-decade takes 1 to " + std::to_string(max_per_decade) + ", not '" + value + "'";
        return ScanParse::error;
      }
      per_decade = number;
    } else if (name == "--jobs") {
      if (number < 1 || number > max_jobs) {
        error = "--jobs takes 1 to " + std::to_string(max_jobs) + ", not '" + value + "'";
        return ScanParse::error;
      }
      o.jobs = static_cast<unsigned>(number);
    } else if (name == "-f") {
      o.sampling_freq = number < 1 ? 1 : number;
      given(RecordingOption::sampling_freq);
    } else if (name == "-d") {
      o.trend_order = number;
    } else {  // -m
      fit_given = true;
      o.fit_method = number < 0 ? 1 : (number == 3 ? 3 : (number > 2 ? 2 : number));
    }
  }
  if (scale_list.empty()) {
    error = "no scales given: use --scales LIST";
    return ScanParse::error;
  }
  if (!parse_scale_list(scale_list, per_decade, o.scales, error)) return ScanParse::error;
  if (!options_act_together(o, scale_list, per_decade,
                            {kind_given, level_given, seed_given, size_given, dpi_given, fit_given}, error))
    return ScanParse::error;
  if (!o.plot_file.empty()) {
    const double dpi = has_suffix(o.plot_file, ".png") ? o.plot_dpi : 96.0;
    const double inches_w = o.plot_width / dpi, inches_h = o.plot_height / dpi;
    if (inches_w < min_plot_inches[0] || inches_h < min_plot_inches[1]) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "a plot of %dx%d at %.0f dpi is %.2g by %.2g inches, too small for its text: "
                    "it needs at least %.0f by %.1f inches (%.0fx%.0f at %.0f dpi)",
                    o.plot_width, o.plot_height, dpi, inches_w, inches_h, min_plot_inches[0], min_plot_inches[1],
                    std::ceil(min_plot_inches[0] * dpi), std::ceil(min_plot_inches[1] * dpi), dpi);
      error = text;
      return ScanParse::error;
    }
  }
  if (!resolve_density_scales(pdf_scales, o, error)) return ScanParse::error;
  if (!check_summary_options(o, error)) return ScanParse::error;
  if (step_given && !window_given) {
    error = "--step needs --window";
    return ScanParse::error;
  }
  if (window_given) {
    if (!step_given) o.window_step = o.window;
    // Refused here: what no file's f can mend (not positive, or beyond
    // 2^31 - 1 samples at the least f, 1). Whether L * f and S * f are whole
    // numbers is checked per file, against its own f.
    const WindowLayout layout = window_layout(0, WindowSettings{o.window, o.window_step}, 1);
    if (layout.status == Status::invalid_option && layout.message.find("not a whole number") == std::string::npos) {
      error = layout.message;
      return ScanParse::error;
    }
  }
  if (o.files.empty()) {
    error = "no data file given";
    return ScanParse::error;
  }
  if (!take_groups(file_groups, o, error)) return ScanParse::error;
  return ScanParse::run;
}

RecordingOptions recording_options(const ScanOptions& o) {
  RecordingOptions r;
  // "-" is standard input; gzip is read decompressed, by content; a second
  // job decompresses while the first parses.
  r.input.jobs = o.jobs > 1 ? 2 : 1;
  r.sampling_freq = o.sampling_freq;
  r.column = o.column;
  r.column_index = o.column_index;
  r.delimiter = o.delimiter;
  r.channel = o.channel;
  r.channel_index = o.channel_index;
  r.annotators = o.annotators;
  r.intervals.beats = o.all_beats ? BeatChoice::all : BeatChoice::nn;
  r.intervals.ectopic_filter = o.ectopic_filter;
  r.intervals.resample = o.resample;
  r.interval_text = o.interval_text;
  r.gaps_given = o.gaps_given;
  r.gaps = o.gaps;
  return r;
}

std::string recording_option_refusal(const ScanOptions& options, std::span<const RecordingKind> kinds) {
  const RecordingOptionMisfit m = recording_option_misfit(kinds, options.recording_options_given);
  if (!m.found) return {};
  const char* name = "--channel";
  const char* advice = "";
  switch (m.option) {
    case RecordingOption::sampling_freq:
      name = "-f";
      advice = " (a record's f is 1 or --resample, an EDF file's its signal's rate)";
      break;
    case RecordingOption::column:
      name = "--column";
      break;
    case RecordingOption::delimiter:
      name = "--delimiter";
      advice = ": give --column";
      break;
    case RecordingOption::channel:
      break;
    case RecordingOption::annotator:
      name = "--annotator";
      advice = " (a record is a FILE ending in .hea)";
      break;
    case RecordingOption::beats:
      name = "--beats";
      advice = " (a record is a FILE ending in .hea)";
      break;
    case RecordingOption::ectopic_filter:
      name = "--ectopic-filter";
      advice = ": give --intervals or --beat-times";
      break;
    case RecordingOption::resample:
      name = "--resample";
      advice = ": give --intervals or --beat-times";
      break;
  }
  return std::string(name) + " applies to " + m.fits + "; no FILE is one" + advice;
}

}  // namespace nongauss
