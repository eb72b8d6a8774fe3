# Methods of joint fits of groups: the observed information against hand
# Hessians of the joint log-likelihood, the reasons of missing standard
# errors, new samples, and the tidy verbs against coef, logLik and the law.

# Two groups of a symmetric-enough law, with the shape held.
groups_sample <- function(seed = 1, n = c(40L, 50L)) {
  set.seed(seed)
  list(x = c(rwtpgn(n[1L], mu = 1, sigma = 0.5, p = 0.4, beta = 2),
             rwtpgn(n[2L], mu = 2.5, sigma = 0.6, p = 0.45, beta = 2)),
       group = rep(c("a", "b"), n))
}

# The Hessian of f at t by central differences with steps h, written out
# here rather than taken from the package.
hand_hessian <- function(f, t, h) {
  m <- length(t)
  H <- matrix(0, m, m)
  e <- function(i) replace(numeric(m), i, h[i])
  for (i in seq_len(m)) for (j in seq_len(m)) {
    H[i, j] <- (f(t + e(i) + e(j)) - f(t + e(i) - e(j)) - f(t - e(i) + e(j)) +
                  f(t - e(i) - e(j))) / (4 * h[i] * h[j])
  }
  H
}

# The joint log-likelihood of the coefficients cf (named as coef names
# them) of a fit with the shape held at 2, each group's part from
# wtpgn_loglik with that group's parameters.
joint_loglik <- function(fit, s, cf) {
  sum(vapply(fit$levels, function(l) {
    par <- function(a) {
      if (a %in% names(cf)) cf[[a]] else if (a == "beta") 2 else cf[[paste0(a, "[", l, "]")]]
    }
    wtpgn_loglik(s$x[s$group == l], par("mu"), par("sigma"), par("p"), par("beta"))
  }, 0))
}

test_that("standard errors are those of the observed joint information", {
  s <- groups_sample()
  for (shared in list(character(0), c("sigma", "p"))) {
    fit <- wtpgn_groups(s$x, group = s$group, shared = shared, beta = 2, threads = 2)
    cf <- coef(fit)
    H <- hand_hessian(function(t) joint_loglik(fit, s, stats::setNames(t, names(cf))),
                      unname(cf), rep(1e-4, length(cf)))
    V <- vcov(fit)
    expect_identical(dimnames(V), list(names(cf), names(cf)))
    expect_equal(unname(V), solve(-H), tolerance = 1e-4, info = toString(shared))
  }
  # Separate laws: the joint covariance is block-diagonal, each block that
  # of the group's own log-likelihood.
  fit <- wtpgn_groups(s$x, group = s$group, beta = 2, threads = 2)
  V <- vcov(fit)
  for (l in c("a", "b")) {
    own <- paste0(c("mu", "sigma", "p"), "[", l, "]")
    other <- setdiff(colnames(V), own)
    y <- s$x[s$group == l]
    Hl <- hand_hessian(function(t) wtpgn_loglik(y, t[1], t[2], t[3], 2),
                       unname(coef(fit)[own]), rep(1e-4, 3L))
    expect_equal(unname(V[own, own]), solve(-Hl), tolerance = 1e-4)
    expect_true(all(V[own, other] == 0))
  }
})

test_that("standard errors are in the frame of the angles", {
  skip_if_not_installed("circular")
  s <- groups_sample(2)
  rad <- wtpgn_groups(s$x, group = s$group, shared = "sigma", beta = 2, threads = 2)
  deg <- circular::circular(s$x * 180 / pi, units = "degrees", rotation = "clock")
  fit <- wtpgn_groups(deg, group = s$group, shared = "sigma", beta = 2, threads = 2)
  se <- sqrt(diag(vcov(fit)))
  se_rad <- sqrt(diag(vcov(rad)))
  # Clockwise degrees: the location scaled by 180 / pi, the weight p turned
  # to 1 - p with the same error, the scale as it is.
  expect_equal(se[c("mu[a]", "mu[b]")], se_rad[c("mu[a]", "mu[b]")] * 180 / pi,
               tolerance = 1e-3)
  expect_equal(se[c("sigma", "p[a]", "p[b]")], se_rad[c("sigma", "p[a]", "p[b]")],
               tolerance = 1e-3)
})

