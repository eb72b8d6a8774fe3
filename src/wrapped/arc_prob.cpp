// Arc probabilities of the wrapped law. One half of the law is a
// generalized normal variable on (0, inf) with density
//   f(y) = beta lambda exp(-(lambda y)^beta) / Gamma(1/beta),
// whose distribution function is P(1/beta, (lambda y)^beta). Its wrapped arc
// probability is a sum over the turns of the circle: the first turns are
// taken exactly as differences of the incomplete gamma function, the rest by
// a 20-point Gauss-Legendre rule over the arc applied to the periodized
// density, which is closed by an Euler-Maclaurin estimate once that is
// accurate.
#include <cmath>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

// Nodes of the 20-point Gauss-Legendre rule on [-1, 1], descending, and
// their weights. The sums over the nodes run in this order.
constexpr double gl_node[20] = {
    0.9931285991850949,   0.9639719272779138,   0.912234428251326,
    0.8391169718222188,   0.7463319064601508,   0.636053680726515,
    0.5108670019508271,   0.37370608871541955,  0.22778585114164507,
    0.07652652113349734,  -0.07652652113349734, -0.22778585114164507,
    -0.37370608871541955, -0.5108670019508271,  -0.636053680726515,
    -0.7463319064601508,  -0.8391169718222188,  -0.912234428251326,
    -0.9639719272779138,  -0.9931285991850949};
constexpr double gl_weight[20] = {
    0.017614007139152118, 0.04060142980038694, 0.06267204833410907,
    0.08327674157670475,  0.10193011981724044, 0.11819453196151841,
    0.13168863844917664,  0.14209610931838204, 0.14917298647260374,
    0.15275338713072584,  0.15275338713072584, 0.14917298647260374,
    0.14209610931838204,  0.13168863844917664, 0.11819453196151841,
    0.10193011981724044,  0.08327674157670475, 0.06267204833410907,
    0.04060142980038694,  0.017614007139152118};

constexpr double short_arc = 0.01;
// Turns a periodized sum may visit after its first. In 64 bits, so that no
// tail_from can overflow the bound.
constexpr long long extra_turns = 999999;
// The kernel's exponent past which the fall of a sharp edge is spent: its
// rest holds less than e^-40 of the top, below the rounding of any sum.
constexpr double edge_fall_end = 40;

// P and Q of the side's shape at a power term z with log z = log_z.
struct tail_probs {
  double P, Q, log_Q;
};

tail_probs side_gamma_inc(const wrap_side& side, double z, double log_z) {
  tail_probs t;
  gamma_inc_with_lgamma(side.inv_shape, side.lgamma_inv_shape, z, log_z, &t.P,
                        &t.Q, &t.log_Q);
  return t;
}

// An end of an exact turn at the power term z with log z = log_z: the
// differences of its P and Q need no log Q.
turn_end end_probs(const wrap_side& side, double z, double log_z) {
  turn_end e;
  e.z = z;
  gamma_inc_pq(side.inv_shape, side.lgamma_inv_shape, z, log_z, &e.P, &e.Q);
  return e;
}

// The lower end of turn k of an arc from s. It depends on s and k alone,
// not on the arc's length: taken from kept where it holds it. Turns are
// reached in order, so the kept ones are always a prefix.
turn_end lower_end(long long k, double s, const wrap_side& side,
                   turn_lower_ends* kept) {
  if (kept && k < kept->count) return kept->end[k];
  const double y_lo = static_cast<double>(k) * two_pi + s;
  double log_z_lo = -INFINITY;
  double z_lo = 0;
  if (y_lo > 0) {
    log_z_lo = side.shape * (std::log(y_lo) + side.log_rate);
    z_lo = std::exp(log_z_lo);
  }
  const turn_end e = end_probs(side, z_lo, log_z_lo);
  if (kept && k == kept->count && k < kept_turns) kept->end[kept->count++] = e;
  return e;
}

