# The bounds that R shares with the native fits, and the one counting of
# angles in bins that the plots, the comparison and the grouped likelihood
# use.

test_that("the native bounds are the documented ones", {
  expect_identical(native_limits(),
                   c(shape_max_raw = 20, shape_max_grouped = 50, rate_bound_floor = 30,
                     rate_bound_grouped = 60, max_bins = 1e6, one_sided_gap = log(1e12)))
})

test_that("a fit reports the box its native search kept to, and its flags agree", {
  # A flat top: the shape runs to the top of its box, raw and grouped.
  y <- seq(0, 2, length.out = 100)
  for (bin_width in list("raw", 0.05)) {
    fit <- wtpgn_fit(y, bin_width = bin_width, symmetric = TRUE, shape_min = 2,
                     threads = 2)
    top <- fit$beta_bounds[[2L]]
    expect_identical(top, shape_max(!identical(bin_width, "raw")))
    expect_true(fit$at_bound[["beta_max"]])
    expect_lte(fit$estimate[["beta"]], top)
    expect_gte(fit$estimate[["beta"]], 0.99999 * top)
  }
  # A one-sided law whose steep side runs to the bound on the log-rates,
  # which shape_min = 0.22 raises to 3 (1 - log 0.22) / 0.22, above its
  # floor.
  set.seed(1)
  x <- 1 - abs(rnorm(25, 0, 0.5))
  fit <- wtpgn_fit(x, beta = 2, shape_min = 0.22, penalty = "none", threads = 2)
  expect_equal(fit$rate_bound, 3 * (1 - log(0.22)) / 0.22)
  steep <- max(abs(fit$log_rates))
  expect_true(fit$at_bound[["rate"]])
  expect_lte(steep, fit$rate_bound)
  expect_gte(steep, 0.999 * fit$rate_bound)
  expect_true(fit$one_sided)
})

test_that("the bin-width check refuses exactly the widths the native routines refuse", {
  # Widths at the edge of max_bins() bins, a few ulps either side.
  edge <- 2 * pi / (max_bins() + 0.5)
  widths <- edge * (1 + (-4:4) * .Machine$double.eps)
  accepted <- vapply(widths, function(w) {
    tryCatch(is.double(as_bin_width(w, NULL)), pelorn_argument_error = function(e) FALSE)
  }, NA)
  expect_true(any(accepted) && !all(accepted))
  counted <- vapply(widths, function(w) length(bin_counts(1, w, 0)) > 0L, NA)
  expect_identical(counted, accepted)
  grouped <- vapply(widths, function(w) {
    !is.nan(.C(C_drel_grouped_ll, 1, 1L, w, 0, 1, 0.8, 1.5, 0.4, 64L, out = double(1),
               NAOK = TRUE)$out)
  }, NA)
  expect_identical(grouped, accepted)
})

test_that("an angle shares a plot's and a comparison's bin with its turns away", {
  # Bins of 0.5 do not tile the turn (13 of them make 6.5): an angle left
  # unreduced falls in another bin than its reduced form.
  w <- 0.5
  x <- c(2.76, 2.76 + 2 * pi, 2.76 - 4 * pi)
  bins <- plot_bins(list(data = x, bin_width = w, bin_origin = 0), 4L, NULL)
  expect_length(bins$left, 13L)
  expect_equal(bins$height * length(x) * w, replace(numeric(13), 7L, 3))
  expect_identical(bin_table(x, w, 0)$counts, 3L)
  # A tiny negative angle is the start of the turn, not its end.
  expect_identical(bin_table(-1e-17, w, 0.2)$lo, 0.2 - w / 2)
})

test_that("plots, comparisons and the grouped likelihood count angles alike", {
  edges <- function(w, origin) origin + (c(-3, 0, 4) + 0.5) * w
  cases <- list(
    list(w = 0.5, origin = 0),
    list(w = 0.5, origin = 0.2),
    list(w = 0.3, origin = -7.3),      # 21 bins of 0.3 overlap past the turn
    list(w = 1.9, origin = 9.1),       # 3 bins of 1.9 leave a gap
    list(w = 2 * pi / 7, origin = 1e3),
    list(w = pi, origin = -2.5)
  )
  law <- c(mu = 2.5, sigma = 0.9, p = 0.35, beta = 1.3)
  for (case in cases) {
    w <- case$w
    origin <- case$origin
    e <- edges(w, origin)
    x <- c(2.76, 2.76 + 2 * pi, -3.52, -1e-17, -0, 2 * pi, 2 * pi * (1 - 1e-16), 100,
           -250.3, 1e12, e, e + 2 * pi, e - 6 * pi, e + 1e-12, e - 1e-12, NaN, Inf)
    label <- sprintf("w = %g, origin = %g", w, origin)
    bins <- plot_bins(list(data = x, bin_width = w, bin_origin = origin), 4L, NULL)
    plotted <- round(bins$height * length(x) * w)
    table <- bin_table(x, w, origin)
    used <- which(plotted > 0)
    expect_equal(sum(plotted), sum(is.finite(x)), label = label)
    expect_equal(plotted[used], table$counts, label = label)
    expect_equal(bins$left[used], table$lo, label = label)
    # The grouped likelihood is counts times log P of the same bins.
    prob <- pwtpgn(table$lo + w, law[["mu"]], law[["sigma"]], law[["p"]], law[["beta"]],
                   from = table$lo)
    expect_equal(wtpgn_loglik(x, law[["mu"]], law[["sigma"]], law[["p"]], law[["beta"]],
                              bin_width = w, bin_origin = origin),
                 sum(table$counts * log(prob)), tolerance = 1e-12, label = label)
  }
})

test_that("the .Call routines answer unusable arguments without an error", {
  counts <- function(...) .Call(C_drel_bin_counts, ...)
  nothing <- list(
    list("1", 0.5, 0), list(1L, 0.5, 0), list(NULL, 0.5, 0), list(list(1), 0.5, 0),
    list(1, c(0.5, 0.5), 0), list(1, numeric(0), 0), list(1, 0.5, 1L),
    list(1, 0.5, NA_real_), list(1, 0.5, NaN), list(1, 0.5, Inf), list(1, NaN, 0),
    list(1, 0, 0), list(1, -0.5, 0),
    list(1, Inf, 0), list(1, 1e-7, 0), list(1, 4 * pi + 1, 0)
  )
  for (a in nothing) expect_identical(do.call(counts, a), numeric(0), label = deparse(a))
  # One bin takes every angle, as a one-bin histogram shows them.
  expect_identical(counts(c(-1, 0, 7, NaN), 2 * pi, 0), 3)
  expect_identical(counts(numeric(0), pi, 0), c(0, 0))
  bound <- function(...) .Call(C_drel_rate_bound, ...)
  unusable <- list(
    list(2L, 0.5, 0), list(NA, 0.5, 0), list(c(0L, 1L), 0.5, 0), list(0, 0.5, 0),
    list(0L, 1L, 0), list(0L, 0.5, NULL), list(0L, c(0.5, 1), 0), list("0", 0.5, 0)
  )
  for (a in unusable) expect_identical(do.call(bound, a), NaN, label = deparse(a))
  # Settings the native fit would refuse still give a number, the floor.
  expect_identical(bound(0L, NaN, 0), 30)
  expect_identical(bound(FALSE, -1, 0), 30)
  expect_identical(bound(TRUE, 0.1, 0), 60)
})
