# Methods for joint fits of groups: printing and summaries, the estimate
# with its observed information, new samples, plots and the tidy verbs.

# Whether a joint fit holds a law in every group: finite parameters and
# log-rates, and a finite log-likelihood.
groups_holds_law <- function(fit) {
  all(is.finite(c(fit$radians, fit$log_rates))) && is.finite(fit$loglik)
}

# A function that names groups j of a fit as named_components names
# components: "group b is", "groups a, c are", without the verb on request.
named_groups <- function(levels) {
  function(j, verb = TRUE) {
    one <- length(j) == 1L
    paste0(if (one) "group " else "groups ", paste(levels[j], collapse = ", "),
           if (verb) (if (one) " is" else " are"))
  }
}

describe_groups <- function(x, digits) {
  by <- if (!is.null(x$group_name)) paste(" by", x$group_name)
  paste0("Joint fit of wrapped two-piece generalized normal laws to ", length(x$levels),
         " groups of angles", by, " (", describe_sample(x$n, x$bin_width, digits), ")")
}

# The notes of a joint fit, one sentence each: what is held, then those of
# each group's law as a single fit has them (fit_notes), a sentence that
# holds for every group once and the others after the names of the
# groups they are of; then whether the search converged.
groups_notes <- function(x, digits) {
  fmt <- function(v) format(v, digits = digits)
  # What is held is held in every group, said once.
  per <- lapply(group_fits(x), function(f) {
    f$symmetric <- FALSE
    f$beta_fixed <- NULL
    fit_notes(f, digits)
  })
  name <- named_groups(x$levels)
  sentences <- unique(unlist(per))
  out <- vapply(sentences, function(s) {
    j <- which(vapply(per, function(p) s %in% p, NA))
    if (length(j) == length(per)) return(s)
    who <- name(j, FALSE)
    paste0(toupper(substring(who, 1L, 1L)), substring(who, 2L), ": ", s)
  }, "")
  c(as_sentence(held_phrases(x, fmt)), unname(out),
    if (groups_holds_law(x) && !isTRUE(x$converged)) not_converged_note())
}

# The parameters by group as print shows them: a row per group with its
# separate parameters and its number of angles, and a row "all groups"
# with the shared and held ones (left out where there are none).
groups_table <- function(x, digits) {
  est <- x$estimate
  levels <- x$levels
  common <- c(x$shared, x$held)
  rows <- c(levels, if (length(common)) "all groups")
  out <- as.data.frame(matrix("", length(rows), 4L, dimnames = list(rows, param_names)),
                       stringsAsFactors = FALSE)
  for (a in param_names) {
    if (a %in% x$separate) out[levels, a] <- format(est[, a], digits = digits)
    if (a %in% common) out["all groups", a] <- format(est[1L, a], digits = digits)
  }
  out$n <- c(as.integer(x$n_groups[levels]), if (length(common)) x$n)
  out
}

# What is shared, separate and held, in a line.
describe_sharing <- function(x) {
  part <- function(label, v) if (length(v)) paste0(label, ": ", paste(v, collapse = ", "))
  paste(c(part("shared by all groups", x$shared), part("separate", x$separate),
          part("held", x$held)), collapse = "; ")
}

