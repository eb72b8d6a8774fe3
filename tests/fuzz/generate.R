# Generators of fuzz calls. Each returns a call record:
#   target   the routine or function called, as in the report's table
#   variant  which invariants the checker applies to the outcome
#   call     the expression that is evaluated, printed as the reproduction
#   class    "short", "long" or "fit": the time limit the call runs under
#   typed    FALSE when an argument was given a wrong type, or a setting an
#            invalid value, on purpose, so that an R error is a sound answer
#            even for the d/p/q/r functions
#   seed     the RNG seed set just before the call (draws and fits use it)
#   contract FALSE for a raw call with arguments the R functions never pass
#            (they refuse them, or answer NaN or a limit of the law first):
#            the routines trust their caller, so such a call is checked for
#            crashes only, and stopped without a finding at its time limit

routine <- function(name) call(":::", as.name("pelorn"), as.name(paste0("C_", name)))

# A .C call of a registered routine; outputs are filled with a sentinel by
# `unwritten()` so that the checker can tell which elements were written.
raw_call <- function(name, inputs, outputs) {
  outs <- lapply(outputs, function(n) call("unwritten", as.integer(n)))
  as.call(c(list(as.name(".C"), routine(name)), inputs, outs, list(NAOK = TRUE)))
}

r_call <- function(fun, args) as.call(c(list(as.name(fun)), args))

record <- function(target, call, variant = target, class = "short", typed = TRUE,
                   contract = TRUE) {
  list(target = target, variant = variant, call = call, class = class, typed = typed,
       contract = isTRUE(contract), seed = sample.int(int_max, 1L))
}

# A law's four parameters as single numbers, or now and then as short
# vectors that mix regimes, so that the grouping of recycled rows is driven.
law_arguments <- function(allow_vectors = TRUE) {
  law <- draw_law()
  if (allow_vectors && chance(0.1)) {
    k <- sample(2:3, 1L)
    law <- lapply(names(law), function(n) {
      c(law[[n]], vapply(seq_len(k - 1L), function(i) draw_law()[[n]], 0))
    })
    names(law) <- c("mu", "sigma", "p", "beta")
  }
  law
}

# The law of a call on a long vector: moderate, so that the call's cost,
# bounded per value, stays within the long limit (wide laws cost up to
# 0.2 ms per probability, flat tops with sharp edges up to 40 ms). Long
# vectors drive the slicing and the hostile elements among many; hostile
# laws are driven on short vectors, where each value's cost is seen.
long_law <- function(law) {
  mu <- law$mu[1L]
  list(mu = if (isTRUE(abs(mu) <= 1e15)) mu else runif(1L, -10, 10),
       sigma = log_uniform(0.05, 2), p = runif(1L, 0.1, 0.9), beta = log_uniform(0.5, 8))
}

# The tail index of a call on a long vector: the default, since the
# smallest ones leave heavy tails to slow term-by-term sums (up to 0.6 ms a
# probability at tail_from = 2), which no fixed limit for 1e5 values fits.
tail_for <- function(long) if (long) 64L else draw_tail_from()

# Points: short, empty, or (rarely) a long vector as an expression.
point_vector <- function(draw, long_n, mu) {
  if (chance(0.008)) return(list(value = long_vector_call(long_n, if (is.finite(mu)) mu else 0),
                                 long = TRUE))
  list(value = draw(short_length()), long = FALSE)
}

# Replaces one argument by a value of the wrong type (for the typed = FALSE
# records); `kinds` says which arguments are numeric, flags or indices.
spoil <- function(args, kinds) {
  name <- sample(names(kinds), 1L)
  pool <- switch(kinds[[name]], numeric = wrong_numeric, flag = wrong_flag, index = wrong_index)
  value <- pool[[sample.int(length(pool), 1L)]]
  if (is.null(value)) args[name] <- list(NULL) else args[[name]] <- value
  # Now and then leave out an argument as well.
  if (chance(0.1)) args[[sample(names(args), 1L)]] <- NULL
  args
}

maybe_spoil <- function(args, kinds, prob = 0.07) {
  if (chance(prob)) list(args = spoil(args, kinds), typed = FALSE) else list(args = args, typed = TRUE)
}

law_kinds <- c(mu = "numeric", sigma = "numeric", p = "numeric", beta = "numeric")

# ---- the law on the line -------------------------------------------------

gen_dtpgn <- function() {
  law <- law_arguments()
  pts <- point_vector(function(n) draw_angles(n, law$mu[1L]), sample(c(1e5, 1e6), 1L), law$mu[1L])
  if (pts$long) law <- long_law(law)
  args <- c(list(x = pts$value), law, list(log = chance(0.5)))
  s <- maybe_spoil(args, c(x = "numeric", law_kinds, log = "flag"))
  record("dtpgn", r_call("dtpgn", s$args), class = if (pts$long) "long" else "short",
         typed = s$typed)
}

gen_ptpgn <- function() {
  law <- law_arguments()
  pts <- point_vector(function(n) {
    q <- draw_angles(n, law$mu[1L])
    # Far tails, where the log forms take over from the plain ones.
    far <- runif(n) < 0.2
    q[far] <- law$mu[1L] + sample(c(-1, 1), sum(far), TRUE) * log_uniform(1, 1e6, sum(far))
    q
  }, 1e6, law$mu[1L])
  args <- c(list(q = pts$value), law, list(lower.tail = chance(0.5), log.p = chance(0.4)))
  s <- maybe_spoil(args, c(q = "numeric", law_kinds, lower.tail = "flag", log.p = "flag"))
  record("ptpgn", r_call("ptpgn", s$args), class = if (pts$long) "long" else "short",
         typed = s$typed)
}

# A sorted grid over the line around the location, for monotonicity.
gen_ptpgn_grid <- function() {
  law <- draw_law()
  centre <- if (is.finite(law$mu) && abs(law$mu) < 1e300) law$mu else 0
  width <- pick(c(1e-300, 1e-8, 1, 10, 1e3, 1e8))
  q <- sort(c(centre + width * seq(-1, 1, length.out = 41L),
              centre + c(-1e-300, -5e-324, 5e-324, 1e-300)))
  args <- c(list(q = q), law, list(lower.tail = chance(0.5)))
  record("ptpgn", r_call("ptpgn", args), variant = "ptpgn_grid")
}

gen_qtpgn <- function() {
  law <- law_arguments()
  log.p <- chance(0.3)
  prob <- if (chance(0.005)) {
    law <- long_law(law)
    call("seq", 0, 1, length.out = 1e5)
  } else {
    draw_probabilities(short_length(), log.p)
  }
  args <- c(list(prob = prob), law, list(lower.tail = chance(0.6), log.p = log.p))
  s <- maybe_spoil(args, c(prob = "numeric", law_kinds, lower.tail = "flag", log.p = "flag"))
  record("qtpgn", r_call("qtpgn", s$args), class = if (is.call(prob)) "long" else "short",
         typed = s$typed)
}

