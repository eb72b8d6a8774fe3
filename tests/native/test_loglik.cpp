#include <gtest/gtest.h>

#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "likelihood/likelihood.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::context_loglik;
using pelorn::fit_context;
using pelorn::two_pi;

using test_support::inf;
using test_support::nan;
const double pi = 3.141592653589793;

using test_support::bits;

// Parameters of one evaluation in log-rate form.
struct law {
  double mu, W, I, beta;
};

law from_public(double mu, double sigma, double p, double beta) {
  return {mu, std::log(p / sigma), std::log((1 - p) / sigma), beta};
}

double loglik(const fit_context& ctx, const law& L) {
  return context_loglik(ctx, L.mu, L.W, L.I, L.beta);
}

// The context's log-likelihood evaluated by one thread of a team of T, the
// others idle at the end of the region and free to take its tasks.
double loglik_in_team(fit_context ctx, const law& L, int T) {
  ctx.nested = 1;
  double v = 0;
#ifdef _OPENMP
#pragma omp parallel num_threads(T)
#pragma omp single
  v = loglik(ctx, L);
#else
  (void)T;
  v = loglik(ctx, L);
#endif
  return v;
}

fit_context raw_context(const std::vector<double>& x, int tail_from = 64) {
  fit_context ctx = {};
  ctx.angles = x.data();
  ctx.n_angles = static_cast<int>(x.size());
  ctx.tail_from = tail_from;
  return ctx;
}

fit_context grouped_context(const std::vector<double>& counts, double w,
                            double origin, int tail_from = 64) {
  fit_context ctx = {};
  ctx.counts = counts.data();
  ctx.n_bins = static_cast<int>(counts.size());
  ctx.bin_width = w;
  ctx.bin_origin = origin;
  ctx.grouped = 1;
  ctx.tail_from = tail_from;
  return ctx;
}

std::vector<double> uniform_angles(int n, double lo, double hi, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> x(n);
  for (double& v : x) v = u(gen);
  return x;
}

// Whole counts from 0 to top, about a third of them 0.
std::vector<double> random_counts(int m, int top, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<int> u(-top / 2, top);
  std::vector<double> c(m);
  for (double& v : c) v = std::max(0, u(gen));
  return c;
}

// ---------------------------------------------------------------------------
// Independent reference: with beta = 2 and p = 1/2 the kernel is
// exp(-(x / (2 sigma))^2), a normal law of standard deviation sqrt(2) sigma,
// so bin probabilities are sums of normal probabilities over the copies of
// the arc, in long double.

typedef long double ld;

// P(a < Z < b) for a standard normal Z, from the tail that keeps it exact.
ld normal_interval(ld a, ld b) {
  const ld r = 1 / std::sqrt(2.0L);
  if (a >= 0) return 0.5L * (std::erfc(a * r) - std::erfc(b * r));
  if (b <= 0) return 0.5L * (std::erfc(-b * r) - std::erfc(-a * r));
  return 1 - 0.5L * (std::erfc(-a * r) + std::erfc(b * r));
}

ld wrapped_normal_arc(ld a, ld len, ld mu, ld sd) {
  const ld turn = 6.283185307179586476925286766559L;
  ld s = 0;
  for (int j = -60; j <= 60; ++j) {
    s += normal_interval((a + turn * j - mu) / sd, (a + len + turn * j - mu) / sd);
  }
  return s;
}

// Sum of counts times log bin probabilities, bin k the arc of width w
// centred at origin + k w.
double wrapped_normal_grouped(const std::vector<double>& counts, double w,
                              double origin, double mu, double sigma) {
  const ld sd = std::sqrt(2.0L) * sigma;
  ld s = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] <= 0) continue;
    const ld a = (ld)k * w + origin - (ld)w / 2;
    s += counts[k] * std::log(wrapped_normal_arc(a, w, mu, sd));
  }
  return static_cast<double>(s);
}

// ---------------------------------------------------------------------------

