// One fit end to end: the angles reduced to [0, 2 pi) or counted in bins,
// the box that suits the data, the main search with extra searches at held
// small shapes (a cusp hides from a search that starts at smooth shapes),
// refits at the edges of the box, and the location moved onto a data angle
// where a cusp sits. Last, flags for the bounds the estimate touches.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "fitting/fitting.h"
#include "likelihood/limits.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

// Whether the search evaluates each distinct angle once and takes the far
// wraps from interpolants. The benchmarks build the library once more with
// PELORN_PLAIN_EVALUATION defined, to time fits that sum every angle's
// series exactly.
#ifdef PELORN_PLAIN_EVALUATION
constexpr int evaluation_shortcuts = 0;
#else
constexpr int evaluation_shortcuts = 1;
#endif

constexpr double pi = 3.141592653589793;
constexpr double lowest_finite = -1.7976931348623157e308;

void copy_estimate(fit_result* to, const fit_result& from) {
  to->mu = from.mu;
  to->sigma = from.sigma;
  to->p = from.p;
  to->beta = from.beta;
  to->loglik = from.loglik;
  to->log_rate_right = from.log_rate_right;
  to->log_rate_left = from.log_rate_left;
}

// Searches with the shape held at 1, 1.25 and 1.6 times its lower bound
// (those below 10), each polished with the shape free, merged into the
// main search's result, best first.
void search_with_held_shapes(const fit_context& ctx, double radius,
                             const double* start, std::uint64_t seed,
                             fit_result* result) {
  const double b = ctx.shape_min;
  const double multiples[3] = {1, 1.25, 1.6};
  const int R = 1.25 * b >= 10 ? 1 : (1.6 * b >= 10 ? 2 : 3);

  fit_result run[4];
  double polish[4][4] = {};
  double v[4];
  int count[4] = {0, 0, 0, 0};
#pragma omp taskloop grainsize(1) untied if (ctx.nested) \
    shared(ctx, run, polish, v, count, multiples, result, start, seed, radius)
  for (int j = 0; j <= R; ++j) {
    if (j == 0) {
      multistart_search(ctx, radius, start, seed, result);
    } else {
      fit_context held = ctx;
      held.fixed_shape = 1;
      held.shape_value = multiples[j - 1] * b;
      multistart_search(held, pi, nullptr, 0, &run[j]);
      if (run[j].loglik >= lowest_finite) {
        // Its estimate as a point of the main search, shape free.
        pack_search_vector(ctx, run[j].mu, right_log_rate(run[j].sigma, run[j].p),
                           left_log_rate(run[j].sigma, run[j].p),
                           std::log(run[j].beta), polish[j]);
        v[j] = local_minimize_twice(ctx, polish[j], &count[j]);
      }
    }
  }

  for (int j = 1; j <= R; ++j) {
    result->evaluations += run[j].evaluations;
    result->n_starts += run[j].n_starts;
  }
  // Best first; a stable exchange, so equal values keep their order and a
  // NaN stays where it is.
  int order[3] = {1, 2, 3};
  for (int pass = 0; pass + 1 < R; ++pass) {
    for (int i = 0; i + 1 < R; ++i) {
      if (run[order[i + 1]].loglik > run[order[i]].loglik) {
        const int t = order[i];
        order[i] = order[i + 1];
        order[i + 1] = t;
      }
    }
  }
  for (int i = 0; i < R; ++i) {
    const int j = order[i];
    if (!(run[j].loglik >= lowest_finite)) continue;
    result->evaluations += count[j];
    if (run[j].loglik > result->loglik) copy_estimate(result, run[j]);
    if (-v[j] > result->loglik + 1e-9) {
      double mu, W, I, log_beta;
      unpack_search_vector(ctx, polish[j], &mu, &W, &I, &log_beta);
      fit_result_set_estimate(result, mu, W, I, std::exp(log_beta));
      result->loglik = -v[j];
    }
  }
}

