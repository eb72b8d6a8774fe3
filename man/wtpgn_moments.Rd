\name{wtpgn_moments}
\alias{wtpgn_moments}
\alias{wtpgn_decay}
\alias{print.wtpgn_moments}
\title{Trigonometric Moments of the Wrapped Law and Their Decay}
\description{
  The trigonometric moments \eqn{\rho_k = E[e^{ik\Theta}]}{rho_k = E[exp(i k Theta)]}
  of the wrapped two-piece generalized normal law, the circular summary
  built from the first two, and the constants of their algebraic decay
  \eqn{|\rho_k| \approx \kappa k^{-(\beta + 1)}}{|rho_k| ~ kappa k^-(beta + 1)}.
}
\usage{
wtpgn_moments(k = 1:2, mu = 0, sigma = 1, p = 0.5, beta = 2, tol = 1e-14)
wtpgn_decay(sigma = 1, p = 0.5, beta = 2)
\method{print}{wtpgn_moments}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
  \item{k}{the orders: a vector of whole numbers (0 gives 1, \eqn{-k} the
    conjugate of order \eqn{k}).}
  \item{mu, sigma, p, beta}{the law, as in \code{\link{dwtpgn}}: single
    numbers for \code{wtpgn_moments} (\code{mu} in radians or of class
    \code{"circular"}); recycled vectors for \code{wtpgn_decay}.}
  \item{tol}{the relative accuracy asked of each moment, as in
    \code{\link{tpgn_cf}}.}
  \item{x}{an object from \code{wtpgn_moments}.}
  \item{digits}{the number of significant digits to print.}
  \item{\dots}{unused.}
}
\details{
  Wrapping leaves \eqn{e^{ikX}}{exp(i k X)} unchanged for whole \eqn{k}, so
  \eqn{\rho_k} is the characteristic function of the law on the line at
  \eqn{k} (computed by the contour method of \code{\link{tpgn_cf}}).

  The summary uses the usual definitions (Fisher, 1993, section 2.3), with
  \eqn{\rho_1 = R_1 e^{i\mu_1}}{rho_1 = R1 exp(i mu1)} and
  \eqn{\rho_2 = R_2 e^{i\mu_2}}{rho_2 = R2 exp(i mu2)}:
  mean direction \eqn{\mu_1}{mu1} in \eqn{[0, 2\pi)}{[0, 2 pi)}; mean
  resultant length \eqn{R_1}{R1}; circular variance \eqn{V = 1 - R_1}{V = 1 - R1};
  circular standard deviation \eqn{\sqrt{-2 \log R_1}}{sqrt(-2 log R1)};
  skewness \eqn{R_2 \sin(\mu_2 - 2\mu_1) / V^{3/2}}{R2 sin(mu2 - 2 mu1) / V^(3/2)};
  kurtosis \eqn{(R_2 \cos(\mu_2 - 2\mu_1) - R_1^4) / V^2}{(R2 cos(mu2 - 2 mu1) - R1^4) / V^2}.

  The density has a cusp of order \eqn{\beta}{beta} at the location, which
  sets how fast the moments fall: \code{wtpgn_decay} gives
  \eqn{\kappa}{kappa} and the exponent \eqn{\beta + 1}{beta + 1} in closed
  form. \eqn{\kappa = 0}{kappa = 0} for an even whole shape with
  \eqn{p = 1/2} (the normal-like symmetric kernel), whose moments fall
  faster than any power.
}
\section{Domain and accuracy}{
  The moments are computed for shapes from 0.001 to 1000, with the
  accuracy of \code{\link{tpgn_cf}}. Below 0.001 they are those of the
  uniform law, 0 for every order but 0, as the density there is the
  uniform one (see \code{\link{dwtpgn}}); above 1000 they are \code{NaN}
  with a warning.
}
\value{
  \code{wtpgn_moments} returns an object of class \code{"wtpgn_moments"},
  a list with \code{rho}, the complex moments named by their orders;
  \code{summary}, the six numbers above; and \code{law}, the parameters.
  \code{wtpgn_decay} returns \code{c(kappa, exponent)} for one law, or a
  matrix with those columns and a row per law; invalid parameters give
  \code{NaN} with a warning.
}
\references{
  Fisher, N. I. (1993) \emph{Statistical Analysis of Circular Data}.
  Cambridge University Press.
}
\seealso{\code{\link{tpgn_cf}}, \code{\link{dwtpgn}}}
\examples{
m <- wtpgn_moments(1:4, mu = 1, sigma = 0.8, p = 0.3, beta = 1.5)
m
m$summary[["mean_direction"]]
## the decay of the moments of a cusped law
d <- wtpgn_decay(sigma = 0.8, p = 0.3, beta = 0.7)
k <- c(10, 40, 160)
Mod(wtpgn_moments(k, 1, 0.8, 0.3, 0.7)$rho) * k^d[["exponent"]] / d[["kappa"]]
}
\keyword{distribution}
