// The fit driver and the registered fit routines: the records they write,
// the runs they make, and failures.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <vector>

#include "fitting/fitting.h"

namespace {

using pelorn::fit_one;
using pelorn::fit_result;
using test_support::inf;
using test_support::nan;
using test_support::all_nan;
using test_support::same_bits;
using test_support::same_record;

constexpr double two_pi = 6.283185307179586;

// 24 angles drawn once in R:
//   set.seed(7); x <- rwtpgn(24, mu = 2, sigma = 0.7, p = 0.4, beta = 2.5)
const std::vector<double> smooth = {
    4.8035652469896908, 0.88523323539797438, 1.5285001170306398,
    1.0108122644577855, 1.7395008192020365, 2.1870748509649323,
    1.8590927773162309, 3.2200111867940837, 1.4989164120196152,
    3.0631353532882786, 1.8656218445452855, 1.9838475046582993,
    3.8950908577136474, 1.7686434595599461, 3.0632791714221437,
    1.4358660304272699, 2.9102656492761745, 1.5202854867989282,
    3.6168842250301116, 1.7958169410568126, 2.5020737404684317,
    1.3866826645640447, 2.8932026698799689, 2.6062639456379131};

// 14 angles with a cusp:
//   set.seed(3); x <- rwtpgn(14, mu = 4, sigma = 0.3, p = 0.5, beta = 0.5)
const std::vector<double> cusp = {
    1.3224886768845705, 4.4691888870565064, 2.3531978479868636,
    3.4612453422422038, 6.2207152233706235, 4.9891232059223256,
    2.1417218677302321, 3.6885877496784327, 4.4189703663690016,
    4.8982608835967039, 4.0962904472553916, 1.4659326307948994,
    4.1635155665651888, 5.4781913982601287};

struct settings {
  int grouped = 0;
  double bin_width = 0;
  double bin_origin = 0;
  double shape_min = 1.5;
  int symmetric = 0;
  double shape_fixed = 0;
  double radius = 3.141592653589793;
  int threads = 1;
};

fit_result fit(const std::vector<double>& x, const settings& s) {
  fit_result r;
  const int n = static_cast<int>(x.size());
  const int tail_from = 64;
  drel_fit(x.data(), &n, &s.grouped, &s.bin_width, &s.bin_origin,
           &s.shape_min, &s.symmetric, &s.shape_fixed, &s.radius, &tail_from,
           &s.threads, reinterpret_cast<double*>(&r));
  return r;
}

double loglik_at(const std::vector<double>& x, const fit_result& r) {
  pelorn::fit_context c = {};
  c.angles = x.data();
  c.n_angles = static_cast<int>(x.size());
  c.tail_from = 64;
  return pelorn::context_loglik(c, r.mu, r.log_rate_right, r.log_rate_left,
                                r.beta);
}

TEST(FitDriver, FailedFitsAreAllNaN) {
  const std::vector<double> none;
  settings raw;
  EXPECT_TRUE(all_nan(fit(none, raw)));
  settings grouped;
  grouped.grouped = 1;
  grouped.bin_width = 0.5;
  EXPECT_TRUE(all_nan(fit(none, grouped)));
  // Bin widths that give no bin count in [1, 1e6].
  for (double w : {4 * two_pi * 1.0001, 0.0, -0.5, nan, 1e-7}) {
    grouped.bin_width = w;
    EXPECT_TRUE(all_nan(fit(smooth, grouped))) << "width " << w;
  }
}

// Widths from 2 pi up to 4 pi make one bin whose probability is 1 at every
// parameter vector: a fit, with log-likelihood 0.
TEST(FitDriver, OneBinFitsWithLogLikelihoodZero) {
  settings s;
  s.grouped = 1;
  s.bin_width = 3 * 3.141592653589793;
  s.shape_fixed = 2;
  const fit_result r = fit(smooth, s);
  EXPECT_EQ(r.loglik, 0);
  EXPECT_EQ(r.n_starts, 30);
}

// The searches with the shape held at multiples of its lower bound: those
// below 10, the first always. Each adds 12 starts to the main 33.
TEST(FitDriver, HeldShapeRunsDependOnTheLowerBound) {
  struct row {
    double shape_min;
    double starts;
  };
  for (const row& r : {row{6, 33 + 3 * 12}, row{7, 33 + 2 * 12},
                       row{8, 33 + 12}}) {
    settings s;
    s.shape_min = r.shape_min;
    const fit_result f = fit(smooth, s);
    // A shape at the top of the box adds the refit held there.
    EXPECT_EQ(f.n_starts, r.starts + 12 * f.beta_at_max)
        << "shape_min " << r.shape_min;
    // The held run's shape comes back through the log scale.
    EXPECT_GE(f.beta, r.shape_min * (1 - 1e-15));
  }
}

TEST(FitDriver, RecordAgreesWithItself) {
  struct row {
    int symmetric;
    double shape_fixed;
  };
  for (const row& r : {row{0, 0}, row{1, 0}, row{0, 2.2}}) {
    settings s;
    s.symmetric = r.symmetric;
    s.shape_fixed = r.shape_fixed;
    const fit_result f = fit(smooth, s);
    SCOPED_TRACE(testing::Message() << "symmetric " << r.symmetric
                                    << " held " << r.shape_fixed);
    EXPECT_GE(f.mu, 0);
    EXPECT_LT(f.mu, two_pi);
    EXPECT_TRUE(same_bits(f.sigma, 1 / (std::exp(f.log_rate_right) +
                                        std::exp(f.log_rate_left))));
    EXPECT_TRUE(same_bits(
        f.p, 1 / (std::exp(f.log_rate_left - f.log_rate_right) + 1)));
    EXPECT_NEAR(f.loglik, loglik_at(smooth, f), 1e-9 * std::fabs(f.loglik));
    EXPECT_GT(f.evaluations, 1000);
    if (r.symmetric) {
      EXPECT_EQ(f.p, 0.5);
      EXPECT_EQ(f.log_rate_right, f.log_rate_left);
    }
    if (r.shape_fixed > 0) {
      EXPECT_TRUE(same_bits(f.beta, std::exp(std::log(r.shape_fixed))));
      EXPECT_EQ(f.beta_at_min, 0);
      EXPECT_EQ(f.beta_at_max, 0);
      EXPECT_EQ(f.n_starts, 12);
    }
  }
}

// At a cusp the estimate of the location is a data angle, exactly.
TEST(FitDriver, CuspLocationSitsOnADataAngle) {
  settings s;
  s.shape_fixed = 0.5;
  s.radius = 0.3;
  const fit_result f = fit(cusp, s);
  bool on_angle = false;
  for (double a : cusp) on_angle = on_angle || a == f.mu;
  EXPECT_TRUE(on_angle) << "mu " << f.mu;
  EXPECT_NEAR(f.loglik, loglik_at(cusp, f), 1e-9 * std::fabs(f.loglik));
}

// Whole turns added to the angles change the fit only through the rounding
// of the reduction.
TEST(FitDriver, AnglesAreReducedFirst) {
  std::vector<double> turned = smooth;
  for (std::size_t i = 0; i < turned.size(); ++i)
    turned[i] += two_pi * static_cast<double>(static_cast<int>(i % 5) - 2);
  settings s;
  s.shape_fixed = 2.0;
  const fit_result a = fit(smooth, s), b = fit(turned, s);
  EXPECT_NEAR(a.loglik, b.loglik, 1e-9);
  EXPECT_NEAR(a.mu, b.mu, 1e-6);
  EXPECT_NEAR(a.sigma, b.sigma, 1e-6);
}

// A team of threads gives the same records as one thread; profile and
// batch too. Kept small: the sanitized build runs it as well.
TEST(FitRoutines, RecordsDoNotDependOnThreads) {
  settings s;
  s.shape_fixed = 0.5;
  s.radius = 0.3;
  const fit_result one = fit(cusp, s);
  s.threads = 2;
  EXPECT_TRUE(same_record(one, fit(cusp, s)));

  const int n = static_cast<int>(smooth.size());
  const int grouped = 0, symmetric = 0, tail_from = 64, n_values = 2;
  const double w = 0, o = 0, shape_min = 1.5, radius = 3.141592653589793;
  const double shapes[2] = {1.8, 3.0};
  fit_result prof[2][2];
  for (int t = 1; t <= 2; ++t) {
    drel_profile(smooth.data(), &n, &grouped, &w, &o, &shape_min, shapes,
                 &n_values, &symmetric, &radius, &tail_from, &t,
                 reinterpret_cast<double*>(prof[t - 1]));
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(same_record(prof[0][k], prof[1][k]));
    EXPECT_TRUE(same_bits(prof[0][k].beta, std::exp(std::log(shapes[k]))));
  }

  // Two samples of 12, one the other turned by 0.1, placed so that their
  // locations straddle 0, the reference: the spread of the location is
  // taken on the circle, about 0.1 / sqrt(2), not across the turn.
  std::vector<double> xs;
  for (int i = 0; i < 12; ++i) xs.push_back(cusp[i] - 4 + 0.05);
  for (int i = 0; i < 12; ++i) xs.push_back(cusp[i] - 4 - 0.05);
  const double start[6] = {0, 0.3, 0.5, 0.8, std::log(0.5 / 0.3),
                           std::log(0.5 / 0.3)};
  const int m = 12, K = 2;
  fit_result batch[2][2];
  double summary[2][5];
  for (int t = 1; t <= 2; ++t) {
    drel_fit_batch(xs.data(), &m, &K, &grouped, &w, &o, &shape_min,
                   &symmetric, &radius, &tail_from, &t, start,
                   reinterpret_cast<double*>(batch[t - 1]), summary[t - 1]);
  }
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(same_record(batch[0][k], batch[1][k]));
  for (int j = 0; j < 5; ++j) EXPECT_TRUE(same_bits(summary[0][j], summary[1][j]));
  EXPECT_EQ(batch[0][0].n_starts, 4 + 3 * 12);
  const double e0 = std::remainder(batch[0][0].mu, two_pi);
  const double e1 = std::remainder(batch[0][1].mu, two_pi);
  const double mean = (0 + e0 + e1) / 2;
  EXPECT_DOUBLE_EQ(summary[0][0],
                   std::sqrt((e0 - mean) * (e0 - mean) +
                             (e1 - mean) * (e1 - mean)));
  EXPECT_NEAR(summary[0][0], 0.1 / std::sqrt(2.0), 0.01);
}

TEST(FitRoutines, BatchSummaryOfNoneAndOne) {
  const int n = 12, grouped = 0, symmetric = 0, tail_from = 64, threads = 1;
  const double w = 0, o = 0, shape_min = 2, radius = 0;
  const double start[6] = {2, 0.7, 0.4, 2.5, std::log(0.4 / 0.7),
                           std::log(0.6 / 0.7)};
  double summary[5];
  double records[12];
  const int none = 0;
  drel_fit_batch(smooth.data(), &n, &none, &grouped, &w, &o, &shape_min,
                 &symmetric, &radius, &tail_from, &threads, start, records,
                 summary);
  for (double v : summary) EXPECT_TRUE(std::isnan(v));
  const int one = 1;
  drel_fit_batch(smooth.data(), &n, &one, &grouped, &w, &o, &shape_min,
                 &symmetric, &radius, &tail_from, &threads, start, records,
                 summary);
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isnan(summary[j]));
  EXPECT_EQ(summary[4], records[3] < 1 ? 1 : 0);
  EXPECT_EQ(summary[4], 0);
}

}  // namespace

