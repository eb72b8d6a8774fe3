# Joint fits of groups against the single fits they reduce to, an
# independent maximization of the joint likelihood, and their checks.

set.seed(26)
three <- list(a = rwtpgn(40, 0.8, 0.5, 0.4, 1.6), b = rwtpgn(40, 1.5, 0.5, 0.4, 1.6),
              c = rwtpgn(40, 2.3, 0.5, 0.4, 1.6))
x3 <- unlist(three, use.names = FALSE)
g3 <- factor(rep(names(three), lengths(three)))

test_that("all separate are the groups' own fits, all shared the pooled fit", {
  sep <- wtpgn_groups(x3, g3, threads = 2)
  own <- lapply(three, wtpgn_fit, threads = 2)
  expect_equal(unname(sep$loglik_groups), unname(vapply(own, `[[`, 0, "loglik")),
               tolerance = 1e-9)
  expect_equal(sep$radians, t(vapply(own, `[[`, numeric(4), "radians")), tolerance = 1e-12)
  expect_identical(sep$df, 12L)
  one <- wtpgn_groups(x3, g3, shared = c("mu", "sigma", "p", "beta"), threads = 2)
  pooled <- wtpgn_fit(x3, threads = 2)
  expect_equal(one$loglik, pooled$loglik, tolerance = 1e-9)
  expect_equal(one$radians[2L, ], pooled$radians, tolerance = 1e-12)
  expect_identical(one$df, 4L)
})

# The joint log-likelihood with mu separate and the rest shared, written
# from dwtpgn, maximized by optim from many starts: the native search must
# reach at least its best.
test_that("a mixed fit reaches the optimum of an independent search", {
  fit <- wtpgn_groups(x3, g3, shared = c("sigma", "p", "beta"), penalty = "none",
                      threads = 2)
  expect_true(fit$converged)
  expect_identical(fit$df, 6L)
  expect_equal(fit$loglik, sum(groups_direct_loglik(three, fit$radians)), tolerance = 1e-10)
  nll <- function(v) {
    est <- cbind(v[1:3], exp(v[4]), plogis(v[5]), exp(v[6]))
    -sum(groups_direct_loglik(three, est))
  }
  set.seed(3)
  best <- Inf
  for (i in 1:8) {
    start <- c(fit$radians[, "mu"] + rnorm(3, 0, 0.3), log(runif(1, 0.3, 0.8)),
               qlogis(runif(1, 0.3, 0.7)), log(runif(1, 0.8, 3)))
    o <- optim(start, nll, control = list(maxit = 4000, reltol = 1e-12))
    o <- optim(o$par, nll, method = "BFGS", control = list(reltol = 1e-14))
    best <- min(best, o$value)
  }
  expect_gte(fit$loglik, -best - 1e-6)
  # The shared parameters are one value for every group.
  expect_true(all(apply(fit$radians[, c("sigma", "p", "beta")], 2, function(v) all(v == v[1]))))
  # Nested fits cannot be better than those they are nested in.
  loc <- wtpgn_groups(x3, g3, shared = c("mu", "sigma", "p", "beta"), penalty = "none",
                      threads = 2)
  expect_lte(loc$loglik, fit$loglik + 1e-9)
})

# Groups of 30 whose own fits are one-sided laws at other locations: a
# shared location must not keep a group at its own law's weight and scale,
# which are poor ones at the shared location (the search once stopped 0.97
# below the maximum here).
test_that("a shared location is searched with each group's best law at it", {
  set.seed(102)
  x <- c(rwtpgn(30, 1, 0.6, 0.4, 2), rwtpgn(30, 1, 0.6, 0.4, 2), rwtpgn(30, 1, 0.6, 0.4, 2))
  g <- factor(rep(c("a", "b", "c"), each = 30))
  samples <- split(x, g)
  fit <- wtpgn_groups(x, g, shared = "mu", beta = 2, bin_width = "raw", penalty = "none",
                      threads = 2)
  nll <- function(v) {
    -sum(groups_direct_loglik(samples, cbind(v[1], exp(v[2:4]), plogis(v[5:7]), 2)))
  }
  o <- optim(c(1, rep(log(0.6), 3), rep(qlogis(0.4), 3)), nll,
             control = list(maxit = 5000, reltol = 1e-12))
  o <- optim(o$par, nll, method = "BFGS", control = list(reltol = 1e-14))
  expect_gte(fit$loglik, -o$value - 1e-6)
})

