// The joint fit of several groups: the groups' own fits and the fit of the
// pooled sample give the starts; from each, rounds of searches of one
// group's separate parameters at a time (a point costs that group only)
// and of the shared ones, then a quasi-Newton polish of the whole vector
// with a cusp's location tried at the data angles nearest it, until no
// single small step raises the objective.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "groups/groups.h"
#include "likelihood/limits.h"
#include "likelihood/vector_search.h"
#include "wrapped/wrapped.h"

namespace pelorn {

namespace {

const double neg_inf = -std::numeric_limits<double>::infinity();

// Where each parameter's values sit in the joint search vector: the block
// of mu, then of log sigma, of the log-odds of the weight and of log beta;
// a shared parameter has one slot, a separate one a slot per group.
struct vector_layout {
  int kind[4];
  int G;
  int offset[4];
  int size;
  int slot(int k, int g) const {
    return offset[k] + (kind[k] == parameter_separate ? g : 0);
  }
};

vector_layout make_layout(const int kind[4], int G) {
  vector_layout L;
  L.G = G;
  int at = 0;
  for (int k = 0; k < 4; ++k) {
    L.kind[k] = kind[k];
    L.offset[k] = at;
    at += kind[k] == parameter_separate ? G : (kind[k] == parameter_shared ? 1 : 0);
  }
  L.size = at;
  return L;
}

// log(1 + e^t) without overflow.
double softplus(double t) {
  return t > 0 ? t + std::log1p(std::exp(-t)) : std::log1p(std::exp(t));
}

// A group's law in the single fit's terms.
struct law_point {
  double mu, W, I, beta;
};

// Log sigma and the weight's log-odds t = W - I carry a shared scale or
// weight whatever the other parameter does; W = log p - log sigma and
// I = log(1 - p) - log sigma, with log p = -softplus(-t).
law_point law_from(double mu, double log_sigma, double t, double beta) {
  return {mu, -softplus(-t) - log_sigma, -softplus(t) - log_sigma, beta};
}

// The group's four search values (mu, log sigma, t, log beta) from a law.
void search_values(const fit_result& r, double v[4]) {
  const double W = r.log_rate_right, I = r.log_rate_left;
  const double hi = W > I ? W : I, lo = W > I ? I : W;
  v[0] = r.mu;
  v[1] = -(hi + std::log1p(std::exp(lo - hi)));
  v[2] = W - I;
  v[3] = std::log(r.beta);
}

struct joint_problem {
  const std::vector<group_sample>* groups;
  vector_layout L;
  double shape_fixed;
};

// Group g's law at the search vector x, whose slots of g's separate
// parameters are taken from y instead where y is not null (y in the order
// of those parameters): a group's search reads no other group's slots.
law_point point_of(const joint_problem& P, const double* x, int g, const double* y) {
  const vector_layout& L = P.L;
  double v[4];
  int used = 0;
  for (int k = 0; k < 4; ++k) {
    if (L.kind[k] == parameter_held) {
      v[k] = 0;
    } else if (y && L.kind[k] == parameter_separate) {
      v[k] = y[used++];
    } else {
      v[k] = x[L.slot(k, g)];
    }
  }
  // A held shape is the caller's number itself, not exp(log()) of it.
  const double beta = L.kind[3] == parameter_held ? P.shape_fixed : std::exp(v[3]);
  return law_from(v[0], v[1], v[2], beta);
}

// The group's log-likelihood at q, or -infinity outside the box of the
// search (and the weight's bound where the rule is one).
double group_loglik(const fit_context& ctx, const law_point& q) {
  if (!ctx.fixed_shape && !(ctx.shape_min <= q.beta && q.beta <= ctx.shape_max)) {
    return neg_inf;
  }
  if (!(std::fabs(q.W) <= ctx.rate_bound && std::fabs(q.I) <= ctx.rate_bound)) return neg_inf;
  if (ctx.weight_rule == weight_rule_bound && !(std::fabs(q.I - q.W) <= ctx.weight_strength)) {
    return neg_inf;
  }
  return context_loglik(ctx, q.mu, q.W, q.I, q.beta);
}

// The weight's penalty counts once per estimated weight: once for a shared
// one, so that a shared weight is estimated as the pooled fit estimates it.
bool penalty_per_group(const joint_problem& P) {
  return P.L.kind[2] == parameter_separate &&
         (*P.groups)[0].ctx.weight_rule == weight_rule_penalty;
}
bool penalty_once(const joint_problem& P) {
  return P.L.kind[2] == parameter_shared &&
         (*P.groups)[0].ctx.weight_rule == weight_rule_penalty;
}

// The negated penalized joint log-likelihood, objective_penalty where a
// group's is impossible; groups are added in their order.
double joint_value(const joint_problem& P, const double* x, int* evaluations) {
  const std::vector<group_sample>& gs = *P.groups;
  double total = 0;
  law_point first = {};
  for (int g = 0; g < P.L.G; ++g) {
    const law_point q = point_of(P, x, g, nullptr);
    if (g == 0) first = q;
    const double l = group_loglik(gs[g].ctx, q);
    ++*evaluations;
    if (!(l > neg_inf)) return objective_penalty;
    total += l;
    if (penalty_per_group(P)) total += weight_rule_term(gs[g].ctx, q.W, q.I);
  }
  if (penalty_once(P)) total += weight_rule_term(gs[0].ctx, first.W, first.I);
  return std::isfinite(total) ? -total : objective_penalty;
}

// The negated penalized log-likelihood of group g alone, its separate
// parameters at y and the rest as in x.
double group_value(const joint_problem& P, const double* x, int g, const double* y,
                   int* evaluations) {
  const fit_context& ctx = (*P.groups)[g].ctx;
  const law_point q = point_of(P, x, g, y);
  double l = group_loglik(ctx, q);
  ++*evaluations;
  if (!(l > neg_inf)) return objective_penalty;
  if (penalty_per_group(P)) l += weight_rule_term(ctx, q.W, q.I);
  return std::isfinite(l) ? -l : objective_penalty;
}

std::vector<int> slots_of_kind(const vector_layout& L, int kind, int g) {
  std::vector<int> s;
  for (int k = 0; k < 4; ++k) {
    if (L.kind[k] == kind) s.push_back(L.slot(k, g));
  }
  return s;
}

bool finite_fit(const fit_result& r) {
  return std::isfinite(r.loglik) && std::isfinite(r.mu) && std::isfinite(r.log_rate_right) &&
         std::isfinite(r.log_rate_left) && std::isfinite(r.beta);
}

// The separate parameters of a law in the order of a group's block.
std::vector<double> separate_values(const vector_layout& L, const fit_result& r) {
  double v[4];
  search_values(r, v);
  std::vector<double> y;
  for (int k = 0; k < 4; ++k) {
    if (L.kind[k] == parameter_separate) y.push_back(v[k]);
  }
  return y;
}

// Rounds of a short simplex search of each group's separate parameters
// (groups as tasks) and then of the shared ones, until a round gains next
// to nothing. Before the first, each group's block moves to the best of
// the candidate laws' values where that is better than its start: a
// group's own law can be far from the best one at other shared values (a
// one-sided law at another location). Returns the value at x, overwritten
// with the end.
double block_rounds(const joint_problem& P, std::vector<double>& x,
                    const std::vector<fit_result>& candidates, int rounds, int nested,
                    int* evaluations) {
  const vector_layout& L = P.L;
  const int G = L.G;
  double f = joint_value(P, x.data(), evaluations);
  if (!(f < objective_penalty)) return f;
  const std::vector<int> shared = slots_of_kind(L, parameter_shared, 0);
  const int per_group = static_cast<int>(slots_of_kind(L, parameter_separate, 0).size());
  std::vector<int> counts(static_cast<std::size_t>(G), 0);
  for (int r = 0; r < rounds; ++r) {
    // Large steps first, where the start is a group's own fit or the
    // pooled one; then steps of the size left.
    const double step = r == 0 ? 0.05 : 0.01;
    if (per_group > 0) {
      double* xs = x.data();
      int* cs = counts.data();
#pragma omp taskloop grainsize(1) untied if (nested) \
    shared(P, xs, cs, step, per_group, candidates, r)
      for (int g = 0; g < G; ++g) {
        const std::vector<int> mine = slots_of_kind(P.L, parameter_separate, g);
        std::vector<double> y(static_cast<std::size_t>(per_group));
        for (int i = 0; i < per_group; ++i) y[i] = xs[mine[i]];
        auto value = [&](const double* z) { return group_value(P, xs, g, z, &cs[g]); };
        if (r == 0) {
          double at = value(y.data());
          for (const fit_result& c : candidates) {
            if (!finite_fit(c)) continue;
            const std::vector<double> z = separate_values(P.L, c);
            const double v = value(z.data());
            if (v < at) {
              at = v;
              y = z;
            }
          }
        }
        simplex_search(value, y, step, 200 * per_group, 1e-10);
        for (int i = 0; i < per_group; ++i) xs[mine[i]] = y[i];
      }
    }
    if (!shared.empty()) {
      std::vector<double> y(shared.size());
      for (std::size_t i = 0; i < shared.size(); ++i) y[i] = x[shared[i]];
      std::vector<double> z = x;
      auto value = [&](const double* v) {
        for (std::size_t i = 0; i < shared.size(); ++i) z[shared[i]] = v[i];
        return joint_value(P, z.data(), evaluations);
      };
      simplex_search(value, y, step, 200 * static_cast<int>(shared.size()), 1e-10);
      for (std::size_t i = 0; i < shared.size(); ++i) x[shared[i]] = y[i];
    }
    const double f_new = joint_value(P, x.data(), evaluations);
    const bool quiet = !(f - f_new > 1e-9 * (1 + std::fabs(f)));
    f = f_new < f ? f_new : f;
    if (quiet) break;
  }
  for (int g = 0; g < G; ++g) *evaluations += counts[g];
  return f;
}

// Whether group g's law at x has a cusp on raw angles, where the
// likelihood has a kink at every data angle.
bool cusp_of(const joint_problem& P, const std::vector<double>& x, int g) {
  const group_sample& s = (*P.groups)[g];
  return !s.ctx.grouped && point_of(P, x.data(), g, nullptr).beta <= 1;
}

// The groups whose location sits in the location's slot j.
std::vector<int> groups_of_location(const joint_problem& P, int j) {
  std::vector<int> out;
  for (int g = 0; g < P.L.G; ++g) {
    if (P.L.slot(0, g) == j) out.push_back(g);
  }
  return out;
}

// For a cusp the maximum in its location sits on a data angle: each
// location slot whose groups include a cusp is tried at the two data
// angles nearest it on each side (of those groups), and from the best of
// them walks on while that raises the objective. Keeps what raises it.
bool anchor_locations(const joint_problem& P, std::vector<double>& x, double* value,
                      int* evaluations) {
  const vector_layout& L = P.L;
  const int n_slots = L.kind[0] == parameter_separate ? L.G : 1;
  bool moved = false;
  for (int j = L.offset[0]; j < L.offset[0] + n_slots; ++j) {
    std::vector<double> values;
    for (int g : groups_of_location(P, j)) {
      if (!cusp_of(P, x, g)) continue;
      const std::vector<double>& v = (*P.groups)[g].sorted;
      values.insert(values.end(), v.begin(), v.end());
    }
    if (values.empty()) continue;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const int m = static_cast<int>(values.size());
    const double mu = reduce_angle(x[j]);
    int hi = 0;
    while (hi < m && values[hi] < mu) ++hi;
    auto try_at = [&](int i) {
      std::vector<double> y = x;
      y[j] = values[((i % m) + m) % m];
      return y;
    };
    auto value_of = [&](const double* y) { return joint_value(P, y, evaluations); };
    if (walk_to_best_value(value_of, try_at, hi, m, x, value)) moved = true;
  }
  return moved;
}

// Quasi-Newton rounds over the whole vector, each followed by the cusps'
// locations tried at data angles and single steps of every parameter;
// converged where neither raises the objective.
double polish_joint(const joint_problem& P, std::vector<double>& x, int* evaluations,
                    int* converged) {
  auto value = [&](const double* y) { return joint_value(P, y, evaluations); };
  double f = value(x.data());
  *converged = 0;
  if (!(f < objective_penalty)) return f;
  const int d = static_cast<int>(x.size());
  for (int check = 0; check < 4; ++check) {
    // After a step found more, a kink may hold the quasi-Newton search
    // (a cusp's location between data angles): a simplex search first.
    if (check > 0) f = simplex_search(value, x, 1e-3, 100 * d, 1e-10);
    // A cusp's location is a kink of the objective: held during the
    // quasi-Newton steps, moved by the anchoring and the single steps.
    std::vector<char> held(static_cast<std::size_t>(d), 0);
    for (int g = 0; g < P.L.G; ++g) {
      if (cusp_of(P, x, g)) held[P.L.slot(0, g)] = 1;
    }
    f = quasi_newton(value, x, held, 200);
    const bool anchored = anchor_locations(P, x, &f, evaluations);
    const bool stepped = coordinate_step(value, x, &f, 1e-6);
    if (!anchored && !stepped) {
      *converged = 1;
      break;
    }
  }
  return f;
}

// The search vector of the laws in `from` (one record per group; a shared
// parameter from the record of group `shared_from`, or of `pooled` where
// that is null).
std::vector<double> start_vector(const vector_layout& L, const std::vector<fit_result>& from,
                                 const fit_result* pooled, int shared_from) {
  std::vector<double> x(static_cast<std::size_t>(L.size));
  for (int g = 0; g < L.G; ++g) {
    double v[4];
    search_values(from[g], v);
    double s[4];
    search_values(pooled ? *pooled : from[shared_from], s);
    for (int k = 0; k < 4; ++k) {
      if (L.kind[k] == parameter_separate) x[L.slot(k, g)] = v[k];
      if (L.kind[k] == parameter_shared) x[L.slot(k, g)] = s[k];
    }
  }
  return x;
}

void build_group(group_sample* gs, const double* x, int n, const groups_settings& s,
                 int nested) {
  gs->angles.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) gs->angles[i] = reduce_angle(x[i]);
  fit_context& ctx = gs->ctx;
  ctx = {};
  ctx.angles = gs->angles.data();
  ctx.n_angles = n;
  ctx.symmetric = s.symmetric;
  ctx.tail_from = s.tail_from;
  ctx.fixed_shape = s.shape_fixed > 0 ? 1 : 0;
  ctx.shape_value = s.shape_fixed;
  ctx.shape_min = s.shape_min;
  ctx.shape_max = shape_max_for(s.grouped);
  ctx.rate_bound = rate_bound_for(s.grouped, s.shape_min, s.shape_fixed);
  ctx.nested = nested;
  ctx.weight_rule = s.options.weight_rule;
  ctx.weight_strength = s.options.weight_strength;
  if (s.grouped) {
    const int m = bins_around(s.bin_width);
    gs->counts.assign(static_cast<std::size_t>(m), 0.0);
    if (m > 0) bin_angles(x, n, s.bin_width, s.bin_origin, m, gs->counts.data());
    ctx.grouped = 1;
    ctx.counts = gs->counts.data();
    ctx.n_bins = m;
    ctx.bin_width = s.bin_width;
    ctx.bin_origin = s.bin_origin;
    return;
  }
  ctx.far_wraps = 1;
  gs->distinct.resize(static_cast<std::size_t>(n));
  gs->distinct_of.resize(static_cast<std::size_t>(n));
  const int m = n > 0 ? distinct_angles(gs->angles.data(), n, gs->distinct.data(),
                                        gs->distinct_of.data())
                      : 0;
  if (m > 0) {
    gs->distinct.resize(static_cast<std::size_t>(m));
    ctx.distinct = gs->distinct.data();
    ctx.n_distinct = m;
    ctx.distinct_of = gs->distinct_of.data();
    gs->sorted = gs->distinct;
  } else {
    gs->sorted = gs->angles;
    std::sort(gs->sorted.begin(), gs->sorted.end());
    gs->sorted.erase(std::unique(gs->sorted.begin(), gs->sorted.end()), gs->sorted.end());
  }
}

void fail_all(groups_fit* out, int G) {
  out->groups.assign(static_cast<std::size_t>(G), fit_result());
  for (fit_result& r : out->groups) fit_result_fail(&r);
  out->objective = std::numeric_limits<double>::quiet_NaN();
  out->converged = 0;
}

}  // namespace

