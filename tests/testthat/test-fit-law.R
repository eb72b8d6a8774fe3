# A fit's law as the fit holds it: location, shape and log-rates. A
# one-sided fit's sigma and p have rounded (p to exactly 0 or 1), so its
# law can only be had from the log-rates; these tests check the functions
# that take a fit's law (the bootstrap, batch starts, simulate, the
# density, distribution function, quantiles and draws of a fit) against a
# law written here from the log-rates alone.

# The wrapped law from its location, log-rates and shape: on the line the
# side above mu has rate a = exp(W) and the side below rate b = exp(I),
# the density is beta / (Gamma(1 / beta) (1 / a + 1 / b)) exp(-(rate d)^beta)
# at distance d, and the side below holds the mass 1 / (1 + exp(I - W)).
rate_law_density <- function(theta, mu, W, I, beta, turns = 30) {
  k <- 2 * pi * (-turns:turns)
  peak <- beta / gamma(1 / beta) / (exp(-W) + exp(-I))
  vapply(theta, function(t) {
    d <- t + k - mu
    sum(peak * exp(-(ifelse(d >= 0, exp(W) * d, -exp(I) * d))^beta))
  }, 0)
}

# The probability of the arc from 0 counter-clockwise to x, x in [0, 2 pi]:
# the sum over turns of the line law's probability of [2 pi k, x + 2 pi k],
# whose sides are gamma tails.
rate_law_cdf <- function(x, mu, W, I, beta, turns = 30) {
  below <- plogis(W - I)
  line_cdf <- function(y) {
    d <- y - mu
    ifelse(d < 0,
           below * pgamma((exp(I) * -d)^beta, 1 / beta, lower.tail = FALSE),
           below + plogis(I - W) * pgamma((exp(W) * d)^beta, 1 / beta))
  }
  k <- 2 * pi * (-turns:turns)
  vapply(x, function(xi) sum(line_cdf(xi + k) - line_cdf(k)), 0)
}

law_of <- function(fit) {
  list(mu = fit$radians[["mu"]], W = fit$log_rates[["right"]],
       I = fit$log_rates[["left"]], beta = fit$radians[["beta"]])
}

# The swallows' headings of the control group, in degrees clockwise from
# north.
swallow_controls <- function() {
  swallows <- get_dataset("swallows")
  circular::circular(swallows$heading[swallows$treatment == "control"],
                     units = "degrees", template = "geographics")
}

get_dataset <- function(name) {
  env <- new.env()
  utils::data(list = name, package = "circular", envir = env)
  env[[name]]
}

# One-sided fits of both kinds, in clockwise frames: fisherB8c (the side
# of increasing angle steep, p = 1) and the swallows' controls with the
# shape held (the other side steep, p near 1e-12).
one_sided_fits <- function() {
  list(right_steep = wtpgn_fit(get_dataset("fisherB8c"), threads = 2, penalty = "none"),
       left_steep = wtpgn_fit(swallow_controls(), beta = 5, threads = 2, penalty = "none"))
}

test_that("the one-sided fits of the fixtures are what the tests need", {
  skip_if_not_installed("circular")
  fits <- one_sided_fits()
  for (fit in fits) {
    expect_true(fit$one_sided)
    expect_true(frame_clockwise(fit$frame))
  }
  expect_identical(fits$right_steep$radians[["p"]], 1)
  expect_gt(fits$left_steep$log_rates[["left"]] - fits$left_steep$log_rates[["right"]],
            log(1e12))
})

test_that("the fitted density and distribution function are the law of the log-rates", {
  skip_if_not_installed("circular")
  for (name in names(fits <- one_sided_fits())) {
    fit <- fits[[name]]
    law <- law_of(fit)
    theta <- c(seq(0, 2 * pi, length.out = 61), law$mu)
    ref <- rate_law_density(theta, law$mu, law$W, law$I, law$beta)
    expect_equal(fit_density(fit, theta), ref, tolerance = 1e-12, label = name)
    expect_equal(dwtpgn(theta, fit), ref, tolerance = 1e-12, label = name)
    x <- seq(0, 2 * pi, length.out = 41)[-41]
    cdf <- rate_law_cdf(x, law$mu, law$W, law$I, law$beta)
    expect_equal(fit_cdf(fit, x), cdf, tolerance = 1e-12, label = name)
    expect_equal(pwtpgn(x, fit), cdf, tolerance = 1e-12, label = name)
  }
})