TEST(LoglikSearchDimension, CountsTheFreeParameters) {
  struct row {
    int fixed_location, symmetric, fixed_shape, d;
  };
  const row rows[] = {{0, 0, 0, 4}, {1, 0, 0, 3}, {0, 1, 0, 3}, {0, 0, 1, 3},
                      {1, 1, 0, 2}, {1, 0, 1, 2}, {0, 1, 1, 2}, {1, 1, 1, 1}};
  for (const row& r : rows) {
    fit_context ctx = {};
    ctx.fixed_location = r.fixed_location;
    ctx.symmetric = r.symmetric;
    ctx.fixed_shape = r.fixed_shape;
    // Held values and the other options do not change the layout.
    ctx.location_value = 2;
    ctx.shape_value = 0.5;
    ctx.grouped = 1;
    ctx.nested = 1;
    EXPECT_EQ(pelorn::search_dimension(ctx), r.d)
        << r.fixed_location << r.symmetric << r.fixed_shape;
  }
}

// ---------------------------------------------------------------------------

std::vector<double> bin(const std::vector<double>& x, double w, double origin,
                        int m) {
  std::vector<double> counts(m, -5);  // overwritten, not added to
  pelorn::bin_angles(x.data(), static_cast<int>(x.size()), w, origin, m,
                     counts.data());
  return counts;
}

TEST(LoglikBinAngles, BinsAroundTheCircle) {
  const double w = two_pi / 8;
  struct row {
    double x;
    int bin;
  };
  const row rows[] = {
      {0.1, 0},  {0.1 + two_pi, 0}, {-0.1, 0}, {0.5, 1},
      {-1.0, 7},  // a negative index is taken modulo the number of bins
      {0.5 - 3 * two_pi, 1}, {0.1 + 100 * two_pi, 0}, {3 * w, 3},
      {two_pi - 0.1, 0}, {7 * w + 0.3, 7}, {1e9 * two_pi + 0.1, 0},
  };
  for (const row& r : rows) {
    std::vector<double> expected(8, 0);
    expected[r.bin] = 1;
    EXPECT_EQ(bin({r.x}, w, 0, 8), expected) << "x = " << r.x;
  }
}

TEST(LoglikBinAngles, OriginAndNonTilingWidths) {
  struct row {
    double x, w, origin;
    int m, bin;
  };
  const row rows[] = {
      // Bin 0 is centred at the origin.
      {2.0, two_pi / 8, 2.0, 8, 0},
      {2.0 - 0.3, two_pi / 8, 2.0, 8, 0},
      {2.0 - 0.5, two_pi / 8, 2.0, 8, 7},
      {-10.0, two_pi / 6, 40.0, 6, 0},  // reduced first: index -36
      {-9.0, two_pi / 6, 40.0, 6, 1},
      // w = 1 gives 6 bins covering [-0.5, 5.5); the index still runs on
      // modulo 6, so [5.5, 2 pi) counts in bin 0. Angles are reduced to
      // [0, 2 pi) first, as a fit reduces them: -0.7 is 5.58, in bin 0 too.
      {5.7, 1, 0, 6, 0},
      {-0.7, 1, 0, 6, 0},
      {4.9, 1, 0, 6, 5},
      {0.499, 1, 0, 6, 0},
      {0.5, 1, 0, 6, 1},
  };
  for (const row& r : rows) {
    std::vector<double> expected(r.m, 0);
    expected[r.bin] = 1;
    EXPECT_EQ(bin({r.x}, r.w, r.origin, r.m), expected)
        << "x = " << r.x << ", w = " << r.w << ", origin = " << r.origin;
  }
}

TEST(LoglikBinAngles, NonFiniteAnglesAreNotCounted) {
  const double w = two_pi / 8;
  const std::vector<double> x = {nan, 0.1, inf, -inf, 0.5, -nan, 0.1 + two_pi};
  const std::vector<double> expected = {2, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bin(x, w, 0, 8), expected);
  EXPECT_EQ(bin({}, w, 0, 8), std::vector<double>(8, 0));
  // An infinite origin or a NaN width leaves every angle without a bin.
  EXPECT_EQ(bin({0.1, 3}, w, inf, 8), std::vector<double>(8, 0));
  EXPECT_EQ(bin({0.1, 3}, nan, 0, 8), std::vector<double>(8, 0));
}