gen_rtpgn <- function() {
  law <- law_arguments()
  n <- if (chance(0.9)) {
    pick(c(0, 1, 2, 10, 100, 1000, 5000))
  } else {
    pick(list(1e5, NaN, NA, -1, Inf, 2.5, 1e300, quote(c(5, 6, 7)), "3", NULL))
  }
  if (identical(n, 1e5)) law <- long_law(law)
  args <- c(list(n = n), law)
  s <- maybe_spoil(args, c(n = "numeric", law_kinds), prob = 0.05)
  count <- is.call(n) || (is.numeric(n) && length(n) == 1L && is.finite(n) && n >= 0 &&
                            n < 2^52)
  record("rtpgn", r_call("rtpgn", s$args), class = if (identical(n, 1e5)) "long" else "short",
         typed = s$typed && count)
}

# ---- the wrapped law ------------------------------------------------------

gen_dwtpgn <- function() {
  law <- law_arguments()
  pts <- point_vector(function(n) draw_angles(n, law$mu[1L]), sample(c(1e5, 1e6), 1L), law$mu[1L])
  if (pts$long) law <- long_law(law)
  args <- c(list(x = pts$value), law, list(log = chance(0.5), tail_from = tail_for(pts$long)))
  s <- maybe_spoil(args, c(x = "numeric", law_kinds, log = "flag", tail_from = "index"))
  record("dwtpgn", r_call("dwtpgn", s$args), class = if (pts$long) "long" else "short",
         typed = s$typed)
}

draw_from <- function() {
  if (chance(0.75)) return(0)
  pick(c(runif(1L, -10, 10), -pi, two_pi, 1e8, -0, 5e-324, 1e300, NaN, Inf))
}

gen_pwtpgn <- function() {
  law <- law_arguments()
  from <- draw_from()
  pts <- point_vector(function(n) draw_angles(n, law$mu[1L]), 1e5, law$mu[1L])
  if (pts$long) law <- long_law(law)
  args <- c(list(q = pts$value), law,
            list(lower.tail = chance(0.5), log.p = chance(0.4), from = from,
                 tail_from = tail_for(pts$long)))
  s <- maybe_spoil(args, c(q = "numeric", law_kinds, lower.tail = "flag", log.p = "flag",
                           from = "numeric", tail_from = "index"))
  record("pwtpgn", r_call("pwtpgn", s$args), class = if (pts$long) "long" else "short",
         typed = s$typed)
}

# A sorted grid over one turn from `from`, dense near the location, for
# monotonicity and for the values at both ends of the turn.
gen_pwtpgn_grid <- function() {
  law <- draw_law()
  from <- if (chance(0.7)) 0 else runif(1L, -10, 10)
  centre <- if (is.finite(law$mu)) (law$mu - from) %% two_pi else pi
  near <- centre + c(-1e-3, -1e-9, -1e-300, 0, 1e-300, 1e-9, 1e-3)
  t <- sort(unique(c(seq(0, two_pi, length.out = 33L), near[near > 0 & near < two_pi])))
  q <- if (from == 0) t else from + t
  q[length(q)] <- from + two_pi
  args <- c(list(q = q), law, list(lower.tail = chance(0.5), from = from,
                                   tail_from = draw_tail_from()))
  record("pwtpgn", r_call("pwtpgn", args), variant = "pwtpgn_grid")
}

# Arcs whose probability is compared with the integral of the density; the
# law is kept wide enough (every scale at least 1e-3) for integrate() to
# resolve it, but its shape and weight may sit at their edges.
gen_pwtpgn_integral <- function() {
  law <- draw_law(sample(c("ordinary", "edge"), 1L))
  law$mu <- runif(1L, -10, 10)
  if (!is.finite(law$sigma) || law$sigma < 1e-3) law$sigma <- log_uniform(1e-3, 1e3)
  if (max(law$p, 1 - law$p) / law$sigma > 1e3) law$sigma <- log_uniform(1, 1e3)
  a <- runif(1L, 0, two_pi)
  b <- pick(c(runif(1L, a, two_pi), two_pi, a + 1e-3 * (two_pi - a)))
  # The series' own settings are left to the other variants: the integral
  # is a check of the density against the distribution function.
  args <- c(list(q = b), law, list(from = a, tail_from = pick(c(64L, 64L, 1L, 8L, 1000L))))
  record("pwtpgn", r_call("pwtpgn", args), variant = "pwtpgn_integral", class = "long")
}

# Laws where the wrapped density and distribution function are summed over
# the copies on the line in the checker, from exp() and pgamma().
gen_wrapped_reference <- function(target) {
  law <- list(mu = runif(1L, -20, 20), sigma = log_uniform(0.05, 5),
              p = runif(1L, 0.05, 0.95), beta = log_uniform(0.7, 20))
  if (chance(0.3)) law[c("p", "beta")] <- list(0.5, pick(c(1, 2)))
  x <- c(runif(sample(1:6, 1L), 0, two_pi), law$mu %% two_pi)
  if (target == "dwtpgn") {
    args <- c(list(x = x), law, list(log = chance(0.5), tail_from = draw_tail_from()))
  } else {
    args <- c(list(q = x), law, list(tail_from = draw_tail_from()))
  }
  record(target, r_call(target, args), variant = paste0(target, "_reference"))
}

gen_qwtpgn <- function() {
  law <- law_arguments()
  log.p <- chance(0.3)
  prob <- if (chance(0.005)) {
    law <- long_law(law)
    call("seq", 0, 1, length.out = sample(c(1000L, 2000L), 1L))
  } else {
    draw_probabilities(short_length(), log.p)
  }
  args <- c(list(prob = prob), law,
            list(lower.tail = chance(0.6), log.p = log.p, from = draw_from(),
                 tail_from = tail_for(is.call(prob))))
  s <- maybe_spoil(args, c(prob = "numeric", law_kinds, lower.tail = "flag", log.p = "flag",
                           from = "numeric", tail_from = "index"))
  record("qwtpgn", r_call("qwtpgn", s$args), class = if (is.call(prob)) "long" else "short",
         typed = s$typed)
}

gen_rwtpgn <- function() {
  law <- law_arguments()
  n <- if (chance(0.9)) {
    pick(c(0, 1, 2, 10, 100, 1000, 5000, 20000))
  } else if (chance(0.5)) {
    pick(c(1e5, 1e6))
  } else {
    pick(list(NaN, NA, -1, Inf, 2.5, 1e300, 2^52, quote(c(5, 6, 7)), "3", NULL, 1e-300))
  }
  args <- c(list(n = n), law)
  s <- maybe_spoil(args, c(n = "numeric", law_kinds), prob = 0.05)
  # A count that is not a non-negative number below 2^52 is refused with an
  # error, as base R's generators refuse it.
  count <- is.call(n) || (is.numeric(n) && length(n) == 1L && is.finite(n) && n >= 0 &&
                            n < 2^52)
  big <- count && !is.call(n) && n >= 1e5
  record("rwtpgn", r_call("rwtpgn", s$args), class = if (big) "long" else "short",
         typed = s$typed && count)
}

