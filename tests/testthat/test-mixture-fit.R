# Fits of mixtures: recovery of a known mixture, the choice of the number of
# components, the order and frame of the components, the standard errors
# against a Hessian of dwtpgn_mix's log-likelihood, and the methods'
# densities and probabilities against dwtpgn_mix.

truth <- list(weights = c(0.6, 0.4), mu = c(1, 4), sigma = c(0.4, 0.5), p = c(0.4, 0.6),
              beta = c(2, 2.5))
set.seed(1)
x400 <- rwtpgn_mix(400, truth$weights, truth$mu, truth$sigma, truth$p, truth$beta)

fitted_mix <- function(fit) {
  r <- fit$radians
  list(weights = r$weight, mu = r$mu, sigma = r$sigma, p = r$p, beta = r$beta)
}
mix_call <- function(f, x, m, ...) f(x, m$weights, m$mu, m$sigma, m$p, m$beta, ...)

# Kuiper's distance between two mixtures' distribution functions, on a fine
# grid of the turn (it does not depend on where the turn starts).
kuiper_distance <- function(a, b) {
  t <- seq(0, 2 * pi, length.out = 4001L)
  d <- mix_call(pwtpgn_mix, t, a) - mix_call(pwtpgn_mix, t, b)
  max(d) - min(d)
}

fit_t1 <- wtpgn_mix(x400, k = 2, threads = 1, seed = 5)

test_that("a two-component mixture is recovered, whatever the number of threads", {
  m <- fitted_mix(fit_t1)
  expect_lt(kuiper_distance(m, truth), 1.6 / sqrt(400))
  expect_gte(fit_t1$loglik, sum(mix_call(dwtpgn_mix, x400, truth, log = TRUE)))
  # The reported log-likelihood is that of the reported components.
  expect_equal(fit_t1$loglik, sum(mix_call(dwtpgn_mix, x400, m, log = TRUE)),
               tolerance = 1e-10)
  expect_equal(sum(m$weights), 1, tolerance = 1e-12)
  expect_equal(fit_t1$df, 9L)
  expect_equal(as.numeric(logLik(fit_t1)), fit_t1$loglik)
  expect_equal(BIC(fit_t1), -2 * fit_t1$loglik + 9 * log(400))
  expect_identical(unname(coef(fit_t1)),
                   as.vector(t(as.matrix(fit_t1$components))))
  expect_identical(names(coef(fit_t1))[1:6],
                   c("weight1", "mu1", "sigma1", "p1", "beta1", "weight2"))
  fit_t8 <- wtpgn_mix(x400, k = 2, threads = 8, seed = 5)
  for (field in c("components", "radians", "log_rates", "at_bound", "loglik",
                  "objective", "converged", "evaluations", "n_starts")) {
    expect_identical(fit_t8[[field]], fit_t1[[field]], label = field)
  }
})

test_that("BIC picks the number of components, and one component is the single fit", {
  set.seed(2)
  two <- rwtpgn_mix(300, c(0.5, 0.5), c(0.5, 3.5), 0.3, 0.5, 2)
  one <- rwtpgn(300, mu = 2, sigma = 0.5, p = 0.5, beta = 2)
  pick <- function(x) wtpgn_mix(x, k = 1:3, beta = 2, symmetric = TRUE, threads = 2, seed = 1)
  f2 <- pick(two)
  f1 <- pick(one)
  expect_identical(c(f2$k, f1$k), c(2L, 1L))
  tab <- f2$k_table
  expect_identical(tab$k, 1:3)
  expect_identical(tab$df, c(2L, 5L, 8L))
  expect_equal(tab$BIC, -2 * tab$loglik + log(300) * tab$df)
  expect_identical(f2$k, tab$k[which.min(tab$BIC)])
  expect_output(print(f2), "smallest BIC")
  single <- wtpgn_fit(one, beta = 2, symmetric = TRUE, threads = 2)
  expect_identical(f1$k_table$loglik[1L], single$loglik)
  expect_equal(unlist(f1$components[1L, ]),
               c(weight = 1, single$estimate))
  # A refit of the same angles with the fit's settings is the fit.
  again <- pelorn:::refit_mixture(f2, two)
  expect_identical(again$components, f2$components)
  expect_identical(again$loglik, f2$loglik)
})

