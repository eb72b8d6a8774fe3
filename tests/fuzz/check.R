# Invariants of the outcome of one fuzz call. check_record() returns the
# problems found, each "kind: detail"; the kind groups findings in the
# report. The outcome holds the value, the error (NULL when none) and the
# warnings signalled, each with the name of the function that signalled it.
#
# Tolerances. The library aims at about 1e-14 absolute in probabilities and
# relative in densities; the checks allow 1e-12 (or 1e-10 where a second
# evaluation or a reference sum adds its own rounding), a hundredfold
# margin, so that only a wrong branch, a wrong number of copies or lost
# precision shows, never the last few bits.

prob_tol <- 1e-12
log_tol <- 1e-12
reference_tol <- 1e-10

# R errors that come from inside the package's code rather than from a
# check of the arguments: the argument reached code that did not expect it.
internal_error <- paste(c(
  "missing value where TRUE/FALSE needed", "argument is of length zero",
  "argument is not interpretable as logical", "non-numeric argument",
  "subscript out of bounds", "invalid 'times' argument", "the condition has length",
  "is not subsettable", "invalid argument to unary operator", "replacement has",
  "arguments imply differing number", "cannot coerce", "non-conformable",
  "invalid 'length.out'", "NAs are not allowed", "invalid 'type'", "over-run",
  "under-run", "NA/NaN argument", "attempt to apply non-function", "object '.*' not found",
  "could not find function", "invalid format", "incorrect number of dimensions"
), collapse = "|")

problem <- function(kind, ...) paste0(kind, ": ", ...)

fmt <- function(v) paste(format(v, digits = 17), collapse = ", ")

# Positions where `.ok` fails, described by the first few, with the values
# that show why. The formals start with a dot so that no name of a shown
# value (p, k, ...) matches one of them partially.
where_fails <- function(.ok, ...) {
  bad <- which(!.ok)
  if (!length(bad)) return(NULL)
  first <- head(bad, 3L)
  cols <- list(...)
  shown <- vapply(first, function(i) {
    paste0("[", i, "] ", paste(names(cols), vapply(cols, function(v) {
      format(v[[if (length(v) == 1L) 1L else i]], digits = 17)
    }, ""), sep = " = ", collapse = ", "))
  }, "")
  paste0(length(bad), " of ", length(.ok), " values; ", paste(shown, collapse = "; "))
}

add_if <- function(.found, .kind, .ok, ...) {
  detail <- where_fails(.ok, ...)
  if (is.null(detail)) .found else c(.found, problem(.kind, detail))
}

own_warning <- function(outcome, target, text) {
  any(vapply(outcome$warnings, function(w) w$from == target && grepl(text, w$message, fixed = TRUE),
             NA))
}

# Evaluates the record's call with some arguments changed, for a second
# form of the same answer; NULL when it fails.
again <- function(rec, env, ...) {
  cl <- rec$call
  changes <- list(...)
  for (n in names(changes)) cl[[n]] <- changes[[n]]
  tryCatch(suppressWarnings(eval(cl, env)), error = function(e) NULL)
}

# The defaults of the functions, for arguments a call leaves out.
defaults <- list(mu = 0, sigma = 1, p = 0.5, beta = 2, log = FALSE, lower.tail = TRUE,
                 log.p = FALSE, from = 0, tail_from = 64L, tol = 1e-14, method = "contour")

with_defaults <- function(args) {
  for (n in names(defaults)) if (is.null(args[[n]])) args[[n]] <- defaults[[n]]
  args
}

# The named arguments recycled to a common length, as the d/p/q functions
# recycle them.
recycled <- function(args, names) {
  v <- args[names]
  lens <- lengths(v)
  n <- if (any(lens == 0L)) 0L else max(lens)
  lapply(v, function(a) rep_len(as.vector(unclass(a)), n))
}

any_missing <- function(cols) Reduce(`|`, lapply(cols, is.na))
any_na <- function(cols) Reduce(`|`, lapply(cols, function(v) is.na(v) & !is.nan(v)))

# Upper bound of the log-density of the law on the line, at its location:
# log(p (1 - p) / (sigma Gamma(1 + 1/beta))). The wrapped density exceeds
# the largest double only where this does, give or take the copies; a
# density of Inf is the correctly rounded answer there and nowhere else.
log_peak <- function(sigma, p, beta) log(p) + log1p(-p) - log(sigma) - lgamma(1 + 1 / beta)
overflows <- function(sigma, p, beta) log_peak(sigma, p, beta) > log(xmax) - log(4)

# ---- outcome shapes shared by the R functions ---------------------------------

check_error <- function(rec, err, expected_ok) {
  msg <- conditionMessage(err)
  if (!nzchar(trimws(msg))) return(problem("error without message", "an empty message"))
  if (grepl(internal_error, msg)) return(problem("unclear error", msg))
  if (!expected_ok) return(problem("error for well-typed arguments", msg))
  character()
}

# A warning whose call is not one of the package's functions came from base
# R inside the package's code: an edge that the code did not handle.
leaked_warnings <- function(rec, outcome) {
  from <- vapply(outcome$warnings, `[[`, "", "from")
  own <- from %in% c(getNamespaceExports("pelorn"), "")
  if (all(own)) return(character())
  w <- outcome$warnings[!own][[1L]]
  problem("warning from inside the package", w$from, "(): ", w$message)
}

# NA where an argument is NA, NaN where one is NaN and none NA; NaN
# elsewhere only with the function's own warning.
check_missing <- function(rec, outcome, value, cols, nan_ok = FALSE) {
  out <- character()
  if (!length(value)) return(out)
  miss <- any_missing(cols)
  na <- any_na(cols)
  v <- if (is.complex(value)) Re(value) else value
  out <- add_if(out, "missing value not propagated",
                !miss | (na & is.na(v) & !is.nan(v)) | (!na & is.nan(v)),
                value = value)
  if (any(is.nan(v) & !miss & !nan_ok) && !own_warning(outcome, rec$target, "NaNs produced")) {
    out <- add_if(out, "NaN without warning", !(is.nan(v) & !miss & !nan_ok), value = value)
  }
  out
}

# Positions whose values the invariants apply to: no argument missing, the
# law in its domain, every condition in `...` met, and not a NaN that the
# function announced with its warning (outside the domain it states, which
# may be narrower than the law's).
checked <- function(rec, outcome, cols, value, ...) {
  mu <- if (is.null(cols$mu)) 0 else cols$mu
  ok <- !any_missing(cols) & in_domain(mu, cols$sigma, cols$p, cols$beta)
  for (condition in list(...)) ok <- ok & condition
  v <- if (is.complex(value)) Re(value) else value
  if (own_warning(outcome, rec$target, "NaNs produced")) ok <- ok & !is.nan(v)
  ok
}

expect_length <- function(value, n) {
  if (length(value) != n) problem("wrong length", length(value), " values for ", n) else character()
}

# ---- the law on the line and the wrapped law ----------------------------------

# The plain and log forms of a density: equal logs where the plain form is a
# normal double, and consistent where it underflows or overflows.
compare_log_density <- function(out, d, ld, ok) {
  normal <- ok & !is.na(d) & d >= xmin & d < Inf
  tol <- log_tol * pmax(1, abs(ld))
  out <- add_if(out, "log density differs from log of density",
                !normal | abs(ld - log(d)) <= tol, density = d, log_density = ld)
  out <- add_if(out, "log density inconsistent with an underflowed density",
                !(ok & !is.na(d) & d == 0) | ld < log(xmin) - 36, density = d, log_density = ld)
  add_if(out, "log density inconsistent with an overflowed density",
         !(ok & !is.na(d) & d == Inf) | ld > log(xmax), density = d, log_density = ld)
}

check_density <- function(rec, outcome, env, args, wrapped) {
  a <- with_defaults(args)
  cols <- recycled(a, c("x", "mu", "sigma", "p", "beta"))
  value <- outcome$value
  out <- c(expect_length(value, length(cols$x)), check_missing(rec, outcome, value, cols))
  if (length(out) || !length(value)) return(out)
  ok <- checked(rec, outcome, cols, value, !wrapped | is.finite(cols$x))
  big <- overflows(cols$sigma, cols$p, cols$beta)
  plain <- if (a$log) again(rec, env, log = FALSE) else value
  logd <- if (a$log) value else again(rec, env, log = TRUE)
  if (is.null(plain) || is.null(logd)) return(problem("second form failed", "log = ", !a$log))
  out <- add_if(out, "density negative or NaN", !ok | (!is.na(plain) & plain >= 0),
                x = cols$x, density = plain)
  out <- add_if(out, "density infinite", !ok | plain < Inf | big,
                x = cols$x, sigma = cols$sigma, p = cols$p, beta = cols$beta)
  out <- add_if(out, "log density NaN or +Inf", !ok | (!is.na(logd) & (logd < Inf | big)),
                x = cols$x, log_density = logd)
  out <- compare_log_density(out, plain, logd, ok)
  if (rec$variant == "dwtpgn_reference") {
    ref <- wrapped_log_density_reference(cols$x, a$mu, a$sigma, a$p, a$beta)
    if (!is.null(ref)) {
      out <- add_if(out, "density differs from the sum over copies",
                    !ok | abs(logd - ref) <= reference_tol * pmax(1, abs(ref)),
                    x = cols$x, log_density = logd, reference = ref)
    }
  }
  out
}