TEST(LoglikBinAngles, NearestCentreOnTheCircle) {
  // When the bins tile the circle each angle counts in the bin whose centre
  // is nearest to it around the circle.
  const int m = 37;
  const double w = two_pi / m, origin = -2.4;
  const std::vector<double> x = uniform_angles(3000, -40, 40, 5);
  std::vector<double> expected(m, 0);
  for (double v : x) {
    int best = -1;
    double best_d = inf;
    for (int j = 0; j < m; ++j) {
      const double d = std::fabs(std::remainder(v - (origin + j * w), two_pi));
      if (d < best_d) best_d = d, best = j;
    }
    expected[best] += 1;
  }
  EXPECT_EQ(bin(x, w, origin, m), expected);
}

// ---------------------------------------------------------------------------

TEST(LoglikRaw, SumOfLogDensitiesInOrder) {
  const std::vector<double> x = uniform_angles(300, -9, 15, 1);
  const law laws[] = {from_public(1, 0.9, 0.3, 1.4), from_public(5, 0.1, 0.7, 3),
                      from_public(0, 15, 0.5, 0.4), from_public(-2, 0.5, 0.5, 2)};
  for (const law& L : laws) {
    pelorn::wrap_params wp;
    pelorn::wrap_params_init(&wp, L.mu, L.W, L.I, L.beta);
    double s = 0;
    for (double v : x) s += pelorn::wrapped_logpdf(v, wp, 64);
    EXPECT_EQ(bits(loglik(raw_context(x), L)), bits(s)) << L.mu;
  }
  // tail_from is handed to the log-density unchanged.
  const law L = from_public(0.3, 2, 0.4, 0.6);
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, L.mu, L.W, L.I, L.beta);
  double s = 0;
  for (double v : x) s += pelorn::wrapped_logpdf(v, wp, 0);
  EXPECT_EQ(bits(loglik(raw_context(x, 0), L)), bits(s));
}

TEST(LoglikRaw, EmptySampleIsZero) {
  const std::vector<double> none;
  EXPECT_EQ(bits(loglik(raw_context(none), from_public(1, 1, 0.5, 2))), bits(0.0));
  EXPECT_EQ(bits(loglik_in_team(raw_context(none), from_public(1, 1, 0.5, 2), 2)),
            bits(0.0));
}

// ---------------------------------------------------------------------------

TEST(LoglikGrouped, AgreesWithTheWrappedNormal) {
  struct row {
    int m;
    double origin, mu, sigma;
  };
  // Origins below 0 and beyond a turn put bins across angle 0 and across
  // the location, where an arc splits in two.
  const row rows[] = {{8, 0, 1, 0.8},     {8, 0.3, 5.9, 1.3},  {36, -2.5, 0.2, 0.5},
                      {36, 13.0, 3, 2.5}, {360, 0.01, 4.4, 0.3}, {5, pi, 0, 4}};
  for (const row& r : rows) {
    const double w = two_pi / r.m;
    const std::vector<double> counts = random_counts(r.m, 20, r.m);
    const double got = loglik(grouped_context(counts, w, r.origin),
                              from_public(r.mu, r.sigma, 0.5, 2));
    const double ref = wrapped_normal_grouped(counts, w, r.origin, r.mu, r.sigma);
    EXPECT_NEAR(got, ref, 1e-12 * std::fabs(ref))
        << "m = " << r.m << ", origin = " << r.origin;
  }
  // Bins that do not tile the circle follow the same rule.
  const std::vector<double> counts = {3, 0, 7, 1, 2, 9};
  const double got = loglik(grouped_context(counts, 1, 0.25), from_public(2, 0.9, 0.5, 2));
  const double ref = wrapped_normal_grouped(counts, 1, 0.25, 2, 0.9);
  EXPECT_NEAR(got, ref, 1e-12 * std::fabs(ref));
}

