// The wrapped log-density per angle in its plain form (every constant formed
// in each call, exp and log1p for every gap, the IEEE remainder for every
// angle, the continued fraction wherever the tail test asks for it) and as
// the library computes it, over laws from the peaked to the flat-topped and
// from narrow to wide, at angles drawn from each law as a fit holds them.
// Each row also says whether the two agree bit for bit on its angles: the
// shortcuts are only worth having if they change no result.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "wrapped/wrapped.h"
#include "law_angles.h"
#include "logpdf_plain.h"

namespace {

const double shapes[] = {0.5, 1, 2, 8};
const double scales[] = {0.3, 1, 3, 20};
const double weights[] = {0.5, 0.3};
const double mu = 2;
const int tail_from = 64;
const int n_angles = 1000;

// Samples of the two forms alternate, so that a change in the machine's load
// falls on both; the median of each form's samples is kept.
const double sample_seconds = 0.03;
const int samples = 9;

using clock_type = std::chrono::steady_clock;

using logpdf_form = double (*)(double, const pelorn::wrap_params&, int);

double library_form(double theta, const pelorn::wrap_params& wp, int k) {
  return pelorn::wrapped_logpdf(theta, wp, k);
}

double plain_form(double theta, const pelorn::wrap_params& wp, int k) {
  return plain::wrapped_logpdf(theta, wp, k);
}

// The sum of the last pass, kept so that no evaluation is dropped.
volatile double sink;

double seconds_for(logpdf_form form, const std::vector<double>& x,
                   const pelorn::wrap_params& wp, int reps) {
  const clock_type::time_point start = clock_type::now();
  for (int r = 0; r < reps; ++r) {
    double sum = 0;
    for (const double v : x) sum = sum + form(v, wp, tail_from);
    sink = sum;
  }
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Passes over the angles that take about sample_seconds in the plain form.
int reps_for(const std::vector<double>& x, const pelorn::wrap_params& wp) {
  int reps = 1;
  while (reps < (1 << 24)) {
    const double s = seconds_for(plain_form, x, wp, reps);
    if (s >= sample_seconds / 4) return std::max(1, static_cast<int>(reps * sample_seconds / s));
    reps *= 4;
  }
  return reps;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

int main() {
  std::printf("%6s %6s %5s %12s %12s %8s %10s\n", "beta", "sigma", "p", "before ns",
              "after ns", "change", "same bits");
  for (const double beta : shapes) {
    for (const double sigma : scales) {
      for (const double p : weights) {
        const std::vector<double> x = law_angles(n_angles, mu, sigma, p, beta, 5);
        pelorn::wrap_params wp;
        pelorn::wrap_params_init(&wp, mu, pelorn::right_log_rate(sigma, p),
                                 pelorn::left_log_rate(sigma, p), beta);
        bool same = true;
        for (const double v : x) {
          same = same && same_bits(library_form(v, wp, tail_from), plain_form(v, wp, tail_from));
        }
        const int reps = reps_for(x, wp);
        std::vector<double> before, after;
        for (int s = 0; s < samples; ++s) {
          before.push_back(seconds_for(plain_form, x, wp, reps));
          after.push_back(seconds_for(library_form, x, wp, reps));
        }
        const double per_angle = 1e9 / (static_cast<double>(reps) * n_angles);
        const double b = median(before) * per_angle;
        const double a = median(after) * per_angle;
        std::printf("%6g %6g %5g %12.1f %12.1f %7.1f%% %10s\n", beta, sigma, p, b, a,
                    100 * (a - b) / b, same ? "yes" : "NO");
      }
    }
  }
  return 0;
}
