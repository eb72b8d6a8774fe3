# Goodness of fit of a fitted law: Watson's U^2 or Kuiper's V of the
# sample against the fitted distribution function, with a p-value from a
# parametric bootstrap that refits every simulated sample, so that the
# estimation of the parameters is part of the null distribution.

# The fitted distribution function at the angles x: the probability of the
# arc from 0 to x, for x reduced to [0, 2 pi). A mirrored law (see
# fitted_law) gives it as the probability of the arc from 2 pi - x to 2 pi
# of the reflected angles, which keeps the weight's full precision; an
# angle at 0 then gives the arc from 2 pi, which is 0, as it should. The
# distribution function sums at least one turn exactly, so a fit made with
# tail_from = 0 is evaluated with 1.
fit_cdf <- function(fit, x) {
  law <- fitted_law(fit)
  t <- x %% two_pi
  tail_from <- max(1L, fit$tail_from)
  if (law$mirrored) {
    pwtpgn(two_pi - t, law$mu, law$sigma, law$p, law$beta, lower.tail = FALSE,
           tail_from = tail_from)
  } else {
    pwtpgn(t, law$mu, law$sigma, law$p, law$beta, tail_from = tail_from)
  }
}

# Watson's U^2 or Kuiper's V of probability-integral values u in [0, 1].
# Both are invariant under rotations of the circle, so the arc's starting
# point (here 0) does not matter.
circular_statistic <- function(u, statistic) {
  u <- sort(u)
  n <- length(u)
  i <- seq_len(n)
  if (statistic == "watson") {
    sum((u - (2 * i - 1) / (2 * n))^2) + 1 / (12 * n) - n * (mean(u) - 0.5)^2
  } else {
    max(i / n - u) + max(u - (i - 1) / n)
  }
}

# The finite statistics of the bootstrap samples and the number of the
# others, whose refits failed: an error where none is left, a warning
# where some were dropped.
kept_bootstrap <- function(boot, call) {
  R <- length(boot)
  failed <- sum(!is.finite(boot))
  boot <- boot[is.finite(boot)]
  if (!length(boot)) {
    fail_fit(call, "all ", R, " bootstrap refits failed, so there is no p-value.")
  }
  if (failed) {
    warning(simpleWarning(paste0(
      failed, " of ", R, " bootstrap refits failed and were dropped; the p-value ",
      "rests on the other ", length(boot), "."), call))
  }
  list(boot = boot, failed = failed)
}

# The bootstrap p-value of the observed statistic: the sample counts as
# one of the draws, so that it is never 0.
bootstrap_p_value <- function(boot, observed) {
  (1 + sum(boot >= observed)) / (length(boot) + 1)
}

# The warning that a fit gives when it finds no finite log-likelihood; the
# test counts those fits itself and says so once.
muffle_failed_fits <- function(expr) {
  withCallingHandlers(expr, pelorn_failed_fits = function(w) invokeRestart("muffleWarning"))
}

# The refits of the bootstrap samples (a data frame, one sample a column)
# with the fit's settings, as records with the columns of records_frame.
bootstrap_refits <- function(fit, samples, threads) {
  shape_min <- fit$beta_bounds[1L]
  # The refits use the fit's likelihood: raw, or the counts in its bins.
  bin_width <- if (is.null(fit$bin_width)) "raw" else fit$bin_width
  if (is.null(fit$beta_fixed)) {
    # Each search starts from the fit's law as the fit holds it, by its
    # log-rates: the sigma and p of a one-sided law have rounded, and a
    # weight moved off 0 or 1 at the rounded sigma would start from a spike.
    return(muffle_failed_fits(wtpgn_fit_batch(
      samples, fit, bin_width = bin_width, bin_origin = fit$bin_origin,
      symmetric = fit$symmetric, shape_min = shape_min, penalty = fit_penalty(fit), screen = fit_screen(fit),
      radius = fit$radius, tail_from = fit$tail_from, threads = threads))$estimates)
  }
  # The batch always searches the shape, so a held shape is refitted one
  # sample at a time (an interrupt is then seen between the fits).
  progress <- progress_steps(length(samples))
  rows <- lapply(samples, function(x) {
    f <- muffle_failed_fits(wtpgn_fit(
      x, bin_width = bin_width, bin_origin = fit$bin_origin, beta = fit$beta_fixed,
      symmetric = fit$symmetric, shape_min = shape_min, penalty = fit_penalty(fit), screen = fit_screen(fit),
      radius = fit$radius, tail_from = fit$tail_from, threads = threads))
    progress(message = "bootstrap refit")
    f$record
  })
  records_frame(unlist(rows, use.names = FALSE))
}

