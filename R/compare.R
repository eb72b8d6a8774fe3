# The law against its special cases and the classical circular laws, fitted
# to the same angles with the same likelihood, so that their AICs compare.

compare_models <- c("wtpgn", "symmetric", "wrapped normal", "wrapped Laplace",
                    "von Mises", "wrapped Cauchy")

# Gauss-Legendre nodes and weights on [-1, 1] (Golub-Welsch), for the
# probabilities of bins under the classical laws.
gauss_legendre <- function(k) {
  i <- seq_len(k - 1L)
  b <- i / sqrt(4 * i^2 - 1)
  J <- matrix(0, k, k)
  J[cbind(i, i + 1L)] <- b
  J[cbind(i + 1L, i)] <- b
  e <- eigen(J, symmetric = TRUE)
  list(x = e$values, w = 2 * e$vectors[1L, ]^2)
}
gauss_legendre_20 <- gauss_legendre(20L)

vm_density <- function(x, mu, kappa) {
  exp(kappa * (cos(x - mu) - 1)) / (two_pi * besselI(kappa, 0, expon.scaled = TRUE))
}
wc_density <- function(x, mu, rho) {
  (1 - rho^2) / (two_pi * (1 + rho^2 - 2 * rho * cos(x - mu)))
}

# The probabilities of bins [lo, lo + w] under a density, by a 20-point
# Gauss-Legendre rule on each bin.
bin_probabilities <- function(density, lo, w, ...) {
  gl <- gauss_legendre_20
  t <- outer(lo + w / 2, w / 2 * gl$x, `+`)
  as.vector((density(t, ...) %*% gl$w) * w / 2)
}

# The counts of the fit's bins, binned as the fits bin them.
bin_table <- function(x, w, origin) {
  counts <- as.integer(bin_counts(x, w, origin))
  used <- which(counts > 0)
  list(counts = counts[used], lo = origin + (used - 1) * w - w / 2, w = w)
}

mean_direction <- function(x) {
  C <- mean(cos(x))
  S <- mean(sin(x))
  list(mu = atan2(S, C) %% two_pi, rbar = sqrt(C^2 + S^2))
}

# The von Mises fit: the mean direction and the concentration that solves
# A1(kappa) = mean resultant length, for raw angles; for bins, the
# multinomial likelihood maximized from there.
fit_von_mises <- function(x, bins) {
  m <- mean_direction(x)
  A1 <- function(k) besselI(k, 1, expon.scaled = TRUE) / besselI(k, 0, expon.scaled = TRUE)
  # A1 rises from 0 to 1; beyond 1e5 the Bessel ratio is 1 to rounding.
  kappa <- if (m$rbar < 1e-12) 0 else if (A1(1e5) <= m$rbar) 1e5 else
    stats::uniroot(function(k) A1(k) - m$rbar, c(0, 1e5), tol = 1e-13)$root
  if (is.null(bins)) {
    return(list(estimate = c(mu = m$mu, kappa = kappa),
                loglik = sum(log(vm_density(x, m$mu, kappa)))))
  }
  grouped_optim(bins, vm_density, c(m$mu, log(max(kappa, 1e-8))), exp, c("mu", "kappa"))
}

# The wrapped Cauchy fit by Nelder-Mead over the location and the logit of
# rho, from the mean direction and mean resultant length (the moment
# estimate of rho).
fit_wrapped_cauchy <- function(x, bins) {
  m <- mean_direction(x)
  start <- c(m$mu, stats::qlogis(min(max(m$rbar, 1e-6), 1 - 1e-6)))
  if (!is.null(bins)) {
    return(grouped_optim(bins, wc_density, start, stats::plogis, c("mu", "rho")))
  }
  nll <- function(par) -sum(log(wc_density(x, par[1], stats::plogis(par[2]))))
  o <- stats::optim(start, nll, control = list(reltol = 1e-13, maxit = 5000))
  o <- stats::optim(o$par, nll, control = list(reltol = 1e-13, maxit = 5000))
  list(estimate = c(mu = o$par[1] %% two_pi, rho = stats::plogis(o$par[2])), loglik = -o$value)
}

# A two-parameter classical law fitted to bins: sum(count log P) maximized
# over the location and a transformed second parameter.
grouped_optim <- function(bins, density, start, back, names) {
  nll <- function(par) {
    P <- bin_probabilities(density, bins$lo, bins$w, par[1], back(par[2]))
    if (!all(is.finite(P) & P > 0)) return(1e10)
    -sum(bins$counts * log(P))
  }
  o <- stats::optim(start, nll, control = list(reltol = 1e-13, maxit = 5000))
  o <- stats::optim(o$par, nll, control = list(reltol = 1e-13, maxit = 5000))
  list(estimate = stats::setNames(c(o$par[1] %% two_pi, back(o$par[2])), names),
       loglik = -o$value)
}

