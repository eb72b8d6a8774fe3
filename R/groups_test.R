# Tests between joint fits of groups: likelihood-ratio tests of nested
# sharings by the chi-squared reference (anova) and by a parametric
# bootstrap from the fit in which the groups share the parameters tested.

#' Likelihood-Ratio Tests of Nested Joint Fits of Groups
#'
#' @description
#' Compares nested joint fits of several groups of angles
#' (\code{\link{wtpgn_groups}}) by likelihood-ratio tests: do the groups
#' differ in location, in scale, in asymmetry or in shape? One law for all
#' groups lies within the fit with the location separate per group, which
#' lies within the fit with everything separate.
#' @param object a joint fit from \code{\link{wtpgn_groups}}.
#' @param ... further joint fits of the same angles in the same groups, with
#'   the same likelihood.
#' @details
#' The fits are put in order of their free parameters, and each is tested
#' against the next: twice the difference of their log-likelihoods (the
#' sums over the groups) is referred to the chi-squared law with as many
#' degrees of freedom as the larger fit has more free parameters. A
#' parameter shared by the groups counts once, a separate one once per
#' group, a held one not at all.
#'
#' The fits must be of the same angles in the same groups, with the same
#' likelihood (raw, or the same bins), and each must be nested in the next:
#' every parameter that the larger fit shares is shared (or held) by the
#' smaller one, and the smaller one holds at least what the larger holds,
#' at the same values, with a held shape within the shapes the larger
#' searches (as for single fits, \code{\link{anova.wtpgn_fit}}). Fits that
#' are not nested, such as the location separate against the scale
#' separate, are refused; compare those by \code{\link{AIC}} of their
#' log-likelihoods and degrees of freedom.
#'
#' The chi-squared reference needs maximized likelihoods: fits whose
#' weights were estimated with a penalty (the default of
#' \code{\link{wtpgn_groups}}) are refitted by plain maximum likelihood
#' (\code{penalty = "none"}) for the test, and a note says so. It also
#' needs the null value inside the larger model's parameter space: where a
#' group's estimate in the larger fit is at a bound of the shape's search
#' or one-sided (its weight at 0 or 1), or a held shape is at a bound of
#' the larger fit's search, a note says that the p-value is only
#' approximate. \code{\link{wtpgn_groups_test}} finds the p-value by a
#' parametric bootstrap instead.
#' @return
#' An object of class \code{c("anova", "data.frame")} with the columns of
#' \code{\link{anova.wtpgn_fit}}: one row per fit with its free parameters
#' (\code{Df}) and log-likelihood, and for every fit but the first the
#' difference in free parameters (\code{Df diff}), the likelihood-ratio
#' statistic (\code{Deviance}) and its p-value (\code{Pr(>Chi)}).
#' @seealso
#' \code{\link{wtpgn_groups}}, \code{\link{wtpgn_groups_test}},
#' \code{\link{anova.wtpgn_fit}}
#' @examples
#' set.seed(1)
#' x <- c(rwtpgn(40, mu = 1, sigma = 0.6), rwtpgn(40, mu = 1.6, sigma = 0.6))
#' g <- rep(c("a", "b"), each = 40)
#' one <- wtpgn_groups(x, g, shared = c("mu", "sigma"), symmetric = TRUE, beta = 2,
#'                     threads = 1)
#' loc <- wtpgn_groups(x, g, shared = "sigma", symmetric = TRUE, beta = 2, threads = 1)
#' both <- wtpgn_groups(x, g, symmetric = TRUE, beta = 2, threads = 1)
#' ## do the groups differ in location, and in scale besides?
#' anova(one, loc, both)
#' @keywords models htest
#' @export
anova.wtpgn_groups <- function(object, ...) {
  title <- "Likelihood-ratio tests of nested joint fits of groups"
  if (length(object$group_name) && nzchar(object$group_name)) {
    title <- paste0(title, " (by ", object$group_name, ")")
  }
  nested_anova(c(list(object), list(...)), sys.call(), "wtpgn_groups",
               "a joint fit of groups from wtpgn_groups()", title)
}

