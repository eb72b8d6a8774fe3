laws <- data.frame(mu = c(0.7, 2, -1, 5, 0.3, 3, 1, 4),
                   sigma = c(1, 0.3, 2.5, 0.8, 20, 0.5, 0.05, 3),
                   p = c(0.5, 0.2, 0.85, 0.35, 0.6, 0.1, 0.7, 0.4),
                   beta = c(2, 0.4, 1, 3, 0.3, 8, 1.5, 0.7))
steps <- c(1e-3, 0.5, 1.9, 3, 4.5, 6, 2 * pi - 1e-3)
describe <- function(l) paste(names(l), unlist(l), collapse = " ")

test_that("pwtpgn is the integral of the density over the arc, in either tail", {
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    for (from in c(0, 2.5, -7)) {
      q <- from + steps
      lower <- vapply(q, function(b) integrate_density(from, b, l$mu, l$sigma, l$p, l$beta), 0)
      upper <- vapply(q, function(a) {
        integrate_density(a, from + 2 * pi, l$mu, l$sigma, l$p, l$beta)
      }, 0)
      label <- paste(describe(l), "from", from)
      F <- pwtpgn(q, l$mu, l$sigma, l$p, l$beta, from = from)
      S <- pwtpgn(q, l$mu, l$sigma, l$p, l$beta, from = from, lower.tail = FALSE)
      expect_lt(max(abs(F - lower)), 1e-12, label = label)
      # Both tails keep their relative accuracy where they are small.
      expect_lt(max_relative_error(F, lower), 1e-12, label = label)
      expect_lt(max_relative_error(S, upper), 1e-12, label = label)
      lF <- pwtpgn(q, l$mu, l$sigma, l$p, l$beta, from = from, log.p = TRUE)
      lS <- pwtpgn(q, l$mu, l$sigma, l$p, l$beta, from = from, lower.tail = FALSE,
                   log.p = TRUE)
      expect_lt(max(abs(lF - log(lower))), 1e-12, label = label)
      expect_lt(max(abs(lS - log(upper))), 1e-12, label = label)
    }
  }
})

test_that("pwtpgn rises from 0 at the start of the turn to 1 at its end", {
  grid <- seq(0, 2 * pi, length.out = 2001)
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    for (from in c(0, 1.3)) {
      F <- pwtpgn(from + grid, l$mu, l$sigma, l$p, l$beta, from = from)
      expect_identical(F[c(1, 2001)], c(0, 1), label = describe(l))
      expect_false(is.unsorted(F), label = describe(l))
      expect_true(all(F >= 0 & F <= 1), label = describe(l))
      S <- pwtpgn(from + grid, l$mu, l$sigma, l$p, l$beta, from = from, lower.tail = FALSE)
      expect_identical(S[c(1, 2001)], c(1, 0), label = describe(l))
      expect_false(is.unsorted(rev(S)), label = describe(l))
      expect_lt(max(abs(F + S - 1)), 1e-14, label = describe(l))
    }
  }
})

test_that("angles outside the turn are reduced modulo 2 pi, the turn's end is 1", {
  law <- list(mu = 2, sigma = 0.7, p = 0.3, beta = 1.5)
  P <- function(q, ...) do.call(pwtpgn, c(list(q), law, list(...)))
  inside <- c(0.2, 1.5, 3, 5.9)
  expect_equal(P(inside + 2 * pi * c(1, -1, 3, -5)), P(inside), tolerance = 1e-13)
  # Whole turns land on the start of the turn, except its own end.
  expect_identical(P(2 * pi * c(-2, -1, 0, 1, 2, 5)), c(0, 0, 0, 1, 0, 0))
  expect_identical(P(c(-0.5, 7)), P(c(2 * pi - 0.5, 7 - 2 * pi)))
  # The end of a turn computed in floating point still gives the whole turn.
  for (from in c(-11.3, -1, 0.1, 1, 2.5, 100, 1e4)) {
    expect_identical(P(from + 2 * pi, from = from), 1, label = paste("from", from))
    expect_identical(P(from, from = from), 0, label = paste("from", from))
    expect_identical(P(from + 2 * pi, from = from, lower.tail = FALSE), 0)
  }
  expect_equal(P(c(1, 4), from = 3), P(c(1 + 2 * pi, 4), from = 3))
})

