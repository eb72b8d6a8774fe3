angles <- c(-3, 0, 0.7, 2, 3.9, 6.1, 13)

# Moderate laws reach close to the rounding of the result; narrow, wide-
# tailed and box-like laws, whose densities vary over many orders of
# magnitude, a little less.
moderate <- expand.grid(sigma = c(0.5, 1, 20), beta = c(0.5, 1, 2, 3),
                        p = c(0.15, 0.5, 0.8))
elsewhere <- rbind(
  expand.grid(sigma = c(0.3, 1, 20), beta = c(0.3, 8), p = c(0.15, 0.5, 0.8)),
  expand.grid(sigma = 0.3, beta = c(0.5, 1, 2, 3), p = c(0.15, 0.8))
)

test_that("the density is the sum over wraps of the law on the line", {
  check <- function(laws, tol) {
    for (i in seq_len(nrow(laws))) {
      l <- laws[i, ]
      ref <- wrapped_sum(angles, 0.7, l$sigma, l$p, l$beta)
      # Points whose density underflows are left to the test in logs.
      ok <- ref > 1e-290
      for (tail_from in c(0L, 64L, 1000L)) {
        d <- dwtpgn(angles, 0.7, l$sigma, l$p, l$beta, tail_from = tail_from)
        expect_lt(max_relative_error(d[ok], ref[ok]), tol,
                  label = paste(names(l), unlist(l), "tail_from", tail_from, collapse = " "))
      }
    }
  }
  check(moderate, 1e-14)
  check(elsewhere, 1e-12)
})

test_that("log densities stay accurate where the density underflows", {
  laws <- expand.grid(sigma = c(0.05, 0.3), beta = c(2, 3, 8), p = c(0.15, 0.5, 0.8))
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    ref <- wrapped_log_sum(angles, 0.7, l$sigma, l$p, l$beta)
    ld <- dwtpgn(angles, 0.7, l$sigma, l$p, l$beta, log = TRUE)
    expect_lt(max(abs(ld - ref) / pmax(1, abs(ref))), 1e-13,
              label = paste(names(l), unlist(l), collapse = " "))
  }
  # Closed form far from a narrow wrapped normal law: one copy dominates.
  expect_equal(dwtpgn(pi, 0, 0.01, 0.5, 2, log = TRUE),
               dnorm(pi, 0, sqrt(2) * 0.01, log = TRUE) + log(2), tolerance = 1e-14)
})

test_that("the density integrates to 1 over every turn", {
  laws <- data.frame(mu = c(0.7, 2, -1, 5, 0.3, 3),
                     sigma = c(1, 0.3, 2.5, 0.8, 20, 0.5),
                     p = c(0.5, 0.2, 0.85, 0.35, 0.6, 0.1),
                     beta = c(2, 0.4, 1, 3, 0.6, 8))
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    for (a in c(0, -2.2, 4, 31)) {
      total <- integrate_density(a, a + 2 * pi, l$mu, l$sigma, l$p, l$beta)
      expect_equal(total, 1, tolerance = 1e-12,
                   label = paste(names(l), unlist(l), "from", a, collapse = " "))
    }
  }
})

test_that("shape 2 with weight 1/2 is the wrapped normal law", {
  skip_if_not_installed("circular")
  x <- c(0, 0.4, 1.5, 3, 4.4, 6)
  for (sigma in c(0.2, 0.7, 1.5, 3)) {
    s <- sqrt(2) * sigma
    d <- dwtpgn(x, mu = 1.2, sigma = sigma, p = 0.5, beta = 2)
    # The narrow law's density falls to 1e-26 here, where the rounding of
    # the exponent alone costs some 1e-14 in relative terms.
    expect_lt(max_relative_error(d, wrapped_normal(x, 1.2, s)),
              if (sigma < 0.5) 1e-13 else 1e-14,
              label = paste("sum of dnorm, sigma", sigma))
    # circular parameterises by rho, the mean resultant length exp(-s^2 / 2);
    # its truncated sum is accurate to about 1e-10 in absolute terms.
    peer <- circular::dwrappednormal(circular::circular(x), circular::circular(1.2),
                                     rho = exp(-sigma^2))
    expect_lt(max(abs(d - as.numeric(peer))), 1e-9,
              label = paste("circular, sigma", sigma))
  }
})

test_that("the density is periodic and reflects with the law", {
  x <- c(0.1, 1, 2.5, 4, 6)
  d <- dwtpgn(x, 1, 0.9, 0.3, 1.4)
  expect_equal(dwtpgn(x + 2 * pi * c(-3, 1, 5, -1, 40), 1, 0.9, 0.3, 1.4), d,
               tolerance = 1e-13)
  expect_equal(dwtpgn(-x, -1, 0.9, 0.7, 1.4), d, tolerance = 1e-14)
  expect_equal(dwtpgn(x + 0.5, 1.5, 0.9, 0.3, 1.4), d, tolerance = 1e-14)
})

