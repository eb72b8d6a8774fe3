# Mixtures of unlike components: a heavy-tailed skewed one, a narrow
# flat-topped one and a cusped one, so that the mixture's pieces differ in
# every parameter.
mix <- list(weights = c(0.5, 0.3, 0.2), mu = c(1, 4, -2.5), sigma = c(1.2, 0.3, 0.6),
            p = c(0.3, 0.5, 0.8), beta = c(1.5, 6, 0.7))
call_mix <- function(f, x, m = mix, ...) {
  f(x, m$weights, m$mu, m$sigma, m$p, m$beta, ...)
}

# The integral of the mixture's density over [a, b], cut at the
# components' locations, where the cusp and the flat top's edges lie.
integral <- function(a, b, m = mix) {
  d <- function(t) call_mix(dwtpgn_mix, t, m)
  at <- outer(m$mu %% (2 * pi), 2 * pi * (-2:2), `+`)
  cuts <- sort(c(a, b, at[at > a & at < b]))
  sum(mapply(function(lo, hi) integrate(d, lo, hi, rel.tol = 1e-12,
                                        subdivisions = 1000L)$value,
             cuts[-length(cuts)], cuts[-1L]))
}

test_that("the density is the weighted sum of the components and integrates to 1", {
  x <- c(-3, 0, 1, 2.2, 4, 6)
  direct <- rowSums(sapply(1:3, function(j) {
    mix$weights[j] * dwtpgn(x, mix$mu[j], mix$sigma[j], mix$p[j], mix$beta[j])
  }))
  expect_equal(call_mix(dwtpgn_mix, x), direct, tolerance = 1e-14)
  expect_equal(call_mix(dwtpgn_mix, x, log = TRUE), log(direct), tolerance = 1e-14)
  expect_equal(integral(0, 2 * pi), 1, tolerance = 1e-10)
  # Angles of class circular are read as dwtpgn reads them.
  deg <- structure(x * 180 / pi, class = "circular",
                   circularp = list(units = "degrees", zero = 0, rotation = "counter"))
  expect_equal(call_mix(dwtpgn_mix, deg), direct, tolerance = 1e-14)
  # So are locations: clockwise hours from a zero of 1 radian.
  hours <- structure((1 - mix$mu) * 12 / pi, class = "circular",
                     circularp = list(units = "hours", zero = 1, rotation = "clock"))
  expect_equal(call_mix(dwtpgn_mix, x, modifyList(mix, list(mu = hours))), direct,
               tolerance = 1e-13)
})

test_that("the log-density stays finite where every component's density underflows", {
  # Two components of scale 0.01: between them the density is near
  # exp(-(150^2)), far below the smallest double. The reference sums the
  # nearest copies of the law on the line in logs.
  narrow <- list(weights = c(0.6, 0.4), mu = c(0, 3), sigma = 0.01, p = c(0.5, 0.3), beta = 2)
  x <- c(1.2, 1.5, 2, 5)
  expect_equal(call_mix(dwtpgn_mix, x, narrow), numeric(4))
  ref <- sapply(1:2, function(j) {
    log(narrow$weights[j]) + wrapped_log_sum(x, narrow$mu[j], 0.01, narrow$p[j], 2)
  })
  top <- pmax(ref[, 1], ref[, 2])
  ref <- top + log(rowSums(exp(ref - top)))
  out <- call_mix(dwtpgn_mix, x, narrow, log = TRUE)
  expect_true(all(out < -745))
  expect_equal(out, ref, tolerance = 1e-13)
})

test_that("the distribution function is the integral of the density from `from`", {
  for (from in c(0, 1, -2)) {
    q <- from + c(0.4, 2, 3.7, 6)
    ref <- vapply(q, function(b) integral(from, b), 0)
    expect_equal(call_mix(pwtpgn_mix, q, from = from), ref, tolerance = 1e-9)
    expect_equal(call_mix(pwtpgn_mix, q, from = from, lower.tail = FALSE), 1 - ref,
                 tolerance = 1e-9)
    expect_identical(call_mix(pwtpgn_mix, from + c(0, 2 * pi), from = from), c(0, 1))
    # Beyond the turn the angle is reduced into it.
    expect_equal(call_mix(pwtpgn_mix, q[2] + 4 * pi, from = from), ref[2], tolerance = 1e-9)
  }
  # Arcs near either end keep their relative accuracy on their own side,
  # and their logs near 1 come from the other side.
  eps <- 1e-6
  upper <- integral(2 * pi - eps, 2 * pi)
  lower <- integral(0, eps)
  expect_equal(call_mix(pwtpgn_mix, 2 * pi - eps, lower.tail = FALSE), upper,
               tolerance = 1e-10)
  expect_equal(call_mix(pwtpgn_mix, 2 * pi - eps, log.p = TRUE), log1p(-upper),
               tolerance = 1e-10)
  expect_equal(call_mix(pwtpgn_mix, eps, lower.tail = FALSE, log.p = TRUE), log1p(-lower),
               tolerance = 1e-10)
  expect_equal(call_mix(pwtpgn_mix, eps, log.p = TRUE), log(lower), tolerance = 1e-10)
})

