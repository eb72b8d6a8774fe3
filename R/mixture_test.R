# Tests of mixture fits by parametric bootstrap: the number of components
# (a likelihood ratio of k0 against k0 + 1) and the goodness of fit of a
# fitted mixture (Watson's U^2 or Kuiper's V, as wtpgn_gof for one law).

# The fitted mixture's distribution function at x, the probability of the
# arc from 0, in the package's frame.
mixture_cdf <- function(fit, x) {
  r <- fit$radians
  pwtpgn_mix(x %% two_pi, r$weight / sum(r$weight), r$mu, r$sigma, r$p, r$beta,
             tail_from = max(1L, fit$tail_from))
}

# Runs fun over the bootstrap samples: through the future plan where
# future.apply is installed (each sample's work depends on the sample
# alone, which was drawn here), else in this session; with one progress
# step a sample either way.
bootstrap_map <- function(samples, fun) {
  progress <- progress_steps(length(samples))
  step <- function(x) {
    value <- fun(x)
    progress(message = "bootstrap refit")
    value
  }
  if (requireNamespace("future.apply", quietly = TRUE)) {
    return(future.apply::future_lapply(samples, step, future.seed = FALSE,
                                       future.chunk.size = 1L))
  }
  lapply(samples, step)
}

# The log-likelihoods of k0 and k0 + 1 components of a refit of x with the
# fit's settings (without the null's, NA in its place), NA where a refit
# fails.
refit_pair <- function(fit, x, k0, threads, with_null = TRUE) {
  ks <- if (with_null) c(k0, k0 + 1L) else k0 + 1L
  f <- tryCatch(muffle_failed_fits(refit_mixture(fit, x, threads, k = ks)),
                pelorn_error = function(e) NULL)
  if (is.null(f)) return(c(NA_real_, NA_real_))
  tab <- f$k_table
  tab$loglik[match(c(k0, k0 + 1L), tab$k)]
}

