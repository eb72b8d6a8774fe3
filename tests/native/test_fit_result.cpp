/*
 * Checks the fit record, a block of twelve doubles that a host reads by position, and the two
 * functions that write it. One test pins the byte offset of each field, and the tests that go
 * through the record as an array of doubles rest on that layout. The others start from a record of
 * known values, call the failure or the estimate setter, and look at both what was written and
 * what was left alone.
 */
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fitting/fitting.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::fit_result;
using pelorn::two_pi;

using test_support::inf;
using test_support::nan;

using test_support::bits;

// A record whose every field holds a distinct value, so that a write to the
// wrong field shows.
fit_result filled() {
  fit_result r;
  // Field i gets 100 + i, so loglik at index 4 holds 104. A field added to the record means
  // raising the 12 here and in the NaN test, and extending the offset table.
  double* v = reinterpret_cast<double*>(&r);
  for (int i = 0; i < 12; ++i) v[i] = 100 + i;
  return r;
}

TEST(FitResult, FieldsSitInTheHostsOrder) {
  struct Case {
    std::size_t offset;
    int index;
  };
  const Case cases[] = {
      {offsetof(fit_result, mu), 0},
      {offsetof(fit_result, sigma), 1},
      {offsetof(fit_result, p), 2},
      {offsetof(fit_result, beta), 3},
      {offsetof(fit_result, loglik), 4},
      {offsetof(fit_result, evaluations), 5},
      {offsetof(fit_result, beta_at_min), 6},
      {offsetof(fit_result, n_starts), 7},
      {offsetof(fit_result, beta_at_max), 8},
      {offsetof(fit_result, rate_at_bound), 9},
      {offsetof(fit_result, log_rate_right), 10},
      {offsetof(fit_result, log_rate_left), 11},
  };
  for (const Case& c : cases) {
    // Index 3, for example, must sit at byte 24, which also rules out padding between the fields.
    EXPECT_EQ(c.index * sizeof(double), c.offset) << "field " << c.index;
  }
}

TEST(FitResult, FailSetsEveryFieldToNaN) {
  fit_result r = filled();
  pelorn::fit_result_fail(&r);
  const double* v = reinterpret_cast<const double*>(&r);
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::isnan(v[i])) << "field " << i;
}

TEST(FitResult, LocationIsReducedToOneTurn) {
  struct Case {
    double mu, expected;
  };
  const Case cases[] = {
      {0.0, 0.0},
      {1.0, 1.0},
      {-0.1, two_pi - 0.1},
      {-1e-17, 0.0},        // 2 pi - 1e-17 rounds to 2 pi, which is 0
      {two_pi, 0.0},
      {two_pi - 1e-15, two_pi - 1e-15},
      {7.0, 7.0 - two_pi},
      {-7.0, std::fmod(-7.0, two_pi) + two_pi},
      {1e6, std::fmod(1e6, two_pi)},
      {nan, nan},
      {inf, nan},
      {-inf, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mu=" << c.mu);
    fit_result r = filled();
    pelorn::fit_result_set_estimate(&r, c.mu, -0.5, 0.2, 1.5);
    // NaN has many bit patterns, so it is tested as a class; finite results must match to the last
    // bit.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(r.mu)) << r.mu;
    } else {
      EXPECT_EQ(bits(c.expected), bits(r.mu)) << r.mu;
    }
  }
}

TEST(FitResult, ReducedLocationStaysInsideTheTurn) {
  // The step 1/16 is exact in binary, so the grid gathers no rounding error and hits 0, where the
  // nudge of -1e-15 must land just under a full turn. Beyond 16 in size the nudges are lost to
  // rounding.
  for (double mu = -40; mu <= 40; mu += 0.0625) {
    for (const double nudge : {-1e-15, 0.0, 1e-15}) {
      fit_result r = filled();
      pelorn::fit_result_set_estimate(&r, mu + nudge, 0, 0, 1);
      // A NaN fails both comparisons, so it is caught here as well.
      ASSERT_TRUE(r.mu >= 0 && r.mu < two_pi) << "mu=" << mu + nudge;
    }
  }
  // The grid above misses the nonzero multiples of a turn, where a rounded remainder could come
  // out as two_pi itself instead of 0.
  for (int k = -20; k <= 20; ++k) {
    fit_result r = filled();
    pelorn::fit_result_set_estimate(&r, k * two_pi, 0, 0, 1);
    ASSERT_TRUE(r.mu >= 0 && r.mu < two_pi) << "k=" << k;
  }
}

TEST(FitResult, EstimateFieldsComeFromTheLogRates) {
  struct Case {
    double W, I, beta;
  };
  const Case cases[] = {
      {std::log(0.4), std::log(0.6), 1.5},  // sigma 1, p 0.4
      {-2.0, 3.0, 0.3},
      {4.0, -3.0, 8.0},
      {0.7, 0.7, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "W=" << c.W << " I=" << c.I);
    fit_result r = filled();
    pelorn::fit_result_set_estimate(&r, 1.0, c.W, c.I, c.beta);
    // Exact equality: the record must hold the very doubles these helpers return.
    EXPECT_EQ(pelorn::scale_from_log_rates(c.W, c.I), r.sigma);
    EXPECT_EQ(pelorn::weight_from_log_rates(c.W, c.I), r.p);
    EXPECT_EQ(c.beta, r.beta);
    EXPECT_EQ(c.W, r.log_rate_right);
    EXPECT_EQ(c.I, r.log_rate_left);
    // Back to the log-rates, the two forms agree.
    EXPECT_NEAR(c.W, std::log(r.p / r.sigma), 1e-12 * (1 + std::fabs(c.W)));
    // For W = 4, I = -3 the weight is about 0.9991, so 1 - p keeps fewer correct digits; the
    // tolerance of 4e-12 leaves room for that.
    EXPECT_NEAR(c.I, std::log((1 - r.p) / r.sigma), 1e-12 * (1 + std::fabs(c.I)));
    // The fields of the search's work and the flags are left as they were.
    const fit_result before = filled();
    EXPECT_EQ(before.loglik, r.loglik);
    EXPECT_EQ(before.evaluations, r.evaluations);
    EXPECT_EQ(before.beta_at_min, r.beta_at_min);
    EXPECT_EQ(before.n_starts, r.n_starts);
    EXPECT_EQ(before.beta_at_max, r.beta_at_max);
    EXPECT_EQ(before.rate_at_bound, r.rate_at_bound);
  }
}

TEST(FitResult, TiedRatesGiveAnEvenWeight) {
  for (const double W : {-5.0, -0.3, 0.0, 1.0, 12.0}) {
    fit_result r = filled();
    pelorn::fit_result_set_estimate(&r, 2.0, W, W, 1.0);
    EXPECT_EQ(0.5, r.p) << "W=" << W;
    EXPECT_EQ(r.log_rate_right, r.log_rate_left);
    EXPECT_DOUBLE_EQ(0.5 * std::exp(-W), r.sigma) << "W=" << W;
  }
}

}  // namespace
