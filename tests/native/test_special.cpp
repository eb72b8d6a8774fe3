#include <gtest/gtest.h>

#include "test_support.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "linear/linear.h"

namespace {

using test_support::inf;
using test_support::nan;

struct IncGamma {
  double P, Q, log_Q;
};

IncGamma inc_gamma(double a, double x, double log_x) {
  IncGamma r;
  pelorn::gamma_inc(a, x, log_x, &r.P, &r.Q, &r.log_Q);
  return r;
}

IncGamma inc_gamma(double a, double x) { return inc_gamma(a, x, std::log(x)); }

void expect_same(double expected, double actual) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_EQ(expected, actual);
  }
}

TEST(GammaInc, SpecialArgumentsGiveFixedResults) {
  struct Case {
    double a, x, log_x, P, Q, log_Q;
  };
  const Case cases[] = {
      {0.5, 0, -inf, 0, 1, 0},        // no mass below zero
      {7.0, 0, -inf, 0, 1, 0},
      {2.0, -1, 0.0, 0, 1, 0},        // a negative argument counts as zero
      {2.0, -3, -inf, 0, 1, 0},
      {0.5, inf, inf, 1, 0, -inf},
      {3.0, inf, inf, 1, 0, -inf},
      {2.0, nan, 0.0, nan, nan, nan},
      {2.0, 1.0, nan, nan, nan, nan},
      {2.0, -1, nan, nan, nan, nan},  // the NaN test comes first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " x=" << c.x << " log_x=" << c.log_x);
    const IncGamma r = inc_gamma(c.a, c.x, c.log_x);
    expect_same(c.P, r.P);
    expect_same(c.Q, r.Q);
    expect_same(c.log_Q, r.log_Q);
  }
}

// Q(2, x) = e^-x (1 + x): on both sides of the switch between the series
// (x < a + 1) and the continued fraction (x >= a + 1), to a few units in the
// last place.
TEST(GammaInc, BothBranchesMatchClosedFormAtTheSwitch) {
  const double a = 2;
  for (double x : {std::nextafter(3.0, 0.0), 3.0}) {
    SCOPED_TRACE(x);
    const double expected = std::exp(-x) * (1 + x);
    const IncGamma r = inc_gamma(a, x);
    EXPECT_NEAR(r.Q, expected, 4 * DBL_EPSILON * expected);
    EXPECT_NEAR(r.log_Q, std::log(expected), 4 * DBL_EPSILON * std::fabs(std::log(expected)));
    EXPECT_NEAR(r.P + r.Q, 1.0, DBL_EPSILON);
  }
  // Farther out the error of e^t grows with |t|, which bounds any method.
  for (double x : {0.25, 2.0, 10.0, 40.0}) {
    SCOPED_TRACE(x);
    const double expected = std::exp(-x) * (1 + x);
    EXPECT_NEAR(inc_gamma(a, x).Q, expected, (x + 4) * DBL_EPSILON * expected);
  }
}

// Reference values from R's pgamma.
TEST(GammaInc, AgreesWithReferenceValues) {
  struct Case {
    double a, x, value;
    bool upper;
  };
  const Case cases[] = {
      {0.5, 0.1, 6.5472084601857694e-01, true},
      {0.5, 1.0, 1.5729920705028447e-01, true},
      {0.5, 2.5, 2.5347318677468304e-02, true},
      {0.5, 10, 7.7442164310440858e-06, true},
      {0.5, 50, 1.5239706048321054e-23, true},
      {3.0, 0.01, 1.6542165280748764e-07, false},
      {3.0, 0.3, 3.5994931830894703e-03, false},
      {3.0, 1.0, 8.0301397071394193e-02, false},
      {3.0, 5.0, 8.7534798051691887e-01, false},
      {1.0 / 3, 1e-5, 9.7587369837663429e-01, true},
      {1.0 / 3, 2.0, 2.5434108904963126e-02, true},
      {1.0 / 3, 30, 3.5416035465364663e-15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " x=" << c.x);
    const IncGamma r = inc_gamma(c.a, c.x);
    const double got = c.upper ? r.Q : r.P;
    EXPECT_NEAR(got, c.value, 1e-14 * c.value);
  }
}

// Where Q underflows the continued fraction still gives its logarithm.
TEST(GammaInc, LogUpperTailSurvivesUnderflow) {
  const IncGamma r = inc_gamma(0.5, 1000);
  EXPECT_EQ(r.P, 1);
  EXPECT_EQ(r.Q, 0);
  EXPECT_NEAR(r.log_Q, -1004.0267419589519, 1e-14 * 1004);
  const IncGamma s = inc_gamma(0.125, 300);
  EXPECT_NEAR(s.log_Q, -307.0131308419592, 1e-14 * 307);
}

// The caller's log x is used, not log(x): an x that underflowed to 0 with a
// finite log still gives the first term of the series.
TEST(GammaInc, UsesCallersLogarithm) {
  const double t = -900;  // e^-900 underflows to 0
  const IncGamma r = inc_gamma(0.5, std::exp(t), t);
  const double expected = std::exp(0.5 * t - std::lgamma(0.5)) / 0.5;
  EXPECT_GT(r.P, 0);
  EXPECT_NEAR(r.P, expected, 1e-14 * expected);
}

// With the series capped, a shape so large that the series would need far
// more terms still returns a probability instead of looping on.
TEST(GammaInc, IterationCapsEndTheLoops) {
  const IncGamma r = inc_gamma(1e12, 1e12 - 1);
  EXPECT_TRUE(std::isfinite(r.P));
  EXPECT_GE(r.P, 0);
  EXPECT_LE(r.P, 1);
  const IncGamma s = inc_gamma(1e12, 1e12 + 1);
  EXPECT_TRUE(std::isfinite(s.log_Q));
}

TEST(LogAddExp, SpecialValuesAndOverflow) {
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {
      {-inf, -inf, -inf},
      {0, 0, std::log(2.0)},
      {inf, inf, nan},
      {-inf, nan, nan},
      {nan, -inf, nan},
      {nan, 1, nan},
      {-inf, 3, 3},
      {5, -inf, 5},
      {1000, 1000, 1000 + std::log(2.0)},  // e^1000 alone overflows
      {-1000, -1000.5, -1000 + std::log1p(std::exp(-0.5))},
      {0, -50, std::log1p(std::exp(-50.0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " b=" << c.b);
    const double got = pelorn::log_add_exp(c.a, c.b);
    expect_same(c.expected, got);
    if (!std::isnan(c.expected)) expect_same(c.expected, pelorn::log_add_exp(c.b, c.a));
  }
}

}  // namespace
