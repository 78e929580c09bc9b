#include "numeric/arrays.h"

#include <cstdint>
#include <limits>
#include <new>

#include "numeric/fatal_error.h"
#include "numeric/heap.h"

namespace nongauss {

namespace {

// A block of `count` elements of T, or null when refused. Counts of zero
// or less, and byte sizes that do not fit, are refused like a heap that
// cannot meet the request.
template <class T>
T* try_request_block(long long count) {
  if (count <= 0 || static_cast<unsigned long long>(count) > std::numeric_limits<std::size_t>::max() / sizeof(T))
    return nullptr;
  return static_cast<T*>(heap_request(static_cast<std::size_t>(count) * sizeof(T)));
}

// The same, throwing FatalError(message) on refusal.
template <class T>
T* request_block(long long count, const char* message) {
  T* p = try_request_block<T>(count);
  if (p == nullptr) fatal_error(message);
  return p;
}

template <class T>
OneBased<T> make_vector(long low, long high, const char* message) {
  T* block = request_block<T>(static_cast<long long>(high) - low + 2, message);
  return OneBased<T>(block, static_cast<std::ptrdiff_t>(low) - 1);
}

template <class T>
void free_vector(OneBased<T> v, long low) {
  heap_release(v.at(low) - 1);
}

// rows*cols+1 computed without overflow; a result that does not fit is
// passed on as -1 so that the request is refused.
long long element_count(long long rows, long long cols) {
  if (rows <= 0 || cols < 0) return -1;
  if (cols > 0 && rows > (std::numeric_limits<long long>::max() - 1) / cols) return -1;
  return rows * cols + 1;
}

template <class T>
OneBased<OneBased<T>> make_matrix(long row_low, long row_high, long col_low, long col_high) {
  const long long rows = static_cast<long long>(row_high) - row_low + 1;
  const long long cols = static_cast<long long>(col_high) - col_low + 1;
  // A matrix has at least one row: the row-pointer block must hold row_low.
  auto* row_block = request_block<OneBased<T>>(rows >= 1 ? rows + 1 : -1, "allocation failure 1 in matrix()");
  T* elements = try_request_block<T>(element_count(rows, cols));
  if (elements == nullptr) {
    heap_release(row_block);
    fatal_error("allocation failure 2 in matrix()");
  }
  for (long long r = 0; r < rows; ++r)
    new (&row_block[1 + r]) OneBased<T>(elements + 1 + r * cols, col_low);
  return OneBased<OneBased<T>>(row_block, static_cast<std::ptrdiff_t>(row_low) - 1);
}

// Row row_low's handle starts at element position 1 of the element block.
template <class T>
void free_matrix(OneBased<OneBased<T>> m, long row_low) {
  heap_release(m[row_low].origin() - 1);
  heap_release(m.at(row_low) - 1);
}

}  // namespace

Vector vector(long low, long high) { return make_vector<double>(low, high, "allocation failure in vector()"); }
IVector ivector(long low, long high) { return make_vector<std::int32_t>(low, high, "allocation failure in ivector()"); }

Matrix matrix(long row_low, long row_high, long col_low, long col_high) {
  return make_matrix<double>(row_low, row_high, col_low, col_high);
}

void release_vector(Vector v, long low, long /*high*/) { free_vector(v, low); }
void release_ivector(IVector v, long low, long /*high*/) { free_vector(v, low); }
void release_matrix(Matrix m, long row_low, long, long, long) { free_matrix(m, row_low); }

void array_release::matrix(Matrix m, long row_low, long) { free_matrix(m, row_low); }

VectorBlock vector_block(long low, long high) { return VectorBlock(vector(low, high), low); }
IVectorBlock ivector_block(long low, long high) { return IVectorBlock(ivector(low, high), low); }
MatrixBlock matrix_block(long row_low, long row_high, long col_low, long col_high) {
  return MatrixBlock(matrix(row_low, row_high, col_low, col_high), row_low);
}

}  // namespace nongauss
