# Likelihood-ratio tests of nested fits: is the asymmetry real, is the peak
# sharper than normal, does the shape need to be searched at all.

# A fit in a few words: what it holds, and for a joint fit of groups which
# parameters the groups share (the held ones are said with their values).
describe_model <- function(fit) {
  held <- c(if (fit$symmetric) "weight held at 1/2",
            if (!is.null(fit$beta_fixed)) paste("shape held at", format(fit$beta_fixed)))
  sharing <- if (inherits(fit, "wtpgn_groups")) {
    describe_sharing(fit[c("shared", "separate")])
  }
  if (!length(held) && is.null(sharing)) return("all four parameters free")
  paste(c(sharing, if (length(held)) paste(held, collapse = ", ")), collapse = "; ")
}

# Whether the parameter space of fit a lies within that of fit b: a holds
# at least what b holds, at the same values, and a held shape of a lies in
# the shapes that b searches. Of joint fits of groups, a must moreover
# share (or hold) every parameter that b shares: a parameter separate in a
# is separate in b.
nested_in <- function(a, b) {
  if (inherits(b, "wtpgn_groups") && !all(b$shared %in% c(a$shared, a$held))) return(FALSE)
  if (b$symmetric && !a$symmetric) return(FALSE)
  if (!is.null(b$beta_fixed)) {
    return(!is.null(a$beta_fixed) && isTRUE(all.equal(a$beta_fixed, b$beta_fixed)))
  }
  if (is.null(a$beta_fixed)) {
    # Both search the shape: a's box of shapes must lie within b's.
    return(a$beta_bounds[1L] >= b$beta_bounds[1L] * (1 - 1e-12) &&
             a$beta_bounds[2L] <= b$beta_bounds[2L] * (1 + 1e-12))
  }
  a$beta_fixed >= b$beta_bounds[1L] * (1 - 1e-12) &&
    a$beta_fixed <= b$beta_bounds[2L] * (1 + 1e-12)
}

# Whether a flag of a fit is set: a named flag of a single fit, or that of
# any group (a column of the matrix of a joint fit).
any_flag <- function(flags, name) {
  isTRUE(if (is.matrix(flags)) any(flags[, name]) else flags[[name]])
}

# Where the chi-squared reference of a test is only approximate, in words:
# the null value on the edge of the larger model's box, or an estimate of
# the larger model (of any of its groups) on a bound.
edge_note <- function(a, b) {
  on_edge <- !is.null(a$beta_fixed) && is.null(b$beta_fixed) &&
    (isTRUE(all.equal(a$beta_fixed, b$beta_bounds[1L])) ||
       isTRUE(all.equal(a$beta_fixed, b$beta_bounds[2L])))
  at_bound <- any_flag(b$at_bound, "beta_min") || any_flag(b$at_bound, "beta_max") ||
    isTRUE(any(b$one_sided)) || isTRUE(any(b$degenerate))
  c(if (on_edge) "the held shape is at a bound of the larger model's search",
    if (at_bound) {
      paste0(if (inherits(b, "wtpgn_groups")) "a group's" else "the larger model's",
             " estimate", if (inherits(b, "wtpgn_groups")) " in the larger model",
             " is on a bound of its search or one-sided")
    })
}

# The fit again by plain maximum likelihood, with its other settings.
plain_refit <- function(fit) {
  if (inherits(fit, "wtpgn_groups")) return(refit_groups(fit, penalty = "none"))
  grouped <- !is.null(fit$bin_width)
  wtpgn_fit(fit$data, bin_width = if (grouped) fit$bin_width else "raw",
            bin_origin = fit$bin_origin, symmetric = fit$symmetric, beta = fit$beta_fixed,
            shape_min = fit$beta_bounds[1L], penalty = "none", radius = fit$radius,
            tail_from = fit$tail_from, threads = fit$threads, screen = fit_screen(fit))
}

#' Likelihood-Ratio Tests of Nested Fits
#'
#' @description
#' Compares nested fits of the wrapped two-piece generalized normal law to
#' the same angles by likelihood-ratio tests: is the asymmetry real (a
#' symmetric fit against one with the weight free), is the peak other than
#' normal (the shape held at 2 against the shape searched), and so on.
#' @param object a fit from \code{\link{wtpgn_fit}}.
#' @param ... further fits of the same angles with the same likelihood.
#' @details
#' The fits are put in order of their free parameters, and each is tested
#' against the next: twice the difference of their log-likelihoods is
#' referred to the chi-squared law with as many degrees of freedom as the
#' larger fit has more free parameters. Fits must be of the same angles,
#' with the same likelihood (raw, or the same bins), and each must be
#' nested in the next: it holds at least what the next holds, at the same
#' values, and a shape it holds lies within the shapes the next one
#' searches. Fits that are not nested, such as a symmetric fit with the
#' shape searched against one with the shape held and the weight free, are
#' refused; compare those by \code{\link{AIC}}.
#'
#' The chi-squared reference needs the null value inside the larger
#' model's parameter space. Where the held shape is at a bound of the
#' larger fit's search, or the larger fit's estimate is on a bound or
#' one-sided, the table says so in a note: the p-value is then only
#' approximate. The reference also needs maximized likelihoods: a fit whose
#' weight was estimated with a penalty (the default of
#' \code{\link{wtpgn_fit}}) is refitted by plain maximum likelihood
#' (\code{penalty = "none"}) for the test, and a note says so.
#' @return
#' An object of class \code{c("anova", "data.frame")}, printed as base R
#' prints the tables of \code{\link{anova.glm}}: one row per fit with its
#' free parameters (\code{Df}), its log-likelihood, and for every fit but
#' the first the difference in free parameters (\code{Df diff}), the
#' likelihood-ratio statistic (\code{Deviance}, twice the difference of the
#' log-likelihoods) and its p-value (\code{Pr(>Chi)}).
#' @seealso
#' \code{\link{wtpgn_fit}}, \code{\link{logLik.wtpgn_fit}}
#' @examples
#' set.seed(1)
#' x <- rwtpgn(150, mu = 1, sigma = 0.6, p = 0.3, beta = 2)
#' wn <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
#' skewed <- wtpgn_fit(x, beta = 2, threads = 1)
#' ## is the asymmetry real?
#' anova(wn, skewed)
#' @keywords models htest
#' @export
anova.wtpgn_fit <- function(object, ...) {
  nested_anova(c(list(object), list(...)), sys.call(), "wtpgn_fit", "a fit from wtpgn_fit()",
               "Likelihood-ratio tests of nested wrapped two-piece generalized normal fits")
}