#' Methods for Joint Fits of Groups
#'
#' @description
#' Printing, summaries with standard errors, the estimate and its
#' log-likelihood, new samples, plots and the tidy verbs for joint fits of
#' several groups of angles from \code{\link{wtpgn_groups}}.
#' @param x,object a fit from \code{\link{wtpgn_groups}} (for
#'   \code{print.summary.wtpgn_groups}, its summary).
#' @param digits the number of significant digits to print.
#' @param parm the coefficients of the intervals, by name (as \code{coef}
#'   names them); by default all of them.
#' @param level,conf.level the confidence level of Wald intervals.
#' @param nsim the number of samples to simulate.
#' @param seed \code{NULL}, or an integer for \code{\link{set.seed}}
#'   before simulating, as in \code{\link[stats]{simulate}}.
#' @param type \code{"histogram"} or \code{"circle"} (a rose diagram), as
#'   for \code{\link[=plot.wtpgn_fit]{plot}} of a single fit.
#' @param breaks,center as for \code{\link[=plot.wtpgn_fit]{plot}} of a
#'   single fit.
#' @param main the titles of the panels, recycled; by default each names
#'   its group and its number of angles.
#' @param layout logical: set \code{par(mfrow)} to a grid of the panels
#'   (and restore it afterwards)? \code{FALSE} draws them into the layout
#'   in place.
#' @param data unused: the fit keeps its angles.
#' @param ... further arguments to the plot of a single fit for
#'   \code{plot}; unused otherwise.
#' @details
#' The coefficients are the free parameters in the frame of the angles: a
#' shared parameter once (\code{"sigma"}), a separate one per group
#' (\code{"mu[b]"} for group \code{b}); held ones are not among them.
#'
#' The standard errors of \code{summary}, \code{vcov}, \code{confint} and
#' \code{tidy} come from the observed information: the negative Hessian
#' of the joint log-likelihood (grouped, for grouped angles) at the
#' estimate in the coefficients, by central differences. Each group's
#' log-likelihood depends on its own law only, so the Hessian is the sum
#' of the groups' Hessians in their own parameters, a shared parameter
#' collecting every group's part. Where the theory does not hold the
#' standard errors are \code{NA} and the summary says why, as for
#' \code{\link[=summary.wtpgn_mix]{mixtures}}: the location of a group
#' whose law has a cusp (shape at most 1) fitted to raw angles, a shape at
#' a bound of the search, the scale and weight of a group whose log-rate
#' is at its bound, and every parameter of a group whose law is
#' degenerate (a spike) or one-sided; a shared parameter has none where
#' any group's part of it has none. The others are then computed with
#' those held at their estimates. A Hessian that is not negative definite
#' gives none at all. With a penalty on the weight the estimate maximizes
#' the penalized objective, which lies a little off the maximum of the
#' log-likelihood whose curvature is used.
#' @return
#' \code{print} and \code{plot} return the fit invisibly. \code{summary}
#' returns an object of class \code{"summary.wtpgn_groups"}. \code{coef}
#' returns the named vector of the free parameters; \code{logLik} an
#' object of class \code{"logLik"} with the fit's number of free
#' parameters (so that \code{AIC} and \code{BIC} apply); \code{nobs} the
#' number of angles of all groups; \code{vcov} the covariance of the
#' coefficients (\code{NA} where not available, the reasons in attribute
#' \code{"reason"}); \code{confint} a matrix of Wald intervals.
#' \code{simulate} returns a data frame of \code{nsim} columns, each a new
#' sample of the fit's angles in their order, every group's drawn from its
#' fitted law (so of the same group sizes), with the groups in attribute
#' \code{"group"} for refitting and the generator's state in attribute
#' \code{"seed"}. \code{tidy} gives a row per coefficient (\code{term},
#' \code{parameter}, \code{group}: \code{NA} for a shared one,
#' \code{estimate}, \code{std.error}, \code{conf.low}, \code{conf.high}),
#' \code{glance} a row for the fit (\code{logLik}, \code{df}, \code{AIC},
#' \code{BIC}, \code{nobs}, \code{n_groups}, \code{converged}),
#' \code{augment} a row per angle (\code{.angle} in radians,
#' \code{.group}, and \code{.density}, \code{.cdf} and \code{.pit} of the
#' fitted law of its group, as for a single fit).
#' @seealso \code{\link{wtpgn_groups}}
#' @examples
#' set.seed(1)
#' x <- c(rwtpgn(50, mu = 1, sigma = 0.5, p = 0.4, beta = 2),
#'        rwtpgn(50, mu = 2, sigma = 0.5, p = 0.4, beta = 2))
#' g <- rep(c("a", "b"), each = 50)
#' fit <- wtpgn_groups(x, g, shared = c("sigma", "p"), beta = 2, threads = 1)
#' fit
#' summary(fit)
#' confint(fit)
#' BIC(fit)
#' tidy(fit)
#' glance(fit)
#' head(augment(fit))
#' sims <- simulate(fit, nsim = 2, seed = 1)
#' table(attr(sims, "group"))
#' plot(fit)
#' \donttest{
#' # The shape searched and separate in each group.
#' free <- wtpgn_groups(x, g, shared = "sigma", threads = 1)
#' summary(free)
#' plot(free, type = "circle")
#' }
#' @name summary.wtpgn_groups
#' @keywords models
NULL

