# The two-piece generalized normal law wrapped onto the circle.

two_pi <- 2 * pi

# The law on the line must be valid, and the angle at which it is evaluated
# must be a real angle: an infinite one has no position on the circle, so it
# gives NaN with a warning, as sin(Inf) does.
wrapped_valid <- function(args, angles) {
  ok <- line_parameters_valid(args) & abs(args$mu) <= max_angle
  for (a in angles) ok <- ok & abs(a) <= max_angle
  ok & !flat_top_too_wide(args$sigma, args$p, args$beta)
}

native_density <- function(x, par, tail_from, log) {
  n <- length(x)
  .C(C_drel_wdensity, x, n, par$mu, par$sigma, par$beta, par$p, tail_from,
     as.integer(log), out = double(n), NAOK = TRUE)$out
}

# Probability of the arc from 0 counter-clockwise to t, for t in [0, 2 pi].
native_cdf <- function(t, mu, sigma, beta, p, tail_from) {
  n <- length(t)
  if (n == 0L) return(numeric(0))
  .C(C_drel_wcdf, t, n, mu, sigma, beta, p, tail_from, out = double(n),
     NAOK = TRUE)$out
}

# The angle in [0, 2 pi] at which native_cdf reaches u.
native_quantile <- function(u, mu, sigma, beta, p, tail_from) {
  n <- length(u)
  if (n == 0L) return(numeric(0))
  .C(C_drel_wquant, u, n, mu, sigma, beta, p, tail_from, out = double(n),
     NAOK = TRUE)$out
}

# Whether the reflected law (location -mu, weight 1 - p) can stand in for
# the law. The native routines rebuild the weight below the location as one
# minus the weight, so the reflected law sees 1 - (1 - p) in place of p: an
# exact p for p >= 1/2, otherwise off by a relative error delta that grows
# as p shrinks. That error scales the rate p / sigma and moves
# probabilities by about delta times the exponent (p y / sigma)^beta at the
# distances y within a turn.
reflection_exact <- function(law) {
  delta <- abs((1 - (1 - law$p)) - law$p) / law$p
  delta == 0 || delta * max(1, (two_pi * law$p / law$sigma)^law$beta) <= 2^-43
}

# The law with the turn starting at `from` moved to 0, its shape capped
# where larger shapes give the same values.
shifted_law <- function(par) {
  list(mu = par$mu - par$from, sigma = par$sigma, p = par$p, beta = cap_shape(par$beta))
}

# Where an angle q lies in the turn that starts at `from`: r = q - from
# itself when it lies in [0, 2 pi], so that the turn's end gives the whole
# turn; otherwise r reduced modulo 2 pi into [0, 2 pi). Values within the
# rounding of the subtraction of either end count as that end, so that
# `from + 2 * pi` computed in floating point still gives the whole turn.
turn_position <- function(q, from) {
  r <- q - from
  if (all(r >= 0 & r <= two_pi)) return(r)  # the common case: inside the turn
  slack <- 4 * .Machine$double.eps * pmax(abs(q), abs(from), two_pi)
  t <- r %% two_pi
  inside <- r >= -slack & r <= two_pi + slack
  t[inside] <- pmin(pmax(r[inside], 0), two_pi)
  t
}

lower_arc <- function(t, law, tail_from) {
  native_cdf(t, law$mu, law$sigma, law$beta, law$p, tail_from)
}

# Probability of the arc from t to 2 pi. Reflecting the circle (angle to
# minus angle) maps it onto the arc from 0 to 2 pi - t under the reflected
# law; evaluating it that way keeps a small upper arc exact instead of
# forming 1 - F. Where the reflected law is inexact, the circle is turned
# instead so that the arc starts at 0, at the price of one native call per
# arc, as each arc needs its own location.
upper_arc <- function(t, law, tail_from) {
  # An arc start below half a spacing of doubles at 2 pi leaves 2 pi - t at
  # 2 pi: the arc is the turn without [0, t], which the lower arc gives.
  whole <- t > 0 & two_pi - t == two_pi
  if (any(whole)) {
    out <- numeric(length(t))
    out[whole] <- 1 - lower_arc(t[whole], law, tail_from)
    if (any(!whole)) out[!whole] <- upper_arc(t[!whole], law, tail_from)
    return(out)
  }
  if (reflection_exact(law)) {
    return(native_cdf(two_pi - t, -law$mu, law$sigma, law$beta, 1 - law$p, tail_from))
  }
  vapply(t, function(ti) {
    native_cdf(two_pi - ti, law$mu - ti, law$sigma, law$beta, law$p, tail_from)
  }, 0)
}

