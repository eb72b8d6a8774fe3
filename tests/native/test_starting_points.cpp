// Starting points of the search, candidate selection and the comparison
// used to sort angles.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fitting/fitting.h"
#include "likelihood/limits.h"

namespace {

using pelorn::fit_context;
using pelorn::max_starts;
using pelorn::select_candidates;
using pelorn::starting_points;
using test_support::nan;
using test_support::same_bits;

constexpr double two_pi = 6.283185307179586;

fit_context raw(const std::vector<double>& a, int symmetric = 0,
                double held_shape = 0) {
  fit_context c = {};
  c.angles = a.data();
  c.n_angles = static_cast<int>(a.size());
  c.symmetric = symmetric;
  c.fixed_shape = held_shape > 0;
  c.shape_value = held_shape;
  // The box of a raw fit with shape_min = 0.1.
  c.shape_min = 0.1;
  c.shape_max = pelorn::shape_max_raw;
  c.rate_bound = pelorn::rate_bound_for(0, 0.1, 0);
  c.tail_from = 64;
  return c;
}

struct table {
  double x[max_starts][4] = {};
};

const std::vector<double> spread_angles = {0.3, 0.9, 1.1, 1.4, 2.0,
                                           2.2, 2.9, 4.0, 5.5};

TEST(SelectCandidates, LowestDistinctValuesWithinTheThreshold) {
  const double v[5] = {3.0, 1.0, 2.5, 1.0, 4.0};
  struct row {
    const double* values;
    int count;
    double threshold;
    std::vector<int> want;
  };
  const double nans[3] = {nan, nan, nan};
  const double with_nan[4] = {nan, 2.0, 1.5, nan};
  const row rows[] = {
      {v, 5, 2.0, {1, 3, 2}},
      {v, 5, 0.5, {1, 3}},
      {v, 5, INFINITY, {1, 3, 2}},
      {nans, 3, 2.0, {}},
      {v, 0, 2.0, {}},
      {with_nan, 4, 1.0, {2, 1}},
  };
  for (const row& r : rows) {
    int out[3] = {-1, -1, -1};
    const int k = select_candidates(r.values, r.count, r.threshold, 3, out);
    EXPECT_EQ(std::vector<int>(out, out + k), r.want);
  }
}

TEST(CompareDoubles, SortsAscendingAndCallsNaNEqual) {
  double a[6] = {2.5, -1, 0, 7, -1, 3};
  std::qsort(a, 6, sizeof(double), pelorn::compare_doubles);
  EXPECT_EQ(std::vector<double>(a, a + 6),
            (std::vector<double>{-1, -1, 0, 2.5, 3, 7}));
  const double n = nan, one = 1;
  EXPECT_EQ(pelorn::compare_doubles(&n, &one), 0);
  EXPECT_EQ(pelorn::compare_doubles(&one, &n), 0);
}

// How many points each kind of search starts from.
TEST(StartingPoints, CountsForEveryLayout) {
  struct row {
    int symmetric;
    double held;
    int want;
  };
  for (const row& r : {row{0, 0, 33}, row{0, 1.5, 12}, row{1, 0, 9},
                       row{1, 1.5, 4}}) {
    table t;
    const fit_context c = raw(spread_angles, r.symmetric, r.held);
    EXPECT_EQ(starting_points(c, nullptr, 0, t.x), r.want)
        << "symmetric " << r.symmetric << " held " << r.held;
  }
}

// The grid sits around the mean direction with the weights and shapes in
// their loop order; the gap points follow at the edges of the largest
// empty arc, which for these angles is the one across zero.
TEST(StartingPoints, GridThenGapPoints) {
  const std::vector<double> a = {0.1, 0.2, 3.0};
  const fit_context c = raw(a);
  table t;
  ASSERT_EQ(starting_points(c, nullptr, 0, t.x), 33);
  double Sc = 0, Ss = 0;
  for (double v : a) {
    Sc += std::cos(v);
    Ss += std::sin(v);
  }
  const double mean = std::atan2(Ss, Sc);
  const double sigma0 =
      std::sqrt(-2 * std::log(std::sqrt(Sc * Sc + Ss * Ss) / 3)) /
      1.4142135623730951;
  // Point 13: shift 0, weight 0.5, shape 1.
  EXPECT_TRUE(same_bits(t.x[13][0], 0 + mean));
  EXPECT_TRUE(same_bits(t.x[13][1], std::log(0.5 / sigma0)));
  EXPECT_TRUE(same_bits(t.x[13][2], std::log(0.5 / sigma0)));
  EXPECT_TRUE(same_bits(t.x[13][3], std::log(1.0)));
  EXPECT_TRUE(same_bits(t.x[0][0], -0.3 + mean));
  EXPECT_TRUE(same_bits(t.x[0][3], std::log(0.6)));
  const double q = -std::log(2.9);
  const double steep = 0.9 * c.rate_bound;
  for (int s = 0; s < 3; ++s) {
    const double* A = t.x[27 + 2 * s];
    const double* B = t.x[28 + 2 * s];
    EXPECT_EQ(A[0], 0.1);
    EXPECT_DOUBLE_EQ(A[1], q);
    EXPECT_EQ(A[2], steep);
    EXPECT_EQ(B[0], 3.0);
    EXPECT_EQ(B[1], steep);
    EXPECT_DOUBLE_EQ(B[2], q);
    EXPECT_EQ(A[3], t.x[s][3]);
  }
}

TEST(StartingPoints, LargestGapCases) {
  struct row {
    std::vector<double> angles;
    double u, v, q;
  };
  const row rows[] = {
      // One angle: the gap across zero is the whole turn.
      {{1.7}, 1.7, 1.7, -std::log(0.001)},
      // A gap inside beats the one across zero only when strictly longer.
      {{0.5, 4.0}, 4.0, 0.5, -std::log(two_pi - 3.5)},
      {{1.0, 1.0 + two_pi / 2}, 1.0, 1.0 + two_pi / 2,
       -std::log(two_pi - (1.0 + two_pi - (1.0 + two_pi / 2)))},
      // The gap across zero is the largest.
      {{1.0, 2.0, 3.0}, 1.0, 3.0, -std::log(2.0)},
  };
  for (const row& r : rows) {
    table t;
    const fit_context c = raw(r.angles);
    ASSERT_EQ(starting_points(c, nullptr, 0, t.x), 33);
    EXPECT_EQ(t.x[27][0], r.u);
    EXPECT_EQ(t.x[28][0], r.v);
    EXPECT_DOUBLE_EQ(t.x[27][1], r.q);
  }
}

// Identical angles: the resultant may round above 1 and the spread to NaN,
// which spoils the grid but not the mode and gap points.
TEST(StartingPoints, IdenticalAnglesKeepModeAndGapPoints) {
  const std::vector<double> a(7, 0.7);
  const fit_context c = raw(a, 0, 2.0);
  table t;
  ASSERT_EQ(starting_points(c, nullptr, 0, t.x), 12);
  // The mode point: all seven at one angle, q = n, rho = ln(7 / 2) / 2
  // raised to 1.
  EXPECT_EQ(t.x[9][0], 0.7);
  EXPECT_EQ(t.x[9][1], 1.0);
  EXPECT_EQ(t.x[9][2], 1.0);
  EXPECT_EQ(t.x[10][0], 0.7);
  EXPECT_EQ(t.x[11][0], 0.7);
  EXPECT_DOUBLE_EQ(t.x[10][1], -std::log(0.001));
}

TEST(StartingPoints, ModePointTakesTheFirstLongestRun) {
  const std::vector<double> a = {2.0, 0.4, 2.0, 0.4, 5.0, 3.0, 3.0, 3.0};
  const fit_context c = raw(a, 1, 0.5);
  table t;
  ASSERT_EQ(starting_points(c, nullptr, 0, t.x), 4);
  EXPECT_EQ(t.x[3][0], 3.0);
  // q = 8 / 5; rho = ln(q / 0.5) / 0.5, inside [1, 0.9 L].
  EXPECT_TRUE(same_bits(t.x[3][1], std::log((8.0 / 5) / 0.5) / 0.5));
}

// A proposal exactly at the lower bound stands; one just below it moves a
// quarter above the bound.
TEST(StartingPoints, ShapeRuleAtTheLowerBound) {
  fit_context c = raw(spread_angles);
  table t;
  c.shape_min = 0.6;
  starting_points(c, nullptr, 0, t.x);
  EXPECT_TRUE(same_bits(t.x[0][3], std::log(0.6)));
  c.shape_min = std::nextafter(0.6, 1);
  starting_points(c, nullptr, 0, t.x);
  EXPECT_TRUE(same_bits(t.x[0][3], std::log(1.25 * c.shape_min)));
  EXPECT_TRUE(same_bits(t.x[1][3], std::log(1.0)));
}

TEST(StartingPoints, FromAStartingVector) {
  const double start[6] = {1.2, 0.8, 0.4, 1.7, std::log(0.4 / 0.8),
                           std::log(0.6 / 0.8)};
  for (int grouped = 0; grouped <= 1; ++grouped) {
    fit_context c = raw(spread_angles);
    c.grouped = grouped;
    table t1, t2;
    ASSERT_EQ(starting_points(c, start, 5007, t1.x), 4);
    EXPECT_EQ(t1.x[0][0], 1.2);
    EXPECT_EQ(t1.x[0][1], start[4]);
    EXPECT_EQ(t1.x[0][2], start[5]);
    EXPECT_EQ(t1.x[0][3], std::log(1.7));
    // Jittered, and the same for the same seed.
    starting_points(c, start, 5007, t2.x);
    EXPECT_NE(t1.x[1][0], 1.2);
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j) EXPECT_TRUE(same_bits(t1.x[k][j], t2.x[k][j]));
  }
}

