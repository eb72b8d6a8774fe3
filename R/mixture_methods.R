# Methods for mixture fits: printing and summaries, the estimate with its
# observed information, densities and posterior probabilities at angles,
# new samples, plots and the tidy verbs.

# Whether a mixture fit holds a law: every component's parameters and
# log-rates finite, and a finite log-likelihood.
mixture_holds_law <- function(fit) {
  all(is.finite(as.matrix(fit$radians))) && all(is.finite(fit$log_rates)) &&
    is.finite(fit$loglik)
}

# Component j of a fit in the orientation that keeps its weight p exact,
# as fitted_law does for a single fit: mirrored (angle to minus angle)
# where p is above 1/2, with 1 - p formed from the log-rates.
component_law <- function(fit, j) {
  r <- fit$radians[j, ]
  W <- fit$log_rates[j, "right"]
  I <- fit$log_rates[j, "left"]
  mirrored <- W > I
  list(mirrored = mirrored, mu = if (mirrored) -r$mu else r$mu, sigma = r$sigma,
       p = if (mirrored) 1 / (exp(W - I) + 1) else r$p, beta = r$beta)
}

# log(weight_j) + log f_j(theta) for every angle (rows) and component
# (columns), theta in radians in the package's frame.
weighted_log_densities <- function(fit, theta) {
  if (!mixture_holds_law(fit)) return(matrix(NaN, length(theta), fit$k))
  out <- vapply(seq_len(fit$k), function(j) {
    law <- component_law(fit, j)
    log(fit$radians$weight[j]) +
      dwtpgn(if (law$mirrored) -theta else theta, law$mu, law$sigma, law$p, law$beta,
             log = TRUE, tail_from = fit$tail_from)
  }, numeric(length(theta)))
  matrix(out, length(theta), fit$k)
}

# The mixture's density at theta, summed in logs as dwtpgn_mix sums it.
mixture_density <- function(fit, theta) {
  if (!length(theta)) return(numeric(0))
  exp(row_log_sum_exp(weighted_log_densities(fit, theta)))
}

# The posterior probability of each component at theta.
mixture_posterior <- function(fit, theta) {
  l <- weighted_log_densities(fit, theta)
  if (!length(theta)) return(l)
  out <- exp(l - row_log_sum_exp(l))
  dimnames(out) <- list(NULL, paste0("component", seq_len(fit$k)))
  out
}

# The notes of a mixture fit that print and summary show, one sentence
# each: how the angles were fitted, what is held, and which components
# are not parts of a law of the data.
mixture_notes <- function(x, digits) {
  fmt <- function(v) format(v, digits = digits)
  which_ones <- function(v) named_components(which(v), FALSE)
  shapes_of <- function(v) {
    if (sum(v) == 1L) paste("The shape of", which_ones(v), "is") else
      paste("The shapes of", which_ones(v), "are")
  }
  grouping <- if (identical(x$grouping, "recorded")) {
    paste0("Angles recorded to ", describe_step(x$grid, x$frame), ": fitted as ",
           x$grid$steps, " bins; bin_width = \"raw\" fits the raw values.")
  }
  failed <- if (!mixture_holds_law(x)) {
    paste("Failed: the search found no parameters with a finite log-likelihood, so",
          "there is no fitted mixture; the numbers above are not estimates.")
  }
  held <- c(if (x$symmetric) "every component's weight p held at 1/2",
            if (!is.null(x$beta_fixed)) {
              paste("every component's shape held at", fmt(x$beta_fixed))
            })
  held <- if (length(held)) {
    line <- paste(held, collapse = "; ")
    paste0(toupper(substring(line, 1L, 1L)), substring(line, 2L), ".")
  }
  b <- x$at_bound
  bounds <- c(
    if (any(b[, "beta_min"])) {
      paste0(shapes_of(b[, "beta_min"]), " at the lower bound ",
             fmt(x$beta_bounds[1L]), ".")
    },
    if (any(b[, "beta_max"])) {
      paste0(shapes_of(b[, "beta_max"]), " at the upper bound ",
             fmt(x$beta_bounds[2L]), ".")
    },
    if (any(b[, "rate"] & !x$narrow)) {
      paste0("A log-rate of ", which_ones(b[, "rate"] & !x$narrow),
             " is at the bound of the search.")
    })
  narrow <- if (any(x$narrow)) {
    width <- exp(-pmin(x$log_rates[, "right"], x$log_rates[, "left"]))[x$narrow]
    paste0("Narrow: ", which_ones(x$narrow), if (sum(x$narrow) == 1L) " is" else " are",
           " narrower (a scale of ", paste(fmt(width), collapse = ", "),
           " on the wider side) than the spacing of the ",
           if (is.null(x$bin_width)) "angles" else "bins", " (", fmt(x$spacing),
           "), a spike on one ", if (is.null(x$bin_width)) "angle" else "bin",
           " rather than a part of the law of the data; fit fewer components, raise ",
           "width_penalty or group the angles with bin_width.")
  }
  light <- if (any(x$light)) {
    paste0("Light: ", which_ones(x$light), if (sum(x$light) == 1L) " carries" else " carry",
           " less than 2 angles' worth of weight (",
           paste(fmt(x$radians$weight[x$light] * x$n), collapse = ", "),
           " of the ", x$n, " angles); fewer components describe the sample as well.")
  }
  converged <- if (mixture_holds_law(x) && !isTRUE(x$converged)) not_converged_note()
  c(grouping, failed, held, bounds, narrow, light, converged,
    if (x$k == 1L) penalty_note(x$single, fmt) else mixture_penalty_note(x, fmt),
    if (isTRUE(x$screen_values > 0L)) {
      paste0("Searched on a summary (the counts of the angles in fine bins of the turn, ",
             "at most ", x$screen_values, " of them occupied) and finished on every angle ",
             "(screen = \"", x$screen, "\"; \"exact\" searches every angle throughout).")
    })
}

