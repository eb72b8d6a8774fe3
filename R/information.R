# The expected information of the four parameters, the covariance of their
# estimates and the standard errors, for a law and for a fit.

param_names <- c("mu", "sigma", "p", "beta")

native_info <- function(par, fixed_p, tail_from, nodes, n) {
  r <- .C(C_drel_info, as.double(par), as.integer(fixed_p), as.integer(tail_from),
          as.integer(nodes), as.integer(n), info = double(16), cov = double(16),
          se = double(4), NAOK = TRUE)
  dn <- list(param_names, param_names)
  list(information = matrix(r$info, 4L, dimnames = dn),
       covariance = matrix(r$cov, 4L, dimnames = dn),
       se = stats::setNames(r$se, param_names))
}

# The default of 2000 quadrature nodes over one period comes from the study
# of the information's accuracy in the details below.
#' Information Matrix, Covariance and Standard Errors
#'
#' @description
#' The expected (Fisher) information per observation of the wrapped
#' two-piece generalized normal law in its parameters
#' \eqn{(\mu, \sigma, p, \beta)}{(mu, sigma, p, beta)}, the covariance of
#' the maximum-likelihood estimate from \code{n} observations and the
#' standard errors; and, for fits, \code{vcov} and Wald or profile
#' intervals.
#' @param mu,sigma,p,beta the law: single numbers as in
#'   \code{\link{dwtpgn}}.
#' @param n the number of observations the covariance is for.
#' @param fixed_p logical: hold the weight (leave it out of the matrices)?
#' @param nodes the number of quadrature nodes over one period, from 2 to
#'   \code{1e5} (an odd number is raised by one); see Details for the
#'   default.
#' @param tail_from as in \code{\link{dwtpgn}}.
#' @details
#' The information is the integral over one period of the outer product of
#' the score with itself, weighted by the density. The score is taken by
#' central finite differences of the log-density, and the integral by a
#' midpoint rule in a sinh-transformed angle that crowds the nodes near the
#' location, where the density has its cusp.
#'
#' \code{vcov} evaluates the information at the estimate, keeps the rows
#' and columns of the free parameters (a symmetric fit holds \code{p}, a
#' fit with a given shape holds \code{beta}), inverts it and divides by the
#' number of angles.
#'
#' The default of 2000 nodes comes from a study of the largest error of
#' the information, relative to \eqn{\sqrt{J_{ii} J_{jj}}}{sqrt(J_ii J_jj)},
#' against 64000 nodes: the error falls as the square of the node count,
#' and at 2000 nodes it is below \eqn{10^{-6}}{1e-6} for shapes of 1.5
#' and above (\eqn{\sigma}{sigma} from 0.3 to 2.5, \eqn{p}{p} from 0.2 to
#' 0.7), \eqn{7 \times 10^{-6}}{7e-6} at \eqn{\beta = 1.2}{beta = 1.2} and
#' 0.4\% at \eqn{\beta = 0.8}{beta = 0.8}, where the cusp slows the
#' convergence; one call takes about 3 to 25 ms there (70 ms at
#' \eqn{\beta = 0.8}{beta = 0.8}). That is far below the sampling error of
#' any standard error; more nodes refine cusped laws.
#'
#' The theory behind these numbers fails in places, and the results then
#' say so rather than look trustworthy: for shapes at most 1/2 the
#' information about the location is not finite (the score of the location
#' is not square-integrable at the cusp), so its numerical value only grows
#' with \code{nodes} and the location's standard error means nothing; for
#' an estimate on a bound of the search (a shape at its bound, a log-rate
#' at its bound) the normal approximation does not hold; and grouped data
#' carry less information than the ungrouped angles used here. \code{summary}
#' of a fit prints these caveats beside its standard errors, and Wald
#' intervals warn.
#' @section Domain and accuracy:
#' The information is computed for shapes from \code{1e-300} to 1000; for
#' other shapes, and where the quadrature over the nodes fails (laws far
#' narrower than the spacing of the nodes), its entries are \code{NaN}
#' with a warning.
#' @return
#' \code{wtpgn_info} returns a list with \code{information} and
#' \code{covariance}, matrices with rows and columns named \code{mu},
#' \code{sigma}, \code{p}, \code{beta} (without \code{p} when
#' \code{fixed_p}), and \code{se}, the named standard errors. \code{vcov}
#' returns the covariance matrix of the free parameters, in the frame the
#' fit reports its estimate in (see \code{\link{wtpgn_fit}}), \code{confint} a
#' matrix with a row per parameter and the two ends as columns. A fit
#' without standard errors (a degenerate spike, a one-sided law, an
#' information that cannot be inverted) gives a \code{vcov} of \code{NaN}
#' with the reason in attribute \code{"reason"} and a warning, and
#' intervals of \code{NaN} with a warning.
#' @seealso
#' \code{\link{wtpgn_fit}}
#' @examples
#' wtpgn_info(mu = 1, sigma = 0.6, p = 0.35, beta = 1.8, n = 200)$se
#' set.seed(1)
#' x <- rwtpgn(150, mu = 1, sigma = 0.6, p = 0.35, beta = 2)
#' fit <- wtpgn_fit(x, beta = 2, threads = 1)
#' vcov(fit)
#' confint(fit)
#' @keywords models
#' @export
wtpgn_info <- function(mu, sigma, p, beta, n = 1, fixed_p = FALSE,
                       nodes = 2000L, tail_from = 64L) {
  call <- sys.call()
  law <- as_one_law(mu, sigma, p, beta, call)
  if (!is_whole_number(n, 1, .Machine$integer.max)) {
    fail(call, "'n' must be a single whole number of observations, at least 1.")
  }
  fixed_p <- as_flag(fixed_p, "fixed_p", call)
  if (!is_whole_number(nodes, 2, 1e5)) {
    # Each node costs up to about 40 microseconds, in one native call that
    # an interrupt cannot stop: 1e5 nodes keep it to a few seconds.
    fail(call, "'nodes' must be a single whole number from 2 to 1e5.")
  }
  tail_from <- as_tail_from(tail_from, call)
  if (!transform_shape_ok(law$beta)) law$beta <- NaN  # outside: NaN, warned below
  r <- native_info(unlist(law[param_names]), fixed_p, tail_from, nodes, n)
  keep <- if (fixed_p) c("mu", "sigma", "beta") else param_names
  warn_if_nan(r$information[keep, keep], call)
  list(information = r$information[keep, keep, drop = FALSE],
       covariance = r$covariance[keep, keep, drop = FALSE],
       se = r$se[keep])
}

