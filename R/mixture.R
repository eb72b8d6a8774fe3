# Maximum-likelihood fits of finite mixtures of the wrapped law: the checks
# of the sample and the settings, the native search over the numbers of
# components asked for, and the objects that hold the fitted mixtures.

# The strength c of the width penalty -c (g / w)^2 that each component adds
# to the objective of the search (g the spacing of the data, w the scale of
# the component's wider side): the smallest strength that loses nothing
# against the best one in the study of bench/mixture_width_study.R.
mixture_width_penalty <- 1

# The columns of a native mixture fit's components and flags.
mixture_component_fields <- c("weight", "mu", "sigma", "p", "beta", "log_rate_right",
                              "log_rate_left")
mixture_flag_fields <- c("beta_min", "beta_max", "rate")
mixture_law_fields <- c("weight", "mu", "sigma", "p", "beta")

#' Maximum-Likelihood Fit of a Mixture of Wrapped Two-Piece Generalized
#' Normal Laws
#'
#' @description
#' Fits a finite mixture of \eqn{k} wrapped two-piece generalized normal
#' laws (see \code{\link{dwtpgn_mix}}) to a sample of angles by maximum
#' likelihood, raw or grouped as \code{\link{wtpgn_fit}} fits them, for one
#' number of components or the best of a range of them by BIC.
#' @param x the sample: a vector of finite angles, numbers in radians or an
#'   object of class \code{"circular"}, read as \code{\link{wtpgn_fit}}
#'   reads it. For the methods, a fit (for \code{print.summary.wtpgn_mix},
#'   its summary).
#' @param k the number of components: a whole number, at least 1, or
#'   several of them (\code{1:4}), of which the fit with the smallest BIC
#'   is returned. There must be at least as many distinct angles (for
#'   grouped angles, occupied bins) as components.
#' @param bin_width,bin_origin,symmetric,shape_min,tail_from,threads,na.rm,screen
#'   as in \code{\link{wtpgn_fit}}; \code{symmetric = TRUE} holds the
#'   weight \code{p} of every component at 1/2.
#' @param beta \code{NULL} (the default) to estimate each component's
#'   shape, or a single number at least 0.001 at which every component's
#'   shape is held.
#' @param penalty the estimator of each component's weight \code{p}, as
#'   in \code{\link{wtpgn_fit}}: the penalty \eqn{c \log(4 p_j (1 -
#'   p_j))}{c log(4 p_j (1 - p_j))} of every component is added to the
#'   objective.
#' @param width_penalty the strength \eqn{c \ge 0}{c >= 0} of the width
#'   penalty \eqn{-c (g / w_j)^2}{-c (g / w_j)^2} that each component adds
#'   to the objective, with \eqn{g}{g} the mean gap \eqn{2\pi / n}{2 pi / n}
#'   of raw angles or the bin width of grouped ones and \eqn{w_j}{w_j} the
#'   scale of the component's wider side, which keeps a component from
#'   collapsing onto one angle, where the raw likelihood is unbounded (see
#'   Details); 0 for none.
#' @param seed \code{NULL} (the default) to draw the seed of the search's
#'   random starts from R's generator, so that \code{\link{set.seed}}
#'   governs it, or a whole number from 0 to \eqn{2^{53}}{2^53}.
#' @details
#' The search runs in native code, once for the largest \code{k} asked
#' for: each number of components \eqn{m}{m} starts, among other starts,
#' from the best fit of \eqn{m - 1}{m - 1} components with its widest
#' component split, and the EM iterations of each start are polished on
#' the log-likelihood itself. The fit of one component is that of
#' \code{\link{wtpgn_fit}} with the same settings. Where \code{k} holds
#' several numbers, the fit of each is made and the one with the smallest
#' BIC returned; the table of all of them (\code{k}, \code{df},
#' \code{loglik}, \code{AIC}, \code{BIC}) is kept in \code{$k_table}, and
#' \code{print} and \code{summary} show it.
#'
#' \strong{The width penalty.} The raw likelihood of a mixture is
#' unbounded: a component that shrinks onto one angle raises it without
#' bound, whatever the other components do. So the search maximizes the
#' log-likelihood plus \eqn{-c (g / w_j)^2}{-c (g / w_j)^2} for each
#' component, where \eqn{w_j = \exp(-\min(W_j, I_j))}{w_j = exp(-min(W_j,
#' I_j))} is the scale of the component's wider side and \eqn{g}{g} the
#' mean gap between raw angles (\eqn{2\pi / n}{2 pi / n}) or the bin
#' width; the penalty is negligible for components wider than a few gaps
#' and grows without bound for narrower ones, which keeps a component
#' from collapsing onto one angle. Its strength is \code{width_penalty}.
#' The default 1 comes from a simulation study of two-component fits
#' (\file{bench/mixture_width_study.R}, summarized in the vignette:
#' separated, overlapping, overfitted, tied and narrow-component truths,
#' 50 to 1000 angles, strengths 0 to 100): without the penalty 2 of 30
#' fits of a single law's sample of 50 angles collapsed onto one angle,
#' with any strength from 0.01 on none of 450 fits a strength did; 1 is
#' the smallest strength whose Kuiper distance to the true law is within
#' 2\% of the best strength's, sample by sample, in every case, while
#' strengths of 30 and more widen a true component of scale 0.05 in 50
#' angles and raise the distance by 20 to 60\%.
#' The log-likelihood reported, and with it \code{logLik}, \code{AIC} and
#' \code{BIC}, is always the plain one at the estimate.
#'
#' The components are reported in the order of their locations in the
#' frame of the angles (from its zero, in its rotation), so that the same
#' sample gives the same labels. The number of free parameters is
#' \eqn{5k - 1}{5k - 1}, less \eqn{k}{k} for \code{symmetric = TRUE} and
#' \eqn{k}{k} for a held shape. The search's random starts come from
#' \code{seed}: the same sample, settings and seed give the same fit, bit
#' for bit, whatever \code{threads}.
#' @return
#' An object of class \code{"wtpgn_mix"}, a list with
#' \item{components}{a data frame with one row per component:
#'   \code{weight}, \code{mu}, \code{sigma}, \code{p}, \code{beta}, in the
#'   frame of the angles (as \code{estimate} of \code{\link{wtpgn_fit}}).}
#' \item{radians}{the same in the package's frame, as
#'   \code{\link{dwtpgn_mix}} takes them.}
#' \item{log_rates}{a matrix of the components' log-rates, columns
#'   \code{right} and \code{left}, in the package's frame.}
#' \item{at_bound}{a logical matrix, columns \code{beta_min},
#'   \code{beta_max}, \code{rate}, as \code{at_bound} of a single fit, per
#'   component.}
#' \item{narrow, light}{logical per component: narrower on its wider side
#'   than \code{spacing}; carrying less than 2 angles' worth of weight.}
#' \item{loglik, objective}{the plain log-likelihood at the estimate and
#'   the penalized one the search maximized (\code{NA} for one component).}
#' \item{converged}{logical: no small step of any single parameter raises
#'   the objective (\code{TRUE} for one component, whose search is that of
#'   \code{\link{wtpgn_fit}}).}
#' \item{k, df, n}{the number of components, of free parameters and of
#'   angles.}
#' \item{k_table}{the fits of every \code{k} asked for.}
#' \item{single}{for one component, the \code{\link{wtpgn_fit}} object.}
#' \item{spacing}{the smallest gap between distinct angles, or the bin
#'   width.}
#' \item{seed, evaluations, iterations, n_starts}{the seed of the search
#'   and its work.}
#' \item{beta_fixed, beta_bounds, penalty, width_penalty, screen, symmetric,
#'   bin_width, bin_origin, grid, grouping, tail_from, threads, frame, data,
#'   call}{the settings and the sample, as in \code{\link{wtpgn_fit}}.}
#' @seealso \code{\link{wtpgn_fit}} for one law, \code{\link{dwtpgn_mix}}
#'   for the mixture's distribution functions,
#'   \code{\link{summary.wtpgn_mix}} for the methods of the fits.
#' @examples
#' set.seed(1)
#' x <- rwtpgn_mix(150, weights = c(0.6, 0.4), mu = c(1, 4), sigma = 0.4,
#'                 p = 0.5, beta = 2)
#' fit <- wtpgn_mix(x, k = 2, beta = 2, symmetric = TRUE, threads = 2)
#' fit
#' coef(fit)
#' \donttest{
#' ## the number of components chosen by BIC (some seconds)
#' best <- wtpgn_mix(x, k = 1:3, threads = 2)
#' best$k_table
#' summary(best)
#' }
#' @keywords distribution models
#' @export
wtpgn_mix <- function(x, k = 2, bin_width = "auto", bin_origin = NULL, symmetric = FALSE,
                      beta = NULL, shape_min = 0.5, penalty = 1,
                      width_penalty = mixture_width_penalty, tail_from = 64L,
                      threads = default_threads(), seed = NULL, na.rm = FALSE,
                      screen = "auto") {
  call <- sys.call()
  na.rm <- as_flag(na.rm, "na.rm", call)
  frame <- angle_frame(x)
  x <- as_sample(x, "x", call, na.rm)
  ks <- as_component_counts(k, call)
  beta <- as_held_shape(beta, call)
  width_penalty <- as_width_penalty(width_penalty, call)
  g <- grouping_of(x, bin_width, bin_origin, call)
  s <- fit_settings(shape_min, symmetric, g$bin_width, g$bin_origin, pi, tail_from,
                    threads, call, penalty, screen)
  check_component_room(x, s, max(ks), call)
  seed <- as_mixture_seed(seed, call)
  fit_mixtures(x, ks, s, beta, width_penalty, seed, g, frame, call)
}