not_converged_note <- function() {
  paste("Not converged: a small step of some parameter still raises the objective of",
        "the search, so the estimate may lie short of the maximum.")
}

# How the components' weights and widths were penalized in the search.
mixture_penalty_note <- function(x, fmt) {
  p <- x$penalty
  weight <- if (!identical(p$kind, "none")) {
    if (p$kind == "penalty") {
      paste0("each component's weight p with the penalty ", fmt(p$strength),
             " * log(4 p (1 - p))")
    } else {
      paste0("each component's weight p within [", fmt(p$strength), ", ",
             fmt(1 - p$strength), "]")
    }
  }
  width <- if (x$width_penalty > 0) {
    paste0("each component's width with the penalty -", fmt(x$width_penalty),
           " (g / w)^2, g the ", if (is.null(x$bin_width)) "mean gap 2 pi / n" else
             "bin width", " and w the scale of the wider side")
  }
  if (is.null(weight) && is.null(width)) return(NULL)
  paste0("Estimated with ", paste(c(weight, width), collapse = " and "),
         ". The log-likelihood (and AIC, BIC) is the plain one at the estimate.")
}

# The table of the numbers of components with the chosen one marked.
k_table_lines <- function(x, digits) {
  tab <- x$k_table
  if (is.null(tab) || nrow(tab) < 2L) return(invisible())
  out <- data.frame(k = tab$k, df = tab$df, loglik = format(tab$loglik, digits = digits),
                    AIC = format(tab$AIC, digits = digits),
                    BIC = format(tab$BIC, digits = digits),
                    chosen = ifelse(tab$k == x$k, "<- smallest BIC", ""))
  cat("\nNumbers of components:\n")
  print(out, row.names = FALSE, right = FALSE)
}

describe_mixture <- function(x, digits) {
  paste0("Mixture of ", x$k, " wrapped two-piece generalized normal ",
         if (x$k == 1L) "law" else "laws", " fitted to ",
         describe_sample(x$n, x$bin_width, digits))
}

