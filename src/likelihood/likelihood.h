// One sample and the options of one fit, its raw and grouped
// log-likelihood, the objective the optimizers minimize and the
// Nelder-Mead optimizer.
#ifndef PELORN_LIKELIHOOD_LIKELIHOOD_H
#define PELORN_LIKELIHOOD_LIKELIHOOD_H

namespace pelorn {

// A sample (raw angles or bin counts) with the options of a fit. Writers
// zero the whole record first, then fill what they need; the arrays belong
// to the writer, and copies of a context share them.
struct fit_context {
  const double* angles;   // radians
  int n_angles;
  const double* counts;   // grouped data: count of each bin; null otherwise
  int n_bins;             // grouped data: number of bins; 0 otherwise
  double bin_width;       // grouped data: width of every bin
  double bin_origin;      // grouped data: centre of bin 0
  int grouped;            // flag: grouped log-likelihood over counts
  int symmetric;          // flag: the two log-rates are tied, I = W
  int tail_from;          // wrapping control handed to the wrapped law
  int fixed_location;     // flag: mu held at location_value
  double location_value;
  int fixed_shape;        // flag: beta held at shape_value
  double shape_value;
  double shape_min;       // admissible searched shapes
  double shape_max;
  double rate_bound;      // largest admissible |W| and |I|
  int nested;             // flag: idle team threads may take deferred tasks
  // Raw angles with ties: the distinct values, and for each angle the
  // position of its value among them, so that an evaluation forms each
  // log-density once. Null and 0 when the sample has no ties.
  const double* distinct;
  int n_distinct;
  const int* distinct_of;
  // A summary of a large raw sample for the stages that only find the
  // basin: distinct holds the centres of the fine bins that hold angles,
  // weights their counts, and the log-likelihood is the weighted sum of
  // the centres' terms (distinct_of is then null). angles stays the whole
  // sample, from which the starting points come. Null otherwise.
  const double* weights;
  // Flag: a raw log-likelihood of many values may take the far wraps of
  // its parameter set from an interpolant (to rounding, not to the bit).
  int far_wraps;
  // What the search maximizes beyond the log-likelihood, to keep the weight
  // off the edges where a one-sided law can win: weight_rule_none (0, the
  // plain likelihood), weight_rule_penalty (the strength times
  // log(4 p (1 - p)) added) or weight_rule_bound (|W - I| at most the
  // strength, p within [1 / (1 + e^s), 1 - 1 / (1 + e^s)]).
  int weight_rule;
  double weight_strength;
  // A mixture's component may collapse onto one angle, where the raw
  // likelihood of the mixture grows without bound: with a strength c > 0
  // the search maximizes the log-likelihood minus c (gap / w)^2, w the
  // wider side's scale exp(-min(W, I)). 0 for single fits, whose
  // likelihood is bounded.
  double width_strength;
  double width_gap;
  // Flag: a local search also stops once its values lie within a few ulps
  // of their size apart. The sum over a large sample carries rounding of
  // that order, so the usual absolute tolerance on the values would only
  // be met by shrinking the simplex to rounding level.
  int stop_at_sum_rounding;
};

constexpr int weight_rule_none = 0;
constexpr int weight_rule_penalty = 1;
constexpr int weight_rule_bound = 2;

// What the context's weight rule adds to the log-likelihood at log-rates
// W and I: 0 without a rule, the penalty (at most 0), or -infinity beyond
// the bound (or for a NaN difference).
double weight_rule_term(const fit_context& ctx, double W, double I);

// What the width penalty adds at log-rates W and I: 0 without one, else
// -c (gap e^min(W, I))^2.
double width_penalty_term(const fit_context& ctx, double W, double I);

// The log-likelihood plus the weight rule's and the width penalty's terms:
// what the search maximizes.
double context_objective_loglik(const fit_context& ctx, double mu, double W,
                                double I, double beta);

// The distinct values of the n angles x (any order; NaN has none) written
// into distinct, in increasing order, and for each angle the position of
// its value in distinct_of. Returns the number of distinct values, or 0
// when there is no tie to gain from or a value has no position (NaN); the
// arrays must hold n entries each.
int distinct_angles(const double* x, int n, double* distinct, int* distinct_of);

// Length of the search vector: (mu unless held, W, I unless tied, log beta
// unless held), between 1 and 4.
int search_dimension(const fit_context& ctx);

// Writes the free entries of (mu, W, I, log beta) into the search vector x.
void pack_search_vector(const fit_context& ctx, double mu, double W, double I,
                        double log_beta, double* x);
// Reads (mu, W, I, log beta) back: a held location or shape comes from the
// context, tied rates give I = W.
void unpack_search_vector(const fit_context& ctx, const double* x, double* mu,
                          double* W, double* I, double* log_beta);

// x reduced to [0, 2 pi); NaN for an infinite or NaN x.
double reduce_angle(double x);

// The number of bins of width w around the circle: the nearest whole number
// to 2 pi / w, halves upward; 0 where that is not from 1 to max_bins
// (likelihood/limits.h), as for a NaN, infinite or negative width.
int bins_around(double w);

// Counts of angles per bin of width w, bin k centred at origin + k w, the
// bin index taken modulo n_bins; NaN and infinite angles are not counted.
// Each angle is reduced to [0, 2 pi) first, as a fit reduces its sample:
// where the width does not divide the turn, an unreduced angle would fall
// in another bin than its reduced form.
void bin_angles(const double* x, int n, double w, double origin, int n_bins,
                double* counts);

// Start of bin k of width w centred at origin + k w: k w, plus the origin,
// minus half a width, in this order wherever bins are evaluated, so that
// every form agrees to the bit.
inline double bin_start(int k, double w, double origin) {
  return (static_cast<double>(k) * w + origin) - w * 0.5;
}

// Values of a raw sample from which the far wraps come from an interpolant.
// Its nodes cost an exact series each, as much as a value does, so a side
// may take at most half as many nodes as there are values, and below 34
// values the 17 nodes most sides need are not to be had.
constexpr int far_wraps_from = 34;

// Log-likelihood (not negated) of the context's sample at (mu, W, I, beta).
double context_loglik(const fit_context& ctx, double mu, double W, double I,
                      double beta);

// The flat value of every inadmissible or impossible point.
constexpr double objective_penalty = 1e10;

// Negative log-likelihood at the parameters that the search vector x
// encodes, or objective_penalty; never infinite or NaN.
double fit_objective(const double* x, const fit_context& ctx);

// Nelder-Mead from x (d components, overwritten with the best vertex);
// evaluations are added to *evals_acc. Returns the best objective value.
double local_minimize(const fit_context& ctx, double* x, int d, int max_evals,
                      double tol_x, double tol_f, int* evals_acc);

// The same from a simplex whose edges are `step` times each component (5e-3
// times step for a zero component; local_minimize takes step 0.05): a
// small step for a start already within that of the minimum saves the
// contractions down from the usual extent.
double local_minimize_step(const fit_context& ctx, double* x, int d, double step,
                           int max_evals, double tol_x, double tol_f, int* evals_acc);

// Two polishing runs in a row, the second from the first's result.
double local_minimize_twice(const fit_context& ctx, double* x, int* evals_acc);

}  // namespace pelorn

extern "C" void drel_grouped_ll(const double* x, const int* n,
                                const double* bin_width,
                                const double* bin_origin, const double* mu,
                                const double* sigma, const double* beta,
                                const double* p, const int* tail_from,
                                double* result);

#endif
