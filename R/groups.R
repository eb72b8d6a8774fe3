# Joint fits of several groups of angles: each of the four parameters
# shared by all groups or separate per group, the joint log-likelihood the
# sum of the groups' own; the checks of the groups, the native call and the
# object, with the pieces the methods and tests build on.

# The fewest angles a group may hold: below that a separate law is not
# estimated but interpolated, and a shared one barely informed.
groups_fewest_angles <- 5L

#' Joint Fits of Several Groups with Shared and Separate Parameters
#'
#' @description
#' Fits the wrapped two-piece generalized normal law to several samples of
#' angles at once, by maximum likelihood, with each of the location
#' \code{mu}, the scale \code{sigma}, the weight \code{p} and the shape
#' \code{beta} either shared by all groups or separate per group. Fits
#' with different parameters shared answer, by likelihood, whether groups
#' differ in location only, or also in spread, asymmetry or peakedness
#' (see \code{\link[=anova.wtpgn_groups]{anova}} and
#' \code{\link{wtpgn_groups_test}}).
#' @param x the angles (numbers in radians or an object of class
#'   \code{"circular"}, as for \code{\link{wtpgn_fit}}), or a formula
#'   \code{angle ~ group} whose variables are taken from \code{data}.
#' @param group the group of each angle: a factor or a vector (turned into
#'   a factor) of the same length as \code{x}; unused with a formula.
#'   Levels without angles are dropped with a message.
#' @param shared the parameters shared by all groups: a character vector
#'   of names among \code{"mu"}, \code{"sigma"}, \code{"p"} and
#'   \code{"beta"}; the others are separate per group. The default
#'   \code{character(0)} makes every parameter separate, which are the
#'   groups' own fits; all four make one law for the pooled sample. A
#'   weight held by \code{symmetric} or a shape held by \code{beta} is
#'   neither.
#' @param data a data frame (or list or environment) holding the variables
#'   of a formula.
#' @inheritParams wtpgn_fit
#' @param beta \code{NULL} (the default) to estimate the shape, or a single
#'   number of at least 0.001 at which every group's shape is held.
#' @param na.rm logical: drop angles that are missing, or whose group is,
#'   before fitting?
#' @details
#' The joint log-likelihood is the sum over groups of each group's
#' log-likelihood at its law, raw or grouped as in \code{\link{wtpgn_fit}}:
#' with \code{bin_width = "auto"} the grid the angles were recorded on is
#' found in the pooled sample, and every group is fitted as the counts of
#' the same bins. The shape's bounds, the box of the log-rates and the
#' weight's estimator are those of single fits; the weight's penalty
#' (\code{penalty}) counts once per estimated weight: once when the weight
#' is shared, once per group when it is separate. A fit with every
#' parameter separate is therefore the groups' own fits with
#' \code{\link{wtpgn_fit}}, and a fit with all four shared is the fit of the
#' pooled sample, to the bit; only where the joint search finds a higher
#' maximum than a single fit's search did (by more than
#' \eqn{10^{-6}}{1e-6}) does it keep the better law, so that nested fits
#' keep their order.
#'
#' Fits are searched from several starts: the pooled fit for every group,
#' and the groups' own fits with the shared parameters from the pooled fit
#' or from each group's own. From each, each group's separate parameters
#' first move to the best of the own and pooled fits' values at the
#' shared ones (a group's own law may be a poor one at another location),
#' then rounds of simplex searches of one group's separate parameters at a
#' time and of the shared ones lead into the basin; the best two are
#' polished by quasi-Newton
#' steps over the whole vector (in the location, the log of the scale, the
#' log-odds of the weight and the log of the shape), a cusp's location tried
#' at the data angles nearest it, until no small step of any single
#' parameter raises the objective by more than \eqn{10^{-6}}{1e-6}
#' (\code{converged}). The search is deterministic and does not depend on
#' \code{threads}.
#'
#' \code{wtpgn_fit(x, group = g, shared = ...)} and
#' \code{wtpgn_fit(angle ~ g, data = d, ...)} call \code{wtpgn_groups}.
#' @return An object of class \code{"wtpgn_groups"}, a list with
#' \item{estimate}{a matrix with a row per group and columns \code{mu},
#'   \code{sigma}, \code{p}, \code{beta}, in the frame of the angles as
#'   for \code{\link{wtpgn_fit}} (a shared parameter has equal rows).}
#' \item{radians}{the same in radians counter-clockwise, as the law's
#'   functions take it.}
#' \item{log_rates}{a matrix of the groups' log-rates, columns \code{right}
#'   and \code{left}.}
#' \item{shared, separate, held}{the names of the parameters shared,
#'   separate per group and held.}
#' \item{loglik, loglik_groups}{the joint log-likelihood and each group's.}
#' \item{objective}{the penalized log-likelihood the search maximized.}
#' \item{df}{the number of free parameters: 1 for each shared parameter,
#'   the number of groups for each separate one.}
#' \item{n, n_groups, levels}{the number of angles, per group, and the
#'   groups' names.}
#' \item{at_bound, degenerate, one_sided, spacing}{per group, as for
#'   \code{\link{wtpgn_fit}}.}
#' \item{converged, evaluations, n_starts}{the search's outcome and work.}
#' \item{data, group}{the angles in radians and their groups.}
#' and the settings of the fit as \code{\link{wtpgn_fit}} keeps them.
#' @seealso \code{\link{print.wtpgn_groups}} and the other methods;
#'   \code{\link[=anova.wtpgn_groups]{anova}} and
#'   \code{\link{wtpgn_groups_test}} for tests between groups.
#' @examples
#' set.seed(1)
#' x <- c(rwtpgn(40, mu = 1, sigma = 0.5, p = 0.5, beta = 2),
#'        rwtpgn(40, mu = 1.6, sigma = 0.5, p = 0.5, beta = 2))
#' g <- rep(c("a", "b"), each = 40)
#' ## the locations separate, the scale shared, a wrapped normal shape
#' fit <- wtpgn_groups(x, g, shared = "sigma", symmetric = TRUE, beta = 2,
#'                     threads = 1)
#' fit$estimate
#' fit$loglik
#' ## the same by formula
#' d <- data.frame(angle = x, g = g)
#' wtpgn_fit(angle ~ g, data = d, shared = "sigma", symmetric = TRUE, beta = 2,
#'           threads = 1)$loglik
#' @keywords models
#' @export
wtpgn_groups <- function(x, group = NULL, shared = character(0), data = NULL,
                         bin_width = "auto", bin_origin = NULL, symmetric = FALSE,
                         beta = NULL, shape_min = 0.5, penalty = 1, radius = pi,
                         tail_from = 64L, threads = default_threads(), na.rm = FALSE) {
  call <- sys.call()
  names <- c(angle = deparse1(substitute(x)), group = deparse1(substitute(group)))
  fit_groups_call(x, group, shared, data, bin_width, bin_origin, symmetric, beta,
                  shape_min, penalty, radius, tail_from, threads, na.rm, names, call)
}

