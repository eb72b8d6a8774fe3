// Starting points of the multi-start search: jittered copies of a caller's
// starting vector, random points around the fullest bin of grouped data, or
// a grid from the circular mean and spread of the angles with points at the
// most repeated angle and at the edges of the largest empty arc.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fitting/fitting.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

constexpr double sqrt_two = 1.4142135623730951;
// ln 100 and ln 20: shapes from 0.05 to 5, uniform on the log scale.
constexpr double log_shape_span = 4.605170185988091;
constexpr double log_shape_low = 2.995732273553991;

// Writes the points in the layout of the context's search vector, whose
// location is always free.
struct point_writer {
  const fit_context& ctx;
  double (*table)[4];
  int m;

  // A proposed shape below the box would start outside it and waste the
  // run on the penalty; a quarter above the lower bound is inside.
  double log_shape(double b, double log_b) const {
    return ctx.shape_min > b ? std::log(1.25 * ctx.shape_min) : log_b;
  }

  void write(double mu, double W, double I, double log_beta) {
    pack_search_vector(ctx, mu, W, I, log_beta, table[m]);
    ++m;
  }
};

int from_vector(const fit_context& ctx, const double* start,
                std::uint64_t seed, double table[max_starts][4]) {
  point_writer out{ctx, table, 0};
  rng_state state = seed;
  const double mu0 = start[0];
  const double W0 = start[4];
  const double I0 = start[5];
  const double l0 = std::log(start[3]);
  for (int k = 0; k < 4; ++k) {
    double dmu = 0, dW = 0, dI = 0, dl = 0;
    if (k > 0) {
      // All four drawn whatever is held, so that the stream does not depend
      // on the flags.
      const double z1 = normal_draw(&state);
      const double z2 = normal_draw(&state);
      const double z3 = normal_draw(&state);
      const double z4 = normal_draw(&state);
      dmu = 0.05 * z1;
      dW = 0.3 * z2;
      dI = 0.3 * z3;
      dl = 0.2 * z4;
    }
    const double t = l0 + dl;
    out.write(mu0 + dmu, W0 + dW, I0 + dI, out.log_shape(std::exp(t), t));
  }
  return out.m;
}

int from_bins(const fit_context& ctx, double table[max_starts][4]) {
  point_writer out{ctx, table, 0};
  double N = 0;
  int h = 0;
  for (int k = 0; k < ctx.n_bins; ++k) {
    N += ctx.counts[k];
    if (ctx.counts[k] > ctx.counts[h]) h = k;
  }
  const double n_h = ctx.n_bins > 0 ? ctx.counts[h] : 0;
  const double mu0 = h * ctx.bin_width + ctx.bin_origin;
  // Odds of the fullest bin against the rest: a rate that puts about that
  // much of the law into one bin's neighbourhood.
  const double q = N - n_h > 0 ? N / (N - n_h) : N;
  rng_state state = 3;
  for (int j = 0; j < 30; ++j) {
    const double u = uniform_draw(&state);
    const double t = u * log_shape_span - log_shape_low;
    const double b = std::exp(t);
    const double z1 = normal_draw(&state);
    const double z2 = normal_draw(&state);
    const double z3 = normal_draw(&state);
    double mu, W, I;
    if (j % 5 != 0) {
      mu = mu0 + 0.1 * z1;
      W = 1 + z2;
      I = 1 + z3;
    } else {
      mu = mu0;
      W = I = std::log(q / b) / b;
    }
    out.write(mu, W, I, out.log_shape(b, t));
  }
  return out.m;
}

