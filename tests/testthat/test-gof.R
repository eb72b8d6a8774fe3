# Goodness-of-fit tests of a fit: the statistic of the sample against the
# fitted distribution function, computed here from a direct sum over wraps
# of the law on the line and the statistics of the circular package; the
# bootstrap p-value under the null and against a law that is wrong.

# The probability of the arc from 0 to x, x in [0, 2 pi), under the wrapped
# law: the sum over turns k of the line law's probability of
# [2 pi k, x + 2 pi k].
wrapped_cdf_by_sum <- function(x, mu, sigma, p, beta, turns = 40) {
  k <- 2 * pi * (-turns:turns)
  vapply(x, function(xi) {
    sum(ptpgn(xi + k, mu, sigma, p, beta) - ptpgn(k, mu, sigma, p, beta))
  }, 0)
}

# u_i = F(x_i) at the fit. A weight near 1 (a one-sided law) has lost its
# digits to rounding, so the arc is then taken from the reflected law (angle
# to minus angle, weight 1 - p from the log-rates): F(x) is that law's
# probability of the arc from 2 pi - x to 2 pi.
reference_u <- function(fit) {
  x <- fit$data %% (2 * pi)
  est <- fit$estimate
  W <- fit$log_rates[["right"]]
  I <- fit$log_rates[["left"]]
  if (W <= I) {
    return(wrapped_cdf_by_sum(x, est[["mu"]], est[["sigma"]], est[["p"]], est[["beta"]]))
  }
  1 - wrapped_cdf_by_sum(2 * pi - x, -est[["mu"]], est[["sigma"]], plogis(I - W),
                         est[["beta"]])
}

test_that("the statistics are Watson's U2 and Kuiper's V of the fitted F(x)", {
  skip_if_not_installed("circular")
  set.seed(41)
  fits <- list(
    weight_below_half = wtpgn_fit(rwtpgn(25, 1, 0.6, 0.3, 1.5), beta = 1.5, threads = 1,
                                  penalty = "none"),
    weight_above_half = wtpgn_fit(rwtpgn(25, 5, 0.6, 0.75, 1.5), beta = 1.5, threads = 1,
                                  penalty = "none"),
    # All angles below 1: the fit is a one-sided law whose weight rounds
    # near 1 and whose right side is as steep as the search allows.
    one_sided = wtpgn_fit(1 - abs(rnorm(25, 0, 0.5)), shape_min = 1.2, threads = 2,
                          penalty = "none")
  )
  expect_lt(fits$weight_below_half$estimate[["p"]], 0.5)
  expect_gt(fits$weight_above_half$estimate[["p"]], 0.5)
  expect_true(fits$one_sided$at_bound[["rate"]])
  expect_gt(fits$one_sided$log_rates[["right"]] - fits$one_sided$log_rates[["left"]], 20)
  for (name in names(fits)) {
    fit <- fits[[name]]
    n <- fit$n
    u <- circular::circular(2 * pi * reference_u(fit))
    # The circular package reports Stephens' modified forms: undo them.
    watson <- circular::watson.test(u, dist = "uniform")$statistic
    watson <- watson / (1 + 0.8 / n) + 0.1 / n - 0.1 / n^2
    kuiper <- circular::kuiper.test(u)$statistic / (sqrt(n) + 0.155 + 0.24 / sqrt(n))
    u2 <- wtpgn_gof(fit, R = 1, threads = 1)$statistic
    v <- wtpgn_gof(fit, R = 1, statistic = "kuiper", threads = 1)$statistic
    expect_equal(u2, c(U2 = watson), tolerance = 1e-7, label = name)
    expect_equal(v, c(V = kuiper), tolerance = 1e-7, label = name)
  }
})

