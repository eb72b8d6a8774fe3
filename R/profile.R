# Profiles over the shape: one fit per held shape, the interval for the
# shape where the profile log-likelihood stays within the chi-squared cut
# of its maximum, and its plot.

# A grid of shapes around an estimate b: from b / 4 to 4 b on the log
# scale, within the searched range (or down to a held shape below it).
shape_grid <- function(fit, n) {
  b <- fit$estimate[["beta"]]
  lo <- max(min(fit$beta_bounds[1L], b), b / 4)
  hi <- min(fit$beta_bounds[2L], 4 * b)
  exp(seq(log(lo), log(hi), length.out = n))
}

#' Profile Log-Likelihood over the Shape
#'
#' @description
#' Fits of the wrapped two-piece generalized normal law to one sample with
#' the shape held at each of a set of values, the other parameters
#' estimated: the profile log-likelihood of the shape, with the interval it
#' gives.
#' @param x for \code{wtpgn_profile}, the sample, as in
#'   \code{\link{wtpgn_fit}}; for \code{plot}, a profile.
#' @param beta the shapes at which the shape is held, one fit each: a
#'   vector of finite numbers of at least 0.001. \code{NULL} (the default) chooses
#'   \code{n} shapes around the estimated shape: \code{wtpgn_profile}
#'   first fits the sample with the shape searched (see Details).
#' @param shape_min,penalty,symmetric,bin_width,bin_origin,radius,tail_from,na.rm,screen as
#'   in \code{\link{wtpgn_fit}}: by default angles recorded on a grid are
#'   grouped at its step, as the fit groups them. Held shapes may lie outside the range
#'   that \code{shape_min} sets; it only sets the bound of the log-rates.
#' @param threads the number of threads the fits may use; the fits of
#'   different shapes run at the same time. The result does not depend on
#'   it. The default of \code{profile} is the fit's own.
#' @param n the number of shapes when \code{beta} is \code{NULL}: a whole
#'   number from 2 to 1000.
#' @details
#' Each fit is the fit that \code{wtpgn_fit(x, beta = beta[k], ...)} makes
#' with the same settings, the same bit for bit. \code{profile} profiles a
#' fit with the fit's own sample and settings, and
#' \code{wtpgn_profile(x)} without \code{beta} is \code{profile(wtpgn_fit(x))}.
#' Without \code{beta} the shapes are \code{n} values equally spaced on the log scale from a
#' quarter to four times the estimated shape, within the searched range
#' \code{fitted$beta_bounds} (or down to a held shape below it). A fit
#' that estimated the shape is the maximum of its profile, and is kept
#' with it (attribute \code{"maximum"}). Fifteen shapes over a factor of
#' 16 resolve the 95\% interval of a sample of a hundred angles or more
#' with room on both sides; smaller samples can have wider intervals,
#' for which a wider \code{beta} grid is given by hand. Up to four more
#' shapes are added where the profile bends, halfway (on the log scale)
#' along the steps beside its maximum and those that cross the cut of the
#' 95\% interval, and the rows are in increasing order of the shape.
#'
#' \code{confint} gives the profile-likelihood interval of the shape: the
#' shapes whose profile log-likelihood is within
#' \code{qchisq(level, 1) / 2} of the maximum (that of the fit, when the
#' profile has it, else the largest of the profile), found by linear
#' interpolation in \eqn{\log\beta}{log beta} between the shapes of the
#' profile on either side of the maximum. An end that the profile does not
#' reach within its shapes is \code{NA}, with a warning; a wider grid
#' finds it. Fits that failed are left out.
#'
#' Small samples often have one-sided or spiked maxima at some shapes (see
#' \code{\link{wtpgn_fit}}); the column \code{rate_at_bound} marks the
#' fits whose log-rate reached its bound.
#' @return
#' \code{wtpgn_profile} and \code{profile} return a data frame of class
#' \code{c("wtpgn_profile", "data.frame")}, one row per shape, in the order
#' of \code{beta}, with columns \code{beta} (the held shapes as given),
#' \code{mu}, \code{sigma}, \code{p} (the estimates), \code{loglik},
#' \code{rate_at_bound}, \code{log_rate_right}, \code{log_rate_left},
#' \code{evaluations} and \code{n_starts} (as in \code{\link{wtpgn_fit}}).
#' Fits that failed warn and have \code{NaN} values. \code{confint}
#' returns a matrix with one row, \code{"beta"}, and the two ends of the
#' interval as columns; \code{plot} returns the profile invisibly.
#' @seealso
#' \code{\link{wtpgn_fit}}
#' @examples
#' set.seed(1)
#' x <- rwtpgn(60, mu = 1, sigma = 0.6, p = 0.35, beta = 2.5)
#' prof <- wtpgn_profile(x, beta = c(1.5, 2, 3, 5, 8), shape_min = 1, threads = 1)
#' prof[c("beta", "mu", "sigma", "p", "loglik")]
#' \donttest{
#' ## around a fit (some seconds)
#' fit <- wtpgn_fit(x, threads = 2)
#' prof <- profile(fit)
#' confint(prof)
#' plot(prof)
#' }
#' @keywords models
#' @export
wtpgn_profile <- function(x, beta = NULL, bin_width = "auto", bin_origin = NULL,
                          symmetric = FALSE, shape_min = 0.5, penalty = 1, radius = pi,
                          tail_from = 64L, threads = default_threads(), na.rm = FALSE,
                          n = 15L, screen = "auto") {
  call <- sys.call()
  na.rm <- as_flag(na.rm, "na.rm", call)
  frame <- angle_frame(x)
  x <- as_sample(x, "x", call, na.rm)
  g <- grouping_of(x, bin_width, bin_origin, call)
  s <- fit_settings(shape_min, symmetric, g$bin_width, g$bin_origin, radius, tail_from,
                    threads, call, penalty, screen)
  if (is.null(beta)) {
    return(profile(fit_sample(x, s, NULL, g, frame, call), n = n, threads = threads))
  }
  profile_in_frame(profile_at(x, beta, s, call), frame)
}

