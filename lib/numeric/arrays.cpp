#include "numeric/arrays.h"

#include <cstdint>
#include <limits>
#include <new>

#include "numeric/block_scope.h"
#include "numeric/fatal_error.h"
#include "numeric/heap.h"

namespace nongauss {

namespace {

// Requests a block of `count` elements of T, or ends the process with
// `message`. Counts of zero or less, and byte sizes that do not fit, are
// refused like a heap that cannot meet the request.
template <class T>
T* request_block(long long count, const char* message) {
  if (count <= 0 || static_cast<unsigned long long>(count) > std::numeric_limits<std::size_t>::max() / sizeof(T))
    fatal_error(message);
  void* p = heap_request(static_cast<std::size_t>(count) * sizeof(T));
  if (p == nullptr) fatal_error(message);
  track_block(p);
  return static_cast<T*>(p);
}

template <class T>
void release_block(T* block) {
  untrack_block(block);
  heap_release(block);
}

template <class T>
OneBased<T> make_vector(long low, long high, const char* message) {
  T* block = request_block<T>(static_cast<long long>(high) - low + 2, message);
  return OneBased<T>(block, static_cast<std::ptrdiff_t>(low) - 1);
}

template <class T>
void free_vector(OneBased<T> v, long low) {
  release_block(v.at(low) - 1);
}

// rows*cols+1 computed without overflow; a result that does not fit is
// passed on as -1 so that request_block refuses it.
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
  T* elements = request_block<T>(element_count(rows, cols), "allocation failure 2 in matrix()");
  for (long long r = 0; r < rows; ++r)
    new (&row_block[1 + r]) OneBased<T>(elements + 1 + r * cols, col_low);
  return OneBased<OneBased<T>>(row_block, static_cast<std::ptrdiff_t>(row_low) - 1);
}

template <class T>
void free_matrix(OneBased<OneBased<T>> m, long row_low, long col_low) {
  release_block(m[row_low].at(col_low) - 1);
  release_block(m.at(row_low) - 1);
}

}  // namespace

Vector vector(long low, long high) { return make_vector<double>(low, high, "allocation failure in vector()"); }
IVector ivector(long low, long high) { return make_vector<std::int32_t>(low, high, "allocation failure in ivector()"); }
CVector cvector(long low, long high) { return make_vector<unsigned char>(low, high, "allocation failure in cvector()"); }
LVector lvector(long low, long high) { return make_vector<std::int32_t>(low, high, "allocation failure in lvector()"); }
Vector dvector(long low, long high) { return make_vector<double>(low, high, "allocation failure in dvector()"); }

Matrix matrix(long row_low, long row_high, long col_low, long col_high) {
  return make_matrix<double>(row_low, row_high, col_low, col_high);
}
Matrix dblmatrix(long row_low, long row_high, long col_low, long col_high) {
  return make_matrix<double>(row_low, row_high, col_low, col_high);
}
IMatrix intmatrix(long row_low, long row_high, long col_low, long col_high) {
  return make_matrix<std::int32_t>(row_low, row_high, col_low, col_high);
}

Matrix submatrix(Matrix a, long old_row_low, long old_row_high, long old_col_low, long /*old_col_high*/,
                 long new_row_low, long new_col_low) {
  const long long rows = static_cast<long long>(old_row_high) - old_row_low + 1;
  auto* row_block = request_block<Vector>(rows + 1, "allocation failure in submatrix()");
  for (long long r = 0; r < rows; ++r)
    new (&row_block[1 + r]) Vector(a[old_row_low + r].shifted(old_col_low - new_col_low));
  return Matrix(row_block, static_cast<std::ptrdiff_t>(new_row_low) - 1);
}

Matrix convert_matrix(double* flat, long row_low, long row_high, long col_low, long col_high) {
  const long long rows = static_cast<long long>(row_high) - row_low + 1;
  const long long cols = static_cast<long long>(col_high) - col_low + 1;
  auto* row_block = request_block<Vector>(rows >= 1 ? rows + 1 : -1, "allocation failure in convert_matrix()");
  for (long long r = 0; r < rows; ++r) new (&row_block[1 + r]) Vector(flat + r * cols, col_low);
  return Matrix(row_block, static_cast<std::ptrdiff_t>(row_low) - 1);
}

Tensor3 f3tensor(long row_low, long row_high, long col_low, long col_high, long dep_low, long dep_high) {
  const long long rows = static_cast<long long>(row_high) - row_low + 1;
  const long long cols = static_cast<long long>(col_high) - col_low + 1;
  const long long deps = static_cast<long long>(dep_high) - dep_low + 1;
  const long long planes = element_count(rows, cols);  // rows*cols + 1
  auto* block1 = request_block<Matrix>(rows >= 1 ? rows + 1 : -1, "allocation failure 1 in f3tensor()");
  auto* block2 = request_block<Vector>(cols >= 1 ? planes : -1, "allocation failure 2 in f3tensor()");
  const long long cells = planes > 0 && deps >= 0 ? element_count(planes - 1, deps) : -1;
  double* block3 = request_block<double>(cells, "allocation failure 3 in f3tensor()");
  for (long long r = 0; r < rows; ++r) {
    new (&block1[1 + r]) Matrix(block2 + 1 + r * cols, col_low);
    for (long long c = 0; c < cols; ++c)
      new (&block2[1 + r * cols + c]) Vector(block3 + 1 + (r * cols + c) * deps, dep_low);
  }
  return Tensor3(block1, static_cast<std::ptrdiff_t>(row_low) - 1);
}

void release_vector(Vector v, long low, long /*high*/) { free_vector(v, low); }
void release_ivector(IVector v, long low, long /*high*/) { free_vector(v, low); }
void release_cvector(CVector v, long low, long /*high*/) { free_vector(v, low); }
void release_lvector(LVector v, long low, long /*high*/) { free_vector(v, low); }
void release_dvector(Vector v, long low, long /*high*/) { free_vector(v, low); }

void release_matrix(Matrix m, long row_low, long, long col_low, long) { free_matrix(m, row_low, col_low); }
void release_dblmatrix(Matrix m, long row_low, long, long col_low, long) { free_matrix(m, row_low, col_low); }
void release_intmatrix(IMatrix m, long row_low, long, long col_low, long) { free_matrix(m, row_low, col_low); }
void release_submatrix(Matrix view, long row_low, long, long, long) { release_block(view.at(row_low) - 1); }
void release_convert_matrix(Matrix view, long row_low, long, long, long) { release_block(view.at(row_low) - 1); }

void release_f3tensor(Tensor3 t, long row_low, long, long col_low, long, long dep_low, long) {
  release_block(t[row_low][col_low].at(dep_low) - 1);
  release_block(t[row_low].at(col_low) - 1);
  release_block(t.at(row_low) - 1);
}

}  // namespace nongauss
