# Finite mixtures of the wrapped law: a weighted sum of k components, each
# a wrapped two-piece generalized normal law of its own.

# The mixture's components as a list of laws in the form shifted_law gives
# (location measured from `from`), with the weights rescaled to sum to 1
# exactly in their own rounding. Every component must lie in the single
# law's domain: a mixture with an invalid component has no law at all, so
# it is an error, not NaN.
mixture_components <- function(weights, mu, sigma, p, beta, call, from = 0) {
  mu <- as_radians(mu, "mu", call)
  pars <- list(weights = weights, mu = mu, sigma = sigma, p = p, beta = beta)
  for (name in names(pars)) {
    v <- pars[[name]]
    if (!is.numeric(v)) {
      fail(call, "'", name, "' must be a numeric vector, not ", describe_type(v), ".")
    }
    pars[[name]] <- as_numeric_argument(v, name, call)
  }
  k <- length(pars$weights)
  if (k == 0L) fail(call, "'weights' must hold one weight for each component.")
  for (name in names(pars)[-1L]) {
    m <- length(pars[[name]])
    if (m != 1L && m != k) {
      fail(call, "'", name, "' has ", m, " values but 'weights' has ", k,
           " components; give one value for all components or one for each.")
    }
    pars[[name]] <- rep_len(pars[[name]], k)
  }
  # The index of the first component where `bad` holds, for the message.
  first_bad <- function(bad) paste0(" (component ", which(bad)[1L], ")")
  w <- pars$weights
  bad <- !(is.finite(w) & w > 0)
  if (any(bad)) {
    fail(call, "'weights' must be positive and finite", first_bad(bad),
         "; drop components of weight 0.")
  }
  total <- sum(w)
  if (abs(total - 1) > 1e-12) {
    fail(call, "'weights' must sum to 1, but they sum to ", format(total, digits = 15),
         "; divide them by their sum.")
  }
  checks <- list(
    mu = list(is.finite(pars$mu) & abs(pars$mu) <= max_angle,
              "must be finite angles of at most 1e15 radians in magnitude"),
    sigma = list(is.finite(pars$sigma) & pars$sigma > 0, "must be positive and finite"),
    p = list(is.finite(pars$p) & pars$p > 0 & pars$p < 1, "must lie strictly between 0 and 1"),
    beta = list(is.finite(pars$beta) & pars$beta > 0, "must be positive and finite"))
  for (name in names(checks)) {
    ok <- checks[[name]][[1L]]
    if (!all(ok)) fail(call, "'", name, "' ", checks[[name]][[2L]], first_bad(!ok), ".")
  }
  wide <- flat_top_too_wide(pars$sigma, pars$p, pars$beta)
  if (any(wide)) {
    fail(call, "the flat top of a component", first_bad(wide), " spans more than ",
         max_flat_top_turns, " turns, too many to sum; give it a smaller 'beta' or a ",
         "smaller 'sigma'.")
  }
  laws <- lapply(seq_len(k), function(j) {
    shifted_law(list(mu = pars$mu[j], sigma = pars$sigma[j], p = pars$p[j],
                     beta = pars$beta[j], from = from))
  })
  list(k = k, weights = w / total, laws = laws, pars = pars)
}

# A single angle at which the turn of pwtpgn_mix and qwtpgn_mix starts.
mixture_from <- function(from, call) {
  from <- as_radians(from, "from", call)
  if (!(is.numeric(from) && length(from) == 1L && is.finite(from) &&
        abs(from) <= max_angle)) {
    fail(call, "'from' must be a single finite angle of at most 1e15 radians in magnitude.")
  }
  as.double(from)
}

# The checked arguments of pwtpgn_mix and qwtpgn_mix, as a list.
mixture_arc_arguments <- function(weights, mu, sigma, p, beta, lower.tail, log.p, from,
                                  tail_from, call) {
  from <- mixture_from(from, call)
  list(from = from, mix = mixture_components(weights, mu, sigma, p, beta, call, from),
       lower.tail = as_flag(lower.tail, "lower.tail", call),
       log.p = as_flag(log.p, "log.p", call),
       tail_from = as_tail_from(tail_from, call, least = 1L))
}

# Angles as plain doubles in radians, and which of them can be evaluated:
# missing ones give NA or NaN, infinite ones and those beyond max_angle NaN
# with a warning, as for the single law.
mixture_points <- function(x, name, call) {
  angles <- as_numeric_argument(as_radians(x, name, call), name, call)
  missing <- is.na(angles)
  ok <- !missing & abs(angles) <= max_angle
  out <- numeric(length(angles))
  out[missing] <- angles[missing] + 0  # NA stays NA, NaN stays NaN
  if (any(!ok & !missing)) {
    out[!ok & !missing] <- NaN
    warning(simpleWarning("NaNs produced", call))
  }
  list(angles = angles, ok = which(ok), out = out)
}