# A profile's locations and weights in the frame of the angles.
profile_in_frame <- function(prof, frame) {
  if (is.null(frame)) return(prof)
  prof$mu <- user_angle(prof$mu, frame)
  if (frame_clockwise(frame)) {
    prof$p <- 1 - prof$p
    right <- prof$log_rate_right
    prof$log_rate_right <- prof$log_rate_left
    prof$log_rate_left <- right
  }
  prof
}

# The profile at the shapes beta, with settings s already checked.
profile_at <- function(x, beta, s, call) {
  if (!(is.numeric(beta) && all(is.finite(beta)) && all(beta >= uniform_shape))) {
    fail(call, "'beta' must be a vector of finite shapes of at least ", uniform_shape,
         " (smaller shapes all give the uniform law on the circle).")
  }
  if (length(beta) * as.double(record_length) > .Machine$integer.max) {
    fail(call, "'beta' holds too many shapes for one call.")
  }
  betas <- as.vector(as.double(beta))
  # As many shapes a native call as there are threads, one progress step
  # each: every shape's fit is the same whichever call makes it.
  per_call <- max(1L, s$threads)
  groups <- split(seq_along(betas), ceiling(seq_along(betas) / per_call))
  progress <- progress_steps(length(betas))
  values <- unlist(lapply(groups, function(i) {
    v <- native_profile(x, s, betas[i])
    progress(amount = length(i), message = sprintf("shape %.3g", betas[i[length(i)]]))
    v
  }), use.names = FALSE)
  r <- records_frame(if (is.null(values)) numeric(0) else values)
  warn_failed(r$loglik, call)
  # The shapes as given: a fit holds exp(log(beta)), which may differ from
  # beta in the last bit, and rows are easier found by the values asked for.
  r$beta <- betas
  # The flags of the shape bounds say nothing here: every shape is held.
  r <- r[c("beta", "mu", "sigma", "p", "loglik", "rate_at_bound", "log_rate_right",
           "log_rate_left", "evaluations", "n_starts")]
  class(r) <- c("wtpgn_profile", "data.frame")
  r
}

#' @param fitted a fit from \code{\link{wtpgn_fit}}.
#' @rdname wtpgn_profile
#' @export
profile.wtpgn_fit <- function(fitted, beta = NULL, n = 15L, threads = fitted$threads,
                              ...) {
  call <- sys.call()
  if (is.null(beta)) {
    if (!is.finite(fitted$estimate[["beta"]])) {
      fail_fit(call, "the fit has no shape to profile around; give the shapes as 'beta'.")
    }
    if (!is_whole_number(n, 2, 1000)) {
      fail(call, "'n' must be a single whole number of shapes from 2 to 1000.")
    }
    beta <- shape_grid(fitted, n)
    refine <- TRUE
  } else {
    refine <- FALSE
  }
  s <- fit_settings(fitted$beta_bounds[1L], fitted$symmetric, fitted$bin_width,
                    if (is.null(fitted$bin_origin)) 0 else fitted$bin_origin,
                    fitted$radius, fitted$tail_from, threads, call,
                    fit_penalty(fitted), fit_screen(fitted))
  prof <- profile_at(fitted$data, beta, s, call)
  if (refine) prof <- refine_profile(prof, fitted, s, call)
  prof <- profile_in_frame(prof, fitted$frame)
  # The fit itself is the top of the profile when it searched the shape.
  if (is.null(fitted$beta_fixed) && is.finite(fitted$loglik)) {
    attr(prof, "maximum") <- c(beta = fitted$estimate[["beta"]], loglik = fitted$loglik)
  }
  prof
}