#' Bootstrap Test That Groups Share Parameters
#'
#' @description
#' Tests whether several groups of angles share the location (or the
#' scale, the weight, the shape, or several of them) of the wrapped
#' two-piece generalized normal law, against the alternative that each
#' group has its own, by the likelihood ratio of the two joint fits
#' (\code{\link{wtpgn_groups}}) with a parametric bootstrap of its null
#' distribution.
#' @param x the angles, with \code{group}, or a formula \code{angle ~
#'   group} with \code{data}, as for \code{\link{wtpgn_groups}}; for
#'   \code{print}, a test from \code{wtpgn_groups_test}.
#' @param group the group of each angle, as for \code{\link{wtpgn_groups}}
#'   (\code{NULL} with a formula).
#' @param differ the parameters tested: one or more of \code{"mu"},
#'   \code{"sigma"}, \code{"p"}, \code{"beta"}. The null hypothesis is that
#'   the groups share them, the alternative that they are separate per
#'   group.
#' @param R the number of bootstrap samples: a single whole number, at
#'   least 1. The smallest p-value possible is \eqn{1 / (R + 1)}.
#' @param shared the parameters other than \code{differ} that the groups
#'   share under both hypotheses; \code{NULL} (the default) leaves all of
#'   them separate per group.
#' @param ... further arguments of \code{\link{wtpgn_groups}}
#'   (\code{data}, the grouping, \code{symmetric}, a held \code{beta},
#'   \code{shape_min}, \code{penalty}, \code{threads}, ...); they apply to
#'   every fit of the test; for \code{print}, passed on to base R's
#'   print of tests.
#' @details
#' The null fit shares \code{differ} (and \code{shared}) between the
#' groups; the alternative shares \code{shared} only. By default, then,
#' the test of the location asks whether the groups have one location when
#' each may have its own scale, weight and shape: it is a test of the
#' location alone, which a difference in spread does not make significant.
#' With \code{shared = c("sigma", "p", "beta")} it asks the same of groups
#' that share everything else, a sharper test when they do. A parameter
#' held by the settings (the weight with \code{symmetric = TRUE}, the
#' shape with \code{beta}) cannot be tested.
#'
#' The statistic is \eqn{LR = 2 (\ell_1 - \ell_0)}{LR = 2 (l1 - l0)}, with
#' \eqn{\ell_1}{l1} and \eqn{\ell_0}{l0} what the alternative and the null
#' fit maximize (the \code{objective} of the fits): the log-likelihood
#' summed over the groups, plus the weight's penalty where it has one, so
#' that the statistic is never below 0 between nested fits. Its chi-squared reference, with as many degrees of
#' freedom as the alternative has more parameters (\eqn{G - 1}{G - 1} for
#' each parameter tested, \eqn{G}{G} the number of groups), holds for
#' large groups with the null values inside the parameter space; with
#' small groups, estimates of the weight at 0 or 1 or of the shape at a
#' bound, it is only approximate. So \code{R} samples are drawn from the
#' null fit, each group's angles from its law at the joint estimate
#' (\code{simulate} of the group's law, recorded on the grid of the data
#' when the fit grouped recorded angles; R's random number generator, so
#' \code{\link{set.seed}} makes the test reproducible), both models are
#' refitted to every sample with the same settings, and the p-value is
#' \eqn{(1 + \#\{LR^*_j \ge LR\}) / (R' + 1)}{(1 + #{LR*_j >= LR}) / (R'
#' + 1)}, \eqn{R'}{R'} the number of samples whose fits succeeded (the
#' others are dropped with a warning).
#'
#' The bootstrap matters most where a parameter tested trades off with
#' one that is separate. With the weight separate per group, a group's law
#' can move its bulk away from a shared location by becoming lopsided, and
#' a one-sided law puts its mode at the edge of its angles: in simulations
#' of three groups of 30 angles from one law with the shape held at 2, the
#' chi-squared test of a shared location rejected at the 10\% level about
#' 4 times in 10, the bootstrap test about once in 10. The same trade-off
#' blunts the test itself: a location shifted in one group may be fitted
#' by a lopsided law at the shared one. The scale and the weight trade off
#' too, as the two sides of the law have the widths \eqn{\sigma / p}{sigma
#' / p} and \eqn{\sigma / (1 - p)}{sigma / (1 - p)}: a group that spreads
#' wider may take a larger scale or a more lopsided weight. For a sharper
#' test of the location or the spread, hold the weight
#' (\code{symmetric = TRUE}) or share it (\code{shared = "p"}).
#'
#' The chi-squared p-value is given beside the bootstrap one, from
#' \code{\link[=anova.wtpgn_groups]{anova}} of the two fits: with a
#' penalty on the weight (the default) it is that of their plain
#' maximum-likelihood refits, whose statistic is then slightly different
#' from \code{LR}.
#'
#' Each bootstrap sample costs two joint fits. Where the package
#' \pkg{future.apply} is installed, the samples go through the
#' \code{future::plan()} that is set (sequential, in this session, unless
#' another is chosen); progress is reported through \pkg{progressr} where
#' it is installed (see \code{progressr::handlers}).
#' @return An object of class \code{c("wtpgn_groups_test", "htest")},
#'   printed as base R's tests are with the chi-squared p-value below, a
#'   list with
#' \item{statistic}{\code{LR}.}
#' \item{parameter}{\code{c(df, R)}: the degrees of freedom of the
#'   chi-squared reference and the number of bootstrap samples drawn.}
#' \item{p.value}{the bootstrap p-value.}
#' \item{chisq_p_value}{the chi-squared p-value.}
#' \item{anova}{the table of \code{\link[=anova.wtpgn_groups]{anova}} of
#'   the two fits, which gives it.}
#' \item{method, data.name, alternative}{as in base R's tests.}
#' \item{boot_statistic}{the statistics of the bootstrap samples whose
#'   fits succeeded, in the order drawn.}
#' \item{failed}{the number of samples whose fits failed.}
#' \item{fits}{the two fits, \code{null} and \code{alternative}.}
#' \item{n}{the number of angles.}
#' @seealso \code{\link{wtpgn_groups}}, \code{\link{anova.wtpgn_groups}},
#'   \code{\link{wtpgn_mix_test}}
#' @examples
#' set.seed(1)
#' x <- c(rwtpgn(30, mu = 1, sigma = 0.5), rwtpgn(30, mu = 1.5, sigma = 0.5))
#' g <- rep(c("a", "b"), each = 30)
#' ## one location for both groups? (the weight and shape held: quick)
#' wtpgn_groups_test(x, g, R = 19, symmetric = TRUE, beta = 2, threads = 1)
#' \donttest{
#' ## the weight free in each group, by a formula (some seconds)
#' d <- data.frame(angle = x, group = g)
#' wtpgn_groups_test(angle ~ group, data = d, R = 19, beta = 2, threads = 2)
#' ## do the groups differ in spread, given one location?
#' wtpgn_groups_test(angle ~ group, data = d, differ = "sigma", shared = "mu", R = 19,
#'                   symmetric = TRUE, beta = 2, threads = 2)
#' }
#' @keywords htest
#' @export
wtpgn_groups_test <- function(x, group = NULL, differ = "mu", R = 199, shared = NULL, ...) {
  call <- sys.call()
  env <- parent.frame()
  data_name <- deparse1(substitute(x))
  if (!missing(group)) {
    data_name <- paste(data_name, "by", deparse1(substitute(group)))
  }
  if (!is.character(differ) || !length(differ) || anyNA(differ) ||
      !all(differ %in% group_parameters) || anyDuplicated(differ)) {
    fail(call, "'differ' must name the parameters tested, one or more of \"mu\", ",
         "\"sigma\", \"p\" and \"beta\", each once.")
  }
  if (!is.null(shared) && (!is.character(shared) || anyNA(shared) ||
                             !all(shared %in% group_parameters))) {
    fail(call, "'shared' must be NULL or name parameters among \"mu\", \"sigma\", \"p\" ",
         "and \"beta\".")
  }
  if (any(differ %in% shared)) {
    fail(call, "'shared' names ", paste0("\"", intersect(differ, shared), "\"",
                                         collapse = ", "),
         ", which the test asks about; leave the parameters in 'differ' out of 'shared'.")
  }
  if (!is_whole_number(R, least = 1)) {
    fail(call, "'R' must be a single whole number of bootstrap samples, at least 1.")
  }
  R <- as.integer(R)
  args <- list(...)
  held <- c(if (isTRUE(args$symmetric)) "p", if (!is.null(args$beta)) "beta")
  if (any(differ %in% held)) {
    fail(call, "'differ' names ", paste0("\"", intersect(differ, held), "\"",
                                         collapse = ", "),
         ", which the settings hold (", if ("p" %in% intersect(differ, held)) {
           "symmetric = TRUE holds the weight at 1/2"
         } else "'beta' holds the shape", "); a held parameter cannot differ.")
  }
  # Both fits through one call of the user's arguments, so that they carry
  # the names of the angles and groups as the user gave them.
  fit_call <- match.call(expand.dots = TRUE)
  fit_call[[1L]] <- quote(pelorn::wtpgn_groups)
  fit_call$differ <- NULL
  fit_call$R <- NULL
  fit_with <- function(share) {
    fit_call$shared <- intersect(group_parameters, share)
    eval(fit_call, env)
  }
  null_fit <- fit_with(c(shared, differ))
  if (length(null_fit$levels) < 2L) {
    fail(call, "the angles are all in one group; the test compares two or more groups.")
  }
  alternative <- fit_with(shared)
  if (!is.finite(null_fit$loglik) || !is.finite(alternative$loglik)) {
    fail_fit(call, "a fit of the sample failed, so there is no statistic to test.")
  }
  # The fits maximize the penalized objective, which is the plain
  # log-likelihood without a penalty; the difference of what they maximize
  # cannot fall below 0 between nested fits, where that of their plain
  # log-likelihoods can when the weight is penalized.
  observed <- 2 * (alternative$objective - null_fit$objective)
  chisq <- anova.wtpgn_groups(null_fit, alternative)

  samples <- groups_draws(null_fit, R, call)
  boot <- unlist(bootstrap_map(samples, function(s) {
    refit <- function(share) {
      f <- tryCatch(muffle_failed_fits(refit_groups(null_fit, x = s, shared = share)),
                    pelorn_error = function(e) NULL)
      if (is.null(f)) NA_real_ else f$objective
    }
    2 * (refit(alternative$shared) - refit(null_fit$shared))
  }), use.names = FALSE)
  kept <- kept_bootstrap(boot, call)

  described <- function(names) paste(intersect(group_parameters, names), collapse = ", ")
  others <- setdiff(group_parameters, c(differ, null_fit$held))
  besides <- c(if (any(others %in% shared)) paste(described(intersect(others, shared)), "shared"),
               if (any(!others %in% shared)) paste(described(setdiff(others, shared)), "separate"))
  structure(list(
    statistic = c(LR = observed),
    parameter = c(df = alternative$df - null_fit$df, R = R),
    p.value = bootstrap_p_value(kept$boot, observed),
    chisq_p_value = chisq[["Pr(>Chi)"]][2L],
    anova = chisq,
    method = paste0("Parametric bootstrap likelihood-ratio test that ",
                    length(null_fit$levels), " groups share ", described(differ),
                    " of the wrapped two-piece generalized normal law",
                    if (length(besides)) paste0(" (", paste(besides, collapse = "; "), ")")),
    data.name = data_name,
    alternative = paste(described(differ), "separate per group"),
    boot_statistic = kept$boot,
    failed = kept$failed,
    fits = list(null = null_fit, alternative = alternative),
    n = null_fit$n
  ), class = c("wtpgn_groups_test", "htest"))
}

