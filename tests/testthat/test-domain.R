# Hostile but legal parameters: each gives the right value, an exact limit
# of the law, or NaN with a warning, and quickly.

test_that("flat-topped laws wider than many turns stay probability laws", {
  cases <- list(c(sigma = 500, p = 0.4, beta = 1e4), c(sigma = 50, p = 0.4, beta = 100),
                c(sigma = 50, p = 0.4, beta = 1e4), c(sigma = 200, p = 0.5, beta = 30))
  for (law in cases) {
    grid <- seq(0, 2 * pi, length.out = 41)
    F <- pwtpgn(grid, sigma = law[["sigma"]], p = law[["p"]], beta = law[["beta"]])
    expect_true(all(F >= 0 & F <= 1), info = paste(law, collapse = " "))
    expect_true(all(diff(F) >= -1e-15), info = paste(law, collapse = " "))
    # The density integrates to the distribution function, piece by piece
    # so that the quadrature sees the steps of a flat top.
    pieces <- vapply(seq_len(40), function(i) {
      integrate(dwtpgn, grid[i], grid[i + 1], sigma = law[["sigma"]], p = law[["p"]],
                beta = law[["beta"]], subdivisions = 500L, rel.tol = 1e-11)$value
    }, 0)
    expect_equal(cumsum(pieces), F[-1], tolerance = 1e-8, info = paste(law, collapse = " "))
  }
  # Above beta = 8 the top is a step function: counts of wraps over the
  # mass, here 33 wraps cover the angle 1.5 out of a mass of 625 / 3.
  expect_equal(dwtpgn(1.5, sigma = 50, p = 0.4, beta = 1e6),
               33 / (gamma(1 + 1e-6) * 50 * (1 / 0.4 + 1 / 0.6)), tolerance = 1e-5)
})

test_that("tops too wide to sum turn by turn give NaN with a warning", {
  expect_warning(v <- pwtpgn(c(1, 2), sigma = 1e300, p = 1e-8,
                             beta = .Machine$double.xmax), "NaNs produced")
  expect_warning(d <- dwtpgn(1, sigma = 1e6, beta = 1e6), "NaNs produced")
  expect_warning(q <- qwtpgn(0.5, sigma = 1e4, beta = 1e4), "NaNs produced")
  expect_warning(l <- wtpgn_loglik(c(1, 2), 0, 1e4, 0.5, 1e4), "NaNs produced")
  expect_true(all(is.nan(c(v, d, q, l))))
})

test_that("angles so large that they have no position on the circle give NaN", {
  for (f in list(function(a) dwtpgn(a), function(a) pwtpgn(a), function(a) dwtpgn(1, mu = a),
                 function(a) qwtpgn(0.5, from = a))) {
    expect_warning(v <- f(-1e300), "NaNs produced")
    expect_true(is.nan(v))
  }
  expect_equal(dwtpgn(1e14 + 1, mu = 1e14), dwtpgn(1, mu = 0))
})

test_that("the distribution function needs its first turn exact, and tail_from is bounded", {
  expect_error(pwtpgn(c(3, 5), mu = 1, sigma = 0.1, beta = 20, tail_from = 0),
               "'tail_from' must be a single whole number from 1 to 10000")
  expect_error(qwtpgn(0.5, tail_from = 0), "from 1 to 10000")
  expect_error(pwtpgn(1, beta = 1e-300, tail_from = 1e7), "from 1 to 10000")
  expect_error(wtpgn_fit(c(1, 2, 3), bin_width = 0.5, tail_from = 0), "from 1 to 10000")
  expect_error(wtpgn_fit(c(1, 2, 1e17)), "1 angle beyond 1e\\+15 radians")
  expect_warning(expect_true(is.nan(wtpgn_loglik(c(1, 1e17), 0, 1, 0.5, 2))), "NaNs produced")
  expect_identical(wtpgn_loglik(c(1, 2, 1e17), 0, 1, 0.5, 2, bin_width = 0.1),
                   wtpgn_loglik(c(1, 2), 0, 1, 0.5, 2, bin_width = 0.1))
  # Fits search no shape at which every law is the uniform one.
  expect_error(wtpgn_fit(c(1, 2, 3), shape_min = 1e-4), "at least 0.001")
  expect_error(wtpgn_fit(c(1, 2, 3), beta = 1e-4), "at least 0.001")
  expect_error(wtpgn_profile(c(1, 2, 3), beta = c(1e-4, 1)), "at least 0.001")
  expect_equal(pwtpgn(c(3, 5), mu = 1, sigma = 0.1, beta = 20, tail_from = 1), c(1, 1))
  expect_equal(pwtpgn(6.2, mu = 1, sigma = 0.1, tail_from = 1), 1)
  expect_equal(dwtpgn(1, tail_from = 0), dwtpgn(1))
})