// The shape at the top of its box may want to go further: a search with
// the shape held exactly there.
void refit_at_shape_max(const fit_context& ctx, double radius,
                        fit_result* result) {
  fit_context held = ctx;
  held.fixed_shape = 1;
  held.shape_value = ctx.shape_max;
  fit_result bound_run;
  multistart_search(held, radius, nullptr, 0, &bound_run);
  result->evaluations += bound_run.evaluations;
  result->n_starts += bound_run.n_starts;
  if (bound_run.loglik > result->loglik + 1e-9) {
    copy_estimate(result, bound_run);
  }
}

// Log-rates far apart make the steep side's rate nearly irrelevant, so the
// simplex drifts along it; pull it to within 45 of the other and refit the
// rates and shape with the location held.
void refit_distant_rates(const fit_context& ctx, fit_result* result) {
  double W = result->log_rate_right;
  double I = result->log_rate_left;
  const double s = (W < I ? W : I) + 45;
  if (W > I && W > s) W = s;
  if (I >= W && I > s) I = s;
  const double h = W > I ? W : I;
  if (!(std::fabs(h) <= ctx.rate_bound)) return;

  fit_context held = ctx;
  held.fixed_location = 1;
  held.location_value = result->mu;
  double x[4] = {0, 0, 0, 0};
  pack_search_vector(held, result->mu, W, I, std::log(result->beta), x);
  int counter = 0;
  const double value = local_minimize_twice(held, x, &counter);
  result->evaluations += counter;
  if (-value > result->loglik + 1e-9) {
    double mu, W1, I1, log_beta;
    unpack_search_vector(held, x, &mu, &W1, &I1, &log_beta);
    fit_result_set_estimate(result, mu, W1, I1, std::exp(log_beta));
    result->loglik = -value;
  }
}

// The data angle nearest the location, if one lies within 1e-9 of it and
// is not the location itself; -1 otherwise. The first of equal distances
// wins, and a NaN distance never does.
int data_angle_near(const fit_context& ctx, double mu) {
  int pick = -1;
  double closest = 1e-9;
  for (int i = 0; i < ctx.n_angles; ++i) {
    const double d = std::fabs(std::remainder(ctx.angles[i] - mu, two_pi));
    if (d < closest) {
      closest = d;
      pick = i;
    }
  }
  return pick >= 0 && ctx.angles[pick] != mu ? pick : -1;
}

// A location within rounding of a data angle moves onto it when that costs
// at most rounding in likelihood: at a cusp the angle itself is the
// estimate.
bool snap_to_data_angle(const fit_context& ctx, fit_result* result) {
  const int pick = data_angle_near(ctx, result->mu);
  if (pick < 0) return false;
  const double a = ctx.angles[pick];
  const double L = context_objective_loglik(ctx, a, result->log_rate_right,
                                            result->log_rate_left, result->beta);
  if (!(L >= result->loglik - 1e-9)) return false;
  result->loglik = L;
  result->mu = a;
  return true;
}

// The search keeps the location unreduced; reducing it moves it by up to an
// ulp of 2 pi. Where one side's rate is so steep that the density jumps at
// the location, that ulp can carry a data angle across the jump, and the
// reported parameters would no longer have the reported log-likelihood.
// Such a location is put on the data angle the search meant; failing that,
// the record keeps the log-likelihood of what it reports.
void keep_record_consistent(const fit_context& ctx, fit_result* result) {
  if (!std::isfinite(result->loglik)) return;
  const double L = context_objective_loglik(ctx, result->mu, result->log_rate_right,
                                            result->log_rate_left, result->beta);
  if (L >= result->loglik - 1e-9) return;
  if (snap_to_data_angle(ctx, result)) return;
  result->loglik = L;
}

