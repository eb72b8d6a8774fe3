// The function the optimizers minimize: the negative log-likelihood over
// the admissible box, with one flat penalty for everything outside it.
#include <cmath>

#include "likelihood/likelihood.h"

namespace pelorn {

double fit_objective(const double* x, const fit_context& ctx) {
  double mu, W, I, log_beta;
  unpack_search_vector(ctx, x, &mu, &W, &I, &log_beta);
  const double beta = std::exp(log_beta);
  // The box is the search's and does not constrain a shape the caller
  // held. Written as a negated conjunction so that a NaN shape is rejected.
  if (!ctx.fixed_shape && !(ctx.shape_min <= beta && beta <= ctx.shape_max))
    return objective_penalty;
  if (!(std::fabs(W) <= ctx.rate_bound && std::fabs(I) <= ctx.rate_bound))
    return objective_penalty;

  const double L = context_loglik(ctx, mu, W, I, beta);
  // A non-finite objective would poison the simplex comparisons; every
  // impossible point shares the one flat penalty instead.
  if (!std::isfinite(L)) return objective_penalty;
  return -L;
}

}  // namespace pelorn
