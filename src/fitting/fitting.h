// Seeded random numbers, the fit result record, starting points, the
// multi-start search with its location anchoring, the fit driver and the
// registered fit routines.
#ifndef PELORN_FITTING_FITTING_H
#define PELORN_FITTING_FITTING_H

#include <cstdint>

#include "likelihood/likelihood.h"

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

// Ascending order of two doubles for qsort; a NaN compares equal to all.
int compare_doubles(const void* a, const void* b);

// Room of the candidate table of one search.
constexpr int max_starts = 40;

// Fills table with the starting points of a search over ctx (location
// free) and returns how many: four around a caller's starting vector
// (mu, sigma, p, beta, W, I) when start is not null, else thirty from the
// bin counts of grouped data, else up to 33 from the angles.
int starting_points(const fit_context& ctx, const double* start,
                    std::uint64_t seed, double table[max_starts][4]);

// Up to n_max distinct indices of values within threshold of the lowest,
// lowest first (the first of equal values first); NaN never qualifies.
int select_candidates(const double* values, int count, double threshold,
                      int n_max, int* out);

// The multi-start maximum-likelihood search over ctx; writes every field of
// result but beta_at_max and rate_at_bound.
void multistart_search(const fit_context& ctx, double radius,
                       const double* start, std::uint64_t seed,
                       fit_result* result);

// Tries the location exactly at the data angles within radius of *mu, then
// polishes the best point with the location free. Updates the best point
// (mu, W, I, log beta), its objective value *best and the count *total.
void anchor_at_data_angles(const fit_context& ctx, double radius, double* mu,
                           double* W, double* I, double* log_beta,
                           double* best, int* total);

// One maximum-likelihood fit of n angles, end to end.
void fit_one(const double* x, int n, int grouped, double bin_width,
             double bin_origin, double shape_min, int symmetric,
             double shape_fixed, double radius, int tail_from,
             const double* start, std::uint64_t seed, int nested,
             fit_result* result);

// What a fit maximizes beyond the plain log-likelihood and how a large raw
// sample is searched; all zero (the default) for the registered routines'
// design.
struct fit_options {
  int weight_rule = 0;         // weight_rule_none, _penalty or _bound
  double weight_strength = 0;  // the penalty's c, or the bound on |W - I|
  // More raw angles than this (0: never) are searched on a summary of
  // about this many values, the counts of the angles in fine bins of the
  // turn, each at its centre, and the fit finished on the whole sample: a
  // polish and, for a cusp, the location at the data angles nearest the
  // estimate.
  int screen_values = 0;
  // ... provided that they are also more than this many: below a few times
  // the summary's size it saves little, as it holds nearly as many values
  // as the sample.
  int screen_from = 0;
};

// The same fit with options; the record's log-likelihood is the plain one
// of every angle at the estimate.
void fit_one_with(const double* x, int n, int grouped, double bin_width,
                  double bin_origin, double shape_min, int symmetric,
                  double shape_fixed, double radius, int tail_from,
                  const double* start, std::uint64_t seed, int nested,
                  const fit_options& options, fit_result* result);

// The bodies of drel_fit, drel_profile and drel_fit_batch, with options
// (the default ones for the registered routines themselves):
// one fit or a profile in a team of `threads` where one may be opened,
// whole samples per thread for a batch. Records as the routines write them.
void fit_in_team(const double* x, int n, int grouped, double bin_width,
                 double bin_origin, double shape_min, int symmetric,
                 double shape_fixed, double radius, int tail_from, int threads,
                 const fit_options& options, double* result);
void profile_in_team(const double* x, int n, int grouped, double bin_width,
                     double bin_origin, double shape_min,
                     const double* shape_values, int n_values, int symmetric,
                     double radius, int tail_from, int threads,
                     const fit_options& options, double* results);
void batch_in_team(const double* x, int n, int n_samples, int grouped,
                   double bin_width, double bin_origin, double shape_min,
                   int symmetric, double radius, int tail_from, int threads,
                   const double* start, const fit_options& options,
                   double* results, double* summary);

// Inverts the leading d x d block of a (d at most 4) by Gauss-Jordan
// elimination with partial pivoting. Returns 1 and writes the inverse's
// leading block, or returns 0 when a pivot is not greater than 0 in size.
int invert_by_gauss_jordan(const double a[4][4], int d, double inverse[4][4]);

}  // namespace pelorn

extern "C" {
void drel_fit(const double* x, const int* n, const int* grouped,
              const double* bin_width, const double* bin_origin,
              const double* shape_min, const int* symmetric,
              const double* shape_fixed, const double* radius,
              const int* tail_from, const int* threads, double* result);
void drel_profile(const double* x, const int* n, const int* grouped,
                  const double* bin_width, const double* bin_origin,
                  const double* shape_min, const double* shape_values,
                  const int* n_values, const int* symmetric,
                  const double* radius, const int* tail_from,
                  const int* threads, double* results);
void drel_fit_batch(const double* x, const int* n, const int* n_samples,
                    const int* grouped, const double* bin_width,
                    const double* bin_origin, const double* shape_min,
                    const int* symmetric, const double* radius,
                    const int* tail_from, const int* threads,
                    const double* start, double* results, double* summary);
void drel_info(const double* theta, const int* hold_weight,
               const int* tail_from, const int* nodes, const int* n,
               double* info, double* cov, double* se);
}

#endif
