// The wrapped log-density and the log-sum of two exponentials in their plain
// forms, with every step taken: the constants of the Euler-Maclaurin
// correction formed in each call, exp and log1p for every gap, the IEEE
// remainder for every angle, the continued fraction wherever the tail test
// asks for its log Q, the log of every sum. The library skips what cannot
// change a result; the native tests hold it to these forms bit for bit, and
// the benchmarks time it against them.
#ifndef PELORN_TESTS_LOGPDF_PLAIN_H
#define PELORN_TESTS_LOGPDF_PLAIN_H

#include <cmath>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace plain {

using pelorn::log_two_pi;
using pelorn::two_pi;

inline double log_add_exp(double a, double b) {
  if (a == -INFINITY) return b;
  if (b == -INFINITY) return a;
  // Factor out the larger term so the exponential cannot overflow; a NaN
  // falls through to the second form and propagates.
  if (a > b) return a + std::log1p(std::exp(b - a));
  return b + std::log1p(std::exp(a - b));
}

constexpr double four_pi_squared = 39.47841760435743;

// B_2i / (2i)! for i = 1 to 7.
constexpr double em_coefficient[7] = {
    0.08333333333333333,    -0.001388888888888889,  3.306878306878307e-05,
    -8.267195767195768e-07, 2.08767569878681e-08,   -5.284190138687493e-10,
    1.3382536530684679e-11};

// Terms after the first that a side may sum beyond tail_from. The bound is
// formed in 64 bits so that no tail_from can overflow it: a huge tail_from
// simply leaves the tail test to the fixed indices.
constexpr long long extra_terms = 999999;


inline int euler_maclaurin_tail(double y, double h, double beta, double* corr,
                         double* err) {
  // beta h / y is the slope of -log F at y: the correction is trusted only
  // when the kernel falls by at most e^0.5 over one turn.
  if (!(((two_pi * beta) * h) / y <= 0.5)) return 0;

  // Derivatives of psi(t) = -(lambda t)^beta at y, v[j] for j = 1 to 14.
  double v[15];
  v[1] = -beta * h / y;
  for (int j = 1; j <= 13; ++j) v[j + 1] = v[j] * (beta - j) / y;

  // Derivatives of F = e^psi relative to F(y), by the recurrence of the
  // exponential of a series (Faa di Bruno).
  double m[14];
  m[0] = 1;
  for (int n = 1; n <= 13; ++n) {
    double sum = 0;
    double binomial = 1;
    for (int j = 1; j <= n; ++j) {
      sum = sum + binomial * v[j] * m[n - j];
      binomial = binomial * (static_cast<double>(n - j) / j);
    }
    m[n] = sum;
  }

  double power = two_pi;
  double sum = 0;
  for (int i = 1; i <= 6; ++i) {
    sum = sum + em_coefficient[i - 1] * power * m[2 * i - 1];
    power = power * four_pi_squared;
  }
  const double c = 0.5 - sum;
  const double e = std::fabs(em_coefficient[6] * power * m[13]);
  *corr = c;
  *err = e;
  return (std::isfinite(c) && std::isfinite(e) && c > 0) ? 1 : 0;
}

