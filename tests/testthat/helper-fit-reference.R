# An independent reference for the maximum-likelihood fits: brute force
# with R's optim over the same box as the native search, from many random
# starts, judged only by wtpgn_loglik. The native fit must reach at least the
# log-likelihood found here.

# The box of the native search. Shapes lie in [shape_min, 20] for raw
# angles and [shape_min, 50] for grouped data; the log-rates W = log(p /
# sigma) and I = log((1 - p) / sigma) are bounded in absolute value by
# max(3 (1 - log m) / m, 30), m the smallest shape in play (the held shape
# when it is below shape_min), and by 60 for grouped data.
fit_box <- function(grouped = FALSE, shape_min = 0.1, shape_fixed = 0) {
  m <- if (shape_fixed > 0) min(shape_fixed, shape_min) else shape_min
  list(shape_min = shape_min, shape_max = if (grouped) 50 else 20,
       rate_bound = if (grouped) 60 else max(3 * (1 - log(m)) / m, 30))
}

scale_of_rates <- function(W, I) 1 / (exp(W) + exp(I))
weight_of_rates <- function(W, I) 1 / (exp(I - W) + 1)

# The estimate that a search vector (mu, W, I unless tied, log beta unless
# held) encodes.
reference_decode <- function(par, symmetric, shape_fixed) {
  W <- par[2]
  I <- if (symmetric) W else par[3]
  beta <- if (shape_fixed > 0) shape_fixed else exp(par[length(par)])
  c(mu = par[[1]], sigma = scale_of_rates(W, I), p = weight_of_rates(W, I),
    beta = beta, W = W, I = I)
}

# The log-likelihood from the log-rates, through wtpgn_loglik. The weight
# is passed in the orientation where it is at most 1/2: when the side of
# increasing angle has the larger rate (p > 1/2), the sample, the location
# and the bin origin are mirrored (theta -> -theta swaps the two sides), so
# that weights that would round to 1, as for one-sided laws at the rate
# bound, stay representable. (For grouped data the mirror moves an angle
# that lies exactly on a bin edge into the other bin; samples drawn from a
# continuous law have none.)
reference_loglik <- function(x, mu, W, I, beta, grouped = FALSE, bin_width = 0,
                             bin_origin = 0, tail_from = 64L) {
  sigma <- scale_of_rates(W, I)
  mirror <- W > I
  if (mirror) {
    x <- -x
    mu <- -mu
    bin_origin <- -bin_origin
  }
  p <- if (mirror) weight_of_rates(I, W) else weight_of_rates(W, I)
  if (grouped) {
    wtpgn_loglik(x, mu, sigma, p, beta, tail_from = tail_from, bin_width = bin_width,
                 bin_origin = bin_origin)
  } else {
    wtpgn_loglik(x, mu, sigma, p, beta, tail_from = tail_from)
  }
}