# The body of wtpgn_groups, with the names of the angles and groups for
# labels (as the caller wrote them) and the call to report.
fit_groups_call <- function(x, group, shared, data, bin_width, bin_origin, symmetric, beta,
                            shape_min, penalty, radius, tail_from, threads, na.rm, names,
                            call) {
  if (inherits(x, "formula")) {
    terms <- formula_groups(x, data, call)
    x <- terms$angle
    group <- terms$group
    names <- terms$names
  } else if (is.null(group)) {
    fail(call, "'group' is missing: give the group of each angle, or a formula ",
         "angle ~ group with 'data'.")
  }
  na.rm <- as_flag(na.rm, "na.rm", call)
  shared <- as_shared(shared, call)
  if (!is.null(beta)) beta <- as_held_shape(beta, call)
  frame <- angle_frame(x)
  radians <- as_radians(x, "x", call)
  if (!is.atomic(group) && !is.factor(group)) {
    fail(call, "'group' must be a factor or a vector, not ", describe_type(group), ".")
  }
  if (length(group) != length(radians)) {
    fail(call, "'group' has ", length(group), " values for ", length(radians),
         " angles: give one group per angle.")
  }
  group <- as.factor(group)
  if (anyNA(group)) {
    if (!na.rm) {
      fail(call, sum(is.na(group)), " angles have a missing group; drop them with ",
           "na.rm = TRUE.")
    }
    keep <- !is.na(group)
    radians <- radians[keep]
    group <- group[keep]
  }
  if (na.rm) {
    keep <- !is.na(radians)
    radians <- radians[keep]
    group <- group[keep]
  }
  radians <- as_sample(radians, "x", call, na.rm)
  group <- checked_groups(group, call)
  g <- grouping_of(radians, bin_width, bin_origin, call)
  s <- fit_settings(shape_min, symmetric, g$bin_width, g$bin_origin, radius, tail_from,
                    threads, call, penalty)
  fit_groups_sample(radians, group, shared, s, beta, g, frame, names, call)
}