test_that("components are ordered by location in the frame of the angles", {
  set.seed(4)
  x <- rwtpgn_mix(200, c(0.3, 0.45, 0.25), c(0.5, 2.5, 4.5), 0.3, c(0.3, 0.5, 0.7), 2)
  # Clockwise degrees from north: the order of the locations turns over.
  deg <- structure(((pi / 2 - x) * 180 / pi) %% 360, class = "circular",
                   circularp = list(type = "angles", units = "degrees", template = "none",
                                    modulo = "2pi", zero = pi / 2, rotation = "clock"))
  plain <- wtpgn_mix(x, k = 3, beta = 2, threads = 2, seed = 3)
  circ <- wtpgn_mix(deg, k = 3, beta = 2, threads = 2, seed = 3)
  expect_true(all(diff(plain$components$mu) > 0))
  expect_true(all(diff(circ$components$mu) > 0))
  # The same components, with the location in clockwise degrees from north
  # and the weight p of the other side, in the order of those locations
  # (which here is neither the plain one nor its reverse).
  u <- ((pi / 2 - plain$components$mu) * 180 / pi) %% 360
  o <- order(u)
  expect_false(identical(o, 1:3) || identical(o, 3:1))
  expect_equal(circ$components$weight, plain$components$weight[o], tolerance = 1e-5)
  expect_equal(circ$components$mu, u[o], tolerance = 1e-5)
  expect_equal(circ$components$p, 1 - plain$components$p[o], tolerance = 1e-5)
  expect_equal(circ$components$sigma, plain$components$sigma[o], tolerance = 1e-5)
  expect_equal(circ$loglik, plain$loglik, tolerance = 1e-8)
  # Simulations are those of rwtpgn_mix, in the sample's frame.
  sims <- simulate(circ, nsim = 2, seed = 9)
  set.seed(9)
  r <- circ$radians
  draws <- rwtpgn_mix(200, r$weight / sum(r$weight), r$mu, r$sigma, r$p, r$beta)
  expect_s3_class(sims$sim_1, "circular")
  expect_equal(unclass(as.vector(sims$sim_1)), ((pi / 2 - draws) * 180 / pi) %% 360,
               tolerance = 1e-12, ignore_attr = TRUE)
})

test_that("standard errors are those of a Hessian of dwtpgn_mix's log-likelihood", {
  fit <- fit_t1
  r <- fit$radians
  expect_true(all(r$beta > 1) && !any(fit$at_bound))
  theta <- c(r$weight[1L], r$mu[1L], r$sigma[1L], r$p[1L], r$beta[1L],
             r$mu[2L], r$sigma[2L], r$p[2L], r$beta[2L])
  ll <- function(v) {
    sum(dwtpgn_mix(x400, c(v[1L], 1 - v[1L]), v[c(2L, 6L)], v[c(3L, 7L)], v[c(4L, 8L)],
                   v[c(5L, 9L)], log = TRUE))
  }
  h <- 2e-4 * c(0.3, r$sigma[1L], r$sigma[1L], 0.3, 1, r$sigma[2L], r$sigma[2L], 0.3, 1)
  m <- length(theta)
  H <- matrix(0, m, m)
  for (i in 1:m) for (j in 1:m) {
    e <- function(a, b) { d <- numeric(m); d[i] <- a * h[i]; d[j] <- d[j] + b * h[j]; d }
    H[i, j] <- (ll(theta + e(1, 1)) - ll(theta + e(1, -1)) - ll(theta + e(-1, 1)) +
                  ll(theta + e(-1, -1))) / (4 * h[i] * h[j])
  }
  se <- sqrt(diag(solve(-H)))
  tab <- tidy(fit)
  got <- tab$std.error[c(1:5, 7:10)]
  expect_equal(got, se, tolerance = 1e-3)
  # The last weight is one less the first.
  expect_equal(tab$std.error[6L], tab$std.error[1L], tolerance = 1e-10)
  expect_equal(sqrt(diag(vcov(fit)))[["mu2"]], se[6L], tolerance = 1e-3)
  ci <- confint(fit, "sigma1")
  expect_equal(unname(ci[1L, ]), r$sigma[1L] + c(-1, 1) * qnorm(0.975) * se[3L],
               tolerance = 1e-3)
  expect_null(summary(fit)$se_missing)
})

