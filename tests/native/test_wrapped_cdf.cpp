#include <gtest/gtest.h>

#include "test_support.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::two_pi;
typedef long double ld;

using test_support::inf;
using test_support::nan;

using test_support::bits;

void expect_same_bits(double expected, double actual) {
  EXPECT_EQ(bits(expected), bits(actual)) << "expected " << expected << ", got " << actual;
}

// ---------------------------------------------------------------------------
// Gauss-Legendre rules computed here by Newton's method on the Legendre
// polynomial in long double, nodes in descending order.

struct Rule {
  std::vector<ld> node, weight;
};

Rule legendre_rule(int n) {
  Rule r;
  for (int i = 1; i <= n; ++i) {
    ld x = std::cos(M_PIl * (i - 0.25L) / (n + 0.5L));
    ld dp = 0;
    for (int iter = 0; iter < 100; ++iter) {
      ld p0 = 1, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const ld p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (x * p1 - p0) / (x * x - 1);
      const ld dx = p1 / dp;
      x -= dx;
      if (std::fabs(dx) < 1e-21L) break;
    }
    r.node.push_back(x);
    r.weight.push_back(2 / ((1 - x * x) * dp * dp));
  }
  return r;
}

struct Rule20 {
  double node[20], weight[20];
};

const Rule20& rule20() {
  static const Rule20 table = [] {
    const Rule r = legendre_rule(20);
    Rule20 t;
    for (int i = 0; i < 20; ++i) {
      t.node[i] = static_cast<double>(r.node[i]);
      t.weight[i] = static_cast<double>(r.weight[i]);
    }
    return t;
  }();
  return table;
}

TEST(WrappedCdfRule, NewtonRuleHasTheQuotedValues) {
  const Rule20& r = rule20();
  EXPECT_EQ(r.node[0], 0.9931285991850949);
  EXPECT_EQ(r.node[19], -0.9931285991850949);
  EXPECT_EQ(r.weight[0], 0.017614007139152118);
  EXPECT_EQ(r.weight[19], 0.017614007139152118);
  EXPECT_EQ(r.weight[9], 0.15275338713072584);
  EXPECT_EQ(r.weight[10], 0.15275338713072584);
  for (int i = 1; i < 20; ++i) EXPECT_LT(r.node[i], r.node[i - 1]);
}

// ---------------------------------------------------------------------------
// The algorithm as written, recomputing every constant on every call and
// calling the plain incomplete gamma function. The library's prepared forms
// must reproduce it bit for bit.

namespace plain {

double one_sided_arc_prob(double s, double b, double c, double beta, int n) {
  const double* xi = rule20().node;
  const double* w = rule20().weight;
  if (!(b > 0)) return 0;
  if (s < 0) s = 0;
  const double alpha = 1 / beta;
  const double h = b / 2;
  const double L = std::log(beta) + c - std::lgamma(1 / beta);
  double P_lo, Q_lo, lQ_lo, P_hi, Q_hi, lQ_hi;

  double S0;
  long long K0;
  if (b < 0.01) {
    const double log_z_hi = beta * (std::log(s + b) + c);
    const double z_hi = std::exp(log_z_hi);
    const double g = beta * b * z_hi;
    if (s > 0 && b < s && g / s < 1) {
      double sum = 0;
      for (int i = 0; i < 20; ++i) {
        const double y = s + h * (1 + xi[i]);
        sum += w[i] * std::exp(L - std::exp(beta * (std::log(y) + c)));
      }
      S0 = h * sum;
    } else {
      double log_z_lo = -inf, z_lo = 0;
      if (s > 0) {
        log_z_lo = beta * (std::log(s) + c);
        z_lo = std::exp(log_z_lo);
      }
      pelorn::gamma_inc(alpha, z_lo, log_z_lo, &P_lo, &Q_lo, &lQ_lo);
      pelorn::gamma_inc(alpha, z_hi, log_z_hi, &P_hi, &Q_hi, &lQ_hi);
      S0 = (Q_hi < 0.5) ? Q_lo - Q_hi : P_hi - P_lo;
    }
    K0 = 1;
  } else if (n <= 0) {
    S0 = 0;
    K0 = n;
  } else {
    double S = 0;
    // Turns under a flat top with a sharp edge, and on its fall, are summed
    // exactly past n.
    const bool sharp = beta > 1 &&
        !((6.283185307179586 * beta) * std::exp(c) <= (beta > 8 ? 0.35 : 0.5));
    long long k = 0;
    for (;; ++k) {
      const double y_lo = two_pi * k + s;
      const double y_hi = y_lo + b;
      double log_z_lo = -inf, z_lo = 0;
      if (y_lo > 0) {
        log_z_lo = beta * (std::log(y_lo) + c);
        z_lo = std::exp(log_z_lo);
      }
      if (k >= n && !(sharp && z_lo < 40 && k < static_cast<long long>(n) + 999999)) break;
      const double log_z_hi = beta * (std::log(y_hi) + c);
      const double z_hi = std::exp(log_z_hi);
      pelorn::gamma_inc(alpha, z_lo, log_z_lo, &P_lo, &Q_lo, &lQ_lo);
      pelorn::gamma_inc(alpha, z_hi, log_z_hi, &P_hi, &Q_hi, &lQ_hi);
      if (Q_hi < 0.5) {
        S = S + (Q_lo - Q_hi);
        if (Q_hi <= 1e-17 * S || Q_hi < 1e-300) return S;
      } else {
        S = S + (P_hi - P_lo);
        if (Q_hi <= 1e-17 * S) return S;
      }
    }
    S0 = S;
    K0 = k;
  }

  const double r = S0 / b;
  double G = 0;
  for (int i = 0; i < 20; ++i) {
    const double y = s + h * (1 + xi[i]);
    double T = 0;
    for (long long k = K0; k <= K0 + 999999; ++k) {
      const double u = two_pi * k + y;
      double log_z = beta * (std::log(u) + c);
      const double z = std::exp(log_z);
      const double phi = std::exp(L - z);
      double corr, err;
      const bool edge_gentle = !(beta > 1 && z < 1) ||
          (6.283185307179586 * beta) * std::exp(c) <= (beta > 8 ? 0.35 : 0.5);
      if (edge_gentle && pelorn::euler_maclaurin_tail(u, z, beta, &corr, &err) == 1) {
        double P, Q, log_Q;
        pelorn::gamma_inc(alpha, z, log_z, &P, &Q, &log_Q);
        const double E = std::exp(log_Q - 1.8378770664093453);
        if ((r + T + E) * 1e-16 >= err * phi) {
          T = corr * phi + (E + T);
          break;
        }
      }
      T = T + phi;
      if ((r + T) * 1e-18 >= phi || phi == 0) break;
    }
    G = G + w[i] * T;
  }
  return S0 + h * G;
}

double wrapped_cdf(double x, double len, double mu, double W, double I, double beta, int n) {
  const double wR = 1 / (1 + std::exp(W - I));
  const double wL = 1 / (1 + std::exp(I - W));
  double s = std::fmod(x - mu, two_pi);
  if (s < 0) s += two_pi;
  if (s >= two_pi) s -= two_pi;
  double sum = 0;
  if (s + len <= two_pi) {
    sum += wR * one_sided_arc_prob(s, len, W, beta, n);
    sum += wL * one_sided_arc_prob(two_pi - s - len, len, I, beta, n);
  } else {
    const double d1 = two_pi - s;
    const double d2 = len - (two_pi - s);
    sum += wR * one_sided_arc_prob(s, d1, W, beta, n);
    sum += wL * one_sided_arc_prob(two_pi - s - d1, d1, I, beta, n);
    sum += wR * one_sided_arc_prob(0, d2, W, beta, n);
    sum += wL * one_sided_arc_prob(two_pi - 0 - d2, d2, I, beta, n);
  }
  return sum;
}

double wcdf(double x, double mu, double sigma, double beta, double p, int n) {
  if (std::isnan(x)) return nan;
  if (x <= 0) return 0;
  if (x >= two_pi) return 1;
  // A probability is kept within [0, 1] against the rounding of its pieces.
  const double v =
      wrapped_cdf(0, x, mu, std::log(p / sigma), std::log((1 - p) / sigma), beta, n);
  return v > 1 ? 1 : (v < 0 ? 0 : v);
}

double wquant(double u, double mu, double sigma, double beta, double p, int n) {
  const double W = std::log(p / sigma), I = std::log((1 - p) / sigma);
  const double F0 = wrapped_cdf(0, 1e-300, mu, W, I, beta, n);
  if (std::isnan(u)) return nan;
  if (u <= 0) return 0;
  if (u >= 1) return two_pi;
  if (u <= F0) return (u / F0) * 1e-300;
  double lo = 1e-300, hi = two_pi;
  for (int evals = 0; evals < 300;) {
    const double m = (hi > 4 * lo) ? std::sqrt(lo) * std::sqrt(hi) : (lo + hi) * 0.5;
    if (m <= lo || m >= hi) break;
    const double F = (m <= 0) ? 0 : (m >= two_pi) ? 1 : wrapped_cdf(0, m, mu, W, I, beta, n);
    ++evals;
    if (u > F) {
      lo = m;
    } else {
      hi = m;
    }
  }
  return (lo + hi) * 0.5;
}

}  // namespace plain