# The numbers of components asked for, sorted and without repeats.
as_component_counts <- function(k, call) {
  ok <- is.numeric(k) && length(k) >= 1L && all(is.finite(k)) && all(k == trunc(k)) &&
    all(k >= 1) && all(k <= .Machine$integer.max)
  if (!ok) {
    fail(call, "'k' must be a whole number of components, at least 1, or several of ",
         "them (such as 1:3).")
  }
  sort(unique(as.integer(k)))
}

as_held_shape <- function(beta, call) {
  if (is.null(beta)) return(NULL)
  beta <- as_positive_number(beta, "beta", call)
  if (beta < uniform_shape) {
    fail(call, "a held 'beta' must be at least ", uniform_shape, ": smaller shapes ",
         "all give the uniform law on the circle.")
  }
  beta
}

as_width_penalty <- function(value, call) {
  if (!(is.numeric(value) && length(value) == 1L && is.finite(value) && value >= 0)) {
    fail(call, "'width_penalty' must be a single non-negative finite number (the ",
         "strength c of the penalty -c (g / w)^2 on each component's width).")
  }
  as.double(value)
}

# The seed of the native search's random starts: drawn from R's generator
# when NULL, so that set.seed governs it.
as_mixture_seed <- function(seed, call) {
  if (is.null(seed)) return(floor(stats::runif(1L) * 2^31))
  if (!is_whole_number(seed, 0, 2^53)) {
    fail(call, "'seed' must be NULL or a single whole number from 0 to 2^53.")
  }
  as.double(seed)
}

