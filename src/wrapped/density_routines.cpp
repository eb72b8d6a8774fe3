// Registered routines for the density and the negative log-likelihood of
// the wrapped law.
#include <cmath>

#include "wrapped/wrapped.h"

// Both routines convert the public parameters once, before the loop, then evaluate wrapped_logpdf
// angle by angle; one stores each value, the other sums them.
extern "C" void drel_wdensity(const double* theta, const int* n,
                              const double* mu, const double* sigma,
                              const double* beta, const double* p,
                              const int* tail_from, const int* give_log,
                              double* out) {
  // p precedes beta here, unlike in the routine's own parameter list; both are doubles, so a swap
  // would still compile.
  const pelorn::wrap_params wp =
      pelorn::wrap_params_from_public(*mu, *sigma, *p, *beta);
  const int K = *tail_from;
  for (int i = 0; i < *n; ++i) {
    const double v = pelorn::wrapped_logpdf(theta[i], wp, K);
    out[i] = *give_log ? v : std::exp(v);
  }
}

extern "C" void drel_nll(const double* theta, const int* n, const double* mu,
                         const double* sigma, const double* beta,
                         const double* p, const int* tail_from, double* out) {
  const pelorn::wrap_params wp =
      pelorn::wrap_params_from_public(*mu, *sigma, *p, *beta);
  const int K = *tail_from;
  double s = 0;
  // An n of 0 leaves the sum at 0, and a single NaN term makes the total NaN.
  for (int i = 0; i < *n; ++i) s = s - pelorn::wrapped_logpdf(theta[i], wp, K);
  *out = s;
}
