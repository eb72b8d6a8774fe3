# The characteristic function of the law on the line and the trigonometric
# moments of the wrapped law, against integrals of the density.

# E[exp(itX)] by integrating cos and sin against dtpgn, split at the
# location where the density has its kink or cusp.
cf_by_integration <- function(t, mu, sigma, p, beta) {
  part <- function(f, lower, upper) {
    integrate(f, lower, upper, rel.tol = 1e-12, abs.tol = 1e-15,
              subdivisions = 2000L)$value
  }
  re <- function(x) cos(t * x) * dtpgn(x, mu, sigma, p, beta)
  im <- function(x) sin(t * x) * dtpgn(x, mu, sigma, p, beta)
  complex(real = part(re, -Inf, mu) + part(re, mu, Inf),
          imaginary = part(im, -Inf, mu) + part(im, mu, Inf))
}

test_that("the characteristic function matches integrals of the density", {
  cases <- expand.grid(beta = c(0.7, 1, 1.5, 3), p = c(0.3, 0.5), t = c(0.5, 2))
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    got <- tpgn_cf(cs$t, mu = 0.4, sigma = 0.8, p = cs$p, beta = cs$beta)
    ref <- cf_by_integration(cs$t, 0.4, 0.8, cs$p, cs$beta)
    expect_lt(Mod(got - ref), 1e-9, label = paste(format(cs), collapse = " "))
  }
})

test_that("closed forms, symmetry and the series method", {
  t <- c(-3, -0.7, 0, 0.4, 2.5)
  # beta = 1: a two-piece Laplace law, a mixture of two exponentials.
  mu <- 0.3; sigma <- 0.9; p <- 0.3
  closed <- exp(1i * t * mu) * ((1 - p) / (1 - 1i * sigma * t / p) +
                                  p / (1 + 1i * sigma * t / (1 - p)))
  for (method in c("contour", "series")) {
    expect_lt(max(Mod(tpgn_cf(t, mu, sigma, p, 1, method = method) - closed)), 1e-13)
  }
  # The normal case: beta = 2, p = 1/2 is a normal law of variance 2 sigma^2.
  expect_lt(max(Mod(tpgn_cf(t, 0, 0.7) - exp(-t^2 * 0.7^2))), 1e-13)
  expect_identical(tpgn_cf(0, 1, 2, 0.2, 0.5), 1 + 0i)
  for (beta in c(0.6, 1.7, 4)) {
    expect_lt(max(Mod(tpgn_cf(-t, 1, 0.5, 0.3, beta) - Conj(tpgn_cf(t, 1, 0.5, 0.3, beta)))),
              1e-14)
  }
  # The series where it succeeds: moderate arguments above beta = 1, large
  # ones below.
  # At the floor of the tolerance the series refuses all but small
  # arguments, so it is asked for 1e-10 here.
  for (case in list(c(beta = 3, t = 0.8), c(beta = 1.5, t = 1.2), c(beta = 0.6, t = 6))) {
    s <- tpgn_cf(case[["t"]], 0.2, 0.6, 0.4, case[["beta"]], method = "series", tol = 1e-10)
    c <- tpgn_cf(case[["t"]], 0.2, 0.6, 0.4, case[["beta"]])
    expect_lt(Mod(s - c), 1e-9 * Mod(c), label = paste(case, collapse = " "))
  }
  expect_warning(refused <- tpgn_cf(60, 0, 1, 0.5, 3, method = "series"), "NaNs produced")
  expect_true(is.nan(Re(refused)))
})

test_that("arguments follow base R's conventions", {
  expect_identical(tpgn_cf(numeric(0)), complex(0))
  expect_warning(v <- tpgn_cf(c(1, 1), sigma = c(1, -1)), "NaNs produced")
  expect_true(is.nan(Re(v[2])) && !is.nan(Re(v[1])))
  expect_true(is.na(tpgn_cf(NA)))
  expect_error(tpgn_cf(1, tol = -1), "'tol' must be a single non-negative number")
  expect_error(tpgn_cf(1, method = "magic"), "should be one of")
  x <- matrix(c(0.1, 0.2, 0.3, 0.4), 2)
  expect_identical(dim(tpgn_cf(x)), c(2L, 2L))
})

test_that("trigonometric moments match integrals over the circle, cusps included", {
  for (beta in c(0.6, 1.4, 3)) {
    mu <- 5; sigma <- 0.7; p <- 0.35
    m <- wtpgn_moments(c(1, 2, 5), mu, sigma, p, beta)
    for (k in c(1, 2, 5)) {
      f_re <- function(x) cos(k * x) * dwtpgn(x, mu, sigma, p, beta)
      f_im <- function(x) sin(k * x) * dwtpgn(x, mu, sigma, p, beta)
      int <- function(f) {
        integrate(f, 0, mu, rel.tol = 1e-12, subdivisions = 2000L)$value +
          integrate(f, mu, 2 * pi, rel.tol = 1e-12, subdivisions = 2000L)$value
      }
      expect_lt(Mod(m$rho[[as.character(k)]] - complex(real = int(f_re), imaginary = int(f_im))),
                1e-9, label = paste("beta", beta, "k", k))
    }
  }
  m <- wtpgn_moments(c(-2, 0, 2), 1, 0.5, 0.5, 2)
  expect_identical(m$rho[["0"]], 1 + 0i)
  expect_identical(m$rho[["-2"]], Conj(m$rho[["2"]]))
})