// The summary of a large sample holds the counts of its angles in bins of
// the turn, each at its centre: the number of bins is the largest of
// values, 2 values, 4 values, ... 64 values (and at most max_bins) whose
// occupied bins number at most values. A wide law fills the coarsest
// binning; a concentrated one is resolved on the same number of values,
// in bins as much narrower as its angles are closer, so that the summary
// costs and describes alike whatever the spread. Without memory for the
// counts, the coarsest.
int summary_bins(const double* angles, int n, int values) {
  int best = values;
  const int finest = values <= max_bins / 64 ? 64 * values : static_cast<int>(max_bins);
  double* counts = static_cast<double*>(
      std::malloc(static_cast<std::size_t>(finest) * sizeof(double)));
  if (!counts) return best;
  for (int bins = 2 * values; bins <= finest && bins > 0; bins *= 2) {
    bin_angles(angles, n, two_pi / bins, 0, bins, counts);
    int occupied = 0;
    for (int k = 0; k < bins; ++k) occupied += counts[k] > 0;
    if (occupied > values) break;
    best = bins;
  }
  std::free(counts);
  return best;
}

// A summary of a sample and the arrays it owns.
struct sample_summary {
  fit_context ctx = {};
  double* centres = nullptr;
  double* weights = nullptr;
};

void release(sample_summary* s) {
  std::free(s->weights);
  std::free(s->centres);
}

// The summary of about `values` values of the sample in ctx: a copy of the
// context whose distinct values are the centres of the occupied bins and
// whose weights are their counts. Without memory, ctx.weights stays null.
void summarize(const fit_context& ctx, int values, sample_summary* s) {
  const int bins = summary_bins(ctx.angles, ctx.n_angles, values);
  const std::size_t bytes = static_cast<std::size_t>(bins) * sizeof(double);
  s->centres = static_cast<double*>(std::malloc(bytes));
  s->weights = static_cast<double*>(std::malloc(bytes));
  if (!s->centres || !s->weights) return;
  const double w = two_pi / bins;
  bin_angles(ctx.angles, ctx.n_angles, w, 0, bins, s->weights);
  int used = 0;
  for (int k = 0; k < bins; ++k) {
    if (!(s->weights[k] > 0)) continue;
    s->centres[used] = k * w;
    s->weights[used] = s->weights[k];
    ++used;
  }
  s->ctx = ctx;
  s->ctx.distinct = s->centres;
  s->ctx.n_distinct = used;
  s->ctx.distinct_of = nullptr;
  s->ctx.weights = s->weights;
}

// How many of the data angles nearest a cusp found on a summary are tried
// as its location on the whole sample: the exact maximum sits on a data
// angle, and at the spacing of a large sample only the nearest matter.
constexpr int near_angles_tried = 4;

// Just beyond the k-th smallest distinct distance from mu to a data angle,
// as the radius that takes in the angles at the k smallest distances (two
// at a distance where they lie on both sides); pi where there are fewer.
double radius_of_nearest(const fit_context& ctx, double mu, int k) {
  const int n = ctx.n_angles;
  double* d = static_cast<double*>(std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
  if (!d) return pi;
  for (int i = 0; i < n; ++i) d[i] = std::fabs(std::remainder(ctx.angles[i] - mu, two_pi));
  std::qsort(d, static_cast<std::size_t>(n), sizeof(double), compare_doubles);
  int seen = 0;
  double r = pi;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && d[i] == d[i - 1]) continue;
    if (++seen == k) {
      // The anchoring takes distances strictly below its radius.
      r = d[i] + 1e-12;
      break;
    }
  }
  std::free(d);
  return r;
}

