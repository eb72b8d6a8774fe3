# The search of a large raw sample on the counts of fine bins, finished on
# every angle: it must reach the optimum of the search over every angle.
# The summary is taken here of small samples with few values, through the
# native routine, so that the exact search stays quick to compare with.

screened_and_exact <- function(x, rule, values, shape_min = 0.5) {
  exact <- .Call(C_drel_fit_penalized, x, 0L, 0, 0, shape_min, 0L, 0, pi, 64L, 2L,
                 c(rule, 0))
  screened <- .Call(C_drel_fit_penalized, x, 0L, 0, 0, shape_min, 0L, 0, pi, 64L, 2L,
                    c(rule, values))
  list(exact = stats::setNames(exact, record_fields),
       screened = stats::setNames(screened, record_fields))
}

test_that("a search on a summary reaches the optimum of the search on every angle", {
  set.seed(3)
  samples <- list(
    continuous = rwtpgn(400, 1, 0.5, 0.4, 1.5),
    rounded = round(rwtpgn(400, 4, 0.7, 0.3, 2) * 180 / pi) * pi / 180,
    cusped = rwtpgn(400, 2, 0.3, 0.5, 0.7),
    lopsided = 1 - abs(rnorm(300, 0, 0.6)))
  for (name in names(samples)) {
    for (rule in list(c(0, 0), c(1, 1))) {
      r <- screened_and_exact(samples[[name]], rule, values = 64L)
      label <- paste(name, "with rule", rule[1])
      # The same optimum or a better one, and the log-likelihood reported
      # that of every angle at the estimate (which the rounded sigma and p
      # of a one-sided law no longer give back).
      objective <- function(rec) {
        rec[["loglik"]] + if (rule[1] == 1) log(4 * rec[["p"]] * (1 - rec[["p"]])) else 0
      }
      expect_gte(objective(r$screened), objective(r$exact) - 1e-9 * abs(objective(r$exact)),
                 label = label)
      if (abs(r$screened[["log_rate_right"]] - r$screened[["log_rate_left"]]) > log(1e12)) next
      expect_equal(r$screened[["loglik"]],
                   wtpgn_loglik(samples[[name]], r$screened[["mu"]], r$screened[["sigma"]],
                                r$screened[["p"]], r$screened[["beta"]]),
                   tolerance = 1e-12, label = label)
    }
  }
})

test_that("a sample takes the summary only beyond both the bins and the size asked", {
  set.seed(6)
  x <- rwtpgn(400, 1, 0.5, 0.4, 1.5)
  fit <- function(opts) .Call(C_drel_fit_penalized, x, 0L, 0, 0, 0.5, 0L, 0, pi, 64L, 2L, opts)
  exact <- fit(c(1, 1, 0))
  screened <- fit(c(1, 1, 64))
  expect_false(identical(screened, exact))
  expect_identical(fit(c(1, 1, 64, 399)), screened)
  expect_identical(fit(c(1, 1, 64, 400)), exact)
  for (bad in list(c(1, 1, 64, -1), c(1, 1, 64, 0.5), c(1, 1, 64, 2^31), c(1, 1, 64, 0, 0))) {
    expect_true(all(is.nan(fit(bad))), label = paste(bad, collapse = ", "))
  }
})

test_that("screen is a choice of wtpgn_fit, recorded and said", {
  set.seed(4)
  x <- rwtpgn(5000, 1, 0.5, 0.4, 1.5)
  fit <- wtpgn_fit(x, screen = "summary", threads = 2)
  expect_identical(fit$screen_values, 1024L)
  expect_output(print(fit), "Searched on a summary .* at most 1024 of them occupied")
  # The default searches a sample of this size on every angle, as "exact".
  small <- wtpgn_fit(x[1:300], threads = 1)
  expect_identical(small$screen, "auto")
  expect_identical(small$screen_values, 0L)
  expect_identical(small$record, wtpgn_fit(x[1:300], screen = "exact", threads = 1)$record)
  expect_identical(wtpgn_fit(x[1:50], screen = "summary", beta = 2, threads = 1)$record,
                   wtpgn_fit(x[1:50], beta = 2, threads = 1)$record)
  expect_error(wtpgn_fit(x[1:50], screen = "fast"), "'screen' must be",
               class = "pelorn_argument_error")
})

test_that("a large sample fitted on the summary reaches the exact search's optimum", {
  skip_on_cran()
  set.seed(5)
  x <- rwtpgn(6000, 1, 0.5, 0.4, 1.5)
  screened <- wtpgn_fit(x, screen = "summary", threads = 2)
  exact <- wtpgn_fit(x, screen = "exact", threads = 2)
  expect_gte(screened$loglik, exact$loglik - 1e-9 * abs(exact$loglik))
  expect_equal(screened$radians, exact$radians, tolerance = 1e-5)
})

test_that("a fit of 10^5 angles on the summary reaches the exact search's optimum", {
  skip_on_cran()
  set.seed(100001)
  x <- rwtpgn(1e5, 1, 0.5, 0.4, 1.5)
  fit <- wtpgn_fit(x, threads = 2)
  expect_identical(fit$screen_values, 1024L)
  # The search of every angle at every stage on this sample, with the same
  # penalty (bench/screen_study.R; 21 minutes on 6 threads).
  exact <- c(mu = 1.0023425517732618, sigma = 0.50302331808703249, p = 0.39928625441404753,
             beta = 1.5179772556942694, loglik = -128957.68799190341)
  objective <- function(loglik, p) loglik + log(4 * p * (1 - p))
  target <- objective(exact[["loglik"]], exact[["p"]])
  expect_gte(objective(fit$loglik, fit$radians[["p"]]), target - 1e-9 * abs(target))
  expect_equal(fit$radians, exact[1:4], tolerance = 1e-5)
})
