// The registered .Call routines of mixtures: the fits of 1 to k components
// and the mixture's log-likelihood at many parameter sets. The R functions
// check their arguments; arguments of the wrong type or length here give
// NULL (the fit) or NaN (the log-likelihood), never an R error.
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "frame/call_routines.h"
#include "likelihood/likelihood.h"
#include "likelihood/limits.h"
#include "mixture/mixture.h"
#include "mixture/mixture_routines.h"
#include "mixture/mixture_search.h"
#include "wrapped/wrapped.h"

namespace {

using pelorn::mixture_component;
using pelorn::mixture_fit;
using pelorn::mixture_rules;
using pelorn::mixture_sample;

using pelorn::is_flag;
using pelorn::is_sample;
using pelorn::named_list;
using pelorn::is_single_double;
using pelorn::is_single_int;

// More components than this would not be a description of angles.
constexpr int most_components = 50;

// The sample as the fit and the log-likelihood see it: raw distinct values
// or the bins of the turn. Empty when the width gives no bins.
mixture_sample sample_of(SEXP x, int grouped, double w, double origin, int tail_from) {
  // Reads x by pointer as doubles, so both routines test it with is_sample before they come here.
  const int n = static_cast<int>(XLENGTH(x));
  return grouped ? pelorn::grouped_mixture_sample(REAL(x), n, w, origin, tail_from)
                 : pelorn::raw_mixture_sample(REAL(x), n, tail_from);
}

// Turns one fit into a named R list. A fit that doesn't hold exactly m components still gives
// matrices of the full size, filled with NaN, so every element of the result has the same layout.
SEXP fit_as_list(const mixture_fit& f, int m, const mixture_rules& rules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const bool ok = static_cast<int>(f.comps.size()) == m;
  SEXP comps = PROTECT(Rf_allocMatrix(REALSXP, m, 7));
  SEXP flags = PROTECT(Rf_allocMatrix(REALSXP, m, 3));
  // R matrices are stored by column, so column q of component j is at j + q * m: with m = 3, the
  // mu of the second component (j = 1) is at index 4.
  double* c = REAL(comps);
  double* g = REAL(flags);
  for (int j = 0; j < m; ++j) {
    const mixture_component* p = ok ? &f.comps[j] : nullptr;
    const double beta = p ? std::exp(p->log_beta) : nan;
    c[j] = ok ? f.weights[j] : nan;
    c[j + m] = p ? p->mu : nan;
    c[j + 2 * m] = p ? pelorn::scale_from_log_rates(p->W, p->I) : nan;
    c[j + 3 * m] = p ? pelorn::weight_from_log_rates(p->W, p->I) : nan;
    c[j + 4 * m] = beta;
    c[j + 5 * m] = p ? p->W : nan;
    c[j + 6 * m] = p ? p->I : nan;
    // As single fits flag theirs.
    const bool shape_searched = !rules.fixed_shape;
    // The tests are stored as 0 or 1 in a double matrix. With a fixed shape both shape flags stay
    // 0, since no search could have run into a limit.
    g[j] = p && shape_searched && pelorn::at_shape_min(beta, rules.shape_min);
    g[j + m] = p && shape_searched && pelorn::at_shape_max(beta, rules.shape_max);
    // One flag covers both log rates, so the larger magnitude of the two is tested.
    g[j + 2 * m] =
        p && pelorn::at_rate_bound(std::fmax(std::fabs(p->W), std::fabs(p->I)), rules.rate_bound);
    // With no component the tests above give 0, which would read as "not at a limit"; NaN marks
    // them as unknown.
    if (!p) g[j] = g[j + m] = g[j + 2 * m] = nan;
  }
  // Names and values are paired by position, so a new entry needs its place in both arrays and a
  // higher count below.
  const char* names[] = {"components", "flags", "loglik", "objective", "evaluations",
                         "iterations", "n_starts", "converged"};
  SEXP values[] = {comps,
                   flags,
                   PROTECT(Rf_ScalarReal(f.loglik)),
                   PROTECT(Rf_ScalarReal(f.objective)),
                   PROTECT(Rf_ScalarReal(f.evaluations)),
                   PROTECT(Rf_ScalarReal(f.iterations)),
                   PROTECT(Rf_ScalarReal(f.n_starts)),
                   PROTECT(Rf_ScalarReal(f.converged))};
  SEXP out = named_list(names, values, 8);
  // Two matrices and six scalars make the eight. The list goes back unprotected, so the caller
  // must store it before it allocates again.
  UNPROTECT(8);
  return out;
}

}  // namespace

