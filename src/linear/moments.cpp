// Trigonometric moments rho_k = E[exp(i k X)] of the wrapped law and the
// constant of their algebraic decay. Wrapping leaves exp(i k X) unchanged
// for integer k, so rho_k is the characteristic function on the line at k.
#include <cmath>

#include "linear/linear.h"

namespace {

constexpr double pi = 3.141592653589793;

// The contour integral: the series fails for large orders when beta > 1.
constexpr int contour_method = 0;

}  // namespace

extern "C" void drel_trigmom(const int* n, const double* mu,
                             const double* sigma, const double* beta,
                             const double* p, const double* tol, double* out_re,
                             double* out_im) {
  // The wrapped law's rates: p / sigma to the right, (1 - p) / sigma to the
  // left.
  const double q = 1 - *p;
  const int one = 1;
  const int method = contour_method;
  for (int k = 1; k <= *n; ++k) {
    const double t = k;
    drel_cf(&t, &one, mu, sigma, beta, p, &q, tol, &method, out_re + (k - 1),
            out_im + (k - 1));
  }
}

// |rho_k| ~ kappa k^-(beta + 1) from the cusp of the density at the location:
// the side with rate lambda behaves as f(mu) (1 - (lambda y)^beta), whose
// Fourier coefficient is Gamma(beta + 1) f(mu) lambda^beta / k^(beta + 1) with
// phase +-pi (beta + 1) / 2; kappa is the modulus of the two sides' sum.
extern "C" void drel_decay(const double* sigma, const double* beta,
                           const double* p, double* out) {
  const double s = *sigma, b = *beta, w = *p;
  const double W = std::log(w / s);
  const double I = std::log((1 - w) / s);
  const double P_right = std::exp(b * W);
  const double P_left = std::exp(b * I);
  // f(mu) Gamma(beta + 1) = p (1 - p) / sigma * Gamma(beta + 1) /
  // Gamma(1 + 1/beta), through logarithms so that no factor overflows alone.
  const double A =
      std::exp(std::log(w) + std::log1p(-w) - std::log(s) -
               pelorn::log_gamma(1 / b + 1) + pelorn::log_gamma(b + 1));
  double S = std::sin(pi * b * 0.5);
  const double K = std::cos(pi * b * 0.5);
  // At an even beta the sine vanishes; its computed value does not quite.
  if (2 * std::floor(0.5 * b) == b) S = 0;
  const double sum = P_right + P_left, diff = P_right - P_left;
  out[0] = A * std::sqrt(sum * sum * (S * S) + diff * diff * (K * K));
  out[1] = b + 1;
  // A power or a square that overflows or underflows alone can hide a
  // representable constant: the same product again, scaled by the larger
  // power and formed through logarithms.
  if (!(out[0] > 0 && out[0] < HUGE_VAL) && A == A && sum == sum) {
    const double top = std::fmax(b * W, b * I);
    const double r = std::exp(b * W - top), l = std::exp(b * I - top);
    const double log_A = std::log(w) + std::log1p(-w) - std::log(s) -
                         pelorn::log_gamma(1 / b + 1) + pelorn::log_gamma(b + 1);
    const double mod = std::hypot((r + l) * S, (r - l) * K);
    // Both sums vanishing (an even shape, equal rates) leave no such term.
    out[0] = mod > 0 ? std::exp(log_A + top + std::log(mod)) : 0;
  }
}