test_that("from moves the start of the turn", {
  # The arc from `from` to q is the arc from 0 to q - from with mu - from.
  q <- c(0.3, 2, 4.4, 6)
  for (from in c(-4, 0.5, 3, 40)) {
    expect_equal(pwtpgn(q + from, 1.2, 0.6, 0.75, 0.8, from = from),
                 pwtpgn(q, 1.2 - from, 0.6, 0.75, 0.8), tolerance = 1e-12)
  }
  # The arcs from 0 to 2 and from 2 to 5 make the arc from 0 to 5.
  a <- pwtpgn(2, 1, 0.8, 0.3, 2.5)
  b <- pwtpgn(5, 1, 0.8, 0.3, 2.5, from = 2)
  expect_equal(a + b, pwtpgn(5, 1, 0.8, 0.3, 2.5), tolerance = 1e-14)
  # The half turn below the copy of mu at mu + 2 pi holds the weight when the
  # law is too narrow to reach further.
  expect_equal(pwtpgn(1 + pi, 1, 0.05, 0.3, 2, from = 1, lower.tail = FALSE), 0.3,
               tolerance = 1e-14)
  expect_equal(pwtpgn(0, 0, 0.5, 0.5, 2, from = -pi), 0.5, tolerance = 1e-14)
})

test_that("the wrapped normal case agrees with circular's distribution function", {
  skip_if_not_installed("circular")
  q <- c(0.5, 1.7, 3, 4.2, 6)
  for (sigma in c(0.4, 1, 2)) {
    ours <- pwtpgn(q, 1.2, sigma, 0.5, 2)
    peer <- circular::pwrappednormal(circular::circular(q), circular::circular(1.2),
                                     rho = exp(-sigma^2), from = circular::circular(0))
    expect_lt(max(abs(ours - peer)), 1e-8, label = paste("sigma", sigma))
  }
})

test_that("log probabilities stay finite where the probabilities underflow", {
  # A narrow law: far from mu one copy of the law on the line dominates, and
  # its normal tails are closed forms.
  s <- sqrt(2) * 0.03
  q <- c(0.5, 1, 2)
  ref <- pnorm(q, pi, s, log.p = TRUE) +
    log1p(-exp(pnorm(0, pi, s, log.p = TRUE) - pnorm(q, pi, s, log.p = TRUE)))
  expect_equal(pwtpgn(q, pi, 0.03, 0.5, 2, log.p = TRUE), ref, tolerance = 1e-13)
  q <- c(4.5, 5, 6)
  expect_equal(pwtpgn(q, pi, 0.03, 0.5, 2, lower.tail = FALSE, log.p = TRUE),
               pnorm(q, pi, s, lower.tail = FALSE, log.p = TRUE), tolerance = 1e-13)
  # Two-piece Laplace: the log of a far tail is linear in the distance. The
  # arc [0, 1] lies in the upper tail of the copy at mu - 2 pi, at distance
  # pi - 2 to pi - 1 from it; every other copy is negligible.
  p <- 0.3
  sigma <- 1e-4
  expect_equal(pwtpgn(1, pi + 2, sigma, p, 1, log.p = TRUE),
               log(1 - p) - p / sigma * (pi - 2) + log1p(-exp(-p / sigma)), tolerance = 1e-13)
  # The mirror image: the arc [2 pi - 1, 2 pi] in the lower tail of the copy at
  # mu + 2 pi.
  expect_equal(pwtpgn(2 * pi - 1, pi - 2, sigma, p, 1, lower.tail = FALSE, log.p = TRUE),
               log(p) - (1 - p) / sigma * (pi - 2) + log1p(-exp(-(1 - p) / sigma)),
               tolerance = 1e-13)
  # Near 1 the log comes from the other arc: log(1 - S) is -S for tiny S.
  q <- pi + 9.4 * s
  ref <- -pnorm(q, pi, s, lower.tail = FALSE)
  expect_lt(abs(pwtpgn(q, pi, 0.03, 0.5, 2, log.p = TRUE) / ref - 1), 1e-12)
  ref <- -pnorm(-q, -pi, s)
  expect_lt(abs(pwtpgn(-q, -pi, 0.03, 0.5, 2, from = -2 * pi, lower.tail = FALSE,
                       log.p = TRUE) / ref - 1), 1e-12)
})

test_that("small upper arcs keep their relative accuracy for small weights", {
  # A weight so small that 1 - (1 - p) is inexact, with a scale small
  # enough to make that matter: above mu the law is close to a Laplace law
  # of rate 10 and mass 1 - p, wrapped.
  p <- 1e-10
  q <- c(1.5, 2, 3, 4, 6.28)
  k <- 0:50
  ref <- (1 - p) * vapply(q, function(t) {
    sum(exp(-10 * (t - 1 + 2 * pi * k)) - exp(-10 * (2 * pi - 1 + 2 * pi * k)))
  }, 0)
  S <- pwtpgn(q, 1, p / 10, p, 1, lower.tail = FALSE)
  expect_lt(max_relative_error(S, ref), 1e-12)
  # Its upper quantiles keep at least the absolute accuracy of the probability.
  v <- c(1e-3, 0.2, 0.9)
  x <- qwtpgn(v, 1, p / 10, p, 1, lower.tail = FALSE)
  expect_lt(max(abs(pwtpgn(x, 1, p / 10, p, 1, lower.tail = FALSE) - v)), 1e-14)
  for (p in c(1e-10, 1e-3, 0.3, 1 - 1e-9)) {
    up <- vapply(q, function(a) integrate_density(a, 2 * pi, 1, 0.5, p, 1.5), 0)
    expect_lt(max_relative_error(pwtpgn(q, 1, 0.5, p, 1.5, lower.tail = FALSE), up), 1e-12,
              label = paste("p", p))
  }
})

