#include <gtest/gtest.h>

#include "test_support.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "fitting/fitting.h"
#include "wrapped/wrapped.h"

namespace {

using test_support::inf;
using test_support::nan;
using test_support::same_bits;

constexpr double unwritten = -7;  // what the outputs hold before a call

// The three outputs of one call, 4 x 4 matrices in column order.
struct info_outputs {
  std::array<double, 16> info, cov;
  std::array<double, 4> se;
  double I(int i, int j) const { return info[i + 4 * j]; }
  double C(int i, int j) const { return cov[i + 4 * j]; }
};

info_outputs information(double mu, double sigma, double p, double beta,
                         int hold = 0, int nodes = 200, int n = 1,
                         int tail_from = 64) {
  const double theta[4] = {mu, sigma, p, beta};
  info_outputs out;
  out.info.fill(unwritten);
  out.cov.fill(unwritten);
  out.se.fill(unwritten);
  drel_info(theta, &hold, &tail_from, &nodes, &n, out.info.data(),
            out.cov.data(), out.se.data());
  return out;
}

pelorn::wrap_params law(const double theta[4]) {
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, theta[0],
                           pelorn::right_log_rate(theta[1], theta[2]),
                           pelorn::left_log_rate(theta[1], theta[2]),
                           theta[3]);
  return wp;
}

// The information computed another way: the plain midpoint rule with
// `per_half` nodes on each of [mu - pi, mu] and [mu, mu + pi] (split at the
// cusp, so that each half is smooth inside), scores by central differences
// with steps of 1e-4 on scales of their own. Entry (i, j) at i + 4 j.
std::array<double, 16> reference_information(double mu, double sigma,
                                              double p, double beta,
                                              int tail_from, int per_half) {
  const double theta[4] = {mu, sigma, p, beta};
  const double step[4] = {1e-4 * sigma / (1 + sigma), 1e-4 * sigma,
                          1e-4 * p * (1 - p), 1e-4 * beta};
  const pelorn::wrap_params at_theta = law(theta);
  pelorn::wrap_params plus[4], minus[4];
  for (int a = 0; a < 4; ++a) {
    double up[4] = {mu, sigma, p, beta}, down[4] = {mu, sigma, p, beta};
    up[a] += step[a];
    down[a] -= step[a];
    plus[a] = law(up);
    minus[a] = law(down);
  }
  std::array<double, 16> J{};
  const double dx = M_PI / per_half;
  for (int side : {-1, 1}) {
    for (int k = 0; k < per_half; ++k) {
      const double x = mu + side * (k + 0.5) * dx;
      double s[4];
      for (int a = 0; a < 4; ++a) {
        s[a] = (pelorn::wrapped_logpdf(x, plus[a], tail_from) -
                pelorn::wrapped_logpdf(x, minus[a], tail_from)) /
               (2 * step[a]);
      }
      const double w = std::exp(pelorn::wrapped_logpdf(x, at_theta, tail_from)) * dx;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) J[i + 4 * j] += s[i] * s[j] * w;
    }
  }
  return J;
}

// Entry (i, j) of a difference on the scale of the matrix: divided by
// sqrt(J_ii J_jj), which for an information matrix bounds |J_ij|.
double scaled(const std::array<double, 16>& J, int i, int j, double value) {
  return value / std::sqrt(J[i + 4 * i] * J[j + 4 * j]);
}

