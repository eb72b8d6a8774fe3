// Joint fits of several samples of angles: each of the law's four
// parameters either shared by all the groups or separate per group, the
// joint log-likelihood the sum of the groups' own.
#ifndef PELORN_GROUPS_GROUPS_H
#define PELORN_GROUPS_GROUPS_H

#include <vector>

#include "fitting/fitting.h"
#include "likelihood/likelihood.h"

namespace pelorn {

// How each parameter (mu, sigma, p, beta, in this order) enters the joint
// search: held (the weight of a symmetric fit, a held shape), one value
// for all groups, or one per group.
constexpr int parameter_held = 0;
constexpr int parameter_shared = 1;
constexpr int parameter_separate = 2;

// One group's sample as its fit context sees it, and the arrays the context
// points to. Built in place and never copied, so the pointers stay valid.
struct group_sample {
  std::vector<double> angles;  // reduced to [0, 2 pi)
  std::vector<double> distinct;
  std::vector<int> distinct_of;
  std::vector<double> counts;  // grouped data: every bin of the turn
  std::vector<double> sorted;  // raw data: the distinct angles, increasing
  fit_context ctx = {};
};

// The settings of a joint fit, as a single fit takes them.
struct groups_settings {
  int grouped = 0;
  double bin_width = 0;
  double bin_origin = 0;
  double shape_min = 0;
  int symmetric = 0;
  double shape_fixed = 0;  // 0: the shape is searched
  double radius = 0;
  int tail_from = 0;
  fit_options options;
};

// The outcome: one record per group (the law of the group at the joint
// estimate, its plain exact log-likelihood and its bound flags; the counts
// of evaluations and starts are the whole fit's), the penalized objective
// the search maximized, and whether no single small step of a parameter
// (nor a cusp's location moved to a nearby data angle) raises it.
struct groups_fit {
  std::vector<fit_result> groups;
  double objective = 0;
  double evaluations = 0;
  double n_starts = 0;
  int converged = 0;
};

// The joint fit of G groups, group g the sizes[g] angles after those of
// the groups before it in x, with the parameters entering as `kind` says
// (parameter_held where the settings hold them). Run inside a team when
// nested is set (the groups' own fits and the starts are tasks); the
// result does not depend on the number of threads.
groups_fit fit_groups(const double* x, const int* sizes, int G, const int kind[4],
                      const groups_settings& settings, int nested);

}  // namespace pelorn

#endif
