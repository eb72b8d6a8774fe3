// The law wrapped onto the circle: its parameter record, log-density,
// arc probabilities and the registered routines that expose them.
#ifndef PELORN_WRAPPED_WRAPPED_H
#define PELORN_WRAPPED_WRAPPED_H

#include <cmath>

namespace pelorn {

constexpr double two_pi = 6.283185307179586;
constexpr double log_two_pi = 1.8378770664093453;

// The IEEE remainder of x by two_pi, std::remainder(x, two_pi) bit for bit,
// in [-pi, pi]. With pi the double two_pi / 2 (exactly half of it):
// |x| <= pi is its own remainder, the quotient x / two_pi rounding to 0
// (the tie at |x| = pi goes to the even quotient 0). For pi < |x| <= 4 pi,
// |x| - two_pi is exact (Sterbenz: |x| lies within a factor 2 of two_pi);
// where it lies strictly inside (-pi, pi), |x| / two_pi is in (1/2, 3/2)
// and rounds to 1, so that difference, with the sign of x, is the remainder
// (a zero with the sign of x, as the remainder gives it). Everything else
// (|x| >= 3 pi, NaN, infinities) takes the remainder itself.
inline double turn_remainder(double x) {
  constexpr double pi = 3.141592653589793;
  static_assert(2 * pi == two_pi, "pi must be exactly half of two_pi");
  const double size = std::fabs(x);
  if (size <= pi) return x;
  const double r = size - two_pi;
  if (std::fabs(r) < pi) return x > 0 ? r : -r;
  return std::remainder(x, two_pi);
}

// The distances of the angle theta from the location mu along the side of
// increasing angle (y_right) and of decreasing angle (y_left), both in
// [0, 2 pi] and adding up to a turn. The IEEE remainder puts the difference
// in [-pi, pi]; an infinite or NaN difference gives NaN distances.
inline void side_distances(double theta, double mu, double* y_right, double* y_left) {
  const double delta = turn_remainder(theta - mu);
  if (delta >= 0) {
    *y_right = delta;
    *y_left = two_pi - delta;
  } else {
    *y_right = delta + two_pi;
    *y_left = -delta;
  }
}

// One side of the law: everything its wrap series needs.
struct wrap_side {
  double log_rate;          // W on the right side, I on the left
  double shape;             // beta
  double inv_shape;         // 1 / beta
  double lgamma_inv_shape;  // lgamma(1 / beta)
  double log_shape;         // log beta
};

// Constants of one parameter vector, filled once and then only read.
struct wrap_params {
  double location;
  double log_norm;  // minus the log of the kernel's mass on the line
  wrap_side right;
  wrap_side left;
};

// Fills every field from the location, the two log-rates and the shape.
void wrap_params_init(wrap_params* wp, double mu, double W, double I,
                      double beta);

// log(p / sigma) and log((1 - p) / sigma), each formed as the log of the
// quotient.
double right_log_rate(double sigma, double p);
double left_log_rate(double sigma, double p);

// The record of the law with the public parameters (location mu, scale
// sigma, weight p of the side of increasing angle, shape beta): the
// log-rates of right_log_rate and left_log_rate, then wrap_params_init.
wrap_params wrap_params_from_public(double mu, double sigma, double p,
                                    double beta);

// Back from the log-rates: sigma = 1 / (e^W + e^I), p = 1 / (e^(I - W) + 1).
double scale_from_log_rates(double W, double I);
double weight_from_log_rates(double W, double I);

// Log-density of the wrapped law at any real angle.
double wrapped_logpdf(double theta, const wrap_params& wp, int tail_from);

// log of sum_{k >= 0} exp(-(lambda (y0 + 2 pi k))^beta) for one side.
double wrap_side_logsum(double y0, const wrap_side& side, int tail_from);
// The same sum as log g - h0: returns log g, the log of the sum relative to
// its first term, and writes h0 = (lambda y0)^beta, so that the caller
// forms log g - h0 itself; a sum that is NaN or 0 comes back whole, with
// h0 = 0.
double wrap_side_logsum_relative(double y0, const wrap_side& side, int tail_from,
                                 double* first_power);

// The far wraps of one parameter set: for each side whose series is more
// than its first term, a Chebyshev interpolant in log(y0 + 2 pi) of the
// terms after the first, relative to the second (see far_wraps.cpp).
constexpr int far_wraps_max_degree = 64;
struct far_wraps_side {
  int terms;  // coefficients in use; 0: the side is summed exactly
  int nodes;  // the exact series it was built from
  double coef[far_wraps_max_degree + 1];
};
struct far_wraps {
  far_wraps_side right;
  far_wraps_side left;
};

// Builds the interpolants of a parameter set, of at most max_nodes nodes a
// side; a side keeps terms = 0 when one term suffices or the interpolant
// cannot reach rounding with that many. With in_tasks set, the nodes are
// evaluated as tasks that idle team threads may take.
void far_wraps_init(far_wraps* fw, const wrap_params& wp, int tail_from, int max_nodes,
                    int in_tasks);
bool far_wraps_in_use(const far_wraps& fw);

// The interpolants run in u = log(y0 + 2 pi) over [log 2 pi, log 4 pi]; an
// angle's u sits at t = (u - far_wraps_u_mid) / far_wraps_u_half of [-1, 1].
constexpr double far_wraps_u_low = 1.8378770664093453;
constexpr double far_wraps_u_high = 2.5310242469692907;
constexpr double far_wraps_u_mid = 0.5 * (far_wraps_u_low + far_wraps_u_high);
constexpr double far_wraps_u_half = 0.5 * (far_wraps_u_high - far_wraps_u_low);

// The log-density with the far wraps from fw, built from wp by
// far_wraps_init: within 4e-15 relative of wrapped_logpdf where it is 1 or
// more in size; below 1 in size within 1e-15 absolute of wrapped_logpdf,
// or, where wrapped_logpdf is itself further off, of a direct sum in long
// double (measured over shapes from 0.1 to 20 and log-rates from -5 to 99);
// equal to wrapped_logpdf, bit for bit, where fw holds no interpolant.
double wrapped_logpdf_far(double theta, const wrap_params& wp, int tail_from,
                          const far_wraps& fw);

// wrapped_logpdf_far at count angles into out. Where both sides have
// interpolants the angles go through lanes with exp and log of their own
// (far_block.cpp), which now and then differ from the system's in the last
// bit; the values then differ from wrapped_logpdf_far's by a few ulps of
// the larger of 1, the value and log_norm: within 2e-15 of it (measured
// over random laws of shapes 0.1 to 20 and log-rates -5 to 99). That is
// the scale of the parts a value is the sum of: where it is a cancellation
// of a large log_norm and power, a last bit of log y0 moves the rounding
// of log y0 plus the log-rate, as it moves the exact form's own. Over the
// grid of wrapped_logpdf_far's bound they keep that bound. An angle that
// meets a special case there (at the location, not finite, beyond 3 pi of
// it, a power out of range) takes wrapped_logpdf_far itself, and so does
// every angle of a law with a side summed exactly. Each value depends on
// its angle alone, whatever the count and the form.
void wrapped_logpdf_far_block(const double* theta, int count, const wrap_params& wp,
                              int tail_from, const far_wraps& fw, double* out);
// The forms of the lanes: one value at a time; two at a time in the
// instructions every processor of the target has (one at a time for
// compilers without vectors); and, on x86 with GCC, four at a time in
// AVX2, taken where the processor has it. All give the same bits.
constexpr int far_block_single = 0;
constexpr int far_block_baseline = 1;
constexpr int far_block_avx2 = 2;
bool far_block_form_available(int form);
// The block form in the given form; AVX2 where the processor lacks it is
// taken as the baseline.
void wrapped_logpdf_far_block(const double* theta, int count, const wrap_params& wp,
                              int tail_from, const far_wraps& fw, double* out, int form);

// Euler-Maclaurin correction for sum_{j >= 0} F(y + 2 pi j), with
// F(t) = exp(-(lambda t)^beta) and h = (lambda y)^beta: the sum is
// (1 / 2 pi) int_y^inf F + F(y) corr, with error estimate F(y) err.
// Returns 1 when corr and err are usable (then both are written), else 0.
int euler_maclaurin_tail(double y, double h, double beta, double* corr,
                         double* err);

// Whether the edge of a flat-topped kernel lets that correction stand. For
// beta > 1 the kernel steepens outward: while the rest of the series still
// starts on the flat top (h < 1), the slope where the rest starts says
// nothing of the edge at lambda y = 1, whose slope is beta lambda, and an
// edge sharp on the scale of a turn would be smoothed over. Beyond the top
// (h >= 1) the slope at the start is the one the correction tests. The
// bound on the edge's fall over a turn is the correction's own e^0.5 up to
// beta = 8; sharper edges (larger beta) leave errors above 1e-14 from
// e^0.4 on, so they must fall by at most e^0.35.
inline bool kernel_edge_is_gentle(double h, double log_rate, double beta) {
  if (!(beta > 1 && h < 1)) return true;
  const double most_fall = beta > 8 ? 0.35 : 0.5;
  return (two_pi * beta) * std::exp(log_rate) <= most_fall;
}

// Probability that a one-sided variable with log-rate c and shape beta,
// wrapped onto the circle, falls in the arc [s, s + b].
double one_sided_arc_prob(double s, double b, double c, double beta,
                          int tail_from);
// The same from a side record that already holds the shape constants; bit
// for bit the result of the form above.
double one_sided_arc_prob(double s, double b, const wrap_side& side,
                          int tail_from);

// Masses of the two sides of the law, fixed for a parameter vector.
struct side_masses {
  double right;
  double left;
};
side_masses wrap_side_masses(double W, double I);

// Probability of the arc from angle x of length len (0 < len <= 2 pi).
double wrapped_cdf(double x, double len, double mu, double W, double I,
                   double beta, int tail_from);
// The same from a parameter record and its masses, for callers that
// evaluate many arcs of one parameter vector; bit for bit the form above.
double wrapped_cdf(double x, double len, const wrap_params& wp,
                   const side_masses& masses, int tail_from);

// One end of an exact turn of a wrap series: the power term z there, and P
// and Q at z.
struct turn_end {
  double z, P, Q;
};

// The lower ends of the exact turns of arcs that all start at one point
// depend on that start alone, whatever the arcs' lengths. Kept in turn order
// as arcs reach them; turns past the last kept one are recomputed, with the
// same result.
constexpr int kept_turns = 64;
struct turn_lower_ends {
  int count;  // turns 0 to count - 1 are held
  turn_end end[kept_turns];
};

// Arcs of many lengths from one angle x under one parameter vector, as the
// distribution function and its inverse measure them from 0. The start
// relative to the location, the lower ends of the right side's turns and
// the piece from x up to the location (for arcs that run past it) do not
// depend on the length, so they are found once.
struct arc_origin {
  const wrap_params* wp;
  side_masses masses;
  int tail_from;
  double start;                 // x - mu reduced into [0, 2 pi)
  turn_lower_ends at_start;     // right side, arcs from start
  turn_lower_ends at_location;  // right side, arcs from the location
  bool have_first;
  double first;  // probability of the arc from x up to mu, once have_first
};
void arc_origin_init(arc_origin* o, double x, const wrap_params& wp,
                     const side_masses& masses, int tail_from);
// Probability of the arc from the origin's angle of length len; bit for bit
// wrapped_cdf(x, len, wp, masses, tail_from). Adds to what o keeps.
double wrapped_cdf(double len, arc_origin* o);

}  // namespace pelorn

extern "C" {
void drel_wdensity(const double* theta, const int* n, const double* mu,
                   const double* sigma, const double* beta, const double* p,
                   const int* tail_from, const int* give_log, double* out);
void drel_nll(const double* theta, const int* n, const double* mu,
              const double* sigma, const double* beta, const double* p,
              const int* tail_from, double* out);
void drel_wcdf(const double* x, const int* n, const double* mu,
               const double* sigma, const double* beta, const double* p,
               const int* tail_from, double* out);
void drel_wquant(const double* u, const int* n, const double* mu,
                 const double* sigma, const double* beta, const double* p,
                 const int* tail_from, double* out);
}

#endif
