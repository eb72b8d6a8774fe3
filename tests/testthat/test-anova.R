# Likelihood-ratio tests of nested fits: the statistic and p-value from the
# fits' own log-likelihoods, and the fits that cannot be compared.

test_that("anova tests nested fits by their log-likelihoods", {
  set.seed(12)
  x <- rwtpgn(120, mu = 1, sigma = 0.6, p = 0.3, beta = 2)
  wn <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
  skewed <- wtpgn_fit(x, beta = 2, penalty = "none", threads = 1)
  free <- wtpgn_fit(x, shape_min = 1, penalty = "none", threads = 2)
  tab <- anova(skewed, free, wn)
  expect_s3_class(tab, "anova")
  expect_identical(tab$Df, c(2L, 3L, 4L))
  expect_equal(tab$logLik, c(wn$loglik, skewed$loglik, free$loglik))
  by_hand <- 2 * (skewed$loglik - wn$loglik)
  expect_equal(tab$Deviance[2], by_hand)
  expect_equal(tab[["Pr(>Chi)"]][2], pchisq(by_hand, 1, lower.tail = FALSE))
  expect_equal(tab[["Pr(>Chi)"]][3],
               pchisq(2 * (free$loglik - skewed$loglik), 1, lower.tail = FALSE))
  expect_output(print(tab), "Model 1: weight held at 1/2, shape held at 2")
  # The asymmetry of this law shows.
  expect_lt(tab[["Pr(>Chi)"]][2], 0.05)
  # A held shape at the bound of the larger fit's search is on its edge.
  edge <- wtpgn_fit(x, beta = 1, threads = 1)
  expect_output(print(anova(edge, free)), "only approximate")
})

test_that("fits that are not nested, or of other data, are refused", {
  set.seed(13)
  x <- rwtpgn(60, mu = 1, sigma = 0.6, p = 0.3, beta = 2)
  skewed <- wtpgn_fit(x, beta = 2, threads = 1)
  sym <- wtpgn_fit(x, symmetric = TRUE, shape_min = 1, threads = 1)
  expect_error(anova(skewed, sym), "not nested")
  expect_error(anova(skewed, wtpgn_fit(x, beta = 3, threads = 1)), "not nested")
  expect_error(anova(skewed, wtpgn_fit(x[-1], threads = 1, shape_min = 1)),
               "different angles")
  expect_error(anova(skewed, wtpgn_fit(x, bin_width = pi / 18, threads = 1, shape_min = 1)),
               "different likelihoods")
  expect_error(anova(skewed), "two or more fits")
  expect_error(anova(skewed, list()), "every argument must be a fit")
})
