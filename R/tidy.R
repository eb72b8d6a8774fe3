# Fits as tidy data frames, as the broom family of packages has them: one
# row per parameter, one row per fit, one row per angle.

#' @importFrom generics tidy
#' @export
generics::tidy

#' @importFrom generics glance
#' @export
generics::glance

#' @importFrom generics augment
#' @export
generics::augment

#' Tidy Summaries of a Fit
#'
#' @description
#' The verbs of the \pkg{broom} family for fits from \code{\link{wtpgn_fit}}:
#' \code{tidy} gives a row per parameter, \code{glance} a row for the fit,
#' \code{augment} a row per angle.
#' @param x a fit from \code{\link{wtpgn_fit}}.
#' @param conf.level the level of the Wald intervals.
#' @param data unused: the fit keeps its angles.
#' @param ... unused.
#' @details
#' The estimates, standard errors and intervals are those of \code{coef},
#' \code{vcov} and \code{confint} (in the frame of the fit's angles); a
#' held parameter, or one whose standard error is not available (see
#' \code{\link{vcov.wtpgn_fit}}), has \code{NA} there.
#' @return
#' Data frames. \code{tidy}: \code{term}, \code{estimate},
#' \code{std.error}, \code{conf.low}, \code{conf.high}, \code{held}.
#' \code{glance}: \code{logLik}, \code{AIC}, \code{BIC}, \code{nobs},
#' \code{df}, \code{grouped}, \code{beta_at_min}, \code{beta_at_max},
#' \code{rate_at_bound}, \code{degenerate}, \code{one_sided}.
#' \code{augment}: \code{.angle} (the angles in radians), \code{.density}
#' (the fitted density per radian), \code{.cdf} (the fitted distribution
#' function, the probability of the arc from 0 to the angle, as
#' \code{\link{pwtpgn}} gives it) and \code{.pit}, the probability
#' integral transform of each angle, the same values, which are uniform on
#' \eqn{[0, 1]} when the law is right.
#' @examples
#' set.seed(1)
#' x <- rwtpgn(100, mu = 1, sigma = 0.6, p = 0.35, beta = 2)
#' fit <- wtpgn_fit(x, beta = 2, threads = 1)
#' tidy(fit)
#' glance(fit)
#' head(augment(fit))
#' @name tidy.wtpgn_fit
#' @keywords models
NULL

#' @rdname tidy.wtpgn_fit
#' @export
tidy.wtpgn_fit <- function(x, conf.level = 0.95, ...) {
  est <- x$estimate
  held <- c(mu = FALSE, sigma = FALSE, p = x$symmetric, beta = !is.null(x$beta_fixed))
  se <- stats::setNames(rep(NA_real_, 4L), names(est))
  if (all(is.finite(x$radians))) {
    v <- suppressWarnings(vcov(x))
    se[rownames(v)] <- sqrt(diag(v))
  }
  se[is.nan(se)] <- NA_real_
  z <- stats::qnorm((1 + conf.level) / 2)
  data.frame(term = names(est), estimate = unname(est), std.error = unname(se),
             conf.low = unname(est - z * se), conf.high = unname(est + z * se),
             held = unname(held), stringsAsFactors = FALSE)
}

#' @rdname tidy.wtpgn_fit
#' @export
glance.wtpgn_fit <- function(x, ...) {
  data.frame(logLik = x$loglik, AIC = stats::AIC(x), BIC = stats::BIC(x), nobs = x$n,
             df = x$df, grouped = !is.null(x$bin_width),
             beta_at_min = x$at_bound[["beta_min"]], beta_at_max = x$at_bound[["beta_max"]],
             rate_at_bound = x$at_bound[["rate"]], degenerate = x$degenerate,
             one_sided = x$one_sided)
}

#' @rdname tidy.wtpgn_fit
#' @export
augment.wtpgn_fit <- function(x, data = NULL, ...) {
  cdf <- fit_cdf(x, x$data)
  data.frame(.angle = x$data, .density = fit_density(x, x$data), .cdf = cdf, .pit = cdf)
}
