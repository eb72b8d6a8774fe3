// Timings of the library's inner routines: the incomplete gamma function in
// each of its two branches, and the density and distribution function of the
// law on the line, per point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "linear/linear.h"

namespace {

const double shapes[] = {0.5, 1, 2, 3};  // beta; gamma_inc sees a = 1 / beta
const std::size_t n_points = 1000;

// An asymmetric law, so that both sides and both multipliers are exercised.
const double mu = 0.5, sigma = 1.5, weight = 0.3;

using Routine = void (*)(const double*, const int*, const double*, const double*,
                         const double*, const double*, const double*, double*);

// Arguments of gamma_inc as the distribution function forms them: for a point
// drawn from the law, (m |x - mu| / sigma)^beta is Gamma(1 / beta)
// distributed. Keeping the draws on one side of a + 1 times one branch with
// the arguments it sees in use.
std::vector<double> gamma_arguments(double a, bool series) {
  std::mt19937_64 rng(1);
  std::gamma_distribution<double> gamma(a, 1);
  std::vector<double> x;
  while (x.size() < n_points) {
    const double v = gamma(rng);
    if (v > 0 && (v < a + 1) == series) x.push_back(v);
  }
  return x;
}

// Points drawn from the law itself: the left side with probability weight, at
// a distance sigma / m * G^(1 / beta) with G ~ Gamma(1 / beta).
std::vector<double> law_points(double beta) {
  std::mt19937_64 rng(2);
  std::gamma_distribution<double> gamma(1 / beta, 1);
  std::bernoulli_distribution left(weight);
  std::vector<double> x(n_points);
  for (double& v : x) {
    const double r = std::pow(gamma(rng), 1 / beta);
    v = left(rng) ? mu - sigma / (1 - weight) * r : mu + sigma / weight * r;
  }
  return x;
}

// Each iteration covers n points; report the time of one.
void per_point(benchmark::State& state, std::size_t n) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  state.counters["per_point"] = benchmark::Counter(
      static_cast<double>(n),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void bm_gamma_inc(benchmark::State& state, double a, bool series) {
  const std::vector<double> x = gamma_arguments(a, series);
  std::vector<double> log_x(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) log_x[i] = std::log(x[i]);
  double P, Q, log_Q;
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      pelorn::gamma_inc(a, x[i], log_x[i], &P, &Q, &log_Q);
      benchmark::DoNotOptimize(P);
      benchmark::DoNotOptimize(Q);
      benchmark::DoNotOptimize(log_Q);
    }
  }
  per_point(state, x.size());
}

void bm_law(benchmark::State& state, Routine routine, double beta) {
  const std::vector<double> x = law_points(beta);
  std::vector<double> out(x.size());
  const int n = static_cast<int>(x.size());
  const double right = weight, left = 1 - weight;
  for (auto _ : state) {
    routine(x.data(), &n, &mu, &sigma, &beta, &right, &left, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_point(state, x.size());
}

std::string name(const char* routine, double beta) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s/beta:%g", routine, beta);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  for (const bool series : {true, false}) {
    for (const double beta : shapes) {
      benchmark::RegisterBenchmark(
          name(series ? "gamma_inc/series" : "gamma_inc/fraction", beta).c_str(),
          bm_gamma_inc, 1 / beta, series);
    }
  }
  for (const double beta : shapes) {
    benchmark::RegisterBenchmark(name("drel_density", beta).c_str(), bm_law,
                                 drel_density, beta);
  }
  for (const double beta : shapes) {
    benchmark::RegisterBenchmark(name("drel_pdist", beta).c_str(), bm_law,
                                 drel_pdist, beta);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