# Angles of a sample: draws from a law, from a spike, hostile ones.
draw_sample <- function(n) {
  switch(sample(c("law", "spike", "tied", "hostile"), 1L, prob = c(0.55, 0.15, 0.15, 0.15)),
         law = {
           law <- draw_law("ordinary")
           if (chance(0.3)) law <- draw_law("edge")
           if (!in_domain(law$mu, law$sigma, law$p, law$beta)) law <- draw_law("ordinary")
           x <- suppressWarnings(rwtpgn(n, law$mu, law$sigma, law$p, law$beta))
           x[!is.finite(x)] <- runif(sum(!is.finite(x)), 0, two_pi)
           x
         },
         spike = runif(1L, 0, two_pi) + rnorm(n, sd = pick(c(1e-300, 1e-12, 1e-6))),
         tied = rep(pick(c(0, 1, two_pi, -pi, 1e6)), n),
         hostile = draw_angles(n, 1))
}

gen_loglik <- function() {
  law <- draw_law()
  grouped <- chance(0.3)
  pts <- if (chance(0.01)) {
    law <- long_law(law)
    list(value = call("seq", -10, 10, length.out = sample(c(1e5, 1e6), 1L)), long = TRUE)
  } else {
    list(value = draw_sample(sample(c(0L, 1L, 3L, 10L, 30L, 100L), 1L)), long = FALSE)
  }
  args <- c(list(x = pts$value), law, list(tail_from = tail_for(pts$long)))
  if (grouped) {
    args$bin_width <- pick(c(pi / 18, pi / 180, two_pi / 1e6, 6.3e-6, pi, 0.3, 1e-300, 0, NaN))
    args$bin_origin <- pick(c(0, 0, runif(1L, -10, 10), 1e300, NaN, Inf))
  }
  kinds <- c(x = "numeric", law_kinds, tail_from = "index")
  if (grouped) kinds <- c(kinds, bin_width = "numeric", bin_origin = "numeric")
  s <- maybe_spoil(args, kinds)
  # A width outside (0, pi] or beyond a million bins, and an origin that is
  # no angle, are refused with an error.
  settings_ok <- !grouped || (isTRUE(args$bin_width > 0 && args$bin_width <= pi &&
                                       trunc(two_pi / args$bin_width + 0.5) <= 1e6) &&
                                is.finite(args$bin_origin))
  record("wtpgn_loglik", r_call("wtpgn_loglik", s$args),
         class = if (pts$long) "long" else "short", typed = s$typed && settings_ok)
}

# ---- moments, characteristic function, information -------------------------

gen_tpgn_cf <- function() {
  law <- law_arguments()
  if (chance(0.15)) law[c("mu", "sigma", "p", "beta")] <-
    list(runif(1L, -5, 5), log_uniform(0.01, 10), runif(1L, 0.01, 0.99), 1)
  if (chance(0.1)) law[c("mu", "sigma", "p", "beta")] <-
    list(runif(1L, -5, 5), log_uniform(0.01, 10), 0.5, 2)
  t <- if (chance(0.005)) {
    law <- long_law(law)
    call("seq", -50, 50, length.out = 10000L)
  } else {
    n <- short_length()
    t <- vapply(seq_len(n), function(i) {
      pick(c(runif(1L, -10, 10), 0, -0, 1, -1, 1e3, 1e8, 1e-300, 5e-324, 1e300, -1e300,
             NaN, NA, Inf))
    }, 0)
    t
  }
  args <- c(list(t = t), law, list(method = pick(c("contour", "contour", "series")),
                                   tol = pick(c(1e-14, 1e-14, 0, 1e-8, 0.1, 1))))
  s <- maybe_spoil(args, c(t = "numeric", law_kinds, tol = "numeric"))
  record("tpgn_cf", r_call("tpgn_cf", s$args),
         class = transform_class(law$beta, is.call(t), law$sigma),
         typed = s$typed)
}

gen_moments <- function() {
  law <- draw_law()
  if (chance(0.2)) law[c("p", "beta")] <- list(runif(1L, 0.01, 0.99), 1)
  k <- pick(list(1:2, 1:5, c(-3, 0, 3), 0, 50, c(1, 100, 1000), 1e6, c(1, 2.5), NaN,
                 integer(0), 2^31))
  args <- c(list(k = k), law, list(tol = pick(c(1e-14, 1e-10, 0))))
  s <- maybe_spoil(args, c(k = "numeric", law_kinds, tol = "numeric"))
  # High orders each take a contour of their own.
  record("wtpgn_moments", r_call("wtpgn_moments", s$args), typed = s$typed,
         class = transform_class(law$beta, isTRUE(max(abs(k)) >= 100), law$sigma))
}

gen_decay <- function() {
  law <- law_arguments()
  if (chance(0.2)) law$beta <- 1
  args <- law[c("sigma", "p", "beta")]
  if (chance(0.005)) args$sigma <- call("seq", 0.01, 100, length.out = 1e5)
  s <- maybe_spoil(args, law_kinds[c("sigma", "p", "beta")])
  record("wtpgn_decay", r_call("wtpgn_decay", s$args),
         class = if (is.call(args$sigma)) "long" else "short", typed = s$typed)
}

gen_info <- function() {
  law <- draw_law()
  args <- c(law, list(n = pick(c(1, 30, 1e6, int_max)), fixed_p = chance(0.3),
                      nodes = pick(c(2000L, 2000L, 2L, 3L, 101L, 20000L)),
                      tail_from = draw_tail_from()))
  s <- maybe_spoil(args, c(law_kinds, n = "numeric", fixed_p = "flag", nodes = "numeric",
                           tail_from = "index"))
  # The work grows with the nodes: a fine quadrature is a long call.
  record("wtpgn_info", r_call("wtpgn_info", s$args), typed = s$typed,
         class = transform_class(law$beta, args$nodes >= 1e4, law$sigma))
}

gen_default_threads <- function() {
  args <- if (chance(0.2)) list(1) else list()
  record("default_threads", r_call("default_threads", args), typed = !length(args))
}

# ---- fits -----------------------------------------------------------------

fit_size <- function() pick(c(1L, 2L, 3L, 5L, 8L, 12L, 20L, 30L))

fit_settings_args <- function() {
  args <- list()
  if (chance(0.25)) {
    args$bin_width <- pick(c(pi / 18, pi / 4, pi, 0.05, 1e-5))
    if (chance(0.3)) args$bin_origin <- runif(1L, -4, 4)
  }
  if (chance(0.2)) args$symmetric <- TRUE
  if (chance(0.2)) args$shape_min <- pick(c(0.01, 0.5, 1, 19.9, 49))
  if (chance(0.2)) args$penalty <- pick(list("none", 0, 0.5, 2, c(bound = 0.01)))
  if (chance(0.15)) args$radius <- pick(c(0, 1e-8, 0.5, Inf))
  if (chance(0.2)) args$tail_from <- pick(c(0L, 1L, 8L, 1000L))
  args$threads <- if (chance(0.85)) 1L else 2L
  args
}