// ---------------------------------------------------------------------------
// A law in public parameters and the library's entry points for it.

struct Law {
  double mu, sigma, beta, p;
  double W() const { return pelorn::right_log_rate(sigma, p); }
  double I() const { return pelorn::left_log_rate(sigma, p); }
};

std::ostream& operator<<(std::ostream& os, const Law& l) {
  return os << "mu=" << l.mu << " sigma=" << l.sigma << " beta=" << l.beta << " p=" << l.p;
}

double arc(const Law& l, double x, double len, int tail_from) {
  return pelorn::wrapped_cdf(x, len, l.mu, l.W(), l.I(), l.beta, tail_from);
}

std::vector<double> wcdf(const Law& l, const std::vector<double>& x, int tail_from) {
  std::vector<double> out(x.size(), -7);
  const int n = static_cast<int>(x.size());
  drel_wcdf(x.data(), &n, &l.mu, &l.sigma, &l.beta, &l.p, &tail_from, out.data());
  return out;
}

std::vector<double> wquant(const Law& l, const std::vector<double>& u, int tail_from) {
  std::vector<double> out(u.size(), -7);
  const int n = static_cast<int>(u.size());
  drel_wquant(u.data(), &n, &l.mu, &l.sigma, &l.beta, &l.p, &tail_from, out.data());
  return out;
}

double wcdf1(const Law& l, double x, int tail_from) { return wcdf(l, {x}, tail_from)[0]; }
double wquant1(const Law& l, double u, int tail_from) { return wquant(l, {u}, tail_from)[0]; }

// The laws of the comparison grid: narrow, moderate and very wide scales,
// shapes from heavy-tailed to nearly uniform on an interval, both skews.
std::vector<Law> grid_laws(double mu) {
  std::vector<Law> laws;
  for (double sigma : {0.3, 1.0, 20.0})
    for (double beta : {0.3, 0.5, 1.0, 2.0, 3.0, 8.0})
      for (double p : {0.2, 0.5, 0.8}) laws.push_back({mu, sigma, beta, p});
  return laws;
}

// ---------------------------------------------------------------------------
// Bit-for-bit agreement of the prepared forms with the plain algorithm.

struct Arc {
  double x, len;
};

// Arcs placed relative to the location so that every regime is reached:
// short arcs at the location, just past it (length at least the start),
// farther out (rule or exact by steepness), on the left side; arcs at the
// short-arc limit; arcs that cross the location or angle 0; whole circles.
std::vector<Arc> grid_arcs(double mu) {
  return {{0, 0.3},
          {0, two_pi},
          {mu, 0.004},
          {mu + 0.002, 0.003},
          {mu + 0.5, 0.003},
          {mu + 2.5, 1e-6},
          {mu - 0.02, 0.004},
          {mu - 0.001, 0.005},
          {mu + 3, 0.01},
          {mu + 3, 0.0099999},
          {6.0, 0.8},
          {mu + 1, two_pi},
          {2.0, 1.5},
          {mu - 1, 0.7},
          {mu, two_pi - 1e-9},
          {mu + 0.25, 1e-300},
          {std::nextafter(mu, -inf), 0.3}};
}

TEST(WrappedCdfExactness, PreparedFormsReproduceThePlainAlgorithm) {
  for (double mu : {1.3, -2.0}) {
    for (const Law& l : grid_laws(mu)) {
      const double W = l.W(), I = l.I();
      pelorn::wrap_params wp;
      pelorn::wrap_params_init(&wp, l.mu, W, I, l.beta);
      const pelorn::side_masses m = pelorn::wrap_side_masses(W, I);
      EXPECT_EQ(m.right, 1 / (1 + std::exp(W - I)));
      EXPECT_EQ(m.left, 1 / (1 + std::exp(I - W)));
      for (int n : {0, 1, 64}) {
        for (const Arc& a : grid_arcs(mu)) {
          SCOPED_TRACE(testing::Message() << l << " n=" << n << " x=" << a.x << " len=" << a.len);
          const double expected = plain::wrapped_cdf(a.x, a.len, l.mu, W, I, l.beta, n);
          expect_same_bits(expected, pelorn::wrapped_cdf(a.x, a.len, l.mu, W, I, l.beta, n));
          expect_same_bits(expected, pelorn::wrapped_cdf(a.x, a.len, wp, m, n));
        }
      }
    }
  }
}

