// Log-density of the wrapped law: each side's wrap series summed in log
// space relative to its first term and cut off adaptively, by negligibility
// against the integral of the rest, by an incomplete-gamma bound on that
// integral, or by replacing the rest with its integral plus an
// Euler-Maclaurin correction.
#include <cmath>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

constexpr double four_pi_squared = 39.47841760435743;

// B_2i / (2i)! for i = 1 to 7.
constexpr double em_coefficient[7] = {
    0.08333333333333333,    -0.001388888888888889,  3.306878306878307e-05,
    -8.267195767195768e-07, 2.08767569878681e-08,   -5.284190138687493e-10,
    1.3382536530684679e-11};

// The constants of the correction depend on no parameter, so they are
// formed once, at compile time, by the very operations a call would repeat:
// each is the same double the running products below would give. Double
// arithmetic in a constant expression is IEEE arithmetic rounded to
// nearest, as at run time.
struct em_constants {
  // binomial[n][j] for 1 <= j <= n <= 13: the binomial coefficient
  // C(n - 1, j - 1) as the running product of the rounded quotients
  // (n - i) / i, i = 1 to j - 1, taken in that order.
  double binomial[14][14];
  // weight[i] = em_coefficient[i] * (2 pi)^(2 i + 1), the power formed as
  // 2 pi times (4 pi^2)^i by repeated products.
  double weight[7];
};

constexpr em_constants make_em_constants() {
  em_constants c{};
  for (int n = 1; n <= 13; ++n) {
    double binomial = 1;
    for (int j = 1; j <= n; ++j) {
      c.binomial[n][j] = binomial;
      binomial = binomial * (static_cast<double>(n - j) / j);
    }
  }
  double power = two_pi;
  for (int i = 0; i < 7; ++i) {
    c.weight[i] = em_coefficient[i] * power;
    power = power * four_pi_squared;
  }
  return c;
}

constexpr em_constants em = make_em_constants();

// log g of a sum of terms relative to the first, g >= 1: a sum still at
// exactly 1, as a kernel narrow against a turn leaves it, has the log 0
// without a call.
inline double log_of_sum(double g) { return g == 1 ? 0 : std::log(g); }

// Terms after the first that a side may sum beyond tail_from. The bound is
// formed in 64 bits so that no tail_from can overflow it: a huge tail_from
// simply leaves the tail test to the fixed indices.
constexpr long long extra_terms = 999999;

}  // namespace

int euler_maclaurin_tail(double y, double h, double beta, double* corr,
                         double* err) {
  // beta h / y is the slope of -log F at y: the correction is trusted only
  // when the kernel falls by at most e^0.5 over one turn.
  if (!(((two_pi * beta) * h) / y <= 0.5)) return 0;

  // Derivatives of psi(t) = -(lambda t)^beta at y, v[j] for j = 1 to 13,
  // as far as the derivatives of F below reach.
  double v[14];
  v[1] = -beta * h / y;
  for (int j = 1; j <= 12; ++j) v[j + 1] = v[j] * (beta - j) / y;

  // Derivatives of F = e^psi relative to F(y), by the recurrence of the
  // exponential of a series (Faa di Bruno).
  double m[14];
  m[0] = 1;
  for (int n = 1; n <= 13; ++n) {
    double sum = 0;
    for (int j = 1; j <= n; ++j) {
      sum = sum + em.binomial[n][j] * v[j] * m[n - j];
    }
    m[n] = sum;
  }

  double sum = 0;
  for (int i = 1; i <= 6; ++i) sum = sum + em.weight[i - 1] * m[2 * i - 1];
  const double c = 0.5 - sum;
  const double e = std::fabs(em.weight[6] * m[13]);
  *corr = c;
  *err = e;
  return (std::isfinite(c) && std::isfinite(e) && c > 0) ? 1 : 0;
}

