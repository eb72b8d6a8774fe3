#include <gtest/gtest.h>

#include "test_support.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::two_pi;
using pelorn::wrap_params;

using test_support::inf;
using test_support::nan;

wrap_params law(double mu, double sigma, double p, double beta) {
  wrap_params wp;
  pelorn::wrap_params_init(&wp, mu, pelorn::right_log_rate(sigma, p),
                           pelorn::left_log_rate(sigma, p), beta);
  return wp;
}

using test_support::same_bits;

// The wrap series as it reads without any reuse: every constant recomputed
// where it is used, lgamma inside every incomplete gamma call, one
// incomplete gamma call per test. The library must agree bit for bit.
namespace plain {

double side_logsum(double y0, double ell, double beta, int K) {
  if (std::isnan(y0) || std::isnan(ell) || std::isnan(beta)) return NAN;
  double h0 = 0;
  if (y0 > 0) {
    h0 = std::exp((std::log(y0) + ell) * beta);
    if (h0 == INFINITY) return -INFINITY;
  }
  if (static_cast<long long>(K) < -999999) return -INFINITY;
  double g = 1, tau = 30;
  for (long long k = 1; k <= static_cast<long long>(K) + 999999; ++k) {
    const double yk = static_cast<double>(k) * 6.283185307179586 + y0;
    double hk = 0, log_hk = -INFINITY;
    if (yk > 0) {
      log_hk = (std::log(yk) + ell) * beta;
      hk = std::exp(log_hk);
      if (hk == INFINITY) return std::log(g) - h0;
    }
    const double o = hk - h0;
    if (k == 8 || k == 16 || k == 32 || k >= K) {
      const double r = std::log(g);
      double P, Q, lQ;
      pelorn::gamma_inc(1 / beta, hk, log_hk, &P, &Q, &lQ);
      const double T = std::lgamma(1 / beta) + lQ - 1.8378770664093453 -
                       std::log(beta) - ell + h0;
      if (r - 39.2 > pelorn::log_add_exp(-o, T)) return r - h0;
      double corr, err;
      const bool edge_gentle = !(beta > 1 && hk < 1) ||
          (6.283185307179586 * beta) * std::exp(ell) <= (beta > 8 ? 0.35 : 0.5);
      if (edge_gentle && pelorn::euler_maclaurin_tail(yk, hk, beta, &corr, &err) == 1) {
        const double S = pelorn::log_add_exp(r, T);
        if (S - 36.9 >= std::log(err) - o)
          return pelorn::log_add_exp(S, std::log(corr) - o) - h0;
      }
    }
    g = g + std::exp(-o);
    if (o > tau) {
      double P, Q, lQ;
      pelorn::gamma_inc(1 / beta, hk, log_hk, &P, &Q, &lQ);
      const double T_abs = std::lgamma(1 / beta) + lQ - 1.8378770664093453 -
                           std::log(beta) - ell;
      if (std::log(g) - h0 - 36 > T_abs) return std::log(g) - h0;
      tau = o + 3;
    }
  }
  return std::log(g) - h0;
}

double logpdf(double theta, double mu, double sigma, double p, double beta, int K) {
  const double W = std::log(p / sigma), I = std::log((1 - p) / sigma);
  const double log_norm =
      (std::log(beta) - std::lgamma(1 / beta)) - pelorn::log_add_exp(-W, -I);
  const double d = std::remainder(theta - mu, 6.283185307179586);
  const double yR = d >= 0 ? d : d + 6.283185307179586;
  const double yL = d >= 0 ? 6.283185307179586 - d : -d;
  const double LL = side_logsum(yL, I, beta, K);
  const double LR = side_logsum(yR, W, beta, K);
  return pelorn::log_add_exp(LR, LL) + log_norm;
}

}  // namespace plain

std::vector<double> wdensity(const std::vector<double>& theta, double mu, double sigma,
                             double p, double beta, int K, int give_log) {
  std::vector<double> out(theta.size(), -7);
  const int n = static_cast<int>(theta.size());
  drel_wdensity(theta.data(), &n, &mu, &sigma, &beta, &p, &K, &give_log, out.data());
  return out;
}

