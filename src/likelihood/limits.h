// The bounds that the grouped likelihood and the fits keep to. The R
// interface checks its arguments against the same values, which it reads
// from drel_limits and drel_rate_bound (frame/call_routines.cpp), so they
// are written here and nowhere else.
#ifndef PELORN_LIKELIHOOD_LIMITS_H
#define PELORN_LIKELIHOOD_LIMITS_H

#include <cmath>

namespace pelorn {

// The largest shape a fit searches. Grouping blurs a spike into its bin, so
// flat tops need more room for grouped angles.
constexpr double shape_max_raw = 20;
constexpr double shape_max_grouped = 50;

inline double shape_max_for(int grouped) {
  return grouped ? shape_max_grouped : shape_max_raw;
}

// The bound on |W| and |I| of a grouped fit, and the least bound of a raw
// one.
constexpr double rate_bound_grouped = 60;
constexpr double rate_bound_floor = 30;

// Largest admissible |W| and |I|. Small shapes need steep rates: for a
// shape m a rate e^L with L about 3 (1 - ln m) / m still leaves a visible
// spike, so the bound grows as the smallest shape in play shrinks: the
// lower bound of the search, or a held shape below it (shape_fixed 0: none
// held).
inline double rate_bound_for(int grouped, double shape_min, double shape_fixed) {
  if (grouped) return rate_bound_grouped;
  const double m =
      shape_fixed > 0 && shape_fixed < shape_min ? shape_fixed : shape_min;
  const double r = 3 * (1 - std::log(m)) / m;
  // Written so that a NaN (a negative m) falls back to the floor.
  return r > rate_bound_floor ? r : rate_bound_floor;
}

// Where an estimate counts as at a bound of the search: within a millionth
// of the smallest shape, and within 1e-5 of the largest shape and 1e-3 of
// the rate bound, which a search pressing against them stops short of.
inline bool at_shape_min(double beta, double shape_min) {
  return beta <= 1.000001 * shape_min;
}
inline bool at_shape_max(double beta, double shape_max) {
  return beta >= 0.99999 * shape_max;
}
inline bool at_rate_bound(double largest_rate, double rate_bound) {
  return largest_rate >= 0.999 * rate_bound;
}

// Bins beyond this many would cost more memory than any real grouping
// needs; it rejects widths below about 6.3e-6.
constexpr double max_bins = 1000000;

// log(1e12): log-rates further apart put all but 1e-12 of the law on one
// side, a law whose density jumps at its location.
constexpr double log_rates_apart = 27.631021115928547;

}  // namespace pelorn

#endif
