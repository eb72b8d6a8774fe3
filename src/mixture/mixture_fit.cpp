// The fits of 1 to k components: for each number of components, starts
// from circular k-means of the values (k-means++ seeding), from the modes
// of a smoothed histogram and from the fit with one component fewer with
// each of its components split in two; EM from every start, the direct
// polish of the two best, the best kept.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fitting/fitting.h"
#include "mixture/mixture.h"
#include "mixture/mixture_search.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

const double neg_inf = -std::numeric_limits<double>::infinity();

// Starts from k-means++ seedings, each with its own random numbers.
constexpr int kmeans_starts = 3;
// EM iterations of every start, which sort the starts, and then of the
// best ones before the polish takes over.
constexpr int em_sorting_iterations = 8;
constexpr int em_iterations = 24;
// Starts polished after EM: EM sorts them, the polish settles the best.
constexpr int polished_starts = 2;

struct start {
  std::vector<double> weights;
  std::vector<mixture_component> comps;
};

// Where each value of the sample sits: raw values as they are, bins at
// their centres.
std::vector<double> value_positions(const mixture_sample& s) {
  if (!s.grouped) return s.values;
  std::vector<double> at(static_cast<std::size_t>(s.size()));
  for (int b = 0; b < s.size(); ++b) at[b] = reduce_angle(b * s.bin_width + s.bin_origin);
  return at;
}

// Components from the clusters of the values nearest each centre: the
// weight the cluster's share, the location its mean direction, a normal
// shape of its circular standard deviation (at least a tenth of a radian's
// hundredth, at most 1.5), the weight of the sides 1/2.
start start_from_centres(const mixture_sample& s, const std::vector<double>& at,
                         const std::vector<double>& centres, const mixture_rules& rules) {
  const int k = static_cast<int>(centres.size());
  std::vector<double> C(k, 0), S(k, 0), n(k, 0);
  for (int i = 0; i < s.size(); ++i) {
    if (!(s.counts[i] > 0)) continue;
    int best = 0;
    double near = -2;
    for (int j = 0; j < k; ++j) {
      const double c = std::cos(at[i] - centres[j]);
      if (c > near) {
        near = c;
        best = j;
      }
    }
    C[best] += s.counts[i] * std::cos(at[i]);
    S[best] += s.counts[i] * std::sin(at[i]);
    n[best] += s.counts[i];
  }
  start st;
  double log_beta = rules.fixed_shape ? std::log(rules.shape_value)
                                      : std::log(std::min(std::max(2.0, rules.shape_min),
                                                          rules.shape_max));
  // exp(log b) can round below b (b = 5), which would put a start at the
  // lower bound outside the box; a step or two of log b brings it back.
  for (int step = 0; step < 4 && !rules.fixed_shape && std::exp(log_beta) < rules.shape_min;
       ++step) {
    log_beta = std::nextafter(log_beta, std::numeric_limits<double>::infinity());
  }
  for (int j = 0; j < k; ++j) {
    double mu = centres[j], sd = 0.5;
    if (n[j] > 0) {
      mu = std::atan2(S[j], C[j]);
      const double rbar = std::sqrt(C[j] * C[j] + S[j] * S[j]) / n[j];
      sd = rbar > 0 ? std::sqrt(-2 * std::log(std::min(rbar, 1.0))) : 1.5;
    }
    sd = std::min(std::max(sd, 1e-3), 1.5);
    double W = -std::log(sd * std::sqrt(2.0));
    W = std::max(std::min(W, rules.rate_bound - 1), -(rules.rate_bound - 1));
    st.comps.push_back({reduce_angle(mu), W, W, log_beta});
    st.weights.push_back(std::max(n[j], 0.5));
  }
  double total = 0;
  for (double w : st.weights) total += w;
  for (double& w : st.weights) w /= total;
  return st;
}

