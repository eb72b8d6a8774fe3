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
# of the information's accuracy on the help page.
wtpgn_info <- function(mu, sigma, p, beta, n = 1, fixed_p = FALSE,
                       nodes = 2000L, tail_from = 64L) {
  call <- sys.call()
  law <- as_one_law(mu, sigma, p, beta, call)
  if (!(is.numeric(n) && length(n) == 1L && is.finite(n) && n == trunc(n) && n >= 1 &&
        n <= .Machine$integer.max)) {
    fail(call, "'n' must be a single whole number of observations, at least 1.")
  }
  fixed_p <- as_flag(fixed_p, "fixed_p", call)
  if (!(is.numeric(nodes) && length(nodes) == 1L && is.finite(nodes) &&
        nodes == trunc(nodes) && nodes >= 2 && nodes <= 1e5)) {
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

vcov.wtpgn_fit <- function(object, nodes = 2000L, ...) {
  call <- sys.call()
  free <- free_parameters(object)
  est <- object$estimate
  if (!all(is.finite(est))) fail(call, "the fit failed; it has no covariance.")
  # The information of the weight is left out by the routine when it is
  # held; the shape's row and column are dropped here when the shape is.
  r <- native_info(est[param_names], object$symmetric, object$tail_from, nodes, 1L)
  J <- r$information[free, free, drop = FALSE]
  # An information that is not finite or cannot be inverted has no covariance.
  inv <- if (all(is.finite(J))) tryCatch(solve(J), error = function(e) NULL)
  if (is.null(inv)) return(matrix(NaN, length(free), length(free), dimnames = list(free, free)))
  inv <- (inv + t(inv)) / 2
  inv / object$n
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

confint.wtpgn_fit <- function(object, parm, level = 0.95, method = c("wald", "profile"),
                              ...) {
  call <- sys.call()
  method <- match.arg(method)
  if (!(is.numeric(level) && length(level) == 1L && is.finite(level) &&
        level > 0 && level < 1)) {
    fail(call, "'level' must be a single number between 0 and 1.")
  }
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
  caveats <- se_caveats(object)
  if (length(caveats)) {
    warning(simpleWarning(paste0("Wald intervals are unreliable here: ",
                                 paste(caveats, collapse = "; "), "."), call))
  }
  se <- sqrt(diag(vcov(object)))[parm]
  z <- stats::qnorm((1 + level) / 2)
  est <- object$estimate[parm]
  a <- (1 - level) / 2
  pct <- paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE, digits = 3), "%")
  matrix(c(est - z * se, est + z * se), length(parm), dimnames = list(parm, pct))
}
