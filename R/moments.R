# The characteristic function of the law on the line, the trigonometric
# moments of the wrapped law with the summary a circular statistician reads
# first, and the algebraic decay of the moments.

# The relative accuracy asked of the characteristic function: the native
# routines never work below 1e-14, so smaller values act as that.
as_tolerance <- function(value, call) {
  if (!(is.numeric(value) && length(value) == 1L && is.finite(value) && value >= 0)) {
    fail(call, "'tol' must be a single non-negative number (below 1e-14 it acts as 1e-14).")
  }
  as.double(value)
}

native_cf <- function(t, mu, sigma, beta, right, left, tol, series) {
  n <- length(t)
  r <- .C(C_drel_cf, t, n, mu, sigma, beta, right, left, tol, as.integer(series),
          re = double(n), im = double(n), NAOK = TRUE)
  complex(real = r$re, imaginary = r$im)
}

#' Characteristic Function of the Two-Piece Generalized Normal Law
#'
#' @description
#' The characteristic function \eqn{E[e^{itX}]}{E[exp(i t X)]} of the
#' two-piece generalized normal law on the real line, as a complex vector.
#' @param t vector of real arguments.
#' @param mu,sigma,p,beta the law's location, scale, weight and shape,
#'   as in \code{\link{dtpgn}}; recycled with \code{t}.
#' @param method \code{"contour"} (the default) integrates along a ray of
#'   the complex plane on which the integrand does not oscillate; it
#'   always answers. \code{"series"} sums a series term by term and gives
#'   \code{NaN} where rounding would spoil \code{tol}: with
#'   \eqn{\beta > 1}{beta > 1} for large \eqn{|\sigma t|}{|sigma t|}, with
#'   \eqn{\beta < 1}{beta < 1} for small ones. \eqn{\beta = 1} has a closed
#'   form.
#' @param tol the relative accuracy asked for: a single non-negative
#'   number; values below \eqn{10^{-14}}{1e-14} act as \eqn{10^{-14}}{1e-14}.
#' @details
#' The law is the mixture of two one-sided generalized normal variables,
#' \eqn{X = \mu + (\sigma/p) Y}{X = mu + (sigma / p) Y} with probability
#' \eqn{1 - p} and \eqn{X = \mu - (\sigma/(1 - p)) Y}{X = mu - (sigma / (1 - p)) Y}
#' with probability \eqn{p}, where \eqn{Y > 0} has density
#' \eqn{e^{-y^\beta} / \Gamma(1 + 1/\beta)}{exp(-y^beta) / Gamma(1 + 1 / beta)};
#' its characteristic function is built from that of \eqn{Y}.
#' At integer \eqn{t = k} it is the \eqn{k}-th trigonometric moment of the
#' wrapped law (\code{\link{wtpgn_moments}}). \code{tpgn_cf(0)} is 1 and
#' \code{tpgn_cf(-t)} is \code{Conj(tpgn_cf(t))}. Missing values and
#' invalid parameters are handled as in \code{\link{dtpgn}}; an infinite
#' \code{t} gives \code{NaN} with a warning.
#' @section Domain and accuracy:
#' Shapes from \code{1e-300} to 1000 are computed; others give \code{NaN}
#' with a warning, as do arguments that the series method refuses. Against
#' quadratures in \R over the line, the contour method agrees to 1.2e-14 for
#' shapes up to 50 and to 2e-12 up to 1000, where a value can cost about a
#' second.
#' @return
#' A complex vector with the length, names and dimensions of the
#' recycled \code{t}.
#' @seealso
#' \code{\link{dtpgn}}, \code{\link{wtpgn_moments}}
#' @examples
#' tpgn_cf(c(0, 0.5, 1, 2), mu = 1, sigma = 0.8, p = 0.3, beta = 1.5)
#' ## the normal case: beta = 2 and p = 1/2 is a normal law of variance 2 sigma^2
#' tpgn_cf(1.3, sigma = 0.7)
#' exp(-1.3^2 * 0.7^2)
#' ## series and contour agree where the series answers
#' tpgn_cf(0.8, beta = 3, method = "series") - tpgn_cf(0.8, beta = 3)
#' @keywords distribution
#' @export
tpgn_cf <- function(t, mu = 0, sigma = 1, p = 0.5, beta = 2,
                    method = c("contour", "series"), tol = 1e-14) {
  call <- sys.call()
  method <- match.arg(method)
  tol <- as_tolerance(tol, call)
  args <- recycle_numeric(list(t = t, mu = mu, sigma = sigma, p = p, beta = beta), call)
  if (!length(args$t)) return(complex(0))
  # An infinite argument has no value to converge to in finite work; it is
  # refused like an invalid parameter.
  valid <- line_parameters_valid(args) & !is.infinite(args$t) & transform_shape_ok(args$beta)
  out <- evaluate_law(args, valid, function(t, par) {
    # The series refuses arguments it cannot sum to the tolerance: NaN.
    warn_if_nan(native_cf(t, par$mu, par$sigma, par$beta, par$p, 1 - par$p, tol,
                          method == "series"), call)
  }, call)
  keep_shape(out, t)
}