test_that("quotients p / sigma that overflow or underflow and subnormal scales", {
  expect_equal(dwtpgn(c(1, 3), sigma = 1e300, p = 1e-300), rep(1 / (2 * pi), 2))
  expect_equal(pwtpgn(c(1, 3), sigma = 1e300, p = 1e-300), c(1, 3) / (2 * pi))
  expect_identical(dtpgn(1, sigma = 1e-310), 0)
  expect_equal(dtpgn(0, sigma = 1e-310, log = TRUE),
               -log(4 * 1e-310 * gamma(1.5)), tolerance = 1e-14)
  expect_equal(pwtpgn(1, sigma = 1e-310), 0.5)
  # A subnormal scale puts the mass p just below mu and 1 - p just above.
  expect_equal(pwtpgn(c(0.4, 0.5, 0.6), mu = 0.5, sigma = 1e-310, p = 0.3), c(0, 0.3, 1))
})

test_that("tiny shapes are the uniform law, huge ones the flat top", {
  for (beta in c(1e-15, 1e-300, 5e-324)) {
    expect_identical(dwtpgn(c(0.5, 1), beta = beta), rep(1 / (2 * pi), 2))
    expect_identical(dwtpgn(1, beta = beta, log = TRUE), -log(2 * pi))
    expect_equal(wtpgn_loglik(c(1, 2, 3), 0, 1, 0.5, beta), -3 * log(2 * pi))
    expect_equal(pwtpgn(c(1, 4), beta = beta), c(1, 4) / (2 * pi), tolerance = 1e-15)
    expect_equal(pwtpgn(1, beta = beta, lower.tail = FALSE, log.p = TRUE),
                 log1p(-1 / (2 * pi)), tolerance = 1e-15)
    expect_equal(qwtpgn(c(0.25, 0.9), beta = beta), c(0.5 * pi, 1.8 * pi))
    expect_identical(unname(wtpgn_moments(c(0, 1, 2), beta = beta)$rho), c(1, 0, 0) + 0i)
    # Draws that leave no position on the circle in their bits are uniform.
    set.seed(3)
    theta <- rwtpgn(2000, beta = beta)
    expect_true(all(theta >= 0 & theta < 2 * pi))
    expect_gt(suppressWarnings(ks.test(theta, "punif", 0, 2 * pi))$p.value, 1e-4)
  }
  big <- .Machine$double.xmax
  # sigma = 1 and p = 1/2 give the flat top [mu - 2, mu + 2].
  expect_equal(ptpgn(2.14, mu = 1, beta = big), 3.14 / 4)
  expect_equal(dtpgn(c(2.14, 4), mu = 1, beta = big), c(0.25, 0))
  expect_equal(qwtpgn(0.3, mu = 1, beta = big), 1.2)
  expect_equal(pwtpgn(c(1.2, 4), mu = 1, beta = big), c(0.3, 0.75))
  expect_warning(expect_true(is.nan(ptpgn(1, beta = 5e-324))), "NaNs produced")
  # Just inside the flat top's left edge the lower tail is linear, and its
  # log keeps that although the power term underflows there.
  edge <- 1.5 - 0.2 / (1 - 0.6)
  x <- edge + c(2e-14, 1e-3)
  expect_equal(exp(ptpgn(x, 1.5, 0.2, 0.6, 1e300, log.p = TRUE)),
               0.6 * (x - edge) * (1 - 0.6) / 0.2, tolerance = 0.05)
})