TEST(InformationMatrix, AgreesWithIndependentQuadrature) {
  // The agreement is limited by the routine's 2000 nodes; the reference's
  // own error is a fraction of the tolerance. A shape near 1 leaves the
  // scores of mu and beta barely smooth at mu, so both rules converge more
  // slowly there. With tail_from = -999999 only the nearest wrap of each
  // side counts, which for a wide law changes the matrix materially; the
  // weight is 1/2 there, since otherwise that truncated density jumps at mu
  // and a difference in mu across the jump has no limit.
  struct Case {
    double mu, sigma, p, beta;
    int tail_from;
    double tol;
  };
  const Case cases[] = {
      {0.7, 0.8, 0.5, 2.0, 64, 3e-6},        {1.3, 0.6, 0.3, 1.5, 64, 5e-6},
      {-2.0, 2.5, 0.7, 3.0, 0, 3e-6},        {0.4, 0.3, 0.2, 2.5, 64, 3e-6},
      {5.9, 1.2, 0.4, 1.2, 64, 2e-5},        {0.7, 2.5, 0.5, 2.0, -999999, 3e-6},
  };
  for (const Case& c : cases) {
    const auto got = information(c.mu, c.sigma, c.p, c.beta, 0, 2000, 1, c.tail_from);
    const auto ref = reference_information(c.mu, c.sigma, c.p, c.beta, c.tail_from, 5000);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(scaled(ref, i, j, got.I(i, j) - ref[i + 4 * j]), 0, c.tol)
            << "sigma=" << c.sigma << " p=" << c.p << " beta=" << c.beta
            << " tail_from=" << c.tail_from << " entry (" << i << ", " << j
            << "): " << got.I(i, j) << " vs " << ref[i + 4 * j];
      }
    }
  }
}

// Each entry is a sum of products s_i s_j w over the same nodes, so the
// matrix is symmetric bit for bit. Reflecting the angle about mu turns the
// law with weight p into the law with weight 1 - p and flips the sign of
// the scores of mu and p: J(1 - p) = D J(p) D with D = diag(-1, 1, -1, 1).
TEST(InformationMatrix, SymmetricAndMirroredByTheWeight) {
  const double sign[4] = {-1, 1, -1, 1};
  for (double beta : {1.4, 2.0, 3.5}) {
    for (double p : {0.15, 0.35}) {
      const auto J = information(0.9, 0.7, p, beta);
      const auto mirror = information(0.9, 0.7, 1 - p, beta);
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          EXPECT_TRUE(same_bits(J.I(i, j), J.I(j, i)));
          EXPECT_NEAR(scaled(J.info, i, j, mirror.I(i, j) - sign[i] * sign[j] * J.I(i, j)),
                      0, 1e-8)
              << "beta=" << beta << " p=" << p << " entry (" << i << ", " << j << ")";
        }
      }
    }
  }
}

// At p = 1/2 the density is even about mu, and so are the scores of sigma
// and beta, while the scores of mu (a shift) and p (which trades the two
// sides, and at 1/2 is odd under the reflection above) are odd. The nodes
// are symmetric about mu, so the entries pairing an odd score with an even
// one, (mu, sigma), (mu, beta), (p, sigma) and (p, beta), sum to zero up to
// rounding and the differences' error; the odd-odd entry (mu, p) does not.
TEST(InformationMatrix, SymmetricLawDecouplesOddFromEvenScores) {
  struct Case {
    double sigma, beta;
  };
  const Case cases[] = {{0.8, 2.0}, {0.4, 1.3}, {1.5, 3.0}};
  for (const Case& c : cases) {
    const auto J = information(-1.2, c.sigma, 0.5, c.beta);
    for (int odd : {0, 2}) {
      for (int even : {1, 3}) {
        EXPECT_NEAR(scaled(J.info, odd, even, J.I(odd, even)), 0, 1e-9)
            << "sigma=" << c.sigma << " beta=" << c.beta << " entry (" << odd
            << ", " << even << ")";
      }
    }
    EXPECT_GT(std::fabs(scaled(J.info, 0, 2, J.I(0, 2))), 0.3);
  }
}

// Holding p keeps the same scores and weights for mu, sigma and beta, so
// the reduced information is the full one without p's row and column, bit
// for bit; its inverse, though, is that of the 3 x 3 matrix, not a block of
// the full covariance.
TEST(InformationMatrix, HeldWeightLeftOut) {
  const int kept[3] = {0, 1, 3};
  const auto full = information(2.0, 0.9, 0.35, 1.8, 0, 200, 40);
  for (int hold : {1, -3}) {
    const auto reduced = information(2.0, 0.9, 0.35, 1.8, hold, 200, 40);
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(std::isnan(reduced.I(2, k)) && std::isnan(reduced.I(k, 2)));
      EXPECT_TRUE(std::isnan(reduced.C(2, k)) && std::isnan(reduced.C(k, 2)));
    }
    EXPECT_TRUE(std::isnan(reduced.se[2]));
    for (int i : kept) {
      EXPECT_TRUE(std::isfinite(reduced.se[i]));
      for (int j : kept) {
        EXPECT_TRUE(same_bits(reduced.I(i, j), full.I(i, j)));
        double product = 0;  // (cov N info)_(ij) over the kept parameters
        for (int m : kept) product += reduced.C(i, m) * 40 * reduced.I(m, j);
        EXPECT_NEAR(product, i == j ? 1 : 0, 1e-12);
      }
    }
    // Fixing p removes its uncertainty from the others: correlated with mu
    // here, the location is known better.
    EXPECT_LT(reduced.C(0, 0), full.C(0, 0));
  }
}

