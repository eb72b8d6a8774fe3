# Quantiles and draws of the law on the line, and results of class
# "circular" from qwtpgn and rwtpgn.

eps <- .Machine$double.eps

test_that("qtpgn inverts ptpgn in both tails, on the log scale and far out", {
  laws <- expand.grid(beta = c(0.3, 0.5, 1, 2, 3, 8), p = c(0.02, 0.2, 0.5, 0.85),
                      sigma = c(0.4, 2.5))
  u <- c(1e-300, 1e-30, 1e-13, 1e-8, 0.01, 0.2, 0.5, 0.8, 0.99, 1 - 1e-9)
  log_u <- c(-1e4, -700, log(u), -1e-20)
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    label <- paste(names(l), unlist(l), collapse = " ")
    for (lower in c(TRUE, FALSE)) {
      for (log_form in c(FALSE, TRUE)) {
        prob <- if (log_form) log_u else u
        q <- qtpgn(prob, 0.3, l$sigma, l$p, l$beta, lower.tail = lower, log.p = log_form)
        back <- ptpgn(q, 0.3, l$sigma, l$p, l$beta, lower.tail = lower, log.p = TRUE)
        target <- if (log_form) prob else log(prob)
        # The rounding of q, or of its distance from mu, moves the log tail
        # by f(q) max(|q|, |q - mu|) eps / F(q): the quantile can be no
        # closer than that.
        logf <- dtpgn(q, 0.3, l$sigma, l$p, l$beta, log = TRUE)
        slack <- exp(logf + log(pmax(abs(q), abs(q - 0.3))) - target) * eps
        expect_true(all(abs(back - target) <= 4e-15 + 2e-15 * abs(target) + 4 * slack),
                    label = paste(label, "lower", lower, "log", log_form))
      }
    }
  }
})

test_that("shape 2 with weight 1/2 gives qnorm's quantiles, sd sqrt(2) sigma", {
  # dtpgn(x, mu, sigma, 1/2, 2) is exp(-((x - mu) / (2 sigma))^2) / (4 sigma
  # Gamma(3/2)): the normal density with 2 sd^2 = 4 sigma^2.
  s <- sqrt(2) * 0.8
  u <- c(1e-300, 1e-20, 0.01, 0.3, 0.5 - 2^-45, 0.5, 0.5 + 2^-45, 0.7, 0.99, 1 - 2^-40)
  for (lower in c(TRUE, FALSE)) {
    expect_equal(qtpgn(u, 1, 0.8, 0.5, 2, lower.tail = lower),
                 qnorm(u, 1, s, lower.tail = lower), tolerance = 1e-14)
  }
  expect_identical(qtpgn(0.5, 1, 0.8, 0.5, 2), 1)
  # Next to the location the distance itself is exact, not only the point.
  d <- qtpgn(0.5 + c(-1, 1) * 2^-45, 0, 0.8, 0.5, 2)
  expect_equal(d, qnorm(0.5 + c(-1, 1) * 2^-45, 0, s), tolerance = 1e-14)
  # (qnorm before R 4.3 is inaccurate for log probabilities far below -800.)
  lu <- c(-800, -30, log(0.3), -1e-10, -1e-300)
  for (lower in c(TRUE, FALSE)) {
    expect_equal(qtpgn(lu, 1, 0.8, 0.5, 2, lower.tail = lower, log.p = TRUE),
                 qnorm(lu, 1, s, lower.tail = lower, log.p = TRUE), tolerance = 1e-14)
  }
})

test_that("shape 1 gives the two-piece Laplace law's closed-form quantiles", {
  # Left of mu, F(x) = p exp((1 - p) (x - mu) / sigma); right of it, the
  # upper tail is (1 - p) exp(-p (x - mu) / sigma).
  mu <- 0.4
  sigma <- 1.7
  for (p in c(2^-20, 0.25, 0.9)) {
    # The masses of the two pieces are p and 1 - p exactly.
    expect_identical(p + (1 - p), 1)
    left_of <- function(log_lower) mu + sigma / (1 - p) * (log_lower - log(p))
    right_of <- function(log_upper) mu - sigma / p * (log_upper - log1p(-p))
    lower_q <- function(u) ifelse(u <= p, left_of(log(u)), right_of(log1p(-u)))
    upper_q <- function(v) ifelse(v <= 1 - p, right_of(log(v)), left_of(log1p(-v)))
    u <- c(1e-300, p / 3, (1 + p) / 2, 1 - 1e-15)
    label <- paste("p", p)
    expect_equal(qtpgn(u, mu, sigma, p, 1), lower_q(u), tolerance = 1e-14, label = label)
    expect_equal(qtpgn(u, mu, sigma, p, 1, lower.tail = FALSE), upper_q(u),
                 tolerance = 1e-14, label = label)
    # Next to mu the distance is exact, from the exact difference u - p.
    near <- c(p * (1 - 2^-40), p + (1 - p) * 2^-40)
    ref <- c(sigma / (1 - p) * log1p(-(p - near[1]) / p),
             -sigma / p * log1p(-(near[2] - p) / (1 - p)))
    expect_equal(qtpgn(near, 0, sigma, p, 1), ref, tolerance = 1e-14, label = label)
    # Tails far beyond the doubles, given by their logs.
    lv <- c(-1e5, -2000)
    expect_equal(qtpgn(lv, mu, sigma, p, 1, log.p = TRUE), left_of(lv), tolerance = 1e-15)
    expect_equal(qtpgn(lv, mu, sigma, p, 1, lower.tail = FALSE, log.p = TRUE),
                 right_of(lv), tolerance = 1e-15)
  }
})