# log of the wrapped density summed over the copies x + 2 pi k of the law on
# the line, in logs so that no copy underflows. The copies run until their
# exponent exceeds that of the nearest ones by 40 (a relative change below
# 1e-17); NULL when that needs more than 2e4 copies on a side.
wrapped_log_density_reference <- function(x, mu, sigma, p, beta) {
  m_min <- min(p, 1 - p)
  E1 <- (max(p, 1 - p) * 4 * pi / sigma)^beta
  K <- 2 + ceiling(sigma / (two_pi * m_min) * (E1 + 40)^(1 / beta))
  if (K > 2e4) return(NULL)
  k <- seq(-K, K)
  log_c <- log(p) + log1p(-p) - log(sigma) - lgamma(1 + 1 / beta)
  vapply(x, function(xx) {
    z <- (xx %% two_pi) - (mu %% two_pi) + two_pi * k
    l <- log_c - (ifelse(z < 0, 1 - p, p) * abs(z) / sigma)^beta
    top <- max(l)
    top + log(sum(exp(l - top)))
  }, 0)
}

# Probability of the arc [0, t] summed over the copies of the law on the
# line: each piece from the tails of the closed form with pgamma, the tail
# beyond a piece taken on its own side so that no difference of numbers
# near 1 is formed. NULL when more than 2e4 copies are needed.
wrapped_cdf_reference <- function(t, mu, sigma, p, beta) {
  m_min <- min(p, 1 - p)
  K <- 2 + ceiling(sigma / (two_pi * m_min) * (45 + (4 * pi / sigma)^beta)^(1 / beta))
  if (K > 2e4) return(NULL)
  centre <- mu %% two_pi
  left_tail <- function(z) p * pgamma(((1 - p) * (-z) / sigma)^beta, 1 / beta, lower.tail = FALSE)
  right_tail <- function(z) (1 - p) * pgamma((p * z / sigma)^beta, 1 / beta, lower.tail = FALSE)
  vapply(t, function(tt) {
    a <- two_pi * seq(-K, K) - centre
    b <- a + tt
    piece <- ifelse(b <= 0, left_tail(pmin(b, 0)) - left_tail(pmin(a, 0)),
                    ifelse(a >= 0, right_tail(pmax(a, 0)) - right_tail(pmax(b, 0)),
                           1 - left_tail(pmin(a, 0)) - right_tail(pmax(b, 0))))
    sum(piece)
  }, 0)
}

# Positions of q on the turn that starts at `from`, as the function reads
# them, for the checks of the ends of the turn.
check_probability <- function(rec, outcome, env, args, wrapped) {
  a <- with_defaults(args)
  names <- c("q", "mu", "sigma", "p", "beta", if (wrapped) "from")
  cols <- recycled(a, names)
  value <- outcome$value
  out <- c(expect_length(value, length(cols$q)), check_missing(rec, outcome, value, cols))
  if (length(out) || !length(value)) return(out)
  ok <- checked(rec, outcome, cols, value,
                if (wrapped) is.finite(cols$q) & is.finite(cols$from) else TRUE)
  if (a$log.p) {
    out <- add_if(out, "log probability NaN or above 0", !ok | (!is.na(value) & value <= 0),
                  q = cols$q, value = value)
  } else {
    out <- add_if(out, "probability NaN or outside [0, 1]",
                  !ok | (!is.na(value) & value >= 0 & value <= 1), q = cols$q, value = value)
  }
  this <- if (a$log.p) again(rec, env, log.p = FALSE) else value
  this_log <- if (a$log.p) value else again(rec, env, log.p = TRUE)
  other <- again(rec, env, lower.tail = !a$lower.tail, log.p = FALSE)
  if (is.null(this) || is.null(this_log) || is.null(other)) {
    return(c(out, problem("second form failed", "lower.tail or log.p changed")))
  }
  # Angles far from 0 are kept apart from the others: there the two forms
  # may see the position rounded differently, a lesser fault than a wrong
  # branch near 0.
  far <- abs(cols$q) > 1e3 | (if (wrapped) abs(cols$from) > 1e3 else FALSE)
  suffix <- function(kind, at) if (at) paste(kind, "(angles beyond 1e3)") else kind
  # The ends of an arc are positions relative to the location, rounded by
  # up to an ulp of the largest of q, from + 2 pi and mu: under a narrow
  # peak at either end that alone moves the arc by the density times the
  # rounding.
  slack <- if (wrapped) {
    r <- 4 * eps * (abs(cols$from) + abs(cols$mu) + abs(cols$q) + two_pi)
    # Within the rounding of a peak narrower than it, the density is no
    # measure: any probability of the peak's mass is as good.
    width <- cols$sigma / cols$p + cols$sigma / (1 - cols$p)
    near <- function(x) {
      d <- abs(x - cols$mu) %% two_pi
      !is.na(d) & pmin(d, two_pi - d) <= r + width & width < r
    }
    dens <- function(x) {
      d <- suppressWarnings(dwtpgn(x, cols$mu, cols$sigma, cols$p, cols$beta))
      d[is.na(d)] <- 0
      d
    }
    ifelse(near(cols$from) | near(cols$q), Inf, r * (dens(cols$from) + dens(cols$q)))
  } else 0
  for (at in c(FALSE, TRUE)) {
    out <- add_if(out, suffix("lower and upper tails do not add to 1", at),
                  !ok | far != at | abs(this + other - 1) <= prob_tol + slack,
                  q = cols$q, tail = this, other_tail = other)
    normal <- ok & far == at & !is.na(this) & this >= 1e-300
    out <- add_if(out, suffix("log probability differs from log of probability", at),
                  !normal | abs(this_log - log(this)) <= log_tol * pmax(1, abs(this_log)) +
                    slack / this,
                  q = cols$q, probability = this, log_probability = this_log)
  }
  out <- add_if(out, "log probability inconsistent with an underflowed probability",
                !(ok & !is.na(this) & this == 0 & slack < 1) | this_log < log(xmin) - 36,
                q = cols$q, log_probability = this_log)
  out <- switch(rec$variant,
                ptpgn_grid = , pwtpgn_grid = check_grid(out, a, ok, this, wrapped),
                pwtpgn_integral = if (all(ok)) check_integral(out, a, this) else out,
                pwtpgn_reference = {
                  ref <- wrapped_cdf_reference(cols$q, a$mu, a$sigma, a$p, a$beta)
                  if (is.null(ref)) out else {
                    add_if(out, "probability differs from the sum over copies",
                           !ok | abs(this - ref) <= reference_tol, q = cols$q, value = this,
                           reference = ref)
                  }
                },
                out)
  out
}

# A distribution function on a sorted grid is monotone, allowing four ulp;
# on the wrapped law it starts the turn at 0 and ends it at 1. A wrapped
# value is a sum of pieces of up to 1 (the two sides' arcs, split at the
# location), each rounded on its own: where the law is flat, neighbours
# may differ by a few ulps of 1 either way (wrapped_rounding).
wrapped_rounding <- 8 * eps

check_grid <- function(out, a, ok, v, wrapped) {
  if (!all(ok)) return(out)
  step <- if (a$lower.tail) diff(v) else -diff(v)
  slack <- 4 * eps * pmax(abs(v[-1L]), abs(v[-length(v)])) + if (wrapped) wrapped_rounding else 0
  out <- add_if(out, "distribution function not monotone", step >= -slack,
                q = a$q[-1L], step = step)
  if (!wrapped) return(out)
  first <- if (a$lower.tail) 0 else 1
  last <- 1 - first
  out <- add_if(out, "arc probability wrong at the start of the turn", v[1L] == first,
                q = a$q[1L], value = v[1L])
  add_if(out, "arc probability wrong at the end of the turn",
         abs(v[length(v)] - last) <= prob_tol, q = a$q[length(v)], value = v[length(v)])
}

# The arc's probability against the integral of the density over it, split
# at every copy of the location (a kink, or a cusp for beta <= 1). The
# tolerance is integrate()'s: it is asked for 1e-10 relative and its error
# estimate is added.
check_integral <- function(out, a, value) {
  # Beyond a shape of 1000 the box's edges are steps narrower than a
  # millionth of the scale, which integrate() resolves no better than 1e-8
  # (it finds more than 1 on a turn); the sums over wraps check them.
  if (!in_domain(a$mu, a$sigma, a$p, a$beta) || a$beta > 1000) return(out)
  lo <- a$from
  hi <- a$q
  f <- function(x) dwtpgn(x, a$mu, a$sigma, a$p, a$beta, tail_from = a$tail_from)
  copies <- function(at) {
    at + two_pi * seq(ceiling((lo - at) / two_pi), floor((hi - at) / two_pi))
  }
  # Cuts at the location and at multiples of each side's scale from it, so
  # that no piece holds a peak narrower than itself, which integrate()'s
  # first nodes could miss altogether; a large shape makes the kernel a box
  # whose edges, at one scale, are near jumps of width about scale / beta.
  right <- a$sigma / a$p
  left <- a$sigma / (1 - a$p)
  steps <- 2^(0:5)
  if (a$beta >= 20) steps <- c(steps, 1 + (-5:5) / a$beta)
  offsets <- c(0, right * steps, -left * steps)
  offsets <- offsets[abs(offsets) < 100 * two_pi]
  kinks <- unlist(lapply(a$mu + offsets, copies))
  cuts <- sort(unique(c(lo, kinks[kinks > lo & kinks < hi], hi)))
  total <- 0
  err <- 0
  for (i in seq_len(length(cuts) - 1L)) {
    r <- tryCatch(integrate(f, cuts[i], cuts[i + 1L], rel.tol = 1e-10, subdivisions = 2000L),
                  error = function(e) NULL)
    if (is.null(r)) return(out)
    total <- total + r$value
    err <- err + r$abs.error
  }
  tol <- 1e-8 + 10 * err
  add_if(out, "arc probability differs from the integral of the density",
         abs(value - total) <= tol, value = value, integral = total, tolerance = tol)
}

