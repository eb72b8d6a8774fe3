# The law against its special cases and the classical circular laws, fitted
# to the same angles with the same likelihood, so that their AICs compare.

# The curve of each law in plot(): colours at least 45 apart in CIE Lab
# (CIE76) and dark enough to show over the grey bars, and no two line
# types alike, so that no two laws can be taken for one another.
compare_styles <- data.frame(
  model = c("uniform", "wtpgn", "symmetric", "wrapped normal", "wrapped Laplace",
            "von Mises", "wrapped Cauchy"),
  col = c("#332288", "#D55E00", "#0072B2", "#009E73", "#CC79A7", "#000000", "#999933"),
  lty = c("dotted", "solid", "dashed", "longdash", "dotdash", "twodash", "F242"),
  stringsAsFactors = FALSE)

# The laws fitted only when asked for (a mixture needs its number of
# components), drawn in styles of their own that keep the same distances
# from those of the default laws.
optional_styles <- data.frame(model = c("von Mises mixture", "wtpgn mixture"),
                              col = c("#661100", "#E714F3"), lty = c("4212", "1343"),
                              stringsAsFactors = FALSE)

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

# The uniform law has nothing to fit: every angle has density 1 / (2 pi),
# every bin of width w probability w / (2 pi).
fit_uniform <- function(n, bins) {
  list(estimate = stats::setNames(numeric(0), character(0)),
       loglik = if (is.null(bins)) -n * log(two_pi) else sum(bins$counts * log(bins$w / two_pi)))
}

mean_direction <- function(x) {
  C <- mean(cos(x))
  S <- mean(sin(x))
  list(mu = atan2(S, C) %% two_pi, rbar = sqrt(C^2 + S^2))
}

# A1(kappa) = I1(kappa) / I0(kappa), the mean resultant length of the von
# Mises law, and the concentration whose A1 is rbar. A1 rises from 0 to 1;
# beyond the cap of 1e5 the Bessel ratio is 1 to rounding. Amos's bound
# A1(k) >= k / (1 + sqrt(1 + k^2)) puts the root below 2 rbar / (1 - rbar^2),
# which keeps the search off large arguments, where besselI is slow.
a1_ratio <- function(k) besselI(k, 1, expon.scaled = TRUE) / besselI(k, 0, expon.scaled = TRUE)
a1_inverse <- function(rbar, cap = 1e5) {
  if (rbar < 1e-12) return(0)
  upper <- if (rbar < 1) min(cap, 1.01 * 2 * rbar / (1 - rbar^2)) else cap
  if (a1_ratio(upper) <= rbar) return(cap)
  stats::uniroot(function(k) a1_ratio(k) - rbar, c(0, upper), tol = 1e-13)$root
}

