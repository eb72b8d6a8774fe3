\name{wtpgn_info}
\alias{wtpgn_info}
\alias{vcov.wtpgn_fit}
\alias{confint.wtpgn_fit}
\title{Information Matrix, Covariance and Standard Errors}
\description{
  The expected (Fisher) information per observation of the wrapped
  two-piece generalized normal law in its parameters
  \eqn{(\mu, \sigma, p, \beta)}{(mu, sigma, p, beta)}, the covariance of
  the maximum-likelihood estimate from \code{n} observations and the
  standard errors; and, for fits, \code{vcov} and Wald or profile
  intervals.
}
\usage{
wtpgn_info(mu, sigma, p, beta, n = 1, fixed_p = FALSE, nodes = 2000L,
           tail_from = 64L)
\method{vcov}{wtpgn_fit}(object, nodes = 2000L, ...)
\method{confint}{wtpgn_fit}(object, parm, level = 0.95,
        method = c("wald", "profile"), ...)
}
\arguments{
  \item{mu, sigma, p, beta}{the law: single numbers as in
    \code{\link{dwtpgn}}.}
  \item{n}{the number of observations the covariance is for.}
  \item{fixed_p}{logical: hold the weight (leave it out of the matrices)?}
  \item{nodes}{the number of quadrature nodes over one period, from 2 to
    \code{1e5} (an odd number is raised by one); see Details for the
    default.}
  \item{tail_from}{as in \code{\link{dwtpgn}}.}
  \item{object}{a fit from \code{\link{wtpgn_fit}}.}
  \item{parm}{the parameters of the intervals, by name; by default every
    free parameter (\code{"beta"} for \code{method = "profile"}).}
  \item{level}{the confidence level.}
  \item{method}{\code{"wald"}: estimate \eqn{\pm}{+-} normal quantile
    times standard error; \code{"profile"}: the profile-likelihood
    interval of the shape, from \code{\link[=profile.wtpgn_fit]{profile}}
    (further arguments go there).}
  \item{\dots}{for \code{confint} with \code{method = "profile"}, passed
    to \code{profile}; unused otherwise.}
}
\details{
  The information is the integral over one period of the outer product of
  the score with itself, weighted by the density. The score is taken by
  central finite differences of the log-density, and the integral by a
  midpoint rule in a sinh-transformed angle that crowds the nodes near the
  location, where the density has its cusp.

  \code{vcov} evaluates the information at the estimate, keeps the rows
  and columns of the free parameters (a symmetric fit holds \code{p}, a
  fit with a given shape holds \code{beta}), inverts it and divides by the
  number of angles.

  The default of 2000 nodes comes from a study of the largest error of
  the information, relative to \eqn{\sqrt{J_{ii} J_{jj}}}{sqrt(J_ii J_jj)},
  against 64000 nodes: the error falls as the square of the node count,
  and at 2000 nodes it is below \eqn{10^{-6}}{1e-6} for shapes of 1.5
  and above (\eqn{\sigma}{sigma} from 0.3 to 2.5, \eqn{p}{p} from 0.2 to
  0.7), \eqn{7 \times 10^{-6}}{7e-6} at \eqn{\beta = 1.2}{beta = 1.2} and
  0.4\% at \eqn{\beta = 0.8}{beta = 0.8}, where the cusp slows the
  convergence; one call takes about 3 to 25 ms there (70 ms at
  \eqn{\beta = 0.8}{beta = 0.8}). That is far below the sampling error of
  any standard error; more nodes refine cusped laws.

  The theory behind these numbers fails in places, and the results then
  say so rather than look trustworthy: for shapes at most 1/2 the
  information about the location is not finite (the score of the location
  is not square-integrable at the cusp), so its numerical value only grows
  with \code{nodes} and the location's standard error means nothing; for
  an estimate on a bound of the search (a shape at its bound, a log-rate
  at its bound) the normal approximation does not hold; and grouped data
  carry less information than the ungrouped angles used here. \code{summary}
  of a fit prints these caveats beside its standard errors, and Wald
  intervals warn.
}
\section{Domain and accuracy}{
  The information is computed for shapes from \code{1e-300} to 1000; for
  other shapes, and where the quadrature over the nodes fails (laws far
  narrower than the spacing of the nodes), its entries are \code{NaN}
  with a warning.
}
\value{
  \code{wtpgn_info} returns a list with \code{information} and
  \code{covariance}, matrices with rows and columns named \code{mu},
  \code{sigma}, \code{p}, \code{beta} (without \code{p} when
  \code{fixed_p}), and \code{se}, the named standard errors. \code{vcov}
  returns the covariance matrix of the free parameters, \code{confint} a
  matrix with a row per parameter and the two ends as columns.
}
\seealso{\code{\link{wtpgn_fit}}}
\examples{
wtpgn_info(mu = 1, sigma = 0.6, p = 0.35, beta = 1.8, n = 200)$se
set.seed(1)
x <- rwtpgn(150, mu = 1, sigma = 0.6, p = 0.35, beta = 2)
fit <- wtpgn_fit(x, beta = 2, threads = 1)
vcov(fit)
confint(fit)
}
\keyword{models}
