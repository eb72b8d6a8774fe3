# Methods for fits: printing and summaries, the estimate and its
# log-likelihood, new samples from the fitted law, and plots of the fitted
# density against the data.

# "n angles", and the grouping when there is one.
describe_sample <- function(n, bin_width, digits) {
  data <- paste(n, if (n == 1L) "angle" else "angles")
  if (is.null(bin_width)) return(data)
  paste(data, "grouped in bins of width", format(bin_width, digits = digits))
}

# The notes of a fit that print and summary show, one sentence each: how
# the angles were fitted, what is held, and what is wrong with the law.
fit_notes <- function(x, digits) {
  fmt <- function(v) format(v, digits = digits)
  grouping <- if (identical(x$grouping, "recorded")) {
    paste0("Angles recorded to ", describe_step(x$grid, x$frame), ": fitted as ",
           x$grid$steps, " bins; bin_width = \"raw\" fits the raw values.")
  }
  held <- c(if (x$symmetric) "weight held at 1/2",
            if (!is.null(x$beta_fixed)) paste("shape held at", fmt(x$beta_fixed)))
  bounds <- c(
    if (isTRUE(x$at_bound[["beta_min"]]) && !isTRUE(x$degenerate)) {
      paste("shape at its lower bound", fmt(x$beta_bounds[1L]))
    },
    if (isTRUE(x$at_bound[["beta_max"]])) {
      paste("shape at its upper bound", fmt(x$beta_bounds[2L]))
    },
    if (isTRUE(x$at_bound[["rate"]]) && !isTRUE(x$one_sided)) {
      "a log-rate at the bound of the search"
    })
  sentence <- function(parts) {
    if (!length(parts)) return(NULL)
    line <- paste(parts, collapse = "; ")
    paste0(toupper(substring(line, 1L, 1L)), substring(line, 2L), ".")
  }
  c(grouping, sentence(c(held, bounds)),
    if (isTRUE(x$degenerate)) {
      paste0("Degenerate: the shape is at its lower bound ", fmt(x$beta_bounds[1L]),
             " and the law is narrower (a scale of ",
             fmt(exp(-min(x$log_rates))), " on its wider side) than the spacing of the ",
             if (is.null(x$bin_width)) "angles" else "bins", " (", fmt(x$spacing),
             "), a spike on one ", if (is.null(x$bin_width)) "angle" else "bin",
             " rather than a law of the data; raise shape_min or group the angles ",
             "with bin_width.")
    },
    if (isTRUE(x$one_sided)) {
      paste0("One-sided: the density jumps at mu (the log-rates differ by ",
             fmt(abs(x$log_rates[["right"]] - x$log_rates[["left"]])), ").")
    })
}

#' @param digits the number of significant digits to print.
#' @rdname wtpgn_fit
#' @order 3
#' @export
print.wtpgn_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Wrapped two-piece generalized normal fit to ",
      describe_sample(x$n, x$bin_width, digits), "\n", sep = "")
  frame <- describe_frame(x$frame)
  if (!is.null(frame)) cat(strwrap(paste0("(", frame, ")")), sep = "\n")
  cat("\n")
  print(x$estimate, digits = digits)
  cat("\nlog-likelihood: ", format(x$loglik, digits = digits), " (", x$df,
      " free parameters)\n", sep = "")
  notes <- fit_notes(x, digits)
  if (length(notes)) cat(strwrap(notes, exdent = 2L), sep = "\n")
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
  v <- suppressWarnings(vcov(object))
  se[rownames(v)] <- sqrt(diag(v))
  structure(list(
    call = object$call,
    coefficients = data.frame(estimate = est, se = se, held = held,
                              row.names = names(est)),
    se_missing = attr(v, "reason"),
    caveats = se_caveats(object),
    notes = fit_notes(object, max(3L, getOption("digits") - 3L)),
    frame = object$frame,
    log_rates = user_log_rates(object),
    loglik = logLik(object),
    aic = stats::AIC(object),
    bic = stats::BIC(object),
    n = object$n,
    bin_width = object$bin_width,
    at_bound = object$at_bound,
    degenerate = object$degenerate,
    one_sided = object$one_sided,
    beta_bounds = object$beta_bounds,
    rate_bound = object$rate_bound,
    evaluations = object$evaluations,
    n_starts = object$n_starts
  ), class = "summary.wtpgn_fit")
}

# The log-rates of the sides of increasing and decreasing angle in the
# frame of the angles: a clockwise frame swaps the sides.
user_log_rates <- function(fit) {
  r <- fit$log_rates
  if (frame_clockwise(fit$frame)) r <- c(right = r[["left"]], left = r[["right"]])
  r
}

