// The sample of a mixture fit and the mixture's log-likelihood: each
// component's log-density (raw) or log bin probability (grouped) at every
// distinct value once, then per value the log of the weighted sum of the
// components, formed from the largest term so that none overflows.
#include <algorithm>
#include <cmath>
#include <limits>

#include "likelihood/likelihood.h"
#include "likelihood/limits.h"
#include "mixture/mixture.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

const double neg_inf = -std::numeric_limits<double>::infinity();

}  // namespace

mixture_sample raw_mixture_sample(const double* x, int n, int tail_from) {
  mixture_sample s;
  s.tail_from = tail_from;
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double r = reduce_angle(x[i]);
    if (!std::isnan(r)) v.push_back(r);
  }
  std::sort(v.begin(), v.end());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!s.values.empty() && v[i] == s.values.back()) {
      s.counts.back() += 1;
    } else {
      s.values.push_back(v[i]);
      s.counts.push_back(1);
    }
  }
  s.total = static_cast<double>(v.size());
  return s;
}

mixture_sample grouped_mixture_sample(const double* x, int n, double w,
                                      double origin, int tail_from) {
  mixture_sample s;
  s.grouped = 1;
  s.tail_from = tail_from;
  s.bin_width = w;
  s.bin_origin = origin;
  const int m = bins_around(w);
  s.counts.assign(static_cast<std::size_t>(m), 0.0);
  if (m > 0) bin_angles(x, n, w, origin, m, s.counts.data());
  for (double c : s.counts) s.total += c;
  return s;
}

mixture_sample summarized_mixture_sample(const mixture_sample& raw, int values) {
  // The finest binning that keeps to `values` occupied bins: a wide
  // mixture fills the coarsest, a concentrated one is resolved as finely,
  // relative to its spread.
  int best = values;
  std::vector<int> bin_of(raw.values.size());
  for (int bins = 2 * values; bins <= 64 * values && bins <= max_bins; bins *= 2) {
    int occupied = 0;
    long long last = -1;
    for (double v : raw.values) {
      const long long b = static_cast<long long>(std::floor(v / (two_pi / bins) + 0.5)) % bins;
      // The values are sorted, so equal bins are neighbours, but for the
      // last value's bin, which may wrap onto bin 0.
      if (b != last) ++occupied;
      last = b;
    }
    if (occupied > values) break;
    best = bins;
  }
  mixture_sample s;
  s.tail_from = raw.tail_from;
  s.in_tasks = raw.in_tasks;
  s.total = raw.total;
  const double w = two_pi / best;
  std::vector<double> counts(static_cast<std::size_t>(best), 0.0);
  for (std::size_t i = 0; i < raw.values.size(); ++i) {
    const long long b = static_cast<long long>(std::floor(raw.values[i] / w + 0.5)) % best;
    counts[static_cast<std::size_t>(b)] += raw.counts[i];
  }
  for (int b = 0; b < best; ++b) {
    if (counts[static_cast<std::size_t>(b)] > 0) {
      s.values.push_back(b * w);
      s.counts.push_back(counts[static_cast<std::size_t>(b)]);
    }
  }
  return s;
}

bool component_admissible(const mixture_rules& rules, const mixture_component& c) {
  const double beta = std::exp(c.log_beta);
  // Negated conjunctions, so that a NaN is rejected.
  if (!rules.fixed_shape && !(rules.shape_min <= beta && beta <= rules.shape_max)) {
    return false;
  }
  if (!(std::fabs(c.W) <= rules.rate_bound && std::fabs(c.I) <= rules.rate_bound)) {
    return false;
  }
  if (!(std::fabs(c.mu) <= 1e3)) return false;
  if (rules.weight_rule == weight_rule_bound &&
      !(std::fabs(c.I - c.W) <= rules.weight_strength)) {
    return false;
  }
  return true;
}

double component_penalty(const mixture_rules& rules, const mixture_component& c) {
  fit_context ctx = {};
  ctx.weight_rule = rules.weight_rule;
  ctx.weight_strength = rules.weight_strength;
  ctx.width_strength = rules.width_strength;
  ctx.width_gap = rules.width_gap;
  return weight_rule_term(ctx, c.W, c.I) + width_penalty_term(ctx, c.W, c.I);
}

