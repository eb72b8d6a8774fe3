// Registered .Call routines: what the R interface shares with the native
// library, the bounds of the fits and the counting of angles in bins.
#ifndef PELORN_FRAME_CALL_ROUTINES_H
#define PELORN_FRAME_CALL_ROUTINES_H

#define R_NO_REMAP
#include <Rinternals.h>

#include <climits>

namespace pelorn {

// The shapes of arguments the .Call routines accept; anything else gets an
// answer that cannot pass for a result rather than an R error.
inline bool is_single_double(SEXP v) {
  return TYPEOF(v) == REALSXP && XLENGTH(v) == 1;
}

// A logical's storage is R's int, with NA as INT_MIN.
inline bool is_single_int(SEXP v) {
  return (TYPEOF(v) == INTSXP || TYPEOF(v) == LGLSXP) && XLENGTH(v) == 1 &&
         INTEGER(v)[0] != NA_INTEGER;
}

inline bool is_flag(SEXP v) {
  return is_single_int(v) && (INTEGER(v)[0] == 0 || INTEGER(v)[0] == 1);
}

struct fit_options;

// The options vector c(weight rule, strength[, summary values[, from]]) of
// the penalized twins, read into options; false where it is malformed.
bool read_fit_options(SEXP rule, fit_options* options);

// The settings that every fit takes, as drel_fit takes them.
bool fit_settings_ok(SEXP grouped, SEXP bin_width, SEXP bin_origin, SEXP shape_min,
                     SEXP symmetric, SEXP radius, SEXP tail_from, SEXP threads);

// A double vector no longer than the routines' int counts.
inline bool is_sample(SEXP x) {
  return TYPEOF(x) == REALSXP && XLENGTH(x) <= INT_MAX;
}

// A named list from parallel arrays of names and values.
inline SEXP named_list(const char* const* names, SEXP* values, int n) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP nm = PROTECT(Rf_allocVector(STRSXP, n));
  for (int i = 0; i < n; ++i) {
    SET_VECTOR_ELT(out, i, values[i]);
    SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
  }
  Rf_setAttrib(out, R_NamesSymbol, nm);
  UNPROTECT(2);
  return out;
}

}  // namespace pelorn

extern "C" {
SEXP drel_limits();
SEXP drel_rate_bound(SEXP grouped, SEXP shape_min, SEXP shape_fixed);
SEXP drel_bin_counts(SEXP x, SEXP w, SEXP origin);
SEXP drel_fit_penalized(SEXP x, SEXP grouped, SEXP bin_width, SEXP bin_origin,
                        SEXP shape_min, SEXP symmetric, SEXP shape_fixed,
                        SEXP radius, SEXP tail_from, SEXP threads, SEXP rule);
SEXP drel_profile_penalized(SEXP x, SEXP grouped, SEXP bin_width,
                            SEXP bin_origin, SEXP shape_min, SEXP shape_values,
                            SEXP symmetric, SEXP radius, SEXP tail_from,
                            SEXP threads, SEXP rule);
SEXP drel_fit_batch_penalized(SEXP x, SEXP n, SEXP grouped, SEXP bin_width,
                              SEXP bin_origin, SEXP shape_min, SEXP symmetric,
                              SEXP radius, SEXP tail_from, SEXP threads,
                              SEXP start, SEXP rule);
}

#endif
