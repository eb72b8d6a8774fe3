// Joint fits of several groups: the two ends of the sharing (the groups'
// own fits, the pooled fit), a mixed sharing against direct sums, its
// independence of the team, grouped data and a group without angles.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "fitting/fitting.h"
#include "groups/groups.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::fit_result;
using pelorn::groups_fit;
using pelorn::groups_settings;
using pelorn::parameter_separate;
using pelorn::parameter_shared;
using test_support::all_nan;
using test_support::same_bits;
using test_support::same_record;

constexpr int tail_from = 64;
constexpr double pi = 3.141592653589793;

// Groups of n angles each, group g from the two-piece normal law of
// location 1 + 0.8 g, scale 0.5 on the right and 0.3 on the left (a side
// with probability in proportion to its scale), drawn from the library's
// own generator with seed 11 + g.
std::vector<double> group_angles(int G, int n) {
  std::vector<double> x;
  for (int g = 0; g < G; ++g) {
    pelorn::rng_state s = 11 + static_cast<std::uint64_t>(g);
    for (int i = 0; i < n; ++i) {
      const double z = std::fabs(pelorn::normal_draw(&s));
      const double side = pelorn::uniform_draw(&s) < 0.625 ? 1.0 : -0.6;
      x.push_back(1 + 0.8 * g + side * 0.5 * z);
    }
  }
  return x;
}

// Shapes from 1: below it the raw fits try cusps at data angles, which
// costs several times as much.
groups_settings raw_settings() {
  groups_settings s;
  s.shape_min = 1;
  s.radius = pi;
  s.tail_from = tail_from;
  return s;
}

fit_result fit_one(const double* x, int n, const groups_settings& s) {
  fit_result r;
  pelorn::fit_one_with(x, n, s.grouped, s.bin_width, s.bin_origin, s.shape_min, s.symmetric,
                       s.shape_fixed, s.radius, s.tail_from, nullptr, 0, 0, s.options, &r);
  return r;
}

// The fields of a record that describe the law and its fit to the group:
// all but the counts of evaluations and starts, which are the joint fit's.
void expect_same_law(const fit_result& a, const fit_result& b, bool with_loglik) {
  EXPECT_TRUE(same_bits(a.mu, b.mu)) << a.mu << " " << b.mu;
  EXPECT_TRUE(same_bits(a.sigma, b.sigma)) << a.sigma << " " << b.sigma;
  EXPECT_TRUE(same_bits(a.p, b.p)) << a.p << " " << b.p;
  EXPECT_TRUE(same_bits(a.beta, b.beta)) << a.beta << " " << b.beta;
  EXPECT_TRUE(same_bits(a.log_rate_right, b.log_rate_right));
  EXPECT_TRUE(same_bits(a.log_rate_left, b.log_rate_left));
  EXPECT_TRUE(same_bits(a.beta_at_min, b.beta_at_min));
  EXPECT_TRUE(same_bits(a.beta_at_max, b.beta_at_max));
  EXPECT_TRUE(same_bits(a.rate_at_bound, b.rate_at_bound));
  if (with_loglik) EXPECT_TRUE(same_bits(a.loglik, b.loglik)) << a.loglik << " " << b.loglik;
}

// The raw log-likelihood of angles x[0..n) as a direct sum of log-densities.
double raw_loglik(const double* x, int n, const fit_result& r) {
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, r.mu, r.log_rate_right, r.log_rate_left, r.beta);
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += pelorn::wrapped_logpdf(x[i], wp, tail_from);
  return sum;
}

// The grouped log-likelihood of angles x[0..n) in bins of width w centred
// at origin + k w: per angle the log of its bin's probability, the bin
// found here from the remainder of the angle's distance from the origin.
double grouped_loglik(const double* x, int n, double w, double origin, const fit_result& r) {
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double k = std::round(std::remainder(x[i] - origin, 2 * pi) / w);
    const double start = origin + k * w - w / 2;
    sum += std::log(pelorn::wrapped_cdf(start, w, r.mu, r.log_rate_right, r.log_rate_left,
                                        r.beta, tail_from));
  }
  return sum;
}

// The weight's penalty of a single fit: the strength times log(4 p (1 - p)).
double weight_penalty(double strength, const fit_result& r) {
  return strength * std::log(4 * r.p * (1 - r.p));
}

// The law of (mu, log sigma, t, beta), t = W - I the weight's log-odds,
// with sigma = 1 / (e^W + e^I) and p = e^W / (e^W + e^I).
fit_result law_of(double mu, double log_sigma, double t, double beta) {
  fit_result r = {};
  r.mu = mu;
  r.log_rate_right = -std::log1p(std::exp(-t)) - log_sigma;
  r.log_rate_left = -std::log1p(std::exp(t)) - log_sigma;
  r.beta = beta;
  return r;
}

