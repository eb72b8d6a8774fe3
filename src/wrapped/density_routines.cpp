// Registered routines for the density and the negative log-likelihood of
// the wrapped law.
#include <cmath>

#include "wrapped/wrapped.h"

namespace {

pelorn::wrap_params law_from_public(double mu, double sigma, double beta,
                                    double p) {
  const double I = pelorn::left_log_rate(sigma, p);
  const double W = pelorn::right_log_rate(sigma, p);
  pelorn::wrap_params wp;
  pelorn::wrap_params_init(&wp, mu, W, I, beta);
  return wp;
}

}  // namespace

extern "C" void drel_wdensity(const double* theta, const int* n,
                              const double* mu, const double* sigma,
                              const double* beta, const double* p,
                              const int* tail_from, const int* give_log,
                              double* out) {
  const pelorn::wrap_params wp = law_from_public(*mu, *sigma, *beta, *p);
  const int K = *tail_from;
  for (int i = 0; i < *n; ++i) {
    const double v = pelorn::wrapped_logpdf(theta[i], wp, K);
    out[i] = *give_log ? v : std::exp(v);
  }
}

extern "C" void drel_nll(const double* theta, const int* n, const double* mu,
                         const double* sigma, const double* beta,
                         const double* p, const int* tail_from, double* out) {
  const pelorn::wrap_params wp = law_from_public(*mu, *sigma, *beta, *p);
  const int K = *tail_from;
  double s = 0;
  for (int i = 0; i < *n; ++i) s = s - pelorn::wrapped_logpdf(theta[i], wp, K);
  *out = s;
}