#' @rdname wtpgn_fit
#' @order 5
#' @export
print.summary.wtpgn_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Call:\n")
  print(x$call)
  cat("\nWrapped two-piece generalized normal fit to ",
      describe_sample(x$n, x$bin_width, digits), "\n", sep = "")
  frame <- describe_frame(x$frame)
  if (!is.null(frame)) cat(strwrap(paste0("(", frame, ")")), sep = "\n")
  cat("\n")
  tab <- x$coefficients
  se <- ifelse(is.na(tab$se), if (is.null(x$se_missing)) "" else "n/a",
               format(tab$se, digits = digits))
  se[tab$held] <- ""
  out <- data.frame(estimate = format(tab$estimate, digits = digits),
                    "std. error" = se,
                    note = ifelse(tab$held, "held", ""), row.names = rownames(tab),
                    check.names = FALSE)
  if (isTRUE(x$at_bound[["beta_min"]])) out["beta", "note"] <- "at the lower bound of the search"
  if (isTRUE(x$at_bound[["beta_max"]])) out["beta", "note"] <- "at the upper bound of the search"
  print(out, right = FALSE)
  cat("\nlog-rates log(p / sigma) of the side of increasing angle ",
      format(x$log_rates[["right"]], digits = digits), ", log((1 - p) / sigma) of the other ",
      format(x$log_rates[["left"]], digits = digits), "\n(the search lets them reach ",
      format(x$rate_bound, digits = digits), " in size)\n", sep = "")
  cat("log-likelihood: ", format(as.numeric(x$loglik), digits = digits), " on ",
      attr(x$loglik, "df"), " free parameters; AIC ", format(x$aic, digits = digits),
      ", BIC ", format(x$bic, digits = digits), "\n", sep = "")
  cat("search: shapes from ", format(x$beta_bounds[1L], digits = digits), " to ",
      x$beta_bounds[2L], ", ", x$n_starts, " starting points, ", x$evaluations,
      " evaluations of the likelihood\n", sep = "")
  if (length(x$notes)) cat("\n", paste(strwrap(x$notes, exdent = 2L), collapse = "\n"), "\n", sep = "")
  if (!is.null(x$se_missing)) {
    cat("\n", paste(strwrap(paste0("Standard errors not available: ", x$se_missing, ".")),
                    collapse = "\n"), "\n", sep = "")
  } else if (length(x$caveats)) {
    cat("\nThe standard errors are not to be trusted here:\n",
        paste0("- ", x$caveats, ".", collapse = "\n"), "\n", sep = "")
  }
  # A degenerate or one-sided law is told of in the notes already.
  plain_bound <- !isTRUE(x$degenerate) && !isTRUE(x$one_sided)
  if (plain_bound && isTRUE(x$at_bound[["rate"]])) {
    cat("\nA log-rate is at the bound of the search: one side of the law falls off",
        "\nas steeply as the search allows, so the law is degenerate there (a jump",
        "\nor a spike) and its parameters are not estimates in the usual sense.\n")
  } else if (plain_bound &&
             (isTRUE(x$at_bound[["beta_min"]]) || isTRUE(x$at_bound[["beta_max"]]))) {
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
  sims <- simulate_radians(object, nsim, call)
  if (!is.null(object$frame)) {
    grid <- if (bins_on_grid(object)) object$grid
    sims[] <- lapply(sims, as_frame_angles, frame = object$frame, grid = grid)
  }
  attr(sims, "seed") <- rng_state
  sims
}

# Samples of the fit's size from the fitted law, in radians, as a data
# frame of nsim columns. Angles of a fit grouped on the grid they were
# recorded on are recorded on it too, so that a new sample is the kind of
# sample the fit was made from.
simulate_radians <- function(fit, nsim, call) {
  if (!all(is.finite(c(fit$radians, fit$log_rates)))) {
    fail(call, "the fit failed, so there is no law to simulate from.")
  }
  law <- fitted_law(fit)
  grid <- if (bins_on_grid(fit)) fit$grid
  draw <- function() {
    x <- rwtpgn(fit$n, law$mu, law$sigma, law$p, law$beta)
    if (law$mirrored) x <- (-x) %% two_pi
    if (is.null(grid)) x else round_to_grid(x, grid)
  }
  sims <- as.data.frame(replicate(nsim, draw(), simplify = FALSE))
  names(sims) <- paste0("sim_", seq_len(nsim))
  sims
}

