# The grouped log-likelihood: angles reduced to [0, 2 pi), counted in bins
# of width w, bin k centred at origin + k w, the index taken modulo
# round(2 pi / w), and the counts weighted by the log of their bins'
# probabilities.

# Counts of the finite angles in each bin.
bin_counts <- function(x, w, origin) {
  m <- trunc(2 * pi / w + 0.5)
  x <- x[is.finite(x)] %% (2 * pi)
  k <- floor((x - origin) / w + 0.5) %% m
  tabulate(k + 1, nbins = m)
}

# Probability of the arc [a, a + w] from the distribution function on
# [0, 2 pi), split where the arc crosses 0. Where the lower tail is near 1
# the difference is taken of upper tails instead.
arc_from_cdf <- function(a, w, mu, sigma, p, beta) {
  a <- a %% (2 * pi)
  F <- function(q, lower = TRUE) pwtpgn(q, mu, sigma, p, beta, lower.tail = lower)
  vapply(a, function(a0) {
    b <- a0 + w
    if (b > 2 * pi) return(F(a0, FALSE) + F(b - 2 * pi))
    if (F(a0) > 0.5) F(a0, FALSE) - F(b, FALSE) else F(b) - F(a0)
  }, 0)
}

# The same arc for the wrapped normal law of standard deviation s, summed
# from pnorm over the copies of the arc.
arc_wrapped_normal <- function(a, w, mu, s, K = 40) {
  vapply(a, function(a0) {
    lo <- a0 + 2 * pi * seq(-K, K) - mu
    sum(pnorm(lo + w, sd = s) - pnorm(lo, sd = s))
  }, 0)
}

grouped_reference <- function(x, w, origin, arc) {
  counts <- bin_counts(x, w, origin)
  k <- which(counts > 0) - 1
  sum(counts[k + 1] * log(arc(k * w + origin - w / 2, w)))
}

native_grouped <- function(x, w, origin = 0, mu = 1, sigma = 0.8, beta = 1.5, p = 0.4,
                           tail_from = 64L, n = length(x)) {
  call_routine("drel_grouped_ll", as.double(x), as.integer(n), as.double(w),
               as.double(origin), mu, sigma, beta, p, as.integer(tail_from),
               out = double(1))$out
}

test_that("the grouped log-likelihood sums counts times log bin probabilities", {
  set.seed(21)
  x <- rwtpgn(300, 2, 0.7, 0.3, 1.4)
  # Angles far outside [0, 2 pi) count where they lie on the circle.
  x[1:60] <- x[1:60] + 2 * pi * sample(c(-40, -1, 1, 3, 1e4), 60, replace = TRUE)
  cases <- list(
    list(w = 2 * pi / 36, origin = 0, law = c(2, 0.7, 0.3, 1.4)),
    list(w = 2 * pi / 8, origin = -0.3, law = c(2, 0.7, 0.3, 1.4)),
    list(w = 2 * pi / 360, origin = 9.5, law = c(0.5, 1.5, 0.8, 0.6)),
    list(w = pi, origin = 1, law = c(5, 0.4, 0.5, 3)),
    list(w = pi / 3 + 0.01, origin = 0.2, law = c(6, 2, 0.6, 1)),
    # Widths that do not tile the circle: the bins overlap or leave a gap.
    list(w = 1, origin = 0, law = c(2, 0.7, 0.3, 1.4)),
    list(w = 2, origin = 3, law = c(1, 0.5, 0.45, 2.5)),
    list(w = 0.3, origin = -1, law = c(4, 3, 0.2, 0.8))
  )
  for (cs in cases) {
    law <- cs$law
    arc <- function(a, w) arc_from_cdf(a, w, law[1], law[2], law[3], law[4])
    ref <- grouped_reference(x, cs$w, cs$origin, arc)
    got <- wtpgn_loglik(x, law[1], law[2], law[3], law[4], bin_width = cs$w,
                        bin_origin = cs$origin)
    expect_equal(got, ref, tolerance = 1e-12,
                 label = sprintf("w = %g, origin = %g", cs$w, cs$origin))
  }
})

test_that("the grouped log-likelihood of a wrapped normal law is exact", {
  # beta = 2 and p = 1/2 give the kernel exp(-(x / (2 sigma))^2): a normal
  # law of standard deviation sqrt(2) sigma wrapped onto the circle.
  set.seed(22)
  x <- runif(250, -10, 20)
  for (cs in list(c(m = 8, origin = 0, mu = 1, sigma = 0.8),
                  c(m = 24, origin = -2, mu = 5.5, sigma = 0.4),
                  c(m = 180, origin = 0.01, mu = 3, sigma = 2.5),
                  c(m = 5, origin = pi, mu = 0, sigma = 0.6))) {
    w <- 2 * pi / cs[["m"]]
    arc <- function(a, w) arc_wrapped_normal(a, w, cs[["mu"]], sqrt(2) * cs[["sigma"]])
    ref <- grouped_reference(x, w, cs[["origin"]], arc)
    got <- wtpgn_loglik(x, cs[["mu"]], cs[["sigma"]], 0.5, 2, bin_width = w,
                        bin_origin = cs[["origin"]])
    expect_equal(got, ref, tolerance = 1e-12, label = paste(cs, collapse = " "))
  }
})

