// The bounds of likelihood/limits.h and the binning of the grouped
// likelihood, handed to R as R objects, so that the checks and the plots of
// the R interface use the native values and counts rather than copies of
// them. The R functions check their arguments first; an argument of the
// wrong type or length here gives an answer that cannot pass for a result
// (NaN, or no bins) rather than an R error.
#include <climits>
#include <cmath>
#include <limits>

#include "fitting/fitting.h"
#include "frame/call_routines.h"
#include "likelihood/likelihood.h"
#include "likelihood/limits.h"

namespace {

using pelorn::is_flag;
using pelorn::is_sample;
using pelorn::is_single_double;
using pelorn::is_single_int;
using pelorn::fit_settings_ok;
using pelorn::read_fit_options;

}  // namespace

namespace pelorn {

// The options of a fit c(kind, strength), c(kind, strength, bins) or
// c(kind, strength, bins, from): the weight rule, kind 0 (none), 1
// (penalty, strength at least 0) or 2 (bound on |W - I|, strength above 0),
// strength finite; the number of values of the summary a large raw sample
// is searched on, a whole number from 0 (none) to max_bins; and the size a
// sample must exceed as well to be searched on it, a whole number from 0
// to the largest int.
bool read_fit_options(SEXP rule, fit_options* options) {
  const R_xlen_t length = TYPEOF(rule) == REALSXP ? XLENGTH(rule) : 0;
  if (length < 2 || length > 4) return false;
  const double k = REAL(rule)[0];
  const double c = REAL(rule)[1];
  const double m = length >= 3 ? REAL(rule)[2] : 0;
  const double from = length == 4 ? REAL(rule)[3] : 0;
  if (!(std::isfinite(c) && c >= 0)) return false;
  if (!(m >= 0 && m <= pelorn::max_bins && m == std::trunc(m))) return false;
  if (!(from >= 0 && from <= INT_MAX && from == std::trunc(from))) return false;
  if (!(k == pelorn::weight_rule_none || k == pelorn::weight_rule_penalty ||
        (k == pelorn::weight_rule_bound && c > 0))) {
    return false;
  }
  options->weight_rule = static_cast<int>(k);
  options->weight_strength = c;
  options->screen_values = static_cast<int>(m);
  options->screen_from = static_cast<int>(from);
  return true;
}

// The settings that every fit takes, as drel_fit takes them.
bool fit_settings_ok(SEXP grouped, SEXP bin_width, SEXP bin_origin,
                     SEXP shape_min, SEXP symmetric, SEXP radius,
                     SEXP tail_from, SEXP threads) {
  return is_flag(grouped) && is_single_double(bin_width) &&
         is_single_double(bin_origin) && is_single_double(shape_min) &&
         is_flag(symmetric) && is_single_double(radius) &&
         is_single_int(tail_from) && is_single_int(threads);
}

}  // namespace pelorn

namespace {

SEXP nan_vector(R_xlen_t n) {
  SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) REAL(out)[i] = std::numeric_limits<double>::quiet_NaN();
  UNPROTECT(1);
  return out;
}

constexpr int record_length = 12;

}  // namespace

extern "C" SEXP drel_limits() {
  struct named_limit {
    const char* name;
    double value;
  };
  const named_limit limits[] = {
      {"shape_max_raw", pelorn::shape_max_raw},
      {"shape_max_grouped", pelorn::shape_max_grouped},
      {"rate_bound_floor", pelorn::rate_bound_floor},
      {"rate_bound_grouped", pelorn::rate_bound_grouped},
      {"max_bins", pelorn::max_bins},
      {"one_sided_gap", pelorn::log_rates_apart}};
  const int n = sizeof limits / sizeof limits[0];
  SEXP values = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
  for (int i = 0; i < n; ++i) {
    REAL(values)[i] = limits[i].value;
    SET_STRING_ELT(names, i, Rf_mkChar(limits[i].name));
  }
  Rf_setAttrib(values, R_NamesSymbol, names);
  UNPROTECT(2);
  return values;
}

// The bound on |W| and |I| of a fit: grouped a single integer or logical 0
// or 1, shape_min and shape_fixed (0: no shape held) single doubles, as
// drel_fit takes them. NaN for anything else.
extern "C" SEXP drel_rate_bound(SEXP grouped, SEXP shape_min,
                                SEXP shape_fixed) {
  // A logical's storage is R's int, with NA as INT_MIN.
  const bool flag_ok =
      (TYPEOF(grouped) == INTSXP || TYPEOF(grouped) == LGLSXP) &&
      XLENGTH(grouped) == 1 &&
      (INTEGER(grouped)[0] == 0 || INTEGER(grouped)[0] == 1);
  if (!flag_ok || !is_single_double(shape_min) ||
      !is_single_double(shape_fixed)) {
    return Rf_ScalarReal(std::numeric_limits<double>::quiet_NaN());
  }
  return Rf_ScalarReal(pelorn::rate_bound_for(
      INTEGER(grouped)[0], REAL(shape_min)[0], REAL(shape_fixed)[0]));
}

