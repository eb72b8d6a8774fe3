// The far wraps of one parameter set, computed once. For a side at distance
// y0 in [0, 2 pi] from the location, the terms after the first,
// sum_{k >= 1} exp(-h_k), h_k = (lambda (y0 + 2 pi k))^beta, are the wrap
// series of the distance y0 + 2 pi. Relative to their first term h_1 they
// are a smooth function r of order 1, which a Chebyshev interpolant
// reproduces to rounding with a few nodes. An angle then needs only h_0,
// h_1 and the interpolant, where the exact series may sum many terms and
// close with incomplete gamma functions.
//
// The interpolant runs in u = log(y0 + 2 pi), over [log 2 pi, log 4 pi]: h_1
// is entire in u, and the singularities of the later terms, at
// y0 + 2 pi = -2 pi j, lie pi off the real axis, nine half-widths of the
// interval away, where in y0 itself the nearest one (h_1's, at y0 = -2 pi)
// is two widths from the end. Most sides then need 17 nodes, not 33, and u
// comes free with h_1.
#include <algorithm>
#include <cmath>
#include <limits>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

constexpr double pi = 3.141592653589793;

constexpr double u_mid = far_wraps_u_mid;
constexpr double u_half = far_wraps_u_half;

// The distance y0 of the node at t = c of [-1, 1].
inline double node_distance(double c) { return std::exp(u_mid + u_half * c) - two_pi; }

