# Fits that describe the data: angles recorded on a grid fitted as the
# intervals they stand for, spikes and one-sided laws said in plain words,
# standard errors that are missing for a stated reason, and estimates in
# the frame the angles came in.

deg <- pi / 180

test_that("the grid that angles were recorded on is found", {
  set.seed(16)
  x <- rwtpgn(200, 1, 0.8, 0.4, 1.5)
  on_grid <- function(step) round(x / step) * step
  hours <- structure(round(runif(150, 0, 24) * 60) / 60,
                     circularp = list(units = "hours", zero = 0, rotation = "counter"),
                     class = "circular")
  compass <- structure(round((90 - x / deg) %% 360),
                       circularp = list(type = "angles", units = "degrees",
                                        template = "geographics", modulo = "asis",
                                        zero = pi / 2, rotation = "clock"),
                       class = "circular")
  cases <- list(
    "whole degrees" = list(on_grid(deg), 360L, 0),
    "5 degrees" = list(on_grid(5 * deg), 72L, 0),
    "22.5 degrees" = list(on_grid(22.5 * deg), 16L, 0),
    "minutes of a day, as hours" = list(hours, 1440L, 0),
    "tenths of a degree, shifted" = list(on_grid(0.1 * deg) + 0.3, 3600L,
                                         0.3 - 0.1 * deg * round(0.3 / (0.1 * deg))),
    "a circular object in degrees" = list(compass, 360L, 0),
    "continuous radians" = list(x, NA, NA),
    "whole degrees, no ties" = list(sample(0:359, 60) * deg, NA, NA),
    "three angles" = list(c(10, 10, 50) * deg, NA, NA))
  for (name in names(cases)) {
    case <- cases[[name]]
    g <- recording_grid(as_radians(case[[1]], "x", NULL))
    if (is.na(case[[2]])) {
      expect_null(g, label = name)
    } else {
      expect_identical(g$steps, case[[2]], label = name)
      expect_equal(g$origin, case[[3]], tolerance = 1e-9, label = name)
    }
  }
  expect_identical(describe_step(list(steps = 72L)), "5 degrees")
  expect_identical(describe_step(list(steps = 1440L), list(units = "hours")), "1 minute")
  expect_identical(describe_step(list(steps = 3600L)), "0.1 degrees")
})

test_that("a rounded sample is fitted as its intervals, near the law that drew it", {
  # Fits of 300 angles with their bootstrap: run by make test, not in a CRAN check.
  skip_on_cran()
  set.seed(3)
  x <- rwtpgn(300, 2, 0.5, 0.35, 1.5)
  recorded <- round(x / (5 * deg)) * 5 * deg
  fit <- wtpgn_fit(recorded, threads = 2)
  expect_identical(fit$grouping, "recorded")
  expect_equal(fit$bin_width, 5 * deg)
  expect_identical(fit$bin_origin, 0)
  expect_false(fit$degenerate)
  est <- coef(fit)
  expect_lt(abs(est[["mu"]] - 2), 0.2)
  expect_lt(abs(log(est[["sigma"]] / 0.5)), 0.4)
  expect_lt(abs(est[["p"]] - 0.35), 0.12)
  expect_lt(abs(log(est[["beta"]] / 1.5)), 0.5)
  # It is the grouped fit at the step, and says how to fit the raw values.
  by_hand <- wtpgn_fit(recorded, bin_width = 5 * deg, threads = 2)
  expect_identical(by_hand$record, fit$record)
  expect_identical(by_hand$grouping, "bins")
  expect_output(print(fit), paste0("Angles recorded to 5 degrees: fitted as 72 bins; ",
                                   "bin_width = \"raw\" fits\\s+the raw values\\."))
  expect_output(print(by_hand), "grouped in bins", fixed = TRUE)
  # New samples are recorded on the same grid.
  sim <- simulate(fit, nsim = 2, seed = 1)
  expect_equal(sim$sim_1 / (5 * deg), round(sim$sim_1 / (5 * deg)), tolerance = 1e-12)
  expect_null(recording_grid(simulate(wtpgn_fit(x, beta = 1.5, threads = 1), seed = 1)$sim_1))
  # A bootstrap of the grouped fit refits grouped samples.
  gof <- wtpgn_gof(wtpgn_fit(recorded, beta = 1.5, threads = 1), R = 3, threads = 1)
  expect_length(gof$boot_statistic, 3L)
  # The caller can still have the raw likelihood, and no bins with "auto".
  raw <- wtpgn_fit(recorded, bin_width = "raw", beta = 1.5, threads = 1)
  expect_null(raw$bin_width)
  expect_identical(raw$grid$steps, 72L)
  expect_error(wtpgn_fit(recorded, bin_origin = 0.1), "only used with a numeric 'bin_width'")
  batch <- wtpgn_fit_batch(cbind(recorded, recorded), fit, threads = 2)
  expect_equal(batch$bin_width, 5 * deg)
})

