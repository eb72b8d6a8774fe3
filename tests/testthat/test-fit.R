# Maximum-likelihood fits: one sample, a profile over held shapes and
# batches of samples. The fits are checked against the log-likelihood
# itself (the estimate is a maximum, its reported value is the
# log-likelihood there) rather than against stored numbers, so that they do
# not depend on the path the search takes.

# A fit without the call that made it and the thread count it used, for
# comparing fits made by different calls.
without_call <- function(fit) {
  fit$call <- NULL
  fit$threads <- NULL
  fit
}

raw_loglik <- function(x) {
  function(par) wtpgn_loglik(x, par[["mu"]], par[["sigma"]], par[["p"]], par[["beta"]])
}

grouped_loglik <- function(x, w, origin) {
  function(par) {
    wtpgn_loglik(x, par[["mu"]], par[["sigma"]], par[["p"]], par[["beta"]],
                 bin_width = w, bin_origin = origin)
  }
}

# Fits search hard, so the samples are small. Small samples on the circle
# often have their maximum at a degenerate, one-sided law (a log-rate far
# out, the weight rounding to 1); these have been checked to have theirs
# inside the box, where every search that finds it must agree.
set.seed(31)
sample_a <- rwtpgn(50, 1, 0.5, 0.4, 2)
truth_a <- c(mu = 1, sigma = 0.5, p = 0.4, beta = 2)

# Apart from the tests of the defaults and of a cusp, fits search shapes
# from 1.2 up: every search then has a shape above 1, where the law has no
# cusp and no search over data angles is needed, which is much faster.
quick_shape_min <- 1.2

test_that("the sample is checked before anything is fitted", {
  expect_error(wtpgn_fit(numeric(0)), "'x' must hold at least one angle")
  expect_error(wtpgn_fit(NULL), "'x' must be numeric, not NULL")
  expect_error(wtpgn_fit(c("1", "2")), "'x' must be numeric, not character")
  for (bad in list(c(1, NA), c(1, NaN), NA)) {
    expect_error(wtpgn_fit(bad), "'x' holds 1 missing \\(NA or NaN\\) angle; drop the missing ones with na.rm = TRUE",
                 label = deparse(bad))
    expect_error(wtpgn_profile(bad, 1), "holds 1 missing")
  }
  expect_error(wtpgn_fit(c(1, NA, NaN, Inf, 2)),
               "'x' holds 2 missing \\(NA or NaN\\) and 1 infinite angles")
  expect_error(wtpgn_fit(c(1, NA, -Inf), na.rm = TRUE),
               "'x' holds 1 infinite angle; infinite angles have no position")
  expect_error(wtpgn_fit(c(NA, NaN), na.rm = TRUE), "'x' must hold at least one angle")
  expect_error(wtpgn_fit(1, na.rm = NA), "'na.rm' must be TRUE or FALSE")
  expect_error(wtpgn_fit(structure(1, class = "circular")), "no 'circularp' attribute")
  expect_error(wtpgn_profile(numeric(0), 1), "'x' must hold at least one angle")
})