# The von Mises fit: the mean direction and the concentration that solves
# A1(kappa) = mean resultant length, for raw angles; for bins, the
# multinomial likelihood maximized from there.
fit_von_mises <- function(x, bins) {
  m <- mean_direction(x)
  kappa <- a1_inverse(m$rbar)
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

# The density at theta (radians) of a law of a comparison.
law_density <- function(fit, theta) {
  if (inherits(fit, "wtpgn_fit")) return(fit_density(fit, theta))
  if (inherits(fit, "wtpgn_mix")) return(mixture_density(fit, theta))
  est <- fit$radians
  switch(fit$law,
         "uniform" = rep(1 / two_pi, length(theta)),
         "von Mises" = vm_density(theta, est[["mu"]], est[["kappa"]]),
         "von Mises mixture" = vm_mixture_density(theta, est),
         "wrapped Cauchy" = wc_density(theta, est[["mu"]], est[["rho"]]))
}

# Estimates in words, each number to 4 significant digits as R prints it.
describe_estimate <- function(est) {
  if (!length(est)) return("(none)")
  values <- vapply(est, function(v) format(signif(v, 4), digits = 4), "")
  paste(names(est), values, sep = " = ", collapse = ", ")
}

#' Comparison with Special Cases and Classical Circular Laws
#'
#' @description
#' Fits the uniform law, the wrapped two-piece generalized normal law, its
#' symmetric form, the wrapped normal and wrapped Laplace laws (the
#' symmetric law with the shape held at 2 and at 1), the von Mises and the
#' wrapped Cauchy laws to the same angles with the same likelihood, and
#' ranks them by AIC; on request also the mixture of \code{k} von Mises
#' laws.
#' @param x the angles, as in \code{\link{wtpgn_fit}}: radians, or an
#'   object of class \code{"circular"}, whose units, zero and rotation the
#'   table then reports the locations in.
#' @param models the laws to fit, any of those of the default:
#'   \code{"uniform"}, \code{"wtpgn"} (the law with all four parameters
#'   free), \code{"symmetric"} (the weight held at 1/2), \code{"wrapped
#'   normal"}, \code{"wrapped Laplace"}, \code{"von Mises"} and
#'   \code{"wrapped Cauchy"}; and the mixtures of \code{k} components,
#'   fitted only when named: \code{"von Mises mixture"} and \code{"wtpgn
#'   mixture"} (this package's law, by \code{\link{wtpgn_mix}} with
#'   \code{seed = 1}), which set the two side by side on the same
#'   likelihood.
#' @param bin_width,bin_origin,shape_min,penalty,threads as in
#'   \code{\link{wtpgn_fit}}: angles recorded on a grid, or with a bin
#'   width given, are fitted as grouped angles by every law, so that the
#'   log-likelihoods compare. \code{shape_min} is that of
#'   \code{\link{wtpgn_fit}} as well and bounds the shape of the
#'   \code{"wtpgn"} and \code{"symmetric"} fits.
#' @param na.rm logical: drop missing angles?
#' @param k the number of components of a mixture model, a single whole
#'   number of at least 2 and at most the number of distinct angles (of
#'   bins with angles, for grouped angles).
#' @details
#' The uniform law, density \eqn{1 / (2\pi)}{1 / (2 pi)}, has no free
#' parameter: its log-likelihood is \eqn{-n \log(2\pi)}{-n log(2 pi)} for
#' \eqn{n} raw angles, and for grouped angles the multinomial one with each
#' bin's probability its width over \eqn{2\pi}{2 pi}, \eqn{\sum_k c_k
#' \log(w / (2\pi))}{sum_k c_k log(w / (2 pi))}. Its row answers the first
#' question of circular data, whether the angles have a direction at all:
#' a law with a direction must beat it by AIC, as the Rayleigh test asks
#' the same question by a test.
#'
#' The laws of this package are fitted by \code{\link{wtpgn_fit}}. The von
#' Mises law is fitted by its maximum likelihood (the mean direction and
#' the concentration \eqn{\kappa}{kappa} that solves \eqn{A_1(\kappa) =
#' \bar R}{A1(kappa) = Rbar}), the wrapped Cauchy law by Nelder-Mead over
#' its location and the logit of \eqn{\rho}{rho}; for grouped angles both
#' maximize the multinomial likelihood of the bins, with bin probabilities
#' from a 20-point Gauss-Legendre rule. Grouped log-likelihoods leave out
#' the multinomial coefficient, the same for every law.
#'
#' The von Mises mixture, density \eqn{\sum_j w_j f(\theta; \mu_j,
#' \kappa_j)}{sum_j w_j f(theta; mu_j, kappa_j)}, is fitted by EM from
#' several starts (circular k-means from k-means++ centres and from the
#' quantiles of the angles, the same every time and without touching the
#' random number state), the best of them polished by \code{\link{optim}}
#' on the full likelihood; grouped angles by EM on the bins' centres, then
#' on the multinomial likelihood of the bins. The concentrations are at
#' most \eqn{10^5}{1e5}, the weights at least \eqn{10^{-8}}{1e-8}, so that
#' no component collapses onto a single angle. Its \eqn{3k - 1}{3k - 1}
#' free parameters are the weights but the last (one less the others),
#' the locations and the concentrations.
#' @return
#' A data frame of class \code{c("wtpgn_compare", "data.frame")}, one row
#' per law in the order of \code{models}:
#' \describe{
#'   \item{\code{model}}{the law.}
#'   \item{\code{df}}{its number of free parameters (0 for the uniform
#'     law).}
#'   \item{\code{loglik}}{its maximized log-likelihood, of the raw angles
#'     or of their bins.}
#'   \item{\code{AIC}, \code{BIC}}{\eqn{2\,df - 2\,loglik}{2 df - 2
#'     loglik} and \eqn{\log(n)\,df - 2\,loglik}{log(n) df - 2 loglik}.}
#'   \item{\code{dAIC}}{the difference from the smallest AIC of the laws
#'     fitted.}
#'   \item{\code{estimate}}{the free parameters' estimates in words, each
#'     to 4 significant digits; \code{"(none)"} for the uniform law; for
#'     the mixture \code{weight1}, \code{mu1}, \code{kappa1},
#'     \code{weight2}, \ldots, \code{mu}\emph{k}, \code{kappa}\emph{k},
#'     its components in increasing location counter-clockwise from 0
#'     radians. The location \code{mu} (\code{mu1}, \ldots) of every law
#'     is in the frame of \code{x} (for an object of class
#'     \code{"circular"} its units, zero and rotation, as
#'     \code{\link{wtpgn_fit}} reports it), \code{sigma} in radians;
#'     \code{kappa}, \code{rho} and the weights have no units.}
#' }
#' The fits are in attribute \code{"fits"}, named by law: those of
#' \code{\link{wtpgn_fit}} for the laws of this package, and for the others
#' lists of \code{law}, \code{estimate} (as in the table), \code{radians}
#' (the estimate with the locations in radians counter-clockwise from 0),
#' \code{loglik} and \code{df}.
#'
#' \code{print} shows the table in increasing AIC and \code{tidy} gives
#' it so as a plain data frame. Rows taken with all the columns
#' (\code{cmp[cmp$df > 0, ]}) stay a comparison of those laws; anything
#' less (\code{cmp[, c("model", "AIC")]}) is a plain data frame.
#' \code{plot} draws the fitted densities over the histogram of the angles
#' (\code{type = "circle"}: over the rose diagram) on a density scale that
#' holds every curve and bar, each law in a colour and line type of its
#' own, the same in every comparison: uniform indigo dotted, wtpgn
#' vermilion solid, symmetric blue dashed, wrapped normal green long
#' dashes, wrapped Laplace pink dot-dash, von Mises black two-dash,
#' wrapped Cauchy olive long-short dashes, von Mises mixture brown
#' dashes and dots. It needs a law of this package
#' among the models (its fit holds the angles) and returns the comparison
#' invisibly.
#' @seealso
#' \code{\link{wtpgn_fit}}, \code{\link[=anova.wtpgn_fit]{anova}}
#' @examples
#' set.seed(1)
#' x <- rwtpgn(100, mu = 1, sigma = 0.5, p = 0.3, beta = 1.2)
#' ## the uniform law, the wrapped normal law (a law of this package with
#' ## the shape held) and the classical laws: fast
#' cmp <- wtpgn_compare(x, models = c("uniform", "wrapped normal", "von Mises",
#'                                    "wrapped Cauchy"), threads = 1)
#' cmp
#' cmp[, c("model", "dAIC")]
#' plot(cmp)
#' ## the classical two-component mixture against the single von Mises law
#' wtpgn_compare(x, models = c("wrapped normal", "von Mises", "von Mises mixture"),
#'               k = 2, threads = 1)
#'
#' \donttest{
#' ## every law, the package's own law "wtpgn" among them (some seconds)
#' cmp <- wtpgn_compare(x, threads = 2)
#' cmp
#' op <- par(mfrow = c(1, 2))
#' plot(cmp)
#' plot(cmp, type = "circle")
#' par(op)
#' }
#' @keywords models
#' @export
wtpgn_compare <- function(x, models = c("uniform", "wtpgn", "symmetric", "wrapped normal",
                                        "wrapped Laplace", "von Mises", "wrapped Cauchy"),
                          bin_width = "auto", bin_origin = NULL, shape_min = 0.5,
                          penalty = 1, threads = default_threads(), na.rm = FALSE, k = 2) {
  call <- sys.call()
  laws <- c(eval(formals(wtpgn_compare)$models), optional_styles$model)
  if (!(is.character(models) && length(models) && all(models %in% laws))) {
    fail(call, "'models' must name laws among ",
         paste0("\"", laws, "\"", collapse = ", "), ".")
  }
  models <- unique(models)
  if (!is_whole_number(k, 2)) {
    fail(call, "'k', the number of components of a mixture, must be a single whole ",
         "number, at least 2.")
  }
  frame <- angle_frame(x)
  angles <- as_sample(x, "x", call, as_flag(na.rm, "na.rm", call))
  g <- grouping_of(angles, bin_width, bin_origin, call)
  bins <- if (!is.null(g$bin_width)) {
    bin_table(angles, as_bin_width(g$bin_width, call), as_bin_origin(g$bin_origin, call))
  }
  if (any(c("von Mises mixture", "wtpgn mixture") %in% models)) {
    # Each component needs an angle (a bin, for grouped angles) of its own.
    distinct <- if (is.null(bins)) length(unique(angles %% two_pi)) else length(bins$counts)
    if (k > distinct) {
      fail(call, "'k' = ", k, " components need as many distinct ",
           if (is.null(bins)) "angles" else "bins of angles", ", and there are only ",
           distinct, ": ask for fewer components.")
    }
  }
  own <- function(...) {
    # The caller's grouping as given, which the fit reads as grouping_of
    # did here, so that its note says how the angles were grouped.
    wtpgn_fit(x, bin_width = bin_width, bin_origin = bin_origin, shape_min = shape_min,
              penalty = penalty, threads = threads, na.rm = na.rm, ...)
  }
  # A law fitted here, its location reported in the frame of the angles as
  # the fits of this package report theirs.
  classical <- function(law, f) {
    est <- f$estimate
    at <- grep("^mu[0-9]*$", names(est))
    est[at] <- user_angle(est[at], frame)
    list(law = law, estimate = est, radians = f$estimate, loglik = f$loglik,
         df = length(est))
  }
  fits <- lapply(models, function(m) {
    switch(m,
           "uniform" = classical(m, fit_uniform(length(angles), bins)),
           "wtpgn" = own(),
           "symmetric" = own(symmetric = TRUE),
           "wrapped normal" = own(symmetric = TRUE, beta = 2),
           "wrapped Laplace" = own(symmetric = TRUE, beta = 1),
           "von Mises" = classical(m, fit_von_mises(angles, bins)),
           "von Mises mixture" = classical(m, fit_von_mises_mixture(angles, k, bins)),
           "wtpgn mixture" = wtpgn_mix(x, k = k, bin_width = bin_width, bin_origin = bin_origin,
                                       shape_min = shape_min, penalty = penalty,
                                       threads = threads, na.rm = na.rm, seed = 1),
           "wrapped Cauchy" = classical(m, fit_wrapped_cauchy(angles, bins)))
  })
  names(fits) <- models
  n <- length(angles)
  rows <- lapply(models, function(m) {
    f <- fits[[m]]
    est <- if (inherits(f, "wtpgn_fit")) {
      f$estimate[free_parameters(f)]
    } else if (inherits(f, "wtpgn_mix")) {
      coef(f)
    } else {
      f$estimate
    }
    df <- f$df
    data.frame(model = m, df = df, loglik = f$loglik, AIC = 2 * df - 2 * f$loglik,
               BIC = log(n) * df - 2 * f$loglik, estimate = describe_estimate(est),
               stringsAsFactors = FALSE)
  })
  tab <- do.call(rbind, rows)
  tab$dAIC <- tab$AIC - min(tab$AIC)
  tab <- tab[c("model", "df", "loglik", "AIC", "BIC", "dAIC", "estimate")]
  structure(tab, fits = fits, grouped = !is.null(bins), n = n,
            class = c("wtpgn_compare", "data.frame"))
}

#' @rdname wtpgn_compare
#' @export
`[.wtpgn_compare` <- function(x, ...) {
  part <- NextMethod()
  if (!is.data.frame(part)) return(part)
  # Without all the columns there is no comparison left to print or plot.
  if (!identical(names(part), names(x))) {
    class(part) <- "data.frame"
    return(part)
  }
  structure(part, fits = attr(x, "fits")[part$model], grouped = attr(x, "grouped"),
            n = attr(x, "n"), class = class(x))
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
  fits <- attr(x, "fits")
  penalized <- names(fits)[vapply(fits, function(f) {
    inherits(f, "wtpgn_fit") && !identical(f$penalty$kind, "none")
  }, NA)]
  if (length(penalized)) {
    cat("\n", paste(strwrap(paste0(
      "Note: the weight of ", paste0("\"", penalized, "\"", collapse = " and "),
      " is estimated with a penalty (penalty = \"none\" for the plain maximum ",
      "likelihood); the log-likelihood, AIC and BIC are those of the plain likelihood ",
      "at the estimate, at most its maximum.")), collapse = "\n"), "\n", sep = "")
  }
  if (inherits(fits[["wtpgn mixture"]], "wtpgn_mix")) {
    cat("\n", paste(strwrap(paste0(
      "Note: the components of \"wtpgn mixture\" are estimated with penalties on ",
      "their weights p and widths (see wtpgn_mix); its log-likelihood, AIC and BIC ",
      "are the plain ones at the estimate.")), collapse = "\n"), "\n", sep = "")
  }
  invisible(x)
}

#' @rdname wtpgn_compare
#' @export
tidy.wtpgn_compare <- function(x, ...) compare_table(x)
