# The incomplete gamma function seen through the distribution function on
# the line, against R's pgamma. With location 0 and scale 1 the routine
# forms x = exp(beta * log(z * m)); the same expression in R gives the same x.
# Left of 0 with equal multipliers the result is exactly Q / 2. Right of 0
# with a right multiplier of 2^-1000 the left mass is 2^-1000, so the result
# is P itself for any P that is not tiny.

shapes <- c(0.3, 0.5, 1, 2, 3, 8)
arguments <- function(a) {
  sort(unique(c(1e-300, 1e-12, 1e-4, 0.01, 0.3, 1, a * 0.999, a + 1, 1.001 * (a + 1),
                2.5, 7, 20, 60, 200, 700)))
}

point_for <- function(x, beta, m) x^(1 / beta) / m
x_at <- function(z, beta, m) exp(beta * log(z * m))

test_that("upper tail Q agrees with pgamma", {
  for (beta in shapes) {
    a <- 1 / beta
    z <- point_for(arguments(a), beta, 1)
    x <- x_at(z, beta, 1)
    Q <- 2 * line_pdist(-z, 0, 1, beta, 1, 1)
    ref <- pgamma(x, a, lower.tail = FALSE)
    ok <- ref > 1e-280
    expect_equal(Q[ok], ref[ok], tolerance = 1e-14, label = paste("Q, beta =", beta))
    logQ <- log(Q[ok])
    expect_equal(logQ, pgamma(x[ok], a, lower.tail = FALSE, log.p = TRUE),
                 tolerance = 1e-14, label = paste("log Q, beta =", beta))
  }
})

test_that("lower tail P agrees with pgamma", {
  m <- 2^-1000
  for (beta in shapes) {
    a <- 1 / beta
    z <- point_for(arguments(a), beta, m)
    z <- z[is.finite(z)]
    x <- x_at(z, beta, m)
    P <- line_pdist(z, 0, 1, beta, m, 1)
    ref <- pgamma(x, a)
    ok <- ref > 1e-280
    expect_equal(P[ok], ref[ok], tolerance = 1e-14, label = paste("P, beta =", beta))
  }
})

test_that("fixed values at zero, infinity and NaN", {
  F <- line_pdist(c(0, -Inf, Inf, NaN, NA), 0, 1, 0.7, 0.25, 0.75)
  expect_identical(F[1:3], c(0.25, 0, 1))
  expect_true(all(is.nan(F[4:5])))
})