// Sorted copy of the angles, or null when memory is short.
double* sorted_copy(const fit_context& ctx) {
  const int n = ctx.n_angles;
  double* s = static_cast<double*>(
      std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
  if (!s) return nullptr;
  std::memcpy(s, ctx.angles, static_cast<std::size_t>(n) * sizeof(double));
  std::qsort(s, static_cast<std::size_t>(n), sizeof(double), compare_doubles);
  return s;
}

int from_angles(const fit_context& ctx, double table[max_starts][4]) {
  point_writer out{ctx, table, 0};
  const int n = ctx.n_angles;
  // An empty sample has no mean direction and no gaps.
  if (n <= 0) return 0;
  const double* a = ctx.angles;
  const double f = ctx.fixed_shape ? ctx.shape_value : 0;
  const double L = ctx.rate_bound;

  double Sc = 0, Ss = 0;
  for (int i = 0; i < n; ++i) {
    Sc += std::cos(a[i]);
    Ss += std::sin(a[i]);
  }
  const double mean_dir = std::atan2(Ss, Sc);
  const double R = std::sqrt(Sc * Sc + Ss * Ss) / n;
  // A near-zero resultant would give an infinite spread; a NaN passes both
  // floors unchanged and makes the grid inadmissible, which the search
  // survives.
  const double R_floor = R < 0.001 ? 0.001 : R;
  const double s = std::sqrt(-2 * std::log(R_floor));
  double sigma0 = s / sqrt_two;
  if (sigma0 < 0.001) sigma0 = 0.001;

  const double shifts[3] = {-0.3, 0, 0.3};
  const double all_weights[3] = {0.3, 0.5, 0.7};
  const double half_weight[1] = {0.5};
  const double grid_shapes[3] = {0.6, 1.0, 2.0};
  const double* weights = ctx.symmetric ? half_weight : all_weights;
  const int n_weights = ctx.symmetric ? 1 : 3;
  const double* shapes = f > 0 ? &f : grid_shapes;
  const int n_shapes = f > 0 ? 1 : 3;

  for (double shift : shifts) {
    for (int iw = 0; iw < n_weights; ++iw) {
      const double w = weights[iw];
      for (int ib = 0; ib < n_shapes; ++ib) {
        const double b = shapes[ib];
        out.write(shift + mean_dir, std::log(w / sigma0),
                  std::log((1 - w) / sigma0), out.log_shape(b, std::log(b)));
      }
    }
  }

  const bool want_mode = f > 0;
  const bool want_gaps = !ctx.symmetric;
  if (!want_mode && !want_gaps) return out.m;
  double* srt = sorted_copy(ctx);
  if (!srt) return out.m;

  if (want_mode) {
    // The most repeated angle: under a held shape a spike there can carry
    // the likelihood, and the grid would not find it.
    double mode = srt[0];
    int r = 1;
    for (int i = 0; i < n;) {
      int j = i + 1;
      while (j < n && srt[j] == srt[i]) ++j;
      if (j - i > r) {
        r = j - i;
        mode = srt[i];
      }
      i = j;
    }
    const double q = n > r ? static_cast<double>(n) / (n - r)
                           : static_cast<double>(n);
    double rho = std::log(q / f) / f;
    if (rho < 1) rho = 1;
    if (rho > 0.9 * L) rho = 0.9 * L;
    out.write(mode, rho, rho, 0);
  }

  if (want_gaps) {
    // The largest empty arc; the one across zero wins ties, then the first.
    double g = srt[0] + two_pi - srt[n - 1];
    int e = n - 1;
    for (int i = 0; i + 1 < n; ++i) {
      if (srt[i + 1] - srt[i] > g) {
        g = srt[i + 1] - srt[i];
        e = i;
      }
    }
    const double u = srt[(e + 1) % n];
    const double v = srt[e];
    const double occupied = two_pi - g;
    const double q = -std::log(occupied > 0.001 ? occupied : 0.001);
    // One-sided laws: the slow rate over the occupied arc, the steep one
    // into the empty arc, starting at either edge of the gap.
    for (int ib = 0; ib < n_shapes; ++ib) {
      const double b = shapes[ib];
      const double lb = out.log_shape(b, std::log(b));
      out.write(u, q, 0.9 * L, lb);
      out.write(v, 0.9 * L, q, lb);
    }
  }
  std::free(srt);
  return out.m;
}

}  // namespace

int compare_doubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  return (x > y) - (x < y);
}

int starting_points(const fit_context& ctx, const double* start,
                    std::uint64_t seed, double table[max_starts][4]) {
  if (start) return from_vector(ctx, start, seed, table);
  if (ctx.grouped) return from_bins(ctx, table);
  return from_angles(ctx, table);
}

}  // namespace pelorn