# log of the probability of the arc [a, b] (0 <= a < b <= 2 pi) from the
# law on the line, for arcs whose probability underflows. Then the arc lies
# far out in the tails of the nearest copies of the law on either side, and
# the further copies are negligible even in logs unless beta is tiny: on
# each side the j-th copy's exponent is at least (1 + j)^beta times the
# nearest one's, which exceeds 700. Nine consecutive copies are summed.
# The probability of each piece of the line is the difference of two tails
# on the same side of the location, formed in logs.
arc_log_probability <- function(a, b, law) {
  centre <- law$mu %% two_pi
  law$mu <- centre
  logs <- vapply(-4:4, function(k) {
    lo <- a + two_pi * k
    hi <- b + two_pi * k
    below <- hi <= centre
    near <- far <- rep(NaN, length(lo))
    if (any(below)) {
      near[below] <- line_probability(hi[below], law, lower.tail = TRUE, log.p = TRUE)
      far[below] <- line_probability(lo[below], law, lower.tail = TRUE, log.p = TRUE)
    }
    above <- lo >= centre
    if (any(above)) {
      near[above] <- line_probability(lo[above], law, lower.tail = FALSE, log.p = TRUE)
      far[above] <- line_probability(hi[above], law, lower.tail = FALSE, log.p = TRUE)
    }
    piece <- ifelse(near == -Inf, -Inf, near + log1p(-exp(far - near)))
    # A piece across the location holds the mode and is not small; it is
    # taken as it is.
    across <- !below & !above
    if (any(across)) {
      piece[across] <- log(line_probability(hi[across], law, TRUE, FALSE) -
                             line_probability(lo[across], law, TRUE, FALSE))
    }
    piece
  }, numeric(length(a)))
  logs <- matrix(logs, nrow = length(a))
  top <- apply(logs, 1L, max)
  out <- top + log(rowSums(exp(logs - top)))
  out[top == -Inf] <- -Inf
  out
}

arc_probability <- function(t, law, lower.tail, log.p, tail_from) {
  if (law$beta < uniform_shape) {
    if (lower.tail) return(if (log.p) log(t / two_pi) else t / two_pi)
    return(if (log.p) log((two_pi - t) / two_pi) else (two_pi - t) / two_pi)
  }
  tail <- if (lower.tail) lower_arc else upper_arc
  other <- if (lower.tail) upper_arc else lower_arc
  v <- tail(t, law, tail_from)
  if (!log.p) return(v)
  out <- log(v)
  # Near 1 the other arc carries the information: log1p of its probability.
  big <- which(v > 0.5)
  if (length(big)) out[big] <- log1p(-other(t[big], law, tail_from))
  small <- which(!(v >= .Machine$double.xmin) & t > 0 & t < two_pi)
  if (length(small)) {
    ts <- t[small]
    out[small] <- if (lower.tail) {
      arc_log_probability(numeric(length(ts)), ts, law)
    } else {
      arc_log_probability(ts, rep(two_pi, length(ts)), law)
    }
  }
  out
}

# The angle t in [0, 2 pi] at which the arc from t to 2 pi has probability
# v: by the reflection of upper_arc, 2 pi minus the reflected law's quantile.
# Where the reflected law is inexact, the quantile of 1 - v serves; it keeps
# the absolute accuracy of v.
upper_quantile <- function(v, law, tail_from) {
  if (reflection_exact(law)) {
    two_pi - native_quantile(v, -law$mu, law$sigma, law$beta, 1 - law$p, tail_from)
  } else {
    native_quantile(1 - v, law$mu, law$sigma, law$beta, law$p, tail_from)
  }
}