# The likelihood-ratio tests of nested fits of one class (single fits, or
# joint fits of groups), as an anova table headed by `title`; `what` names
# the kind of fit in the message that refuses others.
nested_anova <- function(fits, call, class, what, title) {
  object <- fits[[1L]]
  if (length(fits) < 2L) {
    fail(call, "anova() compares two or more fits; give the nested fits to compare.")
  }
  if (!all(vapply(fits, inherits, NA, class))) {
    fail(call, "every argument must be ", what, ".")
  }
  # Joint fits must also have each angle in the same group (single fits
  # have no groups: NULL is identical to NULL).
  same_data <- vapply(fits, function(f) {
    identical(f$data, object$data) && identical(f[["group"]], object[["group"]])
  }, NA)
  if (!all(same_data)) {
    fail(call, "the fits are of different angles",
         if (class == "wtpgn_groups") " or groups", "; a likelihood-ratio test compares ",
         "fits of the same sample.")
  }
  same_bins <- vapply(fits, function(f) {
    identical(is.null(f$bin_width), is.null(object$bin_width)) &&
      (is.null(f$bin_width) || (isTRUE(all.equal(f$bin_width, object$bin_width)) &&
                                  isTRUE(all.equal(f$bin_origin, object$bin_origin))))
  }, NA)
  if (!all(same_bins)) {
    fail(call, "the fits use different likelihoods (raw angles and bins, or different ",
         "bins); fit them alike, with the same 'bin_width'.")
  }
  if (!all(vapply(fits, function(f) is.finite(f$loglik), NA))) {
    fail_fit(call, "a fit failed; it has no log-likelihood to compare.")
  }
  fits <- fits[order(vapply(fits, function(f) as.integer(f$df), 0L))]
  # The chi-squared reference is that of maximized likelihoods: a fit whose
  # weight was penalized or bounded is refitted by plain maximum
  # likelihood for the test, and the table says so.
  penalized <- which(vapply(fits, function(f) !identical(f$penalty$kind, "none") &&
                              !is.null(f$penalty), NA))
  fits[penalized] <- lapply(fits[penalized], plain_refit)
  notes <- if (length(penalized)) {
    paste0(if (length(penalized) == 1L) "Model " else "Models ",
           paste(penalized, collapse = ", "),
           if (length(penalized) == 1L) " was" else " were", " fitted with a penalty on ",
           "the weight; the test uses ", if (length(penalized) == 1L) "its" else "their",
           " plain maximum-likelihood refit (penalty = \"none\"), so that the ",
           "chi-squared reference holds.")
  } else character()
  for (i in seq_len(length(fits) - 1L)) {
    a <- fits[[i]]
    b <- fits[[i + 1L]]
    if (a$df == b$df || !nested_in(a, b)) {
      fail(call, "the fits are not nested: \"", describe_model(a), "\" is not a special ",
           "case of \"", describe_model(b), "\"; compare fits that are not nested by AIC().")
    }
    note <- edge_note(a, b)
    if (length(note)) {
      notes <- c(notes, paste0("Models ", i, " and ", i + 1L, ": ",
                               paste(note, collapse = "; "),
                               ", so the chi-squared p-value is only approximate."))
    }
  }
  df <- vapply(fits, function(f) as.integer(f$df), 0L)
  ll <- vapply(fits, function(f) f$loglik, 0)
  ddf <- c(NA, diff(df))
  dev <- c(NA, 2 * diff(ll))
  p <- c(NA, stats::pchisq(pmax(dev[-1L], 0), ddf[-1L], lower.tail = FALSE))
  table <- data.frame(Df = df, logLik = ll, "Df diff" = ddf, Deviance = dev,
                      "Pr(>Chi)" = p, check.names = FALSE,
                      row.names = paste("Model", seq_along(fits)))
  heading <- c(paste0(title, "\n"),
               paste0(paste0("Model ", seq_along(fits), ": ",
                             vapply(fits, describe_model, ""), collapse = "\n"), "\n"))
  for (note in notes) {
    heading <- c(heading, paste0(paste(strwrap(paste("Note:", note), width = 80),
                                       collapse = "\n"), "\n"))
  }
  structure(table, heading = heading, class = c("anova", "data.frame"))
}
