\name{wtpgn_loglik}
\alias{wtpgn_loglik}
\title{Log-Likelihood of a Sample of Angles}
\description{
  The log-likelihood of a sample of angles under the wrapped two-piece
  generalized normal distribution with given parameters, from the angles
  themselves or from their counts in bins of equal width (grouped data).
}
\usage{
wtpgn_loglik(x, mu, sigma, p, beta, tail_from = 64L, bin_width = NULL,
             bin_origin = 0)
}
\arguments{
  \item{x}{vector of angles: numbers in radians, or an object of class
    \code{"circular"} (see \code{\link{dwtpgn}}).}
  \item{mu}{location: a single finite angle, in radians or of class
    \code{"circular"}.}
  \item{sigma}{scale: a single positive finite number.}
  \item{p}{weight: a single number in \eqn{(0, 1)}.}
  \item{beta}{shape: a single positive finite number.}
  \item{tail_from}{as in \code{\link{dwtpgn}}: from 0 to 10000 for raw
    angles, from 1 to 10000 with \code{bin_width}, whose bin probabilities
    are those of \code{\link{pwtpgn}}.}
  \item{bin_width}{\code{NULL} (the default) for the log-likelihood of the
    raw angles, or the width \eqn{w} of the bins, in radians whatever the
    units of \code{x}, for the grouped log-likelihood: a single number
    from about \eqn{6.2832 \times 10^{-6}}{6.2832e-6} (a million bins) up
    to \eqn{\pi}{pi} (2 bins).}
  \item{bin_origin}{the centre of bin 0 when \code{bin_width} is given: a
    single finite angle, in radians or of class \code{"circular"}.}
}
\details{
  Without \code{bin_width} the value is
  \code{sum(dwtpgn(x, mu, sigma, p, beta, log = TRUE))}, computed in one
  pass without forming the vector of log-densities, and accurate where the
  densities underflow. It is 0 for an empty sample. Missing values
  propagate as in \code{\link{sum}}: an \code{NA} in \code{x} or in a
  parameter gives \code{NA}, a \code{NaN} (and no \code{NA}) gives
  \code{NaN}. Parameters outside their domain (see \code{\link{dwtpgn}}),
  and infinite angles or angles beyond \code{1e15} radians, give \code{NaN}
  with a warning, as the density does.

  With \code{bin_width} \eqn{w} the angles are grouped into
  \eqn{m = }\code{trunc(2 * pi / w + 0.5)} bins, the nearest whole
  number to \eqn{2\pi / w}{2 pi / w} with halves rounded up. Bin
  \eqn{k = 0, \dots, m - 1} is the arc of length \eqn{w} centred at
  \code{bin_origin} \eqn{+ k w}, that is from
  \code{bin_origin} \eqn{+ k w - w/2} to
  \code{bin_origin} \eqn{+ k w + w/2}. An angle \eqn{x} counts in the bin
  whose index is \code{floor((x - bin_origin) / w + 0.5)} taken modulo
  \eqn{m}, so angles need not lie in \eqn{[0, 2\pi)}{[0, 2 pi)}: one that
  is a whole number of turns away from another counts in the same bin
  when \eqn{m w = 2\pi}{m w = 2 pi}. When \eqn{2\pi / w}{2 pi / w} is not
  a whole number the bins do not tile the circle exactly; binning and bin
  probabilities follow the rule above all the same. Angles that are
  \code{NA}, \code{NaN}, infinite or beyond \code{1e15} radians are counted in
  no bin.

  The grouped log-likelihood is the multinomial one,
  \eqn{\sum_k c_k \log P_k}{sum_k c_k log(P_k)}, with \eqn{c_k} the count
  of bin \eqn{k} and \eqn{P_k} the probability of its arc under the law
  (as \code{\link{pwtpgn}} gives it). The multinomial coefficient, which
  does not depend on the parameters, is left out. Empty bins contribute
  nothing, so an empty sample gives 0; a bin with angles but probability
  0 gives \code{-Inf}. Missing and invalid parameters are treated as for
  raw angles.
}
\value{A single number.}
\seealso{\code{\link{dwtpgn}}, \code{\link{pwtpgn}}}
\examples{
set.seed(2)
x <- rwtpgn(200, mu = 1, sigma = 0.6, p = 0.35, beta = 1.4)
wtpgn_loglik(x, 1, 0.6, 0.35, 1.4)
sum(dwtpgn(x, 1, 0.6, 0.35, 1.4, log = TRUE))

## a profile over the location
mus <- seq(0, 2, by = 0.25)
sapply(mus, function(m) wtpgn_loglik(x, m, 0.6, 0.35, 1.4))

## the same angles grouped into 36 bins of 10 degrees, bin 0 centred at 0
w <- 2 * pi / 36
wtpgn_loglik(x, 1, 0.6, 0.35, 1.4, bin_width = w)

## by hand: counts times the log of each bin's probability
k <- floor(x / w + 0.5) \%\% 36
counts <- tabulate(k + 1, nbins = 36)
lo <- (0:35) * w - w / 2
prob <- pwtpgn(lo + w, 1, 0.6, 0.35, 1.4, from = lo)
sum(counts * log(prob))
}
\keyword{distribution}