check_quantile <- function(rec, outcome, env, args) {
  a <- with_defaults(args)
  cols <- recycled(a, c("prob", "mu", "sigma", "p", "beta", "from"))
  value <- outcome$value
  out <- c(expect_length(value, length(cols$prob)), check_missing(rec, outcome, value, cols))
  if (length(out) || !length(value)) return(out)
  u <- cols$prob
  in_range <- if (a$log.p) u <= 0 else u >= 0 & u <= 1
  ok <- checked(rec, outcome, cols, value, is.finite(cols$from) & in_range)
  slack <- 8 * eps * pmax(abs(cols$from), two_pi)
  out <- add_if(out, "quantile NaN or outside the turn",
                !ok | (!is.na(value) & value >= cols$from - slack &
                         value <= cols$from + two_pi + slack),
                prob = u, from = cols$from, quantile = value)
  if (length(out) || !any(ok)) return(out)
  # The tail whose probability the quantile was asked for, as the function
  # picks it: the smaller one when the probability is given in logs.
  if (a$log.p) {
    near_one <- u > -log(2)
    target <- ifelse(near_one, -expm1(u), exp(u))
    lower <- xor(a$lower.tail, near_one)
  } else {
    target <- u
    lower <- rep_len(a$lower.tail, length(u))
  }
  # The probability at a few ulp on either side of the quantile brackets the
  # target: the quantile is exact to the resolution of doubles near it, and
  # a law that rises by more than the tolerance within that resolution
  # still passes. The bracket is taken on the arc from `from`, under the
  # law turned so that the arc starts at 0, as the function computes it:
  # from + 2 pi itself may not be a double.
  q <- value
  t <- q - cols$from
  # The position relative to the location is rounded to an ulp of mu too,
  # and an upper tail's quantile, found back from from + 2 pi, to an ulp of
  # that end.
  top <- ifelse(lower, 0, abs(cols$from) + two_pi)
  delta <- 4 * eps * pmax(abs(q), abs(cols$from), abs(cols$mu), top, 1e-300 / eps)
  below <- pmax(t - delta, 0)
  above <- pmin(t + delta, two_pi)
  at <- function(x, lower.tail) {
    tryCatch(suppressWarnings(pwtpgn(x, cols$mu - cols$from, cols$sigma, cols$p, cols$beta,
                                     lower.tail = lower.tail, tail_from = a$tail_from)),
             error = function(e) rep(NaN, length(x)))
  }
  lo_l <- at(below, TRUE)
  hi_l <- at(above, TRUE)
  lo_u <- at(above, FALSE)
  hi_u <- at(below, FALSE)
  from <- ifelse(lower, lo_l, lo_u)
  to <- ifelse(lower, hi_l, hi_u)
  # 1e-12 relative, for the small tails kept to full relative precision,
  # and 1e-13 absolute, ten times the library's aim near 1/2.
  tol <- prob_tol * target + 1e-13
  out <- add_if(out, "quantile does not invert the distribution function",
                !ok | (!is.na(from) & !is.na(to) & from - tol <= target & target <= to + tol),
                prob = u, quantile = q, tail_probability = target,
                probability_below = from, probability_above = to)
  # Monotone in the probability when the law is the same for all.
  if (all(lengths(a[c("mu", "sigma", "p", "beta", "from")]) == 1L) && sum(ok) >= 2L) {
    o <- order(u[ok])
    qs <- q[ok][o]
    step <- if (a$lower.tail) diff(qs) else -diff(qs)
    out <- add_if(out, "quantile not monotone in the probability",
                  step >= -4 * eps * pmax(abs(qs[-1L]), 1), prob = u[ok][o][-1L], step = step)
  }
  out
}

# Draws of the wrapped law (wrapped = TRUE) or of the law on the line: in
# [0, 2 pi), or not NaN, where the law is valid, and distributed as the
# distribution function says.
check_draws <- function(rec, outcome, args, wrapped) {
  a <- with_defaults(args)
  value <- outcome$value
  n <- a$n
  count <- if (length(n) > 1L) length(n) else floor(n)
  out <- expect_length(value, count)
  if (length(out) || !length(value)) return(out)
  cols <- lapply(a[c("mu", "sigma", "p", "beta")], rep_len, count)
  out <- c(out, check_missing(rec, outcome, value, cols))
  if (wrapped) {
    ok <- checked(rec, outcome, cols, value)
    out <- add_if(out, "draw NaN or outside [0, 2 pi)",
                  !ok | (!is.na(value) & value >= 0 & value < two_pi), draw = value)
  } else {
    ok <- checked(rec, outcome, cols, value, cols$beta >= 1e-300)
    out <- add_if(out, "draw NaN", !ok | !is.na(value), draw = value)
  }
  scalar <- all(lengths(a[c("mu", "sigma", "p", "beta")]) == 1L)
  # Kolmogorov-Smirnov against the distribution function, at a level of
  # about 1e-6 so that a seeded run of many calls raises no false alarm. A
  # location beyond 1e8 leaves too few bits for the draws' offsets.
  if (length(out) == 0L && scalar && all(ok) && count >= 1000 && count <= 5000 &&
      ordinary_law(a$mu, a$sigma, a$p, a$beta) && abs(a$mu) <= 1e8) {
    x <- sort(value)
    # Draws need no wrap sums: a law whose distribution function is NaN
    # (a sharp flat top over hundreds of turns) still has draws.
    F <- suppressWarnings((if (wrapped) pwtpgn else ptpgn)(x, a$mu, a$sigma, a$p, a$beta))
    D <- max(pmax(seq_len(count) / count - F, F - (seq_len(count) - 1) / count))
    if (isTRUE(sqrt(count) * D > 2.7)) {
      out <- c(out, problem("draws do not follow the distribution function",
                            "Kolmogorov-Smirnov sqrt(n) D = ", signif(sqrt(count) * D, 4)))
    }
  }
  out
}

# Quantiles of the law on the line: ptpgn at a few ulps on either side
# brackets the probability asked for, as for the wrapped law.
check_line_quantile <- function(rec, outcome, env, args) {
  a <- with_defaults(args)
  cols <- recycled(a, c("prob", "mu", "sigma", "p", "beta"))
  value <- outcome$value
  out <- c(expect_length(value, length(cols$prob)), check_missing(rec, outcome, value, cols))
  if (length(out) || !length(value)) return(out)
  u <- cols$prob
  in_range <- if (a$log.p) u <= 0 else u >= 0 & u <= 1
  ok <- checked(rec, outcome, cols, value, in_range)
  out <- add_if(out, "quantile NaN", !ok | !is.na(value), prob = u, quantile = value)
  if (length(out) || !any(ok)) return(out)
  target <- if (a$log.p) exp(u) else u
  q <- value
  fin <- ok & is.finite(q)
  delta <- 4 * eps * pmax(abs(q), abs(cols$mu), 1e-300 / eps)
  at <- function(x) {
    tryCatch(suppressWarnings(ptpgn(x, cols$mu, cols$sigma, cols$p, cols$beta,
                                    lower.tail = a$lower.tail)),
             error = function(e) rep(NaN, length(x)))
  }
  lo <- at(q - delta)
  hi <- at(q + delta)
  from <- if (a$lower.tail) lo else hi
  to <- if (a$lower.tail) hi else lo
  tol <- prob_tol * target + 1e-13
  out <- add_if(out, "quantile does not invert the distribution function",
                !fin | (!is.na(from) & !is.na(to) & from - tol <= target & target <= to + tol),
                prob = u, quantile = q, probability_below = from, probability_above = to)
  # An infinite quantile only where the probability is at its end or the
  # law reaches past the largest double.
  if (all(lengths(a[c("mu", "sigma", "p", "beta")]) == 1L) && sum(fin) >= 2L) {
    o <- order(u[fin])
    qs <- q[fin][o]
    step <- if (a$lower.tail) diff(qs) else -diff(qs)
    out <- add_if(out, "quantile not monotone in the probability", step >= 0,
                  prob = u[fin][o][-1L], quantile = qs[-1L])
  }
  out
}

check_loglik <- function(rec, outcome, env, args) {
  a <- with_defaults(args)
  value <- outcome$value
  out <- expect_length(value, 1L)
  if (length(out)) return(out)
  grouped <- !is.null(a$bin_width)
  pars <- a[c("mu", "sigma", "p", "beta")]
  missing <- anyNA(unlist(pars)) || (!grouped && anyNA(a$x))
  ok <- !missing && in_domain(a$mu, a$sigma, a$p, a$beta) && (grouped || all(is.finite(a$x)))
  if (is.nan(value) && !missing && !own_warning(outcome, rec$target, "NaNs produced")) {
    out <- c(out, problem("NaN without warning", "log-likelihood NaN"))
  }
  # A NaN with the warning is the answer outside the stated domain.
  if (!ok || is.nan(value)) return(out)
  if (value == Inf) return(c(out, problem("log-likelihood +Inf", "value Inf")))
  if (grouped) {
    ref <- grouped_loglik_reference(a)
    if (value > prob_tol * length(a$x)) {
      out <- c(out, problem("grouped log-likelihood above 0", fmt(value)))
    }
  } else {
    ref <- sum(dwtpgn(a$x, a$mu, a$sigma, a$p, a$beta, log = TRUE, tail_from = a$tail_from))
  }
  if (!is.null(ref) && !isTRUE(all.equal(value, ref, tolerance = reference_tol)) &&
      !identical(value, ref)) {
    out <- c(out, problem(if (grouped) "grouped log-likelihood differs from its bins"
                          else "log-likelihood differs from the sum of log densities",
                          fmt(value), " against ", fmt(ref)))
  }
  out
}

