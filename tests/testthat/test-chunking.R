# Long vectors go to the native routines in slices, parameters given per
# value are grouped, and the log-likelihood of a long sample is summed in R:
# none of it may change a bit of any result.

with_slices <- function(points, code) {
  old <- options(pelorn.slice_points = points)
  on.exit(options(old))
  code
}

# The result of f at each position alone, with single arguments: one
# native call per point, no grouping, no slicing.
one_by_one <- function(f, args) {
  n <- max(lengths(args))
  args <- lapply(args, rep_len, length.out = n)
  out <- lapply(seq_len(n), function(i) suppressWarnings(do.call(f, lapply(args, `[[`, i))))
  unlist(out)
}

test_that("every value is the one of a call on that value alone", {
  set.seed(31)
  n <- 150
  spoil <- function(v) {
    at <- sample(n, 12)
    v[at] <- c(NA, NaN, Inf, -Inf, -1, 0, -0, 2, 1e300, NA, NaN, 0)
    v
  }
  x <- spoil(runif(n, -8, 8))
  mu <- spoil(runif(n, -8, 8))
  sigma <- spoil(rexp(n) + 0.2)
  p <- spoil(runif(n))
  beta <- spoil(rexp(n) * 3 + 0.3)
  # Repeated rows, including a location of both signs of zero, share calls.
  mu_few <- sample(c(0, -0, 1, 2.5, NA), n, TRUE)
  sigma_few <- sample(c(0.5, 2), n, TRUE)
  u <- spoil(runif(n))
  cases <- list(
    dwtpgn = list(dwtpgn, list(x = x, mu = mu, sigma = sigma, p = p, beta = beta)),
    "dwtpgn, location per value" = list(dwtpgn, list(x = x, mu = mu)),
    "dwtpgn log, location at the point" = list(dwtpgn, list(x = x, mu = x, log = TRUE)),
    "dwtpgn, repeated rows" = list(dwtpgn, list(x = x, mu = mu_few, sigma = sigma_few)),
    "dwtpgn, zeros" = list(dwtpgn, list(x = c(-0, 0, -0, 0), mu = c(0, -0, -0, 0))),
    dtpgn = list(dtpgn, list(x = x, mu = mu, sigma = sigma, p = p, beta = beta, log = TRUE)),
    ptpgn = list(ptpgn, list(q = x, mu = mu_few, sigma = sigma, lower.tail = FALSE)),
    pwtpgn = list(pwtpgn, list(q = x, mu = mu, sigma = sigma_few, p = 0.3, log.p = TRUE,
                               from = c(0, 1))),
    qwtpgn = list(qwtpgn, list(prob = u, mu = mu_few, sigma = sigma_few, p = 0.4,
                               beta = 1.5)),
    tpgn_cf = list(tpgn_cf, list(t = x, mu = mu, sigma = sigma, p = p, beta = beta,
                                 method = "series"))
  )
  for (name in names(cases)) {
    f <- cases[[name]][[1]]
    args <- cases[[name]][[2]]
    expected <- one_by_one(f, args)
    # Slices of one point, of a few, and as they come.
    for (points in list(1, 7, NULL)) {
      got <- with_slices(points, suppressWarnings(do.call(f, args)))
      expect_true(identical(got, expected),
                  label = paste(name, "in slices of", format(points)))
    }
  }
  # The warning is given once for the whole vector.
  expect_warning(dwtpgn(x, mu = mu, sigma = sigma), "NaNs produced")
})

test_that("long vectors give the values of one call", {
  set.seed(32)
  x <- runif(5000, 0, 2 * pi)
  laws <- list(c(1, 0.7, 0.3, 1.4), c(2, 5, 0.5, 0.2))
  values <- function(law) {
    list(dwtpgn(x, law[1], law[2], law[3], law[4]),
         pwtpgn(x[1:300], law[1], law[2], law[3], law[4], lower.tail = FALSE),
         dtpgn(x, law[1], law[2], law[3], law[4]))
  }
  for (law in laws) {
    one <- with_slices(Inf, values(law))
    for (points in list(97, NULL)) expect_identical(with_slices(points, values(law)), one)
  }
})

