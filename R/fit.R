# Maximum-likelihood fits of the wrapped law to one sample, and what the
# profile and batch fits share with them: the checks of the sample and the
# settings, the calls of the native routines and the reading of their
# records (twelve doubles each).

# The fields of a native fit record, in its order.
record_fields <- c("mu", "sigma", "p", "beta", "loglik", "evaluations", "beta_at_min",
                   "n_starts", "beta_at_max", "rate_at_bound", "log_rate_right",
                   "log_rate_left")
record_length <- length(record_fields)

# The angles of one sample in radians: finite, at least one of them.
# Missing angles (NA or NaN) are dropped when na.rm is TRUE; infinite ones
# have no position on the circle and are always refused.
as_sample <- function(value, name, call, na.rm = FALSE) {
  x <- as_numeric_argument(as_radians(value, name, call), name, call)
  missing <- sum(is.na(x))
  if (missing && na.rm) {
    x <- x[!is.na(x)]
    missing <- 0L
  }
  infinite <- sum(is.infinite(x))
  if (missing || infinite) {
    what <- c(if (missing) paste(missing, "missing (NA or NaN)"),
              if (infinite) paste(infinite, "infinite"))
    fail(call, "'", name, "' holds ", paste(what, collapse = " and "),
         if (missing + infinite == 1L) " angle" else " angles",
         if (missing) "; drop the missing ones with na.rm = TRUE" else "",
         if (infinite) "; infinite angles have no position on the circle" else "", ".")
  }
  huge <- sum(abs(x) > max_angle)
  if (huge) {
    fail(call, "'", name, "' holds ", huge, if (huge == 1L) " angle" else " angles",
         " beyond ", max_angle, " radians, which have no position on the circle to ",
         "speak of; reduce them modulo 2 * pi where they were measured.")
  }
  if (!length(x)) fail(call, "'", name, "' must hold at least one angle.")
  if (length(x) > .Machine$integer.max) {
    fail(call, "at most ", .Machine$integer.max, " angles can be fitted in one call.")
  }
  x
}

as_positive_number <- function(value, name, call) {
  if (!(is.numeric(value) && length(value) == 1L && is.finite(value) && value > 0)) {
    fail(call, "'", name, "' must be a single positive finite number.")
  }
  as.double(value)
}

# The anchoring radius: a non-negative number of radians, infinity allowed.
as_radius <- function(value, call) {
  if (!(is.numeric(value) && length(value) == 1L && !is.na(value) && value >= 0)) {
    fail(call, "'radius' must be a single non-negative number of radians.")
  }
  as.double(value)
}

as_thread_count <- function(value, call) {
  if (!is_whole_number(value, 1, .Machine$integer.max)) {
    fail(call, "'threads' must be a single whole number from 1 to ",
         .Machine$integer.max, ".")
  }
  as.integer(value)
}

# The default number of threads of a fit: the option "pelorn.threads" when
# set, else half the logical cores, so that a fit leaves room for the rest
# of the session; at least 1.
#' @rdname wtpgn_fit
#' @order 2
#' @export
default_threads <- function() {
  set <- getOption("pelorn.threads")
  if (!is.null(set)) return(set)
  cores <- parallel::detectCores(logical = TRUE)
  if (is.na(cores)) 1L else max(1L, as.integer(cores %/% 2L))
}

# The weight's estimator: "none" (or 0) for the plain maximum likelihood,
# a non-negative number c for the penalty c log(4 p (1 - p)), or
# c(bound = eps) for the weight held within [eps, 1 - eps]. As a list with
# the kind, the strength as given, and the rule c(kind, strength) the
# native fits take (for a bound, the largest |W - I|, log((1 - eps) / eps)).
as_penalty <- function(value, call) {
  plain <- list(kind = "none", strength = 0, rule = c(0, 0))
  if (identical(value, "none")) return(plain)
  if (is.numeric(value) && length(value) == 1L && identical(names(value), "bound")) {
    eps <- as.double(value)
    if (!(is.finite(eps) && eps > 0 && eps < 0.5)) {
      fail(call, "a bound on the weight, 'penalty = c(bound = eps)', needs eps ",
           "between 0 and 1/2 (the weight is then held within [eps, 1 - eps]).")
    }
    return(list(kind = "bound", strength = eps, rule = c(2, log1p(-eps) - log(eps))))
  }
  if (!(is.numeric(value) && length(value) == 1L && is.null(names(value)) &&
        is.finite(value) && value >= 0)) {
    fail(call, "'penalty' must be \"none\", a single non-negative number (the strength ",
         "c of the penalty c * log(4 p (1 - p)) on the weight), or c(bound = eps).")
  }
  if (value == 0) return(plain)
  list(kind = "penalty", strength = as.double(value), rule = c(1, as.double(value)))
}

