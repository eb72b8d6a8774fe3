# Maximum-likelihood fits of the wrapped law: one sample, a profile of fits
# over held shapes, and batches of samples of equal size. The native
# routines do the searching; here the arguments are checked and the fit
# records (twelve doubles each) are turned into R objects.

# The fields of a native fit record, in its order.
record_fields <- c("mu", "sigma", "p", "beta", "loglik", "evaluations", "beta_at_min",
                   "n_starts", "beta_at_max", "rate_at_bound", "log_rate_right",
                   "log_rate_left")
record_length <- length(record_fields)

# The largest shape that a fit searches, for raw and for grouped angles.
shape_max <- function(grouped) if (grouped) 50 else 20

# The angles of one sample: finite, at least one of them.
as_sample <- function(value, name, call) {
  x <- as_numeric_argument(as_radians(value, name, call), name, call)
  if (!length(x)) fail(call, "'", name, "' must hold at least one angle.")
  if (!all(is.finite(x))) {
    fail(call, "'", name, "' must hold finite angles only; remove missing and ",
         "infinite values first.")
  }
  if (length(x) > .Machine$integer.max) {
    fail(call, "at most ", .Machine$integer.max, " angles can be fitted in one call.")
  }
  x
}

# Several samples of one size: the columns of a matrix, or the elements of
# a list (a data frame among them), as one vector with the samples one after
# the other.
as_samples <- function(value, call) {
  if (is.list(value)) {
    samples <- lapply(value, function(v) {
      as_numeric_argument(as_radians(v, "x", call), "x", call)
    })
    n <- if (length(samples)) length(samples[[1L]]) else 0L
    if (!all(lengths(samples) == n)) {
      fail(call, "the samples in 'x' must all hold the same number of angles.")
    }
    k <- length(samples)
    x <- unlist(samples, use.names = FALSE)
    if (is.null(x)) x <- numeric(0)
  } else {
    d <- dim(value)
    if (length(d) != 2L) {
      fail(call, "'x' must be a matrix with one sample per column or a list of ",
           "samples.")
    }
    x <- as_numeric_argument(as_radians(value, "x", call), "x", call)
    n <- d[1L]
    k <- d[2L]
  }
  if (k > 0L && n == 0L) fail(call, "the samples in 'x' must hold at least one angle.")
  if (!all(is.finite(x))) {
    fail(call, "'x' must hold finite angles only; remove missing and infinite ",
         "values first.")
  }
  if (as.double(n) * k > .Machine$integer.max ||
      as.double(k) * record_length > .Machine$integer.max) {
    fail(call, "'x' holds too many angles or samples for one call.")
  }
  list(x = x, n = as.integer(n), k = as.integer(k))
}

as_positive_number <- function(value, name, call) {
  if (!(is.numeric(value) && length(value) == 1L && is.finite(value) && value > 0)) {
    fail(call, "'", name, "' must be a single positive finite number.")
  }
  as.double(value)
}

# The anchoring radius: a non-negative number of radians, infinity allowed.
as_radius <- function(value, call) {
  if (!(is.numeric(value) && length(value) == 1L && !is.na(value) && value >= 0)) {
    fail(call, "'radius' must be a single non-negative number of radians.")
  }
  as.double(value)
}

as_thread_count <- function(value, call) {
  if (!(is.numeric(value) && length(value) == 1L && is.finite(value) &&
        value == trunc(value) && value >= 1 && value <= .Machine$integer.max)) {
    fail(call, "'threads' must be a single whole number from 1 to ",
         .Machine$integer.max, ".")
  }
  as.integer(value)
}