test_that("the log-likelihood of a long sample is the native sum to the bit", {
  native_nll <- function(x, law, tail_from = 64L) {
    .C(pelorn:::C_drel_nll, x, length(x), law[1], law[2], law[4], law[3], tail_from,
       out = double(1), NAOK = TRUE)$out
  }
  set.seed(33)
  x <- runif(4000, 0, 2 * pi)
  # The second law gives log-densities of -Inf far from its location; the
  # sum in extended precision, as sum() forms it, differs in the last bits.
  laws <- list(c(1, 0.8, 0.3, 1.5), c(0, 1e-3, 0.5, 100), c(2, 3, 0.1, 0.4))
  for (law in laws) {
    expected <- -native_nll(x, law)
    got <- with_slices(97, wtpgn_loglik(x, law[1], law[2], law[3], law[4]))
    expect_identical(got, expected)
  }
  expect_identical(with_slices(97, wtpgn_loglik(x, 2, 3, 0.1, 0.4, tail_from = 3)),
                   -native_nll(x, c(2, 3, 0.1, 0.4), 3L))
  v <- dwtpgn(x, 1, 0.8, 0.3, 1.5, log = TRUE)
  expect_false(identical(sum(v), -native_nll(x, laws[[1]])))
  # A sample long enough to be sliced by default.
  y <- rwtpgn(2e5, 1, 0.8, 0.3, 1.5)
  expect_identical(wtpgn_loglik(y, 1, 0.8, 0.3, 1.5), -native_nll(y, laws[[1]]))
})

test_that("draws keep the random stream of whole-vector draws", {
  # Three whole-vector streams: the side, the gamma variable and its uniform.
  whole_vector_draws <- function(n, mu, sigma, p, beta) {
    pars <- lapply(list(mu = mu, sigma = sigma, p = p, beta = beta), rep_len, length.out = n)
    missing <- is.na(pars$mu) | is.na(pars$sigma) | is.na(pars$p) | is.na(pars$beta)
    valid <- !missing & is.finite(pars$mu) & is.finite(pars$sigma) & is.finite(pars$p) &
      is.finite(pars$beta) & pars$sigma > 0 & pars$p > 0 & pars$p < 1 & pars$beta > 0
    na <- Reduce(`|`, lapply(pars, function(v) is.na(v) & !is.nan(v)))
    out <- ifelse(na, NA_real_, NaN)
    k <- sum(valid)
    par <- lapply(pars, `[`, valid)
    below <- runif(k) < par$p
    z <- rgamma(k, shape = 1 + 1 / par$beta)^(1 / par$beta) * runif(k)
    line <- par$mu + ifelse(below, -1, 1) * (z * par$sigma / ifelse(below, 1 - par$p, par$p))
    theta <- line %% (2 * pi)
    theta[theta >= 2 * pi] <- 0
    out[valid] <- theta
    out
  }
  n <- 40000
  cases <- list(
    list(mu = 2, sigma = 0.6, p = 0.3, beta = 1.2),
    list(mu = c(0, 1, 5), sigma = c(1, 2e-3, 30, 0.5), p = c(0.2, 0.9), beta = c(0.4, 2, 9)),
    list(mu = c(1, NA, 3, NaN), sigma = c(1, -1, 2), p = c(0.5, 1.5, 0.1), beta = 2),
    list(mu = seq(0, 6, length.out = 20001), sigma = 0.7, p = 0.6, beta = c(3, 0.8)))
  for (law in cases) {
    set.seed(34)
    expected <- suppressWarnings(do.call(whole_vector_draws, c(n, law)))
    stream <- .Random.seed
    set.seed(34)
    got <- suppressWarnings(do.call(rwtpgn, c(n, law)))
    expect_identical(got, expected)
    expect_identical(.Random.seed, stream)
  }
})
