\name{wtpgn_fit_batch}
\alias{wtpgn_fit_batch}
\alias{print.wtpgn_batch}
\title{Fits of Many Samples}
\description{
  Fits the wrapped two-piece generalized normal law to many samples of
  the same size, each from the same starting point, and summarizes the
  spread of the estimates, as in a simulation study of the estimator.
}
\usage{
wtpgn_fit_batch(samples, start, bin_width = NULL, bin_origin = 0,
                symmetric = FALSE, shape_min = 0.1, radius = pi,
                tail_from = 64L, threads = default_threads())

\method{print}{wtpgn_batch}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
  \item{samples}{the samples: a numeric matrix with one sample per column, such
    as \code{replicate} makes, or a list (or data frame) of samples of
    equal length. Angles are in radians, or of class \code{"circular"}
    for the elements of a list; missing and infinite values are refused.}
  \item{start}{the starting point of every search and the reference of
    the location's spread: \code{c(mu, sigma, p, beta)}, unnamed in this
    order or named, or a fit from \code{\link{wtpgn_fit}} (its estimate).
    With \code{symmetric = TRUE} its weight is taken as 1/2.}
  \item{shape_min, symmetric, bin_width, bin_origin, radius, tail_from}{as
    in \code{\link{wtpgn_fit}}; the shape is always searched.}
  \item{threads}{the number of threads; each fits whole samples, one after
    the other. The result does not depend on it.}
  \item{x}{a batch, for \code{print}.}
  \item{digits}{the number of significant digits to print.}
  \item{\dots}{unused.}
}
\details{
  The main search of each fit starts from \code{start} and three points
  jittered around it with random numbers of its own, seeded with 5000
  plus the sample's index from 0: a sample's fit depends only on the
  sample, its position and the settings, not on \code{threads} or on R's
  random number state. It is therefore not the fit that
  \code{\link{wtpgn_fit}} makes of the same sample, whose main search
  takes its starting points from the data, although both usually find
  the same maximum. Otherwise the search is that of
  \code{\link{wtpgn_fit}}.

  The spread of the location is that of its error on the circle,
  \code{mu - start[["mu"]]} reduced to \eqn{[-\pi, \pi]}{[-pi, pi]}, so
  that estimates on either side of 0 count as near each other; the other
  spreads are plain standard deviations. A spread is \code{NaN} for fewer
  than two samples, and for any sample whose fit failed.
}
\value{
  An object of class \code{"wtpgn_batch"}, a list with
  \item{estimates}{a data frame with one row per sample and the columns
    \code{mu}, \code{sigma}, \code{p}, \code{beta}, \code{loglik},
    \code{beta_at_min}, \code{beta_at_max}, \code{rate_at_bound} (the
    flags of \code{at_bound} in \code{\link{wtpgn_fit}}),
    \code{log_rate_right}, \code{log_rate_left}, \code{evaluations} and
    \code{n_starts}.}
  \item{summary}{five numbers: \code{sd_mu}, \code{sd_sigma},
    \code{sd_p} and \code{sd_beta}, the sample standard deviations of
    the estimates, that of \code{mu} taken of its error on the circle;
    and \code{beta_below_1}, the share of the fits whose shape is below 1
    (whose density has a cusp), \code{NaN} without samples.}
  \item{start}{the six numbers the searches started from: the four
    parameters and the two log-rates.}
  \item{n}{the number of angles in each sample.}
  \item{call}{the call.}
  \code{print} shows the first estimates and the summary, and returns the
  batch invisibly.
}
\seealso{\code{\link{wtpgn_fit}}}
\examples{
set.seed(1)
sims <- replicate(4, rwtpgn(40, mu = 6, sigma = 0.5, p = 0.5, beta = 2))
batch <- wtpgn_fit_batch(sims, start = c(mu = 6, sigma = 0.5, p = 0.5, beta = 2),
                         shape_min = 1.2, threads = 2)
batch
batch$summary
}
\keyword{models}