# The multinomial log-likelihood from the counts and the arc probabilities
# of pwtpgn, binned as the help page states.
grouped_loglik_reference <- function(a) {
  w <- a$bin_width
  m <- trunc(two_pi / w + 0.5)
  # Far from 0 the origin leaves no room in a double for the bin edges, and
  # huge angles no exact remainder of their bin index in R's %%.
  big <- abs(a$x[is.finite(a$x)]) > 1e6
  if (m > 1e4 || abs(a$bin_origin) > 1e3 || any(big)) return(NULL)
  # Angles are binned reduced to [0, 2 pi), as a fit bins them.
  k <- floor((a$x %% two_pi - a$bin_origin) / w + 0.5)
  k <- k[is.finite(k)] %% m
  if (!length(k)) return(0)
  counts <- table(k)
  idx <- as.numeric(names(counts))
  start <- a$bin_origin + idx * w - w / 2
  P <- pwtpgn(start + w, a$mu, a$sigma, a$p, a$beta, from = start, tail_from = a$tail_from)
  sum(as.numeric(counts) * log(P))
}

# ---- characteristic function and moments ----------------------------------------

# The characteristic function in closed form where one is known: the
# two-piece Laplace law (beta = 1) and the normal law (beta = 2, p = 1/2,
# standard deviation sigma sqrt(2)); NULL elsewhere.
cf_closed_form <- function(t, mu, sigma, p, beta) {
  if (beta == 1) {
    r <- p / sigma
    l <- (1 - p) / sigma
    return(exp(1i * mu * t) * (r * l / (r + l)) * (1 / (r - 1i * t) + 1 / (l + 1i * t)))
  }
  if (beta == 2 && p == 0.5) return(exp(1i * mu * t - sigma^2 * t^2))
  NULL
}

check_cf <- function(rec, outcome, env, args) {
  a <- with_defaults(args)
  cols <- recycled(a, c("t", "mu", "sigma", "p", "beta"))
  value <- outcome$value
  # The series gives NaN without a warning where rounding would spoil the
  # tolerance, as its help page says.
  series <- identical(a$method, "series")
  out <- c(expect_length(value, length(cols$t)),
           check_missing(rec, outcome, value, cols, nan_ok = series))
  if (length(out) || !length(value)) return(out)
  ok <- checked(rec, outcome, cols, value, is.finite(cols$t))
  tol <- max(a$tol, 1e-14)
  answered <- !is.nan(Re(value)) | !series
  out <- add_if(out, "characteristic function NaN or larger than 1 in modulus",
                !ok | !answered | (!is.na(value) & Mod(value) <= 1 + 10 * tol),
                t = cols$t, value = value)
  out <- add_if(out, "characteristic function not 1 at t = 0",
                !ok | cols$t != 0 | !answered | (!is.na(value) & abs(value - 1) <= 1e-14),
                value = value)
  if (all(lengths(a[c("mu", "sigma", "p", "beta")]) == 1L) &&
      ordinary_law(a$mu, a$sigma, a$p, a$beta) && abs(a$mu) <= 10) {
    ref <- cf_closed_form(cols$t, a$mu, a$sigma, a$p, a$beta)
    if (!is.null(ref)) {
      out <- add_if(out, "characteristic function differs from its closed form",
                    !ok | !answered | abs(value - ref) <= 100 * tol * pmax(Mod(ref), 1e-3),
                    t = cols$t, value = value, closed_form = ref)
    }
  }
  out
}

valid_orders <- function(k) {
  is.numeric(k) && length(k) >= 1L && all(is.finite(k)) && all(k == trunc(k)) &&
    all(abs(k) <= int_max)
}

check_moments <- function(rec, outcome, env, args) {
  a <- with_defaults(args)
  m <- outcome$value
  rho <- m$rho
  out <- expect_length(rho, length(a$k))
  # NaN with the warning is the answer for a law outside the stated domain.
  if (length(out) || own_warning(outcome, rec$target, "NaNs produced")) return(out)
  tol <- max(a$tol, 1e-14)
  out <- add_if(out, "moment NaN or larger than 1 in modulus",
                !is.na(rho) & Mod(rho) <= 1 + 10 * tol, k = a$k, rho = rho)
  out <- add_if(out, "moment of order 0 not 1", a$k != 0 | rho == 1, rho = rho)
  s <- m$summary
  if (!(is.finite(s[["mean_direction"]]) && s[["mean_direction"]] >= 0 &&
        s[["mean_direction"]] < two_pi && s[["mean_resultant_length"]] >= 0 &&
        s[["mean_resultant_length"]] <= 1 + 10 * tol)) {
    out <- c(out, problem("circular summary out of range",
                          paste(names(s), signif(s, 6), sep = " = ", collapse = ", ")))
  }
  if (ordinary_law(a$mu, a$sigma, a$p, a$beta) && all(abs(a$k) <= 1000)) {
    cf <- tpgn_cf(as.double(a$k), a$mu, a$sigma, a$p, a$beta, tol = a$tol)
    out <- add_if(out, "moment differs from the characteristic function at its order",
                  abs(rho - cf) <= 10 * tol * pmax(Mod(cf), 1e-3), k = a$k, rho = rho, cf = cf)
  }
  out
}

check_decay <- function(rec, outcome, env, args) {
  a <- with_defaults(args)
  cols <- recycled(a, c("sigma", "p", "beta"))
  value <- outcome$value
  n <- length(cols$sigma)
  m <- if (is.matrix(value)) value else matrix(value, ncol = 2L)
  if (nrow(m) != n) return(problem("wrong length", nrow(m), " rows for ", n))
  if (!n) return(character())
  out <- check_missing(rec, outcome, m[, 1L], cols)
  ok <- checked(rec, outcome, cols, m[, 1L])
  out <- add_if(out, "decay constant NaN or negative", !ok | (!is.na(m[, 1L]) & m[, 1L] >= 0),
                sigma = cols$sigma, p = cols$p, beta = cols$beta, kappa = m[, 1L])
  out <- add_if(out, "decay exponent not beta + 1", !ok | m[, 2L] == cols$beta + 1,
                beta = cols$beta, exponent = m[, 2L])
  # For beta = 1, |rho_k| k^2 tends to p (1 - p) / sigma^2.
  one <- ok & cols$beta == 1
  ref <- cols$p * (1 - cols$p) / cols$sigma^2
  add_if(out, "decay constant differs from p (1 - p) / sigma^2 at beta = 1",
         !one | !is.finite(ref) | ref < xmin | abs(m[, 1L] / ref - 1) <= 1e-12,
         sigma = cols$sigma, p = cols$p, kappa = m[, 1L], reference = ref)
}

check_info <- function(rec, outcome, env, args) {
  a <- with_defaults(args)
  r <- outcome$value
  J <- r$information
  out <- character()
  if (own_warning(outcome, rec$target, "NaNs produced")) return(out)
  if (anyNA(J)) out <- c(out, problem("information NaN", "for ", fmt(unlist(a[c("mu", "sigma", "p", "beta")]))))
  fin <- is.finite(J) & is.finite(t(J))
  scale <- max(abs(J[fin]), 0)
  if (any(fin) && any(abs(J - t(J))[fin] > 1e-8 * scale)) {
    out <- c(out, problem("information not symmetric", "largest asymmetry ",
                          signif(max(abs(J - t(J))[fin]), 4), " of ", signif(scale, 4)))
  }
  d <- diag(J)
  if (any(!is.na(d) & d < -1e-10 * scale)) {
    out <- c(out, problem("information with a negative diagonal", fmt(d)))
  }
  if (any(!is.na(r$se) & r$se < 0)) out <- c(out, problem("negative standard error", fmt(r$se)))
  out
}

check_default_threads <- function(rec, outcome, env, args) {
  v <- outcome$value
  if (is.numeric(v) && length(v) == 1L && is.finite(v) && v >= 1 && v == trunc(v)) {
    return(character())
  }
  problem("default thread count not a whole number from 1", deparse(v))
}

# ---- fits ---------------------------------------------------------------------

# One estimate: finite and in range, or failed with the fit's warning. An
# estimate inside the law's domain must have the log-likelihood reported.
check_estimate <- function(out, rec, outcome, est, loglik, x, a, bounds = NULL, held = NULL,
                           rate_bound = FALSE) {
  if (!all(is.finite(est)) || !is.finite(loglik)) {
    if (!own_warning(outcome, rec$target, "log-likelihood")) {
      out <- c(out, problem("non-finite estimate without warning", fmt(c(est, loglik))))
    }
    return(out)
  }
  mu <- est[[1L]]; sigma <- est[[2L]]; p <- est[[3L]]; beta <- est[[4L]]
  good <- mu >= 0 && mu < two_pi && sigma >= 0 && p >= 0 && p <= 1 && beta > 0
  if (!good) out <- c(out, problem("estimate out of range", fmt(est)))
  if (!is.null(held) && beta != held && abs(beta / held - 1) > 1e-12) {
    out <- c(out, problem("held shape not kept", fmt(c(beta, held))))
  }
  if (!is.null(bounds) && (beta < bounds[1L] * (1 - 1e-12) || beta > bounds[2L] * (1 + 1e-12))) {
    out <- c(out, problem("shape outside its search bounds", fmt(c(beta, bounds))))
  }
  # A gap of more than about 37 between the log-rates rounds the weight to
  # 0 or 1: the record's log-rates still hold the law, a one-sided spike.
  # Log-rates beyond about 745 make the scale underflow to 0 the same way.
  rounded_weight <- isTRUE((p == 0 || p == 1 || sigma == 0) && is.finite(mu) &&
                             is.finite(beta) && sigma >= 0 && is.finite(sigma))
  if (!in_domain(mu, sigma, p, beta)) {
    if (!rate_bound && !rounded_weight) {
      out <- c(out, problem("estimate outside the domain without a rate at its bound", fmt(est)))
    }
    return(out)
  }
  # A log-rate at its bound, or a scale below 1e-6, is a spike so narrow
  # that the round trip of the log-rates through sigma and p, or the
  # reduction of the angles, moves the log-likelihood by more than any
  # tolerance.
  if (rate_bound || sigma < 1e-6) return(out)
  ref <- tryCatch(suppressWarnings(
    wtpgn_loglik(x, mu, sigma, p, beta, tail_from = a$tail_from, bin_width = a$bin_width,
                 bin_origin = if (is.null(a$bin_origin)) 0 else a$bin_origin)),
    error = function(e) NaN)
  if (!isTRUE(all.equal(loglik, ref, tolerance = 1e-8)) && !identical(loglik, ref)) {
    out <- c(out, problem("fit's log-likelihood differs from wtpgn_loglik at its estimate",
                          fmt(loglik), " against ", fmt(ref)))
  }
  out
}