// Sum over turns K0, K0 + 1, ... of the arc [s, s + b], by the rule over the
// arc with the sum over turns taken inside each node. S0 is the probability
// already found in the turns before K0.
double periodized_arc_sum(double s, double b, const wrap_side& side,
                          double log_norm, double S0, long long K0) {
  const double c = side.log_rate;
  const double beta = side.shape;
  const double h = b / 2;
  // A NaN from the turns already summed is the result whatever follows; the
  // sums below would only run to their cap of a million turns to add to it.
  if (std::isnan(S0)) return S0;
  // The part already found, in units of density, so that the stopping tests
  // below are relative to the whole arc probability.
  const double r = S0 / b;
  const long long last = K0 + extra_turns;
  double G = 0;
  for (int i = 0; i < 20; ++i) {
    const double y = s + h * (1 + gl_node[i]);
    double T = 0;
    for (long long k = K0; k <= last; ++k) {
      const double u = static_cast<double>(k) * two_pi + y;
      double log_z = beta * (std::log(u) + c);
      const double z = std::exp(log_z);
      const double phi = std::exp(log_norm - z);  // density at u
      double corr, err;
      if (kernel_edge_is_gentle(z, c, beta) &&
          euler_maclaurin_tail(u, z, beta, &corr, &err) == 1) {
        // A power term that underflowed keeps its exact logarithm: with
        // log z = -inf the tail would be measured from the origin, adding
        // every turn before u again, which on a flat top is no small error.
        // Mass beyond u, per unit of angle over one turn.
        const double E =
            std::exp(side_gamma_inc(side, z, log_z).log_Q - log_two_pi);
        if ((r + T + E) * 1e-16 >= err * phi) {
          T = corr * phi + (E + T);
          break;
        }
      }
      T = T + phi;
      // A NaN term (at a negative point, or of a NaN rate or shape) fails
      // every stopping test and stays in T: end the node at once.
      if (std::isnan(T)) break;
      if ((r + T) * 1e-18 >= phi || phi == 0) break;
    }
    G = G + gl_weight[i] * T;
  }
  return S0 + h * G;
}

// one_sided_arc_prob, with the lower ends of the turns of arcs from s kept
// in (or taken from) kept where it is not null.
double arc_prob(double s, double b, const wrap_side& side, int tail_from,
                turn_lower_ends* kept) {
  if (!(b > 0)) return 0;  // empty or undefined arc
  if (s < 0) s = 0;        // no mass below the origin; a NaN s stays NaN
  const double c = side.log_rate;
  const double beta = side.shape;
  const double log_norm = (side.log_shape + c) - side.lgamma_inv_shape;
  const double h = b / 2;

  if (b < short_arc) {
    // A short arc: the first turn alone, then the periodized sum from turn 1
    // whatever tail_from says.
    const double log_z_hi = beta * (std::log(s + b) + c);
    const double z_hi = std::exp(log_z_hi);
    // beta z / y is the slope of -log f at y: g / s estimates the change of
    // log f across the arc.
    const double g = beta * b * z_hi;
    double S0;
    if (s > 0 && b < s && g / s < 1) {
      // Far from the origin and with a gentle density a difference of P or Q
      // would cancel; the rule over the arc does not.
      double sum = 0;
      for (int i = 0; i < 20; ++i) {
        const double y = s + h * (1 + gl_node[i]);
        const double z = std::exp(beta * (std::log(y) + c));
        sum = sum + gl_weight[i] * std::exp(log_norm - z);
      }
      S0 = h * sum;
    } else {
      // At the origin, or where the arc is long relative to its start, or
      // where the density is steep: take the difference exactly. Its lower
      // end is that of turn 0.
      const turn_end lo = lower_end(0, s, side, kept);
      const turn_end hi = end_probs(side, z_hi, log_z_hi);
      // The smaller of the two tails keeps its relative precision.
      S0 = (hi.Q < 0.5) ? lo.Q - hi.Q : hi.P - lo.P;
    }
    return periodized_arc_sum(s, b, side, log_norm, S0, 1);
  }

  // A tail_from of zero or less leaves every turn to the periodized sum; a
  // negative one puts its first turns at negative points, and the result is
  // NaN.
  if (tail_from <= 0) {
    return periodized_arc_sum(s, b, side, log_norm, 0, tail_from);
  }

  // A flat top whose edge is sharp on the scale of a turn would leave a
  // step in the periodized density, which the rule over the arc cannot
  // integrate: while the turns still start on the top or on the fall past
  // its edge (the kernel above e^-40 there), they are summed exactly beyond
  // tail_from too, up to the same cap as the periodized sum. A turn that
  // starts just past the edge still holds most of the fall, which the rule
  // misses by some 1e-11.
  const bool sharp_edge = !kernel_edge_is_gentle(0, c, beta);
  const long long last_exact = tail_from + extra_turns;
  double S = 0;
  long long k = 0;
  for (;; ++k) {
    // Whether turn k may go on past tail_from needs its lower end, and only
    // under a sharp edge.
    if (k >= tail_from && !(sharp_edge && k < last_exact)) break;
    const turn_end lo = lower_end(k, s, side, kept);
    if (k >= tail_from && !(lo.z < edge_fall_end)) break;
    const double y_hi = (static_cast<double>(k) * two_pi + s) + b;
    const double log_z_hi = beta * (std::log(y_hi) + c);
    const turn_end hi = end_probs(side, std::exp(log_z_hi), log_z_hi);
    // Q_hi bounds all the mass beyond this turn, so it is a sound stop.
    if (hi.Q < 0.5) {
      S = S + (lo.Q - hi.Q);
      if (hi.Q <= 1e-17 * S || hi.Q < 1e-300) return S;
    } else {
      S = S + (hi.P - lo.P);
      if (hi.Q <= 1e-17 * S) return S;
    }
    // A NaN sum stays NaN through every later turn.
    if (std::isnan(S)) return S;
  }
  return periodized_arc_sum(s, b, side, log_norm, S, k);
}

