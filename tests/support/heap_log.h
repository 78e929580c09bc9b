// A logging replacement for the heap hook of numeric/heap.cpp, for tests
// that check which working blocks a routine requests and releases, and in
// what order.
//
// Include this header in exactly one source file of a test executable: it
// defines nongauss::heap_request, heap_resize and heap_release, so the
// linker takes these instead of the library's heap.o.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "numeric/heap.h"

namespace nongauss::testing {

struct HeapLog {
  // Requests are numbered from 1 since the last reset(); an event reads
  // "request N: B bytes" or "release N".
  std::vector<std::string> events;
  // Blocks requested since the last reset() and not yet released, by number.
  std::map<void*, int> live;
  int requests = 0;
  bool recording = true;

  void reset() {
    events.clear();
    live.clear();
    requests = 0;
  }
};

inline HeapLog heap_log;

}  // namespace nongauss::testing

namespace nongauss {

void* heap_request(std::size_t bytes) {
  auto& log = testing::heap_log;
  void* p = std::malloc(bytes);
  ++log.requests;
  log.live[p] = log.requests;
  if (log.recording)
    log.events.push_back("request " + std::to_string(log.requests) + ": " + std::to_string(bytes) + " bytes");
  return p;
}

void* heap_resize(void* block, std::size_t bytes) {
  auto& log = testing::heap_log;
  log.live.erase(block);  // before realloc, which may free it
  void* p = std::realloc(block, bytes);
  ++log.requests;
  log.live[p] = log.requests;
  if (log.recording)
    log.events.push_back("resize to request " + std::to_string(log.requests) + ": " + std::to_string(bytes) +
                         " bytes");
  return p;
}

void heap_release(void* block) {
  auto& log = testing::heap_log;
  // Blocks requested before the last reset() are released unlogged.
  if (auto it = log.live.find(block); it != log.live.end()) {
    if (log.recording) log.events.push_back("release " + std::to_string(it->second));
    log.live.erase(it);
  }
  std::free(block);
}

}  // namespace nongauss
