# The von Mises mixture of a comparison: its EM maximum against the true
# parameters, against optim from other starts and against movMF, for raw
# and for grouped angles, and its row in wtpgn_compare.

# Von Mises draws by rejection from the uniform law: an angle t is kept
# with probability exp(kappa (cos(t - mu) - 1)).
rvm_plain <- function(n, mu, kappa) {
  out <- numeric(0)
  while (length(out) < n) {
    t <- runif(4 * n, 0, 2 * pi)
    out <- c(out, t[runif(4 * n) < exp(kappa * (cos(t - mu) - 1))])
  }
  out[seq_len(n)]
}
dvm_plain <- function(x, mu, kappa) exp(kappa * cos(x - mu)) / (2 * pi * besselI(kappa, 0))
mix_pdf <- function(x, w, mu, kappa) {
  f <- 0
  for (j in seq_along(w)) f <- f + w[j] * dvm_plain(x, mu[j], kappa[j])
  f
}
# The parameters as a free vector: locations, log concentrations, the
# logit of the first weight.
mix_free <- function(par) list(w = c(plogis(par[5]), 1 - plogis(par[5])), mu = par[1:2],
                               kappa = exp(par[3:4]))
mix_fit_parts <- function(est) {
  list(w = c(est[["weight1"]], 1 - est[["weight1"]]), mu = est[c("mu1", "mu2")],
       kappa = est[c("kappa1", "kappa2")])
}
# optim's best from several starts: Nelder-Mead, then BFGS from its end.
optim_best <- function(nll, starts) {
  best <- Inf
  for (s in starts) {
    o <- optim(s, nll, control = list(reltol = 1e-14, maxit = 20000))
    o <- optim(o$par, nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 2000))
    best <- min(best, o$value)
  }
  -best
}
mix_starts <- list(c(1, 4, 1, 1, 0), c(0.5, 3.5, 2, 2, 0.5), c(2, 5, 0, 0, -0.5),
                   c(4, 1, 2, 1, 0))

# Two samples of 300: components far apart, and components that overlap,
# where EM creeps and stops short of the maximum unless taken far enough.
mix_draw <- function(seed, truth) {
  set.seed(seed)
  z <- runif(300) < truth$w[1]
  ifelse(z, rvm_plain(300, truth$mu[1], truth$kappa[1]),
         rvm_plain(300, truth$mu[2], truth$kappa[2]))
}
mix_truth <- list(w = c(0.4, 0.6), mu = c(1, 4), kappa = c(4, 10))
mix_x <- mix_draw(41, mix_truth)
overlap_truth <- list(w = c(0.5, 0.5), mu = c(1, 2.2), kappa = c(3, 8))
overlap_x <- mix_draw(43, overlap_truth)

test_that("EM reaches the maximum of the raw likelihood", {
  seed <- .Random.seed
  f <- pelorn:::fit_von_mises_mixture(mix_x, 2)
  # The fit draws no random numbers and is the same every time.
  expect_identical(.Random.seed, seed)
  expect_identical(pelorn:::fit_von_mises_mixture(mix_x, 2), f)
  expect_named(f$estimate, c("weight1", "mu1", "kappa1", "mu2", "kappa2"))
  p <- mix_fit_parts(f$estimate)
  expect_lt(p$mu[[1]], p$mu[[2]])
  expect_equal(f$loglik, sum(log(mix_pdf(mix_x, p$w, p$mu, p$kappa))), tolerance = 1e-12)
  expect_equal(f$density(mix_x), mix_pdf(mix_x, p$w, p$mu, p$kappa), tolerance = 1e-12)
  cases <- list(list(x = mix_x, truth = mix_truth, starts = mix_starts),
                list(x = overlap_x, truth = overlap_truth,
                     starts = list(c(1, 2.2, 1, 2, 0), c(0.5, 2.5, 0, 1, 0.5),
                                   c(2, 1, 1, 1, 0))))
  for (case in cases) {
    fit <- pelorn:::fit_von_mises_mixture(case$x, 2)
    truth <- sum(log(mix_pdf(case$x, case$truth$w, case$truth$mu, case$truth$kappa)))
    expect_gte(fit$loglik, truth)
    nll <- function(par) {
      q <- mix_free(par)
      -sum(log(mix_pdf(case$x, q$w, q$mu, q$kappa)))
    }
    expect_gte(fit$loglik, optim_best(nll, case$starts) - 1e-6)
  }
  # Locations given as seeds start one more EM run, and the best is kept.
  g <- pelorn:::fit_von_mises_mixture(mix_x, 2, seed_angles = c(3, 3.5))
  expect_equal(g$loglik, f$loglik, tolerance = 1e-10)
})

