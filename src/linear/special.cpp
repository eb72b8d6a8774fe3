// Regularized incomplete gamma function and the log-sum of two exponentials.
#include <cmath>

#include "linear/linear.h"

namespace pelorn {

namespace {

// Floor of the modified Lentz method and the double nearest its reciprocal.
constexpr double lentz_tiny = 1e-300;
constexpr double lentz_huge = 9.999999999999999e299;

constexpr int series_max_terms = 100000;
constexpr int fraction_max_iterations = 99999;

// The incomplete gamma function for every public form. A null log_Q spares
// the series its log1p, for callers that only difference P or Q; P and Q
// are the same either way.
void gamma_inc_core(double a, double lgamma_a, double x, double log_x,
                    double* P, double* Q, double* log_Q) {
  if (std::isnan(x) || std::isnan(log_x)) {
    *P = *Q = NAN;
    if (log_Q) *log_Q = NAN;
    return;
  }
  // No mass below zero: the whole of the law lies above x.
  if (log_x == -INFINITY || x < 0) {
    *P = 0;
    *Q = 1;
    if (log_Q) *log_Q = 0;
    return;
  }
  if (x == INFINITY) {
    *P = 1;
    *Q = 0;
    if (log_Q) *log_Q = -INFINITY;
    return;
  }

  // log of x^a e^-x / Gamma(a), from the caller's log x so that an x that
  // underflowed to 0 still gives the right prefactor.
  const double t = a * log_x - x - lgamma_a;

  if (x < a + 1) {
    // The series for P converges fast below the mode of the integrand.
    double term = 1 / a;
    double sum = term;
    double ap = a;
    for (int i = 0; i < series_max_terms; ++i) {
      ap = ap + 1;
      term = term * (x / ap);
      sum = sum + term;
      if (std::fabs(sum) * 1e-17 > std::fabs(term)) break;
      // A zero term makes every later one zero (an infinite shape gives
      // 1 / a = 0 at once): the sum is final, and with sum = 0 the test
      // above would never end the loop.
      if (term == 0) break;
    }
    const double v = std::exp(t) * sum;
    const double p = (1 < v) ? 1 : v;  // a NaN v stays NaN
    *P = p;
    *Q = 1 - p;
    if (log_Q) *log_Q = std::log1p(-p);
    return;
  }

  // Above the mode the continued fraction gives Q itself, and its log stays
  // finite where Q underflows.
  double B = x + 1 - a;
  double U = lentz_huge;
  double V = 1 / B;
  double H = V;
  for (int i = 1; i <= fraction_max_iterations; ++i) {
    const double A = -i * (i - a);
    B = B + 2;
    V = A * V + B;
    U = B + A / U;
    V = (std::fabs(V) < lentz_tiny) ? lentz_huge : 1 / V;
    if (std::fabs(U) < lentz_tiny) U = lentz_tiny;
    const double E = V * U;
    H = H * E;
    if (std::fabs(E - 1) < 4.5e-16) break;
  }
  double lq = t + std::log(H);
  double q = std::exp(lq);
  if (q > 1) {
    q = 1;
    lq = 0;
  }
  *Q = q;
  if (log_Q) *log_Q = lq;
  *P = 1 - q;
}

}  // namespace

double log_gamma(double x) {
#if defined(_WIN32)
  return std::lgamma(x);
#else
  int sign;
  return lgamma_r(x, &sign);
#endif
}

void gamma_inc(double a, double x, double log_x, double* P, double* Q,
               double* log_Q) {
  gamma_inc_core(a, log_gamma(a), x, log_x, P, Q, log_Q);
}

void gamma_inc_with_lgamma(double a, double lgamma_a, double x, double log_x,
                           double* P, double* Q, double* log_Q) {
  gamma_inc_core(a, lgamma_a, x, log_x, P, Q, log_Q);
}

void gamma_inc_pq(double a, double lgamma_a, double x, double log_x, double* P,
                  double* Q) {
  gamma_inc_core(a, lgamma_a, x, log_x, P, Q, nullptr);
}

namespace {

// m + log1p(exp(d)) for the larger argument m and the gap d = smaller - m
// <= 0 (or NaN). Where the rounded log1p(exp(d)), call it c, cannot move m,
// the result is m + 0 without either call. c >= 0 and, for d < -38, it
// exceeds e^d by at most a few units in its last place. The neighbours of
// a double m with 2^e <= |m| < 2^(e+1) lie at least 2^(e-53) from it (the
// one toward zero when m is a power of two), so m + c rounds to m when
// c < 2^(e-54):
//   |m| >= 1, e >= 0:         d < -38.2 gives c < 2.6e-17 < 2^-54;
//   |m| >= 2^-20, e >= -20:   d < -52.1 gives c < 2.4e-23 < 2^-74;
//   any m, 0 and subnormals included: d < -746 gives e^d < 2^-1076, a
//   quarter of the least subnormal, so exp(d) is 0 for any exp within 3/4
//   of a unit in the last place, c = log1p(0) = 0, and the sum m + 0 is
//   the result (+0 for m = -0).
// An infinite m with a finite other argument has d = -inf and takes the
// first case, m + 0 = m, as inf + log1p(0) is; a NaN gap fails every test.
inline double add_log1p_exp(double m, double d) {
  if (d < -38.2) {
    const double size = std::fabs(m);
    if ((size >= 1 || (size >= 0x1p-20 && d < -52.1)) || d < -746) {
      return m + 0.0;
    }
  }
  return m + std::log1p(std::exp(d));
}

}  // namespace

double log_add_exp(double a, double b) {
  if (a == -INFINITY) return b;
  if (b == -INFINITY) return a;
  // Factor out the larger term so the exponential cannot overflow; a NaN
  // falls through to the second form and propagates.
  if (a > b) return add_log1p_exp(a, b - a);
  return add_log1p_exp(b, a - b);
}

}  // namespace pelorn