test_that("the settings of a fit are checked", {
  x <- c(0.5, 1, 2)
  expect_error(wtpgn_fit(x, beta = 0), "'beta' must be a single positive finite number")
  for (bad in list(-1, NA, Inf, c(1, 2), "1", numeric(0))) {
    expect_error(wtpgn_fit(x, beta = bad), "'beta' must be a single positive finite",
                 label = deparse(bad))
    expect_error(wtpgn_fit(x, shape_min = bad), "'shape_min' must be a single positive",
                 label = deparse(bad))
  }
  expect_error(wtpgn_fit(x, shape_min = 0), "'shape_min' must be a single positive")
  expect_error(wtpgn_fit(x, shape_min = 20), "'shape_min' must be below 20, .* raw angles")
  expect_error(wtpgn_fit(x, shape_min = 50, bin_width = pi / 4),
               "'shape_min' must be below 50, .* grouped angles")
  for (bad in list(NA, "yes", c(TRUE, FALSE), 1)) {
    expect_error(wtpgn_fit(x, symmetric = bad), "'symmetric' must be TRUE or FALSE")
  }
  for (bad in list(0, -1, 4, NA, c(0.1, 0.2), 1e-7)) {
    expect_error(wtpgn_fit(x, bin_width = bad), "'bin_width' must be a single number",
                 label = deparse(bad))
  }
  expect_error(wtpgn_fit(x, bin_width = 0.1, bin_origin = NA), "'bin_origin' must be")
  expect_error(wtpgn_fit(x, bin_width = 0.1, bin_origin = c(0, 1)), "'bin_origin' must be")
  for (bad in list(-1, NA, NaN, c(1, 2), "1", -Inf)) {
    expect_error(wtpgn_fit(x, radius = bad), "'radius' must be a single non-negative",
                 label = deparse(bad))
  }
  for (bad in list(0, 1.5, -1, NA, Inf, "2", c(1, 2), 2^31)) {
    expect_error(wtpgn_fit(x, threads = bad), "'threads' must be a single whole number",
                 label = deparse(bad))
  }
  expect_error(wtpgn_fit(x, tail_from = -1), "'tail_from' must be a single whole number")
  # The default thread count comes from an option, checked the same way.
  old <- options(pelorn.threads = 0)
  expect_error(wtpgn_fit(x), "'threads' must be a single whole number")
  expect_error(wtpgn_profile(x, 1), "'threads' must be a single whole number")
  options(old)
  # The same checks guard the profile.
  expect_error(wtpgn_profile(x, 1, shape_min = 25), "'shape_min' must be below 20")
  expect_error(wtpgn_profile(x, 1, threads = 0), "'threads' must be")
  expect_error(wtpgn_profile(x, 1, radius = -1), "'radius' must be")
})

test_that("profile shapes are checked", {
  for (bad in list(c(1, 0), c(1, -2), c(1, NA), c(1, Inf), "1", list(1))) {
    expect_error(wtpgn_profile(c(0.5, 1), bad), "'beta' must be a vector of finite shapes",
                 label = deparse(bad))
  }
})

test_that("batch samples and the starting vector are checked", {
  start <- c(1, 0.6, 0.35, 1.4)
  m <- matrix(c(0.1, 0.5, 1, 2, 3, 4), 3)
  expect_error(wtpgn_fit_batch(c(0.1, 0.5, 1), start), "'samples' must be a matrix with one")
  expect_error(wtpgn_fit_batch(array(0, c(2, 2, 2)), start), "'samples' must be a matrix")
  expect_error(wtpgn_fit_batch(list(c(1, 2), c(1, 2, 3)), start),
               "must all hold the same number of angles")
  expect_error(wtpgn_fit_batch(list(c(1, 2), "a"), start), "'samples' must be numeric")
  expect_error(wtpgn_fit_batch(matrix(0, 0, 2), start), "must hold at least one angle")
  expect_error(wtpgn_fit_batch(list(numeric(0)), start), "must hold at least one angle")
  bad <- m
  bad[2, 2] <- NA
  expect_error(wtpgn_fit_batch(bad, start), "'samples' must hold finite angles only")
  expect_error(wtpgn_fit_batch(list(c(1, 2), c(1, Inf)), start), "finite angles only")
  expect_error(wtpgn_fit_batch(list(c(1, 2), c(-1e300, 1)), start),
               "'samples' holds 1 angle beyond 1e\\+15 radians")
  for (s in list(c(1, 0.6, 0.35), c(1, 0.6, 0.35, 1.4, 0), "a", NULL,
                 c(mu = 1, sigma = 0.6, p = 0.35, shape = 1.4))) {
    expect_error(wtpgn_fit_batch(m, s), "'start' must be a vector of four numbers",
                 label = deparse(s))
  }
  for (s in list(c(1, -0.6, 0.35, 1.4), c(1, 0.6, 1, 1.4), c(1, 0.6, 0.35, 0),
                 c(NA, 0.6, 0.35, 1.4), c(1, Inf, 0.35, 1.4))) {
    expect_error(wtpgn_fit_batch(m, s), "'start' must hold a finite location",
                 label = deparse(s))
  }
  expect_error(wtpgn_fit_batch(m, c(1e17, 0.6, 0.35, 1.4)), "location in 'start' must be within")
  expect_error(wtpgn_fit_batch(m, start, shape_min = -1), "'shape_min' must be")
  expect_error(wtpgn_fit_batch(m, start, bin_width = 7), "'bin_width' must be")
})