test_that("EM equals or beats movMF on the unit vectors", {
  skip_if_not_installed("movMF")
  for (x in list(mix_x, overlap_x)) {
    f <- pelorn:::fit_von_mises_mixture(x, 2)
    set.seed(42)
    m <- movMF::movMF(cbind(cos(x), sin(x)), 2, nruns = 20,
                      control = list(reltol = 1e-14, maxiter = 5000))
    # movMF's theta is kappa times the mean direction; on the circle the von
    # Mises-Fisher constant is the von Mises 1 / (2 pi I0(kappa)).
    kappa <- sqrt(rowSums(m$theta^2))
    mu <- atan2(m$theta[, 2], m$theta[, 1]) %% (2 * pi)
    theirs <- sum(log(mix_pdf(x, m$alpha, mu, kappa)))
    expect_gte(f$loglik, theirs - 1e-6)
    # Where the components overlap the likelihood is flat to 1e-10 over a
    # few parts in a million of the estimates, where movMF stops.
    o <- order(mu)
    p <- mix_fit_parts(f$estimate)
    expect_equal(unname(c(p$w, p$mu, p$kappa)), unname(c(m$alpha[o], mu[o], kappa[o])),
                 tolerance = 1e-5)
  }
})

test_that("grouped angles reach the maximum of the bins' likelihood", {
  w <- pi / 18
  x <- (round(mix_x / w) * w) %% (2 * pi)
  counts <- table(factor(round(x / w) %% 36, levels = 0:35))
  centre <- (0:35) * w
  used <- counts > 0
  # Bin probabilities by Simpson's rule of 64 panels, apart from the fit's
  # Gauss-Legendre rule.
  h <- w / 64
  nodes <- outer(centre[used] - w / 2, (0:64) * h, `+`)
  simpson <- c(1, rep(c(4, 2), 31), 4, 1) * h / 3
  grouped <- function(q) {
    P <- as.vector(mix_pdf(nodes, q$w, q$mu, q$kappa) %*% simpson)
    sum(counts[used] * log(P))
  }
  cmp <- wtpgn_compare(x, models = "von Mises mixture", bin_width = w, bin_origin = 0)
  expect_true(attr(cmp, "grouped"))
  f <- attr(cmp, "fits")[["von Mises mixture"]]
  expect_equal(f$loglik, grouped(mix_fit_parts(f$radians)), tolerance = 1e-9)
  nll <- function(par) {
    v <- -grouped(mix_free(par))
    if (is.finite(v)) v else 1e10
  }
  expect_gte(f$loglik, optim_best(nll, mix_starts[1:2]) - 1e-6)
})

test_that("wtpgn_compare fits the mixture on request, on the same likelihood", {
  cmp <- wtpgn_compare(mix_x, models = c("von Mises", "von Mises mixture"), k = 2,
                       threads = 1)
  expect_identical(cmp$model, c("von Mises", "von Mises mixture"))
  expect_identical(cmp$df, c(2L, 5L))
  expect_gte(cmp$loglik[2], cmp$loglik[1])
  expect_equal(cmp$AIC, 2 * cmp$df - 2 * cmp$loglik)
  for (bad in list(1, 1.5, c(2, 3), NA, "2")) {
    expect_error(wtpgn_compare(mix_x, models = "von Mises mixture", k = bad),
                 "'k', the number of components", class = "pelorn_argument_error")
  }
  expect_error(wtpgn_compare(c(1, 1, 2), models = "von Mises mixture", k = 3),
               "only 2", class = "pelorn_argument_error")
  # Locations in the frame of circular angles, the curve in the plot the
  # mixture's density in its own style, apart from those of the other laws.
  skip_if_not_installed("circular")
  deg <- circular::circular(mix_x * 180 / pi, units = "degrees")
  cmp <- wtpgn_compare(deg, models = c("wrapped normal", "von Mises mixture"), threads = 1)
  f <- attr(cmp, "fits")[["von Mises mixture"]]
  at <- c("mu1", "mu2")
  expect_equal(f$estimate[at], f$radians[at] * 180 / pi, tolerance = 1e-12)
  expect_equal(f$estimate[-match(at, names(f$estimate))],
               f$radians[-match(at, names(f$radians))])
  styles <- rbind(pelorn:::compare_styles, pelorn:::optional_styles)
  lab <- grDevices::convertColor(t(grDevices::col2rgb(styles$col)) / 255, from = "sRGB",
                                 to = "Lab")
  expect_gt(min(dist(lab)), 45)
  expect_false(anyDuplicated(styles$lty) > 0)
  rec <- new.env()
  keep <- function(x, ...) {
    a <- list(...)
    vm <- pelorn:::optional_styles$model == "von Mises mixture"
    if (identical(a$col, pelorn:::optional_styles$col[vm])) rec$curve <- list(x = x, y = a[[1L]])
  }
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  suppressMessages(trace("lines", tracer = bquote(.(keep)(x, ...)),
                         where = asNamespace("graphics"), print = FALSE))
  on.exit(suppressMessages(untrace("lines", where = asNamespace("graphics"))), add = TRUE)
  expect_identical(plot(cmp), cmp)
  # The histogram is in degrees: the density per degree at the angle.
  p <- mix_fit_parts(f$radians)
  expect_equal(rec$curve$y, mix_pdf(rec$curve$x * pi / 180, p$w, p$mu, p$kappa) * pi / 180,
               tolerance = 1e-10)
})