TEST(WrappedCdfExactness, OneSidedFormsReproduceThePlainAlgorithm) {
  // Starts and lengths straight on the one-sided variable, including the
  // corner cases: negative starts, empty and infinite lengths, arcs reaching
  // the end of the turn. (A NaN start is left out: the plain algorithm runs
  // every periodized sum to its cap of a million turns.) Rate 4.4 with beta = 2 puts
  // [6, 6.05] so far out that its upper tail is below 1e-300 but not below
  // 1e-17 of the arc; beta = 100 on the slowest rate gives power terms that
  // underflow to 0 in the periodized sum.
  const Arc arcs[] = {
      {0, 0.5},   {-1, 0.5},     {-0.0, 0.004}, {0.001, 0.004}, {0.004, 0.001}, {3, 0.002},
      {3, 1e-12}, {6.28, 0.003}, {1, 0.01},     {1, 2.5},       {0, two_pi},    {5.5, two_pi - 5.5},
      {2, 0},     {2, -1},       {2, nan},      {0.5, inf},     {6.0, 0.05}};
  for (double c : {std::log(0.8 / 0.3), 0.0, std::log(0.2 / 20.0), -12.0, std::log(4.4)}) {
    for (double beta : {0.3, 0.5, 1.0, 2.0, 3.0, 8.0, 100.0}) {
      const double inv = 1 / beta;
      const pelorn::wrap_side side = {c, beta, inv, pelorn::log_gamma(inv), std::log(beta)};
      for (int n : {0, 1, 2, 64}) {
        for (const Arc& a : arcs) {
          SCOPED_TRACE(testing::Message() << "c=" << c << " beta=" << beta << " n=" << n
                                          << " s=" << a.x << " b=" << a.len);
          const double expected = plain::one_sided_arc_prob(a.x, a.len, c, beta, n);
          expect_same_bits(expected, pelorn::one_sided_arc_prob(a.x, a.len, c, beta, n));
          expect_same_bits(expected, pelorn::one_sided_arc_prob(a.x, a.len, side, n));
        }
      }
    }
  }
}

TEST(WrappedCdfExactness, RoutinesReproduceThePlainAlgorithm) {
  const std::vector<double> x = {0.001, 0.5, 1.3, 1.3000001, 3.0, 5.0, 6.2831};
  const std::vector<double> u = {1e-9, 0.5, 0.97};
  for (const Law& l : grid_laws(1.3)) {
    for (int n : {0, 1, 64}) {
      SCOPED_TRACE(testing::Message() << l << " n=" << n);
      const std::vector<double> F = wcdf(l, x, n);
      for (std::size_t i = 0; i < x.size(); ++i)
        expect_same_bits(plain::wcdf(x[i], l.mu, l.sigma, l.beta, l.p, n), F[i]);
      if (n == 0) continue;  // the search is the same whatever tail_from says
      const std::vector<double> q = wquant(l, u, n);
      for (std::size_t i = 0; i < u.size(); ++i)
        expect_same_bits(plain::wquant(u[i], l.mu, l.sigma, l.beta, l.p, n), q[i]);
    }
  }
}

// ---------------------------------------------------------------------------
// Independent references.

// One-sided law of rate lambda and shape 1/2, 1 or 2, whose distribution
// function has a closed form: P(2, z) = 1 - e^-z (1 + z), P(1, z) = 1 - e^-z
// and P(1/2, z) = erf(sqrt z).
struct ClosedForm {
  ld lambda;
  double beta;

  ld density(ld y) const {
    const ld t = lambda * y;
    if (beta == 1) return lambda * std::exp(-t);
    if (beta == 2) return 2 * lambda / std::sqrt(M_PIl) * std::exp(-t * t);
    const ld z = std::sqrt(t);
    return lambda / 2 * std::exp(-z);  // beta = 1/2: Gamma(2) = 1
  }
  ld lower(ld y) const {
    const ld t = lambda * y;
    if (beta == 1) return -std::expm1(-t);
    if (beta == 2) return std::erf(t);
    const ld z = std::sqrt(t);
    if (z > 0.5L) return 1 - std::exp(-z) * (1 + z);
    // 1 - e^-z (1 + z) = sum over k >= 2 of (-1)^k (k - 1) z^k / k!
    ld term = z * z / 2, sum = 0;
    for (int k = 2; k < 40; ++k) {
      sum += (k - 1) * term;
      term *= -z / (k + 1);
    }
    return sum;
  }
  ld upper(ld y) const {
    const ld t = lambda * y;
    if (beta == 1) return std::exp(-t);
    if (beta == 2) return std::erfc(t);
    const ld z = std::sqrt(t);
    return std::exp(-z) * (1 + z);
  }

  // Mass of [lo, lo + b]. An arc short against its distance from the
  // origin, where a difference of the distribution function would cancel,
  // goes by a composite 12-point rule on the analytic density there, with
  // the width b itself rather than a rounded difference of the ends.
  ld mass(ld lo, ld b) const {
    const ld hi = lo + b;
    if (lo > 0 && b < 0.01L && b < lo) {
      static const Rule r12 = legendre_rule(12);
      const int panels = 4;
      const ld width = b / panels;
      ld sum = 0;
      for (int j = 0; j < panels; ++j) {
        const ld mid = lo + (j + 0.5L) * width;
        for (int i = 0; i < 12; ++i) sum += r12.weight[i] * density(mid + width / 2 * r12.node[i]);
      }
      return sum * width / 2;
    }
    if (upper(hi) < 0.5L) return upper(lo) - upper(hi);
    return lower(hi) - lower(lo);
  }

  // The wrapped arc probability summed directly over the turns, with the
  // library's period so that only the summation is compared.
  ld arc(ld s, ld b) const {
    if (s < 0) s = 0;
    ld sum = 0;
    for (long k = 0; k < 100000000; ++k) {
      const ld lo = s + static_cast<ld>(two_pi) * k;
      sum += mass(lo, b);
      const ld rest = upper(lo + b);
      if (rest <= 1e-22L * sum || rest == 0) break;
    }
    return sum;
  }
};