test_that("the circular summary reads the first two moments", {
  m <- wtpgn_moments(1:2, mu = 2, sigma = 0.4, p = 0.5, beta = 2)
  s <- m$summary
  # A symmetric law: mean direction at the location, no skewness.
  expect_equal(s[["mean_direction"]], 2, tolerance = 1e-12)
  expect_lt(abs(s[["skewness"]]), 1e-10)
  expect_equal(s[["circular_variance"]], 1 - Mod(m$rho[["1"]]), tolerance = 1e-15)
  expect_equal(s[["circular_sd"]], sqrt(-2 * log(Mod(m$rho[["1"]]))), tolerance = 1e-15)
  # The wrapped normal of variance 2 sigma^2 has rho_k = exp(-k^2 sigma^2).
  expect_equal(Mod(m$rho[["1"]]), exp(-0.4^2), tolerance = 1e-12)
  # A skewed law against the same statistics of a large sample from it.
  a <- wtpgn_moments(1:2, 2, 0.1, 0.2, 1.5)$summary
  set.seed(8)
  x <- rwtpgn(2e5, 2, 0.1, 0.2, 1.5)
  m1 <- mean(exp(1i * x))
  m2 <- mean(exp(2i * x))
  V <- 1 - Mod(m1)
  expect_equal(a[["mean_direction"]], Arg(m1) %% (2 * pi), tolerance = 1e-3)
  expect_equal(a[["skewness"]], Mod(m2) * sin(Arg(m2) - 2 * Arg(m1)) / V^1.5, tolerance = 0.03)
  expect_equal(a[["kurtosis"]], (Mod(m2) * cos(Arg(m2) - 2 * Arg(m1)) - Mod(m1)^4) / V^2,
               tolerance = 0.03)
  expect_output(print(m), "mean_resultant_length")
  # A law with no spread: its direction stays on the turn, and it has no
  # shape to scale by a variance of 0.
  point <- wtpgn_moments(1:2, mu = -5e-324, sigma = 1e-300, p = 0.7, beta = 1)$summary
  expect_identical(point[c("mean_direction", "circular_variance")],
                   c(mean_direction = 0, circular_variance = 0))
  expect_true(all(is.nan(point[c("skewness", "kurtosis")])))
  expect_error(wtpgn_moments(1.5), "'k' must be a vector of whole numbers")
  expect_error(wtpgn_moments(1, sigma = -1), "positive finite 'sigma'")
})

test_that("the moments decay as the cusp says", {
  d <- wtpgn_decay(sigma = 0.8, p = 0.3, beta = 0.7)
  expect_identical(d[["exponent"]], 1.7)
  k <- c(20, 80, 320)
  ratio <- Mod(wtpgn_moments(k, 1, 0.8, 0.3, 0.7)$rho) * k^1.7 / d[["kappa"]]
  expect_lt(abs(ratio[3] - 1), abs(ratio[1] - 1))
  expect_lt(abs(ratio[3] - 1), 0.02)
  # beta = 1: both sides add, kappa = f(mu) (lambda_R + lambda_L).
  d1 <- wtpgn_decay(0.5, 0.3, 1)
  f0 <- dtpgn(0, 0, 0.5, 0.3, 1)
  expect_equal(d1[["kappa"]], f0 * (0.3 / 0.5 + 0.7 / 0.5), tolerance = 1e-14)
  expect_identical(wtpgn_decay(1, 0.5, 2)[["kappa"]], 0)
  expect_gt(wtpgn_decay(1, 0.3, 2)[["kappa"]], 0)
  both <- wtpgn_decay(c(1, 2), 0.3, 1.5)
  expect_identical(dim(both), c(2L, 2L))
  expect_warning(bad <- wtpgn_decay(1, 1.5, 2), "NaNs produced")
  expect_true(all(is.nan(bad)))
})

test_that("a decay constant whose squares overflow is still formed", {
  # kappa scales as sigma^-(beta + 1); at the smaller scale the squared sums
  # of the powers overflow while kappa itself is near 1e240.
  for (b in c(60, 61.5)) {
    small <- wtpgn_decay(7.5e-4, 0.3, b)[["kappa"]]
    ref <- wtpgn_decay(7.5e-4 * 8, 0.3, b)[["kappa"]] * 8^(b + 1)
    expect_true(is.finite(small))
    expect_equal(small, ref, tolerance = 1e-12)
  }
  # Equal rates and an even shape leave no such term at any scale.
  expect_identical(wtpgn_decay(1e-3, 0.5, 60)[["kappa"]], 0)
})