# How a large raw sample is searched: "exact" evaluates every angle at
# every stage; "summary" finds the basin on a summary of about 1024 values
# (the counts of the angles in 1024 to 65536 bins of the turn, each at its
# centre: the finest binning with at most 1024 bins occupied) for samples
# of more angles than that, and polishes on every angle; "auto", the
# default, does so for samples of more than screen_summary_from angles,
# below which a summary saves little (bench/screen_study.R measured both).
# Grouped angles are searched on their own bins.
screen_summary_values <- 1024L
screen_summary_from <- 5000L
as_screen <- function(screen, grouped, call) {
  if (!(is.character(screen) && length(screen) == 1L &&
        screen %in% c("auto", "exact", "summary"))) {
    fail(call, "'screen' must be \"auto\", \"exact\" or \"summary\".")
  }
  list(choice = screen,
       values = if (screen == "exact" || grouped) 0L else screen_summary_values,
       from = if (screen == "auto") screen_summary_from else 0L)
}

# The size of the summary a sample of n angles is searched on; 0 for none.
screen_values_for <- function(s, n) {
  sc <- s$screen
  if (sc$values > 0L && n > sc$values && n > sc$from) sc$values else 0L
}

# The options of the native twins: the weight rule, then the summary.
native_options <- function(s) c(s$penalty$rule, s$screen$values, s$screen$from)

# The screening a fit was made with, for refits with its settings: objects
# from before the choice existed searched every angle.
fit_screen <- function(fit) if (is.null(fit$screen)) "exact" else fit$screen

# A fit's weight estimator as the argument that makes it, for refits with
# the fit's settings.
fit_penalty <- function(fit) {
  p <- fit$penalty
  switch(p$kind, none = "none", penalty = p$strength, bound = c(bound = p$strength))
}

# The settings that every fit routine takes, checked and in native form.
fit_settings <- function(shape_min, symmetric, bin_width, bin_origin, radius, tail_from,
                         threads, call, penalty = "none", screen = "auto") {
  grouped <- !is.null(bin_width)
  shape_min <- as_positive_number(shape_min, "shape_min", call)
  upper <- shape_max(grouped)
  # Below uniform_shape every law is the uniform one: nothing to fit there.
  if (shape_min < uniform_shape) {
    fail(call, "'shape_min' must be at least ", uniform_shape, ": smaller shapes all ",
         "give the uniform law on the circle.")
  }
  if (shape_min >= upper) {
    fail(call, "'shape_min' must be below ", upper, ", the largest shape searched for ",
         if (grouped) "grouped" else "raw", " angles.")
  }
  s <- list(grouped = grouped,
            bin_width = if (grouped) as_bin_width(bin_width, call) else 0,
            bin_origin = if (grouped) as_bin_origin(bin_origin, call) else 0,
            shape_min = shape_min,
            beta_max = upper,
            symmetric = as_flag(symmetric, "symmetric", call),
            radius = as_radius(radius, call),
            tail_from = as_tail_from(tail_from, call, least = if (grouped) 1L else 0L),
            threads = as_thread_count(threads, call))
  # The weight held at 1/2 leaves the penalty nothing to act on: such a fit
  # is the plain maximum likelihood, and says so.
  s$penalty <- as_penalty(if (s$symmetric) "none" else penalty, call)
  s$screen <- as_screen(screen, grouped, call)
  s
}

# The plain likelihood searched on every angle goes to the registered .C
# routines as designed; a weight rule or a summary to their .Call twins,
# which take the same settings and the options c(kind, strength, values,
# from).
native_fit <- function(x, s, beta_fixed) {
  if (s$penalty$kind != "none" || screen_values_for(s, length(x)) > 0L) {
    return(.Call(C_drel_fit_penalized, x, as.integer(s$grouped), s$bin_width,
                 s$bin_origin, s$shape_min, as.integer(s$symmetric), as.double(beta_fixed),
                 s$radius, s$tail_from, s$threads, native_options(s)))
  }
  .C(C_drel_fit, x, length(x), as.integer(s$grouped), s$bin_width, s$bin_origin,
     s$shape_min, as.integer(s$symmetric), beta_fixed, s$radius, s$tail_from, s$threads,
     result = double(record_length), NAOK = TRUE)$result
}

native_profile <- function(x, s, betas) {
  k <- length(betas)
  if (s$penalty$kind != "none" || screen_values_for(s, length(x)) > 0L) {
    return(.Call(C_drel_profile_penalized, x, as.integer(s$grouped), s$bin_width,
                 s$bin_origin, s$shape_min, betas, as.integer(s$symmetric), s$radius,
                 s$tail_from, s$threads, native_options(s)))
  }
  .C(C_drel_profile, x, length(x), as.integer(s$grouped), s$bin_width, s$bin_origin,
     s$shape_min, betas, k, as.integer(s$symmetric), s$radius, s$tail_from, s$threads,
     results = double(record_length * k), NAOK = TRUE)$results
}

# Records, one after the other in `values`, as a data frame with one row
# per record: flags as logicals, counts as integers.
records_frame <- function(values) {
  m <- matrix(values, nrow = record_length, dimnames = list(record_fields, NULL))
  flag <- function(f) as.logical(m[f, ])
  count <- function(f) as.integer(m[f, ])
  data.frame(mu = m["mu", ], sigma = m["sigma", ], p = m["p", ], beta = m["beta", ],
             loglik = m["loglik", ], beta_at_min = flag("beta_at_min"),
             beta_at_max = flag("beta_at_max"), rate_at_bound = flag("rate_at_bound"),
             log_rate_right = m["log_rate_right", ], log_rate_left = m["log_rate_left", ],
             evaluations = count("evaluations"), n_starts = count("n_starts"))
}

