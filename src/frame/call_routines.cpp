// The bounds of likelihood/limits.h and the binning of the grouped
// likelihood, handed to R as R objects, so that the checks and the plots of
// the R interface use the native values and counts rather than copies of
// them. The R functions check their arguments first; an argument of the
// wrong type or length here gives an answer that cannot pass for a result
// (NaN, or no bins) rather than an R error.
#include <climits>
#include <cmath>
#include <limits>

#include "frame/call_routines.h"
#include "likelihood/likelihood.h"
#include "likelihood/limits.h"

namespace {

bool is_single_double(SEXP v) {
  return TYPEOF(v) == REALSXP && XLENGTH(v) == 1;
}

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
