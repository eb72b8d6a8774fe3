// The local search of a mixture: EM from a starting mixture, each
// component's step a short local search of its weighted log-likelihood,
// then a direct polish of the whole penalized log-likelihood until no small
// step of any single parameter raises it.
#include <cmath>
#include <limits>
#include <vector>

#include "likelihood/likelihood.h"
#include "likelihood/vector_search.h"
#include "mixture/mixture_search.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

const double neg_inf = -std::numeric_limits<double>::infinity();

// The component step's context: the sample's values with the weights of
// one component's posterior, and the rules of the component's search.
fit_context component_context(const mixture_sample& s, const mixture_rules& rules,
                              const double* weights) {
  fit_context ctx = {};
  ctx.tail_from = s.tail_from;
  ctx.symmetric = rules.symmetric;
  ctx.fixed_shape = rules.fixed_shape;
  ctx.shape_value = rules.shape_value;
  ctx.shape_min = rules.shape_min;
  ctx.shape_max = rules.shape_max;
  ctx.rate_bound = rules.rate_bound;
  ctx.weight_rule = rules.weight_rule;
  ctx.weight_strength = rules.weight_strength;
  ctx.width_strength = rules.width_strength;
  ctx.width_gap = rules.width_gap;
  if (s.grouped) {
    ctx.grouped = 1;
    ctx.counts = weights;
    ctx.n_bins = s.size();
    ctx.bin_width = s.bin_width;
    ctx.bin_origin = s.bin_origin;
  } else {
    ctx.angles = s.values.data();
    ctx.n_angles = s.size();
    ctx.distinct = s.values.data();
    ctx.n_distinct = s.size();
    ctx.weights = weights;
    ctx.far_wraps = 1;
  }
  return ctx;
}

int component_dimension(const mixture_rules& rules) {
  return 4 - rules.symmetric - rules.fixed_shape;
}

}  // namespace

mixture_workspace::mixture_workspace(const mixture_sample& sample, const mixture_rules& r,
                                     int components)
    : s(&sample), rules(&r), k(components),
      terms(static_cast<std::size_t>(components) * sample.size()),
      posterior(static_cast<std::size_t>(components) * sample.size()),
      step_weights(static_cast<std::size_t>(sample.size())) {}

double mixture_objective(mixture_workspace* ws, const double* weights,
                         const mixture_component* comps, int fast, double* loglik) {
  const int k = ws->k;
  double penalty = 0;
  std::vector<double> logw(static_cast<std::size_t>(k));
  for (int j = 0; j < k; ++j) {
    if (!component_admissible(*ws->rules, comps[j])) return neg_inf;
    penalty += component_penalty(*ws->rules, comps[j]);
    logw[j] = std::log(weights[j]);
  }
  mixture_component_terms(*ws->s, comps, k, fast, ws->terms.data());
  ws->evaluations += k;
  const double L = mixture_loglik_from_terms(*ws->s, ws->terms.data(), logw.data(), k,
                                             ws->posterior.data());
  if (loglik) *loglik = L;
  const double f = L + penalty;
  return std::isfinite(f) ? f : neg_inf;
}

double run_em(mixture_workspace* ws, double* weights, mixture_component* comps,
              int max_iterations) {
  const mixture_sample& s = *ws->s;
  const int k = ws->k, m = s.size();
  const int d = component_dimension(*ws->rules);
  double f = mixture_objective(ws, weights, comps, 1, nullptr);
  if (!(f > neg_inf)) return f;
  for (int it = 0; it < max_iterations; ++it) {
    // The posterior of the objective just evaluated is the E step; the
    // component steps below leave it as it is.
    const std::vector<double>& post = ws->posterior;
    for (int j = 0; j < k; ++j) {
      double nj = 0;
      for (int i = 0; i < m; ++i) {
        const double w = s.counts[i] * post[static_cast<std::size_t>(j) * m + i];
        ws->step_weights[i] = w;
        nj += w;
      }
      // A component that holds no angle keeps a weight the logs can take;
      // the rules' penalties keep its step bounded.
      weights[j] = nj > 0 ? nj / s.total : 1e-300;
      const fit_context ctx = component_context(s, *ws->rules, ws->step_weights.data());
      double x[4] = {0, 0, 0, 0};
      pack_search_vector(ctx, comps[j].mu, comps[j].W, comps[j].I, comps[j].log_beta, x);
      // A short search: the step need only raise the component's part,
      // and the next E step moves its target anyway.
      int evals = 0;
      local_minimize_step(ctx, x, d, it == 0 ? 0.05 : 0.01, 8 * (d + 1), 1e-8, 1e-9,
                          &evals);
      ws->evaluations += evals;
      unpack_search_vector(ctx, x, &comps[j].mu, &comps[j].W, &comps[j].I,
                           &comps[j].log_beta);
    }
    double total = 0;
    for (int j = 0; j < k; ++j) total += weights[j];
    for (int j = 0; j < k; ++j) weights[j] /= total;
    const double g = mixture_objective(ws, weights, comps, 1, nullptr);
    ws->iterations = it + 1;
    if (!(g > neg_inf)) return g;
    const double gain = g - f;
    f = g;
    if (gain <= 1e-6 * (1 + std::fabs(g))) break;
  }
  return f;
}