// Probability of the arc [a, a + len] by a composite 16-point rule applied to
// the library's wrapped density, with panels of 2 pi / 64 and, towards every
// copy of the location inside the arc, panels that halve down to 1e-16: there
// the density has a kink or, for shapes below 1, an infinite slope.
ld integrated_arc(const Law& l, double a, double len) {
  static const Rule r16 = legendre_rule(16);
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, l.mu, l.W(), l.I(), l.beta);
  const ld lo = a, hi = static_cast<ld>(a) + len;
  std::vector<ld> cuts = {lo, hi};
  const ld panel = two_pi / 64.0L;
  for (int j = 1; lo + j * panel < hi; ++j) cuts.push_back(lo + j * panel);
  const ld period = 2 * M_PIl;
  for (long j = static_cast<long>(std::floor((lo - l.mu) / period)) - 1;
       l.mu + j * period <= hi + period; ++j) {
    const ld m = l.mu + j * period;
    for (int g = 0; g <= 53; ++g) {
      const ld d = panel * std::ldexp(1.0L, -g);
      for (ld t : {m - d, m, m + d})
        if (t > lo && t < hi) cuts.push_back(t);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  ld sum = 0;
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    const ld mid = (cuts[c] + cuts[c + 1]) / 2, half = (cuts[c + 1] - cuts[c]) / 2;
    ld part = 0;
    for (int i = 0; i < 16; ++i) {
      const double theta = static_cast<double>(mid + half * r16.node[i]);
      part += r16.weight[i] * std::exp(static_cast<ld>(pelorn::wrapped_logpdf(theta, wp, 64)));
    }
    sum += part * half;
  }
  return sum;
}

// One-sided arcs of the closed-form shapes: all regimes (exact turns, the
// rule for short arcs, the periodized sum with its Euler-Maclaurin closing)
// against the direct sum over turns. Short arcs are held to a relative bound,
// long arcs to an absolute one: the exact turns are differences of P or Q,
// whose rounding is relative to the larger of the two.
TEST(WrappedCdfOneSided, ClosedFormShapesAgreeWithDirectSums) {
  const Arc arcs[] = {{0, 0.5},    {0, two_pi},  {0, 0.004},   {0.002, 0.003}, {0.5, 0.004},
                      {1.5, 1e-6}, {3.0, 0.009}, {5.9, 0.006}, {0.7, 0.01},    {2.0, 3.0},
                      {5.0, 1.28}, {0.3, 1.0},   {6.0, 0.25}};
  for (double beta : {0.5, 1.0, 2.0}) {
    for (double sigma : {0.3, 1.0, 20.0}) {
      for (double p : {0.2, 0.5, 0.8}) {
        const double c = std::log(p / sigma);
        const ClosedForm law{std::exp(static_cast<ld>(c)), beta};
        for (const Arc& a : arcs) {
          const ld expected = law.arc(a.x, a.len);
          for (int n : {1, 64}) {
            SCOPED_TRACE(testing::Message() << "beta=" << beta << " sigma=" << sigma << " p=" << p
                                            << " n=" << n << " s=" << a.x << " b=" << a.len);
            const double got = pelorn::one_sided_arc_prob(a.x, a.len, c, beta, n);
            const double tol = (a.len < 0.01) ? 2e-14 * expected : 8e-15;
            EXPECT_NEAR(got, static_cast<double>(expected), tol);
          }
        }
      }
    }
  }
}

// Shapes without a closed form, against the turn-by-turn sum of regularized
// incomplete gamma differences evaluated in 40-digit arithmetic (mpmath
// gammainc, the turns beyond 3000 by its Euler-Maclaurin summation), with the
// period 6.283185307179586 and the log-rates given here. Rates are p / sigma
// for (sigma, p) = (0.3, 0.8), (1, 0.5), (20, 0.2); values below the double
// range are left out.
TEST(WrappedCdfOneSided, AgreesWithHighPrecisionSums) {
  struct Case {
    double s, b, c, beta, expected;
  };
  const Case cases[] = {
      {0.0, 0.5, 0.9808292530117263, 0.3, 1.235818991277920982e-1},
      {1.0, 0.004, 0.9808292530117263, 0.3, 7.6331260138200222166e-4},
      {2.5, 1e-06, 0.9808292530117263, 0.3, 1.5730638308469037285e-7},
      {0.003, 0.005, 0.9808292530117263, 0.3, 1.6965743560740891641e-3},
      {5.0, 1.28, 0.9808292530117263, 0.3, 1.6122116928053941093e-1},
      {0.7, 0.01, 0.9808292530117263, 0.3, 2.0331735798548958268e-3},
      {0.0, 0.5, -0.6931471805599453, 0.3, 8.9691257829528015127e-2},
      {1.0, 0.004, -0.6931471805599453, 0.3, 6.748835614330218089e-4},
      {2.5, 1e-06, -0.6931471805599453, 0.3, 1.5990093164612556891e-7},
      {0.003, 0.005, -0.6931471805599453, 0.3, 9.6427721539539049557e-4},
      {5.0, 1.28, -0.6931471805599453, 0.3, 1.9076678672190616345e-1},
      {0.7, 0.01, -0.6931471805599453, 0.3, 1.7147305813090081493e-3},
      {0.0, 0.5, -4.605170185988091, 0.3, 7.9815401763694441944e-2},
      {1.0, 0.004, -4.605170185988091, 0.3, 6.3783516305821439855e-4},
      {2.5, 1e-06, -4.605170185988091, 0.3, 1.5922388100870395184e-7},
      {0.003, 0.005, -4.605170185988091, 0.3, 7.9880494494436165662e-4},
      {5.0, 1.28, -4.605170185988091, 0.3, 2.0328274307872934259e-1},
      {0.7, 0.01, -4.605170185988091, 0.3, 1.5951480704394303798e-3},
      {0.0, 0.5, 0.9808292530117263, 3.0, 9.8389643065200138463e-1},
      {1.0, 0.004, 0.9808292530117263, 3.0, 6.2097792815103338782e-11},
      {0.003, 0.005, 0.9808292530117263, 3.0, 1.4931230115812110345e-2},
      {0.7, 0.01, 0.9808292530117263, 3.0, 3.8965757444663164563e-5},
      {0.0, 0.5, -0.6931471805599453, 3.0, 2.7887289470893359651e-1},
      {1.0, 0.004, -0.6931471805599453, 3.0, 1.9750365703266678145e-3},
      {2.5, 1e-06, -0.6931471805599453, 3.0, 7.9413912101392962683e-8},
      {0.003, 0.005, -0.6931471805599453, 3.0, 2.7996162340526823061e-3},
      {5.0, 1.28, -0.6931471805599453, 3.0, 9.4003072880935296925e-9},
      {0.7, 0.01, -0.6931471805599453, 3.0, 5.3592667624543066426e-3},
      {0.0, 0.5, -4.605170185988091, 3.0, 8.2154290537442477463e-2},
      {1.0, 0.004, -4.605170185988091, 3.0, 6.5187323740752382419e-4},
      {2.5, 1e-06, -4.605170185988091, 3.0, 1.6029846378236969459e-7},
      {0.003, 0.005, -4.605170185988091, 3.0, 8.2372174975933610452e-4},
      {5.0, 1.28, -4.605170185988091, 3.0, 1.9801860830306254078e-1},
      {0.7, 0.01, -4.605170185988091, 3.0, 1.6349764422102441955e-3},
      {0.0, 0.5, 0.9808292530117263, 8.0, 9.9999924720626086825e-1},
      {0.003, 0.005, 0.9808292530117263, 8.0, 1.4158148861107371963e-2},
      {0.7, 0.01, 0.9808292530117263, 8.0, 1.594195169001336843e-67},
      {0.0, 0.5, -0.6931471805599453, 8.0, 2.6546484107215189921e-1},
      {1.0, 0.004, -0.6931471805599453, 8.0, 2.1153092694704904054e-3},
      {2.5, 1e-06, -0.6931471805599453, 8.0, 1.3691050364006323995e-9},
      {0.003, 0.005, -0.6931471805599453, 8.0, 2.6546529114576523845e-3},
      {0.7, 0.01, -0.6931471805599453, 8.0, 5.3080397383299756713e-3},
      {0.0, 0.5, -4.605170185988091, 8.0, 8.2020873890871100033e-2},
      {1.0, 0.004, -4.605170185988091, 8.0, 6.5108345749413949633e-4},
      {2.5, 1e-06, -4.605170185988091, 8.0, 1.6023923673931038763e-7},
      {0.003, 0.005, -4.605170185988091, 8.0, 8.222747694493216128e-4},
      {5.0, 1.28, -4.605170185988091, 8.0, 1.9831375789202451359e-1},
      {0.7, 0.01, -4.605170185988091, 8.0, 1.6327279571959468e-3},
  };
  for (const Case& k : cases) {
    for (int n : {1, 64}) {
      SCOPED_TRACE(testing::Message() << "s=" << k.s << " b=" << k.b << " c=" << k.c
                                      << " beta=" << k.beta << " n=" << n);
      // Long arcs: the exact turns round relative to the larger tail, and
      // for a steep shape on a wide law the Euler-Maclaurin closing after a
      // single turn is good to some 3e-14.
      const double slack = (k.b < 0.01) ? 0 : (n == 1 ? 5e-14 : 8e-15);
      const double got = pelorn::one_sided_arc_prob(k.s, k.b, k.c, k.beta, n);
      EXPECT_NEAR(got, k.expected, 5e-13 * k.expected + slack);
    }
  }
}