test_that("a cusp's location has no standard error, and the summary says why", {
  set.seed(6)
  x <- rwtpgn_mix(300, c(0.5, 0.5), c(1, 4), 0.4, 0.5, 0.8)
  fit <- wtpgn_mix(x, k = 2, beta = 0.8, threads = 2, seed = 2)
  tab <- tidy(fit)
  expect_true(all(is.na(tab$std.error[tab$term == "mu"])))
  free <- tab$term %in% c("weight", "sigma", "p")
  expect_true(all(is.finite(tab$std.error[free])))
  s <- summary(fit)
  expect_match(s$se_missing, "cusp", all = FALSE)
  expect_output(print(s), "kinks")
  expect_warning(v <- vcov(fit), "not available")
  expect_true(is.na(v["mu1", "mu1"]))
  expect_warning(ci <- confint(fit), "not available")
  expect_true(all(is.na(ci[c("mu1", "mu2"), ])))
  expect_true(all(is.finite(ci[c("sigma1", "p2"), ])))
})

test_that("predict and augment agree with dwtpgn_mix", {
  fit <- fit_t1
  m <- fitted_mix(fit)
  t <- c(0, 0.7, 2.5, 4, 6)
  d <- mix_call(dwtpgn_mix, t, m)
  expect_equal(predict(fit, t), d, tolerance = 1e-13)
  each <- sapply(1:2, function(j) m$weights[j] *
                   dwtpgn(t, m$mu[j], m$sigma[j], m$p[j], m$beta[j]))
  prob <- predict(fit, t, type = "prob")
  expect_equal(unname(prob), each / d, tolerance = 1e-12)
  expect_identical(predict(fit, t, type = "component"), max.col(each))
  deg <- structure(t * 180 / pi, class = "circular",
                   circularp = list(units = "degrees", zero = 0, rotation = "counter"))
  expect_equal(predict(fit, deg), d, tolerance = 1e-13)
  a <- augment(fit)
  expect_identical(names(a), c(".angle", ".density", ".prob1", ".prob2", ".component"))
  expect_equal(a$.density, mix_call(dwtpgn_mix, x400, m), tolerance = 1e-13)
  expect_equal(a$.prob1 + a$.prob2, rep(1, 400), tolerance = 1e-14)
  expect_identical(a$.component, ifelse(a$.prob1 >= a$.prob2, 1L, 2L))
  g <- glance(fit)
  expect_identical(c(g$k, g$nobs, g$df), c(2L, 400L, 9L))
})

test_that("angles recorded to whole degrees are fitted as the bins they stand for", {
  set.seed(8)
  x <- rwtpgn_mix(200, c(0.5, 0.5), c(1, 4), 0.4, 0.5, 2)
  deg <- round(x * 180 / pi) * pi / 180
  fit <- wtpgn_mix(deg, k = 2, beta = 2, threads = 2, seed = 1)
  expect_identical(fit$grouping, "recorded")
  expect_output(print(fit), "Angles recorded to 1 degree")
  # The grouped log-likelihood: each angle's bin of one degree centred on
  # it, its probability from pwtpgn_mix at the bins' edges.
  w <- pi / 180
  edges <- -w / 2 + w * (1:359)
  cdf <- c(0, mix_call(pwtpgn_mix, edges, fitted_mix(fit), from = -w / 2), 1)
  bin <- round(deg / w) %% 360
  expect_equal(fit$loglik, sum(log(diff(cdf))[bin + 1L]), tolerance = 1e-9)
  sims <- simulate(fit, nsim = 1, seed = 3)$sim_1
  expect_equal(sims / w, round(sims / w), tolerance = 1e-9)
})

