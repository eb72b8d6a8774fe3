// The fit objective with its admissible box, and the Nelder-Mead search
// that minimizes it.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "likelihood/likelihood.h"

namespace {

using pelorn::fit_context;
using pelorn::fit_objective;
using pelorn::local_minimize;
using pelorn::local_minimize_twice;
using pelorn::objective_penalty;

using test_support::inf;
using test_support::nan;

using test_support::same_bits;

// 60 angles drawn once in R:
//   set.seed(20240611)
//   x <- rwtpgn(60, mu = 1, sigma = 0.6, p = 0.35, beta = 1.6)
//   cat(sprintf("%.17g", x), sep = ",\n")
const double sample60[60] = {
    0.57766751529956295,  1.3989943415489972,  1.3025317756641752,
    2.126038930498158,    0.52931567859128825, 3.3882031781951101,
    1.3836748391323179,   1.3544573138763334,  0.080094571600233033,
    0.91662469979621486,  1.9603704352774378,  3.1500646178993477,
    0.11843247535563395,  2.7060295420399605,  3.5033161868815959,
    5.0380558349969364,   0.6756076444932777,  1.3173767143515263,
    0.84564150474434574,  4.0458910404710995,  1.3358307910239025,
    2.0007483967227691,   1.7817260355230431,  3.5347374693871205,
    0.70861557857519974,  1.6779117693307462,  0.55144846012547211,
    1.2102715969163427,   1.9636046949257635,  4.9093126902136834,
    5.020824131435818,    0.43290419549559833, 6.1967333971993588,
    0.34821287360816544,  3.1740975116140642,  1.1759790573726412,
    0.85892883343400628,  2.2191313962213126,  4.4266220920554291,
    1.3789701288685594,   3.8705714950169448,  0.97573969950430428,
    1.1924690046195494,   1.9436540794658139,  0.048940427058952407,
    2.9061058804185467,   2.8049242587210079,  1.3845011848480446,
    1.7563140902525332,   0.15003111005354286, 0.46436616724587942,
    1.8042021643824468,   0.86579693222044907, 2.8717996692449863,
    2.0012765351317459,   1.2109630210573552,  1.1608887927865879,
    2.5461326078958937,   2.3798047223009373,  0.84883018869006621};

struct flags {
  int fixed_location;
  double location_value;
  int symmetric;
  int fixed_shape;
  double shape_value;
};

// A raw-angle context with the box used throughout: shapes in [0.1, 20],
// log-rates within 60.
fit_context raw_context(const double* angles, int n, flags f = {}) {
  fit_context c;
  std::memset(&c, 0, sizeof c);
  c.angles = angles;
  c.n_angles = n;
  c.tail_from = 64;
  c.shape_min = 0.1;
  c.shape_max = 20;
  c.rate_bound = 60;
  c.fixed_location = f.fixed_location;
  c.location_value = f.location_value;
  c.symmetric = f.symmetric;
  c.fixed_shape = f.fixed_shape;
  c.shape_value = f.shape_value;
  return c;
}

int dim(const fit_context& c) { return pelorn::search_dimension(c); }

// ---------------------------------------------------------------------------
// The objective

// Every flag combination: the search vector is unpacked in the order
// mu, W, I, log beta, skipping what is held, and the objective is exactly
// the negated log-likelihood there.
TEST(FitObjective, UnpacksTheSearchVectorForEveryFlagCombination) {
  const double x[4] = {1.3, -0.4, 0.2, 0.15};
  for (int fl = 0; fl <= 1; ++fl)
    for (int sy = 0; sy <= 1; ++sy)
      for (int fs = 0; fs <= 1; ++fs) {
        SCOPED_TRACE(testing::Message() << "fixed_location " << fl
                                        << " symmetric " << sy
                                        << " fixed_shape " << fs);
        const fit_context c =
            raw_context(sample60, 60, {fl, 0.7, sy, fs, 2.5});
        int k = 0;
        const double mu = fl ? 0.7 : x[k++];
        const double W = x[k++];
        const double I = sy ? W : x[k++];
        const double beta = fs ? std::exp(std::log(2.5)) : std::exp(x[k++]);
        ASSERT_EQ(k, dim(c));
        const double want = -pelorn::context_loglik(c, mu, W, I, beta);
        EXPECT_TRUE(same_bits(fit_objective(x, c), want));
      }
}

// The held shape takes the road through the logarithm: at a value that the
// round trip moves, the law is evaluated at the moved value.
TEST(FitObjective, HeldShapeGoesThroughTheLogScale) {
  const double x[3] = {1.3, -0.4, 0.2};
  fit_context c = raw_context(sample60, 60, {0, 0, 0, 1, 0});
  // A held value whose round trip moves it, far enough for the law to
  // tell the two shapes apart.
  double v = 0, moved = 0, plain = 0;
  for (double t = 0.3001; t < 5 && v == 0; t += 0.0137) {
    const double rt = std::exp(std::log(t));
    if (rt == t) continue;
    moved = -pelorn::context_loglik(c, 1.3, -0.4, 0.2, rt);
    plain = -pelorn::context_loglik(c, 1.3, -0.4, 0.2, t);
    if (moved != plain) v = t;
  }
  ASSERT_NE(v, 0);
  c.shape_value = v;
  EXPECT_TRUE(same_bits(fit_objective(x, c), moved));
  EXPECT_NE(fit_objective(x, c), plain);
}

// The box is closed, a NaN in any searched coordinate is outside it, and a
// held shape is not subject to it.
TEST(FitObjective, AdmissibleBox) {
  const double lb = 0.15;  // log beta used where the shape is searched
  const double b = std::exp(lb);
  struct box_case {
    const char* what;
    flags f;
    double x[4];
    double shape_min, shape_max, rate_bound;
    bool admissible;
  };
  const box_case cases[] = {
      {"beta at shape_min", {}, {1.3, -0.4, 0.2, lb}, b, 20, 60, true},
      {"beta at shape_max", {}, {1.3, -0.4, 0.2, lb}, 0.1, b, 60, true},
      {"beta just below shape_min", {}, {1.3, -0.4, 0.2, lb},
       std::nextafter(b, inf), 20, 60, false},
      {"beta just above shape_max", {}, {1.3, -0.4, 0.2, lb}, 0.1,
       std::nextafter(b, 0.0), 60, false},
      {"W at +rate_bound", {}, {1.3, 0.5, 0.2, lb}, 0.1, 20, 0.5, true},
      {"W at -rate_bound", {}, {1.3, -0.5, 0.2, lb}, 0.1, 20, 0.5, true},
      {"I at +rate_bound", {}, {1.3, -0.4, 0.5, lb}, 0.1, 20, 0.5, true},
      {"I at -rate_bound", {}, {1.3, -0.4, -0.5, lb}, 0.1, 20, 0.5, true},
      {"W beyond rate_bound", {}, {1.3, std::nextafter(-0.5, -inf), 0.2, lb},
       0.1, 20, 0.5, false},
      {"I beyond rate_bound", {}, {1.3, -0.4, std::nextafter(0.5, inf), lb},
       0.1, 20, 0.5, false},
      {"tied I at rate_bound", {0, 0, 1, 0, 0}, {1.3, -0.5, lb}, 0.1, 20,
       0.5, true},
      {"tied I beyond rate_bound", {0, 0, 1, 0, 0},
       {1.3, std::nextafter(-0.5, -inf), lb}, 0.1, 20, 0.5, false},
      {"NaN W", {}, {1.3, nan, 0.2, lb}, 0.1, 20, 60, false},
      {"NaN I", {}, {1.3, -0.4, nan, lb}, 0.1, 20, 60, false},
      {"NaN log beta", {}, {1.3, -0.4, 0.2, nan}, 0.1, 20, 60, false},
      {"log beta +inf", {}, {1.3, -0.4, 0.2, inf}, 0.1, 20, 60, false},
      {"log beta -inf", {}, {1.3, -0.4, 0.2, -inf}, 0.1, 20, 60, false},
      {"infinite W", {}, {1.3, -inf, 0.2, lb}, 0.1, 20, 60, false},
      {"held shape above shape_max", {0, 0, 0, 1, 50}, {1.3, -0.4, 0.2},
       0.1, 20, 60, true},
      {"held shape below shape_min", {0, 0, 0, 1, 0.05}, {1.3, -0.4, 0.2},
       0.1, 20, 60, true},
  };
  for (const box_case& t : cases) {
    SCOPED_TRACE(t.what);
    fit_context c = raw_context(sample60, 60, t.f);
    c.shape_min = t.shape_min;
    c.shape_max = t.shape_max;
    c.rate_bound = t.rate_bound;
    const double v = fit_objective(t.x, c);
    if (t.admissible) {
      int k = 0;
      const double mu = t.x[k++];
      const double W = t.x[k++];
      const double I = c.symmetric ? W : t.x[k++];
      const double beta = c.fixed_shape ? std::exp(std::log(c.shape_value))
                                        : std::exp(t.x[k++]);
      EXPECT_TRUE(
          same_bits(v, -pelorn::context_loglik(c, mu, W, I, beta)));
      EXPECT_FALSE(same_bits(v, objective_penalty));
    } else {
      EXPECT_TRUE(same_bits(v, objective_penalty));
    }
  }
}

// Log-likelihoods that are not finite fold into the very same penalty.
TEST(FitObjective, NonFiniteLogLikelihoodGivesThePenalty) {
  const double with_nan[3] = {1.0, nan, 2.0};
  const double with_inf[3] = {1.0, inf, 2.0};
  const double two[2] = {1.0, 2.0};
  struct nonfinite_case {
    const char* what;
    const double* angles;
    int n;
    flags f;
    double x[4];
  };
  const nonfinite_case cases[] = {
      {"NaN angle", with_nan, 3, {}, {1.3, -0.4, 0.2, 0.15}},
      {"infinite angle", with_inf, 3, {}, {1.3, -0.4, 0.2, 0.15}},
      {"NaN location", two, 2, {}, {nan, -0.4, 0.2, 0.15}},
      {"held NaN location", two, 2, {1, nan, 0, 0, 0}, {-0.4, 0.2, 0.15}},
      // Rates e^60 and beta = 20: the kernel at distance 1 underflows and
      // the log-density is -inf.
      {"density zero", two, 2, {1, 1.0, 1, 1, 20}, {60}},
      {"held NaN shape", two, 2, {0, 0, 0, 1, nan}, {1.3, -0.4, 0.2}},
      {"held negative shape", two, 2, {0, 0, 0, 1, -1}, {1.3, -0.4, 0.2}},
  };
  for (const nonfinite_case& t : cases) {
    SCOPED_TRACE(t.what);
    const fit_context c = raw_context(t.angles, t.n, t.f);
    EXPECT_TRUE(same_bits(fit_objective(t.x, c), objective_penalty));
  }
  // The density-zero case really is -inf and not merely a penalised point.
  const fit_context c = raw_context(two, 2, {1, 1.0, 1, 1, 20});
  EXPECT_EQ(pelorn::context_loglik(c, 1.0, 60, 60, 20), -inf);
}

// An empty sample has log-likelihood 0; negated, every admissible point
// gives -0. As the likelihood cannot tell such points apart, the box alone
// must reject the others, NaN coordinates included.
TEST(FitObjective, EmptySampleGivesNegativeZero) {
  const fit_context c = raw_context(nullptr, 0);
  const double inside[][4] = {
      {1.3, -0.4, 0.2, 0.15}, {0, 0, 0, 0}, {-7, 60, -60, std::log(20.0)}};
  for (const auto& x : inside) {
    const double v = fit_objective(x, c);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(std::signbit(v));
  }
  const double outside[][4] = {{1.3, 61, 0.2, 0.15},
                               {1.3, -0.4, -61, 0.15},
                               {1.3, -0.4, 0.2, std::log(25.0)},
                               {1.3, nan, 0.2, 0.15},
                               {1.3, -0.4, nan, 0.15},
                               {1.3, -0.4, 0.2, nan}};
  for (const auto& x : outside)
    EXPECT_TRUE(same_bits(fit_objective(x, c), objective_penalty));
}

// ---------------------------------------------------------------------------
// The local optimizer

// Minima found by R's optim (Nelder-Mead, restarted until it no longer
// improves) on the same objective from the same starts:
//
//   nll <- function(mu, W, I, beta) {
//     sigma <- 1 / (exp(W) + exp(I)); p <- 1 / (exp(I - W) + 1)
//     .C(pelorn:::C_drel_nll, x, length(x), mu, sigma, beta, p, 64L,
//        out = double(1), NAOK = TRUE)$out
//   }
//   box <- function(W, I, b)
//     b >= 0.1 && b <= 20 && abs(W) <= 60 && abs(I) <= 60
//   f4 <- function(v) { b <- exp(v[4]); if (!box(v[2], v[3], b)) return(1e10)
//                       nll(v[1], v[2], v[3], b) }
//   f2 <- function(v) nll(v[1], v[2], v[2], 1.6)   # symmetric, beta 1.6
//   f1 <- function(v) nll(1, v[1], v[1], 1.6)      # also mu held at 1
//   polish <- function(f, start) {
//     ctl <- list(reltol = 1e-15, maxit = 1e5)
//     r <- optim(start, f, method = "Nelder-Mead", control = ctl)
//     repeat { s <- optim(r$par, f, method = "Nelder-Mead", control = ctl)
//              if (!(s$value < r$value)) break; r <- s }
//     r
//   }
//   polish(f4, c(0.8, -1, 0.5, 0.5))
//   polish(f2, c(1.2, log(0.5 / 0.7)))
//   optim(log(0.5 / 0.7), f1, method = "Brent", lower = -5, upper = 5,
//         control = list(reltol = 1e-15))
struct reference_case {
  const char* what;
  flags f;
  double start[4];
  double value;
  double par[4];
};

const reference_case references[] = {
    {"nothing held",
     {},
     {0.8, -1, 0.5, 0.5},
     93.347079506666404,
     {0.12475876734283886, -1.1837154899597935, 1.7108103298389543,
      0.7559607131957693}},
    {"symmetric, shape held",
     {0, 0, 1, 1, 1.6},
     {1.2, -0.33647223662121289},
     96.529326567745201,
     {1.4158921063340348, -0.47089711145007873}},
    {"location, rates and shape held",
     {1, 1.0, 1, 1, 1.6},
     {-0.33647223662121289},
     99.014301789142536,
     {-0.53826545580676821}},
};

TEST(LocalMinimize, ReachesTheReferenceMinimum) {
  for (const reference_case& t : references) {
    SCOPED_TRACE(t.what);
    const fit_context c = raw_context(sample60, 60, t.f);
    const int d = dim(c);
    double x[4];
    std::memcpy(x, t.start, sizeof x);
    int evals = 0;
    const double v = local_minimize(c, x, d, 8000, 1e-8, 1e-10, &evals);
    EXPECT_NEAR(v, t.value, 1e-7 * t.value);
    for (int j = 0; j < d; ++j) EXPECT_NEAR(x[j], t.par[j], 1e-4) << j;
    // The value returned is the objective at the point returned.
    EXPECT_TRUE(same_bits(v, fit_objective(x, c)));
    EXPECT_GT(evals, d + 1);
    EXPECT_LE(evals, 8000 + d + 1);

    std::memcpy(x, t.start, sizeof x);
    const double v2 = local_minimize_twice(c, x, &evals);
    EXPECT_NEAR(v2, t.value, 1e-7 * t.value);
    for (int j = 0; j < d; ++j) EXPECT_NEAR(x[j], t.par[j], 1e-4) << j;
  }
}

// Two runs in a row: the second starts from the first's result, so it can
// only improve on it, and both add to the caller's counter.
TEST(LocalMinimize, TwiceIsTwoRunsAndNeverWorse) {
  const double starts[][4] = {
      {1.2, -0.5596157879354227, -0.15415067982725836, 0.69314718055994529},
      {0.8, -1, 0.5, 0.5},
      {3, 0, 0, 0}};
  for (const auto& start : starts) {
    const fit_context c = raw_context(sample60, 60);
    double x1[4], x2[4];
    std::memcpy(x1, start, sizeof x1);
    std::memcpy(x2, start, sizeof x2);
    int e1 = 0;
    const double first = local_minimize(c, x1, 4, 8000, 1e-8, 1e-10, &e1);
    const double second = local_minimize(c, x1, 4, 8000, 1e-8, 1e-10, &e1);
    EXPECT_LE(second, first);
    int e2 = 5;
    const double twice = local_minimize_twice(c, x2, &e2);
    EXPECT_TRUE(same_bits(twice, second));
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(same_bits(x2[j], x1[j])) << j;
    EXPECT_EQ(e2, 5 + e1);
  }
}

// With a cap of at most d + 1 only the initial simplex is evaluated, and
// its best vertex comes back: x stepped by 5 % in one coordinate, or by
// 0.00025 where x is zero, whichever is best, the start itself on ties.
TEST(LocalMinimize, CapAtSimplexSizeReturnsBestInitialVertex) {
  // winner: the vertex of smallest value (0 the start, i + 1 the start
  // stepped in coordinate i), so that the steps show in the result.
  struct start_case {
    const char* what;
    flags f;
    double x[4];
    int winner;
  };
  const start_case cases[] = {
      {"nothing held", {}, {1.2, -0.56, -0.15, 0.69}, 2},
      {"zero location", {}, {0, -0.56, -0.15, 0.69}, 2},
      {"zero W, shape held", {0, 0, 0, 1, 1.6}, {1.4, 0, -0.8}, 1},
      {"zero log beta", {1, 1.2, 0, 0, 0}, {-0.4, 0.17, 0}, 2},
      {"W alone", {1, 1.0, 1, 1, 1.6}, {-0.4}, 1},
      {"W alone at zero", {1, 1.0, 1, 1, 1.6}, {0}, 0},
      {"zero location stepped by 0.00025", {0, 0, 1, 1, 1.6}, {0, 0}, 1},
  };
  for (const start_case& t : cases) {
    SCOPED_TRACE(t.what);
    const fit_context c = raw_context(sample60, 60, t.f);
    const int d = dim(c);
    // The initial simplex built independently; the winner is the first
    // vertex of smallest value.
    double best[4];
    std::memcpy(best, t.x, sizeof best);
    double fbest = fit_objective(t.x, c);
    int winner = 0;
    for (int i = 0; i < d; ++i) {
      double v[4];
      std::memcpy(v, t.x, sizeof v);
      v[i] = t.x[i] == 0 ? 0.00025 : t.x[i] * 1.05;
      const double fv = fit_objective(v, c);
      if (fv < fbest) {
        fbest = fv;
        winner = i + 1;
        std::memcpy(best, v, sizeof best);
      }
    }
    ASSERT_EQ(winner, t.winner);
    for (int cap : {-1, 0, 1, d + 1}) {
      double x[4];
      std::memcpy(x, t.x, sizeof x);
      int evals = 100;
      const double got = local_minimize(c, x, d, cap, 1e-8, 1e-10, &evals);
      EXPECT_EQ(evals, 100 + d + 1) << cap;
      EXPECT_TRUE(same_bits(got, fbest)) << cap;
      for (int j = 0; j < d; ++j) EXPECT_TRUE(same_bits(x[j], best[j])) << j;
    }
  }
}

// With the tolerances at zero the search cannot converge on this sample
// within the caps used here (it needs more than 120 evaluations even over W
// alone): it stops at the first iteration that reaches
// the cap, overrunning it by at most d + 1, and adds exactly its own
// evaluations to the counter.
TEST(LocalMinimize, EvaluationCapIsKept) {
  const flags shapes[] = {{}, {0, 0, 1, 0, 0}, {1, 1.0, 1, 1, 1.6}};
  for (const flags& f : shapes) {
    const fit_context c = raw_context(sample60, 60, f);
    const int d = dim(c);
    for (int cap : {d + 2, 10, 37, 100}) {
      double x[4] = {0.9, -0.3, 0.1, 0.4};
      int evals = 1000;
      local_minimize(c, x, d, cap, 0, 0, &evals);
      EXPECT_GE(evals - 1000, cap) << d << " " << cap;
      EXPECT_LE(evals - 1000, cap + d + 1) << d << " " << cap;
    }
  }
}

// A flat landscape: every vertex and every trial point has the same value
// (the penalty, or -0 for an empty sample). No trial point is then strictly
// better, so each iteration is a reflection, an inside contraction that
// ties and a shrink toward v_0 (2 + d evaluations), until the largest
// offset, 5 % of the largest component, is at most tol_x. The start comes
// back unchanged.
//
// Start (1, 2, 2, 0.5): the offset is 2 * 1.05 - 2 = 0.1 and halves with
// every shrink; 0.1 / 2^24 < 1e-8 < 0.1 / 2^23, so 24 iterations and
// 5 + 24 * 6 = 149 evaluations. With a cap of 50 the run stops after the
// first iteration that reaches it: 5 + 8 * 6 = 53.
TEST(LocalMinimize, FlatLandscapeShrinksToTheStart) {
  struct flat_case {
    const char* what;
    bool empty;  // empty sample instead of the real one
    double shape_min, rate_bound;
    int cap;
    int evals;
  };
  const flat_case cases[] = {
      {"rate bound below every |W|", false, 0.1, 1.0, 8000, 149},
      {"shape bounds exclude every shape", false, 100, 60, 8000, 149},
      {"empty sample", true, 0.1, 60, 8000, 149},
      {"rate bound below every |W|, capped", false, 0.1, 1.0, 50, 53},
      {"empty sample, capped", true, 0.1, 60, 50, 53},
  };
  for (const flat_case& t : cases) {
    SCOPED_TRACE(t.what);
    fit_context c =
        t.empty ? raw_context(nullptr, 0) : raw_context(sample60, 60);
    c.shape_min = t.shape_min;
    c.rate_bound = t.rate_bound;
    const double start[4] = {1, 2, 2, 0.5};
    double x[4];
    std::memcpy(x, start, sizeof x);
    int evals = 0;
    const double v = local_minimize(c, x, 4, t.cap, 1e-8, 1e-10, &evals);
    EXPECT_EQ(evals, t.evals);
    EXPECT_TRUE(same_bits(v, t.empty ? -0.0 : objective_penalty));
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(same_bits(x[j], start[j])) << j;
  }
}

// Ties on the two-valued landscape of an empty sample (-0 inside the box
// |W| <= 1, the penalty outside), over W alone.
//
// Start 1: v_1 = 1.05 is outside. The reflection 0.95 ties with f_0 (no
// expansion) and beats f_1, so the outside contraction 0.975 is tried; it
// ties with the reflection and is accepted. From then on every iteration is
// a reflection, a contraction that ties with f_1 and is rejected, and a
// shrink (3 evaluations), until the offset 0.025 / 2^k is at most 1e-8:
// k = 22. In all 2 + 2 + 22 * 3 = 70 evaluations; W = 1 comes back. The
// start -1 mirrors every step.
//
// Start 1.02: both vertices are outside; the reflection
// r = 2 * 1.02 - 1.071 = 0.969 is inside and its expansion 0.918 only ties
// with it, so r is kept (2 + 2). The next reflection 0.918 ties with
// f_0 = f_(d-1) and leads to the outside contraction 0.9435, accepted on
// the tie (2 more); the offset 0.0255 then needs 22 shrinks: 72 in all,
// and r comes back.
TEST(LocalMinimize, TiesFollowTheComparisonRules) {
  struct tie_case {
    double start;
    int evals;
    double result;
  };
  const tie_case cases[] = {
      {1.0, 70, 1.0},
      {-1.0, 70, -1.0},
      {1.02, 72, (1.02 + 1.02) - 1.02 * 1.05},
  };
  fit_context c = raw_context(nullptr, 0, {1, 0.0, 1, 1, 1.0});
  c.rate_bound = 1;
  for (const tie_case& t : cases) {
    SCOPED_TRACE(t.start);
    double x[1] = {t.start};
    int evals = 0;
    const double v = local_minimize(c, x, 1, 8000, 1e-8, 1e-10, &evals);
    EXPECT_EQ(evals, t.evals);
    EXPECT_TRUE(same_bits(v, -0.0));
    EXPECT_TRUE(same_bits(x[0], t.result));
  }
}

// A NaN component stays NaN in every vertex, so every point is penalised;
// it neither raises the convergence measures nor keeps the run going,
// wherever it sits in the vector.
//   - Over W alone the simplex is all NaN and the run stops at once.
//   - Beside a finite coordinate 0.5 the flat landscape shrinks that
//     coordinate's offset 0.025 until it is at most 1e-8: 22 shrinks of
//     2 + 2 evaluations.
//   - With both tolerances 0 only the collapse test can stop the run: the
//     relative offset 0.025 / 1.5 / 2^k is at most 2e-15 for k = 43.
TEST(LocalMinimize, NaNStartIsReturnedWithThePenalty) {
  struct nan_case {
    flags f;
    double x[2];
    double tol;
    int evals;
  };
  const flags w_alone = {1, 1.0, 1, 1, 1.6};
  const flags mu_and_w = {0, 0, 1, 1, 1.6};
  const nan_case cases[] = {
      {w_alone, {nan}, 1e-8, 2},
      {mu_and_w, {nan, 0.5}, 1e-8, 3 + 22 * 4},
      {mu_and_w, {0.5, nan}, 1e-8, 3 + 22 * 4},
      {mu_and_w, {nan, 0.5}, 0, 3 + 43 * 4},
      {mu_and_w, {0.5, nan}, 0, 3 + 43 * 4},
  };
  for (const nan_case& t : cases) {
    const fit_context c = raw_context(sample60, 60, t.f);
    const int d = dim(c);
    SCOPED_TRACE(testing::Message() << "d " << d << " x " << t.x[0] << " "
                                    << t.x[1] << " tol " << t.tol);
    double x[2];
    std::memcpy(x, t.x, sizeof x);
    int evals = 0;
    const double v = local_minimize(c, x, d, 8000, t.tol, t.tol, &evals);
    EXPECT_EQ(evals, t.evals);
    EXPECT_TRUE(same_bits(v, objective_penalty));
    for (int j = 0; j < d; ++j) {
      if (std::isnan(t.x[j]))
        EXPECT_TRUE(std::isnan(x[j])) << j;
      else
        EXPECT_TRUE(same_bits(x[j], t.x[j])) << j;
    }
  }
}

}  // namespace