# A fit object from a native record made up for the purpose: estimate,
# log-likelihood, the shape at its lower bound or not, the log-rates.
made_up_fit <- function(x, mu, W, I, beta, beta_at_min = FALSE, shape_min = 0.5) {
  values <- c(mu, 1 / (exp(W) + exp(I)), 1 / (exp(I - W) + 1), beta, -100, 1000,
              beta_at_min, 10, 0, 0, W, I)
  s <- fit_settings(shape_min, FALSE, NULL, 0, pi, 64L, 1L, NULL)
  new_fit(values, x, s, NULL, grouping_of(x, "raw", NULL, NULL), NULL, quote(wtpgn_fit(x)))
}

test_that("spikes and one-sided laws are said in plain words, without standard errors", {
  x <- c(0.3, 1, 1.4, 2, 2.2, 3.9, 5)
  spike <- made_up_fit(x, 1, 25, 24, 0.1, beta_at_min = TRUE, shape_min = 0.1)
  expect_true(spike$degenerate)
  expect_false(spike$one_sided)
  expect_equal(spike$spacing, 0.2)
  expect_output(print(spike), "Degenerate: the shape is at its lower bound 0.1 and the law")
  expect_output(print(spike), "raise shape_min or group the angles")
  # A flat law at the bound is no spike, nor a one-sided one with a tiny
  # sigma and a wide side.
  expect_false(made_up_fit(x, 1, 0, 0, 0.5, beta_at_min = TRUE)$degenerate)
  expect_false(made_up_fit(x, 1, 30, -1, 0.5, beta_at_min = TRUE)$degenerate)
  one <- made_up_fit(x, 6.2, -1.5, -1.5 + log(1e12) + 1, 1.7)
  expect_true(one$one_sided)
  expect_false(made_up_fit(x, 6.2, -1.5, -1.5 + log(1e12) - 1, 1.7)$one_sided)
  expect_output(print(one), "One-sided: the density jumps at mu")
  for (fit in list(spike, one)) {
    expect_warning(v <- vcov(fit), "no covariance: the ")
    expect_true(all(is.nan(v)))
    expect_match(attr(v, "reason"), if (fit$degenerate) "degenerate" else "one-sided")
    expect_warning(ci <- confint(fit), "no Wald intervals")
    expect_true(all(is.na(ci)))
    out <- capture.output(summary(fit))
    expect_true(any(grepl("Standard errors not available:", out)))
    expect_true(any(grepl("n/a", out, fixed = TRUE)))
  }
})

test_that("a fit of a circular object answers in the object's frame", {
  set.seed(8)
  x <- rwtpgn(120, 1, 0.5, 0.3, 1.8)
  compass <- structure(round((90 - x / deg) %% 360),
                       circularp = list(type = "angles", units = "degrees",
                                        template = "geographics", modulo = "asis",
                                        zero = pi / 2, rotation = "clock"),
                       class = "circular")
  fit <- wtpgn_fit(compass, beta = 1.8, threads = 1)
  # The same angles in radians counter-clockwise give the same law.
  radians <- (pi / 2 - unclass(compass) * deg) %% (2 * pi)
  attributes(radians) <- NULL
  plain <- wtpgn_fit(radians, beta = 1.8, threads = 1)
  expect_equal(plain$loglik, fit$loglik, tolerance = 1e-9)
  expect_equal(fit$radians, coef(plain), tolerance = 1e-6)
  est <- coef(fit)
  # Converted back by hand: mu = zero - mu' (radians per degree), p = 1 - p'.
  expect_equal(((pi / 2 - est[["mu"]] * deg) %% (2 * pi)), coef(plain)[["mu"]], tolerance = 1e-6)
  expect_equal(1 - est[["p"]], coef(plain)[["p"]], tolerance = 1e-6)
  expect_true(est[["mu"]] >= 0 && est[["mu"]] < 360)
  expect_equal(est[["sigma"]], coef(plain)[["sigma"]], tolerance = 1e-6)
  # The covariance follows: degrees for the location, the weight's sign turned.
  v <- vcov(fit)
  vp <- vcov(plain)
  expect_equal(v["mu", "mu"], vp["mu", "mu"] / deg^2, tolerance = 1e-5)
  expect_equal(v["p", "sigma"], -vp["p", "sigma"], tolerance = 1e-5)
  # (Both are grouped at 1 degree, which the intervals warn of.)
  ci <- suppressWarnings(confint(fit))
  ci_plain <- suppressWarnings(confint(plain))
  expect_equal(unname(diff(ci["mu", ]) * deg), unname(diff(ci_plain["mu", ])), tolerance = 1e-5)
  sim <- simulate(fit, seed = 2)$sim_1
  expect_s3_class(sim, "circular")
  expect_identical(attr(sim, "circularp"), attr(compass, "circularp"))
  expect_true(all(unclass(sim) == round(unclass(sim))))
  prof <- profile(fit, beta = c(1.5, 2))
  expect_true(all(prof$mu > 0 & prof$mu < 360))
  # The histogram in degrees, centred on the location, holds all the angles.
  bins <- frame_bins(plot_bins(fit, 24L, NULL), fit$frame, est[["mu"]] - 180)
  expect_equal(sum(bins$height * bins$width), 1, tolerance = 1e-12)
  expect_true(all(bins$left >= est[["mu"]] - 180 - bins$width))
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_identical(plot(fit, center = "mu"), fit)
  expect_identical(plot(fit, type = "circle"), fit)
  expect_error(plot(fit, center = "top"), "'center' must be NULL")
})

