// Within the mixture folder: the workspace of one local search, EM and the
// direct polish.
#ifndef PELORN_MIXTURE_MIXTURE_SEARCH_H
#define PELORN_MIXTURE_MIXTURE_SEARCH_H

#include <vector>

#include "mixture/mixture.h"

namespace pelorn {

// The buffers of one search over one sample, owned by one task.
struct mixture_workspace {
  mixture_workspace(const mixture_sample& sample, const mixture_rules& r, int components);
  const mixture_sample* s;
  const mixture_rules* rules;
  int k;
  int fast = 1;  // raw terms may take the far wraps from an interpolant
  std::vector<double> terms;
  std::vector<double> posterior;
  std::vector<double> step_weights;
  int evaluations = 0;
  int iterations = 0;
  int converged = 0;
};

// The penalized log-likelihood at (weights, comps); -Inf outside the box
// or where it is not finite. Leaves the terms and the posterior of the
// point in the workspace, and the plain log-likelihood in *loglik.
double mixture_objective(mixture_workspace* ws, const double* weights,
                         const mixture_component* comps, int fast, double* loglik);

// EM from (weights, comps), overwritten with its end: each iteration sets
// the weights to the posterior shares and takes a short local search of
// each component's weighted log-likelihood plus its penalty, so that the
// objective never falls. Stops when an iteration gains less than 1e-7 of
// the objective's size. Returns the objective.
double run_em(mixture_workspace* ws, double* weights, mixture_component* comps,
              int max_iterations);

// The search vector of the polish: per component (mu, W, I unless tied,
// log beta unless held), then the log-odds of the first k - 1 weights
// against the last.
int mixture_dimension(const mixture_rules& rules, int k);
void pack_mixture(const mixture_rules& rules, const double* weights,
                  const mixture_component* comps, int k, double* x);
void unpack_mixture(const mixture_rules& rules, const double* x, int k, double* weights,
                    mixture_component* comps);
// The negated objective at a search vector, objective_penalty where
// impossible.
double polish_value(mixture_workspace* ws, const double* x);

// Rounds of a simplex search of the whole objective from (weights, comps),
// overwritten with the best point, each followed by the cusps' locations
// tried at the nearest data values and single steps of every parameter;
// stops (converged set) when neither raises the objective. Returns it.
double polish_mixture(mixture_workspace* ws, double* weights, mixture_component* comps,
                      double step, int rounds);

}  // namespace pelorn

#endif