TEST(StartingPoints, FromBinCounts) {
  const double counts[6] = {1, 4, 0, 4, 2, 1};
  fit_context c = raw(spread_angles);
  c.grouped = 1;
  c.counts = counts;
  c.n_bins = 6;
  c.bin_width = two_pi / 6;
  c.bin_origin = 0.05;
  c.shape_max = pelorn::shape_max_grouped;
  c.rate_bound = pelorn::rate_bound_grouped;
  table t;
  ASSERT_EQ(starting_points(c, nullptr, 99, t.x), 30);
  const double centre = 1 * c.bin_width + c.bin_origin;
  bool raised = false;
  for (int j = 0; j < 30; ++j) {
    if (j % 5 == 0) {
      EXPECT_EQ(t.x[j][0], centre) << j;
      EXPECT_EQ(t.x[j][1], t.x[j][2]) << j;
    } else {
      EXPECT_NE(t.x[j][0], centre) << j;
    }
    EXPECT_GE(t.x[j][3], std::log(0.1));
    raised = raised || same_bits(t.x[j][3], std::log(0.125));
  }
  // Some of the 30 drawn shapes fall below 0.1 and start at 0.125.
  EXPECT_TRUE(raised);
  // The stream is fixed whatever seed is passed.
  table t2;
  starting_points(c, nullptr, 12345, t2.x);
  EXPECT_TRUE(same_bits(t.x[7][1], t2.x[7][1]));

  // Every angle in one bin: the odds fall back to N itself.
  const double one_bin[6] = {0, 0, 5, 0, 0, 0};
  c.counts = one_bin;
  starting_points(c, nullptr, 0, t.x);
  EXPECT_EQ(t.x[0][0], 2 * c.bin_width + c.bin_origin);
  EXPECT_EQ(t.x[0][1], t.x[0][2]);
}

TEST(StartingPoints, EmptySampleHasNoPoints) {
  const std::vector<double> none;
  table t;
  EXPECT_EQ(starting_points(raw(none), nullptr, 0, t.x), 0);
}

}  // namespace