double total_loglik(const groups_fit& f) {
  double t = 0;
  for (const fit_result& r : f.groups) t += r.loglik;
  return t;
}

// With every parameter separate the joint fit is the groups' own fits, and
// with all four shared the pooled fit, record for record: raw angles
// without a rule on the weight, and grouped ones with its penalty.
TEST(Groups, EndsOfTheSharingAreTheSingleFits) {
  const int G = 3, n = 30;
  const std::vector<double> x = group_angles(G, n);
  const int sizes[G] = {n, n, n};
  groups_settings raw = raw_settings();
  groups_settings grouped = raw_settings();
  grouped.grouped = 1;
  grouped.bin_width = pi / 36;
  grouped.bin_origin = 0.01;
  grouped.options.weight_rule = pelorn::weight_rule_penalty;
  grouped.options.weight_strength = 1;
  const int separate[4] = {parameter_separate, parameter_separate, parameter_separate,
                           parameter_separate};
  const int shared[4] = {parameter_shared, parameter_shared, parameter_shared,
                         parameter_shared};
  for (const groups_settings& s : {raw, grouped}) {
    SCOPED_TRACE(s.grouped ? "grouped" : "raw");
    const groups_fit own = pelorn::fit_groups(x.data(), sizes, G, separate, s, 0);
    ASSERT_EQ(own.groups.size(), static_cast<std::size_t>(G));
    for (int g = 0; g < G; ++g) {
      expect_same_law(own.groups[g], fit_one(x.data() + g * n, n, s), true);
    }
    EXPECT_EQ(own.converged, 1);
    // The penalty counts once per estimated weight: per group here.
    double own_objective = 0;
    for (const fit_result& r : own.groups) {
      own_objective += r.loglik + weight_penalty(s.options.weight_strength, r);
    }
    EXPECT_NEAR(own.objective, own_objective, 1e-12 * std::fabs(own_objective));

    const groups_fit pooled = pelorn::fit_groups(x.data(), sizes, G, shared, s, 0);
    ASSERT_EQ(pooled.groups.size(), static_cast<std::size_t>(G));
    const fit_result one = fit_one(x.data(), G * n, s);
    // Each group's log-likelihood is its own at the pooled law; together
    // they are the pooled sample's.
    for (int g = 0; g < G; ++g) expect_same_law(pooled.groups[g], one, false);
    EXPECT_NEAR(total_loglik(pooled), one.loglik, 1e-12 * std::fabs(one.loglik));
    EXPECT_EQ(pooled.converged, 1);
    // ... and once for a shared weight.
    const double pooled_objective =
        total_loglik(pooled) + weight_penalty(s.options.weight_strength, one);
    EXPECT_NEAR(pooled.objective, pooled_objective, 1e-12 * std::fabs(pooled_objective));
  }
}