test_that("missing standard errors are NA with the reason", {
  s <- groups_sample(3)
  # A cusp on raw angles: the locations have none, the others are there.
  cusp <- wtpgn_groups(s$x, group = s$group, shared = "sigma", beta = 0.8, threads = 2)
  expect_warning(V <- vcov(cusp), "cusp")
  expect_true(all(is.na(V[c("mu[a]", "mu[b]"), ])))
  expect_true(all(is.finite(V[c("sigma", "p[a]", "p[b]"), c("sigma", "p[a]", "p[b]")])))
  expect_match(attr(V, "reason")[1L], "groups a, b have a cusp")
  out <- paste(capture.output(print(summary(cusp))), collapse = " ")
  expect_match(out, "Standard errors not available \\(n/a\\): groups a, b have a cusp")
  tab <- tidy(cusp)
  expect_true(all(is.na(tab$std.error[tab$parameter == "mu"])))
  # Grouped angles smooth the kinks: the locations have standard errors.
  binned <- wtpgn_groups(s$x, group = s$group, shared = "sigma", beta = 0.8,
                         bin_width = 0.05, threads = 2)
  expect_true(all(is.finite(diag(vcov(binned)))))

  # A degenerate group (a spike on its ties) takes its own parameters and
  # the shared weight; the other group's own ones stay.
  set.seed(1)
  x <- c(rwtpgn(50, mu = 1, sigma = 0.5, p = 0.4, beta = 2), rep(2, 10), 2.5)
  spike <- wtpgn_groups(x, group = rep(c("a", "b"), c(50, 11)), shared = "p", beta = 2,
                        threads = 2)
  expect_identical(unname(spike$degenerate), c(FALSE, TRUE))
  se <- suppressWarnings(sqrt(diag(vcov(spike))))
  expect_true(all(is.na(se[c("mu[b]", "sigma[b]", "p")])))
  expect_true(all(is.finite(se[c("mu[a]", "sigma[a]")])))
  out <- paste(capture.output(print(summary(spike))), collapse = " ")
  expect_match(out, "Group b: Degenerate: 10 of the 11 angles are equal")
  expect_match(out, "in group b the fit is degenerate.*shared ones included")

  # A flat group runs its shape to the upper bound of the search: that
  # shape has no standard error, the summary and print say where it is.
  set.seed(4)
  x <- c(seq(0, 2, length.out = 60), rwtpgn(60, mu = 4, sigma = 0.5, p = 0.5, beta = 2))
  g <- rep(c("flat", "peak"), each = 60)
  fit <- wtpgn_groups(x, group = g, symmetric = TRUE, threads = 2)
  expect_identical(unname(fit$at_bound[, "beta_max"]), c(TRUE, FALSE))
  V <- suppressWarnings(vcov(fit))
  expect_true(all(is.na(V["beta[flat]", ])))
  expect_true(all(is.finite(diag(V)[c("mu[flat]", "sigma[flat]", "beta[peak]")])))
  printed <- paste(capture.output(print(fit)), collapse = " ")
  expect_match(printed, "Weight held at 1/2\\.")
  expect_match(printed, "Group flat: Shape at its upper bound 20\\.")
  expect_no_match(printed, "Group peak")
  summed <- paste(capture.output(print(summary(fit))), collapse = " ")
  expect_match(summed, "beta\\[flat\\] +20\\.0+ +n/a +at the upper bound of the search")
  expect_match(summed, "the shape of group flat is at a bound of the search")
})

