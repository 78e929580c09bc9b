#include "input/read_ahead_source.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace nongauss {

namespace {

class ReadAheadSource final : public ByteSource {
 public:
  explicit ReadAheadSource(std::unique_ptr<ByteSource> inner)
      : inner_(std::move(inner)), size_hint_(inner_->size_hint()), chunks_(chunk_count) {
    for (Chunk& c : chunks_) c.bytes.resize(chunk_bytes);
  }
  ~ReadAheadSource() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (producer_.joinable()) producer_.join();
  }
  void start() { producer_ = std::thread([this] { produce(); }); }
  std::unique_ptr<ByteSource> release_inner() { return std::move(inner_); }
  long long size_hint() const override { return size_hint_; }

 private:
  // A chunk is filled by the producer and then emptied by the reader; the
  // ring's order is their common order.
  struct Chunk {
    std::vector<char> bytes;
    long size = 0;  // bytes held; 0 the end of the data, -1 a read error
  };
  static constexpr std::size_t chunk_count = 4;
  static constexpr std::size_t chunk_bytes = std::size_t{1} << 18;

  void produce();
  long fill(char* into, std::size_t bytes) override;

  std::unique_ptr<ByteSource> inner_;
  long long size_hint_;
  std::vector<Chunk> chunks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;  // chunks filled so far (guarded by mutex_)
  std::size_t taken_ = 0;   // chunks emptied so far (guarded by mutex_)
  bool stop_ = false;       // (guarded by mutex_)
  // The reader's place in chunk taken_ % chunk_count (reader only).
  std::size_t offset_ = 0;
  bool ended_ = false;
  std::thread producer_;
};

void ReadAheadSource::produce() {
  for (;;) {
    std::size_t slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || filled_ - taken_ < chunk_count; });
      if (stop_) return;
      slot = filled_ % chunk_count;
    }
    // The slot is the producer's alone until filled_ counts it.
    Chunk& c = chunks_[slot];
    c.size = inner_->read(c.bytes.data(), c.bytes.size());
    if (c.size < 0) error_ = inner_->error();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    if (c.size <= 0) return;
  }
}

long ReadAheadSource::fill(char* into, std::size_t bytes) {
  if (ended_) return error_.empty() ? 0 : -1;
  std::size_t slot;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return filled_ > taken_; });
    slot = taken_ % chunk_count;
  }
  Chunk& c = chunks_[slot];
  if (c.size <= 0) {
    ended_ = true;
    return c.size;
  }
  const std::size_t n = std::min(bytes, static_cast<std::size_t>(c.size) - offset_);
  std::memcpy(into, c.bytes.data() + offset_, n);
  offset_ += n;
  if (offset_ == static_cast<std::size_t>(c.size)) {
    offset_ = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++taken_;
    }
    changed_.notify_all();
  }
  return static_cast<long>(n);
}

}  // namespace

std::unique_ptr<ByteSource> read_ahead(std::unique_ptr<ByteSource> inner) {
  auto source = std::make_unique<ReadAheadSource>(std::move(inner));
  try {
    source->start();
  } catch (const std::system_error&) {
    // No thread: read in the caller's thread instead. The chunks are
    // untouched, so the inner source is handed back as it was.
    return source->release_inner();
  }
  return source;
}

}  // namespace nongauss
