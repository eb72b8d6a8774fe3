\name{wtpgn_loglik}
\alias{wtpgn_loglik}
\title{Log-Likelihood of a Sample of Angles}
\description{
  The log-likelihood of a sample of angles under the wrapped two-piece
  generalized normal distribution with given parameters.
}
\usage{
wtpgn_loglik(x, mu, sigma, p, beta, tail_from = 64L)
}
\arguments{
  \item{x}{vector of angles: numbers in radians, or an object of class
    \code{"circular"} (see \code{\link{dwtpgn}}).}
  \item{mu}{location: a single finite angle, in radians or of class
    \code{"circular"}.}
  \item{sigma}{scale: a single positive finite number.}
  \item{p}{weight: a single number in \eqn{(0, 1)}.}
  \item{beta}{shape: a single positive finite number.}
  \item{tail_from}{as in \code{\link{dwtpgn}}.}
}
\details{
  The value is \code{sum(dwtpgn(x, mu, sigma, p, beta, log = TRUE))},
  computed in one pass without forming the vector of log-densities, and
  accurate where the densities underflow. It is 0 for an empty sample.
  Missing values propagate as in \code{\link{sum}}: an \code{NA} in
  \code{x} or in a parameter gives \code{NA}, a \code{NaN} (and no
  \code{NA}) gives \code{NaN}. Parameters outside their domain and
  infinite angles give \code{NaN} with a warning, as the density does.
}
\value{A single number.}
\seealso{\code{\link{dwtpgn}}}
\examples{
set.seed(2)
x <- rwtpgn(200, mu = 1, sigma = 0.6, p = 0.35, beta = 1.4)
wtpgn_loglik(x, 1, 0.6, 0.35, 1.4)
sum(dwtpgn(x, 1, 0.6, 0.35, 1.4, log = TRUE))

## a profile over the location
mus <- seq(0, 2, by = 0.25)
sapply(mus, function(m) wtpgn_loglik(x, m, 0.6, 0.35, 1.4))
}
\keyword{distribution}
