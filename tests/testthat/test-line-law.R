laws <- expand.grid(beta = c(0.3, 0.5, 1, 2, 3, 8), p = c(0.2, 0.5, 0.85),
                    sigma = c(0.4, 2.5))

test_that("the density integrates to 1 and ptpgn is its integral", {
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    f <- function(x) dtpgn(x, mu = 0.3, sigma = l$sigma, p = l$p, beta = l$beta)
    label <- paste(names(l), unlist(l), collapse = " ")
    left <- integrate(f, -Inf, 0.3, rel.tol = 1e-12)$value
    right <- integrate(f, 0.3, Inf, rel.tol = 1e-12)$value
    expect_equal(left + right, 1, tolerance = 1e-9, label = label)
    expect_equal(left, l$p, tolerance = 1e-9, label = label)
    for (q in c(-2, 0.1, 0.3, 1, 4)) {
      lo <- min(q, 0.3)
      piece <- integrate(f, lo, max(q, 0.3), rel.tol = 1e-12)$value
      ref <- if (q < 0.3) l$p - piece else l$p + piece
      expect_equal(ptpgn(q, 0.3, l$sigma, l$p, l$beta), ref, tolerance = 1e-9,
                   label = paste(label, "q", q))
    }
  }
})

test_that("special cases match base R laws", {
  x <- c(-30, -4, -0.5, 0, 0.7, 3, 25)
  # beta = 2, p = 1/2 is a normal law with standard deviation sqrt(2) sigma.
  expect_equal(dtpgn(x, 1, 0.8, 0.5, 2), dnorm(x, 1, sqrt(2) * 0.8), tolerance = 1e-14)
  expect_equal(ptpgn(x, 1, 0.8, 0.5, 2), pnorm(x, 1, sqrt(2) * 0.8), tolerance = 1e-14)
  # beta = 1 gives a two-piece Laplace law with rates p / sigma and (1 - p) / sigma.
  p <- 0.3
  lap <- ifelse(x < 0, p * exp((1 - p) * x), 1 - (1 - p) * exp(-p * x))
  expect_equal(ptpgn(x, 0, 1, p, 1), lap, tolerance = 1e-14)
  expect_equal(ptpgn(0, 0, 2, p, 1.7), p)
})

test_that("log densities and log tails stay accurate far out", {
  s <- sqrt(2) * 0.8
  x <- c(-2000, -300, -40, 40, 300, 2000)
  expect_equal(dtpgn(x, 0, 0.8, 0.5, 2, log = TRUE), dnorm(x, 0, s, log = TRUE),
               tolerance = 1e-14)
  expect_equal(ptpgn(x, 0, 0.8, 0.5, 2, log.p = TRUE), pnorm(x, 0, s, log.p = TRUE),
               tolerance = 1e-13)
  expect_equal(ptpgn(x, 0, 0.8, 0.5, 2, lower.tail = FALSE, log.p = TRUE),
               pnorm(x, 0, s, lower.tail = FALSE, log.p = TRUE), tolerance = 1e-13)
  expect_equal(ptpgn(-1e-9, 0, 0.8, 0.5, 2, lower.tail = FALSE),
               pnorm(-1e-9, 0, s, lower.tail = FALSE), tolerance = 1e-15)
  # Two-piece Laplace: the log of a tail is linear in the distance.
  p <- 0.3
  expect_equal(ptpgn(-5000, 0, 1, p, 1, log.p = TRUE), log(p) - 5000 * (1 - p),
               tolerance = 1e-14)
  expect_equal(ptpgn(5000, 0, 1, p, 1, lower.tail = FALSE, log.p = TRUE),
               log(1 - p) - 5000 * p, tolerance = 1e-14)
  expect_equal(dtpgn(5000, 0, 1, p, 1, log = TRUE), -log(1 / p + 1 / (1 - p)) - 5000 * p,
               tolerance = 1e-14)
})

test_that("missing values, invalid parameters and recycling follow base R", {
  expect_missing(dtpgn(c(NA, NaN, 1))[1:2], c(NA_real_, NaN))
  expect_missing(ptpgn(c(1, NA, NaN))[2:3], c(NA_real_, NaN))
  expect_missing(ptpgn(1, mu = c(NA, NaN)), c(NA_real_, NaN))
  expect_missing(dtpgn(NA), NA_real_)
  invalid <- list(sigma = c(0, -1, Inf), p = c(0, 1, -0.2, 1.5), beta = c(0, -2, Inf),
                  mu = c(Inf, -Inf))
  for (name in names(invalid)) {
    for (value in invalid[[name]]) {
      args <- c(list(c(0.5, 1)), setNames(list(value), name))
      expect_warning(d <- do.call(dtpgn, args), "NaNs produced")
      expect_true(all(is.nan(d)), label = paste(name, value))
      expect_warning(do.call(ptpgn, args), "NaNs produced")
    }
  }
  # Rows with the same parameters are grouped: results match one call each.
  x <- seq(-3, 3, length.out = 12)
  sig <- c(1, 2, 1, 0.5)
  pr <- c(0.3, 0.3, 0.7)
  whole <- ptpgn(x, mu = 0.1, sigma = sig, p = pr, beta = 1.5, lower.tail = FALSE)
  one <- mapply(function(x, s, p) ptpgn(x, 0.1, s, p, 1.5, lower.tail = FALSE),
                x, rep_len(sig, 12), rep_len(pr, 12))
  expect_identical(whole, one)
  expect_identical(dtpgn(numeric(0)), numeric(0))
  expect_identical(ptpgn(1, sigma = numeric(0)), numeric(0))
  m <- matrix(1:6 / 3, 2, dimnames = list(c("a", "b"), NULL))
  expect_identical(dim(dtpgn(m)), dim(m))
  expect_identical(names(ptpgn(c(a = 1, b = 2))), c("a", "b"))
})

test_that("bad argument types stop with a message naming the argument", {
  expect_error(dtpgn("1"), "'x' must be numeric")
  expect_error(ptpgn(1, sigma = "a"), "'sigma' must be numeric")
  expect_error(dtpgn(1, p = list(0.5)), "'p' must be numeric")
  expect_error(dtpgn(1, log = NA), "'log' must be TRUE or FALSE")
  expect_error(ptpgn(1, lower.tail = c(TRUE, FALSE)), "'lower.tail' must be TRUE or FALSE")
  expect_error(ptpgn(1, log.p = "yes"), "'log.p' must be TRUE or FALSE")
})
