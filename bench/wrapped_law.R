# dwtpgn and pwtpgn against the circular package's wrapped normal, the law
# they reduce to at beta = 2 and p = 1/2 (with standard deviation
# sqrt(2) sigma), each checked against a reference computed here from dnorm
# and pnorm; then the time of dwtpgn and pwtpgn over scales and shapes.
suppressPackageStartupMessages(library(pelorn))
# The circular package is called through its namespace: attaching it would
# mask stats::sd and stats::var for the rest of the script.
if (!requireNamespace("circular", quietly = TRUE)) {
  stop("the circular package is needed; 'make deps' installs it")
}

two_pi <- 2 * pi
mu <- 1  # an angle inside the turn, away from where the cdf starts
peer_scales <- c(0.3, 1, 3)
peer_sizes <- c(1e3, 1e5)
grid_scales <- c(0.3, 1, 20)
grid_shapes <- c(0.5, 1, 2, 3)
grid_size <- 1e4
repeats <- 5
# The elapsed clock ticks in milliseconds, so short calls are timed in
# batches at least this long, in seconds.
min_batch <- 0.1
# Seconds an entry may spend on repeats: the peer's distribution function
# integrates numerically at each angle and takes seconds per call at 1e5
# angles, and such a call is timed once.
budget <- 1.5

now <- function() proc.time()[["elapsed"]]

# Values of each fs[[i]](xs[[i]]) and the median time of one call in
# nanoseconds per angle. The first call gives the values and warms the
# function up; it is also the time of a call too long to repeat. The rest are
# timed in turns, one batch of each function per round, so that a slow spell
# of a shared machine falls on all of them alike and their ratios hold.
# Collecting garbage before each batch keeps one batch's garbage out of the
# next one's time.
measure <- function(fs, xs) {
  k <- length(fs)
  values <- vector("list", k)
  first <- numeric(k)
  for (i in seq_len(k)) {
    gc()
    start <- now()
    values[[i]] <- fs[[i]](xs[[i]])
    first[i] <- now() - start
  }
  inner <- pmax(1, ceiling(min_batch / pmax(first, 1e-3)))
  times <- rep(list(numeric(0)), k)
  active <- first < budget
  while (any(active)) {
    for (i in which(active)) {
      gc()
      start <- now()
      for (j in seq_len(inner[i])) fs[[i]](xs[[i]])
      times[[i]] <- c(times[[i]], (now() - start) / inner[i])
    }
    active <- active & lengths(times) < repeats & vapply(times, sum, 0) * inner < budget
  }
  lapply(seq_len(k), function(i) {
    n <- length(xs[[i]])
    if (length(times[[i]]) == 0L) {
      return(list(value = values[[i]], ns = first[i] / n * 1e9, repeats = 1L))
    }
    list(value = values[[i]], ns = median(times[[i]]) / n * 1e9,
         repeats = length(times[[i]]))
  })
}

max_rel_err <- function(value, reference) {
  keep <- reference != 0
  max(abs(value[keep] - reference[keep]) / reference[keep])
}

# Wraps on either side beyond which every term underflows: at 40 standard
# deviations the normal density is below e^-800.
wrap_count <- function(sd) ceiling(40 * sd / two_pi) + 2

# The wrapped normal density as a direct sum over wraps, the smallest terms
# first so that they are not lost against the largest.
reference_density <- function(x, mu, sd) {
  K <- wrap_count(sd)
  out <- numeric(length(x))
  for (k in K:1) {
    out <- out + dnorm(x + two_pi * k, mu, sd) + dnorm(x - two_pi * k, mu, sd)
  }
  out + dnorm(x, mu, sd)
}

# Gauss-Legendre nodes and weights on [-1, 1]: Newton's method on the
# Legendre polynomial from the usual starting guesses, the polynomial and its
# derivative by the three-term recurrence.
gauss_legendre <- function(m) {
  z <- cos(pi * (seq_len(m) - 0.25) / (m + 0.5))
  for (iter in 1:100) {
    p0 <- rep(1, m)
    p1 <- z
    for (j in 2:m) {
      p2 <- ((2 * j - 1) * z * p1 - (j - 1) * p0) / j
      p0 <- p1
      p1 <- p2
    }
    dp <- m * (z * p1 - p0) / (z^2 - 1)
    step <- p1 / dp
    z <- z - step
    if (max(abs(step)) < 1e-17) break
  }
  list(nodes = z, weights = 2 / ((1 - z^2) * dp^2))
}
legendre <- gauss_legendre(16)

# Normal probability of [a, a + w] (w > 0) as a difference of two tails on
# the side away from the location, so that pieces far out keep their
# relative precision. A piece much smaller than the tail it is cut from
# would lose digits to the subtraction; there the density is nearly constant
# across the piece, and a 16-point Gauss-Legendre rule gives it to rounding.
# The width comes on its own because a + w is rounded to the spacing of
# doubles near a, which for a = 2 pi k is a relative error of 1e-16 / w in
# the width of a narrow piece; the rule uses w itself.
normal_piece <- function(a, w, mu, sd) {
  b <- a + w
  below <- b <= mu
  above <- a >= mu
  hi <- lo <- numeric(length(a))
  hi[below] <- pnorm(b[below], mu, sd)
  lo[below] <- pnorm(a[below], mu, sd)
  hi[above] <- pnorm(a[above], mu, sd, lower.tail = FALSE)
  lo[above] <- pnorm(b[above], mu, sd, lower.tail = FALSE)
  across <- !below & !above
  # Across the location the piece is 1 minus both outer tails.
  hi[across] <- 1
  lo[across] <- pnorm(a[across], mu, sd) + pnorm(b[across], mu, sd, lower.tail = FALSE)
  piece <- hi - lo
  lossy <- which(hi > 8 * piece)
  if (length(lossy)) {
    half <- w[lossy] / 2
    mid <- a[lossy] + half
    sums <- numeric(length(lossy))
    for (j in seq_along(legendre$nodes)) {
      sums <- sums + legendre$weights[j] * dnorm(mid + half * legendre$nodes[j], mu, sd)
    }
    piece[lossy] <- half * sums
  }
  piece
}