test_that("a starting vector gains its log-rates, in the native order", {
  s <- as_start(c(mu = 1, sigma = 0.6, p = 0.35, beta = 1.4), FALSE, NULL, 30)
  expect_equal(s, c(1, 0.6, 0.35, 1.4, log(0.35 / 0.6), log(0.65 / 0.6)), tolerance = 1e-15)
  # Names put the numbers in their places; a symmetric start has weight 1/2.
  expect_identical(as_start(c(p = 0.35, beta = 1.4, mu = 1, sigma = 0.6), FALSE, NULL, 30), s)
  expect_identical(as_start(c(1, 0.6, 0.35, 1.4), TRUE, NULL, 30),
                   c(1, 0.6, 0.5, 1.4, log(0.5) - log(0.6), log(0.5) - log(0.6)))
  # A fit starts from its law in radians, whatever frame it reports in, as
  # its log-rates hold it.
  fit <- structure(list(estimate = c(mu = 57, sigma = 0.6, p = 0.65, beta = 1.4),
                        radians = c(mu = 1, sigma = 0.6, p = 0.35, beta = 1.4),
                        log_rates = c(right = s[5], left = s[6])),
                   class = "wtpgn_fit")
  expect_identical(as_start(fit, FALSE, NULL, 30)[c(1, 4:6)], s[c(1, 4:6)])
  expect_equal(as_start(fit, FALSE, NULL, 30), s, tolerance = 1e-15)
})

test_that("native records become named fields, flags and counts", {
  rec <- c(mu = 1, sigma = 2, p = 0.3, beta = 0.9, loglik = -5, evaluations = 1234,
           beta_at_min = 1, n_starts = 33, beta_at_max = 0, rate_at_bound = 0,
           log_rate_right = -1.9, log_rate_left = -1.1)
  failed <- rep(NaN, 12)
  r <- records_frame(c(rec, failed))
  expect_identical(names(r), c("mu", "sigma", "p", "beta", "loglik", "beta_at_min",
                               "beta_at_max", "rate_at_bound", "log_rate_right",
                               "log_rate_left", "evaluations", "n_starts"))
  expect_identical(unlist(r[1, c("mu", "sigma", "p", "beta", "loglik", "log_rate_right",
                                 "log_rate_left")]),
                   rec[c("mu", "sigma", "p", "beta", "loglik", "log_rate_right",
                         "log_rate_left")])
  expect_identical(unlist(r[1, c("beta_at_min", "beta_at_max", "rate_at_bound")]),
                   c(beta_at_min = TRUE, beta_at_max = FALSE, rate_at_bound = FALSE))
  expect_identical(r$evaluations, c(1234L, NA))
  expect_identical(r$n_starts, c(33L, NA))
  expect_true(all(is.na(r[2, ])))
  expect_identical(nrow(records_frame(numeric(0))), 0L)
  expect_warning(warn_failed(-Inf, NULL), "the fit found no parameters")
  expect_warning(warn_failed(c(-1, NaN, NaN), NULL), "2 of 3 fits found no parameters")
  expect_silent(warn_failed(c(-1, -2), NULL))
})

# A profile built by hand, as wtpgn_profile returns it.
synthetic_profile <- function(beta, loglik, maximum = NULL) {
  prof <- data.frame(beta = beta, mu = 1, sigma = 1, p = 0.5, loglik = loglik)
  class(prof) <- c("wtpgn_profile", "data.frame")
  attr(prof, "maximum") <- maximum
  prof
}

