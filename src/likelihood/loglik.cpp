// Log-likelihood of the sample held in a fit context: the sum of the wrapped
// log-density over raw angles, or for grouped angles the multinomial sum of
// counts times the log of each bin's probability (its coefficient left
// out). Long samples may be evaluated as tasks, one per block of 64 items;
// the terms are then kept in a buffer and added by the calling thread in
// index order, so that the result does not depend on the number of threads.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "likelihood/likelihood.h"
#include "likelihood/limits.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

const double neg_inf = -std::numeric_limits<double>::infinity();

// The order of the distinct-value table: that of the numbers, with -0
// before 0, so that two angles share a value only when they are the same
// double and so have the same log-density to the bit.
inline bool before(double x, double y) {
  return x < y || (x == y && std::signbit(x) && !std::signbit(y));
}

int compare_values(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  return before(y, x) - before(x, y);
}

// The terms of a sample with ties, one per distinct value in buf: the sum
// then visits the angles in their order and adds each one's term, the same
// doubles in the same order as the plain sum.
double indexed_sum(const fit_context& ctx, const double* buf) {
  double S = 0;
  for (int i = 0; i < ctx.n_angles; ++i) S = S + buf[ctx.distinct_of[i]];
  return S;
}

// The terms of a summary, each its value's term times its count, added in
// the order of the values.
double weighted_sum(const fit_context& ctx, const double* buf) {
  double S = 0;
  for (int k = 0; k < ctx.n_distinct; ++k) S = S + ctx.weights[k] * buf[k];
  return S;
}

// The terms of count values into out: exact, or with the far wraps from an
// interpolant when fw is given, a block at a time. Each term depends on its
// value alone, however the values are split into blocks.
void log_terms(const double* x, int count, const wrap_params& wp, int tail_from,
               const far_wraps* fw, double* out) {
  if (fw) {
    wrapped_logpdf_far_block(x, count, wp, tail_from, *fw, out);
    return;
  }
  for (int j = 0; j < count; ++j) out[j] = wrapped_logpdf(x[j], wp, tail_from);
}

// Values of the serial sum evaluated at a time, in a buffer on the stack.
constexpr int serial_block = 64;

double raw_serial(const fit_context& ctx, const wrap_params& wp, const far_wraps* fw) {
  const int n = ctx.n_angles;
  if (n <= 0) return 0;
  double S = 0;
  double terms[serial_block];
  for (int first = 0; first < n; first += serial_block) {
    const int count = n - first < serial_block ? n - first : serial_block;
    log_terms(ctx.angles + first, count, wp, ctx.tail_from, fw, terms);
    for (int j = 0; j < count; ++j) S = S + terms[j];
  }
  return S;
}

double grouped_serial(const fit_context& ctx, const wrap_params& wp,
                      const side_masses& masses) {
  const int m = ctx.n_bins;
  if (m <= 0) return 0;
  const double w = ctx.bin_width;
  double S = 0;
  for (int k = 0; k < m; ++k) {
    const double c = ctx.counts[k];
    // An empty bin adds nothing; a NaN count is not skipped, so that it
    // shows in the result.
    if (c <= 0) continue;
    if (!(w > 0)) return neg_inf;
    const double P =
        w >= two_pi ? 1
                    : wrapped_cdf(bin_start(k, w, ctx.bin_origin), w, wp,
                                  masses, ctx.tail_from);
    if (!(P > 0)) return neg_inf;
    S = S + std::log(P) * c;
  }
  return S;
}

// Fewer items than this are evaluated serially: one or two blocks are not
// worth the tasks.
constexpr int parallel_from = 128;

#ifdef _OPENMP

constexpr int block_size = 64;

// Number of blocks of n items, and the end of block b, formed in 64 bits
// so that neither can overflow near the largest int.
inline long long block_count(int n) {
  return (static_cast<long long>(n) + (block_size - 1)) / block_size;
}
inline long long block_end(long long b, int n) {
  const long long end = block_size * b + block_size;
  return end < n ? end : n;
}

