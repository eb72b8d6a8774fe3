// The function the optimizers minimize: the negative log-likelihood, with
// the weight rule's term where the fit has one, over the admissible box,
// with one flat penalty for everything outside it.
#include <cmath>

#include "likelihood/likelihood.h"

namespace pelorn {

double weight_rule_term(const fit_context& ctx, double W, double I) {
  if (ctx.weight_rule == weight_rule_none) return 0;
  // D = log((1 - p) / p); a NaN difference fails both tests below.
  const double a = std::fabs(I - W);
  if (ctx.weight_rule == weight_rule_bound) {
    return a <= ctx.weight_strength ? 0 : -HUGE_VAL;
  }
  if (!(a <= HUGE_VAL)) return -HUGE_VAL;
  // log(4 p (1 - p)) = log 4 - log1p(e^D) - log1p(e^-D), written in |D| so
  // that neither exponential overflows: about log 4 - |D| far out, 0 at
  // p = 1/2.
  return ctx.weight_strength * (std::log(4.0) - a - 2 * std::log1p(std::exp(-a)));
}

double width_penalty_term(const fit_context& ctx, double W, double I) {
  if (!(ctx.width_strength > 0)) return 0;
  // The wider side's rate e^min(W, I) times the gap: the penalty grows as
  // the square of how many gaps fit in the law's width's reciprocal, which
  // outgrows the log of the density that a collapse gains.
  const double z = ctx.width_gap * std::exp(W < I ? W : I);
  return -ctx.width_strength * (z * z);
}

double context_objective_loglik(const fit_context& ctx, double mu, double W,
                                double I, double beta) {
  const double L = context_loglik(ctx, mu, W, I, beta);
  if (ctx.weight_rule == weight_rule_none && !(ctx.width_strength > 0)) return L;
  return (L + weight_rule_term(ctx, W, I)) + width_penalty_term(ctx, W, I);
}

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

  // Outside the weight's bound the point is as inadmissible as outside the
  // box, and is not worth a likelihood evaluation.
  if (ctx.weight_rule == weight_rule_bound &&
      !(std::fabs(I - W) <= ctx.weight_strength))
    return objective_penalty;

  const double L = context_objective_loglik(ctx, mu, W, I, beta);
  // A non-finite objective would poison the simplex comparisons; every
  // impossible point shares the one flat penalty instead.
  if (!std::isfinite(L)) return objective_penalty;
  return -L;
}

}  // namespace pelorn
