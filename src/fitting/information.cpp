// Expected information per observation of the wrapped law at (mu, sigma,
// p, beta), the covariance of the maximum-likelihood estimate from n
// observations and its standard errors. The information is the integral
// over one turn of the outer product of the scores times the density; the
// scores are central differences of the wrapped log-density, the integral a
// midpoint rule in a sinh-stretched variable whose nodes crowd around the
// cusp of the density at mu.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fitting/fitting.h"
#include "wrapped/wrapped.h"

namespace {

constexpr double pi = 3.141592653589793;

// Steps of the central differences relative to each parameter's own scale.
constexpr double relative_step = 1e-5;

// The parameters that enter the matrices, by index (0 mu, 1 sigma, 2 p,
// 3 beta) in increasing order; p is skipped when it is held. Returns d.
int free_parameters(int hold_weight, int index[4]) {
  int d = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == 2 && hold_weight) continue;
    index[d++] = i;
  }
  return d;
}

}  // namespace

namespace pelorn {

int invert_by_gauss_jordan(const double a[4][4], int d,
                           double inverse[4][4]) {
  // The augmented matrix [a | identity]; elimination turns its left half
  // into the identity and its right half into the inverse.
  double m[4][8];
  for (int r = 0; r < d; ++r) {
    for (int c = 0; c < d; ++c) {
      m[r][c] = a[r][c];
      m[r][d + c] = r == c ? 1 : 0;
    }
  }
  const int width = d + d;
  for (int j = 0; j < d; ++j) {
    // Partial pivoting: the largest entry at or below the diagonal, the
    // first of equal ones, keeps the multipliers at most 1 in size.
    int pivot_row = j;
    double largest = std::fabs(m[j][j]);
    for (int r = j + 1; r < d; ++r) {
      if (std::fabs(m[r][j]) > largest) {
        largest = std::fabs(m[r][j]);
        pivot_row = r;
      }
    }
    // Also refuses a NaN column, which no comparison can rank.
    if (!(largest > 0)) return 0;
    if (pivot_row != j) {
      for (int c = 0; c < width; ++c) std::swap(m[j][c], m[pivot_row][c]);
    }
    const double pivot = m[j][j];
    for (int c = 0; c < width; ++c) m[j][c] = m[j][c] / pivot;
    for (int r = 0; r < d; ++r) {
      if (r == j) continue;
      const double factor = m[r][j];
      for (int c = 0; c < width; ++c) m[r][c] = m[r][c] - factor * m[j][c];
    }
  }
  for (int r = 0; r < d; ++r) {
    for (int c = 0; c < d; ++c) inverse[r][c] = m[r][d + c];
  }
  return 1;
}

}  // namespace pelorn

extern "C" void drel_info(const double* theta, const int* hold_weight,
                          const int* tail_from, const int* nodes,
                          const int* n, double* info, double* cov,
                          double* se) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double mu = theta[0], sigma = theta[1], p = theta[2], beta = theta[3];

  int index[4];
  const int d = free_parameters(*hold_weight, index);
  // The location's step is bounded by 1e-5 radians however wide the law.
  const double step[4] = {relative_step * std::min(sigma, 1.0),
                          relative_step * sigma,
                          relative_step * std::min(p, 1 - p),
                          relative_step * beta};

  // What is not written below, such as the row and column of a held
  // weight, stays NaN.
  for (int i = 0; i < 16; ++i) info[i] = cov[i] = nan;
  for (int i = 0; i < 4; ++i) se[i] = nan;

  // The comparisons are false for NaN, so NaN parameters stop here too.
  if (!(sigma > 0) || !(std::min(p, 1 - p) > 0) || !(beta > 0)) return;
  if (!std::isfinite(mu) || !std::isfinite(sigma) || !std::isfinite(beta)) {
    return;
  }

  // The density at the parameters and at both ends of every difference:
  // the records do not depend on the angle, so each is filled once.
  const pelorn::wrap_params at_theta =
      pelorn::wrap_params_from_public(mu, sigma, p, beta);
  pelorn::wrap_params plus[4], minus[4];
  for (int a = 0; a < d; ++a) {
    const int i = index[a];
    double up[4] = {mu, sigma, p, beta};
    double down[4] = {mu, sigma, p, beta};
    up[i] = up[i] + step[i];
    down[i] = down[i] - step[i];
    plus[a] = pelorn::wrap_params_from_public(up[0], up[1], up[2], up[3]);
    minus[a] = pelorn::wrap_params_from_public(down[0], down[1], down[2], down[3]);
  }

  // An even node count, so that the nodes pair up about mu and none lands
  // on the cusp itself; formed in 64 bits, as INT_MAX + 1 would overflow.
  const long long count = *nodes;
  const long long T = count + count % 2;

  // Within u of mu the nodes are nearly evenly spaced; beyond it they
  // spread out geometrically. u is half the narrower side's scale, at most
  // 1 radian.
  const double rate_right = p / sigma, rate_left = (1 - p) / sigma;
  const double u = std::min(1.0, 0.5 / std::max(rate_right, rate_left));
  const double v = std::asinh(pi / u);

  double J[4][4] = {};
  if (T >= 1) {
    const double delta = (v + v) / static_cast<double>(T);
    for (long long k = 0; k < T; ++k) {
      const double A = (static_cast<double>(k) + 0.5) * delta - v;
      const double x = mu + u * std::sinh(A);
      const double log_f = pelorn::wrapped_logpdf(x, at_theta, *tail_from);
      // The density times dx/dA times the node spacing.
      const double w = std::exp(log_f) * u * std::cosh(A) * delta;
      // Where that underflows the node adds nothing; its scores,
      // differences of log-densities far below any double's log, may be
      // infinite or NaN (beyond the sharp edge of a flat top), and 0 times
      // them would poison the sums. Elsewhere adding 0 changes no sum.
      if (w == 0) continue;
      double score[4];
      // The angle stays where it is when mu moves.
      for (int a = 0; a < d; ++a) {
        const double l_plus = pelorn::wrapped_logpdf(x, plus[a], *tail_from);
        const double l_minus = pelorn::wrapped_logpdf(x, minus[a], *tail_from);
        const double h = step[index[a]];
        score[a] = (l_plus - l_minus) / (h + h);
      }
      for (int a = 0; a < d; ++a) {
        for (int b = 0; b < d; ++b) J[a][b] = J[a][b] + score[b] * score[a] * w;
      }
    }
  }

  for (int a = 0; a < d; ++a) {
    for (int b = 0; b < d; ++b) {
      if (!std::isfinite(J[a][b])) return;
    }
  }

  double inverse[4][4];
  const int regular = pelorn::invert_by_gauss_jordan(J, d, inverse);
  // The information is reported even when it cannot be inverted.
  for (int a = 0; a < d; ++a) {
    for (int b = 0; b < d; ++b) info[index[a] + 4 * index[b]] = J[a][b];
  }
  if (!regular) return;

  const double N = static_cast<double>(*n);
  for (int a = 0; a < d; ++a) {
    for (int b = 0; b < d; ++b) {
      cov[index[a] + 4 * index[b]] = inverse[a][b] / N;
    }
  }
  // A negative variance, possible only through rounding, gives NaN.
  for (int a = 0; a < d; ++a) {
    const int i = index[a];
    se[i] = std::sqrt(cov[i + 4 * i]);
  }
}
