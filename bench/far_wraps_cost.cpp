// What the interpolant of the far wraps buys, by shape: the log-likelihood
// of 100 and of 1000 raw angles per angle, with every series summed
// exactly (before) and as a fit evaluates it (after: the interpolant's
// nodes built once per evaluation, then each angle from its first term and
// the interpolant). Then the angles alone, the interpolant built: each
// through wrapped_logpdf_far, and all in blocks, in the lanes where both
// sides have interpolants: AVX2 where the processor has it, and the
// baseline's lanes of two that other processors take. Then how many nodes
// the sides of a wide grid of laws take.
//
// Usage: far_wraps_cost
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "likelihood/likelihood.h"
#include "wrapped/wrapped.h"
#include "law_angles.h"

namespace {

using clock_type = std::chrono::steady_clock;

const double mu = 1, weight = 0.4;
const double shapes[] = {0.1, 0.2, 0.3, 0.5, 0.7, 1, 1.5, 2, 3, 5, 8, 20};
const double scales[] = {0.1, 0.5, 2};

volatile double sink;

// Nanoseconds per angle of evaluate(), which takes n angles, the median of
// 5 samples of at least 0.05 s each.
template <class Evaluate>
double ns_per(int n, const Evaluate& evaluate) {
  double best[5];
  for (double& t : best) {
    int reps = 0;
    const clock_type::time_point start = clock_type::now();
    double s = 0;
    do {
      sink = evaluate();
      ++reps;
      s = std::chrono::duration<double>(clock_type::now() - start).count();
    } while (s < 0.05);
    t = s / reps / n * 1e9;
  }
  std::sort(best, best + 5);
  return best[2];
}

// Per angle of one log-likelihood.
double ns_per_angle(const pelorn::fit_context& ctx, double W, double I, double beta) {
  return ns_per(ctx.n_angles, [&] { return pelorn::context_loglik(ctx, mu, W, I, beta); });
}

// Per angle of the log-densities alone at the angles x, one at a time
// (form -1) or in one block of the given form.
double ns_per_angle_alone(const std::vector<double>& x, const pelorn::wrap_params& wp,
                          const pelorn::far_wraps& fw, int form) {
  std::vector<double> out(x.size());
  const int n = static_cast<int>(x.size());
  return ns_per(n, [&] {
    if (form >= 0) {
      pelorn::wrapped_logpdf_far_block(x.data(), n, wp, 64, fw, out.data(), form);
    } else {
      for (int j = 0; j < n; ++j) out[j] = pelorn::wrapped_logpdf_far(x[j], wp, 64, fw);
    }
    return out[n - 1];
  });
}

// Whether a side's series is its first term wherever it is evaluated: the
// second term falls below e^-40 of the first at every distance.
bool one_term(const pelorn::wrap_side& side) {
  const double h = std::exp((std::log(pelorn::two_pi) + side.log_rate) * side.shape);
  return h * (std::exp2(side.shape) - 1) > 40;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("log-likelihood of raw angles drawn from the law (mu %g, p %g), serial, ns per angle\n",
              mu, weight);
  std::printf("%5s %6s  %13s %13s %7s  %13s %13s %7s  %9s %9s %9s  %s\n", "beta", "sigma",
              "n=100 before", "n=100 after", "ratio", "n=1000 before", "n=1000 after", "ratio",
              "one each", "AVX2", "baseline", "nodes (right, left)");
  for (double beta : shapes) {
    for (double sigma : scales) {
      const double W = std::log(weight / sigma), I = std::log((1 - weight) / sigma);
      const std::vector<double> x = law_angles(1000, mu, sigma, weight, beta, 5u);
      double t[2][2];
      for (int size = 0; size < 2; ++size) {
        pelorn::fit_context ctx{};
        ctx.angles = x.data();
        ctx.n_angles = size ? 1000 : 100;
        ctx.tail_from = 64;
        for (int far = 0; far < 2; ++far) {
          ctx.far_wraps = far;
          t[size][far] = ns_per_angle(ctx, W, I, beta);
        }
      }
      pelorn::wrap_params wp;
      pelorn::wrap_params_init(&wp, mu, W, I, beta);
      pelorn::far_wraps fw;
      pelorn::far_wraps_init(&fw, wp, 64, 500, 0);
      // The angles alone, where an interpolant is in use: 1000 angles hold
      // 500 nodes, as the evaluations above allow.
      const int forms[3] = {-1, pelorn::far_block_avx2, pelorn::far_block_baseline};
      double alone[3] = {NAN, NAN, NAN};
      for (int f = 0; f < 3; ++f) {
        if (pelorn::far_wraps_in_use(fw) &&
            (forms[f] < 0 || pelorn::far_block_form_available(forms[f]))) {
          alone[f] = ns_per_angle_alone(x, wp, fw, forms[f]);
        }
      }
      std::printf("%5g %6g  %13.0f %13.0f %7.2f  %13.0f %13.0f %7.2f  %9.0f %9.0f %9.0f  %d, %d\n",
                  beta, sigma, t[0][0], t[0][1], t[0][0] / t[0][1], t[1][0], t[1][1],
                  t[1][0] / t[1][1], alone[0], alone[1], alone[2], fw.right.nodes,
                  fw.left.nodes);
    }
  }

  // The sides of a grid of laws: shapes 0.1 to 20, log-rates -5 to 99.
  const double grid_shapes[] = {0.1, 0.13, 0.2, 0.3, 0.5, 0.7, 1, 1.3, 2, 3, 5, 8, 13, 20};
  const double rates[] = {-5, -4, -3, -2, -1.5, -1, -0.5, 0, 0.5, 1, 2, 3, 5, 10, 30, 99};
  std::printf("\nnodes of a side's interpolant over shapes 0.1 to 20 and log-rates -5 to 99 "
              "(enough nodes allowed)\n");
  std::printf("%5s  %9s %6s %6s %6s %6s %14s\n", "beta", "one term", "9", "17", "33", "65",
              "summed exactly");
  int totals[6] = {0, 0, 0, 0, 0, 0};
  for (double beta : grid_shapes) {
    int count[6] = {0, 0, 0, 0, 0, 0};
    for (double W : rates) {
      pelorn::wrap_params wp;
      pelorn::wrap_params_init(&wp, mu, W, 0, beta);
      pelorn::far_wraps fw;
      pelorn::far_wraps_init(&fw, wp, 64, 500, 0);
      const int nodes = fw.right.nodes;
      const int column = nodes == 9 ? 1 : nodes == 17 ? 2 : nodes == 33 ? 3 : nodes == 65 ? 4
                         : one_term(wp.right) ? 0 : 5;
      ++count[column];
      ++totals[column];
    }
    std::printf("%5g  %9d %6d %6d %6d %6d %14d\n", beta, count[0], count[1], count[2],
                count[3], count[4], count[5]);
  }
  std::printf("%5s  %9d %6d %6d %6d %6d %14d\n", "all", totals[0], totals[1], totals[2],
              totals[3], totals[4], totals[5]);
  return 0;
}
