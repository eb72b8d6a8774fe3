// The stages of one fit timed on their own, serially and in teams: the
// main multi-start search (with its anchoring at data angles for shapes at
// most 1), one search with the shape held at its lower bound, and the
// anchoring alone from the main search's point. Below 128 angles the
// likelihood runs serially, so a team is kept busy only by the search's
// own task loops over starting points and candidates; the table shows how
// busy, as the serial time over the team's time per thread (1 for a team
// that never waits).
//
// Usage: fit_stages
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "fitting/fitting.h"
#include "likelihood/likelihood.h"
#include "likelihood/limits.h"
#include "wrapped/wrapped.h"
#include "law_angles.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The context a raw fit with the shape searched builds: reduced angles,
// the distinct-value table, the box of the search.
struct sample_context {
  std::vector<double> angles;
  std::vector<double> distinct;
  std::vector<int> index;
  pelorn::fit_context ctx{};
};

void build(sample_context* s, const std::vector<double>& x, double shape_min) {
  s->angles = x;
  s->distinct.resize(x.size());
  s->index.resize(x.size());
  pelorn::fit_context& c = s->ctx;
  c = pelorn::fit_context{};
  c.angles = s->angles.data();
  c.n_angles = static_cast<int>(x.size());
  const int m = pelorn::distinct_angles(c.angles, c.n_angles, s->distinct.data(),
                                        s->index.data());
  if (m > 0) {
    c.distinct = s->distinct.data();
    c.n_distinct = m;
    c.distinct_of = s->index.data();
  }
  c.tail_from = 64;
  c.shape_min = shape_min;
  c.shape_max = pelorn::shape_max_raw;
  c.rate_bound = pelorn::rate_bound_for(0, shape_min, 0);
  c.far_wraps = 1;
}

// Seconds of one call of stage(ctx) by one thread of a team of T (the
// others idle, taking its tasks), or serially for T = 0.
template <class Stage>
double timed(pelorn::fit_context ctx, int T, const Stage& stage) {
  const clock_type::time_point start = clock_type::now();
  if (T == 0) {
    ctx.nested = 0;
    stage(ctx);
  } else {
    ctx.nested = 1;
#pragma omp parallel num_threads(T)
#pragma omp single
    stage(ctx);
  }
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int teams[] = {2, 4, 8};
  std::printf("%6s %5s  %-22s %9s", "angles", "beta", "stage", "serial s");
  for (int T : teams) std::printf("  %2d thr s  busy", T);
  std::printf("\n");
  for (int n : {100, 1000}) {
    for (double beta : {1.5, 0.7}) {
      const std::vector<double> x = law_angles(n, 1, 0.5, 0.4, beta, 11u + n);
      sample_context s;
      build(&s, x, 0.5);
      // The main search's point, for the anchoring stage.
      pelorn::fit_result main_point;
      pelorn::multistart_search(s.ctx, 3.141592653589793, nullptr, 0, &main_point);
      struct stage {
        const char* name;
        void (*run)(const pelorn::fit_context&, const pelorn::fit_result&);
      };
      const stage stages[] = {
          {"main search", [](const pelorn::fit_context& c, const pelorn::fit_result&) {
             pelorn::fit_result r;
             pelorn::multistart_search(c, 3.141592653589793, nullptr, 0, &r);
           }},
          {"search, shape held", [](const pelorn::fit_context& c, const pelorn::fit_result&) {
             pelorn::fit_context h = c;
             h.fixed_shape = 1;
             h.shape_value = c.shape_min;
             pelorn::fit_result r;
             pelorn::multistart_search(h, 3.141592653589793, nullptr, 0, &r);
           }},
          {"anchoring alone", [](const pelorn::fit_context& c, const pelorn::fit_result& p) {
             double mu = p.mu, W = p.log_rate_right, I = p.log_rate_left;
             double log_beta = std::log(p.beta), best = -p.loglik;
             int total = 0;
             pelorn::anchor_at_data_angles(c, 3.141592653589793, &mu, &W, &I, &log_beta,
                                           &best, &total);
           }}};
      for (const stage& st : stages) {
        auto run = [&](const pelorn::fit_context& c) { st.run(c, main_point); };
        const double serial = timed(s.ctx, 0, run);
        std::printf("%6d %5.1f  %-22s %9.3f", n, beta, st.name, serial);
        for (int T : teams) {
          const double t = timed(s.ctx, T, run);
          std::printf("  %8.3f  %4.2f", t, serial / (T * t));
        }
        std::printf("\n");
      }
    }
  }
  return 0;
}
