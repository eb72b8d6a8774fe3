// The function the optimizers minimize: the negative log-likelihood over
// the admissible box, with one flat penalty for everything outside it.
#include <cmath>

#include "likelihood/likelihood.h"

namespace pelorn {

double fit_objective(const double* x, const fit_context& ctx) {
  int k = 0;
  double mu;
  if (ctx.fixed_location) {
    mu = ctx.location_value;
  } else {
    mu = x[k];
    ++k;
  }
  const double W = x[k];
  ++k;
  double I;
  if (ctx.symmetric) {
    I = W;
  } else {
    I = x[k];
    ++k;
  }
  double beta;
  if (ctx.fixed_shape) {
    // The held shape takes the same road through the log scale as a
    // searched one, so a fit with the shape held at the value a search
    // found evaluates the law at the very same beta. The box is the
    // search's and does not constrain a value the caller chose.
    beta = std::exp(std::log(ctx.shape_value));
  } else {
    beta = std::exp(x[k]);
    // Written as a negated conjunction so that a NaN shape is rejected.
    if (!(ctx.shape_min <= beta && beta <= ctx.shape_max))
      return objective_penalty;
  }
  if (!(std::fabs(W) <= ctx.rate_bound && std::fabs(I) <= ctx.rate_bound))
    return objective_penalty;

  const double L = context_loglik(ctx, mu, W, I, beta);
  // A non-finite objective would poison the simplex comparisons; every
  // impossible point shares the one flat penalty instead.
  if (!std::isfinite(L)) return objective_penalty;
  return -L;
}

}  // namespace pelorn
