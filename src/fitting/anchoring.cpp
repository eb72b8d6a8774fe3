// Location anchoring: for shapes at most 1 the log-density has a cusp at
// the location, so the likelihood peaks with the location exactly on a data
// angle, a point the simplex almost never hits. Each distinct data angle
// near the estimate is tried as a held location with the other parameters
// re-optimized, in rounds that keep fewer and fewer candidates; the winner
// is polished once more with the location free.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "fitting/fitting.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

// Above this many candidates only the most promising get local runs.
constexpr int all_candidates_up_to = 200;
// Picks per key when the candidates are thinned out.
constexpr int picks_per_key = 15;

// The candidate arrays of the stage, each n long; all null-initialised so
// that one release frees whatever was obtained.
struct anchor_arrays {
  double* sorted = nullptr;
  double* V = nullptr;
  double* P = nullptr;  // 4 per candidate
  double* location = nullptr;
  int* repeated = nullptr;
  double* near_gap = nullptr;
  double* far_gap = nullptr;
  double* first_value = nullptr;
  int* list = nullptr;
  int* marks = nullptr;
  int* counters = nullptr;
  double* vals = nullptr;
  int* positions = nullptr;
  int* second = nullptr;
  int* medium_counters = nullptr;
  double* medium_values = nullptr;

  ~anchor_arrays() {
    std::free(sorted);
    std::free(V);
    std::free(P);
    std::free(location);
    std::free(repeated);
    std::free(near_gap);
    std::free(far_gap);
    std::free(first_value);
    std::free(list);
    std::free(marks);
    std::free(counters);
    std::free(vals);
    std::free(positions);
    std::free(second);
    std::free(medium_counters);
    std::free(medium_values);
  }
};

template <class T>
T* take(std::size_t count) {
  return static_cast<T*>(std::malloc(count * sizeof(T)));
}

