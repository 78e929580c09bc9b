// Polynomials orthonormal over the equally spaced abscissae of a window, for
// a least-squares trend fit that stays exact at every order.
//
// The monomials 1, x, ..., x^(ma-1) of the abscissae 1..w are nearly
// parallel columns once w and ma grow (the condition number of their normal
// matrix passes 1e16 near order 6 at w = 200), so normal equations lose the
// fit and a decomposition that cuts small singular values drops terms. The
// same space is spanned by polynomials orthonormal over the points: the fit
// is then a projection, with no system to solve and nothing to drop.
#pragma once
#include <vector>

namespace nongauss {

// Column k (k = 0..ma-1) of the result, q[k*width .. k*width + width-1], is
// a polynomial of degree k evaluated at t_j = (2j - width - 1) / (width - 1),
// j = 1..width (the abscissae centred on their middle and scaled into
// [-1, 1]; t = 0 when width is 1), and the columns are orthonormal:
// sum_j q_k[j] q_l[j] = 1 if k == l, else 0, to rounding. Made by the
// three-term (Stieltjes) recurrence, each new column orthogonalised once
// more against all earlier ones. Needs 1 <= ma <= width.
std::vector<double> orthonormal_polynomials(int width, int ma);

// y[0..width-1] minus its least-squares polynomial of degree ma - 1:
// y -= Q (Q^T y) with Q from orthonormal_polynomials(width, ma). Each
// coefficient is summed over j in index order, and each fitted value over k
// from 0 up. c receives the ma coefficients Q^T y.
void remove_polynomial_projection(const std::vector<double>& q, int width, int ma, double* y, double* c);

}  // namespace nongauss
