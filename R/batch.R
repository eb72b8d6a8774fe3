# Fits of many samples of one size from one starting vector, with the
# spread of the estimates: the engine of simulation studies.

# Several samples of one size: the columns of a matrix, or the elements of
# a list (a data frame among them), as one vector with the samples one after
# the other.
as_samples <- function(value, call) {
  if (is.list(value)) {
    samples <- lapply(value, function(v) {
      as_numeric_argument(as_radians(v, "samples", call), "samples", call)
    })
    n <- if (length(samples)) length(samples[[1L]]) else 0L
    if (!all(lengths(samples) == n)) {
      fail(call, "the samples in 'samples' must all hold the same number of angles.")
    }
    k <- length(samples)
    x <- unlist(samples, use.names = FALSE)
    if (is.null(x)) x <- numeric(0)
  } else {
    d <- dim(value)
    if (length(d) != 2L) {
      fail(call, "'samples' must be a matrix with one sample per column or a list of ",
           "samples.")
    }
    x <- as_numeric_argument(as_radians(value, "samples", call), "samples", call)
    n <- d[1L]
    k <- d[2L]
  }
  if (k > 0L && n == 0L) fail(call, "the samples in 'samples' must hold at least one angle.")
  if (!all(is.finite(x))) {
    fail(call, "'samples' must hold finite angles only; remove missing and infinite ",
         "values first.")
  }
  if (as.double(n) * k > .Machine$integer.max ||
      as.double(k) * record_length > .Machine$integer.max) {
    fail(call, "'samples' holds too many angles or samples for one call.")
  }
  list(x = x, n = as.integer(n), k = as.integer(k))
}

# A starting vector c(mu, sigma, p, beta), with or without these names, or
# a fit, extended by its log-rates to the six numbers that the batch routine
# takes. A symmetric fit has weight 1/2, whatever the vector says.
as_start <- function(value, symmetric, call) {
  if (inherits(value, "wtpgn_fit")) value <- value$estimate
  names_ok <- is.null(names(value)) ||
    setequal(names(value), c("mu", "sigma", "p", "beta"))
  if (!(is.numeric(value) && length(value) == 4L && names_ok)) {
    fail(call, "'start' must be a vector of four numbers c(mu, sigma, p, beta), or ",
         "a fit.")
  }
  if (!is.null(names(value))) value <- value[c("mu", "sigma", "p", "beta")]
  par <- as.list(as.double(value))
  names(par) <- c("mu", "sigma", "p", "beta")
  if (symmetric) par$p <- 0.5
  if (!isTRUE(line_parameters_valid(par))) {
    fail(call, "'start' must hold a finite location, a positive finite scale, a ",
         "weight in (0, 1) and a positive finite shape.")
  }
  W <- log(par$p) - log(par$sigma)
  I <- log1p(-par$p) - log(par$sigma)
  c(par$mu, par$sigma, par$p, par$beta, W, I)
}

native_fit_batch <- function(samples, s, start) {
  res <- .C(C_drel_fit_batch, samples$x, samples$n, samples$k, as.integer(s$grouped),
            s$bin_width, s$bin_origin, s$shape_min, as.integer(s$symmetric), s$radius,
            s$tail_from, s$threads, start, results = double(record_length * samples$k),
            summary = double(5), NAOK = TRUE)
  res[c("results", "summary")]
}

wtpgn_fit_batch <- function(samples, start, bin_width = NULL, bin_origin = 0,
                            symmetric = FALSE, shape_min = 0.1, radius = pi,
                            tail_from = 64L, threads = default_threads()) {
  call <- sys.call()
  batch <- as_samples(samples, call)
  s <- fit_settings(shape_min, symmetric, bin_width, bin_origin, radius, tail_from,
                    threads, call)
  start <- as_start(start, s$symmetric, call)
  res <- native_fit_batch(batch, s, start)
  r <- records_frame(res$results)
  warn_failed(r$loglik, call)
  structure(list(
    estimates = r,
    summary = c(sd_mu = res$summary[1L], sd_sigma = res$summary[2L],
                sd_p = res$summary[3L], sd_beta = res$summary[4L],
                beta_below_1 = res$summary[5L]),
    start = stats::setNames(start, c("mu", "sigma", "p", "beta", "log_rate_right",
                                     "log_rate_left")),
    n = batch$n,
    call = call
  ), class = "wtpgn_batch")
}

print.wtpgn_batch <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  k <- nrow(x$estimates)
  cat("Wrapped two-piece generalized normal fits to ", k,
      if (k == 1L) " sample" else " samples", " of ", x$n,
      if (x$n == 1L) " angle" else " angles", "\n\n", sep = "")
  cat("Start: ", paste(names(x$start)[1:4], format(x$start[1:4], digits = digits),
                       sep = " = ", collapse = ", "), "\n\n", sep = "")
  shown <- x$estimates[c("mu", "sigma", "p", "beta", "loglik", "beta_at_min",
                         "beta_at_max", "rate_at_bound")]
  if (k > 10L) {
    print(utils::head(shown, 10L), digits = digits)
    cat("... and", k - 10L, "more rows\n")
  } else {
    print(shown, digits = digits)
  }
  cat("\nSpread of the estimates (standard deviations; the location's around the",
      "start, on the circle):\n")
  print(x$summary[1:4], digits = digits)
  cat("Share of fits with a shape below 1:", format(x$summary[[5L]], digits = digits), "\n")
  invisible(x)
}