test_that("the interval from a profile is where it lies within the cut", {
  # A log-likelihood linear in log beta on either side of beta = 2, so
  # that linear interpolation finds the crossings exactly.
  beta <- exp(seq(log(0.5), log(8), length.out = 17))
  slope <- c(3, 1.5)
  loglik <- -10 - ifelse(beta < 2, slope[1], slope[2]) * abs(log(beta / 2))
  half <- qchisq(0.95, 1) / 2
  expected <- 2 * exp(c(-half / slope[1], half / slope[2]))
  ci <- confint(synthetic_profile(beta, loglik))
  expect_identical(dimnames(ci), list("beta", c("2.5 %", "97.5 %")))
  expect_equal(as.vector(ci), expected, tolerance = 1e-12)
  expect_equal(as.vector(confint(synthetic_profile(beta, loglik), level = 0.5)),
               2 * exp(c(-1, 1) * qchisq(0.5, 1) / 2 / slope), tolerance = 1e-12)
  # The fit's maximum, off the grid, is the top: shapes left of it and
  # the order of the rows do not matter.
  top <- c(beta = 2.2, loglik = -9.9)
  ci_top <- confint(synthetic_profile(rev(beta), rev(loglik), top))
  g <- log(beta)
  l <- loglik
  cut <- -9.9 - half
  lo <- max(which(l < cut & beta < 2.2))
  up <- min(which(l < cut & beta > 2.2))
  interp <- function(i, j) exp(g[i] + (l[i] - cut) / (l[i] - l[j]) * (g[j] - g[i]))
  expect_equal(as.vector(ci_top), c(interp(lo + 1, lo), interp(up - 1, up)),
               tolerance = 1e-12)
  # A grid that stays within the cut leaves that end open.
  inner <- beta > 1.5
  expect_warning(open <- confint(synthetic_profile(beta[inner], loglik[inner])),
                 "up to the smallest shape of its grid")
  expect_true(is.na(open[1]))
  expect_equal(open[2], expected[2], tolerance = 1e-12)
  # Rows that failed are left out.
  expect_equal(confint(synthetic_profile(c(beta, 9), c(loglik, NaN))), ci)
  expect_error(confint(synthetic_profile(beta, loglik), "mu"), "for 'beta' only")
  expect_error(confint(synthetic_profile(beta, loglik), level = 1), "'level' must be")
  expect_error(confint(synthetic_profile(1, NaN)), "no finite log-likelihood")
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  prof <- synthetic_profile(beta, loglik, top)
  expect_identical(plot(prof), prof)
})

test_that("the fitted density is taken where its weight is exact", {
  fit <- list(radians = c(mu = 1, sigma = 0.7, p = 0.8, beta = 1.5),
              log_rates = c(right = log(0.8 / 0.7), left = log(0.2 / 0.7)), tail_from = 64L)
  theta <- seq(0, 2 * pi, length.out = 50)
  expect_equal(fit_density(fit, theta), dwtpgn(theta, 1, 0.7, 0.8, 1.5), tolerance = 1e-13)
  fit$radians[["p"]] <- 0.3
  fit$log_rates <- c(right = log(0.3 / 0.7), left = log(0.7 / 0.7))
  expect_identical(fit_density(fit, theta), dwtpgn(theta, 1, 0.7, 0.3, 1.5))
  # A one-sided law whose weight rounds to 1 still has a density.
  W <- 40
  I <- 0
  fit$radians[c("sigma", "p")] <- c(1 / (exp(W) + exp(I)), 1 / (exp(I - W) + 1))
  fit$log_rates <- c(right = W, left = I)
  expect_identical(fit$radians[["p"]], 1)
  d <- fit_density(fit, theta)
  expect_true(all(is.finite(d) & d >= 0))
  expect_equal(d, dwtpgn(-theta, -1, fit$radians[["sigma"]], 1 / (exp(W - I) + 1), 1.5))
})

test_that("a plot counts the angles as the grouped likelihood bins them", {
  fit <- list(data = c(0.1, 0.2, 6.2, 3, 3.1 + 2 * pi), bin_width = NULL)
  bins <- plot_bins(fit, 4L, NULL)
  expect_equal(bins$left, c(0, pi / 2, pi, 3 * pi / 2))
  expect_equal(bins$height * 5 * pi / 2, c(2, 2, 0, 1))
  fit$bin_width <- pi / 4
  fit$bin_origin <- 0
  bins <- plot_bins(fit, 4L, NULL)
  expect_equal(bins$left, (0:7) * pi / 4 - pi / 8)
  expect_equal(bins$height * 5 * pi / 4, c(3, 0, 0, 0, 2, 0, 0, 0))
  expect_equal(sum(bins$height) * pi / 4, 1)
  fit$bin_width <- NULL
  expect_error(plot_bins(fit, 0, NULL), "'breaks' must be a single whole number")
  expect_error(plot_bins(fit, 2.5, NULL), "'breaks' must be a single whole number")
})