# The angle and the group of a formula angle ~ group, from data or the
# formula's environment.
formula_groups <- function(f, data, call) {
  if (length(f) != 3L || length(all.vars(f[[3L]])) != 1L) {
    fail(call, "the formula must be angle ~ group, with one grouping variable.")
  }
  env <- environment(f)
  if (is.null(env)) env <- parent.frame(2L)
  where <- if (is.null(data)) env else data
  if (!is.null(data) && !(is.list(data) || is.environment(data))) {
    fail(call, "'data' must be a data frame, a list or an environment.")
  }
  pick <- function(e, what) {
    v <- tryCatch(eval(e, where, env), error = function(err) {
      fail(call, "the ", what, " of the formula, ", deparse1(e), ", was not found: ",
           conditionMessage(err))
    })
    v
  }
  list(angle = pick(f[[2L]], "angle"), group = pick(f[[3L]], "group"),
       names = c(angle = deparse1(f[[2L]]), group = deparse1(f[[3L]])))
}

group_parameters <- c("mu", "sigma", "p", "beta")

as_shared <- function(shared, call) {
  if (is.null(shared)) shared <- character(0)
  if (!is.character(shared) || anyNA(shared)) {
    fail(call, "'shared' must be a character vector of names among \"mu\", \"sigma\", ",
         "\"p\" and \"beta\".")
  }
  unknown <- setdiff(shared, group_parameters)
  if (length(unknown)) {
    fail(call, "'shared' names ", paste0("\"", unknown, "\"", collapse = ", "),
         ", not a parameter of the law: use \"mu\", \"sigma\", \"p\" or \"beta\".")
  }
  group_parameters[group_parameters %in% shared]
}

# The groups as a factor without empty levels (said in a message), each
# with enough angles, at least two of them.
checked_groups <- function(group, call) {
  counts <- table(group)
  empty <- names(counts)[counts == 0L]
  if (length(empty)) {
    message("dropped ", if (length(empty) == 1L) "the level " else "the levels ",
            paste0("\"", empty, "\"", collapse = ", "), " of 'group', which ",
            if (length(empty) == 1L) "has" else "have", " no angles.")
    group <- droplevels(group)
    counts <- table(group)
  }
  if (length(counts) < 2L) {
    fail(call, "a joint fit needs at least two groups; 'group' has ", length(counts),
         ". Fit one sample with wtpgn_fit().")
  }
  small <- counts < groups_fewest_angles
  if (any(small)) {
    fail(call, "every group needs at least ", groups_fewest_angles, " angles; ",
         paste0("\"", names(counts)[small], "\" has ", counts[small], collapse = ", "),
         ". Merge or drop the small groups.")
  }
  group
}

# What each parameter is in a fit: held by the settings, else shared or
# separate.
held_parameters <- function(s, beta) {
  c(if (s$symmetric) "p", if (!is.null(beta)) "beta")
}

# The joint fit of the checked angles (radians) in their groups with
# settings s, the held shape or NULL and the grouping g of the pooled
# sample.
fit_groups_sample <- function(x, group, shared, s, beta, g, frame, names, call) {
  held <- held_parameters(s, beta)
  shared <- setdiff(shared, held)
  separate <- setdiff(group_parameters, c(shared, held))
  order <- order(as.integer(group))
  sizes <- tabulate(as.integer(group), nbins = nlevels(group))
  progress <- progress_steps(1L)
  progress(message = sprintf("fitting %d groups of angles", length(sizes)), amount = 0)
  native <- .Call(C_drel_groups_fit, x[order], sizes, as.integer(s$grouped), s$bin_width,
                  s$bin_origin, as.integer(group_parameters %in% shared), s$shape_min,
                  as.integer(s$symmetric), if (is.null(beta)) 0 else beta, s$radius,
                  s$tail_from, s$threads, native_options(s))
  progress(message = "fit done")
  if (is.null(native)) fail_fit(call, "the native fit refused its arguments.")
  warn_failed(sum(native$loglik), call)
  new_groups_fit(native, x, group, shared, separate, held, s, beta, g, frame, names, call)
}