// sum plus the probability of the arc [mu + t, mu + t + d], with t >= 0 and
// t + d <= 2 pi, under both sides. kept serves the right side's arcs from t.
double add_arc(double sum, double t, double d, const arc_origin& o,
               turn_lower_ends* kept) {
  sum = sum + o.masses.right * arc_prob(t, d, o.wp->right, o.tail_from, kept);
  // mu - Y_L lies in [mu + t, mu + t + d] modulo 2 pi exactly when Y_L
  // modulo 2 pi lies in [2 pi - t - d, 2 pi - t].
  sum = sum + o.masses.left *
                  arc_prob(two_pi - t - d, d, o.wp->left, o.tail_from, nullptr);
  return sum;
}

}  // namespace

double one_sided_arc_prob(double s, double b, const wrap_side& side,
                          int tail_from) {
  return arc_prob(s, b, side, tail_from, nullptr);
}

double one_sided_arc_prob(double s, double b, double c, double beta,
                          int tail_from) {
  const double inv_shape = 1 / beta;
  const wrap_side side = {c, beta, inv_shape, log_gamma(inv_shape),
                          std::log(beta)};
  return one_sided_arc_prob(s, b, side, tail_from);
}

side_masses wrap_side_masses(double W, double I) {
  // The mass of a side is proportional to the reciprocal of its rate.
  return {1 / (1 + std::exp(W - I)), 1 / (1 + std::exp(I - W))};
}

void arc_origin_init(arc_origin* o, double x, const wrap_params& wp,
                     const side_masses& masses, int tail_from) {
  o->wp = &wp;
  o->masses = masses;
  o->tail_from = tail_from;
  // Start of the arc relative to the location, in [0, 2 pi). fmod keeps the
  // sign of x - mu; adding 2 pi to a tiny negative value can round to 2 pi.
  double s = std::fmod(x - wp.location, two_pi);
  if (s < 0) s = s + two_pi;
  if (s >= two_pi) s = s - two_pi;
  o->start = s;
  o->at_start.count = 0;
  o->at_location.count = 0;
  o->have_first = false;
  o->first = 0;
}

double wrapped_cdf(double len, arc_origin* o) {
  // An arc of unknown length has no probability; split as below, its first
  // piece would still measure the arc from x to the location.
  if (std::isnan(len)) return NAN;
  const double s = o->start;
  if (s + len <= two_pi) return add_arc(0, s, len, *o, &o->at_start);
  // An arc that runs past the location (relative angle 2 pi) is split
  // there. A NaN start takes this branch and gives pieces of NaN length,
  // hence 0. The piece up to the location is the same for every length.
  if (!o->have_first) {
    o->first = add_arc(0, s, two_pi - s, *o, &o->at_start);
    o->have_first = true;
  }
  return add_arc(o->first, 0, len - (two_pi - s), *o, &o->at_location);
}

double wrapped_cdf(double x, double len, const wrap_params& wp,
                   const side_masses& masses, int tail_from) {
  arc_origin o;
  arc_origin_init(&o, x, wp, masses, tail_from);
  return wrapped_cdf(len, &o);
}

double wrapped_cdf(double x, double len, double mu, double W, double I,
                   double beta, int tail_from) {
  wrap_params wp;
  wrap_params_init(&wp, mu, W, I, beta);
  return wrapped_cdf(x, len, wp, wrap_side_masses(W, I), tail_from);
}

}  // namespace pelorn
