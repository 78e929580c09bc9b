// The monomial model of the trend removal: coefficient k (one-based)
// belongs to x^(k-1) in both routines. They form their powers differently
// on purpose (running products here, the power function in poly_value),
// and the two can differ in the last bits once powers are inexact.
#pragma once
#include "numeric/arrays.h"

namespace nongauss {

// p[1..np] = 1, x, x*x, ... each power one product of the previous one.
void poly_basis(double x, Vector p, int np);
// ((a[1] + pow(x,1)*a[2]) + pow(x,2)*a[3]) + ..., summed from the constant up.
double poly_value(double x, Vector a, int ma);

}  // namespace nongauss