inline double wrap_side_logsum(double y0, const pelorn::wrap_side& side, int tail_from) {
  const double ell = side.log_rate;
  const double beta = side.shape;
  if (std::isnan(y0) || std::isnan(ell) || std::isnan(beta)) return NAN;

  double h0 = 0;
  if (y0 > 0) {
    h0 = std::exp((std::log(y0) + ell) * beta);
    if (h0 == INFINITY) return -INFINITY;  // the first term, hence all, is 0
  }
  const long long K = tail_from;
  if (K < -extra_terms) return -INFINITY;  // no term at all is summed
  const long long last = K + extra_terms;

  double g = 1;  // terms summed so far, relative to term 0
  double tau = 30;
  for (long long k = 1; k <= last; ++k) {
    const bool tail_index = k == 8 || k == 16 || k == 32 || k >= K;
    const double yk = static_cast<double>(k) * two_pi + y0;
    double hk = 0;
    double log_hk = -INFINITY;
    if (yk > 0) {
      log_hk = (std::log(yk) + ell) * beta;
      hk = std::exp(log_hk);
      if (hk == INFINITY) return std::log(g) - h0;  // every further term is 0
      // A power term that underflowed keeps its exact logarithm, so that
      // the tail below is measured from y_k and not from the origin.
    }
    const double o = hk - h0;

    // The incomplete gamma tail at this index serves both the tail test and
    // the integral bound; it is the same number for both.
    bool have_tail = false;
    double log_Q = 0;
    auto tail_log_q = [&]() {
      if (!have_tail) {
        double P, Q;
        pelorn::gamma_inc_with_lgamma(side.inv_shape, side.lgamma_inv_shape, hk,
                              log_hk, &P, &Q, &log_Q);
        have_tail = true;
      }
      return log_Q;
    };

    // The rest from term k on is at least term k, so the negligibility test
    // below cannot pass while term k is within e^39.2 of the sum; without a
    // usable correction either, the test would only cost an incomplete gamma
    // call. Skipping it then changes nothing, and a flat top walked term by
    // term to its edge stays cheap.
    const bool correction_usable = pelorn::kernel_edge_is_gentle(hk, ell, beta);
    if (tail_index && (correction_usable || std::log(g) - 39.2 > -o)) {
      const double r = std::log(g);
      // log of (1 / 2 pi) times the integral of the kernel from y_k on,
      // relative to term 0.
      const double T = side.lgamma_inv_shape + tail_log_q() - log_two_pi -
                       side.log_shape - ell + h0;
      // Term k plus that integral bounds the rest of the series.
      if (r - 39.2 > log_add_exp(-o, T)) return r - h0;
      double corr, err;
      if (correction_usable &&
          euler_maclaurin_tail(yk, hk, beta, &corr, &err) == 1) {
        const double S = log_add_exp(r, T);
        if (S - 36.9 >= std::log(err) - o) {
          return log_add_exp(S, std::log(corr) - o) - h0;
        }
      }
    }

    // g >= 1, so a term below half an ulp of 1 cannot change it.
    if (!(o > 37)) g = g + std::exp(-o);

    // Once the terms have fallen by e^30, bound the rest by its integral;
    // if that is not yet small enough, look again after a further e^3.
    if (o > tau) {
      const double log_g = std::log(g);
      const double margin = log_g - h0 - 36;
      // Where the incomplete gamma takes its continued fraction (h_k >= 30
      // here), log Q = t + log H with H <= 1 / 2, so the rounded log Q never
      // exceeds t: when the bound holds with t in place of log Q it holds
      // with log Q, and the fraction need not be evaluated.
      if (!have_tail && !(hk < side.inv_shape + 1)) {
        const double t = side.inv_shape * log_hk - hk - side.lgamma_inv_shape;
        const double T_up =
            side.lgamma_inv_shape + t - log_two_pi - side.log_shape - ell;
        if (margin > T_up) return log_g - h0;
      }
      const double T_abs = side.lgamma_inv_shape + tail_log_q() - log_two_pi -
                           side.log_shape - ell;
      if (margin > T_abs) return log_g - h0;
      tau = o + 3;
    }
  }
  return std::log(g) - h0;
}

inline double wrapped_logpdf(double theta, const pelorn::wrap_params& wp, int tail_from) {
  // A shape that is not positive (or a NaN parameter) has no density. Its
  // series would not converge either: every term would be summed, with an
  // incomplete gamma call of its own, before the NaN came out.
  if (!(wp.right.shape > 0) || std::isnan(wp.log_norm)) return NAN;
  // An infinite normalising constant (1 / beta or its log-gamma
  // overflowing for a shape near the smallest doubles) leaves no density
  // to compute; the series would run to its cap before saying so.
  if (!std::isfinite(wp.log_norm)) return NAN;
  // The IEEE remainder puts the difference in [-pi, pi]; an infinite or NaN
  // difference gives NaN distances.
  const double delta = std::remainder(theta - wp.location, two_pi);
  double y_right, y_left;
  if (delta >= 0) {
    y_right = delta;
    y_left = two_pi - delta;
  } else {
    y_right = delta + two_pi;
    y_left = -delta;
  }
  const double L_left = plain::wrap_side_logsum(y_left, wp.left, tail_from);
  const double L_right = plain::wrap_side_logsum(y_right, wp.right, tail_from);
  return log_add_exp(L_right, L_left) + wp.log_norm;
}

}  // namespace plain

#endif
