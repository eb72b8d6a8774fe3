# The broom verbs: their columns, and values that are the fit's own.

test_that("tidy, glance and augment give the fit's numbers", {
  set.seed(21)
  x <- rwtpgn(80, mu = 1, sigma = 0.6, p = 0.35, beta = 2)
  fit <- wtpgn_fit(x, beta = 2, threads = 1)
  t <- tidy(fit)
  expect_identical(names(t), c("term", "estimate", "std.error", "conf.low", "conf.high", "held"))
  expect_identical(t$term, c("mu", "sigma", "p", "beta"))
  expect_equal(t$estimate, unname(coef(fit)))
  expect_equal(t$std.error[1:3], unname(sqrt(diag(vcov(fit)))))
  expect_equal(as.matrix(t[1:3, c("conf.low", "conf.high")]), unname(confint(fit)),
               ignore_attr = TRUE)
  expect_true(is.na(t$std.error[4]) && t$held[4])
  g <- glance(fit)
  expect_equal(g$logLik, fit$loglik)
  expect_equal(g$AIC, AIC(fit))
  expect_identical(g$nobs, 80L)
  expect_false(g$grouped)
  a <- augment(fit)
  expect_identical(names(a), c(".angle", ".density", ".cdf", ".pit"))
  est <- coef(fit)
  expect_equal(a$.pit, pwtpgn(x %% (2 * pi), est[["mu"]], est[["sigma"]], est[["p"]], 2),
               tolerance = 1e-12)
  expect_equal(a$.density, dwtpgn(x, est[["mu"]], est[["sigma"]], est[["p"]], 2),
               tolerance = 1e-12)
})
