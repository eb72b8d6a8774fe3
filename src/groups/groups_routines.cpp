// The registered .Call routine of joint fits of groups. The R function
// checks its arguments; arguments of the wrong type or length here give
// NULL, never an R error.
#include <omp.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "fitting/fitting.h"
#include "frame/call_routines.h"
#include "groups/groups.h"
#include "groups/groups_routines.h"

namespace {

// Group sizes that add up to the sample, each at least 1.
bool sizes_ok(SEXP sizes, R_xlen_t n) {
  // The type is tested before INTEGER reads the vector, and the INT_MAX limit lets the caller cast
  // the number of groups to int without loss.
  if (TYPEOF(sizes) != INTSXP || XLENGTH(sizes) < 1 || XLENGTH(sizes) > INT_MAX) return false;
  // Summed in 64 bits: two groups of 2000000000 would overflow an int.
  long long total = 0;
  for (R_xlen_t g = 0; g < XLENGTH(sizes); ++g) {
    const int s = INTEGER(sizes)[g];
    if (s == NA_INTEGER || s < 1) return false;
    total += s;
  }
  return total == n;
}

// Builds the R list with one row per group. R matrices are stored by column, so column c of group
// g sits at g + c * G: with G = 3, the beta of group 1 is at 1 + 9 = 10. f.groups must hold at
// least G entries, as nothing here checks it.
SEXP groups_as_list(const pelorn::groups_fit& f, int G) {
  SEXP estimate = PROTECT(Rf_allocMatrix(REALSXP, G, 4));
  SEXP rates = PROTECT(Rf_allocMatrix(REALSXP, G, 2));
  SEXP flags = PROTECT(Rf_allocMatrix(REALSXP, G, 3));
  SEXP loglik = PROTECT(Rf_allocVector(REALSXP, G));
  for (int g = 0; g < G; ++g) {
    const pelorn::fit_result& r = f.groups[g];
    REAL(estimate)[g] = r.mu;
    REAL(estimate)[g + G] = r.sigma;
    REAL(estimate)[g + 2 * G] = r.p;
    REAL(estimate)[g + 3 * G] = r.beta;
    REAL(rates)[g] = r.log_rate_right;
    REAL(rates)[g + G] = r.log_rate_left;
    REAL(flags)[g] = r.beta_at_min;
    REAL(flags)[g + G] = r.beta_at_max;
    REAL(flags)[g + 2 * G] = r.rate_at_bound;
    REAL(loglik)[g] = r.loglik;
  }
  const char* names[] = {"estimate", "log_rates", "flags", "loglik",
                         "objective", "evaluations", "n_starts", "converged"};
  // Paired with names by position. The four PROTECT calls here and the four above make the 8 that
  // UNPROTECT releases, once the list is built.
  SEXP values[] = {estimate,
                   rates,
                   flags,
                   loglik,
                   PROTECT(Rf_ScalarReal(f.objective)),
                   PROTECT(Rf_ScalarReal(f.evaluations)),
                   PROTECT(Rf_ScalarReal(f.n_starts)),
                   PROTECT(Rf_ScalarReal(f.converged))};
  SEXP out = pelorn::named_list(names, values, 8);
  UNPROTECT(8);
  return out;
}

}  // namespace

extern "C" SEXP drel_groups_fit(SEXP x, SEXP sizes, SEXP grouped, SEXP bin_width,
                                SEXP bin_origin, SEXP shared, SEXP shape_min,
                                SEXP symmetric, SEXP shape_fixed, SEXP radius,
                                SEXP tail_from, SEXP threads, SEXP options) {
  pelorn::groups_settings s;
  // The order matters: x must pass as a sample before its length is taken, and shared must be an
  // integer vector of length 4 before the loop below reads it.
  if (!pelorn::is_sample(x) || !sizes_ok(sizes, XLENGTH(x)) ||
      !pelorn::fit_settings_ok(grouped, bin_width, bin_origin, shape_min, symmetric, radius,
                               tail_from, threads) ||
      !pelorn::is_single_double(shape_fixed) || TYPEOF(shared) != INTSXP ||
      XLENGTH(shared) != 4 || !pelorn::read_fit_options(options, &s.options)) {
    return R_NilValue;
  }
  int kind[4];
  for (int k = 0; k < 4; ++k) {
    const int v = INTEGER(shared)[k];
    // NA_INTEGER is neither 0 nor 1, so it ends here too.
    if (v != 0 && v != 1) return R_NilValue;
    kind[k] = v ? pelorn::parameter_shared : pelorn::parameter_separate;
  }
  s.grouped = INTEGER(grouped)[0];
  s.bin_width = REAL(bin_width)[0];
  s.bin_origin = REAL(bin_origin)[0];
  s.shape_min = REAL(shape_min)[0];
  s.symmetric = INTEGER(symmetric)[0];
  s.shape_fixed = REAL(shape_fixed)[0];
  s.radius = REAL(radius)[0];
  s.tail_from = INTEGER(tail_from)[0];
  // Written as negated comparisons so that NaN is refused as well; a shape_fixed or radius of 0
  // passes.
  if (!(s.shape_min > 0) || !(s.shape_fixed >= 0) || !(s.radius >= 0) ||
      INTEGER(threads)[0] < 1) {
    return R_NilValue;
  }
  const int G = static_cast<int>(XLENGTH(sizes));
  // Taken before the parallel region, since single may run on any thread of the team while R's API
  // belongs to the main thread.
  const double* angles = REAL(x);
  const int* n = INTEGER(sizes);
  const int team = INTEGER(threads)[0];
  pelorn::groups_fit f;
  // A call from within a running team opens no second one.
  if (team >= 2 && !omp_in_parallel()) {
    // One thread drives the fit; the others take the tasks it creates.
#pragma omp parallel num_threads(team)
#pragma omp single
    f = pelorn::fit_groups(angles, n, G, kind, s, 1);
  } else {
    f = pelorn::fit_groups(angles, n, G, kind, s, 0);
  }
  // Guards the unchecked indexing in groups_as_list.
  if (static_cast<int>(f.groups.size()) != G) return R_NilValue;
  return groups_as_list(f, G);
}