test_that("the default fit of a continuous sample with a cusp is no spike", {
  skip_on_cran()
  set.seed(1)
  x <- rwtpgn(150, 4, 0.6, 0.6, 0.5)
  fit <- wtpgn_fit(x, threads = 2)
  expect_identical(fit$grouping, "raw")
  expect_false(fit$degenerate)
  # The raw likelihood searched from a shape of 0.1 finds the spike.
  expect_true(wtpgn_fit(x, shape_min = 0.1, threads = 2)$degenerate)
})

test_that("a pile of equal angles is degenerate whatever the shape, with the reason", {
  cases <- list(
    list(x = rep(1, 50), says = "all 50 angles are equal and have no spread to fit"),
    list(x = c(rep(1, 47), 2, 3, 4.5), says = "47 of the 50 angles are equal \\(at 1\\)"),
    list(x = 2, says = "a single angle has no spread to fit"))
  for (case in cases) {
    fit <- wtpgn_fit(case$x, threads = 2)
    expect_true(fit$degenerate, label = deparse(case$x))
    out <- paste(capture.output(print(fit)), collapse = " ")
    expect_match(out, case$says)
    expect_no_match(out, "A log-rate at the bound of the search")
    sm <- paste(capture.output(summary(fit)), collapse = " ")
    expect_match(sm, case$says)
    expect_match(sm, "Standard errors not available: the fit is degenerate")
    expect_true(glance(fit)$degenerate)
  }
  # The shape is free to end anywhere: the spike wins at any shape.
  expect_false(wtpgn_fit(rep(1, 50), threads = 2)$at_bound[["beta_min"]])
})

test_that("summary of a failed fit says it failed instead of stopping", {
  x <- c(0.3, 1, 2)
  s <- fit_settings(0.5, FALSE, NULL, 0, pi, 64L, 1L, NULL)
  failed <- new_fit(rep(NaN, 12), x, s, NULL, grouping_of(x, "raw", NULL, NULL), NULL,
                    quote(wtpgn_fit(x)))
  for (out in list(capture.output(print(failed)), capture.output(summary(failed)))) {
    expect_match(paste(out, collapse = " "), "Failed: the search found no parameters")
  }
  sm <- summary(failed)
  expect_true(all(is.na(sm$coefficients$se)))
  expect_match(sm$se_missing, "the fit failed")
  expect_error(vcov(failed), class = "pelorn_fit_error")
  expect_true(all(is.na(tidy(failed)$std.error)))
})

test_that("a shape at its upper bound with a tiny scale is said to be a narrow box", {
  set.seed(4)
  x <- 1 + runif(30, -1e-6, 1e-6)
  fit <- wtpgn_fit(x, threads = 2)
  expect_true(fit$at_bound[["beta_max"]])
  out <- paste(capture.output(print(fit)), collapse = " ")
  expect_match(out, "Narrow box: the shape is at its upper bound 20 with a scale of")
  expect_match(out, "holds 30\\s+of the 30 angles")
  # A flat top as wide as the sample's spread is no such box.
  wide_top <- wtpgn_fit(runif(60, 0.5, 2.5), threads = 2)
  expect_no_match(paste(capture.output(print(wide_top)), collapse = " "), "Narrow box")
})
