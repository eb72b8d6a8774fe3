// Maximum-likelihood fits through the registered routines, timed across
// thread counts: one sample per call of drel_fit, a profile over the shape
// per call of drel_profile, and many small samples per call of
// drel_fit_batch. A plain timer, like loglik_threads, because each table
// sets its rows against the serial one; the goals are printed after the
// tables.
//
// Usage: fit_threads [SECONDS], the time the whole program may take
// (default 480). A fit of many angles can take minutes on one thread, so
// every call's time is predicted from the calls already made, and a call
// predicted to take more than a tenth of the budget, or more than is left
// of it, is not made: its row says so and gives the prediction.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "fitting/fitting.h"
#include "likelihood/likelihood.h"
#include "wrapped/wrapped.h"
#include "law_angles.h"

namespace {

// Fields of a fit record.
enum { f_mu, f_sigma, f_p, f_beta, f_loglik, f_evaluations, f_beta_at_min,
       f_n_starts, f_beta_at_max, f_rate_at_bound, f_W, f_I, record_size };
const int summary_size = 5;

// An asymmetric law, so that both log-rates are searched, at a regular
// shape and at a cusp: below beta = 1 the density has a cusp at the
// location and the search also anchors the location at data angles, so a
// cusp costs more per fit.
const double mu = 1, sigma = 0.5, weight = 0.4;
struct shape_case {
  double beta;
  const char* label;
};
const shape_case shapes[] = {{2, "regular"}, {0.6, "cusp"}};

const int sizes[] = {100, 1000, 10000};
// Largest first: the cheapest call of a cell is made first, and the serial
// one, the dearest, is predicted from it.
const int teams[] = {8, 4, 2, 1};
const int n_teams = sizeof teams / sizeof teams[0];

// The default settings of a fit of raw angles.
const int raw = 0, asymmetric = 0, tail_from = 64;
const double no_width = 0, no_origin = 0, shape_min = 0.5, search_shape = 0;
const double radius = pelorn::two_pi / 2;

// The profile's held shapes, and the batch: many small samples.
const double profile_shapes[] = {0.4, 0.6, 0.8, 1, 1.5, 2, 3, 4};
const int n_values = sizeof profile_shapes / sizeof profile_shapes[0];
const int profile_n = 100;
const int batch_samples = 32, batch_n = 200;

// Timing rounds: every thread count of a cell once per round, in turn, so
// that a slow spell of a shared machine falls on every row alike. Rounds
// go on while the cell has taken less than cell_seconds, up to max_rounds;
// a cell of long calls is timed once.
const double cell_seconds = 3;
const int max_rounds = 5;

// The goals set for the fits.
const double goal_fit_seconds = 1;  // n = 1000 on 8 threads
const int goal_n = 1000, goal_threads = 8;
const double goal_speedup = 4;      // 8 threads against 1
const double goal_batch = 0.8;      // batch throughput ratio per thread

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}


