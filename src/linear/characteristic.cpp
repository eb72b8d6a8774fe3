// Characteristic function of the two-piece generalized normal law on the
// line. The law mixes two scaled copies of the unit-rate one-sided variable
// Y > 0 with density exp(-y^beta) / Gamma(1 + 1/beta), so everything reduces
// to phi(s) = E[exp(i s Y)], computed either by a series in closed form or
// by a trapezoid rule along a ray of the complex plane.
#include <cmath>

#include "linear/linear.h"

namespace pelorn {

namespace {

constexpr double pi = 3.141592653589793;
// The double nearest cos(pi / 2), the cosine of the imaginary axis.
constexpr double cos_half_pi = 6.123233995736766e-17;

constexpr double tolerance_floor = 1e-14;
// Relative floating-point error charged per unit of the series' budget.
constexpr double rounding_per_unit = 1e-15;
constexpr double largest_modulus = 1.000000000001;
// A term is small when below both fractions: of the largest term, and of
// the tolerance times the sum.
constexpr double small_of_largest = 1e-20;
constexpr double small_of_tolerance = 0.001;
constexpr int series_max_terms = 200000;

constexpr double limit_search_step = 0.25;
constexpr int limit_search_max_steps = 100000;
constexpr double limit_search_slope = -0.5;
constexpr int trapezoid_first_intervals = 64;
constexpr int trapezoid_max_halvings = 16;

void sin_cos(double x, double* s, double* c) {
  *s = std::sin(x);
  *c = std::cos(x);
}

// Log-modulus and phase of the series term i of phi(|s|).
struct series_term {
  double log_modulus;
  double phase;
};

series_term series_term_at(int i, double beta, double log_a, double lgamma_a,
                           double G) {
  if (beta > 1) {
    // Moments: (i s)^i E[Y^i] / i!, with E[Y^i] = Gamma((i + 1)/beta) /
    // Gamma(1/beta); the phase of i^i is a quarter turn per order.
    const double l =
        log_gamma((i + 1) / beta) - lgamma_a + i * log_a - log_gamma(i + 1.0);
    return {l, ((i % 4) * pi) * 0.5};
  }
  // Powers of 1/|s|: the term (-y^beta)^i / i! of exp(-y^beta) integrates
  // against exp(i s y) to Gamma(e) (i / s)^e with e = beta i + 1; the sign of
  // odd orders is half a turn.
  const double e = beta * i + 1;
  const double l = log_gamma(e) - e * log_a - log_gamma(i + 1.0) - G;
  double phase = e * pi * 0.5;
  if (i % 2 == 1) phase = phase + pi;
  return {l, phase};
}

// g and psi of the rotated integrand exp(g(x) + i psi(x)) at one point.
struct ray {
  double a, beta, G;
  double sin_t, cos_t;    // of the ray's angle theta
  double sin_bt, cos_bt;  // of beta theta
  double theta;

