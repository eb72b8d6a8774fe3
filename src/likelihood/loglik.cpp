// Log-likelihood of the sample held in a fit context: the sum of the wrapped
// log-density over raw angles, or for grouped angles the multinomial sum of
// counts times the log of each bin's probability (its coefficient left
// out). Long samples may be evaluated as tasks, one per block of 64 items;
// the terms are then kept in a buffer and added by the calling thread in
// index order, so that the result does not depend on the number of threads.
#include <cmath>
#include <cstdlib>
#include <limits>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "likelihood/likelihood.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

const double neg_inf = -std::numeric_limits<double>::infinity();

// Start of bin k: k w, plus the origin, minus half a width, in this order
// in both forms so that the two agree to the bit.
inline double bin_start(int k, double w, double origin) {
  return (static_cast<double>(k) * w + origin) - w * 0.5;
}

double raw_serial(const fit_context& ctx, const wrap_params& wp) {
  const int n = ctx.n_angles;
  if (n <= 0) return 0;
  double S = 0;
  for (int i = 0; i < n; ++i) {
    S = S + wrapped_logpdf(ctx.angles[i], wp, ctx.tail_from);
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

#ifdef _OPENMP

constexpr int block_size = 64;
// Fewer items than this are evaluated serially: one or two blocks are not
// worth the tasks.
constexpr int parallel_from = 128;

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

// The terms go into buf (n doubles), a block per task; the sum is then
// taken by the calling thread in index order, as in the serial form.
double raw_parallel(const fit_context& ctx, const wrap_params& wp,
                    double* buf) {
  const int n = ctx.n_angles;
  const double* angles = ctx.angles;
  const int tail_from = ctx.tail_from;
  for_each_block(n, ctx.nested, [&](long long first, long long end) {
    for (long long j = first; j < end; ++j) {
      buf[j] = wrapped_logpdf(angles[j], wp, tail_from);
    }
  });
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

}  // namespace

double reduce_angle(double x) {
  double m = std::fmod(x, two_pi);
  if (m < 0) m += two_pi;
  // A tiny negative remainder plus 2 pi rounds up to 2 pi itself, which
  // belongs to the start of the turn.
  if (m >= two_pi) m -= two_pi;
  return m;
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

double context_loglik(const fit_context& ctx, double mu, double W, double I,
                      double beta) {
  wrap_params wp;
  wrap_params_init(&wp, mu, W, I, beta);
  if (!ctx.grouped) {
#ifdef _OPENMP
    if (ctx.n_angles >= parallel_from && ctx.nested) {
      double* buf = static_cast<double*>(
          std::malloc(static_cast<std::size_t>(ctx.n_angles) * sizeof(double)));
      // Without the buffer the serial form gives the same value.
      if (buf) {
        const double S = raw_parallel(ctx, wp, buf);
        std::free(buf);
        return S;
      }
    }
#endif
    return raw_serial(ctx, wp);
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