double wrap_side_logsum_relative(double y0, const wrap_side& side, int tail_from,
                                 double* first_power) {
  *first_power = 0;
  const double ell = side.log_rate;
  const double beta = side.shape;
  if (std::isnan(y0) || std::isnan(ell) || std::isnan(beta)) return NAN;

  double h0 = 0;
  if (y0 > 0) {
    h0 = std::exp((std::log(y0) + ell) * beta);
    if (h0 == INFINITY) return -INFINITY;  // the first term, hence all, is 0
  }
  *first_power = h0;
  const long long K = tail_from;
  if (K < -extra_terms) {  // no term at all is summed
    *first_power = 0;
    return -INFINITY;
  }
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
      if (hk == INFINITY) return log_of_sum(g);  // every further term is 0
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
        gamma_inc_with_lgamma(side.inv_shape, side.lgamma_inv_shape, hk,
                              log_hk, &P, &Q, &log_Q);
        have_tail = true;
      }
      return log_Q;
    };
    // log of (1 / 2 pi) times the integral of the kernel from y_k on, for
    // log Q = lq, not relative to term 0: every step a rounded sum, so a
    // larger lq never gives a smaller result.
    auto integral_from = [&](double lq) {
      return side.lgamma_inv_shape + lq - log_two_pi - side.log_shape - ell;
    };

    // The rest from term k on is at least term k, and so is its rounded
    // bound: log_add_exp(-o, T) adds a log1p that is never negative to the
    // larger of -o and T (or is NaN), so the negligibility test cannot pass
    // while r - 39.2 <= -o. The integral T is then needed only by a usable
    // correction; without one the index costs nothing, and a flat top
    // walked term by term to its edge stays cheap.
    const bool correction_usable = kernel_edge_is_gentle(hk, ell, beta);
    if (tail_index) {
      const double r = log_of_sum(g);
      // The integral relative to term 0, formed only where a test needs it
      // (its incomplete gamma is the costly part, and is kept once formed).
      auto tail_integral = [&]() { return integral_from(tail_log_q()) + h0; };
      // Term k plus that integral bounds the rest of the series.
      if (r - 39.2 > -o && r - 39.2 > log_add_exp(-o, tail_integral())) {
        return r;
      }
      double corr, err;
      if (correction_usable &&
          euler_maclaurin_tail(yk, hk, beta, &corr, &err) == 1) {
        const double S = log_add_exp(r, tail_integral());
        if (S - 36.9 >= std::log(err) - o) {
          return log_add_exp(S, std::log(corr) - o);
        }
      }
    }

    // g >= 1, so a term below half an ulp of 1 cannot change it.
    if (!(o > 37)) g = g + std::exp(-o);

    // Once the terms have fallen by e^30, bound the rest by its integral;
    // if that is not yet small enough, look again after a further e^3.
    if (o > tau) {
      const double log_g = log_of_sum(g);
      const double margin = log_g - h0 - 36;
      // Where the incomplete gamma takes its continued fraction (h_k >= 30
      // here), log Q = t + log H, with t the log of h^a e^-h / Gamma(a),
      // a = 1 / beta, formed there as here, and H the fraction's value.
      // Each bound on H below bounds the rounded log Q (the rounded sum
      // t + log H never decreases as log H grows) and so the test, which
      // it decides without the fraction wherever the decision lies outside
      // the bounds; between them the fraction is evaluated.
      bool fails = false;
      if (!have_tail && !(hk < side.inv_shape + 1)) {
        const double t = side.inv_shape * log_hk - hk - side.lgamma_inv_shape;
        // H <= 1 / 2 for any shape, so the rounded log Q never exceeds t.
        if (margin > integral_from(t)) return log_g;
        // Shapes 0 < a <= 1 bound H from both sides.
        if (side.inv_shape > 0 && side.inv_shape <= 1) {
          double lo, hi;
          gamma_fraction_log_bounds(hk, log_hk, &lo, &hi);
          if (margin > integral_from(t + hi)) return log_g;
          fails = margin <= integral_from(t + lo);
        }
      }
      if (!fails && margin > integral_from(tail_log_q())) return log_g;
      tau = o + 3;
    }
  }
  return log_of_sum(g);
}

double wrap_side_logsum(double y0, const wrap_side& side, int tail_from) {
  double h0;
  const double relative = wrap_side_logsum_relative(y0, side, tail_from, &h0);
  return relative - h0;
}

double wrapped_logpdf(double theta, const wrap_params& wp, int tail_from) {
  // A shape that is not positive (or a NaN parameter) has no density. Its
  // series would not converge either: every term would be summed, with an
  // incomplete gamma call of its own, before the NaN came out.
  if (!(wp.right.shape > 0) || std::isnan(wp.log_norm)) return NAN;
  // An infinite normalising constant (1 / beta or its log-gamma
  // overflowing for a shape near the smallest doubles) leaves no density
  // to compute; the series would run to its cap before saying so.
  if (!std::isfinite(wp.log_norm)) return NAN;
  double y_right, y_left;
  side_distances(theta, wp.location, &y_right, &y_left);
  const double L_left = wrap_side_logsum(y_left, wp.left, tail_from);
  const double L_right = wrap_side_logsum(y_right, wp.right, tail_from);
  return log_add_exp(L_right, L_left) + wp.log_norm;
}

}  // namespace pelorn