test_that("narrow bins approach the raw log-likelihood", {
  # With width w each bin's probability is about w times the density, so
  # the grouped value minus n log w tends to the raw one as w shrinks.
  set.seed(23)
  x <- rwtpgn(200, 1, 0.6, 0.35, 1.4)
  raw <- wtpgn_loglik(x, 1, 0.6, 0.35, 1.4)
  w <- 2 * pi / 1e6
  grouped <- wtpgn_loglik(x, 1, 0.6, 0.35, 1.4, bin_width = w)
  expect_equal(grouped - length(x) * log(w), raw, tolerance = 1e-6)
})

test_that("non-finite angles are not counted and empty samples give 0", {
  set.seed(24)
  x <- runif(50, 0, 2 * pi)
  w <- 2 * pi / 12
  base <- wtpgn_loglik(x, 1, 0.8, 0.4, 1.5, bin_width = w, bin_origin = 0.1)
  expect_identical(wtpgn_loglik(c(NA, x, NaN, Inf, -Inf), 1, 0.8, 0.4, 1.5,
                                bin_width = w, bin_origin = 0.1), base)
  for (empty in list(numeric(0), c(NA, NaN, Inf), NA)) {
    expect_identical(wtpgn_loglik(empty, 1, 0.8, 0.4, 1.5, bin_width = w), 0,
                     label = deparse(empty))
  }
  # The uniform limit of the tiniest shapes gives each bin w / (2 pi), as
  # the law just above the limit does.
  limit <- 3 * log(0.3 / (2 * pi))
  expect_identical(wtpgn_loglik(c(1, 2, 4, NA), 0, 1, 0.5, 5e-324, bin_width = 0.3), limit)
  expect_equal(wtpgn_loglik(c(1, 2, 4, NA), 0, 1, 0.5, 1.001e-3, bin_width = 0.3), limit,
               tolerance = 1e-12)
  # A bin holding angles but no probability makes the sample impossible.
  expect_identical(wtpgn_loglik(c(0, 0.01), 0, 1e-3, 0.5, 2, bin_width = pi / 4) > -Inf, TRUE)
  expect_identical(wtpgn_loglik(c(0, pi), 0, 1e-3, 0.5, 2, bin_width = pi / 4), -Inf)
})

test_that("bins follow the origin, one turn counts as none, and circular input works", {
  # With w = 2 pi / 8 and origin 0, 0.1, 0.1 + 2 pi and -0.1 share bin 0
  # and 0.5 lies in bin 1.
  w <- 2 * pi / 8
  arc <- function(a, w) arc_from_cdf(a, w, 1, 0.8, 0.4, 1.5)
  expect_equal(wtpgn_loglik(c(0.1, 0.1 + 2 * pi, -0.1, 0.5), 1, 0.8, 0.4, 1.5, bin_width = w),
               3 * log(arc(-w / 2, w)) + log(arc(w / 2, w)), tolerance = 1e-13)
  # Turning the sample, the location and the origin together changes
  # nothing but rounding.
  set.seed(25)
  x <- runif(80, 0, 2 * pi)
  expect_equal(wtpgn_loglik(x + 1.7, 2.7, 0.8, 0.4, 1.5, bin_width = w, bin_origin = 1.7),
               wtpgn_loglik(x, 1, 0.8, 0.4, 1.5, bin_width = w), tolerance = 1e-12)
  skip_if_not_installed("circular")
  cx <- circular::circular(x * 180 / pi, units = "degrees")
  corigin <- circular::circular(30, units = "degrees")
  expect_equal(wtpgn_loglik(cx, 1, 0.8, 0.4, 1.5, bin_width = w, bin_origin = corigin),
               wtpgn_loglik(x, 1, 0.8, 0.4, 1.5, bin_width = w, bin_origin = pi / 6),
               tolerance = 1e-13)
})