# Angles in radians as values of a frame, of class "circular" with the
# frame's attribute, as the fit's sample came (built directly, so that the
# circular package is not needed). Angles on a grid are put on the grid's
# points in the frame's units, which the conversion misses by a few ulps
# (whole degrees stay whole numbers).
as_frame_angles <- function(theta, frame, grid = NULL) {
  v <- user_angle(theta, frame)
  if (!is.null(grid)) {
    turn <- two_pi / frame_scale(frame)
    step <- turn / grid$steps
    origin <- user_angle(grid$origin, frame) %% step
    if (min(origin, step - origin) <= grid_tolerance / frame_scale(frame)) origin <- 0
    v <- (origin + step * round((v - origin) / step)) %% turn
  }
  structure(v, circularp = frame, class = c("circular", "numeric"))
}

# The fitted law in the orientation that keeps its weight exact. A weight
# near 1 has lost its digits to rounding (a one-sided law has 1 - p below
# 1e-16), so for p > 1/2 the law is given mirrored (angle to minus angle),
# with the weight 1 - p formed from the log-rates at full precision.
fitted_law <- function(fit) {
  est <- fit$radians
  W <- fit$log_rates[["right"]]
  I <- fit$log_rates[["left"]]
  mirrored <- W > I
  list(mirrored = mirrored, mu = if (mirrored) -est[["mu"]] else est[["mu"]],
       sigma = est[["sigma"]], p = if (mirrored) 1 / (exp(W - I) + 1) else est[["p"]],
       beta = est[["beta"]])
}

# The fitted density at the angles theta.
fit_density <- function(fit, theta) {
  if (!all(is.finite(c(fit$radians, fit$log_rates)))) return(rep(NaN, length(theta)))
  law <- fitted_law(fit)
  dwtpgn(if (law$mirrored) -theta else theta, law$mu, law$sigma, law$p, law$beta,
         tail_from = fit$tail_from)
}

# The bins that a plot shows: those of the fit for grouped angles, else
# `breaks` equal bins from `start` (radians). Bin k starts at start + k w;
# the angles are counted as the grouped likelihood counts them, and each
# bin's height is its share of the angles divided by its width, a density.
plot_bins <- function(fit, breaks, call, start = 0) {
  if (!(is.numeric(breaks) && length(breaks) == 1L && is.finite(breaks) &&
        breaks == trunc(breaks) && breaks >= 1 && breaks <= max_bins)) {
    fail(call, "'breaks' must be a single whole number of bins from 1 to ", max_bins, ".")
  }
  if (is.null(fit$bin_width)) {
    m <- as.integer(breaks)
    w <- two_pi / m
    origin <- start + w / 2
  } else {
    w <- fit$bin_width
    origin <- fit$bin_origin
    m <- trunc(two_pi / w + 0.5)
    if (bins_on_grid(fit)) {
      # The cells of a fine recording grid (360 of whole degrees) make a
      # histogram of spikes: whole groups of k cells, with k the divisor of
      # the cell count nearest to that of `breaks` bins, are shown instead.
      divisors <- which(m %% seq_len(m) == 0L)
      k <- divisors[which.min(abs(divisors - m / breaks))]
      origin <- origin + (k - 1) * w / 2
      w <- k * w
      m <- m %/% k
    }
  }
  k <- floor((fit$data - origin) / w + 0.5) %% m
  counts <- tabulate(k + 1, nbins = m)
  start <- origin - w / 2
  list(left = start + (seq_len(m) - 1) * w, width = w,
       height = counts / (length(fit$data) * w), start = start)
}

# The histogram's bins in the frame of the angles: each bin of plot_bins
# (radians) as the interval of the frame's values it covers, placed within
# the shown turn [from, from + turn); a bin across its end is shown in two
# pieces. Heights are densities per unit of the frame.
frame_bins <- function(bins, frame, from) {
  k <- frame_scale(frame)
  turn <- two_pi / k
  w <- bins$width / k
  left <- user_angle(bins$left, frame)
  if (frame_clockwise(frame)) left <- left - w
  left <- from + (left - from) %% turn
  height <- bins$height * k
  over <- left + w > from + turn
  list(left = c(left, left[over] - turn), width = w, height = c(height, height[over]))
}