test_that("p-values are close to uniform when the law is the right one", {
  # A Monte Carlo study of p-values: run by make test, not in a CRAN check.
  skip_on_cran()
  # Refits with the shape searched (one batch) and with the shape held (one
  # fit at a time). A bootstrap that left out the estimation, scoring each
  # sample against the original fit, gives a mean p-value near 0.8 here;
  # the mean of 20 uniform p-values has a spread of about 0.065.
  settings <- list(
    list(statistic = "watson", fit = list(symmetric = TRUE, shape_min = 1.5)),
    list(statistic = "kuiper", fit = list(symmetric = TRUE, beta = 2))
  )
  set.seed(20)
  for (s in settings) {
    p <- replicate(20, {
      x <- rwtpgn(30, mu = 2, sigma = 0.7, p = 0.5, beta = 2)
      fit <- do.call(wtpgn_fit, c(list(x, threads = 2), s$fit))
      wtpgn_gof(fit, R = 19, statistic = s$statistic, threads = 2)$p.value
    })
    label <- paste(s$statistic, if (is.null(s$fit$beta)) "shape searched" else "shape held")
    expect_true(all(p >= 1 / 20 & p <= 1), label = label)
    expect_lte(sum(p <= 0.1), 7, label = label)
    expect_gt(mean(p), 0.32, label = label)
    expect_lt(mean(p), 0.72, label = label)
  }
})

test_that("two clusters fitted by one unimodal law are rejected", {
  set.seed(2)
  y <- c(rwtpgn(20, 0.5, 0.2), rwtpgn(20, 3.5, 0.2))
  searched <- wtpgn_fit(y, symmetric = TRUE, shape_min = 1.5, threads = 2)
  held <- wtpgn_fit(y, symmetric = TRUE, beta = 2, threads = 2)
  for (g in list(wtpgn_gof(searched, R = 39, threads = 2),
                 wtpgn_gof(held, R = 39, statistic = "kuiper", threads = 2))) {
    expect_lt(g$p.value, 0.05)
  }
})

test_that("each bootstrap sample is scored against its own refit", {
  # The refits are checked against fits of the same simulated samples by
  # wtpgn_fit with the fit's settings; the samples are those of simulate()
  # from the same seed, and neither depends on the thread count. The
  # sample is large enough for a regular (not one-sided) fit, whose
  # maximum the batch's search from the estimate and wtpgn_fit's own
  # search both find.
  set.seed(9)
  x <- rwtpgn(40, 1, 0.5, 0.4, 2)
  settings <- list(searched = list(shape_min = 1.5),
                   symmetric = list(shape_min = 1.5, symmetric = TRUE),
                   held = list(beta = 2, symmetric = TRUE))
  for (name in names(settings)) {
    fit <- do.call(wtpgn_fit, c(list(x, threads = 1), settings[[name]]))
    set.seed(3)
    one <- wtpgn_gof(fit, R = 6, threads = 1)
    set.seed(3)
    two <- wtpgn_gof(fit, R = 6, threads = 2)
    expect_identical(one, two, label = name)
    set.seed(3)
    refitted <- vapply(simulate(fit, nsim = 6), function(y) {
      refit <- do.call(wtpgn_fit, c(list(y, threads = 1), settings[[name]]))
      wtpgn_gof(refit, R = 1, threads = 1)$statistic
    }, 0)
    expect_equal(one$boot_statistic, unname(refitted), tolerance = 1e-6, label = name)
    expect_equal(one$p.value, (1 + sum(refitted >= one$statistic)) / 7, label = name)
    expect_identical(one$failed, 0L)
  }
  expect_s3_class(one, "htest")
  expect_identical(one$parameter, c(R = 6L))
  expect_output(print(one), "data:  fit\nU2 = [0-9.e-]+, R = 6, p-value = ")
})

test_that("the arguments are checked", {
  set.seed(4)
  x <- rwtpgn(20, 1, 0.6, 0.5, 2)
  fit <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
  expect_error(wtpgn_gof(x), "'fit' must be a fit from wtpgn_fit\\(\\) or wtpgn_mix\\(\\), not numeric")
  expect_error(wtpgn_gof(list(estimate = 1)), "'fit' must be a fit .* not list")
  failed <- fit
  failed$radians[["sigma"]] <- NaN
  expect_error(wtpgn_gof(failed), "the fit failed")
  for (bad in list(0, 1.5, -1, NA, Inf, "10", c(10, 20), NULL)) {
    expect_error(wtpgn_gof(fit, R = bad), "'R' must be a single whole number",
                 label = deparse(bad))
  }
  expect_error(wtpgn_gof(fit, R = 2^31), "'R' is too large")
  expect_error(wtpgn_gof(fit, statistic = "anderson"), "'arg' should be one of")
  expect_error(wtpgn_gof(fit, threads = 0), "'threads' must be a single whole number")
})