// ---------------------------------------------------------------------------
// The distribution function from angle 0 against closed forms of two
// wrapped laws, computed here in long double from the law on the circle.

// beta = 1: each side is an exponential variable wrapped onto the circle,
// whose probability of [a, a + d] within one turn is a geometric series
// summed: e^(-lambda a) (1 - e^(-lambda d)) / (1 - e^(-2 pi lambda)).
ld wrapped_laplace_cdf(const Law& l, double x) {
  const ld period = two_pi;
  const ld lr = static_cast<ld>(l.p) / l.sigma, ll = (1 - static_cast<ld>(l.p)) / l.sigma;
  auto M = [&](ld lambda, ld a, ld d) {
    return std::exp(-lambda * a) * std::expm1(-lambda * d) / std::expm1(-lambda * period);
  };
  ld m = std::fmod(static_cast<ld>(l.mu), period);
  if (m < 0) m += period;
  ld right, left;  // probabilities of [0, x] under each side alone
  if (x <= m) {
    right = M(lr, period - m, x);
    left = M(ll, m - x, x);
  } else {
    right = M(lr, period - m, m) + M(lr, 0, x - m);
    left = M(ll, 0, m) + M(ll, period - (x - m), x - m);
  }
  return (1 - static_cast<ld>(l.p)) * right + static_cast<ld>(l.p) * left;
}

// beta = 2, p = 1/2: a wrapped normal law with standard deviation
// sqrt(2) sigma, as a sum over the copies of the normal distribution function.
ld wrapped_normal_cdf(const Law& l, double x) {
  const ld sd = std::sqrt(2.0L) * l.sigma;
  auto Phi = [&](ld t) { return std::erfc(-t / (sd * std::sqrt(2.0L))) / 2; };
  ld sum = 0;
  for (int k = -60; k <= 60; ++k) {
    const ld shift = static_cast<ld>(two_pi) * k - l.mu;
    sum += Phi(x + shift) - Phi(shift);
  }
  return sum;
}

TEST(WrappedCdfAccuracy, MatchesWrappedLaplaceAndWrappedNormal) {
  const std::vector<double> x = {1e-9, 0.004, 0.3, 1.0, 2.2, 3.14, 4.0, 5.5, 6.2, 6.283};
  for (double mu : {0.0, 2.2, -1.0, 8.0}) {
    for (double sigma : {0.3, 1.0, 20.0}) {
      for (int n : {1, 64}) {
        for (double p : {0.2, 0.5, 0.8}) {
          const Law l{mu, sigma, 1.0, p};
          SCOPED_TRACE(testing::Message() << l << " n=" << n);
          const std::vector<double> F = wcdf(l, x, n);
          for (std::size_t i = 0; i < x.size(); ++i) {
            const ld expected = wrapped_laplace_cdf(l, x[i]);
            EXPECT_NEAR(F[i], static_cast<double>(expected), 4e-15 + 2e-14 * expected)
                << "x=" << x[i];
          }
        }
        const Law l{mu, sigma, 2.0, 0.5};
        SCOPED_TRACE(testing::Message() << l << " n=" << n);
        const std::vector<double> F = wcdf(l, x, n);
        for (std::size_t i = 0; i < x.size(); ++i) {
          if (x[i] < 0.01) continue;  // the sum of copies cancels for tiny arcs
          EXPECT_NEAR(F[i], static_cast<double>(wrapped_normal_cdf(l, x[i])), 2e-15)
              << "x=" << x[i];
        }
      }
    }
  }
}

