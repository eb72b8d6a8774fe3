#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <complex>
#include <vector>

#include "linear/linear.h"

namespace {

using test_support::same_bits;

struct Wrapped {
  double mu, sigma, beta, p;
};

// rho_1 ... rho_n, with one sentinel element behind each output.
void trigmom(const Wrapped& w, int n, double tol, std::vector<double>* re,
             std::vector<double>* im) {
  re->assign(n + 1, -7);
  im->assign(n + 1, -7);
  drel_trigmom(&n, &w.mu, &w.sigma, &w.beta, &w.p, &tol, re->data(),
               im->data());
}

struct Decay {
  double kappa, exponent;
};

Decay decay(double sigma, double beta, double p) {
  double out[2];
  drel_decay(&sigma, &beta, &p, out);
  return {out[0], out[1]};
}

// Wrapping leaves exp(ikX) unchanged, so rho_k is the characteristic
// function on the line at t = k with the wrapped law's multipliers p and
// 1 - p, by the contour method.
TEST(TrigonometricMoments, AreTheCharacteristicFunctionAtTheOrders) {
  const Wrapped laws[] = {{0.4, 1.0, 0.35, 0.3},
                          {5.5, 0.6, 1.0, 0.8},
                          {2.0, 2.0, 2.7, 0.45}};
  const double tol = 1e-12;
  for (const Wrapped& w : laws) {
    SCOPED_TRACE(testing::Message() << "beta " << w.beta);
    std::vector<double> re, im;
    trigmom(w, 3, tol, &re, &im);
    for (int k = 1; k <= 3; ++k) {
      const double t = k, q = 1 - w.p;
      const int one = 1, contour = 0;
      double cre, cim;
      drel_cf(&t, &one, &w.mu, &w.sigma, &w.beta, &w.p, &q, &tol, &contour,
              &cre, &cim);
      EXPECT_TRUE(same_bits(re[k - 1], cre));
      EXPECT_TRUE(same_bits(im[k - 1], cim));
      EXPECT_LE(std::hypot(re[k - 1], im[k - 1]), 1 + 1e-14);
    }
    EXPECT_EQ(re[3], -7);
    EXPECT_EQ(im[3], -7);
  }
}

// beta = 1: the two-piece Laplace law with rates p/sigma to the right and
// (1 - p)/sigma to the left has rho_k = exp(i mu k) [(1 - p)/(1 - i k sigma/p)
// + p/(1 + i k sigma/(1 - p))]: the contour method must give it at the
// higher orders too, where the moments are small.
TEST(TrigonometricMoments, LaplaceClosedForm) {
  const Wrapped w{1.3, 0.9, 1.0, 0.25};
  std::vector<double> re, im;
  trigmom(w, 40, 1e-14, &re, &im);
  for (int k = 1; k <= 40; ++k) {
    const std::complex<double> i(0, 1);
    const std::complex<double> want =
        std::exp(i * (w.mu * k)) * ((1 - w.p) / (1.0 - i * (k * w.sigma / w.p)) +
                                    w.p / (1.0 + i * (k * w.sigma / (1 - w.p))));
    EXPECT_LT(std::abs(std::complex<double>(re[k - 1], im[k - 1]) - want),
              1e-14)
        << "k " << k;
  }
}

// With p = 1/2 and mu = 0 the law is symmetric and its moments are real.
TEST(TrigonometricMoments, SymmetricLawHasRealMoments) {
  for (double beta : {0.4, 1.0, 2.0, 3.3}) {
    std::vector<double> re, im;
    trigmom({0, 1.1, beta, 0.5}, 6, 1e-14, &re, &im);
    for (int k = 0; k < 6; ++k) EXPECT_LE(std::fabs(im[k]), 1e-15);
  }
}

TEST(TrigonometricMoments, NoOrdersWriteNothing) {
  for (int n : {0, -1}) {
    const double mu = 0, sigma = 1, beta = 1.5, p = 0.3, tol = 1e-14;
    double r = -7, i = -7;
    drel_trigmom(&n, &mu, &sigma, &beta, &p, &tol, &r, &i);
    EXPECT_EQ(r, -7);
    EXPECT_EQ(i, -7);
  }
}

// Decay constants worked out by hand from f(mu) = p (1 - p) / (sigma
// Gamma(1 + 1/beta)) and the rates p/sigma, (1 - p)/sigma:
// beta = 1: kappa = p (1 - p) / sigma^2, which is also the k^-2 term of the
//   Laplace closed form above;
// beta = 2: kappa = 4 p (1 - p) |2p - 1| / (sigma^3 sqrt(pi)), zero when
//   p = 1/2 (smooth kernel, the moments fall faster than any power);
// beta = 3, p = 1/2: kappa = 0.375 / (sigma^4 Gamma(4/3));
// beta = 4, p = 1/2: zero again, since every even shape is smooth.
TEST(MomentDecay, ClosedForms) {
  const double sqrt_pi = std::sqrt(M_PI);
  struct Case {
    double sigma, beta, p, kappa;
  };
  const Case cases[] = {
      {1.0, 1, 0.2, 0.2 * 0.8},
      {0.7, 1, 0.5, 0.25 / (0.7 * 0.7)},
      {1.3, 2, 0.3, 4 * 0.3 * 0.7 * 0.4 / (1.3 * 1.3 * 1.3 * sqrt_pi)},
      {0.5, 2, 0.9, 4 * 0.9 * 0.1 * 0.8 / (0.125 * sqrt_pi)},
      {1.0, 2, 0.5, 0},
      {2.0, 3, 0.5, 0.375 / (16 * std::tgamma(4.0 / 3))},
      {0.8, 4, 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beta " << c.beta << " p " << c.p);
    const Decay d = decay(c.sigma, c.beta, c.p);
    if (c.kappa == 0)
      EXPECT_EQ(d.kappa, 0);
    else
      EXPECT_NEAR(d.kappa, c.kappa, 1e-14 * c.kappa);
    EXPECT_EQ(d.exponent, c.beta + 1);
  }
}

// |rho_k| k^(beta + 1) / kappa tends to 1, the faster the larger beta: the
// next term of the cusp's expansion is smaller by about k^-min(beta, 1).
// The bound at order 100 is about twice the gap seen there; beyond that
// order the moments of the steeper shapes approach the resolution of the
// tolerance.
TEST(MomentDecay, MomentsApproachTheirPowerLaw) {
  struct Case {
    Wrapped law;
    double gap_at_100;
  };
  const Case cases[] = {
      {{0.0, 1.0, 0.5, 0.5}, 0.1},   {{0.5, 1.0, 0.7, 0.4}, 0.03},
      {{0.0, 1.0, 1.0, 0.2}, 1e-4},  {{0.7, 1.0, 1.5, 0.3}, 3e-3},
      {{0.0, 0.8, 2.0, 0.3}, 1e-3},  {{2.0, 0.5, 2.5, 0.6}, 6e-4},
      {{1.0, 1.2, 3.0, 0.5}, 1e-9},  {{0.0, 1.0, 4.0, 0.2}, 1e-5},
  };
  const int n = 100;
  for (const Case& c : cases) {
    const Wrapped& w = c.law;
    SCOPED_TRACE(testing::Message() << "beta " << w.beta << " p " << w.p);
    const Decay d = decay(w.sigma, w.beta, w.p);
    EXPECT_EQ(d.exponent, w.beta + 1);
    ASSERT_GT(d.kappa, 0);
    std::vector<double> re, im;
    trigmom(w, n, 1e-14, &re, &im);
    auto gap = [&](int k) {
      const double ratio =
          std::hypot(re[k - 1], im[k - 1]) * std::pow(k, d.exponent) / d.kappa;
      return std::fabs(ratio - 1);
    };
    EXPECT_LT(gap(n), c.gap_at_100);
    EXPECT_LT(gap(n), gap(25) / 1.5);
  }
}

}  // namespace
