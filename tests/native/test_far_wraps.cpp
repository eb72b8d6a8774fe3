#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "likelihood/likelihood.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::two_pi;
using test_support::bits;
const double pi = 3.141592653589793;

// The wrapped log-density by a direct sum in long double: every term of
// each side until the terms fall below 1e-25 of the sum, in 64-bit
// mantissas. NaN when a side has not converged after a million terms.
double direct_logpdf(double theta, const pelorn::wrap_params& wp) {
  double y_right, y_left;
  pelorn::side_distances(theta, wp.location, &y_right, &y_left);
  long double total = 0;
  for (int side = 0; side < 2; ++side) {
    const pelorn::wrap_side& s = side ? wp.left : wp.right;
    const long double y0 = side ? y_left : y_right;
    const long double rate = std::exp(static_cast<long double>(s.log_rate));
    long double sum = 0;
    int k = 0;
    for (; k < 1000000; ++k) {
      const long double y = y0 + 2 * 3.14159265358979323846264338327950288L * k;
      const long double term = std::exp(-std::pow(rate * y, static_cast<long double>(s.shape)));
      sum += term;
      // The terms only fall: one that underflowed ends the side.
      if (term == 0 || (k > 0 && term < 1e-25L * sum)) break;
    }
    if (k == 1000000) return NAN;
    total += sum;
  }
  return static_cast<double>(std::log(total) + static_cast<long double>(wp.log_norm));
}

// Over shapes from 0.1 to 20, both log-rates from -5 up to the largest
// bound of a search, and angles all around the circle (the location and
// its antipode among them), every log-density with the far wraps from the
// interpolant, one at a time and in blocks, lies within 4e-15 relative of
// the exact one where it is 1 or more in size. Below 1 in size it is
// within 1e-15 absolute of the exact one, or, where the exact series is
// itself off by more (its rest jumps where its closing changes), within
// 1e-15 of a direct sum in long double. The blocks' lanes of two, and of
// four where the processor has AVX2, give the bits of one at a time.
TEST(FarWraps, WithinRoundingOfTheExactLogDensity) {
  const double shapes[] = {0.1, 0.13, 0.2, 0.3, 0.5, 0.7, 1, 1.3, 2, 3, 5, 8, 13, 20};
  const double rates[] = {-5, -4, -3, -2, -1.5, -1, -0.5, 0, 0.5, 1, 2, 3, 5, 10, 30, 99};
  std::vector<double> at;
  for (int i = 0; i <= 400; ++i) at.push_back(0.7 + (-pi + two_pi * i / 400.0));
  for (double e : {0.0, 1e-300, 1e-12, 1e-6, -1e-12, pi - 1e-9, -pi + 1e-9}) at.push_back(0.7 + e);
  const int n = static_cast<int>(at.size());
  const bool avx2 = pelorn::far_block_form_available(pelorn::far_block_avx2);
  std::vector<double> block(at.size()), lanes(at.size());
  // The worst errors of the one-at-a-time form [0] and of the blocks [1].
  double worst_rel[2] = {0, 0}, worst_abs[2] = {0, 0}, worst_exact = 0;
  int built = 0, judged_by_direct_sum = 0;
  for (double beta : shapes) {
    for (double W : rates) {
      for (double I : rates) {
        pelorn::wrap_params wp;
        pelorn::wrap_params_init(&wp, 0.7, W, I, beta);
        pelorn::far_wraps fw;
        pelorn::far_wraps_init(&fw, wp, 64, 65, 0);
        if (!pelorn::far_wraps_in_use(fw)) continue;
        ++built;
        pelorn::wrapped_logpdf_far_block(at.data(), n, wp, 64, fw, block.data(),
                                         pelorn::far_block_single);
        for (int form :
         {pelorn::far_block_single, pelorn::far_block_baseline, pelorn::far_block_avx2}) {
          if (!pelorn::far_block_form_available(form)) continue;
          pelorn::wrapped_logpdf_far_block(at.data(), n, wp, 64, fw, lanes.data(), form);
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(bits(lanes[i]), bits(block[i])) << "form " << form << ", beta " << beta
                                                      << ", W " << W << ", I " << I
                                                      << ", angle " << at[i];
          }
        }
        for (int i = 0; i < n; ++i) {
          const double a = at[i];
          const double exact = pelorn::wrapped_logpdf(a, wp, 64);
          const double fast[2] = {pelorn::wrapped_logpdf_far(a, wp, 64, fw), block[i]};
          for (int form = 0; form < 2; ++form) {
            double d = std::fabs(fast[form] - exact);
            if (std::fabs(exact) >= 1) {
              worst_rel[form] = std::fmax(worst_rel[form], d / std::fabs(exact));
              ASSERT_LE(d, 4e-15 * std::fabs(exact)) << "form " << form << ", beta " << beta
                                                     << ", W " << W << ", I " << I
                                                     << ", angle " << a;
              continue;
            }
            if (d > 1e-15) {
              const double direct = direct_logpdf(a, wp);
              ASSERT_FALSE(std::isnan(direct)) << "beta " << beta << ", W " << W << ", I " << I;
              ++judged_by_direct_sum;
              worst_exact = std::fmax(worst_exact, std::fabs(exact - direct));
              d = std::fabs(fast[form] - direct);
            }
            worst_abs[form] = std::fmax(worst_abs[form], d);
            ASSERT_LE(d, 1e-15) << "form " << form << ", beta " << beta << ", W " << W
                                << ", I " << I << ", angle " << a;
          }
        }
      }
    }
  }
  // Narrow sides are one term and stay exact; the rest take interpolants.
  EXPECT_GT(built, 1500);
  std::printf("far wraps: %d laws with an interpolant; worst %.3g relative, %.3g absolute "
              "one at a time, %.3g and %.3g in blocks%s (%d values against a direct sum, "
              "where the exact series was %.3g off)\n",
              built, worst_rel[0], worst_abs[0], worst_rel[1], worst_abs[1],
              avx2 ? ", AVX2 lanes compared" : "", judged_by_direct_sum,
              worst_exact);
}