test_that("simulate draws the groups' sizes from their laws, reproducibly", {
  s <- groups_sample(5)
  fit <- wtpgn_groups(s$x, group = s$group, shared = "sigma", beta = 2, threads = 2)
  set.seed(10)
  before <- .Random.seed
  sims <- simulate(fit, nsim = 3, seed = 7)
  expect_identical(.Random.seed, before)
  expect_identical(simulate(fit, nsim = 3, seed = 7), sims)
  expect_identical(names(sims), paste0("sim_", 1:3))
  expect_identical(nrow(sims), length(s$x))
  expect_identical(attr(sims, "group"), fit$group)
  # Each group's angles come from its own law: their mean direction is
  # that of the group's fitted law (by integrate), which the groups'
  # locations 1.5 apart keep apart.
  for (l in fit$levels) {
    r <- fit$radians[l, ]
    f <- function(t, trig) trig(t) * dwtpgn(t, r[["mu"]], r[["sigma"]], r[["p"]], r[["beta"]])
    law <- atan2(integrate(f, 0, 2 * pi, trig = sin)$value,
                 integrate(f, 0, 2 * pi, trig = cos)$value)
    y <- unlist(sims[attr(sims, "group") == l, ])
    m <- atan2(mean(sin(y)), mean(cos(y)))
    expect_lt(abs((m - law + pi) %% (2 * pi) - pi), 0.2)
  }
  refit <- wtpgn_groups(sims$sim_1, group = attr(sims, "group"), shared = "sigma",
                        beta = 2, threads = 2)
  expect_identical(refit$n_groups, fit$n_groups)
})

test_that("tidy, glance and augment agree with coef, logLik and the fitted laws", {
  s <- groups_sample(6)
  fit <- wtpgn_groups(s$x, group = s$group, shared = "sigma", beta = 2, threads = 2)
  ll <- logLik(fit)
  expect_identical(attr(ll, "df"), fit$df)
  expect_identical(nobs(fit), length(s$x))
  expect_equal(BIC(fit), -2 * fit$loglik + fit$df * log(length(s$x)))
  expect_equal(as.numeric(ll), sum(vapply(fit$levels, function(l) {
    r <- fit$radians[l, ]
    wtpgn_loglik(s$x[s$group == l], r[["mu"]], r[["sigma"]], r[["p"]], r[["beta"]])
  }, 0)))

  tab <- tidy(fit, conf.level = 0.9)
  expect_identical(names(tab), c("term", "parameter", "group", "estimate", "std.error",
                                 "conf.low", "conf.high"))
  expect_identical(tab$term, names(coef(fit)))
  expect_identical(tab$group, c("a", "b", NA, "a", "b"))
  expect_equal(tab$estimate, unname(coef(fit)))
  expect_equal(tab$std.error, unname(sqrt(diag(vcov(fit)))))
  expect_equal(cbind(tab$conf.low, tab$conf.high), unname(confint(fit, level = 0.9)))

  gl <- glance(fit)
  expect_identical(nrow(gl), 1L)
  expect_equal(unlist(gl[c("logLik", "df", "AIC", "BIC", "nobs", "n_groups")]),
               c(logLik = fit$loglik, df = fit$df, AIC = AIC(fit), BIC = BIC(fit),
                 nobs = length(s$x), n_groups = 2))
  expect_identical(gl$converged, isTRUE(fit$converged))

  au <- augment(fit)
  expect_identical(names(au), c(".angle", ".group", ".density", ".cdf", ".pit"))
  expect_equal(au$.angle %% (2 * pi), s$x %% (2 * pi))
  expect_identical(as.character(au$.group), s$group)
  r <- fit$radians[s$group, ]
  expect_equal(au$.density, dwtpgn(s$x, r[, "mu"], r[, "sigma"], r[, "p"], r[, "beta"]))
  expect_equal(au$.cdf, pwtpgn(s$x %% (2 * pi), r[, "mu"], r[, "sigma"], r[, "p"],
                               r[, "beta"]))
})

test_that("print shows shared parameters once and plot draws a panel per group", {
  s <- groups_sample(7)
  fit <- wtpgn_groups(s$x, group = s$group, shared = "sigma", beta = 2, threads = 2)
  out <- capture.output(print(fit))
  sigma <- format(fit$estimate[1L, "sigma"], digits = 4)
  expect_length(grep(sigma, out, fixed = TRUE), 1L)
  expect_match(out[grep("^all groups", out)], sigma, fixed = TRUE)
  expect_true(any(grepl("shared by all groups: sigma; separate: mu, p; held: beta", out)))
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit({ grDevices::dev.off(); unlink(path) })
  expect_identical(plot(fit), fit)
  expect_identical(graphics::par("mfrow"), c(1L, 1L))
  plot(fit, type = "circle", layout = FALSE)
})
