// A one-line progress bar for a terminal: done/total, rate and time left.
#pragma once
#include <chrono>
#include <cstdio>
#include <mutex>

namespace nongauss {

class ProgressBar {
 public:
  // Draws on `out` only when `enabled` (the scan passes isatty of standard
  // error); a disabled bar writes nothing at all. `unit` names what is
  // counted ("rows", or "steps" when surrogates and resamples count too).
  ProgressBar(std::FILE* out, long total, bool enabled, const char* unit = "rows");

  // Counts `count` more units done; safe to call from any thread. Redraws at
  // most every tenth of a second, and always for the last row.
  void advance(long count = 1);

  // Counts `count` more units to do, for work whose size is learnt on the
  // way (the windows of a file once it is read); safe from any thread.
  void add_total(long count);

  // Removes the bar from the screen, so that other lines can be written;
  // the next advance draws it again.
  void clear();

 private:
  void draw_locked(std::chrono::steady_clock::time_point now);

  std::FILE* out_;
  long total_;
  bool enabled_;
  const char* unit_;
  long done_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  std::mutex mutex_;
};

}  // namespace nongauss