#' Methods for Mixture Fits
#'
#' @description
#' Printing, summaries with standard errors, the estimate and its
#' log-likelihood, densities and component probabilities at angles, new
#' samples and plots for fits from \code{\link{wtpgn_mix}}.
#' @param x,object a fit from \code{\link{wtpgn_mix}} (for
#'   \code{print.summary.wtpgn_mix}, its summary).
#' @param digits the number of significant digits to print.
#' @param parm the coefficients of the intervals, by name (as
#'   \code{coef} names them); by default every one that is not held.
#' @param level,conf.level the confidence level of Wald intervals.
#' @param nsim the number of samples to simulate.
#' @param seed \code{NULL}, or an integer for \code{\link{set.seed}}
#'   before simulating, as in \code{\link[stats]{simulate}}.
#' @param newdata angles, numbers in radians or of class
#'   \code{"circular"}; the fit's own angles when missing.
#' @param type for \code{predict}: \code{"density"}, the mixture's
#'   density per radian; \code{"prob"}, the posterior probability of each
#'   component; \code{"component"}, the index of the most probable
#'   component. For \code{plot}: \code{"histogram"} or \code{"circle"} (a
#'   rose diagram), as for \code{\link[=plot.wtpgn_fit]{plot}} of a single
#'   fit.
#' @param breaks,center,col,border,curve_col,lwd,main as for
#'   \code{\link[=plot.wtpgn_fit]{plot}} of a single fit; \code{curve_col}
#'   colours the mixture's density and, in thin lines, each weighted
#'   component.
#' @param data unused: the fit keeps its angles.
#' @param ... further graphical parameters for \code{plot}; unused
#'   otherwise.
#' @details
#' The standard errors of \code{summary}, \code{vcov}, \code{confint} and
#' \code{tidy} come from the observed information: the Hessian of the
#' mixture's log-likelihood (grouped, for grouped angles) at the estimate
#' by central differences, in the free parameters (the weights of
#' components 1 to \eqn{k - 1}{k - 1}, the last being 1 less their sum,
#' and each component's \code{mu}, \code{sigma}, \code{p} and
#' \code{beta} unless held), carried over to the frame of the angles. The
#' last weight's standard error follows from the others'. Where the
#' theory does not hold the standard errors are \code{NA} and the summary
#' says why: a component with a cusp (shape at most 1) fitted to raw
#' angles has kinks of the log-likelihood in its location at the data
#' angles, so its location has none (the likelihood of grouped angles is
#' smooth in it); a shape at a bound of the search has none, nor do the scale and
#' weight of a component whose log-rate is at its bound, nor any
#' parameter of a component narrower than the spacing of the data; the
#' others are then computed with those held at their estimates. A Hessian
#' that is not negative definite gives none at all. The estimate maximizes
#' the penalized objective (see \code{\link{wtpgn_mix}}), which lies a
#' little off the maximum of the log-likelihood whose curvature is used.
#' @return
#' \code{print} and \code{plot} return the fit invisibly. \code{summary}
#' returns an object of class \code{"summary.wtpgn_mix"}. \code{coef}
#' returns the named vector \code{weight1}, \code{mu1}, \code{sigma1},
#' \code{p1}, \code{beta1}, \code{weight2}, \dots in the frame of the
#' angles; \code{logLik} an object of class \code{"logLik"} (so that
#' \code{AIC} and \code{BIC} apply); \code{nobs} the number of angles;
#' \code{vcov} the covariance of the coefficients that are not held
#' (\code{NA} where not available, the reasons in attribute
#' \code{"reason"}); \code{confint} a matrix of Wald intervals.
#' \code{simulate} returns a data frame of \code{nsim} columns of
#' \code{nobs} angles each, as for a single fit. \code{predict} returns a
#' vector of densities, a matrix of probabilities (a row per angle, a
#' column per component) or a vector of indices. \code{tidy} gives a row
#' per parameter (\code{component}, \code{term}, \code{estimate},
#' \code{std.error}, \code{conf.low}, \code{conf.high}, \code{held}),
#' \code{glance} a row for the fit (\code{k}, \code{logLik}, \code{AIC},
#' \code{BIC}, \code{nobs}, \code{df}, \code{converged}), \code{augment} a
#' row per angle (\code{.angle} in radians, \code{.density},
#' \code{.prob1} to \code{.probk}, \code{.component}).
#' @seealso \code{\link{wtpgn_mix}}
#' @examples
#' set.seed(1)
#' x <- rwtpgn_mix(150, weights = c(0.6, 0.4), mu = c(1, 4), sigma = 0.4,
#'                 p = 0.5, beta = 2)
#' fit <- wtpgn_mix(x, k = 2, beta = 2, symmetric = TRUE, threads = 2)
#' summary(fit)
#' confint(fit)
#' logLik(fit)
#' BIC(fit)
#' predict(fit, c(1, 2.5, 4), type = "prob")
#' head(augment(fit))
#' tidy(fit)
#' glance(fit)
#' head(simulate(fit, nsim = 2, seed = 1))
#' op <- par(mfrow = c(1, 2))
#' plot(fit)
#' plot(fit, type = "circle")
#' par(op)
#' @name summary.wtpgn_mix
#' @keywords models
NULL

