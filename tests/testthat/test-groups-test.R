# Tests between joint fits of groups: the likelihood-ratio tests of nested
# sharings (anova) and the bootstrap test that groups share parameters.

# Three groups of n angles; the second's location moved by `shift`.
three_groups <- function(n, seed, shift = 0) {
  set.seed(seed)
  x <- c(rwtpgn(n, mu = 1, sigma = 0.6, p = 0.4, beta = 2),
         rwtpgn(n, mu = 1 + shift, sigma = 0.6, p = 0.4, beta = 2),
         rwtpgn(n, mu = 1, sigma = 0.6, p = 0.4, beta = 2))
  list(x = x, g = factor(rep(c("a", "b", "c"), each = n)))
}

# Joint fits of raw angles with the shape held at 2, by plain maximum
# likelihood unless told otherwise.
held_fit <- function(d, shared, ..., penalty = "none") {
  wtpgn_groups(d$x, d$g, shared = shared, beta = 2, bin_width = "raw", penalty = penalty,
               threads = 2, ...)
}

test_that("anova tests nested sharings by the fits' log-likelihoods", {
  d <- three_groups(40, 1, shift = 0.8)
  one <- held_fit(d, c("mu", "sigma", "p"))
  loc <- held_fit(d, c("sigma", "p"))
  all <- held_fit(d, character(0))
  # The fits' log-likelihoods are those of their laws' densities.
  expect_equal(one$loglik, sum(dwtpgn(d$x, one$radians[1, "mu"], one$radians[1, "sigma"],
                                      one$radians[1, "p"], 2, log = TRUE)), tolerance = 1e-9)
  tab <- anova(all, one, loc)
  expect_s3_class(tab, "anova")
  # Free parameters: 3 shared; 3 locations + 2 shared; 3 of each of 3.
  expect_identical(tab$Df, c(3L, 5L, 9L))
  expect_equal(tab$logLik, c(one$loglik, loc$loglik, all$loglik))
  by_hand <- 2 * c(loc$loglik - one$loglik, all$loglik - loc$loglik)
  expect_equal(tab$Deviance[2:3], by_hand)
  expect_equal(tab[["Pr(>Chi)"]][2:3], pchisq(by_hand, c(2, 4), lower.tail = FALSE))
  expect_output(print(tab), "Model 1: shared by all groups: mu, sigma, p; shape held at 2")
  expect_output(print(tab), "Model 2: shared by all groups: sigma, p; separate: mu;")
  # A location moved by more than its standard error shows.
  expect_lt(tab[["Pr(>Chi)"]][2], 0.01)

  # Fits with the default penalty on the weight are tested by their plain
  # maximum-likelihood refits, and the table says so.
  pen <- anova(held_fit(d, c("mu", "sigma", "p"), penalty = 1),
               held_fit(d, c("sigma", "p"), penalty = 1))
  expect_equal(pen$logLik, c(one$loglik, loc$loglik), tolerance = 1e-6)
  expect_output(print(pen), "plain maximum-likelihood refit")
  # A held shape at the bound of the larger fit's search is on its edge.
  edge <- anova(held_fit(d, c("mu", "sigma", "p")),
                wtpgn_groups(d$x, d$g, shared = c("mu", "sigma", "p", "beta"), shape_min = 2,
                             bin_width = "raw", penalty = "none", threads = 2))
  expect_output(print(edge), "only approximate")
})

test_that("fits that are not nested, or of other angles or groups, are refused", {
  d <- three_groups(25, 2)
  loc <- held_fit(d, c("sigma", "p"))
  expect_error(anova(loc, held_fit(d, c("mu", "p"))), "not nested",
               class = "pelorn_argument_error")
  # More free parameters, but the location is shared where loc has it separate.
  expect_error(anova(loc, held_fit(d, "mu")), "not nested")
  expect_error(anova(loc, wtpgn_groups(d$x, d$g, shared = c("sigma", "p"), beta = 3,
                                       bin_width = "raw", threads = 2)), "not nested")
  expect_error(anova(loc, wtpgn_groups(d$x[-1], d$g[-1], beta = 2, bin_width = "raw",
                                       threads = 2)), "different angles or groups")
  # The same angles in other groups.
  expect_error(anova(loc, wtpgn_groups(d$x, rev(d$g), beta = 2, bin_width = "raw",
                                       threads = 2)), "different angles or groups")
  expect_error(anova(loc, wtpgn_groups(d$x, d$g, beta = 2, bin_width = pi / 18,
                                       threads = 2)), "different likelihoods")
  expect_error(anova(loc), "two or more fits")
  expect_error(anova(loc, wtpgn_fit(d$x, beta = 2, threads = 1)), "joint fit of groups")
})

