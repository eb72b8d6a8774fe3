// Default fits of raw angles, as wtpgn_fit makes them, for n = 100 to 10^6
// angles, continuous and rounded to 5 degrees, searched on every angle
// (screen = "exact", the registered routine drel_fit's design) and, above
// 1024 angles, on a summary of about 1024 values (the counts of the angles
// in fine bins of the turn) and finished on every angle (screen =
// "summary"), on 8, 4, 2 and 1 threads up to 1000
// angles and on 8 and 1 above. The program is built twice: against the
// library as it is, and against the library built with
// PELORN_PLAIN_EVALUATION, whose fits sum every angle's series exactly;
// bench/fit_speed.R sets the two side by side with a fit coded in R.
//
// Usage: fit_speed OUT.csv SAMPLES_DIR [SECONDS]. One row per call:
// n, data, screen, threads, seconds (NA when not made), predicted seconds,
// evaluations, log-likelihood and shape of the record, and for the calls
// made on 10^6 angles and 8 threads the peak memory of the fit beyond its
// data (peak_mb), measured once more in a process of its own. The samples
// go to SAMPLES_DIR as one angle per line, for the R side to fit the same
// ones. A call predicted to take more than a fifth of SECONDS (default
// 360), or more than is left of it, is not made; the prediction is kept
// instead. Calls under a few seconds are timed by the median of up to five.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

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
const int sizes[] = {100, 1000, 10000, 100000, 1000000};
// Largest team first: the cheapest call predicts the dearer ones.
const int teams[] = {8, 4, 2, 1};
const int n_teams = sizeof teams / sizeof teams[0];
// Above this many angles only the largest team and one thread are timed:
// the teams between add nothing the smaller samples do not show.
const int all_teams_up_to = 1000;
const double step_5_degrees = 3.141592653589793 / 36;
// wtpgn_fit's screen = "summary": a summary of about this many values.
const int summary_values = 1024;

// wtpgn_fit's defaults for raw angles.
const int raw = 0, asymmetric = 0, tail_from = 64;
const double no_width = 0, no_origin = 0, shape_min = 0.5, no_fixed_shape = 0;
const double radius = 3.141592653589793;

enum { f_loglik = 4, f_evaluations = 5, f_beta = 3, record_size = 12 };

std::vector<double> sample(int n, bool rounded) {
  std::vector<double> x = law_angles(n, mu, sigma, weight, beta, 11u + n);
  if (rounded) {
    for (double& v : x) v = std::round(v / step_5_degrees) * step_5_degrees;
  }
  return x;
}

void fit(const std::vector<double>& x, int screen_values, int threads, double* record) {
  pelorn::fit_options options;
  options.screen_values = screen_values;
  pelorn::fit_in_team(x.data(), static_cast<int>(x.size()), raw, no_width, no_origin,
                      shape_min, asymmetric, no_fixed_shape, radius, tail_from, threads,
                      options, record);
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

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), NaN if unread.
double status_kb(const char* name) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return NAN;
  char line[256];
  const std::size_t length = std::strlen(name);
  double kb = NAN;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      kb = std::atof(line + length + 1);
      break;
    }
  }
  std::fclose(f);
  return kb;
}

// The child's side of peak_memory: draws the sample, notes the resident
// size with the data in memory, fits, and prints the peak beyond it in MB.
int print_peak_memory(int n, bool rounded, int screen_values, int threads) {
  const std::vector<double> x = sample(n, rounded);
  // Where the kernel allows it, the peak is reset to the present size, so
  // that drawing the sample does not count.
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  const double before = status_kb("VmRSS");
  std::vector<double> record(record_size, NAN);
  fit(x, screen_values, threads, record.data());
  const double peak = status_kb("VmHWM");
  std::printf("%.17g\n", (peak - before) / 1024);
  return std::isfinite(peak - before) ? 0 : 1;
}

// The peak memory in MB of one fit beyond its data, from a fresh process:
// the running one's peak holds every earlier call, and its OpenMP runtime
// cannot be carried across a fork. NaN when it cannot be measured.
double peak_memory(const char* self, int n, bool rounded, int screen_values, int threads) {
  const std::string command = std::string("'") + self + "' --peak-memory " +
                              std::to_string(n) + " " + (rounded ? "1" : "0") + " " +
                              std::to_string(screen_values) + " " + std::to_string(threads);
  std::FILE* child = popen(command.c_str(), "r");
  if (!child) return NAN;
  double mb = NAN;
  if (std::fscanf(child, "%lf", &mb) != 1) mb = NAN;
  return pclose(child) == 0 ? mb : NAN;
}