// The basin found on a summary, its maximum on the whole sample: a polish
// with every angle and, for a cusp, the location tried at the data angles
// nearest the estimate. Where a finer summary is given, the polish runs on
// it first, and then once on every angle from a simplex a thousandth of the
// usual size: the finer summary's maximum lies within rounding of the
// sample's in all but a cusp's location, which the anchoring then settles.
void finish_on_sample(const fit_context& sample, const fit_context* finer,
                      fit_result* result) {
  if (!std::isfinite(result->loglik)) return;
  fit_context ctx = sample;
  ctx.stop_at_sum_rounding = 1;
  double mu = result->mu, W = result->log_rate_right, I = result->log_rate_left;
  double log_beta = std::log(result->beta);
  double x[4] = {0, 0, 0, 0};
  pack_search_vector(ctx, mu, W, I, log_beta, x);
  int count = 0;
  double value;
  if (finer) {
    local_minimize_twice(*finer, x, &count);
    value = local_minimize_step(ctx, x, search_dimension(ctx), 5e-5, 8000, 1e-8, 1e-10,
                                &count);
  } else {
    value = local_minimize_twice(ctx, x, &count);
  }
  unpack_search_vector(ctx, x, &mu, &W, &I, &log_beta);
  if (std::exp(log_beta) <= 1) {
    const double r = radius_of_nearest(ctx, mu, near_angles_tried);
    anchor_at_data_angles(ctx, r, &mu, &W, &I, &log_beta, &value, &count);
  }
  result->evaluations += count;
  fit_result_set_estimate(result, mu, W, I, std::exp(log_beta));
  result->loglik = -value;
}

void set_bound_flags(const fit_context& ctx, fit_result* result) {
  if (ctx.fixed_shape) {
    result->beta_at_min = 0;
    result->beta_at_max = 0;
  } else {
    result->beta_at_min = at_shape_min(result->beta, ctx.shape_min) ? 1 : 0;
    result->beta_at_max = at_shape_max(result->beta, ctx.shape_max) ? 1 : 0;
  }
  const double rate = std::fmax(std::fabs(result->log_rate_left),
                                std::fabs(result->log_rate_right));
  result->rate_at_bound = at_rate_bound(rate, ctx.rate_bound) ? 1 : 0;
}

}  // namespace

void fit_one(const double* x, int n, int grouped, double bin_width,
             double bin_origin, double shape_min, int symmetric,
             double shape_fixed, double radius, int tail_from,
             const double* start, std::uint64_t seed, int nested,
             fit_result* result) {
  fit_one_with(x, n, grouped, bin_width, bin_origin, shape_min, symmetric,
               shape_fixed, radius, tail_from, start, seed, nested, fit_options(),
               result);
}

