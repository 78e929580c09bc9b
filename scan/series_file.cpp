#include "scan/series_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input/read_series.h"

namespace nongauss {

namespace {

// Runs read_series with file descriptor 2 pointed at a temporary file, then
// copies to standard error the lines that are not the reader's routine
// messages. Without a temporary file the reader writes straight through.
int read_series_capturing(const std::string& path) {
  std::FILE* capture = std::tmpfile();
  const int saved = capture ? dup(2) : -1;
  if (saved < 0) {
    if (capture) std::fclose(capture);
    return read_series(path.c_str());
  }
  std::fflush(stderr);
  dup2(fileno(capture), 2);
  const int N = read_series(path.c_str());
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);

  std::rewind(capture);
  const std::string input_line = "Input file: " + path + ".\n";
  const std::string missing_line = "File " + path + " not found!\n";
  std::string line;
  int c;
  while ((c = std::fgetc(capture)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c != '\n') continue;
    if (line != input_line && line != missing_line && line != "No data was read!\n") std::fputs(line.c_str(), stderr);
    line.clear();
  }
  if (!line.empty()) std::fputs(line.c_str(), stderr);
  std::fclose(capture);
  return N;
}

}  // namespace

LoadedSeries load_series(const std::string& path) {
  LoadedSeries s;
  // The reader does not say why a file cannot be read; ask first.
  if (std::FILE* probe = std::fopen(path.c_str(), "r")) {
    std::fclose(probe);
  } else {
    s.status = RowStatus::cannot_open;
    s.message = std::string("cannot open: ") + std::strerror(errno);
    return s;
  }
  s.N = read_series_capturing(path);
  s.x = series;
  series = Vector{};
  if (s.N == 0) {
    if (s.x.origin() != nullptr) release_vector(s.x, 1, 0);
    s.x = Vector{};
    s.status = RowStatus::no_data;
    s.message = "no data was read";
  }
  return s;
}

void release_series(LoadedSeries& s) {
  if (s.x.origin() != nullptr) release_vector(s.x, 1, s.N);
  s.x = Vector{};
  s.N = 0;
}

}  // namespace nongauss
