// The wrapped log-density and the log-sum of two exponentials against their
// plain forms (logpdf_plain.h). The library skips what cannot change a
// result, so it must agree bit for bit, NaN payloads and signed zeros
// included.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "linear/linear.h"
#include "wrapped/wrapped.h"
#include "logpdf_plain.h"

namespace {

using pelorn::two_pi;
using test_support::inf;
using test_support::nan;
using test_support::same_bits;

pelorn::wrap_params law(double mu, double sigma, double p, double beta) {
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, mu, pelorn::right_log_rate(sigma, p),
                           pelorn::left_log_rate(sigma, p), beta);
  return wp;
}

// Both forms of the density and of each side's log-sum at one angle; the
// first disagreement of a test is reported, and the test stops there.
::testing::AssertionResult same_density(double theta, const pelorn::wrap_params& wp,
                                        int K) {
  const double fast = pelorn::wrapped_logpdf(theta, wp, K);
  const double ref = plain::wrapped_logpdf(theta, wp, K);
  if (same_bits(fast, ref)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "theta=" << theta << " mu=" << wp.location << " W=" << wp.right.log_rate
         << " I=" << wp.left.log_rate << " beta=" << wp.right.shape << " K=" << K
         << ": " << fast << " vs " << ref;
}

::testing::AssertionResult same_logsum(double y0, const pelorn::wrap_side& side, int K) {
  const double fast = pelorn::wrap_side_logsum(y0, side, K);
  const double ref = plain::wrap_side_logsum(y0, side, K);
  if (same_bits(fast, ref)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "y0=" << y0 << " log_rate=" << side.log_rate << " beta=" << side.shape
         << " K=" << K << ": " << fast << " vs " << ref;
}

// Angles where the reduction changes form, each with its neighbours: the
// multiples of pi up to 4 pi either way (the ends of [-pi, pi], whole
// turns, the ties at 3 pi, the end of the exact difference).
std::vector<double> reduction_edges(double mu) {
  std::vector<double> out;
  for (double j : {-4.0, -3.0, -2.0, -1.0, 1.0, 2.0, 3.0, 4.0}) {
    const double x = j * M_PI;
    for (double v : {std::nextafter(x, -inf), x, std::nextafter(x, inf)}) out.push_back(mu + v);
  }
  return out;
}

TEST(FastLogpdf, SameBitsOverTheDensityGrid) {
  const std::vector<double> theta = {-7.5, -3.1, 0, 1e-9, 0.37, 1.9, 3.14159, 4.6, 6.28, 12.0};
  // Distances as the density forms them, in [0, 2 pi], and NaN.
  const std::vector<double> y0s = {-0.0, 0.0, 5e-324, 1e-300, 1e-9, 0.5, M_PI, two_pi, nan};
  for (double sigma : {0.05, 0.3, 1.0, 5.0, 20.0, 300.0}) {
    for (double beta : {0.3, 0.5, 1.0, 1.7, 2.0, 3.0, 8.0}) {
      for (double p : {0.1, 0.5, 0.75}) {
        for (int K : {-999999, -3, 0, 1, 8, 64, 1000}) {
          const double mu = 0.8;
          const pelorn::wrap_params wp = law(mu, sigma, p, beta);
          for (double t : theta) ASSERT_TRUE(same_density(t, wp, K));
          for (double t : reduction_edges(mu)) ASSERT_TRUE(same_density(t, wp, K));
          for (double y0 : y0s) {
            ASSERT_TRUE(same_logsum(y0, wp.right, K));
            ASSERT_TRUE(same_logsum(y0, wp.left, K));
          }
        }
      }
    }
  }
}

// Laws drawn across the parameter space, each at angles drawn from the law
// itself (as a fit holds them), spread over several turns, and at the edges
// of the reduction: a million angles.
TEST(FastLogpdf, SameBitsOverRandomLawsAndAngles) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> unit(0, 1);
  const int n_laws = 5000;
  const int per_law = 200;
  const int tail_froms[] = {-999999, -2, 0, 1, 7, 8, 9, 16, 31, 33, 200};
  for (int i = 0; i < n_laws; ++i) {
    double beta = std::exp2(-2 + 8 * unit(rng));  // 0.25 to 64
    const double u = unit(rng);
    if (u < 0.05) beta = 1;  // the fraction is 1 / h, its upper bound
    else if (u < 0.08) beta = 2;
    else if (u < 0.1) beta = 0.5;
    const double sigma = std::pow(10, -2.5 + 5.5 * unit(rng));  // 0.003 to 1000
    double p = unit(rng);
    if (unit(rng) < 0.1) p = unit(rng) < 0.5 ? 0.5 : (unit(rng) < 0.5 ? 1e-6 : 1 - 1e-6);
    const double mu = -10 + 20 * unit(rng);
    const int K = unit(rng) < 0.8 ? 64 : tail_froms[rng() % 11];
    const pelorn::wrap_params wp = law(mu, sigma, p, beta);
    SCOPED_TRACE(testing::Message() << "law " << i << " sigma=" << sigma << " p=" << p);

    std::gamma_distribution<double> gamma(1 / beta, 1);
    for (int j = 0; j < per_law; ++j) {
      double theta;
      const double v = unit(rng);
      if (v < 0.6) {
        const double r = std::pow(gamma(rng), 1 / beta);
        theta = unit(rng) < 1 - p ? mu - sigma / (1 - p) * r : mu + sigma / p * r;
      } else if (v < 0.9) {
        theta = mu + (unit(rng) - 0.5) * 8 * two_pi;
      } else {
        const double x = static_cast<double>(static_cast<int>(rng() % 9) - 4) * M_PI;
        theta = std::nextafter(mu + x, unit(rng) < 0.5 ? -inf : inf);
      }
      ASSERT_TRUE(same_density(theta, wp, K));
    }
  }
}

TEST(FastLogpdf, SameBitsAtSpecialAnglesAndParameters) {
  const double specials[] = {nan,     -nan,     inf,      -inf,     0.0,
                             -0.0,    5e-324,   -5e-324,  DBL_MIN,  -DBL_MIN,
                             1e-300,  M_PI,     -M_PI,    two_pi,   -two_pi,
                             3 * M_PI, -3 * M_PI, 1e15,   -1e15,    1e300,
                             -1e300,  DBL_MAX,  -DBL_MAX, 1e308};
  const double mus[] = {0.0, -0.0, 1.1, -DBL_MAX, DBL_MAX, 1e300, nan, inf};
  for (double mu : mus) {
    for (double beta : {0.5, 1.0, 2.0, 8.0}) {
      for (double sigma : {1e-310, 0.3, 1.0, 50.0, 1e300}) {
        const pelorn::wrap_params wp = law(mu, sigma, 0.3, beta);
        for (double t : specials) {
          for (int K : {0, 64, INT_MAX, INT_MIN}) ASSERT_TRUE(same_density(t, wp, K));
        }
      }
    }
  }
  // Rates and shapes at their limits, NaN among them, through the record.
  for (double W : {-800.0, -50.0, 0.0, 3.0, 700.0, inf, -inf, nan}) {
    for (double beta : {1e-3, 0.25, 1.0, 1.0 + 1e-12, 30.0, 1e3, inf, nan}) {
      pelorn::wrap_params wp;
      pelorn::wrap_params_init(&wp, 0.4, W, std::log(0.7), beta);
      for (double t : {0.0, 0.4, 2.0, 5.0}) ASSERT_TRUE(same_density(t, wp, 64));
    }
  }
}

// The reduction of x to [-pi, pi] is the IEEE remainder itself: checked at
// every double within 2^17 steps of each place where its form changes, and
// at special values.
TEST(FastLogpdf, TurnRemainderIsTheIeeeRemainder) {
  auto check = [](double x) {
    const double fast = pelorn::turn_remainder(x);
    const double ref = std::remainder(x, two_pi);
    return same_bits(fast, ref);
  };
  std::vector<double> centres = {0.0, DBL_MIN, 1e-300};
  for (int j = 1; j <= 8; ++j) centres.push_back(j * M_PI);
  centres.push_back(3 * two_pi / 2);
  int mismatches = 0;
  for (double c : centres) {
    for (double s : {1.0, -1.0}) {
      double up = s * c, down = s * c;
      for (int i = 0; i < (1 << 17); ++i) {
        mismatches += !check(up) + !check(down);
        up = std::nextafter(up, inf);
        down = std::nextafter(down, -inf);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  for (double x : {nan, -nan, inf, -inf, 0.0, -0.0, 5e-324, -5e-324, DBL_MAX, -DBL_MAX, 1e17,
                   -1e17}) {
    EXPECT_TRUE(check(x)) << x;
  }
}

// The Euler-Maclaurin correction with its constants formed once: the same
// verdict, correction and error estimate, and outputs left alone where it
// is refused.
TEST(FastLogpdf, EulerMaclaurinTailSameBits) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  auto same = [](double y, double h, double beta) {
    double c1 = -7, e1 = -7, c2 = -7, e2 = -7;
    const int r1 = pelorn::euler_maclaurin_tail(y, h, beta, &c1, &e1);
    const int r2 = plain::euler_maclaurin_tail(y, h, beta, &c2, &e2);
    return r1 == r2 && same_bits(c1, c2) && same_bits(e1, e2);
  };
  for (int i = 0; i < 400000; ++i) {
    const double beta = std::exp2(-3 + 9 * unit(rng));
    const double y = std::pow(10, -3 + 7 * unit(rng));
    // lambda small enough that the kernel may be gentle over a turn
    const double lambda = std::pow(10, -6 + 6 * unit(rng));
    const double h = std::pow(lambda * y, beta);
    ASSERT_TRUE(same(y, h, beta)) << "y=" << y << " h=" << h << " beta=" << beta;
  }
  for (double y : {0.0, 1e-300, 1.0, 1e300, inf, nan}) {
    for (double h : {0.0, 1e-300, 0.5, 1e300, inf, nan}) {
      for (double beta : {0.0, 0.5, 1.0, 2.0, 13.0, 14.0, inf, nan}) {
        EXPECT_TRUE(same(y, h, beta)) << "y=" << y << " h=" << h << " beta=" << beta;
      }
    }
  }
}

// The bounds on the log of the incomplete gamma's continued fraction,
// 0 < a <= 1, h >= 30: with lgamma_a chosen so that t = a log h - h -
// lgamma_a is 0, log Q is the rounded log of the fraction's value itself.
TEST(FastLogpdf, ContinuedFractionWithinItsBounds) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 200000; ++i) {
    double a = unit(rng);
    if (i % 10 == 0) a = 1;
    if (i % 10 == 1) a = std::exp2(-30 * unit(rng));
    if (!(a > 0)) continue;
    // Half near 30, where 1 / h counts and the fraction takes the most
    // steps, half up to the largest doubles.
    const double top = i % 2 ? std::log(1000.0) : std::log(DBL_MAX);
    const double log_h = std::log(30.0) + (top - std::log(30.0)) * unit(rng);
    const double h = std::exp(log_h);
    if (!(h >= 30 && h < inf)) continue;
    const double lgamma_a = a * log_h - h;
    double P, Q, log_Q;
    pelorn::gamma_inc_with_lgamma(a, lgamma_a, h, log_h, &P, &Q, &log_Q);
    double lower, upper;
    pelorn::gamma_fraction_log_bounds(h, log_h, &lower, &upper);
    ASSERT_TRUE(lower <= log_Q && log_Q <= upper)
        << "a=" << a << " h=" << h << ": " << lower << " <= " << log_Q << " <= " << upper;
  }
}

// The log-sum of two exponentials returns the larger argument plus 0
// where the gap makes log1p(exp(gap)) too small to move it. Checked at
// every pair within 2^16 steps of each threshold, for the arguments that
// have the least room (negative powers of two, whose neighbour toward zero
// is closest, and the smallest magnitudes of each case), in both orders.
TEST(FastLogAddExp, SameBitsNearTheThresholds) {
  const double larger[] = {1.0,       -1.0,    std::nextafter(1.0, 2.0), -std::nextafter(1.0, 2.0),
                           0x1p-20,   -0x1p-20, std::nextafter(0x1p-20, 0.0),
                           -std::nextafter(0x1p-20, 0.0), 0.0, -0.0, 5e-324, -5e-324,
                           DBL_MIN,   -DBL_MIN, -750.0, 1e10, -1e300, 1e300};
  int mismatches = 0;
  for (double m : larger) {
    for (double gap : {-38.2, -52.1, -746.0}) {
      const double b0 = m + gap;
      double up = b0, down = b0;
      for (int i = 0; i < (1 << 16); ++i) {
        for (double b : {up, down}) {
          mismatches += !same_bits(pelorn::log_add_exp(m, b), plain::log_add_exp(m, b));
          mismatches += !same_bits(pelorn::log_add_exp(b, m), plain::log_add_exp(b, m));
        }
        up = std::nextafter(up, inf);
        down = std::nextafter(down, -inf);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FastLogAddExp, SameBitsOverGapsAndSpecialValues) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> unit(0, 1);
  // Larger arguments from the ordinary to the tiny, where only a gap past
  // the underflow of exp leaves m alone.
  const double tiny[] = {0.0, -0.0, 5e-324, -5e-324, DBL_MIN, -DBL_MIN, 1e-300, -1e-300};
  for (int i = 0; i < 1000000; ++i) {
    const double m = i % 4 == 0 ? tiny[i / 4 % 8]
                                : (unit(rng) < 0.5 ? -1 : 1) * std::pow(10, -12 + 16 * unit(rng));
    const double b = m - 800 * unit(rng);
    ASSERT_TRUE(same_bits(pelorn::log_add_exp(m, b), plain::log_add_exp(m, b)))
        << m << " " << b;
    ASSERT_TRUE(same_bits(pelorn::log_add_exp(b, m), plain::log_add_exp(b, m)))
        << m << " " << b;
  }
  const double specials[] = {nan,  -nan,    inf,    -inf,     0.0,     -0.0,   5e-324,
                             -5e-324, DBL_MIN, -DBL_MIN, 0x1p-20, -0x1p-20, 1.0,  -1.0,
                             -38.2, -52.1,  -746.0, -1000.0,  1e300,   -1e300, DBL_MAX,
                             -DBL_MAX};
  for (double a : specials) {
    for (double b : specials) {
      const double fast = pelorn::log_add_exp(a, b);
      const double ref = plain::log_add_exp(a, b);
      // Which of two NaNs an addition passes on is up to the order in which
      // the compiler puts its operands, so two NaNs only promise a NaN.
      if (std::isnan(a) && std::isnan(b)) {
        EXPECT_TRUE(std::isnan(fast) && std::isnan(ref)) << a << " " << b;
      } else {
        EXPECT_TRUE(same_bits(fast, ref)) << a << " " << b;
      }
    }
  }
}

}  // namespace