test_that("an angle falls in the bin of its reduced form, as in a fit", {
  # 0.05 does not divide the turn: 1e6 lies in bin 118 of its own index but
  # in bin 20 once reduced, and a fit counts reduced angles.
  x <- c(rep(1e6, 8), 0.3, 2, 4)
  for (w in c(0.05, 2 * pi / 7.6, 1)) {
    expect_equal(wtpgn_loglik(x, 1, 0.8, 0.4, 1.5, bin_width = w),
                 wtpgn_loglik(x %% (2 * pi), 1, 0.8, 0.4, 1.5, bin_width = w),
                 tolerance = 1e-14)
  }
  fit <- wtpgn_fit(x, bin_width = 0.05, beta = 1.5, threads = 1L)
  est <- coef(fit)
  expect_equal(wtpgn_loglik(x, est[["mu"]], est[["sigma"]], est[["p"]], est[["beta"]],
                            bin_width = 0.05),
               as.numeric(logLik(fit)), tolerance = 1e-10)
})

test_that("grouped parameters are checked as for raw angles", {
  w <- 2 * pi / 8
  expect_identical(wtpgn_loglik(c(1, 2), 1, 0.8, 0.4, 1.5, bin_width = NULL),
                   wtpgn_loglik(c(1, 2), 1, 0.8, 0.4, 1.5))
  expect_missing(wtpgn_loglik(1, NA, 1, 0.5, 2, bin_width = w), NA_real_)
  expect_missing(wtpgn_loglik(1, 0, NaN, 0.5, 2, bin_width = w), NaN)
  for (bad in list(list(sigma = -1), list(p = 1), list(beta = 0), list(mu = Inf))) {
    args <- modifyList(list(x = c(1, 2), mu = 0, sigma = 1, p = 0.5, beta = 2,
                            bin_width = w), bad)
    expect_warning(v <- do.call(wtpgn_loglik, args), "NaNs produced")
    expect_identical(v, NaN, label = names(bad))
  }
  expect_error(wtpgn_loglik(1, c(0, 1), 1, 0.5, 2, bin_width = w), "'mu' must be a single number")
  expect_error(wtpgn_loglik("1", 0, 1, 0.5, 2, bin_width = w), "'x' must be numeric")
})

test_that("unusable bin widths and origins are refused", {
  range <- "'bin_width' must be a single number of radians from about 6.2832e-06 .* up to pi"
  just_above_pi <- pi * (1 + .Machine$double.eps)
  for (w in list(0, -1, just_above_pi, 2 * pi, 10, NA, NaN, Inf, -Inf, c(0.1, 0.2),
                 numeric(0), "1", TRUE, 2 * pi / 1e7, 2 * pi / (1e6 + 0.6))) {
    expect_error(wtpgn_loglik(1, 0, 1, 0.5, 2, bin_width = w), range, label = deparse(w))
  }
  # The edges: two bins, and a million.
  expect_true(is.finite(wtpgn_loglik(c(1, 4), 0, 1, 0.5, 2, bin_width = pi)))
  expect_true(is.finite(wtpgn_loglik(c(1, 4), 0, 1, 0.5, 2, bin_width = 2 * pi / (1e6 + 0.4))))
  for (o in list(NA, NaN, Inf, c(0, 1), numeric(0))) {
    expect_error(wtpgn_loglik(1, 0, 1, 0.5, 2, bin_width = 1, bin_origin = o),
                 "'bin_origin' must be a single finite angle", label = deparse(o))
  }
  expect_error(wtpgn_loglik(1, 0, 1, 0.5, 2, bin_width = 1, bin_origin = "a"),
               "'bin_origin' must be numeric")
})

test_that("the native routine answers NaN for widths and counts it cannot use", {
  x <- c(0.1, 1, 2, 4.5)
  nan_cases <- list(
    list(w = 2 * pi), list(w = pi * (1 + .Machine$double.eps)), list(w = 0),
    list(w = -0.1), list(w = NaN), list(w = NA), list(w = Inf), list(w = -Inf),
    list(w = 2 * pi / (1e6 + 0.6)), list(w = 1e-300), list(w = 1, n = -1L)
  )
  for (cs in nan_cases) {
    v <- do.call(native_grouped, c(list(x), cs))
    expect_true(is.nan(v), label = deparse(cs))
  }
  arc <- function(a, w) arc_from_cdf(a, w, 1, 0.8, 0.4, 1.5)
  expect_equal(native_grouped(x, pi), grouped_reference(x, pi, 0, arc), tolerance = 1e-13)
  expect_identical(native_grouped(x, 1, n = 0L), 0)
  expect_true(is.finite(native_grouped(x, 2 * pi / (1e6 + 0.4))))
  # The law's parameters are not checked: with none of them usable every
  # bin probability is NaN, and the first bin with angles gives -Inf.
  expect_identical(native_grouped(x, 1, sigma = -1), -Inf)
  expect_identical(native_grouped(x, 1, p = 1.5), -Inf)
})