// The largest rest, log of the terms after the first relative to the
// second, times its share of the side's sum, that a side takes from its
// interpolant.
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
// term, by the exact series with the turn index shifted by one; that first
// term's power h_1 goes to *h1.
double far_rest(double y0, const wrap_side& side, int tail_from, double* h1) {
  return wrap_side_logsum_relative(y0 + two_pi, side, tail_from - 1, h1);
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

// Fits the Chebyshev interpolant of r in u for one side, adding nodes (9,
// 17, 33, 65 Chebyshev-Lobatto points, each set holding the one before)
// until the last coefficients fall below rounding, and no more than
// max_nodes of them. Returns the number of coefficients, or 0 when that
// many nodes do not reach rounding or a value is not finite: the side is
// then summed exactly. The number of nodes goes to *nodes.
int fit_side(const wrap_side& side, int tail_from, int max_nodes, int in_tasks,
             const cosine_table& cosines, double* coef, int* nodes) {
  constexpr int M = far_wraps_max_degree;
  if (max_nodes < 9) return 0;
  double value[M + 1];
  double distance[M + 1], second_power[M + 1];
  // The log of the largest ratio of the rest to the first term, e^(r - h_1
  // + h_0), over the nodes: an error in r moves the side's log-sum by that
  // share of it at most.
  double log_share = -INFINITY;
  // Node j of the finest set lies at t = cos(pi j / M). The nodes of a set
  // are independent series, evaluated as tasks when asked; each writes its
  // own slot, so the values are the same whichever thread forms them.
  auto evaluate = [&](int first, int step) {
    const int count = (M - first) / step + 1;
#pragma omp taskloop grainsize(1) if (in_tasks) shared(value, distance, second_power, side, cosines)
    for (int i = 0; i < count; ++i) {
      const int j = first + i * step;
      distance[j] = node_distance(cosines.c[j]);
      value[j] = far_rest(distance[j], side, tail_from, &second_power[j]);
    }
    for (int j = first; j <= M; j += step) {
      if (!std::isfinite(value[j])) return false;
      const double gap = second_power[j] - power_term(distance[j], side);
      log_share = std::fmax(log_share, value[j] - gap);
    }
    return true;
  };
  if (!evaluate(0, M / 8)) return 0;
  for (int N = 8; N <= M; N *= 2) {
    if (N > 8) {
      if (N + 1 > max_nodes) return 0;
      if (!evaluate(M / N, 2 * (M / N))) return 0;
    }
    const int stride = M / N;
    double scale = 1;
    for (int j = 0; j <= N; ++j) scale = std::fmax(scale, std::fabs(value[j * stride]));
    // The share between nodes may exceed its largest at them: allow e.
    const double share = std::fmin(1.0, std::exp(log_share + 1));
    // Values are rounded in proportion to their size, and so is the
    // interpolant through them: an ulp of the largest rest at the nodes,
    // times the share, reaches the log-sum. Where the largest rest times
    // the share exceeds far_rest_largest, 3, that is more than 3 ulps of a
    // log-sum of size 1: interpolant and series would differ by more than a
    // few ulps of the log-density, so such a side stays exact.
    if (scale * share > far_rest_largest) return 0;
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
    // size, over its share, leave an error in the log-sum as small as the
    // rounding of the values themselves.
    const double small = 2e-16 * scale / share;
    if (std::fabs(coef[N]) <= small && std::fabs(coef[N - 1]) <= small) {
      // Trailing coefficients that add up to no more than that are left
      // out of the recurrence: every angle then takes fewer steps.
      int terms = N + 1;
      double dropped = std::fabs(coef[N]);
      while (terms > 1 && dropped <= small) {
        --terms;
        dropped = dropped + std::fabs(coef[terms - 1]);
      }
      // Zeros after the last, for the recurrence of two sides at once.
      for (int k = terms; k <= M; ++k) coef[k] = 0;
      *nodes = N + 1;
      return terms;
    }
  }
  return 0;
}

// The position of u = log(y0 + 2 pi) on the interpolant's [-1, 1].
inline double node_position(double u) { return (u - u_mid) / u_half; }

// The interpolant at t, by Clenshaw's recurrence.
double interpolate(const far_wraps_side& s, double t) {
  double b1 = 0, b2 = 0;
  for (int k = s.terms - 1; k >= 1; --k) {
    const double b0 = s.coef[k] + 2 * t * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  return s.coef[0] + t * b1 - b2;
}

// Both sides' interpolants at once, their recurrences interleaved so that
// each step of one fills the other's wait for its previous step. The
// shorter side starts with the zeros after its last coefficient, which
// keep its recurrence at exactly 0 until its own begin, so each value is
// the one interpolate gives.
void interpolate_both(const far_wraps_side& a, double ta, const far_wraps_side& b,
                      double tb, double* va, double* vb) {
  double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  for (int k = std::max(a.terms, b.terms) - 1; k >= 1; --k) {
    const double a0 = a.coef[k] + 2 * ta * a1 - a2;
    const double b0 = b.coef[k] + 2 * tb * b1 - b2;
    a2 = a1;
    a1 = a0;
    b2 = b1;
    b1 = b0;
  }
  *va = a.coef[0] + ta * a1 - a2;
  *vb = b.coef[0] + tb * b1 - b2;
}

// The powers of a side at distance y0: h_0, and h_1 as power_term forms
// it, with the log of y0 + 2 pi it takes kept for the interpolant.
struct side_powers {
  double h0, h1, u;
};

side_powers powers_at(double y0, const wrap_side& side) {
  side_powers p;
  p.h0 = power_term(y0, side);
  p.u = std::log(y0 + two_pi);
  p.h1 = std::exp((p.u + side.log_rate) * side.shape);
  return p;
}

// The logs of one side's parts into x: its first term and interpolated
// rest, or its exact sum where it has no interpolant. Returns how many.
int side_parts(double y0, const wrap_side& side, const far_wraps_side& s, int tail_from,
               double* x) {
  if (s.terms == 0) {
    x[0] = wrap_side_logsum(y0, side, tail_from);
    return 1;
  }
  const side_powers p = powers_at(y0, side);
  x[0] = -p.h0;
  x[1] = interpolate(s, node_position(p.u)) - p.h1;
  return 2;
}

// log(sum e^x_i) over count logs: the largest factored out, so that
// nothing overflows, and one log1p for them all where a sum per side and
// one for the two sides would take three.
double log_sum_exp(const double* x, int count) {
  int top = 0;
  for (int i = 1; i < count; ++i) {
    if (x[i] > x[top]) top = i;
  }
  const double m = x[top];
  if (m == -INFINITY) return -INFINITY;
  double s = 0;
  for (int i = 0; i < count; ++i) {
    if (i != top) s = s + std::exp(x[i] - m);
  }
  return m + std::log1p(s);
}

}  // namespace

void far_wraps_init(far_wraps* fw, const wrap_params& wp, int tail_from, int max_nodes,
                    int in_tasks) {
  fw->right.terms = 0;
  fw->left.terms = 0;
  fw->right.nodes = 0;
  fw->left.nodes = 0;
  // The interpolant needs the exact series from the second turn on, and a
  // finite law to take it from.
  if (!(wp.right.shape > 0) || !std::isfinite(wp.log_norm) ||
      tail_from == std::numeric_limits<int>::min()) {
    return;
  }
  // The cosines depend on no parameter: formed once, then only read.
  static const cosine_table cosines = make_cosines();
  if (side_is_long(wp.right)) {
    fw->right.terms = fit_side(wp.right, tail_from, max_nodes, in_tasks, cosines,
                                fw->right.coef, &fw->right.nodes);
  }
  if (side_is_long(wp.left)) {
    fw->left.terms = fit_side(wp.left, tail_from, max_nodes, in_tasks, cosines,
                               fw->left.coef, &fw->left.nodes);
  }
}

bool far_wraps_in_use(const far_wraps& fw) {
  return fw.right.terms > 0 || fw.left.terms > 0;
}

double wrapped_logpdf_far(double theta, const wrap_params& wp, int tail_from,
                          const far_wraps& fw) {
  // Without an interpolant the exact form, to the bit; with one, fw holds
  // a law of positive shape and finite mass, as far_wraps_init asks.
  if (!far_wraps_in_use(fw)) return wrapped_logpdf(theta, wp, tail_from);
  double y_right, y_left;
  side_distances(theta, wp.location, &y_right, &y_left);
  // NaN distances (an infinite or NaN angle) take the exact road to NaN.
  if (std::isnan(y_right)) return wrapped_logpdf(theta, wp, tail_from);
  // The logs of the parts: a side's first term and its interpolated rest,
  // or its exact sum. A first term that underflows takes its rest along
  // (h_1 > h_0 overflows too), so both are then -inf.
  double x[4];
  int count = 0;
  if (fw.left.terms > 0 && fw.right.terms > 0) {
    const side_powers l = powers_at(y_left, wp.left);
    const side_powers r = powers_at(y_right, wp.right);
    double rest_left, rest_right;
    interpolate_both(fw.left, node_position(l.u), fw.right, node_position(r.u), &rest_left,
                     &rest_right);
    x[0] = -l.h0;
    x[1] = rest_left - l.h1;
    x[2] = -r.h0;
    x[3] = rest_right - r.h1;
    count = 4;
  } else {
    count = side_parts(y_left, wp.left, fw.left, tail_from, x);
    count += side_parts(y_right, wp.right, fw.right, tail_from, x + count);
  }
  return log_sum_exp(x, count) + wp.log_norm;
}

}  // namespace pelorn