fit_kinds <- c(x = "numeric", bin_width = "numeric", symmetric = "flag", beta = "numeric",
               shape_min = "numeric", radius = "numeric", tail_from = "index",
               threads = "index", na.rm = "flag")

gen_fit <- function() {
  x <- draw_sample(fit_size())
  args <- c(list(x = x), fit_settings_args())
  if (chance(0.25)) args$beta <- pick(c(0.3, 1, 2, 10, 1e-300, 1e17))
  if (chance(0.05)) {
    args$x <- c(x, NA)
    args$na.rm <- TRUE
  }
  s <- maybe_spoil(args, fit_kinds[intersect(names(fit_kinds), names(args))], prob = 0.15)
  record("wtpgn_fit", r_call("wtpgn_fit", s$args), class = "fit", typed = s$typed)
}

gen_profile <- function() {
  x <- draw_sample(pick(c(2L, 5L, 10L)))
  args <- c(list(x = x, beta = pick(list(1, c(0.5, 2), c(0.2, 1, 5), 1e-300, c(30, 1e4)))),
            fit_settings_args())
  s <- maybe_spoil(args, fit_kinds[intersect(names(fit_kinds), names(args))], prob = 0.15)
  record("wtpgn_profile", r_call("wtpgn_profile", s$args), class = "fit", typed = s$typed)
}

gen_fit_batch <- function() {
  n <- pick(c(1L, 3L, 8L, 15L))
  k <- pick(c(1L, 2L, 3L))
  samples <- call("matrix", c(vapply(seq_len(k), function(i) draw_sample(n), numeric(n))),
                  as.integer(n))
  law <- draw_law(sample(c("ordinary", "edge"), 1L))
  start <- unlist(law)
  args <- c(list(samples = samples, start = start), fit_settings_args())
  args$beta <- NULL
  s <- maybe_spoil(args, c(start = "numeric", fit_kinds[intersect(names(fit_kinds), names(args))]),
                   prob = 0.15)
  record("wtpgn_fit_batch", r_call("wtpgn_fit_batch", s$args), class = "fit", typed = s$typed)
}

# ---- the registered routines ------------------------------------------------

# A law for a raw routine: any double in every parameter.
# The arguments the R functions hand to the routines. Wrapped laws: finite
# parameters in the domain, a location within 1e15, shapes from 0.001 (the
# uniform limit below) to 1e300 (the flat-top limit above), no sharp-edged
# flat top over hundreds of turns, a tail index in [least, 10000]. The
# transforms take shapes from 1e-300 to 1000, the line law from 1e-300.
raw_wrapped_ok <- function(law, tail_from, least = 0L) {
  isTRUE(in_domain(law$mu, law$sigma, law$p, law$beta) && abs(law$mu) <= 1e15 &&
           law$beta >= 1e-3 && law$beta <= 1e300 &&
           !pelorn:::flat_top_too_wide(law$sigma, law$p, law$beta) &&
           !is.na(tail_from) && tail_from >= least && tail_from <= 10000)
}
raw_transform_ok <- function(law) {
  isTRUE(in_domain(law$mu, law$sigma, law$p, law$beta) && law$beta >= 1e-300 &&
           law$beta <= 1000)
}
raw_line_ok <- function(law) {
  isTRUE(in_domain(law$mu, law$sigma, law$p, law$beta) && law$beta >= 1e-300 &&
           law$beta <= 1e300)
}
# Fits: shapes searched or held from 0.001, finite settings, a tail index
# from 1 for binned data.
raw_fit_ok <- function(s, shapes = NULL) {
  isTRUE(s$shape_min >= 1e-3 && s$shape_min < 50 && !is.na(s$radius) && s$radius >= 0 &&
           s$tail_from >= s$grouped && s$tail_from <= 10000 && s$threads >= 1 &&
           (!s$grouped || (s$bin_width > 0 && s$bin_width <= pi && is.finite(s$bin_origin) &&
                             abs(s$bin_origin) <= 1e15)) &&
           all(!is.na(shapes) & shapes >= 1e-3 & shapes <= 1e300))
}
raw_sample_ok <- function(x) all(!is.na(x) & abs(x) <= 1e15)

raw_law <- function() {
  if (chance(0.15)) {
    law <- lapply(1:4, function(i) pick(hostile_doubles))
    names(law) <- c("mu", "sigma", "p", "beta")
    return(law)
  }
  draw_law()
}

raw_tail_from <- function() pick(c(draw_tail_from(), -1L, NA_integer_))

raw_points <- function(mu, long_n) {
  if (chance(0.008)) return(list(value = long_vector_call(long_n, if (is.finite(mu)) mu else 0),
                                 n = long_n, long = TRUE))
  x <- draw_angles(short_length(), mu)
  list(value = x, n = length(x), long = FALSE)
}

# The density or the distribution function of the law on the line; the
# multipliers are p and 1 - p as the R functions pass them, or now and then
# anything.
gen_raw_line <- function(name) {
  law <- raw_law()
  pts <- raw_points(law$mu, 1e6)
  if (pts$long) law <- long_law(law)
  right <- if (chance(0.8)) law$p else pick(hostile_doubles)
  left <- if (chance(0.8)) 1 - law$p else pick(hostile_doubles)
  cl <- raw_call(name, list(pts$value, as.integer(pts$n), law$mu, law$sigma, law$beta,
                            right, left), list(out = pts$n))
  record(name, cl, class = if (pts$long) "long" else "short",
         contract = raw_line_ok(law) && identical(right, law$p) && identical(left, 1 - law$p))
}

gen_raw_cf <- function() {
  law <- raw_law()
  n <- if (chance(0.005)) 10000L else short_length()
  if (n == 10000L) law <- long_law(law)
  t <- if (n == 10000L) call("seq", -50, 50, length.out = n) else
    vapply(seq_len(n), function(i) pick(c(runif(1L, -10, 10), 0, 1e3, 1e8, 1e300, NaN, Inf, -Inf)), 0)
  cl <- raw_call("drel_cf", list(t, n, law$mu, law$sigma, law$beta, law$p, 1 - law$p,
                                 tol <- pick(c(1e-14, 0, 1e-8, 1, NaN, -1)), pick(c(0L, 1L))),
                 list(re = n, im = n))
  record("drel_cf", cl, class = transform_class(law$beta, n == 10000L, law$sigma),
         contract = raw_transform_ok(law) && isTRUE(tol >= 1e-14 && tol <= 1e-8))
}

