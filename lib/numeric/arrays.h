// One-based (or any-based) arrays of the numerical toolkit.
//
// A vector with bounds low..high lives in one heap block of high-low+2
// elements: a spare element at block position 0, then elements low..high.
// A matrix is a block of row handles (spare at position 0) and one element
// block of rows*cols+1 elements (spare at 0, then the rows in order), so its
// elements form one contiguous row-major run starting at element-block
// position 1. Callers index with their own subscripts: v[low..high],
// m[row_low..row_high][col_low..col_high].
//
// A C pointer moved before the start of its block is not a valid pointer, so
// a handle keeps a pointer into the block together with the subscript shift
// and applies the shift at each access: no out-of-block address is formed.
//
// Handles do not own their blocks. The toolkit reports a fatal condition by
// throwing FatalError from deep inside routines that hold blocks, so every
// block the library holds across such a throw is held by an owner below
// (VectorBlock, IVectorBlock, MatrixBlock), whose destructor gives it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace nongauss {

template <class T>
class OneBased {
 public:
  OneBased() = default;
  // h[i] is origin[i - shift].
  OneBased(T* origin, std::ptrdiff_t shift) : origin_(origin), shift_(shift) {}

  T& operator[](std::ptrdiff_t i) const { return origin_[i - shift_]; }
  // Address of element i; valid for subscripts inside the array (and one past).
  T* at(std::ptrdiff_t i) const { return origin_ + (i - shift_); }
  // A handle to the same storage with h2[j] == h[j + delta].
  OneBased shifted(std::ptrdiff_t delta) const { return OneBased(origin_, shift_ - delta); }

  T* origin() const { return origin_; }
  std::ptrdiff_t shift() const { return shift_; }

 private:
  T* origin_ = nullptr;
  std::ptrdiff_t shift_ = 0;
};

using Vector = OneBased<double>;
using IVector = OneBased<std::int32_t>;
using Matrix = OneBased<OneBased<double>>;

// Bounds are taken as long so that a caller's size arithmetic (such as
// 2(N - n) + 2 for a large N) cannot wrap before it reaches the allocator.
// An element count of zero or less is refused like a failed heap request.
// A refusal throws FatalError with the allocator's message ("allocation
// failure in vector()", "allocation failure 2 in matrix()", ...).
Vector vector(long low, long high);
IVector ivector(long low, long high);
Matrix matrix(long row_low, long row_high, long col_low, long col_high);

// Release routines take the handle and the structure's bounds; only the
// lower bounds take part.
void release_vector(Vector v, long low, long high);
void release_ivector(IVector v, long low, long high);
void release_matrix(Matrix m, long row_low, long row_high, long col_low, long col_high);

// The owner of one toolkit array: holds the handle and the lower bounds its
// release needs, and releases it when destroyed or reset. Empty (a null
// handle) when default-made, moved from or reset. Indexing goes straight to
// the handle, so an owner stands wherever the handle did.
template <class Handle, void (*Release)(Handle, long, long)>
class ArrayBlock {
 public:
  ArrayBlock() = default;
  ArrayBlock(Handle handle, long low) : handle_(handle), low_(low) {}
  ArrayBlock(ArrayBlock&& other) noexcept : handle_(std::exchange(other.handle_, Handle())), low_(other.low_) {}
  ArrayBlock& operator=(ArrayBlock&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, Handle());
      low_ = other.low_;
    }
    return *this;
  }
  ArrayBlock(const ArrayBlock&) = delete;
  ArrayBlock& operator=(const ArrayBlock&) = delete;
  ~ArrayBlock() { reset(); }

  // Releases the array now (a no-op when empty): for callers whose release
  // order is part of the heap-request sequence.
  void reset() {
    if (handle_.origin() != nullptr) Release(std::exchange(handle_, Handle()), low_, low_);
  }

  const Handle& get() const { return handle_; }
  operator const Handle&() const { return handle_; }
  decltype(auto) operator[](std::ptrdiff_t i) const { return handle_[i]; }
  auto at(std::ptrdiff_t i) const { return handle_.at(i); }
  auto origin() const { return handle_.origin(); }

 private:
  Handle handle_;
  long low_ = 0;
};

namespace array_release {
inline void vector(Vector v, long low, long) { release_vector(v, low, low); }
inline void ivector(IVector v, long low, long) { release_ivector(v, low, low); }
// A matrix's column lower bound is kept with its row handles: m[row_low]
// points at element col_low of the first row.
void matrix(Matrix m, long row_low, long);
}  // namespace array_release

using VectorBlock = ArrayBlock<Vector, array_release::vector>;
using IVectorBlock = ArrayBlock<IVector, array_release::ivector>;
using MatrixBlock = ArrayBlock<Matrix, array_release::matrix>;

// vector(), ivector() and matrix() into their owners.
VectorBlock vector_block(long low, long high);
IVectorBlock ivector_block(long low, long high);
MatrixBlock matrix_block(long row_low, long row_high, long col_low, long col_high);

}  // namespace nongauss