# The law's parameters for the functions that describe one law: single
# numbers, checked.
as_one_law <- function(mu, sigma, p, beta, call) {
  pars <- single_parameters(mu, sigma, p, beta, call)
  if (!isTRUE(line_parameters_valid(pars))) {
    fail(call, "the law needs a finite location 'mu', a positive finite 'sigma', ",
         "a weight 'p' in (0, 1) and a positive finite 'beta'.")
  }
  pars
}

#' Trigonometric Moments of the Wrapped Law and Their Decay
#'
#' @description
#' The trigonometric moments \eqn{\rho_k = E[e^{ik\Theta}]}{rho_k = E[exp(i k Theta)]}
#' of the wrapped two-piece generalized normal law, the circular summary
#' built from the first two, and the constants of their algebraic decay
#' \eqn{|\rho_k| \approx \kappa k^{-(\beta + 1)}}{|rho_k| ~ kappa k^-(beta + 1)}.
#' @param k the orders: a vector of whole numbers (0 gives 1, \eqn{-k} the
#'   conjugate of order \eqn{k}).
#' @param mu,sigma,p,beta the law, as in \code{\link{dwtpgn}}: single
#'   numbers for \code{wtpgn_moments} (\code{mu} in radians or of class
#'   \code{"circular"}); recycled vectors for \code{wtpgn_decay}.
#' @param tol the relative accuracy asked of each moment, as in
#'   \code{\link{tpgn_cf}}.
#' @details
#' Wrapping leaves \eqn{e^{ikX}}{exp(i k X)} unchanged for whole \eqn{k}, so
#' \eqn{\rho_k} is the characteristic function of the law on the line at
#' \eqn{k} (computed by the contour method of \code{\link{tpgn_cf}}).
#'
#' The summary uses the usual definitions (Fisher, 1993, section 2.3), with
#' \eqn{\rho_1 = R_1 e^{i\mu_1}}{rho_1 = R1 exp(i mu1)} and
#' \eqn{\rho_2 = R_2 e^{i\mu_2}}{rho_2 = R2 exp(i mu2)}:
#' mean direction \eqn{\mu_1}{mu1} in \eqn{[0, 2\pi)}{[0, 2 pi)}; mean
#' resultant length \eqn{R_1}{R1}; circular variance \eqn{V = 1 - R_1}{V = 1 - R1};
#' circular standard deviation \eqn{\sqrt{-2 \log R_1}}{sqrt(-2 log R1)};
#' skewness \eqn{R_2 \sin(\mu_2 - 2\mu_1) / V^{3/2}}{R2 sin(mu2 - 2 mu1) / V^(3/2)};
#' kurtosis \eqn{(R_2 \cos(\mu_2 - 2\mu_1) - R_1^4) / V^2}{(R2 cos(mu2 - 2 mu1) - R1^4) / V^2}.
#'
#' The density has a cusp of order \eqn{\beta}{beta} at the location, which
#' sets how fast the moments fall: \code{wtpgn_decay} gives
#' \eqn{\kappa}{kappa} and the exponent \eqn{\beta + 1}{beta + 1} in closed
#' form. \eqn{\kappa = 0}{kappa = 0} for an even whole shape with
#' \eqn{p = 1/2} (the normal-like symmetric kernel), whose moments fall
#' faster than any power.
#' @section Domain and accuracy:
#' The moments are computed for shapes from 0.001 to 1000, with the
#' accuracy of \code{\link{tpgn_cf}}. Below 0.001 they are those of the
#' uniform law, 0 for every order but 0, as the density there is the
#' uniform one (see \code{\link{dwtpgn}}); above 1000 they are \code{NaN}
#' with a warning.
#' @return
#' \code{wtpgn_moments} returns an object of class \code{"wtpgn_moments"},
#' a list with \code{rho}, the complex moments named by their orders;
#' \code{summary}, the six numbers above; and \code{law}, the parameters.
#' \code{wtpgn_decay} returns \code{c(kappa, exponent)} for one law, or a
#' matrix with those columns and a row per law; invalid parameters give
#' \code{NaN} with a warning.
#' @references
#' Fisher, N. I. (1993) \emph{Statistical Analysis of Circular Data}.
#' Cambridge University Press.
#' @seealso
#' \code{\link{tpgn_cf}}, \code{\link{dwtpgn}}
#' @examples
#' m <- wtpgn_moments(1:4, mu = 1, sigma = 0.8, p = 0.3, beta = 1.5)
#' m
#' m$summary[["mean_direction"]]
#' ## the decay of the moments of a cusped law
#' d <- wtpgn_decay(sigma = 0.8, p = 0.3, beta = 0.7)
#' k <- c(10, 40, 160)
#' Mod(wtpgn_moments(k, 1, 0.8, 0.3, 0.7)$rho) * k^d[["exponent"]] / d[["kappa"]]
#' @keywords distribution
#' @order 1
#' @export
wtpgn_moments <- function(k = 1:2, mu = 0, sigma = 1, p = 0.5, beta = 2, tol = 1e-14) {
  call <- sys.call()
  if (!(is.numeric(k) && length(k) >= 1L && all(is.finite(k)) && all(k == trunc(k)) &&
        all(abs(k) <= .Machine$integer.max))) {
    fail(call, "'k' must be a vector of whole numbers, the orders of the moments.")
  }
  law <- as_one_law(mu, sigma, p, beta, call)
  tol <- as_tolerance(tol, call)
  # The orders 1 to 2 always, for the summary; the others as asked. Order
  # -k is the conjugate of order k, and order 0 is 1.
  orders <- sort(unique(c(1, 2, abs(k[k != 0]))))
  top <- max(orders)
  # All orders up to the highest in one call when they are few; single
  # orders through the characteristic function otherwise (the same values).
  rho_pos <- if (law$beta < uniform_shape) {
    # The density's uniform limit, whose moments all vanish.
    rep(0 + 0i, length(orders))
  } else if (!transform_shape_ok(law$beta)) {
    rep(complex(real = NaN, imaginary = NaN), length(orders))  # warned below
  } else if (top <= 2 * length(orders) + 8) {
    r <- .C(C_drel_trigmom, as.integer(top), law$mu, law$sigma, law$beta, law$p, tol,
            re = double(top), im = double(top), NAOK = TRUE)
    complex(real = r$re, imaginary = r$im)[orders]
  } else {
    native_cf(as.double(orders), law$mu, law$sigma, law$beta, law$p, 1 - law$p, tol, FALSE)
  }
  at <- function(j) {
    if (j == 0) return(1 + 0i)
    v <- rho_pos[match(abs(j), orders)]
    if (j < 0) Conj(v) else v
  }
  rho <- vapply(k, at, 0i)
  names(rho) <- k
  if (anyNA(rho_pos)) warning(simpleWarning("NaNs produced", call))
  structure(list(rho = rho, summary = circular_summary(at(1), at(2)),
                 law = unlist(law)), class = "wtpgn_moments")
}