# The arguments of a fit as given, with the default that the checks need.
fit_arguments <- function(args) {
  if (is.null(args$tail_from)) args$tail_from <- 64L
  args
}

check_fit <- function(rec, outcome, env, args) {
  fit <- outcome$value
  if (!inherits(fit, "wtpgn_fit")) return(problem("not a fit", class(fit)[1L]))
  a <- fit_arguments(args)
  # The bins the fit used: its own, or those of the grid it found.
  a$bin_width <- fit$bin_width
  a$bin_origin <- fit$bin_origin
  out <- check_estimate(character(), rec, outcome, fit$estimate, fit$loglik, fit$data, a,
                        bounds = if (is.null(a$beta)) fit$beta_bounds, held = a$beta,
                        rate_bound = isTRUE(fit$at_bound[["rate"]]))
  shown <- tryCatch({
    utils::capture.output(print(fit), print(summary(fit)))
    NULL
  }, error = function(e) conditionMessage(e))
  if (!is.null(shown)) out <- c(out, problem("summary of a fit failed", shown))
  out
}

check_profile <- function(rec, outcome, env, args) {
  prof <- outcome$value
  a <- fit_arguments(args)
  out <- expect_length(prof$beta, length(a$beta))
  if (length(out)) return(out)
  x <- a$x[!is.na(a$x)]
  # The bins of the profile's fits: the caller's, or those of the grid the
  # angles lie on.
  g <- pelorn:::grouping_of(x, if (is.null(a$bin_width)) "auto" else a$bin_width,
                            a$bin_origin, NULL)
  a$bin_width <- g$bin_width
  a$bin_origin <- g$bin_origin
  for (i in seq_len(nrow(prof))) {
    out <- check_estimate(out, rec, outcome, c(prof$mu[i], prof$sigma[i], prof$p[i], prof$beta[i]),
                          prof$loglik[i], x, a, rate_bound = isTRUE(prof$rate_at_bound[i]))
  }
  unique(out)
}

check_fit_batch <- function(rec, outcome, env, args) {
  b <- outcome$value
  a <- fit_arguments(args)
  x <- as.matrix(a$samples)
  a$bin_width <- b$bin_width
  a$bin_origin <- b$bin_origin
  est <- b$estimates
  out <- expect_length(est$mu, ncol(x))
  if (length(out)) return(out)
  for (i in seq_len(nrow(est))) {
    out <- check_estimate(out, rec, outcome, unlist(est[i, c("mu", "sigma", "p", "beta")]),
                          est$loglik[i], x[, i], a,
                          bounds = c(if (is.null(a$shape_min)) 0.5 else a$shape_min,
                                     if (is.null(a$bin_width)) 20 else 50),
                          rate_bound = isTRUE(est$rate_at_bound[i]))
  }
  unique(out)
}

# ---- the registered routines ------------------------------------------------------

# The sentinel that unwritten() fills outputs with: a quiet NaN whose payload
# no arithmetic on the inputs produces.
sentinel <- readBin(as.raw(c(0x0d, 0xf0, 0xed, 0x5e, 0x00, 0x00, 0xf8, 0x7f)), "double")
unwritten <- function(n) rep(sentinel, n)

is_sentinel <- function(v) {
  if (!length(v)) return(logical(0))
  r <- matrix(writeBin(as.double(v), raw()), nrow = 8L)
  colSums(r == as.raw(c(0x0d, 0xf0, 0xed, 0x5e, 0x00, 0x00, 0xf8, 0x7f))) == 8L
}

# Which arguments of each routine are outputs, and where the law's
# parameters sit among the inputs (after the routine itself).
raw_layout <- list(
  drel_density = list(out = "out", law = c(mu = 3, sigma = 4, beta = 5, p = 6)),
  drel_pdist = list(out = "out", law = c(mu = 3, sigma = 4, beta = 5, p = 6)),
  drel_cf = list(out = c("re", "im"), law = c(mu = 3, sigma = 4, beta = 5, p = 6)),
  drel_trigmom = list(out = c("re", "im"), law = c(mu = 2, sigma = 3, beta = 4, p = 5)),
  drel_decay = list(out = "out", law = c(sigma = 1, beta = 2, p = 3)),
  drel_wdensity = list(out = "out", law = c(mu = 3, sigma = 4, beta = 5, p = 6)),
  drel_nll = list(out = "out", law = c(mu = 3, sigma = 4, beta = 5, p = 6)),
  drel_wcdf = list(out = "out", law = c(mu = 3, sigma = 4, beta = 5, p = 6)),
  drel_wquant = list(out = "out", law = c(mu = 3, sigma = 4, beta = 5, p = 6)),
  drel_grouped_ll = list(out = "result", law = c(mu = 5, sigma = 6, beta = 7, p = 8)),
  drel_info = list(out = c("info", "cov", "se"), law = NULL),
  drel_fit = list(out = "result", law = NULL),
  drel_profile = list(out = "results", law = NULL),
  drel_fit_batch = list(out = c("results", "summary"), law = NULL)
)

check_raw <- function(rec, outcome, env, args) {
  if (!is.null(outcome$error)) {
    return(problem("routine call failed", conditionMessage(outcome$error)))
  }
  res <- outcome$value
  layout <- raw_layout[[rec$target]]
  out <- character()
  for (o in layout$out) {
    miss <- is_sentinel(res[[o]])
    if (any(miss)) {
      out <- c(out, problem("output not written", sum(miss), " of ", length(miss),
                            " elements of '", o, "', first at ", which(miss)[1L]))
    }
  }
  if (length(out)) return(out)
  inputs <- args[-1L]
  law <- if (is.null(layout$law)) NULL else lapply(layout$law, function(i) inputs[[i]])
  if (rec$target == "drel_info") {
    law <- as.list(setNames(inputs[[1L]], c("mu", "sigma", "p", "beta")))
  }
  if (!is.null(law) && is.null(law$mu)) law$mu <- 0
  ordinary <- !is.null(law) && isTRUE(ordinary_law(law$mu, law$sigma, law$p, law$beta))
  checker <- raw_value_checks[[rec$target]]
  if (!is.null(checker) && (ordinary || rec$class == "fit")) {
    out <- c(out, checker(res, inputs, law))
  }
  out
}

monotone_in <- function(out, kind, x, v, ok, absolute = 0) {
  keep <- ok & !is.na(x) & !is.na(v)
  if (sum(keep) < 2L) return(out)
  o <- order(x[keep])
  vs <- v[keep][o]
  add_if(out, kind, diff(vs) >= -4 * eps * pmax(abs(vs[-1L]), 1e-300) - absolute,
         x = x[keep][o][-1L], step = diff(vs))
}

# A tail index the R functions pass: from 0, or from 1 for the distribution
# function, which sums at least its first turn exactly (with none, the R
# layer says, it can exceed 1).
tail_ok <- function(tail_from, least = 0L) !is.na(tail_from) && tail_from >= least

# Angles with a position on the circle: beyond 1e15 doubles are more than
# 0.1 apart, and the R functions answer NaN there.
on_circle <- function(x) !is.na(x) & abs(x) <= 1e15