// Checks the arguments, builds the sample and the rules, and returns a list whose element j is the
// fit of j components.
extern "C" SEXP drel_mix_fit(SEXP x, SEXP grouped, SEXP bin_width, SEXP bin_origin, SEXP k,
                             SEXP shape_min, SEXP symmetric, SEXP shape_fixed,
                             SEXP tail_from, SEXP threads, SEXP options, SEXP seed) {
  if (!is_sample(x) || !is_flag(grouped) || !is_single_double(bin_width) ||
      !is_single_double(bin_origin) || !is_single_int(k) || !is_single_double(shape_min) ||
      !is_flag(symmetric) || !is_single_double(shape_fixed) || !is_single_int(tail_from) ||
      !is_single_int(threads) || TYPEOF(options) != REALSXP || XLENGTH(options) != 5 ||
      !is_single_double(seed)) {
    return R_NilValue;
  }
  const int m = INTEGER(k)[0];
  // In order: the weight rule, its strength, the strength of the width penalty, the number of
  // values of the summary, and the sample size above which the summary is used.
  const double* o = REAL(options);
  const double s = REAL(seed)[0];
  const bool options_ok = (o[0] == pelorn::weight_rule_none ||
                           o[0] == pelorn::weight_rule_penalty ||
                           (o[0] == pelorn::weight_rule_bound && o[1] > 0)) &&
                          std::isfinite(o[1]) && o[1] >= 0 && std::isfinite(o[2]) &&
                          o[2] >= 0 && o[3] >= 0 && o[3] <= pelorn::max_bins &&
                          o[3] == std::trunc(o[3]) && o[4] >= 0 && o[4] <= INT_MAX &&
                          o[4] == std::trunc(o[4]);
  const double shape = REAL(shape_min)[0], fixed = REAL(shape_fixed)[0];
  // The seed stays below 2^53, where doubles hold every whole number exactly and the cast to 64
  // bits is defined. A fixed shape of 0 passes, since it means that the shape is searched.
  if (!(m >= 1 && m <= most_components) || !options_ok || !(s >= 0 && s < 9007199254740992.0) ||
      !(shape > 0) || !(fixed >= 0) || INTEGER(threads)[0] < 1) {
    return R_NilValue;
  }
  const int is_grouped = INTEGER(grouped)[0];
  // A C++ exception must not unwind into R's C code, so a failed allocation, for one, ends as
  // NULL.
  try {
    mixture_sample sample =
        sample_of(x, is_grouped, REAL(bin_width)[0], REAL(bin_origin)[0], INTEGER(tail_from)[0]);
    sample.in_tasks = INTEGER(threads)[0] > 1;
    // Bins can exist with no angle counted in them, so the total is tested besides the size; EM
    // divides by it.
    if (sample.size() == 0 || !(sample.total > 0)) return R_NilValue;
    mixture_rules rules;
    rules.symmetric = INTEGER(symmetric)[0];
    rules.fixed_shape = fixed > 0;
    rules.shape_value = fixed;
    rules.shape_min = shape;
    rules.shape_max = pelorn::shape_max_for(is_grouped);
    rules.rate_bound = pelorn::rate_bound_for(is_grouped, shape, fixed);
    rules.weight_rule = static_cast<int>(o[0]);
    rules.weight_strength = o[1];
    rules.width_strength = o[2];
    // For raw angles this is the mean gap around the turn: 100 angles give about 0.063.
    rules.width_gap = is_grouped ? REAL(bin_width)[0] : pelorn::two_pi / sample.total;
    // A summary only where the sample is larger than it and than the
    // threshold both.
    const int values = static_cast<int>(o[3]);
    const int screen = !is_grouped && values > 0 && sample.total > o[4] ? values : 0;
    const std::vector<mixture_fit> fits = pelorn::fit_mixture_chain(
        sample, m, rules, screen, static_cast<std::uint64_t>(s), INTEGER(threads)[0]);
    // Protected while fit_as_list allocates; each finished list is safe from the collector once it
    // is set as an element.
    SEXP out = PROTECT(Rf_allocVector(VECSXP, m));
    for (int j = 0; j < m; ++j) SET_VECTOR_ELT(out, j, fit_as_list(fits[j], j + 1, rules));
    UNPROTECT(1);
    return out;
  } catch (...) {
    return R_NilValue;
  }
}

