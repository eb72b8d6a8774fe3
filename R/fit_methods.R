# Methods for fits: printing and summaries, the estimate and its
# log-likelihood, and new samples from the fitted law.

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
  held <- held_phrases(x, fmt)
  bounds <- c(
    if (isTRUE(x$at_bound[["beta_min"]]) && !isTRUE(x$degenerate)) {
      paste("shape at its lower bound", fmt(x$beta_bounds[1L]))
    },
    if (isTRUE(x$at_bound[["beta_max"]])) {
      paste("shape at its upper bound", fmt(x$beta_bounds[2L]))
    },
    if (isTRUE(x$at_bound[["rate"]]) && !isTRUE(x$one_sided) && !isTRUE(x$degenerate)) {
      "a log-rate at the bound of the search"
    })
  failed <- if (fit_failed(x)) {
    paste("Failed: the search found no parameters with a finite log-likelihood, so",
          "there is no fitted law; the numbers above are not estimates.")
  }
  c(grouping, failed, as_sentence(c(held, bounds)), narrow_box_note(x, fmt),
    penalty_note(x, fmt),
    if (isTRUE(x$screen_values > 0L)) {
      paste0("Searched on a summary (the counts of the angles in fine bins of the turn, ",
             "at most ", x$screen_values, " of them occupied) and finished on every angle ",
             "(screen = \"", x$screen, "\"; \"exact\" searches every angle throughout).")
    },
    if (isTRUE(x$degenerate)) degenerate_note(x, fmt),
    if (isTRUE(x$one_sided)) {
      paste0("One-sided: the density jumps at mu (the log-rates differ by ",
             fmt(abs(x$log_rates[["right"]] - x$log_rates[["left"]])), ").")
    })
}

# What a fit holds, in phrases: the weight at 1/2, the shape at its value.
held_phrases <- function(x, fmt) {
  c(if (x$symmetric) "weight held at 1/2",
    if (!is.null(x$beta_fixed)) paste("shape held at", fmt(x$beta_fixed)))
}

# Phrases as one sentence, capitalized; NULL for none.
as_sentence <- function(parts) {
  if (!length(parts)) return(NULL)
  line <- paste(parts, collapse = "; ")
  paste0(toupper(substring(line, 1L, 1L)), substring(line, 2L), ".")
}

# A shape at its upper bound makes a flat-topped box of the law; with a
# tiny scale that box is a pile of nearly equal angles rather than the
# sample's spread, which the bound alone does not tell. Said where the box
# is narrower than a hundredth of a radian and the fit is not degenerate
# already (a box narrower than the spacing of the data).
narrow_box_note <- function(x, fmt) {
  if (!isTRUE(x$at_bound[["beta_max"]]) || isTRUE(x$degenerate)) return(NULL)
  right <- exp(-x$log_rates[["right"]])
  left <- exp(-x$log_rates[["left"]])
  if (!isTRUE(right + left < 0.01)) return(NULL)
  d <- (x$data - x$radians[["mu"]] + pi) %% two_pi - pi
  inside <- sum(d >= -left & d <= right)
  paste0("Narrow box: the shape is at its upper bound ", fmt(x$beta_bounds[2L]),
         " with a scale of ", fmt(x$radians[["sigma"]]), ", a flat top ",
         fmt(right + left), " radians wide around mu that holds ", inside, " of the ",
         x$n, " angles: nearly equal angles, whose pile the law marks rather than ",
         "describes.")
}

# How the weight was estimated, where it was not by the plain maximum
# likelihood; NULL where it was.
penalty_note <- function(x, fmt) {
  p <- x$penalty
  if (is.null(p) || identical(p$kind, "none")) return(NULL)
  how <- if (p$kind == "penalty") {
    paste0("with the penalty ", fmt(p$strength), " * log(4 p (1 - p)), which keeps it off ",
           "the edges where a one-sided law can win")
  } else {
    gap <- as_penalty(fit_penalty(x), NULL)$rule[[2L]]
    at <- abs(diff(x$log_rates)) >= 0.999 * gap
    paste0("within [", fmt(p$strength), ", ", fmt(1 - p$strength), "]",
           if (isTRUE(at)) ", and it ended at that bound" else "")
  }
  paste0("Weight estimated ", how, "; penalty = \"none\" gives the plain maximum ",
         "likelihood. The log-likelihood (and AIC, BIC) is the plain one at the estimate.")
}

# Whether a fit (or a law in a fit's form) holds a law: its location,
# shape, sigma, p and log-rates all finite.
holds_law <- function(fit) all(is.finite(c(fit$radians, fit$log_rates)))

# Whether a fit found no law: its record is NaN, or its log-likelihood
# not finite.
fit_failed <- function(fit) !holds_law(fit) || !is.finite(fit$loglik)

# The most frequent value of the angles and how many angles hold it.
largest_tie <- function(x) {
  u <- x %% two_pi
  values <- unique(u)
  counts <- tabulate(match(u, values), nbins = length(values))
  top <- which.max(counts)
  list(count = counts[[top]], value = values[[top]])
}