# Brute-force maximum-likelihood fit, in two stages.
#
# Stage 1 searches from every start of a pool:
# - 'starts' random starts spread over the box, each followed by a short
#   Nelder-Mead: locations over the whole circle, log-rates mostly over
#   [-4, 6] (scales from about 0.005 to 25, weights from 1e-4 to 1 - 1e-4)
#   and a quarter of them over a wider band of the box, log-shapes over the
#   whole range;
# - for raw angles, starts at every distinct sample angle, each followed by
#   a short L-BFGS-B over the rest with the location held there, from a
#   moderate spread and a peaked shape, with the two rates equal and
#   (unless they are tied) with either one at its bound. For shapes below 1
#   every sample angle is a local maximum in the location (the density has
#   a cusp there), and a law that is (nearly) one-sided has a jump at its
#   location, which is best placed at a sample angle; the best of these
#   optima is easily missed from random starts.
# Stage 2 takes the 'polish' best distinct optima and polishes each, in
# rounds until a round gains nothing: Nelder-Mead restarted from the optimum
# with a fresh simplex, L-BFGS-B inside the box with the location held (the
# log-likelihood has kinks or jumps in the location at sample angles, where
# gradient steps stall) and L-BFGS-B over everything.
#
# The objective is minus the log-likelihood, with one large flat penalty
# outside the box and wherever the log-likelihood is not finite.
# set.seed(seed) makes the reference reproducible (and resets the stream).
reference_fit <- function(x, grouped = FALSE, bin_width = 0, bin_origin = 0,
                          shape_min = 0.1, symmetric = FALSE, shape_fixed = 0,
                          tail_from = 64L, starts = 24L, polish = 6L, seed = 1L) {
  box <- fit_box(grouped, shape_min, shape_fixed)
  held <- shape_fixed > 0
  R <- box$rate_bound
  penalty <- 1e10
  objective <- function(par) {
    if (!all(is.finite(par))) return(penalty)
    e <- reference_decode(par, symmetric, shape_fixed)
    if (!(abs(e[["W"]]) <= R && abs(e[["I"]]) <= R)) return(penalty)
    if (!held && !(box$shape_min <= e[["beta"]] && e[["beta"]] <= box$shape_max)) {
      return(penalty)
    }
    L <- suppressWarnings(reference_loglik(x, e[["mu"]], e[["W"]], e[["I"]], e[["beta"]],
                                           grouped, bin_width, bin_origin, tail_from))
    if (!is.finite(L)) penalty else -L
  }
  rates <- if (symmetric) 1L else 2L
  lower <- c(-Inf, rep(-R, rates), if (!held) log(box$shape_min))
  upper <- c(Inf, rep(R, rates), if (!held) log(box$shape_max))
  clamp <- function(par) pmin(pmax(par, lower), upper)

  set.seed(seed)
  wide <- min(R, 15)
  draw_rates <- function(k) ifelse(runif(k) < 0.75, runif(k, -4, 6), runif(k, -wide, wide))
  random <- cbind(runif(starts, 0, 2 * pi), matrix(draw_rates(starts * rates), starts, rates))
  if (!held) random <- cbind(random, runif(starts, log(box$shape_min), log(box$shape_max)))
  # Grouped data have no cusps in the location: the bin probabilities are
  # smooth in it.
  anchors <- if (grouped) numeric(0) else unique(x)
  # A moderate spread: log-rate of a symmetric law of scale about the
  # circular standard deviation of the sample.
  resultant <- Mod(mean(exp(1i * x)))
  spread <- min(max(sqrt(-2 * log(max(resultant, 1e-12))), 0.05), 5)
  w0 <- log(1 / (2 * spread))
  sides <- if (symmetric) matrix(w0, 1, 1) else rbind(c(w0, w0), c(R, w0), c(w0, R))
  anchored <- cbind(rep(anchors, each = nrow(sides)),
                    sides[rep(seq_len(nrow(sides)), length(anchors)), , drop = FALSE],
                    if (!held) rep(log(max(box$shape_min, sqrt(box$shape_min))),
                                   length(anchors) * nrow(sides)))
  for (j in seq_len(ncol(anchored))) {
    anchored[, j] <- pmin(pmax(anchored[, j], lower[j]), upper[j])
  }

  # Nelder-Mead from par with an initial simplex of edges 'step' (optim's
  # own simplex scales with the largest component, which is far too wide
  # at a rate bound): the search runs over offsets from par.
  step <- c(0.2, rep(0.5, rates), if (!held) 0.3)
  nm <- function(par, maxit) {
    r <- optim(rep(0, length(par)), function(d) objective(par + d), method = "Nelder-Mead",
               control = list(maxit = maxit, reltol = 1e-13, parscale = 10 * step))
    list(par = par + r$par, value = r$value)
  }
  bfgs <- function(r, free, maxit = 500L) {
    f <- function(q) { par <- r$par; par[free] <- q; objective(par) }
    b <- tryCatch(optim(clamp(r$par)[free], f, method = "L-BFGS-B", lower = lower[free],
                        upper = upper[free], control = list(factr = 10, maxit = maxit)),
                  error = function(e) NULL)
    if (is.null(b) || !(b$value < r$value)) return(r)
    par <- r$par
    par[free] <- b$par
    list(par = par, value = b$value)
  }
  all_free <- seq_along(lower)
  runs <- c(lapply(seq_len(nrow(random)), function(i) nm(random[i, ], 250L)),
            lapply(seq_len(nrow(anchored)), function(i) {
              par <- anchored[i, ]
              bfgs(list(par = par, value = objective(par)), all_free[-1], 25L)
            }))
  values <- vapply(runs, function(r) r$value, 0)
  ranked <- order(values)
  ranked <- ranked[!duplicated(signif(values[ranked], 8))]
  best <- runs[[ranked[1]]]
  for (i in ranked[seq_len(min(polish, length(ranked)))]) {
    r <- runs[[i]]
    for (round in 1:5) {
      before <- r$value
      n2 <- nm(r$par, 1000L)
      if (n2$value < r$value) r <- n2
      r <- bfgs(r, all_free[-1])
      r <- bfgs(r, all_free)
      if (!(r$value < before - 1e-10)) break
    }
    if (r$value < best$value) best <- r
  }
  e <- reference_decode(best$par, symmetric, shape_fixed)
  c(e, loglik = -best$value)
}