arc_quantile <- function(prob, law, lower.tail, log.p, tail_from) {
  if (law$beta < uniform_shape) {
    lower <- if (log.p) exp(prob) else prob
    if (lower.tail) return(two_pi * lower)
    return(if (log.p) -two_pi * expm1(prob) else two_pi * (1 - prob))
  }
  if (log.p) {
    # Work with the smaller of the two arcs: exp() or -expm1() gives its
    # probability to full relative precision, where 1 - exp() would not.
    near_one <- prob > -log(2)
    tail_prob <- ifelse(near_one, -expm1(prob), exp(prob))
    use_lower <- xor(lower.tail, near_one)
  } else {
    tail_prob <- prob
    use_lower <- rep_len(lower.tail, length(prob))
  }
  t <- numeric(length(prob))
  t[use_lower] <- native_quantile(tail_prob[use_lower], law$mu, law$sigma, law$beta,
                                  law$p, tail_from)
  t[!use_lower] <- upper_quantile(tail_prob[!use_lower], law, tail_from)
  t
}

dwtpgn <- function(x, mu = 0, sigma = 1, p = 0.5, beta = 2, log = FALSE,
                   tail_from = 64L) {
  call <- sys.call()
  angles <- as_radians(x, "x", call)
  mu <- as_radians(mu, "mu", call)
  args <- recycle_numeric(list(x = angles, mu = mu, sigma = sigma, p = p, beta = beta),
                          call)
  log <- as_flag(log, "log", call)
  tail_from <- as_tail_from(tail_from, call)
  # The routine's first step is remainder(x - mu, 2 pi).
  out <- evaluate_law(args, wrapped_valid(args, list(args$x)), function(x, par) {
    if (par$beta < uniform_shape) return(rep(if (log) -log(two_pi) else 1 / two_pi, length(x)))
    par$beta <- cap_shape(par$beta)
    native_density(x, par, tail_from, log)
  }, call, first_slice = density_first_slice(tail_from), difference = TRUE)
  keep_shape(out, x)
}

pwtpgn <- function(q, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
                   log.p = FALSE, from = 0, tail_from = 64L) {
  call <- sys.call()
  angles <- as_radians(q, "q", call)
  mu <- as_radians(mu, "mu", call)
  from <- as_radians(from, "from", call)
  args <- recycle_numeric(list(q = angles, mu = mu, sigma = sigma, p = p, beta = beta,
                               from = from), call)
  lower.tail <- as_flag(lower.tail, "lower.tail", call)
  log.p <- as_flag(log.p, "log.p", call)
  tail_from <- as_tail_from(tail_from, call, least = 1L)
  valid <- wrapped_valid(args, list(args$q, args$from))
  out <- evaluate_law(args, valid, function(q, par) {
    t <- turn_position(q, par$from)
    arc_probability(t, shifted_law(par), lower.tail, log.p, tail_from)
  }, call, first_slice = 256)
  keep_shape(out, q)
}

qwtpgn <- function(prob, mu = 0, sigma = 1, p = 0.5, beta = 2, lower.tail = TRUE,
                   log.p = FALSE, from = 0, tail_from = 64L, circular = FALSE) {
  call <- sys.call()
  system <- circular_system(list(mu, from))
  mu <- as_radians(mu, "mu", call)
  from <- as_radians(from, "from", call)
  args <- recycle_numeric(list(prob = prob, mu = mu, sigma = sigma, p = p, beta = beta,
                               from = from), call)
  lower.tail <- as_flag(lower.tail, "lower.tail", call)
  log.p <- as_flag(log.p, "log.p", call)
  tail_from <- as_tail_from(tail_from, call, least = 1L)
  circular <- as_flag(circular, "circular", call)
  if (circular) need_circular(call)
  # A probability outside its range gives NaN with a warning, as in qnorm.
  in_range <- if (log.p) args$prob <= 0 else args$prob >= 0 & args$prob <= 1
  valid <- wrapped_valid(args, list(args$from)) & in_range
  out <- evaluate_law(args, valid, function(prob, par) {
    par$from + arc_quantile(prob, shifted_law(par), lower.tail, log.p, tail_from)
  }, call, first_slice = 8)
  out <- keep_shape(out, prob)
  if (circular) as_circular_angles(out, system) else out
}

