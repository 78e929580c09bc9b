#include "file_labels.h"

#include <cstddef>

namespace nongauss {

namespace {

// The path's components, empty ones (from "//" or a trailing "/") dropped,
// the last without its extensions unless `keep_extensions`.
std::vector<std::string> components(const std::string& path, bool keep_extensions) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.empty() || keep_extensions) return parts.empty() ? std::vector<std::string>{path} : parts;
  std::string& last = parts.back();
  const std::size_t dot = last.find('.', 1);
  if (dot != std::string::npos) last.erase(dot);
  return parts;
}

// The last k components joined by '/' (all of them when there are fewer).
std::string ending(const std::vector<std::string>& parts, std::size_t k) {
  std::string out;
  const std::size_t first = parts.size() > k ? parts.size() - k : 0;
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

// For each path, the shortest ending of its components that no other
// path's components end with.
std::vector<std::string> shortest_distinct_endings(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::size_t k = 1;
    for (; k < parts[i].size(); ++k) {
      const std::string mine = ending(parts[i], k);
      bool shared = false;
      for (std::size_t j = 0; j < parts.size() && !shared; ++j)
        shared = j != i && ending(parts[j], k) == mine;
      if (!shared) break;
    }
    labels.push_back(ending(parts[i], k));
  }
  return labels;
}

}  // namespace

std::vector<std::string> distinct_file_labels(const std::vector<std::string>& paths) {
  std::vector<std::vector<std::string>> parts, whole;
  for (const std::string& p : paths) {
    parts.push_back(components(p, false));
    whole.push_back(components(p, true));
  }
  const std::vector<std::string> short_labels = shortest_distinct_endings(parts);
  // Files told apart only by what was dropped keep their extensions.
  const std::vector<std::string> with_extensions = shortest_distinct_endings(whole);
  std::vector<std::string> labels = short_labels;
  for (std::size_t i = 0; i < paths.size(); ++i)
    for (std::size_t j = 0; j < paths.size(); ++j)
      if (j != i && short_labels[j] == short_labels[i] && paths[j] != paths[i]) labels[i] = with_extensions[i];
  return labels;
}

}  // namespace nongauss