test_that("a fit is a maximum of the log-likelihood and reports its value", {
  fit <- wtpgn_fit(sample_a, penalty = "none")
  expect_s3_class(fit, "wtpgn_fit")
  est <- coef(fit)
  expect_identical(names(est), c("mu", "sigma", "p", "beta"))
  expect_true(est[["mu"]] >= 0 && est[["mu"]] < 2 * pi)
  ll <- raw_loglik(sample_a)
  expect_equal(fit$loglik, ll(est), tolerance = 1e-12)
  expect_gte(fit$loglik, ll(truth_a))
  expect_true(is_local_maximum(ll, est, names(est)))
  # A local search from the law that drew the sample finds nothing better.
  nll <- function(th) {
    v <- -ll(c(mu = th[1], sigma = exp(th[2]), p = plogis(th[3]), beta = exp(th[4])))
    if (is.finite(v)) v else 1e10
  }
  local <- optim(c(1, log(0.5), qlogis(0.4), log(2)), nll,
                 control = list(reltol = 1e-12, maxit = 5000))
  expect_gte(fit$loglik, -local$value - 1e-6)
  # The two parameter forms agree.
  W <- fit$log_rates[["right"]]
  I <- fit$log_rates[["left"]]
  expect_equal(est[["sigma"]], 1 / (exp(W) + exp(I)), tolerance = 1e-15)
  expect_equal(est[["p"]], 1 / (exp(I - W) + 1), tolerance = 1e-15)
  expect_identical(fit$at_bound, c(beta_min = FALSE, beta_max = FALSE, rate = FALSE))
  expect_true(fit$n_starts >= 1L && fit$evaluations > fit$n_starts)
  expect_identical(fit$n, 50L)
  expect_identical(fit$df, 4L)
  expect_identical(fit$beta_bounds, c(0.5, 20))
  expect_null(fit$beta_fixed)
  expect_null(fit$bin_width)
  expect_identical(nobs(fit), 50L)
  lik <- logLik(fit)
  expect_s3_class(lik, "logLik")
  expect_identical(as.numeric(lik), fit$loglik)
  expect_identical(attr(lik, "df"), 4L)
  expect_equal(AIC(fit), -2 * fit$loglik + 8)
  expect_output(print(fit), "fit to 50 angles")
  expect_output(print(fit), "log-likelihood: .* \\(4 free parameters\\)")
  # The fit keeps its sample for its plots and its profile.
  expect_identical(fit$data, sample_a)
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_identical(plot(fit), fit)
  expect_identical(plot(fit, type = "circle", breaks = 12, main = "rose"), fit)
  expect_error(plot(fit, type = "pie"), "'arg' should be one of")
})

test_that("the profile of a fit spans its shape and tops out at the fit", {
  x <- sample_a[1:40]
  fit <- wtpgn_fit(x, shape_min = quick_shape_min)
  b <- fit$estimate[["beta"]]
  prof <- profile(fit, n = 5)
  expect_s3_class(prof, "wtpgn_profile")
  # The grid, with up to four shapes more where the profile bends: halfway
  # along the steps beside its top and those across the cut.
  grid <- exp(seq(log(max(quick_shape_min, b / 4)), log(4 * b), length.out = 5))
  expect_true(all(grid %in% prof$beta))
  extra <- setdiff(prof$beta, grid)
  expect_true(length(extra) >= 1L && length(extra) <= 4L)
  expect_false(is.unsorted(prof$beta))
  for (e in extra) {
    k <- findInterval(e, grid)
    expect_equal(e, sqrt(grid[k] * grid[k + 1L]))
  }
  expect_identical(attr(prof, "maximum"), c(beta = b, loglik = fit$loglik))
  expect_true(all(prof$loglik <= fit$loglik + 1e-6))
  # The same fits as wtpgn_profile with the fit's settings.
  direct <- wtpgn_profile(x, prof$beta, shape_min = quick_shape_min)
  expect_identical(direct, prof, ignore_attr = "maximum")
  # The grid may end inside the interval, here at the lower bound 1.2.
  ci <- suppressWarnings(confint(prof))
  expect_true(is.na(ci[1]) || ci[1] < b)
  expect_gt(ci[2], b)
  grouped <- wtpgn_fit(x, shape_min = quick_shape_min, bin_width = pi / 6, bin_origin = 0.2)
  gprof <- profile(grouped, beta = c(2, 3))
  expect_identical(gprof, wtpgn_profile(x, c(2, 3), shape_min = quick_shape_min,
                                        bin_width = pi / 6, bin_origin = 0.2),
                   ignore_attr = "maximum")
  # A fit with the shape held has no maximum over the shape to offer.
  expect_null(attr(profile(wtpgn_fit(x, beta = 2), beta = 3), "maximum"))
  expect_error(profile(fit, n = 1), "'n' must be a single whole number")
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_identical(plot(prof, main = "profile"), prof)
  expect_identical(plot(grouped), grouped)
})