# A fit fails when it finds no parameters with a finite log-likelihood;
# its record is then NaN (or its log-likelihood -Inf).
warn_failed <- function(loglik, call) {
  failed <- sum(!is.finite(loglik))
  if (failed == 0L) return(invisible())
  msg <- if (length(loglik) == 1L) {
    "the fit found no parameters with a finite log-likelihood."
  } else {
    paste0(failed, " of ", length(loglik), " fits found no parameters with a finite ",
           "log-likelihood.")
  }
  # Of its own class, so that a caller that counts the failures itself (the
  # bootstrap of wtpgn_gof) can muffle it without reading its text.
  warning(structure(class = c("pelorn_failed_fits", "warning", "condition"),
                    list(message = msg, call = call)))
}

#' Maximum-Likelihood Fit of the Wrapped Two-Piece Generalized Normal Law
#'
#' @description
#' Fits the wrapped two-piece generalized normal distribution to a sample of
#' angles by maximum likelihood, from the angles themselves or from their
#' counts in bins of equal width, with a global search over all four
#' parameters or with the shape held, the weight held at 1/2, or both.
#' @param x for \code{wtpgn_fit}, the sample: a vector of at least one
#'   finite angle, numbers in radians or an object of class
#'   \code{"circular"} (see \code{\link{dwtpgn}}). Missing angles
#'   (\code{NA} or \code{NaN}) are an error that says how many there are,
#'   unless \code{na.rm = TRUE} drops them; infinite angles, and angles
#'   beyond \code{1e15} radians, which have no position on the circle to
#'   speak of, are always an error. For the methods, a fit (for
#'   \code{print.summary.wtpgn_fit}, its summary).
#' @param beta \code{NULL} (the default) to estimate the shape, or a single
#'   finite number of at least 0.001 at which the shape is held.
#' @param shape_min the smallest shape that the search considers: a single
#'   number from 0.001 (below which every law is the uniform one) to below
#'   20 (below 50 for grouped angles), the largest shape searched. The
#'   default 0.5 is the smallest bound at which fits of raw samples stop
#'   ending in spikes on one angle (see Details and the simulation study
#'   in the vignette); smaller bounds admit sharper cusps, and are safe for
#'   grouped angles and large samples, but may let a spike win.
#' @param penalty how the weight is estimated: a single non-negative number
#'   \eqn{c}{c}, the strength of the penalty \eqn{c \log(4 p (1 - p))}{c
#'   log(4 p (1 - p))} added to the log-likelihood, which is 0 at
#'   \eqn{p = 1/2}{p = 1/2} and keeps the weight off the edges where a
#'   one-sided law (a ramp with a jump) can win (see Details); \code{"none"}
#'   or 0 for the plain maximum likelihood; or \code{c(bound = eps)} to hold
#'   the weight within \eqn{[\epsilon, 1 - \epsilon]}{[eps, 1 - eps]}
#'   instead. The reported log-likelihood is always the plain one at the
#'   estimate.
#' @param symmetric logical; if \code{TRUE} the two sides of the law have
#'   the same rate, that is the weight \code{p} is held at 1/2.
#' @param bin_width \code{"auto"} (the default) to fit angles recorded on
#'   a grid (whole degrees, 5 degrees, minutes of a day, ...) as the
#'   counts of the intervals they stand for and other samples raw (see
#'   Details); \code{"raw"} or \code{NULL} to fit the raw angles; or the
#'   width of the bins, in radians whatever the units of \code{x}, to fit
#'   the grouped log-likelihood of their counts, as
#'   \code{\link{wtpgn_loglik}} defines it: a single number from about
#'   \eqn{6.2832 \times 10^{-6}}{6.2832e-6} up to \eqn{\pi}{pi}.
#' @param bin_origin the centre of bin 0 when \code{bin_width} is a
#'   number: a single finite angle, in radians or of class
#'   \code{"circular"}; \code{NULL} (the default) for 0. With
#'   \code{"auto"} the bins are centred on the grid and it must be
#'   \code{NULL}.
#' @param radius a single non-negative number of radians (\code{Inf}
#'   allowed): for estimates with a cusp (shape at most 1), the search tries
#'   the location at every distinct sample angle less than \code{radius}
#'   away from its estimate. 0 turns this off for the main search; the
#'   default \eqn{\pi}{pi} covers the whole circle, since a cusp far from
#'   the first estimate can carry the likelihood.
#' @param tail_from as in \code{\link{dwtpgn}}: from 0 to 10000 for raw
#'   angles, from 1 to 10000 with \code{bin_width}, whose bin probabilities
#'   are those of \code{\link{pwtpgn}}.
#' @param threads the number of threads the search may use: a single whole
#'   number, at least 1; 1 runs serially. The result does not depend on
#'   it. \code{default_threads()} gives the option \code{pelorn.threads}
#'   when it is set, else half the logical cores (at least 1), which leaves
#'   room for the rest of the session.
#' @param screen how a large raw sample is searched: \code{"auto"} (the
#'   default) as \code{"summary"} for samples of more than 5000 raw
#'   angles and as \code{"exact"} otherwise; \code{"exact"} evaluates every
#'   angle at every stage of the search, at a cost that grows faster than
#'   the sample; \code{"summary"} finds the basin on the counts of the
#'   angles in fine bins of the turn (at most 1024 of them occupied), each at
#'   its centre, and then polishes the estimate on every angle (for a cusp,
#'   with the location tried at the data angles nearest the estimate), for
#'   samples of more than 1024 angles. The reported log-likelihood is that
#'   of every angle either way. See the section "Large samples".
#' @param na.rm logical: drop missing angles before fitting?
#' @param group,shared,data for joint fits of several groups: the group of
#'   each angle and the parameters shared by all groups, or a formula
#'   \code{angle ~ group} as \code{x} with the data frame holding its
#'   variables; \code{wtpgn_fit} then calls \code{\link{wtpgn_groups}},
#'   where they are described (\code{screen} is then \code{"auto"}).
#' @details
#' The log-likelihood is maximized over the location \eqn{\mu}, the two
#' log-rates \eqn{W = \log(p / \sigma)}{W = log(p / sigma)} and
#' \eqn{I = \log((1 - p) / \sigma)}{I = log((1 - p) / sigma)} of the sides
#' of increasing and decreasing angle, and \eqn{\log\beta}{log beta}, with
#' Nelder-Mead runs from many starting points (a grid built from the
#' circular mean and spread of the angles, and one-sided laws at the edges
#' of the largest empty arc; for grouped angles, points around the fullest
#' bin), the best few of which are polished. The search is confined to a
#' box: shapes from \code{shape_min} to 20 (50 for grouped angles), and
#' log-rates at most \eqn{\max(3 (1 - \log b) / b, 30)}{max(3 (1 - log b)
#' / b, 30)} in absolute value, with \eqn{b} the smaller of
#' \code{shape_min} and a held shape (60 for grouped angles); with the
#' default \code{shape_min = 0.5} that bound is 30 (about 99.1 for
#' \code{shape_min = 0.1}). When the shape
#' is searched, further searches hold it at \code{shape_min} and at 1.25
#' and 1.6 times \code{shape_min} (these two only while below 10), and
#' their results are polished with the shape free, so that estimates at small shapes are not missed;
#' an estimate at the upper bound of the shape is refitted with the shape
#' held there. For shapes at most 1 the density has a cusp at
#' \eqn{\mu}{mu} and the likelihood a kink at every sample angle, so
#' locations exactly at sample angles are tried as well (see
#' \code{radius}).
#'
#' The fit reports its progress through \pkg{progressr} when that package
#' is installed and the user asked for it (\code{progressr::handlers()} or
#' \code{progressr::with_progress()}; nothing is shown otherwise): its
#' search is one native call, so its start and its end. Profiles report
#' each shape, the bootstrap of \code{\link{wtpgn_gof}} each refit (or its
#' batch), batches each chunk. Progress never changes a result.
#'
#' The search is deterministic: the same sample and settings give the same
#' fit, bit for bit, whatever \code{threads} and R's random number state.
#' Fits are computed in native code that cannot be interrupted; they take
#' from a fraction of a second (a held shape above 1) to tens of seconds
#' for a few hundred angles with the shape searched, and more threads
#' shorten them. The default thread count comes from the option
#' \code{pelorn.threads}.
#'
#' \code{shape_min} matters: with the location on a sample angle, the
#' likelihood of raw angles grows without bound as the shape goes to 0,
#' by a spike of vanishing width on that angle over a flat background. A
#' small lower bound of the shape, not the data, then sets the estimate.
#' Below a shape of about 1/2 this happens for samples of every size; the
#' simulation study summarized in the vignette (\code{bench/defaults.R})
#' found 0.5 to be the smallest bound at which fits of continuous samples
#' from laws with shapes of 0.5 and more no longer end in spikes, which is
#' why it is the default. Smaller bounds stay available for laws with
#' sharper cusps, in particular for grouped angles, whose likelihood is
#' bounded (a bin's probability is at most 1). A fit whose shape ends at
#' its lower bound with the law narrower than the spacing of the data
#' (the scale of its wider side, \eqn{\sigma / \min(p, 1 - p)}{sigma /
#' min(p, 1 - p)}, below the smallest gap between distinct angles, or the
#' bin width) is marked
#' \code{degenerate}: \code{print} and \code{summary} say so and how to
#' avoid it, and it has no standard errors.
#'
#' \strong{Recorded angles.} Angles are often recorded on a grid: whole
#' degrees, 5 or 10 degrees, tenths of a degree, minutes of a day. With
#' \code{bin_width = "auto"}, a sample with ties whose angles all lie on a
#' division of the circle into \eqn{m}{m} equal steps (up to \eqn{m =
#' 36000}{m = 36000}, a hundredth of a degree), with some origin, after
#' conversion to radians (to within \eqn{10^{-9}}{1e-9} radians, far
#' above the rounding of the conversion), and with at least 5 distinct
#' values, is fitted as grouped angles: bins of the grid's step, centred
#' on its points, with the coarsest such grid. Each recorded value stands
#' for the interval of angles that were rounded to it, and the grouped
#' likelihood is the probability of those intervals; the raw likelihood
#' of tied values rewards a law that piles its mass on one of them. A
#' continuous sample has no ties and is fitted raw. \code{print} and
#' \code{summary} say in one line when a sample was grouped, and
#' \code{bin_width = "raw"} fits the raw values; a number sets bins of
#' one's own. \code{\link{wtpgn_profile}}, \code{\link{wtpgn_gof}},
#' \code{simulate} (whose samples are recorded on the same grid) and
#' \code{plot} follow the fit's choice.
#'
#' \strong{One-sided laws.} A law whose log-rates differ by more than
#' \eqn{\log 10^{12}}{log(1e12)} puts all but about \eqn{10^{-12}}{1e-12}
#' of its mass on one side of \eqn{\mu}{mu}: its density jumps at
#' \eqn{\mu}{mu}. Such a law can be the maximum for small or lopsided
#' samples (\code{p} then rounds to 0 or 1 and \code{sigma} is tiny;
#' \code{log_rates} keeps their precision). It is marked
#' \code{one_sided}; \code{print} and \code{summary} say so, and its
#' standard errors are not available (the location of a jump is estimated
#' at rate \eqn{1/n}{1/n}, and the weight sits at the edge of its range):
#' \code{vcov} returns \code{NaN} with the reason in attribute
#' \code{"reason"} and a warning, and \code{confint} warns. Its law is
#' then held by \code{log_rates} with \code{mu} and \code{beta}:
#' \code{fit$radians} has lost it (a weight of exactly 0 or 1 lies
#' outside the domain of \code{\link{dwtpgn}}), so give the fit itself
#' where the law is wanted. \code{dwtpgn(x, fit)}, \code{pwtpgn(q, fit)},
#' \code{qwtpgn(prob, fit)} and \code{rwtpgn(n, fit)} use the law as the
#' fit holds it (in radians counter-clockwise, the frame of
#' \code{fit$radians}), and so do \code{simulate},
#' \code{\link{wtpgn_gof}} and \code{\link{wtpgn_fit_batch}} with
#' \code{start = fit}; a law with \code{p} above 1/2 is used mirrored
#' (angle to minus angle), with \code{1 - p} formed from the log-rates.
#'
#' \strong{The weight's estimator.} For weakly concentrated samples (a
#' scale of a radian or so) of up to a few hundred angles, the plain
#' likelihood often has its maximum at a one-sided law: a ramp with a jump
#' at \eqn{\mu}{mu}, a sawtooth the data do not show, with a higher
#' likelihood than the law that drew them. The weight then meets the
#' spike problem of the shape at the edge of its range. As for the slant
#' of the skew-normal law (Azzalini and Arellano-Valle, 2013), the default
#' estimate maximizes a penalized log-likelihood instead,
#' \deqn{\ell(\theta) + c \log(4 p (1 - p)),}{l(theta) + c log(4 p (1 - p)),}
#' with \eqn{c = 1}{c = 1} (\code{penalty = 1}): the penalty is 0 at
#' \eqn{p = 1/2}{p = 1/2}, less than one unit of log-likelihood for
#' weights from 0.15 to 0.85, and grows without bound at the edges, like
#' the log of a Beta(2, 2) density for \eqn{p}{p}. The simulation study
#' summarized in the vignette (\code{bench/weight_study.R}) chose it among
#' the plain likelihood, penalties of strength 0.5, 1 and 2 and a bound on
#' the weight: over its two-sided laws it left no fit one-sided (the plain
#' likelihood: 47 \%, and up to 60 \% of the samples of one law), halved
#' the median error of the location, gave every fit its standard errors
#' (coverage of the 95 \% intervals 0.84, plain 0.74) and brought the
#' fitted law nearer the truth in Kuiper's distance. Its cost is at laws
#' with a real cliff (a weight of 0.01 with a steep side): their fitted
#' weight errs by about 0.05 where the plain fit's errs by 0.01, and the
#' fitted law lies a little farther from the truth (Kuiper's distance
#' 0.058 against 0.044 for 200 angles). A bound on the weight
#' does not help: its fits sit on the bound, the same ramps.
#' \code{penalty = "none"} gives the plain maximum likelihood, bit for bit
#' the fit of the registered native routine; \code{c(bound = eps)} holds
#' the weight within \eqn{[\epsilon, 1 - \epsilon]}{[eps, 1 - eps]} with no
#' penalty inside. The log-likelihood reported, and with it \code{logLik},
#' \code{AIC} and \code{BIC}, is always the plain one at the estimate;
#' \code{\link[=anova.wtpgn_fit]{anova}} refits penalized fits by plain
#' maximum likelihood so that its chi-squared reference holds, and
#' \code{print}, \code{summary} and \code{\link{wtpgn_compare}} say when
#' an estimate is penalized. \code{\link{wtpgn_profile}},
#' \code{\link{wtpgn_fit_batch}}, the bootstrap of \code{\link{wtpgn_gof}}
#' and \code{\link{wtpgn_compare}} use the same estimator.
#'
#' \strong{Angles of class "circular".} A fit of an object of class
#' \code{"circular"} reports in the object's frame: \code{mu} in its
#' units, measured from its zero in its rotation and reduced to one turn,
#' and \code{p} the weight of the side below \code{mu} in that rotation
#' (in a clockwise frame, \code{1 - p} of the law in radians
#' counter-clockwise); \code{sigma} stays in radians and \code{beta} has
#' no units. \code{coef}, \code{print}, \code{summary}, \code{vcov},
#' \code{confint}, \code{profile} and \code{plot} use that frame, and
#' \code{simulate} returns objects of class \code{"circular"} like the
#' sample. The law in the package's frame, which the functions
#' \code{\link{dwtpgn}} and the like take, is \code{fit$radians}; by
#' hand, with the object's zero \eqn{z}{z} (radians), its radians per unit
#' \eqn{u}{u} and \eqn{s = -1}{s = -1} for a clockwise rotation (else 1),
#' \eqn{\mu = z + s u \mu'}{mu = z + s u mu'} and \eqn{p = p'}{p = p'}, or
#' \eqn{1 - p'}{1 - p'} when clockwise.
#'
#' \code{logLik} gives the maximized log-likelihood with as many degrees of
#' freedom as free parameters (4, less one for a held shape and one for a
#' held weight), so that \code{\link{AIC}} and \code{\link{BIC}} apply; for
#' grouped angles it is the grouped log-likelihood without the multinomial
#' coefficient. \code{\link[=profile.wtpgn_fit]{profile}} gives the profile
#' log-likelihood over the shape.
#' @return
#' \code{wtpgn_fit} returns an object of class \code{"wtpgn_fit"}
#' (described below). A fit that finds no parameters with a finite log-likelihood warns; its
#' estimate is then no maximum (it is \code{NaN} if the fit failed
#' outright). \code{coef} returns \code{estimate},
#' \code{nobs} the number of angles, \code{logLik} an object of class
#' \code{"logLik"}; \code{print} and \code{plot} return the fit invisibly.
#' \code{summary} returns an object of class \code{"summary.wtpgn_fit"}
#' whose print method shows the estimates with what is held or at a bound,
#' the steepness of its sides (the log-rates), the log-likelihood with AIC
#' and BIC, the work of the
#' search, and a plain warning when the estimate lies on a bound of the
#' search box, a degenerate or one-sided law, and why standard errors are
#' not available. \code{simulate} returns a data frame of \code{nsim}
#' columns \code{sim_1}, \code{sim_2}, \dots, each a sample of
#' \code{nobs(fit)} angles from the fitted law (in radians, or of class
#' \code{"circular"} in the sample's frame; recorded on the sample's grid
#' when the fit grouped them on it), with the generator's state in
#' attribute \code{"seed"}.
#'
#' An object of class \code{"wtpgn_fit"} is a list with
#' \item{estimate}{the estimate, \code{c(mu, sigma, p, beta)}, with
#'   \code{mu} in \eqn{[0, 2\pi)}{[0, 2 pi)} radians, or in the frame of
#'   a sample of class \code{"circular"} (see Details).}
#' \item{radians}{the estimate as the law's functions take it: radians
#'   counter-clockwise from 0; the same as \code{estimate} for plain
#'   angles.}
#' \item{loglik}{the log-likelihood at the estimate.}
#' \item{log_rates}{\code{c(right = W, left = I)}, the log-rates of the
#'   estimate, from which \code{sigma} and \code{p} are derived.}
#' \item{at_bound}{logical, \code{c(beta_min, beta_max, rate)}: whether the
#'   searched shape ended at its lower bound (within a factor 1.000001) or
#'   at its upper bound (within 0.001\%), and whether a log-rate ended
#'   within 0.1\% of its bound. The shape flags are \code{FALSE} for a held
#'   shape.}
#' \item{degenerate}{logical: the shape at its lower bound with the
#'   scale of the law's wider side below \code{spacing}, a spike on one
#'   angle.}
#' \item{one_sided}{logical: the log-rates differ by more than
#'   \eqn{\log 10^{12}}{log(1e12)}, a law whose density jumps at
#'   \code{mu}.}
#' \item{spacing}{the smallest gap between distinct angles, or the bin
#'   width for grouped angles.}
#' \item{evaluations, n_starts}{the number of log-likelihood evaluations
#'   and of starting points that the fit used, over all its searches.}
#' \item{record}{the whole record of the native fit, twelve named numbers:
#'   the estimate, \code{loglik}, \code{evaluations}, \code{beta_at_min},
#'   \code{n_starts}, \code{beta_at_max}, \code{rate_at_bound} (flags as 0
#'   or 1) and the two log-rates.}
#' \item{n}{the number of angles.}
#' \item{df}{the number of free parameters.}
#' \item{beta_fixed}{the held shape, or \code{NULL}.}
#' \item{beta_bounds}{the range of shapes searched,
#'   \code{c(shape_min, 20)} or \code{c(shape_min, 50)}.}
#' \item{rate_bound}{the bound of the search on the absolute log-rates.}
#' \item{symmetric, bin_width, bin_origin, radius, tail_from, threads}{the settings
#'   of the fit (\code{bin_width} and \code{bin_origin}, in radians, are
#'   \code{NULL} for raw angles).}
#' \item{grid}{the grid the angles were recorded on,
#'   \code{list(steps, step, origin)} with \code{step} and \code{origin} in
#'   radians, or \code{NULL}.}
#' \item{grouping}{\code{"recorded"} for angles grouped on their grid,
#'   \code{"bins"} for bins of the caller's, \code{"raw"} for raw angles.}
#' \item{frame}{the \code{"circularp"} attribute of a sample of class
#'   \code{"circular"}, or \code{NULL}.}
#' \item{data}{the angles, in radians.}
#' \item{call}{the call.}
#' @references
#' Azzalini, A. and Arellano-Valle, R. B. (2013). Maximum penalized
#' likelihood estimation for skew-normal and skew-t distributions. Journal
#' of Statistical Planning and Inference, 143, 419--433.
#' @seealso
#' \code{\link{wtpgn_profile}} for fits over a grid of held shapes,
#' \code{\link{wtpgn_fit_batch}} for many samples, \code{\link{wtpgn_loglik}}
#' for the log-likelihood itself.
#' @section Large samples:
#' The search finds its basin from many starting points and with the shape
#' held at small values, tens of thousands of evaluations of the
#' log-likelihood, and for a cusp it tries the location at every data angle
#' near the estimate; over every angle that cost grows faster than the
#' sample (some 19 seconds for \eqn{10^4}{10^4} angles on 8 threads, and
#' 14 minutes for \eqn{10^5}{10^5}). With \code{screen = "summary"}, the
#' default for more than 5000 raw angles, those stages run on a summary:
#' the counts of the angles in bins of the turn, each at its centre, in the
#' finest of 1024, 2048, ..., 65536 bins that leaves at most 1024 of them
#' occupied, so that a concentrated sample is summarized as finely, relative
#' to its spread, as a wide one. Then the estimate is polished on every
#' angle, and a cusp's location tried at the four data angles nearest it,
#' where the exact maximum lies. On samples of 5000 to \eqn{10^5}{10^5}
#' angles, continuous, rounded, cusped, one-sided and concentrated
#' (\file{bench/screen_study.R}, summarized in the vignette), the optimum
#' found on the summary was that of the exact search to within
#' \eqn{3 \times 10^{-11}}{3e-11} of the objective, relative to its size,
#' and at
#' \eqn{10^5}{10^5} angles it took 4 to 17 seconds on 4 threads where the
#' exact search took 6 to 34 minutes on 6; from 5000 angles on, the
#' summary is the cheaper search. The reported log-likelihood is always
#' that of every angle.
#'
#' @section Numerical evaluation:
#' A fit evaluates the log-density once per distinct angle. For samples of
#' 34 distinct values or more, the terms of a side's wrap series after
#' its first, which depend on the angle only through its distance from
#' the location, come from a Chebyshev interpolant built once per
#' parameter set from the exact series at 9 to 65 distances (at most half
#' as many as there are values; sides that would need more, and narrow
#' sides of one term, are summed exactly). Every log-density is then
#' within \eqn{4 \times 10^{-15}}{4e-15} of the exact one relative to its
#' size, and within \eqn{10^{-15}}{1e-15} of the true value where it is
#' below 1 in size (measured over shapes from 0.1 to 20 and log-rates from
#' -5 to 99, against the exact sums and, where those are themselves
#' further off, against direct sums in extended precision); the search
#' may therefore stop at a point a rounding away from the one the exact
#' sums would give, but the reported
#' log-likelihood is always the exact one at the reported estimate, and
#' \code{\link{dwtpgn}}, \code{\link{wtpgn_loglik}} and the like are
#' exact.
#' @examples
#' set.seed(1)
#' x <- rwtpgn(100, mu = 1, sigma = 0.6, p = 0.35, beta = 1.5)
#'
#' ## the shape held at 2 and the weight at 1/2: a wrapped normal law
#' wn <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
#' wn
#' logLik(wn)
#' summary(wn)
#' head(simulate(wn, nsim = 2, seed = 1))
#'
#' ## missing angles are refused unless dropped
#' wtpgn_fit(c(x, NA), beta = 2, symmetric = TRUE, threads = 1, na.rm = TRUE)
#'
#' ## angles read to whole degrees are fitted as the degrees they stand for
#' deg <- round(x * 180 / pi) * pi / 180
#' wtpgn_fit(deg, beta = 2, symmetric = TRUE, threads = 1)
#' wtpgn_fit(deg, bin_width = "raw", beta = 2, symmetric = TRUE, threads = 1)
#'
#' \donttest{
#' ## all four parameters (some seconds)
#' fit <- wtpgn_fit(x, threads = 2)
#' fit
#' summary(fit)
#' coef(fit)
#' AIC(fit, wn)
#' wtpgn_loglik(x, fit$estimate[["mu"]], fit$estimate[["sigma"]],
#'              fit$estimate[["p"]], fit$estimate[["beta"]])
#' op <- par(mfrow = c(1, 2))
#' plot(fit)
#' plot(fit, type = "circle")
#' par(op)
#'
#' ## the same angles grouped in 10-degree bins, the shape held at its estimate
#' wtpgn_fit(x, bin_width = pi / 18, beta = fit$estimate[["beta"]], threads = 2)
#' }
#' @keywords distribution models
#' @order 1
#' @export
wtpgn_fit <- function(x, bin_width = "auto", bin_origin = NULL, symmetric = FALSE,
                      beta = NULL, shape_min = 0.5, penalty = 1, radius = pi,
                      tail_from = 64L, threads = default_threads(), na.rm = FALSE,
                      screen = "auto", group = NULL, shared = character(0), data = NULL) {
  call <- sys.call()
  if (inherits(x, "formula") || !is.null(group)) {
    names <- c(angle = deparse1(substitute(x)), group = deparse1(substitute(group)))
    return(fit_groups_call(x, group, shared, data, bin_width, bin_origin, symmetric, beta,
                           shape_min, penalty, radius, tail_from, threads, na.rm, names,
                           call))
  }
  na.rm <- as_flag(na.rm, "na.rm", call)
  frame <- angle_frame(x)
  x <- as_sample(x, "x", call, na.rm)
  if (!is.null(beta)) {
    beta <- as_positive_number(beta, "beta", call)
    if (beta < uniform_shape) {
      fail(call, "a held 'beta' must be at least ", uniform_shape, ": smaller shapes ",
           "all give the uniform law on the circle.")
    }
  }
  g <- grouping_of(x, bin_width, bin_origin, call)
  s <- fit_settings(shape_min, symmetric, g$bin_width, g$bin_origin, radius, tail_from,
                    threads, call, penalty, screen)
  fit_sample(x, s, beta, g, frame, call)
}