TEST(LoglikGrouped, BinProbabilitiesFromTheDistributionFunction) {
  // Skewed, cusped and flat-topped laws: each positive count times the log
  // of the probability of its bin's arc, summed in bin order.
  const law laws[] = {from_public(1, 0.9, 0.3, 1.4), from_public(5, 0.1, 0.8, 0.5),
                      from_public(-3, 3, 0.6, 6)};
  const int m = 24;
  const double w = two_pi / m, origin = -0.7;
  const std::vector<double> counts = random_counts(m, 9, 4);
  for (const law& L : laws) {
    double s = 0;
    for (int k = 0; k < m; ++k) {
      if (counts[k] <= 0) continue;
      s += std::log(pelorn::wrapped_cdf(k * w + origin - w / 2, w, L.mu, L.W, L.I,
                                        L.beta, 64)) *
           counts[k];
    }
    EXPECT_EQ(bits(loglik(grouped_context(counts, w, origin), L)), bits(s)) << L.mu;
  }
}

TEST(LoglikGrouped, DegenerateSamplesAndWidths) {
  const law L = from_public(1, 0.7, 0.4, 1.5);
  const std::vector<double> zeros(16, 0), some = {0, 2, 0, 1, 5, 0, 0, 0};
  const std::vector<double> none;
  struct row {
    const std::vector<double>* counts;
    double w;
    double expected;
    const char* what;
  };
  const row rows[] = {
      {&none, two_pi / 8, 0, "no bins"},
      {&zeros, two_pi / 16, 0, "all counts 0"},
      {&zeros, -1, 0, "all counts 0, negative width"},
      {&some, two_pi, 0, "a width of a whole turn"},
      {&some, 3 * pi, 0, "a width beyond a turn"},
      {&some, 0, -inf, "width 0"},
      {&some, -0.5, -inf, "negative width"},
      {&some, nan, -inf, "NaN width"},
  };
  for (const row& r : rows) {
    const fit_context ctx = grouped_context(*r.counts, r.w, 0.2);
    EXPECT_EQ(bits(loglik(ctx, L)), bits(r.expected)) << r.what;
  }
}

TEST(LoglikGrouped, ImpossibleBinsAndNaNs) {
  const int m = 16;
  const double w = two_pi / m;
  // A narrow law: bins far from the location have probability 0.
  const law narrow = from_public(0, 1e-3, 0.5, 2);
  std::vector<double> counts(m, 0);
  counts[0] = 4;
  EXPECT_TRUE(std::isfinite(loglik(grouped_context(counts, w, 0), narrow)));
  counts[8] = 1;
  EXPECT_EQ(loglik(grouped_context(counts, w, 0), narrow), -inf);

  // A NaN count is not skipped.
  std::vector<double> c2(m, 1);
  c2[3] = nan;
  EXPECT_TRUE(std::isnan(loglik(grouped_context(c2, w, 0), from_public(0, 1, 0.5, 2))));
  // Parameters that make every bin probability NaN give -Inf.
  const std::vector<double> ones(m, 1);
  EXPECT_EQ(loglik(grouped_context(ones, w, 0), from_public(0, -1, 0.5, 2)), -inf);
  EXPECT_EQ(loglik(grouped_context(ones, w, 0), from_public(0, 1, 1.5, 2)), -inf);
}

// ---------------------------------------------------------------------------
// The parallel form adds the same terms in the same order as the serial
// one, so the two agree to the last bit whatever the team size.

const int team_sizes[] = {1, 2, 8};

TEST(LoglikParallel, RawSameBitsAsSerial) {
  const law laws[] = {from_public(1, 0.9, 0.3, 1.4), from_public(4, 0.05, 0.6, 0.45),
                      from_public(0, 1, 0.5, nan), from_public(2, 1, 0.5, 2)};
  // Exact terms, and terms with the far wraps from interpolants, taken in
  // blocks whose last one (and last lane) is short.
  for (int far : {0, 1}) {
    for (int n : {127, 128, 129, 191, 192, 193, 4099}) {
      const std::vector<double> x = uniform_angles(n, -20, 20, n);
      fit_context ctx = raw_context(x);
      ctx.far_wraps = far;
      for (const law& L : laws) {
        const double serial = loglik(ctx, L);
        for (int T : team_sizes) {
          EXPECT_EQ(bits(loglik_in_team(ctx, L, T)), bits(serial))
              << "n = " << n << ", threads = " << T << ", beta = " << L.beta
              << ", far wraps " << far;
        }
      }
    }
  }
}