new_groups_fit <- function(native, x, group, shared, separate, held, s, beta, g, frame,
                           names, call) {
  lv <- levels(group)
  G <- length(lv)
  radians <- native$estimate
  dimnames(radians) <- list(lv, group_parameters)
  estimate <- radians
  for (i in seq_len(G)) estimate[i, ] <- to_user_estimate(radians[i, ], frame)
  rates <- native$log_rates
  dimnames(rates) <- list(lv, c("right", "left"))
  flags <- native$flags == 1
  dimnames(flags) <- list(lv, c("beta_min", "beta_max", "rate"))
  spacing <- vapply(lv, function(l) {
    if (s$grouped) s$bin_width else smallest_gap(x[group == l])
  }, numeric(1))
  width <- exp(-pmin(rates[, "right"], rates[, "left"]))
  kinds <- c(length(shared), G * length(separate))
  structure(c(list(
    estimate = estimate,
    radians = radians,
    log_rates = rates,
    shared = shared,
    separate = separate,
    held = held,
    loglik = sum(native$loglik),
    loglik_groups = stats::setNames(native$loglik, lv),
    objective = native$objective,
    df = as.integer(sum(kinds)),
    n = length(x),
    n_groups = stats::setNames(tabulate(as.integer(group), nbins = G), lv),
    levels = lv,
    at_bound = flags,
    degenerate = stats::setNames(!is.na(width) & width < spacing, lv),
    one_sided = stats::setNames(
      !is.na(rates[, 1L]) & abs(rates[, "right"] - rates[, "left"]) > one_sided_gap(), lv),
    spacing = spacing,
    converged = isTRUE(native$converged == 1),
    evaluations = native$evaluations,
    n_starts = native$n_starts,
    data = x,
    group = group,
    shape_min = s$shape_min),
    fit_setting_fields(s, beta, g),
    list(frame = frame, settings = s, grouping_info = g, group_name = names[["group"]],
         angle_name = names[["angle"]], call = call)
  ), class = "wtpgn_groups")
}

# Each group's law at the joint estimate as a single fit of the group's
# angles with the joint fit's settings: what the single fits' density,
# distribution, plots and samples take.
group_fits <- function(fit) {
  s <- fit$settings
  out <- lapply(seq_along(fit$levels), function(i) {
    r <- fit$radians[i, ]
    flags <- as.numeric(fit$at_bound[i, ])
    values <- c(r[["mu"]], r[["sigma"]], r[["p"]], r[["beta"]], fit$loglik_groups[[i]],
                fit$evaluations, flags[1L], fit$n_starts, flags[2L], flags[3L],
                fit$log_rates[i, "right"], fit$log_rates[i, "left"])
    x <- fit$data[fit$group == fit$levels[i]]
    single <- new_fit(values, x, s, fit$beta_fixed, fit$grouping_info, fit$frame, fit$call)
    single$group <- fit$levels[i]
    single
  })
  stats::setNames(out, fit$levels)
}

# The free parameters in the order of coef: each parameter in turn, once
# when shared, once per group (named "mu[level]") when separate.
groups_free <- function(fit) {
  rows <- lapply(group_parameters, function(k) {
    if (k %in% fit$shared) {
      data.frame(name = k, parameter = k, group = NA_character_, stringsAsFactors = FALSE)
    } else if (k %in% fit$separate) {
      data.frame(name = paste0(k, "[", fit$levels, "]"), parameter = k, group = fit$levels,
                 stringsAsFactors = FALSE)
    }
  })
  do.call(rbind, rows)
}

# The free parameters' values in the frame of the angles.
groups_coef <- function(fit) {
  free <- groups_free(fit)
  row <- ifelse(is.na(free$group), 1L, match(free$group, fit$levels))
  stats::setNames(fit$estimate[cbind(row, match(free$parameter, group_parameters))],
                  free$name)
}

# Each group's plain log-likelihood at a matrix of laws (a row per group,
# columns mu, sigma, p, beta, in the frame of the angles), exact.
groups_loglik_at <- function(fit, est) {
  vapply(seq_along(fit$levels), function(i) {
    r <- est[i, ]
    mu <- frame_radians(r[[1L]], fit$frame)
    p <- if (frame_clockwise(fit$frame)) 1 - r[[3L]] else r[[3L]]
    x <- fit$data[fit$group == fit$levels[i]]
    wtpgn_loglik(x, mu, r[[2L]], p, r[[4L]], tail_from = fit$tail_from,
                 bin_width = fit$bin_width, bin_origin = if (is.null(fit$bin_origin)) 0
                 else fit$bin_origin)
  }, numeric(1))
}

# The same kind of fit, with fit's settings, to other angles (radians) and
# groups, or with other parameters shared or another weight estimator.
refit_groups <- function(fit, x = fit$data, group = fit$group, shared = fit$shared,
                         penalty = fit_penalty(fit), threads = fit$threads) {
  s <- fit$settings
  s$penalty <- as_penalty(if (s$symmetric) "none" else penalty, fit$call)
  s$threads <- as.integer(threads)
  group <- droplevels(as.factor(group))
  fit_groups_sample(x, group, shared, s, fit$beta_fixed, fit$grouping_info, fit$frame,
                    c(angle = fit$angle_name, group = fit$group_name), fit$call)
}
