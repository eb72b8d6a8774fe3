# The log-likelihood of a sample of angles under the wrapped law, from the
# raw angles or from their counts in bins of equal width.

# Bins never exceed this many: the native routine answers NaN beyond it.
max_bins <- 1e6

# A single bin width in radians that the native routine accepts: at most
# half the circle, and wide enough that round(2 pi / w) bins stay within
# max_bins. The count is formed as the routine forms it, so that the two
# agree at the edges.
as_bin_width <- function(value, call) {
  ok <- is.numeric(value) && length(value) == 1L && is.finite(value) &&
    value > 0 && value <= pi && trunc(2 * pi / value + 0.5) <= max_bins
  if (!ok) {
    fail(call, "'bin_width' must be a single number of radians from about ",
         signif(2 * pi / max_bins, 5), " (a million bins around the circle) up to ",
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
