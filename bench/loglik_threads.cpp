// Time per angle of the raw-angle log-likelihood, evaluated serially and as
// tasks inside OpenMP teams of several threads, with the speedup of each
// team over the serial evaluation. A plain timer rather than Google
// Benchmark, because every team needs its own parallel region around the
// timed loop and the table compares rows with each other.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "likelihood/likelihood.h"
#include "wrapped/wrapped.h"
#include "law_angles.h"

namespace {

// A moderate law: both sides' wrap series take a few terms.
const double mu = 1, sigma = 1, weight = 0.4, beta = 1.5;
const int tail_from = 64;

const int sizes[] = {1000, 10000, 100000};
const int teams[] = {2, 4, 8};

// Each timed sample runs for about this long, and the median of the samples
// is kept, so that a stray interruption moves no row.
const double sample_seconds = 0.05;
const int samples = 9;

using clock_type = std::chrono::steady_clock;

// The benchmark's sample, from one fixed seed.
std::vector<double> bench_angles(int n) {
  return law_angles(n, mu, sigma, weight, beta, 7);
}

struct evaluation {
  const pelorn::fit_context* ctx;
  double W, I;
  double sink;  // the last sum, kept so that no evaluation is dropped
};

// Seconds for reps evaluations on the calling thread.
double time_reps(evaluation* e, int reps) {
  const clock_type::time_point start = clock_type::now();
  for (int r = 0; r < reps; ++r) {
    e->sink = pelorn::context_loglik(*e->ctx, mu, e->W, e->I, beta);
  }
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Seconds for reps evaluations made by one thread of a team of `threads`;
// the others wait at the region's end and take the tasks. Only the loop is
// timed, not the opening of the region.
double time_reps_in_team(evaluation* e, int reps, int threads) {
  double seconds = 0;
#pragma omp parallel num_threads(threads)
#pragma omp single
  seconds = time_reps(e, reps);
  return seconds;
}

// One way of evaluating: serial (threads 0) or inside a team.
struct config {
  evaluation e;
  int threads;
  int reps;  // evaluations per sample
  std::vector<double> per_evaluation;
};

double time_config(config* c, int reps) {
  return c->threads ? time_reps_in_team(&c->e, reps, c->threads)
                    : time_reps(&c->e, reps);
}

// A repeat count for which one sample lasts about sample_seconds.
int calibrate(config* c) {
  time_config(c, 1);  // warm caches and the thread pool
  int reps = 1;
  double t = time_config(c, reps);
  while (t < sample_seconds) {
    const int scaled = t > 0 ? static_cast<int>(reps * 1.2 * sample_seconds / t)
                             : reps * 10;
    reps = std::max(reps + 1, scaled);
    t = time_config(c, reps);
  }
  return reps;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::printf("log-likelihood of raw angles: mu %g, sigma %g, p %g, beta %g, "
              "tail_from %d\n",
              mu, sigma, weight, beta, tail_from);
  std::printf("%u hardware threads; median of %d samples\n\n",
              std::thread::hardware_concurrency(), samples);
  std::printf("%8s  %7s  %12s  %8s  %10s\n", "n", "threads", "ns/angle",
              "speedup", "speedup/T");
  const double W = pelorn::right_log_rate(sigma, weight);
  const double I = pelorn::left_log_rate(sigma, weight);
  int mismatches = 0;
  for (const int n : sizes) {
    const std::vector<double> x = bench_angles(n);
    pelorn::fit_context serial{};
    serial.angles = x.data();
    serial.n_angles = n;
    serial.tail_from = tail_from;
    pelorn::fit_context nested = serial;
    nested.nested = 1;

    std::vector<config> configs;
    configs.push_back({{&serial, W, I, 0}, 0, 0, {}});
    for (const int T : teams) configs.push_back({{&nested, W, I, 0}, T, 0, {}});
    for (config& c : configs) c.reps = calibrate(&c);
    // Rounds over all the ways in turn, so that a slow spell of the machine
    // falls on every row alike rather than on one.
    for (int round = 0; round < samples; ++round) {
      for (config& c : configs) {
        c.per_evaluation.push_back(time_config(&c, c.reps) / c.reps);
      }
    }
    const double t1 = median(configs[0].per_evaluation);
    const double reference = configs[0].e.sink;
    std::printf("%8d  %7s  %12.1f  %8s  %10s\n", n, "serial", t1 * 1e9 / n,
                "1.00", "");
    for (std::size_t i = 1; i < configs.size(); ++i) {
      const config& c = configs[i];
      const double tT = median(c.per_evaluation);
      // The parallel sum adds the same terms in the same order.
      if (!(c.e.sink == reference)) ++mismatches;
      std::printf("%8d  %7d  %12.1f  %8.2f  %10.2f\n", n, c.threads,
                  tT * 1e9 / n, t1 / tT, t1 / tT / c.threads);
    }
  }
  if (mismatches) {
    std::printf("\n%d team results differ from the serial sum\n", mismatches);
    return 1;
  }
  return 0;
}