void fit_one_with(const double* x, int n, int grouped, double bin_width,
                  double bin_origin, double shape_min, int symmetric,
                  double shape_fixed, double radius, int tail_from,
                  const double* start, std::uint64_t seed, int nested,
                  const fit_options& options, fit_result* result) {
  // No angles, no estimate: every parameter is undetermined.
  if (n <= 0) {
    fit_result_fail(result);
    return;
  }
  double* angles = static_cast<double*>(
      std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
  if (!angles) {
    fit_result_fail(result);
    return;
  }
  for (int i = 0; i < n; ++i) angles[i] = reduce_angle(x[i]);

  fit_context ctx = {};
  ctx.angles = angles;
  ctx.n_angles = n;
  ctx.bin_width = bin_width;
  ctx.bin_origin = bin_origin;
  ctx.grouped = grouped;
  ctx.symmetric = symmetric;
  ctx.tail_from = tail_from;
  ctx.fixed_shape = shape_fixed > 0 ? 1 : 0;
  ctx.shape_value = shape_fixed;
  ctx.shape_min = shape_min;
  ctx.shape_max = shape_max_for(grouped);
  ctx.rate_bound = rate_bound_for(grouped, shape_min, shape_fixed);
  ctx.nested = nested;
  ctx.far_wraps = evaluation_shortcuts;
  ctx.weight_rule = options.weight_rule;
  ctx.weight_strength = options.weight_strength;

  // Raw angles with ties get the table of their distinct values, so that
  // each evaluation forms every distinct log-density once; without memory
  // for it the fit is the same, only slower.
  double* distinct = nullptr;
  int* distinct_of = nullptr;
  if (!grouped && evaluation_shortcuts) {
    distinct = static_cast<double*>(
        std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
    distinct_of = static_cast<int*>(
        std::malloc(static_cast<std::size_t>(n) * sizeof(int)));
    const int m = distinct && distinct_of
                      ? distinct_angles(angles, n, distinct, distinct_of)
                      : 0;
    if (m > 0) {
      ctx.distinct = distinct;
      ctx.n_distinct = m;
      ctx.distinct_of = distinct_of;
    }
  }

  // A raw sample with more angles than screen_values (and screen_from) is
  // searched on a summary of about screen_values values, and polished on
  // one of up to 64 times as many where it has 8 times more angles still;
  // without memory for a summary the stage takes the whole sample.
  const int screen_values = options.screen_values;
  sample_summary coarse, middle;
  if (!grouped && screen_values > 0 && n > screen_values && n > options.screen_from) {
    summarize(ctx, screen_values, &coarse);
    const int middle_values = n / 8 < 64 * screen_values ? n / 8 : 64 * screen_values;
    if (coarse.ctx.weights && middle_values > 2 * screen_values) {
      summarize(ctx, middle_values, &middle);
    }
  }
  const fit_context& summary = coarse.ctx;
  const bool on_summary = summary.weights != nullptr;
  const fit_context& sc = on_summary ? summary : ctx;
  const fit_context* finer = middle.ctx.weights ? &middle.ctx : nullptr;

  double* counts = nullptr;
  if (grouped) {
    const int m = bins_around(bin_width);
    if (m == 0) {
      std::free(angles);
      fit_result_fail(result);
      return;
    }
    counts = static_cast<double*>(
        std::malloc(static_cast<std::size_t>(m) * sizeof(double)));
    if (!counts) {
      std::free(angles);
      fit_result_fail(result);
      return;
    }
    bin_angles(angles, n, bin_width, bin_origin, m, counts);
    ctx.counts = counts;
    ctx.n_bins = m;
    multistart_search(ctx, radius, start, seed, result);
  } else if (ctx.fixed_shape) {
    multistart_search(sc, radius, start, seed, result);
  } else {
    search_with_held_shapes(sc, radius, start, seed, result);
  }
  // Every point the search reached was impossible (a bin, or an angle,
  // with no probability): the penalty it kept is no log-likelihood.
  if (result->loglik == -objective_penalty) {
    release(&middle);
    release(&coarse);
    std::free(counts);
    std::free(distinct_of);
    std::free(distinct);
    std::free(angles);
    fit_result_fail(result);
    return;
  }

  if (!ctx.fixed_shape && std::isfinite(result->loglik) &&
      at_shape_max(result->beta, ctx.shape_max)) {
    refit_at_shape_max(sc, radius, result);
  }
  if (std::fabs(result->log_rate_right - result->log_rate_left) >
          log_rates_apart &&
      std::isfinite(result->loglik)) {
    refit_distant_rates(sc, result);
  }
  if (on_summary) finish_on_sample(ctx, finer, result);
  if (!grouped) {
    const bool snapped = result->beta <= 1 && snap_to_data_angle(ctx, result);
    if (!snapped) keep_record_consistent(ctx, result);
  }
  set_bound_flags(ctx, result);
  // The search may have taken the far wraps from interpolants, and it
  // maximized the weight rule's objective; the record keeps the exact
  // plain log-likelihood of what it reports.
  const bool interpolated = ctx.far_wraps && !grouped;
  if ((interpolated || ctx.weight_rule != weight_rule_none || on_summary) &&
      std::isfinite(result->loglik)) {
    fit_context exact = ctx;
    exact.far_wraps = 0;
    result->loglik = context_loglik(exact, result->mu, result->log_rate_right,
                                    result->log_rate_left, result->beta);
  }

  release(&middle);
  release(&coarse);
  std::free(counts);
  std::free(distinct_of);
  std::free(distinct);
  std::free(angles);
}

}  // namespace pelorn
