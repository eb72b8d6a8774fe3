# The log-likelihood of a sample of angles under the wrapped law, from the
# raw angles or from their counts in bins of equal width.

# A single bin width in radians that the native routine accepts: at most
# half the circle, and wide enough that round(2 pi / w) bins stay within
# max_bins(). The count is formed as the routine forms it, so that the two
# agree at the edges.
as_bin_width <- function(value, call) {
  most <- max_bins()
  ok <- is.numeric(value) && length(value) == 1L && is.finite(value) &&
    value > 0 && value <= pi && trunc(2 * pi / value + 0.5) <= most
  if (!ok) {
    fail(call, "'bin_width' must be a single number of radians from about ",
         signif(2 * pi / most, 5), " (a million bins around the circle) up to ",
         "pi (2 bins).")
  }
  as.double(value)
}

as_bin_origin <- function(value, call) {
  value <- as_numeric_argument(as_radians(value, "bin_origin", call), "bin_origin", call)
  if (length(value) != 1L || !is.finite(value)) {
    fail(call, "'bin_origin' must be a single finite angle.")
  }
  value
}

# The parameters of one law as single numbers, the location in radians;
# their values are not checked here.
single_parameters <- function(mu, sigma, p, beta, call) {
  pars <- list(mu = as_radians(mu, "mu", call), sigma = sigma, p = p, beta = beta)
  for (name in names(pars)) {
    value <- as_numeric_argument(pars[[name]], name, call)
    if (length(value) != 1L) fail(call, "'", name, "' must be a single number.")
    pars[[name]] <- value
  }
  pars
}