# The first two moments read as a circular statistician reads them: mean
# direction and resultant length, circular variance and standard deviation,
# and the skewness and kurtosis of the second moment about the mean
# direction, scaled by powers of the circular variance.
circular_summary <- function(rho1, rho2) {
  # Rounding can lift the resultant length of a point-like law above 1.
  R1 <- min(Mod(rho1), 1)
  R2 <- min(Mod(rho2), 1)
  m1 <- Arg(rho1) %% (2 * pi)
  # A tiny negative direction plus 2 pi rounds to 2 pi, the turn's start.
  if (!is.na(m1) && m1 >= 2 * pi) m1 <- 0
  m2 <- Arg(rho2)
  V <- 1 - R1
  # A law with no spread has no shape about its direction to scale: 0 / 0.
  shaped <- is.na(V) || V > 0
  c(mean_direction = m1, mean_resultant_length = R1, circular_variance = V,
    circular_sd = sqrt(-2 * log(R1)),
    skewness = if (shaped) R2 * sin(m2 - 2 * m1) / V^1.5 else NaN,
    kurtosis = if (shaped) (R2 * cos(m2 - 2 * m1) - R1^4) / V^2 else NaN)
}

#' @param x an object from \code{wtpgn_moments}.
#' @param digits the number of significant digits to print.
#' @param ... unused.
#' @rdname wtpgn_moments
#' @order 3
#' @export
print.wtpgn_moments <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Trigonometric moments of the wrapped two-piece generalized normal law\n")
  cat("(", paste(names(x$law), format(x$law, digits = digits), sep = " = ", collapse = ", "),
      ")\n\n", sep = "")
  print(x$rho, digits = digits)
  cat("\n")
  print(x$summary, digits = digits)
  invisible(x)
}

#' @rdname wtpgn_moments
#' @order 2
#' @export
wtpgn_decay <- function(sigma = 1, p = 0.5, beta = 2) {
  call <- sys.call()
  args <- recycle_numeric(list(sigma = sigma, p = p, beta = beta), call)
  n <- max(lengths(args))
  if (any(lengths(args) == 0L)) n <- 0L
  args <- lapply(args, rep_len, length.out = n)
  out <- matrix(NaN, n, 2L, dimnames = list(NULL, c("kappa", "exponent")))
  # The constant describes the moments, so it keeps their shapes.
  ok <- is.finite(args$sigma) & is.finite(args$p) & is.finite(args$beta) &
    args$sigma > 0 & args$p > 0 & args$p < 1 & args$beta > 0 & transform_shape_ok(args$beta)
  missing <- is.na(args$sigma) | is.na(args$p) | is.na(args$beta)
  if (any(!ok & !missing)) warning(simpleWarning("NaNs produced", call))
  if (any(missing)) {
    idx <- which(missing)
    out[idx, ] <- missing_value(lapply(args, `[`, idx))
  }
  for (i in which(ok)) {
    out[i, ] <- .C(C_drel_decay, args$sigma[i], args$beta[i], args$p[i],
                   out = double(2), NAOK = TRUE)$out
  }
  warn_if_nan(out[ok, ], call)
  if (n == 1L) out[1L, ] else out
}