# Each component needs an angle (or an occupied bin) of its own: more of
# them than that have nothing to describe.
check_component_room <- function(x, s, k, call) {
  room <- if (s$grouped) sum(bin_counts(x, s$bin_width, s$bin_origin) > 0) else
    length(unique(x %% two_pi))
  if (k > room) {
    fail(call, "'k' asks for ", k, " components but the sample has only ", room,
         if (s$grouped) " occupied bins" else " distinct angles",
         "; ask for at most ", room, ".")
  }
}

# The options of the native mixture search: the weight rule, the width
# penalty's strength, then the summary of large raw samples.
mixture_options <- function(s, width_penalty) {
  o <- native_options(s)
  as.double(c(o[1:2], width_penalty, o[3:4]))
}

native_mixture_fit <- function(x, s, k, beta, width_penalty, seed) {
  .Call(C_drel_mix_fit, x, as.integer(s$grouped), s$bin_width, s$bin_origin,
        as.integer(k), s$shape_min, as.integer(s$symmetric),
        if (is.null(beta)) 0 else as.double(beta), s$tail_from, s$threads,
        mixture_options(s, width_penalty), as.double(seed))
}

# The fits of every number of components in ks, and the one with the
# smallest BIC with the table of all of them.
fit_mixtures <- function(x, ks, s, beta, width_penalty, seed, g, frame, call) {
  top <- max(ks)
  progress <- progress_steps(1L)
  progress(message = sprintf("fitting mixtures of up to %d components to %d angles",
                             top, length(x)), amount = 0)
  native <- if (top >= 2L) native_mixture_fit(x, s, top, beta, width_penalty, seed)
  progress(message = "fit done")
  settings <- list(s = s, beta = beta, width_penalty = width_penalty, seed = seed, g = g,
                   frame = frame, call = call)
  fits <- lapply(ks, function(m) {
    if (m == 1L) {
      single <- suppressWarnings(fit_sample(x, s, beta, g, frame, call))
      return(mixture_from_single(single, x, settings))
    }
    new_mixture(native[[m]], x, settings)
  })
  table <- data.frame(k = ks, df = vapply(fits, `[[`, 0L, "df"),
                      loglik = vapply(fits, `[[`, 0, "loglik"))
  table$AIC <- -2 * table$loglik + 2 * table$df
  table$BIC <- -2 * table$loglik + log(length(x)) * table$df
  ok <- is.finite(table$BIC)
  best <- if (any(ok)) which(ok)[which.min(table$BIC[ok])] else 1L
  fit <- fits[[best]]
  warn_failed(fit$loglik, call)
  fit$k_table <- table
  fit
}

# A mixture fit from a native fit of m components, the sample and the
# settings of the search.
new_mixture <- function(native, x, settings) {
  comp <- native$components
  m <- nrow(comp)
  colnames(comp) <- mixture_component_fields
  flags <- matrix(as.logical(native$flags), m, 3L,
                  dimnames = list(NULL, mixture_flag_fields))
  mixture_object(comp, flags, native$loglik, native$objective,
                 isTRUE(native$converged == 1), as.integer(native$evaluations),
                 as.integer(native$iterations), as.integer(native$n_starts), x, settings)
}