# Value invariants of each routine on ordinary laws.
raw_value_checks <- list(
  drel_density = function(res, inputs, law) {
    if (!isTRUE(inputs[[7]] == 1 - law$p)) return(character())
    x <- inputs[[1]]
    add_if(character(), "density negative or not finite",
           !on_circle(x) | (is.finite(res$out) & res$out >= 0), x = x, density = res$out)
  },
  drel_pdist = function(res, inputs, law) {
    if (!isTRUE(inputs[[7]] == 1 - law$p)) return(character())
    x <- inputs[[1]]
    v <- res$out
    out <- add_if(character(), "probability NaN or outside [0, 1]",
                  is.na(x) | (!is.na(v) & v >= 0 & v <= 1), x = x, value = v)
    monotone_in(out, "distribution function not monotone", x, v, !is.na(x))
  },
  drel_cf = function(res, inputs, law) {
    tol <- inputs[[8]]
    if (!is.finite(tol) || tol < 0) return(character())
    t <- inputs[[1]]
    v <- complex(real = res$re, imaginary = res$im)
    series <- inputs[[9]] != 0
    add_if(character(), "characteristic function NaN or larger than 1 in modulus",
           !is.finite(t) | (series & is.nan(res$re)) |
             (!is.na(v) & Mod(v) <= 1 + 10 * max(tol, 1e-14)), t = t, value = v)
  },
  drel_trigmom = function(res, inputs, law) {
    tol <- inputs[[6]]
    if (!is.finite(tol) || tol < 0) return(character())
    v <- complex(real = res$re, imaginary = res$im)
    add_if(character(), "moment NaN or larger than 1 in modulus",
           !is.na(v) & Mod(v) <= 1 + 10 * max(tol, 1e-14), rho = v)
  },
  drel_decay = function(res, inputs, law) {
    # Infinite only where the constant itself exceeds the largest double.
    s <- law$sigma; b <- law$beta; w <- law$p
    top <- b * max(log(w / s), log((1 - w) / s))
    log_kappa <- log(w) + log1p(-w) - log(s) - lgamma(1 / b + 1) + lgamma(b + 1) + top
    out <- add_if(character(), "decay constant negative or not finite",
                  (is.finite(res$out[1L]) || log_kappa > log(xmax) + 1e-6) && res$out[1L] >= 0,
                  kappa = res$out[1L])
    add_if(out, "decay exponent not beta + 1", res$out[2L] == law$beta + 1,
           exponent = res$out[2L])
  },
  drel_wdensity = function(res, inputs, law) {
    if (!tail_ok(inputs[[7]])) return(character())
    x <- inputs[[1]]
    v <- res$out
    if (inputs[[8]] != 0) {
      add_if(character(), "log density NaN or +Inf",
             !on_circle(x) | (!is.na(v) & v < Inf), x = x, log_density = v)
    } else {
      add_if(character(), "density negative or not finite",
             !on_circle(x) | (is.finite(v) & v >= 0), x = x, density = v)
    }
  },
  drel_nll = function(res, inputs, law) {
    if (!tail_ok(inputs[[7]]) || !all(on_circle(inputs[[1]]))) return(character())
    add_if(character(), "negative log-likelihood NaN or -Inf",
           !is.na(res$out) & res$out > -Inf, value = res$out)
  },
  drel_wcdf = function(res, inputs, law) {
    if (!tail_ok(inputs[[7]], 1L)) return(character())
    x <- inputs[[1]]
    v <- res$out
    out <- add_if(character(), "arc probability NaN or outside [0, 1]",
                  is.na(x) | (!is.na(v) & v >= 0 & v <= 1 + 1e-14), x = x, value = v)
    monotone_in(out, "arc probability not monotone", x, v, !is.na(x), wrapped_rounding)
  },
  drel_wquant = function(res, inputs, law) {
    if (!tail_ok(inputs[[7]], 1L)) return(character())
    u <- inputs[[1]]
    v <- res$out
    out <- add_if(character(), "quantile NaN or outside [0, 2 pi]",
                  is.na(u) | (!is.na(v) & v >= 0 & v <= two_pi), u = u, quantile = v)
    monotone_in(out, "quantile not monotone", u, v, !is.na(u))
  },
  drel_grouped_ll = function(res, inputs, law) {
    w <- inputs[[3]]
    bins <- trunc(two_pi / w + 0.5)
    if (!tail_ok(inputs[[9]], 1L) || !isTRUE(w > 0 && w <= pi && bins <= 1e6) ||
        !is.finite(inputs[[4]])) {
      return(character())
    }
    add_if(character(), "grouped log-likelihood NaN or above 0",
           !is.na(res$result) & res$result <= prob_tol * length(inputs[[1]]),
           value = res$result)
  },
  drel_info = function(res, inputs, law) {
    if (!tail_ok(inputs[[3]]) || inputs[[4]] < 2 || inputs[[5]] < 1) return(character())
    J <- matrix(res$info, 4L)
    free <- if (inputs[[2]] != 0) c(1L, 2L, 4L) else 1:4
    J <- J[free, free]
    out <- character()
    if (anyNA(J)) out <- c(out, problem("information NaN", fmt(unlist(law))))
    fin <- is.finite(J) & is.finite(t(J))
    scale <- max(abs(J[fin]), 0)
    if (any(fin) && any(abs(J - t(J))[fin] > 1e-8 * scale)) {
      out <- c(out, problem("information not symmetric", signif(max(abs(J - t(J))[fin]), 4)))
    }
    out
  },
  drel_fit = function(res, inputs, law) raw_records(res$result),
  drel_profile = function(res, inputs, law) raw_records(res$results),
  drel_fit_batch = function(res, inputs, law) raw_records(res$results)
)

# The records of raw fits: all NaN (a failed fit), or flags of 0 or 1 and
# whole counts.
raw_records <- function(values) {
  m <- matrix(values, nrow = 12L)
  out <- character()
  for (j in seq_len(ncol(m))) {
    r <- m[, j]
    if (all(is.nan(r))) next
    flags <- r[c(7L, 9L, 10L)]
    counts <- r[c(6L, 8L)]
    if (!all(flags %in% c(0, 1))) out <- c(out, problem("fit record flag not 0 or 1", fmt(flags)))
    if (!all(is.finite(counts) & counts >= 0 & counts == trunc(counts))) {
      out <- c(out, problem("fit record count not a whole number", fmt(counts)))
    }
  }
  unique(out)
}

# ---- the registered .Call routines -------------------------------------------------

single_double <- function(v) is.double(v) && length(v) == 1L

# A double argument as the routine reads it: the numbers, whatever class or
# attributes it carries.
plain_double <- function(v) if (is.double(v)) as.vector(unclass(v)) else v

# The documented bound on the log-rates of a raw fit: max(3 (1 - log m) / m,
# 30) with m the smaller of shape_min and a held shape, the floor where
# that is NaN.
documented_rate_bound <- function(shape_min, fixed) {
  m <- if (isTRUE(fixed > 0 && fixed < shape_min)) fixed else shape_min
  r <- suppressWarnings(3 * (1 - log(m)) / m)
  if (is.na(r) || r <= 30) 30 else r
}

# The mixture routines read their arguments as these say; anything else
# gives NULL (the fit) or NaN (the log-likelihood).
call_double <- function(v) typeof(v) == "double" && length(v) == 1L
call_int <- function(v) typeof(v) %in% c("integer", "logical") && length(v) == 1L && !is.na(v)
call_flag <- function(v) call_int(v) && v %in% c(0L, 1L)

# Whether the fit routine takes its arguments (x, grouped, bin_width,
# bin_origin, k, shape_min, symmetric, shape_fixed, tail_from, threads,
# options, seed), as the contract states them.
mix_fit_usable <- function(a) {
  if (length(a) != 12L || any(vapply(a, is.null, NA))) return(FALSE)
  typed <- typeof(a[[1L]]) == "double" && call_flag(a[[2L]]) && call_double(a[[3L]]) &&
    call_double(a[[4L]]) && call_int(a[[5L]]) && call_double(a[[6L]]) && call_flag(a[[7L]]) &&
    call_double(a[[8L]]) && call_int(a[[9L]]) && call_int(a[[10L]]) &&
    typeof(a[[11L]]) == "double" && length(a[[11L]]) == 5L && call_double(a[[12L]])
  if (!typed) return(FALSE)
  o <- as.vector(a[[11L]])
  whole <- function(v, hi) isTRUE(v >= 0 && v <= hi && v == trunc(v))
  options_ok <- isTRUE((o[1L] %in% c(0, 1) || (o[1L] == 2 && o[2L] > 0)) &&
                         is.finite(o[2L]) && o[2L] >= 0 && is.finite(o[3L]) && o[3L] >= 0) &&
    whole(o[4L], 1e6) && whole(o[5L], int_max)
  isTRUE(a[[5L]] >= 1L && a[[5L]] <= 50L && options_ok && a[[12L]] >= 0 && a[[12L]] < 2^53 &&
           a[[6L]] > 0 && a[[8L]] >= 0 && a[[10L]] >= 1L)
}

# A call well inside the contract: a sample with a finite angle and, when
# grouped, an ordinary binning; at most 3 components, 1 or 2 threads,
# ordinary shape settings. Such a call gives k fits.
mix_fit_small <- function(a) {
  x <- as.vector(a[[1L]])
  bins <- trunc(two_pi / a[[3L]] + 0.5)
  mix_fit_usable(a) && any(is.finite(x)) && a[[5L]] <= 3L && a[[10L]] <= 2L &&
    isTRUE(a[[6L]] >= 0.1 && a[[6L]] <= 19.99) &&
    isTRUE(a[[8L]] == 0 || (a[[8L]] >= 0.3 && a[[8L]] <= 20)) && a[[9L]] %in% c(0L, 1L, 64L) &&
    (a[[2L]] == 0L || isTRUE(bins >= 2 && bins <= 1000 && abs(a[[4L]]) <= 1e3))
}

# One fit of m components as the contract lays it out.
mix_fit_problems <- function(f, m) {
  fields <- c("components", "flags", "loglik", "objective", "evaluations", "iterations",
              "n_starts", "converged")
  if (!is.list(f) || !identical(names(f), fields)) {
    return(problem("mixture fit not the documented list", paste(names(f), collapse = " ")))
  }
  comps <- f$components
  flags <- f$flags
  if (!is.matrix(comps) || !identical(dim(comps), c(m, 7L)) || !is.matrix(flags) ||
      !identical(dim(flags), c(m, 3L))) {
    return(problem("mixture fit matrices of the wrong shape", fmt(c(dim(comps), dim(flags)))))
  }
  if (is.nan(f$loglik)) {
    if (!all(is.nan(comps)) || !is.nan(f$objective)) {
      return(problem("failed mixture fit not all NaN", fmt(c(comps, f$objective))))
    }
    return(character())
  }
  out <- character()
  if (!is.finite(f$loglik) || !is.finite(f$objective)) {
    out <- c(out, problem("mixture log-likelihood not finite", fmt(c(f$loglik, f$objective))))
  }
  if (!isTRUE(f$objective <= f$loglik + 1e-9 * max(1, abs(f$loglik)))) {
    out <- c(out, problem("penalized objective above the log-likelihood",
                          fmt(c(f$objective, f$loglik))))
  }
  w <- comps[, 1L]
  if (!isTRUE(all(w >= 0) && abs(sum(w) - 1) <= 1e-12)) {
    out <- c(out, problem("mixture weights not summing to 1", fmt(w)))
  }
  mu <- comps[, 2L]
  if (!isTRUE(all(mu >= 0 & mu < two_pi) && !is.unsorted(mu))) {
    out <- c(out, problem("mixture locations not increasing in [0, 2 pi)", fmt(mu)))
  }
  # p comes from the log-rates, so a one-sided component rounds it to 0 or 1.
  if (!isTRUE(all(comps[, 3L] > 0 & comps[, 4L] >= 0 & comps[, 4L] <= 1 & comps[, 5L] > 0))) {
    out <- c(out, problem("mixture component outside the domain", fmt(comps[, 3:5])))
  }
  if (!all(flags %in% c(0, 1)) || !isTRUE(f$converged %in% c(0, 1))) {
    out <- c(out, problem("mixture flag not 0 or 1", fmt(c(flags, f$converged))))
  }
  counts <- c(f$evaluations, f$iterations, f$n_starts)
  if (!all(is.finite(counts) & counts >= 0 & counts == trunc(counts))) {
    out <- c(out, problem("mixture count not a whole number", fmt(counts)))
  }
  out
}

