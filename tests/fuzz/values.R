# Pools of values for the fuzz harness: ordinary draws, values at the edges
# of the law's domain, values outside it and values of the wrong type.

two_pi <- 2 * pi
eps <- .Machine$double.eps
xmax <- .Machine$double.xmax
xmin <- .Machine$double.xmin
int_max <- .Machine$integer.max

# Doubles that break careless arithmetic anywhere: missing values, infinities,
# signed zeros, subnormals, the extremes and the neighbours of 0, 1 and 2 pi.
hostile_doubles <- c(
  NaN, NA, Inf, -Inf, 0, -0, 5e-324, -5e-324, 1e-310, -1e-310, xmin, 1e-300,
  1e-100, 1e-16, 1e-15, 1e-8, 0.5, 1 - 1e-16, 1, 1 + eps, 2, pi, two_pi,
  two_pi * (1 - eps), two_pi * (1 + eps), -pi, -two_pi, 1e4, 2^53, 1e17, 1e300,
  -1e300, xmax, -xmax
)

# Values of a parameter inside the law's domain but at its edges, and values
# just outside it, for each parameter.
edge_values <- list(
  mu = c(0, -0, 1e-310, 5e-324, two_pi, -two_pi, two_pi * (1 - eps), 1e8, -1e8,
         2^53, 1e17, -1e17, 1e300, -1e300, xmax, -xmax),
  sigma = c(5e-324, 1e-310, xmin, 1e-300, 1e-100, 1e-15, 1e-8, 1e-3, 1e3, 1e8,
            1e15, 1e100, 1e300, xmax),
  p = c(5e-324, 1e-310, 1e-300, 1e-100, 1e-16, 1e-8, 1e-3, 0.5, 1 - 1e-3, 1 - 1e-8,
        1 - 1e-15, 1 - 1e-16, 1 - eps / 2),
  beta = c(5e-324, 1e-310, 1e-300, 1e-100, 1e-15, 1e-8, 0.01, 0.05, 0.1, 0.5,
           1 - 1e-15, 1, 2, 20, 100, 1e4, 1e8, 1e17, 1e300, xmax)
)
outside_values <- list(
  mu = c(NaN, NA, Inf, -Inf),
  sigma = c(0, -0, -5e-324, -1, -Inf, Inf, NaN, NA),
  p = c(0, -0, 1, 1 + eps, -5e-324, -1e-300, 2, -1, Inf, -Inf, NaN, NA),
  beta = c(0, -0, -5e-324, -1, -Inf, Inf, NaN, NA)
)

# n elements of a vector, or one element of a list (which may be NULL).
pick <- function(pool, n = 1L) {
  if (is.list(pool)) return(pool[[sample.int(length(pool), 1L)]])
  pool[sample.int(length(pool), n, replace = TRUE)]
}
chance <- function(prob) runif(1L) < prob
log_uniform <- function(lo, hi, n = 1L) exp(runif(n, log(lo), log(hi)))

# One value of a parameter in a regime: "ordinary" inside the domain where
# every invariant applies, "edge" at the extremes of the domain, "outside"
# beyond it, "wild" from everything at once.
parameter_value <- function(name, regime) {
  if (regime == "wild") {
    regime <- sample(c("ordinary", "edge", "outside", "hostile"), 1L,
                     prob = c(0.3, 0.35, 0.2, 0.15))
  }
  switch(regime,
         ordinary = switch(name,
                           mu = pick(c(runif(1L, -10, 10), 0, pi, two_pi, runif(1L, 0, two_pi))),
                           sigma = log_uniform(1e-3, 1e3),
                           p = runif(1L, 1e-3, 1 - 1e-3),
                           beta = log_uniform(0.05, 100)),
         edge = pick(edge_values[[name]]),
         outside = pick(outside_values[[name]]),
         hostile = pick(hostile_doubles))
}

# The parameters of one law. A call is mostly ordinary, or ordinary with one
# or two parameters at an edge, or wild.
law_regime <- function() sample(c("ordinary", "edge", "wild"), 1L, prob = c(0.35, 0.4, 0.25))

draw_law <- function(regime = law_regime()) {
  names <- c("mu", "sigma", "p", "beta")
  reg <- setNames(rep(if (regime == "wild") "wild" else "ordinary", 4L), names)
  if (regime == "edge") reg[sample(names, sample(1:2, 1L))] <- "edge"
  law <- lapply(names, function(n) parameter_value(n, reg[[n]]))
  names(law) <- names
  law
}

# Whether a law lies where the value invariants apply to the raw routines:
# sigma in [1e-3, 1e3], p in [1e-3, 1 - 1e-3], beta in [0.05, 100] and a
# location within 1e15 (beyond it doubles are more than 0.1 apart, and the
# location has no position on the circle).
ordinary_law <- function(mu, sigma, p, beta) {
  !is.na(mu) & abs(mu) <= 1e15 & !is.na(sigma) & sigma >= 1e-3 & sigma <= 1e3 &
    !is.na(p) & p >= 1e-3 & p <= 1 - 1e-3 & !is.na(beta) & beta >= 0.05 & beta <= 100
}

