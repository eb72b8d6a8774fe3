# The comparison with the classical laws: the von Mises and wrapped Cauchy
# maxima against the circular package's and against optim, the wrapped
# normal row the held-shape symmetric fit, and grouped angles alike.

test_that("the classical laws are fitted by maximum likelihood", {
  set.seed(31)
  x <- rwtpgn(120, mu = 2, sigma = 0.5, p = 0.35, beta = 1.3)
  cmp <- wtpgn_compare(x, models = c("wrapped normal", "von Mises", "wrapped Cauchy"),
                       threads = 1)
  expect_s3_class(cmp, "wtpgn_compare")
  fits <- attr(cmp, "fits")
  wn <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
  expect_equal(cmp$loglik[cmp$model == "wrapped normal"], wn$loglik)
  # References by optim from other starts.
  vm_nll <- function(par) -sum(dvm_plain(x, par[1], exp(par[2])))
  dvm_plain <- function(x, mu, k) k * cos(x - mu) - log(2 * pi * besselI(k, 0))
  ref <- optim(c(1.5, 0), vm_nll, control = list(reltol = 1e-14))
  expect_equal(fits[["von Mises"]]$loglik, -ref$value, tolerance = 1e-8)
  wc_nll <- function(par) {
    r <- plogis(par[2])
    -sum(log((1 - r^2) / (2 * pi * (1 + r^2 - 2 * r * cos(x - par[1])))))
  }
  ref <- optim(c(2.5, 0), wc_nll, control = list(reltol = 1e-14))
  expect_equal(fits[["wrapped Cauchy"]]$loglik, -ref$value, tolerance = 1e-8)
  expect_equal(cmp$AIC, 2 * cmp$df - 2 * cmp$loglik)
  expect_equal(min(cmp$dAIC), 0)
  expect_output(print(cmp), "by AIC")
  expect_identical(tidy(cmp)$AIC, sort(cmp$AIC))
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_identical(plot(cmp), cmp)
  expect_identical(plot(cmp, type = "circle"), cmp)
  skip_if_not_installed("circular")
  cx <- circular::circular(x)
  vm <- circular::mle.vonmises(cx)
  # circular inverts A1 by an approximation, good to about 1%.
  expect_equal(fits[["von Mises"]]$estimate[["kappa"]], vm$kappa, tolerance = 0.01)
  expect_equal(fits[["von Mises"]]$estimate[["mu"]], as.numeric(vm$mu) %% (2 * pi),
               tolerance = 1e-10)
  wc <- suppressWarnings(circular::mle.wrappedcauchy(cx, tol = 1e-12))
  expect_equal(fits[["wrapped Cauchy"]]$estimate[["rho"]], as.numeric(wc$rho), tolerance = 1e-5)
})

test_that("recorded angles are compared with the grouped likelihood of every law", {
  set.seed(32)
  x <- round(rwtpgn(150, mu = 1, sigma = 0.5, p = 0.5, beta = 2) / (pi / 18)) * pi / 18
  cmp <- wtpgn_compare(x, models = c("wrapped normal", "von Mises"), threads = 1)
  expect_true(attr(cmp, "grouped"))
  wn <- attr(cmp, "fits")[["wrapped normal"]]
  expect_equal(wn$bin_width, pi / 18)
  # The von Mises law of nearly the same spread has nearly the same grouped
  # log-likelihood: both are of the same counts.
  expect_lt(abs(diff(cmp$loglik)), 5)
  expect_error(wtpgn_compare(x, models = "Kent"), "'models' must name laws")
})