#' @rdname summary.wtpgn_mix
#' @export
print.wtpgn_mix <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(describe_mixture(x, digits), "\n", sep = "")
  cat_frame(x$frame)
  cat("\n")
  print(x$components, digits = digits)
  cat("\nlog-likelihood: ", format(x$loglik, digits = digits), " (", x$df,
      " free parameters)\n", sep = "")
  k_table_lines(x, digits)
  notes <- mixture_notes(x, digits)
  if (length(notes)) cat("\n", paste(strwrap(notes, exdent = 2L), collapse = "\n"), "\n",
                         sep = "")
  invisible(x)
}

#' @rdname summary.wtpgn_mix
#' @export
coef.wtpgn_mix <- function(object, ...) {
  comp <- as.matrix(object$components[mixture_law_fields])
  stats::setNames(as.vector(t(comp)), mixture_coef_names(object$k))
}

mixture_coef_names <- function(k) {
  paste0(rep(mixture_law_fields, k), rep(seq_len(k), each = length(mixture_law_fields)))
}

#' @rdname summary.wtpgn_mix
#' @export
logLik.wtpgn_mix <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$n, class = "logLik")
}

#' @rdname summary.wtpgn_mix
#' @export
nobs.wtpgn_mix <- function(object, ...) object$n

# The plain log-likelihood of the fit's sample at each column of params (5 k
# rows, component j's weight, mu, sigma, p, beta in rows 5 (j - 1) + 1:5),
# in one native call.
mixture_loglik_at <- function(fit, params) {
  .Call(C_drel_mix_loglik, fit$data, as.integer(!is.null(fit$bin_width)),
        if (is.null(fit$bin_width)) 0 else fit$bin_width,
        if (is.null(fit$bin_origin)) 0 else fit$bin_origin, fit$tail_from,
        params, fit$threads)
}

# The free parameters of a mixture in the package's frame, as the
# component (1..k) and the term of each: the weights of all but the last
# component, then each component's location, scale, weight p (unless held)
# and shape (unless held).
mixture_free <- function(fit) {
  k <- fit$k
  terms <- c("mu", "sigma", if (!fit$symmetric) "p", if (is.null(fit$beta_fixed)) "beta")
  data.frame(component = c(seq_len(k - 1L), rep(seq_len(k), each = length(terms))),
             term = c(rep("weight", k - 1L), rep(terms, k)), stringsAsFactors = FALSE)
}

# The Hessian of the log-likelihood at the estimate in the free parameters
# by central differences, all the points of the stencil evaluated in one
# native call.
mixture_hessian <- function(fit, free) {
  r <- fit$radians
  base <- as.vector(t(as.matrix(r[mixture_law_fields])))
  k <- fit$k
  row <- 5L * (free$component - 1L) + match(free$term, mixture_law_fields)
  value <- base[row]
  # Steps of 1e-4 of each parameter's own scale: the width of its
  # component for the location, the distance to the edge of the range
  # for the weights, the value itself for scale and shape. The rounding
  # of the log-likelihood then stays far below the curvature sought.
  scale <- difference_scales(free, r, k)
  h <- 1e-4 * scale
  point <- function(d) {
    v <- base
    v[row] <- value + d
    if (k > 1L) v[5L * (k - 1L) + 1L] <- 1 - sum(v[5L * (seq_len(k - 1L) - 1L) + 1L])
    v
  }
  D <- hessian_stencil(h)
  f <- mixture_loglik_at(fit, matrix(unlist(lapply(seq_len(ncol(D)), function(i) point(D[, i]))),
                                     5L * k))
  stencil_hessian(f, h)
}

# The scale of each free parameter that its difference step is taken on.
difference_scales <- function(free, r, k) {
  vapply(seq_len(nrow(free)), function(i) {
    j <- free$component[i]
    switch(free$term[i],
           weight = min(r$weight[j], r$weight[k], 1 - r$weight[j]),
           mu = min(r$sigma[j], 1),
           sigma = r$sigma[j],
           p = min(r$p[j], 1 - r$p[j]),
           beta = r$beta[j])
  }, 0)
}

