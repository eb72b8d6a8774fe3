// Registered .Call routines: what the R interface shares with the native
// library, the bounds of the fits and the counting of angles in bins.
#ifndef PELORN_FRAME_CALL_ROUTINES_H
#define PELORN_FRAME_CALL_ROUTINES_H

#define R_NO_REMAP
#include <Rinternals.h>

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