# R samples drawn from a joint fit, each a vector of all angles in the
# order of the fit's data: every group's angles from its own law at the
# joint estimate, recorded on the fit's grid where it grouped recorded
# angles (simulate_radians does both). The groups are drawn one after the
# other, each with all its R samples.
groups_draws <- function(fit, R, call) {
  laws <- group_fits(fit)
  at <- split(seq_along(fit$group), fit$group)
  draws <- lapply(names(at), function(g) simulate_radians(laws[[g]], R, call))
  lapply(seq_len(R), function(j) {
    x <- numeric(length(fit$group))
    for (k in seq_along(at)) x[at[[k]]] <- draws[[k]][[j]]
    x
  })
}

#' @param digits the significant digits to print, as for base R's tests.
#' @rdname wtpgn_groups_test
#' @export
print.wtpgn_groups_test <- function(x, digits = getOption("digits"), ...) {
  test <- x
  class(test) <- "htest"
  lines <- utils::capture.output(print(test, digits = digits, ...))
  # Base R's print ends with an empty line; the chi-squared p-value goes
  # above it.
  if (length(lines) && !nzchar(lines[length(lines)])) lines <- lines[-length(lines)]
  fp <- format.pval(x$chisq_p_value, digits = max(1L, digits - 3L))
  cat(lines, paste0("chi-squared reference: df = ", x$parameter[["df"]], ", p-value ",
                    if (startsWith(fp, "<")) fp else paste("=", fp)), "", sep = "\n")
  invisible(x)
}