gen_raw_trigmom <- function() {
  law <- raw_law()
  n <- pick(c(0L, 1L, 2L, 5L, 20L, 50L))
  cl <- raw_call("drel_trigmom", list(n, law$mu, law$sigma, law$beta, law$p,
                                      tol <- pick(c(1e-14, 0, 1e-8, 1, NaN))),
                 list(re = n, im = n))
  record("drel_trigmom", cl, class = transform_class(law$beta, FALSE, law$sigma),
         contract = raw_transform_ok(law) && isTRUE(tol >= 1e-14 && tol <= 1e-8))
}

gen_raw_decay <- function() {
  law <- raw_law()
  record("drel_decay", raw_call("drel_decay", list(law$sigma, law$beta, law$p), list(out = 2L)),
         contract = isTRUE(in_domain(law$mu, law$sigma, law$p, law$beta)))
}

gen_raw_wdensity <- function() {
  law <- raw_law()
  pts <- raw_points(law$mu, 1e6)
  if (pts$long) law <- long_law(law)
  cl <- raw_call("drel_wdensity", list(pts$value, as.integer(pts$n), law$mu, law$sigma,
                                       law$beta, law$p, tail_from <- raw_tail_from(),
                                       pick(c(0L, 1L))),
                 list(out = pts$n))
  record("drel_wdensity", cl, class = if (pts$long) "long" else "short",
         contract = raw_wrapped_ok(law, tail_from))
}

gen_raw_nll <- function() {
  law <- raw_law()
  pts <- raw_points(law$mu, 1e6)
  if (pts$long) law <- long_law(law)
  cl <- raw_call("drel_nll", list(pts$value, as.integer(pts$n), law$mu, law$sigma, law$beta,
                                  law$p, tail_from <- raw_tail_from()), list(out = 1L))
  record("drel_nll", cl, class = if (pts$long) "long" else "short",
         contract = raw_wrapped_ok(law, tail_from))
}

gen_raw_wcdf <- function() {
  law <- raw_law()
  pts <- raw_points(law$mu, 1e5)
  if (pts$long) law <- long_law(law)
  x <- pts$value
  # A sorted turn now and then, for monotonicity.
  if (!pts$long && chance(0.3)) x <- sort(c(0, runif(sample(3:20, 1L), 0, two_pi), two_pi))
  n <- if (pts$long) pts$n else length(x)
  cl <- raw_call("drel_wcdf", list(x, as.integer(n), law$mu, law$sigma, law$beta, law$p,
                                   tail_from <- raw_tail_from()), list(out = n))
  record("drel_wcdf", cl, class = if (pts$long) "long" else "short",
         contract = raw_wrapped_ok(law, tail_from, 1L))
}

gen_raw_wquant <- function() {
  law <- raw_law()
  long <- chance(0.005)
  if (long) law <- long_law(law)
  u <- if (long) call("seq", 0, 1, length.out = 2000L) else {
    u <- draw_probabilities(short_length(), FALSE)
    if (chance(0.3)) u <- sort(runif(sample(3:12, 1L)))
    u
  }
  n <- if (long) 2000L else length(u)
  cl <- raw_call("drel_wquant", list(u, as.integer(n), law$mu, law$sigma, law$beta, law$p,
                                     tail_from <- raw_tail_from()), list(out = n))
  record("drel_wquant", cl, class = if (long) "long" else "short",
         contract = raw_wrapped_ok(law, tail_from, 1L))
}

gen_raw_grouped <- function() {
  law <- raw_law()
  x <- draw_sample(sample(c(0L, 1L, 5L, 30L), 1L))
  cl <- raw_call("drel_grouped_ll",
                 list(x, length(x),
                      w <- pick(c(pi / 18, pi, 0.1, two_pi / 1e6, 6e-6, 1e-300, 0, -1, NaN, Inf, 4)),
                      origin <- pick(c(0, runif(1L, -5, 5), 1e300, NaN, Inf)),
                      law$mu, law$sigma, law$beta, law$p, tail_from <- raw_tail_from()),
                 list(result = 1L))
  record("drel_grouped_ll", cl,
         contract = raw_wrapped_ok(law, tail_from, 1L) && raw_sample_ok(x) &&
           isTRUE(w > 0 && w <= pi && two_pi / w <= 1e6 && abs(origin) <= 1e15))
}

gen_raw_info <- function() {
  law <- raw_law()
  nodes <- pick(c(2000L, 2L, 3L, 1L, 0L, -1L, 101L, 10000L))
  cl <- raw_call("drel_info", list(unname(unlist(law)), pick(c(0L, 1L)),
                                   tail_from <- raw_tail_from(), nodes,
                                   threads <- pick(c(1L, 30L, int_max, 0L, -1L))),
                 list(info = 16L, cov = 16L, se = 4L))
  record("drel_info", cl, class = transform_class(law$beta, nodes >= 1e4, law$sigma),
         contract = raw_transform_ok(law) && raw_wrapped_ok(law, tail_from) &&
           nodes >= 2L && nodes <= 1e5 && threads >= 1L)
}

# Settings of a raw fit: ordinary most of the time, hostile now and then.
raw_fit_settings <- function() {
  grouped <- if (chance(0.25)) 1L else 0L
  list(grouped = grouped,
       bin_width = if (grouped) pick(c(pi / 18, pi, 0.05, 1e-300, 0, NaN, Inf)) else 0,
       bin_origin = if (grouped) pick(c(0, 1, 1e300, NaN)) else 0,
       shape_min = pick(c(0.1, 0.1, 0.1, 0.5, 1e-300, 0, -1, 19.99, 50, NaN, Inf)),
       symmetric = pick(c(0L, 0L, 1L)),
       radius = pick(c(pi, pi, 0, Inf, NaN, -1)),
       tail_from = pick(c(64L, 64L, 0L, 1L, -1L)),
       threads = pick(c(1L, 1L, 1L, 2L, 0L, -1L)))
}

raw_fit_sample <- function(n) {
  x <- draw_sample(n)
  if (chance(0.1)) x[sample.int(n, 1L)] <- pick(c(NaN, NA, Inf, -Inf, 1e300))
  x
}

gen_raw_fit <- function() {
  n <- fit_size()
  x <- raw_fit_sample(n)
  s <- raw_fit_settings()
  fixed <- if (chance(0.7)) 0 else pick(c(1, 0.3, 1e-300, 1e17, NaN, Inf, -1))
  cl <- raw_call("drel_fit", list(x, n, s$grouped, s$bin_width, s$bin_origin, s$shape_min,
                                  s$symmetric, fixed, s$radius, s$tail_from, s$threads),
                 list(result = 12L))
  record("drel_fit", cl, class = "fit",
         contract = raw_fit_ok(s, if (!identical(fixed, 0)) fixed) && raw_sample_ok(x))
}

gen_raw_profile <- function() {
  n <- pick(c(2L, 5L, 10L))
  x <- raw_fit_sample(n)
  s <- raw_fit_settings()
  betas <- pick(list(1, c(0.5, 2), c(1e-300, 1e17), c(NaN, 1), 0))
  k <- length(betas)
  cl <- raw_call("drel_profile", list(x, n, s$grouped, s$bin_width, s$bin_origin, s$shape_min,
                                      betas, k, s$symmetric, s$radius, s$tail_from,
                                      s$threads),
                 list(results = 12L * k))
  record("drel_profile", cl, class = "fit",
         contract = raw_fit_ok(s, betas) && raw_sample_ok(x))
}