template <class T>
T* take_zeroed(std::size_t count) {
  return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// The candidates that get local runs when there are many: for each of the
// three keys, the fifteen smallest not yet picked, plus every repeated
// angle. Returns the list length.
int thin_out(const anchor_arrays& a, int K, int* marks, int* list) {
  const double* keys[3] = {a.first_value, a.near_gap, a.far_gap};
  for (const double* key : keys) {
    for (int r = 0; r < picks_per_key; ++r) {
      int pick = -1;
      for (int c = 0; c < K; ++c) {
        if (marks[c]) continue;
        if (pick < 0 || key[c] < key[pick]) pick = c;
      }
      if (pick < 0) break;
      marks[pick] = 1;
    }
  }
  int len = 0;
  for (int c = 0; c < K; ++c) {
    if (marks[c] || a.repeated[c]) list[len++] = c;
  }
  return len;
}

// Rounds 1 to 3 on the candidates: two short runs each, medium runs for the
// twelve best and the repeated angles, a polish for the best two. Adopts a
// polished point that beats *best. Returns nothing; work that cannot get
// its memory is skipped.
void anchor_rounds(const fit_context& hc, anchor_arrays& a, int K,
                   double log_beta0, double* mu, double* W, double* I,
                   double* log_beta, double* best, int* total) {
  const int dh = search_dimension(hc);
  const double L = hc.rate_bound;

  a.list = take<int>(static_cast<std::size_t>(K));
  if (!a.list) return;
  int len = 0;
  if (K <= all_candidates_up_to) {
    for (int c = 0; c < K; ++c) a.list[len++] = c;
  } else {
    a.marks = take_zeroed<int>(static_cast<std::size_t>(K));
    if (a.marks) {
      len = thin_out(a, K, a.marks, a.list);
    } else {
      for (int c = 0; c < K; ++c) a.list[len++] = c;
    }
  }
  if (len == 0) return;

  // Round 1: a short run from the search's rates and one from rates that
  // fit the gap to the nearest other angle.
  a.counters = take_zeroed<int>(static_cast<std::size_t>(len));
  if (!a.counters) return;
  {
    const int* list = a.list;
    int* counters = a.counters;
    double* V = a.V;
    double* P = a.P;
    const double* location = a.location;
    const double* near_gap = a.near_gap;
#pragma omp taskloop grainsize(1) untied if (hc.nested) \
    shared(hc, list, counters, V, P, location, near_gap)
    for (int t = 0; t < len; ++t) {
      const int b = list[t];
      fit_context c = hc;
      c.location_value = location[b];
      int z = 0;
      double* Pb = P + 4 * static_cast<std::size_t>(b);
      V[b] = local_minimize(c, Pb, dh, 20 * dh, 0.001, 1e-4, &z);
      const double g = near_gap[b] > 1e-300 ? near_gap[b] : 1.0;
      double u = -std::log(g);
      if (u > 0.9 * L) u = 0.9 * L;
      if (u < -0.9 * L) u = -0.9 * L;
      double Q[4] = {0, 0, 0, 0};
      pack_search_vector(c, location[b], u, u, log_beta0, Q);
      const double v2 = local_minimize(c, Q, dh, 20 * dh, 0.001, 1e-4, &z);
      if (V[b] > v2) {
        V[b] = v2;
        for (int j = 0; j < 4; ++j) Pb[j] = Q[j];
      }
      counters[t] = z;
    }
  }
  for (int t = 0; t < len; ++t) *total += a.counters[t];

  // Round 2: the twelve lowest, and every repeated angle, whose spike may
  // win only after a longer run.
  const std::size_t room = static_cast<std::size_t>(len < 12 ? 12 : len);
  a.vals = take<double>(static_cast<std::size_t>(len));
  a.positions = take<int>(room);
  a.second = take<int>(room);
  if (!a.vals || !a.positions || !a.second) return;
  for (int j = 0; j < len; ++j) a.vals[j] = a.V[a.list[j]];
  int n2 = select_candidates(a.vals, len,
                             std::numeric_limits<double>::infinity(), 12,
                             a.positions);
  for (int j = 0; j < len; ++j) {
    if (!a.repeated[a.list[j]]) continue;
    bool in = false;
    for (int i = 0; i < n2; ++i) in = in || a.positions[i] == j;
    if (!in) a.positions[n2++] = j;
  }
  for (int i = 0; i < n2; ++i) a.second[i] = a.list[a.positions[i]];

  a.medium_counters = take_zeroed<int>(static_cast<std::size_t>(n2));
  a.medium_values = take<double>(static_cast<std::size_t>(n2));
  if (!a.medium_counters || !a.medium_values) return;
  {
    const int* second = a.second;
    int* counters = a.medium_counters;
    double* w = a.medium_values;
    double* P = a.P;
    const double* location = a.location;
#pragma omp taskloop grainsize(1) untied if (hc.nested) \
    shared(hc, second, counters, w, P, location)
    for (int i = 0; i < n2; ++i) {
      const int b = second[i];
      fit_context c = hc;
      c.location_value = location[b];
      int z = 0;
      w[i] = local_minimize(c, P + 4 * static_cast<std::size_t>(b), dh, 1500,
                            1e-4, 1e-6, &z);
      counters[i] = z;
    }
  }
  for (int i = 0; i < n2; ++i) *total += a.medium_counters[i];

  // Round 3: the polish for at most the two best within 1 of the lowest.
  int final_pos[2];
  const int n3 = select_candidates(a.medium_values, n2, 1.0, 2, final_pos);
  if (n3 == 0) return;
  double out[2][4];
  double value[2];
  int count[2] = {0, 0};
  {
    const int* second = a.second;
    const double* P = a.P;
    const double* location = a.location;
#pragma omp taskloop grainsize(1) untied if (hc.nested) \
    shared(hc, second, final_pos, out, value, count, P, location)
    for (int j = 0; j < n3; ++j) {
      const int b = second[final_pos[j]];
      fit_context c = hc;
      c.location_value = location[b];
      for (int k = 0; k < 4; ++k) out[j][k] = P[4 * static_cast<std::size_t>(b) + k];
      value[j] = local_minimize_twice(c, out[j], &count[j]);
    }
  }
  for (int j = 0; j < n3; ++j) {
    *total += count[j];
    if (*best > value[j]) {
      *best = value[j];
      // The data angle itself, not a rounded neighbour.
      fit_context c = hc;
      c.location_value = a.location[a.second[final_pos[j]]];
      unpack_search_vector(c, out[j], mu, W, I, log_beta);
    }
  }
}

}  // namespace