namespace {

// A fit with a weight rule and a summary of about `values` values.
fit_result screened_fit(const std::vector<double>& x, double shape_min, int rule,
                        double strength, int values) {
  fit_result r;
  pelorn::fit_options options;
  options.weight_rule = rule;
  options.weight_strength = strength;
  options.screen_values = values;
  pelorn::fit_one_with(x.data(), static_cast<int>(x.size()), 0, 0, 0, shape_min, 0, 0,
                       3.141592653589793, 64, nullptr, 0, 0, options, &r);
  return r;
}

}  // namespace

// n angles at the quantiles of a logistic law (smooth) and of a Laplace law
// (a cusp), wrapped: samples large enough for a summary of 64 values.
std::vector<double> quantile_sample(double mu, double scale, bool cusp_law, int n = 200) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) {
    const double u = (i + 0.5) / n;
    const double z = cusp_law ? (u < 0.5 ? std::log(2 * u) : -std::log(2 * (1 - u)))
                              : std::log(u / (1 - u));
    x[i] = mu + scale * z;
  }
  return x;
}

// The search on a summary of 64 values and its finish on every angle: the
// optimum of the search over every angle or a better one, for a smooth
// law without the weight's penalty, a cusp with it, and a cusp so narrow
// that 64 bins of the turn would hold all its angles in one (its summary
// takes bins 64 times finer), and a sample of 400 angles on 16 values,
// enough for the polish on a finer summary before every angle; memory and bounds as the sanitized
// build checks them.
TEST(FitDriver, ScreenedSearchReachesTheExactOptimum) {
  struct one_case {
    std::vector<double> x;
    int rule;
    int values;
  };
  const one_case cases[] = {
      {quantile_sample(2, 0.4, false), pelorn::weight_rule_none, 64},
      {quantile_sample(4, 0.3, true), pelorn::weight_rule_penalty, 64},
      {quantile_sample(1, 0.005, true), pelorn::weight_rule_penalty, 64},
      {quantile_sample(5, 0.5, false, 400), pelorn::weight_rule_penalty, 16}};
  for (const auto& c : cases) {
    const fit_result exact = screened_fit(c.x, 0.5, c.rule, 1, 0);
    const fit_result screened = screened_fit(c.x, 0.5, c.rule, 1, c.values);
    ASSERT_TRUE(std::isfinite(screened.loglik));
    const int rule = c.rule;
    const auto objective = [rule](const fit_result& f) {
      return f.loglik +
             (rule == pelorn::weight_rule_penalty ? std::log(4 * f.p * (1 - f.p)) : 0);
    };
    EXPECT_GE(objective(screened), objective(exact) - 1e-9 * std::fabs(objective(exact)));
  }
  // A summary as large as the sample: none, the search over every angle.
  const fit_result plain = screened_fit(smooth, 1.5, pelorn::weight_rule_none, 0, 0);
  const fit_result wide = screened_fit(smooth, 1.5, pelorn::weight_rule_none, 0, 64);
  EXPECT_TRUE(same_bits(plain.loglik, wide.loglik));
  EXPECT_TRUE(same_bits(plain.mu, wide.mu));
}