#' @rdname summary.wtpgn_groups
#' @export
print.wtpgn_groups <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(describe_groups(x, digits), "\n", sep = "")
  cat_frame(x$frame)
  cat("\n")
  print(groups_table(x, digits), right = FALSE)
  cat("\n", describe_sharing(x), "\n", sep = "")
  cat("log-likelihood: ", format(x$loglik, digits = digits), " (", x$df,
      " free parameters)\n", sep = "")
  notes <- groups_notes(x, digits)
  if (length(notes)) {
    cat("\n", paste(strwrap(notes, exdent = 2L), collapse = "\n"), "\n", sep = "")
  }
  invisible(x)
}

#' @rdname summary.wtpgn_groups
#' @export
coef.wtpgn_groups <- function(object, ...) groups_coef(object)

#' @rdname summary.wtpgn_groups
#' @export
logLik.wtpgn_groups <- function(object, ...) {
  structure(object$loglik, df = object$df, nobs = object$n, class = "logLik")
}

#' @rdname summary.wtpgn_groups
#' @export
nobs.wtpgn_groups <- function(object, ...) object$n

# The Hessian of the joint log-likelihood at the estimate in the free
# parameters (rows of `free`, in the frame of the angles). Group g's part
# depends on its own law only, so each group's Hessian in the law's free
# parameters is taken by central differences (all groups at once: a point
# of the stencil moves every group's law by its own steps, and the
# log-likelihoods come per group) and added in where the free parameters
# are the group's, a shared one taking every group's part.
groups_hessian <- function(fit, free) {
  est <- fit$estimate
  G <- nrow(est)
  local <- intersect(param_names, free$parameter)
  # Steps of 1e-4 of each parameter's own scale, as for mixtures: the
  # width of the law for the location (in the frame's units), the distance
  # to the edge of the range for the weight, the value itself for scale
  # and shape.
  scale <- cbind(mu = pmin(est[, "sigma"], 1) / frame_scale(fit$frame),
                 sigma = est[, "sigma"], p = pmin(est[, "p"], 1 - est[, "p"]),
                 beta = est[, "beta"])
  h <- 1e-4 * scale[, local, drop = FALSE]
  D <- hessian_stencil(rep(1, length(local)))
  f <- matrix(vapply(seq_len(ncol(D)), function(k) {
    at <- est
    at[, local] <- est[, local] + h * rep(D[, k], each = G)
    groups_loglik_at(fit, at)
  }, numeric(G)), G)
  law <- match(free$parameter, local)
  H <- matrix(0, nrow(free), nrow(free), dimnames = list(free$name, free$name))
  for (g in seq_len(G)) {
    on <- which(is.na(free$group) | free$group == fit$levels[g])
    H[on, on] <- H[on, on] + stencil_hessian(f[g, ], h[g, ])[law[on], law[on]]
  }
  H
}

# Which free parameters have no standard error, and why: every parameter
# of a degenerate or a one-sided group's law (in words as for a single
# fit), then the kinds of law_se_gaps. A shared parameter is one of every
# group's law, so it has none where any group's part of it has none.
groups_se_gaps <- function(fit, free) {
  fits <- group_fits(fit)
  name <- named_groups(fit$levels)
  spike <- function(which) {
    list(which = which, say = function(j) {
      paste0("in ", name(j, FALSE), " ", se_unavailable(fits[[j[1L]]]), ", and no ",
             "parameter of ", if (length(j) == 1L) "its law" else "their laws",
             ", shared ones included, has one")
    })
  }
  degenerate <- as.logical(fit$degenerate)
  g <- law_se_gaps(list(spike(degenerate), spike(!degenerate & as.logical(fit$one_sided))),
                   fit$estimate[, "beta"], fit$at_bound, is.null(fit$bin_width),
                   !is.null(fit$beta_fixed), name)
  drop <- vapply(seq_len(nrow(free)), function(i) {
    rows <- if (is.na(free$group[i])) seq_along(fit$levels) else
      match(free$group[i], fit$levels)
    any(g$drop[rows, free$parameter[i]])
  }, NA)
  list(drop = drop, reasons = g$reasons)
}