# The single fit as a mixture of one component.
mixture_from_single <- function(single, x, settings) {
  r <- single$radians
  comp <- matrix(c(1, r[["mu"]], r[["sigma"]], r[["p"]], r[["beta"]],
                   single$log_rates[["right"]], single$log_rates[["left"]]), 1L,
                 dimnames = list(NULL, mixture_component_fields))
  flags <- matrix(single$at_bound, 1L, dimnames = list(NULL, mixture_flag_fields))
  fit <- mixture_object(comp, flags, single$loglik, NA_real_, TRUE, single$evaluations,
                        NA_integer_, single$n_starts, x, settings)
  fit$single <- single
  fit
}

# The object of class "wtpgn_mix": components in the order of their
# locations in the frame of the angles.
mixture_object <- function(comp, flags, loglik, objective, converged, evaluations,
                           iterations, n_starts, x, settings) {
  s <- settings$s
  frame <- settings$frame
  beta <- settings$beta
  m <- nrow(comp)
  user <- t(vapply(seq_len(m), function(j) {
    to_user_estimate(stats::setNames(comp[j, c("mu", "sigma", "p", "beta")],
                                     c("mu", "sigma", "p", "beta")), frame)
  }, c(mu = 0, sigma = 0, p = 0, beta = 0)))
  # A failed search (NaN throughout) keeps its native order.
  order_by <- if (all(is.finite(user[, "mu"]))) order(user[, "mu"]) else seq_len(m)
  comp <- comp[order_by, , drop = FALSE]
  flags <- flags[order_by, , drop = FALSE]
  user <- user[order_by, , drop = FALSE]
  rownames(comp) <- rownames(flags) <- NULL
  # A component narrower than the spacing of the data is a spike on one
  # angle (or bin), as for a degenerate single fit: the wider side's scale
  # is its width.
  spacing <- if (s$grouped) s$bin_width else smallest_gap(x)
  width <- exp(-pmin(comp[, "log_rate_right"], comp[, "log_rate_left"]))
  structure(list(
    components = data.frame(weight = comp[, "weight"], mu = user[, "mu"],
                            sigma = user[, "sigma"], p = user[, "p"], beta = user[, "beta"],
                            row.names = NULL),
    radians = data.frame(comp[, mixture_law_fields, drop = FALSE], row.names = NULL),
    log_rates = matrix(comp[, c("log_rate_right", "log_rate_left")], m, 2L,
                       dimnames = list(NULL, c("right", "left"))),
    at_bound = flags,
    narrow = !is.na(width) & width < spacing,
    light = !is.na(comp[, "weight"]) & comp[, "weight"] * length(x) < 2,
    loglik = as.double(loglik),
    objective = as.double(objective),
    converged = converged,
    k = m,
    df = as.integer(5L * m - 1L - m * s$symmetric - m * !is.null(beta)),
    n = length(x),
    spacing = spacing,
    seed = settings$seed,
    evaluations = evaluations,
    iterations = iterations,
    n_starts = n_starts,
    beta_fixed = beta,
    beta_bounds = c(s$shape_min, s$beta_max),
    penalty = s$penalty[c("kind", "strength")],
    width_penalty = settings$width_penalty,
    screen = s$screen$choice,
    screen_values = screen_values_for(s, length(x)),
    symmetric = s$symmetric,
    bin_width = if (s$grouped) s$bin_width,
    bin_origin = if (s$grouped) s$bin_origin,
    grid = settings$g$grid,
    grouping = settings$g$way,
    tail_from = s$tail_from,
    threads = s$threads,
    data = x,
    frame = frame,
    call = settings$call
  ), class = "wtpgn_mix")
}

# A fit of the same mixture to new angles (radians, the package's frame):
# the fit's settings, grouping, seed and number of components, for the
# bootstrap of a mixture; with several k, the best of them by BIC with the
# table of all.
refit_mixture <- function(fit, x, threads = fit$threads, k = fit$k) {
  call <- sys.call()
  x <- as_sample(x, "x", call)
  s <- fit_settings(fit$beta_bounds[1L], fit$symmetric, fit$bin_width,
                    if (is.null(fit$bin_origin)) 0 else fit$bin_origin, pi, fit$tail_from,
                    threads, call, fit_penalty(fit), fit$screen)
  g <- list(bin_width = fit$bin_width, bin_origin = fit$bin_origin, grid = fit$grid,
            way = fit$grouping)
  check_component_room(x, s, max(k), call)
  fit_mixtures(x, k, s, fit$beta_fixed, fit$width_penalty, fit$seed, g, fit$frame,
               fit$call)
}