# Probability of the arc from 0 to q under the wrapped normal: the sum over
# wraps of the normal probability of [2 pi k, 2 pi k + q], smallest first.
reference_cdf <- function(q, mu, sd) {
  K <- wrap_count(sd)
  piece <- function(k) normal_piece(rep(two_pi * k, length(q)), q, mu, sd)
  out <- numeric(length(q))
  for (k in K:1) out <- out + piece(k) + piece(-k)
  out + piece(0)
}

# The peer warns at every call with plain numbers that it coerces them to
# circular objects; a user would see the warning, the benchmark only times it.
quiet <- function(expr) suppressWarnings(expr)

set.seed(1)
rows <- list()
for (n in peer_sizes) {
  x <- runif(n, 0, two_pi)
  x_circ <- circular::circular(x)
  mu_circ <- circular::circular(mu)
  zero_circ <- circular::circular(0)
  for (sigma in peer_scales) {
    sd <- sqrt(2) * sigma
    # The peer measures its distribution function from mu - pi unless told;
    # from = 0 matches pwtpgn's default.
    cases <- list(
      density = list(
        reference = reference_density(x, mu, sd),
        ours = function(x) dwtpgn(x, mu, sigma, 0.5, 2),
        objects = function(xc) circular::dwrappednormal(xc, mu_circ, sd = sd),
        numeric = function(x) quiet(circular::dwrappednormal(x, mu, sd = sd))),
      cdf = list(
        reference = reference_cdf(x, mu, sd),
        ours = function(x) pwtpgn(x, mu, sigma, 0.5, 2),
        objects = function(xc) {
          circular::pwrappednormal(xc, mu_circ, sd = sd, from = zero_circ)
        },
        numeric = function(x) quiet(circular::pwrappednormal(x, mu, sd = sd, from = 0))))
    for (fun in names(cases)) {
      case <- cases[[fun]]
      timed <- measure(list(case$ours, case$objects, case$numeric), list(x, x_circ, x))
      ours <- timed[[1]]
      objects <- timed[[2]]
      numeric <- timed[[3]]
      rows[[length(rows) + 1L]] <- data.frame(
        "function" = fun, sigma = sigma, n = format(n, scientific = TRUE),
        "pelorn ns" = ours$ns, "circular ns (obj)" = objects$ns,
        "circular ns (num)" = numeric$ns,
        "obj/pelorn" = objects$ns / ours$ns, "num/pelorn" = numeric$ns / ours$ns,
        "pelorn rel err" = max_rel_err(ours$value, case$reference),
        "circular rel err" = max(max_rel_err(as.numeric(objects$value), case$reference),
                                 max_rel_err(as.numeric(numeric$value), case$reference)),
        "peer reps" = min(objects$repeats, numeric$repeats),
        check.names = FALSE)
    }
  }
}
peer <- do.call(rbind, rows)
peer <- peer[order(peer[["function"]], peer$sigma, peer$n), ]

grid <- list()
for (sigma in grid_scales) {
  for (beta in grid_shapes) {
    x <- runif(grid_size, 0, two_pi)
    timed <- measure(list(function(x) dwtpgn(x, mu, sigma, 0.5, beta),
                          function(x) pwtpgn(x, mu, sigma, 0.5, beta)), list(x, x))
    d <- timed[[1]]
    p <- timed[[2]]
    grid[[length(grid) + 1L]] <- data.frame(
      sigma = sigma, beta = beta, "dwtpgn ns" = d$ns, "pwtpgn ns" = p$ns,
      check.names = FALSE)
  }
}
grid <- do.call(rbind, grid)

# One row of each table per line.
options(width = 200)
cat(sprintf(paste0(
  "R %s, circular %s; wrapped normal, mu = %g, beta = 2, p = 0.5, sd = sqrt(2) sigma\n",
  "angles uniform on [0, 2 pi), cdf from 0; ns per angle, median of up to %d repeats\n",
  "(peer reps: the peer's repeats; a call longer than %g s is timed once)\n",
  "circular obj: circular objects made beforehand; num: plain numbers\n",
  "rel err: against sums over wraps of dnorm and of pnorm differences ",
  "(narrow pieces by quadrature)\n"),
  getRversion(), utils::packageVersion("circular"), mu, repeats, budget))
print(format(peer, digits = 3), row.names = FALSE)

cat(sprintf("\npelorn over scales and shapes, p = 0.5, mu = %g, %g angles uniform on [0, 2 pi), ns per angle\n",
            mu, grid_size))
print(format(grid, digits = 3), row.names = FALSE)