# Which free parameters have no standard error, and why in sentences, one
# per kind: a component narrower than the spacing of the data (none of its
# parameters), then those of law_se_gaps. The weights always have one.
mixture_se_gaps <- function(fit, free) {
  spike <- list(which = fit$narrow, say = function(j) {
    paste0(named_components(j), " narrower than the spacing of the data, a spike with no ",
           "likelihood theory behind it, so its parameters have none")
  })
  g <- law_se_gaps(list(spike), fit$radians$beta, fit$at_bound, is.null(fit$bin_width),
                   !is.null(fit$beta_fixed), named_components)
  law <- match(free$term, param_names)
  drop <- !is.na(law) & g$drop[cbind(free$component, ifelse(is.na(law), 1L, law))]
  list(drop = drop, reasons = g$reasons)
}

# "component 2 is" or "components 1, 3 are"; without the verb on request.
named_components <- function(j, verb = TRUE) {
  one <- length(j) == 1L
  paste0(if (one) "component " else "components ", paste(j, collapse = ", "),
         if (verb) (if (one) " is" else " are"))
}

# The covariance of the coefficients that are not held, in the frame of
# the angles, with NA rows and columns where it is not available and the
# reasons in attribute "reason" (NULL when every one is there).
mixture_covariance <- function(fit) {
  k <- fit$k
  free <- mixture_free(fit)
  out_terms <- c("weight", "mu", "sigma", if (!fit$symmetric) "p",
                 if (is.null(fit$beta_fixed)) "beta")
  out <- data.frame(component = rep(seq_len(k), each = length(out_terms)),
                    term = rep(out_terms, k), stringsAsFactors = FALSE)
  # A single component's weight is 1, not a parameter.
  if (k == 1L) out <- out[out$term != "weight", , drop = FALSE]
  names <- paste0(out$term, out$component)
  V <- matrix(NA_real_, nrow(out), nrow(out), dimnames = list(names, names))
  if (!mixture_holds_law(fit)) {
    return(structure(V, reason = "the fit failed, so there is no estimate to have them"))
  }
  gaps <- mixture_se_gaps(fit, free)
  keep <- which(!gaps$drop)
  obs <- observed_covariance(function() mixture_hessian(fit, free), keep, gaps$reasons)
  inv <- obs$covariance
  reasons <- obs$reasons
  if (!is.null(inv)) {
    # From the kept free parameters to the coefficients: the last weight is
    # 1 less the others; the frame turns and scales location and weight p.
    d <- frame_jacobian(fit$frame, c("weight", "mu", "sigma", "p", "beta"))
    kf <- free[keep, , drop = FALSE]
    A <- matrix(0, nrow(out), length(keep))
    for (i in seq_len(nrow(out))) {
      if (out$term[i] == "weight" && out$component[i] == k) {
        A[i, kf$term == "weight"] <- -1
      } else {
        A[i, kf$term == out$term[i] & kf$component == out$component[i]] <- d[[out$term[i]]]
      }
    }
    covered <- rowSums(A != 0) > 0
    Vk <- A %*% inv %*% t(A)
    V[covered, covered] <- Vk[covered, covered]
  }
  structure(V, reason = if (length(reasons)) reasons)
}

#' @rdname summary.wtpgn_mix
#' @export
vcov.wtpgn_mix <- function(object, ...) warn_unavailable(mixture_covariance(object), sys.call())

# A covariance with NA where a standard error is not available, with a
# warning that gives the reasons (attribute "reason").
warn_unavailable <- function(V, call) {
  if (any(is.na(diag(V)))) {
    warning(simpleWarning(paste0("some standard errors are not available: ",
                                 paste(attr(V, "reason"), collapse = "; "), "."), call))
  }
  V
}

# The standard error of every coefficient (NA where held or not
# available), named as coef names them, with the reasons.
mixture_se <- function(fit) {
  V <- mixture_covariance(fit)
  se <- stats::setNames(rep(NA_real_, 5L * fit$k), mixture_coef_names(fit$k))
  v <- diag(V)
  se[names(v)] <- sqrt(pmax(v, 0))
  list(se = se, reason = attr(V, "reason"))
}

# Which coefficients are held: weight p of a symmetric fit, a held shape,
# the weight of a single component.
mixture_held <- function(fit) {
  held <- c(weight = fit$k == 1L, mu = FALSE, sigma = FALSE, p = fit$symmetric,
            beta = !is.null(fit$beta_fixed))
  stats::setNames(rep(held, fit$k), mixture_coef_names(fit$k))
}