TEST(LoglikParallel, RawNonFiniteAnglesSameAsSerial) {
  std::vector<double> x = uniform_angles(300, 0, two_pi, 8);
  x[5] = nan;
  x[250] = inf;
  const law L = from_public(1, 0.9, 0.3, 1.4);
  for (int far : {0, 1}) {
    fit_context ctx = raw_context(x);
    ctx.far_wraps = far;
    const double serial = loglik(ctx, L);
    EXPECT_TRUE(std::isnan(serial));
    for (int T : team_sizes) EXPECT_EQ(bits(loglik_in_team(ctx, L, T)), bits(serial));
  }
}

// Angles with ties: the table of distinct values gives each angle its
// value back, and the log-likelihood through it is the plain sum to the
// bit, serially and in teams, on either side of the parallel threshold.
TEST(LoglikDistinct, TableGivesThePlainSumBitForBit) {
  const law laws[] = {from_public(1, 0.9, 0.3, 1.4), from_public(4, 0.05, 0.6, 0.45),
                      from_public(2, 1e-3, 0.5, 0.1), from_public(0, 1, 0.5, nan)};
  // Distinct counts 3, 127, 128 and 129 from samples of 500 angles recorded
  // on a grid, and one of 1000 on whole degrees; -0 and 0 stay apart.
  for (int values : {3, 127, 128, 129, 360}) {
    const int n = values == 360 ? 1000 : 500;
    std::vector<double> x(static_cast<std::size_t>(n));
    std::mt19937_64 gen(static_cast<std::uint64_t>(values));
    for (double& v : x) {
      v = static_cast<double>(gen() % static_cast<std::uint64_t>(values)) *
          (two_pi / values);
    }
    x[7] = -0.0;
    std::vector<double> distinct(x.size());
    std::vector<int> index(x.size());
    const int m = pelorn::distinct_angles(x.data(), n, distinct.data(), index.data());
    ASSERT_GT(m, 0);
    ASSERT_LT(m, n);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(bits(distinct[index[i]]), bits(x[i])) << "angle " << i;
    }
    for (int j = 1; j < m; ++j) {
      const double a = distinct[j - 1], b = distinct[j];
      ASSERT_TRUE(a < b || (a == b && std::signbit(a) && !std::signbit(b))) << j;
    }
    const fit_context plain = raw_context(x);
    fit_context table = plain;
    table.distinct = distinct.data();
    table.n_distinct = m;
    table.distinct_of = index.data();
    for (const law& L : laws) {
      const double reference = loglik(plain, L);
      EXPECT_EQ(bits(loglik(table, L)), bits(reference)) << values << " values";
      for (int T : team_sizes) {
        EXPECT_EQ(bits(loglik_in_team(table, L, T)), bits(reference))
            << values << " values, threads = " << T;
      }
    }
  }
}

TEST(LoglikDistinct, NoTableWithoutTiesOrWithNaN) {
  std::vector<double> x = uniform_angles(50, 0, two_pi, 3);
  std::vector<double> distinct(x.size());
  std::vector<int> index(x.size());
  EXPECT_EQ(pelorn::distinct_angles(x.data(), 50, distinct.data(), index.data()), 0);
  x[1] = x[0];
  EXPECT_EQ(pelorn::distinct_angles(x.data(), 50, distinct.data(), index.data()), 49);
  x[9] = nan;
  EXPECT_EQ(pelorn::distinct_angles(x.data(), 50, distinct.data(), index.data()), 0);
  EXPECT_EQ(pelorn::distinct_angles(x.data(), 1, distinct.data(), index.data()), 0);
}

