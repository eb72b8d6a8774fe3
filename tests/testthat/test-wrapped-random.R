test_that("draws follow the law on the line before wrapping", {
  # Centred at pi with a tiny scale, no draw comes near the ends of the turn
  # (even the heaviest tail here leaves less than 1e-20 beyond pi), so the
  # draws are draws of the law on the line.
  cases <- expand.grid(p = c(0.15, 0.5, 0.8), beta = c(0.3, 1, 2, 8))
  set.seed(20)
  for (i in seq_len(nrow(cases))) {
    l <- cases[i, ]
    x <- rwtpgn(3000, pi, 1e-7, l$p, l$beta)
    test <- ks.test(x, function(q) ptpgn(q, pi, 1e-7, l$p, l$beta))
    expect_gt(test$p.value, 1e-3, label = paste("p", l$p, "beta", l$beta))
    # The weight is the share of draws below mu.
    expect_lt(abs(mean(x < pi) - l$p), 4 * sqrt(l$p * (1 - l$p) / 3000))
  }
})

test_that("draws on the circle follow pwtpgn", {
  laws <- data.frame(mu = c(1, 5, -2, 3), sigma = c(2, 0.5, 20, 1),
                     p = c(0.3, 0.8, 0.5, 0.1), beta = c(0.5, 2, 1.5, 6))
  set.seed(21)
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    x <- rwtpgn(5000, l$mu, l$sigma, l$p, l$beta)
    expect_true(all(x >= 0 & x < 2 * pi))
    test <- ks.test(x, function(q) pwtpgn(q, l$mu, l$sigma, l$p, l$beta))
    expect_gt(test$p.value, 1e-3, label = paste(names(l), unlist(l), collapse = " "))
    # A few arcs, with a tolerance of four standard errors.
    ends <- c(0, 1, 2.5, 4, 2 * pi)
    model <- diff(pwtpgn(ends, l$mu, l$sigma, l$p, l$beta))
    seen <- as.vector(table(cut(x, ends, right = FALSE))) / length(x)
    expect_true(all(abs(seen - model) < 4 * sqrt(model * (1 - model) / length(x))))
  }
})

test_that("draws are reproducible and recycle the parameters as rnorm does", {
  set.seed(7)
  a <- rwtpgn(100, 2, 0.6, 0.3, 1.2)
  set.seed(7)
  expect_identical(rwtpgn(100, 2, 0.6, 0.3, 1.2), a)
  set.seed(7)
  expect_false(identical(rwtpgn(100, 2, 0.6, 0.3, 1.3), a))
  # A vector n gives as many draws as its length.
  expect_length(rwtpgn(c(5, 1, 9)), 3)
  expect_length(rwtpgn(2.9), 2)
  expect_identical(rwtpgn(0), numeric(0))
  # Parameters cycle along the draws: narrow laws at alternating locations.
  x <- rwtpgn(9, mu = c(0.5, 2, 4), sigma = 1e-3)
  expect_equal(x, rep(c(0.5, 2, 4), 3), tolerance = 1e-2)
  x <- rwtpgn(6, mu = 3, sigma = c(1e-12, 1), p = c(0.01, 0.99, 0.5))
  expect_equal(x[c(1, 3, 5)], rep(3, 3), tolerance = 1e-8)
  # Angles are wrapped into [0, 2 pi): a narrow law at 0 lands on both ends.
  x <- rwtpgn(2000, 0, 0.01)
  expect_true(all(x >= 0 & x < 2 * pi))
  expect_true(any(x < 0.1) && any(x > 2 * pi - 0.1))
  # Large shapes give draws spread evenly over the box mu -/+ sigma / m.
  set.seed(8)
  x <- rwtpgn(4000, pi, 1, 0.5, 1e4)
  expect_true(all(abs(x - pi) <= 2))
  expect_gt(ks.test(x, "punif", pi - 2, pi + 2)$p.value, 1e-3)
})

test_that("missing and invalid parameters give NA and NaN at their draws", {
  expect_missing(rwtpgn(3, mu = c(1, NA, NaN))[2:3], c(NA_real_, NaN))
  for (bad in list(list(sigma = -1), list(p = 1.2), list(beta = 0), list(mu = Inf))) {
    expect_warning(x <- do.call(rwtpgn, c(list(4), bad)), "NaNs produced")
    expect_true(all(is.nan(x)), label = names(bad))
  }
  expect_warning(x <- rwtpgn(4, sigma = c(1, -1)), "NaNs produced")
  expect_identical(is.nan(x), c(FALSE, TRUE, FALSE, TRUE))
  expect_warning(x <- rwtpgn(2, sigma = numeric(0)), "NAs produced")
  expect_missing(x, c(NA_real_, NA_real_))
  expect_error(rwtpgn(-1), "'n' must be")
  expect_error(rwtpgn(NA), "'n' must be")
  expect_error(rwtpgn("3"), "'n' must be")
  expect_error(rwtpgn(Inf), "'n' must be")
  expect_error(rwtpgn(3, p = "a"), "'p' must be numeric")
  expect_error(rwtpgn(3, mu = list(1)), "'mu' must be numeric")
})