#' Log-Likelihood of a Sample of Angles
#'
#' @description
#' The log-likelihood of a sample of angles under the wrapped two-piece
#' generalized normal distribution with given parameters, from the angles
#' themselves or from their counts in bins of equal width (grouped data).
#' @param x vector of angles: numbers in radians, or an object of class
#'   \code{"circular"} (see \code{\link{dwtpgn}}).
#' @param mu location: a single finite angle, in radians or of class
#'   \code{"circular"}.
#' @param sigma scale: a single positive finite number.
#' @param p weight: a single number in \eqn{(0, 1)}.
#' @param beta shape: a single positive finite number.
#' @param tail_from as in \code{\link{dwtpgn}}: from 0 to 10000 for raw
#'   angles, from 1 to 10000 with \code{bin_width}, whose bin probabilities
#'   are those of \code{\link{pwtpgn}}.
#' @param bin_width \code{NULL} (the default) for the log-likelihood of the
#'   raw angles, or the width \eqn{w} of the bins, in radians whatever the
#'   units of \code{x}, for the grouped log-likelihood: a single number
#'   from about \eqn{6.2832 \times 10^{-6}}{6.2832e-6} (a million bins) up
#'   to \eqn{\pi}{pi} (2 bins).
#' @param bin_origin the centre of bin 0 when \code{bin_width} is given: a
#'   single finite angle, in radians or of class \code{"circular"}.
#' @details
#' Without \code{bin_width} the value is
#' \code{sum(dwtpgn(x, mu, sigma, p, beta, log = TRUE))}, computed in one
#' pass without forming the vector of log-densities, and accurate where the
#' densities underflow. It is 0 for an empty sample. Missing values
#' propagate as in \code{\link{sum}}: an \code{NA} in \code{x} or in a
#' parameter gives \code{NA}, a \code{NaN} (and no \code{NA}) gives
#' \code{NaN}. Parameters outside their domain (see \code{\link{dwtpgn}}),
#' and infinite angles or angles beyond \code{1e15} radians, give \code{NaN}
#' with a warning, as the density does.
#'
#' With \code{bin_width} \eqn{w} the angles are grouped into
#' \eqn{m = }\code{trunc(2 * pi / w + 0.5)} bins, the nearest whole
#' number to \eqn{2\pi / w}{2 pi / w} with halves rounded up. Bin
#' \eqn{k = 0, \dots, m - 1} is the arc of length \eqn{w} centred at
#' \code{bin_origin} \eqn{+ k w}, that is from
#' \code{bin_origin} \eqn{+ k w - w/2} to
#' \code{bin_origin} \eqn{+ k w + w/2}. An angle \eqn{x} counts in the bin
#' whose index is \code{floor((x \%\% (2 * pi) - bin_origin) / w + 0.5)}
#' taken modulo \eqn{m}: the angle is reduced to \eqn{[0, 2\pi)}{[0, 2 pi)}
#' first, so angles a whole number of turns apart count in the same bin
#' whatever \eqn{w}{w}. The plots and \code{\link{wtpgn_compare}} bin angles
#' by the same rule, in the same native routine. When \eqn{2\pi / w}{2 pi / w} is not
#' a whole number the bins do not tile the circle exactly; binning and bin
#' probabilities follow the rule above all the same. Angles that are
#' \code{NA}, \code{NaN}, infinite or beyond \code{1e15} radians are counted in
#' no bin.
#'
#' The grouped log-likelihood is the multinomial one,
#' \eqn{\sum_k c_k \log P_k}{sum_k c_k log(P_k)}, with \eqn{c_k} the count
#' of bin \eqn{k} and \eqn{P_k} the probability of its arc under the law
#' (as \code{\link{pwtpgn}} gives it). The multinomial coefficient, which
#' does not depend on the parameters, is left out. Empty bins contribute
#' nothing, so an empty sample gives 0; a bin with angles but probability
#' 0 gives \code{-Inf}. Missing and invalid parameters are treated as for
#' raw angles.
#' @return
#' A single number.
#' @seealso
#' \code{\link{dwtpgn}}, \code{\link{pwtpgn}}
#' @examples
#' set.seed(2)
#' x <- rwtpgn(200, mu = 1, sigma = 0.6, p = 0.35, beta = 1.4)
#' wtpgn_loglik(x, 1, 0.6, 0.35, 1.4)
#' sum(dwtpgn(x, 1, 0.6, 0.35, 1.4, log = TRUE))
#'
#' ## a profile over the location
#' mus <- seq(0, 2, by = 0.25)
#' sapply(mus, function(m) wtpgn_loglik(x, m, 0.6, 0.35, 1.4))
#'
#' ## the same angles grouped into 36 bins of 10 degrees, bin 0 centred at 0
#' w <- 2 * pi / 36
#' wtpgn_loglik(x, 1, 0.6, 0.35, 1.4, bin_width = w)
#'
#' ## by hand: counts times the log of each bin's probability
#' k <- floor((x %% (2 * pi)) / w + 0.5) %% 36
#' counts <- tabulate(k + 1, nbins = 36)
#' lo <- (0:35) * w - w / 2
#' prob <- pwtpgn(lo + w, 1, 0.6, 0.35, 1.4, from = lo)
#' sum(counts * log(prob))
#' @keywords distribution
#' @export
wtpgn_loglik <- function(x, mu, sigma, p, beta, tail_from = 64L, bin_width = NULL,
                         bin_origin = 0) {
  call <- sys.call()
  x <- as_numeric_argument(as_radians(x, "x", call), "x", call)
  pars <- single_parameters(mu, sigma, p, beta, call)
  grouped <- !is.null(bin_width)
  tail_from <- as_tail_from(tail_from, call, least = if (grouped) 1L else 0L)
  if (grouped) {
    bin_width <- as_bin_width(bin_width, call)
    bin_origin <- as_bin_origin(bin_origin, call)
  }
  n <- length(x)
  if (n > .Machine$integer.max) {
    fail(call, "at most ", .Machine$integer.max, " values can be evaluated in one call.")
  }
  # Missing values propagate as in sum(); parameters outside the domain and
  # angles that are no position on the circle give NaN with a warning, as
  # the density does. Grouped angles are only counted, and those that are
  # missing, infinite or beyond max_angle fall in no bin.
  values <- if (grouped) unlist(pars) else c(unlist(pars), x)
  if (anyNA(values)) {
    return(if (any(is.na(values) & !is.nan(values))) NA_real_ else NaN)
  }
  if (!line_parameters_valid(pars) || (!grouped && !all(abs(x) <= max_angle)) ||
      !(abs(pars$mu) <= max_angle) ||
      flat_top_too_wide(pars$sigma, pars$p, pars$beta)) {
    warning(simpleWarning("NaNs produced", call))
    return(NaN)
  }
  pars$beta <- cap_shape(pars$beta)
  # The uniform limit of the tiniest shapes, whose wrap sums lose their
  # constants; the probabilities of bins keep theirs.
  if (!grouped && pars$beta < uniform_shape) return(-n * log(two_pi))
  if (grouped) {
    # Like infinite ones, angles beyond max_angle fall in no bin.
    far <- which(abs(x) > max_angle)
    if (length(far)) {
      x <- x[-far]
      n <- length(x)
    }
    # The uniform limit gives every bin its width over the turn.
    if (pars$beta < uniform_shape) return(sum(is.finite(x)) * log(bin_width / two_pi))
    return(.C(C_drel_grouped_ll, x, n, bin_width, bin_origin, pars$mu, pars$sigma,
              pars$beta, pars$p, tail_from, out = double(1), NAOK = TRUE)$out)
  }
  if (n <= slice_size(128 * density_first_slice(tail_from))) {
    return(-.C(C_drel_nll, x, n, pars$mu, pars$sigma, pars$beta, pars$p, tail_from,
               out = double(1), NAOK = TRUE)$out)
  }
  # A long sample goes in slices, so that an interrupt is seen between
  # them. The native routine's sum is s = s - log f(x_i) in double precision
  # in index order, and the log-densities of the density routine are the
  # same values, so the same running sum formed here gives the same bits;
  # sum() would not, as it adds in extended precision.
  s <- 0
  over_slices(n, slice_size(density_first_slice(tail_from)), function(i) {
    v <- .C(C_drel_wdensity, x[i], length(i), pars$mu, pars$sigma, pars$beta, pars$p,
            tail_from, 1L, out = double(length(i)), NAOK = TRUE)$out
    t <- s
    for (vi in v) t <- t - vi
    s <<- t
  })
  -s
}