# The law's stated domain: finite parameters, sigma > 0, 0 < p < 1, beta > 0.
in_domain <- function(mu, sigma, p, beta) {
  is.finite(mu) & is.finite(sigma) & is.finite(p) & is.finite(beta) &
    sigma > 0 & p > 0 & p < 1 & beta > 0
}

# Angles at which a law is evaluated: uniform on a turn or a few turns, near
# the location (on either side of the cusp, down to subnormal distances),
# and hostile ones.
draw_angles <- function(n, mu) {
  centre <- if (is.finite(mu) && abs(mu) < 1e15) mu else 0
  near <- c(-1, -1e-3, -1e-8, -1e-15, -1e-300, -5e-324, 0, 5e-324, 1e-300, 1e-15,
            1e-8, 1e-3, 1)
  vapply(seq_len(n), function(i) {
    switch(sample(c("turn", "turns", "near", "hostile"), 1L, prob = c(0.4, 0.15, 0.25, 0.2)),
           turn = runif(1L, 0, two_pi),
           turns = runif(1L, -20, 20),
           near = centre + pick(near),
           hostile = pick(hostile_doubles))
  }, 0)
}

draw_probabilities <- function(n, log.p) {
  u <- vapply(seq_len(n), function(i) {
    switch(sample(c("uniform", "tiny", "edge", "hostile"), 1L, prob = c(0.45, 0.15, 0.25, 0.15)),
           uniform = runif(1L),
           tiny = pick(c(log_uniform(1e-300, 1e-3), 1 - log_uniform(1e-16, 1e-3))),
           edge = pick(c(0, -0, 1, 5e-324, 1e-310, 1e-300, 1e-16, 0.5, 1 - 1e-16,
                         1 - eps / 2)),
           hostile = pick(c(NaN, NA, -1e-300, 1 + eps, 2, -1, Inf, -Inf)))
  }, 0)
  if (!log.p) return(u)
  out <- suppressWarnings(log(u))
  # Log probabilities far below any double probability, and just above 0.
  swap <- runif(n) < 0.2
  out[swap] <- pick(c(-1e-300, -5e-324, -745, -1e5, -1e300, -xmax, -Inf, 1e-300, 1), sum(swap))
  out
}

# The index from which a wrap series tests its tail: the default mostly,
# the smallest ones, and now and then so large that no tail test comes.
draw_tail_from <- function() {
  if (chance(0.06)) return(pick(c(1000000L, int_max)))
  pick(c(64L, 64L, 64L, 64L, 0L, 1L, 2L, 8L, 1000L))
}

# Vector lengths: mostly short, sometimes empty.
short_length <- function() sample(c(0L, 1L, 1L, 2L, 3L, 5L, 8L, 12L), 1L)

# A long vector as an expression, so that a finding prints as a short
# reproducible call: a fine grid over a few turns with hostile values mixed in.
long_vector_call <- function(n, centre = 0) {
  n <- as.integer(n)
  grid <- call("seq", centre - 10, centre + 10, length.out = n - 16L)
  call("c", call("rep_len", c(NaN, 0, 5e-324, 1e-310, two_pi, -0, 1e300, xmax), 8L), grid,
       c(-1e300, centre, centre + 1e-300, centre - 1e-300, Inf, -Inf, NA, 1e17))
}

# Arguments of the wrong type for numeric and logical arguments, as
# expressions so that each prints as it was given.
wrong_numeric <- list(
  "1", NULL, quote(list(1)), 1i, TRUE, quote(factor("a")), quote(as.raw(1)),
  quote(sum), quote(globalenv()), quote(data.frame(a = 1)), quote(as.Date("2020-01-01")),
  quote(structure(1, class = "circular")),
  quote(structure(1, class = "circular", circularp = list(units = "grads"))),
  quote(structure(1, class = "circular", circularp = list(units = "degrees", zero = NA))),
  quote(structure(1, class = "circular", circularp = "radians")),
  quote(structure(c(90, 180), class = "circular",
                  circularp = list(units = "degrees", zero = 0, rotation = "clock"))),
  quote(structure(c(12, 3), circularp = list(units = "hours", zero = pi, rotation = "counter"))),
  quote(matrix(1:4, 2L)), c(a = 1, b = 2), 1:3, NA, quote(c(NA, NaN)), quote(integer(0))
)
wrong_flag <- list(NA, "TRUE", 1, quote(c(TRUE, FALSE)), NULL, quote(logical(0)), 0L)
wrong_index <- list(-1, 1.5, NA, Inf, "64", 2^31, quote(c(1L, 2L)), NULL, -0, 1e300, TRUE)