double nll(const std::vector<double>& theta, double mu, double sigma, double p,
           double beta, int K) {
  double out = -7;
  const int n = static_cast<int>(theta.size());
  drel_nll(theta.data(), &n, &mu, &sigma, &beta, &p, &K, &out);
  return out;
}

// Density of the law on the line, summed in long double over wraps until
// the terms on both sides are negligible: an independent reference for the
// wrapped density, free of the rounding of a long double-precision sum.
double direct_wrapped_density(double theta, double mu, double sigma, double p,
                              double beta) {
  using ld = long double;
  const ld pi2 = 6.283185307179586476925286766559L;
  const ld mass = std::tgamma(1 / (ld)beta) / beta * (sigma / (ld)p + sigma / (1 - (ld)p));
  auto kernel = [&](ld z) {
    const ld rate = z < 0 ? (1 - (ld)p) / sigma : (ld)p / sigma;
    return std::exp(-std::pow(std::fabs(z) * rate, (ld)beta));
  };
  ld sum = kernel(theta - (ld)mu);
  for (long k = 1; k < 100000000; ++k) {
    const ld up = kernel(theta + pi2 * k - mu);
    const ld down = kernel(theta - pi2 * k - mu);
    sum += up + down;
    if (up + down <= 1e-21L * sum) break;  // also ends a sum that underflows to 0
  }
  return static_cast<double>(sum / mass);
}

TEST(WrapParams, ConstantsAndConversions) {
  wrap_params wp = law(0, 1, 0.5, 2);
  EXPECT_EQ(wp.right.log_rate, std::log(0.5));
  EXPECT_EQ(wp.left.log_rate, std::log(0.5));
  EXPECT_NEAR(wp.log_norm, -std::log(2 * std::sqrt(M_PI)), 4e-16);
  EXPECT_NEAR(wp.log_norm, -1.26551212348465, 1e-14);

  wp = law(1, 0.7, 0.2, 1);
  EXPECT_NEAR(wp.log_norm, -std::log(0.7 / 0.2 + 0.7 / 0.8), 1e-15);
  EXPECT_EQ(wp.right.lgamma_inv_shape, 0);

  // e^800 alone would overflow; the log-sum does not.
  pelorn::wrap_params_init(&wp, 0, 0, -800, 3);
  EXPECT_NEAR(wp.log_norm, std::log(3.0) - std::lgamma(1 / 3.0) - 800, 1e-12);

  for (double sigma : {1e-3, 0.4, 1.0, 30.0}) {
    for (double p : {1e-6, 0.2, 0.5, 0.9}) {
      const double W = pelorn::right_log_rate(sigma, p);
      const double I = pelorn::left_log_rate(sigma, p);
      EXPECT_NEAR(pelorn::scale_from_log_rates(W, I), sigma, 4 * DBL_EPSILON * sigma);
      EXPECT_NEAR(pelorn::weight_from_log_rates(W, I), p, 1e-14 * p);
    }
  }
}

// Reusing what a parameter set holds must not change a single bit.
TEST(WrappedLogpdf, IdenticalToTheFormWithoutReuse) {
  const std::vector<double> theta = {-7.5, -3.1, 0, 1e-9, 0.37, 1.9, 3.14159, 4.6, 6.28, 12.0};
  for (double sigma : {0.05, 0.3, 1.0, 5.0, 20.0, 300.0}) {
    for (double beta : {0.3, 0.5, 1.0, 1.7, 2.0, 3.0, 8.0}) {
      for (double p : {0.1, 0.5, 0.75}) {
        for (int K : {-999999, -3, 0, 1, 8, 64, 1000}) {
          const double mu = 0.8;
          const auto fast = wdensity(theta, mu, sigma, p, beta, K, 1);
          for (size_t i = 0; i < theta.size(); ++i) {
            const double ref = plain::logpdf(theta[i], mu, sigma, p, beta, K);
            EXPECT_TRUE(same_bits(fast[i], ref))
                << "sigma=" << sigma << " beta=" << beta << " p=" << p << " K=" << K
                << " theta=" << theta[i] << ": " << fast[i] << " vs " << ref;
          }
        }
      }
    }
  }
}

