// The registered .Call routines of mixtures (mixture_routines.cpp).
#ifndef PELORN_MIXTURE_MIXTURE_ROUTINES_H
#define PELORN_MIXTURE_MIXTURE_ROUTINES_H

#define R_NO_REMAP
#include <Rinternals.h>

extern "C" {
// Gives a list of k fits, of 1 to k components, or NULL.
SEXP drel_mix_fit(SEXP x, SEXP grouped, SEXP bin_width, SEXP bin_origin, SEXP k,
                  SEXP shape_min, SEXP symmetric, SEXP shape_fixed, SEXP tail_from,
                  SEXP threads, SEXP options, SEXP seed);
// Each column of params is one parameter set, with five rows per component.
SEXP drel_mix_loglik(SEXP x, SEXP grouped, SEXP bin_width, SEXP bin_origin,
                     SEXP tail_from, SEXP params, SEXP threads);
}

#endif