# The native fit through its registered routine: the record of twelve
# doubles, named.
fit_fields <- c("mu", "sigma", "p", "beta", "loglik", "evaluations", "beta_at_min",
                "n_starts", "beta_at_max", "rate_at_bound", "log_rate_right",
                "log_rate_left")

native_fit <- function(x, grouped = FALSE, bin_width = 0, bin_origin = 0, shape_min = 0.1,
                       symmetric = FALSE, shape_fixed = 0, radius = pi, tail_from = 64L,
                       threads = 1L) {
  out <- call_routine("drel_fit", as.double(x), as.integer(length(x)),
                      as.integer(grouped), as.double(bin_width), as.double(bin_origin),
                      as.double(shape_min), as.integer(symmetric), as.double(shape_fixed),
                      as.double(radius), as.integer(tail_from), as.integer(threads),
                      out = double(12))$out
  stats::setNames(out, fit_fields)
}

# wtpgn_loglik at the estimate of a fit record, (mu, sigma, p, beta) as
# recorded. A weight that rounds to 1 (or so near it that 1 - p has lost
# its digits), as for a one-sided law at the rate bound, is taken in the
# mirrored orientation from the recorded log-rates instead.
record_loglik <- function(fit, x, settings) {
  s <- modifyList(list(grouped = FALSE, bin_width = 0, bin_origin = 0, tail_from = 64L),
                  settings[intersect(names(settings), c("grouped", "bin_width", "bin_origin",
                                                        "tail_from"))])
  if (fit[["p"]] < 1 - 1e-6) {
    if (s$grouped) {
      wtpgn_loglik(x, fit[["mu"]], fit[["sigma"]], fit[["p"]], fit[["beta"]],
                   tail_from = s$tail_from, bin_width = s$bin_width, bin_origin = s$bin_origin)
    } else {
      wtpgn_loglik(x, fit[["mu"]], fit[["sigma"]], fit[["p"]], fit[["beta"]],
                   tail_from = s$tail_from)
    }
  } else {
    reference_loglik(x, fit[["mu"]], fit[["log_rate_right"]], fit[["log_rate_left"]],
                     fit[["beta"]], s$grouped, s$bin_width, s$bin_origin, s$tail_from)
  }
}

# Fifteen angles and a start whose box, of half-width 0.05 at 1.72, gives
# every other bin of width pi / 4 probability 0: a grouped search from it
# never leaves those impossible points.
impossible_box <- list(
  x = c(0.8400654846336693, 4.780932083725929, 1.6511764377355576, 4.2270379066467285,
        0.6556955094565637, 0.7918400898342952, 0.5879121441394091, 5.919750392436981,
        4.063672482501715, 4.370786739920732, 1.037662759423256, 0.5397548675537109,
        2.663352221250534, 0.8050289154052734, 3.448689137061592),
  start = c(mu = 1.72210996504873, sigma = 0.0236586784248074, p = 0.5,
            beta = 11.9992280921023))

# Whether no small step of any of the `free` parameters, in either
# direction, raises the log-likelihood `loglik(par)` above its value at
# `par` by more than `slack`.
is_local_maximum <- function(loglik, par, free, step = 1e-3, slack = 1e-9) {
  top <- loglik(par)
  for (name in free) {
    for (sign in c(-1, 1)) {
      moved <- par
      # The location moves by the step itself, the others by that share.
      moved[[name]] <- if (name == "mu") par[[name]] + sign * step
                       else par[[name]] * (1 + sign * step)
      if (loglik(moved) > top + slack) return(FALSE)
    }
  }
  TRUE
}

# Each group's log-likelihood at its row of est (mu, sigma, p, beta), from
# the density directly.
groups_direct_loglik <- function(samples, est) {
  vapply(seq_along(samples), function(i) {
    sum(log(dwtpgn(samples[[i]], est[i, 1], est[i, 2], est[i, 3], est[i, 4])))
  }, 0)
}
