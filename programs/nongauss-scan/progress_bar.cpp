#include "progress_bar.h"

#include <cmath>

namespace nongauss {

namespace {

constexpr int bar_width = 30;
constexpr auto redraw_interval = std::chrono::milliseconds(100);

// "1:05:09", "5:09" or "--:--" when not yet known.
void format_duration(char* buf, std::size_t size, double seconds) {
  if (!(seconds >= 0) || seconds > 1e7) {
    std::snprintf(buf, size, "--:--");
    return;
  }
  const long s = std::lround(seconds);
  if (s >= 3600)
    std::snprintf(buf, size, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, size, "%ld:%02ld", s / 60, s % 60);
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* out, long total, bool enabled, const char* unit)
    : out_(out), total_(total), enabled_(enabled), unit_(unit), start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

void ProgressBar::advance(long count) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  done_ += count;
  const auto now = std::chrono::steady_clock::now();
  if (done_ < total_ && shown_ && now - last_draw_ < redraw_interval) return;
  draw_locked(now);
}

void ProgressBar::add_total(long count) {
  std::lock_guard<std::mutex> lock(mutex_);
  total_ += count;
}

void ProgressBar::clear() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!shown_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_ = false;
}

void ProgressBar::draw_locked(std::chrono::steady_clock::time_point now) {
  last_draw_ = now;
  shown_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double fraction = total_ > 0 ? static_cast<double>(done_) / static_cast<double>(total_) : 1.0;
  const int filled = static_cast<int>(fraction * bar_width);
  char bar[bar_width + 1];
  for (int i = 0; i < bar_width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[bar_width] = '\0';
  const double rate = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0.0;
  char left[32];
  format_duration(left, sizeof left, rate > 0 ? static_cast<double>(total_ - done_) / rate : -1.0);
  std::fprintf(out_, "\r\033[K[%s] %ld/%ld %s  %.1f %s/s  %s left", bar, done_, total_, unit_, rate, unit_, left);
  std::fflush(out_);
}

}  // namespace nongauss