test_that("simulate draws from the law of the log-rates, in the sample's frame", {
  skip_if_not_installed("circular")
  for (name in names(fits <- one_sided_fits())) {
    fit <- fits[[name]]
    law <- law_of(fit)
    sims <- simulate(fit, nsim = 40, seed = 3)
    expect_s3_class(sims$sim_1, "circular")
    # Back to radians counter-clockwise by hand: the frame's zero, minus
    # the value in radians as the frame is clockwise.
    frame <- attr(sims$sim_1, "circularp")
    expect_identical(frame$rotation, "clock")
    theta <- frame$zero - unlist(sims, use.names = FALSE) * pi / 180
    # The draws are recorded on the fit's grid: count them per grid point,
    # and the grid points in 12 blocks of consecutive points.
    grid <- fit$grid
    position <- (theta - grid$origin) / grid$step
    expect_lt(max(abs(position - round(position))), 1e-9)
    j <- round(position) %% grid$steps
    centre <- grid$origin + grid$step * (0:(grid$steps - 1))
    lo <- (centre - grid$step / 2) %% (2 * pi)
    hi <- (centre + grid$step / 2) %% (2 * pi)
    arc <- function(a, b) {
      ifelse(a <= b, 0, 1) + rate_law_cdf(b, law$mu, law$W, law$I, law$beta) -
        rate_law_cdf(a, law$mu, law$W, law$I, law$beta)
    }
    prob <- arc(lo, hi)
    expect_equal(sum(prob), 1, tolerance = 1e-10)
    block <- floor((0:(grid$steps - 1)) * 12 / grid$steps)
    expected <- length(theta) * tapply(prob, block, sum)
    counts <- tabulate(block[j + 1] + 1, 12)
    expect_true(all(abs(counts - expected) <= 5 * sqrt(expected) + 2),
                label = paste(name, paste(counts, collapse = " ")))
  }
})

test_that("a batch starts from a fit's law as the fit holds it", {
  skip_if_not_installed("circular")
  fits <- one_sided_fits()
  # A start in the batch's box is the fit's record: sigma and p are formed
  # from the log-rates as the fit forms them.
  for (name in names(fits)) {
    fit <- fits[[name]]
    batch <- wtpgn_fit_batch(list(as.numeric(fit$data)), start = fit,
                             bin_width = fit$bin_width, threads = 2, penalty = "none")
    expect_identical(unname(batch$start), unname(c(fit$radians, fit$log_rates)),
                     label = name)
    # Started at the fit's own maximum, the search stays at it or climbs.
    expect_gte(batch$estimates$loglik, fit$loglik - 1e-9, label = name)
  }
  # Raw angles search log-rates up to 30, where the grouped fit went to 55:
  # the start is moved onto the box's edge.
  fit <- fits$right_steep
  raw <- wtpgn_fit_batch(list(as.numeric(fit$data)), start = fit, bin_width = "raw",
                         threads = 2, penalty = "none")
  expect_identical(unname(raw$start[5:6]), c(30, fit$log_rates[["left"]]))
  expect_equal(raw$start[["sigma"]], 1 / (exp(30) + exp(fit$log_rates[["left"]])))
  expect_true(is.finite(raw$estimates$loglik))
  # A symmetric batch starts at weight 1/2 and the width of the fit's law:
  # at its sigma, a spike, the search finds nothing finite.
  sym <- wtpgn_fit_batch(list(as.numeric(fit$data)), start = fit, symmetric = TRUE,
                         bin_width = fit$bin_width, threads = 2, penalty = "none")
  rates <- exp(fit$log_rates)
  expect_equal(sym$start[["log_rate_right"]], log(2 / sum(1 / rates)), tolerance = 1e-14)
  expect_identical(sym$start[["log_rate_right"]], sym$start[["log_rate_left"]])
  expect_true(is.finite(sym$estimates$loglik))

  # A vector start keeps its checks; a failed fit is no start.
  expect_error(wtpgn_fit_batch(list(as.numeric(fit$data)), start = fit$radians, penalty = "none"),
               "a weight in \\(0, 1\\)", class = "pelorn_argument_error")
  failed <- fit
  failed$log_rates[["left"]] <- NaN
  expect_error(wtpgn_fit_batch(list(as.numeric(fit$data)), start = failed, penalty = "none"),
               "failed, so it holds no law", class = "pelorn_fit_error")
})

test_that("a two-sided fit starts a batch where its estimate does", {
  set.seed(3)
  x <- rwtpgn(60, 2, 0.5, 0.3, 2)
  fit <- wtpgn_fit(x, beta = 2, threads = 1, penalty = "none")
  expect_false(fit$one_sided)
  samples <- replicate(2, rwtpgn(30, 2, 0.5, 0.3, 2))
  by_fit <- wtpgn_fit_batch(samples, start = fit, shape_min = 1.2, threads = 1, penalty = "none")
  by_vector <- wtpgn_fit_batch(samples, start = fit$radians, shape_min = 1.2, threads = 1, penalty = "none")
  expect_equal(by_fit$start, by_vector$start, tolerance = 1e-14)
  shown <- c("mu", "sigma", "p", "beta", "loglik")
  expect_equal(by_fit$estimates[shown], by_vector$estimates[shown], tolerance = 1e-6)
})

