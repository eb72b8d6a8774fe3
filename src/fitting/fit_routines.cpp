// Registered routines for fits: one sample, a profile over held shapes, and
// batches of samples with a summary of the spread of the estimates. A
// single fit or a profile runs inside one team whose threads take the
// tasks the fit creates; a batch deals whole samples to the threads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "fitting/fitting.h"
#include "wrapped/wrapped.h"

namespace {

constexpr int record_length = 12;

// Whether a team of `threads` may be opened here: not from inside another
// parallel region, whose threads are already spoken for.
bool team_possible(int threads) {
#ifdef _OPENMP
  return threads >= 2 && !omp_in_parallel();
#else
  (void)threads;
  return false;
#endif
}

pelorn::fit_result* record(double* results, std::ptrdiff_t k) {
  return reinterpret_cast<pelorn::fit_result*>(results + record_length * k);
}

// Sample standard deviation of field `field` over the K records, the
// location as its error around mu_ref on the circle; sums in index order.
double spread(const double* results, int K, int field, double mu_ref) {
  auto value = [&](int i) {
    const double v = results[static_cast<std::ptrdiff_t>(record_length) * i + field];
    return field == 0 ? std::remainder(v - mu_ref, pelorn::two_pi) : v;
  };
  double sum = 0;
  for (int i = 0; i < K; ++i) sum = sum + value(i);
  const double m = sum / K;
  double S = 0;
  for (int i = 0; i < K; ++i) {
    const double d = value(i) - m;
    S = S + d * d;
  }
  if (K == 1) return std::numeric_limits<double>::quiet_NaN();
  return std::sqrt(S / (K - 1));
}

}  // namespace

namespace pelorn {

void fit_in_team(const double* x, int n, int grouped, double bin_width,
                 double bin_origin, double shape_min, int symmetric,
                 double shape_fixed, double radius, int tail_from, int threads,
                 const fit_options& options, double* result) {
  fit_result* r = record(result, 0);
  if (!team_possible(threads)) {
    fit_one_with(x, n, grouped, bin_width, bin_origin, shape_min, symmetric,
                 shape_fixed, radius, tail_from, nullptr, 0, 0, options, r);
    return;
  }
  // One thread drives the fit; the others wait at the region's end and
  // take the deferred tasks it creates.
#pragma omp parallel num_threads(threads)
#pragma omp single
  fit_one_with(x, n, grouped, bin_width, bin_origin, shape_min, symmetric,
               shape_fixed, radius, tail_from, nullptr, 0, 1, options, r);
}

void profile_in_team(const double* x, int n, int grouped, double bin_width,
                     double bin_origin, double shape_min,
                     const double* shape_values, int n_values, int symmetric,
                     double radius, int tail_from, int threads,
                     const fit_options& options, double* results) {
  const int K = n_values;
  if (!team_possible(threads)) {
    for (int k = 0; k < K; ++k) {
      fit_one_with(x, n, grouped, bin_width, bin_origin, shape_min,
                   symmetric, shape_values[k], radius, tail_from, nullptr,
                   0, 0, options, record(results, k));
    }
    return;
  }
  // The fits of different shapes are independent tasks, and each may
  // spread its own work as further tasks.
#pragma omp parallel num_threads(threads)
#pragma omp single
  {
#pragma omp taskloop grainsize(1) untied
    for (int k = 0; k < K; ++k) {
      fit_one_with(x, n, grouped, bin_width, bin_origin, shape_min,
                   symmetric, shape_values[k], radius, tail_from, nullptr,
                   0, 1, options, record(results, k));
    }
  }
}

void batch_in_team(const double* x, int n, int n_samples, int grouped,
                   double bin_width, double bin_origin, double shape_min,
                   int symmetric, double radius, int tail_from, int threads,
                   const double* start, const fit_options& options,
                   double* results, double* summary) {
  const int K = n_samples;
  const int N = n;
  const int team = threads > 1 ? threads : 1;
  // Whole samples per thread: each fit runs serially on the thread that
  // took it, with a seed fixed by its position, so the records do not
  // depend on which thread took which sample.
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
  for (int i = 0; i < K; ++i) {
    fit_one_with(x + static_cast<std::ptrdiff_t>(i) * N, N, grouped,
                 bin_width, bin_origin, shape_min, symmetric, 0, radius,
                 tail_from, start, static_cast<std::uint64_t>(i) + 5000, 0,
                 options, record(results, i));
  }

  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int j = 0; j < 4; ++j) {
    summary[j] = K > 0 ? spread(results, K, j, start[0]) : nan;
  }
  int below_one = 0;
  for (int i = 0; i < K; ++i) {
    if (record(results, i)->beta < 1) ++below_one;
  }
  summary[4] = K > 0 ? static_cast<double>(below_one) / K : nan;
}

}  // namespace pelorn

extern "C" void drel_fit(const double* x, const int* n, const int* grouped,
                         const double* bin_width, const double* bin_origin,
                         const double* shape_min, const int* symmetric,
                         const double* shape_fixed, const double* radius,
                         const int* tail_from, const int* threads,
                         double* result) {
  pelorn::fit_in_team(x, *n, *grouped, *bin_width, *bin_origin, *shape_min,
                      *symmetric, *shape_fixed, *radius, *tail_from, *threads,
                      pelorn::fit_options(), result);
}

extern "C" void drel_profile(const double* x, const int* n, const int* grouped,
                             const double* bin_width, const double* bin_origin,
                             const double* shape_min,
                             const double* shape_values, const int* n_values,
                             const int* symmetric, const double* radius,
                             const int* tail_from, const int* threads,
                             double* results) {
  pelorn::profile_in_team(x, *n, *grouped, *bin_width, *bin_origin, *shape_min,
                          shape_values, *n_values, *symmetric, *radius,
                          *tail_from, *threads, pelorn::fit_options(),
                          results);
}

extern "C" void drel_fit_batch(const double* x, const int* n,
                               const int* n_samples, const int* grouped,
                               const double* bin_width,
                               const double* bin_origin,
                               const double* shape_min, const int* symmetric,
                               const double* radius, const int* tail_from,
                               const int* threads, const double* start,
                               double* results, double* summary) {
  pelorn::batch_in_team(x, *n, *n_samples, *grouped, *bin_width, *bin_origin,
                        *shape_min, *symmetric, *radius, *tail_from, *threads,
                        start, pelorn::fit_options(), results, summary);
}
