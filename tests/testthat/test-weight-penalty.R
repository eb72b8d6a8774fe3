# The weight's penalized estimator: what it maximizes, what it reports, and
# that the plain maximum likelihood stays what it was.

# The README's law, whose samples of 100 to 200 angles often have their
# plain maximum at a one-sided law (a ramp with a jump at mu).
set.seed(2)
wide <- rwtpgn(200, mu = 1, sigma = 0.8, p = 0.3, beta = 1.5)

test_that("penalty = \"none\" is the registered routine's fit, bit for bit", {
  x <- wide[1:60]
  s <- fit_settings(1.2, FALSE, NULL, 0, pi, 64L, 2L, NULL)
  designed <- .C(C_drel_fit, x, length(x), 0L, 0, 0, 1.2, 0L, 0, pi, 64L, 2L,
                 result = double(12), NAOK = TRUE)$result
  plain <- wtpgn_fit(x, shape_min = 1.2, penalty = "none", threads = 2)
  expect_identical(unname(plain$record), designed)
  expect_identical(wtpgn_fit(x, shape_min = 1.2, penalty = 0, threads = 2)$record,
                   plain$record)
  # The .Call twins without a rule give the same records as the routines.
  twin <- .Call(C_drel_fit_penalized, x, 0L, 0, 0, 1.2, 0L, 0, pi, 64L, 2L, c(0, 0))
  expect_identical(twin, designed)
  prof <- .C(C_drel_profile, x, length(x), 0L, 0, 0, 1.2, c(1.5, 3), 2L, 0L, pi, 64L, 2L,
             results = double(24), NAOK = TRUE)$results
  expect_identical(.Call(C_drel_profile_penalized, x, 0L, 0, 0, 1.2, c(1.5, 3), 0L, pi,
                         64L, 2L, c(0, 0)), prof)
  # A symmetric fit has nothing for the penalty to act on.
  sym <- wtpgn_fit(x, shape_min = 1.2, symmetric = TRUE, threads = 2)
  expect_identical(sym$penalty$kind, "none")
  expect_identical(sym$record,
                   wtpgn_fit(x, shape_min = 1.2, symmetric = TRUE, penalty = "none",
                             threads = 2)$record)
})

test_that("the estimate maximizes the penalized likelihood and reports the plain one", {
  # The sample's plain maximum is one-sided, and higher than either
  # estimator's two-sided law.
  plain <- wtpgn_fit(wide, penalty = "none", threads = 2)
  expect_true(plain$one_sided)
  for (penalty in list(1, c(bound = 1e-3))) {
    fit <- wtpgn_fit(wide, penalty = penalty, threads = 2)
    est <- fit$radians
    expect_false(fit$one_sided)
    expect_equal(fit$loglik, wtpgn_loglik(wide, est[["mu"]], est[["sigma"]], est[["p"]],
                                          est[["beta"]]), tolerance = 1e-12)
    expect_gt(plain$loglik, fit$loglik)
  }
  fit <- wtpgn_fit(wide, penalty = 1, threads = 2)
  objective <- function(par) {
    wtpgn_loglik(wide, par[["mu"]], par[["sigma"]], par[["p"]], par[["beta"]]) +
      log(4 * par[["p"]] * (1 - par[["p"]]))
  }
  # Small steps of sigma, p and beta lower the penalized objective; the
  # location sits at a cusp (shape below 1), where it is checked by its
  # own steps too.
  expect_true(is_local_maximum(objective, fit$radians, c("mu", "sigma", "p", "beta")))
  bounded <- wtpgn_fit(wide, penalty = c(bound = 0.2), threads = 2)
  expect_gte(bounded$radians[["p"]], 0.2 - 1e-9)
  expect_lte(bounded$radians[["p"]], 0.8 + 1e-9)
})

test_that("penalty arguments are checked and a fit says how it estimated the weight", {
  for (bad in list(-1, NA, NaN, Inf, "some", c(1, 2), c(bound = 0), c(bound = 0.5),
                   c(limit = 0.1), list(1))) {
    expect_error(wtpgn_fit(wide[1:20], penalty = bad, threads = 1), "'penalty'|bound",
                 class = "pelorn_argument_error")
  }
  fit <- wtpgn_fit(wide[1:40], beta = 2, threads = 1)
  expect_identical(fit$penalty, list(kind = "penalty", strength = 1))
  expect_output(print(fit), "Weight estimated with the penalty 1 \\* log\\(4 p \\(1 - p\\)\\)")
  expect_output(print(summary(fit)), "penalty = \"none\" gives")
  plain <- wtpgn_fit(wide[1:40], beta = 2, penalty = "none", threads = 1)
  expect_no_match(paste(capture.output(print(plain)), collapse = " "), "Weight estimated")
  # The settings a refit takes come back as the argument that made them.
  expect_identical(fit_penalty(fit), 1)
  expect_identical(fit_penalty(plain), "none")
  expect_identical(fit_penalty(wtpgn_fit(wide[1:40], beta = 2, penalty = c(bound = 0.01),
                                         threads = 1)), c(bound = 0.01))
})

test_that("anova tests plain maxima and the comparison says which rows are penalized", {
  x <- wide[1:80]
  held <- wtpgn_fit(x, beta = 2, threads = 1)
  free <- wtpgn_fit(x, shape_min = 1.2, threads = 2)
  tab <- anova(held, free)
  expect_match(paste(attr(tab, "heading"), collapse = ""),
               "Models 1, 2 were fitted with a penalty on the weight")
  plain <- c(wtpgn_fit(x, beta = 2, penalty = "none", threads = 1)$loglik,
             wtpgn_fit(x, shape_min = 1.2, penalty = "none", threads = 2)$loglik)
  expect_identical(tab$logLik, plain)
  cmp <- wtpgn_compare(x, models = c("von Mises", "wrapped normal", "wtpgn"),
                       shape_min = 1.2, threads = 2)
  out <- paste(capture.output(print(cmp)), collapse = " ")
  expect_match(out, "Note: the weight of \"wtpgn\" is estimated with a penalty")
  expect_no_match(out, "\"wrapped normal\" is estimated")
})

test_that("default fits of wide laws are seldom one-sided, and a real cliff is kept", {
  skip_on_cran()
  # Laws whose plain maximum is one-sided in about half the samples or
  # more, ten seeded samples each.
  laws <- data.frame(mu = c(1, 3, 5), sigma = c(0.8, 1, 0.9), p = c(0.3, 0.4, 0.2),
                     beta = c(1.5, 2, 1.2), n = c(100, 60, 150))
  for (i in seq_len(nrow(laws))) {
    one_sided <- vapply(1:10, function(seed) {
      set.seed(seed)
      x <- rwtpgn(laws$n[i], laws$mu[i], laws$sigma[i], laws$p[i], laws$beta[i])
      wtpgn_fit(x, threads = 2)$one_sided
    }, NA)
    expect_lte(sum(one_sided), 1, label = paste("one-sided fits of law", i))
  }
  # A law with a real cliff: 99 % of its mass on the side of increasing
  # angle, of scale 1, and a steep side of scale 0.01 below mu. The
  # penalized weight stays small and the cliff where it is.
  set.seed(5)
  cliff <- rwtpgn(200, mu = 2, sigma = 0.01, p = 0.01, beta = 2)
  fit <- wtpgn_fit(cliff, threads = 2)
  expect_lt(fit$radians[["p"]], 0.05)
  expect_lt(abs(fit$radians[["mu"]] - 2), 0.05)
})
