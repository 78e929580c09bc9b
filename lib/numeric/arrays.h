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
#pragma once

#include <cstddef>
#include <cstdint>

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
using CVector = OneBased<unsigned char>;
using LVector = OneBased<std::int32_t>;
using Matrix = OneBased<OneBased<double>>;
using IMatrix = OneBased<OneBased<std::int32_t>>;
using Tensor3 = OneBased<OneBased<OneBased<double>>>;

// Bounds are taken as long so that a caller's size arithmetic (such as
// 2(N - n) + 2 for a large N) cannot wrap before it reaches the allocator.
// An element count of zero or less is refused like a failed heap request.
Vector vector(long low, long high);
IVector ivector(long low, long high);
CVector cvector(long low, long high);
LVector lvector(long low, long high);
Vector dvector(long low, long high);
Matrix matrix(long row_low, long row_high, long col_low, long col_high);
Matrix dblmatrix(long row_low, long row_high, long col_low, long col_high);
IMatrix intmatrix(long row_low, long row_high, long col_low, long col_high);
// A view whose rows point into the rows of an existing matrix; only a new
// block of row handles is allocated. old_col_high plays no part.
Matrix submatrix(Matrix a, long old_row_low, long old_row_high, long old_col_low, long old_col_high,
                 long new_row_low, long new_col_low);
// A view of a zero-based row-major flat array of rows*cols doubles:
// view[row_low][col_low] is flat[0].
Matrix convert_matrix(double* flat, long row_low, long row_high, long col_low, long col_high);
Tensor3 f3tensor(long row_low, long row_high, long col_low, long col_high, long dep_low, long dep_high);

// Release routines take the handle and the structure's bounds; only the
// lower bounds take part.
void release_vector(Vector v, long low, long high);
void release_ivector(IVector v, long low, long high);
void release_cvector(CVector v, long low, long high);
void release_lvector(LVector v, long low, long high);
void release_dvector(Vector v, long low, long high);
void release_matrix(Matrix m, long row_low, long row_high, long col_low, long col_high);
void release_dblmatrix(Matrix m, long row_low, long row_high, long col_low, long col_high);
void release_intmatrix(IMatrix m, long row_low, long row_high, long col_low, long col_high);
void release_submatrix(Matrix view, long row_low, long row_high, long col_low, long col_high);
void release_convert_matrix(Matrix view, long row_low, long row_high, long col_low, long col_high);
void release_f3tensor(Tensor3 t, long row_low, long row_high, long col_low, long col_high, long dep_low,
                      long dep_high);

}  // namespace nongauss
