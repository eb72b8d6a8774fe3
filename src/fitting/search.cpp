// The multi-start search: short Nelder-Mead runs from every starting point,
// long two-pass runs from the best few of them, and for cusped shapes the
// location tried at data angles. Every parallel stage is a task loop whose
// tasks write their own slots; sums and choices are made afterwards in
// index order, so the outcome does not depend on the number of threads.
#include <cmath>
#include <cstdint>
#include <limits>

#include "fitting/fitting.h"

namespace pelorn {

int select_candidates(const double* values, int count, double threshold,
                      int n_max, int* out) {
  if (count <= 0) return 0;
  double lo = std::numeric_limits<double>::infinity();
  for (int i = 0; i < count; ++i) {
    if (values[i] < lo) lo = values[i];
  }
  const double limit = lo + threshold;
  int written = 0;
  while (written < n_max) {
    int pick = -1;
    for (int i = 0; i < count; ++i) {
      // Written as a negation so that a NaN value never qualifies.
      if (!(values[i] <= limit)) continue;
      bool taken = false;
      for (int k = 0; k < written; ++k) taken = taken || out[k] == i;
      if (taken) continue;
      if (pick < 0 || values[i] < values[pick]) pick = i;
    }
    if (pick < 0) break;
    out[written++] = pick;
  }
  return written;
}

void multistart_search(const fit_context& ctx, double radius,
                       const double* start, std::uint64_t seed,
                       fit_result* result) {
  // The search always moves the location; the caller's hold is not its
  // business.
  fit_context wc = ctx;
  wc.fixed_location = 0;
  wc.location_value = 0;
  // Raw angles with none to fit carry no information about any parameter.
  if (!wc.grouped && wc.n_angles <= 0) {
    fit_result_fail(result);
    return;
  }
  const int d = search_dimension(wc);

  double cand[max_starts][4] = {};
  double value[max_starts];
  int count[max_starts];
  const int m = starting_points(wc, start, seed, cand);

  // Screening: a short, loose run from every start.
#pragma omp taskloop grainsize(1) untied if (wc.nested) \
    shared(wc, cand, value, count)
  for (int i = 0; i < m; ++i) {
    count[i] = 0;
    value[i] = local_minimize(wc, cand[i], d, 1500, 1e-4, 1e-6, &count[i]);
  }
  int total = 0;
  for (int i = 0; i < m; ++i) total += count[i];

  // The few best distinct basins, within 2 log-likelihood units of the
  // best, each get a long polish.
  int chosen[3];
  const int k = select_candidates(value, m, 2.0, 3, chosen);
  double slot[3][4];
  double rvalue[3];
  int rcount[3];
#pragma omp taskloop grainsize(1) untied if (wc.nested) \
    shared(wc, cand, chosen, slot, rvalue, rcount)
  for (int j = 0; j < k; ++j) {
    for (int c = 0; c < 4; ++c) slot[j][c] = cand[chosen[j]][c];
    rcount[j] = 0;
    rvalue[j] = local_minimize_twice(wc, slot[j], &rcount[j]);
  }
  for (int j = 0; j < k; ++j) total += rcount[j];

  double best_point[4] = {0, 0, 0, 0};
  double best = std::numeric_limits<double>::infinity();
  for (int j = 0; j < k; ++j) {
    if (rvalue[j] < best) {
      best = rvalue[j];
      for (int c = 0; c < 4; ++c) best_point[c] = slot[j][c];
    }
  }

  double mu, W, I, log_beta;
  unpack_search_vector(wc, best_point, &mu, &W, &I, &log_beta);

  // At a cusp the likelihood peaks exactly at data angles, where the
  // simplex rarely lands; try them.
  if (!wc.grouped && std::exp(log_beta) <= 1 && radius > 0 &&
      wc.n_angles > 0) {
    anchor_at_data_angles(wc, radius, &mu, &W, &I, &log_beta, &best, &total);
  }

  fit_result_set_estimate(result, mu, W, I, std::exp(log_beta));
  result->loglik = -best;
  result->evaluations = total;
  result->beta_at_min = 0.0;
  result->n_starts = m;
}

}  // namespace pelorn