// Seconds of one call predicted from the calls before it of the same data,
// screening and team: from the two sizes before, as a power of n whose
// exponent they give, at most 2 (the exact search's anchoring makes its
// cost grow like n^2 on large samples) and at least `floor`: 1 for the
// exact search, every stage of which passes over every angle, 1/2 for the
// summary, whose search on its bins costs the same at every n. From one
// size before, in proportion to n.
struct history {
  double n[2] = {NAN, NAN};
  double seconds[2] = {NAN, NAN};
  void add(double size, double s) {
    n[0] = n[1];
    seconds[0] = seconds[1];
    n[1] = size;
    seconds[1] = s;
  }
  double predict(double size, double floor) const {
    if (!(seconds[1] > 0)) return NAN;
    double exponent = 1;
    if (seconds[0] > 0) {
      exponent = std::log(seconds[1] / seconds[0]) / std::log(n[1] / n[0]);
      exponent = std::min(2.0, std::max(floor, exponent));
    }
    return seconds[1] * std::pow(size / n[1], exponent);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--peak-memory") == 0) {
    return print_peak_memory(std::atoi(argv[2]), std::atoi(argv[3]) != 0, std::atoi(argv[4]),
                             std::atoi(argv[5]));
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s OUT.csv SAMPLES_DIR [SECONDS]\n", argv[0]);
    return 2;
  }
  const double budget = argc > 3 ? std::atof(argv[3]) : 360;
  if (!(budget > 0)) {
    std::fprintf(stderr, "%s: SECONDS must be positive\n", argv[0]);
    return 2;
  }
  // This program's own path, for the child that measures memory.
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::fprintf(stderr, "%s: cannot find its own path\n", argv[0]);
    return 1;
  }
  self[length] = '\0';
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  std::setvbuf(out, nullptr, _IOLBF, 0);
  std::fprintf(out, "n,data,screen,threads,seconds,predicted,evaluations,loglik,beta,peak_mb\n");
  const clock_type::time_point start = clock_type::now();

  // Seconds of the calls made or predicted, by data, screening and team,
  // for predicting the next size.
  history past[2][2][n_teams];
  // Size by size, so that a budget running short leaves out the largest
  // samples of either kind rather than every rounded one.
  for (const int n : sizes) {
    for (const bool rounded : {false, true}) {
      const char* data = rounded ? "rounded to 5 deg" : "continuous";
      const std::vector<double> x = sample(n, rounded);
      const std::string name = std::string(argv[2]) + "/" + (rounded ? "rounded" : "continuous") +
                               "_" + std::to_string(n) + ".txt";
      if (!write_sample(name, x)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], name.c_str());
        return 1;
      }
      // Exact first: at a size where the summary is new, its prediction is
      // the exact search's.
      double exact_here[n_teams];
      std::fill(exact_here, exact_here + n_teams, NAN);
      for (const int screen : {0, 1}) {
        // No more angles than the summary's values: it would search the
        // sample itself.
        if (screen == 1 && n <= summary_values) continue;
        const int screen_values = screen ? summary_values : 0;
        double made = NAN;  // seconds of the previous (larger) team's call
        int made_threads = 0;
        for (int t = 0; t < n_teams; ++t) {
          const int threads = teams[t];
          if (n > all_teams_up_to && threads != teams[0] && threads != 1) continue;
          // From the same team at the sizes before, else from the larger
          // team here as if the work divided perfectly, else (for the
          // summary at its first size) from the exact search here.
          double predicted = past[rounded][screen][t].predict(n, screen ? 0.5 : 1);
          if (!(predicted >= 0) && made >= 0) predicted = made * made_threads / threads;
          if (!(predicted >= 0) && screen == 1) predicted = exact_here[t];
          const double left = budget - seconds_since(start);
          std::vector<double> record(record_size, NAN);
          double seconds = NAN;
          double peak_mb = NAN;
          if (!(predicted > budget / 5 || predicted > left)) {
            // Short calls are repeated, up to 5 in all while they take less
            // than 3 s together, and the median kept: a shared machine's
            // slow spell should not decide a goal.
            std::vector<double> times;
            double total = 0;
            do {
              const clock_type::time_point call = clock_type::now();
              fit(x, screen_values, threads, record.data());
              times.push_back(seconds_since(call));
              total += times.back();
            } while (times.size() < 5 && total < 3);
            std::sort(times.begin(), times.end());
            seconds = times[times.size() / 2];
            if (n == sizes[sizeof sizes / sizeof sizes[0] - 1] && threads == teams[0]) {
              peak_mb = peak_memory(self, n, rounded, screen_values, threads);
            }
          }
          const double kept = seconds >= 0 ? seconds : predicted;
          past[rounded][screen][t].add(n, kept);
          if (screen == 0) exact_here[t] = kept;
          made = kept;
          made_threads = threads;
          std::fprintf(out, "%d,%s,%s,%d,%s,%s,%s,%s,%s,%s\n", n, data,
                       screen ? "summary" : "exact", threads, field(seconds, "%.4f").c_str(),
                       field(predicted, "%.4g").c_str(),
                       field(record[f_evaluations], "%.0f").c_str(),
                       field(record[f_loglik], "%.17g").c_str(),
                       field(record[f_beta], "%.17g").c_str(), field(peak_mb, "%.1f").c_str());
        }
      }
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
