// Seeded random numbers, the fit result record and, later, the fitting
// procedures.
#ifndef PELORN_FITTING_FITTING_H
#define PELORN_FITTING_FITTING_H

#include <cstdint>

namespace pelorn {

// SplitMix64 state, owned and seeded by its one user.
using rng_state = std::uint64_t;

// One generator step: a uniform in (0, 1] from the output's top 53 bits.
double uniform_draw(rng_state* state);
// Two generator steps: one standard normal variate (Box-Muller, cosine).
double normal_draw(rng_state* state);

// The outcome of one fit, twelve doubles in the host's order.
struct fit_result {
  double mu;              // in [0, 2 pi)
  double sigma;
  double p;
  double beta;
  double loglik;
  double evaluations;
  double beta_at_min;     // flags, as 0.0 or 1.0
  double n_starts;
  double beta_at_max;
  double rate_at_bound;
  double log_rate_right;  // W
  double log_rate_left;   // I
};
static_assert(sizeof(fit_result) == 12 * sizeof(double),
              "a fit result is twelve consecutive doubles");

// Marks a failed fit: all twelve fields NaN.
void fit_result_fail(fit_result* r);

// Fills the estimate fields from (mu, W, I, beta): mu reduced to [0, 2 pi),
// sigma and p derived from the log-rates.
void fit_result_set_estimate(fit_result* r, double mu, double W, double I,
                             double beta);

}  // namespace pelorn

#endif