#' @rdname summary.wtpgn_mix
#' @export
confint.wtpgn_mix <- function(object, parm, level = 0.95, ...) {
  call <- sys.call()
  level <- as_level(level, call)
  held <- mixture_held(object)
  free <- names(held)[!held]
  if (missing(parm)) parm <- free
  if (!(is.character(parm) && all(parm %in% free))) {
    fail(call, "'parm' must name coefficients of the fit that are not held, such as ",
         paste0("\"", utils::head(free, 3L), "\"", collapse = ", "), ".")
  }
  s <- mixture_se(object)
  if (any(is.na(s$se[parm]))) {
    warning(simpleWarning(paste0("some Wald intervals are not available: ",
                                 paste(s$reason, collapse = "; "), "."), call))
  }
  wald_intervals(coef(object)[parm], s$se[parm], level)
}

#' @rdname summary.wtpgn_mix
#' @export
summary.wtpgn_mix <- function(object, ...) {
  s <- mixture_se(object)
  est <- coef(object)
  held <- mixture_held(object)
  se <- s$se
  se[held] <- NA_real_
  tab <- data.frame(component = rep(seq_len(object$k), each = 5L),
                    term = rep(mixture_law_fields, object$k), estimate = unname(est),
                    se = unname(se), held = unname(held), stringsAsFactors = FALSE)
  structure(list(call = object$call, coefficients = tab, se_missing = s$reason,
                 fit = object, loglik = logLik(object), aic = stats::AIC(object),
                 bic = stats::BIC(object),
                 notes = mixture_notes(object, max(3L, getOption("digits") - 3L))),
            class = "summary.wtpgn_mix")
}

#' @rdname summary.wtpgn_mix
#' @export
print.summary.wtpgn_mix <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  fit <- x$fit
  summary_heading(x$call, describe_mixture(fit, digits), fit$frame)
  tab <- x$coefficients
  for (j in seq_len(fit$k)) {
    rows <- tab[tab$component == j, ]
    se <- ifelse(is.na(rows$se), "n/a", format(rows$se, digits = digits))
    se[rows$held] <- ""
    cat("\ncomponent ", j, ":\n", sep = "")
    print(data.frame(estimate = format(rows$estimate, digits = digits),
                     "std. error" = se, note = ifelse(rows$held, "held", ""),
                     row.names = rows$term, check.names = FALSE), right = FALSE)
  }
  cat("\nlog-likelihood: ", format(as.numeric(x$loglik), digits = digits), " on ",
      attr(x$loglik, "df"), " free parameters; AIC ", format(x$aic, digits = digits),
      ", BIC ", format(x$bic, digits = digits), "\n", sep = "")
  cat("search: ", fit$n_starts, " starting points, ", fit$evaluations,
      " evaluations of the likelihood; seed ", format(fit$seed, scientific = FALSE), "\n",
      sep = "")
  k_table_lines(fit, digits)
  summary_tail(x$notes, x$se_missing)
  invisible(x)
}

# The start of a summary of a fit of several laws: the call, what was
# fitted and the frame.
summary_heading <- function(call, title, frame) {
  cat("Call:\n")
  print(call)
  cat("\n", title, "\n", sep = "")
  cat_frame(frame)
}

# The end of a summary of a fit of several laws: its notes, and why some
# standard errors are not available.
summary_tail <- function(notes, se_missing) {
  if (length(notes)) {
    cat("\n", paste(strwrap(notes, exdent = 2L), collapse = "\n"), "\n", sep = "")
  }
  if (length(se_missing)) {
    cat("\n", paste(strwrap(paste0("Standard errors not available (n/a): ",
                                   paste(se_missing, collapse = "; "), ".")),
                    collapse = "\n"), "\n", sep = "")
  }
}

# nsim samples of the fit's size from the fitted mixture, in radians as the
# package holds them, a list named as simulate() names its columns; recorded on the fit's grid where it
# grouped angles recorded on one.
mixture_draws <- function(fit, nsim) {
  r <- fit$radians
  grid <- if (bins_on_grid(fit)) fit$grid
  draw <- function() {
    x <- c(rwtpgn_mix(fit$n, r$weight / sum(r$weight), r$mu, r$sigma, r$p, r$beta))
    if (is.null(grid)) x else round_to_grid(x, grid)
  }
  stats::setNames(replicate(nsim, draw(), simplify = FALSE), paste0("sim_", seq_len(nsim)))
}