test_that("the log-likelihood is the sum of the log-densities", {
  set.seed(3)
  x <- runif(40, -1, 8)
  cases <- list(c(1, 0.9, 0.3, 1.4), c(5, 0.1, 0.7, 3), c(0, 15, 0.5, 0.4))
  for (cs in cases) {
    ll <- wtpgn_loglik(x, cs[1], cs[2], cs[3], cs[4])
    expect_equal(ll, sum(dwtpgn(x, cs[1], cs[2], cs[3], cs[4], log = TRUE)),
                 tolerance = 1e-13, label = paste(cs, collapse = " "))
  }
  expect_identical(wtpgn_loglik(numeric(0), 1, 1, 0.5, 2), 0)
  expect_missing(wtpgn_loglik(c(1, NA, NaN), 1, 1, 0.5, 2), NA_real_)
  expect_missing(wtpgn_loglik(c(1, NaN), 1, 1, 0.5, 2), NaN)
  expect_missing(wtpgn_loglik(1, NA, 1, 0.5, 2), NA_real_)
  expect_missing(wtpgn_loglik(1, 0, NaN, 0.5, 2), NaN)
  for (bad in list(list(sigma = -1), list(p = 1), list(beta = 0), list(mu = Inf),
                   list(x = c(1, Inf)))) {
    args <- modifyList(list(x = c(1, 2), mu = 0, sigma = 1, p = 0.5, beta = 2), bad)
    expect_warning(v <- do.call(wtpgn_loglik, args), "NaNs produced")
    expect_identical(v, NaN, label = names(bad))
  }
  expect_error(wtpgn_loglik(1, c(0, 1), 1, 0.5, 2), "'mu' must be a single number")
  expect_error(wtpgn_loglik(1, 0, numeric(0), 0.5, 2), "'sigma' must be a single number")
  expect_error(wtpgn_loglik("1", 0, 1, 0.5, 2), "'x' must be numeric")
  expect_error(wtpgn_loglik(1, 0, 1, "a", 2), "'p' must be numeric")
  expect_error(wtpgn_loglik(1, 0, 1, 0.5, 2, tail_from = -1), "'tail_from' must be")
})

test_that("missing values, invalid parameters and recycling follow base R", {
  expect_missing(dwtpgn(c(NA, NaN, 1))[1:2], c(NA_real_, NaN))
  expect_missing(dwtpgn(1, mu = c(NA, NaN)), c(NA_real_, NaN))
  expect_missing(dwtpgn(NA), NA_real_)
  # An infinite angle has no position on the circle.
  expect_warning(d <- dwtpgn(c(1, Inf, -Inf)), "NaNs produced")
  expect_identical(is.nan(d), c(FALSE, TRUE, TRUE))
  invalid <- list(sigma = c(0, -1, Inf), p = c(0, 1, -0.2, 1.5), beta = c(0, -2, Inf),
                  mu = c(Inf, -Inf))
  for (name in names(invalid)) {
    for (value in invalid[[name]]) {
      args <- c(list(c(0.5, 1)), setNames(list(value), name))
      expect_warning(d <- do.call(dwtpgn, args), "NaNs produced")
      expect_true(all(is.nan(d)), label = paste(name, value))
      expect_warning(d <- do.call(dwtpgn, c(args, log = TRUE)), "NaNs produced")
      expect_true(all(is.nan(d)), label = paste(name, value, "log"))
    }
  }
  # Rows with the same parameters are grouped: results match one call each.
  x <- seq(-3, 9, length.out = 12)
  mu <- c(0, 2, 0)
  sig <- c(1, 0.4, 1, 3)
  whole <- dwtpgn(x, mu = mu, sigma = sig, p = 0.3, beta = c(1.5, 0.7))
  one <- mapply(function(x, m, s, b) dwtpgn(x, m, s, 0.3, b), x, rep_len(mu, 12),
                rep_len(sig, 12), rep_len(c(1.5, 0.7), 12))
  expect_identical(whole, one)
  expect_identical(dwtpgn(numeric(0)), numeric(0))
  expect_identical(dwtpgn(1, sigma = numeric(0)), numeric(0))
  m <- matrix(1:6 / 3, 2, dimnames = list(c("a", "b"), NULL))
  expect_identical(dim(dwtpgn(m)), dim(m))
  expect_identical(dimnames(dwtpgn(m, log = TRUE)), dimnames(m))
  expect_identical(names(dwtpgn(c(a = 1, b = 2))), c("a", "b"))
})

test_that("tail_from is a whole number and every value of it gives the density", {
  x <- c(0.2, 3, 5.5)
  ref <- dwtpgn(x, 1, 2, 0.3, 0.6)
  for (tail_from in list(0, 1L, 7, 64L, 1e4)) {
    expect_equal(dwtpgn(x, 1, 2, 0.3, 0.6, tail_from = tail_from), ref, tolerance = 1e-14,
                 label = paste("tail_from", tail_from))
  }
  bad <- list(-1, 1.5, NA, NaN, Inf, 10001, .Machine$integer.max, "64", c(1, 2),
              integer(0), TRUE)
  for (tail_from in bad) {
    expect_error(dwtpgn(1, tail_from = tail_from), "'tail_from' must be a single whole number",
                 label = deparse(tail_from))
  }
})

test_that("bad argument types stop with a message naming the argument", {
  expect_error(dwtpgn("1"), "'x' must be numeric")
  expect_error(dwtpgn(1, mu = "0"), "'mu' must be numeric")
  expect_error(dwtpgn(1, sigma = list(1)), "'sigma' must be numeric")
  expect_error(dwtpgn(1, p = NULL), "'p' must be numeric, not NULL")
  expect_error(dwtpgn(1, beta = factor(2)), "'beta' must be numeric")
  expect_error(dwtpgn(1, log = NA), "'log' must be TRUE or FALSE")
  expect_error(dwtpgn(1, log = c(TRUE, TRUE)), "'log' must be TRUE or FALSE")
})
