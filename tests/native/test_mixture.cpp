// Mixtures of the wrapped law: the sample a mixture fit sees, the
// mixture's log-likelihood from its terms, and the chain of fits.
#include <gtest/gtest.h>

#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fitting/fitting.h"
#include "likelihood/limits.h"
#include "mixture/mixture.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::mixture_component;
using pelorn::mixture_fit;
using pelorn::mixture_rules;
using pelorn::mixture_sample;
using pelorn::two_pi;
using test_support::inf;
using test_support::nan;
using test_support::same_bits;

constexpr int tail_from = 64;

// Two components that overlap where both matter: a normal-shaped one and a
// skewed, heavier-tailed one.
const mixture_component pair[2] = {{1.0, 0.4, 0.1, std::log(2.0)},
                                   {4.0, -0.3, 0.5, std::log(1.3)}};
const double pair_weights[2] = {0.3, 0.7};

double log_density(double x, const mixture_component& c) {
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, c.mu, c.W, c.I, std::exp(c.log_beta));
  return pelorn::wrapped_logpdf(x, wp, tail_from);
}

// The search's rules of a raw fit with the shape from shape_min.
mixture_rules raw_rules(double shape_min, double width_strength, int n) {
  mixture_rules r;
  r.shape_min = shape_min;
  r.shape_max = pelorn::shape_max_for(0);
  r.rate_bound = pelorn::rate_bound_for(0, shape_min, 0);
  r.weight_rule = pelorn::weight_rule_none;
  r.width_strength = width_strength;
  r.width_gap = two_pi / n;
  return r;
}

std::vector<double> all_terms(const mixture_sample& s) {
  std::vector<double> t(2 * static_cast<std::size_t>(s.size()));
  pelorn::mixture_component_terms(s, pair, 2, 0, t.data());
  return t;
}

void expect_posterior_rows_sum_to_one(const mixture_sample& s, const std::vector<double>& post) {
  const int m = s.size();
  for (int i = 0; i < m; ++i) {
    if (!(s.counts[i] > 0)) continue;
    EXPECT_NEAR(post[i] + post[m + i], 1.0, 1e-14) << "value " << i;
  }
}

TEST(MixtureLoglik, RawEqualsDirectSumOfWeightedDensities) {
  const std::vector<double> x = {0.2, 1.0, 1.0, 1.3, 2.9, 4.0, 4.4, 5.9, 6.2, -0.5};
  const mixture_sample s = pelorn::raw_mixture_sample(x.data(), static_cast<int>(x.size()),
                                                      tail_from);
  const std::vector<double> t = all_terms(s);
  const double logw[2] = {std::log(pair_weights[0]), std::log(pair_weights[1])};
  std::vector<double> post(t.size());
  const double L = pelorn::mixture_loglik_from_terms(s, t.data(), logw, 2, post.data());
  double ref = 0;
  for (double v : x) {
    ref += std::log(pair_weights[0] * std::exp(log_density(v, pair[0])) +
                    pair_weights[1] * std::exp(log_density(v, pair[1])));
  }
  EXPECT_NEAR(L, ref, 1e-13 * std::fabs(ref));
  expect_posterior_rows_sum_to_one(s, post);
}

TEST(MixtureLoglik, GroupedEqualsDirectSumOfBinProbabilities) {
  const std::vector<double> x = {0.2, 0.25, 1.0, 1.3, 2.9, 4.0, 4.1, 4.4, 5.9, 6.2};
  const double w = two_pi / 12, origin = 0.1;
  const mixture_sample s =
      pelorn::grouped_mixture_sample(x.data(), static_cast<int>(x.size()), w, origin, tail_from);
  ASSERT_EQ(s.size(), 12);
  const std::vector<double> t = all_terms(s);
  const double logw[2] = {std::log(pair_weights[0]), std::log(pair_weights[1])};
  std::vector<double> post(t.size());
  const double L = pelorn::mixture_loglik_from_terms(s, t.data(), logw, 2, post.data());
  double ref = 0;
  for (int b = 0; b < 12; ++b) {
    if (s.counts[b] == 0) continue;
    const double start = origin + b * w - w / 2;
    double P = 0;
    for (int j = 0; j < 2; ++j) {
      const mixture_component& c = pair[j];
      P += pair_weights[j] *
           pelorn::wrapped_cdf(start, w, c.mu, c.W, c.I, std::exp(c.log_beta), tail_from);
    }
    ref += s.counts[b] * std::log(P);
  }
  EXPECT_NEAR(L, ref, 1e-13 * std::fabs(ref));
  expect_posterior_rows_sum_to_one(s, post);
}

