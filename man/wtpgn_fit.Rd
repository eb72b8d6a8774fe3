\name{wtpgn_fit}
\alias{wtpgn_fit}
\alias{print.wtpgn_fit}
\alias{coef.wtpgn_fit}
\alias{logLik.wtpgn_fit}
\alias{nobs.wtpgn_fit}
\alias{summary.wtpgn_fit}
\alias{print.summary.wtpgn_fit}
\alias{simulate.wtpgn_fit}
\alias{default_threads}
\alias{plot.wtpgn_fit}
\title{Maximum-Likelihood Fit of the Wrapped Two-Piece Generalized Normal Law}
\description{
  Fits the wrapped two-piece generalized normal distribution to a sample of
  angles by maximum likelihood, from the angles themselves or from their
  counts in bins of equal width, with a global search over all four
  parameters or with the shape held, the weight held at 1/2, or both.
}
\usage{
wtpgn_fit(x, bin_width = NULL, bin_origin = 0, symmetric = FALSE,
          beta = NULL, shape_min = 0.1, radius = pi, tail_from = 64L,
          threads = default_threads(), na.rm = FALSE)
default_threads()

\method{print}{wtpgn_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{wtpgn_fit}(object, ...)
\method{print}{summary.wtpgn_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{simulate}{wtpgn_fit}(object, nsim = 1, seed = NULL, ...)
\method{coef}{wtpgn_fit}(object, ...)
\method{logLik}{wtpgn_fit}(object, ...)
\method{nobs}{wtpgn_fit}(object, ...)
\method{plot}{wtpgn_fit}(x, type = c("histogram", "circle"), breaks = 24L,
     col = "grey85", border = "grey40", curve_col = "#d95f02", lwd = 2,
     main = "Wrapped two-piece generalized normal fit", ...)
}
\arguments{
  \item{x}{for \code{wtpgn_fit}, the sample: a vector of at least one
    finite angle, numbers in radians or an object of class
    \code{"circular"} (see \code{\link{dwtpgn}}). Missing angles
    (\code{NA} or \code{NaN}) are an error that says how many there are,
    unless \code{na.rm = TRUE} drops them; infinite angles, and angles
    beyond \code{1e15} radians, which have no position on the circle to
    speak of, are always an error. For the methods, a fit (for \code{print.summary.wtpgn_fit}, its
    summary).}
  \item{beta}{\code{NULL} (the default) to estimate the shape, or a single
    finite number of at least 0.001 at which the shape is held.}
  \item{shape_min}{the smallest shape that the search considers: a single
    number from 0.001 (below which every law is the uniform one) to below
    20 (below 50 for grouped angles), the largest shape searched. The default 0.1 admits cusps far sharper than any
    data set needs while keeping the search (whose rate bound grows as
    the smallest shape shrinks) finite; raise it to exclude spikes. See
    Details.}
  \item{symmetric}{logical; if \code{TRUE} the two sides of the law have
    the same rate, that is the weight \code{p} is held at 1/2.}
  \item{bin_width}{\code{NULL} (the default) to fit the raw angles, or the
    width of the bins, in radians whatever the units of \code{x}, to fit
    the grouped log-likelihood of their counts, as
    \code{\link{wtpgn_loglik}} defines it: a single number from about
    \eqn{6.2832 \times 10^{-6}}{6.2832e-6} up to \eqn{\pi}{pi}.}
  \item{bin_origin}{the centre of bin 0 when \code{bin_width} is given: a
    single finite angle, in radians or of class \code{"circular"}.}
  \item{radius}{a single non-negative number of radians (\code{Inf}
    allowed): for estimates with a cusp (shape at most 1), the search tries
    the location at every distinct sample angle less than \code{radius}
    away from its estimate. 0 turns this off for the main search; the
    default \eqn{\pi}{pi} covers the whole circle, since a cusp far from
    the first estimate can carry the likelihood.}
  \item{tail_from}{as in \code{\link{dwtpgn}}: from 0 to 10000 for raw
    angles, from 1 to 10000 with \code{bin_width}, whose bin probabilities
    are those of \code{\link{pwtpgn}}.}
  \item{threads}{the number of threads the search may use: a single whole
    number, at least 1; 1 runs serially. The result does not depend on
    it. \code{default_threads()} gives the option \code{pelorn.threads}
    when it is set, else half the logical cores (at least 1), which leaves
    room for the rest of the session.}
  \item{na.rm}{logical: drop missing angles before fitting?}
  \item{nsim}{the number of samples to simulate.}
  \item{seed}{\code{NULL}, or an integer for \code{\link{set.seed}}
    before simulating (the generator's state is restored afterwards), as
    in \code{\link[stats]{simulate}}.}
  \item{digits}{the number of significant digits to print.}
  \item{object}{a fit.}
  \item{type}{\code{"histogram"} for a histogram of the angles on
    \eqn{[0, 2\pi)}{[0, 2 pi)} with the fitted density, or
    \code{"circle"} for a rose diagram with the fitted density around the
    circle.}
  \item{breaks}{for raw angles, the number of bins of the plot, of equal
    width from 0; grouped angles are shown in the bins of the fit.}
  \item{col, border}{the fill and border colours of the bins.}
  \item{curve_col, lwd}{colour and width of the fitted density.}
  \item{main}{the title of the plot.}
  \item{\dots}{further graphical parameters for the plot (passed to
    \code{\link{plot}} for the histogram and to \code{\link{title}} for
    the rose diagram); unused by the other methods.}
}
\details{
  The log-likelihood is maximized over the location \eqn{\mu}, the two
  log-rates \eqn{W = \log(p / \sigma)}{W = log(p / sigma)} and
  \eqn{I = \log((1 - p) / \sigma)}{I = log((1 - p) / sigma)} of the sides
  of increasing and decreasing angle, and \eqn{\log\beta}{log beta}, with
  Nelder-Mead runs from many starting points (a grid built from the
  circular mean and spread of the angles, and one-sided laws at the edges
  of the largest empty arc; for grouped angles, points around the fullest
  bin), the best few of which are polished. The search is confined to a
  box: shapes from \code{shape_min} to 20 (50 for grouped angles), and
  log-rates at most \eqn{\max(3 (1 - \log b) / b, 30)}{max(3 (1 - log b)
  / b, 30)} in absolute value, with \eqn{b} the smaller of
  \code{shape_min} and a held shape (60 for grouped angles); with the
  default \code{shape_min = 0.1} that bound is about 99.1. When the shape
  is searched, further searches hold it at \code{shape_min} and at 1.25
  and 1.6 times \code{shape_min} (these two only while below 10), and
  their results are polished with the shape free, so that estimates at small shapes are not missed;
  an estimate at the upper bound of the shape is refitted with the shape
  held there. For shapes at most 1 the density has a cusp at
  \eqn{\mu}{mu} and the likelihood a kink at every sample angle, so
  locations exactly at sample angles are tried as well (see
  \code{radius}).

  The search is deterministic: the same sample and settings give the same
  fit, bit for bit, whatever \code{threads} and R's random number state.
  Fits are computed in native code that cannot be interrupted; they take
  from a fraction of a second (a held shape above 1) to tens of seconds
  for a few hundred angles with the shape searched, and more threads
  shorten them. The default thread count comes from the option
  \code{pelorn.threads}.

  \code{shape_min} matters: as the shape goes to 0 the law can place a
  spike of vanishing width at one sample angle, and for small samples
  that may be the largest likelihood in the box although it describes the
  data badly. The shape then ends at its lower bound. Likewise, a law with
  one side of nearly infinite rate (a one-sided law, all the sample on the
  other side of \eqn{\mu}{mu}) can be the maximum for small or lopsided
  samples: its log-rate reaches the bound, or \code{p} is so near 0 or 1
  that it rounds to it and \code{sigma} is tiny. Such estimates are marked
  in \code{at_bound} and by \code{print}; \code{log_rates} keeps their
  precision where \code{p} has lost it.

  \code{logLik} gives the maximized log-likelihood with as many degrees of
  freedom as free parameters (4, less one for a held shape and one for a
  held weight), so that \code{\link{AIC}} and \code{\link{BIC}} apply; for
  grouped angles it is the grouped log-likelihood without the multinomial
  coefficient. \code{\link[=profile.wtpgn_fit]{profile}} gives the profile
  log-likelihood over the shape.
}
\value{
  \code{wtpgn_fit} returns an object of class \code{"wtpgn_fit"}, a list
  with
  \item{estimate}{the estimate, \code{c(mu, sigma, p, beta)}, with
    \code{mu} in \eqn{[0, 2\pi)}{[0, 2 pi)} radians.}
  \item{loglik}{the log-likelihood at the estimate.}
  \item{log_rates}{\code{c(right = W, left = I)}, the log-rates of the
    estimate, from which \code{sigma} and \code{p} are derived.}
  \item{at_bound}{logical, \code{c(beta_min, beta_max, rate)}: whether the
    searched shape ended at its lower bound (within a factor 1.000001) or
    at its upper bound (within 0.001\%), and whether a log-rate ended
    within 0.1\% of its bound. The shape flags are \code{FALSE} for a held
    shape.}
  \item{evaluations, n_starts}{the number of log-likelihood evaluations
    and of starting points that the fit used, over all its searches.}
  \item{record}{the whole record of the native fit, twelve named numbers:
    the estimate, \code{loglik}, \code{evaluations}, \code{beta_at_min},
    \code{n_starts}, \code{beta_at_max}, \code{rate_at_bound} (flags as 0
    or 1) and the two log-rates.}
  \item{n}{the number of angles.}
  \item{df}{the number of free parameters.}
  \item{beta_fixed}{the held shape, or \code{NULL}.}
  \item{beta_bounds}{the range of shapes searched,
    \code{c(shape_min, 20)} or \code{c(shape_min, 50)}.}
  \item{rate_bound}{the bound of the search on the absolute log-rates.}
  \item{symmetric, bin_width, bin_origin, radius, tail_from, threads}{the settings
    of the fit (\code{bin_width} and \code{bin_origin} are \code{NULL} for
    raw angles).}
  \item{data}{the angles, in radians.}
  \item{call}{the call.}

  A fit that finds no parameters with a finite log-likelihood warns; its
  estimate is then no maximum (it is \code{NaN} if the fit failed
  outright). \code{coef} returns \code{estimate},
  \code{nobs} the number of angles, \code{logLik} an object of class
  \code{"logLik"}; \code{print} and \code{plot} return the fit invisibly.
  \code{summary} returns an object of class \code{"summary.wtpgn_fit"}
  whose print method shows the estimates with what is held or at a bound,
  the log-rates, the log-likelihood with AIC and BIC, the work of the
  search, and a plain warning when the estimate lies on a bound of the
  search box. \code{simulate} returns a data frame of \code{nsim}
  columns \code{sim_1}, \code{sim_2}, \dots, each a sample of
  \code{nobs(fit)} angles in radians from the fitted law, with the
  generator's state in attribute \code{"seed"}.
}
\seealso{\code{\link{wtpgn_profile}} for fits over a grid of held shapes,
  \code{\link{wtpgn_fit_batch}} for many samples, \code{\link{wtpgn_loglik}}
  for the log-likelihood itself.}
\examples{
set.seed(1)
x <- rwtpgn(100, mu = 1, sigma = 0.6, p = 0.35, beta = 1.5)

## the shape held at 2 and the weight at 1/2: a wrapped normal law
wn <- wtpgn_fit(x, beta = 2, symmetric = TRUE, threads = 1)
wn
logLik(wn)
summary(wn)
head(simulate(wn, nsim = 2, seed = 1))

## missing angles are refused unless dropped
wtpgn_fit(c(x, NA), beta = 2, symmetric = TRUE, threads = 1, na.rm = TRUE)

\donttest{
## all four parameters (some seconds)
fit <- wtpgn_fit(x, threads = 2)
fit
summary(fit)
coef(fit)
AIC(fit, wn)
wtpgn_loglik(x, fit$estimate[["mu"]], fit$estimate[["sigma"]],
             fit$estimate[["p"]], fit$estimate[["beta"]])
op <- par(mfrow = c(1, 2))
plot(fit)
plot(fit, type = "circle")
par(op)

## the same angles grouped in 10-degree bins
wtpgn_fit(x, bin_width = pi / 18, threads = 2)
}
}
\keyword{distribution}
\keyword{models}