# The free parameters of a fit: a symmetric fit holds the weight, a fit
# with a given shape holds the shape.
free_parameters <- function(fit) {
  param_names[c(TRUE, TRUE, !fit$symmetric, is.null(fit$beta_fixed))]
}

#' @param object a fit from \code{\link{wtpgn_fit}}.
#' @rdname wtpgn_info
#' @export
vcov.wtpgn_fit <- function(object, nodes = 2000L, ...) {
  call <- sys.call()
  free <- free_parameters(object)
  if (!all(is.finite(object$radians))) fail_fit(call, "the fit failed; it has no covariance.")
  reason <- se_unavailable(object)
  if (is.null(reason)) {
    # The information of the weight is left out by the routine when it is
    # held; the shape's row and column are dropped here when the shape is.
    r <- native_info(object$radians[param_names], object$symmetric, object$tail_from,
                     nodes, 1L)
    J <- r$information[free, free, drop = FALSE]
    inv <- if (all(is.finite(J))) tryCatch(solve(J), error = function(e) NULL)
    if (is.null(inv) || !all(is.finite(inv)) || any(diag(inv) < 0)) {
      reason <- paste("the information matrix at the estimate is not finite or not",
                      "positive definite, so the likelihood there is too flat or too",
                      "sharp for the normal approximation")
    }
  }
  if (!is.null(reason)) {
    warning(simpleWarning(paste0("no covariance: ", reason, "."), call))
    return(structure(matrix(NaN, length(free), length(free), dimnames = list(free, free)),
                     reason = reason))
  }
  inv <- (inv + t(inv)) / 2
  # In the frame of the angles: the location in its units, a clockwise
  # frame turning the signs of the location and the weight.
  d <- frame_jacobian(object$frame, free)
  inv / object$n * outer(d, d)
}

# Why a fit has no standard errors at all, in words; NULL when it has them.
se_unavailable <- function(fit) {
  if (isTRUE(fit$degenerate)) {
    return(paste("the fit is degenerate, a spike on one",
                 if (is.null(fit$bin_width)) "angle" else "bin",
                 "with no likelihood theory behind it (see the note above)"))
  }
  if (isTRUE(fit$one_sided)) {
    return(paste("the law is one-sided (the density jumps at mu): the location of a",
                 "jump is estimated at rate 1/n, not 1/sqrt(n), and the weight sits at",
                 "the edge of its range, so the normal approximation behind standard",
                 "errors does not hold"))
  }
  NULL
}

