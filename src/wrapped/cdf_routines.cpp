// Registered routines for the distribution function of the wrapped law on
// [0, 2 pi), measured from angle 0, and its inverse.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "wrapped/wrapped.h"

namespace {

// Lower end of the quantile search; below it F is taken as linear.
constexpr double smallest_angle = 1e-300;
constexpr int max_evaluations = 300;

// The constants of one parameter vector, formed once per call.
struct cdf_law {
  pelorn::wrap_params wp;
  pelorn::side_masses masses;
  int tail_from;
};

cdf_law cdf_law_from_public(double mu, double sigma, double beta, double p,
                            int tail_from) {
  cdf_law law;
  law.wp = pelorn::wrap_params_from_public(mu, sigma, p, beta);
  law.masses =
      pelorn::wrap_side_masses(law.wp.right.log_rate, law.wp.left.log_rate);
  law.tail_from = tail_from;
  return law;
}

// F at the points of the searches so far: m[j] is the point the latest
// search to reach step j evaluated there. A point depends only on the
// outcomes of the steps before it, and F is a function of the point, so a
// search that meets m[j] at step j takes F from here.
struct search_path {
  double m[max_evaluations];
  double F[max_evaluations];
};

// The angle at which F, measured from 0, reaches u, for F0 < u < 1.
// Bisection without a tolerance: split geometrically while the ends are far
// apart in ratio, so that small quantiles keep their relative precision,
// then arithmetically, until the ends are adjacent doubles.
double quantile_search(double u, pelorn::arc_origin* zero, search_path* path) {
  double lo = smallest_angle;
  double hi = pelorn::two_pi;
  for (int step = 0;;) {
    const double m =
        (hi > 4 * lo) ? std::sqrt(lo) * std::sqrt(hi) : (lo + hi) * 0.5;
    if (m <= lo || m >= hi) return (lo + hi) * 0.5;
    // lo > 0 and hi <= 2 pi throughout, so m lies inside the turn.
    if (m != path->m[step]) {
      path->m[step] = m;
      path->F[step] = pelorn::wrapped_cdf(m, zero);
    }
    // A NaN F fails the test and moves hi down.
    if (u > path->F[step]) {
      lo = m;
    } else {
      hi = m;
    }
    if (++step == max_evaluations) return (lo + hi) * 0.5;
  }
}

}  // namespace

extern "C" void drel_wcdf(const double* x, const int* n, const double* mu,
                          const double* sigma, const double* beta,
                          const double* p, const int* tail_from, double* out) {
  const cdf_law law = cdf_law_from_public(*mu, *sigma, *beta, *p, *tail_from);
  pelorn::arc_origin zero;
  pelorn::arc_origin_init(&zero, 0, law.wp, law.masses, law.tail_from);
  for (int i = 0; i < *n; ++i) {
    const double xi = x[i];
    if (std::isnan(xi)) {
      out[i] = NAN;
    } else if (xi <= 0) {
      out[i] = 0;
    } else if (xi >= pelorn::two_pi) {
      out[i] = 1;
    } else {
      // The pieces of the arc are each rounded: their sum may pass 1, or
      // fall below 0, by a few ulps, which a probability may not.
      const double v = pelorn::wrapped_cdf(xi, &zero);
      out[i] = v > 1 ? 1 : (v < 0 ? 0 : v);  // a NaN stays NaN
    }
  }
}

extern "C" void drel_wquant(const double* u, const int* n, const double* mu,
                            const double* sigma, const double* beta,
                            const double* p, const int* tail_from,
                            double* out) {
  const cdf_law law = cdf_law_from_public(*mu, *sigma, *beta, *p, *tail_from);
  pelorn::arc_origin zero;
  pelorn::arc_origin_init(&zero, 0, law.wp, law.masses, law.tail_from);
  const double F0 = pelorn::wrapped_cdf(smallest_angle, &zero);
  // Searches for nearby u share their first steps: taken in increasing
  // order of u, each point of the search tree is evaluated once. Without
  // room for the order they run as given, with the same results.
  int* order = static_cast<int*>(std::malloc(sizeof(int) * (*n > 0 ? *n : 1)));
  int searches = 0;
  search_path path = {};  // no point of a search is 0
  for (int i = 0; i < *n; ++i) {
    const double ui = u[i];
    if (std::isnan(ui)) {
      out[i] = NAN;
    } else if (ui <= 0) {
      out[i] = 0;
    } else if (ui >= 1) {
      out[i] = pelorn::two_pi;
    } else if (ui <= F0) {
      // Below the search's lower end, interpolate between 0 and it. A NaN
      // F0 fails this test and leaves everything to the search.
      out[i] = (ui / F0) * smallest_angle;
    } else if (order) {
      order[searches++] = i;
    } else {
      out[i] = quantile_search(ui, &zero, &path);
    }
  }
  if (!order) return;
  std::sort(order, order + searches, [u](int a, int b) { return u[a] < u[b]; });
  for (int j = 0; j < searches; ++j) {
    out[order[j]] = quantile_search(u[order[j]], &zero, &path);
  }
  std::free(order);
}
