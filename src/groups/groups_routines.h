// The registered .Call routine of joint fits of groups.
#ifndef PELORN_GROUPS_GROUPS_ROUTINES_H
#define PELORN_GROUPS_GROUPS_ROUTINES_H

#define R_NO_REMAP
#include <Rinternals.h>

extern "C" SEXP drel_groups_fit(SEXP x, SEXP sizes, SEXP grouped, SEXP bin_width,
                                SEXP bin_origin, SEXP shared, SEXP shape_min,
                                SEXP symmetric, SEXP shape_fixed, SEXP radius,
                                SEXP tail_from, SEXP threads, SEXP options);

#endif
