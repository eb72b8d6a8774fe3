# Methods for fits: printing and summaries, the estimate and its
# log-likelihood, new samples from the fitted law, and plots of the fitted
# density against the data.

# "n angles", and the grouping when there is one.
describe_sample <- function(n, bin_width, digits) {
  data <- paste(n, if (n == 1L) "angle" else "angles")
  if (is.null(bin_width)) return(data)
  paste(data, "grouped in bins of width", format(bin_width, digits = digits))
}

#' @param digits the number of significant digits to print.
#' @rdname wtpgn_fit
#' @order 3
#' @export
print.wtpgn_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Wrapped two-piece generalized normal fit to ",
      describe_sample(x$n, x$bin_width, digits), "\n\n", sep = "")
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

#' @rdname wtpgn_fit
#' @order 7
#' @export
coef.wtpgn_fit <- function(object, ...) object$estimate

#' @rdname wtpgn_fit
#' @order 8
#' @export
logLik.wtpgn_fit <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$n, class = "logLik")
}

#' @rdname wtpgn_fit
#' @order 9
#' @export
nobs.wtpgn_fit <- function(object, ...) object$n

#' @param object a fit.
#' @rdname wtpgn_fit
#' @order 4
#' @export
summary.wtpgn_fit <- function(object, ...) {
  est <- object$estimate
  held <- c(mu = FALSE, sigma = FALSE, p = object$symmetric,
            beta = !is.null(object$beta_fixed))
  se <- stats::setNames(rep(NA_real_, 4L), names(est))
  if (all(is.finite(est))) {
    v <- vcov(object)
    se[rownames(v)] <- sqrt(diag(v))
  }
  structure(list(
    call = object$call,
    coefficients = data.frame(estimate = est, se = se, held = held,
                              row.names = names(est)),
    caveats = se_caveats(object),
    log_rates = object$log_rates,
    loglik = logLik(object),
    aic = stats::AIC(object),
    bic = stats::BIC(object),
    n = object$n,
    bin_width = object$bin_width,
    at_bound = object$at_bound,
    beta_bounds = object$beta_bounds,
    rate_bound = object$rate_bound,
    evaluations = object$evaluations,
    n_starts = object$n_starts
  ), class = "summary.wtpgn_fit")
}

#' @rdname wtpgn_fit
#' @order 5
#' @export
print.summary.wtpgn_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Call:\n")
  print(x$call)
  cat("\nWrapped two-piece generalized normal fit to ",
      describe_sample(x$n, x$bin_width, digits), "\n\n", sep = "")
  tab <- x$coefficients
  out <- data.frame(estimate = format(tab$estimate, digits = digits),
                    "std. error" = ifelse(is.na(tab$se), "", format(tab$se, digits = digits)),
                    note = ifelse(tab$held, "held", ""), row.names = rownames(tab),
                    check.names = FALSE)
  if (isTRUE(x$at_bound[["beta_min"]])) out["beta", "note"] <- "at the lower bound of the search"
  if (isTRUE(x$at_bound[["beta_max"]])) out["beta", "note"] <- "at the upper bound of the search"
  print(out, right = FALSE)
  cat("\nlog-rates: right (increasing angle) ", format(x$log_rates[["right"]], digits = digits),
      ", left ", format(x$log_rates[["left"]], digits = digits), " (bound ",
      format(x$rate_bound, digits = digits), ")\n", sep = "")
  cat("log-likelihood: ", format(as.numeric(x$loglik), digits = digits), " on ",
      attr(x$loglik, "df"), " free parameters; AIC ", format(x$aic, digits = digits),
      ", BIC ", format(x$bic, digits = digits), "\n", sep = "")
  cat("search: shapes from ", format(x$beta_bounds[1L], digits = digits), " to ",
      x$beta_bounds[2L], ", ", x$n_starts, " starting points, ", x$evaluations,
      " evaluations of the likelihood\n", sep = "")
  if (length(x$caveats)) {
    cat("\nThe standard errors are not to be trusted here:\n",
        paste0("- ", x$caveats, ".", collapse = "\n"), "\n", sep = "")
  }
  if (isTRUE(x$at_bound[["rate"]])) {
    cat("\nA log-rate is at the bound of the search: one side of the law falls off",
        "\nas steeply as the search allows, so the law is degenerate there (a jump",
        "\nor a spike) and its parameters are not estimates in the usual sense.\n")
  } else if (isTRUE(x$at_bound[["beta_min"]]) || isTRUE(x$at_bound[["beta_max"]])) {
    cat("\nThe shape is at a bound of the search: the maximum of the likelihood may",
        "\nlie beyond it, and the estimate is the best within the search box.\n")
  }
  invisible(x)
}

