#include "numeric/heap.h"

#include <cstdlib>

#ifdef NONGAUSS_FAULT_INJECTION
#include <atomic>
#include <cstdio>
#endif

namespace nongauss {

namespace {

#ifdef NONGAUSS_FAULT_INJECTION
// Fault-injection builds refuse request number NONGAUSS_FAIL_REQUEST
// (counted from 1 over heap_request and heap_resize together) and, if it
// is not set, none. NONGAUSS_COUNT_REQUESTS=1 prints the total at exit, so
// that a sweep knows how many requests a run makes.
// Atomic only so that threaded test programs stay free of data races; the
// numbering is meaningful for one thread at a time.
std::atomic<long> fail_at{-2};
std::atomic<long> request_count{0};

void report_count() {
  std::fprintf(stderr, "heap requests: %ld\n", request_count.load());
}

void read_environment_once() {
  if (fail_at == -2) {
    fail_at = -1;
    if (const char* s = std::getenv("NONGAUSS_FAIL_REQUEST")) fail_at = std::strtol(s, nullptr, 10);
    if (const char* c = std::getenv("NONGAUSS_COUNT_REQUESTS"); c && *c == '1') std::atexit(report_count);
  }
}

bool refuse_this_request() {
  read_environment_once();
  return ++request_count == fail_at;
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

#ifdef NONGAUSS_FAULT_INJECTION
void refuse_heap_request(long number) {
  read_environment_once();
  fail_at = number < 1 ? -1 : request_count + number;
}

long heap_requests_so_far() { return request_count; }
#endif

}  // namespace nongauss