// Lloyd's iterations on the circle (distance 1 - cos) from k-means++
// centres: the first drawn by the counts, each next by the counts times
// its distance from the nearest centre so far.
std::vector<double> kmeans_centres(const mixture_sample& s, const std::vector<double>& at,
                                   int k, rng_state* rng) {
  const int m = s.size();
  std::vector<double> centres;
  std::vector<double> dist(m, 2.0);
  for (int c = 0; c < k; ++c) {
    double total = 0;
    for (int i = 0; i < m; ++i) total += s.counts[i] * (c == 0 ? 1.0 : dist[i]);
    int pick = -1;
    if (total > 0) {
      double u = uniform_draw(rng) * total, acc = 0;
      for (int i = 0; i < m; ++i) {
        acc += s.counts[i] * (c == 0 ? 1.0 : dist[i]);
        if (s.counts[i] > 0 && acc >= u) {
          pick = i;
          break;
        }
      }
      if (pick < 0) {
        for (int i = m - 1; i >= 0; --i) {
          if (s.counts[i] > 0) { pick = i; break; }
        }
      }
    }
    // Fewer distinct values than components: a centre anywhere else.
    const double centre = pick >= 0 ? at[pick] : two_pi * uniform_draw(rng);
    centres.push_back(centre);
    for (int i = 0; i < m; ++i) dist[i] = std::min(dist[i], 1 - std::cos(at[i] - centre));
  }
  for (int it = 0; it < 30; ++it) {
    std::vector<double> C(k, 0), S(k, 0);
    for (int i = 0; i < m; ++i) {
      if (!(s.counts[i] > 0)) continue;
      int best = 0;
      double near = -2;
      for (int j = 0; j < k; ++j) {
        const double c = std::cos(at[i] - centres[j]);
        if (c > near) { near = c; best = j; }
      }
      C[best] += s.counts[i] * std::cos(at[i]);
      S[best] += s.counts[i] * std::sin(at[i]);
    }
    bool moved = false;
    for (int j = 0; j < k; ++j) {
      if (C[j] == 0 && S[j] == 0) continue;
      const double c = std::atan2(S[j], C[j]);
      if (std::fabs(std::remainder(c - centres[j], two_pi)) > 1e-12) moved = true;
      centres[j] = c;
    }
    if (!moved) break;
  }
  return centres;
}

// The k highest local maxima of a histogram of the values smoothed by the
// binomial kernel (1 4 6 4 1) / 16 around the circle; fewer when it has
// fewer.
std::vector<double> histogram_modes(const mixture_sample& s, const std::vector<double>& at,
                                    int k) {
  const int nb = static_cast<int>(std::min(72.0, std::max(12.0, std::floor(s.total / 3))));
  std::vector<double> h(nb, 0), g(nb, 0);
  for (int i = 0; i < s.size(); ++i) {
    const int b = static_cast<int>(std::floor(at[i] / two_pi * nb)) % nb;
    h[b] += s.counts[i];
  }
  const double kernel[5] = {1, 4, 6, 4, 1};
  for (int b = 0; b < nb; ++b) {
    for (int o = -2; o <= 2; ++o) g[b] += kernel[o + 2] * h[((b + o) % nb + nb) % nb];
  }
  std::vector<int> peaks;
  for (int b = 0; b < nb; ++b) {
    const double left = g[(b + nb - 1) % nb], right = g[(b + 1) % nb];
    if (g[b] > left && g[b] >= right) peaks.push_back(b);
  }
  std::stable_sort(peaks.begin(), peaks.end(), [&](int a, int b) { return g[a] > g[b]; });
  std::vector<double> centres;
  for (int i = 0; i < static_cast<int>(peaks.size()) && i < k; ++i) {
    centres.push_back((peaks[i] + 0.5) * two_pi / nb);
  }
  return centres;
}

// The fit f with component j split into two of half its weight, half its
// width, either side of its location by half its wider side's scale.
start split_component(const mixture_fit& f, int j) {
  start st;
  const mixture_component& c = f.comps[j];
  const double shift = std::min(0.5 * std::exp(-std::min(c.W, c.I)), 1.0);
  for (int i = 0; i < static_cast<int>(f.comps.size()); ++i) {
    if (i != j) {
      st.comps.push_back(f.comps[i]);
      st.weights.push_back(f.weights[i]);
      continue;
    }
    for (double side : {-1.0, 1.0}) {
      mixture_component half = c;
      half.mu = reduce_angle(c.mu + side * shift);
      half.W = c.W + std::log(2.0);
      half.I = c.I + std::log(2.0);
      st.comps.push_back(half);
      st.weights.push_back(0.5 * f.weights[i]);
    }
  }
  return st;
}