test_that("ends, flat tops and the shape domain follow ptpgn", {
  for (lower in c(TRUE, FALSE)) {
    ends <- if (lower) c(-Inf, Inf) else c(Inf, -Inf)
    expect_identical(qtpgn(c(0, 1), 2, 0.5, 0.3, 1.5, lower.tail = lower), ends)
    expect_identical(qtpgn(c(-Inf, 0), 2, 0.5, 0.3, 1.5, lower.tail = lower, log.p = TRUE),
                     ends)
    expect_identical(qtpgn(c(0, 1), p = 1e-300, lower.tail = lower), ends)
  }
  expect_identical(qtpgn(0.3, 2, 0.5, 0.3, 1.5), 2)
  # Beyond the indicator cap the law is uniform on [mu - sigma / (1 - p),
  # mu + sigma / p], exactly.
  u <- c(0.05, 0.2, 0.3, 0.31, 0.6, 0.95)
  box <- ifelse(u <= 0.3, 1 - 2 / 0.7 * (1 - u / 0.3), 1 + 2 / 0.3 * (u - 0.3) / 0.7)
  expect_equal(qtpgn(u, 1, 2, 0.3, 1e300), box, tolerance = 1e-15)
  expect_identical(qtpgn(u, 1, 2, 0.3, 1e308), qtpgn(u, 1, 2, 0.3, 1e300))
  expect_equal(qtpgn(1 - u, 1, 2, 0.3, 1e300, lower.tail = FALSE), box, tolerance = 1e-15)
  # Large but ordinary shapes keep the points next to mu that the gamma
  # quantile underflows for.
  near <- c(0.3 - 1e-6, 0.3 + 1e-6)
  expect_equal(qtpgn(near, 0, 1, 0.3, 5000),
               (near - 0.3) / (0.3 * 0.7) * gamma(1 + 1 / 5000), tolerance = 1e-14)
  # Shapes below 1e-300 are outside the line law's domain, as in ptpgn.
  expect_warning(q <- qtpgn(0.5, beta = 1e-301), "NaNs produced")
  expect_identical(q, NaN)
  expect_true(is.finite(qtpgn(0.2, beta = 0.02)))
})

test_that("qtpgn recycles, propagates missing values and checks like ptpgn", {
  u <- seq(0.05, 0.95, length.out = 12)
  sig <- c(1, 2, 1, 0.5)
  pr <- c(0.3, 0.3, 0.7)
  whole <- qtpgn(u, mu = c(0, 1), sigma = sig, p = pr, beta = 1.5, lower.tail = FALSE)
  one <- mapply(function(u, m, s, p) qtpgn(u, m, s, p, 1.5, lower.tail = FALSE),
                u, rep_len(c(0, 1), 12), rep_len(sig, 12), rep_len(pr, 12))
  expect_identical(whole, one)
  expect_length(qtpgn(0.5, mu = 1:5), 5)
  expect_identical(qtpgn(numeric(0)), numeric(0))
  expect_identical(qtpgn(0.5, sigma = numeric(0)), numeric(0))
  m <- matrix(1:6 / 7, 2, dimnames = list(c("a", "b"), NULL))
  expect_identical(dim(qtpgn(m)), dim(m))
  expect_identical(names(qtpgn(c(a = 0.1, b = 0.2))), c("a", "b"))
  expect_missing(qtpgn(c(NA, NaN, 0.5))[1:2], c(NA_real_, NaN))
  expect_missing(qtpgn(0.5, mu = c(NA, NaN)), c(NA_real_, NaN))
  expect_missing(qtpgn(NA), NA_real_)
  invalid <- list(prob = c(-0.1, 1.5), sigma = c(0, -1, Inf), p = c(0, 1, -0.2),
                  beta = c(0, -2, Inf), mu = c(Inf, -Inf))
  for (name in names(invalid)) {
    for (value in invalid[[name]]) {
      args <- list(prob = c(0.5, 0.6))
      args[[name]] <- if (name == "prob") c(value, value) else value
      expect_warning(q <- do.call(qtpgn, args), "NaNs produced")
      expect_true(all(is.nan(q)), label = paste(name, value))
    }
  }
  expect_warning(q <- qtpgn(c(0.1, 1e-3), log.p = TRUE), "NaNs produced")
  expect_identical(q, c(NaN, NaN))
  expect_error(qtpgn("0.5"), "'prob' must be numeric")
  expect_error(qtpgn(0.5, p = list(0.5)), "'p' must be numeric")
  expect_error(qtpgn(0.5, lower.tail = NA), "'lower.tail' must be TRUE or FALSE")
  expect_error(qtpgn(0.5, log.p = "yes"), "'log.p' must be TRUE or FALSE")
})