gen_raw_fit_batch <- function() {
  n <- pick(c(1L, 3L, 8L))
  k <- pick(c(1L, 2L, 3L))
  x <- unlist(lapply(seq_len(k), function(i) raw_fit_sample(n)))
  s <- raw_fit_settings()
  law <- raw_law()
  start <- c(unlist(law), log(law$p) - log(law$sigma), log1p(-law$p) - log(law$sigma))
  start <- suppressWarnings(start)
  cl <- raw_call("drel_fit_batch", list(x, n, k, s$grouped, s$bin_width, s$bin_origin,
                                        s$shape_min, s$symmetric, s$radius, s$tail_from,
                                        s$threads, unname(start)),
                 list(results = 12L * k, summary = 5L))
  record("drel_fit_batch", cl, class = "fit",
         contract = raw_fit_ok(s) && raw_sample_ok(x) && raw_wrapped_ok(law, s$tail_from))
}

# ---- the registered .Call routines ----------------------------------------------

# A .Call of a registered routine, whose value the checker reads. These
# routines take any R object and answer what they cannot use with NaN or an
# empty vector, so every call is within their contract.
call_call <- function(name, inputs) as.call(c(list(as.name(".Call"), routine(name)), inputs))

# Now and then an argument of the wrong type or length in place of `good`.
call_argument <- function(good, prob = 0.1) {
  if (!chance(prob)) return(good)
  pick(c(wrong_numeric, list(numeric(0), c(0.5, 0.5), NA_real_, quote(list()))))
}

gen_call_limits <- function() record("drel_limits", call_call("drel_limits", list()))

gen_call_rate_bound <- function() {
  grouped <- pick(list(0L, 0L, 1L, FALSE, TRUE, NA, 2L, -1L, 0, "0", NULL, c(0L, 1L)))
  shape_min <- pick(c(0.5, 0.1, 0.22, 1e-3, 19.99, 49, 1e-300, 5e-324, 0, -1, NaN, Inf, xmax))
  fixed <- pick(c(0, 0, 0.3, 2, 1e-300, 5e-324, -1, NaN, Inf))
  record("drel_rate_bound",
         call_call("drel_rate_bound",
                   list(grouped, call_argument(shape_min), call_argument(fixed))))
}

gen_call_bin_counts <- function() {
  long <- chance(0.01)
  x <- if (long) long_vector_call(1e6, 1) else
    pick(list(draw_sample(sample(c(0L, 1L, 5L, 30L), 1L)), draw_angles(short_length(), 1)))
  w <- pick(c(0.5, pi / 18, 0.3, 1.9, pi, two_pi, 3 * pi, 4 * pi, 4 * pi * (1 - eps),
              two_pi / 1e6, two_pi / (1e6 + 0.5), 6e-6, 1e-300, 0, -0.5, NaN, Inf, -Inf))
  origin <- pick(c(0, 0, 0.2, runif(1L, -10, 10), -pi, 1e15, 1e300, -xmax, NaN, Inf, -Inf))
  record("drel_bin_counts",
         call_call("drel_bin_counts",
                   list(call_argument(x), call_argument(w), call_argument(origin))),
         class = if (long) "long" else "short")
}

# The options c(kind, strength), c(kind, strength, values) or c(kind,
# strength, values, from) as the penalized fits take them, and now and then
# ones they refuse (an unknown kind, a negative, zero or non-finite
# strength, values or from not a whole number from 0, a wrong length).
call_weight_rule <- function() {
  pick(list(c(0, 0), c(1, 1), c(1, 0.5), c(2, log(999)), c(2, 0.1), c(0, 0, 4), c(1, 1, 8),
            c(1, 1, 1, 1), c(1, 1, 2, 3), c(3, 1), c(1, -1), c(2, 0), c(1, NaN), c(1, Inf),
            1, c(1, 1, -1), c(1, 1, 0.5), c(1, 1, 4, -1), c(1, 1, 4, NaN), c(1, 1, 1, 1, 1),
            1L))
}

gen_call_fit_penalized <- function() {
  n <- fit_size()
  s <- raw_fit_settings()
  fixed <- if (chance(0.7)) 0 else pick(c(1, 0.3, 1e-300, NaN, -1))
  record("drel_fit_penalized",
         call_call("drel_fit_penalized",
                   list(call_argument(raw_fit_sample(n)), s$grouped, s$bin_width,
                        s$bin_origin, call_argument(s$shape_min), s$symmetric,
                        call_argument(fixed), s$radius, s$tail_from, s$threads,
                        call_weight_rule())),
         class = "fit")
}

gen_call_profile_penalized <- function() {
  s <- raw_fit_settings()
  betas <- pick(list(1, c(0.5, 2), c(NaN, 1), numeric(0)))
  record("drel_profile_penalized",
         call_call("drel_profile_penalized",
                   list(raw_fit_sample(pick(c(2L, 5L, 10L))), s$grouped, s$bin_width,
                        s$bin_origin, s$shape_min, call_argument(betas), s$symmetric,
                        s$radius, s$tail_from, s$threads, call_weight_rule())),
         class = "fit")
}

gen_call_fit_batch_penalized <- function() {
  n <- pick(c(1L, 3L, 8L))
  k <- pick(c(1L, 2L, 3L))
  x <- unlist(lapply(seq_len(k), function(i) raw_fit_sample(n)))
  s <- raw_fit_settings()
  start <- pick(list(c(1, 0.5, 0.3, 1.5, log(0.6), log(1.4)), c(0, 1, 0.5, 2, 0, 0),
                     c(NaN, 1, 0.5, 2, 0, 0), c(1, 0.5, 0.3, 1.5)))
  record("drel_fit_batch_penalized",
         call_call("drel_fit_batch_penalized",
                   list(x, call_argument(n), s$grouped, s$bin_width, s$bin_origin,
                        s$shape_min, s$symmetric, s$radius, s$tail_from, s$threads,
                        start, call_weight_rule())),
         class = "fit")
}

# The options c(weight_rule, weight_strength, width_strength, screen_values,
# screen_from) of the mixture fit, and ones it refuses (an unknown rule, a
# bound without strength, negative or non-finite strengths, summary
# settings not whole numbers, a wrong length or type).
mix_options_good <- list(c(0, 0, 0, 0, 0), c(1, 1, 1, 0, 0), c(1, 0.5, 2, 8, 10),
                         c(2, log(999), 1, 0, 0), c(0, 0, 1, 4, 0), c(1, 1, 1e300, 0, 0))
