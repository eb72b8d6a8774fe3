// Finite mixtures of the wrapped law: the sample as a mixture fit sees it,
// the mixture's log-likelihood and its terms, and the fit by EM with a
// direct polish, from several starts, for one number of components after
// another.
#ifndef PELORN_MIXTURE_MIXTURE_H
#define PELORN_MIXTURE_MIXTURE_H

#include <cstdint>
#include <vector>

#include "likelihood/likelihood.h"

namespace pelorn {

// One component in the search's terms: the location, the two log-rates
// and the log of the shape.
struct mixture_component {
  double mu, W, I, log_beta;
};

// The values a mixture is evaluated on. Raw angles: their distinct values
// in [0, 2 pi) with the count of each (or the centres of fine bins with
// their counts, for a summary of a large sample). Grouped angles: the
// counts of every bin of the turn, bin b centred at origin + b width.
struct mixture_sample {
  int grouped = 0;
  std::vector<double> values;  // raw only
  std::vector<double> counts;
  double bin_width = 0;
  double bin_origin = 0;
  double total = 0;  // the number of angles
  int tail_from = 0;
  // Flag: a law's terms over many values may be spread as tasks over the
  // team that runs the fit.
  int in_tasks = 0;
  int size() const { return static_cast<int>(counts.size()); }
};

// The raw sample x of n angles as its distinct values and their counts;
// NaN angles are left out.
mixture_sample raw_mixture_sample(const double* x, int n, int tail_from);
// The angles counted in the bins of width w centred at origin + b w.
mixture_sample grouped_mixture_sample(const double* x, int n, double w,
                                      double origin, int tail_from);
// A summary of a raw sample: the counts of its values in the finest of
// values, 2 values, ..., 64 values bins of the turn that leaves at most
// `values` of them occupied, each at its bin's centre.
mixture_sample summarized_mixture_sample(const mixture_sample& raw, int values);

// What every component keeps to, as a single fit does: the box of the
// search, what is held, the weight rule and the width penalty.
struct mixture_rules {
  int symmetric = 0;
  int fixed_shape = 0;
  double shape_value = 0;
  double shape_min = 0;
  double shape_max = 0;
  double rate_bound = 0;
  int weight_rule = 0;
  double weight_strength = 0;
  double width_strength = 0;
  double width_gap = 0;
};

// Whether a component lies in the box of the search (and within the
// weight's bound where the rule is one).
bool component_admissible(const mixture_rules& rules, const mixture_component& c);

// What the rules add to the log-likelihood for a component: the weight
// rule's term and the width penalty (both at most 0).
double component_penalty(const mixture_rules& rules, const mixture_component& c);

// The log-density (raw) or log bin probability (grouped) of one law, with
// log-rates W and I, at every value into t, as mixture_component_terms
// forms each component's.
struct wrap_params;
void law_terms(const mixture_sample& s, const wrap_params& wp, double W, double I,
               int fast, double* t);

// The log of each component's density (raw) or bin probability (grouped)
// at every value: out[j * size + i]. With `fast` set, raw values of a
// parameter set take the far wraps from an interpolant (to rounding);
// otherwise every term is the exact form. Empty bins get 0.
void mixture_component_terms(const mixture_sample& s, const mixture_component* comps,
                             int k, int fast, double* out);

// The mixture's log-likelihood from the terms and the log-weights: the sum
// over values of count times log sum_j exp(log_weight_j + term_j). With
// posterior not null, writes each value's posterior probabilities of the
// components there, in the terms' layout.
double mixture_loglik_from_terms(const mixture_sample& s, const double* terms,
                                 const double* log_weights, int k, double* posterior);

// A fitted mixture.
struct mixture_fit {
  std::vector<double> weights;
  std::vector<mixture_component> comps;
  double loglik = 0;     // plain, exact, of every angle
  double objective = 0;  // penalized, what the search maximized
  int evaluations = 0;   // of a component's terms over the values
  int iterations = 0;    // EM iterations of the kept start
  int n_starts = 0;
  int converged = 0;
};

// The best fits of 1 to k components to the sample, one after the other,
// each also started from the one before with a component split; the
// starts of each are run as tasks of a team of `threads`. A summary of a
// large raw sample (screen_values > 0) carries the search, and every fit
// is finished on the sample itself. Components come out in increasing
// location.
std::vector<mixture_fit> fit_mixture_chain(const mixture_sample& sample, int k,
                                           const mixture_rules& rules, int screen_values,
                                           std::uint64_t seed, int threads);

}  // namespace pelorn

#endif