test_that("whole turns, circular units and thread counts leave the fit as it is", {
  x <- sample_a[1:40]
  fit <- wtpgn_fit(x, shape_min = quick_shape_min)
  turned <- wtpgn_fit(x + 2 * pi * c(-3, 0, 1, 5), shape_min = quick_shape_min)
  expect_equal(coef(turned), coef(fit), tolerance = 1e-6)
  expect_equal(turned$loglik, fit$loglik, tolerance = 1e-9)
  expect_identical(without_call(wtpgn_fit(x, shape_min = quick_shape_min, threads = 3)),
                   without_call(fit))
  skip_if_not_installed("circular")
  degrees <- circular::circular(x * 180 / pi, units = "degrees")
  from_degrees <- wtpgn_fit(degrees, shape_min = quick_shape_min)
  expect_equal(from_degrees$radians, coef(fit), tolerance = 1e-6)
  expect_equal(coef(from_degrees)[["mu"]], coef(fit)[["mu"]] * 180 / pi, tolerance = 1e-6)
  expect_equal(from_degrees$loglik, fit$loglik, tolerance = 1e-9)
})

test_that("a held shape and a symmetric law are maxima over the other parameters", {
  x <- sample_a
  ll <- raw_loglik(x)
  free <- wtpgn_fit(x, shape_min = quick_shape_min, penalty = "none")
  held <- wtpgn_fit(x, beta = 2, shape_min = quick_shape_min, penalty = "none")
  expect_identical(held$estimate[["beta"]], exp(log(2)))
  expect_identical(held$beta_fixed, 2)
  expect_identical(held$at_bound[c("beta_min", "beta_max")],
                   c(beta_min = FALSE, beta_max = FALSE))
  expect_identical(held$df, 3L)
  expect_equal(held$loglik, ll(coef(held)), tolerance = 1e-12)
  expect_true(is_local_maximum(ll, coef(held), c("mu", "sigma", "p")))
  expect_lte(held$loglik, free$loglik + 1e-6)
  expect_output(print(held), "Shape held at 2\\.")
  sym <- wtpgn_fit(x, shape_min = quick_shape_min, symmetric = TRUE, penalty = "none")
  expect_identical(sym$estimate[["p"]], 0.5)
  expect_identical(sym$log_rates[["right"]], sym$log_rates[["left"]])
  expect_identical(sym$df, 3L)
  expect_true(sym$symmetric)
  expect_equal(sym$loglik, ll(coef(sym)), tolerance = 1e-12)
  expect_true(is_local_maximum(ll, coef(sym), c("mu", "sigma", "beta")))
  expect_lte(sym$loglik, free$loglik + 1e-6)
  both <- wtpgn_fit(x, beta = 2, shape_min = quick_shape_min, symmetric = TRUE, penalty = "none")
  expect_identical(both$df, 2L)
  expect_identical(unname(coef(both)[c("p", "beta")]), c(0.5, exp(log(2))))
  expect_lte(both$loglik, min(held$loglik, sym$loglik) + 1e-6)
  expect_output(print(both), "Weight held at 1/2; shape held at 2\\.")
})

