// Timings of the library's inner routines: the incomplete gamma function in
// each of its two branches, the density, distribution function and
// characteristic function of the law on the line, those of the law wrapped
// onto the circle (density, distribution function and its inverse) per
// point, its trigonometric moments per order and its information matrix per
// call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fitting/fitting.h"
#include "linear/linear.h"
#include "wrapped/wrapped.h"

namespace {

const double shapes[] = {0.5, 1, 2, 3};  // beta; gamma_inc sees a = 1 / beta
const std::size_t n_points = 1000;

// An asymmetric law, so that both sides and both multipliers are exercised.
const double mu = 0.5, sigma = 1.5, weight = 0.3;

// The wrapped law from narrow to wide: at sigma = 20 one turn covers little
// of either side, so each side's wrap series needs many terms or its tail
// estimate, where at sigma = 0.3 the first term or two decide it. The
// location is a fixed angle inside the turn.
const double wrapped_scales[] = {0.3, 1, 20};
const double wrapped_mu = 1;
const int tail_from = 64;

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

// Angles uniform on [0, 2 pi): on the circle every angle is in use, and the
// distribution function is measured from 0 across the whole turn.
std::vector<double> turn_points() {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> uniform(0, pelorn::two_pi);
  std::vector<double> x(n_points);
  for (double& v : x) v = uniform(rng);
  return x;
}

// Probabilities uniform on (0, 1) for the quantile function. Searches for
// nearby probabilities share their first steps, so the time per point falls
// as a call holds more of them: 200 is a modest call.
std::vector<double> unit_points() {
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> u(200);
  for (double& v : u) v = uniform(rng);
  return u;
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

void bm_wdensity(benchmark::State& state, double sigma, double beta, double p) {
  const std::vector<double> x = turn_points();
  std::vector<double> out(x.size());
  const int n = static_cast<int>(x.size());
  const int give_log = 0;
  for (auto _ : state) {
    drel_wdensity(x.data(), &n, &wrapped_mu, &sigma, &beta, &p, &tail_from,
                  &give_log, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_point(state, x.size());
}

// The distribution function of the wrapped law and its inverse share one
// signature: points in, one value per point out.
using CircleRoutine = void (*)(const double*, const int*, const double*,
                               const double*, const double*, const double*,
                               const int*, double*);

void bm_circle(benchmark::State& state, CircleRoutine routine,
               const std::vector<double>& x, double sigma, double beta,
               double p) {
  std::vector<double> out(x.size());
  const int n = static_cast<int>(x.size());
  for (auto _ : state) {
    routine(x.data(), &n, &wrapped_mu, &sigma, &beta, &p, &tail_from,
            out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_point(state, x.size());
}

void bm_wcdf(benchmark::State& state, double sigma, double beta, double p) {
  bm_circle(state, drel_wcdf, turn_points(), sigma, beta, p);
}

void bm_wquant(benchmark::State& state, double sigma, double beta, double p) {
  bm_circle(state, drel_wquant, unit_points(), sigma, beta, p);
}

// Arguments of the characteristic function spread over the range where it
// is not negligible for these laws.
void bm_cf(benchmark::State& state, double beta, int method) {
  const int n = 50;
  std::vector<double> t(n), re(n), im(n);
  for (int i = 0; i < n; ++i) t[i] = 0.1 + 0.2 * i;
  const double right = weight, left = 1 - weight;
  // The series refuses at the tolerance floor for all but small arguments;
  // it is timed at the accuracy where it answers.
  const double tol = method == 1 ? 1e-10 : 1e-14;
  for (auto _ : state) {
    drel_cf(t.data(), &n, &mu, &sigma, &beta, &right, &left, &tol, &method,
            re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
  per_point(state, n);
}

void bm_trigmom(benchmark::State& state, double beta) {
  const int n = 20;
  std::vector<double> re(n), im(n);
  const double tol = 1e-14;
  for (auto _ : state) {
    drel_trigmom(&n, &wrapped_mu, &sigma, &beta, &weight, &tol, re.data(),
                 im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
  per_point(state, n);
}

void bm_info(benchmark::State& state, double beta) {
  const double par[4] = {wrapped_mu, 0.8, weight, beta};
  const int hold = 0, nodes = 2000, n = 1;
  double info[16], cov[16], se[4];
  for (auto _ : state) {
    drel_info(par, &hold, &tail_from, &nodes, &n, info, cov, se);
    benchmark::DoNotOptimize(info);
    benchmark::ClobberMemory();
  }
}

std::string name(const char* routine, double beta) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s/beta:%g", routine, beta);
  return buf;
}

std::string wrapped_name(const char* routine, double sigma, double beta,
                         double p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s/sigma:%g/beta:%g/p:%g", routine, sigma,
                beta, p);
  return buf;
}

// The symmetric law at every scale, and one asymmetric weight at the
// moderate scale, so that the two sides' series run at different rates.
void register_wrapped(const char* routine,
                      void (*bm)(benchmark::State&, double, double, double)) {
  for (const double sigma : wrapped_scales) {
    for (const double beta : shapes) {
      benchmark::RegisterBenchmark(
          wrapped_name(routine, sigma, beta, 0.5).c_str(), bm, sigma, beta, 0.5);
    }
  }
  for (const double beta : shapes) {
    benchmark::RegisterBenchmark(wrapped_name(routine, 1, beta, weight).c_str(),
                                 bm, 1.0, beta, weight);
  }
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
  for (const int method : {0, 1}) {
    for (const double beta : shapes) {
      benchmark::RegisterBenchmark(
          name(method == 1 ? "drel_cf/series" : "drel_cf/contour", beta).c_str(),
          bm_cf, beta, method);
    }
  }
  for (const double beta : shapes) {
    benchmark::RegisterBenchmark(name("drel_trigmom/order", beta).c_str(),
                                 bm_trigmom, beta);
  }
  for (const double beta : shapes) {
    benchmark::RegisterBenchmark(name("drel_info/2000_nodes", beta).c_str(),
                                 bm_info, beta)
        ->Unit(benchmark::kMillisecond);
  }
  register_wrapped("drel_wdensity", bm_wdensity);
  register_wrapped("drel_wcdf", bm_wcdf);
  register_wrapped("drel_wquant", bm_wquant);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