# The number of draws, read as base R's random generators read it.
as_draw_count <- function(n, call) {
  if (length(n) > 1L) return(length(n))
  if (!(is.numeric(n) && length(n) == 1L && is.finite(n) && n >= 0)) {
    fail(call, "'n' must be a non-negative number or a vector whose length is the ",
         "number of draws.")
  }
  if (n >= 2^52) fail(call, "'n' is too large.")
  floor(n)
}

rwtpgn <- function(n, mu = 0, sigma = 1, p = 0.5, beta = 2, circular = FALSE) {
  call <- sys.call()
  n <- as_draw_count(n, call)
  system <- circular_system(list(mu))
  mu <- as_radians(mu, "mu", call)
  circular <- as_flag(circular, "circular", call)
  if (circular) need_circular(call)
  # The draws of the law on the line (rtpgn's), wrapped into [0, 2 pi) as
  # each slice is drawn. Beyond 2^53 turns a point on the line has no
  # position on the circle left in its bits (and the power can overflow for
  # the tiniest shapes): such a draw is uniform on the circle, drawn after
  # all the others.
  far <- integer(0)
  wrap <- function(line, at) {
    lost <- !(abs(line) < 2^53)
    if (any(lost)) {
      far <<- c(far, at[lost])
      line[lost] <- 0
    }
    theta <- line %% two_pi
    # Rounding can put a point just below 0 at 2 pi itself, the same angle.
    theta[theta >= two_pi] <- 0
    theta
  }
  out <- line_draws(n, list(mu = mu, sigma = sigma, p = p, beta = beta),
                    line_parameters_valid, call, wrap)
  if (length(far)) out[far] <- two_pi * runif(length(far))
  if (circular) as_circular_angles(out, system) else out
}

# Results of class "circular" need the circular package.
need_circular <- function(call) {
  if (!requireNamespace("circular", quietly = TRUE)) {
    fail(call, "'circular = TRUE' needs the package 'circular'; install it with ",
         "install.packages(\"circular\").")
  }
}

# The "circularp" attribute of the first of `values` that has one, or NULL.
# It is checked where as_radians reads the value.
circular_system <- function(values) {
  for (v in values) {
    system <- attr(v, "circularp", exact = TRUE)
    if (!is.null(system)) return(system)
  }
  NULL
}

# Angles in radians counter-clockwise from 0 as an object of class
# "circular" in the coordinate system `system` (a "circularp" attribute
# read by as_radians, or NULL for radians counter-clockwise from 0): the
# inverse of the reading in as_radians, so that as_radians gives the angles
# back. The system's type, template and modulo are kept where they are ones
# that circular knows (a modulo other than "asis" reduces the values as
# circular does).
as_circular_angles <- function(theta, system) {
  if (is.null(system)) return(circular::circular(theta, units = "radians"))
  known <- function(value, choices) {
    if (is.character(value) && length(value) == 1L && value %in% choices) value else choices[1L]
  }
  units <- system$units
  zero <- if (is.null(system$zero)) 0 else as.double(system$zero)
  rotation <- known(system$rotation, c("counter", "clock"))
  value <- theta
  if (zero != 0) value <- value - zero
  if (rotation == "clock") value <- -value
  scale <- radians_per_unit[[units]]
  if (scale != 1) value <- value / scale
  # The template is set after circular() has built the object, which would
  # otherwise replace zero and rotation by the template's own.
  out <- circular::circular(value, type = known(system$type, c("angles", "directions")),
                            units = units, template = "none",
                            modulo = known(system$modulo, c("asis", "2pi", "pi")),
                            zero = zero, rotation = rotation)
  template <- known(system$template, c("none", "geographics", "clock12", "clock24"))
  if (template != "none") {
    attrs <- attr(out, "circularp")
    attrs$template <- template
    attr(out, "circularp") <- attrs
  }
  out
}
