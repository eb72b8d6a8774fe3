// The far wraps of one parameter set, computed once. For a side at distance
// y0 in [0, 2 pi] from the location, the terms after the first,
// sum_{k >= 1} exp(-h_k), h_k = (lambda (y0 + 2 pi k))^beta, are the wrap
// series of the distance y0 + 2 pi, analytic in y0 there (its nearest
// singularity is at y0 = -2 pi, where y_1 = 0). Relative to their first
// term h_1 they are a smooth function r(y0) of order 1, which a Chebyshev
// interpolant on [0, 2 pi] reproduces to rounding with a few dozen nodes.
// An angle then needs only h_0, h_1 and the interpolant, where the exact
// series may sum many terms and close with incomplete gamma functions.
#include <cmath>
#include <limits>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

constexpr double pi = 3.141592653589793;

// The largest rest, log of the terms after the first relative to the
// second, that a side takes from its interpolant.
constexpr double far_rest_largest = 3;

// cos(pi m / 64) for m = 0 .. 127: every node and every cosine of the
// coefficients up to 64 nodes is one of these.
struct cosine_table {
  double c[2 * far_wraps_max_degree];
};

cosine_table make_cosines() {
  cosine_table t;
  for (int m = 0; m < 2 * far_wraps_max_degree; ++m) {
    t.c[m] = std::cos(pi * m / far_wraps_max_degree);
  }
  return t;
}

// The power h = (lambda y)^beta of a distance y >= 0, as the exact series
// forms it.
inline double power_term(double y, const wrap_side& side) {
  return y > 0 ? std::exp((std::log(y) + side.log_rate) * side.shape) : 0;
}

// r(y0): the log of the wrap series from y0 + 2 pi on, relative to its first
// term, by the exact series with the turn index shifted by one.
double far_rest(double y0, const wrap_side& side, int tail_from) {
  double h1;
  return wrap_side_logsum_relative(y0 + two_pi, side, tail_from - 1, &h1);
}

// Whether the series of this side is more than its first term: the second
// term relative to the first, exp(-(h_1 - h_0)), is smallest at y0 = 2 pi
// against its largest, at the start of the turn, so a side whose h_1 - h_0
// at y0 = 2 pi, (lambda 2 pi)^beta (2^beta - 1), exceeds 40 is one term
// wherever it is evaluated, and exact at the cost of one power.
bool side_is_long(const wrap_side& side) {
  const double h = power_term(two_pi, side);
  const double gap = h * (std::exp2(side.shape) - 1);
  return !(gap > 40);
}

// Fits the Chebyshev interpolant of r on [0, 2 pi] for one side, adding
// nodes (9, 17, 33, 65 Chebyshev-Lobatto points, each set holding the one
// before) until the last coefficients fall below rounding. Returns the
// number of coefficients, or 0 when 65 nodes do not reach that or a value
// is not finite: the side is then summed exactly.
int fit_side(const wrap_side& side, int tail_from, int nested,
             const cosine_table& cosines, double* coef) {
  constexpr int M = far_wraps_max_degree;
  double value[M + 1];
  // Node j of the finest set lies at t = cos(pi j / M), y0 = pi (1 + t).
  // The nodes of a set are independent series, evaluated as tasks when
  // idle threads can take them; each writes its own slot, so the values
  // are the same whichever thread forms them.
  auto evaluate = [&](int first, int step) {
    const int count = (M - first) / step + 1;
#pragma omp taskloop grainsize(1) if (nested) shared(value, side, cosines)
    for (int i = 0; i < count; ++i) {
      const int j = first + i * step;
      value[j] = far_rest(pi * (1 + cosines.c[j]), side, tail_from);
    }
    for (int j = first; j <= M; j += step) {
      if (!std::isfinite(value[j])) return false;
    }
    return true;
  };
  if (!evaluate(0, M / 8)) return 0;
  for (int N = 8; N <= M; N *= 2) {
    if (N > 8 && !evaluate(M / N, 2 * (M / N))) return 0;
    const int stride = M / N;
    double scale = 1;
    for (int j = 0; j <= N; ++j) scale = std::fmax(scale, std::fabs(value[j * stride]));
    // Values are rounded in proportion to their size, and so is the
    // interpolant through them; beyond a rest of e^3 relative to its first
    // term, interpolant and series would differ by more than a few ulps of
    // the log-density, so such a side stays exact.
    if (scale > far_rest_largest) return 0;
    // a_k = (2 / N) sum'' f_j cos(pi j k / N), the end terms halved.
    for (int k = 0; k <= N; ++k) {
      double sum = 0;
      for (int j = 0; j <= N; ++j) {
        const double f = value[j * stride];
        const double term = f * cosines.c[((j * k) % (2 * N)) * stride];
        sum = sum + ((j == 0 || j == N) ? 0.5 * term : term);
      }
      coef[k] = (2.0 / N) * sum;
    }
    coef[0] = 0.5 * coef[0];
    coef[N] = 0.5 * coef[N];
    // The coefficients of an analytic function fall geometrically down to
    // the rounding of the values; the last two at an ulp of the function's
    // size leave an interpolant as good as the values themselves.
    const double small = 2e-16 * scale;
    if (std::fabs(coef[N]) <= small && std::fabs(coef[N - 1]) <= small) return N + 1;
  }
  return 0;
}

