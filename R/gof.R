# Goodness of fit of a fitted law: Watson's U^2 or Kuiper's V of the
# sample against the fitted distribution function, with a p-value from a
# parametric bootstrap that refits every simulated sample, so that the
# estimation of the parameters is part of the null distribution.

# The fitted distribution function at the angles x: the probability of the
# arc from 0 to x, for x reduced to [0, 2 pi). A mirrored law (see
# fitted_law) gives it as the probability of the arc from 2 pi - x to 2 pi
# of the reflected angles, which keeps the weight's full precision; an
# angle at 0 then gives the arc from 2 pi, which is 0, as it should. The
# distribution function sums at least one turn exactly, so a fit made with
# tail_from = 0 is evaluated with 1.
fit_cdf <- function(fit, x) {
  law <- fitted_law(fit)
  t <- x %% two_pi
  tail_from <- max(1L, fit$tail_from)
  if (law$mirrored) {
    pwtpgn(two_pi - t, law$mu, law$sigma, law$p, law$beta, lower.tail = FALSE,
           tail_from = tail_from)
  } else {
    pwtpgn(t, law$mu, law$sigma, law$p, law$beta, tail_from = tail_from)
  }
}

# Watson's U^2 or Kuiper's V of probability-integral values u in [0, 1].
# Both are invariant under rotations of the circle, so the arc's starting
# point (here 0) does not matter.
circular_statistic <- function(u, statistic) {
  u <- sort(u)
  n <- length(u)
  i <- seq_len(n)
  if (statistic == "watson") {
    sum((u - (2 * i - 1) / (2 * n))^2) + 1 / (12 * n) - n * (mean(u) - 0.5)^2
  } else {
    max(i / n - u) + max(u - (i - 1) / n)
  }
}

# The warning that a fit gives when it finds no finite log-likelihood; the
# test counts those fits itself and says so once.
muffle_failed_fits <- function(expr) {
  withCallingHandlers(expr, warning = function(w) {
    if (grepl("found no parameters with a finite log-likelihood", conditionMessage(w),
              fixed = TRUE)) {
      invokeRestart("muffleWarning")
    }
  })
}

# The refits of the bootstrap samples (a data frame, one sample a column)
# with the fit's settings, as records with the columns of records_frame.
bootstrap_refits <- function(fit, samples, threads) {
  shape_min <- fit$beta_bounds[1L]
  if (is.null(fit$beta_fixed)) {
    # The estimate is only a starting point of each search: a weight that
    # has rounded to 0 or 1 (a one-sided law) is moved just inside (0, 1),
    # where the batch accepts it.
    start <- fit$estimate
    start[["p"]] <- min(max(start[["p"]], 1e-12), 1 - 1e-12)
    return(muffle_failed_fits(wtpgn_fit_batch(
      samples, start, symmetric = fit$symmetric, shape_min = shape_min,
      radius = fit$radius, tail_from = fit$tail_from, threads = threads))$estimates)
  }
  # The batch always searches the shape, so a held shape is refitted one
  # sample at a time (an interrupt is then seen between the fits).
  rows <- lapply(samples, function(x) {
    f <- muffle_failed_fits(wtpgn_fit(
      x, beta = fit$beta_fixed, symmetric = fit$symmetric, shape_min = shape_min,
      radius = fit$radius, tail_from = fit$tail_from, threads = threads))
    f$record
  })
  records_frame(unlist(rows, use.names = FALSE))
}

wtpgn_gof <- function(fit, R = 200, statistic = c("watson", "kuiper"),
                      threads = default_threads()) {
  call <- sys.call()
  data_name <- deparse1(substitute(fit))
  statistic <- match.arg(statistic)
  if (!inherits(fit, "wtpgn_fit")) {
    fail(call, "'fit' must be a fit from wtpgn_fit(), not ", describe_type(fit), ".")
  }
  if (!is.null(fit$bin_width)) {
    fail(call, "the test needs a fit to raw angles: it compares each angle with the ",
         "fitted distribution function, and grouped angles are known only up to ",
         "their bins. Fit the raw angles without 'bin_width'.")
  }
  if (!all(is.finite(c(fit$estimate, fit$log_rates)))) {
    fail(call, "the fit failed, so there is no fitted law to test.")
  }
  if (!(is.numeric(R) && length(R) == 1L && is.finite(R) && R == trunc(R) && R >= 1)) {
    fail(call, "'R' must be a single whole number of bootstrap samples, at least 1.")
  }
  if (as.double(R) * fit$n > .Machine$integer.max ||
      as.double(R) * record_length > .Machine$integer.max) {
    fail(call, "'R' is too large: R samples of ", fit$n, " angles do not fit in one ",
         "batch of refits.")
  }
  R <- as.integer(R)
  threads <- as_thread_count(threads, call)

  observed <- circular_statistic(fit_cdf(fit, fit$data), statistic)
  if (!is.finite(observed)) {
    fail(call, "the fitted law gives no distribution function at the angles.")
  }

  samples <- simulate(fit, nsim = R)
  refits <- bootstrap_refits(fit, samples, threads)
  boot <- rep(NaN, R)
  for (j in which(is.finite(refits$loglik))) {
    law <- list(estimate = c(mu = refits$mu[j], sigma = refits$sigma[j],
                             p = refits$p[j], beta = refits$beta[j]),
                log_rates = c(right = refits$log_rate_right[j],
                              left = refits$log_rate_left[j]),
                tail_from = fit$tail_from)
    if (all(is.finite(c(law$estimate, law$log_rates)))) {
      boot[j] <- circular_statistic(suppressWarnings(fit_cdf(law, samples[[j]])),
                                    statistic)
    }
  }
  failed <- sum(!is.finite(boot))
  boot <- boot[is.finite(boot)]
  if (!length(boot)) {
    fail(call, "all ", R, " bootstrap refits failed, so there is no p-value.")
  }
  if (failed) {
    warning(simpleWarning(paste0(
      failed, " of ", R, " bootstrap refits failed and were dropped; the p-value ",
      "rests on the other ", length(boot), "."), call))
  }

  structure(list(
    statistic = stats::setNames(observed, if (statistic == "watson") "U2" else "V"),
    parameter = c(R = R),
    p.value = (1 + sum(boot >= observed)) / (length(boot) + 1),
    method = paste("Parametric bootstrap",
                   if (statistic == "watson") "Watson U2" else "Kuiper V",
                   "test of a wrapped two-piece generalized normal fit"),
    data.name = data_name,
    estimate = fit$estimate,
    boot_statistic = boot,
    failed = failed,
    n = fit$n
  ), class = "htest")
}