// The node budget: sides that need 17 nodes take none when fewer are
// allowed, and are then summed exactly.
TEST(FarWraps, NodeBudgetLeavesTheSideExact) {
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, 2, -0.5, 0.3, 0.6);
  pelorn::far_wraps enough, few;
  pelorn::far_wraps_init(&enough, wp, 64, 17, 0);
  EXPECT_GT(enough.right.terms, 0);
  EXPECT_GT(enough.left.terms, 0);
  pelorn::far_wraps_init(&few, wp, 64, 16, 0);
  EXPECT_FALSE(pelorn::far_wraps_in_use(few));
  EXPECT_EQ(bits(pelorn::wrapped_logpdf_far(1.3, wp, 64, few)),
            bits(pelorn::wrapped_logpdf(1.3, wp, 64)));
}

// A side whose second term is negligible everywhere needs no interpolant,
// and a law without one is evaluated exactly, to the bit.
TEST(FarWraps, NarrowLawsStayExact) {
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, 1, 4, 5, 2);
  pelorn::far_wraps fw;
  pelorn::far_wraps_init(&fw, wp, 64, 65, 0);
  EXPECT_FALSE(pelorn::far_wraps_in_use(fw));
  for (double a : {0.0, 1.0, 2.5, -3.0}) {
    EXPECT_EQ(bits(pelorn::wrapped_logpdf_far(a, wp, 64, fw)),
              bits(pelorn::wrapped_logpdf(a, wp, 64)));
  }
  EXPECT_TRUE(std::isnan(pelorn::wrapped_logpdf_far(NAN, wp, 64, fw)));
}