mix_options_bad <- list(c(3, 1, 1, 0, 0), c(2, 0, 1, 0, 0), c(1, -1, 1, 0, 0), c(1, 1, -1, 0, 0),
                        c(1, 1, NaN, 0, 0), c(1, 1, Inf, 0, 0), c(1, 1, 1, 0.5, 0),
                        c(1, 1, 1, -1, 0), c(1, 1, 1, 2e6, 0), c(1, 1, 1, 8, NaN),
                        c(1, 1, 1, 8, 2^31), c(1, 1, 1), c(1L, 1L, 1L, 0L, 0L), NULL)

# The mixture fit of 1 to k components: a valid small call (at most 30
# angles, k at most 3, 1 or 2 threads), or one with one to three of its
# arguments hostile: settings outside their range, k beyond what the
# sample holds or outside 1 to 50, wrong types and lengths.
gen_call_mix_fit <- function() {
  grouped <- if (chance(0.25)) 1L else 0L
  args <- list(x = raw_fit_sample(fit_size()), grouped = grouped,
               bin_width = if (grouped) pick(c(pi / 18, pi, 0.05)) else 0,
               bin_origin = if (grouped) pick(c(0, 1, -2.5)) else 0,
               k = pick(c(1L, 2L, 2L, 3L)), shape_min = pick(c(0.1, 0.1, 0.5, 1, 19.99)),
               symmetric = pick(c(0L, 0L, 1L)),
               shape_fixed = if (chance(0.8)) 0 else pick(c(1, 0.3, 2)),
               tail_from = pick(c(64L, 64L, 0L, 1L)), threads = pick(c(1L, 1L, 2L)),
               options = pick(mix_options_good), seed = as.numeric(sample.int(1e6, 1L)))
  hostile <- list(
    x = c(wrong_numeric, list(numeric(0), c(NaN, NA), c(Inf, -Inf))),
    grouped = c(wrong_flag, list(2L, -1L)),
    bin_width = c(wrong_numeric, list(1e-300, 0, NaN, Inf, -1, 1e-5, 3 * pi)),
    bin_origin = c(wrong_numeric, list(1e300, NaN, Inf)),
    k = c(wrong_index, list(8L, 0L, -1L, 51L, 50L, NA_integer_, 2)),
    shape_min = c(wrong_numeric, list(1e-300, 5e-324, 0, -1, 50, NaN, Inf)),
    symmetric = c(wrong_flag, list(2L)),
    shape_fixed = c(wrong_numeric, list(1e-300, 1e17, NaN, Inf, -1)),
    tail_from = c(wrong_index, list(-1L, 1000000L, int_max)),
    threads = c(wrong_index, list(0L, -1L, NA_integer_)),
    options = mix_options_bad,
    seed = c(wrong_numeric, list(0, 2^53 - 1, 2^53, -1, NaN, Inf, 0.5, 1L)))
  if (chance(0.4)) {
    for (name in sample(names(hostile), sample(1:3, 1L))) {
      value <- pick(hostile[[name]])
      if (is.null(value)) args[name] <- list(NULL) else args[[name]] <- value
    }
  }
  # Every m up to k is fitted from several starts, at a cost that grows
  # about as k^3: 50 components take minutes, which the R function is to
  # refuse, so such a call is checked for crashes only.
  large <- isTRUE(args$k > 16)
  record("drel_mix_fit", call_call("drel_mix_fit", unname(args)), class = "fit",
         contract = !large)
}

# The options c(rule, strength, screen_values, screen_from) of the joint
# fit of groups, as the single penalized fits take them, and ones it
# refuses.
groups_options_good <- list(c(0, 0), c(1, 1), c(1, 0.5, 8, 10), c(2, log(999)), c(0, 0, 4),
                            c(1, 1, 0, 0))
groups_options_bad <- list(c(3, 1), c(2, 0), c(1, -1), c(1, NaN), c(1, Inf), 1, c(1, 1, -1),
                           c(1, 1, 0.5), c(1, 1, 2e6), c(1, 1, 4, NaN), c(1, 1, 4, 2^31),
                           c(1, 1, 1, 1, 1), 1L, c(1L, 1L), NULL)

# The joint fit of 2 or 3 groups: a valid small call (at most 30 angles a
# group, 1 or 2 threads, each parameter shared or not), or one with one to
# three of its arguments hostile: sizes that do not add up to the sample,
# a group of none, sharing flags other than 0 and 1, settings outside
# their range, wrong types and lengths.
gen_call_groups_fit <- function() {
  sizes <- pick(c(1L, 3L, 5L, 8L, 12L, 20L, 30L), pick(c(2L, 2L, 3L)))
  grouped <- if (chance(0.25)) 1L else 0L
  args <- list(x = unlist(lapply(sizes, raw_fit_sample)), sizes = sizes, grouped = grouped,
               bin_width = if (grouped) pick(c(pi / 18, pi, 0.05)) else 0,
               bin_origin = if (grouped) pick(c(0, 1, -2.5)) else 0,
               shared = sample(0:1, 4L, replace = TRUE),
               shape_min = pick(if (grouped) c(0.5, 1, 19.99) else c(0.1, 0.5, 1, 19.99)),
               symmetric = pick(c(0L, 0L, 1L)),
               shape_fixed = if (chance(0.8)) 0 else pick(c(1, 0.3, 2)),
               radius = pick(c(pi, pi, 0.3, 0)), tail_from = pick(c(64L, 64L, 0L, 1L)),
               threads = pick(c(1L, 1L, 2L)), options = pick(groups_options_good))
  n <- length(args$x)
  hostile <- list(
    x = c(wrong_numeric, list(numeric(0), c(NaN, NA), c(Inf, -Inf))),
    sizes = c(wrong_index, list(c(sizes[-1L], sizes[1L] + 1L), c(sizes, 0L), c(0L, sizes),
                                c(n + 2L, -2L), c(sizes[-1L], NA_integer_), as.numeric(sizes),
                                n, integer(0), c(int_max, int_max))),
    grouped = c(wrong_flag, list(2L, -1L)),
    bin_width = c(wrong_numeric, list(1e-300, 0, NaN, Inf, -1, 1e-5, 3 * pi)),
    bin_origin = c(wrong_numeric, list(1e300, NaN, Inf)),
    shared = c(wrong_flag, list(c(1L, 1L, 1L, 2L), c(0L, -1L, 0L, 0L), c(1L, 0L, NA, 1L),
                                c(1, 0, 0, 1), c(TRUE, FALSE, TRUE, TRUE), integer(3), integer(5),
                                1L)),
    shape_min = c(wrong_numeric, list(1e-300, 5e-324, 0, -1, 50, NaN, Inf)),
    symmetric = c(wrong_flag, list(2L)),
    shape_fixed = c(wrong_numeric, list(1e-300, 1e17, NaN, Inf, -1)),
    radius = c(wrong_numeric, list(-1, NaN, Inf)),
    tail_from = c(wrong_index, list(-1L, 1000000L, int_max)),
    threads = c(wrong_index, list(0L, -1L, NA_integer_)),
    options = groups_options_bad)
  if (chance(0.4)) {
    for (name in sample(names(hostile), sample(1:3, 1L))) {
      value <- pick(hostile[[name]])
      if (is.null(value)) args[name] <- list(NULL) else args[[name]] <- value
    }
  }
  # Each group and the pooled sample are fitted alone first, so a call
  # costs several single fits: small shapes in bins (seconds each), tiny
  # lower bounds on the shape, fine bins and many wraps by term are
  # checked for crashes only.
  below <- function(v, b) is.numeric(v) && length(v) == 1L && isTRUE(v < b)
  binned <- isTRUE(args$grouped == 1L)
  slow <- below(args$shape_min, 0.1) || (binned && below(args$shape_min, 0.5)) ||
    (binned && below(args$bin_width, 0.05)) ||
    isTRUE(is.numeric(args$tail_from) && any(args$tail_from > 64))
  record("drel_groups_fit", call_call("drel_groups_fit", unname(args)), class = "fit",
         contract = !slow)
}