bool same_start(const start& a, const start& b) {
  if (a.comps.size() != b.comps.size()) return false;
  for (std::size_t j = 0; j < a.comps.size(); ++j) {
    const mixture_component &x = a.comps[j], &y = b.comps[j];
    if (a.weights[j] != b.weights[j] || x.mu != y.mu || x.W != y.W || x.I != y.I ||
        x.log_beta != y.log_beta) {
      return false;
    }
  }
  return true;
}

// The starts of an m-component fit, given the best fit of m - 1.
std::vector<start> starts_for(const mixture_sample& s, int m, const mixture_rules& rules,
                              const mixture_fit* fewer, std::uint64_t seed) {
  const std::vector<double> at = value_positions(s);
  std::vector<start> starts;
  if (m == 1) {
    starts.push_back(start_from_centres(s, at, {0.0}, rules));
    // One cluster: the centre only breaks ties, so take the mean direction.
    return starts;
  }
  for (int r = 0; r < kmeans_starts; ++r) {
    rng_state rng = seed ^ (0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(64 * m + r + 1));
    starts.push_back(start_from_centres(s, at, kmeans_centres(s, at, m, &rng), rules));
  }
  const std::vector<double> modes = histogram_modes(s, at, m);
  if (static_cast<int>(modes.size()) == m) starts.push_back(start_from_centres(s, at, modes, rules));
  if (fewer && std::isfinite(fewer->objective)) {
    for (int j = 0; j < static_cast<int>(fewer->comps.size()); ++j) {
      starts.push_back(split_component(*fewer, j));
    }
  }
  // Seedings that ended on the same centres would repeat one search.
  std::vector<start> distinct;
  for (const start& st : starts) {
    bool seen = false;
    for (const start& d : distinct) seen = seen || same_start(st, d);
    if (!seen) distinct.push_back(st);
  }
  return distinct;
}

// Components in increasing location in [0, 2 pi), their weights with them.
void order_by_location(mixture_fit* f) {
  const int k = static_cast<int>(f->comps.size());
  std::vector<int> idx(k);
  for (int j = 0; j < k; ++j) {
    idx[j] = j;
    f->comps[j].mu = reduce_angle(f->comps[j].mu);
  }
  std::stable_sort(idx.begin(), idx.end(),
                   [&](int a, int b) { return f->comps[a].mu < f->comps[b].mu; });
  std::vector<mixture_component> c(k);
  std::vector<double> w(k);
  for (int j = 0; j < k; ++j) {
    c[j] = f->comps[idx[j]];
    w[j] = f->weights[idx[j]];
  }
  f->comps = c;
  f->weights = w;
}

struct start_outcome {
  start point;
  double objective = neg_inf;
  int evaluations = 0;
  int iterations = 0;
  int converged = 0;
};

// Runs body(i) for i in [0, count), as tasks of the team where there is
// one; each outcome depends on its index alone.
template <class Body>
void for_each_start(int count, int threads, const Body& body) {
#pragma omp parallel num_threads(threads) if (threads > 1 && count > 1)
#pragma omp single
#pragma omp taskloop grainsize(1) untied
  for (int i = 0; i < count; ++i) body(i);
}