// The interpolant at y0 in [0, 2 pi], by Clenshaw's recurrence.
double interpolate(const far_wraps_side& s, double y0) {
  const double t = y0 / pi - 1;
  double b1 = 0, b2 = 0;
  for (int k = s.terms - 1; k >= 1; --k) {
    const double b0 = s.coef[k] + 2 * t * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  return s.coef[0] + t * b1 - b2;
}

// One side's log-sum from the interpolant: the first term exactly, the rest
// as exp(-h_1 + r).
double side_logsum_far(double y0, const wrap_side& side, const far_wraps_side& s) {
  const double h0 = power_term(y0, side);
  if (h0 == INFINITY) return -INFINITY;  // the first term, hence all, is 0
  const double h1 = power_term(y0 + two_pi, side);
  return log_add_exp(-h0, interpolate(s, y0) - h1);
}

}  // namespace

void far_wraps_init(far_wraps* fw, const wrap_params& wp, int tail_from, int nested) {
  fw->right.terms = 0;
  fw->left.terms = 0;
  // The interpolant needs the exact series from the second turn on, and a
  // finite law to take it from.
  if (!(wp.right.shape > 0) || !std::isfinite(wp.log_norm) ||
      tail_from == std::numeric_limits<int>::min()) {
    return;
  }
  // The cosines depend on no parameter: formed once, then only read.
  static const cosine_table cosines = make_cosines();
  if (side_is_long(wp.right)) {
    fw->right.terms = fit_side(wp.right, tail_from, nested, cosines, fw->right.coef);
  }
  if (side_is_long(wp.left)) {
    fw->left.terms = fit_side(wp.left, tail_from, nested, cosines, fw->left.coef);
  }
}

bool far_wraps_in_use(const far_wraps& fw) {
  return fw.right.terms > 0 || fw.left.terms > 0;
}

double wrapped_logpdf_far(double theta, const wrap_params& wp, int tail_from,
                          const far_wraps& fw) {
  if (!(wp.right.shape > 0) || !std::isfinite(wp.log_norm)) return NAN;
  double y_right, y_left;
  side_distances(theta, wp.location, &y_right, &y_left);
  // NaN distances (an infinite or NaN angle) take the exact road to NaN.
  if (std::isnan(y_right)) return wrapped_logpdf(theta, wp, tail_from);
  const double L_left = fw.left.terms > 0 ? side_logsum_far(y_left, wp.left, fw.left)
                                          : wrap_side_logsum(y_left, wp.left, tail_from);
  const double L_right = fw.right.terms > 0
                             ? side_logsum_far(y_right, wp.right, fw.right)
                             : wrap_side_logsum(y_right, wp.right, tail_from);
  return log_add_exp(L_right, L_left) + wp.log_norm;
}

}  // namespace pelorn
