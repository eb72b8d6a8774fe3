// Nelder-Mead simplex search on the fit objective, with the standard
// coefficients (reflection 1, expansion 2, contraction 1/2, shrink 1/2).
// Everything lives in fixed rows of four doubles on the stack, so many
// searches can run at once from tasks without allocating.
#include <cmath>

#include "likelihood/likelihood.h"

namespace pelorn {

namespace {

constexpr int max_dim = 4;

struct simplex {
  double v[max_dim + 1][max_dim];
  double f[max_dim + 1];
};

void copy_row(double* to, const double* from) {
  for (int j = 0; j < max_dim; ++j) to[j] = from[j];
}

// Stable insertion sort by value: a vertex passes its predecessor only when
// strictly smaller, so among ties the older vertex keeps its place and the
// outcome does not depend on how equal values happen to be arranged.
void sort_vertices(simplex* s, int d) {
  for (int i = 1; i <= d; ++i) {
    double row[max_dim];
    copy_row(row, s->v[i]);
    const double fi = s->f[i];
    int k = i;
    while (k > 0 && fi < s->f[k - 1]) {
      copy_row(s->v[k], s->v[k - 1]);
      s->f[k] = s->f[k - 1];
      --k;
    }
    copy_row(s->v[k], row);
    s->f[k] = fi;
  }
}

void replace_worst(simplex* s, int d, const double* row, double value) {
  copy_row(s->v[d], row);
  s->f[d] = value;
}

}  // namespace

double local_minimize(const fit_context& ctx, double* x, int d, int max_evals,
                      double tol_x, double tol_f, int* evals_acc) {
  return local_minimize_step(ctx, x, d, 0.05, max_evals, tol_x, tol_f, evals_acc);
}

double local_minimize_step(const fit_context& ctx, double* x, int d, double step,
                           int max_evals, double tol_x, double tol_f, int* evals_acc) {
  // Unused trailing entries are zero so that whole-row copies never move
  // indeterminate values.
  simplex s = {};
  for (int j = 0; j < d; ++j) s.v[0][j] = x[j];
  for (int i = 0; i < d; ++i) {
    copy_row(s.v[i + 1], s.v[0]);
    // A relative step keeps the simplex on the scale of each parameter; a
    // zero component has no scale and gets a small absolute step.
    s.v[i + 1][i] = x[i] != 0 ? x[i] * (1 + step) : 0.005 * step;
  }
  for (int k = 0; k <= d; ++k) s.f[k] = fit_objective(s.v[k], ctx);
  int evals = d + 1;
  sort_vertices(&s, d);

  if (evals < max_evals) {
    int it = 0;
    for (;;) {
      // Maxima start at 0 and a NaN never raises them (the comparison is
      // false), so a NaN coordinate cannot keep the search alive forever.
      double dx = 0, drel = 0, df = 0;
      for (int k = 1; k <= d; ++k) {
        for (int j = 0; j < d; ++j) {
          const double a = std::fabs(s.v[k][j] - s.v[0][j]);
          if (a > dx) dx = a;
          const double r = a / (std::fabs(s.v[0][j]) + 1);
          if (r > drel) drel = r;
        }
        const double b = std::fabs(s.f[0] - s.f[k]);
        if (b > df) df = b;
      }
      // 1e-15 of the best value is about 4.5 ulps of it.
      const double tol = ctx.stop_at_sum_rounding ? std::fmax(tol_f, 1e-15 * std::fabs(s.f[0]))
                                                  : tol_f;
      // The relative test stops a simplex that has collapsed to rounding
      // level, where no further step can change a vertex.
      if ((dx <= tol_x && df <= tol) || drel <= 2e-15) break;

      double c[max_dim] = {};
      for (int j = 0; j < d; ++j) {
        double sum = 0;
        for (int k = 0; k < d; ++k) sum += s.v[k][j];
        c[j] = sum / d;
      }
      const double* worst = s.v[d];

      double r[max_dim] = {};
      for (int j = 0; j < d; ++j) r[j] = (c[j] + c[j]) - worst[j];
      const double fr = fit_objective(r, ctx);

      bool shrink = false;
      if (fr < s.f[0]) {
        double e[max_dim] = {};
        for (int j = 0; j < d; ++j) e[j] = 3 * c[j] - (worst[j] + worst[j]);
        const double fe = fit_objective(e, ctx);
        if (fe < fr)
          replace_worst(&s, d, e, fe);
        else
          replace_worst(&s, d, r, fr);
        evals += 2;
      } else if (fr < s.f[d - 1]) {
        replace_worst(&s, d, r, fr);
        evals += 1;
      } else if (fr < s.f[d]) {
        double o[max_dim] = {};
        for (int j = 0; j < d; ++j) o[j] = 1.5 * c[j] - 0.5 * worst[j];
        const double fo = fit_objective(o, ctx);
        evals += 2;
        // Non-strict: an outside point as good as the reflection is kept,
        // since it lies closer to the centroid.
        if (fo <= fr)
          replace_worst(&s, d, o, fo);
        else
          shrink = true;
      } else {
        double q[max_dim] = {};
        for (int j = 0; j < d; ++j) q[j] = 0.5 * c[j] + 0.5 * worst[j];
        const double fq = fit_objective(q, ctx);
        evals += 2;
        if (fq < s.f[d])
          replace_worst(&s, d, q, fq);
        else
          shrink = true;
      }
      if (shrink) {
        for (int k = 1; k <= d; ++k) {
          for (int j = 0; j < d; ++j)
            s.v[k][j] = (s.v[k][j] - s.v[0][j]) * 0.5 + s.v[0][j];
          s.f[k] = fit_objective(s.v[k], ctx);
        }
        evals += d;
      }
      sort_vertices(&s, d);

      ++it;
      // The cap bounds iterations as well as evaluations; as every
      // iteration evaluates at least once, evals is the binding count.
      if (!((evals > it ? evals : it) < max_evals)) break;
    }
  }

  for (int j = 0; j < d; ++j) x[j] = s.v[0][j];
  *evals_acc += evals;
  return s.f[0];
}

double local_minimize_twice(const fit_context& ctx, double* x,
                            int* evals_acc) {
  const int d = search_dimension(ctx);
  local_minimize(ctx, x, d, 8000, 1e-8, 1e-10, evals_acc);
  // A fresh simplex around the first result restores the extent that the
  // first run's contractions took away, which lets it leave a false stop.
  return local_minimize(ctx, x, d, 8000, 1e-8, 1e-10, evals_acc);
}

}  // namespace pelorn
