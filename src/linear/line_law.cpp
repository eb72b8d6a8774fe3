// Density and distribution function of the two-piece generalized normal law
// on the real line: kernel exp(-(m |x - mu| / sigma)^beta) with multiplier
// m = right_mult above mu and left_mult below it.
#include <cmath>

#include "linear/linear.h"

namespace {

// d m / s, the distance in units of the side's scale, for d > 0. A product
// or quotient below the normal range keeps only the few bits of a
// subnormal (d m can round to the smallest subnormal, making d m / s 1 at
// any distance below it), and one beyond the range overflows.
inline bool scaled_is_exact(double d, double m, double s, double* q) {
  const double prod = d * m;
  *q = prod / s;
  return std::isnormal(prod) && std::isnormal(*q);
}

// log(d m / s) where the plain form leaves the normal range: the two other
// orders of the same operations, each within an ulp when its intermediate
// is normal, else the logarithms of the three factors.
inline double log_scaled_other_orders(double d, double m, double s) {
  const double rate = m / s, per_scale = d / s;
  double q;
  if (std::isnormal(rate) && std::isnormal(q = d * rate)) return std::log(q);
  if (std::isnormal(per_scale) && std::isnormal(q = per_scale * m)) return std::log(q);
  return (std::log(d) + std::log(m)) - std::log(s);
}

// log(d m / s) for d > 0, in whichever form keeps its bits.
inline double log_scaled(double d, double m, double s) {
  double q;
  if (scaled_is_exact(d, m, s, &q)) return std::log(q);
  return log_scaled_other_orders(d, m, s);
}

}  // namespace

extern "C" void drel_density(const double* x, const int* n, const double* mu,
                             const double* sigma, const double* beta,
                             const double* right_mult, const double* left_mult,
                             double* out) {
  const double m0 = *mu, s = *sigma, b = *beta;
  const double mr = *right_mult, ml = *left_mult;
  const double G = std::tgamma((b + 1) / b);
  const double A = 1 / ((1 / mr + 1 / ml) * s * G);
  // A subnormal scale makes the peak A overflow although the density at
  // most points is an ordinary number (and 0 times infinity NaN): then the
  // factor goes into the exponent as its logarithm.
  const bool peak_overflows = std::isinf(A) && s > 0;
  const double log_A =
      -(std::log(1 / mr + 1 / ml) + std::log(s) + std::log(G));
  for (int i = 0; i < *n; ++i) {
    const double z = x[i] - m0;
    const double m = (z < 0) ? ml : mr;  // a NaN z takes the right side
    const double d = std::fabs(z);
    double q;
    const bool exact = scaled_is_exact(d, m, s, &q);
    const double power = (exact || d == 0 || d != d)
                             ? std::pow(q, b)
                             : std::exp(b * log_scaled_other_orders(d, m, s));
    out[i] = peak_overflows ? std::exp(log_A - power) : A * std::exp(-power);
  }
}

extern "C" void drel_pdist(const double* x, const int* n, const double* mu,
                           const double* sigma, const double* beta,
                           const double* right_mult, const double* left_mult,
                           double* out) {
  const double m0 = *mu, s = *sigma, b = *beta;
  const double mr = *right_mult, ml = *left_mult;
  const double a = 1 / b;
  // The faster side holds the smaller mass.
  const double mass_left = mr / (mr + ml);
  const double mass_right = ml / (mr + ml);
  for (int i = 0; i < *n; ++i) {
    const double z = x[i] - m0;
    double P, Q, log_Q;
    if (std::isnan(z)) {
      out[i] = NAN;
    } else if (z < 0) {
      // Left of mu: the upper tail of the left side beyond |z|. Passing t
      // with e^t keeps points near mu exact when e^t underflows.
      const double t = b * log_scaled(-z, ml, s);
      pelorn::gamma_inc(a, std::exp(t), t, &P, &Q, &log_Q);
      out[i] = Q * mass_left;
    } else {
      const double t = (z > 0) ? b * log_scaled(z, mr, s) : -INFINITY;
      pelorn::gamma_inc(a, std::exp(t), t, &P, &Q, &log_Q);
      out[i] = P * mass_right + mass_left;
    }
  }
}