// The covariance is the inverse information over N, the standard errors
// the square roots of its diagonal.
TEST(InformationCovariance, InverseOfInformationOverN) {
  struct Case {
    double mu, sigma, p, beta;
  };
  const Case cases[] = {{0.3, 0.8, 0.5, 2.0}, {4.0, 0.5, 0.25, 1.5}, {1.0, 1.6, 0.6, 3.0}};
  for (const Case& c : cases) {
    const auto one = information(c.mu, c.sigma, c.p, c.beta, 0, 200, 25);
    const auto two = information(c.mu, c.sigma, c.p, c.beta, 0, 200, 50);
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(same_bits(one.se[i], std::sqrt(one.C(i, i))));
      EXPECT_NEAR(two.se[i], one.se[i] / std::sqrt(2.0), 1e-15 * one.se[i]);
      for (int j = 0; j < 4; ++j) {
        EXPECT_TRUE(same_bits(two.I(i, j), one.I(i, j)));
        // Dividing by 2 N instead of N halves exactly.
        EXPECT_EQ(two.C(i, j), one.C(i, j) / 2);
        EXPECT_NEAR(one.C(i, j), one.C(j, i), 1e-12 * std::sqrt(one.C(i, i) * one.C(j, j)));
        double product = 0;
        for (int m = 0; m < 4; ++m) product += one.C(i, m) * 25 * one.I(m, j);
        EXPECT_NEAR(product, i == j ? 1 : 0, 1e-11)
            << "sigma=" << c.sigma << " p=" << c.p << " beta=" << c.beta;
      }
    }
  }
  // N is taken as it comes: no observations give no finite covariance.
  const auto none = information(0.3, 0.8, 0.5, 2.0, 0, 200, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(std::isfinite(none.se[i]));
}

TEST(InformationEdgeCases, InvalidParametersGiveNaNEverywhere) {
  struct Case {
    double mu, sigma, p, beta;
  };
  const Case cases[] = {
      {0, 0, 0.5, 2},   {0, -1, 0.5, 2},  {0, inf, 0.5, 2}, {0, nan, 0.5, 2},
      {0, 1, 0, 2},     {0, 1, 1, 2},     {0, 1, -0.2, 2},  {0, 1, 1.5, 2},
      {0, 1, nan, 2},   {0, 1, inf, 2},   {0, 1, 0.5, 0},   {0, 1, 0.5, -1},
      {0, 1, 0.5, inf}, {0, 1, 0.5, nan}, {inf, 1, 0.5, 2}, {-inf, 1, 0.5, 2},
      {nan, 1, 0.5, 2},
  };
  for (const Case& c : cases) {
    for (int hold : {0, 1}) {
      const auto out = information(c.mu, c.sigma, c.p, c.beta, hold, 20);
      for (int k = 0; k < 16; ++k) {
        EXPECT_TRUE(std::isnan(out.info[k]) && std::isnan(out.cov[k]))
            << c.mu << " " << c.sigma << " " << c.p << " " << c.beta << " at " << k;
      }
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(out.se[k]));
    }
  }
}

// Valid parameters whose information overflows: at sigma = 1e-300 the
// score of sigma is of order 1 / sigma and its square is infinite.
TEST(InformationEdgeCases, NonFiniteInformationGivesNaNEverywhere) {
  const auto out = information(0.5, 1e-300, 0.5, 2.0, 0, 20);
  for (int k = 0; k < 16; ++k) {
    EXPECT_TRUE(std::isnan(out.info[k]) && std::isnan(out.cov[k]));
  }
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(out.se[k]));
}