TEST(WrappedLogpdf, AgreesWithDirectSumOverWraps) {
  struct Case {
    double sigma, beta, tol;
  };
  const Case cases[] = {
      {0.5, 0.5, 1e-14}, {1, 1, 1e-14},  {1, 2, 1e-14},  {3, 3, 1e-14},
      {20, 0.5, 1e-14},  {20, 3, 1e-14}, {0.3, 8, 1e-12}, {0.3, 0.3, 1e-12},
      {5, 8, 1e-12},
      // Flat tops wider than many turns, whose edges are sharp on the scale
      // of a turn or whose power terms underflow on the top.
      {50, 10, 1e-13},   {200, 30, 1e-13}, {50, 100, 1e-13}, {1e4, 1e3, 1e-13},
  };
  for (const Case& c : cases) {
    for (double p : {0.2, 0.5, 0.85}) {
      for (double theta = -1; theta < 7; theta += 0.7) {
        const double ref = direct_wrapped_density(theta, 0.4, c.sigma, p, c.beta);
        if (ref < 1e-290) continue;
        for (int K : {0, 64, 1000}) {
          const double got = std::exp(wdensity({theta}, 0.4, c.sigma, p, c.beta, K, 1)[0]);
          EXPECT_NEAR(got, ref, c.tol * ref)
              << "sigma=" << c.sigma << " beta=" << c.beta << " p=" << p << " K=" << K
              << " theta=" << theta;
        }
      }
    }
  }
}

TEST(WrappedLogpdf, SpecialAnglesAndSettings) {
  const double mu = 1.1, sigma = 0.9, p = 0.3, beta = 1.6;
  const wrap_params wp = law(mu, sigma, p, beta);
  // theta = mu: the right side starts at the peak, the left a turn away.
  const double at_mu = pelorn::wrapped_logpdf(mu, wp, 64);
  EXPECT_EQ(at_mu, pelorn::log_add_exp(pelorn::wrap_side_logsum(0, wp.right, 64),
                                       pelorn::wrap_side_logsum(two_pi, wp.left, 64)) +
                       wp.log_norm);
  // Half a turn either way gives both sides pi.
  EXPECT_NEAR(pelorn::wrapped_logpdf(mu + M_PI, wp, 64),
              pelorn::wrapped_logpdf(mu - M_PI, wp, 64), 1e-15);
  // A turn apart: the same value up to the rounding of theta - mu.
  for (double t : {0.2, 2.9, 5.5}) {
    EXPECT_NEAR(pelorn::wrapped_logpdf(t, wp, 64), pelorn::wrapped_logpdf(t + two_pi, wp, 64),
                1e-14);
  }
  // With tail_from = -999999 only term 0 of each side remains: the law on
  // the line at the nearest point on each side.
  const double d = 0.75;
  const double hR = std::pow(p / sigma * d, beta), hL = std::pow((1 - p) / sigma * (two_pi - d), beta);
  EXPECT_NEAR(pelorn::wrapped_logpdf(mu + d, wp, -999999),
              pelorn::log_add_exp(-hR, -hL) + wp.log_norm, 1e-14);
  EXPECT_EQ(pelorn::wrapped_logpdf(mu + d, wp, -1000000), -inf);
  EXPECT_EQ(pelorn::wrapped_logpdf(mu + d, wp, INT_MIN), -inf);
  // A weight of 1/2 is symmetric about mu.
  const wrap_params sym = law(mu, sigma, 0.5, beta);
  EXPECT_NEAR(pelorn::wrapped_logpdf(mu + d, sym, 64), pelorn::wrapped_logpdf(mu - d, sym, 64),
              1e-15);
}