test_that("the fit does not depend on the thread count", {
  a <- wtpgn_groups(x3, g3, shared = c("mu", "sigma"), threads = 1)
  b <- wtpgn_groups(x3, g3, shared = c("mu", "sigma"), threads = 4)
  expect_identical(a$radians, b$radians)
  # A shared scale or weight is one number, although each group's
  # log-rates, from which they are derived, differ.
  set.seed(4)
  x <- c(rwtpgn(30, 1, 0.5, 0.3, 2), rwtpgn(30, 2, 0.5, 0.6, 2))
  g <- rep(c("a", "b"), each = 30)
  for (k in c("sigma", "p")) {
    fit <- wtpgn_groups(x, g, shared = k, beta = 2, threads = 2)
    expect_identical(fit$radians[[1L, k]], fit$radians[[2L, k]])
  }
  expect_identical(a$loglik_groups, b$loglik_groups)
  expect_identical(a$evaluations, b$evaluations)
})

test_that("recorded degrees are fitted as bins of the pooled grid, in the angles' frame", {
  skip_if_not_installed("circular")
  deg <- circular::circular(round(x3 * 180 / pi) %% 360, units = "degrees",
                            template = "geographics")
  fit <- wtpgn_groups(deg, g3, shared = c("sigma", "p"), beta = 2, threads = 2)
  expect_identical(fit$grouping, "recorded")
  expect_equal(fit$bin_width, pi / 180)
  by_hand <- vapply(seq_along(three), function(i) {
    r <- fit$radians[i, ]
    wtpgn_loglik(pelorn:::as_radians(deg, "x", NULL)[g3 == levels(g3)[i]], r[["mu"]],
                 r[["sigma"]], r[["p"]], r[["beta"]], bin_width = pi / 180)
  }, 0)
  expect_equal(unname(fit$loglik_groups), by_hand, tolerance = 1e-10)
  # mu in degrees clockwise from north, and p the weight of the side below
  # it in that rotation.
  expect_equal(unname(fit$estimate[, "mu"]),
               unname((90 - fit$radians[, "mu"] * 180 / pi) %% 360), tolerance = 1e-9)
  expect_equal(unname(fit$estimate[, "p"]), unname(1 - fit$radians[, "p"]))
  expect_equal(pelorn:::groups_loglik_at(fit, fit$estimate), unname(fit$loglik_groups),
               tolerance = 1e-10)
})

test_that("the formula and wtpgn_fit give the same fit", {
  d <- data.frame(angle = x3, site = g3)
  a <- wtpgn_groups(x3, g3, shared = "sigma", symmetric = TRUE, beta = 2, threads = 1)
  b <- wtpgn_groups(angle ~ site, data = d, shared = "sigma", symmetric = TRUE, beta = 2,
                    threads = 1)
  c <- wtpgn_fit(x3, group = g3, shared = "sigma", symmetric = TRUE, beta = 2, threads = 1)
  for (f in list(b, c)) expect_identical(f$radians, a$radians)
  expect_identical(c(b$angle_name, b$group_name), c("angle", "site"))
  expect_identical(a$separate, "mu")
  expect_identical(a$held, c("p", "beta"))
  expect_identical(a$df, 4L)
  free <- pelorn:::groups_free(a)
  expect_identical(free$name, c("mu[a]", "mu[b]", "mu[c]", "sigma"))
  expect_equal(unname(pelorn:::groups_coef(a)),
               c(a$estimate[, "mu"], a$estimate[1L, "sigma"]), ignore_attr = TRUE)
})

test_that("the groups are checked with messages that say what to change", {
  x <- x3[1:60]
  g <- g3[1:60]
  errors <- list(
    list(quote(wtpgn_groups(x, g[-1])), "has 59 values for 60 angles"),
    list(quote(wtpgn_groups(x, g, shared = c("mu", "kappa"))), "\"kappa\", not a parameter"),
    list(quote(wtpgn_groups(x, c(rep("a", 56), rep("b", 4)))), "\"b\" has 4"),
    list(quote(wtpgn_groups(x)), "'group' is missing"),
    list(quote(wtpgn_groups(x, rep("a", 60))), "at least two groups"),
    list(quote(wtpgn_groups(x, replace(as.character(g), 3, NA))), "na.rm = TRUE"),
    list(quote(wtpgn_groups(angle ~ a + b, data = data.frame(angle = x))), "one grouping"))
  for (e in errors) expect_error(eval(e[[1L]]), e[[2L]], fixed = TRUE,
                                 class = "pelorn_argument_error")
  g4 <- factor(as.character(g), levels = c("a", "b", "empty"))
  expect_message(f <- wtpgn_groups(x, g4, beta = 2, symmetric = TRUE, threads = 1),
                 "dropped the level \"empty\"")
  expect_identical(f$levels, c("a", "b"))
  kept <- wtpgn_groups(c(x, NA), c(as.character(g), "a"), beta = 2, symmetric = TRUE,
                       threads = 1, na.rm = TRUE)
  expect_identical(kept$n, 60L)
})
