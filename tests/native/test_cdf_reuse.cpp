// What the distribution function keeps between the arcs of one call must
// leave every result as a fresh evaluation gives it, bit for bit.
#include <gtest/gtest.h>

#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::two_pi;
using test_support::bits;
using test_support::inf;
using test_support::nan;

struct Law {
  double mu, sigma, beta, p;
};

// Narrow to very wide, cusped to flat-topped, both skews. Heavy tails at a
// wide scale run every exact turn, more than are kept.
const Law laws[] = {{1.3, 0.1, 1.3, 0.3}, {2.0, 0.6, 1.3, 0.3}, {5.0, 20, 2.0, 0.8},
                    {0.0, 0.6, 0.5, 0.5}, {-2.0, 3, 0.3, 0.3}, {4.0, 1, 8.0, 0.05},
                    {1.0, 200, 1.0, 0.99}};

TEST(CdfReuse, IncompleteGammaWithoutLogQKeepsPAndQ) {
  // Both branches (x below and above a + 1), the boundary between them, and
  // the special arguments.
  const double xs[] = {1e-300, 1e-10, 0.3, 1.0, 1.4999, 1.5, 1.5001, 2.7, 30, 700, 1e5};
  for (double a : {0.001, 0.5, 1.0, 3.3, 50.0, 1000.0}) {
    const double lg = pelorn::log_gamma(a);
    for (double x : xs) {
      for (double log_x : {std::log(x), -inf, nan}) {
        double P, Q, log_Q, P2, Q2;
        pelorn::gamma_inc_with_lgamma(a, lg, x, log_x, &P, &Q, &log_Q);
        pelorn::gamma_inc_pq(a, lg, x, log_x, &P2, &Q2);
        EXPECT_EQ(bits(P), bits(P2)) << "a=" << a << " x=" << x << " log_x=" << log_x;
        EXPECT_EQ(bits(Q), bits(Q2)) << "a=" << a << " x=" << x << " log_x=" << log_x;
      }
    }
    for (double x : {0.0, -1.0, inf, nan}) {
      double P, Q, log_Q, P2, Q2;
      pelorn::gamma_inc_with_lgamma(a, lg, x, std::log(x), &P, &Q, &log_Q);
      pelorn::gamma_inc_pq(a, lg, x, std::log(x), &P2, &Q2);
      EXPECT_EQ(bits(P), bits(P2)) << "a=" << a << " x=" << x;
      EXPECT_EQ(bits(Q), bits(Q2)) << "a=" << a << " x=" << x;
    }
  }
}

TEST(CdfReuse, OneOriginForManyLengthsGivesEachArcAsAlone) {
  // Lengths short and long, on both sides of the location (where an arc from
  // the origin is split), repeated, and in an order that alternates between
  // the two, so that what an origin keeps from one arc serves the next.
  std::vector<double> lengths = {0.004, 1e-300, 3.0, 0.5, 6.2, 0.0099999, 0.01, two_pi,
                                 1.0, 5.0, 0.004, 3.0, 1e-9, 4.4, two_pi - 1e-9, nan, 0, -1};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> turn(0, two_pi);
  for (int i = 0; i < 12; ++i) lengths.push_back(turn(rng));
  for (const Law& l : laws) {
    const double W = pelorn::right_log_rate(l.sigma, l.p);
    const double I = pelorn::left_log_rate(l.sigma, l.p);
    pelorn::wrap_params wp;
    pelorn::wrap_params_init(&wp, l.mu, W, I, l.beta);
    const pelorn::side_masses m = pelorn::wrap_side_masses(W, I);
    // Origins at 0, at the location itself and just before it, elsewhere.
    for (double x : {0.0, l.mu, std::nextafter(l.mu, -inf), 2.0, -7.5}) {
      for (int n : {1, 64, 300, 0, -1}) {
        pelorn::arc_origin origin;
        pelorn::arc_origin_init(&origin, x, wp, m, n);
        for (double len : lengths) {
          const double alone = pelorn::wrapped_cdf(x, len, wp, m, n);
          EXPECT_EQ(bits(alone), bits(pelorn::wrapped_cdf(len, &origin)))
              << "mu=" << l.mu << " sigma=" << l.sigma << " beta=" << l.beta << " p=" << l.p
              << " x=" << x << " n=" << n << " len=" << len;
        }
      }
    }
  }
}

std::vector<double> quantiles(const Law& l, const std::vector<double>& u, int tail_from) {
  std::vector<double> out(u.size(), -7);
  const int n = static_cast<int>(u.size());
  drel_wquant(u.data(), &n, &l.mu, &l.sigma, &l.beta, &l.p, &tail_from, out.data());
  return out;
}

TEST(CdfReuse, QuantilesOfAVectorAreThoseOfEachValueAlone) {
  // Searches share their first steps; neither the order of the values, nor
  // ties, nor the values that need no search may change any result.
  std::vector<double> u = {0.5, 1e-300, 0.2, 0.5, nan, 0.9999999, 0.2000000001, 0, 1,
                           1e-12, 0.7, 2, -1, 0.5, 0.3, 1e-5};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 16; ++i) u.push_back(unit(rng));
  std::vector<double> shuffled = u;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (const Law& l : laws) {
    if (l.sigma > 10) continue;  // slow, and nothing the others do not reach
    const int n = 64;
    const std::vector<double> q = quantiles(l, u, n);
    const std::vector<double> q_shuffled = quantiles(l, shuffled, n);
    for (std::size_t i = 0; i < u.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "mu=" << l.mu << " sigma=" << l.sigma
                                      << " beta=" << l.beta << " p=" << l.p << " u=" << u[i]);
      const double alone = quantiles(l, {u[i]}, n)[0];
      EXPECT_EQ(bits(alone), bits(q[i]));
      const std::size_t j = std::find_if(shuffled.begin(), shuffled.end(),
                                         [&](double v) { return bits(v) == bits(u[i]); }) -
                            shuffled.begin();
      EXPECT_EQ(bits(alone), bits(q_shuffled[j]));
    }
  }
}

}  // namespace
