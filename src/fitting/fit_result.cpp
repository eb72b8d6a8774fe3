// Writing the outcome of a fit: the failure marker and the estimate fields,
// with the location reduced to [0, 2 pi).
#include <cmath>
#include <limits>

#include "fitting/fitting.h"
#include "wrapped/wrapped.h"

namespace pelorn {

void fit_result_fail(fit_result* r) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  *r = {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
}

void fit_result_set_estimate(fit_result* r, double mu, double W, double I,
                             double beta) {
  r->mu = reduce_angle(mu);
  // Both derived from the log-rates that are reported beside them, so the
  // two parameter forms agree.
  r->sigma = scale_from_log_rates(W, I);
  r->p = weight_from_log_rates(W, I);
  r->beta = beta;
  r->log_rate_right = W;
  r->log_rate_left = I;
}

}  // namespace pelorn