test_that("the bootstrap test refits both sharings to samples of the null fit", {
  skip_on_cran()
  d <- three_groups(30, 3, shift = 0.5)
  set.seed(5)
  t1 <- wtpgn_groups_test(d$x, d$g, R = 9, beta = 2, bin_width = "raw", penalty = "none",
                          threads = 2)
  # The statistic from fits made on their own: the groups' separate fits
  # are the alternative (everything separate by default).
  separate <- sum(vapply(levels(d$g), function(l) {
    wtpgn_fit(d$x[d$g == l], beta = 2, bin_width = "raw", penalty = "none",
              threads = 2)$loglik
  }, 0))
  null <- held_fit(d, "mu")
  expect_equal(unname(t1$statistic), 2 * (separate - null$loglik), tolerance = 1e-6)
  expect_equal(unname(t1$parameter), c(2, 9))
  expect_equal(t1$p.value, (1 + sum(t1$boot_statistic >= t1$statistic)) /
                 (length(t1$boot_statistic) + 1))
  expect_equal(t1$chisq_p_value, pchisq(t1$statistic[[1]], 2, lower.tail = FALSE))
  expect_length(t1$boot_statistic, 9L)
  expect_true(all(t1$boot_statistic >= -1e-6))
  # With the weight penalized, the statistic is the difference of what the
  # fits maximize, never below 0.
  set.seed(5)
  t3 <- wtpgn_groups_test(d$x, d$g, R = 3, beta = 2, bin_width = "raw", threads = 2)
  fits <- t3$fits
  expect_equal(unname(t3$statistic),
               2 * (fits$alternative$objective - fits$null$objective), tolerance = 1e-9)
  expect_gte(t3$statistic[[1]], 0)
  expect_output(print(t1), "chi-squared reference: df = 2")
  # R's generator draws the samples, so set.seed repeats the test, and a
  # formula gives the same fits.
  set.seed(5)
  t2 <- wtpgn_groups_test(bearing ~ site, data = data.frame(bearing = d$x, site = d$g),
                          R = 9, beta = 2, bin_width = "raw", penalty = "none", threads = 1)
  expect_identical(t2$boot_statistic, t1$boot_statistic)
  expect_identical(t2$data.name, "bearing ~ site")
})

test_that("bootstrap samples keep the groups' sizes and the recording grid", {
  set.seed(6)
  deg <- round(c(rwtpgn(20, mu = 1, sigma = 0.5), rwtpgn(35, mu = 2, sigma = 0.5)) *
                 180 / pi)
  g <- rep(c("u", "v"), c(20, 35))
  fit <- wtpgn_groups(deg * pi / 180, g, shared = "sigma", symmetric = TRUE, beta = 2,
                      threads = 1)
  draws <- pelorn:::groups_draws(fit, 3, NULL)
  expect_length(draws, 3L)
  for (s in draws) {
    expect_length(s, 55L)
    # Recorded to whole degrees, as the data were.
    expect_equal(s * 180 / pi, round(s * 180 / pi), tolerance = 1e-9)
    # Each group's angles come from its own law: near its own location.
    m <- tapply(s, g, function(a) atan2(mean(sin(a)), mean(cos(a))))
    expect_lt(abs(m[["u"]] - 1), 0.5)
    expect_lt(abs(m[["v"]] - 2), 0.5)
  }
})

test_that("bad arguments of the test say what to change", {
  d <- three_groups(10, 7)
  cases <- list(list(differ = "kappa"), list(differ = character(0)),
                list(differ = c("mu", "mu")), list(shared = "mu"),
                list(differ = "beta", beta = 2), list(differ = "p", symmetric = TRUE),
                list(R = 0), list(R = 1.5), list(shared = 3))
  for (args in cases) {
    expect_error(do.call(wtpgn_groups_test, c(list(d$x, d$g), args)),
                 class = "pelorn_argument_error", label = deparse(args))
  }
})