test_that("rtpgn draws the law of ptpgn, rwtpgn's draws before wrapping", {
  laws <- data.frame(mu = c(0, 3, -20), sigma = c(1, 0.2, 30), p = c(0.5, 0.15, 0.8),
                     beta = c(2, 0.4, 6))
  set.seed(30)
  for (i in seq_len(nrow(laws))) {
    l <- laws[i, ]
    x <- rtpgn(4000, l$mu, l$sigma, l$p, l$beta)
    test <- ks.test(x, function(q) ptpgn(q, l$mu, l$sigma, l$p, l$beta))
    expect_gt(test$p.value, 1e-3, label = paste(names(l), unlist(l), collapse = " "))
    expect_lt(abs(mean(x < l$mu) - l$p), 4 * sqrt(l$p * (1 - l$p) / 4000))
  }
  # The same random numbers make rwtpgn's angles.
  wrap <- function(x) {
    t <- x %% (2 * pi)
    t[t >= 2 * pi] <- 0
    t
  }
  set.seed(31)
  line <- rtpgn(500, c(1, 40), c(0.6, 3), 0.3, c(1.2, 0.5, 9))
  set.seed(31)
  expect_identical(rwtpgn(500, c(1, 40), c(0.6, 3), 0.3, c(1.2, 0.5, 9)), wrap(line))
  # The flat-top limit is uniform on the box.
  set.seed(32)
  x <- rtpgn(3000, 1, 2, 0.3, 1e305)
  expect_gt(ks.test(x, function(q) ptpgn(q, 1, 2, 0.3, 1e300))$p.value, 1e-3)
})

test_that("rtpgn reads n and the parameters as rwtpgn does", {
  expect_length(rtpgn(c(5, 1, 9)), 3)
  expect_length(rtpgn(2.9), 2)
  expect_identical(rtpgn(0), numeric(0))
  x <- rtpgn(6, mu = c(0, 100, -100), sigma = 1e-9)
  expect_equal(x, rep(c(0, 100, -100), 2), tolerance = 1e-8)
  set.seed(5)
  a <- rtpgn(50, 2, 0.6, 0.3, 1.2)
  set.seed(5)
  expect_identical(rtpgn(50, 2, 0.6, 0.3, 1.2), a)
  expect_missing(rtpgn(3, mu = c(1, NA, NaN))[2:3], c(NA_real_, NaN))
  for (bad in list(list(sigma = -1), list(p = 1), list(beta = 0), list(beta = 1e-301),
                   list(mu = Inf))) {
    expect_warning(x <- do.call(rtpgn, c(list(4), bad)), "NaNs produced")
    expect_true(all(is.nan(x)), label = names(bad))
  }
  expect_warning(x <- rtpgn(4, p = c(0.5, 2)), "NaNs produced")
  expect_identical(is.nan(x), c(FALSE, TRUE, FALSE, TRUE))
  expect_warning(x <- rtpgn(2, beta = numeric(0)), "NAs produced")
  expect_missing(x, c(NA_real_, NA_real_))
  expect_error(rtpgn(-1), "'n' must be")
  expect_error(rtpgn(NA), "'n' must be")
  expect_error(rtpgn(3, sigma = "a"), "'sigma' must be numeric")
})

