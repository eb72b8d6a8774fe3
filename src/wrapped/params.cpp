// The parameter record of the wrapped law and the conversions between the
// public parameters (sigma, p) and the two log-rates (W, I).
#include <cmath>

#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace pelorn {

void wrap_params_init(wrap_params* wp, double mu, double W, double I,
                      double beta) {
  const double log_shape = std::log(beta);
  const double inv_shape = 1 / beta;
  const double lg = log_gamma(inv_shape);
  // The kernel's mass is Gamma(1/beta) / beta * (e^-W + e^-I); the log-sum
  // keeps it finite when one log-rate is extreme.
  wp->location = mu;
  wp->log_norm = (log_shape - lg) - log_add_exp(-W, -I);
  wp->right = {W, beta, inv_shape, lg, log_shape};
  wp->left = {I, beta, inv_shape, lg, log_shape};
}

namespace {

// log(weight / sigma), from the quotient where it is a normal number. A
// quotient that overflows, underflows or is subnormal (sigma subnormal,
// or sigma huge against a tiny weight) would give an infinite or imprecise
// log-rate for a law that exists: take the difference of the logs there.
double log_rate(double weight, double sigma) {
  const double q = weight / sigma;
  if (std::isnormal(q) || std::isnan(q) || !(weight > 0 && sigma > 0)) {
    return std::log(q);
  }
  return std::log(weight) - std::log(sigma);
}

}  // namespace

double right_log_rate(double sigma, double p) { return log_rate(p, sigma); }

double left_log_rate(double sigma, double p) { return log_rate(1 - p, sigma); }

wrap_params wrap_params_from_public(double mu, double sigma, double p,
                                    double beta) {
  wrap_params wp;
  wrap_params_init(&wp, mu, right_log_rate(sigma, p), left_log_rate(sigma, p),
                   beta);
  return wp;
}

double scale_from_log_rates(double W, double I) {
  return 1 / (std::exp(W) + std::exp(I));
}

double weight_from_log_rates(double W, double I) {
  return 1 / (std::exp(I - W) + 1);
}

}  // namespace pelorn