#' Bootstrap Test of the Number of Components of a Mixture
#'
#' @description
#' Tests whether \code{k0} components of the wrapped two-piece generalized
#' normal law describe a sample of angles against \code{k0 + 1}, by the
#' likelihood ratio of the two maximum-likelihood mixtures with a
#' parametric bootstrap of its null distribution.
#' @param x the sample, as for \code{\link{wtpgn_mix}}.
#' @param k0 the number of components under the null hypothesis: a single
#'   whole number, at least 1.
#' @param R the number of bootstrap samples: a single whole number, at
#'   least 1. The smallest p-value possible is \eqn{1 / (R + 1)}.
#' @param ... further arguments of \code{\link{wtpgn_mix}} (the grouping,
#'   the shape's bounds or held value, \code{symmetric}, the penalties,
#'   \code{seed}); they apply to every fit of the test.
#' @param threads the number of threads of each fit, as in
#'   \code{\link{wtpgn_mix}}.
#' @details
#' The statistic is \eqn{LR = 2 (\ell_{k_0 + 1} - \ell_{k_0})}{LR = 2
#' (l[k0 + 1] - l[k0])}, the plain log-likelihoods of the two fits (for
#' \code{k0 = 1} the null fit is the single law's fit of
#' \code{\link{wtpgn_fit}}). Its chi-squared reference does not hold for
#' the number of components: under the null hypothesis the extra
#' component's parameters are not identified (its weight sits at the edge
#' of its range, or two components coincide). So \code{R} samples are
#' drawn from the fitted \code{k0}-component mixture (R's random number
#' generator: \code{\link{set.seed}} makes the test reproducible), each is
#' fitted with \code{k0} and with \code{k0 + 1} components with the same
#' settings (for \code{k0 = 1}, the single law's refits are made in one
#' batch from its fit, as \code{\link{wtpgn_gof}} makes them, at a fraction
#' of the cost of the full search and with the same maxima), and the
#' p-value is \eqn{(1 + \#\{LR^*_j \ge LR\}) / (R' +
#' 1)}{(1 + #{LR*_j >= LR}) / (R' + 1)}, \eqn{R'}{R'} the number of
#' samples whose fits succeeded.
#'
#' Each bootstrap sample costs two mixture fits. Where the package
#' \pkg{future.apply} is installed, the samples go through the
#' \code{future::plan()} that is set (sequential, in this session, unless
#' another is chosen); progress is reported through \pkg{progressr} where
#' it is installed (see \code{progressr::handlers}).
#' @return An object of class \code{"htest"} with the statistic
#'   (\code{"LR"}), \code{parameter = c(k0, k1, R)}, the p-value, the
#'   bootstrap statistics (\code{boot_statistic}), the number of failed
#'   bootstrap fits (\code{failed}) and the two fits (\code{fits}).
#' @seealso \code{\link{wtpgn_mix}}, \code{\link{wtpgn_gof}}
#' @examples
#' set.seed(1)
#' x <- rwtpgn_mix(80, c(0.6, 0.4), mu = c(1, 4), sigma = 0.3, p = 0.5, beta = 2)
#' \donttest{
#' ## one component against two (some seconds)
#' wtpgn_mix_test(x, k0 = 1, R = 19, threads = 2)
#' }
#' @keywords htest
#' @export
wtpgn_mix_test <- function(x, k0 = 1, R = 99, ..., threads = default_threads()) {
  call <- sys.call()
  data_name <- deparse1(substitute(x))
  if (!is_whole_number(k0, least = 1, most = 49)) {
    fail(call, "'k0' must be a single whole number of components, from 1 to 49.")
  }
  if (!is_whole_number(R, least = 1)) {
    fail(call, "'R' must be a single whole number of bootstrap samples, at least 1.")
  }
  k0 <- as.integer(k0)
  R <- as.integer(R)
  threads <- as_thread_count(threads, call)
  # One seed for both fits, so that the alternative's search passes
  # through the same fits of fewer components as the null's.
  args <- list(...)
  if (is.null(args$seed)) args$seed <- floor(stats::runif(1L) * 2^31)
  fit_with <- function(k) do.call(wtpgn_mix, c(list(x, k = k), args, list(threads = threads)))
  null_fit <- fit_with(k0)
  alternative <- fit_with(k0 + 1L)
  if (!mixture_holds_law(null_fit) || !is.finite(alternative$loglik)) {
    fail_fit(call, "a fit of the sample failed, so there is no statistic to test.")
  }
  observed <- 2 * (alternative$loglik - null_fit$loglik)
  samples <- mixture_draws(null_fit, R)
  if (k0 == 1L) {
    # The single law's refits start from its fit, as the bootstrap of
    # wtpgn_gof does: samples of that law have their maximum near it, and
    # the full search from the data would cost several times as much.
    null_ll <- bootstrap_refits(null_fit$single, as.data.frame(samples), threads)$loglik
    alt_ll <- unlist(bootstrap_map(samples, function(s) {
      refit_pair(null_fit, s, k0, threads, with_null = FALSE)[2L]
    }), use.names = FALSE)
    pairs <- rbind(null_ll, alt_ll)
  } else {
    pairs <- bootstrap_map(samples, function(s) refit_pair(null_fit, s, k0, threads))
    pairs <- matrix(unlist(pairs, use.names = FALSE), nrow = 2L)
  }
  kept <- kept_bootstrap(2 * (pairs[2L, ] - pairs[1L, ]), call)
  boot <- kept$boot
  structure(list(
    statistic = c(LR = observed),
    parameter = c(k0 = k0, k1 = k0 + 1L, R = R),
    p.value = bootstrap_p_value(boot, observed),
    method = paste("Parametric bootstrap likelihood-ratio test of", k0, "against",
                   k0 + 1L, "components of a wrapped two-piece generalized normal mixture"),
    data.name = data_name,
    boot_statistic = boot,
    failed = kept$failed,
    fits = list(null = null_fit, alternative = alternative),
    n = null_fit$n
  ), class = "htest")
}

# wtpgn_gof for a mixture fit: the statistic against the fitted mixture,
# and each bootstrap sample's against its own refit with the same k and
# settings.
mixture_gof <- function(fit, R, statistic, threads, call, data_name) {
  if (!mixture_holds_law(fit)) {
    fail_fit(call, "the fit failed, so there is no fitted mixture to test.")
  }
  observed <- circular_statistic(mixture_cdf(fit, fit$data), statistic)
  if (!is.finite(observed)) {
    fail_fit(call, "the fitted mixture gives no distribution function at the angles.")
  }
  samples <- mixture_draws(fit, R)
  boot <- unlist(bootstrap_map(samples, function(s) {
    f <- tryCatch(muffle_failed_fits(refit_mixture(fit, s, threads)),
                  pelorn_error = function(e) NULL)
    if (is.null(f) || !mixture_holds_law(f)) return(NaN)
    circular_statistic(suppressWarnings(mixture_cdf(f, s)), statistic)
  }), use.names = FALSE)
  gof_result(observed, boot, statistic,
             paste("a", fit$k, "component wrapped two-piece generalized normal mixture fit"),
             data_name, coef(fit), fit$n, call)
}