#' Goodness of Fit of a Wrapped Two-Piece Generalized Normal Fit
#'
#' @description
#' Tests whether a sample of angles comes from the wrapped two-piece
#' generalized normal law, with Watson's \eqn{U^2} or Kuiper's \eqn{V} of
#' the sample against its fitted distribution function and a p-value from
#' a parametric bootstrap that refits every simulated sample, so that the
#' estimation of the parameters is taken into account.
#' @param fit a fit from \code{\link{wtpgn_fit}}, raw or grouped (see
#'   Details), or a mixture fit from \code{\link{wtpgn_mix}}, whose
#'   bootstrap samples are drawn from the fitted mixture and refitted with
#'   the same number of components and settings.
#' @param R the number of bootstrap samples: a single whole number, at
#'   least 1. The smallest p-value possible is \eqn{1 / (R + 1)}.
#' @param statistic \code{"watson"} for Watson's \eqn{U^2} (the default)
#'   or \code{"kuiper"} for Kuiper's \eqn{V}; may be abbreviated.
#' @param threads the number of threads of the refits, as in
#'   \code{\link{wtpgn_fit}}; the result does not depend on it.
#' @details
#' With \eqn{\hat F}{F} the fitted distribution function, the probability
#' of the arc from 0 to the angle (\code{\link{pwtpgn}} at the estimate,
#' with \code{from = 0} and the fit's \code{tail_from}, at least 1), let
#' \eqn{u_{(1)} \le \dots \le u_{(n)}}{u(1) <= ... <= u(n)} be the sorted
#' values \eqn{u_i = \hat F(x_i)}{u_i = F(x_i)} and \eqn{\bar u}{ubar}
#' their mean. Watson's statistic is
#' \deqn{U^2 = \sum_{i=1}^n \left(u_{(i)} - \frac{2i - 1}{2n}\right)^2 +
#'   \frac{1}{12 n} - n \left(\bar u - \frac12\right)^2}{%
#' U^2 = sum_i (u(i) - (2i - 1) / (2n))^2 + 1 / (12 n) - n (ubar - 1/2)^2}
#' and Kuiper's is \eqn{V = D^+ + D^-}{V = D+ + D-} with
#' \eqn{D^+ = \max_i (i/n - u_{(i)})}{D+ = max_i (i/n - u(i))} and
#' \eqn{D^- = \max_i (u_{(i)} - (i - 1)/n)}{D- = max_i (u(i) - (i -
#' 1)/n)}. \eqn{V} is reported unscaled; the tables of Kuiper's test are of
#' \eqn{\sqrt{n} V}{sqrt(n) V}, which gives the same p-value here, as the
#' bootstrap compares statistics of samples of one size. Both statistics
#' are large when the sample departs from the law, and neither depends on
#' where on the circle the arcs start.
#'
#' The tables of these statistics hold for a law known in advance; with
#' estimated parameters the statistic is smaller, and those tables would
#' give p-values too large. The p-value is therefore found by a
#' parametric bootstrap: \code{R} samples of the fit's size are drawn from
#' the fitted law with \code{\link[=simulate.wtpgn_fit]{simulate}} (R's
#' random number generator, so \code{\link{set.seed}} makes the test
#' reproducible), each is refitted with the settings of the fit
#' (\code{shape_min}, \code{symmetric}, a held shape, \code{radius},
#' \code{tail_from}), and the statistic \eqn{T^*_j}{T*_j} of each is
#' computed against its own refitted law. With \eqn{T} the statistic of
#' the sample,
#' \deqn{p = \frac{1 + \#\{j : T^*_j \ge T\}}{R' + 1},}{%
#' p = (1 + #{j : T*_j >= T}) / (R' + 1),}
#' where \eqn{R'} is the number of refits that succeeded: refits that
#' find no parameters with a finite log-likelihood are dropped, with a
#' warning that says how many.
#'
#' The refits with the shape searched are made in one call of
#' \code{\link{wtpgn_fit_batch}}, from the fit's law as it holds it
#' (its location, shape and log-rates, which keep a one-sided law whose
#' weight has rounded to 0 or 1); a held shape is refitted
#' sample by sample with \code{\link{wtpgn_fit}}, as the batch always
#' searches the shape. The batch starts each search from the estimate,
#' where \code{\link{wtpgn_fit}} takes its starting points from the data;
#' both usually find the same maximum, but for small samples whose fits
#' are degenerate, one-sided laws the batch may stop at a lower one, which
#' makes that bootstrap statistic larger and the p-value, if anything, too
#' large. The refits take most of the time: as many fits as
#' \code{R}, each as costly as the fit itself (see
#' \code{\link{wtpgn_fit}}; a small \code{shape_min} searches sharp cusps
#' and is much slower than one above 1). A batch cannot be interrupted.
#'
#' A grouped fit is tested the same way, with its own likelihood: the
#' statistic compares the angles as recorded with the fitted distribution
#' function, and each bootstrap sample is drawn as the fit's data were
#' made, recorded on the same grid when the fit grouped angles recorded
#' on one (\code{\link[=simulate.wtpgn_fit]{simulate}} rounds them), and
#' refitted from the counts in the fit's bins. The ties of recorded angles
#' change the statistic's distribution, and the bootstrap, whose samples
#' have the same ties, takes that into account.
#' @return
#' An object of class \code{"htest"}, printed as base R's tests are, a
#' list with
#' \item{statistic}{the statistic of the sample, named \code{"U2"} or
#'   \code{"V"}.}
#' \item{parameter}{\code{c(R = R)}, the number of bootstrap samples
#'   drawn.}
#' \item{p.value}{the bootstrap p-value.}
#' \item{method}{a description of the test.}
#' \item{data.name}{the expression given as \code{fit}.}
#' \item{estimate}{the fit's estimate, \code{c(mu, sigma, p, beta)}.}
#' \item{boot_statistic}{the statistics of the bootstrap samples whose
#'   refits succeeded, in the order drawn.}
#' \item{failed}{the number of refits that failed and were dropped.}
#' \item{n}{the number of angles.}
#' @references
#' Watson, G. S. (1961). Goodness-of-fit tests on a circle. Biometrika,
#' 48, 109--114.
#'
#' Kuiper, N. H. (1960). Tests concerning random points on a circle.
#' Proceedings of the Koninklijke Nederlandse Akademie van Wetenschappen,
#' Series A, 63, 38--47.
#' @seealso
#' \code{\link{wtpgn_fit}}, \code{\link{wtpgn_fit_batch}},
#' \code{\link{pwtpgn}}
#' @examples
#' set.seed(1)
#' x <- rwtpgn(40, mu = 1, sigma = 0.6, p = 0.35, beta = 1.5)
#' fit <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
#' wtpgn_gof(fit, R = 19, threads = 1)
#' wtpgn_gof(fit, R = 19, statistic = "kuiper", threads = 1)
#'
#' ## two clusters of angles are no single wrapped law
#' y <- c(rwtpgn(20, mu = 0.5, sigma = 0.2), rwtpgn(20, mu = 3.5, sigma = 0.2))
#' wtpgn_gof(wtpgn_fit(y, beta = 2, symmetric = TRUE, threads = 1), R = 19,
#'           threads = 1)
#'
#' \donttest{
#' ## all four parameters, the shape searched from 1.2 up (some seconds)
#' fit4 <- wtpgn_fit(x, shape_min = 1.2, threads = 2)
#' gof <- wtpgn_gof(fit4, R = 19, threads = 2)
#' gof
#' hist(gof$boot_statistic, main = "bootstrap U2")
#' abline(v = gof$statistic, col = 2)
#' }
#' @keywords htest
#' @export
wtpgn_gof <- function(fit, R = 200, statistic = c("watson", "kuiper"),
                      threads = default_threads()) {
  call <- sys.call()
  data_name <- deparse1(substitute(fit))
  statistic <- match.arg(statistic)
  if (inherits(fit, "wtpgn_mix")) {
    if (!is_whole_number(R, least = 1)) {
      fail(call, "'R' must be a single whole number of bootstrap samples, at least 1.")
    }
    return(mixture_gof(fit, as.integer(R), statistic, as_thread_count(threads, call), call,
                       data_name))
  }
  if (!inherits(fit, "wtpgn_fit")) {
    fail(call, "'fit' must be a fit from wtpgn_fit() or wtpgn_mix(), not ",
         describe_type(fit), ".")
  }
  if (!holds_law(fit)) {
    fail_fit(call, "the fit failed, so there is no fitted law to test.")
  }
  if (!is_whole_number(R, least = 1)) {
    fail(call, "'R' must be a single whole number of bootstrap samples, at least 1.")
  }
  if (as.double(R) * fit$n > .Machine$integer.max ||
      as.double(R) * record_length > .Machine$integer.max) {
    fail(call, "'R' is too large: R samples of ", fit$n, " angles do not fit in one ",
         "batch of refits.")
  }
  R <- as.integer(R)
  threads <- as_thread_count(threads, call)

  observed <- circular_statistic(fit_cdf(fit, fit$data), statistic)
  if (!is.finite(observed)) {
    fail_fit(call, "the fitted law gives no distribution function at the angles.")
  }

  samples <- simulate_radians(fit, R, call)
  refits <- bootstrap_refits(fit, samples, threads)
  boot <- rep(NaN, R)
  for (j in which(is.finite(refits$loglik))) {
    law <- list(radians = c(mu = refits$mu[j], sigma = refits$sigma[j],
                            p = refits$p[j], beta = refits$beta[j]),
                log_rates = c(right = refits$log_rate_right[j],
                              left = refits$log_rate_left[j]),
                tail_from = fit$tail_from)
    if (holds_law(law)) {
      boot[j] <- circular_statistic(suppressWarnings(fit_cdf(law, samples[[j]])),
                                    statistic)
    }
  }
  gof_result(observed, boot, statistic, "a wrapped two-piece generalized normal fit",
             data_name, fit$estimate, fit$n, call)
}

# The test of fit as an "htest": the statistic of the sample against those
# of the bootstrap samples whose refits succeeded (NaN for the others).
gof_result <- function(observed, boot, statistic, subject, data_name, estimate, n, call) {
  R <- length(boot)
  kept <- kept_bootstrap(boot, call)
  structure(list(
    statistic = stats::setNames(observed, if (statistic == "watson") "U2" else "V"),
    parameter = c(R = R),
    p.value = bootstrap_p_value(kept$boot, observed),
    method = paste("Parametric bootstrap",
                   if (statistic == "watson") "Watson U2" else "Kuiper V",
                   "test of", subject),
    data.name = data_name,
    estimate = estimate,
    boot_statistic = kept$boot,
    failed = kept$failed,
    n = n
  ), class = "htest")
}