# The mixture's log-likelihood of raw angles as a direct sum through
# dwtpgn: per angle the log of the weighted sum of the densities, from the
# largest log-term.
direct_mix_loglik <- function(x, P, tail_from) {
  x <- x[!is.na(x) & is.finite(x)]
  k <- length(P) / 5L
  terms <- vapply(seq_len(k), function(j) {
    q <- P[5L * (j - 1L) + 1:5]
    log(q[1L]) + dwtpgn(x, q[2L], q[3L], q[4L], q[5L], log = TRUE, tail_from = tail_from)
  }, numeric(length(x)))
  terms <- matrix(terms, nrow = length(x))
  top <- apply(terms, 1L, max)
  if (any(top == -Inf)) return(-Inf)
  sum(top + log(rowSums(exp(terms - top))))
}

# Whether the joint fit of groups takes its arguments (x, sizes, grouped,
# bin_width, bin_origin, shared, shape_min, symmetric, shape_fixed, radius,
# tail_from, threads, options), as the contract states them: sizes an
# integer per group, each at least 1, adding up to the sample; shared four
# integers 0 or 1; options as the single penalized fits take them.
groups_fit_usable <- function(a) {
  if (length(a) != 13L || any(vapply(a, is.null, NA))) return(FALSE)
  sizes <- a[[2L]]
  shared <- a[[6L]]
  typed <- typeof(a[[1L]]) == "double" && typeof(sizes) == "integer" && length(sizes) >= 1L &&
    call_flag(a[[3L]]) && call_double(a[[4L]]) && call_double(a[[5L]]) &&
    typeof(shared) == "integer" && length(shared) == 4L && call_double(a[[7L]]) &&
    call_flag(a[[8L]]) && call_double(a[[9L]]) && call_double(a[[10L]]) && call_int(a[[11L]]) &&
    call_int(a[[12L]]) && typeof(a[[13L]]) == "double" && length(a[[13L]]) %in% 2:4
  if (!typed) return(FALSE)
  o <- c(as.vector(a[[13L]]), 0, 0)
  whole <- function(v, hi) isTRUE(v >= 0 && v <= hi && v == trunc(v))
  options_ok <- isTRUE((o[1L] %in% c(0, 1) || (o[1L] == 2 && o[2L] > 0)) &&
                         is.finite(o[2L]) && o[2L] >= 0) && whole(o[3L], 1e6) &&
    whole(o[4L], int_max)
  isTRUE(all(!is.na(sizes) & sizes >= 1L) && sum(as.numeric(sizes)) == length(a[[1L]]) &&
           all(!is.na(shared) & shared %in% 0:1) && options_ok && a[[7L]] > 0 &&
           a[[9L]] >= 0 && a[[10L]] >= 0 && a[[12L]] >= 1L)
}

# A call well inside the contract: each group with a finite angle and,
# when grouped, an ordinary binning; at most 3 groups of at most 30 angles,
# 1 or 2 threads, ordinary shape settings. Such a call gives a fit.
groups_fit_small <- function(a) {
  if (!groups_fit_usable(a)) return(FALSE)
  x <- as.vector(a[[1L]])
  sizes <- a[[2L]]
  group <- rep(seq_along(sizes), sizes)
  bins <- trunc(two_pi / a[[4L]] + 0.5)
  all(tapply(is.finite(x), group, any)) && length(sizes) <= 3L && all(sizes <= 30L) &&
    a[[12L]] <= 2L && isTRUE(a[[7L]] >= 0.1 && a[[7L]] <= 19.99) &&
    isTRUE(a[[9L]] == 0 || (a[[9L]] >= 0.3 && a[[9L]] <= 20)) && a[[11L]] %in% c(0L, 1L, 64L) &&
    is.finite(a[[10L]]) && (a[[3L]] == 0L || isTRUE(bins >= 2 && bins <= 1000 && abs(a[[5L]]) <= 1e3))
}

# One joint fit as the contract lays it out: a record per group, all NaN
# when the fit failed; else each group's law in the domain, a shared
# parameter one number, a held one the caller's.
groups_fit_problems <- function(f, a) {
  G <- length(a[[2L]])
  fields <- c("estimate", "log_rates", "flags", "loglik", "objective", "evaluations",
              "n_starts", "converged")
  if (!is.list(f) || !identical(names(f), fields)) {
    return(problem("groups fit not the documented list", paste(names(f), collapse = " ")))
  }
  est <- f$estimate
  shapes <- list(est, f$log_rates, f$flags)
  if (!all(vapply(shapes, is.matrix, NA)) ||
      !identical(lapply(shapes, dim), list(c(G, 4L), c(G, 2L), c(G, 3L))) ||
      !is.double(f$loglik) || length(f$loglik) != G) {
    return(problem("groups fit matrices of the wrong shape",
                   fmt(unlist(lapply(shapes, dim))), " for ", G, " groups"))
  }
  if (any(is.nan(f$loglik))) {
    if (!all(is.nan(c(est, f$log_rates, f$flags, f$loglik, f$objective)))) {
      return(problem("failed groups fit not all NaN", fmt(c(est, f$loglik, f$objective))))
    }
    return(character())
  }
  out <- character()
  total <- sum(f$loglik)
  if (!all(is.finite(f$loglik)) || !is.finite(f$objective)) {
    out <- c(out, problem("groups log-likelihood not finite", fmt(c(f$loglik, f$objective))))
  } else if (!isTRUE(f$objective <= total + 1e-9 * max(1, abs(total)))) {
    out <- c(out, problem("penalized objective above the groups' log-likelihood",
                          fmt(c(f$objective, total))))
  }
  # p comes from the log-rates, so a one-sided law rounds it to 0 or 1.
  ok <- est[, 1L] >= 0 & est[, 1L] < two_pi & est[, 2L] > 0 & est[, 3L] >= 0 & est[, 3L] <= 1 &
    est[, 4L] > 0
  if (!isTRUE(all(ok))) out <- c(out, problem("groups law outside the domain", fmt(est)))
  shared <- which(a[[6L]] == 1L)
  if (a[[8L]] == 1L) shared <- setdiff(shared, 3L)
  if (a[[9L]] > 0) shared <- setdiff(shared, 4L)
  unequal <- vapply(shared, function(k) any(est[, k] != est[1L, k]), NA)
  if (length(shared) && !isTRUE(!any(unequal))) {
    out <- c(out, problem("shared parameter differs between groups",
                          paste(c("mu", "sigma", "p", "beta")[shared[unequal %in% TRUE]],
                                collapse = " ")))
  }
  if (a[[8L]] == 1L && !isTRUE(all(est[, 3L] == 0.5))) {
    out <- c(out, problem("symmetric groups fit with p not 1/2", fmt(est[, 3L])))
  }
  if (a[[9L]] > 0 && !isTRUE(all(est[, 4L] == a[[9L]]))) {
    out <- c(out, problem("held shape not the one given", fmt(c(est[, 4L], a[[9L]]))))
  }
  if (!all(f$flags %in% c(0, 1)) || !isTRUE(f$converged %in% c(0, 1))) {
    out <- c(out, problem("groups flag not 0 or 1", fmt(c(f$flags, f$converged))))
  }
  counts <- c(f$evaluations, f$n_starts)
  if (!all(is.finite(counts) & counts >= 0 & counts == trunc(counts))) {
    out <- c(out, problem("groups count not a whole number", fmt(counts)))
  }
  out
}

# The check of a fit routine that answers NULL to arguments it cannot use:
# NULL exactly for those, and never for a call well inside its contract;
# else the problems of the value it gave.
fit_routine_check <- function(what, usable, small, problems) {
  function(rec, value, args) {
    a <- lapply(args[-1L], plain_double)
    if (!usable(a)) {
      if (!is.null(value)) return(problem(paste(what, "for unusable arguments"), class(value)[1L]))
      return(character())
    }
    if (is.null(value)) {
      if (small(a)) return(problem(paste("no", what, "for a valid call"), "NULL"))
      return(character())
    }
    problems(value, a)
  }
}

