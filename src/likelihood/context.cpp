// The search vector of a fit context: the free parameters packed in the
// order mu, W, I, log beta, leaving out what the context holds fixed.
#include "likelihood/likelihood.h"

namespace pelorn {

// The flags hold 0 or 1, so subtracting them counts the parameters left
// out; W is always searched, hence a dimension of at least 1.
int search_dimension(const fit_context& ctx) {
  return 4 - ctx.fixed_location - ctx.symmetric - ctx.fixed_shape;
}

}  // namespace pelorn