double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Whether two runs gave the same records: the fits are deterministic and
// the same for every thread count, to the bit (NaN fields alike).
bool same_records(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// How many cores threads get: T threads of plain arithmetic, each doing
// as much as one thread alone, and the work done per unit of time set
// against one thread's. The hardware count may be more than a shared
// machine grants, and other work on it takes its share.
double usable_cores(int threads) {
  auto spin = [](double* sink) {
    double s = 0;
    for (int i = 1; i <= 20000000; ++i) s += 1.0 / i;
    *sink = s;
  };
  auto run = [&](int T) {
    std::vector<double> sinks(T);
    std::vector<std::thread> pool;
    const clock_type::time_point start = clock_type::now();
    for (int t = 0; t < T; ++t) pool.emplace_back(spin, &sinks[t]);
    for (std::thread& t : pool) t.join();
    return seconds_since(start);
  };
  run(1);  // warm up
  const double t1 = run(1);
  const double tT = run(threads);
  return threads * t1 / tT;
}

// The time left to the program, and the longest call it makes.
struct budget {
  clock_type::time_point start;
  double seconds;
  double call_cap() const { return seconds / 10; }
  double left() const { return seconds - seconds_since(start); }
  // Whether a call predicted to take `predicted` seconds is made; a call
  // with no prediction (NaN) always is.
  bool allows(double predicted) const {
    return !(predicted > call_cap() || predicted > left());
  }
};

// One thread count of a cell: its prediction, the seconds of each call and
// the output of the first.
struct row {
  int threads;
  double predicted;  // NaN when nothing predicts it
  std::vector<double> seconds;
  std::vector<double> output;
  bool ran() const { return !seconds.empty(); }
  double time() const { return ran() ? median(seconds) : NAN; }
};

std::vector<row> team_rows() {
  std::vector<row> rows;
  for (const int T : teams) rows.push_back({T, NAN, {}, {}});
  return rows;
}

// The time of a call on `threads` threads from one made on `from_threads`,
// as if the work divided perfectly over the cores there are; real teams
// divide it less well, so the prediction of a call on fewer threads is
// generous.
double scaled(double seconds, int from_threads, int threads, double cores) {
  const double from = std::min<double>(from_threads, cores);
  const double to = std::min<double>(threads, cores);
  return seconds * std::max(from, 1.0) / std::max(to, 1.0);
}

// Runs the rows of a cell in rounds. A row without a prediction of its own
// is predicted from the row before it: from its time when it ran, else from
// its prediction. Only rows that the budget allows are run.
void time_cell(std::vector<row>* rows, const budget& b, double cores,
               const std::function<void(int, std::vector<double>*)>& call) {
  const clock_type::time_point cell_start = clock_type::now();
  for (int round = 0; round < max_rounds; ++round) {
    const row* before = nullptr;
    for (row& r : *rows) {
      if (round == 0) {
        if (before && !(r.predicted >= 0)) {
          const double basis = before->ran() ? before->time() : before->predicted;
          r.predicted = scaled(basis, before->threads, r.threads, cores);
        }
        before = &r;
        if (!b.allows(r.predicted)) continue;
      } else if (!r.ran() || seconds_since(cell_start) >= cell_seconds) {
        continue;
      }
      std::vector<double> output;
      const clock_type::time_point start = clock_type::now();
      call(r.threads, &output);
      r.seconds.push_back(seconds_since(start));
      if (round == 0) r.output = output;
    }
    if (seconds_since(cell_start) >= cell_seconds) break;
  }
}

// The prediction of a section's first call from a rough model of it,
// corrected by how far the model was off for the law before, once that
// law's first call has been made.
struct first_call_model {
  double correction = 1;
  double predict(double modelled) const { return modelled * correction; }
  void learn(const row& first, double modelled) {
    if (first.ran() && modelled > 0) correction = first.time() / modelled;
  }
};

const row* serial_row(const std::vector<row>& rows) {
  for (const row& r : rows) {
    if (r.threads == 1 && r.ran()) return &r;
  }
  return nullptr;
}

// The first call of a cell that ran: every other is checked against it.
const row* first_ran(const std::vector<row>& rows) {
  for (const row& r : rows) {
    if (r.ran()) return &r;
  }
  return nullptr;
}

// The time of the serial call over that of r, and that per thread, as text;
// "-" without a serial call.
void speedup_text(const row* serial, const row& r, char (&speedup)[16],
                  char (&per_thread)[16]) {
  if (!serial) return;
  std::snprintf(speedup, sizeof speedup, "%.2f", serial->time() / r.time());
  std::snprintf(per_thread, sizeof per_thread, "%.2f",
                serial->time() / r.time() / r.threads);
}

// Nanoseconds per angle of one serial log-likelihood at the fitted point,
// so that the fit's cost per angle-evaluation can be set against the bare
// evaluation.
double loglik_ns_per_angle(const std::vector<double>& x, const double* fit) {
  pelorn::fit_context ctx{};
  ctx.angles = x.data();
  ctx.n_angles = static_cast<int>(x.size());
  ctx.tail_from = tail_from;
  volatile double sink = 0;
  int reps = 0;
  const clock_type::time_point start = clock_type::now();
  double t = 0;
  while (t < 0.05) {
    sink = pelorn::context_loglik(ctx, fit[f_mu], fit[f_W], fit[f_I], fit[f_beta]);
    ++reps;
    t = seconds_since(start);
  }
  (void)sink;
  return t / reps / x.size() * 1e9;
}

void print_not_run(const row& r) {
  std::printf("  not run: predicted %.0f s", r.predicted);
}

// A goal's verdict: measured, or only predicted when the call was not made.
const char* verdict(bool met, bool measured) {
  if (measured) return met ? "met" : "not met";
  return met ? "met by the prediction, not measured" : "not met by the prediction";
}

}  // namespace

