// Registered routines for the distribution function of the wrapped law on
// [0, 2 pi), measured from angle 0, and its inverse.
#include <cmath>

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

cdf_law law_from_public(double mu, double sigma, double beta, double p,
                        int tail_from) {
  const double W = pelorn::right_log_rate(sigma, p);
  const double I = pelorn::left_log_rate(sigma, p);
  cdf_law law;
  pelorn::wrap_params_init(&law.wp, mu, W, I, beta);
  law.masses = pelorn::wrap_side_masses(W, I);
  law.tail_from = tail_from;
  return law;
}

// Probability of the arc from angle 0 to x, for 0 < x < 2 pi.
double arc_from_zero(double x, const cdf_law& law) {
  return pelorn::wrapped_cdf(0, x, law.wp, law.masses, law.tail_from);
}

}  // namespace

extern "C" void drel_wcdf(const double* x, const int* n, const double* mu,
                          const double* sigma, const double* beta,
                          const double* p, const int* tail_from, double* out) {
  const cdf_law law = law_from_public(*mu, *sigma, *beta, *p, *tail_from);
  for (int i = 0; i < *n; ++i) {
    const double xi = x[i];
    if (std::isnan(xi)) {
      out[i] = NAN;
    } else if (xi <= 0) {
      out[i] = 0;
    } else if (xi >= pelorn::two_pi) {
      out[i] = 1;
    } else {
      out[i] = arc_from_zero(xi, law);
    }
  }
}

extern "C" void drel_wquant(const double* u, const int* n, const double* mu,
                            const double* sigma, const double* beta,
                            const double* p, const int* tail_from,
                            double* out) {
  const cdf_law law = law_from_public(*mu, *sigma, *beta, *p, *tail_from);
  const double F0 = arc_from_zero(smallest_angle, law);
  for (int i = 0; i < *n; ++i) {
    const double ui = u[i];
    if (std::isnan(ui)) {
      out[i] = NAN;
      continue;
    }
    if (ui <= 0) {
      out[i] = 0;
      continue;
    }
    if (ui >= 1) {
      out[i] = pelorn::two_pi;
      continue;
    }
    // Below the search's lower end, interpolate between 0 and it. A NaN F0
    // fails this test and leaves everything to the search.
    if (ui <= F0) {
      out[i] = (ui / F0) * smallest_angle;
      continue;
    }
    // Bisection without a tolerance: split geometrically while the ends are
    // far apart in ratio, so that small quantiles keep their relative
    // precision, then arithmetically, until the ends are adjacent doubles.
    double lo = smallest_angle;
    double hi = pelorn::two_pi;
    double q = NAN;
    for (int evaluations = 0;;) {
      const double m =
          (hi > 4 * lo) ? std::sqrt(lo) * std::sqrt(hi) : (lo + hi) * 0.5;
      if (m <= lo || m >= hi) {
        q = (lo + hi) * 0.5;
        break;
      }
      double F;
      if (m <= 0) {
        F = 0;
      } else if (m >= pelorn::two_pi) {
        F = 1;
      } else {
        F = arc_from_zero(m, law);
      }
      // A NaN F fails the test and moves hi down.
      if (ui > F) {
        lo = m;
      } else {
        hi = m;
      }
      if (++evaluations == max_evaluations) {
        q = (lo + hi) * 0.5;
        break;
      }
    }
    out[i] = q;
  }
}