test_that("with a cusp the location lies on a data angle", {
  # For beta < 1 the log-likelihood is convex in the location between
  # neighbouring angles (up to the far copies of the wrap), so its maximum
  # over the location is at an angle. Shapes from 0.5 up keep this small
  # sample from drifting to the degenerate tiny shapes.
  set.seed(35)
  x <- rwtpgn(30, 2, 0.15, 0.5, 0.7)
  ll <- raw_loglik(x)
  fit <- wtpgn_fit(x, shape_min = 0.5, penalty = "none")
  expect_lt(fit$estimate[["beta"]], 1)
  expect_false(any(fit$at_bound))
  expect_true(fit$estimate[["mu"]] %in% x)
  expect_equal(fit$loglik, ll(coef(fit)), tolerance = 1e-12)
  held <- wtpgn_fit(x, beta = 0.8, penalty = "none")
  expect_true(held$estimate[["mu"]] %in% x)
  expect_lte(held$loglik, fit$loglik + 1e-6)
  # Without the search over data angles the fit is no better.
  expect_lte(wtpgn_fit(x, beta = 0.8, radius = 0, penalty = "none")$loglik, held$loglik + 1e-8)
})

test_that("a grouped fit maximizes the grouped log-likelihood", {
  w <- 2 * pi / 36
  fit <- wtpgn_fit(sample_a, shape_min = quick_shape_min, bin_width = w,
                   bin_origin = 0.05, penalty = "none")
  ll <- grouped_loglik(sample_a, w, 0.05)
  est <- coef(fit)
  expect_equal(fit$loglik, ll(est), tolerance = 1e-12)
  expect_gte(fit$loglik, ll(truth_a))
  expect_true(is_local_maximum(ll, est, names(est)))
  expect_identical(fit$bin_width, w)
  expect_identical(fit$bin_origin, 0.05)
  expect_identical(fit$beta_bounds, c(quick_shape_min, 50))
  expect_identical(nobs(fit), 50L)
  expect_output(print(fit), "50 angles grouped in bins of width 0\\.1745")
})

test_that("a profile holds each shape in turn", {
  x <- sample_a[1:40]
  shapes <- c(0.75, 1.5, 3)
  prof <- wtpgn_profile(x, shapes, shape_min = quick_shape_min)
  expect_s3_class(prof, c("wtpgn_profile", "data.frame"))
  expect_identical(names(prof), c("beta", "mu", "sigma", "p", "loglik", "rate_at_bound",
                                  "log_rate_right", "log_rate_left", "evaluations",
                                  "n_starts"))
  expect_identical(prof$beta, shapes)
  expect_null(attr(prof, "maximum"))
  ll <- raw_loglik(x)
  free <- wtpgn_fit(x, shape_min = quick_shape_min)
  for (i in seq_along(shapes)) {
    row <- prof[i, ]
    one <- wtpgn_fit(x, beta = shapes[i], shape_min = quick_shape_min)
    expect_identical(unname(unlist(row[c("mu", "sigma", "p")])),
                     unname(coef(one)[c("mu", "sigma", "p")]),
                     label = paste("shape", shapes[i]))
    expect_identical(coef(one)[["beta"]], exp(log(shapes[i])))
    expect_identical(row$loglik, one$loglik)
    est <- c(mu = row$mu, sigma = row$sigma, p = row$p, beta = row$beta)
    expect_equal(row$loglik, ll(est), tolerance = 1e-12)
    expect_lte(row$loglik, free$loglik + 1e-6)
  }
  expect_identical(wtpgn_profile(x, shapes[2:3], shape_min = quick_shape_min, threads = 4),
                   prof[2:3, ], ignore_attr = "row.names")
  empty <- wtpgn_profile(x, numeric(0))
  expect_identical(nrow(empty), 0L)
  expect_identical(names(empty), names(prof))
})

