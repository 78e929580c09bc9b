#include "numeric/heap.h"

#include <cstdlib>

#ifdef NONGAUSS_FAULT_INJECTION
#include <cstdio>
#endif

namespace nongauss {

namespace {

#ifdef NONGAUSS_FAULT_INJECTION
// Fault-injection builds refuse request number NONGAUSS_FAIL_REQUEST
// (counted from 1 over heap_request and heap_resize together) and, if it
// is not set, none. NONGAUSS_COUNT_REQUESTS=1 prints the total at exit, so
// that a sweep knows how many requests a run makes.
long fail_at = -2;
long request_count = 0;

void report_count() {
  std::fprintf(stderr, "heap requests: %ld\n", request_count);
}

bool refuse_this_request() {
  if (fail_at == -2) {
    fail_at = -1;
    if (const char* s = std::getenv("NONGAUSS_FAIL_REQUEST")) fail_at = std::strtol(s, nullptr, 10);
    if (const char* c = std::getenv("NONGAUSS_COUNT_REQUESTS"); c && *c == '1') std::atexit(report_count);
  }
  ++request_count;
  return request_count == fail_at;
}
#else
constexpr bool refuse_this_request() { return false; }
#endif

}  // namespace

void* heap_request(std::size_t bytes) {
  if (refuse_this_request()) return nullptr;
  return std::malloc(bytes);
}

void* heap_resize(void* block, std::size_t bytes) {
  if (refuse_this_request()) return nullptr;
  return std::realloc(block, bytes);
}

void heap_release(void* block) { std::free(block); }

}  // namespace nongauss