# A grid profile with more shapes where it bends: the geometric midpoints
# of the steps beside its top and of those that cross the 95% cut, so that
# the interval's ends are interpolated over short steps.
refine_profile <- function(prof, fitted, s, call) {
  b <- prof$beta
  ll <- prof$loglik
  ok <- is.finite(ll)
  if (sum(ok) < 3L) return(prof)
  top <- max(c(ll[ok], if (is.null(fitted$beta_fixed)) fitted$loglik))
  cut <- top - stats::qchisq(0.95, 1) / 2
  i <- which(ok)
  step <- cbind(i[-length(i)], i[-1L])
  peak <- i[which.max(ll[i])]
  crosses <- (ll[step[, 1L]] - cut) * (ll[step[, 2L]] - cut) < 0
  beside_top <- step[, 1L] == peak | step[, 2L] == peak
  pick <- step[crosses | beside_top, , drop = FALSE]
  extra <- setdiff(sqrt(b[pick[, 1L]] * b[pick[, 2L]]), b)
  if (!length(extra)) return(prof)
  more <- profile_at(fitted$data, extra, s, call)
  out <- rbind(as.data.frame(prof), as.data.frame(more))
  out <- out[order(out$beta), , drop = FALSE]
  rownames(out) <- NULL
  class(out) <- class(prof)
  out
}

# The points of a profile with a finite log-likelihood, the maximum of the
# fit among them when the profile has it, in increasing order of the shape.
profile_points <- function(object) {
  pts <- data.frame(beta = object$beta, loglik = object$loglik)
  top <- attr(object, "maximum", exact = TRUE)
  if (!is.null(top)) pts <- rbind(pts, data.frame(beta = top[["beta"]], loglik = top[["loglik"]]))
  pts <- pts[is.finite(pts$loglik), , drop = FALSE]
  pts[order(pts$beta), , drop = FALSE]
}

#' @param object a profile.
#' @param parm the parameter of the interval: only \code{"beta"}.
#' @param level the confidence level, between 0 and 1; for \code{plot},
#'   the level whose cut is drawn, or \code{NULL} for none.
#' @rdname wtpgn_profile
#' @export
confint.wtpgn_profile <- function(object, parm = "beta", level = 0.95, ...) {
  call <- sys.call()
  if (!identical(parm, "beta")) {
    fail(call, "a profile over the shape gives an interval for 'beta' only.")
  }
  if (!(is.numeric(level) && length(level) == 1L && is.finite(level) &&
        level > 0 && level < 1)) {
    fail(call, "'level' must be a single number between 0 and 1.")
  }
  pts <- profile_points(object)
  if (!nrow(pts)) fail_fit(call, "the profile has no finite log-likelihood.")
  top <- which.max(pts$loglik)
  cut <- pts$loglik[top] - stats::qchisq(level, 1) / 2
  # Where the profile crosses the cut on each side of its maximum, by
  # linear interpolation in log beta; NA where it stays above the cut up to
  # the end of the grid.
  crossing <- function(side) {
    idx <- if (side < 0) rev(seq_len(top - 1L)) else seq.int(top + 1L, length.out = nrow(pts) - top)
    inner <- top
    for (i in idx) {
      if (pts$loglik[i] < cut) {
        t <- (pts$loglik[inner] - cut) / (pts$loglik[inner] - pts$loglik[i])
        return(exp(log(pts$beta[inner]) + t * (log(pts$beta[i]) - log(pts$beta[inner]))))
      }
      inner <- i
    }
    NA_real_
  }
  ends <- c(crossing(-1), crossing(1))
  if (anyNA(ends)) {
    warning(simpleWarning(paste0(
      "the profile stays within the interval up to the ",
      paste(c("smallest", "largest")[is.na(ends)], collapse = " and the "),
      " shape of its grid; that end is NA."), call))
  }
  a <- (1 - level) / 2
  pct <- paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE, digits = 3), "%")
  matrix(ends, 1L, dimnames = list("beta", pct))
}