// The bound on term indices is formed without overflow: the largest
// tail_from values leave the tail test to its fixed indices and give the
// same density as the default.
TEST(WrappedLogpdf, HugeTailFromDoesNotOverflow) {
  for (double sigma : {0.3, 1.0, 20.0}) {
    for (double beta : {0.5, 2.0, 3.0}) {
      const wrap_params wp = law(0.2, sigma, 0.4, beta);
      for (double t : {0.0, 1.0, 3.5}) {
        const double ref = pelorn::wrapped_logpdf(t, wp, 64);
        for (int K : {INT_MAX, INT_MAX - 5, INT_MAX - 999999}) {
          const double got = pelorn::wrapped_logpdf(t, wp, K);
          EXPECT_TRUE(std::isfinite(got));
          EXPECT_NEAR(got, ref, 1e-14 * std::fabs(ref) + 1e-15);
        }
      }
    }
  }
}

TEST(WrappedLogpdf, WideLawIsUniform) {
  const wrap_params wp = law(0.3, 50, 0.5, 2);
  for (int K : {0, 64}) {
    for (double t = -3; t < 9; t += 0.5) {
      EXPECT_NEAR(pelorn::wrapped_logpdf(t, wp, K), -1.8378770664093453, 8 * DBL_EPSILON);
    }
  }
}

TEST(WrappedLogpdf, NaNAndInfinities) {
  const wrap_params wp = law(0, 1, 0.5, 2);
  EXPECT_TRUE(std::isnan(pelorn::wrapped_logpdf(nan, wp, 64)));
  EXPECT_TRUE(std::isnan(pelorn::wrapped_logpdf(inf, wp, 64)));
  EXPECT_TRUE(std::isnan(pelorn::wrapped_logpdf(1, law(nan, 1, 0.5, 2), 64)));
  // Shapes that are not positive have no density: NaN, and at once.
  for (double beta : {-1.0, 0.0, -inf}) {
    EXPECT_TRUE(std::isnan(pelorn::wrapped_logpdf(1, law(0, 1, 0.5, beta), 64))) << beta;
  }
  // A rate so large that the first power term overflows: no mass away from mu.
  const wrap_params spike = law(0, 1e-300, 0.5, 2);
  EXPECT_EQ(pelorn::wrapped_logpdf(1, spike, 64), -inf);
}