groups_fit fit_groups(const double* x, const int* sizes, int G, const int kind_in[4],
                      const groups_settings& settings, int nested) {
  groups_fit out;
  int kind[4];
  for (int k = 0; k < 4; ++k) kind[k] = kind_in[k];
  if (settings.symmetric) kind[2] = parameter_held;
  if (settings.shape_fixed > 0) kind[3] = parameter_held;
  // The location and the scale are always estimated.
  if (kind[0] == parameter_held) kind[0] = parameter_shared;
  if (kind[1] == parameter_held) kind[1] = parameter_shared;
  if (G <= 0) return out;
  std::vector<int> start(static_cast<std::size_t>(G) + 1, 0);
  for (int g = 0; g < G; ++g) {
    if (sizes[g] <= 0) {
      fail_all(&out, G);
      return out;
    }
    start[g + 1] = start[g] + sizes[g];
  }
  const int total = start[G];

  std::vector<group_sample> gs(static_cast<std::size_t>(G));
  for (int g = 0; g < G; ++g) build_group(&gs[g], x + start[g], sizes[g], settings, nested);
  if (settings.grouped && gs[0].ctx.n_bins == 0) {
    fail_all(&out, G);
    return out;
  }

  bool any_shared = false, any_separate = false;
  for (int k = 0; k < 4; ++k) {
    any_shared = any_shared || kind[k] == parameter_shared;
    any_separate = any_separate || kind[k] == parameter_separate;
  }

  // The groups' own fits (records 0 to G - 1) and the pooled fit (record
  // G), each as a single fit makes it, as tasks: the starts of the search,
  // and the answer itself where every parameter is separate or shared.
  std::vector<fit_result> own(static_cast<std::size_t>(G) + 1);
  const groups_settings& s = settings;
  fit_result* own_fits = own.data();
  const int* first = start.data();
  const int n_fits = G + 1;
#pragma omp taskloop grainsize(1) untied if (nested) shared(own_fits, first, s, x)
  for (int j = 0; j < n_fits; ++j) {
    const bool pooled = j == G;
    fit_one_with(pooled ? x : x + first[j], pooled ? total : sizes[j], s.grouped,
                 s.bin_width, s.bin_origin, s.shape_min, s.symmetric, s.shape_fixed,
                 s.radius, s.tail_from, nullptr, 0, nested, s.options, &own_fits[j]);
  }
  for (int j = 0; j <= G; ++j) {
    if (std::isfinite(own[j].evaluations)) out.evaluations += own[j].evaluations;
    if (std::isfinite(own[j].n_starts)) out.n_starts += own[j].n_starts;
  }

  joint_problem P;
  P.groups = &gs;
  P.L = make_layout(kind, G);
  P.shape_fixed = settings.shape_fixed;
  const fit_result& pooled = own[G];
  std::vector<fit_result> own_groups(own.begin(), own.begin() + G);

  // Starts: the pooled law for every group; the groups' own laws with the
  // shared parameters from the pooled fit, or from each group's own.
  std::vector<std::vector<double>> starts;
  const bool own_ok = std::all_of(own_groups.begin(), own_groups.end(), finite_fit);
  if (finite_fit(pooled)) {
    starts.push_back(start_vector(P.L, std::vector<fit_result>(G, pooled), &pooled, 0));
    if (own_ok && any_separate) starts.push_back(start_vector(P.L, own_groups, &pooled, 0));
  }
  if (own_ok && any_shared) {
    for (int h = 0; h < G; ++h) starts.push_back(start_vector(P.L, own_groups, nullptr, h));
  }
  const int S = static_cast<int>(starts.size());
  out.n_starts += S;
  std::vector<double> value(static_cast<std::size_t>(S), objective_penalty);
  std::vector<int> counts(static_cast<std::size_t>(S), 0);
  std::vector<std::vector<double>>* st = &starts;
  const std::vector<fit_result>* cands = &own;
  double* vs = value.data();
  int* cs = counts.data();
#pragma omp taskloop grainsize(1) untied if (nested) shared(P, st, vs, cs, cands)
  for (int i = 0; i < S; ++i) vs[i] = block_rounds(P, (*st)[i], *cands, 6, nested, &cs[i]);
  int evals = 0;
  for (int i = 0; i < S; ++i) evals += counts[i];

  // The best two distinct ends are polished; ties keep the earlier.
  int pick[2];
  const int n_pick = select_candidates(value.data(), S, HUGE_VAL, 2, pick);
  std::vector<int> conv(2, 0), pcounts(2, 0);
  std::vector<double> pvalue(2, objective_penalty);
  int* pc = pcounts.data();
  int* cv = conv.data();
  double* pv = pvalue.data();
  const int* pk = pick;
#pragma omp taskloop grainsize(1) untied if (nested) shared(P, st, pc, cv, pv, pk, value)
  for (int i = 0; i < n_pick; ++i) {
    if (!(value[pk[i]] < objective_penalty)) continue;
    pv[i] = polish_joint(P, (*st)[pk[i]], &pc[i], &cv[i]);
  }
  std::vector<double> best;
  int chosen = -1;
  for (int i = 0; i < n_pick; ++i) {
    evals += pcounts[i];
    if (!(pvalue[i] < objective_penalty)) continue;
    if (chosen < 0 || pvalue[i] < pvalue[chosen] - 1e-9) chosen = i;
  }
  if (chosen >= 0) {
    best = starts[pick[chosen]];
    out.converged = conv[chosen];
  }

  // With every parameter separate the answer is each group's own fit, and
  // with all shared the pooled fit, record for record, unless the search
  // found more than rounding beyond it (a single fit's search can miss a
  // maximum that another group's law, or the pooled one, starts next to).
  if (!any_shared || !any_separate) {
    auto settle = [&](const std::vector<fit_result>& laws) {
      std::vector<double> mine = start_vector(P.L, laws, any_shared ? &laws[0] : nullptr, 0);
      double f = joint_value(P, mine.data(), &evals);
      auto value_of = [&](const double* y) { return joint_value(P, y, &evals); };
      std::vector<double> probe = mine;
      out.converged = f < objective_penalty && !coordinate_step(value_of, probe, &f, 1e-6);
      out.groups = laws;
      best = mine;
    };
    if (!any_shared && own_ok) {
      // The groups are independent: each keeps its own fit unless the
      // search's law of it is better.
      std::vector<fit_result> laws = own_groups;
      for (int g = 0; g < G && !best.empty(); ++g) {
        const std::vector<double> y = separate_values(P.L, own_groups[g]);
        const double own_value = group_value(P, best.data(), g, y.data(), &evals);
        const double found = group_value(P, best.data(), g, nullptr, &evals);
        if (found < own_value - 1e-6) {
          const law_point q = point_of(P, best.data(), g, nullptr);
          fit_result_set_estimate(&laws[g], q.mu, q.W, q.I, q.beta);
        }
      }
      settle(laws);
    } else if (!any_separate && finite_fit(pooled)) {
      std::vector<fit_result> laws(static_cast<std::size_t>(G), pooled);
      const std::vector<double> mine = start_vector(P.L, laws, &pooled, 0);
      const double pooled_value = joint_value(P, mine.data(), &evals);
      if (best.empty() || !(joint_value(P, best.data(), &evals) < pooled_value - 1e-6)) {
        settle(laws);
      }
    }
  }
  out.evaluations += evals;

  if (best.empty()) {
    const double e = out.evaluations, n = out.n_starts;
    fail_all(&out, G);
    out.evaluations = e;
    out.n_starts = n;
    return out;
  }

  // The records: each group's law at the joint estimate with its plain
  // log-likelihood from the exact series, and the bounds it touches.
  if (out.groups.empty()) {
    out.groups.assign(static_cast<std::size_t>(G), fit_result());
    for (int g = 0; g < G; ++g) {
      const law_point q = point_of(P, best.data(), g, nullptr);
      fit_result_set_estimate(&out.groups[g], q.mu, q.W, q.I, q.beta);
      // A shared scale or weight derived from each group's log-rates would
      // differ in its last bits where the other of the two is separate: it
      // is written from its own slot, one number for every group.
      if (kind[1] == parameter_shared) out.groups[g].sigma = std::exp(best[P.L.slot(1, g)]);
      if (kind[2] == parameter_shared) {
        out.groups[g].p = 1 / (1 + std::exp(-best[P.L.slot(2, g)]));
      }
    }
  }
  double objective = 0;
  bool once = penalty_once(P);
  for (int g = 0; g < G; ++g) {
    fit_result& r = out.groups[g];
    fit_context exact = gs[g].ctx;
    exact.far_wraps = 0;
    r.loglik = context_loglik(exact, r.mu, r.log_rate_right, r.log_rate_left, r.beta);
    objective += r.loglik;
    if (penalty_per_group(P) || (once && g == 0)) {
      objective += weight_rule_term(exact, r.log_rate_right, r.log_rate_left);
    }
    const fit_context& c = gs[g].ctx;
    r.beta_at_min = !c.fixed_shape && at_shape_min(r.beta, c.shape_min) ? 1 : 0;
    r.beta_at_max = !c.fixed_shape && at_shape_max(r.beta, c.shape_max) ? 1 : 0;
    const double rate = std::fmax(std::fabs(r.log_rate_left), std::fabs(r.log_rate_right));
    r.rate_at_bound = at_rate_bound(rate, c.rate_bound) ? 1 : 0;
    r.evaluations = out.evaluations;
    r.n_starts = out.n_starts;
  }
  out.objective = objective;
  return out;
}

}  // namespace pelorn