extern "C" SEXP drel_mix_loglik(SEXP x, SEXP grouped, SEXP bin_width, SEXP bin_origin,
                                SEXP tail_from, SEXP params, SEXP threads) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Without a dim attribute this is R's NULL, whose type fails the test below.
  SEXP dim = Rf_getAttrib(params, R_DimSymbol);
  if (!is_sample(x) || !is_flag(grouped) || !is_single_double(bin_width) ||
      !is_single_double(bin_origin) || !is_single_int(tail_from) || !is_single_int(threads) ||
      TYPEOF(params) != REALSXP || TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2) {
    return Rf_ScalarReal(nan);
  }
  const int rows = INTEGER(dim)[0], sets = INTEGER(dim)[1];
  // Allocated and filled with NaN before the threads start: they write plain doubles without
  // calling R's allocator, and a set that is skipped or fails keeps its NaN.
  SEXP out = PROTECT(Rf_allocVector(REALSXP, sets));
  double* L = REAL(out);
  for (int i = 0; i < sets; ++i) L[i] = nan;
  if (rows < 5 || rows % 5 != 0 || rows / 5 > most_components) {
    UNPROTECT(1);
    return out;
  }
  const int k = rows / 5;
  // A thread count of zero or less, NA included, runs on one thread.
  const int team = INTEGER(threads)[0] > 0 ? INTEGER(threads)[0] : 1;
  try {
    const mixture_sample sample = sample_of(x, INTEGER(grouped)[0], REAL(bin_width)[0],
                                            REAL(bin_origin)[0], INTEGER(tail_from)[0]);
    const double* P = REAL(params);
    if (sample.size() > 0) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1 && sets > 1)
      // Sets share the sample read-only, hold their own buffers and write only their own L[i], so
      // their order doesn't matter.
      for (int i = 0; i < sets; ++i) {
        // An exception may not leave an iteration of a parallel loop, as that would end the
        // process; caught here, it costs this set alone.
        try {
          const double* p = P + static_cast<std::size_t>(i) * rows;
          std::vector<double> logw(static_cast<std::size_t>(k));
          std::vector<double> terms(static_cast<std::size_t>(k) * sample.size());
          bool valid = true;
          for (int j = 0; j < k; ++j) {
            // Five rows per component: weight, mu, sigma, pr and beta.
            const double w = p[5 * j], mu = p[5 * j + 1], sigma = p[5 * j + 2],
                         pr = p[5 * j + 3], beta = p[5 * j + 4];
            // Outside the law's domain there is no likelihood to give.
            if (!(w >= 0 && sigma > 0 && pr > 0 && pr < 1 && beta > 0 &&
                  std::isfinite(mu) && std::isfinite(sigma) && std::isfinite(beta))) {
              valid = false;
              break;
            }
            // A weight of 0 gives minus infinity, which adds nothing to the sum over components.
            // Weights are used as given, not rescaled: doubling them all adds log 2 per angle.
            logw[j] = std::log(w);
            // The law as the density functions form it from its public
            // parameters, so that the terms are theirs to the bit.
            const pelorn::wrap_params wp = pelorn::wrap_params_from_public(mu, sigma, pr, beta);
            pelorn::law_terms(sample, wp, wp.right.log_rate, wp.left.log_rate, 0,
                              terms.data() + static_cast<std::size_t>(j) * sample.size());
          }
          // The break above left only the loop over components.
          if (!valid) continue;
          // Minus infinity here means that some observed value is out of reach of every component,
          // unlike the NaN of an invalid set.
          L[i] = pelorn::mixture_loglik_from_terms(sample, terms.data(), logw.data(), k,
                                                   nullptr);
        } catch (...) {
        }
      }
    }
  } catch (...) {
  }
  UNPROTECT(1);
  return out;
}
