# The native fit reaches the optimum: on every case its log-likelihood is at
# least the best that R's optim finds from many starts over the same box
# (helper-fit-reference.R), and its record agrees with itself.

# One row per case: the law the sample is drawn from, its size, a seed, and
# the settings of the fit. 'grid' rounds the sample to multiples of that
# width, so that many angles repeat. Samples this small often have their
# optimum at an edge of the box: a shape at its bound, or a (nearly)
# one-sided law with one rate at or near its bound and the location at a
# sample angle; the fit has to find those as well.
fit_cases <- data.frame(
  name = c("cusp", "flat top", "near uniform", "strong asymmetry", "small sample",
           "repeated angles", "grouped", "symmetric", "held shape"),
  n = c(30, 50, 50, 50, 9, 40, 150, 60, 60),
  mu = c(2, 4, 1, 5, 3, 1, 2.5, 0.2, 6),
  sigma = c(0.6, 1, 20, 0.5, 0.5, 0.7, 0.6, 0.5, 0.8),
  p = c(0.4, 0.5, 0.5, 0.1, 0.5, 0.3, 0.6, 0.5, 0.35),
  beta = c(0.6, 8, 2, 1.5, 2, 1.2, 1.5, 2, 1.5),
  seed = 101:109,
  grid = c(0, 0, 0, 0, 0, 2 * pi / 24, 0, 0, 0),
  bin_width = c(0, 0, 0, 0, 0, 0, 2 * pi / 36, 0, 0),
  bin_origin = c(0, 0, 0, 0, 0, 0, 0.05, 0, 0),
  symmetric = c(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, TRUE, FALSE),
  shape_fixed = c(0, 0, 0, 0, 0, 0, 0, 0, 2.5),
  stringsAsFactors = FALSE
)

fit_case_sample <- function(case) {
  set.seed(case$seed)
  x <- rwtpgn(case$n, case$mu, case$sigma, case$p, case$beta)
  if (case$grid > 0) x <- (round(x / case$grid) * case$grid) %% (2 * pi)
  x
}

fit_case_settings <- function(case) {
  list(grouped = case$bin_width > 0, bin_width = case$bin_width,
       bin_origin = case$bin_origin, symmetric = case$symmetric,
       shape_fixed = case$shape_fixed)
}

describe_fit <- function(e) {
  paste(names(e), signif(e, 10), sep = " = ", collapse = ", ")
}

test_that("the fit reaches the log-likelihood of a brute-force search, and its record agrees with itself", {
  # Minutes of fits against a brute-force search: run by make test, not in a CRAN check.
  skip_on_cran()
  for (i in seq_len(nrow(fit_cases))) {
    case <- fit_cases[i, ]
    x <- fit_case_sample(case)
    settings <- fit_case_settings(case)
    if (case$grid > 0) expect_lt(length(unique(x)), length(x) / 2)
    fit <- do.call(native_fit, c(list(x), settings))
    ref <- do.call(reference_fit, c(list(x), settings))
    label <- paste0(case$name, ": fit (", describe_fit(fit[c("mu", "sigma", "p", "beta",
      "log_rate_right", "log_rate_left", "loglik")]), ") against the reference (",
      describe_fit(ref), ")")
    expect_true(all(is.finite(fit)), label = label)
    expect_gte(fit[["loglik"]], ref[["loglik"]] - 1e-6, label = label)

    # The record agrees with itself.
    W <- fit[["log_rate_right"]]
    I <- fit[["log_rate_left"]]
    expect_equal(fit[["sigma"]], scale_of_rates(W, I), tolerance = 1e-15, label = label)
    expect_equal(fit[["p"]], weight_of_rates(W, I), tolerance = 1e-15, label = label)
    expect_true(fit[["mu"]] >= 0 && fit[["mu"]] < 2 * pi, label = label)
    expect_equal(fit[["loglik"]], record_loglik(fit, x, settings), tolerance = 1e-9,
                 label = label)
    if (case$symmetric) {
      expect_identical(fit[["p"]], 0.5, label = label)
      expect_identical(W, I, label = label)
    }
    if (case$shape_fixed > 0) {
      expect_equal(fit[["beta"]], case$shape_fixed, tolerance = 1e-15, label = label)
    }
  }
})