// Sum over j >= 0 of F(y + 2 pi j), F(t) = exp(-(lambda t)^beta), against
// a direct sum: the integral part plus F(y) times the correction.
// Sum over j >= 0 of F(y + 2 pi j), F(t) = exp(-(lambda t)^beta), against
// a direct sum: the integral part plus F(y) times the correction, within
// the error estimate.
TEST(EulerMaclaurinTail, MatchesDirectSumForGentleKernels) {
  struct Case {
    double lambda, beta, y;
  };
  const Case cases[] = {{0.01, 2, 1}, {0.002, 0.5, 200}, {0.02, 1, 0.5}, {0.005, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lambda=" << c.lambda << " beta=" << c.beta);
    const double h = std::pow(c.lambda * c.y, c.beta);
    double corr = -1, err = -1;
    ASSERT_EQ(pelorn::euler_maclaurin_tail(c.y, h, c.beta, &corr, &err), 1);
    double direct = 0;
    for (int j = 0; j < 100000000; ++j) {
      const double term = std::exp(-std::pow(c.lambda * (c.y + two_pi * j), c.beta));
      direct += term;
      if (term < 1e-20 * direct) break;
    }
    double P, Q, lQ;
    pelorn::gamma_inc(1 / c.beta, h, std::log(h), &P, &Q, &lQ);
    const double integral = std::tgamma(1 / c.beta) / (c.beta * c.lambda) * Q / two_pi;
    const double Fy = std::exp(-h);
    EXPECT_LT(err * Fy, 1e-12 * direct);
    EXPECT_NEAR(integral + Fy * corr, direct, 1e-12 * direct);
  }
  // A kernel that falls too fast over one turn is refused, outputs untouched.
  double corr = -1, err = -1;
  EXPECT_EQ(pelorn::euler_maclaurin_tail(1, 1, 2, &corr, &err), 0);
  EXPECT_EQ(corr, -1);
  EXPECT_EQ(err, -1);
}

TEST(WrappedRoutines, DensityAndNegativeLogLikelihood) {
  const std::vector<double> theta = {0.1, 2.0, -1.0, 5.0, 9.0};
  const double mu = 2.5, sigma = 0.8, p = 0.35, beta = 1.3;
  const auto logd = wdensity(theta, mu, sigma, p, beta, 64, 1);
  const auto d = wdensity(theta, mu, sigma, p, beta, 64, 0);
  double s = 0;
  for (size_t i = 0; i < theta.size(); ++i) {
    EXPECT_EQ(d[i], std::exp(logd[i]));
    s = s - logd[i];
  }
  EXPECT_EQ(nll(theta, mu, sigma, p, beta, 64), s);

  // Uniform limit: n angles give n log(2 pi).
  EXPECT_NEAR(nll(theta, mu, 50, 0.5, 2, 64), 5 * 1.8378770664093453, 1e-13);

  // An empty sample has likelihood 1; an empty vector writes nothing.
  EXPECT_EQ(nll({}, mu, sigma, p, beta, 64), 0);
  double out = -7, x = 1;
  const int zero = 0, K = 64, flag = 1;
  drel_wdensity(&x, &zero, &mu, &sigma, &beta, &p, &K, &flag, &out);
  EXPECT_EQ(out, -7);

  // NaN stays at its position in the density and spoils the likelihood.
  const auto with_nan = wdensity({0.5, nan, 1.5}, mu, sigma, p, beta, 64, 0);
  EXPECT_TRUE(std::isnan(with_nan[1]));
  EXPECT_TRUE(std::isfinite(with_nan[0]) && std::isfinite(with_nan[2]));
  EXPECT_TRUE(std::isnan(nll({0.5, nan}, mu, sigma, p, beta, 64)));
  // A point without density makes the likelihood impossible.
  EXPECT_EQ(nll({0, 1}, 0, 1e-300, 0.5, 2, 64), inf);
}

}  // namespace

TEST(WrappedLogpdf, ExtremeScalesWeightsAndShapes) {
  const std::vector<double> theta = {1, 3};
  // Quotients p / sigma that overflow or underflow still give the log-rate:
  // the law is uniform on the circle in the second case and a half-turn of
  // ordinary density in the first (subnormal scale, mass at mu = 0).
  const auto wide = wdensity(theta, 0, 1e300, 1e-300, 2, 64, 1);
  // Log-rates near -1400 cost their size times the rounding of a double.
  for (double v : wide) EXPECT_NEAR(v, -1.8378770664093453, 1e-12);
  EXPECT_EQ(pelorn::right_log_rate(1e-310, 0.5), std::log(0.5) - std::log(1e-310));
  EXPECT_EQ(pelorn::left_log_rate(1e300, 1 - 1e-300), std::log(1e-300 / 1e300));
  EXPECT_EQ(pelorn::right_log_rate(2, 0.5), std::log(0.25));  // ordinary: the quotient
  const auto narrow = wdensity(theta, 0, 1e-310, 0.5, 2, 64, 0);
  for (double v : narrow) EXPECT_EQ(v, 0);
  // A shape so small that 1 / beta overflows has no computable constant:
  // NaN, at once rather than after a million terms.
  for (double beta : {5e-324, 1e-310}) {
    for (double v : wdensity(theta, 0, 1, 0.5, beta, 64, 1)) EXPECT_TRUE(std::isnan(v));
  }
  // An infinite gamma shape ends the series at its first zero term.
  double P, Q, log_Q;
  pelorn::gamma_inc(inf, 1, 0, &P, &Q, &log_Q);
  EXPECT_TRUE(std::isnan(P));
}