void anchor_at_data_angles(const fit_context& ctx, double radius, double* mu,
                           double* W, double* I, double* log_beta,
                           double* best, int* total) {
  // A summary's locations are the centres of its bins, not the angles of
  // the whole sample: a scan of those would cost an evaluation per angle.
  const bool summary = ctx.weights != nullptr;
  const double* values = summary ? ctx.distinct : ctx.angles;
  const int n = summary ? ctx.n_distinct : ctx.n_angles;
  if (n <= 0) return;
  const std::size_t N = static_cast<std::size_t>(n);
  anchor_arrays a;
  a.sorted = take<double>(N);
  a.V = take<double>(N);
  a.P = take_zeroed<double>(4 * N);
  a.location = take<double>(N);
  // Without these the stage cannot run at all, and the point is left as
  // the search found it.
  if (!a.sorted || !a.V || !a.P || !a.location) return;
  std::memcpy(a.sorted, values, N * sizeof(double));
  std::qsort(a.sorted, N, sizeof(double), compare_doubles);
  const double* s = a.sorted;

  fit_context hc = ctx;
  hc.fixed_location = 1;

  a.repeated = take<int>(N);
  a.near_gap = take<double>(N);
  a.far_gap = take<double>(N);
  a.first_value = take<double>(N);
  if (a.repeated && a.near_gap && a.far_gap && a.first_value) {
    const double log_beta0 = *log_beta;
    int K = 0;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && s[i] == s[i - 1]) continue;
      const double v = s[i];
      const double delta = std::remainder(v - *mu, two_pi);
      if (std::isnan(delta) || !(std::fabs(delta) < radius)) continue;
      // The nearest different angles below and above, cyclically; the
      // angle itself when all are equal.
      int j = i;
      do {
        j = j == 0 ? n - 1 : j - 1;
      } while (j != i && s[j] == v);
      const double below = s[j];
      j = i;
      do {
        j = j == n - 1 ? 0 : j + 1;
      } while (j != i && s[j] == v);
      const double above = s[j];
      const double d1 = std::fabs(std::remainder(v - below, two_pi));
      const double d2 = std::fabs(std::remainder(above - v, two_pi));
      a.near_gap[K] = d1 < d2 ? d1 : d2;
      a.far_gap[K] = d1 < d2 ? d2 : d1;
      a.location[K] = v;
      double* Pk = a.P + 4 * static_cast<std::size_t>(K);
      pack_search_vector(hc, v, *W, *I, *log_beta, Pk);
      // The scan runs on this thread alone, before any task exists, so the
      // shared held context may carry each location in turn.
      hc.location_value = v;
      a.first_value[K] = fit_objective(Pk, hc);
      *total += 1;
      // A bin of a summary holds many angles without their being ties.
      a.repeated[K] = !summary && i + 1 < n && s[i + 1] == v;
      ++K;
    }
    if (K > 0) {
      anchor_rounds(hc, a, K, log_beta0, mu, W, I, log_beta, best, total);
    }
  }

  // The last word goes to the free location: a polish that may still move
  // it off the data angle if that is better by more than rounding.
  fit_context wc = ctx;
  wc.fixed_location = 0;
  double x[4] = {0, 0, 0, 0};
  pack_search_vector(wc, *mu, *W, *I, *log_beta, x);
  const double value = local_minimize_twice(wc, x, total);
  if (*best - 1e-9 > value) {
    *best = value;
    unpack_search_vector(wc, x, mu, W, I, log_beta);
  }
}

}  // namespace pelorn