# log(sum(exp(l))) along the rows of a matrix, scaled by the largest term
# so that no term underflows unless it is negligible; rows of -Inf give
# -Inf.
row_log_sum_exp <- function(l) {
  top <- apply(l, 1L, max)
  out <- top + log(rowSums(exp(l - top)))
  out[top == -Inf] <- -Inf
  out
}

# The probability of the arc [0, t] (lower) or [t, 2 pi] of the mixture,
# t in [0, 2 pi], formed on the requested side: the components' arcs on
# that side are summed, so that a small upper arc keeps its relative
# accuracy. In logs, a sum above 1/2 is taken as log1p of minus the other
# side's sum, and smaller ones from the components' logs, which stay exact
# where the probabilities underflow.
mixture_arc <- function(t, mix, lower.tail, log.p, tail_from) {
  each <- function(t, lower, log) {
    matrix(vapply(seq_len(mix$k), function(j) {
      arc_probability(t, mix$laws[[j]], lower, log, tail_from)
    }, numeric(length(t))), nrow = length(t))
  }
  # Summed in the order of the components; rounding can leave the sum of
  # ones just above 1.
  weighted <- function(v) pmin(drop(v %*% mix$weights), 1)
  if (!log.p) return(weighted(each(t, lower.tail, FALSE)))
  l <- each(t, lower.tail, TRUE)
  out <- row_log_sum_exp(sweep(l, 2L, log(mix$weights), `+`))
  big <- which(out > -log(2))
  if (length(big)) out[big] <- log1p(-weighted(each(t[big], !lower.tail, FALSE)))
  out
}