# Where the usual theory of standard errors does not hold for a fit, in
# words; NULL where it does.
se_caveats <- function(fit) {
  c(if (!is.null(fit$bin_width)) {
      paste("the angles are grouped: the standard errors use the information of",
            "ungrouped angles, which understates them when the bins are wide")
    },
    if (fit$estimate[["beta"]] <= 0.5) {
      paste("the shape is at most 1/2, where the information about the location is",
            "not finite: the location's standard error is meaningless")
    },
    if (isTRUE(fit$at_bound[["beta_min"]]) || isTRUE(fit$at_bound[["beta_max"]]) ||
        isTRUE(fit$at_bound[["rate"]])) {
      paste("the estimate lies on a bound of the search box, where the normal",
            "approximation behind standard errors fails")
    })
}

#' @param parm the parameters of the intervals, by name; by default every
#'   free parameter (\code{"beta"} for \code{method = "profile"}).
#' @param level the confidence level.
#' @param method \code{"wald"}: estimate \eqn{\pm}{+-} normal quantile
#'   times standard error; \code{"profile"}: the profile-likelihood
#'   interval of the shape, from \code{\link[=profile.wtpgn_fit]{profile}}
#'   (further arguments go there).
#' @param ... for \code{confint} with \code{method = "profile"}, passed
#'   to \code{profile}; unused otherwise.
#' @rdname wtpgn_info
#' @export
confint.wtpgn_fit <- function(object, parm, level = 0.95, method = c("wald", "profile"),
                              ...) {
  call <- sys.call()
  method <- match.arg(method)
  level <- as_level(level, call)
  free <- free_parameters(object)
  if (missing(parm)) parm <- if (method == "profile") "beta" else free
  if (method == "profile") {
    if (!identical(parm, "beta") || !is.null(object$beta_fixed)) {
      fail(call, "the profile interval is for the searched shape 'beta' only.")
    }
    return(stats::confint(stats::profile(object, ...), level = level))
  }
  if (!(is.character(parm) && all(parm %in% free))) {
    fail(call, "'parm' must name free parameters of the fit: ",
         paste0("\"", free, "\"", collapse = ", "), ".")
  }
  v <- suppressWarnings(vcov(object))
  missing_se <- attr(v, "reason")
  if (!is.null(missing_se)) {
    warning(simpleWarning(paste0("no Wald intervals: ", missing_se, "."), call))
  }
  caveats <- se_caveats(object)
  if (is.null(missing_se) && length(caveats)) {
    warning(simpleWarning(paste0("Wald intervals are unreliable here: ",
                                 paste(caveats, collapse = "; "), "."), call))
  }
  wald_intervals(object$estimate[parm], sqrt(diag(v))[parm], level)
}

# The observed information by central differences, and the standard errors
# it gives, for the fits whose log-likelihood is a sum of laws' parts (the
# components of a mixture, the groups of a joint fit).

# The points of central differences for a Hessian in length(h) parameters
# with steps h, as displacements, one column a point: the centre, +-h_i of
# each parameter, and the four corners (+-h_i, +-h_j) of each pair.
hessian_stencil <- function(h) {
  m <- length(h)
  pairs <- if (m > 1L) utils::combn(m, 2L) else matrix(integer(0), 2L, 0L)
  D <- matrix(0, m, 1L + 2L * m + 4L * ncol(pairs))
  for (i in seq_len(m)) D[i, 2L * i + 0:1] <- c(h[i], -h[i])
  at <- 1L + 2L * m
  for (q in seq_len(ncol(pairs))) {
    D[pairs[1L, q], at + 1:4] <- h[pairs[1L, q]] * c(1, 1, -1, -1)
    D[pairs[2L, q], at + 1:4] <- h[pairs[2L, q]] * c(1, -1, 1, -1)
    at <- at + 4L
  }
  D
}

# The Hessian from the values f of a function at the points of
# hessian_stencil(h), in their order.
stencil_hessian <- function(f, h) {
  m <- length(h)
  H <- matrix(0, m, m)
  for (i in seq_len(m)) {
    H[i, i] <- (f[2L * i] - 2 * f[1L] + f[2L * i + 1L]) / h[i]^2
  }
  at <- 1L + 2L * m
  pairs <- if (m > 1L) utils::combn(m, 2L) else matrix(integer(0), 2L, 0L)
  for (q in seq_len(ncol(pairs))) {
    i <- pairs[1L, q]
    j <- pairs[2L, q]
    v <- f[at + 1:4]
    H[i, j] <- H[j, i] <- (v[1L] - v[2L] - v[3L] + v[4L]) / (4 * h[i] * h[j])
    at <- at + 4L
  }
  H
}