test_that("without a seed the search's seed comes from R's generator", {
  set.seed(5)
  x <- rwtpgn_mix(100, c(0.5, 0.5), c(1, 4), 0.4, 0.5, 2)
  fit <- function() wtpgn_mix(x, k = 2, beta = 2, symmetric = TRUE, threads = 2)
  set.seed(21)
  a <- fit()
  set.seed(21)
  b <- fit()
  expect_identical(a$seed, b$seed)
  expect_identical(a$components, b$components)
  expect_true(a$seed == floor(a$seed) && a$seed >= 0 && a$seed < 2^31)
  set.seed(22)
  expect_false(identical(fit()$seed, a$seed))
})

test_that("bad numbers of components are refused", {
  x <- c(0.1, 0.5, 0.5, 2)
  cases <- list(
    list(k = 0, msg = "'k' must be a whole number of components"),
    list(k = 1.5, msg = "'k' must be a whole number of components"),
    list(k = c(1, NA), msg = "'k' must be a whole number of components"),
    list(k = "2", msg = "'k' must be a whole number of components"),
    list(k = 4, msg = "only 3 distinct angles"))
  for (case in cases) {
    expect_error(wtpgn_mix(x, k = case$k, threads = 2), case$msg,
                 class = "pelorn_argument_error")
  }
  # Grouped angles need an occupied bin per component.
  expect_error(wtpgn_mix(c(0.01, 0.02, 3), k = 3, bin_width = pi / 4, threads = 2),
               "only 2 occupied bins", class = "pelorn_argument_error")
  expect_error(wtpgn_mix(x, k = 2, width_penalty = -1, threads = 2), "'width_penalty'",
               class = "pelorn_argument_error")
  expect_error(wtpgn_mix(x, k = 2, seed = 0.5, threads = 2), "'seed'",
               class = "pelorn_argument_error")
  expect_error(wtpgn_mix(x, k = 2, shape_min = 0), "'shape_min'",
               class = "pelorn_argument_error")
})

test_that("the fit's objective is the best that optim finds from many starts", {
  skip_on_cran()
  set.seed(21)
  x <- c(rwtpgn_mix(60, c(0.6, 0.4), mu = c(1, 3.8), sigma = c(0.35, 0.25), p = c(0.4, 0.5),
                    beta = c(1.6, 2.2)))
  fit <- wtpgn_mix(x, k = 2, threads = 2, seed = 2)
  gap <- 2 * pi / length(x)
  # The penalized objective in R from the single law's density: the weight
  # penalty log(4 p (1 - p)) and the width penalty -(gap / w)^2 of each
  # component, w = sigma / min(p, 1 - p) the scale of its wider side.
  objective <- function(w, mu, sigma, p, beta) {
    sum(log(dwtpgn_mix(x, w, mu, sigma, p, beta))) +
      sum(log(4 * p * (1 - p))) - sum((gap * pmin(p, 1 - p) / sigma)^2)
  }
  r <- fit$radians
  expect_equal(objective(r$weight, r$mu, r$sigma, r$p, r$beta), fit$objective,
               tolerance = 1e-9)
  unpack <- function(v) {
    list(w = stats::plogis(c(v[1], -v[1])) , mu = v[2:3], sigma = exp(v[4:5]),
         p = stats::plogis(v[6:7]), beta = exp(v[8:9]))
  }
  value <- function(v) {
    a <- unpack(v)
    if (any(a$beta < 0.5 | a$beta > 20) || any(a$p <= 0 | a$p >= 1)) return(1e10)
    f <- objective(a$w, a$mu, a$sigma, a$p, a$beta)
    if (is.finite(f)) -f else 1e10
  }
  best <- -Inf
  for (s in 1:8) {
    start <- c(stats::rnorm(1, 0, 0.5), stats::runif(2, 0, 2 * pi), log(stats::runif(2, 0.1, 0.8)),
               stats::rnorm(2, 0, 0.5), log(stats::runif(2, 0.8, 4)))
    o <- stats::optim(start, value, control = list(maxit = 4000, reltol = 1e-12))
    o <- stats::optim(o$par, value, method = "BFGS", control = list(maxit = 500, reltol = 1e-14))
    best <- max(best, -o$value)
  }
  expect_gte(fit$objective, best - 1e-6)
})