test_that("circular = TRUE gives objects of class circular in the input's system", {
  skip_if_not_installed("circular")
  u <- c(0.1, 0.5, 0.9)
  q <- qwtpgn(u, 1, 0.5, 0.3, 1.5, circular = TRUE)
  expect_s3_class(q, "circular")
  expect_identical(attr(q, "circularp"),
                   list(type = "angles", units = "radians", template = "none",
                        modulo = "asis", zero = 0, rotation = "counter"))
  expect_identical(as.numeric(q), qwtpgn(u, 1, 0.5, 0.3, 1.5))
  set.seed(40)
  r <- rwtpgn(20, 1, 0.5, 0.3, 1.5, circular = TRUE)
  set.seed(40)
  expect_identical(as.numeric(r), rwtpgn(20, 1, 0.5, 0.3, 1.5))
  expect_s3_class(rwtpgn(0, circular = TRUE), "circular")
  # In the system of mu, or of from where mu is plain: the same angles, as
  # circular itself converts them and as pelorn reads them back.
  systems <- list(list(units = "degrees", zero = 0, rotation = "counter"),
                  list(units = "hours", zero = -2.5, rotation = "clock"),
                  list(units = "radians", zero = pi / 2, rotation = "clock"))
  for (s in systems) {
    mu <- circular::circular(40, units = s$units, zero = s$zero, rotation = s$rotation)
    from <- circular::circular(3, units = s$units, zero = s$zero, rotation = s$rotation)
    plain_mu <- as.numeric(circular::conversion.circular(mu, "radians", zero = 0,
                                                         rotation = "counter"))
    plain_from <- as.numeric(circular::conversion.circular(from, "radians", zero = 0,
                                                           rotation = "counter"))
    label <- paste(unlist(s), collapse = " ")
    std <- qwtpgn(u, plain_mu, 0.5, 0.3, 1.5, from = plain_from)
    for (args in list(list(mu = mu, from = from), list(mu = plain_mu, from = from),
                      list(mu = mu, from = plain_from))) {
      q <- do.call(qwtpgn, c(list(u), args, list(sigma = 0.5, p = 0.3, beta = 1.5,
                                                 circular = TRUE)))
      expect_identical(circular::circularp(q)[c("units", "zero", "rotation")], s,
                       label = label)
      back <- circular::conversion.circular(q, "radians", zero = 0, rotation = "counter")
      expect_equal(as.numeric(back), std, tolerance = 1e-14, label = label)
      expect_equal(pwtpgn(q, plain_mu, 0.5, 0.3, 1.5, from = plain_from), u,
                   tolerance = 1e-12, label = label)
    }
    set.seed(41)
    r <- rwtpgn(30, mu, 0.5, 0.3, 1.5, circular = TRUE)
    set.seed(41)
    std <- rwtpgn(30, plain_mu, 0.5, 0.3, 1.5)
    expect_identical(circular::circularp(r)[c("units", "zero", "rotation")], s)
    expect_equal(as.numeric(circular::conversion.circular(r, "radians", zero = 0,
                                                          rotation = "counter")),
                 std, tolerance = 1e-14, label = label)
    expect_equal(dwtpgn(r, mu, 0.5, 0.3, 1.5), dwtpgn(std, plain_mu, 0.5, 0.3, 1.5),
                 tolerance = 1e-12, label = label)
  }
  # A template and a modulo come along, as in circular's own rvonmises.
  north <- circular::circular(90, units = "degrees", template = "geographics",
                              modulo = "2pi")
  r <- rwtpgn(200, north, 0.5, circular = TRUE)
  expect_identical(circular::circularp(r), circular::circularp(north))
  expect_true(all(r >= 0 & r < 360))
  # Malformed systems are refused before anything is drawn.
  expect_error(rwtpgn(3, structure(1, circularp = list(units = "grads")), circular = TRUE),
               "circular units of 'mu'")
  expect_error(qwtpgn(0.5, circular = NA), "'circular' must be TRUE or FALSE")
  expect_error(rwtpgn(2, circular = "yes"), "'circular' must be TRUE or FALSE")
})

test_that("circular = TRUE without the circular package stops with advice", {
  # A library with pelorn alone (and its imports), in a child R process.
  lib <- tempfile("lib")
  dir.create(lib)
  on.exit(unlink(lib, recursive = TRUE))
  skip_if_not(file.symlink(system.file(package = "pelorn"), file.path(lib, "pelorn")))
  # and what pelorn imports.
  skip_if_not(file.symlink(system.file(package = "generics"), file.path(lib, "generics")))
  code <- paste("if (requireNamespace('circular', quietly = TRUE)) cat('present') else",
                "cat(tryCatch(pelorn::rwtpgn(2, circular = TRUE),",
                "error = conditionMessage), is.double(pelorn::qwtpgn(0.5)), sep = '|')")
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", shQuote(code)),
                 stdout = TRUE, stderr = FALSE,
                 env = c(paste0("R_LIBS=", lib), "R_LIBS_USER=NULL", "R_LIBS_SITE=NULL"))
  skip_if(identical(out, "present"), "circular is installed in R's own library")
  expect_identical(out, paste0("'circular = TRUE' needs the package 'circular'; ",
                               "install it with install.packages(\"circular\").|TRUE"))
})