// Angles the lanes hand back to the one-at-a-time form take its value to
// the bit, in every form, wherever they stand in a block: the location
// itself and its images a turn away (a distance of 0), distances below the
// least normal number and powers that underflow, remainders beyond 3 pi,
// NaN and the infinities. Laws with an interpolant on one side only, or
// none, keep that form for every angle.
TEST(FarWraps, BlocksHandSpecialAnglesToTheScalarForm) {
  const double tiny = 1e-300, denormal = 5e-324;
  struct law {
    double mu, W, I, beta;
    bool right, left;  // which sides have interpolants
  };
  const law laws[] = {{0.7, -0.5, 0.3, 0.6, true, true},  {0, -3, -2.5, 13, true, true},
                      {0, -1.6, -1.2, 3, true, false},      {1, 4, 5, 2, false, false}};
  for (const law& L : laws) {
    pelorn::wrap_params wp;
    pelorn::wrap_params_init(&wp, L.mu, L.W, L.I, L.beta);
    pelorn::far_wraps fw;
    pelorn::far_wraps_init(&fw, wp, 64, 65, 0);
    ASSERT_EQ(fw.right.terms > 0, L.right) << "beta " << L.beta;
    ASSERT_EQ(fw.left.terms > 0, L.left) << "beta " << L.beta;
    const double mu = L.mu;
    // Ordinary angles between the special ones, so that each lane of four
    // holds both kinds, and a count that leaves the last lane short.
    const double x[] = {mu,         1.0,       mu + two_pi,   mu - two_pi,   2.0,
                        mu + tiny,  mu - tiny, mu + denormal, -0.0,          3.0,
                        mu + 5 * pi, -40.0,    1e300,         test_support::nan,
                        test_support::inf, -test_support::inf, mu + pi, 4.0, -1e-20};
    const int n = sizeof x / sizeof x[0];
    for (int form : {pelorn::far_block_baseline, pelorn::far_block_avx2}) {
      if (!pelorn::far_block_form_available(form)) continue;
      double out[n];
      pelorn::wrapped_logpdf_far_block(x, n, wp, 64, fw, out, form);
      for (int i = 0; i < n; ++i) {
        const double one = pelorn::wrapped_logpdf_far(x[i], wp, 64, fw);
        const bool special = !(std::fabs(std::remainder(x[i] - mu, two_pi)) >= 1e-300) ||
                             std::fabs(x[i] - mu) > 3 * pi;
        if (special || !(L.right && L.left)) {
          EXPECT_EQ(bits(out[i]), bits(one)) << "form " << form << ", beta " << L.beta
                                             << ", angle " << x[i];
        } else {
          EXPECT_NEAR(out[i], one, 4e-15 * std::fmax(1, std::fabs(one))) << x[i];
        }
      }
    }
  }
}

// The nodes built as tasks of a team give the same interpolant, and the
// log-likelihood through it is the same for every team size.
TEST(FarWraps, SameInterpolantAndLikelihoodInTeams) {
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, 2, -0.5, 0.3, 0.6);
  pelorn::far_wraps serial;
  pelorn::far_wraps_init(&serial, wp, 64, 65, 0);
  ASSERT_TRUE(pelorn::far_wraps_in_use(serial));
  std::vector<double> x(600);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::fmod(0.37 * i, two_pi);
  pelorn::fit_context ctx = {};
  ctx.angles = x.data();
  ctx.n_angles = static_cast<int>(x.size());
  ctx.tail_from = 64;
  ctx.far_wraps = 1;
  const double alone = pelorn::context_loglik(ctx, 2, -0.5, 0.3, 0.6);
  for (int T : {1, 2, 8}) {
    pelorn::far_wraps team;
    double in_team = 0;
    ctx.nested = 1;
#pragma omp parallel num_threads(T)
#pragma omp single
    {
      pelorn::far_wraps_init(&team, wp, 64, 65, 1);
      in_team = pelorn::context_loglik(ctx, 2, -0.5, 0.3, 0.6);
    }
    ctx.nested = 0;
    ASSERT_EQ(team.right.terms, serial.right.terms);
    EXPECT_EQ(std::memcmp(team.right.coef, serial.right.coef,
                          sizeof(double) * static_cast<std::size_t>(serial.right.terms)), 0);
    EXPECT_EQ(bits(in_team), bits(alone)) << T << " threads";
  }
  // Against the exact sum: within the bound of each term, added up.
  pelorn::fit_context exact = ctx;
  exact.far_wraps = 0;
  const double reference = pelorn::context_loglik(exact, 2, -0.5, 0.3, 0.6);
  EXPECT_NE(bits(alone), bits(reference));
  EXPECT_LE(std::fabs(alone - reference), 600 * 4e-15 * 3);
}

}  // namespace