// An odd node count is moved away from zero to the even count beside it;
// no nodes leave an information of zeros, which cannot be inverted.
TEST(InformationEdgeCases, NodeCounts) {
  struct Same {
    int nodes, as;
  };
  const Same same[] = {{5, 6}, {1, 2}, {201, 202}, {-5, -6}, {-1, 0}};
  for (const Same& c : same) {
    const auto a = information(0.4, 0.7, 0.3, 2.2, 0, c.nodes);
    const auto b = information(0.4, 0.7, 0.3, 2.2, 0, c.as);
    for (int k = 0; k < 16; ++k) {
      EXPECT_TRUE(same_bits(a.info[k], b.info[k]) && same_bits(a.cov[k], b.cov[k]))
          << c.nodes << " vs " << c.as << " at " << k;
    }
  }
  EXPECT_FALSE(same_bits(information(0.4, 0.7, 0.3, 2.2, 0, 6).info[0],
                         information(0.4, 0.7, 0.3, 2.2, 0, 8).info[0]));

  for (int nodes : {0, -6, -7}) {
    for (int hold : {0, 1}) {
      const auto out = information(0.4, 0.7, 0.3, 2.2, hold, nodes);
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          const bool free_entry = !hold || (i != 2 && j != 2);
          if (free_entry) {
            EXPECT_TRUE(same_bits(out.I(i, j), 0.0)) << nodes << " " << i << " " << j;
          } else {
            EXPECT_TRUE(std::isnan(out.I(i, j)));
          }
          EXPECT_TRUE(std::isnan(out.C(i, j)));
        }
        EXPECT_TRUE(std::isnan(out.se[i]));
      }
    }
  }
}

// The inversion on its own, with matrices that need row swaps and with
// matrices whose elimination meets an exactly zero pivot.
TEST(GaussJordanInversion, InvertsWithPartialPivoting) {
  struct Case {
    int d;
    double a[4][4];
  };
  const Case cases[] = {
      {1, {{-4}}},
      {2, {{0, 1}, {1, 0}}},                            // zero leading pivot
      {3, {{0, 2, 1}, {1, 0, 3}, {2, 0, 1}}},           // a swap at every column
      {4, {{1e-3, 2, 0, 1}, {2, 5, 1, 0}, {0, 1, 4, 1}, {1, 0, 1, 3}}},
  };
  for (const Case& c : cases) {
    double inverse[4][4];
    ASSERT_EQ(pelorn::invert_by_gauss_jordan(c.a, c.d, inverse), 1) << "d=" << c.d;
    for (int i = 0; i < c.d; ++i) {
      for (int j = 0; j < c.d; ++j) {
        double product = 0;
        for (int m = 0; m < c.d; ++m) product += c.a[i][m] * inverse[m][j];
        EXPECT_NEAR(product, i == j ? 1 : 0, 1e-14) << "d=" << c.d << " (" << i << ", " << j << ")";
      }
    }
  }
  // A permutation is inverted exactly.
  double inverse[4][4];
  const double swap2[4][4] = {{0, 1}, {1, 0}};
  pelorn::invert_by_gauss_jordan(swap2, 2, inverse);
  EXPECT_EQ(inverse[0][0], 0);
  EXPECT_EQ(inverse[0][1], 1);
  EXPECT_EQ(inverse[1][0], 1);
  EXPECT_EQ(inverse[1][1], 0);
}

TEST(GaussJordanInversion, RefusesSingularMatrices) {
  struct Case {
    int d;
    double a[4][4];
  };
  const Case cases[] = {
      {1, {{0}}},
      {1, {{nan}}},
      {2, {{1, 2}, {2, 4}}},                    // found only at the last column
      {3, {{1, 0, 2}, {3, 0, 1}, {4, 0, 5}}},   // a zero column in the middle
      {4, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    double inverse[4][4];
    EXPECT_EQ(pelorn::invert_by_gauss_jordan(c.a, c.d, inverse), 0) << "d=" << c.d;
  }
}

}  // namespace
