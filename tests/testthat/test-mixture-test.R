# The bootstrap tests of mixture fits: the number of components and the
# goodness of fit, and this law's mixture in the comparison.

two_modes <- function(n, seed) {
  set.seed(seed)
  c(rwtpgn_mix(n, c(0.55, 0.45), mu = c(1, 4), sigma = 0.25, p = 0.5, beta = 2))
}

test_that("the test of k0 against k0 + 1 components refits each sample twice", {
  skip_on_cran()
  x <- two_modes(60, 1)
  set.seed(7)
  t1 <- wtpgn_mix_test(x, k0 = 1, R = 9, threads = 2, seed = 3)
  # The statistic from fits made independently: the single law's own fit
  # and the two-component mixture with the same seed.
  single <- wtpgn_fit(x, threads = 2)
  mix <- wtpgn_mix(x, k = 2, threads = 2, seed = 3)
  expect_equal(unname(t1$statistic), 2 * (mix$loglik - single$loglik), tolerance = 1e-9)
  expect_equal(t1$p.value, (1 + sum(t1$boot_statistic >= t1$statistic)) /
                 (length(t1$boot_statistic) + 1))
  # Two clear modes: no sample drawn from one law comes near.
  expect_equal(t1$p.value, 0.1)
  expect_length(t1$boot_statistic, 9L)
  expect_equal(unname(t1$parameter), c(1, 2, 9))
  # R's generator draws the samples, so set.seed repeats the test.
  set.seed(7)
  expect_identical(wtpgn_mix_test(x, k0 = 1, R = 9, threads = 1, seed = 3)$boot_statistic,
                   t1$boot_statistic)
})

test_that("the goodness of fit of a mixture is Watson's statistic against its distribution", {
  skip_on_cran()
  x <- two_modes(50, 2)
  fit <- wtpgn_mix(x, k = 2, threads = 2, seed = 1)
  r <- fit$radians
  u <- sort(pwtpgn_mix(x %% (2 * pi), r$weight / sum(r$weight), r$mu, r$sigma, r$p, r$beta))
  n <- length(u)
  watson <- sum((u - (2 * seq_len(n) - 1) / (2 * n))^2) + 1 / (12 * n) - n * (mean(u) - 0.5)^2
  set.seed(3)
  g <- wtpgn_gof(fit, R = 9, threads = 2)
  expect_equal(unname(g$statistic), watson, tolerance = 1e-12)
  expect_length(g$boot_statistic, 9L)
  expect_true(g$p.value > 0.1)
  expect_match(g$method, "2 component")
})

test_that("the comparison sets this law's mixture beside the von Mises mixture", {
  skip_on_cran()
  x <- two_modes(80, 4)
  cmp <- wtpgn_compare(x, models = c("von Mises mixture", "wtpgn mixture"), k = 2, threads = 2)
  row <- cmp[cmp$model == "wtpgn mixture", ]
  expect_equal(row$df, 9)
  expect_equal(row$loglik, wtpgn_mix(x, k = 2, threads = 2, seed = 1)$loglik)
  expect_equal(attr(cmp, "fits")[["wtpgn mixture"]]$k, 2L)
})

test_that("bad arguments of the tests say what to change", {
  x <- two_modes(30, 5)
  expect_error(wtpgn_mix_test(x, k0 = 0), "'k0'", class = "pelorn_argument_error")
  expect_error(wtpgn_mix_test(x, k0 = 1.5), "'k0'", class = "pelorn_argument_error")
  expect_error(wtpgn_mix_test(x, R = 0), "'R'", class = "pelorn_argument_error")
  fit <- wtpgn_mix(x, k = 2, threads = 1, seed = 1)
  expect_error(wtpgn_gof(fit, R = 0), "'R'", class = "pelorn_argument_error")
})
