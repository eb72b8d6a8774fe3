// The search vector of a fit context: the free parameters packed in the
// order mu, W, I, log beta, leaving out what the context holds fixed.
#include <cmath>

#include "likelihood/likelihood.h"

namespace pelorn {

// The flags hold 0 or 1, so subtracting them counts the parameters left
// out; W is always searched, hence a dimension of at least 1.
int search_dimension(const fit_context& ctx) {
  return 4 - ctx.fixed_location - ctx.symmetric - ctx.fixed_shape;
}

void pack_search_vector(const fit_context& ctx, double mu, double W, double I,
                        double log_beta, double* x) {
  int k = 0;
  if (!ctx.fixed_location) x[k++] = mu;
  x[k++] = W;
  if (!ctx.symmetric) x[k++] = I;
  if (!ctx.fixed_shape) x[k] = log_beta;
}

void unpack_search_vector(const fit_context& ctx, const double* x, double* mu,
                          double* W, double* I, double* log_beta) {
  int k = 0;
  *mu = ctx.fixed_location ? ctx.location_value : x[k++];
  *W = x[k++];
  *I = ctx.symmetric ? *W : x[k++];
  // A held shape takes the same road through the log scale as a searched
  // one, so that a fit holding the shape a search found evaluates the law
  // at the very same beta.
  *log_beta = ctx.fixed_shape ? std::log(ctx.shape_value) : x[k];
}

}  // namespace pelorn
