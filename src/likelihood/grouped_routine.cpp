// Registered routine for the grouped log-likelihood of a sample of angles:
// the angles are counted in bins of equal width around the circle and the
// multinomial log-likelihood of the counts is evaluated at the law's
// parameters.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "likelihood/likelihood.h"
#include "wrapped/wrapped.h"

namespace {

constexpr double pi = 3.141592653589793;

}  // namespace

extern "C" void drel_grouped_ll(const double* x, const int* n,
                                const double* bin_width,
                                const double* bin_origin, const double* mu,
                                const double* sigma, const double* beta,
                                const double* p, const int* tail_from,
                                double* result) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double w = *bin_width;
  // Wider bins than half the circle are no grouping; the test also fails
  // for a NaN width.
  if (!(w > 0 && w <= pi)) {
    *result = nan;
    return;
  }
  // A bin origin that is no angle puts every angle in no bin: the empty
  // sample's 0 would pass for a result.
  if (*n < 0 || !std::isfinite(*bin_origin)) {
    *result = nan;
    return;
  }
  // The nearest whole number of bins to a full turn, halves upward, at
  // most max_bins of them.
  const int m = pelorn::bins_around(w);
  if (m == 0) {
    *result = nan;
    return;
  }
  double* counts =
      static_cast<double*>(std::malloc(static_cast<std::size_t>(m) * sizeof(double)));
  if (!counts) {
    *result = nan;
    return;
  }
  pelorn::bin_angles(x, *n, w, *bin_origin, m, counts);

  pelorn::fit_context ctx = {};
  ctx.angles = x;
  ctx.n_angles = *n;
  ctx.counts = counts;
  ctx.n_bins = m;
  ctx.bin_width = w;
  ctx.bin_origin = *bin_origin;
  ctx.grouped = 1;
  ctx.tail_from = *tail_from;
  // nested stays 0: this routine runs on the host's thread alone.

  const double W = pelorn::right_log_rate(*sigma, *p);
  const double I = pelorn::left_log_rate(*sigma, *p);
  *result = pelorn::context_loglik(ctx, *mu, W, I, *beta);
  std::free(counts);
}