test_that("one component gives the single law's values", {
  one <- list(weights = 1, mu = 2, sigma = 0.7, p = 0.3, beta = 1.4)
  x <- c(-1, 0, 1.9, 2, 3.5, 2 * pi)
  law <- function(f, at, ...) f(at, 2, 0.7, 0.3, 1.4, ...)
  expect_identical(call_mix(dwtpgn_mix, x, one, log = TRUE), law(dwtpgn, x, log = TRUE))
  expect_equal(call_mix(dwtpgn_mix, x, one), law(dwtpgn, x), tolerance = 1e-15)
  for (tails in list(c(TRUE, FALSE), c(FALSE, FALSE), c(TRUE, TRUE), c(FALSE, TRUE))) {
    expect_identical(call_mix(pwtpgn_mix, x, one, lower.tail = tails[1], log.p = tails[2],
                              from = 1),
                     law(pwtpgn, x, lower.tail = tails[1], log.p = tails[2], from = 1))
  }
  u <- c(0, 1e-9, 0.2, 0.5, 0.9, 1)
  expect_identical(call_mix(qwtpgn_mix, u, one, from = -1), law(qwtpgn, u, from = -1))
  expect_identical(call_mix(qwtpgn_mix, log(u), one, lower.tail = FALSE, log.p = TRUE),
                   law(qwtpgn, log(u), lower.tail = FALSE, log.p = TRUE))
  set.seed(3)
  a <- rwtpgn_mix(50, 1, 2, 0.7, 0.3, 1.4)
  set.seed(3)
  expect_identical(a, rwtpgn(50, 2, 0.7, 0.3, 1.4))
})

test_that("the quantile function inverts the distribution function", {
  u <- c(1e-12, 1e-6, 0.01, 0.2, 0.5, 0.77, 0.99, 1 - 1e-9)
  for (from in c(0, 2.5)) {
    for (lower in c(TRUE, FALSE)) {
      q <- call_mix(qwtpgn_mix, u, lower.tail = lower, from = from)
      expect_true(all(q >= from & q <= from + 2 * pi))
      back <- call_mix(pwtpgn_mix, q, lower.tail = lower, from = from)
      # Each probability to its rounding, or to the change of the
      # distribution function over the rounding of the angle.
      slack <- 4 * call_mix(dwtpgn_mix, q) * .Machine$double.eps * abs(q)
      expect_true(all(abs(back - u) <= 1e-12 * u + slack), label = paste(from, lower))
      q_log <- call_mix(qwtpgn_mix, log(u), lower.tail = lower, log.p = TRUE, from = from)
      expect_equal(q_log, q, tolerance = 1e-12)
    }
  }
  # Probabilities far below the smallest double, on the log scale: the arcs
  # from 0 and to 2 pi of a narrow mixture in the middle of the turn, whose
  # ends lie far in its tails.
  narrow <- list(weights = c(0.6, 0.4), mu = c(3, 3.3), sigma = 0.02, p = 0.5, beta = 2)
  for (lower in c(TRUE, FALSE)) {
    lp <- c(-3000, -1000, -300)
    q <- call_mix(qwtpgn_mix, lp, narrow, log.p = TRUE, lower.tail = lower)
    expect_true(all(q > 0 & q < 2 * pi))
    expect_equal(call_mix(pwtpgn_mix, q, narrow, log.p = TRUE, lower.tail = lower), lp,
                 tolerance = 1e-12, label = paste("lower.tail", lower))
  }
  expect_identical(call_mix(qwtpgn_mix, c(0, 1, NaN, NA), from = 1),
                   c(1, 1 + 2 * pi, NaN, NA))
  expect_warning(out <- call_mix(qwtpgn_mix, c(-0.1, 0.5, 1.1)), "NaNs produced")
  expect_identical(is.nan(out), c(TRUE, FALSE, TRUE))
})