# Tick marks of a quarter turn in the frame's units, with labels.
quarter_labels <- function(frame) {
  switch(frame_units(frame),
         radians = list(at = c(0, pi / 2, pi, 3 * pi / 2), labels = c("0", "pi/2", "pi", "3pi/2")),
         degrees = list(at = c(0, 90, 180, 270), labels = c("0", "90", "180", "270")),
         hours = list(at = c(0, 6, 12, 18), labels = c("0", "6", "12", "18")))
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

#' @param type \code{"histogram"} for a histogram of the angles over one
#'   turn with the fitted density, or \code{"circle"} for a rose diagram
#'   with the fitted density around the circle.
#' @param breaks for raw angles, the number of bins of the plot, of equal
#'   width from the start of the turn shown. Grouped angles are shown in
#'   the bins of the fit; angles grouped on the grid they were recorded on
#'   in groups of whole cells of the grid, as near \code{breaks} bins as
#'   the cells allow.
#' @param center the middle of the turn that the histogram shows:
#'   \code{NULL} (the default) shows the turn from 0 (for grouped angles,
#'   from the edge of the bin at 0); \code{"mu"} centres it on the fitted
#'   location, so that a mode near 0 is not split across the edges; or an
#'   angle in the units of the fit's angles.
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
                           center = NULL, ...) {
  call <- sys.call()
  type <- match.arg(type)
  frame <- x$frame
  k <- frame_scale(frame)
  turn <- two_pi / k
  units <- frame_units(frame)
  if (type == "histogram") {
    from <- histogram_start(x, center, turn, call)
    # Raw angles are binned from the start of the shown turn, as radians.
    start <- frame_radians(from, frame)
    bins <- frame_bins(plot_bins(x, breaks, call, start), frame, from)
    u <- from + seq(0, turn, length.out = 1441L)
    theta <- frame_radians(u, frame)
    curve <- fit_density(x, theta) * k
    top <- max(c(bins$height, curve), na.rm = TRUE)
    unit <- sub("s$", "", units)
    graphics::plot(NA, xlim = from + c(0, turn), ylim = c(0, top),
                   xlab = paste0("angle (", units, ")"),
                   ylab = paste("density per", unit), main = main, ...)
    graphics::rect(bins$left, 0, bins$left + bins$width, bins$height, col = col,
                   border = border)
    graphics::lines(u, curve, col = curve_col, lwd = lwd)
  } else {
    # A rose diagram in the plane as the angles lie in it (the frame's zero
    # and rotation included): each bin a sector whose area is its share of
    # the angles, so that its radius is the square root of its height; the
    # density per radian is drawn on the same scale, at radius sqrt(f).
    bins <- plot_bins(x, breaks, call)
    theta <- bins$start + seq(0, two_pi, length.out = 1441L)
    curve <- fit_density(x, theta)
    top <- max(c(bins$height, curve), na.rm = TRUE)
    reach <- sqrt(top) * 1.15
    graphics::plot.new()
    graphics::plot.window(c(-reach, reach), c(-reach, reach), asp = 1)
    graphics::title(main = main,
                    sub = "radius: square root of the density per radian (sector areas are shares)",
                    cex.sub = 0.8, ...)
    arc <- seq(0, 1, length.out = max(2L, ceiling(bins$width / (two_pi / 360)) + 1L))
    for (i in seq_along(bins$left)) {
      a <- bins$left[i] + arc * bins$width
      r <- sqrt(bins$height[i])
      graphics::polygon(c(0, r * cos(a)), c(0, r * sin(a)), col = col, border = border)
    }
    rose_scale(top, reach, theta, curve, bins)
    graphics::lines(sqrt(curve) * cos(theta), sqrt(curve) * sin(theta), col = curve_col,
                    lwd = lwd)
    q <- quarter_labels(frame)
    ends <- frame_radians(q$at, frame)
    graphics::segments(0, 0, reach * 0.95 * cos(ends), reach * 0.95 * sin(ends),
                       col = "grey60", lty = 3)
    graphics::text(reach * cos(ends), reach * sin(ends), q$labels, col = "grey30", cex = 0.8)
  }
  invisible(x)
}

# The start of the turn a histogram shows, in the frame's units.
histogram_start <- function(fit, center, turn, call) {
  if (is.null(center)) {
    if (is.null(fit$bin_width)) return(0)
    # The edge of the bin that holds 0, so that the bins are whole.
    k <- turn / two_pi
    w <- fit$bin_width * k
    s0 <- (user_angle(fit$bin_origin, fit$frame) - w / 2) %% w
    return(if (s0 == 0) 0 else s0 - w)
  }
  if (identical(center, "mu")) return(fit$estimate[["mu"]] - turn / 2)
  if (!(is.numeric(center) && length(center) == 1L && is.finite(center))) {
    fail(call, "'center' must be NULL, \"mu\" or a single finite angle in the units of ",
         "the fit's angles.")
  }
  center - turn / 2
}