#' Mixtures of Wrapped Two-Piece Generalized Normal Distributions
#'
#' @description
#' Density, distribution function, quantile function and random generation
#' for a finite mixture of \eqn{k} wrapped two-piece generalized normal
#' distributions (see \code{\link{dwtpgn}}): component \eqn{j} has weight
#' \code{weights[j]}, location \code{mu[j]}, scale \code{sigma[j]},
#' weight below the location \code{p[j]} and shape \code{beta[j]}.
#' @param x,q vector of angles: numbers in radians, or an object of class
#'   \code{"circular"}, read as \code{\link{dwtpgn}} reads them.
#' @param prob vector of probabilities.
#' @param n number of draws. If \code{length(n) > 1}, the length is taken
#'   to be the number required, as in \code{\link{rnorm}}.
#' @param weights the components' weights: \eqn{k} positive numbers that
#'   sum to 1 (within a relative \code{1e-12}; they are then divided by
#'   their sum).
#' @param mu the components' locations: finite angles in radians or of
#'   class \code{"circular"}. Fits from \code{\link{wtpgn_fit}} are not
#'   accepted here.
#' @param sigma,p,beta the components' scales (positive), weights below the
#'   location (in \eqn{(0, 1)}) and shapes (positive). Each of \code{mu},
#'   \code{sigma}, \code{p} and \code{beta} holds one value for each
#'   component or a single value for all of them.
#' @param log,log.p logical; if \code{TRUE}, densities and probabilities
#'   are given as their natural logarithms.
#' @param lower.tail logical; if \code{TRUE} probabilities are those of the
#'   arc from \code{from} counter-clockwise to \code{q}, otherwise of the
#'   arc from \code{q} to \code{from + 2 * pi}.
#' @param from a single angle at which the arcs of \code{pwtpgn_mix} and
#'   \code{qwtpgn_mix} start, in radians or of class \code{"circular"}.
#' @param tail_from passed to each component's function, as in
#'   \code{\link{dwtpgn}}.
#' @details
#' The density is \eqn{f(\theta) = \sum_j w_j f_j(\theta)}, formed as
#' \eqn{\log\sum_j \exp(\log w_j + \log f_j(\theta))} scaled by its
#' largest term, so that \code{log = TRUE} stays accurate where every
#' component's density underflows. The distribution function is the
#' weighted sum of the components' \code{\link{pwtpgn}} on the requested
#' side of \code{q}, so that small upper arcs keep their relative accuracy;
#' with \code{log.p = TRUE}, probabilities above 1/2 come from the other
#' side and smaller ones from the components' logarithms. Angles are placed
#' in the turn that starts at \code{from} as \code{\link{pwtpgn}} places
#' them.
#'
#' \code{qwtpgn_mix} inverts \code{pwtpgn_mix} on the turn
#' \eqn{[}\code{from}\eqn{,} \code{from + 2 * pi}\eqn{]}: the quantile lies
#' between the smallest and the largest of the components' quantiles of the
#' same probability, and is found by bisection between them to the
#' rounding of the angle; probabilities below about \code{1e-280} are
#' searched for on the whole turn and compared in logs, so that
#' \code{log.p = TRUE} reaches the probabilities that underflow.
#' Probability 0 gives \code{from} and 1 gives \code{from + 2 * pi}; a
#' single component gives \code{\link{qwtpgn}}'s value (where that is
#' not 0 or 1 for a probability that underflows). The angles are plain
#' radians.
#'
#' \code{rwtpgn_mix} draws the component of each draw with
#' \code{sample.int(k, n, TRUE, weights)}, then the draws of each component
#' in turn with \code{\link{rwtpgn}}, so that \code{\link{set.seed}}
#' reproduces them; a single component draws no labels, and gives the draws
#' of \code{rwtpgn}. The draws are plain radians in \eqn{[0, 2\pi)}.
#'
#' Unlike the single law's functions, the component parameters are not
#' recycled against the angles: invalid or missing component parameters,
#' lengths that do not match the number of weights, and weights that are
#' not positive or do not sum to 1 are errors. Missing angles and
#' probabilities give \code{NA} or \code{NaN} at their positions, infinite
#' angles and probabilities outside \eqn{[0, 1]} give \code{NaN} with a
#' warning.
#' @return \code{dwtpgn_mix} gives the density, \code{pwtpgn_mix} the
#'   distribution function, \code{qwtpgn_mix} the quantile function and
#'   \code{rwtpgn_mix} random angles; all are plain numeric vectors.
#' @seealso \code{\link{dwtpgn}} for a single component.
#' @examples
#' w <- c(0.7, 0.3)
#' mu <- c(0, 2.5)
#' sigma <- c(0.4, 0.8)
#' dwtpgn_mix(c(0, 1, 2.5), w, mu, sigma, p = 0.5, beta = c(2, 1))
#' # the density integrates to 1 over the turn
#' integrate(dwtpgn_mix, 0, 2 * pi, weights = w, mu = mu, sigma = sigma,
#'           p = 0.5, beta = 2)$value
#' pwtpgn_mix(c(1, 2 * pi), w, mu, sigma, p = 0.5, beta = 2)
#' # a small upper arc keeps its accuracy
#' pwtpgn_mix(2 * pi - 1e-3, w, mu, sigma, p = 0.5, beta = 2, lower.tail = FALSE)
#' q <- qwtpgn_mix(c(0.1, 0.5, 0.9), w, mu, sigma, p = 0.5, beta = 2)
#' pwtpgn_mix(q, w, mu, sigma, p = 0.5, beta = 2)
#' set.seed(1)
#' rwtpgn_mix(5, w, mu, sigma, p = 0.5, beta = 2)
#' @keywords distribution
#' @name wtpgn_mixture
#' @export
dwtpgn_mix <- function(x, weights, mu, sigma, p, beta, log = FALSE, tail_from = 64L) {
  call <- sys.call()
  mix <- mixture_components(weights, mu, sigma, p, beta, call)
  log <- as_flag(log, "log", call)
  tail_from <- as_tail_from(tail_from, call)
  pts <- mixture_points(x, "x", call)
  out <- pts$out
  if (length(pts$ok)) {
    x_ok <- pts$angles[pts$ok]
    l <- vapply(seq_len(mix$k), function(j) {
      law <- mix$laws[[j]]
      lw <- log(mix$weights[j])
      if (law$beta < uniform_shape) return(rep(lw - log(two_pi), length(x_ok)))
      lw + native_density(x_ok, law, tail_from, TRUE)
    }, numeric(length(x_ok)))
    v <- row_log_sum_exp(matrix(l, nrow = length(x_ok)))
    out[pts$ok] <- if (log) v else exp(v)
  }
  keep_shape(out, x)
}

#' @rdname wtpgn_mixture
#' @export
pwtpgn_mix <- function(q, weights, mu, sigma, p, beta, lower.tail = TRUE, log.p = FALSE,
                       from = 0, tail_from = 64L) {
  call <- sys.call()
  a <- mixture_arc_arguments(weights, mu, sigma, p, beta, lower.tail, log.p, from,
                             tail_from, call)
  pts <- mixture_points(q, "q", call)
  out <- pts$out
  if (length(pts$ok)) {
    t <- turn_position(pts$angles[pts$ok], a$from)
    out[pts$ok] <- mixture_arc(t, a$mix, a$lower.tail, a$log.p, a$tail_from)
  }
  keep_shape(out, q)
}