test_that("a batch fits every sample and summarizes the spread", {
  set.seed(38)
  m <- matrix(rwtpgn(40 * 3, 6, 0.5, 0.5, 2), 40)
  start <- c(mu = 6, sigma = 0.5, p = 0.5, beta = 2)
  batch <- wtpgn_fit_batch(m, start, shape_min = quick_shape_min)
  est <- batch$estimates
  expect_identical(nrow(est), 3L)
  expect_s3_class(batch, "wtpgn_batch")
  expect_output(print(batch), "Spread of the estimates")
  for (i in 1:3) {
    ll <- raw_loglik(m[, i])
    par <- unlist(est[i, c("mu", "sigma", "p", "beta")])
    expect_equal(est$loglik[i], ll(par), tolerance = 1e-12)
    expect_gte(est$loglik[i], ll(start))
  }
  # The location error is taken on the circle, between -pi and pi.
  error <- (est$mu - 6 + pi) %% (2 * pi) - pi
  expect_equal(batch$summary,
               c(sd_mu = sd(error), sd_sigma = sd(est$sigma), sd_p = sd(est$p),
                 sd_beta = sd(est$beta), beta_below_1 = mean(est$beta < 1)),
               tolerance = 1e-12)
  # Each sample has its own fixed seed: the batch does not depend on R's
  # random numbers or on the threads, and a data frame or list of samples
  # is a matrix.
  set.seed(1)
  expect_identical(without_call(wtpgn_fit_batch(m, start, shape_min = quick_shape_min,
                                                threads = 3)),
                   without_call(batch))
  expect_identical(without_call(wtpgn_fit_batch(as.data.frame(m), unname(start),
                                                shape_min = quick_shape_min)),
                   without_call(batch))
})

test_that("batches of one sample or none have no spread", {
  x <- matrix(sample_a[1:40], 40)
  one <- wtpgn_fit_batch(x, truth_a, shape_min = quick_shape_min)
  expect_identical(nrow(one$estimates), 1L)
  expect_true(all(is.nan(one$summary[1:4])))
  expect_identical(one$summary[["beta_below_1"]], as.numeric(one$estimates$beta < 1))
  none <- wtpgn_fit_batch(matrix(0, 40, 0), truth_a)
  expect_identical(nrow(none$estimates), 0L)
  expect_true(all(is.nan(none$summary)))
  from_list <- wtpgn_fit_batch(list(), truth_a)
  expect_identical(from_list[c("estimates", "summary")], none[c("estimates", "summary")])
  # A symmetric batch has weight 1/2 throughout.
  sym <- wtpgn_fit_batch(x, truth_a, shape_min = quick_shape_min, symmetric = TRUE)
  expect_identical(sym$estimates$p, 0.5)
  expect_identical(sym$estimates$log_rate_right, sym$estimates$log_rate_left)
})

test_that("a fit that finds no possible law fails rather than report a penalty", {
  x <- impossible_box$x
  start <- impossible_box$start
  expect_warning(b <- wtpgn_fit_batch(matrix(x, 15), start, bin_width = pi / 4,
                                      symmetric = TRUE, threads = 1L),
                 "no parameters with a finite log-likelihood")
  expect_true(all(is.nan(unlist(b$estimates[c("mu", "sigma", "p", "beta", "loglik")]))))
})

test_that("summaries, simulations and the default thread count", {
  fit <- wtpgn_fit(sample_a, beta = 2, shape_min = quick_shape_min)
  expect_identical(fit$record[["loglik"]], fit$loglik)
  expect_identical(names(fit$record)[c(1, 12)], c("mu", "log_rate_left"))
  s <- summary(fit)
  expect_s3_class(s, "summary.wtpgn_fit")
  expect_identical(s$coefficients$held, c(FALSE, FALSE, FALSE, TRUE))
  expect_equal(s$aic, AIC(fit))
  expect_output(print(s), "AIC")
  # A one-sided law at the rate bound says so.
  s$at_bound[["rate"]] <- TRUE
  expect_output(print(s), "log-rate is at the bound")

  set.seed(5)
  a <- simulate(fit, nsim = 3)
  set.seed(5)
  b <- simulate(fit, nsim = 3)
  expect_identical(a, b)
  expect_identical(dim(a), c(50L, 3L))
  expect_identical(names(a), c("sim_1", "sim_2", "sim_3"))
  expect_identical(simulate(fit, nsim = 2, seed = 9), simulate(fit, nsim = 2, seed = 9))
  expect_true(all(a$sim_1 >= 0 & a$sim_1 < 2 * pi))
  expect_error(simulate(fit, nsim = 0), "'nsim' must be")

  old <- options(pelorn.threads = 3L)
  on.exit(options(old))
  expect_identical(default_threads(), 3L)
  options(pelorn.threads = NULL)
  expect_gte(default_threads(), 1L)
})
