// Entry point called by R when it loads the library: registers the .C and
// .Call routines and turns dynamic symbol lookup off, so that only
// registered names can be called.
#include <R_ext/Rdynload.h>

#include "fitting/fitting.h"
#include "frame/call_routines.h"
#include "linear/linear.h"
#include "likelihood/likelihood.h"
#include "groups/groups_routines.h"
#include "mixture/mixture_routines.h"
#include "wrapped/wrapped.h"

namespace {

// Two tables pair routine names with addresses and argument counts, and the load hook hands both
// to R, which then refuses a call with a different number of arguments. The DL_FUNC casts erase
// the signatures, so the compiler cannot catch a wrong count: a changed parameter list must be
// matched here by hand. Each table ends in a null row, where R stops reading.
const R_CMethodDef c_routines[] = {
    {"drel_density", (DL_FUNC)&drel_density, 8, nullptr},
    {"drel_pdist", (DL_FUNC)&drel_pdist, 8, nullptr},
    {"drel_cf", (DL_FUNC)&drel_cf, 11, nullptr},
    {"drel_trigmom", (DL_FUNC)&drel_trigmom, 8, nullptr},
    {"drel_decay", (DL_FUNC)&drel_decay, 4, nullptr},
    {"drel_wdensity", (DL_FUNC)&drel_wdensity, 9, nullptr},
    {"drel_nll", (DL_FUNC)&drel_nll, 8, nullptr},
    {"drel_wcdf", (DL_FUNC)&drel_wcdf, 8, nullptr},
    {"drel_wquant", (DL_FUNC)&drel_wquant, 8, nullptr},
    {"drel_fit", (DL_FUNC)&drel_fit, 12, nullptr},
    {"drel_profile", (DL_FUNC)&drel_profile, 13, nullptr},
    {"drel_grouped_ll", (DL_FUNC)&drel_grouped_ll, 10, nullptr},
    {"drel_fit_batch", (DL_FUNC)&drel_fit_batch, 14, nullptr},
    {"drel_info", (DL_FUNC)&drel_info, 8, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// The count leaves out the routine's name: drel_fit_penalized takes ten arguments from x to
// threads plus rule, hence 11.
const R_CallMethodDef call_routines[] = {
    {"drel_limits", (DL_FUNC)&drel_limits, 0},
    {"drel_rate_bound", (DL_FUNC)&drel_rate_bound, 3},
    {"drel_bin_counts", (DL_FUNC)&drel_bin_counts, 3},
    {"drel_fit_penalized", (DL_FUNC)&drel_fit_penalized, 11},
    {"drel_profile_penalized", (DL_FUNC)&drel_profile_penalized, 11},
    {"drel_fit_batch_penalized", (DL_FUNC)&drel_fit_batch_penalized, 12},
    {"drel_mix_fit", (DL_FUNC)&drel_mix_fit, 12},
    {"drel_mix_loglik", (DL_FUNC)&drel_mix_loglik, 7},
    {"drel_groups_fit", (DL_FUNC)&drel_groups_fit, 13},
    {nullptr, nullptr, 0}};

}  // namespace

// R finds this hook by name, R_init_ plus the library's name, so it needs C linkage.
extern "C" void R_init_pelorn(DllInfo* dll) {
  // The nulls are the absent .Fortran and .External tables.
  R_registerRoutines(dll, c_routines, call_routines, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