# New samples from the fitted law, one column per simulation, with the
# state of the random number generator as base R's simulate methods keep it.
#' @param nsim the number of samples to simulate.
#' @param seed \code{NULL}, or an integer for \code{\link{set.seed}}
#'   before simulating (the generator's state is restored afterwards), as
#'   in \code{\link[stats]{simulate}}.
#' @rdname wtpgn_fit
#' @order 6
#' @export
simulate.wtpgn_fit <- function(object, nsim = 1, seed = NULL, ...) {
  call <- sys.call()
  if (!(is.numeric(nsim) && length(nsim) == 1L && is.finite(nsim) && nsim >= 1 &&
        nsim == trunc(nsim))) {
    fail(call, "'nsim' must be a single whole number, at least 1.")
  }
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  if (is.null(seed)) {
    rng_state <- get(".Random.seed", envir = globalenv())
  } else {
    old <- get(".Random.seed", envir = globalenv())
    on.exit(assign(".Random.seed", old, envir = globalenv()))
    set.seed(seed)
    rng_state <- structure(seed, kind = as.list(RNGkind()))
  }
  est <- object$estimate
  if (!all(is.finite(c(est, object$log_rates)))) {
    fail(call, "the fit failed, so there is no law to simulate from.")
  }
  law <- fitted_law(object)
  draw <- function() {
    x <- rwtpgn(object$n, law$mu, law$sigma, law$p, law$beta)
    if (law$mirrored) (-x) %% two_pi else x
  }
  sims <- as.data.frame(replicate(nsim, draw(), simplify = FALSE))
  names(sims) <- paste0("sim_", seq_len(nsim))
  attr(sims, "seed") <- rng_state
  sims
}

# The fitted law in the orientation that keeps its weight exact. A weight
# near 1 has lost its digits to rounding (a one-sided law has 1 - p below
# 1e-16), so for p > 1/2 the law is given mirrored (angle to minus angle),
# with the weight 1 - p formed from the log-rates at full precision.
fitted_law <- function(fit) {
  est <- fit$estimate
  W <- fit$log_rates[["right"]]
  I <- fit$log_rates[["left"]]
  mirrored <- W > I
  list(mirrored = mirrored, mu = if (mirrored) -est[["mu"]] else est[["mu"]],
       sigma = est[["sigma"]], p = if (mirrored) 1 / (exp(W - I) + 1) else est[["p"]],
       beta = est[["beta"]])
}

# The fitted density at the angles theta.
fit_density <- function(fit, theta) {
  if (!all(is.finite(c(fit$estimate, fit$log_rates)))) return(rep(NaN, length(theta)))
  law <- fitted_law(fit)
  dwtpgn(if (law$mirrored) -theta else theta, law$mu, law$sigma, law$p, law$beta,
         tail_from = fit$tail_from)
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

# The radial scale of a rose diagram: rings at a few round density values,
# each at its radius sqrt(f), labelled along a ray between the axes where
# the picture is emptiest. Without it the picture shows only the outline
# of the law; with it a peak's height, and so a cusp against a rounded
# top, can be read off. On the square-root scale the inner rings lie
# close together, so a label that would overlap the one outside it is
# left out.
rose_scale <- function(top, reach, theta, curve, bins) {
  levels <- pretty(c(0, top), n = 4L)
  levels <- levels[levels > 0 & sqrt(levels) < reach * 0.97]
  if (!length(levels)) return(invisible())
  ring <- seq(0, two_pi, length.out = 361L)
  for (v in levels) {
    graphics::lines(sqrt(v) * cos(ring), sqrt(v) * sin(ring), col = "grey55", lty = 3)
  }
  # The candidate rays bisect the eighths of the turn between the axes;
  # the one with the lowest fitted density (else the lowest bin) wins.
  rays <- (2 * seq_len(8L) - 1) * pi / 8
  height <- if (any(is.finite(curve))) {
    stats::approx(theta, curve, xout = bins$start + (rays - bins$start) %% two_pi)$y
  } else {
    bins$height[pmin(floor(((rays - bins$start) %% two_pi) / bins$width) + 1L,
                     length(bins$height))]
  }
  at <- rays[which.min(height)]
  labels <- format(levels, trim = TRUE)
  labels[length(labels)] <- paste("density", labels[length(labels)])
  cex <- 0.7
  w <- graphics::strwidth(labels, cex = cex) * 1.1
  h <- graphics::strheight(labels, cex = cex) * 1.6
  extent <- abs(cos(at)) * w + abs(sin(at)) * h
  keep <- logical(length(levels))
  keep[length(levels)] <- TRUE
  last <- length(levels)
  for (i in rev(seq_len(length(levels) - 1L))) {
    if (sqrt(levels[last]) - sqrt(levels[i]) >= (extent[last] + extent[i]) / 2) {
      keep[i] <- TRUE
      last <- i
    }
  }
  x <- sqrt(levels[keep]) * cos(at)
  y <- sqrt(levels[keep]) * sin(at)
  graphics::rect(x - w[keep] / 2, y - h[keep] / 2, x + w[keep] / 2, y + h[keep] / 2,
                 col = "white", border = NA)
  graphics::text(x, y, labels[keep], cex = cex, col = "grey20")
  invisible()
}

#' @param type \code{"histogram"} for a histogram of the angles on
#'   \eqn{[0, 2\pi)}{[0, 2 pi)} with the fitted density, or
#'   \code{"circle"} for a rose diagram with the fitted density around the
#'   circle.
#' @param breaks for raw angles, the number of bins of the plot, of equal
#'   width from 0; grouped angles are shown in the bins of the fit.
#' @param col,border the fill and border colours of the bins.
#' @param curve_col,lwd colour and width of the fitted density.
#' @param main the title of the plot.
#' @param ... further graphical parameters for the plot (passed to
#'   \code{\link{plot}} for the histogram and to \code{\link{title}} for
#'   the rose diagram); unused by the other methods.
#' @rdname wtpgn_fit
#' @order 10
#' @export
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
    rose_scale(top, reach, theta, curve, bins)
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