// Runs body(first, end) once per block of n items, one task per block.
// libgomp runs a whole task loop on the creating thread when it would bring
// the team above 64 pending tasks per thread, so the blocks are issued in
// waves of 32 per thread, half that limit. Each wave is a task loop of its
// own, whose implicit task group makes the caller wait for all its tasks.
template <class Body>
void for_each_block(int n, int deferred, const Body& body) {
  const long long B = block_count(n);
  const long long wave = 32LL * omp_get_num_threads();
  for (long long first = 0; first < B; first += wave) {
    const long long stop = first + wave < B ? first + wave : B;
#pragma omp taskloop grainsize(1) if (deferred) shared(body)
    for (long long b = first; b < stop; ++b) {
      body(block_size * b, block_end(b, n));
    }
  }
}

// The terms of count values into buf, a block per task.
void terms_in_blocks(const fit_context& ctx, const double* values, int count,
                     const wrap_params& wp, const far_wraps* fw, double* buf) {
  const int tail_from = ctx.tail_from;
  for_each_block(count, ctx.nested, [&](long long first, long long end) {
    log_terms(values + first, static_cast<int>(end - first), wp, tail_from, fw, buf + first);
  });
}

// The terms go into buf (n doubles), a block per task; the sum is then
// taken by the calling thread in index order, as in the serial form.
double raw_parallel(const fit_context& ctx, const wrap_params& wp, const far_wraps* fw,
                    double* buf) {
  const int n = ctx.n_angles;
  terms_in_blocks(ctx, ctx.angles, n, wp, fw, buf);
  double S = 0;
  for (int j = 0; j < n; ++j) S = S + buf[j];
  return S;
}

// As the serial form, with the bin probabilities computed first: 0 stands
// for a bin that the sum skips or that makes it -Inf, so that the sum below
// meets the same cases in the same order.
double grouped_parallel(const fit_context& ctx, const wrap_params& wp,
                        const side_masses& masses, double* buf) {
  const int m = ctx.n_bins;
  const double* counts = ctx.counts;
  const double w = ctx.bin_width;
  const double origin = ctx.bin_origin;
  const int tail_from = ctx.tail_from;
  for_each_block(m, ctx.nested, [&](long long first, long long end) {
    for (long long j = first; j < end; ++j) {
      const int k = static_cast<int>(j);
      if (counts[k] <= 0 || !(w > 0)) {
        buf[k] = 0;
      } else if (w >= two_pi) {
        buf[k] = 1;
      } else {
        buf[k] = wrapped_cdf(bin_start(k, w, origin), w, wp, masses,
                             tail_from);
      }
    }
  });
  double S = 0;
  for (int k = 0; k < m; ++k) {
    const double c = counts[k];
    if (c <= 0) continue;
    if (!(buf[k] > 0)) return neg_inf;
    S = S + c * std::log(buf[k]);
  }
  return S;
}

#endif  // _OPENMP

// The terms of count values into buf: a block per task where the context
// allows tasks and there are enough values, else in order on this thread.
void fill_terms(const fit_context& ctx, const double* values, int count,
                const wrap_params& wp, const far_wraps* fw, double* buf) {
#ifdef _OPENMP
  if (count >= parallel_from && ctx.nested) {
    terms_in_blocks(ctx, values, count, wp, fw, buf);
    return;
  }
#endif
  log_terms(values, count, wp, ctx.tail_from, fw, buf);
}

}  // namespace

double reduce_angle(double x) {
  double m = std::fmod(x, two_pi);
  if (m < 0) m += two_pi;
  // A tiny negative remainder plus 2 pi rounds up to 2 pi itself, which
  // belongs to the start of the turn.
  if (m >= two_pi) m -= two_pi;
  return m;
}

int bins_around(double w) {
  const double bins = std::trunc(two_pi / w + 0.5);
  // The test also fails for a NaN count.
  return bins >= 1 && bins <= max_bins ? static_cast<int>(bins) : 0;
}