// Terms given directly: a value no component reaches, and terms so small
// that their exponentials underflow unless the largest is taken out.
TEST(MixtureLoglik, UnreachedValueAndTinyTerms) {
  mixture_sample s;
  s.values = {1, 2};
  s.counts = {2, 1};
  s.total = 3;
  const double logw[2] = {std::log(0.25), std::log(0.75)};
  // Layout terms[j * size + i].
  const double unreached[4] = {-1, -inf, -2, -inf};
  EXPECT_EQ(pelorn::mixture_loglik_from_terms(s, unreached, logw, 2, nullptr), -inf);

  const double tiny[4] = {-800, -800, -800, -801};
  double post[4];
  const double L = pelorn::mixture_loglik_from_terms(s, tiny, logw, 2, post);
  const double ref = 2 * -800.0 + (-800 + std::log(0.25 + 0.75 * std::exp(-1.0)));
  EXPECT_NEAR(L, ref, 1e-12 * std::fabs(ref));
  // Each posterior is exp(term - log-sum) of terms near -800, where a
  // double's spacing is 1.1e-13: that is their precision.
  EXPECT_NEAR(post[0], 0.25, 1e-12);
  EXPECT_NEAR(post[2], 0.75, 1e-12);
  EXPECT_NEAR(post[1] + post[3], 1, 1e-12);
  EXPECT_NEAR(post[1], 0.25 / (0.25 + 0.75 * std::exp(-1.0)), 1e-12);
}

TEST(MixtureSample, RawMergesTiesReducesAnglesAndDropsNaN) {
  const std::vector<double> x = {1, 1, 2, nan, 1, -1, 7, 2, nan};
  const mixture_sample s = pelorn::raw_mixture_sample(x.data(), static_cast<int>(x.size()), 64);
  const std::vector<double> values = {pelorn::reduce_angle(7), 1, 2, pelorn::reduce_angle(-1)};
  const std::vector<double> counts = {1, 3, 2, 1};
  ASSERT_EQ(s.values.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE(same_bits(s.values[i], values[i])) << i;
    EXPECT_EQ(s.counts[i], counts[i]) << i;
  }
  EXPECT_EQ(s.total, 7);
  EXPECT_EQ(s.grouped, 0);
}

TEST(MixtureSample, SummaryKeepsTotalWithinAskedValues) {
  pelorn::rng_state rng = 11;
  std::vector<double> x(2000);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // A concentrated half and a spread half, so that bins of several sizes fill.
    x[i] = i % 2 ? 2 + 0.05 * pelorn::normal_draw(&rng) : two_pi * pelorn::uniform_draw(&rng);
  }
  const mixture_sample raw = pelorn::raw_mixture_sample(x.data(), 2000, 64);
  for (int values : {1, 10, 64, 500}) {
    const mixture_sample s = pelorn::summarized_mixture_sample(raw, values);
    double sum = 0;
    for (double c : s.counts) sum += c;
    EXPECT_EQ(sum, 2000) << values;
    EXPECT_EQ(s.total, 2000) << values;
    EXPECT_LE(s.size(), values);
    EXPECT_GE(s.size(), 1);
    for (double v : s.values) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, two_pi);
    }
  }
}

// 60 angles around 1 and 40 around 4 from the package's normal draws.
std::vector<double> two_clusters() {
  pelorn::rng_state rng = 5;
  std::vector<double> x;
  for (int i = 0; i < 60; ++i) x.push_back(1 + 0.25 * pelorn::normal_draw(&rng));
  for (int i = 0; i < 40; ++i) x.push_back(4 + 0.3 * pelorn::normal_draw(&rng));
  return x;
}

std::vector<double> record(const std::vector<mixture_fit>& fits) {
  std::vector<double> r;
  for (const mixture_fit& f : fits) {
    for (std::size_t j = 0; j < f.comps.size(); ++j) {
      const mixture_component& c = f.comps[j];
      r.insert(r.end(), {f.weights[j], c.mu, c.W, c.I, c.log_beta});
    }
    r.insert(r.end(), {f.loglik, f.objective});
  }
  return r;
}

TEST(MixtureFit, RecoversSeparatedComponentsAlikeOnAnyTeam) {
  const std::vector<double> x = two_clusters();
  const mixture_sample s = pelorn::raw_mixture_sample(x.data(), 100, tail_from);
  const mixture_rules rules = raw_rules(0.5, 1, 100);
  const std::vector<mixture_fit> fits = pelorn::fit_mixture_chain(s, 2, rules, 0, 3, 1);
  ASSERT_EQ(fits.size(), 2u);
  const mixture_fit& f = fits[1];
  ASSERT_EQ(f.comps.size(), 2u);
  EXPECT_LT(f.comps[0].mu, f.comps[1].mu);
  EXPECT_NEAR(f.comps[0].mu, 1, 0.3);
  EXPECT_NEAR(f.comps[1].mu, 4, 0.3);
  EXPECT_NEAR(f.weights[0], 0.6, 0.1);
  EXPECT_NEAR(f.weights[1], 0.4, 0.1);
  EXPECT_NEAR(f.weights[0] + f.weights[1], 1, 1e-14);
  EXPECT_EQ(f.converged, 1);
  EXPECT_GE(f.objective, fits[0].objective);
  EXPECT_TRUE(std::isfinite(f.loglik));
  // The reported log-likelihood is the plain one of every angle.
  double direct = 0;
  for (double v : x) {
    direct += std::log(f.weights[0] * std::exp(log_density(v, f.comps[0])) +
                       f.weights[1] * std::exp(log_density(v, f.comps[1])));
  }
  EXPECT_NEAR(f.loglik, direct, 1e-12 * std::fabs(direct));
  // The single law polished on its own is still below two components.
  const std::vector<mixture_fit> one = pelorn::fit_mixture_chain(s, 1, rules, 0, 3, 1);
  EXPECT_GE(f.objective, one[0].objective);

  const std::vector<double> serial = record(fits);
  const std::vector<double> team = record(pelorn::fit_mixture_chain(s, 2, rules, 0, 3, 4));
  ASSERT_EQ(serial.size(), team.size());
  for (std::size_t i = 0; i < serial.size(); ++i) {
    EXPECT_TRUE(same_bits(serial[i], team[i])) << i << ": " << serial[i] << " " << team[i];
  }
}