test_that("an arc past a sharp edge adds up with its complement", {
  # The left top ends at 12.42 radians, just before turn 2 starts: with
  # only turns 0 and 1 exact the fall past the edge was left to the rule.
  law <- list(mu = 2 * pi, sigma = 2.524360622311443, p = 0.7968051558900624,
              beta = 14.751970297901996)
  q <- 0.7878960082427122
  f <- function(x) do.call(dwtpgn, c(list(x), law))
  cuts <- c(0, (law$mu - law$sigma / (1 - law$p)) %% (2 * pi), q)
  ref <- sum(vapply(1:2, function(i) integrate(f, cuts[i], cuts[i + 1], rel.tol = 1e-13)$value, 0))
  for (tf in c(1L, 2L, 64L)) {
    lower <- do.call(pwtpgn, c(list(q), law, tail_from = tf))
    upper <- do.call(pwtpgn, c(list(q), law, lower.tail = FALSE, tail_from = tf))
    expect_equal(lower + upper, 1, tolerance = 1e-14)
    expect_equal(lower, ref, tolerance = 1e-12)
  }
})

test_that("transforms outside their shapes give NaN with a warning", {
  expect_warning(v <- tpgn_cf(1, beta = 1e4), "NaNs produced")
  expect_warning(m <- wtpgn_moments(1:2, beta = 3000), "NaNs produced")
  expect_warning(i <- wtpgn_info(0, 1, 0.5, 3000), "NaNs produced")
  expect_warning(d <- wtpgn_decay(1, 0.5, 3000), "NaNs produced")
  expect_true(all(is.nan(c(Re(v), Re(m$rho), i$information, d[["kappa"]]))))
  # Within the shapes, tiny ones spread the law to infinity on the line.
  expect_equal(tpgn_cf(1, beta = 1e-10), 0 + 0i)
})

test_that("the line law keeps tiny weights and subnormal densities", {
  # Tails that must add to one although the upper one is formed mirrored.
  lower <- ptpgn(1e17, 4.5, 58.9, 1e-16, 6.1)
  upper <- ptpgn(1e17, 4.5, 58.9, 1e-16, 6.1, lower.tail = FALSE)
  expect_equal(lower + upper, 1, tolerance = 1e-15)
  # A density below the smallest normal double is the exp of its log.
  x <- c(0.429, 0.43)
  d <- dtpgn(x, 0, 0.008, 0.5, 2)
  expect_equal(d, exp(dtpgn(x, 0, 0.008, 0.5, 2, log = TRUE)), tolerance = 1e-12)
  expect_true(all(d > 0 & d < .Machine$double.xmin))
  # A subnormal scale and weight: the distance times the rate p / sigma
  # passes through subnormal products, which kept too few bits (beta = 1
  # has the closed form (1 - p) exp(-p y / sigma) above mu).
  y <- c(3e-14, 1e-13)
  expect_equal(ptpgn(y, 0, 5e-324, 1e-310, 1, lower.tail = FALSE),
               exp(-exp(log(y) + log(1e-310) - log(5e-324))), tolerance = 1e-12)
  # An arc holding only the subnormal mass of the narrow side: the plain
  # probability is that mass, as its log says.
  mu <- 0.2672216868330021
  lower <- pwtpgn(mu, mu, 1e-310, 1e-310, 96.7)
  expect_equal(lower, 1e-310, tolerance = 1e-10)
  expect_equal(log(lower), pwtpgn(mu, mu, 1e-310, 1e-310, 96.7, log.p = TRUE), tolerance = 1e-12)
})

test_that("edge cases met by hostile calls", {
  big <- .Machine$double.xmax
  # A rate that underflows against the largest shape is no sharp edge.
  expect_warning(v <- dwtpgn(4.15, 5.13, big, 1e-300, big), "NaNs produced")
  expect_true(is.nan(v))
  # An upper arc from below half a spacing of doubles at 2 pi.
  expect_equal(pwtpgn(2.2e-308, 0, 1e-310, 0.589, 1e17, lower.tail = FALSE), 0.589)
  expect_true(is.nan(wtpgn_decay(NaN, 0.8, 2)[["kappa"]]))
  expect_true(is.na(wtpgn_decay(NA, 0.8, 2)[["kappa"]]) &&
                !is.nan(wtpgn_decay(NA, 0.8, 2)[["kappa"]]))
  s <- wtpgn_moments(1:2, 1e-8, 2.2e-308, 0.27, 0.21)$summary
  expect_identical(s[["mean_resultant_length"]], 1)
  expect_identical(s[["circular_sd"]], 0)
})
