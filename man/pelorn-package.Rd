\name{pelorn-package}
\alias{pelorn-package}
\alias{pelorn}
\docType{package}
\title{The Wrapped Two-Piece Generalized Normal Distribution}
\description{
  Distribution functions, likelihoods and fits for the wrapped two-piece
  generalized normal distribution, a law for angles with a location
  \eqn{\mu}, a scale \eqn{\sigma > 0}, a weight \eqn{0 < p < 1} that sets
  the asymmetry and a shape \eqn{\beta > 0} that sets the peakedness.

  On the real line the law has the kernel
  \eqn{\exp(-(\lambda |x - \mu|)^\beta)} with the rate
  \eqn{\lambda = p / \sigma} above \eqn{\mu} and
  \eqn{\lambda = (1 - p) / \sigma} below it, so that \eqn{p} is the
  probability of lying below \eqn{\mu}. Shape 2 with weight 1/2 is a normal
  law with standard deviation \eqn{\sqrt{2}\sigma}; shape 1 gives a
  two-piece Laplace law; shapes below 1 give a cusp at \eqn{\mu}.
}
\seealso{\code{\link{dwtpgn}} for the law on the circle, \code{\link{dtpgn}}
  for the law on the line, \code{\link{wtpgn_loglik}} for the
  log-likelihood and \code{\link{wtpgn_fit}}, \code{\link{wtpgn_profile}}
  and \code{\link{wtpgn_fit_batch}} for maximum-likelihood fits.}
\keyword{package}
\keyword{distribution}
