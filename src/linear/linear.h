// The law on the line: special functions shared by the whole library and the
// registered routines for the two-piece generalized normal law.
#ifndef PELORN_LINEAR_LINEAR_H
#define PELORN_LINEAR_LINEAR_H

namespace pelorn {

// Regularized incomplete gamma function of shape a at x: P, Q and log Q.
// log_x is the caller's logarithm of x, so that a caller who forms x = e^t can
// pass t itself and keep the result accurate where e^t underflows.
void gamma_inc(double a, double x, double log_x, double* P, double* Q,
               double* log_Q);

// gamma_inc for a caller that already holds lgamma_a = log Gamma(a), as every
// evaluation of the wrapped law does for its whole parameter set; the
// results are those of gamma_inc bit for bit.
void gamma_inc_with_lgamma(double a, double lgamma_a, double x, double log_x,
                           double* P, double* Q, double* log_Q);
// P and Q alone, for callers that only difference them: bit for bit those of
// gamma_inc_with_lgamma, without the work that only log Q needs.
void gamma_inc_pq(double a, double lgamma_a, double x, double log_x, double* P,
                  double* Q);

// Bounds lo <= log H <= hi on the rounded log of the continued fraction H
// that gamma_inc evaluates above its series, for 0 < a <= 1 and x >= 30,
// where log Q = t + log H with t = a log x - x - log Gamma(a); log_x as for
// gamma_inc. For such a and any x > 0,
//   x^a e^-x / (x + 1 - a) <= Gamma(a, x) <= x^(a-1) e^-x,
// so 1 / (x + 1 - a) <= H <= 1 / x: the differences of the two sides
// vanish as x grows, and their derivatives,
//   -(1 - a) x^(a-1) e^-x / (x + 1 - a)^2 and (a - 1) x^(a-2) e^-x,
// are not positive, so neither difference is ever negative. The
// fraction's convergents rise from 1 / (x + 1 - a) to H, and for x >= 30 it
// stops within ten steps: its rounded value, and the rounded log of that,
// stray from [-log(x + 1 - a), -log x] by under 1e-12. log x is log_x to
// within the rounding of exp when x = e^log_x, and
// log(x + 1 - a) <= log x + 1 / x. A slack of 1e-6 on either side covers
// all of it many times over.
inline void gamma_fraction_log_bounds(double x, double log_x, double* lo,
                                      double* hi) {
  *lo = -((log_x + 1 / x) + 1e-6);
  *hi = 1e-6 - log_x;
}

// log(e^a + e^b) without overflow.
double log_add_exp(double a, double b);

// log Gamma(x) without touching the C library's global sign variable, so that
// threads may call it at once.
double log_gamma(double x);

// Characteristic function phi(s) = E[exp(i s Y)] of the unit-rate one-sided
// variable Y > 0 with density exp(-y^beta) / Gamma(1 + 1/beta), for s != 0
// and relative tolerance tol; both write Re phi(s) and Im phi(s).
// The series in closed form gives NaN in both parts when rounding would
// spoil the tolerance.
void one_sided_cf_series(double s, double beta, double tol, double* re,
                         double* im);
// The integral along a ray of the complex plane always gives its estimate.
void one_sided_cf_contour(double s, double beta, double tol, double* re,
                          double* im);

}  // namespace pelorn

extern "C" {
void drel_density(const double* x, const int* n, const double* mu,
                  const double* sigma, const double* beta,
                  const double* right_mult, const double* left_mult,
                  double* out);
void drel_pdist(const double* x, const int* n, const double* mu,
                const double* sigma, const double* beta,
                const double* right_mult, const double* left_mult,
                double* out);
void drel_cf(const double* t, const int* n, const double* mu,
             const double* sigma, const double* beta, const double* right_mult,
             const double* left_mult, const double* tol, const int* method,
             double* out_re, double* out_im);
void drel_trigmom(const int* n, const double* mu, const double* sigma,
                  const double* beta, const double* p, const double* tol,
                  double* out_re, double* out_im);
void drel_decay(const double* sigma, const double* beta, const double* p,
                double* out);
}

#endif