test_that("the bootstrap refits one-sided fits from their law", {
  skip_if_not_installed("circular")
  fits <- one_sided_fits()
  # The shape searched (one batch from the law) and held (one fit a time).
  set.seed(1)
  searched <- wtpgn_gof(fits$right_steep, R = 19, threads = 2)
  held <- wtpgn_fit(get_dataset("fisherB8c"), beta = 5, threads = 2, penalty = "none")
  expect_true(held$one_sided)
  set.seed(1)
  held_gof <- wtpgn_gof(held, R = 19, threads = 2)
  set.seed(1)
  left <- wtpgn_gof(fits$left_steep, R = 19, threads = 2)
  for (g in list(searched, held_gof, left)) {
    expect_identical(g$failed, 0L)
    expect_length(g$boot_statistic, 19L)
    expect_true(all(is.finite(g$boot_statistic)))
    expect_true(g$p.value >= 1 / 20 && g$p.value <= 1)
  }
})

test_that("the bootstrap gives p-values for fisherB5c and the swallows' controls", {
  # Fits with the shape searched that take some seconds each.
  skip_on_cran()
  skip_if_not_installed("circular")
  fits <- list(fisherB5c = wtpgn_fit(get_dataset("fisherB5c"), threads = 2, penalty = "none"),
               swallows = wtpgn_fit(swallow_controls(), threads = 2, penalty = "none"))
  for (name in names(fits)) {
    expect_true(fits[[name]]$one_sided, label = name)
    set.seed(1)
    g <- wtpgn_gof(fits[[name]], R = 19, threads = 2)
    expect_identical(g$failed, 0L, label = name)
    expect_true(g$p.value >= 1 / 20 && g$p.value <= 1, label = name)
  }
})

# Fits in radians with the shape held, quick: weights below and above 1/2.
two_sided_fits <- function() {
  set.seed(12)
  list(below_half = wtpgn_fit(rwtpgn(80, 2, 0.5, 0.3, 1.5), beta = 1.5, threads = 1, penalty = "none"),
       above_half = wtpgn_fit(rwtpgn(80, 5, 0.6, 0.75, 1.5), beta = 1.5, threads = 1, penalty = "none"))
}

test_that("a fit in place of mu is its estimate's law where the weight is below 1/2", {
  fit <- two_sided_fits()$below_half
  est <- coef(fit)
  expect_lt(est[["p"]], 0.5)
  law <- function(f, first, ...) f(first, est[["mu"]], est[["sigma"]], est[["p"]], est[["beta"]], ...)
  theta <- seq(-1, 7, length.out = 33)
  u <- c(0, 1e-9, 0.1, 0.5, 0.9, 1)
  expect_identical(dwtpgn(theta, fit), law(dwtpgn, theta))
  expect_identical(dwtpgn(theta, fit, log = TRUE), law(dwtpgn, theta, log = TRUE))
  expect_identical(pwtpgn(theta, fit, from = 1), law(pwtpgn, theta, from = 1))
  expect_identical(pwtpgn(theta, fit, lower.tail = FALSE, log.p = TRUE),
                   law(pwtpgn, theta, lower.tail = FALSE, log.p = TRUE))
  expect_identical(qwtpgn(u, fit, from = -2), law(qwtpgn, u, from = -2))
  set.seed(4)
  a <- rwtpgn(50, fit)
  set.seed(4)
  expect_identical(a, law(rwtpgn, 50))
})

test_that("a fit with weight above 1/2 is its law mirrored", {
  fit <- two_sided_fits()$above_half
  est <- fit$radians
  W <- fit$log_rates[["right"]]
  I <- fit$log_rates[["left"]]
  expect_gt(est[["p"]], 0.5)
  # The mirrored law: location -mu, weight 1 - p from the log-rates.
  m <- list(mu = -est[["mu"]], sigma = est[["sigma"]], p = plogis(I - W),
            beta = est[["beta"]])
  theta <- seq(-1, 7, length.out = 33)
  expect_identical(dwtpgn(theta, fit), dwtpgn(-theta, m$mu, m$sigma, m$p, m$beta))
  # The arc from 0 to q is the mirrored law's arc from -q to 0.
  q <- seq(0.05, 2 * pi - 0.05, length.out = 25)
  expect_equal(pwtpgn(q, fit), pwtpgn(0, m$mu, m$sigma, m$p, m$beta, from = -q),
               tolerance = 1e-14)
  expect_equal(pwtpgn(q, fit, lower.tail = FALSE),
               pwtpgn(0, m$mu, m$sigma, m$p, m$beta, from = -q, lower.tail = FALSE),
               tolerance = 1e-14)
  set.seed(4)
  a <- rwtpgn(50, fit)
  set.seed(4)
  expect_identical(a, (-rtpgn(50, m$mu, m$sigma, m$p, m$beta)) %% (2 * pi))
  # The law itself, to rounding.
  law <- function(f, first, ...) f(first, est[["mu"]], est[["sigma"]], est[["p"]], est[["beta"]], ...)
  expect_equal(dwtpgn(theta, fit), law(dwtpgn, theta), tolerance = 1e-13)
  expect_equal(pwtpgn(theta, fit, from = 1), law(pwtpgn, theta, from = 1), tolerance = 1e-13)
  u <- c(0, 0.1, 0.5, 0.9, 1)
  expect_equal(qwtpgn(u, fit, from = 1), law(qwtpgn, u, from = 1), tolerance = 1e-12)
})

