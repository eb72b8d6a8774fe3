// Samples of the law for the benchmarks, drawn without the R host.
#ifndef PELORN_BENCH_LAW_ANGLES_H
#define PELORN_BENCH_LAW_ANGLES_H

#include <cmath>
#include <random>
#include <vector>

#include "wrapped/wrapped.h"

// Angles drawn from the law on the line and reduced to one turn, as a fit
// holds them: below mu with probability `weight`, at a distance
// sigma / (1 - weight) * G^(1 / beta), G ~ Gamma(1 / beta); the right side
// at sigma / weight * G^(1 / beta). These are the scales of the density's
// rates, (1 - p) / sigma on the left and p / sigma on the right.
inline std::vector<double> law_angles(int n, double mu, double sigma,
                                      double weight, double beta,
                                      unsigned seed) {
  std::mt19937_64 rng(seed);
  std::gamma_distribution<double> gamma(1 / beta, 1);
  std::bernoulli_distribution left(weight);
  std::vector<double> x(n);
  for (double& v : x) {
    const double r = std::pow(gamma(rng), 1 / beta);
    const double t = left(rng) ? mu - sigma / (1 - weight) * r
                               : mu + sigma / weight * r;
    v = t - pelorn::two_pi * std::floor(t / pelorn::two_pi);
  }
  return x;
}

#endif