#' @rdname wtpgn_mixture
#' @export
qwtpgn_mix <- function(prob, weights, mu, sigma, p, beta, lower.tail = TRUE, log.p = FALSE,
                       from = 0, tail_from = 64L) {
  call <- sys.call()
  a <- mixture_arc_arguments(weights, mu, sigma, p, beta, lower.tail, log.p, from,
                             tail_from, call)
  log.p <- a$log.p
  u <- as_numeric_argument(prob, "prob", call)
  out <- numeric(length(u))
  missing <- is.na(u)
  out[missing] <- u[missing] + 0
  in_range <- !missing & (if (log.p) u <= 0 else u >= 0 & u <= 1)
  if (any(!missing & !in_range)) {
    out[!missing & !in_range] <- NaN
    warning(simpleWarning("NaNs produced", call))
  }
  ok <- which(in_range)
  if (length(ok)) out[ok] <- a$from + mixture_quantile(u[ok], a$mix, a$lower.tail, log.p,
                                                           a$tail_from)
  keep_shape(out, prob)
}

# The angle t in [0, 2 pi] at which the mixture's arc reaches prob. The
# search runs on the smaller of the two arcs, as arc_quantile does, so that
# probabilities near either end keep their precision; targets below the
# normal range are compared in logs, where the arcs keep their precision.
mixture_quantile <- function(prob, mix, lower.tail, log.p, tail_from) {
  if (log.p) {
    near_one <- prob > -log(2)
    target <- ifelse(near_one, -expm1(prob), exp(prob))
    log_target <- ifelse(near_one, log1p(-exp(prob)), prob)
    use_lower <- xor(lower.tail, near_one)
  } else {
    target <- prob
    log_target <- log(prob)
    use_lower <- rep_len(lower.tail, length(prob))
  }
  # Every component's arc is at most the target at the smallest of their
  # quantiles and at least the target at the largest, and so is their
  # weighted sum: the two bracket the mixture's quantile.
  ends <- vapply(mix$laws, function(law) {
    arc_quantile(prob, law, lower.tail, log.p, tail_from)
  }, numeric(length(prob)))
  ends <- matrix(ends, nrow = length(prob))
  lo <- apply(ends, 1L, min)
  hi <- apply(ends, 1L, max)
  # The components' quantiles work with the probability itself, which
  # loses its precision below the normal range and is 0 below about
  # exp(-745): there the whole turn is searched, in logs.
  in_logs <- target < 1e-280
  lo[in_logs] <- 0
  hi[in_logs] <- two_pi
  # Bisection to the spacing of doubles at the quantile: each step halves
  # the bracket, so some 60 steps reach it from a whole turn (more only
  # near t = 0, where the doubles are denser).
  active <- which(lo < hi)
  for (step in seq_len(1100L)) {
    if (!length(active)) break
    mid <- lo[active] + (hi[active] - lo[active]) / 2
    done <- mid <= lo[active] | mid >= hi[active]
    below <- logical(length(active))
    for (side in c(TRUE, FALSE)) {
      for (logs in c(FALSE, TRUE)) {
        at <- which(use_lower[active] == side & in_logs[active] == logs & !done)
        if (!length(at)) next
        i <- active[at]
        v <- mixture_arc(mid[at], mix, side, logs, tail_from)
        goal <- if (logs) log_target[i] else target[i]
        # The lower arc grows with t, the upper one shrinks.
        below[at] <- if (side) v < goal else v > goal
      }
    }
    move_lo <- !done & below
    move_hi <- !done & !below
    lo[active[move_lo]] <- mid[move_lo]
    hi[active[move_hi]] <- mid[move_hi]
    active <- active[!done]
  }
  lo + (hi - lo) / 2
}

#' @rdname wtpgn_mixture
#' @export
rwtpgn_mix <- function(n, weights, mu, sigma, p, beta) {
  call <- sys.call()
  n <- as_draw_count(n, call)
  mix <- mixture_components(weights, mu, sigma, p, beta, call)
  out <- numeric(n)
  if (n == 0) return(out)
  if (mix$k == 1L) return(draw_component(n, mix, 1L))
  label <- sample.int(mix$k, n, replace = TRUE, prob = mix$weights)
  # The components are drawn in the order of their index, each in one
  # call, so that the same seed gives the same draws.
  for (j in seq_len(mix$k)) {
    at <- which(label == j)
    if (length(at)) out[at] <- draw_component(length(at), mix, j)
  }
  out
}

draw_component <- function(n, mix, j) {
  par <- lapply(mix$pars, `[[`, j)
  rwtpgn(n, mu = par$mu, sigma = par$sigma, p = par$p, beta = par$beta)
}