  double log_modulus(double x, double ex, double ebx) const {
    return x - a * ex * sin_t - ebx * cos_bt - G;
  }
  double phase(double ex, double ebx) const {
    return a * ex * cos_t - ebx * sin_bt + theta;
  }
  double slope(double ex, double ebx) const {
    return 1 - a * ex * sin_t - beta * ebx * cos_bt;
  }
};

// Adds the integrand at x, times weight, to the running sums of the real
// and imaginary parts and of the modulus.
void add_point(const ray& r, double x, double weight, double* R, double* J,
               double* V) {
  const double ex = std::exp(x);
  const double ebx = std::exp(r.beta * x);
  const double v = std::exp(r.log_modulus(x, ex, ebx)) * weight;
  double s, c;
  sin_cos(r.phase(ex, ebx), &s, &c);
  *R = *R + c * v;
  *J = *J + s * v;
  *V = *V + v;
}

}  // namespace

void one_sided_cf_series(double s, double beta, double tol, double* re,
                         double* im) {
  const double a = std::fabs(s);
  double Re, Im;
  if (beta == 1) {
    // The exponential law: phi(s) = 1 / (1 - i s).
    Re = 1 / (1 + s * s);
    Im = a / (1 + s * s);
  } else {
    const double G = log_gamma(1 / beta + 1);
    const double lgamma_a = log_gamma(1 / beta);
    const double log_a = std::log(a);
    Re = Im = 0;
    double M = 0;  // largest term so far
    double E = 0;  // error budget: each term's modulus weighted by its size
    int K = 0;     // consecutive small terms
    bool ok = false;
    for (int i = 0; i < series_max_terms; ++i) {
      const series_term term = series_term_at(i, beta, log_a, lgamma_a, G);
      const double r = std::exp(term.log_modulus);
      double sn, cs;
      sin_cos(term.phase, &sn, &cs);
      Re = Re + cs * r;
      Im = Im + sn * r;
      if (r > M) M = r;
      E = E + (std::fabs(term.log_modulus) + 1 + std::fabs(term.phase)) * r;
      // Cancellation among large terms has already cost more than asked.
      if (tol < rounding_per_unit * E) break;
      if (i <= 2) {
        K = 0;
        continue;
      }
      const double S = std::sqrt(Re * Re + Im * Im);
      const bool small =
          r < M && r < small_of_largest * M && r < small_of_tolerance * tol * S;
      K = small ? K + 1 : 0;
      if (K == 3) {
        ok = std::isfinite(E) && std::isfinite(S) && S <= largest_modulus &&
             S * tol >= rounding_per_unit * E;
        break;
      }
    }
    if (!ok) Re = Im = NAN;
  }
  if (s < 0) Im = -Im;
  *re = Re;
  *im = Im;
}

void one_sided_cf_contour(double s, double beta, double tol, double* re,
                          double* im) {
  ray r;
  r.a = std::fabs(s);
  r.beta = beta;
  r.G = log_gamma(1 / beta + 1);
  // The ray y = exp(x + i theta) needs 0 < theta <= pi/2 for exp(i s y) and
  // beta theta < pi/2 for exp(-y^beta) to decay; the imaginary axis serves
  // every beta <= 1/2, and a quarter turn of y^beta the others.
  if (beta <= 0.5) {
    r.theta = pi * 0.5;
    r.sin_t = 1;
    r.cos_t = cos_half_pi;
  } else {
    r.theta = (pi / (beta + beta)) * 0.5;
    sin_cos(r.theta, &r.sin_t, &r.cos_t);
  }
  sin_cos(r.theta * beta, &r.sin_bt, &r.cos_bt);

  // Below x_lo the integrand is about exp(x - G), whose integral from -inf is
  // exp(L): a thousandth of the tolerance, and of the tolerance times
  // |phi| ~ 1 / (a Gamma(1 + 1/beta)) when a is large.
  const double u = -std::log(r.a) - r.G;
  const double L = ((u < 0) ? u : 0) + std::log(0.001 * tol);
  const double x_lo = r.G + L;

  // Step up until the integrand is as small as at x_lo and falling fast.
  double x = x_lo;
  for (int k = 0; k < limit_search_max_steps; ++k) {
    const double ex = std::exp(x);
    const double ebx = std::exp(beta * x);
    if (r.log_modulus(x, ex, ebx) < L && r.slope(ex, ebx) < limit_search_slope)
      break;
    x = x + limit_search_step;
  }
  const double x_hi = x;

  // Trapezoid rule, halving the step: the integrand is smooth and decays at
  // both ends, so the error falls faster than any power of the step.
  int N = trapezoid_first_intervals;
  double h = (x_hi - x_lo) * 0.015625;
  double R = 0, J = 0, V = 0;
  for (int j = 0; j <= N; ++j) {
    const double w = (j == 0 || j == N) ? 0.5 : 1;
    add_point(r, j * h + x_lo, w, &R, &J, &V);
  }
  double est_re = h * R, est_im = h * J;
  for (int halving = 1; halving <= trapezoid_max_halvings; ++halving) {
    h = h * 0.5;
    N = N * 2;
    for (int k = 1; k < N; k += 2) add_point(r, k * h + x_lo, 1, &R, &J, &V);
    const double new_re = h * R, new_im = h * J;
    const double d_re = new_re - est_re, d_im = new_im - est_im;
    est_re = new_re;
    est_im = new_im;
    // Coarse grids can agree by coincidence: the first two never stop.
    if (halving >= 3 && h * V * tol >= std::sqrt(d_re * d_re + d_im * d_im))
      break;
  }
  *re = est_re;
  *im = (s < 0) ? -est_im : est_im;
}

}  // namespace pelorn

extern "C" void drel_cf(const double* t, const int* n, const double* mu,
                        const double* sigma, const double* beta,
                        const double* right_mult, const double* left_mult,
                        const double* tol, const int* method, double* out_re,
                        double* out_im) {
  const double m0 = *mu, sg = *sigma, b = *beta;
  const double mr = *right_mult, ml = *left_mult;
  // A NaN tolerance fails the test and takes the floor too.
  const double tau =
      (*tol >= pelorn::tolerance_floor) ? *tol : pelorn::tolerance_floor;
  void (*const one_sided)(double, double, double, double*, double*) =
      (*method == 1) ? pelorn::one_sided_cf_series
                     : pelorn::one_sided_cf_contour;
  // The faster side holds the smaller mass.
  const double mass_right = ml / (mr + ml);
  const double mass_left = mr / (mr + ml);
  for (int i = 0; i < *n; ++i) {
    // At zero each side contributes its whole mass, without a method call.
    double re_r = 1, im_r = 0, re_l = 1, im_l = 0;
    const double s_right = (sg * t[i]) / mr;
    const double s_left = (sg * t[i]) / ml;
    // An infinite or NaN argument, or a shape outside (0, inf) away from
    // t = 0, has no value to converge to; the methods would first search
    // their whole range.
    const bool shape_ok = b > 0 && std::isfinite(b);
    if (!(std::isfinite(s_right) && std::isfinite(s_left)) ||
        (!shape_ok && (s_right != 0 || s_left != 0))) {
      out_re[i] = NAN;
      out_im[i] = NAN;
      continue;
    }
    if (s_right != 0) one_sided(s_right, b, tau, &re_r, &im_r);
    if (s_left != 0) one_sided(s_left, b, tau, &re_l, &im_l);
    // The left side is the mirror image of a one-sided variable, so its
    // characteristic function enters conjugated.
    const double A = mass_right * re_r + mass_left * re_l;
    const double B = mass_right * im_r - mass_left * im_l;
    double S, C;
    pelorn::sin_cos(t[i] * m0, &S, &C);
    out_re[i] = A * C - B * S;
    out_im[i] = A * S + B * C;
  }
}