int main(int argc, char** argv) {
  // A row as soon as its cell is timed: the big cells take a while.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  budget b{clock_type::now(), 480};
  if (argc > 1) b.seconds = std::atof(argv[1]);
  if (argc > 2 || !(b.seconds > 0)) {
    std::fprintf(stderr, "usage: %s [SECONDS]\n", argv[0]);
    return 2;
  }

  const unsigned hardware = std::thread::hardware_concurrency();
  const double cores = usable_cores(8);
  std::printf("maximum-likelihood fits: mu %g, sigma %g, p %g; shape searched "
              "from %g, radius pi, tail_from %d\n",
              mu, sigma, weight, shape_min, tail_from);
  std::printf("%u hardware threads reported; %.1f usable cores measured "
              "(8 threads of plain arithmetic against one)\n",
              hardware, cores);
  std::printf("rows with more threads than usable cores run oversubscribed; "
              "median time of up to %d calls (reps)\n",
              max_rounds);
  std::printf("budget %.0f s: a call predicted (from the calls before it) to "
              "take over %.0f s or more than is left is not made\n\n",
              b.seconds, b.call_cap());

  int mismatches = 0;
  auto check = [&](const row& r, const std::vector<double>& reference) {
    const bool same = same_records(r.output, reference);
    if (!same) ++mismatches;
    return same ? "" : "  (records differ from the first call's)";
  };

  // One fit of n angles per call. The time of a cell's first call is
  // predicted from the same thread count at the size before.
  std::printf("drel_fit: one sample per call\n");
  std::printf("%-7s  %4s  %6s  %7s  %10s  %7s  %7s  %13s  %9s  %11s  %6s  %4s\n",
              "law", "beta", "n", "threads", "fit ms", "speedup", "evals",
              "fit ns/ang-ev", "ll ns/ang", "loglik", "beta^", "reps");
  struct goal_fit {
    const char* label;
    row on_goal_threads;
    double serial_time;  // NaN when the serial call was not made
  };
  std::vector<goal_fit> goals;
  // Per law, the serial seconds of a fit per angle at the smallest size,
  // measured or predicted: the profile's and the batch's first calls are
  // predicted from it.
  std::vector<double> serial_per_angle;
  for (const shape_case& s : shapes) {
    std::vector<row> previous;
    int previous_n = 0;
    for (const int n : sizes) {
      const std::vector<double> x = law_angles(n, mu, sigma, weight, s.beta, 11);
      std::vector<row> rows = team_rows();
      if (!previous.empty() && previous[0].ran()) {
        rows[0].predicted = previous[0].time() * n / previous_n;
      } else if (!previous.empty()) {
        rows[0].predicted = previous[0].predicted * n / previous_n;
      }
      time_cell(&rows, b, cores, [&](int threads, std::vector<double>* record) {
        record->assign(record_size, 0);
        drel_fit(x.data(), &n, &raw, &no_width, &no_origin, &shape_min,
                 &asymmetric, &search_shape, &radius, &tail_from, &threads,
                 record->data());
      });
      const row* first = first_ran(rows);
      const row* serial = serial_row(rows);
      const double ll_ns = first ? loglik_ns_per_angle(x, first->output.data()) : NAN;
      for (const row& r : rows) {
        std::printf("%-7s  %4g  %6d  %7d", s.label, s.beta, n, r.threads);
        if (!r.ran()) {
          print_not_run(r);
          std::printf("\n");
          continue;
        }
        const double t = r.time();
        const double* f = r.output.data();
        char speedup[16] = "-", ll[16] = "";
        if (serial) std::snprintf(speedup, sizeof speedup, "%.2f", serial->time() / t);
        if (&r == first) std::snprintf(ll, sizeof ll, "%.1f", ll_ns);
        std::printf("  %10.1f  %7s  %7.0f  %13.1f  %9s  %11.3f  %6.3f  %4zu%s\n",
                    t * 1e3, speedup, f[f_evaluations],
                    t / (f[f_evaluations] * n) * 1e9, ll, f[f_loglik],
                    f[f_beta], r.seconds.size(), check(r, first->output));
      }
      if (n == sizes[0]) {
        const row& last = rows[n_teams - 1];
        serial_per_angle.push_back((last.ran() ? last.time() : last.predicted) / n);
      }
      if (n == goal_n) {
        goals.push_back({s.label, rows[0], serial ? serial->time() : NAN});
      }
      std::printf("\n");
      previous = rows;
      previous_n = n;
    }
  }
  std::printf("fit ns/ang-ev: fit time / (evaluations * n); ll ns/ang: one "
              "serial log-likelihood at the fitted point\n\n");

  // A profile over the shape: one fit per held shape, the fits side by side
  // as tasks of one team. Its first call is modelled as n_values serial
  // fits spread over the cores; holding the shape shortens a fit, by as
  // much as the first law shows.
  first_call_model profile_model;
  std::printf("drel_profile: %d held shapes (%g to %g), n %d, one call\n",
              n_values, profile_shapes[0], profile_shapes[n_values - 1],
              profile_n);
  std::printf("%-7s  %4s  %7s  %10s  %7s  %10s  %4s\n", "law", "beta",
              "threads", "call ms", "speedup", "speedup/T", "reps");
  for (std::size_t i = 0; i < sizeof shapes / sizeof shapes[0]; ++i) {
    const shape_case& s = shapes[i];
    const std::vector<double> x = law_angles(profile_n, mu, sigma, weight, s.beta, 12);
    std::vector<row> rows = team_rows();
    const double modelled = scaled(n_values * profile_n * serial_per_angle[i], 1,
                                   rows[0].threads, cores);
    rows[0].predicted = profile_model.predict(modelled);
    time_cell(&rows, b, cores, [&](int threads, std::vector<double>* records) {
      records->assign(record_size * n_values, 0);
      drel_profile(x.data(), &profile_n, &raw, &no_width, &no_origin,
                   &shape_min, profile_shapes, &n_values, &asymmetric, &radius,
                   &tail_from, &threads, records->data());
    });
    profile_model.learn(rows[0], modelled);
    const row* serial = serial_row(rows);
    const row* first = first_ran(rows);
    for (const row& r : rows) {
      std::printf("%-7s  %4g  %7d", s.label, s.beta, r.threads);
      if (!r.ran()) {
        print_not_run(r);
        std::printf("\n");
        continue;
      }
      char speedup[16] = "-", per_thread[16] = "-";
      speedup_text(serial, r, speedup, per_thread);
      std::printf("  %10.1f  %7s  %10s  %4zu%s\n", r.time() * 1e3, speedup,
                  per_thread, r.seconds.size(), check(r, first->output));
    }
  }
  std::printf("\n");

  // Many small samples per call, whole samples dealt out to the threads,
  // each fit on one thread. Its first call is modelled as the samples'
  // serial fits, at the time per angle of the serial fit of the smallest
  // size, spread over the cores. A fit from the caller's start tries other
  // starting points than a fit without one, so the model is only a guide
  // until the first law corrects it.
  first_call_model batch_model;
  std::printf("drel_fit_batch: %d samples of n %d, one call\n", batch_samples,
              batch_n);
  std::printf("%-7s  %4s  %7s  %10s  %8s  %7s  %9s  %8s  %8s  %4s\n", "law",
              "beta", "threads", "call ms", "fits/s", "ratio", "ratio/T",
              "sd beta", "beta<1", "reps");
  std::vector<std::vector<row>> batches;
  for (std::size_t i = 0; i < sizeof shapes / sizeof shapes[0]; ++i) {
    const shape_case& s = shapes[i];
    std::vector<double> x;
    for (int k = 0; k < batch_samples; ++k) {
      const std::vector<double> sample = law_angles(batch_n, mu, sigma, weight, s.beta, 100 + k);
      x.insert(x.end(), sample.begin(), sample.end());
    }
    const double start[6] = {mu, sigma, weight, s.beta,
                             std::log(weight / sigma),
                             std::log((1 - weight) / sigma)};
    std::vector<row> rows = team_rows();
    const double modelled = scaled(batch_samples * batch_n * serial_per_angle[i], 1,
                                   rows[0].threads, cores);
    rows[0].predicted = batch_model.predict(modelled);
    time_cell(&rows, b, cores, [&](int threads, std::vector<double>* out) {
      // The records, then the summary.
      out->assign(record_size * batch_samples + summary_size, 0);
      drel_fit_batch(x.data(), &batch_n, &batch_samples, &raw, &no_width,
                     &no_origin, &shape_min, &asymmetric, &radius, &tail_from,
                     &threads, start, out->data(),
                     out->data() + record_size * batch_samples);
    });
    batch_model.learn(rows[0], modelled);
    const row* serial = serial_row(rows);
    const row* first = first_ran(rows);
    for (const row& r : rows) {
      std::printf("%-7s  %4g  %7d", s.label, s.beta, r.threads);
      if (!r.ran()) {
        print_not_run(r);
        std::printf("\n");
        continue;
      }
      const double t = r.time();
      const double* summary = r.output.data() + record_size * batch_samples;
      char ratio[16] = "-", per_thread[16] = "-";
      speedup_text(serial, r, ratio, per_thread);
      std::printf("  %10.1f  %8.2f  %7s  %9s  %8.3f  %8.2f  %4zu%s\n",
                  t * 1e3, batch_samples / t, ratio, per_thread, summary[3],
                  summary[4], r.seconds.size(), check(r, first->output));
    }
    batches.push_back(rows);
  }
  std::printf("ratio: fits per second against 1 thread; sd beta and beta<1: "
              "spread of the fitted shapes over the samples\n\n");

  // A goal for more threads than the machine gives cannot be met here; the
  // line says so rather than leave a bare "not met".
  std::printf("goals (%u hardware threads reported, %.1f usable cores "
              "measured)\n", hardware, cores);
  const char* short_of_cores =
      cores < goal_threads - 0.5 ? " (fewer cores than threads)" : "";
  for (const goal_fit& g : goals) {
    const row& r = g.on_goal_threads;
    const double t = r.ran() ? r.time() : r.predicted;
    std::printf("  %-7s fit of n %d on %d threads in at most %g s: %.3g s%s, "
                "%s%s\n",
                g.label, goal_n, goal_threads, goal_fit_seconds, t,
                r.ran() ? "" : " predicted",
                verdict(t <= goal_fit_seconds, r.ran()), short_of_cores);
    if (r.ran() && g.serial_time >= 0) {
      const double speedup = g.serial_time / r.time();
      std::printf("  %-7s fit of n %d at least %gx faster on %d threads than "
                  "on 1: %.2fx, %s%s\n",
                  g.label, goal_n, goal_speedup, goal_threads, speedup,
                  verdict(speedup >= goal_speedup, true), short_of_cores);
    } else {
      std::printf("  %-7s fit of n %d at least %gx faster on %d threads than "
                  "on 1: not measured (the calls were not made)\n",
                  g.label, goal_n, goal_speedup, goal_threads);
    }
  }
  for (std::size_t i = 0; i < batches.size(); ++i) {
    std::printf("  %-7s batch throughput at least %g x threads:",
                shapes[i].label, goal_batch);
    const row* serial = serial_row(batches[i]);
    if (!serial) {
      std::printf(" not measured (no serial call)\n");
      continue;
    }
    for (const row& r : batches[i]) {
      if (r.threads == 1) continue;
      if (!r.ran()) {
        std::printf(" %d: not run;", r.threads);
        continue;
      }
      const double ratio = serial->time() / r.time();
      const double need = goal_batch * r.threads;
      std::printf(" %d: %.2f of %.1f %s%s;", r.threads, ratio, need,
                  verdict(ratio >= need, true),
                  cores < r.threads - 0.5 ? " (fewer cores)" : "");
    }
    std::printf("\n");
  }

  if (mismatches) {
    std::printf("\n%d calls gave records other than the first call of their "
                "cell\n",
                mismatches);
    return 1;
  }
  return 0;
}
