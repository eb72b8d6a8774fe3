// Default fits of raw angles through drel_fit, as wtpgn_fit makes them,
// for n = 100, 1000 and 10000 angles, continuous and rounded to 5 degrees,
// on 8, 4, 2 and 1 threads. The program is built twice: against the
// library as it is, and against the library built with
// PELORN_PLAIN_EVALUATION, whose fits sum every angle's series exactly;
// bench/fit_speed.R sets the two side by side with a fit coded in R.
//
// Usage: fit_speed OUT.csv SAMPLES_DIR [SECONDS]. One row per call:
// n, data, threads, seconds (NA when not made), predicted seconds,
// evaluations, log-likelihood and shape of the record. The samples go to
// SAMPLES_DIR as one angle per line, for the R side to fit the same ones.
// A call predicted to take more than a fifth of SECONDS (default 1200), or
// more than is left of it, is not made; the prediction is kept instead.
// Calls under a few seconds are timed by the median of up to five.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fitting/fitting.h"
#include "law_angles.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The law of the samples: asymmetric, so that both log-rates are
// searched, and regular, so that the default search is what is timed.
const double mu = 1, sigma = 0.5, weight = 0.4, beta = 1.5;
const int sizes[] = {100, 1000, 10000};
// Largest team first: the cheapest call predicts the dearer ones.
const int teams[] = {8, 4, 2, 1};
const double step_5_degrees = 3.141592653589793 / 36;

// wtpgn_fit's defaults for raw angles.
const int raw = 0, asymmetric = 0, tail_from = 64;
const double no_width = 0, no_origin = 0, shape_min = 0.5, search_shape = 0;
const double radius = 3.141592653589793;

enum { f_loglik = 4, f_evaluations = 5, f_beta = 3, record_size = 12 };

std::vector<double> sample(int n, bool rounded) {
  std::vector<double> x = law_angles(n, mu, sigma, weight, beta, 11u + n);
  if (rounded) {
    for (double& v : x) v = std::round(v / step_5_degrees) * step_5_degrees;
  }
  return x;
}

bool write_sample(const std::string& path, const std::vector<double>& x) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  for (double v : x) std::fprintf(f, "%.17g\n", v);
  return std::fclose(f) == 0;
}

// A number for R's read.csv: NA for NaN.
std::string field(double v, const char* format) {
  if (std::isnan(v)) return "NA";
  char text[40];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s OUT.csv SAMPLES_DIR [SECONDS]\n", argv[0]);
    return 2;
  }
  const double budget = argc > 3 ? std::atof(argv[3]) : 1200;
  if (!(budget > 0)) {
    std::fprintf(stderr, "%s: SECONDS must be positive\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  std::setvbuf(out, nullptr, _IOLBF, 0);
  std::fprintf(out, "n,data,threads,seconds,predicted,evaluations,loglik,beta\n");
  const clock_type::time_point start = clock_type::now();

  for (const bool rounded : {false, true}) {
    const char* data = rounded ? "rounded to 5 deg" : "continuous";
    // Seconds per angle of the last call made on each team size, for
    // predicting the next size.
    std::vector<double> per_angle(sizeof teams / sizeof teams[0], NAN);
    for (const int n : sizes) {
      const std::vector<double> x = sample(n, rounded);
      const std::string name = std::string(argv[2]) + "/" + (rounded ? "rounded" : "continuous") +
                               "_" + std::to_string(n) + ".txt";
      if (!write_sample(name, x)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], name.c_str());
        return 1;
      }
      double made = NAN;  // seconds of the previous (larger) team's call
      int made_threads = 0;
      for (std::size_t t = 0; t < sizeof teams / sizeof teams[0]; ++t) {
        const int threads = teams[t];
        // From the same team at the size before, else from the larger team
        // here as if the work divided perfectly.
        double predicted = per_angle[t] * n;
        if (!(predicted >= 0) && made >= 0) predicted = made * made_threads / threads;
        const double left = budget - seconds_since(start);
        std::vector<double> record(record_size, NAN);
        double seconds = NAN;
        if (!(predicted > budget / 5 || predicted > left)) {
          // Short calls are repeated, up to 5 in all while they take less
          // than 3 s together, and the median kept: a shared machine's
          // slow spell should not decide a goal.
          std::vector<double> times;
          double total = 0;
          do {
            const clock_type::time_point call = clock_type::now();
            drel_fit(x.data(), &n, &raw, &no_width, &no_origin, &shape_min, &asymmetric,
                     &search_shape, &radius, &tail_from, &threads, record.data());
            times.push_back(seconds_since(call));
            total += times.back();
          } while (times.size() < 5 && total < 3);
          std::sort(times.begin(), times.end());
          seconds = times[times.size() / 2];
          per_angle[t] = seconds / n;
          made = seconds;
          made_threads = threads;
        } else {
          per_angle[t] = predicted / n;
          made = predicted;
          made_threads = threads;
        }
        std::fprintf(out, "%d,%s,%d,%s,%s,%s,%s,%s\n", n, data, threads,
                     field(seconds, "%.4f").c_str(), field(predicted, "%.4g").c_str(),
                     field(record[f_evaluations], "%.0f").c_str(),
                     field(record[f_loglik], "%.17g").c_str(),
                     field(record[f_beta], "%.17g").c_str());
      }
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