#' Comparison with Special Cases and Classical Circular Laws
#'
#' @description
#' Fits the wrapped two-piece generalized normal law, its symmetric form,
#' the wrapped normal and wrapped Laplace laws (the symmetric law with the
#' shape held at 2 and at 1), the von Mises and the wrapped Cauchy laws to
#' the same angles with the same likelihood, and ranks them by AIC.
#' @param x the angles, as in \code{\link{wtpgn_fit}}.
#' @param models the laws to fit, any of \code{"wtpgn"}, \code{"symmetric"},
#'   \code{"wrapped normal"}, \code{"wrapped Laplace"}, \code{"von Mises"}
#'   and \code{"wrapped Cauchy"}.
#' @param bin_width,bin_origin,shape_min,threads as in
#'   \code{\link{wtpgn_fit}}: angles recorded on a grid, or with a bin
#'   width given, are fitted as grouped angles by every law, so that the
#'   log-likelihoods compare.
#' @param na.rm logical: drop missing angles?
#' @details
#' The laws of this package are fitted by \code{\link{wtpgn_fit}}. The von
#' Mises law is fitted by its maximum likelihood (the mean direction and
#' the concentration \eqn{\kappa}{kappa} that solves \eqn{A_1(\kappa) =
#' \bar R}{A1(kappa) = Rbar}), the wrapped Cauchy law by Nelder-Mead over
#' its location and the logit of \eqn{\rho}{rho}; for grouped angles both
#' maximize the multinomial likelihood of the bins, with bin probabilities
#' from a 20-point Gauss-Legendre rule. Grouped log-likelihoods leave out
#' the multinomial coefficient, the same for every law.
#' @return
#' A data frame of class \code{c("wtpgn_compare", "data.frame")}, one row
#' per law: \code{model}, \code{df} (free parameters), \code{loglik},
#' \code{AIC}, \code{BIC}, \code{dAIC} (the difference from the smallest
#' AIC) and \code{estimate} (the estimates in words), with the fits in
#' attribute \code{"fits"}. \code{print} shows it in increasing AIC,
#' \code{plot} draws the fitted densities over the histogram
#' (\code{type = "circle"}: over the rose diagram), and \code{tidy} gives
#' the table.
#' @seealso
#' \code{\link{wtpgn_fit}}, \code{\link[=anova.wtpgn_fit]{anova}}
#' @examples
#' set.seed(1)
#' x <- rwtpgn(100, mu = 1, sigma = 0.5, p = 0.3, beta = 1.2)
#' cmp <- wtpgn_compare(x, models = c("wrapped normal", "von Mises", "wrapped Cauchy"),
#'                      threads = 1)
#' cmp
#' plot(cmp)
#' @keywords models
#' @export
wtpgn_compare <- function(x, models = compare_models, bin_width = "auto", bin_origin = NULL,
                          shape_min = default_shape_min, threads = default_threads(),
                          na.rm = FALSE) {
  call <- sys.call()
  if (!(is.character(models) && length(models) && all(models %in% compare_models))) {
    fail(call, "'models' must name laws among ",
         paste0("\"", compare_models, "\"", collapse = ", "), ".")
  }
  models <- unique(models)
  angles <- as_sample(x, "x", call, as_flag(na.rm, "na.rm", call))
  g <- grouping_of(angles, bin_width, bin_origin, call)
  bins <- if (!is.null(g$bin_width)) {
    bin_table(angles, as_bin_width(g$bin_width, call), as_bin_origin(g$bin_origin, call))
  }
  own <- function(...) {
    wtpgn_fit(x, bin_width = if (is.null(g$bin_width)) "raw" else g$bin_width,
              bin_origin = if (is.null(g$bin_width)) NULL else g$bin_origin,
              shape_min = shape_min, threads = threads, na.rm = na.rm, ...)
  }
  fits <- lapply(models, function(m) {
    switch(m,
           "wtpgn" = own(),
           "symmetric" = own(symmetric = TRUE),
           "wrapped normal" = own(symmetric = TRUE, beta = 2),
           "wrapped Laplace" = own(symmetric = TRUE, beta = 1),
           "von Mises" = c(fit_von_mises(angles, bins), df = 2L),
           "wrapped Cauchy" = c(fit_wrapped_cauchy(angles, bins), df = 2L))
  })
  names(fits) <- models
  n <- length(angles)
  rows <- lapply(models, function(m) {
    f <- fits[[m]]
    est <- if (inherits(f, "wtpgn_fit")) f$estimate[free_parameters(f)] else f$estimate
    df <- f$df
    data.frame(model = m, df = df, loglik = f$loglik, AIC = 2 * df - 2 * f$loglik,
               BIC = log(n) * df - 2 * f$loglik,
               estimate = paste(names(est), format(signif(est, 4)), sep = " = ",
                                collapse = ", "), stringsAsFactors = FALSE)
  })
  tab <- do.call(rbind, rows)
  tab$dAIC <- tab$AIC - min(tab$AIC)
  tab <- tab[c("model", "df", "loglik", "AIC", "BIC", "dAIC", "estimate")]
  structure(tab, fits = fits, grouped = !is.null(bins), n = n,
            class = c("wtpgn_compare", "data.frame"))
}

# The table of a comparison as a plain data frame, in increasing AIC.
compare_table <- function(x) {
  tab <- data.frame(lapply(x, identity), stringsAsFactors = FALSE)
  tab <- tab[order(tab$AIC), , drop = FALSE]
  rownames(tab) <- NULL
  tab
}

#' @param digits the number of significant digits to print.
#' @rdname wtpgn_compare
#' @export
print.wtpgn_compare <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Laws fitted to ", attr(x, "n"), " angles",
      if (isTRUE(attr(x, "grouped"))) " (grouped likelihood)" else "", ", by AIC:\n\n",
      sep = "")
  print(compare_table(x), digits = digits, right = FALSE)
  invisible(x)
}

#' @rdname wtpgn_compare
#' @export
tidy.wtpgn_compare <- function(x, ...) compare_table(x)
