// Local searches of a whole parameter vector for the fits of several laws
// at once (mixtures, groups): Nelder-Mead, quasi-Newton with gradients by
// differences, pinned at the edges of the box, and single-parameter steps
// that tell a local maximum. Each takes the value to minimize as a functor
// of the vector's data, with objective_penalty for impossible points.
#ifndef PELORN_LIKELIHOOD_VECTOR_SEARCH_H
#define PELORN_LIKELIHOOD_VECTOR_SEARCH_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "likelihood/likelihood.h"

namespace pelorn {

// Nelder-Mead with the standard coefficients on the negated objective,
// from x (overwritten with the best vertex): steps relative to each
// component, a small absolute one for a zero. Returns the best value.
template <class Value>
double simplex_search(const Value& value, std::vector<double>& x, double step,
                      int max_evals, double tol_f) {
  const int d = static_cast<int>(x.size());
  std::vector<std::vector<double>> v(static_cast<std::size_t>(d + 1), x);
  std::vector<double> f(static_cast<std::size_t>(d + 1));
  for (int i = 0; i < d; ++i) {
    v[i + 1][i] = x[i] != 0 ? x[i] * (1 + step) : 0.005 * step;
  }
  for (int i = 0; i <= d; ++i) f[i] = value(v[i].data());
  int evals = d + 1;
  // Stable order by value: among ties the older vertex keeps its place.
  auto sort_vertices = [&]() {
    for (int i = 1; i <= d; ++i) {
      std::vector<double> row = v[i];
      const double fi = f[i];
      int a = i;
      while (a > 0 && fi < f[a - 1]) {
        v[a] = v[a - 1];
        f[a] = f[a - 1];
        --a;
      }
      v[a] = row;
      f[a] = fi;
    }
  };
  sort_vertices();
  std::vector<double> c(d), r(d), e(d), q(d);
  while (evals < max_evals) {
    double dx = 0, df = 0;
    for (int i = 1; i <= d; ++i) {
      for (int j = 0; j < d; ++j) {
        dx = std::fmax(dx, std::fabs(v[i][j] - v[0][j]) / (std::fabs(v[0][j]) + 1));
      }
      df = std::fmax(df, std::fabs(f[i] - f[0]));
    }
    const double tol = std::fmax(tol_f, 1e-15 * std::fabs(f[0]));
    if ((df <= tol && dx <= 1e-7) || dx <= 2e-15) break;
    for (int j = 0; j < d; ++j) {
      double sum = 0;
      for (int i = 0; i < d; ++i) sum += v[i][j];
      c[j] = sum / d;
    }
    const std::vector<double>& worst = v[d];
    for (int j = 0; j < d; ++j) r[j] = (c[j] + c[j]) - worst[j];
    const double fr = value(r.data());
    ++evals;
    bool shrink = false;
    if (fr < f[0]) {
      for (int j = 0; j < d; ++j) e[j] = 3 * c[j] - (worst[j] + worst[j]);
      const double fe = value(e.data());
      ++evals;
      if (fe < fr) {
        v[d] = e;
        f[d] = fe;
      } else {
        v[d] = r;
        f[d] = fr;
      }
    } else if (fr < f[d - 1]) {
      v[d] = r;
      f[d] = fr;
    } else {
      const bool outside = fr < f[d];
      for (int j = 0; j < d; ++j) {
        q[j] = outside ? 1.5 * c[j] - 0.5 * worst[j] : 0.5 * c[j] + 0.5 * worst[j];
      }
      const double fq = value(q.data());
      ++evals;
      if (outside ? fq <= fr : fq < f[d]) {
        v[d] = q;
        f[d] = fq;
      } else {
        shrink = true;
      }
    }
    if (shrink) {
      for (int i = 1; i <= d; ++i) {
        for (int j = 0; j < d; ++j) v[i][j] = (v[i][j] - v[0][j]) * 0.5 + v[0][j];
        f[i] = value(v[i].data());
      }
      evals += d;
    }
    sort_vertices();
  }
  x = v[0];
  return f[0];
}

// Tries steps of each single parameter of 1e-3 and 1e-5 of its size (at
// least of 1) both ways and moves x to the best that lowers the value by
// more than `gain`. Returns whether x moved.
template <class Value>
bool coordinate_step(const Value& value_of, std::vector<double>& x, double* value,
                     double gain) {
  const int d = static_cast<int>(x.size());
  std::vector<double> best = x;
  double best_value = *value;
  for (int j = 0; j < d; ++j) {
    for (double h : {1e-3, -1e-3, 1e-5, -1e-5}) {
      std::vector<double> y = x;
      y[j] += h * std::fmax(1.0, std::fabs(x[j]));
      const double v = value_of(y.data());
      if (v < best_value - gain) {
        best_value = v;
        best = y;
      }
    }
  }
  if (best_value < *value) {
    x = best;
    *value = best_value;
    return true;
  }
  return false;
}

// The gradient of the value at x by central differences of 1e-6 of each
// component's size (at least of 1), one-sided where one side leaves the
// box. A component at the edge of the box whose descent leads out of it
// is pinned there: its gradient is 0, the gradient projected on the box.
// Returns false where neither side is inside it.
template <class Value>
bool value_gradient(const Value& value_of, const std::vector<double>& x, double fx,
                    const std::vector<char>& held, std::vector<double>& g) {
  const int d = static_cast<int>(x.size());
  std::vector<double> y = x;
  for (int j = 0; j < d; ++j) {
    if (held[j]) {
      g[j] = 0;
      continue;
    }
    const double h = 1e-6 * std::fmax(1.0, std::fabs(x[j]));
    y[j] = x[j] + h;
    const double up = value_of(y.data());
    y[j] = x[j] - h;
    const double down = value_of(y.data());
    y[j] = x[j];
    const bool up_ok = up < objective_penalty, down_ok = down < objective_penalty;
    if (up_ok && down_ok) {
      g[j] = (up - down) / (2 * h);
    } else if (up_ok) {
      g[j] = (up - fx) / h;
      if (g[j] > 0) g[j] = 0;
    } else if (down_ok) {
      g[j] = (fx - down) / h;
      if (g[j] < 0) g[j] = 0;
    } else {
      return false;
    }
  }
  return true;
}

// Quasi-Newton (BFGS on the inverse Hessian, backtracking line search) on
// the negated objective from x, overwritten with the best point found; the
// components marked in `held` stay where they are.
// Stops when an iteration lowers the value by less than 1e-10 of its size
// twice running, or after max_iterations. Returns the value.
template <class Value>
double quasi_newton(const Value& value_of, std::vector<double>& x, const std::vector<char>& held,
                    int max_iterations) {
  const int d = static_cast<int>(x.size());
  double f = value_of(x.data());
  if (!(f < objective_penalty)) return f;
  std::vector<double> g(d), g_new(d), p(d), y(d), s(d), Hy(d), x_new(d);
  std::vector<double> H(static_cast<std::size_t>(d) * d, 0.0);
  if (!value_gradient(value_of, x, f, held, g)) return f;
  double gmax = 0;
  for (double v : g) gmax = std::fmax(gmax, std::fabs(v));
  // A first step of a hundredth in the steepest coordinate; the curvature
  // met there scales the rest.
  const double first = gmax > 0 ? 0.01 / gmax : 1;
  for (int j = 0; j < d; ++j) H[j * d + j] = first;
  int quiet = 0;
  for (int it = 0; it < max_iterations; ++it) {
    for (int i = 0; i < d; ++i) {
      double v = 0;
      for (int j = 0; j < d; ++j) v -= H[i * d + j] * g[j];
      // A pinned component stays where it is.
      p[i] = g[i] == 0 ? 0 : v;
    }
    double slope = 0;
    for (int j = 0; j < d; ++j) slope += p[j] * g[j];
    // Not a descent direction: start the curvature over along -g.
    if (!(slope < 0)) {
      std::fill(H.begin(), H.end(), 0.0);
      for (int j = 0; j < d; ++j) {
        H[j * d + j] = first;
        p[j] = -first * g[j];
      }
      slope = 0;
      for (int j = 0; j < d; ++j) slope += p[j] * g[j];
      if (!(slope < 0)) break;
    }
    double t = 1, f_new = objective_penalty;
    bool found = false;
    for (int back = 0; back < 40; ++back, t *= 0.5) {
      for (int j = 0; j < d; ++j) x_new[j] = x[j] + t * p[j];
      f_new = value_of(x_new.data());
      if (f_new <= f + 1e-4 * t * slope) {
        found = true;
        break;
      }
    }
    if (!found) break;
    const double gain = f - f_new;
    if (!value_gradient(value_of, x_new, f_new, held, g_new)) break;
    for (int j = 0; j < d; ++j) {
      s[j] = x_new[j] - x[j];
      y[j] = g_new[j] - g[j];
    }
    x = x_new;
    f = f_new;
    g = g_new;
    double sy = 0, yy = 0;
    for (int j = 0; j < d; ++j) {
      sy += s[j] * y[j];
      yy += y[j] * y[j];
    }
    // The first step's curvature sets the scale of the rest, so that the
    // first guess's size does not linger in the later steps.
    if (it == 0 && sy > 1e-300 && yy > 0) {
      std::fill(H.begin(), H.end(), 0.0);
      for (int j = 0; j < d; ++j) H[j * d + j] = held[j] ? 0 : sy / yy;
    }
    if (sy > 1e-300) {
      for (int i = 0; i < d; ++i) {
        double v = 0;
        for (int j = 0; j < d; ++j) v += H[i * d + j] * y[j];
        Hy[i] = v;
      }
      double yHy = 0;
      for (int j = 0; j < d; ++j) yHy += y[j] * Hy[j];
      const double a = (1 + yHy / sy) / sy;
      for (int i = 0; i < d; ++i) {
        for (int j = 0; j < d; ++j) {
          H[i * d + j] += a * s[i] * s[j] - (Hy[i] * s[j] + s[i] * Hy[j]) / sy;
        }
      }
    }
    // Done where the gradient is gone (to the rounding of the differences)
    // or three steps running gained next to nothing.
    double gsize = 0;
    for (int j = 0; j < d; ++j) gsize = std::fmax(gsize, std::fabs(g[j]) * std::fmax(1.0, std::fabs(x[j])));
    if (gsize <= 1e-7) break;
    quiet = gain <= 1e-12 * (1 + std::fabs(f)) ? quiet + 1 : 0;
    if (quiet >= 3) break;
  }
  return f;
}

// For a cusp the maximum in its location sits on a data value: tries the
// values hi - 2 to hi + 1 (hi the first value at or above the location;
// `at(i)` gives x with the location at value i, any index, wrapped into
// the m values), and from the best of them walks on from value to value
// in the same direction while that lowers the value, as the maximum of a
// dense sample may lie several values away. Keeps what lowers it; returns
// whether x moved.
template <class Value, class At>
bool walk_to_best_value(const Value& value_of, const At& at, int hi, int m,
                        std::vector<double>& x, double* value) {
  int best = -1;
  for (int o : {-2, -1, 0, 1}) {
    std::vector<double> y = at(hi + o);
    const double v = value_of(y.data());
    if (v < *value) {
      *value = v;
      x = y;
      best = hi + o;
    }
  }
  if (best < 0) return false;
  const int step = best >= hi ? 1 : -1;
  for (int walk = 0; walk < m; ++walk) {
    std::vector<double> y = at(best + step);
    const double v = value_of(y.data());
    if (!(v < *value)) break;
    *value = v;
    x = y;
    best += step;
  }
  return true;
}

}  // namespace pelorn

#endif