# The parameters of the laws of a fit (a row each) that have no standard
# error, and why in sentences, one per kind. `spikes` lists the kinds that
# take every parameter of a law (which: a flag per law; say: the sentence
# for the laws j); the others apply to the remaining laws: a cusp (shape at
# most 1) on raw angles takes the location, a shape at a bound of the
# search (unless held) the shape, a log-rate at its bound the scale and
# the weight p. name(j, verb) names the laws j.
law_se_gaps <- function(spikes, beta, at_bound, raw, beta_held, name) {
  n <- length(beta)
  drop <- matrix(FALSE, n, 4L, dimnames = list(NULL, param_names))
  reasons <- character(0)
  spiked <- logical(n)
  for (kind in spikes) {
    j <- which(kind$which)
    if (!length(j)) next
    drop[j, ] <- TRUE
    spiked[j] <- TRUE
    reasons <- c(reasons, kind$say(j))
  }
  kinds <- list(
    # Bins smooth the kinks out: a grouped likelihood is smooth in mu.
    list(which = !spiked & beta <= 1 & raw, terms = "mu",
         say = function(j) paste0(name(j, FALSE), if (length(j) == 1L) " has" else " have",
                                  " a cusp (shape at most 1): the ",
                                  "log-likelihood has kinks in the location at the data ",
                                  "angles, so the location has none")),
    list(which = !spiked & !beta_held & (at_bound[, "beta_min"] | at_bound[, "beta_max"]),
         terms = "beta",
         say = function(j) {
           one <- length(j) == 1L
           paste0(if (one) "the shape of " else "the shapes of ", name(j, FALSE),
                  if (one) " is" else " are", " at a bound of the search, where the ",
                  "normal approximation fails, so ", if (one) "it has" else "they have",
                  " none")
         }),
    list(which = !spiked & at_bound[, "rate"], terms = c("sigma", "p"),
         say = function(j) paste0("a log-rate of ", name(j, FALSE), " is at the ",
                                  "bound of the search, so the scale and the weight p ",
                                  "have none")))
  for (kind in kinds) {
    j <- which(kind$which)
    if (!length(j)) next
    drop[j, kind$terms] <- TRUE
    reasons <- c(reasons, kind$say(j))
  }
  list(drop = drop, reasons = reasons)
}

# The covariance of the kept parameters, the inverse of the negative
# Hessian hessian() restricted to them, and the reasons of those without
# one: NULL and a further reason when that Hessian is not finite or not
# negative definite.
observed_covariance <- function(hessian, keep, reasons) {
  inv <- NULL
  if (length(keep)) {
    H <- hessian()[keep, keep, drop = FALSE]
    if (all(is.finite(H))) {
      negative <- all(eigen((H + t(H)) / 2, symmetric = TRUE, only.values = TRUE)$values < 0)
      if (negative) inv <- tryCatch(solve(-H), error = function(e) NULL)
    }
    if (is.null(inv) || !all(is.finite(inv))) {
      inv <- NULL
      reasons <- c(reasons, paste(
        "the Hessian of the log-likelihood at the estimate is not finite or not negative",
        "definite, so the likelihood there is too flat or too sharp for the normal",
        "approximation, and no parameter has a standard error"))
    }
  }
  if (!is.null(inv) && length(reasons)) {
    reasons <- c(reasons, paste("the other standard errors are computed with those",
                                "parameters held at their estimates"))
  }
  list(covariance = if (!is.null(inv)) (inv + t(inv)) / 2, reasons = reasons)
}

# A confidence level, checked.
as_level <- function(level, call) {
  if (!(is.numeric(level) && length(level) == 1L && is.finite(level) &&
        level > 0 && level < 1)) {
    fail(call, "'level' must be a single number between 0 and 1.")
  }
  level
}

# Wald intervals est -+ z se as confint() gives them: a row per parameter,
# the columns named by their percentages.
wald_intervals <- function(est, se, level) {
  z <- stats::qnorm((1 + level) / 2)
  a <- (1 - level) / 2
  pct <- paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE, digits = 3), "%")
  matrix(c(est - z * se, est + z * se), length(est), dimnames = list(names(est), pct))
}