// The m-component fit from its starts: EM on the search sample, the two
// best polished there, then the best of those finished on the sample
// itself when the search ran on a summary.
mixture_fit best_of_starts(const mixture_sample& sample, const mixture_sample& search,
                           const mixture_rules& rules, std::vector<start> starts,
                           int threads, bool polish) {
  // A single law on the way to more components only seeds their splits.
  const int iterations = polish ? em_sorting_iterations : 3;
  const int m = static_cast<int>(starts.front().comps.size());
  const int ns = static_cast<int>(starts.size());
  std::vector<start_outcome> out(static_cast<std::size_t>(ns));
  for_each_start(ns, threads, [&](int i) {
    try {
      mixture_workspace ws(search, rules, m);
      out[i].point = starts[i];
      out[i].objective = run_em(&ws, out[i].point.weights.data(), out[i].point.comps.data(),
                                iterations);
      out[i].evaluations = ws.evaluations;
      out[i].iterations = ws.iterations;
    } catch (...) {
      out[i].objective = neg_inf;
    }
  });
  std::vector<int> order(ns);
  for (int i = 0; i < ns; ++i) order[i] = i;
  // NaN and -Inf last; among equal objectives the earlier start.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const double fa = out[a].objective, fb = out[b].objective;
    if (std::isnan(fb)) return !std::isnan(fa);
    return fa > fb;
  });
  const int np = polish ? std::min(polished_starts, ns) : 0;
  const bool summary = &sample != &search;
  for_each_start(np, threads, [&](int r) {
    start_outcome& o = out[order[r]];
    if (!(o.objective > neg_inf)) return;
    try {
      mixture_workspace ws(search, rules, m);
      run_em(&ws, o.point.weights.data(), o.point.comps.data(),
             em_iterations - em_sorting_iterations);
      o.iterations += ws.iterations;
      o.objective = polish_mixture(&ws, o.point.weights.data(), o.point.comps.data(), 0.02, 10);
      o.converged = ws.converged;
      o.evaluations += ws.evaluations;
    } catch (...) {
      o.objective = neg_inf;
    }
  });
  int best = -1;
  for (int r = 0; r < (np > 0 ? np : 1); ++r) {
    const int i = order[r];
    if (out[i].objective > neg_inf && (best < 0 || out[i].objective > out[best].objective)) {
      best = i;
    }
  }
  mixture_fit fit;
  fit.n_starts = ns;
  for (const start_outcome& o : out) fit.evaluations += o.evaluations;
  if (best < 0) {
    fit.objective = fit.loglik = std::numeric_limits<double>::quiet_NaN();
    return fit;
  }
  start_outcome& o = out[best];
  if (summary && polish) {
    // The basin found on the summary, its maximum on every value: a polish
    // from a small simplex, on the exact form as the polish of single fits
    // finishes on every angle.
    mixture_workspace ws(sample, rules, m);
    o.objective = polish_mixture(&ws, o.point.weights.data(), o.point.comps.data(), 1e-3, 4);
    o.converged = ws.converged;
    fit.evaluations += ws.evaluations;
  }
  fit.weights = o.point.weights;
  fit.comps = o.point.comps;
  fit.objective = o.objective;
  fit.iterations = o.iterations;
  fit.converged = o.converged;
  // The reported log-likelihood: the exact terms of every value.
  mixture_workspace ws(sample, rules, m);
  const double exact = mixture_objective(&ws, fit.weights.data(), fit.comps.data(), 0,
                                         &fit.loglik);
  // A fit not finished on the sample holds the summary's objective, which
  // is not comparable with its log-likelihood: take the sample's.
  if (summary && !polish) fit.objective = exact;
  order_by_location(&fit);
  return fit;
}

}  // namespace

std::vector<mixture_fit> fit_mixture_chain(const mixture_sample& sample, int k,
                                           const mixture_rules& rules, int screen_values,
                                           std::uint64_t seed, int threads) {
  const bool summarize = !sample.grouped && screen_values > 0 && sample.size() > screen_values;
  const mixture_sample summary =
      summarize ? summarized_mixture_sample(sample, screen_values) : mixture_sample();
  const mixture_sample& search = summarize ? summary : sample;
  std::vector<mixture_fit> fits;
  for (int m = 1; m <= k; ++m) {
    const mixture_fit* fewer = m > 1 ? &fits.back() : nullptr;
    // A single law asked for on its way to more components is only the
    // start of their splits: EM brings it near enough.
    fits.push_back(best_of_starts(sample, search, rules,
                                  starts_for(search, m, rules, fewer, seed), threads,
                                  m > 1 || k == 1));
  }
  return fits;
}

}  // namespace pelorn