// The other shapes of the grid, arcs anywhere on the circle, against the
// integrated density. On the wide law with beta = 8 the Euler-Maclaurin
// closing of the turns after the first is good to about 1e-13 relative (its
// error estimate sees only the flat start of the kernel, not its steep edge
// turns later); with a single exact turn the rule over the second turn adds
// some 1e-13 where the steep edge falls inside it.
TEST(WrappedCdfAccuracy, AgreesWithIntegratedDensity) {
  const double mu = 1.3;
  const Arc arcs[] = {{0, 0.5},        {0, mu},       {0, 4.0},          {0, 6.2},
                      {mu - 0.3, 0.6}, {mu, 0.007},   {mu + 0.3, 0.005}, {mu - 0.004, 0.003},
                      {5.0, 2.0},      {mu + 2, 0.05}};
  for (const Law& l : grid_laws(mu)) {
    if (l.beta == 0.5 || l.beta == 1 || l.beta == 2) continue;  // closed forms above
    for (const Arc& a : arcs) {
      const ld expected = integrated_arc(l, a.x, a.len);
      for (int n : {1, 64}) {
        SCOPED_TRACE(testing::Message() << l << " n=" << n << " x=" << a.x << " len=" << a.len);
        const double rel = (l.beta == 8) ? 3e-13 : 2e-14;
        const double abs = (l.beta == 8 && n == 1) ? 3e-13 : 5e-15;
        EXPECT_NEAR(arc(l, a.x, a.len, n), static_cast<double>(expected), abs + rel * expected);
      }
    }
  }
}