// Locations separate, the rest shared, on raw angles: each record's
// log-likelihood is the direct sum at its law, the shared parameters are
// one number, the joint maximum lies between the pooled fit's and the
// groups' own fits' (the models are nested), and a team of four threads
// gives the same fit as one.
TEST(Groups, MixedSharingOnRawAnglesAgreesWithDirectSumsAndTeams) {
  const int G = 3, n = 60;
  const std::vector<double> x = group_angles(G, n);
  const int sizes[G] = {n, n, n};
  const groups_settings s = raw_settings();
  const int kind[4] = {parameter_separate, parameter_shared, parameter_shared,
                       parameter_shared};
  const groups_fit f = pelorn::fit_groups(x.data(), sizes, G, kind, s, 0);
  ASSERT_EQ(f.groups.size(), static_cast<std::size_t>(G));
  EXPECT_EQ(f.converged, 1);
  for (int g = 0; g < G; ++g) {
    const fit_result& r = f.groups[g];
    const double ref = raw_loglik(x.data() + g * n, n, r);
    EXPECT_NEAR(r.loglik, ref, 1e-12 * std::fabs(ref)) << "group " << g;
    EXPECT_TRUE(same_bits(r.sigma, f.groups[0].sigma));
    EXPECT_TRUE(same_bits(r.p, f.groups[0].p));
    EXPECT_TRUE(same_bits(r.beta, f.groups[0].beta));
    EXPECT_TRUE(same_bits(r.log_rate_right, f.groups[0].log_rate_right));
    EXPECT_TRUE(same_bits(r.log_rate_left, f.groups[0].log_rate_left));
    // The locations differ by 0.8 between groups.
    if (g > 0) EXPECT_GT(std::fabs(std::remainder(r.mu - f.groups[g - 1].mu, 2 * pi)), 0.4);
  }
  const double joint = total_loglik(f);
  EXPECT_TRUE(same_bits(f.objective, joint));
  const double pooled = fit_one(x.data(), G * n, s).loglik;
  double own = 0;
  for (int g = 0; g < G; ++g) own += fit_one(x.data() + g * n, n, s).loglik;
  EXPECT_GE(joint, pooled);
  EXPECT_LE(joint, own + 1e-9 * std::fabs(own));

  // A maximum: a step of 1e-3 in any free parameter (each group's
  // location; the shared log scale, weight's log-odds, log shape) lowers
  // the direct joint sum.
  const fit_result& r0 = f.groups[0];
  const double log_sigma = -std::log(std::exp(r0.log_rate_right) + std::exp(r0.log_rate_left));
  const double t = r0.log_rate_right - r0.log_rate_left;
  for (int j = 0; j < G + 3; ++j) {
    for (double h : {-1e-3, 1e-3}) {
      double moved = 0;
      for (int g = 0; g < G; ++g) {
        const double mu = f.groups[g].mu + (j == g ? h : 0);
        const fit_result q = law_of(mu, log_sigma + (j == G ? h : 0), t + (j == G + 1 ? h : 0),
                                    std::exp(std::log(r0.beta) + (j == G + 2 ? h : 0)));
        moved += raw_loglik(x.data() + g * n, n, q);
      }
      EXPECT_LT(moved, joint + 1e-10) << "parameter " << j << " step " << h;
    }
  }

  groups_fit team;
#pragma omp parallel num_threads(4)
#pragma omp single
  team = pelorn::fit_groups(x.data(), sizes, G, kind, s, 1);
  ASSERT_EQ(team.groups.size(), static_cast<std::size_t>(G));
  for (int g = 0; g < G; ++g) EXPECT_TRUE(same_record(team.groups[g], f.groups[g])) << g;
  EXPECT_TRUE(same_bits(team.objective, f.objective));
  EXPECT_TRUE(same_bits(team.evaluations, f.evaluations));
  EXPECT_TRUE(same_bits(team.n_starts, f.n_starts));
  EXPECT_EQ(team.converged, f.converged);
}

// Grouped angles in bins of 1 degree with the shape held: the joint fit
// (scales separate) is no worse than the pooled law, one of its starts,
// and each record is the group's grouped log-likelihood at its law. A
// group without angles fails the fit.
TEST(Groups, GroupedWithHeldShapeAndAnEmptyGroup) {
  const int G = 3, n = 30;
  const std::vector<double> x = group_angles(G, n);
  const int sizes[G] = {n, n, n};
  groups_settings s = raw_settings();
  s.grouped = 1;
  s.bin_width = pi / 180;
  s.bin_origin = 0;
  s.shape_fixed = 1.5;
  const int kind[4] = {parameter_shared, parameter_separate, parameter_shared,
                       parameter_shared};
  const groups_fit f = pelorn::fit_groups(x.data(), sizes, G, kind, s, 0);
  ASSERT_EQ(f.groups.size(), static_cast<std::size_t>(G));
  const fit_result pooled = fit_one(x.data(), G * n, s);
  double at_pooled = 0;
  for (int g = 0; g < G; ++g) {
    const fit_result& r = f.groups[g];
    EXPECT_TRUE(same_bits(r.beta, 1.5));
    EXPECT_TRUE(same_bits(r.mu, f.groups[0].mu));
    EXPECT_TRUE(same_bits(r.p, f.groups[0].p));
    const double ref = grouped_loglik(x.data() + g * n, n, s.bin_width, s.bin_origin, r);
    EXPECT_NEAR(r.loglik, ref, 1e-12 * std::fabs(ref)) << "group " << g;
    at_pooled += grouped_loglik(x.data() + g * n, n, s.bin_width, s.bin_origin, pooled);
  }
  EXPECT_GE(total_loglik(f), at_pooled);

  const int with_empty[G] = {n, 0, 2 * n};
  const groups_fit e = pelorn::fit_groups(x.data(), with_empty, G, kind, s, 0);
  ASSERT_EQ(e.groups.size(), static_cast<std::size_t>(G));
  for (int g = 0; g < G; ++g) EXPECT_TRUE(all_nan(e.groups[g])) << "group " << g;
  EXPECT_TRUE(std::isnan(e.objective));
  EXPECT_EQ(e.converged, 0);
}

}  // namespace