test_that("qwtpgn inverts pwtpgn in both tails and on the log scale", {
  u <- c(0, 1e-300, 1e-20, 1e-6, 0.01, 0.3, 0.5, 0.77, 0.999, 1 - 1e-12, 1)
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    for (from in c(0, -2)) {
      P <- function(q, ...) pwtpgn(q, l$mu, l$sigma, l$p, l$beta, from = from, ...)
      Q <- function(u, ...) qwtpgn(u, l$mu, l$sigma, l$p, l$beta, from = from, ...)
      label <- paste(describe(l), "from", from)
      x <- Q(u)
      expect_true(all(x >= from & x <= from + 2 * pi), label = label)
      expect_identical(x[c(1, length(u))], c(from, from + 2 * pi), label = label)
      expect_false(is.unsorted(x), label = label)
      # Rounding the angle to a double moves the probability by the density
      # times half a unit in the last place of the angle: that much slack on
      # top of the accuracy of the distribution function.
      slack <- function(x) 2 * .Machine$double.eps * abs(x) * dwtpgn(x, l$mu, l$sigma, l$p, l$beta)
      expect_true(all(abs(P(x) - u) <= 1e-12 * u + slack(x)), label = label)
      xs <- Q(u, lower.tail = FALSE)
      expect_true(all(abs(P(xs, lower.tail = FALSE) - u) <= 1e-12 * u + slack(xs)),
                  label = label)
      # On the log scale, each tail's probabilities near 1 go through the
      # other, small arc.
      xl <- Q(log(u), log.p = TRUE)
      expect_true(all(abs(P(xl) - u) <= 1e-12 * u + slack(xl)), label = label)
      xu <- Q(log(u), lower.tail = FALSE, log.p = TRUE)
      expect_true(all(abs(P(xu, lower.tail = FALSE) - u) <= 1e-12 * u + slack(xu)),
                  label = label)
    }
  }
})

test_that("log probabilities near 0 give quantiles through the other tail", {
  # log(1 - 1e-30) rounds to -1e-30: the upper probability is 1 - 1e-30,
  # which only the lower arc of probability 1e-30 can resolve.
  x <- qwtpgn(-1e-30, 1, 0.4, 0.3, 2, lower.tail = FALSE, log.p = TRUE)
  expect_lt(abs(pwtpgn(x, 1, 0.4, 0.3, 2) / 1e-30 - 1), 1e-12)
  expect_lt(abs(pwtpgn(x, 1, 0.4, 0.3, 2, log.p = TRUE) - log(1e-30)), 1e-12)
})

test_that("a box-like law has linear arc probabilities inside its box", {
  # Shape 500 with rate 10 on both sides is flat to within 1e-22 for
  # |x - mu| <= 0.09, with the density 10 / (2 Gamma(1 + 1/500)) there.
  level <- 5 / gamma(1 + 1 / 500)
  q <- c(1.95, 2, 2.04)
  expect_equal(pwtpgn(q, 2, 0.05, 0.5, 500, lower.tail = FALSE),
               0.5 - (q - 2) * level, tolerance = 1e-13)
  expect_equal(pwtpgn(q, 2, 0.05, 0.5, 500), 0.5 + (q - 2) * level, tolerance = 1e-13)
  expect_equal(qwtpgn(c(0.3, 0.6), 2, 0.05, 0.5, 500, lower.tail = FALSE),
               2 + (0.5 - c(0.3, 0.6)) / level, tolerance = 1e-13)
})

test_that("qwtpgn gives the closed-form quantiles of special cases", {
  # Two-piece Laplace with a narrow scale: the weight sits at mu and the
  # tails are exponential.
  p <- 0.3
  expect_equal(qwtpgn(p, pi, 0.01, p, 1), pi, tolerance = 1e-14)
  expect_equal(qwtpgn(p / 2, pi, 0.01, p, 1), pi - log(2) * 0.01 / (1 - p), tolerance = 1e-13)
  expect_equal(qwtpgn((1 - p) / 2, pi, 0.01, p, 1, lower.tail = FALSE),
               pi + log(2) * 0.01 / p, tolerance = 1e-13)
  # A symmetric law splits the turn centred on mu in half at mu.
  expect_equal(qwtpgn(0.5, 2, 3, 0.5, 0.7, from = 2 - pi), 2, tolerance = 1e-13)
})

