# The information matrix against one computed here from the density, and
# the standard errors of fits against the spread of real fits.

# Information per observation by integrating outer products of central
# finite-difference scores of dwtpgn over one period, split at mu.
info_by_integration <- function(par, h = 1e-5) {
  ll <- function(x, q) dwtpgn(x, q[1], q[2], q[3], q[4], log = TRUE)
  steps <- h * c(min(par[2], 1), par[2], min(par[3], 1 - par[3]), par[4])
  score <- function(x, a) {
    up <- par; up[a] <- up[a] + steps[a]
    dn <- par; dn[a] <- dn[a] - steps[a]
    (ll(x, up) - ll(x, dn)) / (2 * steps[a])
  }
  J <- matrix(0, 4, 4)
  for (a in 1:4) for (b in a:4) {
    f <- function(x) score(x, a) * score(x, b) * dwtpgn(x, par[1], par[2], par[3], par[4])
    v <- integrate(f, par[1] - pi, par[1], rel.tol = 1e-10, subdivisions = 2000L)$value +
      integrate(f, par[1], par[1] + pi, rel.tol = 1e-10, subdivisions = 2000L)$value
    J[a, b] <- J[b, a] <- v
  }
  dimnames(J) <- list(c("mu", "sigma", "p", "beta"), c("mu", "sigma", "p", "beta"))
  J
}

test_that("the information matches an integral of squared scores", {
  for (par in list(c(1, 0.6, 0.35, 1.8), c(4, 1.2, 0.5, 3), c(2, 0.5, 0.7, 1.2))) {
    got <- wtpgn_info(par[1], par[2], par[3], par[4])$information
    ref <- info_by_integration(par)
    expect_lt(max(abs(got - ref)) / max(abs(ref)), 1e-5, label = paste(par, collapse = " "))
    expect_identical(got, t(got))
  }
})

test_that("symmetry, a held weight and the sample size", {
  r <- wtpgn_info(1, 0.7, 0.5, 2.5, n = 50)
  J <- r$information
  # At p = 1/2 the law is symmetric about mu: the scores of mu and p are
  # odd there, those of sigma and beta even, so their products integrate
  # to 0.
  scale <- sqrt(outer(diag(J), diag(J)))
  for (pair in list(c("mu", "sigma"), c("mu", "beta"), c("p", "sigma"), c("p", "beta"))) {
    expect_lt(abs(J[pair[1], pair[2]]) / scale[pair[1], pair[2]], 1e-6,
              label = paste(pair, collapse = "-"))
  }
  expect_equal(r$covariance %*% J * 50, diag(4), tolerance = 1e-8, ignore_attr = TRUE)
  expect_equal(r$se, sqrt(diag(r$covariance)))
  r2 <- wtpgn_info(1, 0.7, 0.5, 2.5, n = 100)
  expect_equal(r2$covariance, r$covariance / 2, tolerance = 1e-14)
  held <- wtpgn_info(1, 0.7, 0.3, 2.5, fixed_p = TRUE)
  expect_identical(rownames(held$information), c("mu", "sigma", "beta"))
  full <- wtpgn_info(1, 0.7, 0.3, 2.5)$information
  expect_equal(held$information, full[c(1, 2, 4), c(1, 2, 4)], tolerance = 1e-14)
  expect_error(wtpgn_info(1, -1, 0.5, 2), "positive finite 'sigma'")
  expect_error(wtpgn_info(1, 1, 0.5, 2, n = 0), "'n' must be")
  expect_error(wtpgn_info(1, 1, 0.5, 2, nodes = 1), "'nodes' must be")
})

test_that("standard errors agree with the spread of real fits", {
  # Thirty fits to compare with: run by make test, not in a CRAN check.
  skip_on_cran()
  # A regular law with a smooth top, and fits whose shapes stay above 1.
  truth <- c(mu = 2, sigma = 0.8, p = 0.4, beta = 2.2)
  n <- 120
  set.seed(77)
  samples <- replicate(30, rwtpgn(n, truth[[1]], truth[[2]], truth[[3]], truth[[4]]))
  batch <- wtpgn_fit_batch(samples, truth, shape_min = 1.2, threads = 2)
  se <- wtpgn_info(truth[[1]], truth[[2]], truth[[3]], truth[[4]], n = n)$se
  spread <- batch$summary[c("sd_mu", "sd_sigma", "sd_p", "sd_beta")]
  # 30 samples estimate a standard deviation to about 13 %; the allowance
  # covers that and the finite-sample departure from the asymptotic value.
  expect_equal(unname(spread), unname(se), tolerance = 0.4)
})

test_that("fits have a covariance, intervals and standard errors in their summary", {
  set.seed(3)
  x <- rwtpgn(150, mu = 1, sigma = 0.6, p = 0.35, beta = 2)
  fit <- wtpgn_fit(x, beta = 2, threads = 1)
  v <- vcov(fit)
  expect_identical(rownames(v), c("mu", "sigma", "p"))
  info <- wtpgn_info(fit$estimate[["mu"]], fit$estimate[["sigma"]], fit$estimate[["p"]], 2)
  expect_equal(v, solve(info$information[1:3, 1:3]) / 150, tolerance = 1e-10)
  ci <- confint(fit)
  expect_identical(rownames(ci), c("mu", "sigma", "p"))
  expect_true(all(ci[, 1] < fit$estimate[1:3] & fit$estimate[1:3] < ci[, 2]))
  s <- summary(fit)
  expect_equal(s$coefficients$se[1:3], unname(sqrt(diag(v))))
  expect_true(is.na(s$coefficients$se[4]))
  expect_output(print(s), "std. error")
  sym <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
  expect_identical(rownames(vcov(sym)), c("mu", "sigma"))
  # A cusp at or below 1/2: the location's standard error is flagged.
  cusp <- wtpgn_fit(x[1:60], beta = 0.4, threads = 2)
  expect_output(print(summary(cusp)), "not finite")
  expect_warning(confint(cusp), "unreliable")
})

test_that("the shape's interval from the profile brackets the estimate", {
  set.seed(4)
  x <- rwtpgn(120, mu = 1, sigma = 0.6, p = 0.4, beta = 2)
  fit <- wtpgn_fit(x, shape_min = 1.2, threads = 2)
  # The grid stops at the lower bound of the search, so the lower end may
  # be beyond it: NA, with a warning.
  ci <- suppressWarnings(confint(fit, method = "profile", n = 7))
  expect_identical(rownames(ci), "beta")
  b <- fit$estimate[["beta"]]
  expect_true(is.na(ci[1]) || ci[1] < b)
  expect_true(is.na(ci[2]) || b < ci[2])
  expect_error(confint(wtpgn_fit(x, beta = 2, threads = 1), method = "profile"),
               "searched shape")
  expect_error(confint(fit, parm = "kappa"), "'parm' must name free parameters")
})

test_that("a flat top with a sharp edge has an information", {
  # Beyond the edges the density underflows and the scores are differences
  # of logs far below any double's: such nodes add nothing.
  d <- sapply(c(94, 95, 96), function(b) diag(wtpgn_info(0, 0.01, 0.5, b)$information))
  expect_true(all(is.finite(d)))
  # The location, scale and weight are told better as the edges sharpen.
  expect_true(all(d[1:3, 1] < d[1:3, 2] & d[1:3, 2] < d[1:3, 3]))
})
