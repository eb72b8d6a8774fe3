\name{wtpgn_profile}
\alias{wtpgn_profile}
\alias{profile.wtpgn_fit}
\alias{confint.wtpgn_profile}
\alias{plot.wtpgn_profile}
\title{Profile Log-Likelihood over the Shape}
\description{
  Fits of the wrapped two-piece generalized normal law to one sample with
  the shape held at each of a set of values, the other parameters
  estimated: the profile log-likelihood of the shape, with the interval it
  gives.
}
\usage{
wtpgn_profile(x, beta = NULL, bin_width = NULL, bin_origin = 0,
              symmetric = FALSE, shape_min = 0.1, radius = pi, tail_from = 64L,
              threads = default_threads(), na.rm = FALSE, n = 15L)

\method{profile}{wtpgn_fit}(fitted, beta = NULL, n = 15L, threads = fitted$threads, ...)
\method{confint}{wtpgn_profile}(object, parm = "beta", level = 0.95, ...)
\method{plot}{wtpgn_profile}(x, level = 0.95, xlab = "shape beta (log scale)",
     ylab = "profile log-likelihood", main = NULL, ...)
}
\arguments{
  \item{x}{for \code{wtpgn_profile}, the sample, as in
    \code{\link{wtpgn_fit}}; for \code{plot}, a profile.}
  \item{beta}{the shapes at which the shape is held, one fit each: a
    vector of finite numbers of at least 0.001. \code{NULL} (the default) chooses
    \code{n} shapes around the estimated shape: \code{wtpgn_profile}
    first fits the sample with the shape searched (see Details).}
  \item{shape_min, symmetric, bin_width, bin_origin, radius, tail_from, na.rm}{as
    in \code{\link{wtpgn_fit}}. Held shapes may lie outside the range
    that \code{shape_min} sets; it only sets the bound of the log-rates.}
  \item{threads}{the number of threads the fits may use; the fits of
    different shapes run at the same time. The result does not depend on
    it. The default of \code{profile} is the fit's own.}
  \item{fitted}{a fit from \code{\link{wtpgn_fit}}.}
  \item{n}{the number of shapes when \code{beta} is \code{NULL}: a whole
    number from 2 to 1000.}
  \item{object}{a profile.}
  \item{parm}{the parameter of the interval: only \code{"beta"}.}
  \item{level}{the confidence level, between 0 and 1; for \code{plot},
    the level whose cut is drawn, or \code{NULL} for none.}
  \item{xlab, ylab, main}{labels and title of the plot.}
  \item{\dots}{for \code{plot}, further graphical parameters passed to
    \code{\link{plot}}; unused otherwise.}
}
\details{
  Each fit is the fit that \code{wtpgn_fit(x, beta = beta[k], ...)} makes
  with the same settings, the same bit for bit. \code{profile} profiles a
  fit with the fit's own sample and settings, and
  \code{wtpgn_profile(x)} without \code{beta} is \code{profile(wtpgn_fit(x))}.
  Without \code{beta} the shapes are \code{n} values equally spaced on the log scale from a
  quarter to four times the estimated shape, within the searched range
  \code{fitted$beta_bounds} (or down to a held shape below it). A fit
  that estimated the shape is the maximum of its profile, and is kept
  with it (attribute \code{"maximum"}). Fifteen shapes over a factor of
  16 resolve the 95\% interval of a sample of a hundred angles or more
  with room on both sides; smaller samples can have wider intervals,
  for which a wider \code{beta} grid is given by hand.

  \code{confint} gives the profile-likelihood interval of the shape: the
  shapes whose profile log-likelihood is within
  \code{qchisq(level, 1) / 2} of the maximum (that of the fit, when the
  profile has it, else the largest of the profile), found by linear
  interpolation in \eqn{\log\beta}{log beta} between the shapes of the
  profile on either side of the maximum. An end that the profile does not
  reach within its shapes is \code{NA}, with a warning; a wider grid
  finds it. Fits that failed are left out.

  Small samples often have one-sided or spiked maxima at some shapes (see
  \code{\link{wtpgn_fit}}); the column \code{rate_at_bound} marks the
  fits whose log-rate reached its bound.
}
\value{
  \code{wtpgn_profile} and \code{profile} return a data frame of class
  \code{c("wtpgn_profile", "data.frame")}, one row per shape, in the order
  of \code{beta}, with columns \code{beta} (the held shapes as given),
  \code{mu}, \code{sigma}, \code{p} (the estimates), \code{loglik},
  \code{rate_at_bound}, \code{log_rate_right}, \code{log_rate_left},
  \code{evaluations} and \code{n_starts} (as in \code{\link{wtpgn_fit}}).
  Fits that failed warn and have \code{NaN} values. \code{confint}
  returns a matrix with one row, \code{"beta"}, and the two ends of the
  interval as columns; \code{plot} returns the profile invisibly.
}
\seealso{\code{\link{wtpgn_fit}}}
\examples{
set.seed(1)
x <- rwtpgn(60, mu = 1, sigma = 0.6, p = 0.35, beta = 2.5)
prof <- wtpgn_profile(x, beta = c(1.5, 2, 3, 5, 8), shape_min = 1, threads = 1)
prof[c("beta", "mu", "sigma", "p", "loglik")]
\donttest{
## around a fit (some seconds)
fit <- wtpgn_fit(x, threads = 2)
prof <- profile(fit)
confint(prof)
plot(prof)
}
}
\keyword{models}