test_that("a one-sided fit gives densities, arcs from 0 to 1, quantiles and draws", {
  skip_if_not_installed("circular")
  for (name in names(fits <- one_sided_fits())) {
    fit <- fits[[name]]
    law <- law_of(fit)
    from <- 1
    t <- seq(from, from + 2 * pi, length.out = 401)
    d <- dwtpgn(t, fit)
    expect_true(all(is.finite(d) & d >= 0), label = name)
    positive <- d > 1e-300
    expect_equal(dwtpgn(t, fit, log = TRUE)[positive], log(d[positive]), tolerance = 1e-12,
                 label = name)
    F <- pwtpgn(t, fit, from = from)
    expect_identical(F[c(1, 401)], c(0, 1), label = name)
    expect_true(all(diff(F) >= -2e-15), label = name)
    expect_equal(pwtpgn(t, fit, from = from, lower.tail = FALSE), 1 - F,
                 tolerance = 1e-14, label = name)
    # The distribution function is the integral of the density.
    steep_mu <- law$mu + 2 * pi * ceiling((from - law$mu) / (2 * pi))
    cut <- c(from, steep_mu, from + 2 * pi)
    mass <- integrate(function(x) dwtpgn(x, fit), cut[1], cut[2], subdivisions = 2000,
                      rel.tol = 1e-10)$value
    expect_equal(pwtpgn(steep_mu, fit, from = from), mass, tolerance = 1e-8, label = name)

    u <- c(0, 1e-6, 0.1, 0.25, 0.5, 0.75, 0.9, 1 - 1e-6, 1)
    q <- qwtpgn(u, fit, from = from)
    expect_true(all(q >= from & q <= from + 2 * pi), label = name)
    expect_equal(q[c(1, 9)], c(from, from + 2 * pi), label = name)
    expect_equal(pwtpgn(q, fit, from = from), u, tolerance = 1e-12, label = name)
    q_upper <- qwtpgn(u, fit, from = from, lower.tail = FALSE)
    expect_equal(pwtpgn(q_upper, fit, from = from, lower.tail = FALSE), u,
                 tolerance = 1e-12, label = name)
    expect_equal(qwtpgn(log(u[-1]), fit, from = from, log.p = TRUE), q[-1],
                 tolerance = 1e-12, label = name)

    set.seed(6)
    x <- rwtpgn(2000, fit)
    expect_true(all(x >= 0 & x < 2 * pi), label = name)
    expect_gt(ks.test(pwtpgn(x, fit), "punif")$p.value, 1e-3, label = name)
  }
})

test_that("a fit in place of mu takes no scale, weight or shape, and must hold a law", {
  fit <- two_sided_fits()$below_half
  expect_error(dwtpgn(1, fit, sigma = 1), "drop 'sigma', or give a location",
               class = "pelorn_argument_error")
  expect_error(pwtpgn(1, fit, p = 0.3, beta = 2), "drop 'p' and 'beta'")
  expect_error(qwtpgn(0.5, fit, 1, 0.5, 2), "drop 'sigma', 'p' and 'beta'")
  expect_error(rwtpgn(2, fit, beta = 2), "drop 'beta'")
  failed <- fit
  failed$radians[["mu"]] <- NaN
  for (f in list(dwtpgn, pwtpgn, qwtpgn, rwtpgn)) {
    expect_error(f(0.5, failed), "the fit given as 'mu' failed", class = "pelorn_fit_error")
  }
  # Results of class "circular" are in radians counter-clockwise.
  skip_if_not_installed("circular")
  set.seed(1)
  r <- rwtpgn(3, fit, circular = TRUE)
  expect_identical(attr(r, "circularp")$units, "radians")
  expect_identical(attr(r, "circularp")$rotation, "counter")
})
