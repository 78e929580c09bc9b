#include "failure_lines.h"

namespace nongauss {

namespace {

constexpr std::size_t shown_runs = 8;

// "a-b, c, ..." for the rows of one status, in scale-list order.
std::string scale_runs(const std::vector<const RowFailure*>& rows) {
  std::string text;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1]->index == rows[j]->index + 1) ++j;
    if (runs == shown_runs) return text + ", ...";
    if (runs > 0) text += ", ";
    text += std::to_string(rows[i]->scale);
    if (j > i) {
      text += '-';
      text += std::to_string(rows[j]->scale);
    }
    ++runs;
    i = j + 1;
  }
  return text;
}

}  // namespace

std::vector<std::string> failure_lines(const std::string& file, const std::vector<RowFailure>& failures) {
  std::vector<Status> order;
  for (const RowFailure& f : failures) {
    bool seen = false;
    for (Status s : order) seen = seen || s == f.status;
    if (!seen) order.push_back(f.status);
  }
  std::vector<std::string> lines;
  for (Status status : order) {
    std::vector<const RowFailure*> rows;
    bool same_message = true;
    for (const RowFailure& f : failures) {
      if (f.status != status) continue;
      if (!rows.empty() && f.message != rows.front()->message) same_message = false;
      rows.push_back(&f);
    }
    const RowFailure& first = *rows.front();
    if (rows.size() == 1) {
      lines.push_back(file + ": W = " + std::to_string(first.scale) + ": " + first.message);
      continue;
    }
    lines.push_back(file + ": W = " + scale_runs(rows) + " (" + std::to_string(rows.size()) + " scales): " +
                    status_name(status) + ": " + (same_message ? "" : "at W = " + std::to_string(first.scale) + ": ") +
                    first.message);
  }
  return lines;
}

}  // namespace nongauss