# The covariance of the coefficients, with NA rows and columns where it is
# not available and the reasons in attribute "reason" (NULL when every
# one is there).
groups_covariance <- function(fit) {
  free <- groups_free(fit)
  V <- matrix(NA_real_, nrow(free), nrow(free), dimnames = list(free$name, free$name))
  if (!groups_holds_law(fit)) {
    return(structure(V, reason = "the fit failed, so there is no estimate to have them"))
  }
  gaps <- groups_se_gaps(fit, free)
  keep <- which(!gaps$drop)
  obs <- observed_covariance(function() groups_hessian(fit, free), keep, gaps$reasons)
  if (!is.null(obs$covariance)) V[keep, keep] <- obs$covariance
  structure(V, reason = if (length(obs$reasons)) obs$reasons)
}

#' @rdname summary.wtpgn_groups
#' @export
vcov.wtpgn_groups <- function(object, ...) {
  warn_unavailable(groups_covariance(object), sys.call())
}

# The standard error of every coefficient (NA where not available), with
# the reasons.
groups_se <- function(fit) {
  V <- groups_covariance(fit)
  list(se = sqrt(pmax(diag(V), 0)), reason = attr(V, "reason"))
}

#' @rdname summary.wtpgn_groups
#' @export
confint.wtpgn_groups <- function(object, parm, level = 0.95, ...) {
  call <- sys.call()
  level <- as_level(level, call)
  est <- coef(object)
  if (missing(parm)) parm <- names(est)
  if (!(is.character(parm) && all(parm %in% names(est)))) {
    fail(call, "'parm' must name coefficients of the fit, such as ",
         paste0("\"", utils::head(names(est), 3L), "\"", collapse = ", "), ".")
  }
  s <- groups_se(object)
  if (any(is.na(s$se[parm]))) {
    warning(simpleWarning(paste0("some Wald intervals are not available: ",
                                 paste(s$reason, collapse = "; "), "."), call))
  }
  wald_intervals(est[parm], s$se[parm], level)
}

#' @rdname summary.wtpgn_groups
#' @export
summary.wtpgn_groups <- function(object, ...) {
  s <- groups_se(object)
  free <- groups_free(object)
  est <- object$estimate
  held <- object$held
  # The held parameters after the free ones, with their values.
  tab <- data.frame(term = c(free$name, held), parameter = c(free$parameter, held),
                    group = c(free$group, rep(NA_character_, length(held))),
                    estimate = c(unname(coef(object)), est[1L, held]),
                    se = c(unname(s$se), rep(NA_real_, length(held))),
                    held = rep(c(FALSE, TRUE), c(nrow(free), length(held))),
                    stringsAsFactors = FALSE)
  structure(list(call = object$call, coefficients = tab, se_missing = s$reason,
                 fit = object, loglik = logLik(object), aic = stats::AIC(object),
                 bic = stats::BIC(object),
                 notes = groups_notes(object, max(3L, getOption("digits") - 3L))),
            class = "summary.wtpgn_groups")
}

# Where an estimate of the table's rows lies on a bound of the search, in
# words for the summary's note column.
bound_marks <- function(fit, tab) {
  b <- fit$at_bound
  rows <- ifelse(is.na(tab$group), 1L, match(tab$group, fit$levels))
  shape <- tab$parameter == "beta" & !tab$held
  ifelse(shape & b[rows, "beta_min"], "at the lower bound of the search",
         ifelse(shape & b[rows, "beta_max"], "at the upper bound of the search",
                ifelse(tab$held, "held", "")))
}

#' @rdname summary.wtpgn_groups
#' @export
print.summary.wtpgn_groups <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  fit <- x$fit
  summary_heading(x$call, describe_groups(fit, digits), fit$frame)
  cat("\n")
  tab <- x$coefficients
  se <- ifelse(is.na(tab$se), "n/a", format(tab$se, digits = digits))
  se[tab$held] <- ""
  print(data.frame(estimate = format(tab$estimate, digits = digits), "std. error" = se,
                   note = bound_marks(fit, tab), row.names = tab$term, check.names = FALSE),
        right = FALSE)
  cat("\n", describe_sharing(fit), "\n", sep = "")
  cat("log-likelihood: ", format(as.numeric(x$loglik), digits = digits), " on ",
      attr(x$loglik, "df"), " free parameters (",
      paste0(fit$levels, " ", format(fit$loglik_groups[fit$levels], digits = digits, trim = TRUE),
             collapse = ", "), "); AIC ", format(x$aic, digits = digits), ", BIC ",
      format(x$bic, digits = digits), "\n", sep = "")
  cat("search: shapes from ", format(fit$beta_bounds[1L], digits = digits), " to ",
      fit$beta_bounds[2L], ", ", fit$n_starts, " starting points, ", fit$evaluations,
      " evaluations of the likelihood\n", sep = "")
  summary_tail(x$notes, x$se_missing)
  invisible(x)
}

