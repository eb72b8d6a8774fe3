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

print.wtpgn_moments <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Trigonometric moments of the wrapped two-piece generalized normal law\n")
  cat("(", paste(names(x$law), format(x$law, digits = digits), sep = " = ", collapse = ", "),
      ")\n\n", sep = "")
  print(x$rho, digits = digits)
  cat("\n")
  print(x$summary, digits = digits)
  invisible(x)
}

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