// Shape bounds whose logarithm's exponential rounds below them (5) or
// above them (3): every start must still lie inside the box.
TEST(MixtureFit, StartsInsideTheShapeBoxAtAnyBound) {
  const std::vector<double> x = two_clusters();
  const mixture_sample s = pelorn::raw_mixture_sample(x.data(), 100, tail_from);
  for (double shape_min : {3.0, 5.0}) {
    const std::vector<mixture_fit> fits =
        pelorn::fit_mixture_chain(s, 2, raw_rules(shape_min, 1, 100), 0, 3, 1);
    for (const mixture_fit& f : fits) {
      EXPECT_TRUE(std::isfinite(f.loglik)) << shape_min << " " << f.comps.size();
      for (const mixture_component& c : f.comps) EXPECT_GE(std::exp(c.log_beta), shape_min);
    }
  }
}

// Where a summary carries the search, every fit of the chain, the ones
// only started from as well, reports its objective on the sample itself:
// the plain log-likelihood plus the components' penalties.
TEST(MixtureFit, ObjectiveOfTheSampleAfterASummary) {
  const std::vector<double> x = two_clusters();
  const mixture_sample s = pelorn::raw_mixture_sample(x.data(), 100, tail_from);
  const mixture_rules rules = raw_rules(1, 1, 100);
  for (int screen : {0, 8}) {
    for (const mixture_fit& f : pelorn::fit_mixture_chain(s, 3, rules, screen, 2, 1)) {
      double penalty = 0;
      for (const mixture_component& c : f.comps) penalty += pelorn::component_penalty(rules, c);
      EXPECT_NEAR(f.objective, f.loglik + penalty, 1e-9 * std::fabs(f.loglik))
          << screen << " " << f.comps.size();
    }
  }
}

// 60 spread angles and 6 tied ones: a component on the tie gains without
// bound in the plain likelihood as it narrows; the width penalty holds it.
TEST(MixtureFit, WidthPenaltyBoundsCollapseOntoTies) {
  std::vector<double> x;
  for (int i = 0; i < 60; ++i) x.push_back(two_pi * (i + 0.5) / 60 + 0.03 * std::sin(7.0 * i));
  for (int i = 0; i < 6; ++i) x.push_back(2.5);
  const mixture_sample s = pelorn::raw_mixture_sample(x.data(), 66, tail_from);
  const mixture_rules held = raw_rules(0.5, 1, 66);
  const std::vector<mixture_fit> fits = pelorn::fit_mixture_chain(s, 2, held, 0, 1, 1);
  const mixture_fit& f = fits[1];
  ASSERT_EQ(f.comps.size(), 2u);
  double penalty = 0;
  for (const mixture_component& c : f.comps) {
    EXPECT_GT(std::exp(-std::min(c.W, c.I)), 1e-3) << c.W << " " << c.I;
    penalty += pelorn::component_penalty(held, c);
  }
  ASSERT_TRUE(std::isfinite(f.objective));

  // The fit with its second component replaced by a spike on the tie, at
  // scale about 1e-9: far more plain likelihood, far less objective.
  mixture_component spike[2] = {f.comps[0], {2.5, 20, 20, std::log(2.0)}};
  if (std::fabs(f.comps[0].mu - 2.5) < std::fabs(f.comps[1].mu - 2.5)) spike[0] = f.comps[1];
  const double logw[2] = {std::log(0.9), std::log(0.1)};
  std::vector<double> t(2 * static_cast<std::size_t>(s.size()));
  pelorn::mixture_component_terms(s, spike, 2, 0, t.data());
  const double spike_loglik = pelorn::mixture_loglik_from_terms(s, t.data(), logw, 2, nullptr);
  EXPECT_GT(spike_loglik, f.loglik + 50);
  EXPECT_LT(spike_loglik + pelorn::component_penalty(held, spike[0]) +
                pelorn::component_penalty(held, spike[1]),
            f.objective - 1e6);
  EXPECT_NEAR(f.objective, f.loglik + penalty, 1e-9 * std::fabs(f.objective));
}

}  // namespace