// ---- the direct polish --------------------------------------------------

int mixture_dimension(const mixture_rules& rules, int k) {
  return k * component_dimension(rules) + (k - 1);
}

void pack_mixture(const mixture_rules& rules, const double* weights,
                  const mixture_component* comps, int k, double* x) {
  int at = 0;
  for (int j = 0; j < k; ++j) {
    x[at++] = comps[j].mu;
    x[at++] = comps[j].W;
    if (!rules.symmetric) x[at++] = comps[j].I;
    if (!rules.fixed_shape) x[at++] = comps[j].log_beta;
  }
  // Log-odds of each weight against the last one's.
  for (int j = 0; j + 1 < k; ++j) x[at++] = std::log(weights[j]) - std::log(weights[k - 1]);
}

void unpack_mixture(const mixture_rules& rules, const double* x, int k, double* weights,
                    mixture_component* comps) {
  int at = 0;
  for (int j = 0; j < k; ++j) {
    comps[j].mu = x[at++];
    comps[j].W = x[at++];
    comps[j].I = rules.symmetric ? comps[j].W : x[at++];
    comps[j].log_beta = rules.fixed_shape ? std::log(rules.shape_value) : x[at++];
  }
  double top = 0;
  for (int j = 0; j + 1 < k; ++j) top = std::fmax(top, x[at + j]);
  double sum = std::exp(-top);
  for (int j = 0; j + 1 < k; ++j) sum += std::exp(x[at + j] - top);
  for (int j = 0; j + 1 < k; ++j) weights[j] = std::exp(x[at + j] - top) / sum;
  weights[k - 1] = std::exp(-top) / sum;
}

double polish_value(mixture_workspace* ws, const double* x) {
  const int k = ws->k;
  std::vector<double> w(static_cast<std::size_t>(k));
  std::vector<mixture_component> c(static_cast<std::size_t>(k));
  unpack_mixture(*ws->rules, x, k, w.data(), c.data());
  const double f = mixture_objective(ws, w.data(), c.data(), ws->fast, nullptr);
  // Every impossible point shares one flat value, as in single fits.
  return f > neg_inf ? -f : objective_penalty;
}

namespace {



// For a cusp the maximum in its location sits on a data value: tries the
// two nearest values on each side of each cusp's location, with the rest
// held, and from the best of them walks on from value to value in the
// same direction while that raises the objective, as the maximum of a
// dense sample may lie several values away. Keeps what raises it.
bool anchor_cusps(mixture_workspace* ws, std::vector<double>& x, double* value) {
  const mixture_sample& s = *ws->s;
  if (s.grouped || s.size() == 0) return false;
  const mixture_rules& rules = *ws->rules;
  const int per = component_dimension(rules);
  const int m = s.size();
  bool moved = false;
  for (int j = 0; j < ws->k; ++j) {
    const double log_beta =
        rules.fixed_shape ? std::log(rules.shape_value) : x[j * per + per - 1];
    if (!(log_beta <= 0)) continue;
    const double mu = reduce_angle(x[j * per]);
    int hi = 0;
    while (hi < m && s.values[hi] < mu) ++hi;
    // The value in the turn of the current location, so that the other
    // parameters keep their meaning.
    auto at_value = [&](int i) {
      std::vector<double> y = x;
      const int wrapped = ((i % m) + m) % m;
      y[j * per] = x[j * per] + std::remainder(s.values[wrapped] - x[j * per], two_pi);
      return y;
    };
    auto value_of = [ws](const double* y) { return polish_value(ws, y); };
    if (walk_to_best_value(value_of, at_value, hi, m, x, value)) moved = true;
  }
  return moved;
}

}  // namespace