#' @rdname summary.wtpgn_mix
#' @export
simulate.wtpgn_mix <- function(object, nsim = 1, seed = NULL, ...) {
  call <- sys.call()
  if (!is_whole_number(nsim, least = 1)) {
    fail(call, "'nsim' must be a single whole number, at least 1.")
  }
  if (!mixture_holds_law(object)) {
    fail_fit(call, "the fit failed, so there is no mixture to simulate from.")
  }
  seeded_samples(seed, function() in_fit_frame(as.data.frame(mixture_draws(object, nsim)),
                                               object))
}

#' @rdname summary.wtpgn_mix
#' @export
predict.wtpgn_mix <- function(object, newdata, type = c("density", "prob", "component"),
                              ...) {
  call <- sys.call()
  type <- match.arg(type)
  theta <- if (missing(newdata)) object$data else
    as_numeric_argument(as_radians(newdata, "newdata", call), "newdata", call)
  switch(type,
         density = mixture_density(object, theta),
         prob = mixture_posterior(object, theta),
         component = most_probable(mixture_posterior(object, theta)))
}

# The index of the largest probability of each row; NA for a row of NaN.
most_probable <- function(prob) {
  out <- max.col(prob, ties.method = "first")
  out[!stats::complete.cases(prob)] <- NA_integer_
  out
}

#' @rdname summary.wtpgn_mix
#' @export
plot.wtpgn_mix <- function(x, type = c("histogram", "circle"), breaks = 24L,
                           col = "grey85", border = "grey40", curve_col = "#d95f02",
                           lwd = 2, main = "Wrapped two-piece generalized normal mixture",
                           center = NULL, ...) {
  call <- sys.call()
  type <- match.arg(type)
  frame <- x$frame
  # The bars come from the plot of a single fit: a fit of the mixture's
  # sample and grouping whose own curve is left out; the mixture and its
  # weighted components are drawn over them. "mu" centres on the location
  # of the heaviest component.
  base <- structure(list(data = x$data, bin_width = x$bin_width, bin_origin = x$bin_origin,
                         grid = x$grid, frame = frame, radians = c(mu = NaN),
                         estimate = c(mu = x$components$mu[which.max(x$components$weight)]),
                         log_rates = c(right = NaN, left = NaN), tail_from = x$tail_from),
                    class = "wtpgn_fit")
  g <- plot_grid(base, type, breaks, center, frame, call)
  bars <- g$bars
  at <- g$at
  theta <- g$theta
  k <- g$scale
  parts <- exp(weighted_log_densities(x, theta)) * k
  total <- rowSums(parts)
  top <- max(c(bars$height, total), na.rm = TRUE)
  graphics::plot(base, type = type, breaks = breaks, center = center, col = col,
                 border = border, curve_col = NA, main = main, ylim = c(0, top), ...)
  draw <- function(d, lwd) {
    if (type == "histogram") graphics::lines(at, d, col = curve_col, lwd = lwd) else
      graphics::lines(sqrt(d / k) * cos(theta), sqrt(d / k) * sin(theta), col = curve_col,
                      lwd = lwd)
  }
  if (x$k > 1L) for (j in seq_len(x$k)) draw(parts[, j], lwd / 2)
  draw(total, lwd)
  invisible(x)
}

#' @rdname summary.wtpgn_mix
#' @export
tidy.wtpgn_mix <- function(x, conf.level = 0.95, ...) {
  s <- mixture_se(x)
  held <- mixture_held(x)
  se <- s$se
  se[held] <- NA_real_
  est <- coef(x)
  z <- stats::qnorm((1 + conf.level) / 2)
  data.frame(component = rep(seq_len(x$k), each = 5L),
             term = rep(mixture_law_fields, x$k), estimate = unname(est),
             std.error = unname(se), conf.low = unname(est - z * se),
             conf.high = unname(est + z * se), held = unname(held), stringsAsFactors = FALSE)
}

#' @rdname summary.wtpgn_mix
#' @export
glance.wtpgn_mix <- function(x, ...) {
  data.frame(k = x$k, logLik = x$loglik, AIC = stats::AIC(x), BIC = stats::BIC(x),
             nobs = x$n, df = x$df, converged = x$converged)
}

#' @rdname summary.wtpgn_mix
#' @export
augment.wtpgn_mix <- function(x, data = NULL, ...) {
  prob <- mixture_posterior(x, x$data)
  out <- data.frame(.angle = x$data, .density = mixture_density(x, x$data))
  for (j in seq_len(x$k)) out[[paste0(".prob", j)]] <- prob[, j]
  out$.component <- most_probable(prob)
  out
}