# Why a degenerate fit is a spike rather than a law of the data, with the
# remedy: one angle or all angles equal (nothing to fit), a pile of equal
# angles (which the raw likelihood rewards without bound at any shape), or
# a spike that the lower bound of the shape let win.
degenerate_note <- function(x, fmt) {
  grouped <- !is.null(x$bin_width)
  scale <- fmt(exp(-min(x$log_rates)))
  spacing <- paste0("the spacing of the ", if (grouped) "bins" else "angles", " (",
                    fmt(x$spacing), ")")
  if (!grouped) {
    tie <- largest_tie(x$data)
    if (tie$count == x$n) {
      return(paste0("Degenerate: ", if (x$n == 1L) "a single angle has" else
                      paste("all", x$n, "angles are equal and have"),
                    " no spread to fit; the law is a spike on ",
                    if (x$n == 1L) "it" else "their value", " (a scale of ", scale, ")."))
    }
    # A pile of equal angles wins at any shape; a pair of ties at the
    # bound of the shape is the bound's doing, told of below.
    if (tie$count > 1L && (!isTRUE(x$at_bound[["beta_min"]]) || 2L * tie$count >= x$n)) {
      value <- user_angle(tie$value, x$frame) %% (two_pi / frame_scale(x$frame))
      return(paste0("Degenerate: ", tie$count, " of the ", x$n, " angles are equal (at ",
                    fmt(value), ") and the law is a spike on them (a scale of ", scale,
                    " on its wider side, below ", spacing, ") rather than a law of the ",
                    "data; ties like these are recorded values or copies: group the ",
                    "angles with bin_width, or drop the copies."))
    }
  }
  at_min <- isTRUE(x$at_bound[["beta_min"]])
  paste0("Degenerate: ", if (at_min) paste0("the shape is at its lower bound ",
                                            fmt(x$beta_bounds[1L]), " and "),
         "the law is narrower (a scale of ", scale, " on its wider side) than ", spacing,
         ", a spike on one ", if (grouped) "bin" else "angle",
         " rather than a law of the data; ",
         if (at_min) "raise shape_min or group the angles with bin_width." else
           if (grouped) "the angles fill too few bins to show a spread." else
             "group the angles with bin_width.")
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
  # A failed fit has no law, so no covariance either: its summary says so,
  # as its print does, instead of stopping.
  se_missing <- if (fit_failed(object)) {
    "the fit failed, so there is no estimate to have them"
  } else {
    v <- suppressWarnings(vcov(object))
    se[rownames(v)] <- sqrt(diag(v))
    attr(v, "reason")
  }
  structure(list(
    call = object$call,
    coefficients = data.frame(estimate = est, se = se, held = held,
                              row.names = names(est)),
    se_missing = se_missing,
    caveats = if (!fit_failed(object)) se_caveats(object),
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
  # How steeply each side falls off, which a one-sided law's p and sigma no
  # longer show; the search's limit tells how near a side is to a jump.
  cat("\nsteepness of the sides, log(p / sigma) above mu ",
      format(x$log_rates[["right"]], digits = digits), " and log((1 - p) / sigma) below ",
      format(x$log_rates[["left"]], digits = digits), " (at most ",
      format(x$rate_bound, digits = digits), " in the search)\n", sep = "")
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
  if (!is_whole_number(nsim, least = 1)) {
    fail(call, "'nsim' must be a single whole number, at least 1.")
  }
  seeded_samples(seed, function() in_fit_frame(simulate_radians(object, nsim, call), object))
}

# The samples that draw() makes, as simulate() methods return them: with
# seed NULL from the session's generator, else from set.seed(seed) with the
# session's state put back afterwards; the state they came from in the
# attribute "seed", as stats' methods keep it.
seeded_samples <- function(seed, draw) {
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  if (is.null(seed)) {
    rng_state <- get(".Random.seed", envir = globalenv())
  } else {
    old <- get(".Random.seed", envir = globalenv())
    on.exit(assign(".Random.seed", old, envir = globalenv()))
    set.seed(seed)
    rng_state <- structure(seed, kind = as.list(RNGkind()))
  }
  sims <- draw()
  attr(sims, "seed") <- rng_state
  sims
}

# Samples in radians (a data frame, one a column) as angles of the fit's
# frame, on its recording grid where it has one.
in_fit_frame <- function(sims, fit) {
  if (!is.null(fit$frame)) {
    grid <- if (bins_on_grid(fit)) fit$grid
    sims[] <- lapply(sims, as_frame_angles, frame = fit$frame, grid = grid)
  }
  sims
}

# Samples of the fit's size from the fitted law, in radians, as a data
# frame of nsim columns. Angles of a fit grouped on the grid they were
# recorded on are recorded on it too, so that a new sample is the kind of
# sample the fit was made from.
simulate_radians <- function(fit, nsim, call) {
  if (!holds_law(fit)) {
    fail_fit(call, "the fit failed, so there is no law to simulate from.")
  }
  grid <- if (bins_on_grid(fit)) fit$grid
  # rwtpgn draws from the law as the fit holds it (mirrored where its
  # weight is near 1), negating such draws on the line before wrapping them.
  draw <- function() {
    x <- rwtpgn(fit$n, fit)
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
  if (!holds_law(fit)) return(rep(NaN, length(theta)))
  law <- fitted_law(fit)
  dwtpgn(if (law$mirrored) -theta else theta, law$mu, law$sigma, law$p, law$beta,
         tail_from = fit$tail_from)
}