test_that("missing values, invalid arguments and recycling follow base R", {
  expect_missing(pwtpgn(c(1, NA, NaN))[2:3], c(NA_real_, NaN))
  expect_missing(qwtpgn(c(0.5, NA, NaN))[2:3], c(NA_real_, NaN))
  expect_missing(pwtpgn(1, from = c(NA, NaN)), c(NA_real_, NaN))
  expect_missing(qwtpgn(0.5, mu = c(NA, NaN)), c(NA_real_, NaN))
  expect_missing(pwtpgn(NA), NA_real_)
  expect_missing(qwtpgn(NA), NA_real_)
  invalid <- list(sigma = c(0, -1, Inf), p = c(0, 1, -0.2, 1.5), beta = c(0, -2, Inf),
                  mu = c(Inf, -Inf), from = c(Inf, -Inf))
  for (name in names(invalid)) {
    for (value in invalid[[name]]) {
      args <- c(list(c(0.5, 1)), setNames(list(value), name))
      expect_warning(v <- do.call(pwtpgn, args), "NaNs produced")
      expect_true(all(is.nan(v)), label = paste("pwtpgn", name, value))
      expect_warning(v <- do.call(qwtpgn, args), "NaNs produced")
      expect_true(all(is.nan(v)), label = paste("qwtpgn", name, value))
    }
  }
  expect_warning(v <- pwtpgn(c(1, Inf, -Inf)), "NaNs produced")
  expect_identical(is.nan(v), c(FALSE, TRUE, TRUE))
  expect_warning(v <- qwtpgn(c(-0.1, 0.5, 1.1)), "NaNs produced")
  expect_identical(is.nan(v), c(TRUE, FALSE, TRUE))
  expect_warning(v <- qwtpgn(c(0.1, -1), log.p = TRUE), "NaNs produced")
  expect_identical(is.nan(v), c(TRUE, FALSE))
  expect_identical(qwtpgn(-Inf, log.p = TRUE), 0)
  expect_identical(qwtpgn(0, log.p = TRUE, from = 1), 1 + 2 * pi)
  # Rows with the same parameters are grouped: results match one call each.
  q <- seq(-3, 9, length.out = 12)
  fr <- c(0, 1, 0)
  sig <- c(1, 0.4, 1, 3)
  whole <- pwtpgn(q, mu = 0.2, sigma = sig, p = c(0.3, 0.6), beta = 1.5, from = fr,
                  lower.tail = FALSE)
  one <- mapply(function(q, s, p, f) pwtpgn(q, 0.2, s, p, 1.5, from = f, lower.tail = FALSE),
                q, rep_len(sig, 12), rep_len(c(0.3, 0.6), 12), rep_len(fr, 12))
  expect_identical(whole, one)
  u <- seq(0, 1, length.out = 12)
  whole <- qwtpgn(u, mu = c(1, 2, 3), sigma = sig, from = fr)
  one <- mapply(function(u, m, s, f) qwtpgn(u, m, s, from = f),
                u, rep_len(c(1, 2, 3), 12), rep_len(sig, 12), rep_len(fr, 12))
  expect_identical(whole, one)
  expect_identical(pwtpgn(numeric(0)), numeric(0))
  expect_identical(qwtpgn(0.5, from = numeric(0)), numeric(0))
  m <- matrix(1:6 / 7, 2, dimnames = list(c("a", "b"), NULL))
  expect_identical(dimnames(pwtpgn(m)), dimnames(m))
  expect_identical(dim(qwtpgn(m)), dim(m))
  expect_identical(names(qwtpgn(c(a = 0.1, b = 0.2))), c("a", "b"))
})

test_that("bad argument types stop with a message naming the argument", {
  expect_error(pwtpgn("1"), "'q' must be numeric")
  expect_error(qwtpgn("0.5"), "'prob' must be numeric")
  expect_error(pwtpgn(1, from = "0"), "'from' must be numeric")
  expect_error(qwtpgn(0.5, beta = list(2)), "'beta' must be numeric")
  expect_error(pwtpgn(1, lower.tail = NA), "'lower.tail' must be TRUE or FALSE")
  expect_error(qwtpgn(0.5, log.p = 1), "'log.p' must be TRUE or FALSE")
  expect_error(pwtpgn(1, tail_from = 2.5), "'tail_from' must be a single whole number")
  expect_error(qwtpgn(0.5, tail_from = -3L), "'tail_from' must be a single whole number")
})