// The counts of the angles x in the bins of width w, bin k centred at
// origin + k w, as the grouped likelihood and the fits count them
// (bin_angles): a double vector of bins_around(w) counts. An empty vector
// where there are no bins to count in: x not a double vector or longer
// than the routines take, w or origin not a single double, w giving no
// number of bins from 1 to max_bins, or an origin that is no angle (it
// would put every angle in no bin, and zeros would pass for counts).
extern "C" SEXP drel_bin_counts(SEXP x, SEXP w, SEXP origin) {
  if (TYPEOF(x) != REALSXP || XLENGTH(x) > INT_MAX || !is_single_double(w) ||
      !is_single_double(origin) || !std::isfinite(REAL(origin)[0])) {
    return Rf_allocVector(REALSXP, 0);
  }
  const int m = pelorn::bins_around(REAL(w)[0]);
  SEXP counts = PROTECT(Rf_allocVector(REALSXP, m));
  if (m > 0) {
    pelorn::bin_angles(REAL(x), static_cast<int>(XLENGTH(x)), REAL(w)[0],
                       REAL(origin)[0], m, REAL(counts));
  }
  UNPROTECT(1);
  return counts;
}

// drel_fit with a weight rule: the record of one fit (twelve doubles), all
// NaN for arguments of the wrong type or length. The settings are those of
// drel_fit, the sample's length its own.
extern "C" SEXP drel_fit_penalized(SEXP x, SEXP grouped, SEXP bin_width,
                                   SEXP bin_origin, SEXP shape_min,
                                   SEXP symmetric, SEXP shape_fixed,
                                   SEXP radius, SEXP tail_from, SEXP threads,
                                   SEXP rule) {
  pelorn::fit_options options;
  if (!is_sample(x) || !is_single_double(shape_fixed) ||
      !fit_settings_ok(grouped, bin_width, bin_origin, shape_min, symmetric,
                       radius, tail_from, threads) ||
      !read_fit_options(rule, &options)) {
    return nan_vector(record_length);
  }
  SEXP out = PROTECT(Rf_allocVector(REALSXP, record_length));
  pelorn::fit_in_team(REAL(x), static_cast<int>(XLENGTH(x)), INTEGER(grouped)[0],
                      REAL(bin_width)[0], REAL(bin_origin)[0], REAL(shape_min)[0],
                      INTEGER(symmetric)[0], REAL(shape_fixed)[0], REAL(radius)[0],
                      INTEGER(tail_from)[0], INTEGER(threads)[0], options,
                      REAL(out));
  UNPROTECT(1);
  return out;
}

// drel_profile with a weight rule: one record per held shape.
extern "C" SEXP drel_profile_penalized(SEXP x, SEXP grouped, SEXP bin_width,
                                       SEXP bin_origin, SEXP shape_min,
                                       SEXP shape_values, SEXP symmetric,
                                       SEXP radius, SEXP tail_from,
                                       SEXP threads, SEXP rule) {
  pelorn::fit_options options;
  const bool values_ok = TYPEOF(shape_values) == REALSXP &&
                         XLENGTH(shape_values) <= INT_MAX / record_length;
  if (!is_sample(x) || !values_ok ||
      !fit_settings_ok(grouped, bin_width, bin_origin, shape_min, symmetric,
                       radius, tail_from, threads) ||
      !read_fit_options(rule, &options)) {
    return nan_vector(values_ok ? record_length * XLENGTH(shape_values) : 0);
  }
  const int K = static_cast<int>(XLENGTH(shape_values));
  SEXP out = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(record_length) * K));
  pelorn::profile_in_team(REAL(x), static_cast<int>(XLENGTH(x)), INTEGER(grouped)[0],
                          REAL(bin_width)[0], REAL(bin_origin)[0],
                          REAL(shape_min)[0], REAL(shape_values), K,
                          INTEGER(symmetric)[0], REAL(radius)[0],
                          INTEGER(tail_from)[0], INTEGER(threads)[0], options,
                          REAL(out));
  UNPROTECT(1);
  return out;
}

// drel_fit_batch with a weight rule: the samples of n angles one after the
// other in x, the six-number start; the records of the samples followed by
// the five numbers of the summary. Empty for arguments of the wrong type
// or length, or an x that is no whole number of samples.
extern "C" SEXP drel_fit_batch_penalized(SEXP x, SEXP n, SEXP grouped,
                                         SEXP bin_width, SEXP bin_origin,
                                         SEXP shape_min, SEXP symmetric,
                                         SEXP radius, SEXP tail_from,
                                         SEXP threads, SEXP start, SEXP rule) {
  pelorn::fit_options options;
  if (!is_sample(x) || !is_single_int(n) || INTEGER(n)[0] < 1 ||
      XLENGTH(x) % INTEGER(n)[0] != 0 || TYPEOF(start) != REALSXP ||
      XLENGTH(start) != 6 ||
      !fit_settings_ok(grouped, bin_width, bin_origin, shape_min, symmetric,
                       radius, tail_from, threads) ||
      !read_fit_options(rule, &options)) {
    return Rf_allocVector(REALSXP, 0);
  }
  const R_xlen_t K = XLENGTH(x) / INTEGER(n)[0];
  if (K * record_length + 5 > INT_MAX) return Rf_allocVector(REALSXP, 0);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, K * record_length + 5));
  pelorn::batch_in_team(REAL(x), INTEGER(n)[0], static_cast<int>(K),
                        INTEGER(grouped)[0], REAL(bin_width)[0],
                        REAL(bin_origin)[0], REAL(shape_min)[0],
                        INTEGER(symmetric)[0], REAL(radius)[0],
                        INTEGER(tail_from)[0], INTEGER(threads)[0], REAL(start),
                        options, REAL(out), REAL(out) + K * record_length);
  UNPROTECT(1);
  return out;
}
