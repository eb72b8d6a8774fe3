# Methods for fits and profiles: printing, the estimate and its
# log-likelihood, plots of the fitted density against the data, the profile
# over the shape and the interval it gives.

print.wtpgn_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  data <- paste(x$n, if (x$n == 1L) "angle" else "angles")
  if (!is.null(x$bin_width)) {
    data <- paste(data, "grouped in bins of width", format(x$bin_width, digits = digits))
  }
  cat("Wrapped two-piece generalized normal fit to ", data, "\n\n", sep = "")
  print(x$estimate, digits = digits)
  cat("\nlog-likelihood: ", format(x$loglik, digits = digits), " (", x$df,
      " free parameters)\n", sep = "")
  notes <- c(
    if (x$symmetric) "weight held at 1/2",
    if (!is.null(x$beta_fixed)) paste("shape held at", format(x$beta_fixed, digits = digits)),
    if (isTRUE(x$at_bound[["beta_min"]])) {
      paste("shape at its lower bound", format(x$beta_bounds[1L], digits = digits))
    },
    if (isTRUE(x$at_bound[["beta_max"]])) {
      paste("shape at its upper bound", format(x$beta_bounds[2L], digits = digits))
    },
    if (isTRUE(x$at_bound[["rate"]])) "a log-rate at its bound: the law is degenerate"
  )
  if (length(notes)) {
    line <- paste(notes, collapse = "; ")
    cat(toupper(substring(line, 1L, 1L)), substring(line, 2L), ".\n", sep = "")
  }
  invisible(x)
}

coef.wtpgn_fit <- function(object, ...) object$estimate

logLik.wtpgn_fit <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$n, class = "logLik")
}

nobs.wtpgn_fit <- function(object, ...) object$n

# The fitted density at the angles theta. A weight near 1 has lost its
# digits to rounding (a one-sided law has 1 - p below 1e-16), so for
# p > 1/2 the mirrored law, whose weight 1 - p comes from the log-rates at
# full precision, is evaluated at the mirrored angles instead.
fit_density <- function(fit, theta) {
  est <- fit$estimate
  W <- fit$log_rates[["right"]]
  I <- fit$log_rates[["left"]]
  if (!all(is.finite(c(est, W, I)))) return(rep(NaN, length(theta)))
  if (W > I) {
    dwtpgn(-theta, -est[["mu"]], est[["sigma"]], 1 / (exp(W - I) + 1), est[["beta"]],
           tail_from = fit$tail_from)
  } else {
    dwtpgn(theta, est[["mu"]], est[["sigma"]], est[["p"]], est[["beta"]],
           tail_from = fit$tail_from)
  }
}

# The bins that a plot shows: those of the fit for grouped angles, else
# `breaks` equal bins from 0. Bin k starts at start + k w; the angles are
# counted as the grouped likelihood counts them, and each bin's height is
# its share of the angles divided by its width, a density.
plot_bins <- function(fit, breaks, call) {
  if (is.null(fit$bin_width)) {
    if (!(is.numeric(breaks) && length(breaks) == 1L && is.finite(breaks) &&
          breaks == trunc(breaks) && breaks >= 1 && breaks <= max_bins)) {
      fail(call, "'breaks' must be a single whole number of bins from 1 to ", max_bins, ".")
    }
    m <- as.integer(breaks)
    w <- two_pi / m
    origin <- w / 2
  } else {
    w <- fit$bin_width
    origin <- fit$bin_origin
    m <- trunc(two_pi / w + 0.5)
  }
  k <- floor((fit$data - origin) / w + 0.5) %% m
  counts <- tabulate(k + 1, nbins = m)
  start <- origin - w / 2
  list(left = start + (seq_len(m) - 1) * w, width = w,
       height = counts / (length(fit$data) * w), start = start)
}

plot.wtpgn_fit <- function(x, type = c("histogram", "circle"), breaks = 24L,
                           col = "grey85", border = "grey40", curve_col = "#d95f02",
                           lwd = 2, main = "Wrapped two-piece generalized normal fit",
                           ...) {
  call <- sys.call()
  type <- match.arg(type)
  bins <- plot_bins(x, breaks, call)
  theta <- bins$start + seq(0, two_pi, length.out = 1441L)
  curve <- fit_density(x, theta)
  top <- max(c(bins$height, curve), na.rm = TRUE)
  if (type == "histogram") {
    graphics::plot(NA, xlim = bins$start + c(0, two_pi), ylim = c(0, top),
                   xlab = "angle (radians)", ylab = "density", main = main, ...)
    graphics::rect(bins$left, 0, bins$left + bins$width, bins$height, col = col,
                   border = border)
    graphics::lines(theta, curve, col = curve_col, lwd = lwd)
  } else {
    # A rose diagram: each bin a sector whose area is its share of the
    # angles, so that its radius is the square root of its height; the
    # density is drawn on the same scale, at radius sqrt(f).
    reach <- sqrt(top) * 1.15
    graphics::plot.new()
    graphics::plot.window(c(-reach, reach), c(-reach, reach), asp = 1)
    graphics::title(main = main, ...)
    arc <- seq(0, 1, length.out = max(2L, ceiling(bins$width / (two_pi / 360)) + 1L))
    for (i in seq_along(bins$left)) {
      a <- bins$left[i] + arc * bins$width
      r <- sqrt(bins$height[i])
      graphics::polygon(c(0, r * cos(a)), c(0, r * sin(a)), col = col, border = border)
    }
    graphics::lines(sqrt(curve) * cos(theta), sqrt(curve) * sin(theta), col = curve_col,
                    lwd = lwd)
    ends <- c(0, pi / 2, pi, 3 * pi / 2)
    graphics::segments(0, 0, reach * 0.95 * cos(ends), reach * 0.95 * sin(ends),
                       col = "grey60", lty = 3)
    graphics::text(reach * cos(ends), reach * sin(ends),
                   c("0", "pi/2", "pi", "3pi/2"), col = "grey30", cex = 0.8)
  }
  invisible(x)
}

# A grid of shapes around an estimate b: from b / 4 to 4 b on the log
# scale, within the searched range (or down to a held shape below it).
shape_grid <- function(fit, n) {
  b <- fit$estimate[["beta"]]
  lo <- max(min(fit$beta_bounds[1L], b), b / 4)
  hi <- min(fit$beta_bounds[2L], 4 * b)
  exp(seq(log(lo), log(hi), length.out = n))
}

profile.wtpgn_fit <- function(fitted, beta = NULL, n = 15L,
                              threads = getOption("pelorn.threads", 1L), ...) {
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
  prof <- wtpgn_profile(fitted$data, beta, beta_min = fitted$beta_bounds[1L],
                        symmetric = fitted$symmetric, bin_width = fitted$bin_width,
                        bin_origin = if (is.null(fitted$bin_origin)) 0 else fitted$bin_origin,
                        radius = fitted$radius, tail_from = fitted$tail_from,
                        threads = threads)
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
