#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <complex>
#include <queue>
#include <vector>

#include "linear/linear.h"

namespace {

using test_support::inf;
using test_support::nan;
using test_support::same_bits;
using cplx = std::complex<double>;

constexpr int series = 1;
constexpr int contour = 0;

struct Law {
  double mu, sigma, beta, right, left;
};

std::vector<cplx> cf(const Law& l, const std::vector<double>& t, double tol,
                     int method) {
  const int n = static_cast<int>(t.size());
  std::vector<double> re(t.size(), -7), im(t.size(), -7);
  drel_cf(t.data(), &n, &l.mu, &l.sigma, &l.beta, &l.right, &l.left, &tol,
          &method, re.data(), im.data());
  std::vector<cplx> out;
  for (std::size_t i = 0; i < t.size(); ++i) out.emplace_back(re[i], im[i]);
  return out;
}

cplx cf1(const Law& l, double t, double tol, int method) {
  return cf(l, {t}, tol, method)[0];
}

cplx one_sided(double s, double beta, double tol, int method) {
  double re, im;
  if (method == series)
    pelorn::one_sided_cf_series(s, beta, tol, &re, &im);
  else
    pelorn::one_sided_cf_contour(s, beta, tol, &re, &im);
  return {re, im};
}

// Globally adaptive Gauss-Kronrod (7, 15) quadrature of a complex integrand
// over [a, b]: the interval with the largest error estimate is bisected
// until the estimates add up to less than abs_tol. Endpoint cusps such as
// y^beta at the location are resolved by the bisection.
const double kronrod_nodes[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
const double kronrod_weights[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
// Gauss weights of the odd Kronrod nodes 1, 3, 5 and of the centre.
const double gauss_weights[4] = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

struct Piece {
  double a, b;
  cplx value;
  double error;
  bool operator<(const Piece& o) const { return error < o.error; }
};

template <class F>
Piece gauss_kronrod(const F& f, double a, double b) {
  const double c = 0.5 * (a + b), h = 0.5 * (b - a);
  const cplx fc = f(c);
  cplx k = kronrod_weights[7] * fc, g = gauss_weights[3] * fc;
  for (int j = 0; j < 7; ++j) {
    const cplx sum = f(c - h * kronrod_nodes[j]) + f(c + h * kronrod_nodes[j]);
    k += kronrod_weights[j] * sum;
    if (j % 2 == 1) g += gauss_weights[j / 2] * sum;
  }
  const cplx d = h * (k - g);
  return {a, b, h * k, std::abs(d.real()) + std::abs(d.imag())};
}

template <class F>
cplx integrate(const F& f, double a, double b, double abs_tol) {
  std::priority_queue<Piece> pieces;
  pieces.push(gauss_kronrod(f, a, b));
  cplx total = pieces.top().value;
  double error = pieces.top().error;
  for (int split = 0; split < 200000 && error > abs_tol; ++split) {
    const Piece worst = pieces.top();
    pieces.pop();
    const double mid = 0.5 * (worst.a + worst.b);
    const Piece lo = gauss_kronrod(f, worst.a, mid);
    const Piece hi = gauss_kronrod(f, mid, worst.b);
    total += lo.value + hi.value - worst.value;
    error += lo.error + hi.error - worst.error;
    pieces.push(lo);
    pieces.push(hi);
  }
  return total;
}

// E[exp(itX)] by quadrature of exp(itx) f(x) against the density routine,
// on each side of the kinked location out to where the kernel is e^-40.
cplx cf_by_quadrature(const Law& l, double t) {
  auto integrand = [&](double x) {
    double f;
    const int one = 1;
    drel_density(&x, &one, &l.mu, &l.sigma, &l.beta, &l.right, &l.left, &f);
    return f * cplx(std::cos(t * x), std::sin(t * x));
  };
  const double reach = std::pow(40.0, 1 / l.beta) * l.sigma;
  return integrate(integrand, l.mu - reach / l.left, l.mu, 1e-14) +
         integrate(integrand, l.mu, l.mu + reach / l.right, 1e-14);
}

// phi(s) of the unit-rate one-sided law by quadrature on [0, 40^(1/beta)].
cplx one_sided_by_quadrature(double s, double beta) {
  const double norm = std::tgamma(1 + 1 / beta);
  auto integrand = [&](double y) {
    return std::exp(-std::pow(y, beta)) / norm *
           cplx(std::cos(s * y), std::sin(s * y));
  };
  return integrate(integrand, 0, std::pow(40.0, 1 / beta), 1e-14);
}

// Against quadrature of the density over the line: shapes on both sides of
// the switch from the imaginary axis to the ray at pi / (4 beta), unequal
// sides, nonzero locations, a negative argument and a fast oscillation.
TEST(CharacteristicFunction, AgreesWithQuadratureOfTheDensity) {
  struct Case {
    Law law;
    double t;
  };
  const Case cases[] = {
      {{0.4, 1.0, 0.45, 0.3, 0.7}, 1.3},  {{0.0, 1.0, 0.5, 0.6, 0.4}, 0.8},
      {{-1.2, 0.8, 0.7, 0.6, 0.4}, 2.0},  {{0.0, 1.5, 1.0, 0.25, 0.75}, 0.9},
      {{2.0, 1.0, 1.5, 0.5, 0.5}, 3.0},   {{0.3, 0.5, 2.0, 0.2, 0.8}, 4.0},
      {{-0.7, 2.0, 3.5, 0.9, 0.1}, -1.7}, {{1.0, 1.0, 8.0, 0.35, 0.65}, 5.0},
      {{1.0, 1.0, 8.0, 0.35, 0.65}, 30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beta " << c.law.beta << " t " << c.t);
    const cplx ref = cf_by_quadrature(c.law, c.t);
    const cplx got = cf1(c.law, c.t, 1e-14, contour);
    EXPECT_LT(std::abs(got - ref), 1e-13);
  }
}

// The two methods are independent computations; where the series accepts
// its own result the two must agree to its tolerance.
TEST(OneSidedCharacteristicFunction, SeriesAgreesWithContourWhereItSucceeds) {
  struct Case {
    double beta, s;
  };
  const Case cases[] = {{0.3, 0.1}, {0.3, 10},  {0.5, 1},    {0.5, 50},
                        {0.7, 3},   {0.7, -50}, {1.5, 1e-3}, {1.5, 1},
                        {2, -0.1},  {2, 3},     {3, 1},      {5, 3}};
  const double tol = 1e-10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beta " << c.beta << " s " << c.s);
    const cplx by_series = one_sided(c.s, c.beta, tol, series);
    ASSERT_FALSE(std::isnan(by_series.real()));
    const cplx by_contour = one_sided(c.s, c.beta, 1e-14, contour);
    EXPECT_LT(std::abs(by_series - by_contour), tol * std::abs(by_contour));
  }
}

// The one-sided function itself against quadrature, for both methods: a
// fault shared by both would pass the comparison above.
TEST(OneSidedCharacteristicFunction, AgreesWithQuadrature) {
  struct Case {
    double beta, s;
  };
  const Case cases[] = {{0.5, 1}, {0.7, 3}, {1.5, 1}, {2, 3}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beta " << c.beta << " s " << c.s);
    const cplx ref = one_sided_by_quadrature(c.s, c.beta);
    EXPECT_LT(std::abs(one_sided(c.s, c.beta, 1e-14, contour) - ref), 1e-13);
    EXPECT_LT(std::abs(one_sided(c.s, c.beta, 1e-10, series) - ref),
              1e-10 * std::abs(ref));
  }
}

// beta = 2 with equal multipliers m: the kernel exp(-(x m / sigma)^2) is the
// normal law of variance sigma^2 / (2 m^2), whose characteristic function is
// exp(i mu t - t^2 sigma^2 / (4 m^2)).
TEST(CharacteristicFunction, NormalKernel) {
  struct Case {
    Law law;
    int method;
    double tol;
  };
  const Case cases[] = {{{0, 1, 2, 0.5, 0.5}, contour, 1e-14},
                        {{0, 1.7, 2, 0.8, 0.8}, contour, 1e-14},
                        {{1.1, 0.6, 2, 0.5, 0.5}, contour, 1e-14},
                        {{0, 0.4, 2, 0.5, 0.5}, series, 1e-10}};
  for (const Case& c : cases) {
    const Law& l = c.law;
    for (double t : {0.3, 1.0, 2.5, 6.0}) {
      SCOPED_TRACE(testing::Message() << "sigma " << l.sigma << " mu " << l.mu
                                      << " method " << c.method << " t " << t);
      const cplx got = cf1(l, t, c.tol, c.method);
      const double m = l.right;
      const cplx want = std::exp(cplx(-t * t * l.sigma * l.sigma / (4 * m * m),
                                      l.mu * t));
      EXPECT_LT(std::abs(got - want), c.method == series ? 1e-10 : 1e-14);
      // Equal sides at mu = 0: the imaginary parts of the two sides cancel.
      if (l.mu == 0) EXPECT_EQ(got.imag(), 0);
    }
  }
}

// beta = 1 is the two-piece Laplace law: X - mu is (sigma/m_R) E with
// probability m_L/(m_R + m_L) and -(sigma/m_L) E otherwise, E standard
// exponential with E[exp(isE)] = 1/(1 - is), so
// CF(t) = exp(i mu t) [w_R / (1 - i sigma t/m_R) + w_L / (1 + i sigma t/m_L)].
TEST(CharacteristicFunction, LaplaceClosedForm) {
  const Law laws[] = {{0.0, 1.0, 1.0, 0.5, 0.5},
                      {0.9, 1.3, 1.0, 0.2, 0.8},
                      {-2.0, 0.4, 1.0, 3.0, 0.5}};
  for (const Law& l : laws) {
    const double wr = l.left / (l.right + l.left);
    const double wl = l.right / (l.right + l.left);
    for (double t : {-7.0, -0.5, 0.01, 1.0, 4.0, 60.0}) {
      SCOPED_TRACE(testing::Message() << "mu " << l.mu << " t " << t);
      const cplx i(0, 1);
      const cplx want = std::exp(i * (l.mu * t)) *
                        (wr / (1.0 - i * (l.sigma * t / l.right)) +
                         wl / (1.0 + i * (l.sigma * t / l.left)));
      EXPECT_LT(std::abs(cf1(l, t, 0, series) - want), 4e-16);
      EXPECT_LT(std::abs(cf1(l, t, 1e-14, contour) - want), 1e-14);
    }
  }
}

// The mirror image: CF(-t) = conj CF(t), for both methods and both sides of
// every shape switch; the routines work with |s| and flip the sign, so the
// symmetry holds bit for bit.
TEST(CharacteristicFunction, NegativeArgumentGivesTheConjugate) {
  const Law laws[] = {{0.5, 1.0, 0.3, 0.4, 0.6},
                      {-1.0, 2.0, 0.8, 0.7, 0.3},
                      {2.5, 0.7, 1.0, 0.5, 0.5},
                      {0.2, 1.0, 2.5, 0.1, 0.9}};
  for (const Law& l : laws)
    for (int method : {series, contour}) {
      SCOPED_TRACE(testing::Message() << "beta " << l.beta << " method "
                                      << method);
      const std::vector<double> t = {0.1, 0.7, 2.0, 9.0};
      const auto plus = cf(l, t, 1e-10, method);
      const auto minus = cf(l, {-0.1, -0.7, -2.0, -9.0}, 1e-10, method);
      for (std::size_t k = 0; k < t.size(); ++k) {
        // The series may refuse at the larger arguments; then both refuse.
        EXPECT_EQ(std::isnan(minus[k].real()), std::isnan(plus[k].real()));
        if (std::isnan(plus[k].real())) continue;
        EXPECT_TRUE(same_bits(minus[k].real(), plus[k].real()));
        EXPECT_TRUE(same_bits(minus[k].imag(), -plus[k].imag()));
      }
    }
}

// At t = 0 each side contributes its mass without a call of the method: a
// NaN shape, which would poison either method, leaves the value 1.
TEST(CharacteristicFunction, ZeroArgumentIsOneWithoutAMethod) {
  const Law laws[] = {{0.3, 1, 1.5, 0.3, 0.7}, {0, 2, nan, 0.1, 0.9}};
  for (const Law& l : laws)
    for (int method : {series, contour}) {
      const cplx v = cf1(l, 0, 1e-14, method);
      EXPECT_NEAR(v.real(), 1, 2.3e-16);
      EXPECT_EQ(v.imag(), 0);
    }
}

// Tolerances below the floor of 1e-14, zero, negative or NaN all take it.
TEST(CharacteristicFunction, ToleranceBelowTheFloorIsTheFloor) {
  const Law l{0.2, 1.0, 0.6, 0.3, 0.7};
  const std::vector<double> t = {0.5, 3.0, 40.0};
  for (int method : {series, contour}) {
    const auto floor = cf(l, t, 1e-14, method);
    ASSERT_FALSE(std::isnan(floor[2].real()));  // the series succeeds there
    for (double tol : {0.0, -1.0, 1e-20, nan}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " tol " << tol);
      const auto got = cf(l, t, tol, method);
      for (std::size_t k = 0; k < t.size(); ++k) {
        EXPECT_TRUE(same_bits(got[k].real(), floor[k].real()));
        EXPECT_TRUE(same_bits(got[k].imag(), floor[k].imag()));
      }
    }
  }
}

// The series refuses where rounding would exceed the tolerance: for
// beta > 1 the moment series cancels huge terms at large |s|, for beta < 1
// the expansion in 1/|s| diverges in practice at small |s|. The refusal
// reaches the caller as NaN in both parts, with no fall-back.
TEST(OneSidedCharacteristicFunction, SeriesRefusesOutsideItsRange) {
  struct Case {
    double beta, s, tol;
    bool succeeds;
  };
  const Case cases[] = {
      {1.5, 1, 1e-14, true},    {1.5, 10, 1e-10, false},
      {3, 3, 1e-10, true},      {3, -50, 1e-8, false},
      {0.7, 10, 1e-14, true},   {0.7, 1e-3, 1e-8, false},
      {0.3, 0.1, 1e-10, true},  {0.3, -1e-3, 1e-8, false},
      {1.0, 1e-300, 1e-14, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "beta " << c.beta << " s " << c.s);
    const cplx v = one_sided(c.s, c.beta, c.tol, series);
    EXPECT_EQ(std::isnan(v.real()), !c.succeeds);
    EXPECT_EQ(std::isnan(v.imag()), !c.succeeds);
    if (c.succeeds) EXPECT_LE(std::abs(v), 1 + 1e-12);
  }
  const Law l{0, 1, 1.5, 0.1, 0.9};  // s_R = 100 t: beyond the series
  const cplx v = cf1(l, 1.0, 1e-10, series);
  EXPECT_TRUE(std::isnan(v.real()));
  EXPECT_TRUE(std::isnan(v.imag()));
}

TEST(CharacteristicFunction, NaNArgumentStaysAtItsPositionAndEmptyWritesNothing) {
  const Law l{0.1, 1, 1.5, 0.4, 0.6};
  for (int method : {series, contour}) {
    const auto v = cf(l, {0.5, nan, 1, inf}, 1e-10, method);
    EXPECT_TRUE(std::isnan(v[1].real()));
    EXPECT_TRUE(std::isnan(v[1].imag()));
    EXPECT_TRUE(std::isnan(v[3].real()));
    EXPECT_FALSE(std::isnan(v[0].real()));
    EXPECT_FALSE(std::isnan(v[2].real()));
  }
  // A shape outside (0, inf) has no characteristic function either.
  for (double beta : {inf, nan, 0.0, -1.0}) {
    const Law bad{0.1, 1, beta, 0.4, 0.6};
    EXPECT_TRUE(std::isnan(cf(bad, {0.5}, 1e-10, contour)[0].real()));
  }

  const double t = 1, tol = 1e-14;
  for (int n : {0, -2})
    for (int method : {series, contour}) {
      double re = -7, im = -7;
      drel_cf(&t, &n, &l.mu, &l.sigma, &l.beta, &l.right, &l.left, &tol,
              &method, &re, &im);
      EXPECT_EQ(re, -7);
      EXPECT_EQ(im, -7);
    }
}

}  // namespace
