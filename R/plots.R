# Plots: a fit's histogram or rose diagram with its fitted density, the
# fitted laws of a comparison over the same picture, and a profile of the
# log-likelihood over the shape.

# The bins that a plot shows: those of the fit for grouped angles, else
# `breaks` equal bins from `start` (radians). Bin k starts at start + k w;
# the angles are counted as the grouped likelihood counts them, and each
# bin's height is its share of the angles divided by its width, a density.
plot_bins <- function(fit, breaks, call, start = 0) {
  most <- max_bins()
  if (!is_whole_number(breaks, 1, most)) {
    fail(call, "'breaks' must be a single whole number of bins from 1 to ", most, ".")
  }
  if (is.null(fit$bin_width)) {
    w <- two_pi / as.integer(breaks)
    origin <- start + w / 2
  } else {
    w <- fit$bin_width
    origin <- fit$bin_origin
    if (bins_on_grid(fit)) {
      # The cells of a fine recording grid (360 of whole degrees) make a
      # histogram of spikes: whole groups of k cells, with k the divisor of
      # the cell count nearest to that of `breaks` bins, are shown instead.
      m <- trunc(two_pi / w + 0.5)
      divisors <- which(m %% seq_len(m) == 0L)
      k <- divisors[which.min(abs(divisors - m / breaks))]
      origin <- origin + (k - 1) * w / 2
      w <- k * w
    }
  }
  counts <- bin_counts(fit$data, w, origin)
  m <- length(counts)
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
#' @param ylim \code{NULL}, or the range of densities shown: for the
#'   histogram the range of its y axis (by default from 0 to the highest
#'   bar or point of the curve), for the rose diagram its upper end, the
#'   density whose radius the picture reaches.
#' @param ... further graphical parameters for the plot (passed to
#'   \code{\link{plot}} for the histogram and to \code{\link{title}} for
#'   the rose diagram); unused by the other methods.
#' @rdname wtpgn_fit
#' @order 10
#' @export
plot.wtpgn_fit <- function(x, type = c("histogram", "circle"), breaks = 24L,
                           col = "grey85", border = "grey40", curve_col = "#d95f02",
                           lwd = 2, main = "Wrapped two-piece generalized normal fit",
                           center = NULL, ylim = NULL, ...) {
  call <- sys.call()
  type <- match.arg(type)
  if (!is.null(ylim) && !(is.numeric(ylim) && length(ylim) == 2L && all(is.finite(ylim)) &&
                          ylim[2L] > max(0, ylim[1L]))) {
    fail(call, "'ylim' must be NULL or two finite densities, the second above the first ",
         "and above 0.")
  }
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
    if (is.null(ylim)) ylim <- c(0, max(c(bins$height, curve), na.rm = TRUE))
    unit <- sub("s$", "", units)
    graphics::plot(NA, xlim = from + c(0, turn), ylim = ylim,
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
    top <- if (is.null(ylim)) max(c(bins$height, curve), na.rm = TRUE) else ylim[2L]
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

# The bars of the plot of `base`, the points where its curves are drawn
# (at, in the plot's units, and theta, the same in radians) and the factor that turns a density per radian into the
# plot's: the histogram's in the frame of the angles (densities per unit of
# it), the rose diagram's in radians.
plot_grid <- function(base, type, breaks, center, frame, call) {
  if (type == "histogram") {
    k <- frame_scale(frame)
    turn <- two_pi / k
    from <- histogram_start(base, center, turn, call)
    bars <- frame_bins(plot_bins(base, breaks, call, frame_radians(from, frame)), frame, from)
    at <- from + seq(0, turn, length.out = 1441L)
    return(list(bars = bars, at = at, theta = frame_radians(at, frame), scale = k))
  }
  bars <- plot_bins(base, breaks, call)
  theta <- bars$start + seq(0, two_pi, length.out = 1441L)
  list(bars = bars, at = theta, theta = theta, scale = 1)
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

#' @param type \code{"histogram"} or \code{"circle"}, as for
#'   \code{\link[=plot.wtpgn_fit]{plot}} of a fit.
#' @param breaks,center as for \code{\link[=plot.wtpgn_fit]{plot}} of a
#'   fit: the bins of raw angles and the middle of the turn the histogram
#'   shows, in the units of the angles.
#' @param main the title of the plot.
#' @param legend where the legend of the laws goes: \code{"auto"} (the
#'   default) in the corner where it hides the least of the curves and
#'   bars, a position that \code{\link[graphics]{legend}} takes
#'   (\code{"topright"} and the like), or \code{FALSE} for none (the
#'   colours and line types are the same in every plot of a comparison).
#' @param ... for \code{plot}, further arguments to the plot of a fit; for
#'   \code{[}, the rows and columns to take; unused otherwise.
#' @rdname wtpgn_compare
#' @export
plot.wtpgn_compare <- function(x, type = c("histogram", "circle"), breaks = 24L,
                               center = NULL, main = "Fitted laws", legend = "auto", ...) {
  call <- sys.call()
  type <- match.arg(type)
  places <- c("auto", "topright", "topleft", "bottomright", "bottomleft", "top", "bottom",
              "left", "right", "center")
  if (!(isFALSE(legend) || (is.character(legend) && length(legend) == 1L &&
                            legend %in% places))) {
    fail(call, "'legend' must be FALSE or one of ", paste0("\"", places, "\"", collapse = ", "),
         ".")
  }
  fits <- attr(x, "fits")
  own <- Filter(function(f) inherits(f, "wtpgn_fit"), fits)
  # The bars come from the plot of a fit of this package, which holds the
  # angles.
  if (!length(own)) {
    fail(call, "plot() of a comparison needs a law of this package among its models.")
  }
  base <- own[[1L]]
  frame <- base$frame
  styles <- rbind(compare_styles, optional_styles)
  style <- styles[match(names(fits), styles$model), ]
  # The bars and the curves at the points the fit's plot draws them, so that
  # the density scale can hold them all.
  g <- plot_grid(base, type, breaks, center, frame, call)
  bars <- g$bars
  at <- g$at
  theta <- g$theta
  k <- g$scale
  curves <- lapply(fits, function(f) law_density(f, theta) * k)
  top <- max(c(bars$height, unlist(curves)), na.rm = TRUE)
  # The fit's own curve is left out there (colour NA) and drawn with the rest.
  graphics::plot(base, type = type, breaks = breaks, center = center, curve_col = NA,
                 main = main, ylim = c(0, top), ...)
  # Each curve as drawn: over the histogram's turn, or at radius sqrt(f)
  # around the rose.
  paths <- lapply(curves, function(d) {
    if (type == "histogram") list(x = at, y = d) else
      list(x = sqrt(d) * cos(theta), y = sqrt(d) * sin(theta))
  })
  for (i in seq_along(paths)) {
    graphics::lines(paths[[i]]$x, paths[[i]]$y, col = style$col[i], lty = style$lty[i],
                    lwd = 2)
  }
  if (type == "histogram") {
    under_bars <- function(u, v) {
      vapply(seq_along(u), function(j) {
        any(u[j] >= bars$left & u[j] < bars$left + bars$width & v[j] <= bars$height)
      }, NA)
    }
    corners <- c("topright", "topleft")
  } else {
    under_bars <- function(u, v) {
      j <- floor(((atan2(v, u) - bars$start) %% two_pi) / bars$width) + 1L
      u^2 + v^2 <= bars$height[pmin(j, length(bars$height))]
    }
    corners <- c("topright", "topleft", "bottomright", "bottomleft")
  }
  key <- function(corner, plot) {
    graphics::legend(corner, names(fits), col = style$col, lty = style$lty, lwd = 2,
                     bty = "n", cex = 0.75, seg.len = 3, plot = plot)
  }
  if (identical(legend, "auto")) {
    # The corner where the legend hides least: the fewest points of the
    # curves, and of a 10 by 10 grid over it, under the bars.
    cx <- unlist(lapply(paths, `[[`, "x"))
    cy <- unlist(lapply(paths, `[[`, "y"))
    hidden <- vapply(corners, function(corner) {
      box <- key(corner, FALSE)$rect
      inside <- cx >= box$left & cx <= box$left + box$w & cy <= box$top &
        cy >= box$top - box$h
      grid <- expand.grid(u = box$left + box$w * (seq_len(10L) - 0.5) / 10,
                          v = box$top - box$h * (seq_len(10L) - 0.5) / 10)
      sum(inside, na.rm = TRUE) + sum(under_bars(grid$u, grid$v))
    }, 0)
    legend <- corners[which.min(hidden)]
  }
  if (!isFALSE(legend)) key(legend, TRUE)
  invisible(x)
}

#' @param xlab,ylab,main labels and title of the plot.
#' @param ... for \code{plot}, further graphical parameters passed to
#'   \code{\link{plot}}; unused otherwise.
#' @rdname wtpgn_profile
#' @export
plot.wtpgn_profile <- function(x, level = 0.95, xlab = "shape beta (log scale)",
                               ylab = "profile log-likelihood",
                               main = "Profile log-likelihood of the shape", ...) {
  pts <- profile_points(x)
  rows <- is.finite(x$loglik)
  graphics::plot(x$beta[rows], x$loglik[rows], log = "x", type = "b", pch = 19,
                 xlab = xlab, ylab = ylab, main = main, ...)
  top <- attr(x, "maximum", exact = TRUE)
  if (!is.null(top)) graphics::points(top[["beta"]], top[["loglik"]], pch = 4, cex = 1.5)
  if (!is.null(level) && nrow(pts)) {
    # The cut of the likelihood-ratio interval, named where it is drawn.
    cut <- max(pts$loglik) - stats::qchisq(level, 1) / 2
    graphics::abline(h = cut, lty = 2)
    label <- paste0(format(100 * level, trim = TRUE), "% interval")
    graphics::text(10^graphics::par("usr")[1L], cut, label, adj = c(-0.05, -0.4),
                   cex = 0.8, xpd = NA)
  }
  invisible(x)
}