TEST(LoglikParallel, GroupedSameBitsAsSerial) {
  const law laws[] = {from_public(1, 0.9, 0.3, 1.4), from_public(4, 0.3, 0.6, 0.7),
                      from_public(0, 1, 0.5, 2)};
  for (int m : {127, 128, 129, 3000}) {
    const std::vector<double> counts = random_counts(m, 6, m + 1);
    const fit_context ctx = grouped_context(counts, two_pi / m, -0.4);
    for (const law& L : laws) {
      const double serial = loglik(ctx, L);
      ASSERT_TRUE(std::isfinite(serial));
      for (int T : team_sizes) {
        EXPECT_EQ(bits(loglik_in_team(ctx, L, T)), bits(serial))
            << "bins = " << m << ", threads = " << T;
      }
    }
  }
}

TEST(LoglikParallel, GroupedSpecialResultsAsSerial) {
  const int m = 200;
  const double w = two_pi / m;
  std::vector<double> zeros(m, 0), ones(m, 1), far(m, 0), with_nan(m, 1);
  far[0] = 3;
  far[m / 2] = 1;  // opposite a narrow law: probability 0
  with_nan[150] = nan;
  struct row {
    const std::vector<double>* counts;
    double w;
    law L;
    double expected;  // NaN: only that the result is NaN
    const char* what;
  };
  const row rows[] = {
      {&zeros, w, from_public(0, 1, 0.5, 2), 0, "all counts 0"},
      {&ones, two_pi, from_public(0, 1, 0.5, 2), 0, "a width of a whole turn"},
      {&ones, 0, from_public(0, 1, 0.5, 2), -inf, "width 0"},
      {&ones, -w, from_public(0, 1, 0.5, 2), -inf, "negative width"},
      {&far, w, from_public(0, 1e-3, 0.5, 2), -inf, "a bin of probability 0"},
      {&ones, w, from_public(0, 1, 1.5, 2), -inf, "NaN bin probabilities"},
      {&with_nan, w, from_public(0, 1, 0.5, 2), nan, "a NaN count"},
  };
  for (const row& r : rows) {
    const fit_context ctx = grouped_context(*r.counts, r.w, 0);
    const double serial = loglik(ctx, r.L);
    if (std::isnan(r.expected)) {
      EXPECT_TRUE(std::isnan(serial)) << r.what;
    } else {
      EXPECT_EQ(bits(serial), bits(r.expected)) << r.what;
    }
    for (int T : team_sizes) {
      EXPECT_EQ(bits(loglik_in_team(ctx, r.L, T)), bits(serial))
          << r.what << ", threads = " << T;
    }
  }
}

// ---------------------------------------------------------------------------

// The routine with the sample's length as n unless told otherwise.
const int use_size = std::numeric_limits<int>::min();

double grouped_ll(const std::vector<double>& x, double w, double origin, double mu,
                  double sigma, double beta, double p, int tail_from = 64,
                  int n = use_size) {
  if (n == use_size) n = static_cast<int>(x.size());
  double out = -7;
  drel_grouped_ll(x.data(), &n, &w, &origin, &mu, &sigma, &beta, &p, &tail_from, &out);
  return out;
}

TEST(LoglikGroupedRoutine, RefusesWidthsAndCounts) {
  const std::vector<double> x = {0.1, 1, 2, 4.5};
  struct row {
    double w;
    int n;
    bool ok;
    const char* what;
  };
  const row rows[] = {
      {pi, 4, true, "pi: two bins"},
      {std::nextafter(pi, 4.0), 4, false, "just above pi"},
      {two_pi, 4, false, "a whole turn"},
      {0, 4, false, "zero"},
      {-0.1, 4, false, "negative"},
      {-pi, 4, false, "minus pi"},
      {nan, 4, false, "NaN"},
      {inf, 4, false, "infinite"},
      {-inf, 4, false, "minus infinity"},
      {two_pi / 8, -1, false, "negative n"},
      {two_pi / 8, -1000, false, "very negative n"},
      {two_pi / 8, 0, true, "no angles"},
      {two_pi / 1000000.4, 4, true, "a million bins"},
      {two_pi / 1000000.6, 4, false, "a million and one bins"},
      {1e-300, 4, false, "far too many bins"},
  };
  for (const row& r : rows) {
    const double v = grouped_ll(x, r.w, 0, 1, 0.8, 1.5, 0.4, 64, r.n);
    if (r.ok) {
      EXPECT_TRUE(std::isfinite(v)) << r.what << ": " << v;
    } else {
      EXPECT_TRUE(std::isnan(v)) << r.what << ": " << v;
    }
  }
  EXPECT_EQ(bits(grouped_ll(x, two_pi / 8, 0, 1, 0.8, 1.5, 0.4, 64, 0)), bits(0.0));
  // An origin that is no angle would leave every angle unbinned and pass
  // the empty sample's 0 for a result.
  for (double origin : {nan, inf, -inf}) {
    EXPECT_TRUE(std::isnan(grouped_ll(x, two_pi / 8, origin, 1, 0.8, 1.5, 0.4))) << origin;
  }
}