#' @rdname summary.wtpgn_groups
#' @export
simulate.wtpgn_groups <- function(object, nsim = 1, seed = NULL, ...) {
  call <- sys.call()
  if (!is_whole_number(nsim, least = 1)) {
    fail(call, "'nsim' must be a single whole number, at least 1.")
  }
  fits <- group_fits(object)
  # Each group's angles from its own law, put where the group's angles are
  # in the fit's sample, so that attribute "group" labels them.
  draw <- function() {
    sims <- replicate(nsim, numeric(object$n), simplify = FALSE)
    for (l in object$levels) {
      at <- which(object$group == l)
      s <- simulate_radians(fits[[l]], nsim, call)
      for (k in seq_len(nsim)) sims[[k]][at] <- s[[k]]
    }
    sims <- stats::setNames(as.data.frame(sims), paste0("sim_", seq_len(nsim)))
    structure(in_fit_frame(sims, object), group = object$group)
  }
  seeded_samples(seed, draw)
}

#' @rdname summary.wtpgn_groups
#' @export
plot.wtpgn_groups <- function(x, type = c("histogram", "circle"), breaks = 24L,
                              center = NULL, main = NULL, layout = TRUE, ...) {
  call <- sys.call()
  type <- match.arg(type)
  fits <- group_fits(x)
  if (is.null(main)) {
    label <- if (is.null(x$group_name)) "group" else x$group_name
    main <- paste0(label, " = ", x$levels, " (", x$n_groups[x$levels], " angles)")
  }
  main <- rep_len(as.character(main), length(fits))
  # One density scale in every panel, so that the groups compare by eye:
  # up to the highest bar or point of a curve of any group.
  top <- max(vapply(fits, function(f) {
    g <- plot_grid(f, type, breaks, center, f$frame, call)
    max(c(g$bars$height, fit_density(f, g$theta) * g$scale), na.rm = TRUE)
  }, 0))
  if (isTRUE(layout)) {
    # Side by side up to three, then a near-square grid wider than tall.
    G <- length(fits)
    cols <- if (G <= 3L) G else ceiling(sqrt(G))
    op <- graphics::par(mfrow = c(ceiling(G / cols), cols))
    on.exit(graphics::par(op))
  }
  for (i in seq_along(fits)) {
    graphics::plot(fits[[i]], type = type, breaks = breaks, center = center, main = main[i],
                   ylim = c(0, top), ...)
  }
  invisible(x)
}

#' @rdname summary.wtpgn_groups
#' @export
tidy.wtpgn_groups <- function(x, conf.level = 0.95, ...) {
  free <- groups_free(x)
  est <- coef(x)
  se <- groups_se(x)$se
  z <- stats::qnorm((1 + conf.level) / 2)
  data.frame(term = free$name, parameter = free$parameter, group = free$group,
             estimate = unname(est), std.error = unname(se),
             conf.low = unname(est - z * se), conf.high = unname(est + z * se),
             stringsAsFactors = FALSE)
}

#' @rdname summary.wtpgn_groups
#' @export
glance.wtpgn_groups <- function(x, ...) {
  data.frame(logLik = x$loglik, df = x$df, AIC = stats::AIC(x), BIC = stats::BIC(x),
             nobs = x$n, n_groups = length(x$levels), converged = isTRUE(x$converged))
}

#' @rdname summary.wtpgn_groups
#' @export
augment.wtpgn_groups <- function(x, data = NULL, ...) {
  fits <- group_fits(x)
  density <- cdf <- numeric(x$n)
  for (l in x$levels) {
    at <- which(x$group == l)
    density[at] <- fit_density(fits[[l]], x$data[at])
    cdf[at] <- fit_cdf(fits[[l]], x$data[at])
  }
  data.frame(.angle = x$data, .group = x$group, .density = density, .cdf = cdf, .pit = cdf)
}