# The fit of the checked sample x with settings s, a held shape or NULL,
# the grouping g from grouping_of and the frame of the angles as given.
fit_sample <- function(x, s, beta, g, frame, call) {
  # The search is one native call, which reports nothing while it runs: the
  # progress is its start and its end.
  progress <- progress_steps(1L)
  progress(message = sprintf("fitting %d angles", length(x)), amount = 0)
  values <- native_fit(x, s, if (is.null(beta)) 0 else beta)
  progress(message = "fit done")
  warn_failed(values[[5L]], call)
  new_fit(values, x, s, beta, g, frame, call)
}

# The smallest shape searched by default. Below about 1/2 the likelihood of
# a law whose location sits on a sample angle grows without bound as the
# shape shrinks, so a smaller bound, not the data, would set the estimate
# (a spike on one angle); the simulation study in the vignette measured it.
default_shape_min <- 0.5

# A fit object from a native record, the sample, the checked settings s,
# the held shape, the grouping from grouping_of and the frame of the
# angles as given.
new_fit <- function(values, x, s, beta, g, frame, call) {
  r <- records_frame(values)
  radians <- c(mu = r$mu, sigma = r$sigma, p = r$p, beta = r$beta)
  at_bound <- c(beta_min = r$beta_at_min, beta_max = r$beta_at_max,
                rate = r$rate_at_bound)
  # The spacing of the data: a law narrower than it on both sides of its
  # location is a spike on one angle (or one bin), not a description of the
  # sample, whatever its shape: at the lower bound of the shape a spike that
  # the bound lets win, at any shape a pile of equal angles that the raw
  # likelihood rewards without bound. The wider side's scale,
  # 1 / exp(min(W, I)), is the law's width; sigma is not, as a one-sided law
  # has a tiny sigma and a wide side.
  spacing <- if (s$grouped) s$bin_width else smallest_gap(x)
  width <- exp(-min(r$log_rate_right, r$log_rate_left))
  structure(c(list(
    estimate = to_user_estimate(radians, frame),
    loglik = r$loglik,
    log_rates = c(right = r$log_rate_right, left = r$log_rate_left),
    at_bound = at_bound,
    degenerate = isTRUE(width < spacing),
    one_sided = isTRUE(abs(r$log_rate_right - r$log_rate_left) > one_sided_gap()),
    spacing = spacing,
    evaluations = r$evaluations,
    n_starts = r$n_starts,
    record = stats::setNames(values, record_fields),
    n = length(x),
    df = 4L - s$symmetric - !is.null(beta),
    screen = s$screen$choice,
    screen_values = screen_values_for(s, length(x))),
    fit_setting_fields(s, beta, g),
    list(data = x, frame = frame, radians = radians, call = call)
  ), class = "wtpgn_fit")
}

# The settings s of a fit, its held shape and its grouping g as the fit
# objects keep them.
fit_setting_fields <- function(s, beta, g) {
  list(beta_fixed = beta,
       beta_bounds = c(s$shape_min, s$beta_max),
       penalty = s$penalty[c("kind", "strength")],
       rate_bound = rate_bound(s, beta),
       symmetric = s$symmetric,
       bin_width = if (s$grouped) s$bin_width,
       bin_origin = if (s$grouped) s$bin_origin,
       grid = g$grid,
       grouping = g$way,
       radius = s$radius,
       tail_from = s$tail_from,
       threads = s$threads)
}

# The smallest gap between distinct angles around the circle; a whole turn
# for a sample of one distinct angle.
smallest_gap <- function(x) {
  u <- sort(unique(x %% two_pi))
  if (length(u) < 2L) return(two_pi)
  min(diff(c(u, u[1L] + two_pi)))
}