mix_sample <- function(n) if (n == 0L) numeric(0) else raw_fit_sample(n)

# The parameters of k components per column: mostly ordinary laws and
# weights, else weights and laws of every regime, and now and then a
# matrix of the wrong shape or type.
mix_params <- function() {
  k <- pick(c(1L, 2L, 3L))
  sets <- pick(c(1L, 1L, 2L, 4L))
  v <- unlist(lapply(seq_len(k * sets), function(i) {
    law <- if (chance(0.7)) draw_law("ordinary") else draw_law()
    w <- if (chance(0.8)) runif(1L) else pick(c(1, 0, 2, -0.5, NaN, Inf))
    c(w, law$mu, law$sigma, law$p, law$beta)
  }))
  m <- matrix(v, nrow = 5L * k)
  if (!chance(0.1)) return(m)
  pick(list(v, matrix(v, nrow = 1L), matrix(c(v, 1), nrow = 5L * k + 1L),
            matrix(double(0), nrow = 5L, ncol = 0L), matrix(double(0), nrow = 0L, ncol = 2L),
            matrix(as.integer(m), nrow = nrow(m)), matrix(0.5, nrow = 255L, ncol = 1L),
            quote(list()), NULL))
}

gen_call_mix_loglik <- function() {
  s <- raw_fit_settings()
  record("drel_mix_loglik",
         call_call("drel_mix_loglik",
                   list(call_argument(mix_sample(pick(c(0L, fit_size())))), s$grouped,
                        call_argument(s$bin_width, 0.03), s$bin_origin, s$tail_from,
                        mix_params(), pick(list(s$threads, 1L, 2L, NA_integer_, 1)))))
}

# The contour of the transforms resolves the flanks of the line law: its
# cost grows with the shape (0.2 s per order at 40, about 0.5 s per value
# at 1000) and at the
# extreme shapes and scales (as much at the smallest normal doubles, and
# at large arguments of a tiny shape).
transform_class <- function(beta, long = FALSE, sigma = 1) {
  beta <- suppressWarnings(as.numeric(beta))
  sigma <- suppressWarnings(as.numeric(sigma))
  extreme <- any(beta > 20 | beta < 1e-3, na.rm = TRUE) ||
    any(sigma < 1e-300 | sigma > 1e300, na.rm = TRUE)
  if (isTRUE(long) || extreme) "long" else "short"
}

# ---- the mix ----------------------------------------------------------------

# Generators and their shares of the calls, in percent. Fits cost seconds
# each, so they get a small share; everything else costs milliseconds.
generators <- list(
  drel_density = list(function() gen_raw_line("drel_density"), 4),
  drel_pdist = list(function() gen_raw_line("drel_pdist"), 4),
  drel_cf = list(gen_raw_cf, 1),
  drel_trigmom = list(gen_raw_trigmom, 1),
  drel_decay = list(gen_raw_decay, 2),
  drel_wdensity = list(gen_raw_wdensity, 6),
  drel_nll = list(gen_raw_nll, 3),
  drel_wcdf = list(gen_raw_wcdf, 6),
  drel_wquant = list(gen_raw_wquant, 4),
  drel_grouped_ll = list(gen_raw_grouped, 2.5),
  drel_info = list(gen_raw_info, 1),
  drel_fit = list(gen_raw_fit, 0.1),
  drel_profile = list(gen_raw_profile, 0.04),
  drel_fit_batch = list(gen_raw_fit_batch, 0.04),
  drel_limits = list(gen_call_limits, 0.2),
  drel_rate_bound = list(gen_call_rate_bound, 1),
  drel_bin_counts = list(gen_call_bin_counts, 2),
  drel_fit_penalized = list(gen_call_fit_penalized, 0.1),
  drel_profile_penalized = list(gen_call_profile_penalized, 0.04),
  drel_fit_batch_penalized = list(gen_call_fit_batch_penalized, 0.04),
  drel_mix_fit = list(gen_call_mix_fit, 0.1),
  drel_groups_fit = list(gen_call_groups_fit, 0.1),
  drel_mix_loglik = list(gen_call_mix_loglik, 2),
  dtpgn = list(gen_dtpgn, 4),
  ptpgn = list(gen_ptpgn, 4),
  ptpgn_grid = list(gen_ptpgn_grid, 1.5),
  qtpgn = list(gen_qtpgn, 3),
  rtpgn = list(gen_rtpgn, 2),
  dwtpgn = list(gen_dwtpgn, 7),
  dwtpgn_reference = list(function() gen_wrapped_reference("dwtpgn"), 1.5),
  pwtpgn = list(gen_pwtpgn, 7),
  pwtpgn_grid = list(gen_pwtpgn_grid, 2.5),
  pwtpgn_integral = list(gen_pwtpgn_integral, 1),
  pwtpgn_reference = list(function() gen_wrapped_reference("pwtpgn"), 1.5),
  qwtpgn = list(gen_qwtpgn, 7),
  rwtpgn = list(gen_rwtpgn, 4),
  wtpgn_loglik = list(gen_loglik, 4.5),
  tpgn_cf = list(gen_tpgn_cf, 3),
  wtpgn_moments = list(gen_moments, 2),
  wtpgn_decay = list(gen_decay, 2),
  wtpgn_info = list(gen_info, 1),
  default_threads = list(gen_default_threads, 0.2),
  wtpgn_fit = list(gen_fit, 0.12),
  wtpgn_profile = list(gen_profile, 0.04),
  wtpgn_fit_batch = list(gen_fit_batch, 0.04)
)

# The calls of one run: `n` records from the seed. Every generator gets at
# least one call, so that a short run still reaches every routine.
generate_calls <- function(n, seed) {
  set.seed(seed)
  shares <- vapply(generators, `[[`, 0, 2L)
  which_gen <- sample.int(length(generators), n, replace = TRUE, prob = shares)
  if (n >= length(generators)) which_gen[seq_along(generators)] <- seq_along(generators)
  which_gen <- sample(which_gen)
  suppressWarnings(lapply(which_gen, function(g) generators[[g]][[1L]]()))
}