namespace {

// The terms of values [first, end) of one law.
void law_terms_range(const mixture_sample& s, const wrap_params& wp,
                     const side_masses& masses, const far_wraps* fw, int first, int end,
                     double* t) {
  if (s.grouped) {
    const double w = s.bin_width;
    for (int b = first; b < end; ++b) {
      if (!(s.counts[b] > 0)) {
        t[b] = 0;
        continue;
      }
      const double P = w >= two_pi ? 1
                                   : wrapped_cdf(bin_start(b, w, s.bin_origin), w, wp, masses,
                                                 s.tail_from);
      t[b] = P > 0 ? std::log(P) : neg_inf;
    }
    return;
  }
  if (fw) {
    wrapped_logpdf_far_block(s.values.data() + first, end - first, wp, s.tail_from, *fw,
                             t + first);
    return;
  }
  for (int i = first; i < end; ++i) t[i] = wrapped_logpdf(s.values[i], wp, s.tail_from);
}

// Values per task where a law's terms are spread over the team: a bin's
// arc costs about ten raw values' densities.
constexpr int bins_per_task = 32;
constexpr int values_per_task = 512;

}  // namespace

void law_terms(const mixture_sample& s, const wrap_params& wp, double W, double I,
               int fast, double* t) {
  const int m = s.size();
  const side_masses masses = wrap_side_masses(W, I);
  far_wraps fw;
  const far_wraps* far = nullptr;
  if (!s.grouped && fast && m >= far_wraps_from) {
    far_wraps_init(&fw, wp, s.tail_from, m / 2, 0);
    if (far_wraps_in_use(fw)) far = &fw;
  }
  const int per = s.grouped ? bins_per_task : values_per_task;
  if (s.in_tasks && m >= 4 * per) {
    // Each term depends on its value alone, so the split leaves the bits.
    const int blocks = (m + per - 1) / per;
#pragma omp taskloop grainsize(1) untied
    for (int b = 0; b < blocks; ++b) {
      const int end = (b + 1) * per < m ? (b + 1) * per : m;
      law_terms_range(s, wp, masses, far, b * per, end, t);
    }
    return;
  }
  law_terms_range(s, wp, masses, far, 0, m, t);
}

void mixture_component_terms(const mixture_sample& s, const mixture_component* comps,
                             int k, int fast, double* out) {
  for (int j = 0; j < k; ++j) {
    const mixture_component& c = comps[j];
    wrap_params wp;
    wrap_params_init(&wp, c.mu, c.W, c.I, std::exp(c.log_beta));
    law_terms(s, wp, c.W, c.I, fast, out + static_cast<std::size_t>(j) * s.size());
  }
}

double mixture_loglik_from_terms(const mixture_sample& s, const double* terms,
                                 const double* log_weights, int k, double* posterior) {
  const int m = s.size();
  double S = 0;
  for (int i = 0; i < m; ++i) {
    const double c = s.counts[i];
    if (!(c > 0)) {
      if (posterior) {
        for (int j = 0; j < k; ++j) posterior[static_cast<std::size_t>(j) * m + i] = 0;
      }
      continue;
    }
    double top = neg_inf;
    for (int j = 0; j < k; ++j) {
      const double a = log_weights[j] + terms[static_cast<std::size_t>(j) * m + i];
      if (a > top) top = a;
    }
    // No component reaches this value: the mixture gives it probability 0.
    if (!(top > neg_inf)) return neg_inf;
    double sum = 0;
    for (int j = 0; j < k; ++j) {
      sum += std::exp((log_weights[j] + terms[static_cast<std::size_t>(j) * m + i]) - top);
    }
    const double lse = top + std::log(sum);
    if (posterior) {
      for (int j = 0; j < k; ++j) {
        const std::size_t at = static_cast<std::size_t>(j) * m + i;
        posterior[at] = std::exp((log_weights[j] + terms[at]) - lse);
      }
    }
    S = S + c * lse;
  }
  return S;
}

}  // namespace pelorn
