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

wtpgn_profile <- function(x, beta = NULL, bin_width = NULL, bin_origin = 0,
                          symmetric = FALSE, shape_min = 0.1, radius = pi,
                          tail_from = 64L, threads = default_threads(), na.rm = FALSE,
                          n = 15L) {
  call <- sys.call()
  na.rm <- as_flag(na.rm, "na.rm", call)
  x <- as_sample(x, "x", call, na.rm)
  s <- fit_settings(shape_min, symmetric, bin_width, bin_origin, radius, tail_from,
                    threads, call)
  if (is.null(beta)) {
    fit <- wtpgn_fit(x, bin_width, bin_origin, symmetric, NULL, shape_min, radius,
                     tail_from, threads)
    return(profile(fit, n = n, threads = threads))
  }
  profile_at(x, beta, s, call)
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
  r <- records_frame(native_profile(x, s, betas))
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

profile.wtpgn_fit <- function(fitted, beta = NULL, n = 15L, threads = fitted$threads,
                              ...) {
  call <- sys.call()
  if (is.null(beta)) {
    if (!is.finite(fitted$estimate[["beta"]])) {
      fail(call, "the fit has no shape to profile around; give the shapes as 'beta'.")
    }
    if (!(is.numeric(n) && length(n) == 1L && is.finite(n) && n == trunc(n) &&
          n >= 2 && n <= 1000)) {
      fail(call, "'n' must be a single whole number of shapes from 2 to 1000.")
    }
    beta <- shape_grid(fitted, n)
  }
  s <- fit_settings(fitted$beta_bounds[1L], fitted$symmetric, fitted$bin_width,
                    if (is.null(fitted$bin_origin)) 0 else fitted$bin_origin,
                    fitted$radius, fitted$tail_from, threads, call)
  prof <- profile_at(fitted$data, beta, s, call)
  # The fit itself is the top of the profile when it searched the shape.
  if (is.null(fitted$beta_fixed) && is.finite(fitted$loglik)) {
    attr(prof, "maximum") <- c(beta = fitted$estimate[["beta"]], loglik = fitted$loglik)
  }
  prof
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
  if (!nrow(pts)) fail(call, "the profile has no finite log-likelihood.")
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

plot.wtpgn_profile <- function(x, level = 0.95, xlab = "shape beta (log scale)",
                               ylab = "profile log-likelihood", main = NULL, ...) {
  pts <- profile_points(x)
  rows <- is.finite(x$loglik)
  graphics::plot(x$beta[rows], x$loglik[rows], log = "x", type = "b", pch = 19,
                 xlab = xlab, ylab = ylab, main = main, ...)
  top <- attr(x, "maximum", exact = TRUE)
  if (!is.null(top)) graphics::points(top[["beta"]], top[["loglik"]], pch = 4, cex = 1.5)
  if (!is.null(level) && nrow(pts)) {
    graphics::abline(h = max(pts$loglik) - stats::qchisq(level, 1) / 2, lty = 2)
  }
  invisible(x)
}