TEST(LoglikGroupedRoutine, BinsTheAnglesAsGiven) {
  const std::vector<double> x = uniform_angles(500, -30, 30, 9);
  struct row {
    int m;
    double origin, mu, sigma, beta, p;
    int tail_from;
  };
  const row rows[] = {{2, 0, 1, 0.8, 1.5, 0.4, 64},   {12, -1.1, 5, 0.4, 0.7, 0.8, 64},
                      {72, 7.5, 2, 1.3, 3, 0.2, 0},   {1000, 0.3, 0, 0.5, 2, 0.5, 5},
                      {7, 2, 3, 2, 1, 0.5, 64}};
  for (const row& r : rows) {
    const double w = two_pi / r.m;
    std::vector<double> counts(r.m);
    pelorn::bin_angles(x.data(), static_cast<int>(x.size()), w, r.origin, r.m,
                       counts.data());
    const fit_context ctx = grouped_context(counts, w, r.origin, r.tail_from);
    const double ref = context_loglik(ctx, r.mu, pelorn::right_log_rate(r.sigma, r.p),
                                      pelorn::left_log_rate(r.sigma, r.p), r.beta);
    EXPECT_EQ(bits(grouped_ll(x, w, r.origin, r.mu, r.sigma, r.beta, r.p, r.tail_from)),
              bits(ref))
        << "m = " << r.m;
  }
}

TEST(LoglikGroupedRoutine, AgreesWithTheWrappedNormal) {
  // Angles far outside [0, 2 pi) and non-finite ones among them: those
  // count in the bin of their position on the circle, these in none.
  std::vector<double> x = uniform_angles(400, 0, two_pi, 12);
  const int m = 40;
  const double w = two_pi / m, origin = 0.05;
  std::vector<double> counts(m, 0);
  for (double v : x) {
    const int k = static_cast<int>(std::floor((v - origin) / w + 0.5)) % m;
    counts[k] += 1;
  }
  for (std::size_t i = 0; i < x.size(); i += 3) x[i] += two_pi * (static_cast<int>(i) % 7 - 3);
  x.push_back(nan);
  x.push_back(-inf);
  const double ref = wrapped_normal_grouped(counts, w, origin, 2.5, 0.9);
  const double got = grouped_ll(x, w, origin, 2.5, 0.9, 2, 0.5);
  EXPECT_NEAR(got, ref, 1e-12 * std::fabs(ref));
}

TEST(LoglikGroupedRoutine, InvalidParametersGiveMinusInfinity) {
  const std::vector<double> x = {0.1, 1, 2};
  for (double sigma : {-1.0, 0.0}) {
    EXPECT_EQ(grouped_ll(x, pi / 4, 0, 0, sigma, 2, 0.5), -inf) << sigma;
  }
  for (double p : {-0.2, 1.2, nan}) {
    EXPECT_EQ(grouped_ll(x, pi / 4, 0, 0, 1, 2, p), -inf) << p;
  }
  // Without angles there is nothing to be impossible.
  EXPECT_EQ(bits(grouped_ll({}, pi / 4, 0, 0, -1, 2, 0.5)), bits(0.0));
}

}  // namespace