namespace {

// One component's parameters searched on the whole objective with the
// others held: their terms stay in the workspace, so that a point costs one
// component's terms. Leaves the workspace's terms those of the result.
double search_component(mixture_workspace* ws, double* weights, mixture_component* comps,
                        int j, double step) {
  const mixture_sample& s = *ws->s;
  const mixture_rules& rules = *ws->rules;
  const int k = ws->k, m = s.size();
  const int per = component_dimension(rules);
  std::vector<double> logw(static_cast<std::size_t>(k));
  double held = 0;
  for (int i = 0; i < k; ++i) {
    logw[i] = std::log(weights[i]);
    if (i != j) held += component_penalty(rules, comps[i]);
  }
  double* slice = ws->terms.data() + static_cast<std::size_t>(j) * m;
  auto unpack = [&](const double* x, mixture_component* c) {
    c->mu = x[0];
    c->W = x[1];
    c->I = rules.symmetric ? x[1] : x[2];
    c->log_beta = rules.fixed_shape ? std::log(rules.shape_value) : x[per - 1];
  };
  auto value = [&](const double* x) {
    mixture_component c;
    unpack(x, &c);
    if (!component_admissible(rules, c)) return objective_penalty;
    mixture_component_terms(s, &c, 1, ws->fast, slice);
    ws->evaluations += 1;
    const double f = mixture_loglik_from_terms(s, ws->terms.data(), logw.data(), k, nullptr) +
                     (held + component_penalty(rules, c));
    return std::isfinite(f) ? -f : objective_penalty;
  };
  std::vector<double> x(static_cast<std::size_t>(per));
  x[0] = comps[j].mu;
  x[1] = comps[j].W;
  if (!rules.symmetric) x[2] = comps[j].I;
  if (!rules.fixed_shape) x[per - 1] = comps[j].log_beta;
  const double best = simplex_search(value, x, step, 40 * per, 1e-10);
  unpack(x.data(), &comps[j]);
  mixture_component_terms(s, &comps[j], 1, ws->fast, slice);
  ws->evaluations += 1;
  return best < objective_penalty ? -best : neg_inf;
}



}  // namespace

double polish_mixture(mixture_workspace* ws, double* weights, mixture_component* comps,
                      double step, int rounds) {
  const int k = ws->k;
  ws->converged = 0;
  double f = mixture_objective(ws, weights, comps, ws->fast, nullptr);
  if (!(f > neg_inf)) return f;
  // A round of searches of one component at a time first: cheap, as a
  // point costs one component's terms, and it takes the larger steps
  // that are left after EM.
  for (int j = 0; j < k; ++j) search_component(ws, weights, comps, j, step);
  std::vector<double> x(static_cast<std::size_t>(mixture_dimension(*ws->rules, k)));
  pack_mixture(*ws->rules, weights, comps, k, x.data());
  double value = -f;
  auto at = [ws](const double* y) { return polish_value(ws, y); };
  for (int check = 0; check < rounds; ++check) {
    // Where the steps found more, a kink may hold the quasi-Newton search
    // (a cusp's location between data values): a simplex search first.
    if (check > 0) {
      value = simplex_search(at, x, 1e-3, 100 * static_cast<int>(x.size()), 1e-10);
    }
    // A cusp's location is a kink of the objective, which would stall the
    // quasi-Newton search: it is held there, and the anchoring and the
    // single steps below move it.
    std::vector<char> held(x.size(), 0);
    const int per = component_dimension(*ws->rules);
    for (int j = 0; j < k; ++j) {
      const double log_beta =
          ws->rules->fixed_shape ? std::log(ws->rules->shape_value) : x[j * per + per - 1];
      held[j * per] = log_beta <= 0;
    }
    value = quasi_newton(at, x, held, 200);
    // The local maximum to tolerance: no cusp's location at a nearby data
    // value and no small step of any single parameter raises the objective
    // by more than 1e-6.
    const bool anchored = anchor_cusps(ws, x, &value);
    const bool stepped = coordinate_step(at, x, &value, 1e-6);
    if (!anchored && !stepped) {
      ws->converged = 1;
      break;
    }
  }
  unpack_mixture(*ws->rules, x.data(), k, weights, comps);
  f = mixture_objective(ws, weights, comps, ws->fast, nullptr);
  return f;
}

}  // namespace pelorn
