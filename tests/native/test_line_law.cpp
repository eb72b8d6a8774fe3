#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <limits>
#include <vector>

#include "linear/linear.h"

namespace {

using test_support::inf;
using test_support::nan;

struct Law {
  double mu, sigma, beta, right, left;
};

std::vector<double> density(const Law& l, std::vector<double> x) {
  std::vector<double> out(x.size(), -1);
  const int n = static_cast<int>(x.size());
  drel_density(x.data(), &n, &l.mu, &l.sigma, &l.beta, &l.right, &l.left, out.data());
  return out;
}

std::vector<double> pdist(const Law& l, std::vector<double> x) {
  std::vector<double> out(x.size(), -1);
  const int n = static_cast<int>(x.size());
  drel_pdist(x.data(), &n, &l.mu, &l.sigma, &l.beta, &l.right, &l.left, out.data());
  return out;
}

TEST(LineDensity, PeakAndAsymmetricFall) {
  const Law l{0.7, 1.3, 1.5, 0.3, 0.7};
  const double peak = 1 / ((1 / l.right + 1 / l.left) * l.sigma * std::tgamma(1 + 1 / l.beta));
  const double d = 0.9;
  const auto f = density(l, {l.mu, l.mu + d, l.mu - d});
  EXPECT_NEAR(f[0], peak, 1e-15 * peak);
  EXPECT_NEAR(f[1], peak * std::exp(-std::pow(d * l.right / l.sigma, l.beta)), 1e-15);
  EXPECT_NEAR(f[2], peak * std::exp(-std::pow(d * l.left / l.sigma, l.beta)), 1e-15);
  EXPECT_GT(f[1], f[2]);  // the slower right side falls off more slowly
}

TEST(LineDensity, SubnormalScaleWhosePeakOverflows) {
  // The peak 1 / (4 sigma Gamma(3/2)) exceeds the largest double, but a
  // point a few scales out has an ordinary density and one far out has 0.
  const Law l{0, 1e-310, 2, 0.5, 0.5};
  const auto f = density(l, {0, 6e-310, 1});
  EXPECT_EQ(f[0], inf);
  const double log_peak = -(std::log(4.0) + std::log(1e-310) + std::log(std::tgamma(1.5)));
  EXPECT_NEAR(f[1], std::exp(log_peak - std::pow(3.0, 2)), 1e-13 * f[1]);
  EXPECT_EQ(f[2], 0);
}

TEST(LineDistribution, FixedPointsAndContinuityAtLocation) {
  const Law l{-0.4, 2.0, 0.7, 0.25, 0.75};
  const auto F = pdist(l, {-inf, l.mu, inf, std::nextafter(l.mu, -inf), std::nextafter(l.mu, inf)});
  EXPECT_EQ(F[0], 0);
  EXPECT_EQ(F[1], l.right / (l.right + l.left));
  EXPECT_NEAR(F[2], 1, 2.3e-16);
  EXPECT_NEAR(F[3], F[1], 1e-12);
  EXPECT_NEAR(F[4], F[1], 1e-12);

  const Law symmetric{0, 1, 3, 2, 2};
  EXPECT_EQ(pdist(symmetric, {0})[0], 0.5);
}

// Just right of the location the power term underflows; the distribution
// function must still carry its first-order growth. beta = 2 gives
// P(1/2, u^2) = erf(u), about 2u / sqrt(pi) for tiny u. The power term goes
// through its logarithm (about -921), whose rounding alone costs some 1e-14
// relative.
TEST(LineDistribution, KeepsPrecisionWherePowerTermUnderflows) {
  const Law l{0, 1, 2, 1e-300, 1};  // left mass 1e-300, right mass 1
  const double u = 1e-200;          // (z * right / sigma) for z = 1e100
  const double F = pdist(l, {1e100})[0];
  EXPECT_NEAR(F, 2 * u / std::sqrt(M_PI), 1e-13 * 2 * u / std::sqrt(M_PI));
}

TEST(LineRoutines, NaNStaysAtItsPositionAndEmptyInputWritesNothing) {
  const Law l{0, 1, 2, 0.5, 0.5};
  const auto F = pdist(l, {-1, nan, 1});
  EXPECT_TRUE(std::isnan(F[1]));
  EXPECT_NEAR(F[0] + F[2], 1, 1e-15);
  const auto f = density(l, {-1, nan, 1});
  EXPECT_TRUE(std::isnan(f[1]));
  EXPECT_EQ(f[0], f[2]);

  double x = 1, out = -7;
  for (int n : {0, -3}) {
    drel_density(&x, &n, &l.mu, &l.sigma, &l.beta, &l.right, &l.left, &out);
    drel_pdist(&x, &n, &l.mu, &l.sigma, &l.beta, &l.right, &l.left, &out);
    EXPECT_EQ(out, -7);
  }
}

}  // namespace