// F(0) = 0 and F(2 pi) = 1 exactly; F non-decreasing; an arc and its
// complement make up the circle. With tail_from >= 1 the first turn is exact,
// and this holds to rounding even where the density has an infinite slope;
// the many exact turns of tail_from = 64 add a few units of rounding. With a
// single exact turn the rule over the second turn is good to only some 3e-13
// when a steep kernel still has mass there (beta = 8, sigma = 1, p = 0.2).
TEST(WrappedCdfProperties, WholeCircleMonotoneAndComplementary) {
  std::vector<double> x;
  for (int i = 0; i <= 200; ++i) x.push_back(two_pi * i / 200);
  x.push_back(1.3 - 1e-12);
  x.push_back(1.3 + 1e-12);
  std::sort(x.begin(), x.end());
  for (const Law& l : grid_laws(1.3)) {
    for (int n : {1, 2, 64}) {
      SCOPED_TRACE(testing::Message() << l << " n=" << n);
      const double tol = (n == 1 && l.beta == 8) ? 5e-13 : 4e-15;
      const std::vector<double> F = wcdf(l, x, n);
      EXPECT_EQ(F.front(), 0);
      EXPECT_EQ(F.back(), 1);
      for (std::size_t i = 1; i < x.size(); ++i) EXPECT_GE(F[i], F[i - 1] - 1e-16) << "x=" << x[i];
      EXPECT_NEAR(arc(l, 0, two_pi, n), 1, tol);
      EXPECT_NEAR(arc(l, 4.1, two_pi, n), 1, tol);
      for (double y : {1e-7, 0.4, 1.3, 1.31, 3.0, 6.0}) {
        EXPECT_NEAR(arc(l, 0, y, n) + arc(l, y, two_pi - y, n), 1, tol) << "x=" << y;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Edge cases.

TEST(WrappedCdfEdges, EmptyArcsHaveProbabilityZero) {
  for (double b : {0.0, -0.0, -1e-300, -1.0, -inf, nan}) {
    for (int n : {0, 1, 64}) {
      SCOPED_TRACE(testing::Message() << "b=" << b << " n=" << n);
      EXPECT_EQ(bits(pelorn::one_sided_arc_prob(0.5, b, 0.0, 2.0, n)), bits(0.0));
      EXPECT_EQ(bits(pelorn::one_sided_arc_prob(0, b, -3.0, 0.3, n)), bits(0.0));
      if (!std::isnan(b)) {
        EXPECT_EQ(bits(pelorn::wrapped_cdf(2.0, b, 1.0, 0.0, -1.0, 1.5, n)), bits(0.0));
      } else {
        // Not the arc from 2 to the location, which splitting would measure.
        EXPECT_TRUE(std::isnan(pelorn::wrapped_cdf(2.0, b, 1.0, 0.0, -1.0, 1.5, n)));
      }
    }
  }
  // A start that is not a number, from an infinite or NaN angle or location,
  // gives pieces of NaN length.
  EXPECT_EQ(pelorn::wrapped_cdf(nan, 0.5, 1.0, 0.0, -1.0, 1.5, 64), 0);
  EXPECT_EQ(pelorn::wrapped_cdf(inf, 0.5, 1.0, 0.0, -1.0, 1.5, 64), 0);
  EXPECT_EQ(pelorn::wrapped_cdf(0.3, 0.5, nan, 0.0, -1.0, 1.5, 64), 0);
  EXPECT_EQ(pelorn::wrapped_cdf(0.3, 0.5, -inf, 0.0, -1.0, 1.5, 64), 0);
}

TEST(WrappedCdfEdges, NegativeStartCountsAsZero) {
  for (double beta : {0.3, 2.0}) {
    for (double b : {0.004, 0.5}) {
      for (int n : {0, 1, 64}) {
        SCOPED_TRACE(testing::Message() << "beta=" << beta << " b=" << b << " n=" << n);
        const double at_zero = pelorn::one_sided_arc_prob(0, b, -0.5, beta, n);
        for (double s : {-1e-300, -0.001, -3.0, -inf})
          expect_same_bits(at_zero, pelorn::one_sided_arc_prob(s, b, -0.5, beta, n));
      }
    }
  }
}

// An arc that ends exactly at the location seen from the left is one piece;
// one ulp longer it is split there, and the pieces add up.
TEST(WrappedCdfEdges, SplitOnlyPastTheLocation) {
  const double mu = 0.0, beta = 1.7, W = std::log(0.3), I = std::log(0.7);
  const pelorn::side_masses m = pelorn::wrap_side_masses(W, I);
  const double x = 2.0, len = two_pi - 2.0;  // exact, and x + len == 2 pi exactly
  ASSERT_EQ(x + len, two_pi);
  for (int n : {0, 1, 64}) {
    SCOPED_TRACE(n);
    const double one_piece = m.right * pelorn::one_sided_arc_prob(x, len, W, beta, n) +
                             m.left * pelorn::one_sided_arc_prob(two_pi - x - len, len, I, beta, n);
    expect_same_bits(0 + one_piece, pelorn::wrapped_cdf(x, len, mu, W, I, beta, n));

    const double longer = std::nextafter(len, inf);
    const double whole = pelorn::wrapped_cdf(x, longer, mu, W, I, beta, n);
    const double first = pelorn::wrapped_cdf(x, len, mu, W, I, beta, n);
    const double second = pelorn::wrapped_cdf(mu, longer - len, mu, W, I, beta, n);
    EXPECT_GT(second, 0);
    EXPECT_NEAR(whole, first + second, 2.3e-16);
  }
  // A start one ulp below the location reduces to 2 pi minus a rounding
  // error, which rounds to 2 pi: it counts as the location itself.
  const double loc = 1.3;
  for (double len : {0.3, 0.004}) {
    expect_same_bits(pelorn::wrapped_cdf(loc, len, loc, W, I, beta, 64),
                     pelorn::wrapped_cdf(std::nextafter(loc, -inf), len, loc, W, I, beta, 64));
  }
}

// Short arcs farther out with a gentle density go by the 20-point rule,
// steeper ones exactly; on both sides of the switch the result is accurate
// to 1e-12 relative. beta = 2 and rate 4 put the switch inside the turn.
TEST(WrappedCdfEdges, ShortArcRuleAndExactAgreeAtTheSwitch) {
  const double beta = 2, c = std::log(4.0), b = 0.009;
  const ClosedForm law{4.0L, beta};
  auto slope_ratio = [&](double s) {  // g / s of the switch test
    return beta * b * std::exp(beta * (std::log(s + b) + c)) / s;
  };
  double lo = 0.5, hi = 6.0;  // bracket of g / s = 1
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (slope_ratio(mid) < 1 ? lo : hi) = mid;
  }
  ASSERT_LT(slope_ratio(lo), 1);
  ASSERT_GE(slope_ratio(hi), 1);
  for (double s : {lo, hi, lo * (1 - 1e-6), hi * (1 + 1e-6)}) {
    SCOPED_TRACE(s);
    const ld expected = law.arc(s, b);
    EXPECT_NEAR(pelorn::one_sided_arc_prob(s, b, c, beta, 64), static_cast<double>(expected),
                1e-12 * expected);
  }
}

// tail_from <= 0 leaves every turn of an arc of 0.01 or more to the
// periodized sum. Where the density is smooth on the arc that is as accurate
// as the exact turns; an arc at the origin of a shape below 1 loses accuracy.
// Short arcs ignore tail_from; long ones with a negative tail_from are NaN.
TEST(WrappedCdfEdges, TailFromZeroAndNegative) {
  struct Case {
    double sigma, beta, s, b, tol;
  };
  const Case cases[] = {
      {1.0, 2.0, 0.0, 3.0, 3e-15}, {1.0, 3.0, 0.0, 1.0, 3e-15},  {20.0, 2.0, 0.0, two_pi, 3e-15},
      {1.0, 1.0, 0.5, 2.0, 3e-15}, {20.0, 0.5, 1.0, 3.0, 3e-15}, {1.0, 0.3, 0.0, 1.0, 1e-5},
      {20.0, 0.3, 0.0, 1.0, 3e-7}, {1.0, 0.5, 0.0, 0.02, 5e-8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "sigma=" << k.sigma << " beta=" << k.beta << " s=" << k.s << " b=" << k.b);
    const double c = std::log(0.5 / k.sigma);
    const double exact = pelorn::one_sided_arc_prob(k.s, k.b, c, k.beta, 64);
    EXPECT_NEAR(pelorn::one_sided_arc_prob(k.s, k.b, c, k.beta, 0), exact, k.tol);
    EXPECT_TRUE(std::isnan(pelorn::one_sided_arc_prob(k.s, k.b, c, 2.0, -1)));
  }
  for (int n : {0, -1, -1000, INT_MIN}) {
    SCOPED_TRACE(n);
    for (double s : {0.0, 0.002, 2.0}) {
      expect_same_bits(pelorn::one_sided_arc_prob(s, 0.005, -0.2, 0.7, 64),
                       pelorn::one_sided_arc_prob(s, 0.005, -0.2, 0.7, n));
    }
  }
}

// A NaN that enters a sum (a negative tail_from puts the first turns of the
// periodized sum at negative points; a NaN rate or shape makes every term
// NaN) is the result, reached without running the sums to their caps. Where
// the plain algorithm ends soon enough to compare, the bits are the same.
TEST(WrappedCdfEdges, NaNSumsEndAtOnce) {
  for (int n : {-1, -3}) {
    for (const Arc& a : {Arc{0, 0.5}, Arc{1.0, 2.0}, Arc{0.2, 0.01}}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " s=" << a.x << " b=" << a.len);
      const double got = pelorn::one_sided_arc_prob(a.x, a.len, 0.0, 2.0, n);
      EXPECT_TRUE(std::isnan(got));
      expect_same_bits(plain::one_sided_arc_prob(a.x, a.len, 0.0, 2.0, n), got);
    }
  }
  // Parameters outside their range: F is NaN inside the circle, the search
  // sees no F above any u and ends at its lower end.
  const Law bad[] = {{1.0, -1.0, 2.0, 0.5}, {1.0, 0.0, 2.0, 0.5}, {1.0, nan, 2.0, 0.5},
                     {1.0, 1.0, nan, 0.5},  {1.0, 1.0, 2.0, nan}, {1.0, 1.0, 2.0, 1.5},
                     {nan, 1.0, 2.0, 0.5}};
  for (const Law& l : bad) {
    for (int n : {0, 64, INT_MAX}) {
      SCOPED_TRACE(testing::Message() << l << " n=" << n);
      const std::vector<double> F = wcdf(l, {-1.0, 0.004, 3.0, 7.0}, n);
      EXPECT_EQ(F[0], 0);
      EXPECT_EQ(F[3], 1);
      if (!std::isnan(l.mu)) {
        EXPECT_TRUE(std::isnan(F[1])) << F[1];
        EXPECT_TRUE(std::isnan(F[2])) << F[2];
      }
      const double q = wquant1(l, 0.5, n);
      if (std::isnan(l.mu)) continue;  // a NaN location gives F = 0 instead
      EXPECT_GE(q, 1e-300);
      EXPECT_LE(q, std::nextafter(1e-300, 1.0));
    }
  }
}

// A heavy tail with the exact turns carried on until the upper tail is
// negligible, against the Euler-Maclaurin closing after 1 or 64 turns.
TEST(WrappedCdfEdges, HeavyTailClosingMatchesLongExactSum) {
  const double c = std::log(0.5 / 20), beta = 0.5;
  for (const Arc& a : {Arc{0, 1.0}, Arc{2.0, 0.5}, Arc{0.3, 0.01}, Arc{5.0, 1.28}}) {
    SCOPED_TRACE(testing::Message() << "s=" << a.x << " b=" << a.len);
    const double far = pelorn::one_sided_arc_prob(a.x, a.len, c, beta, INT_MAX);
    EXPECT_NEAR(pelorn::one_sided_arc_prob(a.x, a.len, c, beta, 64), far, 1e-14);
    EXPECT_NEAR(pelorn::one_sided_arc_prob(a.x, a.len, c, beta, 1), far, 1e-14);
  }
}

// tail_from near the top of its range: no overflow in the turn bounds, and
// for a law that needs few turns the same results as a moderate setting.
TEST(WrappedCdfEdges, HugeTailFrom) {
  const std::vector<double> x = {0.003, 0.4, 2.0, 4.5, 6.28};
  const std::vector<double> u = {1e-5, 0.2, 0.6, 0.999};
  for (const Law& l : {Law{1.0, 1.0, 2.0, 0.4}, Law{4.0, 0.7, 0.8, 0.6}, Law{0.0, 3.0, 3.0, 0.5}}) {
    const std::vector<double> F64 = wcdf(l, x, 64), q64 = wquant(l, u, 64);
    for (int n : {INT_MAX, INT_MAX - 5}) {
      SCOPED_TRACE(testing::Message() << l << " n=" << n);
      const std::vector<double> F = wcdf(l, x, n), q = wquant(l, u, n);
      for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(F[i], F64[i], 1e-14);
      for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(q[i], q64[i], 1e-13);
      for (double b : {0.005, 0.5}) {
        EXPECT_NEAR(pelorn::one_sided_arc_prob(1.0, b, l.W(), l.beta, n),
                    pelorn::one_sided_arc_prob(1.0, b, l.W(), l.beta, 64), 1e-14);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The routines.

TEST(WcdfRoutine, SpecialAnglesAndNaNPositions) {
  const Law l{2.0, 0.8, 1.4, 0.35};
  const std::vector<double> F =
      wcdf(l, {0.0, -0.0, -3.0, -inf, two_pi, 7.0, inf, nan, 2.5, nan, 0.1}, 64);
  for (int i = 0; i < 4; ++i) expect_same_bits(0.0, F[i]);
  for (int i = 4; i < 7; ++i) EXPECT_EQ(F[i], 1);
  EXPECT_TRUE(std::isnan(F[7]));
  EXPECT_TRUE(std::isnan(F[9]));
  expect_same_bits(wcdf1(l, 2.5, 64), F[8]);
  expect_same_bits(wcdf1(l, 0.1, 64), F[10]);
  expect_same_bits(arc(l, 0, 2.5, 64), F[8]);
}

TEST(WquantRoutine, SpecialProbabilitiesAndNaNPositions) {
  const Law l{2.0, 0.8, 1.4, 0.35};
  const std::vector<double> q =
      wquant(l, {0.0, -0.0, -0.5, -inf, 1.0, 1.5, inf, nan, 0.3, nan, 0.9}, 64);
  for (int i = 0; i < 4; ++i) expect_same_bits(0.0, q[i]);
  for (int i = 4; i < 7; ++i) EXPECT_EQ(q[i], two_pi);
  EXPECT_TRUE(std::isnan(q[7]));
  EXPECT_TRUE(std::isnan(q[9]));
  expect_same_bits(wquant1(l, 0.3, 64), q[8]);
  expect_same_bits(wquant1(l, 0.9, 64), q[10]);
}

TEST(WcdfRoutines, NonPositiveCountWritesNothing) {
  const double x[2] = {1.0, 0.5};
  const double mu = 0.5, sigma = 1, beta = 2, p = 0.5;
  const int tail_from = 64;
  for (int n : {0, -1, INT_MIN}) {
    double out[2] = {-7, -7};
    drel_wcdf(x, &n, &mu, &sigma, &beta, &p, &tail_from, out);
    EXPECT_EQ(out[0], -7);
    EXPECT_EQ(out[1], -7);
    drel_wquant(x, &n, &mu, &sigma, &beta, &p, &tail_from, out);
    EXPECT_EQ(out[0], -7);
    EXPECT_EQ(out[1], -7);
  }
}

// Below F0, the probability of [0, 1e-300], the quantile is linear in u.
TEST(WquantRoutine, LinearBelowTheSearchRange) {
  for (const Law& l : {Law{0.0, 1.0, 0.3, 0.5}, Law{3.0, 1.0, 2.0, 0.3}, Law{6.0, 0.3, 8.0, 0.5}}) {
    SCOPED_TRACE(l);
    const double F0 = arc(l, 0, 1e-300, 64);
    ASSERT_GT(F0, 0);
    const std::vector<double> q = wquant(l, {F0, F0 / 4, F0 * 0.7, std::nextafter(F0, 0)}, 64);
    EXPECT_EQ(q[0], 1e-300);
    EXPECT_EQ(q[1], 0.25 * 1e-300);
    EXPECT_EQ(q[2], (F0 * 0.7 / F0) * 1e-300);
    EXPECT_LT(q[3], 1e-300);
  }
}

// The search ends with adjacent doubles around the quantile: F just below it
// is at most u and F just above at least u, to the rounding of F. Small
// quantiles keep their relative precision through the geometric splits.
TEST(WquantRoutine, InvertsTheDistributionFunction) {
  const std::vector<double> u = {1e-12, 1e-6, 0.01, 0.25, 0.5, 0.75, 0.99, 1 - 1e-9};
  const Law laws[] = {{0.0, 1.0, 0.3, 0.5}, {1.3, 0.3, 8.0, 0.2}, {1.3, 20.0, 0.5, 0.8},
                      {5.0, 1.0, 2.0, 0.5}, {3.0, 0.3, 1.0, 0.7}, {-2.0, 1.0, 3.0, 0.4}};
  for (const Law& l : laws) {
    for (int n : {1, 64}) {
      SCOPED_TRACE(testing::Message() << l << " n=" << n);
      const std::vector<double> q = wquant(l, u, n);
      for (std::size_t i = 0; i < u.size(); ++i) {
        SCOPED_TRACE(u[i]);
        ASSERT_GT(q[i], 0);
        ASSERT_LT(q[i], two_pi);
        if (i > 0) {
          EXPECT_GE(q[i], q[i - 1]);
        }
        const double tol = 4e-16 + 1e-13 * u[i];
        EXPECT_LE(wcdf1(l, std::nextafter(q[i], 0), n), u[i] + tol);
        EXPECT_GE(wcdf1(l, std::nextafter(q[i], inf), n), u[i] - tol);
      }
    }
  }
}

TEST(WquantRoutine, SmallQuantilesHaveRelativePrecision) {
  // Angle 0 far from the location: F is linear in x far below 1e-300's
  // neighbours, so u = k F0 has the quantile k 1e-300.
  const Law l{3.0, 1.0, 1.5, 0.6};
  const double F0 = arc(l, 0, 1e-300, 64);
  for (double k : {1.5, 3.0, 1e3, 1e9}) {
    SCOPED_TRACE(k);
    const double q = wquant1(l, k * F0, 64);
    EXPECT_NEAR(q, k * 1e-300, 1e-13 * k * 1e-300);
    EXPECT_NEAR(wcdf1(l, q, 64), k * F0, 1e-13 * k * F0);
  }
}

}  // namespace