call_checks <- list(
  drel_mix_fit = fit_routine_check("mixture fit", mix_fit_usable, mix_fit_small, function(value, a) {
    k <- a[[5L]]
    if (!is.list(value) || length(value) != k) {
      return(problem("mixture fits not a list of k", length(value), " for ", k))
    }
    unique(unlist(lapply(seq_len(k), function(m) mix_fit_problems(value[[m]], m))))
  }),
  drel_groups_fit = fit_routine_check("groups fit", groups_fit_usable, groups_fit_small,
                                      groups_fit_problems),
  drel_mix_loglik = function(rec, value, args) {
    a <- lapply(args[-1L], plain_double)
    P <- args[[7L]]
    typed <- length(a) == 7L && !any(vapply(a, is.null, NA)) && typeof(a[[1L]]) == "double" &&
      call_flag(a[[2L]]) && call_double(a[[3L]]) && call_double(a[[4L]]) &&
      call_int(a[[5L]]) && call_int(a[[7L]]) && typeof(P) == "double" && is.matrix(P)
    if (!typed) {
      if (!identical(value, NaN)) return(problem("mixture log-likelihood for unusable arguments",
                                                 fmt(value)))
      return(character())
    }
    if (!is.double(value) || length(value) != ncol(P)) {
      return(problem("not one mixture log-likelihood per column", length(value), " for ", ncol(P)))
    }
    if (nrow(P) < 5L || nrow(P) %% 5L != 0L || nrow(P) > 250L) {
      if (!all(is.nan(value))) return(problem("mixture log-likelihood of a wrong layout", fmt(value)))
      return(character())
    }
    x <- a[[1L]]
    out <- character()
    for (i in seq_len(ncol(P))) {
      q <- matrix(P[, i], nrow = 5L)
      valid <- isTRUE(all(q[1L, ] >= 0 & in_domain(q[2L, ], q[3L, ], q[4L, ], q[5L, ])))
      if (!valid) {
        if (!is.nan(value[i])) {
          out <- c(out, problem("mixture log-likelihood outside the domain", fmt(value[i])))
        }
        next
      }
      # An infinite weight has no log-likelihood to compare with.
      if (any(is.infinite(q[1L, ]))) next
      if (identical(value[i], Inf)) {
        out <- c(out, problem("mixture log-likelihood +Inf", fmt(P[, i])))
        next
      }
      ordinary <- all(ordinary_law(q[2L, ], q[3L, ], q[4L, ], q[5L, ]) & q[1L, ] > 0)
      if (is.nan(value[i]) && ordinary && a[[2L]] == 0L && any(is.finite(x))) {
        out <- c(out, problem("mixture log-likelihood NaN for a valid set", fmt(P[, i])))
        next
      }
      # The direct sum where the reference itself is sound: raw angles and
      # laws in the ordinary ranges, locations and angles whose positions
      # on the circle are known to the precision asked.
      if (a[[2L]] == 0L && a[[5L]] %in% c(0L, 64L) && ordinary && any(is.finite(x)) &&
          all(abs(x[is.finite(x)]) <= 1e15)) {
        ref <- direct_mix_loglik(x, P[, i], a[[5L]])
        if (!isTRUE(value[i] == ref || abs(value[i] - ref) <= reference_tol * max(1, abs(ref)))) {
          out <- c(out, problem("mixture log-likelihood not the direct sum",
                                fmt(c(value[i], ref))))
        }
      }
    }
    unique(out)
  },
  drel_limits = function(rec, value, args) {
    names <- c("shape_max_raw", "shape_max_grouped", "rate_bound_floor", "rate_bound_grouped",
               "max_bins", "one_sided_gap")
    if (!is.double(value) || !identical(names(value), names) ||
        !all(is.finite(value) & value > 0)) {
      return(problem("limits not six positive named numbers", fmt(value)))
    }
    character()
  },
  drel_rate_bound = function(rec, value, args) {
    if (!single_double(value)) return(problem("rate bound not a single number", fmt(value)))
    g <- args[[2L]]
    shape_min <- plain_double(args[[3L]])
    fixed <- plain_double(args[[4L]])
    usable <- (is.integer(g) || is.logical(g)) && length(g) == 1L && !is.na(g) &&
      g %in% c(0L, 1L) && single_double(shape_min) && single_double(fixed)
    if (!usable) {
      if (!is.nan(value)) return(problem("rate bound for unusable settings", fmt(value)))
      return(character())
    }
    expected <- if (g == 1L) 60 else documented_rate_bound(shape_min, fixed)
    if (!isTRUE(value == expected || abs(value - expected) <= 1e-14 * expected)) {
      return(problem("rate bound not the documented one", fmt(c(value, expected))))
    }
    character()
  },
  # The penalized fits answer arguments they cannot use with records of
  # NaN (a failed fit) or, for a batch, no records at all; otherwise their
  # records are those of fits.
  drel_fit_penalized = function(rec, value, args) {
    if (!is.double(value) || length(value) != 12L) {
      return(problem("penalized fit not one record", length(value)))
    }
    raw_records(value)
  },
  drel_profile_penalized = function(rec, value, args) {
    if (!is.double(value) || length(value) %% 12L != 0L) {
      return(problem("penalized profile not whole records", length(value)))
    }
    raw_records(value)
  },
  drel_fit_batch_penalized = function(rec, value, args) {
    if (!is.double(value) || !(length(value) == 0L || (length(value) - 5L) %% 12L == 0L)) {
      return(problem("penalized batch not records and a summary", length(value)))
    }
    if (length(value)) raw_records(value[seq_len(length(value) - 5L)]) else character()
  },
  drel_bin_counts = function(rec, value, args) {
    if (!is.double(value)) return(problem("bin counts not numbers", class(value)[1L]))
    x <- plain_double(args[[2L]])
    w <- plain_double(args[[3L]])
    origin <- plain_double(args[[4L]])
    bins <- if (single_double(w)) trunc(two_pi / w + 0.5) else NA
    usable <- is.double(x) && single_double(origin) && is.finite(origin) &&
      isTRUE(bins >= 1 && bins <= 1e6)
    if (!usable) {
      if (length(value)) return(problem("bin counts for unusable arguments", length(value)))
      return(character())
    }
    if (length(value) != bins) {
      return(problem("wrong number of bins", length(value), " for ", bins))
    }
    if (!all(value >= 0 & value == trunc(value))) {
      return(problem("bin count not a whole number", fmt(value[value != trunc(value)])))
    }
    # Every finite angle falls in a bin, unless its distance from the origin
    # in widths overflows.
    if (abs(origin) <= 1e15 && all(abs(x[is.finite(x)]) <= 1e15) &&
        sum(value) != sum(is.finite(x))) {
      return(problem("finite angles not counted", sum(value), " of ", sum(is.finite(x))))
    }
    # The grouped log-likelihood is counts times log P of the same bins.
    if (w <= pi && abs(origin) <= 1e3 && length(x) <= 1000L && all(abs(x) <= 1e15, na.rm = TRUE)) {
      ll <- .C(pelorn:::C_drel_grouped_ll, x, length(x), w, origin, 0, 1, 2, 0.5, 64L,
               out = double(1), NAOK = TRUE)$out
      used <- which(value > 0)
      lo <- origin + (used - 1) * w - w / 2
      ref <- sum(value[used] * log(pwtpgn(lo + w, 0, 1, 0.5, 2, from = lo)))
      if (!isTRUE(abs(ll - ref) <= 1e-10 * max(1, abs(ref)))) {
        return(problem("bin counts not those of the grouped log-likelihood", fmt(c(ll, ref))))
      }
    }
    character()
  }
)

check_call <- function(rec, outcome, args) {
  if (!is.null(outcome$error)) {
    return(problem("routine call failed", conditionMessage(outcome$error)))
  }
  call_checks[[rec$target]](rec, outcome$value, args)
}

# ---- dispatch --------------------------------------------------------------------

r_checks <- list(
  dtpgn = function(rec, outcome, env, args) check_density(rec, outcome, env, args, FALSE),
  dwtpgn = function(rec, outcome, env, args) check_density(rec, outcome, env, args, TRUE),
  ptpgn = function(rec, outcome, env, args) check_probability(rec, outcome, env, args, FALSE),
  pwtpgn = function(rec, outcome, env, args) check_probability(rec, outcome, env, args, TRUE),
  qwtpgn = check_quantile, wtpgn_loglik = check_loglik, qtpgn = check_line_quantile,
  rwtpgn = function(rec, outcome, env, args) check_draws(rec, outcome, args, TRUE),
  rtpgn = function(rec, outcome, env, args) check_draws(rec, outcome, args, FALSE),
  tpgn_cf = check_cf, wtpgn_moments = check_moments, wtpgn_decay = check_decay,
  wtpgn_info = check_info, default_threads = check_default_threads, wtpgn_fit = check_fit,
  wtpgn_profile = check_profile, wtpgn_fit_batch = check_fit_batch
)

# Whether an R error is a sound answer to a call: always for arguments of
# the wrong type, and for fits, which refuse what they cannot fit; for the
# moments and the information, which refuse laws outside the domain, unless
# the law is an ordinary one. The d/p/q/r functions answer NaN with a
# warning for any value of the law or the points, so an error from them is
# sound only where it names one of the call's settings (tail_from,
# bin_width, tol, ...), which it may refuse outside their range.
vectorised_arguments <- c("x", "q", "prob", "t", "mu", "sigma", "p", "beta", "from")

error_expected <- function(rec, args, message) {
  if (!rec$typed || rec$target %in% c("wtpgn_fit", "wtpgn_profile", "wtpgn_fit_batch")) {
    return(TRUE)
  }
  settings <- setdiff(names(args), vectorised_arguments)
  if (any(vapply(settings, function(s) grepl(paste0("'", s, "'"), message, fixed = TRUE), NA))) {
    return(TRUE)
  }
  if (rec$target %in% c("wtpgn_moments", "wtpgn_info")) {
    a <- with_defaults(args)
    inside <- isTRUE(ordinary_law(a$mu, a$sigma, a$p, a$beta)) &&
      (rec$target == "wtpgn_info" || valid_orders(a$k))
    return(!inside)
  }
  FALSE
}

check_record <- function(rec, outcome, env) {
  args <- lapply(as.list(rec$call)[-1L], eval, envir = env)
  if (rec$target %in% names(call_checks)) return(check_call(rec, outcome, args))
  if (startsWith(rec$target, "drel_")) return(check_raw(rec, outcome, env, args))
  out <- leaked_warnings(rec, outcome)
  if (!is.null(outcome$error)) {
    expected <- error_expected(rec, args, conditionMessage(outcome$error))
    return(c(out, check_error(rec, outcome$error, expected)))
  }
  if (!rec$typed) return(out)
  c(out, r_checks[[rec$target]](rec, outcome, env, args))
}