# The settings that every fit routine takes, checked and in native form.
fit_settings <- function(beta_min, symmetric, bin_width, bin_origin, radius, tail_from,
                         threads, call) {
  grouped <- !is.null(bin_width)
  beta_min <- as_positive_number(beta_min, "beta_min", call)
  upper <- shape_max(grouped)
  if (beta_min >= upper) {
    fail(call, "'beta_min' must be below ", upper, ", the largest shape searched for ",
         if (grouped) "grouped" else "raw", " angles.")
  }
  list(grouped = grouped,
       bin_width = if (grouped) as_bin_width(bin_width, call) else 0,
       bin_origin = if (grouped) as_bin_origin(bin_origin, call) else 0,
       beta_min = beta_min,
       beta_max = upper,
       symmetric = as_flag(symmetric, "symmetric", call),
       radius = as_radius(radius, call),
       tail_from = as_index(tail_from, "tail_from", call),
       threads = as_thread_count(threads, call))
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

native_fit <- function(x, s, beta_fixed) {
  .C(C_drel_fit, x, length(x), as.integer(s$grouped), s$bin_width, s$bin_origin,
     s$beta_min, as.integer(s$symmetric), beta_fixed, s$radius, s$tail_from, s$threads,
     result = double(record_length), NAOK = TRUE)$result
}

native_profile <- function(x, s, betas) {
  k <- length(betas)
  .C(C_drel_profile, x, length(x), as.integer(s$grouped), s$bin_width, s$bin_origin,
     s$beta_min, betas, k, as.integer(s$symmetric), s$radius, s$tail_from, s$threads,
     results = double(record_length * k), NAOK = TRUE)$results
}

native_fit_batch <- function(samples, s, start) {
  res <- .C(C_drel_fit_batch, samples$x, samples$n, samples$k, as.integer(s$grouped),
            s$bin_width, s$bin_origin, s$beta_min, as.integer(s$symmetric), s$radius,
            s$tail_from, s$threads, start, results = double(record_length * samples$k),
            summary = double(5), NAOK = TRUE)
  res[c("results", "summary")]
}

# Records, one after the other in `values`, as a data frame with one row
# per record: flags as logicals, counts as integers.
records_frame <- function(values) {
  m <- matrix(values, nrow = record_length, dimnames = list(record_fields, NULL))
  flag <- function(f) as.logical(m[f, ])
  count <- function(f) as.integer(m[f, ])
  data.frame(mu = m["mu", ], sigma = m["sigma", ], p = m["p", ], beta = m["beta", ],
             loglik = m["loglik", ], beta_at_min = flag("beta_at_min"),
             beta_at_max = flag("beta_at_max"), rate_at_bound = flag("rate_at_bound"),
             log_rate_right = m["log_rate_right", ], log_rate_left = m["log_rate_left", ],
             evaluations = count("evaluations"), n_starts = count("n_starts"))
}

# A fit fails when it finds no parameters with a finite log-likelihood;
# its record is then NaN (or its log-likelihood -Inf).
warn_failed <- function(loglik, call) {
  failed <- sum(!is.finite(loglik))
  if (failed == 0L) return(invisible())
  msg <- if (length(loglik) == 1L) {
    "the fit found no parameters with a finite log-likelihood."
  } else {
    paste0(failed, " of ", length(loglik), " fits found no parameters with a finite ",
           "log-likelihood.")
  }
  warning(simpleWarning(msg, call))
}

wtpgn_fit <- function(x, beta = NULL, beta_min = 0.1, symmetric = FALSE,
                      bin_width = NULL, bin_origin = 0, radius = pi, tail_from = 64L,
                      threads = getOption("pelorn.threads", 1L)) {
  call <- sys.call()
  x <- as_sample(x, "x", call)
  if (!is.null(beta)) beta <- as_positive_number(beta, "beta", call)
  s <- fit_settings(beta_min, symmetric, bin_width, bin_origin, radius, tail_from,
                    threads, call)
  r <- records_frame(native_fit(x, s, if (is.null(beta)) 0 else beta))
  warn_failed(r$loglik, call)
  structure(list(
    estimate = c(mu = r$mu, sigma = r$sigma, p = r$p, beta = r$beta),
    loglik = r$loglik,
    log_rates = c(right = r$log_rate_right, left = r$log_rate_left),
    at_bound = c(beta_min = r$beta_at_min, beta_max = r$beta_at_max,
                 rate = r$rate_at_bound),
    evaluations = r$evaluations,
    n_starts = r$n_starts,
    n = length(x),
    df = 4L - s$symmetric - !is.null(beta),
    beta_fixed = beta,
    beta_bounds = c(s$beta_min, s$beta_max),
    symmetric = s$symmetric,
    bin_width = if (s$grouped) s$bin_width,
    bin_origin = if (s$grouped) s$bin_origin,
    radius = s$radius,
    tail_from = s$tail_from,
    data = x,
    call = call
  ), class = "wtpgn_fit")
}

wtpgn_profile <- function(x, beta, beta_min = 0.1, symmetric = FALSE, bin_width = NULL,
                          bin_origin = 0, radius = pi, tail_from = 64L,
                          threads = getOption("pelorn.threads", 1L)) {
  call <- sys.call()
  x <- as_sample(x, "x", call)
  if (!(is.numeric(beta) && all(is.finite(beta)) && all(beta > 0))) {
    fail(call, "'beta' must be a vector of positive finite shapes.")
  }
  if (length(beta) * as.double(record_length) > .Machine$integer.max) {
    fail(call, "'beta' holds too many shapes for one call.")
  }
  betas <- as.vector(as.double(beta))
  s <- fit_settings(beta_min, symmetric, bin_width, bin_origin, radius, tail_from,
                    threads, call)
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

wtpgn_fit_batch <- function(x, start, beta_min = 0.1, symmetric = FALSE,
                            bin_width = NULL, bin_origin = 0, radius = pi,
                            tail_from = 64L, threads = getOption("pelorn.threads", 1L)) {
  call <- sys.call()
  samples <- as_samples(x, call)
  s <- fit_settings(beta_min, symmetric, bin_width, bin_origin, radius, tail_from,
                    threads, call)
  start <- as_start(start, s$symmetric, call)
  res <- native_fit_batch(samples, s, start)
  r <- records_frame(res$results)
  warn_failed(r$loglik, call)
  list(estimates = r,
       sd = c(mu = res$summary[1L], sigma = res$summary[2L], p = res$summary[3L],
              beta = res$summary[4L]),
       beta_below_1 = res$summary[5L])
}