test_that("the chi-squared test of a shared location holds its level", {
  skip_on_cran()
  # Groups drawn from one law, fitted as wrapped normal laws (a regular
  # model: the chi-squared reference holds): the test of a location
  # separate per group rejects at 10% about one time in ten. (With the
  # weight separate as well, the location and weight of groups of 30 trade
  # off and the reference does not hold; that is the bootstrap's case.)
  reps <- 50
  p <- vapply(seq_len(reps), function(i) {
    d <- three_groups(30, 100 + i)
    anova(held_fit(d, "mu", symmetric = TRUE),
          held_fit(d, character(0), symmetric = TRUE))[["Pr(>Chi)"]][2]
  }, 0)
  rejected <- sum(p < 0.1)
  expect_true(rejected >= qbinom(0.001, reps, 0.1) && rejected <= qbinom(0.999, reps, 0.1),
              label = paste(rejected, "rejections at 10% of", reps))
})

test_that("the bootstrap test holds its level where the chi-squared reference fails", {
  skip_on_cran()
  # The location and the weight of groups of 30 trade off: a one-sided law
  # puts its mode at the edge of its angles, and the chi-squared test of a
  # shared location rejects far more often than its level. The bootstrap,
  # with 9 samples, rejects at 10% when the data's statistic is above all
  # of theirs: one time in ten.
  reps <- 30
  p <- vapply(seq_len(reps), function(i) {
    d <- three_groups(30, 200 + i)
    wtpgn_groups_test(d$x, d$g, R = 9, beta = 2, bin_width = "raw", penalty = "none",
                      threads = 2)$p.value
  }, 0)
  rejected <- sum(p <= 0.1 + 1e-9)
  expect_true(rejected <= qbinom(0.999, reps, 0.1),
              label = paste(rejected, "rejections at 10% of", reps))
})

test_that("the tests agree with the classical tests on the circular data sets", {
  skip_on_cran()
  skip_if_not_installed("circular")
  sets <- new.env()
  utils::data("pigeons", "swallows", package = "circular", envir = sets)
  # The chi-squared p-value of `differ` separate per group against shared,
  # between wrapped normal laws (the closest to the von Mises laws of the
  # classical tests), the parameters in `shared` shared and the others
  # separate.
  lr_p <- function(angle, group, differ, shared = character(0)) {
    d <- list(x = angle * pi / 180, g = group)
    anova(held_fit(d, c(differ, shared), symmetric = TRUE),
          held_fit(d, shared, symmetric = TRUE))[["Pr(>Chi)"]][2]
  }
  deg <- function(a) circular::circular(a, units = "degrees")
  # Watson's two-sample U2 against its tabulated critical values, 0.268 at
  # 1% and 0.187 at 5% (the circular package prints the p-value's range).
  watson_two <- function(a, b) circular::watson.two.test(deg(a), deg(b))$statistic
  ww_p <- function(angle, group) {
    suppressWarnings(circular::watson.williams.test(deg(angle), group)$p.value)
  }

  # The shifted swallows head elsewhere: every test says so. The locations
  # are least sure with the groups' scales separate (the control birds
  # scatter widely); with one scale, as the Watson-Williams test assumes,
  # the difference is as clear as it says.
  sw <- sets$swallows
  expect_lt(ww_p(sw$heading, sw$treatment), 0.01)
  expect_gt(watson_two(sw$heading[sw$treatment == "control"],
                       sw$heading[sw$treatment == "shifted"]), 0.268)
  expect_lt(lr_p(sw$heading, sw$treatment, "mu"), 0.05)
  expect_lt(lr_p(sw$heading, sw$treatment, "mu", shared = "sigma"), 0.01)

  # The pigeons: the groups that still orient share the home direction and
  # the third scatters (its location barely defined), so neither the test
  # of a shared location nor the Watson-Williams test rejects; the spread
  # differs, as Watson's test of the control against the scattered ones
  # says too.
  pg <- sets$pigeons
  expect_gt(lr_p(pg$bearing, pg$treatment, "mu"), 0.05)
  expect_gt(ww_p(pg$bearing, pg$treatment), 0.05)
  expect_lt(lr_p(pg$bearing, pg$treatment, "sigma"), 0.01)
  expect_gt(watson_two(pg$bearing[pg$treatment == "c"], pg$bearing[pg$treatment == "on"]),
            0.268)
})