test_that("draws follow the mixture and are reproducible", {
  set.seed(11)
  x <- call_mix(rwtpgn_mix, 6000)
  expect_true(all(x >= 0 & x < 2 * pi))
  test <- ks.test(x, function(q) call_mix(pwtpgn_mix, q))
  expect_gt(test$p.value, 1e-3)
  # The Kolmogorov statistic depends on where the turn is cut open: the
  # same sample read on the turn from 2 passes as well.
  y <- (x - 2) %% (2 * pi)
  test <- ks.test(y, function(q) call_mix(pwtpgn_mix, q + 2, from = 2))
  expect_gt(test$p.value, 1e-3)
  set.seed(11)
  expect_identical(call_mix(rwtpgn_mix, 6000), x)
  # The labels are drawn first, with sample.int, then each component in
  # turn.
  set.seed(5)
  label <- sample.int(3, 20, replace = TRUE, prob = mix$weights)
  ref <- numeric(20)
  for (j in 1:3) {
    at <- which(label == j)
    ref[at] <- rwtpgn(length(at), mix$mu[j], mix$sigma[j], mix$p[j], mix$beta[j])
  }
  set.seed(5)
  expect_identical(call_mix(rwtpgn_mix, 20), ref)
  expect_identical(call_mix(rwtpgn_mix, 0), numeric(0))
})

test_that("missing and infinite angles give NA and NaN, and shapes are kept", {
  x <- c(a = NA, b = NaN, c = 1)
  expect_identical(is.na(call_mix(dwtpgn_mix, x)), c(a = TRUE, b = TRUE, c = FALSE))
  expect_identical(is.nan(call_mix(pwtpgn_mix, x)), c(a = FALSE, b = TRUE, c = FALSE))
  expect_warning(out <- call_mix(dwtpgn_mix, c(Inf, 1)), "NaNs produced")
  expect_true(is.nan(out[1]) && is.finite(out[2]))
})

test_that("bad mixtures are errors that say what to change", {
  bad <- list(
    list(weights = c(0.5, 0.5), mu = c(1, 2, 3), "'mu' has 3 values but 'weights' has 2"),
    list(weights = c(0.5, 0.5), sigma = c(1, 1, 1), "'sigma' has 3 values"),
    list(weights = c(0.6, 0.5), "sum to 1.*divide them by their sum"),
    list(weights = c(1, 0), "positive and finite \\(component 2\\)"),
    list(weights = c(1.5, -0.5), "positive and finite \\(component 2\\)"),
    list(weights = c(0.5, NA), "positive and finite"),
    list(weights = numeric(0), "one weight for each component"),
    list(weights = "1", "'weights' must be a numeric vector"),
    list(sigma = c(1, -1), "'sigma' must be positive and finite \\(component 2\\)"),
    list(p = c(0.5, 1), "'p' must lie strictly between 0 and 1 \\(component 2\\)"),
    list(beta = c(0, 2), "'beta' must be positive and finite \\(component 1\\)"),
    list(mu = c(0, Inf), "'mu' must be finite"),
    list(sigma = c(1, 1e4), beta = c(2, 1e4), "flat top of a component \\(component 2\\)"))
  good <- list(weights = c(0.5, 0.5), mu = c(0, 2), sigma = 1, p = 0.5, beta = 2)
  for (case in bad) {
    args <- modifyList(good, case[names(case) != ""])
    pattern <- case[[which(names(case) == "")]]
    for (f in list(dwtpgn_mix, pwtpgn_mix, qwtpgn_mix)) {
      expect_error(do.call(f, c(list(0.5), args)), pattern, class = "pelorn_argument_error")
    }
    expect_error(do.call(rwtpgn_mix, c(list(3), args)), pattern,
                 class = "pelorn_argument_error")
  }
  other <- list(
    quote(dwtpgn_mix("1", 1, 0, 1, 0.5, 2)),
    quote(pwtpgn_mix(1, 1, 0, 1, 0.5, 2, from = c(0, 1))),
    quote(qwtpgn_mix(0.5, 1, 0, 1, 0.5, 2, lower.tail = NA)),
    quote(pwtpgn_mix(1, 1, 0, 1, 0.5, 2, tail_from = 0)),
    quote(rwtpgn_mix(-1, 1, 0, 1, 0.5, 2)))
  for (e in other) expect_error(eval(e), class = "pelorn_argument_error", label = deparse(e))
})