void bin_angles(const double* x, int n, double w, double origin, int n_bins,
                double* counts) {
  if (n_bins < 1) return;
  for (int j = 0; j < n_bins; ++j) counts[j] = 0;
  const double bins = n_bins;
  for (int i = 0; i < n; ++i) {
    // Reducing an angle already in [0, 2 pi) leaves it as it is.
    const double k = std::floor((reduce_angle(x[i]) - origin) / w + 0.5);
    // NaN and infinite angles have no bin.
    if (!std::isfinite(k)) continue;
    // fmod of whole numbers is exact and keeps the sign of k, so that r is a
    // whole number in (-n_bins, n_bins) and below n_bins after the shift.
    double r = std::fmod(k, bins);
    if (r < 0) r = r + bins;
    counts[static_cast<int>(r)] += 1;
  }
}

int distinct_angles(const double* x, int n, double* distinct, int* distinct_of) {
  if (n <= 1) return 0;
  // NaN has no place in the order, and its term is NaN wherever it stands.
  for (int i = 0; i < n; ++i) {
    if (std::isnan(x[i])) return 0;
  }
  std::memcpy(distinct, x, static_cast<std::size_t>(n) * sizeof(double));
  std::qsort(distinct, static_cast<std::size_t>(n), sizeof(double), compare_values);
  int m = 1;
  for (int i = 1; i < n; ++i) {
    if (before(distinct[m - 1], distinct[i])) distinct[m++] = distinct[i];
  }
  // Without ties the table would only add the indexing to the plain sum.
  if (m == n) return 0;
  for (int i = 0; i < n; ++i) {
    int lo = 0, hi = m - 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (before(distinct[mid], x[i])) lo = mid + 1; else hi = mid;
    }
    distinct_of[i] = lo;
  }
  return m;
}

double context_loglik(const fit_context& ctx, double mu, double W, double I,
                      double beta) {
  wrap_params wp;
  wrap_params_init(&wp, mu, W, I, beta);
  // Many values to evaluate pay for the interpolant of the far wraps.
  far_wraps fw;
  const far_wraps* far = nullptr;
  if (!ctx.grouped && ctx.far_wraps) {
    const int values = ctx.distinct && ctx.n_distinct > 0 ? ctx.n_distinct : ctx.n_angles;
    if (values >= far_wraps_from) {
      // Below parallel_from values the evaluation is serial and so are its
      // nodes: tasks of one series each cost more than they spread, and
      // the search's own tasks keep the team busy.
      far_wraps_init(&fw, wp, ctx.tail_from, values / 2,
                     ctx.nested && values >= parallel_from);
      if (far_wraps_in_use(fw)) far = &fw;
    }
  }
  if (!ctx.grouped && ctx.distinct && ctx.n_distinct > 0) {
    double* buf = static_cast<double*>(
        std::malloc(static_cast<std::size_t>(ctx.n_distinct) * sizeof(double)));
    // Without the buffer the plain forms below give the same value.
    if (buf) {
      fill_terms(ctx, ctx.distinct, ctx.n_distinct, wp, far, buf);
      const double S = ctx.weights ? weighted_sum(ctx, buf) : indexed_sum(ctx, buf);
      std::free(buf);
      return S;
    }
  }
  if (!ctx.grouped) {
#ifdef _OPENMP
    if (ctx.n_angles >= parallel_from && ctx.nested) {
      double* buf = static_cast<double*>(
          std::malloc(static_cast<std::size_t>(ctx.n_angles) * sizeof(double)));
      // Without the buffer the serial form gives the same value.
      if (buf) {
        const double S = raw_parallel(ctx, wp, far, buf);
        std::free(buf);
        return S;
      }
    }
#endif
    return raw_serial(ctx, wp, far);
  }

  // The masses, like the record, are fixed for the parameter vector: once
  // per evaluation rather than once per bin.
  const side_masses masses = wrap_side_masses(W, I);
#ifdef _OPENMP
  if (ctx.n_bins >= parallel_from && ctx.nested) {
    double* buf = static_cast<double*>(
        std::malloc(static_cast<std::size_t>(ctx.n_bins) * sizeof(double)));
    if (buf) {
      const double S = grouped_parallel(ctx, wp, masses, buf);
      std::free(buf);
      return S;
    }
  }
#endif
  return grouped_serial(ctx, wp, masses);
}

}  // namespace pelorn
