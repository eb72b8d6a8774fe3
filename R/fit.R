# Maximum-likelihood fits of the wrapped law to one sample, and what the
# profile and batch fits share with them: the checks of the sample and the
# settings, the calls of the native routines and the reading of their
# records (twelve doubles each).

# The fields of a native fit record, in its order.
record_fields <- c("mu", "sigma", "p", "beta", "loglik", "evaluations", "beta_at_min",
                   "n_starts", "beta_at_max", "rate_at_bound", "log_rate_right",
                   "log_rate_left")
record_length <- length(record_fields)

# The largest shape that a fit searches, for raw and for grouped angles.
shape_max <- function(grouped) if (grouped) 50 else 20

# The angles of one sample in radians: finite, at least one of them.
# Missing angles (NA or NaN) are dropped when na.rm is TRUE; infinite ones
# have no position on the circle and are always refused.
as_sample <- function(value, name, call, na.rm = FALSE) {
  x <- as_numeric_argument(as_radians(value, name, call), name, call)
  missing <- sum(is.na(x))
  if (missing && na.rm) {
    x <- x[!is.na(x)]
    missing <- 0L
  }
  infinite <- sum(is.infinite(x))
  if (missing || infinite) {
    what <- c(if (missing) paste(missing, "missing (NA or NaN)"),
              if (infinite) paste(infinite, "infinite"))
    fail(call, "'", name, "' holds ", paste(what, collapse = " and "),
         if (missing + infinite == 1L) " angle" else " angles",
         if (missing) "; drop the missing ones with na.rm = TRUE" else "",
         if (infinite) "; infinite angles have no position on the circle" else "", ".")
  }
  huge <- sum(abs(x) > max_angle)
  if (huge) {
    fail(call, "'", name, "' holds ", huge, if (huge == 1L) " angle" else " angles",
         " beyond ", max_angle, " radians, which have no position on the circle to ",
         "speak of; reduce them modulo 2 * pi where they were measured.")
  }
  if (!length(x)) fail(call, "'", name, "' must hold at least one angle.")
  if (length(x) > .Machine$integer.max) {
    fail(call, "at most ", .Machine$integer.max, " angles can be fitted in one call.")
  }
  x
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

# The default number of threads of a fit: the option "pelorn.threads" when
# set, else half the logical cores, so that a fit leaves room for the rest
# of the session; at least 1.
default_threads <- function() {
  set <- getOption("pelorn.threads")
  if (!is.null(set)) return(set)
  cores <- parallel::detectCores(logical = TRUE)
  if (is.na(cores)) 1L else max(1L, as.integer(cores %/% 2L))
}

# The settings that every fit routine takes, checked and in native form.
fit_settings <- function(shape_min, symmetric, bin_width, bin_origin, radius, tail_from,
                         threads, call) {
  grouped <- !is.null(bin_width)
  shape_min <- as_positive_number(shape_min, "shape_min", call)
  upper <- shape_max(grouped)
  # Below uniform_shape every law is the uniform one: nothing to fit there.
  if (shape_min < uniform_shape) {
    fail(call, "'shape_min' must be at least ", uniform_shape, ": smaller shapes all ",
         "give the uniform law on the circle.")
  }
  if (shape_min >= upper) {
    fail(call, "'shape_min' must be below ", upper, ", the largest shape searched for ",
         if (grouped) "grouped" else "raw", " angles.")
  }
  list(grouped = grouped,
       bin_width = if (grouped) as_bin_width(bin_width, call) else 0,
       bin_origin = if (grouped) as_bin_origin(bin_origin, call) else 0,
       shape_min = shape_min,
       beta_max = upper,
       symmetric = as_flag(symmetric, "symmetric", call),
       radius = as_radius(radius, call),
       tail_from = as_tail_from(tail_from, call, least = if (grouped) 1L else 0L),
       threads = as_thread_count(threads, call))
}

native_fit <- function(x, s, beta_fixed) {
  .C(C_drel_fit, x, length(x), as.integer(s$grouped), s$bin_width, s$bin_origin,
     s$shape_min, as.integer(s$symmetric), beta_fixed, s$radius, s$tail_from, s$threads,
     result = double(record_length), NAOK = TRUE)$result
}

native_profile <- function(x, s, betas) {
  k <- length(betas)
  .C(C_drel_profile, x, length(x), as.integer(s$grouped), s$bin_width, s$bin_origin,
     s$shape_min, betas, k, as.integer(s$symmetric), s$radius, s$tail_from, s$threads,
     results = double(record_length * k), NAOK = TRUE)$results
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

wtpgn_fit <- function(x, bin_width = NULL, bin_origin = 0, symmetric = FALSE,
                      beta = NULL, shape_min = 0.1, radius = pi, tail_from = 64L,
                      threads = default_threads(), na.rm = FALSE) {
  call <- sys.call()
  na.rm <- as_flag(na.rm, "na.rm", call)
  x <- as_sample(x, "x", call, na.rm)
  if (!is.null(beta)) {
    beta <- as_positive_number(beta, "beta", call)
    if (beta < uniform_shape) {
      fail(call, "a held 'beta' must be at least ", uniform_shape, ": smaller shapes ",
           "all give the uniform law on the circle.")
    }
  }
  s <- fit_settings(shape_min, symmetric, bin_width, bin_origin, radius, tail_from,
                    threads, call)
  values <- native_fit(x, s, if (is.null(beta)) 0 else beta)
  r <- records_frame(values)
  warn_failed(r$loglik, call)
  structure(list(
    estimate = c(mu = r$mu, sigma = r$sigma, p = r$p, beta = r$beta),
    loglik = r$loglik,
    log_rates = c(right = r$log_rate_right, left = r$log_rate_left),
    at_bound = c(beta_min = r$beta_at_min, beta_max = r$beta_at_max,
                 rate = r$rate_at_bound),
    evaluations = r$evaluations,
    n_starts = r$n_starts,
    record = stats::setNames(values, record_fields),
    n = length(x),
    df = 4L - s$symmetric - !is.null(beta),
    beta_fixed = beta,
    beta_bounds = c(s$shape_min, s$beta_max),
    rate_bound = rate_bound(s, beta),
    symmetric = s$symmetric,
    bin_width = if (s$grouped) s$bin_width,
    bin_origin = if (s$grouped) s$bin_origin,
    radius = s$radius,
    tail_from = s$tail_from,
    threads = s$threads,
    data = x,
    call = call
  ), class = "wtpgn_fit")
}

# The bound on |W| and |I| of the search: steep enough for a spike at the
# smallest shape in play, at least 30; 60 for grouped angles.
rate_bound <- function(s, beta = NULL) {
  if (s$grouped) return(60)
  m <- if (!is.null(beta)) min(beta, s$shape_min) else s$shape_min
  max(3 * (1 - log(m)) / m, 30)
}
